#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keld::decimal {

// Non-negative decimal texts of any length, as the wire carries cursors and revisions.

// Canonical form (no leading zeros) of a text of ASCII digits, or none when it is not one.
std::optional<std::string> canonical(std::string_view text);

// -1, 0 or 1; both arguments canonical.
int compare(std::string_view a, std::string_view b);

// a + b for canonical a.
std::string add(std::string_view a, std::uint64_t b);

// a - b for canonical a >= b, saturating at the given cap.
std::uint64_t differenceCapped(std::string_view a, std::string_view b, std::uint64_t cap);

} // namespace keld::decimal
