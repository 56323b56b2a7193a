#pragma once

#include "service/asio.h"

namespace keld {

class Router;
struct ServiceState;

// Rooms and matches: POST "sessions", "join", "match", "match/cancel"; GET "sessions",
// "sessions/mine", the room and its events; POST a room's ready, leave and commands; the realtime
// stream; settlement of results (stored, and told to the ratings index). Live rooms are kept in
// memory on the service thread; finished results and progress are stored.
namespace rooms {

// Registers the routes and the stream hook. The module lives as long as the router's handlers.
void install(net::io_context &io, ServiceState &state, Router &router);

} // namespace rooms
} // namespace keld
