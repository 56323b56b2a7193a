/*
 * Implements SHA-256 and SipHash-2-4 from their basic steps, with comparisons that do not stop at
 * the first difference. sha256Hex feeds 64-byte blocks through compress, and saltedHash builds on
 * it for stored secrets. processTag runs sipHash24 under a key that lives only as long as the
 * process. Both hashes rely on unsigned arithmetic wrapping around, so the word types must keep
 * their exact widths.
 */
#include "service/crypto.h"

#include <array>
#include <cstdint>
#include <random>

namespace keld::crypto {
namespace {

// Round i of compress adds entry i, so the order is part of the algorithm.
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// bits must be 1 to 31, since 0 would shift by the full 32 bits, which is undefined. The callers
// use 2 to 25.
std::uint32_t rotateRight(std::uint32_t value, int bits)
{
    return (value >> bits) | (value << (32 - bits));
}

// Reads exactly 64 bytes from block and folds them into state.
void compress(std::array<std::uint32_t, 8> &state, const unsigned char *block)
{
    std::array<std::uint32_t, 64> words{};
    for (int i = 0; i < 16; ++i) {
        // Bytes are joined big-endian on any platform: 61 62 63 80 becomes 0x61626380.
        words[i] = (std::uint32_t(block[i * 4]) << 24) | (std::uint32_t(block[i * 4 + 1]) << 16)
                   | (std::uint32_t(block[i * 4 + 2]) << 8) | std::uint32_t(block[i * 4 + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            rotateRight(words[i - 15], 7) ^ rotateRight(words[i - 15], 18) ^ (words[i - 15] >> 3);
        const std::uint32_t s1 =
            rotateRight(words[i - 2], 17) ^ rotateRight(words[i - 2], 19) ^ (words[i - 2] >> 10);
        words[i] = words[i - 16] + s0 + words[i - 7] + s1;
    }
    // These are copies; state keeps its old values, which are added back in after the rounds.
    auto [a, b, c, d, e, f, g, h] = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + roundConstants[i] + words[i];
        const std::uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The values move along from the end, so each is read before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

std::uint64_t rotateLeft(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

void sipRound(std::array<std::uint64_t, 4> &v)
{
    v[0] += v[1];
    v[1] = rotateLeft(v[1], 13);
    v[1] ^= v[0];
    v[0] = rotateLeft(v[0], 32);
    v[2] += v[3];
    v[3] = rotateLeft(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = rotateLeft(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = rotateLeft(v[1], 17);
    v[1] ^= v[2];
    v[2] = rotateLeft(v[2], 32);
}

// count may be 0, which gives 0, and at most 8. Bytes 01 02 give 0x0201.
std::uint64_t littleEndian(const unsigned char *bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint64_t(bytes[i]) << (8 * i);
    return value;
}

// The static is initialised once, even with several threads calling. A new process draws another
// key, so tags must not be stored or compared across restarts.
const std::array<std::uint64_t, 2> &processKey()
{
    static const std::array<std::uint64_t, 2> key = [] {
        std::random_device source;
        std::array<std::uint64_t, 2> drawn{};
        for (std::uint64_t &word : drawn)
            word = (std::uint64_t(source()) << 32) | source();
        return drawn;
    }();
    return key;
}

} // namespace

std::uint64_t sipHash24(const std::array<std::uint64_t, 2> &key, std::string_view text)
{
    std::array<std::uint64_t, 4> v = {
        key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL,
        key[0] ^ 0x6c7967656e657261ULL, key[1] ^ 0x7465646279746573ULL};
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    // For 19 bytes this is 16: two full words go through the loop and 3 bytes are left for the
    // last word.
    const std::size_t whole = text.size() / 8 * 8;
    for (std::size_t offset = 0; offset < whole; offset += 8) {
        const std::uint64_t word = littleEndian(data + offset, 8);
        v[3] ^= word;
        sipRound(v);
        sipRound(v);
        v[0] ^= word;
    }
    // At most 7 bytes remain, so the top byte is free for the length modulo 256; 300 bytes put 44
    // there. This word is mixed in even when no bytes remain.
    const std::uint64_t last =
        (std::uint64_t(text.size()) << 56) | littleEndian(data + whole, text.size() - whole);
    v[3] ^= last;
    sipRound(v);
    sipRound(v);
    v[0] ^= last;
    v[2] ^= 0xff;
    for (int i = 0; i < 4; ++i)
        sipRound(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::uint64_t processTag(std::string_view text)
{
    return sipHash24(processKey(), text);
}

bool constantTimeEquals(std::uint64_t a, std::uint64_t b)
{
    // No early exit and no branch on the bits: fold the difference into one flag.
    std::uint64_t difference = a ^ b;
    // Each step folds the upper half onto the lower, so a difference in the top byte alone still
    // reaches the low byte tested at the end.
    difference |= difference >> 32;
    difference |= difference >> 16;
    difference |= difference >> 8;
    return static_cast<unsigned char>(difference) == 0;
}

std::string sha256Hex(std::string_view bytes)
{
    std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t offset = 0;
    for (; offset + 64 <= bytes.size(); offset += 64)
        compress(state, data + offset);

    // Two blocks of room, zeroed, because the padding may not fit behind the remaining 0 to 63
    // bytes.
    std::array<unsigned char, 128> tail{};
    const std::size_t rest = bytes.size() - offset;
    for (std::size_t i = 0; i < rest; ++i)
        tail[i] = data[offset + i];
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length need 9 bytes: a rest of 55 still fits one block, 56
    // takes two.
    const std::size_t tailLength = rest + 9 <= 64 ? 64 : 128;
    const std::uint64_t bitLength = std::uint64_t(bytes.size()) * 8;
    // Writes the length in bits, big-endian, at the very end; for 3 bytes the last byte is 24.
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - i] = static_cast<unsigned char>(bitLength >> (8 * i));
    compress(state, tail.data());
    if (tailLength == 128)
        compress(state, tail.data() + 64);

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint32_t word : state) {
        // Goes from the highest digit down and keeps leading zeros, so the result has 64 digits
        // for any input.
        for (int shift = 28; shift >= 0; shift -= 4)
            out.push_back(hexDigits[(word >> shift) & 0xf]);
    }
    return out;
}

// The separator keeps "ab" with "c" apart from "a" with "bc". Changing this layout would stop
// stored hashes from matching.
std::string saltedHash(std::string_view salt, std::string_view secret)
{
    std::string input;
    input.reserve(salt.size() + 1 + secret.size());
    input.append(salt);
    input.push_back(':');
    input.append(secret);
    return sha256Hex(input);
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Equal sizes also keep the index into b in range below.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace keld::crypto
