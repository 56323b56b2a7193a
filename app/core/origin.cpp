#include "app/core/origin.h"

#include <QtGlobal>

namespace api {

QUrl serviceOrigin()
{
    const QString configured = qEnvironmentVariable("VORN_OSTLE_ORIGIN");
    if (!configured.isEmpty())
        return QUrl(configured, QUrl::StrictMode);
    return QUrl(QString::fromLatin1(defaultOrigin));
}

} // namespace api
