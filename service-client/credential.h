#pragma once

#include "service-client/json.h"

#include <QString>

class QDebug;

namespace keld_client {

// The device credential: a binding id (32 lower-case hex digits) naming it at the service and its
// secret (64 lower-case hex digits), sent in the Authorization header. An immutable value. Its
// text form never shows either field, so a credential cannot leak through a log or a message.
class KeldCredential final
{
public:
    // Raises FormatError "invalid_credential" when a field does not have its form.
    KeldCredential(QString id, QString secret);

    // A new credential from the secure random source.
    static KeldCredential create();

    const QString &id() const noexcept { return m_id; }
    const QString &secret() const noexcept { return m_secret; }

    // {"id": ..., "secret": ...}, as kept in the vault's proofs.
    Json toStorage() const;

    // Always "KeldCredential([redacted])".
    QString toString() const;

    friend bool operator==(const KeldCredential &, const KeldCredential &) = default;

private:
    QString m_id;
    QString m_secret;
};

QDebug operator<<(QDebug debug, const KeldCredential &credential);

// True when text is exactly length lower-case hexadecimal digits.
bool isLowerHex(const QString &text, qsizetype length);

} // namespace keld_client
