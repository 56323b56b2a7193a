/*
 * Builds the client's exceptions and sorts failures by what a caller may do next: give up, try
 * again or treat the room as gone. The classifying tests work on a std::exception; the
 * exception_ptr overloads open the pointer through inspect and pass the result to the same test.
 * Both forms therefore give the same answer, and a null pointer or a foreign exception answers
 * false.
 */
#include "service-client/errors.h"

namespace keld_client {

// The text is built from the members, since code_ has been moved from; this relies on code and
// status being declared before m_what. Code "timeout" with status 408 gives
// "KeldException(timeout, 408)".
KeldException::KeldException(QString code_, int status_)
    : code(std::move(code_))
    , status(status_)
    , m_what("KeldException(" + code.toStdString() + ", " + std::to_string(status) + ")")
{}

const char *KeldException::what() const noexcept
{
    return m_what.c_str();
}

MessageError::MessageError(QString message_)
    : message(std::move(message_))
    , m_what(message.toStdString())
{}

NetworkError::NetworkError(Kind kind_, int code_, QString message_)
    : MessageError(std::move(message_))
    , kind(kind_)
    , code(code_)
{}

PlatformTimeout::PlatformTimeout(QString message_)
    : MessageError(std::move(message_))
{}

namespace {

// Runs f on the exception inside e; false for a null pointer or a non-std exception.
template<typename F>
bool inspect(const std::exception_ptr &e, F f) noexcept
{
    // std::rethrow_exception must not be given a null pointer, so this test comes first.
    if (!e) {
        return false;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &error) {
        return f(error);
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<KeldException> keldException(const std::exception_ptr &e) noexcept
{
    if (!e) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(e);
    } catch (const KeldException &error) {
        // The copy stays valid after e is released.
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

bool hasCode(const std::exception &e, const QString &code) noexcept
{
    const auto *keld = dynamic_cast<const KeldException *>(&e);
    return keld && keld->code == code;
}

bool hasCode(const std::exception_ptr &e, const QString &code) noexcept
{
    return inspect(e, [&](const std::exception &error) { return hasCode(error, code); });
}

bool isRefusal(const std::exception &e) noexcept
{
    // 404 is a refusal, 429 is not, and neither is a failure the client raised with status 0.
    const auto *keld = dynamic_cast<const KeldException *>(&e);
    return keld && keld->status >= 400 && keld->status <= 499 && keld->status != 408
           && keld->status != 429;
}

bool isRefusal(const std::exception_ptr &e) noexcept
{
    return inspect(e, [](const std::exception &error) { return isRefusal(error); });
}

bool isTransient(const std::exception &e) noexcept
{
    if (dynamic_cast<const NetworkError *>(&e) || dynamic_cast<const PlatformTimeout *>(&e)) {
        return true;
    }
    const auto *keld = dynamic_cast<const KeldException *>(&e);
    if (!keld) {
        return false;
    }
    // The code is tested as well as the status, so a "timeout" raised with status 0 still counts.
    return keld->code == QLatin1String("timeout") || keld->status == 408 || keld->status == 429
           || keld->status >= 500;
}

bool isTransient(const std::exception_ptr &e) noexcept
{
    return inspect(e, [](const std::exception &error) { return isTransient(error); });
}

bool isConfirmedRoomLoss(const std::exception &e) noexcept
{
    return hasCode(e, QStringLiteral("session_lost"))
           || hasCode(e, QStringLiteral("session_ended"));
}

bool isConfirmedRoomLoss(const std::exception_ptr &e) noexcept
{
    return inspect(e, [](const std::exception &error) { return isConfirmedRoomLoss(error); });
}

QString describe(const std::exception_ptr &e)
{
    if (!e) {
        return QStringLiteral("no failure");
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace keld_client
