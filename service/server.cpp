#include "server.h"

#include "net.h"

#include "log.h"
#include "request.h"
#include "service.h"
#include "stream.h"

#include <boost/asio/redirect_error.hpp>

#include <deque>

namespace keld {
namespace {

using HttpRequest = http::request<http::string_body>;

// Logs what ended a coroutine nobody awaits, unless it ended normally.
void logFailure(std::exception_ptr failure, const char *where)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        log::error(std::string(where) + ": " + error.what());
    }
}

bool isOrdinaryEnd(const beast::error_code &error)
{
    return error == http::error::end_of_stream || error == net::error::operation_aborted
           || error == websocket::error::closed || error == beast::error::timeout
           || error == net::error::eof || error == net::error::connection_reset
           || error == net::error::broken_pipe;
}

Request toRequest(HttpRequest &message)
{
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto &field : message) {
        std::string name(field.name_string());
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    request.body = std::move(message.body());
    return request;
}

http::response<http::string_body> toResponse(const Reply &reply, unsigned version, bool keepAlive)
{
    http::response<http::string_body> response;
    response.version(version);
    response.result(static_cast<unsigned>(reply.status));
    response.set(http::field::content_type, "application/json");
    for (const auto &[name, value] : reply.headers)
        response.set(name, value);
    response.keep_alive(keepAlive);
    response.body() = reply.envelope();
    response.prepare_payload();
    return response;
}

// One realtime stream: the session coroutine reads (and discards) until the peer goes, while
// frames go out through a queue with one write in flight.
class WebSocketConnection final : public StreamConnection,
                                  public std::enable_shared_from_this<WebSocketConnection>
{
public:
    explicit WebSocketConnection(beast::tcp_stream stream) : m_socket(std::move(stream)) {}

    void sendText(std::shared_ptr<const std::string> text) override
    {
        if (!isOpen())
            return;
        m_queue.push_back(std::move(text));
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
    static net::awaitable<void> run(std::shared_ptr<WebSocketConnection> self, HttpRequest upgrade,
                                    Request request, Service *service, std::string refusal)
    {
        auto &socket = self->m_socket;
        beast::get_lowest_layer(socket).expires_never();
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
    void startWriting()
    {
        if (m_writing)
            return;
        m_writing = true;
        net::co_spawn(m_socket.get_executor(), writeAll(shared_from_this()),
                      [](std::exception_ptr failure) { logFailure(failure, "stream write"); });
    }

    static net::awaitable<void> writeAll(std::shared_ptr<WebSocketConnection> self)
    {
        beast::error_code error;
        while (self->m_open && !self->m_queue.empty()) {
            const std::shared_ptr<const std::string> text = self->m_queue.front();
            self->m_socket.text(true);
            co_await self->m_socket.async_write(net::buffer(*text),
                                                net::redirect_error(net::use_awaitable, error));
            if (error) {
                self->m_open = false;
                break;
            }
            self->m_queue.pop_front();
        }
        if (self->m_open && self->m_closing) {
            co_await self->m_socket.async_close(websocket::close_code::normal,
                                                net::redirect_error(net::use_awaitable, error));
        }
        self->m_queue.clear();
        self->m_writing = false;
    }

    websocket::stream<beast::tcp_stream> m_socket;
    std::deque<std::shared_ptr<const std::string>> m_queue;
    bool m_writing = false;
    bool m_closing = false;
    bool m_open = true;
};

// Answers a request the parser refused, then the connection closes.
net::awaitable<void> refuse(beast::tcp_stream &stream, int status, const char *code)
{
    Reply reply = Reply::failure(status, code);
    auto response = toResponse(reply, 11, false);
    beast::error_code ignored;
    co_await http::async_write(stream, response, net::redirect_error(net::use_awaitable, ignored));
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

net::awaitable<void> runSession(tcp::socket socket, Service *service)
{
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    const ServiceOptions &options = service->state().options;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(options.requestHeaderLimit));
        parser.body_limit(options.requestBodyLimit);
        beast::error_code error;
        stream.expires_after(options.idleTimeout);
        co_await http::async_read_header(stream, buffer, parser,
                                         net::redirect_error(net::use_awaitable, error));
        if (!error && !parser.is_done()) {
            stream.expires_after(options.readTimeout);
            co_await http::async_read(stream, buffer, parser,
                                      net::redirect_error(net::use_awaitable, error));
        }
        if (error == http::error::header_limit) {
            co_await refuse(stream, 431, "too_large");
            co_return;
        }
        if (error == http::error::body_limit) {
            co_await refuse(stream, 413, "too_large");
            co_return;
        }
        if (error == http::error::partial_message) {
            co_await refuse(stream, 400, "invalid_request");
            co_return;
        }
        if (error) {
            if (error.category() == beast::error_code(http::error::bad_target).category()
                && error != http::error::end_of_stream)
                co_await refuse(stream, 400, "invalid_request");
            else if (!isOrdinaryEnd(error))
                log::warning("http read: " + error.message());
            co_return;
        }

        HttpRequest message = parser.release();
        const bool keepAlive = message.keep_alive();
        const unsigned version = message.version();
        const bool upgrade = websocket::is_upgrade(message);
        Request request = toRequest(message);
        Area area = Area::Outside;
        std::optional<Reply> refusal = service->parseTarget(request, area);

        const bool streamTarget =
            refusal ? request.rawPath == options.apiPrefix + "stream" : service->isStream(request, area);
        if (upgrade && streamTarget) {
            auto connection = std::make_shared<WebSocketConnection>(std::move(stream));
            std::string problem = refusal ? refusal->error : std::string();
            co_await WebSocketConnection::run(connection, std::move(message), std::move(request),
                                              service, std::move(problem));
            co_return;
        }

        // g++ 12 mishandles co_await inside a conditional expression; keep it a statement.
        Reply reply;
        if (refusal)
            reply = std::move(*refusal);
        else
            reply = co_await service->handle(std::move(request), area);
        auto response = toResponse(reply, version, keepAlive);
        stream.expires_after(options.readTimeout);
        co_await http::async_write(stream, response, net::redirect_error(net::use_awaitable, error));
        if (error) {
            if (!isOrdinaryEnd(error))
                log::warning("http write: " + error.message());
            co_return;
        }
        if (!keepAlive) {
            stream.socket().shutdown(tcp::socket::shutdown_send, error);
            co_return;
        }
    }
}

net::awaitable<void> acceptLoop(net::ip::tcp::acceptor *acceptor, Service *service)
{
    for (;;) {
        beast::error_code error;
        tcp::socket socket = co_await acceptor->async_accept(
            net::redirect_error(net::use_awaitable, error));
        if (error == net::error::operation_aborted || !acceptor->is_open())
            co_return;
        if (error) {
            log::warning("accept: " + error.message());
            continue;
        }
        socket.set_option(tcp::no_delay(true), error);
        net::co_spawn(acceptor->get_executor(), runSession(std::move(socket), service),
                      [](std::exception_ptr failure) { logFailure(failure, "session"); });
    }
}

} // namespace

Server::Server(net::io_context &io, Service &service)
    : m_io(io), m_service(service), m_acceptor(io)
{
}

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
                  [](std::exception_ptr failure) { logFailure(failure, "listener"); });
}

void Server::stop()
{
    beast::error_code ignored;
    m_acceptor.close(ignored);
}

} // namespace keld
