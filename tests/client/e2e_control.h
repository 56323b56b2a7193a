#pragma once

#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/transport.h"

#include "tests/support/coro_test.h"

#include <QUrl>

#include <QCoroTask>

#include <memory>

// Helpers shared by the client's end-to-end tests against keld-service.
namespace e2e {

// Calls a test-control route of the running service and returns its "data".
inline QCoro::Task<keld_client::Json> control(
    std::shared_ptr<keld_client::KeldHttpTransport> transport, QUrl url, keld_client::Json body)
{
    using namespace keld_client;
    // Braced values are built before the co_await (a g++ 12 bug rejects them inside it).
    HttpHeaders headers;
    headers.append(HttpHeader{"Content-Type", "application/json"});
    QByteArray text = compactJsonBytes(body);
    const KeldHttpReply reply = co_await transport->request("POST", url, std::move(text),
                                                            std::nullopt, std::move(headers));
    const Json envelope = parseJson(reply.body);
    if (reply.status != 200) {
        throw KeldException(toQString(envelope.value("error", "control_failed")), reply.status);
    }
    co_return envelope.value("data", Json());
}

// The service-client code of a failure, or its text when it is no KeldException.
inline QString codeOf(const std::exception_ptr &failure)
{
    const auto keld = keld_client::keldException(failure);
    return keld ? keld->code : vorn_test::failureText(failure);
}

} // namespace e2e
