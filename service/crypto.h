#pragma once

#include <string>
#include <string_view>

namespace keld::crypto {

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

// Hash of a secret under its salt, as stored at rest instead of the secret.
std::string saltedHash(std::string_view salt, std::string_view secret);

// Compares two texts in time independent of where they differ (lengths are not secret).
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace keld::crypto
