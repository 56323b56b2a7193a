/*
 * Turns draws of one 64-bit Mersenne Twister into text: hex ids, short codes and phrases. Every
 * method advances the same engine, so with a fixed seed the results depend on the order of calls
 * as well as on the seed.
 */
#include "service/random.h"

#include <array>
#include <cstring>

namespace keld {
namespace {

std::uint64_t systemSeed()
{
    // The device yields 32 bits a call, so two calls fill the high and low halves.
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

// Short words for the phrase both devices show while a transfer waits for approval.
constexpr std::array<const char *, 16> phraseWords = {
    "amber", "birch",   "cinder",  "dune",  "ember",  "fjord", "grove", "harbor",
    "iris",  "juniper", "kestrel", "lumen", "meadow", "north", "oak",   "pebble"};

} // namespace

Random::Random(std::optional<std::uint64_t> seed)
    : m_engine(seed ? *seed : systemSeed())
{}

std::string Random::hexId(int digits)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digits);
    // One draw per digit, of which the low four bits are kept.
    for (int i = 0; i < digits; ++i)
        out.push_back(hexDigits[m_engine() & 0xf]);
    return out;
}

std::string Random::code()
{
    const std::size_t size = std::strlen(codeAlphabet);
    std::string out;
    for (int i = 0; i < codeLength; ++i)
        out.push_back(codeAlphabet[m_engine() % size]);
    return out;
}

std::string Random::phrase()
{
    std::string out;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out.push_back(' ');
        out += phraseWords[m_engine() % phraseWords.size()];
    }
    return out;
}

} // namespace keld
