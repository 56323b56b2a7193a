/*
 * Keeps the one selected room current: turns service JSON into checked snapshots, decides which of
 * them replaces the held one, and fetches new ones by polling. Polled JSON goes from doPoll()
 * through KeldSnapshot::fromJson() into accept(), which publishes what it takes. A generation
 * counter ties the asynchronous work together: invalidate() raises it, and a poll that resumes
 * under another generation drops its outcome. Closed, suspended and lost sessions take in no
 * snapshots and start no new polls.
 */
#include "service-client/session.h"

#include "service-client/client.h"
#include "service-client/errors.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace keld_client {

namespace {

BigDecimal decimalMember(const Json &object, std::string_view key, const char *fallback)
{
    const std::optional<QString> text = optionalString(object, key);
    if (!text) {
        // The fallback goes through the same decimal type, so a missing receipt_cursor compares
        // like a sent "0".
        return BigDecimal::parse(std::string_view(fallback));
    }
    auto value = BigDecimal::tryParse(QStringView(*text));
    if (!value) {
        throw FormatError(QStringLiteral("invalid_snapshot"));
    }
    return *value;
}

bool isClosedOrInactive(KeldSessionStatus status)
{
    return status == KeldSessionStatus::Closed || status == KeldSessionStatus::Suspended
           || status == KeldSessionStatus::Lost;
}

} // namespace

// Checks the shape by pattern, rewrites the text into the form Qt reads, then converts to UTC:
// "2025-01-02 03:04:05.678912+02:00" becomes "2025-01-02T03:04:05.678+02:00" and ends as
// 01:04:05.678 UTC.
QDateTime parseServerTime(const QString &text)
{
    // The date and the time are both required; seconds, fractions and the zone are optional.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?([Zz]|[+-]\d{2}(:?\d{2})?)?)")));
    if (!pattern.match(text).hasMatch()) {
        return {};
    }
    QString normalised = text;
    // The pattern guarantees ten characters of date, so index 10 exists and is the separator.
    normalised[10] = QLatin1Char('T');
    if (normalised.endsWith(QLatin1Char('z'))) {
        normalised.back() = QLatin1Char('Z');
    }
    // Qt reads at most milliseconds; finer fractions are cut, not rounded.
    static const QRegularExpression fraction(QStringLiteral(R"(\.(\d{3})\d+)"));
    normalised.replace(fraction, QStringLiteral(".\\1"));
    QDateTime time = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    // The pattern only counts digits; a month 13 or an hour 25 gets this far and is rejected by
    // Qt.
    if (!time.isValid()) {
        return {};
    }
    // A text without a zone is read as local time. Setting the zone keeps the clock reading, so
    // 03:04 stays 03:04 whatever the machine's own zone is.
    if (time.timeSpec() == Qt::LocalTime) {
        time.setTimeZone(QTimeZone::utc());
    }
    return time.toUTC();
}

KeldSnapshot KeldSnapshot::fromJson(const Json &json)
{
    // Works on a copy, because the other overload moves the state out of its argument.
    return fromJson(Json(json));
}

KeldSnapshot KeldSnapshot::fromJson(Json &&json)
{
    requireObject(json, "snapshot");
    KeldSnapshot snapshot;
    snapshot.m_sessionId = requireString(json, "session_id");
    snapshot.m_mode = optionalString(json, "mode").value_or(QString());
    snapshot.m_code = optionalString(json, "code").value_or(QString());
    snapshot.m_epoch = requireString(json, "epoch");
    const QString revision = requireString(json, "revision");
    auto parsedRevision = BigDecimal::tryParse(QStringView(revision));
    if (!parsedRevision) {
        throw FormatError(QStringLiteral("invalid_snapshot"));
    }
    snapshot.m_revision = std::move(*parsedRevision);
    // Read only for the check: a malformed last_input rejects the snapshot, a good one is not
    // kept.
    decimalMember(json, "last_input", "-1");
    const auto state = json.find("state");
    if (state == json.end() || !state->is_object()) {
        throw JsonTypeError(
            QStringLiteral("\"state\" must be an object, not %1")
                .arg(state != json.end() ? typeName(*state) : QStringLiteral("absent")));
    }
    // Checked before the state is taken, so a failure leaves json as it came.
    const std::optional<QString> effectError = optionalString(json, "effect_error");
    snapshot.m_receiptCursor = decimalMember(json, "receipt_cursor", "0");
    snapshot.m_savingBacklog = optionalBool(json, "saving_backlog").value_or(false);
    snapshot.m_effectError = effectError;
    snapshot.m_serverTime = parseServerTime(requireString(json, "server_time"));
    if (!snapshot.m_serverTime.isValid()) {
        throw FormatError(QStringLiteral("invalid_snapshot"));
    }
    snapshot.m_state = std::make_shared<const Json>(std::move(*state));
    return snapshot;
}

std::string KeldSnapshot::stateJson() const
{
    return compactJson(*m_state);
}

Json KeldSnapshot::state() const
{
    return *m_state;
}

KeldSession::KeldSession(std::shared_ptr<KeldClient> client)
    : m_client(std::move(client))
{
    // The listener captures a bare this, so the subscription must not outlive the session;
    // dispose() and the destructor both drop it.
    m_identitySubscription = m_client->identitySignal().subscribe([this] { onIdentityChanged(); });
}

KeldSession::~KeldSession()
{
    // A running poll holds a strong reference, so nothing resumes into a destroyed session.
    m_identitySubscription.reset();
}

// The generation rises before the event goes out, so listeners that re-check themselves already
// see the new number. The cancelled poll then finds a foreign generation and leaves the emptied
// slots alone.
void KeldSession::invalidate()
{
    ++m_generation;
    m_invalidations.publish(m_generation);
    if (m_pollCancel) {
        m_pollCancel->cancel();
    }
    m_pollCancel.reset();
    m_pollTask.reset();
}

void KeldSession::onIdentityChanged()
{
    if (m_status == KeldSessionStatus::Closed) {
        return;
    }
    invalidate();
    // The held snapshot was obtained under the former identity. Without it the next poll sends no
    // cursor, and the next accepted snapshot is not compared with an old epoch.
    m_snapshot.reset();
    // A suspended session stays suspended until resume(); a lost one becomes idle and may poll
    // again.
    if (m_status != KeldSessionStatus::Suspended) {
        m_status = KeldSessionStatus::Idle;
    }
}

void KeldSession::select(QString roomId)
{
    if (m_status == KeldSessionStatus::Closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    invalidate();
    m_sessionId = std::move(roomId);
    m_snapshot.reset();
    m_status = KeldSessionStatus::Idle;
}

// With revision 7 held in the same epoch, an offered 6 is ignored, 7 only confirms the connection
// without publishing, and 8 replaces the snapshot and is published.
void KeldSession::accept(const KeldSnapshot &snapshot)
{
    if (m_client->identityChanging() || m_client->isClosed()) {
        return;
    }
    if (isClosedOrInactive(m_status)) {
        return;
    }
    // A late snapshot of a room selected earlier must not land in the present one.
    if (!m_sessionId || snapshot.sessionId() != *m_sessionId) {
        return;
    }
    if (m_snapshot) {
        if (m_snapshot->epoch() != snapshot.epoch()) {
            // A new epoch means the room was replaced. The status turns lost before the
            // invalidation is announced, so an open channel reports the loss rather than a stale
            // connection that would only be retried.
            m_status = KeldSessionStatus::Lost;
            invalidate();
            throw KeldException(QStringLiteral("session_lost"));
        }
        if (snapshot.revision() < m_snapshot->revision()) {
            return;
        }
        if (snapshot.revision() == m_snapshot->revision()) {
            m_status = KeldSessionStatus::Connected;
            return;
        }
    }
    m_snapshot = snapshot;
    m_status = KeldSessionStatus::Connected;
    // Published last, since listeners run inside this call and read the session's new snapshot and
    // status.
    m_snapshots.publish(snapshot);
}

QCoro::Task<> KeldSession::poll()
{
    const auto self = shared_from_this();
    if (m_pollTask) {
        // A local copy keeps the task usable when the slot is cleared during the wait.
        const SharedTask<void> running = *m_pollTask;
        co_await running;
        co_return;
    }
    if (!m_sessionId || m_sessionId->isEmpty() || isClosedOrInactive(m_status)) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    CancelToken cancel;
    m_pollCancel = cancel;
    SharedTask<void> task;
    // The slot is filled before doPoll() is called, because a QCoro coroutine starts running at
    // the call and may reach clearSlot() before it returns.
    m_pollTask = task;
    task.drive(doPoll(*m_sessionId, generation, identityGeneration, cancel));
    co_await task;
}

// Room and both generations come by value, as the members may change while the request is awaited.
QCoro::Task<> KeldSession::doPoll(QString roomId, quint64 generation, quint64 identityGeneration,
                                  CancelToken cancel)
{
    const auto self = shared_from_this();
    auto current = [&] {
        return m_generation == generation && !m_client->isClosed()
               && m_client->identityGeneration() == identityGeneration;
    };
    auto clearSlot = [&] {
        // Under another generation the slots may already belong to a newer poll.
        if (m_generation == generation) {
            m_pollTask.reset();
            m_pollCancel.reset();
        }
    };
    std::exception_ptr failure;
    try {
        RequestOptions options;
        // Tells the service which state is already held; the first poll of a selection has none to
        // name.
        if (m_snapshot) {
            options.query =
                QueryItems{{QStringLiteral("cursor"), m_snapshot->revision().toString()},
                           {QStringLiteral("epoch"), m_snapshot->epoch()}};
        }
        options.cancel = cancel;
        std::optional<Json> data = co_await m_client->request(
            QStringLiteral("GET"), roomPath(roomId, QStringLiteral("/events")), std::move(options));
        if (!data || !data->is_object()) {
            throw JsonTypeError(QStringLiteral("the room's events must be a JSON object"));
        }
        if (current()) {
            accept(KeldSnapshot::fromJson(std::move(*data)));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        clearSlot();
        co_return;
    }
    if (!current()) {
        // The selection, the identity or the session moved on (accept's new epoch included):
        // this poll's outcome no longer concerns anyone.
        clearSlot();
        co_return;
    }
    // Here the service itself reported the loss. A new epoch found by accept() has already raised
    // the generation and left through the branch above.
    if (hasCode(failure, QStringLiteral("session_lost"))) {
        m_status = KeldSessionStatus::Lost;
        invalidate();
    }
    clearSlot();
    std::rethrow_exception(failure);
}

// Keeps the room and its snapshot, so a poll after resume() continues from the held revision.
void KeldSession::suspend()
{
    invalidate();
    m_status = KeldSessionStatus::Suspended;
}

void KeldSession::resume()
{
    if (m_status == KeldSessionStatus::Suspended) {
        m_status = KeldSessionStatus::Idle;
    }
}

void KeldSession::dispose()
{
    // Comes before the streams close, because a closed stream delivers nothing more.
    invalidate();
    m_status = KeldSessionStatus::Closed;
    m_identitySubscription.reset();
    m_invalidations.close();
    m_snapshots.close();
}

} // namespace keld_client
