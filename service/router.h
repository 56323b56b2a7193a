#pragma once

#include "service/request.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keld {

class RouteContext;

using Handler = std::function<Reply(RouteContext &)>;
using Params = std::unordered_map<std::string, std::string>;

// Method + path pattern -> handler. A pattern is relative to its prefix, with "{name}" standing
// for exactly one non-empty segment ("operations/{id}", "sessions/{id}/events"). Literal
// segments win over parameters when both match. A module adds its routes in its register
// function; the server core never changes for a new route.
class Router final
{
public:
    struct Match
    {
        const Handler *handler = nullptr;
        Params params;
        bool pathKnown = false; // some route has this path, perhaps with another method
        const std::string *pattern = nullptr; // the matched route's pattern, as added
    };

    void add(std::string method, std::string_view pattern, Handler handler);
    Match match(std::string_view method, const std::vector<std::string> &segments) const;

private:
    struct Route
    {
        std::string method;
        std::string text;
        std::vector<std::string> pattern;
        Handler handler;
        int literals = 0;
    };

    std::vector<Route> m_routes;
};

} // namespace keld
