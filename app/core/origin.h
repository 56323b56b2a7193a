#pragma once

#include <QUrl>

namespace api {

// The game's web host, where the service is reached by default.
inline constexpr const char *defaultOrigin = "https://vornostle.example";

// The service origin: the environment variable VORN_OSTLE_ORIGIN when it is set and not empty
// (the play command and the tests point the game at keld-service with it), else defaultOrigin.
// The value is taken as given; the service client checks it when it is built.
QUrl serviceOrigin();

} // namespace api
