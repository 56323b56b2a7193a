/*
 * Links this device to an account through a pairing code and manages the devices already linked.
 * One side issues a code, approves requests and revokes devices; the other requests a link, waits
 * for approval and switches accounts. Public operations pass a body coroutine to action(), which
 * runs one at a time, stores a failure as an error code and emits changed. After initialize(), a
 * timer repeats refresh() to reload the lists and follow a pending request. In basic mode the code
 * is redeemed without approval and finishBasic() sorts the outcomes. dispose() stops the timer and
 * the account subscription.
 */
#include "app/social/account_link.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "service-client/async.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity.h"
#include "service-client/transfer.h"
#include "service-client/vault.h"

#include <QRegularExpression>
#include <QTimer>

namespace account_panel {

using keld_client::captured;
using keld_client::Json;
using keld_client::KeldIdentity;
using keld_client::KeldPairing;

namespace {

// Values for m_notice, which reports how a link ended. Failures of an action go to m_error
// instead.
const QString linkComplete = QStringLiteral("social.link_complete");
const QString linkExpired = QStringLiteral("social.link_expired");
const QString linkAbandoned = QStringLiteral("social.link_abandoned");
const QString transferNone = QStringLiteral("social.transfer_none");
const QString revokedCurrentNotice = QStringLiteral("social.revoked_current");

// How often a switch waits for the controller's running action to end before reconnecting.
constexpr std::chrono::milliseconds controllerIdleCheck{50};

// Pair statuses that end a request: the service expired, cancelled or retired it (a candidate
// retired, or a device revoked after its approval).
bool endedStatus(const QString &status)
{
    return status == QLatin1String("expired") || status == QLatin1String("cancelled")
           || status == QLatin1String("retired");
}

// The service does not know the candidate or has no request for it: the request is gone. The
// account this device holds is not at stake, so this is never a reason to start over as a guest.
bool requestGone(const std::exception_ptr &failure)
{
    return keld_client::hasCode(failure, QStringLiteral("unauthorized"))
           || keld_client::hasCode(failure, QStringLiteral("invalid_code"));
}

// The entries of a list reply, each copied with its "id" under idKey.
Json copiedEntries(const Json &list, const char *idKey, bool dropRevoked)
{
    // A reply of the wrong shape throws rather than reading as an empty list, so refreshBody()
    // keeps the lists it had.
    if (!list.is_array()) {
        throw keld_client::JsonTypeError(QStringLiteral("a list reply is not a list"));
    }
    Json entries = Json::array();
    for (const Json &entry : list) {
        keld_client::requireObject(entry, "list entry");
        // An entry without "revoked" counts as active.
        if (dropRevoked && keld_client::optionalBool(entry, "revoked").value_or(false)) {
            continue;
        }
        // The original "id" stays beside the new key: with idKey "binding_id", an id of "7"
        // appears under both names.
        Json copy = entry;
        copy[idKey] = keld_client::jsonString(keld_client::requireString(entry, "id"));
        entries.push_back(std::move(copy));
    }
    return entries;
}

QString statusOf(const Json &reply)
{
    // A missing or non-string status gives an empty string, which matches neither "linked" nor an
    // ended status, so callers treat the request as still waiting.
    const Json *status = keld_client::findMember(reply, "status");
    return status && status->is_string() ? keld_client::toQString(status->get<std::string>())
                                         : QString();
}

} // namespace

std::optional<QString> normalizeLinkCode(const QString &text)
{
    static const QRegularExpression typed(QStringLiteral("^[a-zA-Z0-9 \\-]+$"));
    static const QRegularExpression code(QStringLiteral("^[ACDEFHJKMNPRTUVWXY34679]{6}$"));
    // Checked before uppercasing, because Unicode case mapping can turn a non-ASCII character into
    // ASCII letters. Empty text fails here too.
    if (!typed.match(text).hasMatch()) {
        return std::nullopt;
    }
    QString normalized = text;
    // Separators may stand anywhere: "ac-d 34e" becomes "ACD34E". Characters outside the code
    // alphabet, such as 0, O, 1 and I, are refused, not replaced by a lookalike.
    normalized.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    normalized = normalized.toUpper();
    if (!code.match(normalized).hasMatch()) {
        return std::nullopt;
    }
    return normalized;
}

std::shared_ptr<AccountLinkSession>
AccountLinkSession::create(std::shared_ptr<GameController> controller,
                           std::chrono::milliseconds pollInterval)
{
    auto session =
        std::make_shared<AccountLinkSession>(Private{}, std::move(controller), pollInterval);
    // Subscribing happens here because a weak pointer to the session exists only after make_shared
    // returns. A strong capture would form a cycle, as the session owns the subscription.
    std::weak_ptr<AccountLinkSession> weak = session;
    session->m_identity = session->keld()->accountSignal().subscribe([weak] {
        if (const auto self = weak.lock()) {
            self->onAccountSignal();
        }
    });
    return session;
}

AccountLinkSession::AccountLinkSession(Private, std::shared_ptr<GameController> controller,
                                       std::chrono::milliseconds pollInterval)
    : m_controller(std::move(controller))
    , m_pollInterval(pollInterval)
    , m_generation(m_controller->api().keld()->identityGeneration())
{}

AccountLinkSession::~AccountLinkSession() = default;

const std::shared_ptr<keld_client::KeldClient> &AccountLinkSession::keld() const
{
    return m_controller->api().keld();
}

// --- derived state ------------------------------------------------------------------------------

bool AccountLinkSession::blocked() const
{
    // True while the controller waits or a game on show is unfinished; a finished game no longer
    // blocks. action() and the poll both stand still meanwhile.
    return m_controller->waiting()
           || (m_controller->presentation().snapshot && !m_controller->finished());
}

bool AccountLinkSession::basic() const
{
    // A mode learnt from an issued code or a freshly read catalog wins over the controller's
    // catalog. With neither naming "basic", the approval flow applies.
    if (m_basicMode) {
        return *m_basicMode;
    }
    const Json *mode = keld_client::findMember(m_controller->catalog(), "pair_mode");
    return mode && mode->is_string() && mode->get<std::string>() == "basic";
}

bool AccountLinkSession::identityPending() const
{
    return keld()->status() == keld_client::KeldAccountStatus::IdentityPending;
}

bool AccountLinkSession::basicPending() const
{
    // Either an earlier attempt ended undecided or the client itself reports a pending identity.
    // This is false outside basic mode even when the identity is pending, which is why
    // refreshBody() tests both.
    return basic() && (m_basicAwaiting || identityPending());
}

bool AccountLinkSession::pending() const
{
    return basic() ? basicPending() : m_transferPending;
}

// --- life ---------------------------------------------------------------------------------------

QCoro::Task<> AccountLinkSession::initialize()
{
    const auto self = shared_from_this();
    // Taken over before the first refresh, so a request left pending in the controller has its
    // status checked at once. A failed refresh is stored by action(), so polling starts anyway.
    m_transferPending = m_controller->transferPending();
    co_await refresh();
    startPoll();
}

void AccountLinkSession::startPoll()
{
    // A second call keeps the running timer. The test of m_disposed matters because dispose() may
    // have run during the first refresh.
    if (m_disposed || m_pollTimer) {
        return;
    }
    m_pollTimer = std::make_unique<QTimer>();
    m_pollTimer->setInterval(m_pollInterval);
    std::weak_ptr<AccountLinkSession> weak = weak_from_this();
    QObject::connect(m_pollTimer.get(), &QTimer::timeout, this, [weak] {
        const auto self = weak.lock();
        // A tick that finds the session busy or blocked is skipped, not queued; the next one tries
        // again.
        if (self && !self->m_disposed && !self->m_busy && !self->blocked()) {
            detached::start(self->refresh(), "account link poll");
        }
    });
    m_pollTimer->start();
}

void AccountLinkSession::dispose()
{
    // A running operation is not cancelled. It ends without emitting changed, and
    // reconnectController() leaves the controller alone once this flag is set.
    m_disposed = true;
    m_pollTimer.reset();
    m_identity.reset();
}

void AccountLinkSession::notify()
{
    if (!m_disposed) {
        Q_EMIT changed();
    }
}

void AccountLinkSession::onAccountSignal()
{
    const quint64 generation = keld()->identityGeneration();
    // Only a new generation means another identity; other account signals must not empty the
    // lists.
    if (generation == m_generation) {
        return;
    }
    m_generation = generation;
    m_devices = Json::array();
    m_requests = Json::array();
    // The code and the phrase belonged to the identity that just went; the code's id and expiry
    // stay so that the owner can still cancel it and sees until when it was valid.
    m_code.reset();
    m_phrase.reset();
    notify();
}

// Callers build the body before the co_await: g++ 12 destroys a temporary made inside a
// co_await expression twice.
QCoro::Task<> AccountLinkSession::action(Body body)
{
    const auto self = shared_from_this();
    // A call made now is dropped without an error. Bodies therefore call each other directly:
    // refresh() inside a body would find m_busy set and do nothing.
    if (m_busy || m_disposed || blocked()) {
        co_return;
    }
    m_busy = true;
    m_error.reset();
    notify();
    // captured() turns an exception into a value, so m_busy is cleared on failure as well and
    // later operations can run.
    const std::exception_ptr failure = (co_await captured(body())).failure;
    if (failure) {
        m_error = api::VornApi::errorCode(failure);
    }
    m_busy = false;
    notify();
}

QCoro::Task<> AccountLinkSession::reconnectController()
{
    const auto controller = m_controller;
    // The controller drops a reconnect while another of its actions runs; wait for that one.
    while (!m_disposed && !controller->disposed() && controller->busy()) {
        co_await keld_client::sleepFor(controllerIdleCheck);
    }
    // Tested again because dispose() may have run during the wait. Nothing suspends between the
    // last busy check and the reconnect, so no other action on this thread can start in between.
    if (!m_disposed) {
        co_await controller->reconnect();
    }
}

void AccountLinkSession::clearConfirmedPending()
{
    // Call this only once the request is settled or replaced. The controller's flag is cleared
    // too, since initialize() would otherwise take the old request up again. m_basicAwaiting is
    // separate and left to the caller.
    m_transferPending = false;
    m_requestedCode.reset();
    m_phrase.reset();
    m_controller->setTransferPending(false);
}

void AccountLinkSession::forgetCode()
{
    // Drops the id and expiry as well, unlike onAccountSignal(), so cancelCodeBody() has nothing
    // left to cancel.
    m_code.reset();
    m_codeId.reset();
    m_codeExpiresAt.reset();
}

// --- operations ---------------------------------------------------------------------------------

QCoro::Task<> AccountLinkSession::refresh()
{
    // The operations below share this pattern. The body holds a strong reference to the session,
    // and arguments are copied into it, because it runs after further suspensions may have
    // outlived the caller.
    const auto self = shared_from_this();
    Body body = [self] { return self->refreshBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::createCode()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->createCodeBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::cancelCode()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->cancelCodeBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::approve(QString requestId)
{
    const auto self = shared_from_this();
    Body body = [self, requestId] { return self->approveBody(requestId); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::revoke(QString bindingId)
{
    const auto self = shared_from_this();
    Body body = [self, bindingId] { return self->revokeBody(bindingId); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::requestLink(QString typed)
{
    const auto self = shared_from_this();
    Body body = [self, typed] { return self->requestLinkBody(typed); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::retryRequest()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->retryRequestBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::cancelRequest()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->cancelRequestBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::checkStatus()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->checkStatusBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::switchBack()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->switchBackBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::reconnectIdentity()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->reconnectBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::deleteAccount()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->deleteAccountBody(); };
    co_await action(std::move(body));
}

QCoro::Task<> AccountLinkSession::newGuest()
{
    const auto self = shared_from_this();
    Body body = [self] { return self->newGuestBody(); };
    co_await action(std::move(body));
}

// --- bodies -------------------------------------------------------------------------------------

QCoro::Task<> AccountLinkSession::refreshBody()
{
    // While the identity is undecided, no list is read and no status is asked. A pending basic
    // transfer is thus left to checkStatus() or to entering a code again.
    if (identityPending() || basicPending()) {
        co_return;
    }
    const auto client = keld();
    // Taken before the first await, to be compared once both replies are in.
    const quint64 generation = client->identityGeneration();
    if (client->account()) {
        const Json bound = co_await KeldPairing::bindings(client);
        Json devices = copiedEntries(bound, "binding_id", true);
        Json requests = Json::array();
        // Basic mode has no approval step, so its request list is left empty.
        if (!basic()) {
            requests =
                copiedEntries(co_await KeldPairing::pendingPairs(client), "request_id", false);
        }
        // Lists read for an identity that has gone since would show another account's devices.
        if (client->identityGeneration() == generation) {
            m_devices = std::move(devices);
            m_requests = std::move(requests);
        }
    }
    m_hasPrevious = co_await KeldIdentity::hasPreviousAccount(client);
    // Comes last: the lists and m_hasPrevious are already stored if the status check fails, and a
    // "linked" answer may switch accounts.
    if (m_transferPending && !basic()) {
        co_await statusBody();
    }
}

QCoro::Task<> AccountLinkSession::statusBody()
{
    const auto reply = co_await captured(KeldPairing::pairStatus(keld()));
    if (reply.failure) {
        // A vanished request is an outcome, shown as a notice. Other failures are thrown on to
        // action() and the request stays pending, so the next poll asks again.
        if (requestGone(reply.failure)) {
            clearConfirmedPending();
            m_notice = linkExpired;
            co_return;
        }
        std::rethrow_exception(reply.failure);
    }
    const Json &status = *reply.value;
    // A reply without a phrase keeps the one already shown.
    if (const auto phrase = keld_client::optionalString(status, "phrase")) {
        m_phrase = *phrase;
    }
    const QString state = statusOf(status);
    if (state == QLatin1String("linked")) {
        co_await activateLinked();
    } else if (endedStatus(state)) {
        clearConfirmedPending();
        m_notice = linkExpired;
    }
    // Any other status: the request still waits.
}

QCoro::Task<> AccountLinkSession::activateLinked()
{
    // Activation comes before the pending state is cleared. If it throws, the request stays
    // pending and the next status check that reads "linked" tries again. The notice waits until
    // the controller has reconnected.
    co_await KeldIdentity::activateTransfer(keld(), m_controller->api().vault());
    clearConfirmedPending();
    if (!m_disposed) {
        co_await reconnectController();
    }
    m_notice = linkComplete;
}

QCoro::Task<> AccountLinkSession::createCodeBody()
{
    const Json issued = co_await KeldPairing::issuePair(keld());
    keld_client::requireObject(issued, "pairing code");
    // All fields are read before any member changes, so a malformed reply leaves an earlier code
    // as it was.
    const QString id = keld_client::requireString(issued, "id");
    const QString code = keld_client::requireString(issued, "code");
    const Json *expiresIn = keld_client::findMember(issued, "expires_in");
    const auto seconds = expiresIn ? keld_client::integerValue(*expiresIn) : std::nullopt;
    if (!seconds) {
        throw keld_client::JsonTypeError(QStringLiteral("\"expires_in\" is not an integer"));
    }
    const Json *mode = keld_client::findMember(issued, "mode");
    // A reply without a mode stores false rather than leaving the value unset, so basic() stops
    // consulting the catalog.
    m_basicMode = mode && mode->is_string() && mode->get<std::string>() == "basic";
    m_codeId = id;
    m_code = code;
    // The reply gives a duration in seconds, counted from the local clock: 600 received at
    // 12:00:00 expires at 12:10:00.
    m_codeExpiresAt = QDateTime::currentDateTime().addSecs(*seconds);
    m_notice.reset();
}

QCoro::Task<> AccountLinkSession::cancelCodeBody()
{
    if (m_codeId) {
        // A failure leaves the code shown: it may still be redeemed.
        co_await KeldPairing::cancelPair(keld(), *m_codeId);
    }
    forgetCode();
}

QCoro::Task<> AccountLinkSession::approveBody(QString requestId)
{
    co_await KeldPairing::approvePair(keld(), requestId);
    // Reloads both lists, since an approval can move an entry from the requests to the devices.
    co_await refreshBody();
}

QCoro::Task<> AccountLinkSession::revokeBody(QString bindingId)
{
    // Decided before the revocation, because an account signal during the await may empty
    // m_devices.
    bool wasCurrent = false;
    for (const Json &device : m_devices) {
        if (keld_client::optionalString(device, "binding_id") == bindingId
            && keld_client::optionalBool(device, "current").value_or(false)) {
            wasCurrent = true;
        }
    }
    co_await KeldPairing::revokeBinding(keld(), bindingId);
    // This device has just lost its own binding, so the lists are emptied instead of being read
    // again. m_revokedCurrent stays set until newGuestBody() succeeds.
    if (wasCurrent) {
        m_revokedCurrent = true;
        m_devices = Json::array();
        m_requests = Json::array();
        m_notice = revokedCurrentNotice;
    } else {
        co_await refreshBody();
    }
}

QCoro::Task<> AccountLinkSession::requestLinkBody(QString typed)
{
    const std::optional<QString> code = normalizeLinkCode(typed);
    if (!code) {
        // Thrown before anything is sent, so a mistyped code leaves the notice and any pending
        // request untouched.
        throw api::ApiError(QStringLiteral("CODE_INVALID"));
    }
    m_notice.reset();
    const auto facade = m_controller->apiPointer();
    // The mode is read afresh from the catalog, except while a basic transfer is pending: that one
    // has to be finished in the mode it began in.
    if (!basicPending()) {
        const Json catalog = co_await facade->get(QStringLiteral("catalog"));
        const Json *mode = keld_client::findMember(catalog, "pair_mode");
        m_basicMode = mode && mode->is_string() && mode->get<std::string>() == "basic";
    }
    if (basic()) {
        if (!basicPending()) {
            const auto prepared =
                co_await captured(KeldIdentity::prepareTransfer(keld(), facade->vault()));
            if (keld_client::hasCode(prepared.failure, QStringLiteral("pending_identity"))) {
                // An earlier basic transfer is still journalled: it is finished with this code.
                m_basicAwaiting = true;
            } else if (prepared.failure) {
                std::rethrow_exception(prepared.failure);
            }
        }
        const auto client = keld();
        const QString normalized = *code;
        GameController::Action redeem = [client, normalized]() -> QCoro::Task<> {
            co_await KeldIdentity::redeemBasicTransfer(client, normalized);
        };
        co_await finishBasic(std::move(redeem));
        co_return;
    }
    co_await KeldIdentity::prepareTransfer(keld(), facade->vault());
    // Recorded before sending. If the reply is lost, the poll can still discover an approval and
    // retryRequest() still has the code.
    m_requestedCode = *code;
    m_transferPending = true;
    m_controller->setTransferPending(true);
    co_await sendRequest();
}

QCoro::Task<> AccountLinkSession::retryRequestBody()
{
    // The code lives only in this session. A request taken over by initialize() has none, so a
    // retry does nothing and the poll alone follows it.
    if (m_requestedCode) {
        co_await sendRequest();
    }
}

QCoro::Task<> AccountLinkSession::sendRequest()
{
    // Needs m_requestedCode; both callers make sure it is set.
    const auto reply = co_await captured(KeldPairing::requestPair(keld(), *m_requestedCode));
    if (reply.failure) {
        if (!keld_client::isRefusal(reply.failure)) {
            // Lost or not taken yet: the request stays pending for a retry and the poll.
            std::rethrow_exception(reply.failure);
        }
        co_await afterRefusal(reply.failure);
        co_return;
    }
    // Unlike a status reply, a reply without a phrase clears the old one.
    m_phrase = keld_client::optionalString(*reply.value, "phrase");
}

QCoro::Task<> AccountLinkSession::afterRefusal(std::exception_ptr refusal)
{
    // A refusal may answer a repeat whose first reply was lost after the owner approved, or a
    // request the service still holds; only the status tells the request is gone.
    const auto status = co_await captured(KeldPairing::pairStatus(keld()));
    // Without a status the original refusal is reported, not the failed status call, because it
    // answers what the user asked for. The pending state goes only if the request is known to be
    // gone.
    if (status.failure) {
        if (requestGone(status.failure)) {
            clearConfirmedPending();
        }
        std::rethrow_exception(refusal);
    }
    const QString state = statusOf(*status.value);
    if (state == QLatin1String("linked")) {
        co_await activateLinked();
        co_return;
    }
    if (endedStatus(state)) {
        clearConfirmedPending();
        std::rethrow_exception(refusal);
    }
    // The request is still held, so the refusal is swallowed and the action ends without an error.
    if (const auto phrase = keld_client::optionalString(*status.value, "phrase")) {
        m_phrase = *phrase;
    }
}

QCoro::Task<> AccountLinkSession::cancelRequestBody()
{
    // Replaces the attempt with a new one rather than calling cancelPair(), which serves codes
    // issued here. If this throws, the request stays pending and no notice is set.
    co_await KeldIdentity::prepareTransfer(keld(), m_controller->api().vault(),
                                           KeldIdentity::TransferAttempt::New);
    clearConfirmedPending();
    m_notice = linkAbandoned;
}

QCoro::Task<> AccountLinkSession::checkStatusBody()
{
    // Outside basic mode this is the same check the poll makes. In basic mode it resumes the
    // transfer without needing the code again.
    if (!basic()) {
        co_await statusBody();
        co_return;
    }
    m_notice.reset();
    const auto client = keld();
    GameController::Action recover = [client]() -> QCoro::Task<> {
        co_await KeldIdentity::recoverBasicTransfer(client);
    };
    co_await finishBasic(std::move(recover));
}

QCoro::Task<> AccountLinkSession::finishBasic(std::function<QCoro::Task<>()> transfer)
{
    // The transfer runs through the controller, and its failure is captured because several of the
    // outcomes below are not errors.
    const std::exception_ptr failure =
        (co_await captured(m_controller->selectTransferAccount(std::move(transfer)))).failure;
    if (!failure) {
        m_basicAwaiting = false;
        clearConfirmedPending();
        m_notice = linkComplete;
        co_return;
    }
    // Read after the attempt, since the same error code means different things depending on
    // whether the identity is still pending.
    const bool pendingIdentity = identityPending();
    const auto keldFailure = keld_client::keldException(failure);
    if (!keldFailure) {
        // A switch the service may have committed: wait and check again.
        if (!pendingIdentity) {
            std::rethrow_exception(failure);
        }
        m_basicAwaiting = true;
        co_return;
    }
    const QString &code = keldFailure->code;
    if (code == QLatin1String("transfer_retired")) {
        m_basicAwaiting = false;
        m_notice = linkExpired;
    } else if (code == QLatin1String("missing_transfer") && !pendingIdentity) {
        m_basicAwaiting = false;
        m_notice = transferNone;
    } else if ((code == QLatin1String("missing_transfer")
                || code == QLatin1String("pending_identity"))
               && pendingIdentity) {
        // The identity is pending but no transfer can settle it, so a reconnect is tried. If the
        // identity stays pending, no notice is set and basicPending() remains true through
        // identityPending().
        m_basicAwaiting = false;
        co_await reconnectController();
        if (!identityPending()) {
            m_notice = transferNone;
        }
    } else if (code == QLatin1String("transfer_pending") || pendingIdentity) {
        m_basicAwaiting = true;
    } else {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountLinkSession::switchBackBody()
{
    // The switch comes first, then the controller reconnects, and only then are the lists read, so
    // that they describe the account now in use.
    co_await KeldIdentity::switchPrevious(keld(), m_controller->api().vault());
    if (!m_disposed) {
        co_await reconnectController();
    }
    co_await refreshBody();
}

QCoro::Task<> AccountLinkSession::reconnectBody()
{
    co_await reconnectController();
    co_await refreshBody();
}

QCoro::Task<> AccountLinkSession::deleteAccountBody()
{
    // A failed deletion throws before any state changes. There is no reconnect afterwards:
    // m_deleted stays set until newGuestBody() has connected.
    co_await KeldIdentity::deleteAccount(keld());
    m_deleted = true;
    m_devices = Json::array();
    m_requests = Json::array();
    // The code belonged to the deleted account: neither its expiry nor a cancel of it means
    // anything for the next one.
    forgetCode();
}

QCoro::Task<> AccountLinkSession::newGuestBody()
{
    co_await m_controller->apiPointer()->connect(true);
    // The flags and the old request are cleared only after connecting has succeeded, so a failure
    // keeps the deleted or revoked state and the operation can be repeated.
    m_deleted = false;
    m_revokedCurrent = false;
    clearConfirmedPending();
    forgetCode();
    if (!m_disposed) {
        co_await reconnectController();
    }
    co_await refreshBody();
}

} // namespace account_panel
