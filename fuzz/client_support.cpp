/*
 * Lets a client coroutine run to its end in one call, with HTTP replies served from memory.
 * CannedHttpClient hands out a MemoryReply that is already finished, so no network event is needed
 * to complete it. drive wraps the task in guarded, which records its end and any exception in a
 * shared RunState, pumps events until that end, then passes the exception to expectClientError.
 * initClient must run first, because the pumping needs the application object.
 */
#include "fuzz/client_support.h"

#include "service-client/errors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorn_fuzz {

namespace {

// A finished reply whose body is read from memory.
class MemoryReply final : public QNetworkReply
{
public:
    MemoryReply(const keld_client::KeldHttpRequest &request, int status, const QByteArray &body,
                const keld_client::HttpHeaders &headers)
        : m_body(body)
    {
        setRequest(QNetworkRequest(request.uri));
        setUrl(request.uri);
        setOperation(QNetworkAccessManager::CustomOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        for (const auto &header : headers)
            setRawHeader(header.name, header.value);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // This sets the state without emitting finished(), so a consumer has to test isFinished()
        // before it waits for the signal.
        setFinished(true);
    }

    void abort() override {}
    qint64 bytesAvailable() const override
    {
        return (m_body.size() - m_offset) + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
        // With a 5-byte body and reads of at most 3, the results are 3, 2, then -1 for the end; a
        // zero-size read before the end gives 0.
        if (count <= 0)
            return m_offset >= m_body.size() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

struct RunState
{
    bool finished = false;
    std::exception_ptr error;
};

// The state is held by value so that it lives as long as the coroutine, even if drive has left.
QCoro::Task<> guarded(QCoro::Task<> task, std::shared_ptr<RunState> state)
{
    try {
        co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
}

} // namespace

void initClient()
{
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "vorn-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
}

void drive(QCoro::Task<> task)
{
    auto state = std::make_shared<RunState>();
    // The returned task can be dropped: a QCoro task starts at once and its coroutine outlives the
    // handle.
    guarded(std::move(task), state);
    // The bound counts passes, not time, as processEvents does not wait for events here.
    for (int spin = 0; !state->finished && spin < 10000; ++spin)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Replies and channels are released with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!state->finished) {
        std::fprintf(stderr, "vorn-fuzz: the operation never ended\n");
        std::abort();
    }
    expectClientError(state->error);
}

// A null pointer means the task succeeded.
void expectClientError(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const keld_client::KeldException &) {
    } catch (const keld_client::FormatError &) {
    } catch (const keld_client::JsonTypeError &) {
    } catch (const std::exception &other) {
        std::fprintf(stderr, "vorn-fuzz: unexpected exception: %s\n", other.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "vorn-fuzz: unexpected non-standard exception\n");
        std::abort();
    }
}

CannedHttpClient::CannedHttpClient(int status, QByteArray body, keld_client::HttpHeaders headers)
    : m_status(status)
    , m_body(std::move(body))
    , m_headers(std::move(headers))
{}

QNetworkReply *CannedHttpClient::send(const keld_client::KeldHttpRequest &request)
{
    return new MemoryReply(request, m_status, m_body, m_headers);
}

} // namespace vorn_fuzz
