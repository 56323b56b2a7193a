#include "app/core/origin.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace api {

QUrl serviceOrigin()
{
    const QString configured = qEnvironmentVariable("VORN_OSTLE_ORIGIN");
    if (!configured.isEmpty())
        return QUrl(configured, QUrl::StrictMode);
    return QUrl(QString::fromLatin1(defaultOrigin));
}

QString webHost()
{
    const QString configured = qEnvironmentVariable("VORN_OSTLE_WEB_HOST");
    if (!configured.isEmpty()) {
        // Labels of letters, digits and inner hyphens, dot-separated: no port, path, user or
        // scheme can ride along into the links.
        static const QRegularExpression hostName(QRegularExpression::anchoredPattern(QStringLiteral(
            "[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*")));
        if (configured.size() <= 253 && hostName.match(configured).hasMatch())
            return configured;
    }
    return serviceOrigin().host();
}

QUrl webAddress(const QString &path)
{
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(webHost());
    address.setPath(path);
    return address;
}

} // namespace api
