/*
 * Turns the service's account reply into a checked KeldAccount value and names the sign-in states
 * as text. fromJson reads the members one after another and throws at the first bad one, so a
 * caller gets a complete account or none. The progress document is kept as text and parsed again
 * on request.
 */
#include "service-client/account.h"

#include "service-client/errors.h"

#include <QRegularExpression>

namespace keld_client {

QString statusText(KeldAccountStatus status)
{
    // The switch has no default, so a compiler can warn when a new state is not handled.
    const char *name = "idle";
    switch (status) {
    case KeldAccountStatus::Idle:
        name = "idle";
        break;
    case KeldAccountStatus::Loading:
        name = "loading";
        break;
    case KeldAccountStatus::Ready:
        name = "ready";
        break;
    case KeldAccountStatus::Offline:
        name = "offline";
        break;
    case KeldAccountStatus::Unauthorized:
        name = "unauthorized";
        break;
    case KeldAccountStatus::IdentityPending:
        name = "identityPending";
        break;
    case KeldAccountStatus::StorageError:
        name = "storageError";
        break;
    case KeldAccountStatus::Deleted:
        name = "deleted";
        break;
    case KeldAccountStatus::Closed:
        name = "closed";
        break;
    }
    return QStringLiteral("KeldAccountStatus.") + QLatin1String(name);
}

namespace {

[[noreturn]] void invalidAccount()
{
    throw FormatError(QStringLiteral("invalid_account"));
}

// The widest range of seconds since 1970 that still names a date: 100,000,000 days either way.
constexpr std::int64_t maxEpochSeconds = 8'640'000'000'000;

} // namespace

KeldAccount KeldAccount::fromJson(const Json &data)
{
    requireObject(data, "account");
    KeldAccount account;

    // Anchored, so the whole id must be 32 lowercase hex digits; 33 digits or an uppercase "A"
    // fail. Being static, the pattern is built once.
    static const QRegularExpression idPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    account.m_accountId = requireString(data, "account_id");
    if (!idPattern.match(account.m_accountId).hasMatch()) {
        invalidAccount();
    }

    // An absent member is accepted and leaves the text at its initial "null".
    if (const Json *progress = findMember(data, "progress")) {
        account.m_progressJson = compactJson(*progress);
    }

    account.m_analyticsEnabled = requireBool(data, "analytics_enabled");

    // Sent as a string and read as a BigDecimal, so it is not tied to the range of a machine
    // integer. "0" passes, "-1" does not.
    const QString revision = requireString(data, "analytics_revision");
    account.m_analyticsRevision = BigDecimal::parse(QStringView(revision));
    if (account.m_analyticsRevision.isNegative()) {
        invalidAccount();
    }

    const Json *serverTime = findMember(data, "server_time");
    if (!serverTime || !serverTime->is_number_integer()) {
        throw JsonTypeError(
            QStringLiteral("\"server_time\" must be an integer, not %1")
                .arg(serverTime ? typeName(*serverTime) : QStringLiteral("absent")));
    }
    // Checked but not stored, so two replies that differ just in "server_time" compare equal. Both
    // limits are inclusive: 8,640,000,000,000 passes and one second more fails.
    const auto seconds = integerValue(*serverTime);
    if (!seconds || *seconds > maxEpochSeconds || *seconds < -maxEpochSeconds) {
        invalidAccount();
    }
    return account;
}

Json KeldAccount::progress() const
{
    // Parses on each call, so keep the result when reading several members.
    return parseJson(std::string_view(m_progressJson), storedJsonDepthLimit);
}

} // namespace keld_client
