#pragma once

#include "service-client/json.h"

#include <QString>

#include <optional>
#include <string_view>

// Lenient reads of the service's string-keyed maps: a missing member, a member of another type
// or a value that is no object reads as absent, so every reader falls back to its default.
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

inline std::optional<QString> text(const Json &object, std::string_view key)
{
    const Json *found = member(object, key);
    if (!found || !found->is_string()) {
        return std::nullopt;
    }
    return keld_client::toQString(found->get_ref<const std::string &>());
}

inline bool isTrue(const Json &object, std::string_view key)
{
    const Json *found = member(object, key);
    return found && found->is_boolean() && found->get<bool>();
}

} // namespace fields
