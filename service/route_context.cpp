/*
 * Turns a request body into a checked JSON object and gives route handlers typed access to its
 * members. The first call to body() parses the text and keeps the result in the context, so later
 * calls hand out the same object. Nesting is measured on the raw text before the parser runs. The
 * field functions look up a member, check its type, and refuse with a 400 error.
 */
#include "service/route_context.h"

#include "service/errors.h"
#include "service/service_state.h"

namespace keld {
namespace {

// Nesting depth of a JSON text, counted outside strings, so a hostile body cannot drive the
// recursive writer deep into the stack.
bool withinDepth(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With a limit of 2, "[[1]]" passes and "[[[1]]]" fails at its third bracket.
            if (++depth > limit)
                return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, which keeps the unsigned count from
            // wrapping; the parser rejects such text afterwards.
            --depth;
        }
    }
    return true;
}

[[noreturn]] void invalidRequest()
{
    throw ServiceError(400, "invalid_request");
}

const Json &member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        invalidRequest();
    return *found;
}

} // namespace

Json parseBodyObject(std::string_view text, std::size_t depthLimit)
{
    if (!withinDepth(text, depthLimit))
        throw ServiceError(400, "invalid_json");
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::exception &) {
        throw ServiceError(400, "invalid_json");
    }
    if (!parsed.is_object())
        throw ServiceError(400, "invalid_json");
    return parsed;
}

const Json &RouteContext::body()
{
    // A failed parse throws before the assignment, so m_body stays empty.
    if (!m_body)
        m_body = parseBodyObject(request.body, state.options.jsonDepthLimit);
    return *m_body;
}

namespace field {

const std::string &requireString(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_string())
        invalidRequest();
    // The reference points into the object, so it is valid no longer than that object.
    return value.get_ref<const std::string &>();
}

bool requireBool(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_boolean())
        invalidRequest();
    return value.get<bool>();
}

std::int64_t requireInteger(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_number_integer())
        invalidRequest();
    // Values above INT64_MAX are held as unsigned and would turn negative in the conversion below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        invalidRequest();
    return value.get<std::int64_t>();
}

std::int64_t requireInteger(const Json &object, const char *key, std::int64_t low,
                            std::int64_t high)
{
    const std::int64_t value = requireInteger(object, key);
    if (value < low || value > high)
        invalidRequest();
    return value;
}

const Json &requireObject(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_object())
        invalidRequest();
    return value;
}

std::optional<std::string> optionalString(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        invalidRequest();
    return found->get<std::string>();
}

} // namespace field
} // namespace keld
