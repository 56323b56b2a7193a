#pragma once

#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/transport.h"
#include "tests/support/keld_service_process.h"

#include <QCoroTask>

#include <memory>

// Helpers of the end-to-end tests for keld-service's test-control routes, and a JSON object
// builder that needs no braced lists (g++ 12 rejects them inside co_await expressions).
namespace vorn_test {

inline void addMembers(keld_client::Json &) {}

template<typename V, typename... Rest>
void addMembers(keld_client::Json &json, const char *key, V &&value, Rest &&...rest)
{
    json[key] = keld_client::Json(std::forward<V>(value));
    addMembers(json, std::forward<Rest>(rest)...);
}

// A JSON object from key, value, key, value, ...
template<typename... Args>
keld_client::Json obj(Args &&...args)
{
    keld_client::Json json = keld_client::Json::object();
    addMembers(json, std::forward<Args>(args)...);
    return json;
}

// Calls a test-control route ("faults", "release", "wait-held", ...) and returns its "data".
inline QCoro::Task<keld_client::Json>
control(std::shared_ptr<keld_client::KeldHttpTransport> transport, QUrl url, keld_client::Json body)
{
    using namespace keld_client;
    HttpHeaders headers;
    headers.append(HttpHeader{"Content-Type", "application/json"});
    QByteArray content = compactJsonBytes(body);
    const KeldHttpReply reply = co_await transport->request("POST", url, std::move(content),
                                                            std::nullopt, std::move(headers));
    const Json envelope = parseJson(reply.body);
    if (reply.status != 200) {
        throw KeldException(toQString(envelope.value("error", "control_failed")), reply.status);
    }
    co_return envelope.value("data", Json());
}

// How many requests "METHOD path" the service has answered.
inline QCoro::Task<int> requestCount(std::shared_ptr<keld_client::KeldHttpTransport> transport,
                                     QUrl countersUrl, QString key)
{
    using namespace keld_client;
    const KeldHttpReply reply =
        co_await transport->request("GET", countersUrl, std::nullopt, std::nullopt, HttpHeaders());
    const Json counters = parseJson(reply.body).at("data").at("requests");
    co_return counters.value(toStd(key), 0);
}

} // namespace vorn_test
