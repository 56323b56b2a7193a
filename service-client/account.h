#pragma once

#include "service-client/decimal.h"
#include "service-client/json.h"

#include <QString>

namespace keld_client {

// Where the device's sign-in stands; only equality is ever used.
enum class KeldAccountStatus {
    Idle,
    Loading,
    Ready,
    Offline,
    Unauthorized,
    IdentityPending,
    StorageError,
    Deleted,
    Closed,
};

// "KeldAccountStatus.<name>", e.g. "KeldAccountStatus.identityPending".
QString statusText(KeldAccountStatus status);

// The signed-in account as the service last reported it (the data of GET "account"). Immutable.
class KeldAccount final
{
public:
    // Reads the account object. A member of the wrong JSON type raises JsonTypeError; a revision
    // that is not a decimal integer raises FormatError; a bad id, a negative revision or a
    // "server_time" that is no valid date raises FormatError "invalid_account".
    static KeldAccount fromJson(const Json &data);

    const QString &accountId() const noexcept { return m_accountId; }
    // The account's progress document as compact JSON text ("null" when the service sent none).
    const std::string &progressJson() const noexcept { return m_progressJson; }
    Json progress() const;
    bool analyticsEnabled() const noexcept { return m_analyticsEnabled; }
    const BigDecimal &analyticsRevision() const noexcept { return m_analyticsRevision; }

    friend bool operator==(const KeldAccount &, const KeldAccount &) = default;

private:
    QString m_accountId;
    std::string m_progressJson = "null";
    bool m_analyticsEnabled = false;
    BigDecimal m_analyticsRevision;
};

} // namespace keld_client
