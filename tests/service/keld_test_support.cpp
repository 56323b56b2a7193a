/*
 * Runs the service as a child process and talks to it over blocking sockets, with HTTP/1.1
 * requests written by hand and replies parsed from raw bytes. A call builds its headers, reuses or
 * reopens the shared connection, writes the request and blocks until the reply is whole or its
 * deadline passes. Each connection keeps one receive buffer that replies and WebSocket-style
 * frames are both cut from, so bytes beyond one message stay for the next read. The process must
 * be started first, since the port to connect to is known only once the service listens.
 */
#include "tests/service/keld_test_support.h"

#include "tests/support/keld_service_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>

#include <csignal>

namespace keld_test {
namespace {

// Each digit carries 4 random bits, so 32 digits give 128 bits.
QByteArray randomHex(int digits)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    for (int i = 0; i < digits; ++i)
        out.append(hex[QRandomGenerator::global()->bounded(16)]);
    return out;
}

} // namespace

// Names are stored in lower case by readResponse and compared exactly, so the argument must be
// lower case too. With duplicates the first one wins. A missing header and an empty one both give
// an empty array; hasHeader tells them apart.
QByteArray HttpResponse::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return true;
    }
    return false;
}

// Parsing runs with exceptions off: an empty or malformed body gives a discarded value, which is
// not an object, so error() and data() fall back to their empty results instead of throwing.
Json HttpResponse::json() const
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

std::string HttpResponse::error() const
{
    const Json envelope = json();
    if (!envelope.is_object() || !envelope.contains("error") || !envelope["error"].is_string())
        return {};
    return envelope["error"].get<std::string>();
}

// A null result means either that there is no "data" member or that the member itself is null.
Json HttpResponse::data() const
{
    const Json envelope = json();
    if (!envelope.is_object() || !envelope.contains("data"))
        return Json();
    return envelope["data"];
}

// A non-empty address is bound before connecting, which makes it the source address the service
// sees. The constructor blocks for up to 5 seconds and reports no failure itself; isConnected()
// tells the outcome.
HttpConnection::HttpConnection(quint16 port, const QString &from)
{
    if (!from.isEmpty())
        m_socket.bind(QHostAddress(from));
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    m_socket.waitForConnected(5000);
}

bool HttpConnection::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(5000);
}

void HttpConnection::sendRequest(const QByteArray &method, const QByteArray &target,
                                 const QByteArray &body,
                                 const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    // A POST without a body still states a length of 0, so the receiver knows where the request
    // ends. A bodyless GET leaves the header out.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    sendRaw(request);
}

// One deadline covers both headers and body. The closed flag is set whenever the bytes stop short,
// on a timeout as well as on a disconnect; if that happens within the body, status and headers are
// already filled in.
HttpResponse HttpConnection::readResponse(int timeoutMs)
{
    HttpResponse response;
    QDeadlineTimer deadline(timeoutMs);
    qsizetype headerEnd = -1;
    while ((headerEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
        if (!fill(deadline)) {
            response.closed = true;
            return response;
        }
    }
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    // For "HTTP/1.1 200 OK" the second word gives 200. value() yields an empty array for a missing
    // word, so a malformed line gives status 0.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    response.status = statusLine.value(1).toInt();
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        response.headers.append(Header{name, value});
        if (name == "content-length")
            length = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n"; what remains starts with the body.
    m_buffer.remove(0, headerEnd + 4);
    while (m_buffer.size() < length) {
        if (!fill(deadline)) {
            response.closed = true;
            return response;
        }
    }
    response.body = m_buffer.left(length);
    // Takes only this body, so bytes that follow it remain for the next response or frame.
    m_buffer.remove(0, length);
    return response;
}

bool HttpConnection::fill(const QDeadlineTimer &deadline)
{
    // Bytes already received are checked first: waitForReadyRead waits for new data and could sit
    // out the deadline while unread bytes are there.
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(int(deadline.remainingTime())))
        return false;
    m_buffer += m_socket.readAll();
    return true;
}

// Nothing is removed from the buffer until the whole frame has arrived, so a call that times out
// can be repeated without losing bytes. An empty result means a timeout or an empty payload. For
// the bytes 0x81 0x05 the opcode is 1 and five payload bytes follow.
QByteArray HttpConnection::readFrame(int *opcode, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_buffer.size() < 2) {
        if (!fill(deadline))
            return {};
    }
    if (opcode)
        *opcode = static_cast<unsigned char>(m_buffer[0]) & 0x0f;
    qsizetype length = static_cast<unsigned char>(m_buffer[1]) & 0x7f;
    qsizetype header = 2;
    if (length == 126) {
        while (m_buffer.size() < 4) {
            if (!fill(deadline))
                return {};
        }
        // The length is in network byte order: 0x01 0x2c gives 256 + 44 = 300, and the payload
        // then starts at byte 4.
        length = (qsizetype(static_cast<unsigned char>(m_buffer[2])) << 8)
                 | static_cast<unsigned char>(m_buffer[3]);
        header = 4;
    }
    while (m_buffer.size() < header + length) {
        if (!fill(deadline))
            return {};
    }
    const QByteArray payload = m_buffer.mid(header, length);
    m_buffer.remove(0, header + length);
    return payload;
}

// Waiting for data also lets the socket notice the peer's disconnect. Data that arrives meanwhile
// is kept in the buffer, and the result depends on the socket's state, not on the deadline.
bool HttpConnection::waitClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (m_socket.waitForReadyRead(int(deadline.remainingTime())))
            m_buffer += m_socket.readAll();
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

Credential Credential::fresh()
{
    return {randomHex(32), randomHex(64)};
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

bool ServiceProcess::start(const QString &database, const QStringList &extra)
{
    const QString program = qEnvironmentVariable("KELD_SERVICE");
    if (program.isEmpty()) {
        m_error = QStringLiteral("KELD_SERVICE is not set");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Error output goes straight to the test's own, while standard output stays readable through
    // the QProcess.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the real one comes
    // from waitForListening below.
    QStringList arguments = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--db"), database, QStringLiteral("--test-control")};
    arguments += extra;
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start ") + program;
        return false;
    }
    const std::optional<vorn_test::ServiceAddress> address =
        vorn_test::waitForListening(*m_process, QDeadlineTimer(20000), &m_error);
    if (!address)
        return false;
    m_port = address->port;
    m_connection = connect();
    return m_connection->isConnected();
}

// A line such as "VmRSS:   10240 kB" gives 10240. The result is 0 when the process has no status
// file or the line is absent.
qint64 ServiceProcess::residentKilobytes() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

int ServiceProcess::openDescriptors() const
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(processId()));
    if (!descriptors.exists())
        return -1;
    // System is needed to count sockets and pipes, whose links here point to no ordinary file and
    // would otherwise be left out.
    return int(
        descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Gives the exit code only when a running process ends normally after SIGTERM within 20 seconds. A
// process that had already ended, crashed or had to be killed gives -1, as does a second call.
int ServiceProcess::stop()
{
    if (!m_process)
        return -1;
    m_connection.reset();
    int code = -1;
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (m_process->waitForFinished(20000) && m_process->exitStatus() == QProcess::NormalExit)
            code = m_process->exitCode();
        else
            m_process->kill(), m_process->waitForFinished(5000);
    }
    m_process.reset();
    return code;
}

std::unique_ptr<HttpConnection> ServiceProcess::connect() const
{
    return std::make_unique<HttpConnection>(m_port);
}

HttpResponse ServiceProcess::send(HttpConnection &connection, const QByteArray &method,
                                  const QByteArray &target, const QByteArray &body,
                                  const QList<QPair<QByteArray, QByteArray>> &headers)
{
    connection.sendRequest(method, target, body, headers);
    return connection.readResponse();
}

// The caller's extra headers are added after the standard ones and replace none of them. No body
// sends empty text, unlike a JSON null, which is sent as "null".
HttpResponse ServiceProcess::call(const QByteArray &method, const QByteArray &path,
                                  const std::optional<Json> &body, const CallOptions &options)
{
    QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
    if (options.versionHeader)
        headers.append(Header{"X-Keld-Version", "1"});
    if (options.credential)
        headers.append(Header{"Authorization", options.credential->authorization()});
    headers += options.headers;
    const QByteArray text = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    // The connection is kept between calls and replaced once it is seen closed; unread bytes of
    // the old one go with it.
    if (!m_connection || !m_connection->isConnected())
        m_connection = connect();
    return send(*m_connection, method, apiPath(path), text, headers);
}

HttpResponse ServiceProcess::get(const QByteArray &path, const Credential &credential)
{
    CallOptions options;
    options.credential = credential;
    return call("GET", path, std::nullopt, options);
}

HttpResponse ServiceProcess::post(const QByteArray &path, const Json &body,
                                  const Credential &credential)
{
    CallOptions options;
    options.credential = credential;
    return call("POST", path, body, options);
}

// Skips apiPath and sends neither version nor credential headers. It shares the connection with
// call(), so the two run strictly one after the other.
HttpResponse ServiceProcess::control(const QByteArray &method, const QByteArray &path,
                                     const std::optional<Json> &body)
{
    const QByteArray text = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    if (!m_connection || !m_connection->isConnected())
        m_connection = connect();
    return send(*m_connection, method, "/_test/" + path, text,
                {{"Content-Type", "application/json"}});
}

// The account id is empty when the reply has none, so callers can detect a failed bootstrap; the
// credential is returned either way.
std::pair<Credential, std::string> ServiceProcess::newAccount()
{
    const Credential credential = Credential::fresh();
    const HttpResponse reply = post("auth/bootstrap", Json::object(), credential);
    const Json data = reply.data();
    std::string account = data.is_object() && data.contains("account_id")
                              ? data["account_id"].get<std::string>()
                              : std::string();
    return {credential, account};
}

} // namespace keld_test
