#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keld_client {

// An arbitrary-precision signed integer for revisions, cursors and sequences: the service sends
// them as decimal text that may exceed 64 bits, and the client only parses, prints, compares and
// adds one. Never route such a number through a JSON number or a double.
class BigDecimal final
{
public:
    BigDecimal() = default; // zero
    explicit BigDecimal(std::int64_t value);

    // Strict grammar: an optional '-' followed by one or more ASCII digits, nothing else (no '+',
    // no white space, no other digits). Leading zeros are accepted; "-0" is zero.
    static std::optional<BigDecimal> tryParse(std::string_view text);
    static std::optional<BigDecimal> tryParse(QStringView text);
    // As tryParse; raises FormatError("invalid_decimal") on a text outside the grammar.
    static BigDecimal parse(std::string_view text);
    static BigDecimal parse(QStringView text);
    // True when text is exactly the canonical form of its value (no '+', no leading zeros, no
    // "-0"): what toString() prints.
    static bool isCanonical(std::string_view text);
    static bool isCanonical(QStringView text);

    // Canonical decimal text: "-" for negatives, no leading zeros, "0" for zero.
    std::string toStdString() const;
    QString toString() const;

    bool isNegative() const noexcept { return m_negative; }
    bool isZero() const noexcept { return m_digits == "0"; }
    // Number of decimal digits of the magnitude.
    std::size_t digitCount() const noexcept { return m_digits.size(); }

    BigDecimal incremented() const; // this + 1

    friend bool operator==(const BigDecimal &, const BigDecimal &) = default;
    friend std::strong_ordering operator<=>(const BigDecimal &a, const BigDecimal &b);

private:
    bool m_negative = false;
    std::string m_digits = "0"; // magnitude, no leading zeros
};

} // namespace keld_client
