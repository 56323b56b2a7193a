#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace keld_client {

// The failure every part of the service client raises with a service-client code: a lower-case
// snake_case code and the HTTP status of the reply that carried it (0 when the client raised it).
// Callers compare codes as text; the type itself is how they tell the client's failures apart
// from all others.
class KeldException : public std::exception
{
public:
    explicit KeldException(QString code, int status = 0);

    // "KeldException(<code>, <status>)"
    const char *what() const noexcept override;
    QString toString() const { return QString::fromStdString(m_what); }

    QString code;
    int status = 0;

private:
    std::string m_what;
};

// Base of the client's failures that carry only a message.
class MessageError : public std::exception
{
public:
    explicit MessageError(QString message);
    const char *what() const noexcept override { return m_what.c_str(); }

    QString message;

private:
    std::string m_what;
};

// Malformed data: a reply, record or code that breaks its format ("invalid_account",
// "invalid_code", "invalid_vault", ...), or text that is not UTF-8 JSON.
class FormatError final : public MessageError
{
public:
    using MessageError::MessageError;
};

// A JSON value of the wrong type where a document demands another.
class JsonTypeError final : public MessageError
{
public:
    using MessageError::MessageError;
};

// A caller broke a rule of an interface: a bad base address, an API path that escapes its prefix.
class ArgumentError final : public MessageError
{
public:
    using MessageError::MessageError;
};

// The HTTP client or the socket layer failed (no connection, reset, TLS, ...). `code` is the
// Qt error value (QNetworkReply::NetworkError or QAbstractSocket::SocketError, see `kind`).
class NetworkError : public MessageError
{
public:
    enum class Kind { Http, Socket };
    NetworkError(Kind kind, int code, QString message);

    Kind kind = Kind::Http;
    int code = 0;
};

// A platform wait ran out of time (a bounded wait of our own, not a service "timeout" code).
class PlatformTimeout final : public MessageError
{
public:
    explicit PlatformTimeout(QString message = QStringLiteral("platform time-out"));
};

// A copy of the KeldException inside e, or nothing.
std::optional<KeldException> keldException(const std::exception_ptr &e) noexcept;

// True when e is a KeldException with this code (any status).
bool hasCode(const std::exception_ptr &e, const QString &code) noexcept;
bool hasCode(const std::exception &e, const QString &code) noexcept;

// The service refused: KeldException with status 400-499 other than 408 and 429. Work journalled
// before its request is dropped only on a refusal.
bool isRefusal(const std::exception_ptr &e) noexcept;
bool isRefusal(const std::exception &e) noexcept;

// Worth retrying, never a reason to drop journalled work: a network failure, a platform
// time-out, KeldException "timeout", or a KeldException with status 408, 429 or 500 and above.
bool isTransient(const std::exception_ptr &e) noexcept;
bool isTransient(const std::exception &e) noexcept;

// The service confirmed the room is gone for this device: "session_lost" or "session_ended".
bool isConfirmedRoomLoss(const std::exception_ptr &e) noexcept;
bool isConfirmedRoomLoss(const std::exception &e) noexcept;

// A short text for logs: what() of a std::exception, or "unknown failure".
QString describe(const std::exception_ptr &e);

} // namespace keld_client
