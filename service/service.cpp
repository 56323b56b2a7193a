/*
 * Turns a request target into a routed reply, hands accepted streams to their hook, and reads the
 * command line. A request passes through parseTarget(), which fills its path, segments, query and
 * area, and then dispatch(), which relies on those fields. Dispatch() answers at once or fills a
 * Pending that complete() finishes as a coroutine; both reach handlers through run(), where
 * exceptions become replies. The handlers share one ServiceState, which also holds the open
 * streams and the test counters.
 */
#include "service/service.h"

#include "service/accounts.h"
#include "service/actions.h"
#include "service/catalog.h"
#include "service/decimal.h"
#include "service/deletion.h"
#include "service/errors.h"
#include "service/log.h"
#include "service/operations.h"
#include "service/pairing.h"
#include "service/ratings.h"
#include "service/rooms.h"
#include "service/route_context.h"

#include <SQLiteCpp/Exception.h>

#include <boost/asio/redirect_error.hpp>

#include <cstdlib>
#include <filesystem>

namespace keld {
namespace {

// The closing slash is part of the match: "/_test" alone lands in Area::Outside, while "/_test/x"
// gives the segment "x".
constexpr std::string_view controlPrefix = "/_test/";

// Cuts at raw slashes first and decodes each piece afterwards, so a slash produced by decoding
// stays inside its segment. "a//b" is cut into three pieces, the middle one empty. Returns none on
// success and a 400 reply otherwise.
std::optional<Reply> splitSegments(std::string_view text, Request &request)
{
    // Decoded into the strings the vector already holds, so a connection's requests stop
    // allocating them.
    std::size_t count = 0;
    while (true) {
        const std::size_t slash = text.find('/');
        // Grows only when this path has more segments than the connection's earlier ones;
        // otherwise an existing string is overwritten in place.
        if (count == request.segments.size())
            request.segments.emplace_back();
        std::string &segment = request.segments[count++];
        // Without a further slash the length is npos, and substr() then takes all that is left.
        const std::string_view raw = text.substr(0, slash);
        if (!percentDecode(raw, segment, false)) {
            // Drops the rejected segment together with any left from an earlier request, keeping
            // only those already accepted.
            request.segments.resize(count - 1);
            return Reply::failure(400, "invalid_path");
        }
        // Dot segments, raw or encoded, would let a path step outside its prefix.
        if (segment == "." || segment == ".." || segment.find('\0') != std::string::npos) {
            request.segments.resize(count - 1);
            return Reply::failure(400, "invalid_path");
        }
        if (slash == std::string_view::npos)
            break;
        text = text.substr(slash + 1);
    }
    // Cuts off leftovers of a longer earlier path: with four strings held and two segments now,
    // the last two go. Without this they would take part in route matching.
    request.segments.resize(count);
    // Rebuilds the path from decoded segments, without the area prefix; dispatch() and the fault
    // rules compare against this form.
    request.path.clear();
    for (std::size_t i = 0; i < request.segments.size(); ++i) {
        if (i > 0)
            request.path.push_back('/');
        request.path += request.segments[i];
    }
    return std::nullopt;
}

} // namespace

// The options are moved into the state first, so the body reads m_state.options and never the
// emptied parameter. Throws std::invalid_argument when the cursor offset is not a decimal integer.
Service::Service(net::io_context &io, ServiceOptions options)
    : m_state(std::move(options))
    , m_testControl(io)
{
    if (!decimal::canonical(m_state.options.cursorOffset))
        throw std::invalid_argument("cursor offset must be a decimal integer");
    // Stores the canonical spelling, so later readers of the offset need not normalise it again.
    // The check above ensures there is a value to dereference.
    m_state.options.cursorOffset = *decimal::canonical(m_state.options.cursorOffset);
    accounts::registerRoutes(m_api);
    operations::registerRoutes(m_api);
    pairing::registerRoutes(m_api);
    deletion::registerRoutes(m_api);
    actions::registerDefaults(m_state);
    catalog::install(m_state, m_api);
    rooms::install(io, m_state, m_api);
    ratings::install(m_state, m_api);
    // Without test control the control table stays empty, and dispatch() refuses that area before
    // looking at it.
    if (m_state.options.testControl)
        m_testControl.registerRoutes(m_control, m_state);
}

// Returns none when the target is well formed, even if it lies outside both prefixes; that case is
// left to dispatch(). "/_test/wait-held?x=1" gives the raw path "/_test/wait-held", the single
// segment "wait-held" and Area::Control. When the query is malformed, `area` keeps the value the
// caller passed in.
std::optional<Reply> Service::parseTarget(Request &request, Area &area) const
{
    // With no question mark this is npos, and the assign below copies the whole target.
    const std::size_t question = request.target.find('?');
    request.rawPath.assign(request.target, 0, question);
    request.query.clear();
    if (question != std::string::npos
        && !parseQuery(std::string_view(request.target).substr(question + 1), request.query)) {
        request.segments.clear();
        return Reply::failure(400, "invalid_request");
    }

    const std::string &prefix = m_state.options.apiPrefix;
    // A raw path shorter than the prefix simply compares unequal. The API prefix is tested first,
    // so it wins if a path matches both.
    if (request.rawPath.compare(0, prefix.size(), prefix) == 0) {
        area = Area::Api;
        return splitSegments(std::string_view(request.rawPath).substr(prefix.size()), request);
    }
    if (request.rawPath.compare(0, controlPrefix.size(), controlPrefix) == 0) {
        area = Area::Control;
        return splitSegments(std::string_view(request.rawPath).substr(controlPrefix.size()),
                             request);
    }
    // Clears the segments because the request object is reused and would otherwise still carry
    // those of an earlier target.
    area = Area::Outside;
    request.segments.clear();
    return std::nullopt;
}

// The order of checks decides which error a client sees: area first, then the version header, then
// the route. An unknown API route without the header therefore gets 400, not 404. Returning none
// means `pending` holds either waitHeld or a fault, which complete() depends on.
std::optional<Reply> Service::dispatch(const Request &request, Area area, Pending &pending)
{
    if (area == Area::Outside || (area == Area::Control && !m_state.options.testControl))
        return Reply::failure(404, "not_found");

    if (area == Area::Control) {
        // The one control route that waits; it lives here rather than in the table because
        // route handlers are plain functions.
        if (request.path == "wait-held" && request.method == "POST") {
            pending.waitHeld = true;
            return std::nullopt;
        }
        // Control routes need no version header and are never subject to fault rules, so a test
        // can still steer the service while API requests are failing or held.
        return run(m_control.match(request.method, request.segments), request);
    }

    // Matched before the version check so that requests refused for their version are counted too.
    Router::Match match = m_api.match(request.method, request.segments);
    // Only tests read the counts: kept under test control alone, and per route, so no request
    // path can add an entry.
    if (m_state.options.testControl && match.handler)
        ++m_state.counters.requests[request.method + " " + *match.pattern];
    const std::string *version = request.header("x-keld-version");
    if (!version || *version != "1")
        return Reply::failure(400, "unsupported_version");
    // Unmatched requests leave here for their 404 or 405 and never reach the fault lookup.
    if (!match.handler)
        return run(match, request);

    std::optional<FaultRule> fault = m_state.options.testControl
                                         ? m_testControl.take(request.method, request.path)
                                         : std::nullopt;
    if (!fault)
        return run(match, request);
    // A plain failure needs no waiting, so it is answered here and the handler does not run.
    if (fault->kind == FaultKind::Fail)
        return Reply::failure(fault->status, fault->code);
    pending.fault = std::move(fault);
    pending.match = std::move(match);
    return std::nullopt;
}

// The parameters live in the coroutine frame, so they stay valid across each suspension, whatever
// the caller does with its own copies.
net::awaitable<Reply> Service::complete(Request request, Pending pending)
{
    if (pending.waitHeld) {
        Json body;
        int count = 1;
        std::int64_t timeout = 10000;
        std::string path;
        // This route bypasses run(), so it has to turn a ServiceError from the body checks into a
        // reply itself.
        try {
            body = parseBodyObject(request.body, m_state.options.jsonDepthLimit);
            path = field::requireString(body, "path");
            // Checked before narrowing, so no value near the integer limits wraps around.
            if (body.contains("count"))
                count = static_cast<int>(field::requireInteger(body, "count", 1, 100000));
            // The upper bound is 3,600,000 ms, one hour; zero is accepted.
            if (body.contains("timeout_ms"))
                timeout = field::requireInteger(body, "timeout_ms", 0, 3600 * 1000);
        } catch (const ServiceError &error) {
            co_return Reply::failure(error.status(), error.code());
        }
        // Yields the number of requests held when the wait ended; fewer than asked for means the
        // time ran out.
        const int held =
            co_await m_testControl.waitHeld(path, count, std::chrono::milliseconds(timeout));
        if (held < count)
            co_return Reply::failure(408, "timeout");
        Json data = Json::object();
        data["held"] = held;
        co_return Reply::ok(std::move(data));
    }

    // Both references point into `pending`, which the frame owns. The fault is dereferenced
    // unchecked because dispatch() sets one whenever waitHeld is false.
    const Router::Match &match = pending.match;
    const FaultRule &fault = *pending.fault;
    // A reply that is delayed, held or replaced may never reach its client: a frame it would
    // stand in for goes out at once.
    const auto runWithFrames = [&] {
        Reply reply = run(match, request);
        if (reply.withheldFrame)
            reply.withheldFrame->send();
        return reply;
    };
    switch (fault.kind) {
    // Dispatch() answers this kind itself; the case keeps the switch complete.
    case FaultKind::Fail:
        co_return Reply::failure(fault.status, fault.code);
    case FaultKind::Delay: {
        const auto executor = co_await net::this_coro::executor;
        net::steady_timer timer(executor, fault.delay);
        boost::system::error_code ignored;
        // The error goes into `ignored` instead of being thrown, so the handler still runs if the
        // wait ends early.
        co_await timer.async_wait(net::redirect_error(net::use_awaitable, ignored));
        co_return runWithFrames();
    }
    // While the request is held its handler has not started, so none of its effects are visible
    // yet.
    case FaultKind::HoldBeforeCommit:
        co_await m_testControl.hold(fault.id, request.path);
        co_return runWithFrames();
    // Here the handler has already finished and only the reply is held back, so a test can see the
    // effects before the client has its answer.
    case FaultKind::HoldAfterCommit: {
        Reply reply = runWithFrames();
        co_await m_testControl.hold(fault.id, request.path);
        co_return reply;
    }
    // The handler's work stands, but the client is told it failed. The real reply's headers, such
    // as X-Keld-Account, are carried over; its status and body are not.
    case FaultKind::CommitThenFail: {
        Reply reply = runWithFrames();
        Reply failure = Reply::failure(fault.status, fault.code);
        failure.headers = std::move(reply.headers);
        co_return failure;
    }
    }
    // Reached only if the kind holds a value outside the cases above, since each of them returns.
    co_return Reply::failure(500, "internal_error");
}

// Shared by immediate and pending requests. The catch order matters: the std::exception clause
// must come last, because the database and JSON exceptions derive from it and would otherwise lose
// their own handling.
Reply Service::run(const Router::Match &match, const Request &request)
{
    // 405 means the path exists under another method; 404 means no route has that path.
    if (!match.handler)
        return match.pathKnown ? Reply::failure(405, "method_not_allowed")
                               : Reply::failure(404, "not_found");
    // Declared outside the try block so that an account the handler set before throwing is still
    // there for the header below, which error replies can carry as well.
    RouteContext context(m_state, request, match.params);
    Reply reply;
    try {
        reply = (*match.handler)(context);
    } catch (const ServiceError &error) {
        // A ServiceError is a deliberate refusal, so it is answered with its own status and code
        // and not logged.
        reply = Reply::failure(error.status(), error.code());
    } catch (const SQLite::Exception &error) {
        log::error(std::string("database: ") + error.what() + " on " + request.method + " "
                   + request.path);
        reply = Reply::failure(500, "internal_error");
    } catch (const Json::exception &error) {
        log::warning(std::string("json: ") + error.what() + " on " + request.method + " "
                     + request.path);
        // JSON errors count as the client's mistake, hence 400 and a warning; the exception text
        // goes to the log and not into the reply.
        reply = Reply::failure(400, "invalid_request");
    } catch (const std::exception &error) {
        log::error(std::string("route: ") + error.what() + " on " + request.method + " "
                   + request.path);
        reply = Reply::failure(500, "internal_error");
    }
    // The account header answers only a client that asked which account it is talking to.
    if (context.account && request.header("x-keld-expected-account"))
        reply.headers.emplace_back("X-Keld-Account", *context.account);
    return reply;
}

void Service::acceptStream(const std::shared_ptr<StreamConnection> &stream, const Request &request)
{
    // Expired entries are removed as each new stream arrives, so the list does not grow with every
    // connection ever made.
    std::erase_if(m_state.streams, [](const auto &weak) { return weak.expired(); });
    // Held weakly, so the list does not keep a stream alive. It is added before the hook runs, so
    // a refused stream stays listed until it is destroyed or swept.
    m_state.streams.push_back(stream);
    if (!m_state.streamHook) {
        stream->closeWithError("unavailable");
        return;
    }
    try {
        m_state.streamHook(stream, request);
    } catch (const ServiceError &error) {
        // The refusal code reaches the client as is; other exceptions are logged and reported only
        // as internal_error.
        stream->closeWithError(error.code());
    } catch (const std::exception &error) {
        log::error(std::string("stream: ") + error.what());
        stream->closeWithError("internal_error");
    }
}

// Tries XDG_DATA_HOME, then HOME, then the working directory, treating an empty variable as unset.
// With only HOME=/home/u the result is /home/u/.local/share/vornostle/keld-service.sqlite. Only
// builds the path; no directory is created.
std::string defaultDatabasePath()
{
    std::filesystem::path base;
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data)
        base = data;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = ".";
    return (base / "vornostle" / "keld-service.sqlite").string();
}

// There are three outcomes: options set on success, a message alone for help, and a message with
// `failed` for an error. The options are filled in at the very end, so they stay empty in the
// other two. When an option is repeated, the last one wins.
ParsedArguments parseArguments(int argc, char **argv)
{
    static const char *usage =
        "usage: keld-service [--listen HOST:PORT] [--db PATH] [--seed N] [--test-control]\n"
        "                    [--pair-mode basic|approval] [--cursor-offset N]\n"
        "  --listen HOST:PORT  address to listen on (default 127.0.0.1:8770; port 0 picks one)\n"
        "  --db PATH           SQLite database file, or :memory: (default under the user's data\n"
        "                      directory)\n"
        "  --seed N            seed for ids, codes and rules of play (reproducible runs)\n"
        "  --test-control      enable the /_test/ routes for fault injection and counters\n"
        "  --pair-mode MODE    device transfer without (basic) or with owner approval\n"
        "  --cursor-offset N   first operations cursor minus one (tests of large cursors)\n"
        "  --turn-ms N         turn length in milliseconds, at most 15000\n"
        "  --settle-ms N       how long a finished match's result settles before it is saved\n"
        "  --help              show this text\n";
    ParsedArguments parsed;
    ServiceOptions options;
    const auto fail = [&parsed](std::string message) {
        parsed.failed = true;
        parsed.message = std::move(message) + "\n" + usage;
        return parsed;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Consumes the next argument by advancing the loop index, even if it looks like an option:
        // "--db --seed" takes "--seed" as the path. Returns false when nothing follows.
        const auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (argument == "--help" || argument == "-h") {
            parsed.message = usage;
            return parsed;
        } else if (argument == "--test-control") {
            options.testControl = true;
        } else if (argument == "--listen") {
            if (!value(text))
                return fail("--listen needs HOST:PORT");
            // The last colon separates the port, so "::1:8770" splits into host "::1" and port
            // "8770".
            const std::size_t colon = text.rfind(':');
            const std::optional<std::string> port =
                colon == std::string::npos ? std::nullopt
                                           : decimal::canonical(text.substr(colon + 1));
            // The length is tested before std::stoi, so a huge number cannot make it throw; 99999
            // passes the length test and fails the range test. A colon at position 0 means the
            // host is empty.
            if (!port || port->size() > 5 || std::stoi(*port) > 65535 || colon == 0)
                return fail("--listen needs HOST:PORT");
            options.host = text.substr(0, colon);
            options.port = static_cast<std::uint16_t>(std::stoi(*port));
        } else if (argument == "--db") {
            if (!value(text) || text.empty())
                return fail("--db needs a path");
            options.databasePath = text;
        } else if (argument == "--seed") {
            const std::optional<std::string> seed =
                value(text) ? decimal::canonical(text) : std::nullopt;
            // Nineteen digits reach at most 9999999999999999999, which fits in 64 unsigned bits;
            // some twenty-digit numbers would not, and std::stoull would throw.
            if (!seed || seed->size() > 19)
                return fail("--seed needs a non-negative integer");
            options.seed = std::stoull(*seed);
        } else if (argument == "--pair-mode") {
            if (!value(text) || (text != "basic" && text != "approval"))
                return fail("--pair-mode needs basic or approval");
            options.pairMode = text;
        } else if (argument == "--cursor-offset") {
            const std::optional<std::string> offset =
                value(text) ? decimal::canonical(text) : std::nullopt;
            if (!offset)
                return fail("--cursor-offset needs a non-negative integer");
            // Kept as text with no length limit, unlike the other numbers, so offsets beyond 64
            // bits are possible.
            options.cursorOffset = *offset;
        } else if (argument == "--turn-ms" || argument == "--settle-ms") {
            const std::optional<std::string> number =
                value(text) ? decimal::canonical(text) : std::nullopt;
            // Nine digits allow up to 999,999,999 ms, about eleven and a half days. That is the
            // only upper bound on --settle-ms; --turn-ms is narrowed further below.
            if (!number || number->size() > 9)
                return fail(argument + " needs a number of milliseconds");
            const std::int64_t milliseconds = std::stoll(*number);
            if (argument == "--turn-ms" && (milliseconds < 100 || milliseconds > 15000))
                return fail("--turn-ms needs 100 to 15000");
            (argument == "--turn-ms" ? options.turnMilliseconds : options.settleMilliseconds) =
                milliseconds;
        } else {
            return fail("unknown argument " + argument);
        }
    }
    // The test-control routes script the service without credentials: loopback only.
    if (options.testControl && options.host != "127.0.0.1" && options.host != "::1"
        && options.host != "localhost")
        return fail("--test-control needs a loopback --listen address");
    // Done after the loopback check, which accepts all three spellings; from here on the host is a
    // numeric address.
    if (options.host == "localhost")
        options.host = "127.0.0.1";
    // ServiceState opens an in-memory database for an empty path, so without this step a run with
    // no path given would lose its data on exit.
    if (options.databasePath.empty())
        options.databasePath = defaultDatabasePath();
    parsed.options = options;
    return parsed;
}

} // namespace keld
