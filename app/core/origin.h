#pragma once

#include <QString>
#include <QUrl>

namespace api {

// The game's web host as an origin: where the service is reached by default.
inline constexpr const char *defaultOrigin = "https://vornostle.example";

// The service origin: the environment variable VORN_OSTLE_ORIGIN when it is set and not empty
// (the play command and the tests point the game at keld-service with it), else defaultOrigin.
// The value is taken as given; the service client checks it when it is built.
QUrl serviceOrigin();

// The game's web host, the one host every address the game shows or fetches on the web names:
// the invitation links it makes and reads, the legal pages and the media it downloads. It is
// the host of the service origin, unless VORN_OSTLE_WEB_HOST names a host of its own (a bare
// lower-case host name; anything else there is ignored), so a game pointed at a local service
// can still make links for the public host.
QString webHost();

// The https address of path (beginning with "/") on the web host: "https://<web host><path>".
QUrl webAddress(const QString &path);

} // namespace api
