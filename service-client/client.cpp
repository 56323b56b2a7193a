/*
 * Sends versioned JSON requests to a service below one base address and keeps the account, status
 * and identity those requests speak for. Endpoint calls pass through request(), which refuses them
 * while the identity is unsettled, and then rawRequest(), which builds the address, signs, waits
 * for the transport and unwraps the reply envelope. The account steps and rawRequest() compare the
 * identity generation after a wait with the one they began with, so a result for a former identity
 * ends "cancelled". Concurrent account refreshes share one task, while a second preference change
 * is refused.
 */
#include "service-client/client.h"

#include "service-client/vault.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace keld_client {

namespace {

const QString pathRuleMessage =
    QStringLiteral("Keld API paths must remain relative to their configured prefix");

// Paths whose reply "unauthorized" says nothing about the held credential.
bool isPairingPath(const QString &path)
{
    // The match is exact, so a longer path below one of these counts as an ordinary path.
    return path == QLatin1String("auth/pair/status") || path == QLatin1String("auth/pair/request")
           || path == QLatin1String("auth/pair/redeem")
           || path == QLatin1String("auth/pair/activate");
}

QByteArray methodBytes(const QString &method)
{
    return method.toLatin1();
}

} // namespace

// The Private tag keeps outside code from constructing a client directly, although make_shared
// needs the constructor to be public. Shared ownership is required, since the coroutines call
// shared_from_this().
std::shared_ptr<KeldClient>
KeldClient::create(QUrl baseUri, std::unique_ptr<KeldHttpClient> httpClient, KeldTiming timing)
{
    return std::make_shared<KeldClient>(Private{}, std::move(baseUri), std::move(httpClient),
                                        timing);
}

KeldClient::KeldClient(Private, QUrl baseUri, std::unique_ptr<KeldHttpClient> httpClient,
                       KeldTiming timing)
    : m_baseUri(std::move(baseUri))
    , m_timing(timing)
    , m_memoryJournal(std::make_shared<MemoryKeldJournal>())
{
    m_journal = m_memoryJournal;
    const QString scheme = m_baseUri.scheme().toLower();
    const QString host = m_baseUri.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) {
        throw ArgumentError(QStringLiteral("Keld requires HTTPS outside loopback tests"));
    }
    if (!m_baseUri.isValid() || host.isEmpty() || m_baseUri.hasQuery() || m_baseUri.hasFragment()
        || !m_baseUri.userInfo().isEmpty()) {
        throw ArgumentError(QStringLiteral("invalid base URL"));
    }
    m_prefix = m_baseUri.path(QUrl::FullyEncoded);
    // No path or a bare "/" selects the default prefix; "/api" becomes "/api/". The closing slash
    // lets apiUri() append a path directly.
    if (m_prefix.isEmpty() || m_prefix == QLatin1String("/")) {
        m_prefix = QStringLiteral("/keld/v1/");
    } else if (!m_prefix.endsWith(QLatin1Char('/'))) {
        m_prefix += QLatin1Char('/');
    }
    // Built only after the address has passed. The destructor uses m_transport without a null
    // check, which holds because a constructor that throws never leads to the destructor.
    m_transport = std::make_unique<KeldHttpTransport>(std::move(httpClient), timing);
}

KeldClient::~KeldClient()
{
    // Nothing can resume into a destroyed client (every step holds a reference); closing the
    // transport fails whatever exchanges are left.
    m_transport->close();
}

QUrl KeldClient::apiUri(const QString &path, const std::optional<QueryItems> &query) const
{
    // The path is a relative reference that must stay under the prefix.
    const auto firstDelimiter = path.indexOf(QRegularExpression(QStringLiteral("[:/?#]")));
    // Only the first delimiter matters: "x:y" is refused, while "sessions/a:b" passes because its
    // "/" comes before the colon.
    if (firstDelimiter >= 0 && path.at(firstDelimiter) == QLatin1Char(':')) {
        // "x:..." names a scheme (or, when x is no scheme name, is no relative reference).
        throw ArgumentError(pathRuleMessage);
    }
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('?'))
        || path.contains(QLatin1Char('#'))) {
        throw ArgumentError(pathRuleMessage);
    }
    for (const auto &segment : path.split(QLatin1Char('/'))) {
        // Decoding first catches escaped dots as well: "%2e%2e" becomes ".." and is refused, so it
        // cannot climb out of the prefix.
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String("..")) {
            throw ArgumentError(pathRuleMessage);
        }
    }
    QUrl uri = m_baseUri;
    // Tolerant mode keeps the percent escapes already in the path, such as those made by
    // roomPath(), instead of encoding their "%" again.
    uri.setPath(m_prefix + path, QUrl::TolerantMode);
    if (!uri.isValid()) {
        throw ArgumentError(pathRuleMessage);
    }
    if (query && query->isEmpty()) {
        // A null string means no query at all, so an empty list gives the same address as no list,
        // without a trailing "?".
        uri.setQuery(QString());
    } else if (query) {
        QStringList pairs;
        for (const auto &[key, value] : *query) {
            // Keys and values are escaped separately, leaving only the joining "=" and "&" as
            // delimiters: the pair "a&b", "1=2" is written as a%26b=1%3D2.
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                         + QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        uri.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return uri;
}

void KeldClient::guard(quint64 generation) const
{
    // m_closed is tested as well because a step that starts after close() captures the current
    // generation and would otherwise pass.
    if (m_closed || m_identityGeneration != generation) {
        failCancelled();
    }
}

void KeldClient::failCancelled() const
{
    throw KeldException(QStringLiteral("cancelled"));
}

void KeldClient::advanceIdentity()
{
    // The generation, revision, account and slots all change before the signals fire, so a
    // listener never sees the old account under the new generation. The credential and the
    // m_identity flags are left alone; callers that need them changed must do so themselves.
    ++m_identityGeneration;
    ++m_accountRevision;
    m_account.reset();
    m_accountRefresh.clear();
    m_operationsRecovery.clear();
    m_actionInFlight.clear();
    m_preferenceInFlight.clear();
    // Callers that want another status set it after this call and notify the account signal again,
    // because this line overwrites whatever they set earlier.
    m_status = m_closed ? KeldAccountStatus::Closed : KeldAccountStatus::Idle;
    m_identitySignal.notify();
    m_accountSignal.notify();
}

QString KeldClient::identityRefusal() const
{
    // Tested first because a transition sets both flags, and callers are to hear
    // "identity_changing" while it runs.
    if (m_identity.changing) {
        return QStringLiteral("identity_changing");
    }
    // The status is tested too, since markDeleted() clears the pending flag and the account would
    // otherwise accept requests again.
    if (m_identity.pending || m_status == KeldAccountStatus::Deleted) {
        return QStringLiteral("identity_pending");
    }
    return {};
}

void KeldClient::lockIdentity()
{
    // A held lock is an immediate failure, not a wait. endIdentityTransition() is what releases
    // it, even when no transition followed the lock.
    if (m_identity.locked) {
        throw KeldException(QStringLiteral("identity_changing"));
    }
    m_identity.locked = true;
}

quint64 KeldClient::beginIdentityTransition()
{
    // Both flags are set before the advance, so listeners called from within it already find
    // guarded requests refused.
    m_identity.changing = true;
    m_identity.pending = true;
    advanceIdentity();
    // Must follow advanceIdentity(), which leaves the status idle; the second notification
    // announces the loading state.
    m_status = KeldAccountStatus::Loading;
    m_accountSignal.notify();
    return m_identityGeneration;
}

void KeldClient::endIdentityTransition() noexcept
{
    // The pending flag stays as it is. If no account was published or the identity otherwise
    // settled, guarded requests go from "identity_changing" to "identity_pending".
    m_identity.changing = false;
    m_identity.locked = false;
}

void KeldClient::markDeleted() noexcept
{
    m_identity.pending = false;
    m_status = KeldAccountStatus::Deleted;
}

void KeldClient::beginTransferPreparation()
{
    if (m_identity.transferPreparing || m_identity.locked || m_identity.pending) {
        throw KeldException(QStringLiteral("identity_changing"));
    }
    m_identity.transferPreparing = true;
}

void KeldClient::setJournal(std::shared_ptr<KeldJournal> journal)
{
    // Passing null goes back to the memory journal, so m_journal is never empty.
    m_journal = journal ? std::move(journal) : m_memoryJournal;
}

QCoro::Task<std::optional<Json>> KeldClient::request(QString method, QString path,
                                                     RequestOptions options)
{
    // The strong reference lives in the coroutine frame and keeps the client alive across the
    // wait. The parameters are taken by value for the same reason: the caller's objects may be
    // gone by then.
    const auto self = shared_from_this();
    if (const QString refusal = identityRefusal(); !refusal.isEmpty()) {
        throw KeldException(refusal);
    }
    co_return co_await rawRequest(std::move(method), std::move(path), std::move(options));
}

QCoro::Task<std::optional<Json>> KeldClient::rawRequest(QString method, QString path,
                                                        RequestOptions options)
{
    const auto self = shared_from_this();
    if (m_closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    // Taken before anything is sent; every later guard in this request compares against it.
    const quint64 generation = m_identityGeneration;
    const QUrl uri = apiUri(path, options.query);

    HttpHeaders headers;
    headers.append(HttpHeader{"Content-Type", "application/json"});
    headers.append(HttpHeader{"X-Keld-Version", "1"});
    // The expected-account header, and the reply check that pairs with it, belong to requests
    // signed with the device's own credential: a transfer candidate's reply names its own
    // account and must not unsettle the device's identity.
    const bool expectsAccount = !options.authentication && m_account.has_value();
    const QString expectedAccount = expectsAccount ? m_account->accountId() : QString();
    if (expectsAccount) {
        headers.append(HttpHeader{"X-Keld-Expected-Account", expectedAccount.toUtf8()});
    }
    // Binds to one of the two without copying. It is used only before the wait, during which the
    // held credential may be replaced. With neither present, the request goes out unsigned.
    const std::optional<KeldCredential> &signer =
        options.authentication ? options.authentication : m_credential;
    if (signer) {
        headers.append(HttpHeader{"Authorization",
                                  ("Keld " + signer->id() + ":" + signer->secret()).toUtf8()});
    }
    std::optional<QByteArray> body;
    if (options.body) {
        body = compactJsonBytes(*options.body);
    }

    KeldHttpReply reply;
    try {
        reply = co_await m_transport->request(methodBytes(method), uri, std::move(body),
                                              options.cancel, std::move(headers));
    } catch (...) {
        // The guard comes first so that a failure caused by an identity change or by close() reads
        // "cancelled" instead of a transport error.
        guard(generation);
        throw;
    }
    guard(generation);

    if (expectsAccount) {
        const auto replyAccount = reply.header("x-keld-account");
        // A reply without the header passes. On a mismatch the pending flag is set before the
        // advance, so listeners see guarded requests refused at once; rawRequest() stays usable
        // for the steps that settle the identity again.
        if (replyAccount && m_account
            && QString::fromUtf8(*replyAccount) != m_account->accountId()) {
            m_identity.pending = true;
            advanceIdentity();
            m_status = KeldAccountStatus::IdentityPending;
            m_accountSignal.notify();
            throw KeldException(QStringLiteral("selection_changed"));
        }
    }

    const Json envelope = parseJson(reply.body);
    requireObject(envelope, "reply envelope");
    const auto wireVersion = envelope.find("wire_version");
    // Checked before the HTTP status, so error replies need a version 1 envelope too.
    if (wireVersion == envelope.end() || !isIntegerEqual(*wireVersion, 1)) {
        throw KeldException(QStringLiteral("unsupported_version"));
    }
    const auto error = envelope.find("error");
    // A present "error" must be text: null is a value of the wrong type, not an absent error.
    if (error != envelope.end() && !error->is_string()) {
        throw JsonTypeError(
            QStringLiteral("\"error\" must be a string, not %1").arg(typeName(*error)));
    }
    // Success needs exactly 200 and no "error": a 201 without one still fails as "unavailable"
    // with status 201. A "data" of null is returned as a JSON null, which differs from the empty
    // result for absent data.
    if (reply.status == 200 && error == envelope.end()) {
        const auto data = envelope.find("data");
        if (data == envelope.end()) {
            co_return std::nullopt;
        }
        co_return *data;
    }
    QString code = QStringLiteral("unavailable");
    if (error != envelope.end()) {
        code = toQString(error->get_ref<const std::string &>());
    }
    // Only a refusal of the device's own credential, while an account is held, ends the identity.
    // The advance empties m_account, so a repeated refusal does not advance again. This caller
    // receives "unauthorized"; other steps waiting on the old generation end "cancelled".
    if (code == QLatin1String("unauthorized") && !options.authentication && !isPairingPath(path)
        && m_account) {
        m_identity.pending = false;
        advanceIdentity();
        m_status = KeldAccountStatus::Unauthorized;
        m_accountSignal.notify();
    }
    throw KeldException(code, reply.status);
}

QCoro::Task<KeldAccount> KeldClient::refreshAccount()
{
    const auto self = shared_from_this();
    if (m_closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    if (const QString refusal = identityRefusal(); !refusal.isEmpty()) {
        throw KeldException(refusal);
    }
    if (const auto &slot = m_accountRefresh.running()) {
        // A copy is needed because the slot may be emptied or refilled during the wait, which
        // would invalidate a reference into it.
        const SharedTask<KeldAccount> running = *slot;
        co_return co_await running;
    }
    const quint64 generation = m_identityGeneration;
    SharedTask<KeldAccount> refresh;
    // Held before the signal and before the work starts: a listener that asks for a refresh joins
    // this one, and doRefresh() finds its own task in the slot even if it finishes without
    // suspending.
    m_accountRefresh.hold(refresh);
    // With an account already held the status stays unchanged, so a background refresh does not
    // show as loading.
    if (!m_account) {
        m_status = KeldAccountStatus::Loading;
    }
    m_accountSignal.notify();
    refresh.drive(doRefresh(generation, refresh));
    co_return co_await refresh;
}

QCoro::Task<KeldAccount> KeldClient::doRefresh(quint64 generation, SharedTask<KeldAccount> refresh)
{
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        std::optional<KeldAccount> account;
        for (;;) {
            guard(generation);
            // A write during the read makes its result doubtful. If the revision is 4 before the
            // read and 5 after it, the account is read again; the loop ends once both values
            // agree.
            const quint64 revision = m_accountRevision;
            account = co_await readAccount(generation);
            if (m_accountRevision == revision) {
                break;
            }
        }
        publishAccount(*account, generation);
        m_accountRefresh.release(refresh);
        co_return *account;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a refresh of the current identity may report its failure; otherwise a late one would
    // overwrite the status of the newer identity.
    const bool current = !m_closed && m_identityGeneration == generation;
    if (current) {
        m_status = hasCode(failure, QStringLiteral("unauthorized"))
                       ? KeldAccountStatus::Unauthorized
                       : KeldAccountStatus::Offline;
        m_accountSignal.notify();
    }
    m_accountRefresh.release(refresh);
    // Checked again because the listeners just notified may have closed the client or advanced the
    // identity.
    if (m_closed || m_identityGeneration != generation) {
        failCancelled();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<KeldAccount> KeldClient::readAccount(quint64 generation)
{
    const auto self = shared_from_this();
    const std::optional<Json> data =
        co_await rawRequest(QStringLiteral("GET"), QStringLiteral("account"));
    if (!data || !data->is_object()) {
        throw JsonTypeError(QStringLiteral("the account must be a JSON object"));
    }
    // rawRequest() guards only the generation it found when it was called. This check covers the
    // caller's, which may have been captured earlier.
    guard(generation);
    co_return KeldAccount::fromJson(*data);
}

void KeldClient::publishAccount(const KeldAccount &account, quint64 generation)
{
    guard(generation);
    // An account with another id is not stored. The advance drops the held one, so the next
    // refresh starts with none and can accept the new id.
    if (m_account && m_account->accountId() != account.accountId()) {
        advanceIdentity();
        throw KeldException(QStringLiteral("selection_changed"));
    }
    m_account = account;
    m_identity.pending = false;
    m_status = KeldAccountStatus::Ready;
    m_accountSignal.notify();
    // Listeners ran during the notification and may have moved the identity, in which case the
    // caller must not go on with this account.
    guard(generation);
}

QCoro::Task<> KeldClient::analyticsEnabled(bool enabled)
{
    const auto self = shared_from_this();
    // A second change is refused instead of joined, since it may ask for the opposite value.
    if (m_preferenceInFlight.busy()) {
        throw KeldException(QStringLiteral("preference_busy"));
    }
    const quint64 generation = m_identityGeneration;
    SharedTask<void> task;
    m_preferenceInFlight.hold(task);
    m_accountSignal.notify();
    task.drive(doAnalyticsEnabled(enabled, generation, task));
    // captured() hands the failure back as a value, so the guard can run first and turn the
    // outcome of a former identity into "cancelled".
    const std::exception_ptr failure = (co_await captured(task)).failure;
    guard(generation);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> KeldClient::doAnalyticsEnabled(bool enabled, quint64 generation,
                                             SharedTask<void> task)
{
    const auto self = shared_from_this();
    const std::exception_ptr failure =
        (co_await captured(changeAnalytics(enabled, generation))).failure;
    // The slot empties before anyone hears the outcome.
    m_preferenceInFlight.release(task);
    m_accountSignal.notify();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> KeldClient::changeAnalytics(bool enabled, quint64 generation)
{
    const auto self = shared_from_this();
    try {
        std::exception_ptr postFailure;
        try {
            Json body = Json::object();
            body["enabled"] = enabled;
            RequestOptions options;
            options.body = std::move(body);
            co_await request(QStringLiteral("POST"), QStringLiteral("analytics/enabled"),
                             std::move(options));
        } catch (...) {
            // A failed POST is not yet the answer, because the service may have applied the change
            // before the reply was lost. The failure is kept and the refreshed account decides;
            // co_await is not allowed inside a handler, so the refresh follows below.
            postFailure = std::current_exception();
        }
        guard(generation);
        // Makes a refresh already on the wire read once more. refreshAccount() may join that one,
        // and its read may predate the change.
        ++m_accountRevision;
        const KeldAccount account = co_await refreshAccount();
        guard(generation);
        // If true was requested and the account shows true, the call succeeds even after a failed
        // POST. If it shows false, the POST's own failure is raised, or "preference_unconfirmed"
        // when there was none.
        if (account.analyticsEnabled() == enabled) {
            co_return;
        }
        if (postFailure) {
            std::rethrow_exception(postFailure);
        }
        throw KeldException(QStringLiteral("preference_unconfirmed"));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        guard(generation);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<std::optional<Json>> KeldClient::postJson(QString path, Json body)
{
    const auto self = shared_from_this();
    RequestOptions options;
    options.body = std::move(body);
    co_return co_await request(QStringLiteral("POST"), std::move(path), std::move(options));
}

QCoro::Task<std::optional<Json>> KeldClient::createRoom(QString mode)
{
    // No reference to the client is taken here: postJson() holds one, and nothing after the wait
    // touches a member.
    Json body = Json::object();
    body["mode"] = toStd(mode);
    body["capacity"] = 2;
    body["public"] = false;
    body["late_join"] = true;
    co_return co_await postJson(QStringLiteral("sessions"), std::move(body));
}

QCoro::Task<std::optional<Json>> KeldClient::joinCode(QString code)
{
    Json body = Json::object();
    // A malformed code fails here, before any request is sent; the caller sees the FormatError on
    // awaiting the task.
    body["code"] = toStd(normalizeCode(code));
    co_return co_await postJson(QStringLiteral("join"), std::move(body));
}

QCoro::Task<std::optional<Json>> KeldClient::joinPublic(QString sessionId)
{
    Json body = Json::object();
    body["session_id"] = toStd(sessionId);
    co_return co_await postJson(QStringLiteral("join"), std::move(body));
}

QCoro::Task<std::optional<Json>> KeldClient::match(QString ticketId)
{
    Json body = Json::object();
    body["mode"] = "quick";
    body["ticket_id"] = toStd(ticketId);
    co_return co_await postJson(QStringLiteral("match"), std::move(body));
}

QCoro::Task<std::optional<Json>> KeldClient::cancelMatch(QString ticketId)
{
    Json body = Json::object();
    body["mode"] = "quick";
    body["ticket_id"] = toStd(ticketId);
    co_return co_await postJson(QStringLiteral("match/cancel"), std::move(body));
}

QCoro::Task<std::optional<Json>> KeldClient::ratings(QString metric)
{
    const auto self = shared_from_this();
    RequestOptions options;
    // The pairs keep this order: the metric "wins" gives ratings/duel?metric=wins&hours=24.
    options.query = QueryItems{{QStringLiteral("metric"), metric},
                               {QStringLiteral("hours"), QStringLiteral("24")}};
    co_return co_await request(QStringLiteral("GET"), QStringLiteral("ratings/duel"),
                               std::move(options));
}

QCoro::Task<std::optional<Json>> KeldClient::lobbies()
{
    const auto self = shared_from_this();
    RequestOptions options;
    options.query = QueryItems{{QStringLiteral("mode"), QStringLiteral("public")}};
    co_return co_await request(QStringLiteral("GET"), QStringLiteral("sessions"),
                               std::move(options));
}

QCoro::Task<std::optional<Json>> KeldClient::command(QString sessionId, Json command)
{
    const auto self = shared_from_this();
    RequestOptions options;
    options.body = std::move(command);
    co_return co_await request(QStringLiteral("POST"),
                               roomPath(sessionId, QStringLiteral("/commands")),
                               std::move(options));
}

void KeldClient::close()
{
    if (m_closed) {
        return;
    }
    // Set before the advance, so the status becomes closed and guards fail from here on. The
    // advance must precede closing the signals, or listeners would miss this last change.
    // Exchanges failed by the transport then end "cancelled" in rawRequest().
    m_closed = true;
    advanceIdentity();
    m_identitySignal.close();
    m_accountSignal.close();
    m_operations.close();
    m_transport->close();
}

QString randomId(int byteCount)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (auto &byte : bytes) {
        // bounded(256) yields 0 to 255, and the loop overwrites every uninitialised byte. Each
        // byte becomes two digits, so 16 bytes give 32.
        byte = static_cast<char>(generator->bounded(256));
    }
    return QString::fromLatin1(bytes.toHex());
}

QString normalizeCode(const QString &text)
{
    const auto invalid = [] { return FormatError(QStringLiteral("invalid_code")); };
    // The limit applies to the text as typed, separators included.
    if (text.size() > 30) {
        throw invalid();
    }
    for (const QChar c : text) {
        // Must come before upper-casing, which can turn other characters into valid symbols: the
        // ligature U+FB00 becomes "FF".
        if (c.unicode() > 127) {
            throw invalid();
        }
    }
    QString code = text.toUpper();
    code.remove(QLatin1Char(' '));
    code.remove(QLatin1Char('-'));
    // Anchoring makes the whole text match; without it, seven symbols would pass on their first
    // six. "acd-e f3" arrives here as "ACDEF3" and is accepted, while a letter O is refused, not
    // read as another symbol.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[ACDEFHJKMNPRTUVWXY34679]{6}")));
    if (!pattern.match(code).hasMatch()) {
        throw invalid();
    }
    return code;
}

QString roomPath(const QString &sessionId, const QString &suffix)
{
    // The id "a/b" with "/ready" gives sessions/a%2Fb/ready, so a slash in an id cannot add a
    // segment. Dots are not escaped, so an id of ".." is left for apiUri() to refuse. The suffix
    // is appended unescaped.
    return QStringLiteral("sessions/") + QString::fromLatin1(QUrl::toPercentEncoding(sessionId))
           + suffix;
}

} // namespace keld_client
