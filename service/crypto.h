#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace keld::crypto {

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

// Hash of a secret under its salt, as stored at rest instead of the secret.
std::string saltedHash(std::string_view salt, std::string_view secret);

// SipHash-2-4 of the text under a 128-bit key (two little-endian words).
std::uint64_t sipHash24(const std::array<std::uint64_t, 2> &key, std::string_view text);

// A keyed 64-bit tag of the text (SipHash-2-4) under a key drawn from the system's random source
// once per process. Memory may hold a tag to recognise a secret it has already verified without
// holding the secret or an unkeyed hash of it; tags never leave the process.
std::uint64_t processTag(std::string_view text);

// Compares two tags in time independent of their bits.
bool constantTimeEquals(std::uint64_t a, std::uint64_t b);

// Compares two texts in time independent of where they differ (lengths are not secret).
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace keld::crypto
