/*
 * Turns app paths with JSON bodies into sequences of service-client calls and hands back JSON
 * replies. post() and get() run a dispatcher inside mapped(), which rewrites a KeldException as an
 * ApiError through codeTable(). The room endpoints build on the same steps: settle the deck, free
 * the old room, create or join, ready, poll, then read the session snapshot through current().
 * Account actions and telemetry keep out of each other's way through m_accountActions and
 * m_observeFlight. The held choice and the quick-match ticket survive between calls so that a
 * repeated call continues the same request, and a change of identity generation drops both.
 */
#include "app/core/api.h"

#include "app/core/detached.h"
#include "app/core/json_fields.h"

#include "service-client/account.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/operations.h"
#include "service-client/realtime.h"
#include "service-client/session.h"
#include "service-client/vault.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrlQuery>

namespace api {

using namespace keld_client;

namespace {

// Service codes the app names differently; every other code passes through as it is.
const QHash<QString, QString> &codeTable()
{
    // Built on the first lookup and shared afterwards. Several service codes fold into one app
    // code, so the mapping cannot be reversed: UNAUTHORIZED may stand for a refused sign-in or for
    // the "selection_changed" that checkGuard() raises.
    static const QHash<QString, QString> table{
        {QStringLiteral("unauthorized"), QStringLiteral("UNAUTHORIZED")},
        {QStringLiteral("selection_changed"), QStringLiteral("UNAUTHORIZED")},
        {QStringLiteral("identity_pending"), QStringLiteral("UNAUTHORIZED")},
        {QStringLiteral("storage_error"), QStringLiteral("STORAGE_UNAVAILABLE")},
        {QStringLiteral("session_lost"), QStringLiteral("MATCH_INTERRUPTED")},
        {QStringLiteral("session_ended"), QStringLiteral("MATCH_INTERRUPTED")},
        {QStringLiteral("already_joined"), QStringLiteral("MATCH_ACTIVE")},
        {QStringLiteral("revision_conflict"), QStringLiteral("STALE_ROUND")},
        {QStringLiteral("invalid_code"), QStringLiteral("CODE_INVALID")},
        {QStringLiteral("full"), QStringLiteral("LOBBY_UNAVAILABLE")},
        {QStringLiteral("not_found"), QStringLiteral("LOBBY_UNAVAILABLE")},
        {QStringLiteral("last_device_confirmation_required"), QStringLiteral("LAST_DEVICE")},
        {QStringLiteral("pending_result"), QStringLiteral("COMMIT_PENDING")},
        {QStringLiteral("saving_backlog"), QStringLiteral("COMMIT_PENDING")},
        {QStringLiteral("rate_limited"), QStringLiteral("RATE_LIMITED")},
        {QStringLiteral("capacity"), QStringLiteral("CAPACITY")},
        {QStringLiteral("CHOICE_LOCKED"), QStringLiteral("ALREADY_SELECTED")},
        {QStringLiteral("unavailable"), QStringLiteral("SERVICE_UNAVAILABLE")},
        {QStringLiteral("closed"), QStringLiteral("CANCELLED")},
        {QStringLiteral("cancelled"), QStringLiteral("CANCELLED")},
        {QStringLiteral("timeout"), QStringLiteral("OFFLINE")},
    };
    return table;
}

using fields::isTrue;
using fields::member;

// Null, an array or a plain value becomes {}, so the endpoints can look up members without
// checking the type of the body first. In choose(), for one, body.value() would throw on anything
// but an object.
Json objectOrEmpty(Json value)
{
    return value.is_object() ? std::move(value) : Json::object();
}

// A missing reply and a reply of the wrong type are one and the same failure here. The result is a
// copy, so it does not depend on how long the optional lives; what only names the reply in the
// message.
Json requireObjectReply(const std::optional<Json> &data, const char *what)
{
    if (!data || !data->is_object()) {
        throw JsonTypeError(
            QStringLiteral("the %1 reply must be a JSON object").arg(QLatin1String(what)));
    }
    return *data;
}

Json requireArrayReply(const std::optional<Json> &data, const char *what)
{
    if (!data || !data->is_array()) {
        throw JsonTypeError(
            QStringLiteral("the %1 reply must be a JSON array").arg(QLatin1String(what)));
    }
    return *data;
}

// The text a chapter number is written with in a room mode: a text as it is, anything else as its
// JSON text (an integer as its decimal digits).
std::string chapterText(const Json &body)
{
    // The result is appended to "campaign-": 3 and "3" both give "campaign-3". A missing chapter
    // and an explicit null both give "campaign-null", so the absence is passed on as a mode and is
    // not refused here.
    const Json *chapter = member(body, "chapter");
    if (!chapter) {
        return "null";
    }
    return chapter->is_string() ? chapter->get<std::string>() : compactJson(*chapter);
}

// A count of a ratings entry: read from its text form; missing or null is 0. A present value
// whose text is no integer fails the board (FormatError), as any malformed reply does.
std::int64_t ratingCount(const Json &entry, std::string_view key)
{
    const Json *value = member(entry, key);
    if (!value || value->is_null()) {
        return 0;
    }
    // Tried before the text form, so a plain JSON integer never goes through the pattern below.
    if (const auto integer = integerValue(*value)) {
        return *integer;
    }
    const QString text = value->is_string() ? toQString(value->get_ref<const std::string &>())
                                            : compactJsonText(*value);
    // Eighteen digits at most keep the later toLongLong() from overflowing: the largest match,
    // 999999999999999999, is below the 64-bit limit of 9223372036854775807. The anchors refuse
    // trailing text, so "+12" reads as 12 while "12 wins" and "2.5" fail.
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]{1,18}")));
    if (!digits.match(text).hasMatch()) {
        // The key is passed with its length because a string_view need not end in a zero byte.
        throw FormatError(QStringLiteral("ratings entry \"%1\" is not an integer")
                              .arg(QLatin1String(key.data(), qsizetype(key.size()))));
    }
    return text.toLongLong();
}

// Whether the journalled action asks for the same change as a new request.
bool sameRequest(const KeldAction &pending, const QString &name, const Json &payload)
{
    if (pending.action() != name) {
        return false;
    }
    const Json pendingPayload = pending.payload();
    // A campaign choice is recognised by its decision alone. Two requests with the same
    // "decision_id" count as the same even when their other members differ, and a request whose
    // "decision_id" is missing or not a string matches nothing.
    if (name == QLatin1String("campaign_choice")) {
        const Json *decision = member(payload, "decision_id");
        const Json *pendingDecision = member(pendingPayload, "decision_id");
        return decision && decision->is_string() && pendingDecision
               && *pendingDecision == *decision;
    }
    // With equal sizes, finding each member of one payload in the other proves the two sets equal,
    // so one direction of comparison is enough. {"a":1} against {"a":1,"b":2} already fails on
    // size. Payloads that are not objects never match.
    if (!payload.is_object() || !pendingPayload.is_object()
        || payload.size() != pendingPayload.size()) {
        return false;
    }
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const Json *other = findMember(pendingPayload, it.key());
        if (!other || *other != it.value()) {
            return false;
        }
    }
    return true;
}

} // namespace

// --- ApiError and the HTTP client --------------------------------------------------------------

ApiError::ApiError(QString code_, int status_)
    : code(std::move(code_))
    , status(status_)
    , m_what(QStringLiteral("ApiError(%1, %2)").arg(code).arg(status).toStdString())
{}

// Rethrowing is the way to learn the type behind an exception_ptr. The null check comes first
// because rethrowing a null pointer is undefined; a null failure therefore ends as no code.
std::optional<QString> ApiError::codeOf(const std::exception_ptr &failure)
{
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const ApiError &error) {
        return error.code;
    } catch (...) {
        // Any other failure carries no app code; the caller decides what it shows.
    }
    return std::nullopt;
}

VersionedClient::VersionedClient(std::unique_ptr<KeldHttpClient> inner)
    : m_inner(std::move(inner))
{}

QNetworkReply *VersionedClient::send(const KeldHttpRequest &request)
{
    // The request arrives const, so the headers are changed on a copy and the caller's request
    // stays as it was.
    KeldHttpRequest versioned = request;
    const auto replace = [&versioned](const QByteArray &name, const QByteArray &value) {
        // Header names are compared without regard to case, as HTTP treats them. A header already
        // set as "x-vorn-ostle-version" is removed before the new one is appended, which leaves
        // one value per name instead of two that disagree.
        versioned.headers.removeIf([&name](const HttpHeader &header) {
            return header.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        versioned.headers.append(HttpHeader{name, value});
    };
    replace(QByteArrayLiteral("X-Vorn-Ostle-Version"), QByteArray(appVersion));
    replace(QByteArrayLiteral("X-Vorn-Ostle-Transfer"), QByteArray(transferProtocol));
    return m_inner->send(versioned);
}

void VersionedClient::close()
{
    m_inner->close();
}

std::unique_ptr<KeldHttpClient> transport::makeClient()
{
    return std::make_unique<NetworkHttpClient>();
}

// --- VornApi -----------------------------------------------------------------------------------

// Counts a running account action for as long as its coroutine frame lives, whichever way it
// ends.
class VornApi::ActionCount final
{
public:
    // The count goes up here and down in the destructor, so a coroutine that throws or is
    // destroyed while suspended still gives its count back. The strong reference keeps the counter
    // in existence until that has happened.
    explicit ActionCount(std::shared_ptr<VornApi> api)
        : m_api(std::move(api))
    {
        ++m_api->m_accountActions;
    }
    ~ActionCount() { --m_api->m_accountActions; }
    // A copy would lower the count a second time for a single increase, and telemetry could then
    // start beside a running account action.
    ActionCount(const ActionCount &) = delete;
    ActionCount &operator=(const ActionCount &) = delete;

private:
    std::shared_ptr<VornApi> m_api;
};

std::shared_ptr<VornApi> VornApi::create(QUrl origin, std::unique_ptr<KeldHttpClient> http,
                                         QString platform,
                                         std::shared_ptr<SecureCredentials> credentials,
                                         KeldTiming timing, KeldConnector connector)
{
    auto api = std::make_shared<VornApi>(Private{}, std::move(origin), std::move(http),
                                         std::move(platform), std::move(credentials), timing,
                                         std::move(connector));
    // The subscription is stored inside the object it calls back. A strong pointer in the lambda
    // would close a cycle and the object would never be freed. The subscription is made here and
    // not in the constructor because no shared owner exists until make_shared has returned.
    const std::weak_ptr<VornApi> weak = api;
    api->m_identitySubscription = api->m_keld->accountSignal().subscribe([weak] {
        if (const auto self = weak.lock()) {
            self->onAccountChanged();
        }
    });
    return api;
}

VornApi::VornApi(Private, QUrl origin, std::unique_ptr<KeldHttpClient> http, QString platform,
                 std::shared_ptr<SecureCredentials> credentials, KeldTiming timing,
                 KeldConnector connector)
    : m_origin(std::move(origin))
    , m_credentials(std::move(credentials))
    , m_platform(std::move(platform))
{
    // The leading slash replaces whatever path the origin carries, and the trailing slash lets
    // relative paths such as "catalog" resolve below the API root instead of replacing its last
    // segment. The HTTP client is wrapped first, so requests sent through it carry the version
    // headers.
    m_keld = KeldClient::create(m_origin.resolved(QUrl(QStringLiteral("/api/keld/v1/"))),
                                std::make_unique<VersionedClient>(std::move(http)), timing);
    // An empty connector falls back to connectSocket. The choice is made once here, and the lambda
    // keeps its own copy, so it does not refer back to this object.
    const KeldConnector inner = connector ? std::move(connector) : KeldConnector(connectSocket);
    m_socketFactory = [inner](QUrl uri, HttpHeaders headers) {
        QUrlQuery query(uri);
        // An "app_version" already in the address is removed first, so an address that passes
        // through here twice still carries one value.
        query.removeAllQueryItems(QStringLiteral("app_version"));
        query.addQueryItem(QStringLiteral("app_version"), QLatin1String(appVersion));
        uri.setQuery(query);
        return inner(std::move(uri), std::move(headers));
    };
    // The vault's two slots live in the secure store as "vorn_ostle:keld-v2:<slot>".
    const std::shared_ptr<SecureCredentials> store = m_credentials;
    // Both callbacks capture the store itself, not this object. The vault is handed out by vault()
    // and may outlive the VornApi, and its reads and writes keep working because they share
    // ownership of the store.
    m_vault = std::make_shared<RecordCredentialVault>(
        [store](QString slot) { return store->read(QStringLiteral("keld-v2:") + slot); },
        [store](QString slot, QString text) {
            return store->write(QStringLiteral("keld-v2:") + slot, std::move(text));
        });
    // The starting point for onAccountChanged(): a signal that arrives with this same generation
    // is not taken for a change of identity.
    m_identityGeneration = m_keld->identityGeneration();
}

VornApi::~VornApi() = default;

// The member is mutable so that const readers such as current() can trigger the construction. Once
// made, the model stays until this object is destroyed, so after close() this returns the disposed
// model and not a new one.
KeldGameModel &VornApi::model() const
{
    if (!m_model) {
        m_model = std::make_unique<KeldGameModel>(m_keld, m_socketFactory);
    }
    return *m_model;
}

// A second call does nothing. The flag is set first, so an account action that resumes during the
// disposal fails in checkGuard(), and the subscription goes before the model so that disposal
// cannot call back into onAccountChanged(). If no model exists yet, one is made here just to be
// disposed, since disposal is what closes the service client.
void VornApi::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_identitySubscription.reset();
    model().dispose();
}

// The account signal may fire without a new identity, and then the held choice and the ticket must
// survive. Only a different generation drops them, because both belong to the identity that made
// them and must not be sent under another.
void VornApi::onAccountChanged()
{
    const quint64 generation = m_keld->identityGeneration();
    if (generation == m_identityGeneration) {
        return;
    }
    m_identityGeneration = generation;
    m_pendingCommand.reset();
    m_ticketId.reset();
}

// Called after a suspension, with the generation read before it, to stop work that was begun for
// an identity no longer in use. Closing is tested first, so a closed object reports "closed" even
// if the identity changed too. Through mapped() the two codes become CANCELLED and UNAUTHORIZED.
void VornApi::checkGuard(quint64 generation) const
{
    if (m_closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    if (m_keld->identityGeneration() != generation) {
        throw KeldException(QStringLiteral("selection_changed"));
    }
}

// An ApiError keeps its code, so a failure that was already translated is not translated again.
// The table lookup uses the service code as its own default, which is how unlisted codes pass
// through. A null pointer skips the handlers and ends as SERVICE_UNAVAILABLE.
QString VornApi::errorCode(const std::exception_ptr &error)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const ApiError &apiError) {
        return apiError.code;
    } catch (const KeldException &keld) {
        return codeTable().value(keld.code, keld.code);
    } catch (...) {
        // Anything the service client did not name reads as the service being unavailable.
    }
    return QStringLiteral("SERVICE_UNAVAILABLE");
}

// Only KeldException is rewritten, with its HTTP status carried over; an ApiError or a failure of
// another type goes to the caller unchanged. Both success paths return from inside the try block,
// so the throw at the end is reached only after the handler has filled mappedError.
template<typename T>
QCoro::Task<T> VornApi::mapped(QCoro::Task<T> body)
{
    std::optional<ApiError> mappedError;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            co_return;
        } else {
            co_return co_await std::move(body);
        }
    } catch (const KeldException &keld) {
        mappedError.emplace(errorCode(std::current_exception()), keld.status);
    }
    throw *mappedError;
}

// --- state --------------------------------------------------------------------------------------

std::optional<QString> VornApi::accountId() const
{
    const auto &account = m_keld->account();
    return account ? std::optional<QString>(account->accountId()) : std::nullopt;
}

std::optional<Json> VornApi::current() const
{
    // Tested before model() is called, so asking for the state while signed out does not build the
    // room model.
    if (!m_keld->account()) {
        return std::nullopt;
    }
    const auto &snapshot = model().game()->session()->snapshot();
    if (!snapshot) {
        return std::nullopt;
    }
    // The server time is added to a copy, so the snapshot held by the session stays as the service
    // sent it. Callers may change the result freely.
    Json state = snapshot->state();
    state["server_time"] = toStd(snapshot->serverTime().toUTC().toString(Qt::ISODateWithMs));
    return state;
}

Json VornApi::requireCurrent() const
{
    auto state = current();
    if (!state) {
        throw FormatError(QStringLiteral("the room has no match state"));
    }
    return std::move(*state);
}

std::optional<QString> VornApi::selectedRoomId() const
{
    return model().game()->session()->sessionId();
}

// Both conditions are needed: being offline for some other reason must not read as a takeover by
// another device, and the error code alone says nothing about the present status. reclaimDuel() is
// the way back from this state.
bool VornApi::connectionReplaced() const
{
    const auto &game = model().game();
    return game->status() == KeldGameStatus::Offline
           && hasCode(game->lastError(), QStringLiteral("connection_replaced"));
}

// Decides whether a choice that was sent but not confirmed could still count. It is dropped when
// there is no snapshot, when the epoch differs, when the match is finished, when the player's own
// entry already shows a selection, or when the match has moved past its round.
bool VornApi::keeps(const KeldCommand &command) const
{
    const auto &snapshot = model().game()->session()->snapshot();
    if (!snapshot || command.epoch() != snapshot->epoch()) {
        return false;
    }
    const Json state = snapshot->state();
    if (fields::text(state, "status") == QLatin1String("finished")) {
        return false;
    }
    const Json *self = member(state, "self");
    if (self && isTrue(*self, "selected")) {
        return false;
    }
    const Json action = command.action();
    const Json *stateRound = member(state, "round");
    const Json *commandRound = member(action, "round");
    const auto stateValue = stateRound ? integerValue(*stateRound) : std::nullopt;
    const auto commandValue = commandRound ? integerValue(*commandRound) : std::nullopt;
    // With the match in round 4, a choice for round 3 is dropped while choices for rounds 4 and 5
    // are kept. If either round is missing or not an integer, the choice is kept, since nothing
    // proves it outdated.
    return !stateValue || !commandValue || *commandValue >= *stateValue;
}

// Applies the keep rule lazily: an outdated choice is cleared when someone asks for it, not when
// the snapshot changes. choose() relies on this so that a leftover from an earlier round does not
// block a new choice.
const std::optional<KeldCommand> &VornApi::keptCommand()
{
    if (m_pendingCommand && !keeps(*m_pendingCommand)) {
        m_pendingCommand.reset();
    }
    return m_pendingCommand;
}

// Const, so it tests the held choice without clearing it.
std::optional<QString> VornApi::pendingChoiceCardId() const
{
    if (!m_pendingCommand || !keeps(*m_pendingCommand)) {
        return std::nullopt;
    }
    // The snapshot can be dereferenced here because keeps() returns true only when one exists.
    const Json state = model().game()->session()->snapshot()->state();
    const Json action = m_pendingCommand->action();
    const Json *stateRound = member(state, "round");
    const Json *commandRound = member(action, "round");
    // Stricter than keeps(): a choice held for round 5 while the state still shows round 4 is
    // kept, but its card is not reported for the current round.
    if (!stateRound || !commandRound || *stateRound != *commandRound) {
        return std::nullopt;
    }
    return fields::text(action, "card_id");
}

// --- entry points -------------------------------------------------------------------------------

QCoro::Task<Json> VornApi::post(QString path, Json body)
{
    // The coroutine otherwise holds only a bare this pointer. The strong reference lives in the
    // coroutine frame and keeps the object in existence until the awaited work has finished, even
    // if the caller lets go of its own pointer.
    const auto self = shared_from_this();
    co_return co_await mapped(dispatchPost(std::move(path), objectOrEmpty(std::move(body))));
}

QCoro::Task<Json> VornApi::get(QString path, Json query)
{
    const auto self = shared_from_this();
    co_return co_await mapped(dispatchGet(std::move(path), objectOrEmpty(std::move(query))));
}

QCoro::Task<Json> VornApi::connect(bool newGuest)
{
    const auto self = shared_from_this();
    co_return co_await mapped(doConnect(newGuest));
}

QCoro::Task<> VornApi::reclaimDuel()
{
    const auto self = shared_from_this();
    const auto game = model().game();
    co_await mapped(game->connect());
}

QCoro::Task<> VornApi::resumeRoom()
{
    const auto self = shared_from_this();
    const auto game = model().game();
    co_await mapped(game->resume());
}

QCoro::Task<Json> VornApi::doConnect(bool newGuest)
{
    const auto game = model().game();
    co_await game->start(newGuest, m_vault);
    // Tested after start(), because start() may recover a room that was not selected before.
    // Without a room there is nothing to ready, and the call still succeeds.
    if (selectedRoomId()) {
        co_await game->ready();
    }
    Json reply = Json::object();
    // Read after the last suspension, so the reply describes the account that start() ended with
    // and not one from before it.
    const auto &account = m_keld->account();
    reply["account_id"] = account ? Json(toStd(account->accountId())) : Json();
    reply["analytics_enabled"] = account && account->analyticsEnabled();
    co_return reply;
}

QCoro::Task<Json> VornApi::dispatchPost(QString path, Json body)
{
    if (path == QLatin1String("match/start")) {
        co_return co_await createRoom(QStringLiteral("campaign-") + toQString(chapterText(body)));
    }
    if (path == QLatin1String("bot/join")) {
        // The deck is settled before the room is made; deckAction() does nothing when the body
        // names no deck.
        co_await deckAction(body);
        co_return co_await createRoom(QStringLiteral("bot"));
    }
    if (path == QLatin1String("match/choice")) {
        co_return co_await choose(std::move(body));
    }
    if (path == QLatin1String("campaign/choice") || path == QLatin1String("campaign/decision")) {
        co_return co_await accountAction(QStringLiteral("campaign_choice"), std::move(body));
    }
    if (path == QLatin1String("profile/nickname")) {
        co_return co_await accountAction(QStringLiteral("nickname"), std::move(body));
    }
    if (path == QLatin1String("preferences")) {
        co_return co_await setAnalytics(std::move(body));
    }
    if (path == QLatin1String("telemetry")) {
        co_return co_await telemetry(std::move(body));
    }
    if (path == QLatin1String("lobby/create")) {
        co_await deckAction(body);
        // The match state that createRoom() returns is ignored here. The reply needs the code and
        // the id of the new room, and these are read from the model once the room exists.
        co_await createRoom(isTrue(body, "public") ? QStringLiteral("public")
                                                   : QStringLiteral("duel"));
        Json reply = Json::object();
        reply["lobby_code"] = toStd(model().game()->roomCode());
        const auto roomId = selectedRoomId();
        reply["lobby_id"] = roomId ? Json(toStd(*roomId)) : Json();
        co_return reply;
    }
    if (path == QLatin1String("lobby/join")) {
        co_return co_await joinRoom(std::move(body), true);
    }
    if (path == QLatin1String("lobby/join-public")) {
        co_return co_await joinRoom(std::move(body), false);
    }
    if (path == QLatin1String("lobby/quick")) {
        co_return co_await quickMatch(std::move(body));
    }
    if (path == QLatin1String("lobby/cancel")) {
        co_return co_await cancelQuickMatch();
    }
    throw ApiError(QStringLiteral("INVALID_OPERATION"));
}

// Only the ratings endpoint looks at the query; the other paths ignore what is passed.
QCoro::Task<Json> VornApi::dispatchGet(QString path, Json query)
{
    if (path == QLatin1String("catalog")) {
        co_return co_await catalog();
    }
    if (path == QLatin1String("profile")) {
        co_return co_await profile();
    }
    if (path == QLatin1String("match/state")) {
        co_return co_await matchState();
    }
    if (path == QLatin1String("lobby/list")) {
        co_return co_await lobbyList();
    }
    if (path == QLatin1String("ratings")) {
        co_return co_await ratings(std::move(query));
    }
    throw ApiError(QStringLiteral("INVALID_OPERATION"));
}

// --- rooms --------------------------------------------------------------------------------------

QCoro::Task<> VornApi::deckAction(Json body)
{
    // Without a text "deck_id" nothing is sent and the account keeps its present deck. The payload
    // is built afresh with this one member, so unrelated members of the body do not enter the
    // action and cannot upset the comparison in sameRequest().
    if (const auto deck = fields::text(body, "deck_id")) {
        Json payload = Json::object();
        payload["deck_id"] = toStd(*deck);
        co_await accountAction(QStringLiteral("select_deck"), std::move(payload));
    }
}

// Lets go of a room only when its match is finished and also saved. A finished match with "saved"
// false is still refused with MATCH_ACTIVE, and so is a room without a snapshot, because its state
// is unknown. With no room selected it returns at once, so callers can run it unconditionally.
QCoro::Task<> VornApi::freeRoom()
{
    if (!selectedRoomId()) {
        co_return;
    }
    const auto state = current();
    if (!state || fields::text(*state, "status") != QLatin1String("finished")
        || !isTrue(*state, "saved")) {
        throw ApiError(QStringLiteral("MATCH_ACTIVE"));
    }
    const auto game = model().game();
    co_await game->leave();
    // Cleared only after leave() has succeeded; if it throws, the room and its held choice both
    // remain.
    m_pendingCommand.reset();
}

// The old room has to be freed before the new one is created, and the state is read only after
// ready() and poll(). A room that still has no state gives {} here, whereas the join paths treat
// that as a failure through requireCurrent().
QCoro::Task<Json> VornApi::createRoom(QString mode)
{
    co_await freeRoom();
    const auto game = model().game();
    co_await game->create(mode);
    co_await game->ready();
    const auto session = game->session();
    co_await session->poll();
    co_return current().value_or(Json::object());
}

QCoro::Task<Json> VornApi::joinRoom(Json body, bool byCode)
{
    // The code or id is read as text; anything else is sent as empty text and refused.
    const QString target =
        fields::text(body, byCode ? "lobby_code" : "lobby_id").value_or(QString());
    if (byCode) {
        // A mistyped code is refused here, before anything is sent or the room changes.
        try {
            // Only the check matters: the normalised result is discarded and joinCode() gets the
            // text as it was given. A public lobby id has no such check and goes straight to the
            // service.
            normalizeCode(target);
        } catch (const FormatError &) {
            throw ApiError(QStringLiteral("CODE_INVALID"));
        }
    }
    co_await deckAction(body);
    co_await freeRoom();
    const auto game = model().game();
    if (byCode) {
        co_await game->joinCode(target);
    } else {
        co_await game->joinPublic(target);
    }
    co_await game->ready();
    const auto session = game->session();
    co_await session->poll();
    co_return requireCurrent();
}

// Meant to be called again and again until a match is found. The first call settles the deck,
// frees the old room and fixes the ticket; later calls skip that and ask with the same ticket, so
// they continue one search. If match() throws, the ticket stays and the next call resumes with it.
QCoro::Task<Json> VornApi::quickMatch(Json body)
{
    if (!m_ticketId) {
        co_await deckAction(body);
        co_await freeRoom();
        m_ticketId = fields::text(body, "ticket_id").value_or(randomId());
    }
    // Copied because the member may be cleared or replaced while the request is suspended, for
    // example by a cancel or a change of identity.
    const QString ticket = *m_ticketId;
    const auto game = model().game();
    const Json reply = co_await game->match(ticket);
    if (fields::text(reply, "status") != QLatin1String("matched")) {
        Json waiting = Json::object();
        waiting["status"] = "waiting";
        co_return waiting;
    }
    // Clears the ticket only if it is still the one this call asked about, so a newer search begun
    // meanwhile keeps its own.
    if (m_ticketId == ticket) {
        m_ticketId.reset();
    }
    co_await game->ready();
    const auto session = game->session();
    co_await session->poll();
    co_return requireCurrent();
}

// Without a ticket there is no search to stop, so a selected room is left instead. With one, the
// answer decides: {} means the search has ended, while a match state means the cancel came too
// late. If the request throws, the ticket is kept and the cancel can be repeated.
QCoro::Task<Json> VornApi::cancelQuickMatch()
{
    const auto game = model().game();
    if (!m_ticketId) {
        if (selectedRoomId()) {
            co_await game->leave();
        }
        co_return Json::object();
    }
    const QString ticket = *m_ticketId;
    const std::optional<Json> reply = co_await m_keld->cancelMatch(ticket);
    if (m_ticketId == ticket) {
        m_ticketId.reset();
    }
    if (!reply || fields::text(*reply, "status") != QLatin1String("matched")) {
        co_return Json::object();
    }
    // The service had already paired the players, so the room exists although no call here has
    // joined it. It is recovered and readied, and its state is returned in place of the empty
    // reply.
    co_await game->recoverRoom();
    co_await game->ready();
    co_return current().value_or(Json::object());
}

QCoro::Task<Json> VornApi::choose(Json body)
{
    const auto session = model().game()->session();
    // A copy, so the session id, epoch and revision used below come from one and the same moment
    // even if the session receives a newer snapshot while the command is under way.
    const std::optional<KeldSnapshot> snapshot = session->snapshot();
    if (!snapshot) {
        throw ApiError(QStringLiteral("MATCH_INTERRUPTED"));
    }
    const Json state = snapshot->state();
    const Json *matchId = member(state, "match_id");
    const Json *wanted = member(body, "match_id");
    // Ties the choice to the match the caller was looking at. If the room has moved on to another
    // match, or either id is missing, the choice is refused before anything is sent.
    if (!matchId || !wanted || *matchId != *wanted) {
        throw ApiError(QStringLiteral("MATCH_INTERRUPTED"));
    }
    Json action = Json::object();
    action["type"] = "choose";
    action["round"] = body.value("round", Json());
    action["card_id"] = body.value("card_id", Json());
    // Repeating the same round and card reuses the held command with its id, so the service sees
    // one request twice and not two choices. With round 3 and card "a" held, a request for round 3
    // and card "b" fails with PENDING_COMMAND until the first is settled.
    if (const auto &kept = keptCommand()) {
        const Json keptAction = kept->action();
        if (keptAction.value("round", Json()) != action["round"]
            || keptAction.value("card_id", Json()) != action["card_id"]) {
            throw ApiError(QStringLiteral("PENDING_COMMAND"));
        }
    } else {
        m_pendingCommand.emplace(randomId(), snapshot->epoch(), snapshot->revision(), action);
    }
    const KeldCommand command = *m_pendingCommand;
    std::optional<Json> reply;
    std::exception_ptr failure;
    try {
        reply = co_await m_keld->command(snapshot->sessionId(), command.toJson());
    } catch (...) {
        failure = std::current_exception();
    }
    // The held command may have been cleared or replaced during the wait. The ids are compared so
    // that this call only ever releases its own command.
    const bool stillHeld = m_pendingCommand && m_pendingCommand->id() == command.id();
    if (failure) {
        const auto keld = keldException(failure);
        // A status from 400 to 499 means the service refused the command, so it is released. After
        // any other failure, such as a 500 or no usable status, the command may still have been
        // carried out, so it is held and a retry sends the same id.
        if (stillHeld && keld && keld->status >= 400 && keld->status <= 499) {
            m_pendingCommand.reset();
        }
        std::rethrow_exception(failure);
    }
    if (stillHeld) {
        m_pendingCommand.reset();
    }
    // The reply is the new snapshot. It must be accepted before requireCurrent(), which reads the
    // state back from the session.
    session->accept(KeldSnapshot::fromJson(requireObjectReply(reply, "command")));
    co_return requireCurrent();
}

// --- account actions and telemetry ------------------------------------------------------------

QCoro::Task<Json> VornApi::accountAction(QString name, Json payload)
{
    const auto self = shared_from_this();
    const quint64 generation = m_keld->identityGeneration();
    // Counted before the first suspension, so telemetry started from this moment on is refused. A
    // flight already running sees the count at its own check and stops early if it has not yet
    // sent its action.
    ActionCount counting(self);
    if (m_observeFlight) {
        // Copied out of the slot, because the flight empties the slot when it ends, which happens
        // while this call is waiting. captured() delivers the failure as a value, so it can be
        // logged without ending the account action.
        const SharedTask<Json> flight = *m_observeFlight;
        const std::exception_ptr failure = (co_await captured(flight)).failure;
        if (failure) {
            // Only its end matters here; telemetry never holds up an account action.
            qCDebug(lcApp).noquote()
                << "telemetry before an account action failed:" << describe(failure);
        }
    }
    checkGuard(generation);
    const auto client = m_keld;
    const std::vector<KeldAction> pending = co_await KeldOperations::pendingActions(client);
    checkGuard(generation);
    if (!pending.empty()) {
        // Actions left in the journal are retried before the new one is sent. Only the first is
        // compared with the new request, and it is copied here because the retry may change the
        // journal.
        const KeldAction journalled = pending.front();
        const std::vector<KeldOperation> retried =
            co_await KeldOperations::retryPendingActions(client);
        checkGuard(generation);
        // When the same request was already waiting, its retried result is the answer, and sending
        // it again would apply the change twice. If the retry brought no result for it, a campaign
        // choice is refused with PENDING_COMMAND, while other actions go on and are executed as
        // new.
        if (sameRequest(journalled, name, payload)) {
            for (const KeldOperation &operation : retried) {
                if (operation.operationId() == journalled.id()) {
                    co_return operation.reply();
                }
            }
            if (name == QLatin1String("campaign_choice")) {
                throw ApiError(QStringLiteral("PENDING_COMMAND"));
            }
        }
    }
    checkGuard(generation);
    KeldAction action(name, std::move(payload));
    const KeldOperation operation = co_await KeldOperations::executeAction(client, action);
    co_return operation.reply();
}

// Telemetry gives way: while an account action or another flight is running, the body is dropped
// and the caller gets {"accepted": false} instead of an error. At most one flight is therefore
// started at a time.
QCoro::Task<Json> VornApi::telemetry(Json body)
{
    const auto self = shared_from_this();
    if (m_accountActions > 0 || m_observeFlight) {
        Json refused = Json::object();
        refused["accepted"] = false;
        co_return refused;
    }
    // The slot is filled before the body starts, so an account action started from inside it
    // already finds the flight.
    SharedTask<Json> flight;
    m_observeFlight = flight;
    // The flight is handed to its own body so that the body can recognise itself in the slot when
    // it ends. The caller here and a waiting account action share its single result.
    flight.drive(telemetryFlight(std::move(body), m_keld->identityGeneration(), flight));
    co_return co_await flight;
}

QCoro::Task<Json> VornApi::telemetryFlight(Json body, quint64 generation, SharedTask<Json> flight)
{
    const auto self = shared_from_this();
    // Clears the slot when the flight ends, unless a later flight took it meanwhile.
    struct Clear
    {
        // A plain pointer is enough: self is declared before clear, and locals are destroyed in
        // reverse order, so the object is still held when the slot is emptied. Being a destructor,
        // this runs on return and on failure alike.
        VornApi *api;
        SharedTask<Json> flight;
        ~Clear()
        {
            if (api->m_observeFlight && *api->m_observeFlight == flight) {
                api->m_observeFlight.reset();
            }
        }
    } clear{this, flight};
    const auto client = m_keld;
    const std::vector<KeldAction> pending = co_await KeldOperations::pendingActions(client);
    checkGuard(generation);
    // Tested again because an account action may have begun while the journal was being read. If
    // one has, the count is at least 1 and the flight ends here, which also frees that action from
    // its wait. Unfinished journal entries take precedence in the same way.
    if (m_accountActions > 0 || !pending.empty()) {
        Json refused = Json::object();
        refused["accepted"] = false;
        co_return refused;
    }
    KeldAction action(QStringLiteral("telemetry"), std::move(body));
    const KeldOperation operation = co_await KeldOperations::executeAction(client, action);
    co_return operation.reply();
}

QCoro::Task<Json> VornApi::setAnalytics(Json body)
{
    const Json *enabled = member(body, "analytics_enabled");
    // Strict on purpose of the setting: a missing member, "true" as text or the number 1 fails
    // before anything is sent, so no consent is inferred from a loosely typed value.
    if (!enabled || !enabled->is_boolean()) {
        throw JsonTypeError(QStringLiteral("\"analytics_enabled\" must be a boolean"));
    }
    const auto client = m_keld;
    co_await client->analyticsEnabled(enabled->get<bool>());
    Json reply = Json::object();
    // The reply reports what the account holds after the call, not the value that was asked for.
    // Without an account it is false.
    const auto &account = client->account();
    reply["analytics_enabled"] = account && account->analyticsEnabled();
    co_return reply;
}

// --- reads --------------------------------------------------------------------------------------

QCoro::Task<Json> VornApi::catalog()
{
    const auto client = m_keld;
    const std::optional<Json> data =
        co_await client->request(QStringLiteral("GET"), QStringLiteral("catalog"));
    co_return requireObjectReply(data, "catalogue");
}

QCoro::Task<Json> VornApi::profile()
{
    const auto client = m_keld;
    // The account is fetched anew, while the match state below comes from the latest snapshot
    // without a poll, so the two can differ slightly in age.
    const KeldAccount account = co_await client->refreshAccount();
    const std::optional<Json> state = current();
    Json progress = account.progress();
    if (!progress.is_object()) {
        throw JsonTypeError(QStringLiteral("the account's progress must be a JSON object"));
    }
    const Json *wins = member(progress, "wins");
    // A missing "wins" counts as 0, but one that is present and not an integer fails the profile.
    // One win is enough for "nickname_eligible"; 0 or a missing count is not.
    if (wins && !isInteger(*wins)) {
        throw JsonTypeError(QStringLiteral("the progress member \"wins\" must be an integer"));
    }
    const auto winCount = wins ? integerValue(*wins) : std::nullopt;
    const auto roomId = selectedRoomId();
    const Json roomText = roomId ? Json(toStd(*roomId)) : Json();
    const QString status = state ? fields::text(*state, "status").value_or(QString()) : QString();
    progress["account_id"] = toStd(account.accountId());
    progress["nickname_eligible"] = winCount.value_or(0) > 0;
    progress["analytics_enabled"] = account.analyticsEnabled();
    // A room fills at most one of these two members. A waiting room appears as "public_lobby_id"
    // only in public mode, so a waiting duel leaves both null. Any other status, "finished"
    // included, counts as an active match. Without a state both are null.
    progress["active_match_id"] = state && status != QLatin1String("waiting") ? roomText : Json();
    progress["public_lobby_id"] = state && status == QLatin1String("waiting")
                                          && model().game()->mode() == QLatin1String("public")
                                      ? roomText
                                      : Json();
    co_return progress;
}

// Polls first, so the answer does not rest on an old snapshot. No state and a room still waiting
// for its opponent give the same MATCH_NOT_STARTED; a finished match is returned normally.
QCoro::Task<Json> VornApi::matchState()
{
    const auto session = model().game()->session();
    co_await session->poll();
    const auto state = current();
    if (!state || fields::text(*state, "status") == QLatin1String("waiting")) {
        throw ApiError(QStringLiteral("MATCH_NOT_STARTED"));
    }
    co_return *state;
}

QCoro::Task<Json> VornApi::lobbyList()
{
    const auto client = m_keld;
    const Json rooms = requireArrayReply(co_await client->lobbies(), "lobby list");
    // Read after the list has arrived, so a room joined or left during the request is judged by
    // the present selection.
    const auto own = selectedRoomId();
    Json listed = Json::array();
    for (const Json &room : rooms) {
        requireObject(room, "lobby room");
        // The service's members are kept and two are added. An id that is missing gives a null
        // "lobby_id", and one that is not text can never be marked as the player's own.
        Json entry = room;
        const Json id = room.value("id", Json());
        entry["lobby_id"] = id;
        entry["own"] = own && id.is_string() && toQString(id.get<std::string>()) == *own;
        listed.push_back(std::move(entry));
    }
    Json reply = Json::object();
    reply["rooms"] = std::move(listed);
    co_return reply;
}

QCoro::Task<Json> VornApi::ratings(Json query)
{
    const QString board = fields::text(query, "board").value_or(QStringLiteral("wins"));
    // The app says "ratio" where the service says "win_ratio"; other board names are passed on as
    // they are. The reply carries the app's name again, so a caller that asked for "ratio" gets
    // "ratio" back.
    const QString metric = board == QLatin1String("ratio") ? QStringLiteral("win_ratio") : board;
    const auto client = m_keld;
    const Json entries = requireArrayReply(co_await client->ratings(metric), "ratings");
    Json listed = Json::array();
    for (const Json &source : entries) {
        requireObject(source, "ratings entry");
        Json entry = source;
        entry["nickname"] = source.value("name", Json());
        // The four counts are rewritten as integers whatever form they came in: "12" becomes 12
        // and a missing count becomes 0. One unreadable count throws and fails the whole board.
        for (const char *key : {"wins", "losses", "draws", "battles"}) {
            entry[key] = ratingCount(source, key);
        }
        // A ratio that is no number is shown as no value rather than failing the board.
        if (const Json *ratio = member(entry, "win_ratio"); ratio && !ratio->is_number()) {
            entry.erase("win_ratio");
        }
        listed.push_back(std::move(entry));
    }
    Json reply = Json::object();
    reply["board"] = toStd(board);
    reply["entries"] = std::move(listed);
    co_return reply;
}

} // namespace api
