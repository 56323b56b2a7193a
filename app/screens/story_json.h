#pragma once

#include "app/screens/champion.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

// Reading the catalogue's campaign, the narrative and match states, which come from files and the
// service: a missing member, a value of another kind or null reads as nothing, never throws.
namespace screens::story_json {

// The member key of object; null when object is not an object or has no such member.
inline const nlohmann::ordered_json *member(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The member key as text (a string as it is, another value as its JSON text); empty when it is
// missing or null.
inline QString textOfMember(const nlohmann::ordered_json &object, const char *key)
{
    const nlohmann::ordered_json *value = member(object, key);
    return value ? jsonText(*value) : QString();
}

// The value as an int when it is a whole number in the int range (an integer, or a floating
// number without a fraction); none for null, any other value or none at all.
inline std::optional<int> wholeNumber(const nlohmann::ordered_json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const std::uint64_t number = value->get<std::uint64_t>();
        return number <= std::uint64_t(INT_MAX) ? std::optional<int>(int(number)) : std::nullopt;
    }
    if (value->is_number_integer()) {
        const std::int64_t number = value->get<std::int64_t>();
        return number >= INT_MIN && number <= INT_MAX ? std::optional<int>(int(number))
                                                      : std::nullopt;
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isfinite(number) && number == std::floor(number) && number >= double(INT_MIN)
            && number <= double(INT_MAX))
            return int(number);
    }
    return std::nullopt;
}

} // namespace screens::story_json
