/*
 * Keeps the route table and finds the handler for a method and an already split path. add() cuts a
 * pattern at its slashes and counts the literal segments; match() uses that count to choose among
 * the routes that fit. A match points into the table, so add() must not run while one is in use.
 */
#include "service/router.h"

namespace keld {
namespace {

bool isParameter(const std::string &segment)
{
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

} // namespace

void Router::add(std::string method, std::string_view pattern, Handler handler)
{
    Route route;
    route.method = std::move(method);
    route.text = pattern;
    route.handler = std::move(handler);
    while (!pattern.empty()) {
        const std::size_t slash = pattern.find('/');
        route.pattern.emplace_back(pattern.substr(0, slash));
        if (!isParameter(route.pattern.back()))
            ++route.literals;
        // "sessions/{id}/events" ends as three segments with two literals.
        pattern = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
    }
    m_routes.push_back(std::move(route));
}

Router::Match Router::match(std::string_view method, const std::vector<std::string> &segments) const
{
    Match best;
    int bestLiterals = -1;
    for (const Route &route : m_routes) {
        if (route.pattern.size() != segments.size())
            continue;
        bool fits = true;
        for (std::size_t i = 0; i < segments.size() && fits; ++i) {
            const std::string &part = route.pattern[i];
            fits = isParameter(part) ? !segments[i].empty() : part == segments[i];
        }
        if (!fits)
            continue;
        // Set before the method is compared, so a caller can tell a wrong method from an unknown
        // path.
        best.pathKnown = true;
        // Starting from -1 lets a route without literals win; on a tie the route added first
        // stays.
        if (route.method != method || route.literals <= bestLiterals)
            continue;
        bestLiterals = route.literals;
        best.handler = &route.handler;
        best.pattern = &route.text;
        best.params.clear();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (isParameter(route.pattern[i]))
                best.params[route.pattern[i].substr(1, route.pattern[i].size() - 2)] = segments[i];
        }
    }
    return best;
}

} // namespace keld
