/*
 * Builds a credential from an id and a secret, handed in or freshly drawn, and renders it as JSON
 * for storage or as a fixed redacted text. Both routes run through the one constructor that checks
 * the hex form.
 */
#include "service-client/credential.h"

#include "service-client/client.h"
#include "service-client/errors.h"

#include <QDebug>

namespace keld_client {

bool isLowerHex(const QString &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

KeldCredential::KeldCredential(QString id, QString secret)
    : m_id(std::move(id))
    , m_secret(std::move(secret))
{
    // Tests the members, because the parameters have already been moved from.
    if (!isLowerHex(m_id, 32) || !isLowerHex(m_secret, 64))
        throw FormatError(QStringLiteral("invalid_credential"));
}

KeldCredential KeldCredential::create()
{
    return KeldCredential(randomId(16), randomId(32));
}

Json KeldCredential::toStorage() const
{
    Json storage = Json::object();
    storage["id"] = toStd(m_id);
    storage["secret"] = toStd(m_secret);
    return storage;
}

QString KeldCredential::toString() const
{
    return QStringLiteral("KeldCredential([redacted])");
}

QDebug operator<<(QDebug debug, const KeldCredential &credential)
{
    // Restores the stream's quoting when this returns, so noquote() does not affect what the
    // caller prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << credential.toString();
    return debug;
}

} // namespace keld_client
