#include "service/server.h"

#include "service/net.h"

#include "service/log.h"
#include "service/request.h"
#include "service/service.h"
#include "service/stream.h"

#include <boost/asio/redirect_error.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <optional>

namespace keld {
namespace {

using Clock = std::chrono::steady_clock;

bool isOrdinaryEnd(const beast::error_code &error)
{
    return error == http::error::end_of_stream || error == net::error::operation_aborted
           || error == websocket::error::closed || error == beast::error::timeout
           || error == net::error::eof || error == net::error::connection_reset
           || error == net::error::broken_pipe;
}

// Which piece of a request went over its size limit, beyond what Beast's own header and body
// limits report.
enum class Oversized { None, RequestLine, ChunkLine, Trailers };

bool isTokenSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Transfer-Encoding is either absent or exactly one field saying "chunked": a body in any
// other coding (or a list of them) has no length we could trust, and reading on would take
// the rest of it for the next request.
bool acceptableTransferEncoding(const Fields &headers)
{
    int count = 0;
    for (const auto &[name, value] : headers) {
        if (name != "transfer-encoding")
            continue;
        std::string_view text = value;
        while (!text.empty() && isTokenSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isTokenSpace(text.back()))
            text.remove_suffix(1);
        if (++count > 1 || !beast::iequals(beast::string_view(text.data(), text.size()), "chunked"))
            return false;
    }
    return true;
}

// Fills a Request straight from the parser's callbacks, so no message, field list or copy sits
// in between. Header names are lower-cased; a body (with or without chunks) is appended as it
// comes. One parser per request, as Beast requires; constructing one allocates nothing.
// Trailer fields are read past, never kept: what the header did not say (a credential above
// all) the request does not have.
class RequestParser final : public http::basic_parser<true>
{
public:
    // `spare` holds header entries of earlier requests whose strings keep their memory.
    RequestParser(Request &request, Fields &spare, const ServiceOptions &options)
        : m_request(request)
        , m_spare(spare)
        , m_lineLimit(options.requestLineLimit)
        , m_chunkLineLimit(options.chunkLineLimit)
        , m_trailerLimit(options.requestHeaderLimit)
    {}

    unsigned version() const { return m_version; }
    Oversized oversized() const { return m_oversized; }
    // Beast may take the request line before the fields are complete.
    bool requestLineSeen() const { return !m_request.method.empty(); }

private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                         int version, beast::error_code &error) override
    {
        // "METHOD SP target SP HTTP/1.1"
        if (method.size() + target.size() + 10 > m_lineLimit) {
            m_oversized = Oversized::RequestLine;
            error = http::error::header_limit;
            return;
        }
        m_request.method.assign(method.data(), method.size());
        m_request.target.assign(target.data(), target.size());
        m_version = static_cast<unsigned>(version);
    }

    void on_response_impl(int, beast::string_view, int, beast::error_code &) override {}

    void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                       beast::error_code &error) override
    {
        if (is_header_done()) {
            m_trailerSize += name.size() + value.size() + 4;
            if (m_trailerSize > m_trailerLimit) {
                m_oversized = Oversized::Trailers;
                error = http::error::header_limit;
            }
            return;
        }
        if (m_spare.empty()) {
            m_request.headers.emplace_back();
        } else {
            m_request.headers.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
        }
        auto &[lowerName, text] = m_request.headers.back();
        lowerName.assign(name.data(), name.size());
        for (char &c : lowerName) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        text.assign(value.data(), value.size());
    }

    void on_header_impl(beast::error_code &error) override
    {
        if (!acceptableTransferEncoding(m_request.headers))
            m_headerFailure = http::error::bad_transfer_encoding;
        error = m_headerFailure;
    }

    void on_body_init_impl(const boost::optional<std::uint64_t> &length,
                           beast::error_code &error) override
    {
        // An eager parser with more bytes at hand goes on past an error from the header
        // callback; the body's first callback repeats it, so the parse stops here.
        if (m_headerFailure) {
            error = m_headerFailure;
            return;
        }
        if (length) {
            if (*length > m_request.body.max_size()) {
                error = http::error::buffer_overflow;
                return;
            }
            m_request.body.reserve(static_cast<std::size_t>(*length));
        }
        error = {};
    }

    std::size_t on_body_impl(beast::string_view body, beast::error_code &) override
    {
        m_request.body.append(body.data(), body.size());
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view extensions,
                              beast::error_code &error) override
    {
        if (extensions.size() + 18 > m_chunkLineLimit) {
            m_oversized = Oversized::ChunkLine;
            error = http::error::bad_chunk_extension;
        }
    }

    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                   beast::error_code &) override
    {
        m_request.body.append(body.data(), body.size());
        return body.size();
    }

    void on_finish_impl(beast::error_code &error) override { error = {}; }

    Request &m_request;
    Fields &m_spare;
    std::size_t m_lineLimit;
    std::size_t m_chunkLineLimit;
    std::size_t m_trailerLimit;
    std::size_t m_trailerSize = 0;
    beast::error_code m_headerFailure;
    Oversized m_oversized = Oversized::None;
    unsigned m_version = 11;
};

// Once the header is in, the parser (eager) takes every byte it can, so what it leaves in the
// buffer is one unfinished piece: a chunk line or the trailer section. Neither may grow past its
// limit while the peer holds back its end. The trailer section follows the last chunk's line.
Oversized pendingOversized(std::string_view pending, const ServiceOptions &options)
{
    if (pending.size() <= options.chunkLineLimit)
        return Oversized::None;
    std::string_view line = pending;
    if (line.substr(0, 2) == "\r\n")
        line.remove_prefix(2);
    const std::size_t end = line.find("\r\n");
    if (end == std::string_view::npos || end > options.chunkLineLimit)
        return Oversized::ChunkLine;
    const std::size_t zeros = line.find_first_not_of('0');
    const bool lastChunk =
        zeros > 0 && (line[zeros] == ';' || line[zeros] == '\r' || isTokenSpace(line[zeros]));
    if (!lastChunk)
        return Oversized::ChunkLine;
    return pending.size() > options.requestHeaderLimit ? Oversized::Trailers : Oversized::None;
}

std::string_view unread(const beast::flat_buffer &buffer)
{
    return {static_cast<const char *>(buffer.data().data()), buffer.size()};
}

// A request line that never ended within the header limit is the line's fault, not the fields'.
bool requestLineUnfinished(std::string_view pending, std::size_t lineLimit)
{
    const std::size_t end = pending.find('\n');
    return end == std::string_view::npos || end > lineLimit;
}

// Empties a request for the connection's next one, keeping the memory it already has; its
// header entries go to `spare` for the parser to fill again.
void clearForReuse(Request &request, Fields &spare)
{
    // Only a few ordinary-sized entries are kept, so an odd request cannot pin much memory.
    constexpr std::size_t spareLimit = 32;
    constexpr std::size_t spareCapacity = 256;
    for (auto &header : request.headers) {
        if (spare.size() < spareLimit && header.first.capacity() <= spareCapacity
            && header.second.capacity() <= spareCapacity)
            spare.push_back(std::move(header));
    }
    request.method.clear();
    request.target.clear();
    request.rawPath.clear();
    // The segments' strings stay for the next request's target to be decoded into.
    request.path.clear();
    request.query.clear();
    request.headers.clear();
    // A large body's memory is not worth keeping for the small requests that usually follow.
    if (request.body.capacity() > 4096)
        request.body = std::string();
    else
        request.body.clear();
}

// HTTP/1.0 keeps a connection only on "Connection: keep-alive", 1.1 unless "close"; the first
// Connection field decides, as in Beast's message.
bool keepsAlive(const Request &request, unsigned version)
{
    const std::string *connection = request.header("connection");
    if (version < 11)
        return connection && http::token_list{*connection}.exists("keep-alive");
    return !connection || !http::token_list{*connection}.exists("close");
}

bool isUpgrade(const Request &request, unsigned version)
{
    if (version < 11 || request.method != "GET")
        return false;
    const std::string *connection = request.header("connection");
    const std::string *upgrade = request.header("upgrade");
    return connection && upgrade && http::token_list{*connection}.exists("upgrade")
           && http::token_list{*upgrade}.exists("websocket");
}

// The upgrade request again as a Beast message, for the WebSocket handshake (rare path).
http::request<http::empty_body> upgradeMessage(const Request &request, unsigned version)
{
    http::request<http::empty_body> message;
    message.method_string(request.method);
    message.target(request.target);
    message.version(version);
    for (const auto &[name, value] : request.headers)
        message.insert(name, value);
    return message;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Writes the reply's status line and headers into `head` and its envelope into `body`: byte for
// byte what Beast's serializer makes of a string-body response. Status line, Content-Type, the
// reply's headers (a later one replaces an earlier one of the same name; framing headers are
// the transport's), Connection where the version needs it, Content-Length.
void writeResponse(std::string &head, std::string &body, const Reply &reply, unsigned version,
                   bool keepAlive)
{
    const int status = reply.status;
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        throw std::invalid_argument("invalid response body");
    body.clear();
    reply.appendEnvelope(body);

    head.clear();
    head += "HTTP/";
    head.push_back(static_cast<char>('0' + version / 10));
    head.push_back('.');
    head.push_back(static_cast<char>('0' + version % 10));
    head.push_back(' ');
    head.push_back(static_cast<char>('0' + status / 100));
    head.push_back(static_cast<char>('0' + status / 10 % 10));
    head.push_back(static_cast<char>('0' + status % 10));
    head.push_back(' ');
    const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
    head.append(reason.data(), reason.size());
    head += "\r\n";

    const auto setLater = [&reply](std::size_t from, std::string_view name) {
        for (std::size_t i = from; i < reply.headers.size(); ++i) {
            if (equalsIgnoringCase(reply.headers[i].first, name))
                return true;
        }
        return false;
    };
    if (!setLater(0, "Content-Type"))
        head += "Content-Type: application/json\r\n";
    for (std::size_t i = 0; i < reply.headers.size(); ++i) {
        const auto &[name, value] = reply.headers[i];
        if (setLater(i + 1, name) || equalsIgnoringCase(name, "Content-Length")
            || equalsIgnoringCase(name, "Connection"))
            continue;
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    if (version >= 11 && !keepAlive)
        head += "Connection: close\r\n";
    else if (version < 11 && keepAlive)
        head += "Connection: keep-alive\r\n";
    head += "Content-Length: ";
    head += std::to_string(body.size());
    head += "\r\n\r\n";
}

// One realtime stream: the session coroutine reads (and discards) until the peer goes, while
// frames go out through a queue with one write in flight.
class WebSocketConnection final : public StreamConnection,
                                  public std::enable_shared_from_this<WebSocketConnection>
{
public:
    explicit WebSocketConnection(tcp::socket socket)
        : m_socket(std::move(socket))
    {}

    void sendText(std::shared_ptr<const std::string> text) override
    {
        if (!isOpen())
            return;
        m_queue.push_back(Outgoing{std::move(text), nullptr, {}});
        startWriting();
    }

    void sendParts(std::shared_ptr<const std::string> head, std::shared_ptr<const std::string> body,
                   std::string_view tail) override
    {
        if (!isOpen())
            return;
        m_queue.push_back(Outgoing{std::move(head), std::move(body), tail});
        startWriting();
    }

    void closeWithError(const std::string &code) override
    {
        Reply reply = Reply::failure(0, code);
        sendText(std::make_shared<const std::string>(reply.envelope()));
        close();
    }

    void close() override
    {
        if (!isOpen())
            return;
        m_closing = true;
        startWriting();
    }

    bool isOpen() const override { return m_open && !m_closing; }

    // Accepts the upgrade, then hands the stream to the service, or, when the upgrade request
    // itself was malformed, answers with an error frame: a stream problem never becomes an HTTP
    // refusal, which the client would take for a transient fault and retry forever.
    static net::awaitable<void> run(std::shared_ptr<WebSocketConnection> self,
                                    http::request<http::empty_body> upgrade, Request request,
                                    Service *service, std::string refusal)
    {
        auto &socket = self->m_socket;
        socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        socket.read_message_max(service->state().options.streamFrameLimit);
        beast::error_code error;
        co_await socket.async_accept(upgrade, net::redirect_error(net::use_awaitable, error));
        if (error) {
            self->m_open = false;
            co_return;
        }
        if (refusal.empty())
            service->acceptStream(self, request);
        else
            self->closeWithError(refusal);

        beast::flat_buffer buffer;
        while (self->m_open) {
            co_await socket.async_read(buffer, net::redirect_error(net::use_awaitable, error));
            if (error)
                break;
            buffer.consume(buffer.size());
        }
        if (error && !isOrdinaryEnd(error))
            log::warning("stream: " + error.message());
        self->m_open = false;
        if (auto closed = std::move(self->onClosed))
            closed();
    }

private:
    // Frames go out one write at a time through a plain completion handler: a coroutine per
    // burst of frames cost an allocation and a trip through the scheduler for each.
    void startWriting()
    {
        if (m_writing)
            return;
        m_writing = true;
        writeNext();
    }

    void writeNext()
    {
        if (m_open && !m_queue.empty()) {
            const Outgoing &next = m_queue.front();
            m_socket.text(true);
            m_socket.async_write(
                std::array{net::buffer(*next.head),
                           next.body ? net::buffer(*next.body) : net::const_buffer(),
                           net::buffer(next.tail.data(), next.tail.size())},
                [self = shared_from_this()](const beast::error_code &error, std::size_t) {
                    if (error) {
                        self->m_open = false;
                        self->finishWriting();
                        return;
                    }
                    self->m_queue.pop_front();
                    self->writeNext();
                });
            return;
        }
        if (m_open && m_closing) {
            m_socket.async_close(
                websocket::close_code::normal,
                [self = shared_from_this()](const beast::error_code &) { self->finishWriting(); });
            return;
        }
        finishWriting();
    }

    void finishWriting()
    {
        m_queue.clear();
        m_writing = false;
    }

    // A frame's text is head, body (when there is one) and tail, written as one message.
    struct Outgoing
    {
        std::shared_ptr<const std::string> head;
        std::shared_ptr<const std::string> body;
        std::string_view tail;
    };

    websocket::stream<tcp::socket> m_socket;
    std::deque<Outgoing> m_queue;
    bool m_writing = false;
    bool m_closing = false;
    bool m_open = true;
};

// A connection's socket with one lazy deadline. The session moves the deadline with a plain
// store; the timer wakes at most once per shortest timeout and closes the socket only once the
// deadline has passed, so a busy connection arms no timer per read or write. Shared by the
// session and the timer's handler; `finished` tells the handler the session no longer uses it.
struct Connection
{
    Connection(tcp::socket connected, Clock::duration shortestTimeout)
        : socket(std::move(connected))
        , timer(socket.get_executor())
        , period(shortestTimeout)
    {}

    tcp::socket socket;
    net::steady_timer timer;
    Clock::time_point deadline = Clock::time_point::max();
    Clock::duration period;
    bool timedOut = false;
    bool finished = false;
};

// Every deadline the session sets is at least `period` after it is set, so waking no later than
// `period` after the last wake never misses one, and a deadline is never cut short.
void watch(std::shared_ptr<Connection> connection)
{
    Connection &watched = *connection;
    watched.timer.expires_at(std::min(watched.deadline, Clock::now() + watched.period));
    watched.timer.async_wait(
        [connection = std::move(connection)](const beast::error_code &error) mutable {
            if (error || connection->finished)
                return;
            if (Clock::now() >= connection->deadline) {
                connection->timedOut = true;
                beast::error_code ignored;
                connection->socket.close(ignored);
                return;
            }
            watch(std::move(connection));
        });
}

// Stops the watch when the session ends, however it ends.
struct WatchGuard
{
    Connection &connection;
    ~WatchGuard()
    {
        connection.finished = true;
        connection.timer.cancel();
    }
};

net::awaitable<void> runSession(tcp::socket socket, Service *service)
{
    const ServiceOptions &options = service->state().options;
    const Clock::duration readTimeout = options.readTimeout;
    const Clock::duration idleTimeout = options.idleTimeout;
    const auto connection = std::make_shared<Connection>(
        std::move(socket), std::max<Clock::duration>(std::min(idleTimeout, readTimeout),
                                                     std::chrono::milliseconds(1)));
    WatchGuard guard{*connection};
    watch(connection);
    // Replies are first tried without waiting (see below); asynchronous operations are unaffected.
    beast::error_code ignored;
    connection->socket.non_blocking(true, ignored);
    // Kept for the connection's life, so a busy keep-alive connection stops allocating them.
    beast::flat_buffer buffer;
    std::string head;
    std::string body;
    Request request;
    Fields spareHeaders;
    if (const auto peer = connection->socket.remote_endpoint(ignored); !ignored)
        request.source = peer.address().to_string();
    for (;;) {
        clearForReuse(request, spareHeaders);
        RequestParser parser(request, spareHeaders, options);
        parser.header_limit(static_cast<std::uint32_t>(options.requestHeaderLimit));
        parser.body_limit(options.requestBodyLimit);
        parser.eager(true);
        connection->deadline = Clock::now() + idleTimeout;

        // Reads as http::async_read does: end_of_stream when the peer closed before a byte of
        // the request, partial_message when inside one. Once the header is in, the rest has the
        // read timeout.
        beast::error_code error;
        bool headerSeen = false;
        Oversized oversized = Oversized::None;
        for (;;) {
            if (buffer.size() > 0) {
                const std::size_t used = parser.put(buffer.data(), error);
                buffer.consume(used);
                if (error == http::error::need_more)
                    error = {};
                else if (error || parser.is_done())
                    break;
                else if (used > 0 && buffer.size() > 0)
                    continue;
            }
            if (parser.is_header_done()) {
                oversized = pendingOversized(unread(buffer), options);
                if (oversized != Oversized::None)
                    break;
            }
            if (!headerSeen && parser.is_header_done()) {
                headerSeen = true;
                connection->deadline = Clock::now() + readTimeout;
            }
            const std::size_t size = beast::read_size(buffer, 65536);
            if (size == 0) {
                error = http::error::buffer_overflow;
                break;
            }
            // Each read tries the socket before it waits for it: an end of stream that came
            // with the last bytes raises no further readiness, so only a read that looks finds
            // it. That costs a system call that finds nothing after each request.
            const std::size_t received = co_await connection->socket.async_read_some(
                buffer.prepare(size), net::redirect_error(net::use_awaitable, error));
            // Bytes that arrived as the deadline closed the socket are not acted on: the reply
            // could not reach the client, which would then send the request again.
            if (connection->timedOut) {
                error = beast::error::timeout;
                break;
            }
            if (error == net::error::eof) {
                if (parser.got_some()) {
                    error = {};
                    parser.put_eof(error);
                } else {
                    error = http::error::end_of_stream;
                }
                break;
            }
            if (error)
                break;
            buffer.commit(received);
        }
        if (error && connection->timedOut)
            error = beast::error::timeout;

        if (parser.oversized() != Oversized::None)
            oversized = parser.oversized();
        else if (error == http::error::header_limit && !parser.requestLineSeen()
                 && requestLineUnfinished(unread(buffer), options.requestLineLimit))
            oversized = Oversized::RequestLine;

        // Every refusal of the framing closes the connection: after it, where the next request
        // would begin is unknown.
        std::optional<Reply> refusal;
        if (oversized == Oversized::RequestLine)
            refusal = Reply::failure(414, "too_large");
        else if (oversized == Oversized::ChunkLine)
            refusal = Reply::failure(413, "too_large");
        else if (oversized == Oversized::Trailers || error == http::error::header_limit)
            refusal = Reply::failure(431, "too_large");
        else if (error == http::error::body_limit)
            refusal = Reply::failure(413, "too_large");
        else if (error == http::error::partial_message)
            refusal = Reply::failure(400, "invalid_request");
        else if (error && error.category() == beast::error_code(http::error::bad_target).category()
                 && error != http::error::end_of_stream)
            refusal = Reply::failure(400, "invalid_request");
        if (refusal) {
            // A request the parser refused is answered, then the connection closes.
            writeResponse(head, body, *refusal, 11, false);
            co_await net::async_write(connection->socket,
                                      std::array{net::buffer(head), net::buffer(body)},
                                      net::redirect_error(net::use_awaitable, ignored));
            connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
        if (error) {
            if (!isOrdinaryEnd(error))
                log::warning("http read: " + error.message());
            co_return;
        }

        const unsigned version = parser.version();
        const bool keepAlive = keepsAlive(request, version);
        const bool upgrade = isUpgrade(request, version);
        Area area = Area::Outside;
        std::optional<Reply> targetRefusal = service->parseTarget(request, area);

        const bool streamTarget = targetRefusal ? request.rawPath == options.apiPrefix + "stream"
                                                : service->isStream(request, area);
        if (upgrade && streamTarget) {
            // The stream keeps its own timeouts; the watch ends here.
            connection->finished = true;
            connection->timer.cancel();
            connection->socket.non_blocking(false, ignored);
            auto stream = std::make_shared<WebSocketConnection>(std::move(connection->socket));
            std::string problem = targetRefusal ? targetRefusal->error : std::string();
            co_await WebSocketConnection::run(stream, upgradeMessage(request, version),
                                              std::move(request), service, std::move(problem));
            co_return;
        }

        Reply reply;
        Service::Pending pending;
        if (targetRefusal) {
            reply = std::move(*targetRefusal);
        } else if (std::optional<Reply> answer = service->dispatch(request, area, pending)) {
            reply = std::move(*answer);
        } else {
            // A held or delayed request has no deadline until its reply is ready. g++ 12
            // mishandles co_await inside a conditional expression; keep it a statement.
            connection->deadline = Clock::time_point::max();
            reply = co_await service->complete(std::move(request), std::move(pending));
        }
        writeResponse(head, body, reply, version, keepAlive);
        connection->deadline = Clock::now() + readTimeout;
        // A reply almost always fits the socket's send buffer: written at once, without a trip
        // through the scheduler; only what is left waits for the socket.
        const std::size_t written =
            connection->socket.write_some(std::array{net::buffer(head), net::buffer(body)}, error);
        if (error == net::error::would_block || error == net::error::try_again)
            error = {};
        if (!error && written < head.size() + body.size()) {
            const std::size_t bodyWritten = written > head.size() ? written - head.size() : 0;
            co_await net::async_write(
                connection->socket,
                std::array{net::buffer(head) + written, net::buffer(body) + bodyWritten},
                net::redirect_error(net::use_awaitable, error));
        }
        if (error && connection->timedOut)
            error = beast::error::timeout;
        if (error) {
            if (!isOrdinaryEnd(error))
                log::warning("http write: " + error.message());
            co_return;
        }
        if (reply.withheldFrame)
            reply.withheldFrame->replyWritten();
        // A large reply (a long operations page) is not kept for the small ones that follow.
        if (body.capacity() > 65536)
            body = std::string();
        if (!keepAlive) {
            connection->socket.shutdown(tcp::socket::shutdown_send, error);
            co_return;
        }
    }
}

// Out of descriptors (or kernel buffers), a new accept fails again at once while the
// connection waits in the backlog: retrying at once would spin, flood the log and starve the
// connections already open. The loop pauses instead, longer each time up to a second, and
// says so once per run of failures.
net::awaitable<void> acceptLoop(net::ip::tcp::acceptor *acceptor, Service *service)
{
    constexpr Clock::duration firstPause = std::chrono::milliseconds(10);
    constexpr Clock::duration longestPause = std::chrono::seconds(1);
    net::steady_timer pause(acceptor->get_executor());
    Clock::duration wait = firstPause;
    std::int64_t failures = 0;
    for (;;) {
        beast::error_code error;
        tcp::socket socket =
            co_await acceptor->async_accept(net::redirect_error(net::use_awaitable, error));
        if (error == net::error::operation_aborted || !acceptor->is_open())
            co_return;
        if (error) {
            if (failures++ == 0) {
                log::warning("accept: " + error.message() + "; pausing new connections");
                wait = firstPause;
            } else {
                wait = std::min(wait * 2, longestPause);
            }
            pause.expires_after(wait);
            co_await pause.async_wait(net::redirect_error(net::use_awaitable, error));
            continue;
        }
        if (failures > 0) {
            log::info("taking new connections again after " + std::to_string(failures)
                      + " failed attempts");
            failures = 0;
        }
        socket.set_option(tcp::no_delay(true), error);
        net::co_spawn(acceptor->get_executor(), runSession(std::move(socket), service),
                      [](std::exception_ptr failure) { log::failure(failure, "session"); });
    }
}

} // namespace

Server::Server(net::io_context &io, Service &service)
    : m_io(io)
    , m_service(service)
    , m_acceptor(io)
{}

net::ip::tcp::endpoint Server::listen()
{
    const ServiceOptions &options = m_service.state().options;
    const tcp::endpoint endpoint(net::ip::make_address(options.host), options.port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(net::socket_base::max_listen_connections);
    return m_acceptor.local_endpoint();
}

void Server::start()
{
    net::co_spawn(m_io, acceptLoop(&m_acceptor, &m_service),
                  [](std::exception_ptr failure) { log::failure(failure, "listener"); });
}

void Server::stop()
{
    beast::error_code ignored;
    m_acceptor.close(ignored);
}

} // namespace keld
