#pragma once

#include "service/json.h"
#include "service/request.h"
#include "service/router.h"

#include <optional>
#include <string>
#include <string_view>

namespace keld {

struct ServiceState;

// What a route handler sees: the shared state, the request, the path parameters and the body
// parsed on first use. Authentication records the account here for the X-Keld-Account reply header.
class RouteContext final
{
public:
    RouteContext(ServiceState &serviceState, const Request &httpRequest, Params pathParams)
        : state(serviceState)
        , request(httpRequest)
        , params(std::move(pathParams))
    {}

    const std::string &param(const std::string &name) const { return params.at(name); }

    // The request body as a JSON object; 400 "invalid_json" when it is not one.
    const Json &body();

    ServiceState &state;
    const Request &request;
    const Params params;
    std::optional<std::string> account;

private:
    std::optional<Json> m_body;
};

// Parses a request body: a JSON object within the nesting limit, or 400 "invalid_json".
Json parseBodyObject(std::string_view text, std::size_t depthLimit);

// Typed member access for request bodies; a missing member or a wrong type is 400
// "invalid_request".
namespace field {
const std::string &requireString(const Json &object, const char *key);
bool requireBool(const Json &object, const char *key);
std::int64_t requireInteger(const Json &object, const char *key);
// An integer within [low, high]; anything else is 400 "invalid_request".
std::int64_t requireInteger(const Json &object, const char *key, std::int64_t low,
                            std::int64_t high);
const Json &requireObject(const Json &object, const char *key);
// Absent or null gives none; any other non-text is 400 "invalid_request".
std::optional<std::string> optionalString(const Json &object, const char *key);
} // namespace field

} // namespace keld
