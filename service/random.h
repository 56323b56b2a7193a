#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace keld {

// The service's one source of randomness: ids, codes, salts and phrases. Seeded from the command
// line for reproducible runs, otherwise from the system's random device.
class Random final
{
public:
    static constexpr const char *codeAlphabet = "ACDEFHJKMNPRTUVWXY34679";
    static constexpr int codeLength = 6;

    explicit Random(std::optional<std::uint64_t> seed);

    std::string hexId(int digits = 32);
    std::string code();
    std::string phrase();
    std::uint64_t next() { return m_engine(); }

private:
    std::mt19937_64 m_engine;
};

} // namespace keld
