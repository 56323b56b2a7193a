#pragma once

#include "service-client/json.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

// The app's one lenient reader of JSON from the service, the catalogue and the narrative: a
// reader never throws, and whatever it cannot read reads as absent, so every caller falls back
// to its own default. Each reader takes a value, or an object and a member key; a missing member
// and an input that is no object read as null.
//
// The rule, the same for every reader:
// - null, a missing member and a non-object input are absent for all readers;
// - text: a string only; booleans, numbers, objects and arrays are absent;
// - textOrNumber: a string as it is, or a number in its JSON form ("42", "-7", "1.5", "6.0",
//   integers beyond 64 bits as their digits); booleans, objects and arrays are absent. Ids that
//   may arrive as numbers (match, epoch, round, card and deck ids) are read with it, so a key
//   built from one reading compares equal to a text read elsewhere;
// - integer: a JSON integer that fits 64 bits; floats (6.0 too), booleans and text are absent;
// - wholeNumber: an int from a JSON integer or a float without a fraction, within int's range;
//   anything else, a number beyond int included, is absent (never wrapped or truncated);
// - object: an object as it is; anything else an empty object;
// - isTrue: the boolean true only.
namespace fields {

using keld_client::Json;

inline const Json *member(const Json &object, std::string_view key)
{
    return object.is_object() ? keld_client::findMember(object, key) : nullptr;
}

// The member's value, or null when absent.
inline Json value(const Json &object, std::string_view key)
{
    const Json *found = member(object, key);
    return found ? *found : Json();
}

inline std::optional<QString> text(const Json &value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return keld_client::toQString(value.get_ref<const std::string &>());
}

inline std::optional<QString> textOrNumber(const Json &value)
{
    if (value.is_number()) {
        return keld_client::toQString(value.dump());
    }
    return text(value);
}

inline std::optional<std::int64_t> integer(const Json &value)
{
    return keld_client::integerValue(value);
}

inline std::optional<int> wholeNumber(const Json &value)
{
    constexpr std::int64_t low = std::numeric_limits<int>::min();
    constexpr std::int64_t high = std::numeric_limits<int>::max();
    if (const std::optional<std::int64_t> number = integer(value)) {
        return *number >= low && *number <= high ? std::optional<int>(int(*number)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::floor(number) && number >= double(low)
            && number <= double(high)) {
            return int(number);
        }
    }
    return std::nullopt;
}

inline Json object(const Json &value)
{
    return value.is_object() ? value : Json::object();
}

inline bool isTrue(const Json &value)
{
    return value.is_boolean() && value.get<bool>();
}

// The same readers on an object's member.

inline std::optional<QString> text(const Json &source, std::string_view key)
{
    const Json *found = member(source, key);
    return found ? text(*found) : std::nullopt;
}

inline std::optional<QString> textOrNumber(const Json &source, std::string_view key)
{
    const Json *found = member(source, key);
    return found ? textOrNumber(*found) : std::nullopt;
}

inline std::optional<std::int64_t> integer(const Json &source, std::string_view key)
{
    const Json *found = member(source, key);
    return found ? integer(*found) : std::nullopt;
}

inline std::optional<int> wholeNumber(const Json &source, std::string_view key)
{
    const Json *found = member(source, key);
    return found ? wholeNumber(*found) : std::nullopt;
}

inline Json object(const Json &source, std::string_view key)
{
    const Json *found = member(source, key);
    return found ? object(*found) : Json::object();
}

inline bool isTrue(const Json &source, std::string_view key)
{
    const Json *found = member(source, key);
    return found && isTrue(*found);
}

} // namespace fields
