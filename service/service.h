#pragma once

#include "service/asio.h"
#include "service/options.h"
#include "service/request.h"
#include "service/router.h"
#include "service/service_state.h"
#include "service/stream.h"
#include "service/test_control.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace keld {

// Where a request target points.
enum class Area { Api, Control, Outside };

// The service without its transport: the state, the API and test-control route tables, the
// fault rules, and the dispatch from a parsed request to a reply. The server owns the sockets
// and calls in here; every module registers its routes on api() (or control()) at start.
class Service final
{
public:
    Service(net::io_context &io, ServiceOptions options);
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    ServiceState &state() { return m_state; }
    Router &api() { return m_api; }
    Router &control() { return m_control; }
    TestControl &testControl() { return m_testControl; }

    // Splits the target into path segments and query; an error reply when it is malformed.
    std::optional<Reply> parseTarget(Request &request, Area &area) const;
    bool isStream(const Request &request, Area area) const
    {
        return area == Area::Api && request.path == "stream";
    }

    // What a request still waits for once dispatch() has looked at it: a fault rule to apply
    // (with the route it would run) or the test-control wait for held requests.
    struct Pending
    {
        std::optional<FaultRule> fault;
        Router::Match match;
        bool waitHeld = false;
    };

    // Answers a request that needs no waiting at once; otherwise none, with `pending` filled
    // for complete(). The hot path: no coroutine and no copy of the request.
    std::optional<Reply> dispatch(const Request &request, Area area, Pending &pending);

    // Finishes a request dispatch() left pending. Takes both by value: it waits (holds, delays).
    net::awaitable<Reply> complete(Request request, Pending pending);

    // Hands an accepted stream to the installed hook, or refuses it with an error frame.
    void acceptStream(const std::shared_ptr<StreamConnection> &stream, const Request &request);

private:
    Reply run(const Router::Match &match, const Request &request);

    ServiceState m_state;
    Router m_api;
    Router m_control;
    TestControl m_testControl;
};

// Command-line parsing for keld-service: the options, or a message (help or error).
struct ParsedArguments
{
    std::optional<ServiceOptions> options;
    std::string message;
    bool failed = false;
};
ParsedArguments parseArguments(int argc, char **argv);
std::string defaultDatabasePath();

} // namespace keld
