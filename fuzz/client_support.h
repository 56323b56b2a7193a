#pragma once

// What the client fuzz targets share: a Qt application for the event loop, a driver that runs a
// coroutine to its end on that loop, an HTTP client whose replies are canned in memory (no
// socket), and the check that only the client's own error types leave a parser.

#include "service-client/json.h"
#include "service-client/transport.h"

#include <QByteArray>

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace vorn_fuzz {

// Creates the QCoreApplication once (from LLVMFuzzerInitialize).
void initClient();

// Runs the task until it ends, pumping the event loop a bounded number of times; a task that is
// still waiting then is a hang and aborts. Failures of the task are passed to expectClientError.
void drive(QCoro::Task<> task);

// A parser may refuse its input only with the client's own errors (KeldException, FormatError,
// JsonTypeError); anything else (a library exception leaking out, a bad_alloc) aborts.
void expectClientError(std::exception_ptr error);

// Answers every request with the same complete reply, already finished, from memory.
class CannedHttpClient final : public keld_client::KeldHttpClient
{
public:
    CannedHttpClient(int status, QByteArray body, keld_client::HttpHeaders headers = {});
    QNetworkReply *send(const keld_client::KeldHttpRequest &request) override;
    void close() override {}

private:
    int m_status;
    QByteArray m_body;
    keld_client::HttpHeaders m_headers;
};

// The fuzz input as text, and a consumer of its leading bytes.
struct Input
{
    const std::uint8_t *data;
    std::size_t size;

    std::uint8_t takeByte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::string_view rest() const { return {reinterpret_cast<const char *>(data), size}; }
    QByteArray restBytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    }
};

} // namespace vorn_fuzz
