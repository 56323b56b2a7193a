/*
 * Keeps whole numbers of any length as a sign and a string of decimal digits. Text enters through
 * tryParse, which strips leading zeros and the sign of zero, so each value has a single
 * representation. Comparison, equality and the increment depend on that form. The parse functions
 * turn a failed tryParse into an exception, and isCanonical prints the parsed value again and
 * compares it with the input.
 */
#include "service-client/decimal.h"

#include "service-client/errors.h"

#include <algorithm>

namespace keld_client {

namespace {

// Magnitude comparison of canonical digit strings: the longer is larger, equal lengths compare
// lexically.
std::strong_ordering compareMagnitude(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) {
        // "10" beats "9" here, although it sorts before it as text.
        return a.size() <=> b.size();
    }
    const int order = a.compare(b);
    return order <=> 0;
}

} // namespace

BigDecimal::BigDecimal(std::int64_t value)
{
    m_negative = value < 0;
    // Through unsigned arithmetic so INT64_MIN has a magnitude.
    std::uint64_t magnitude =
        m_negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // For INT64_MIN the wraparound gives 9223372036854775808, one more than int64_t can hold.
    m_digits = std::to_string(magnitude);
}

std::optional<BigDecimal> BigDecimal::tryParse(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // A lone "-" is empty by now and is refused like an empty text.
    if (text.empty()
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // "-007" has its first significant digit at index 2 of "007" and is stored as "7" with the
    // sign.
    const auto firstSignificant = text.find_first_not_of('0');
    BigDecimal result;
    if (firstSignificant == std::string_view::npos) {
        return result; // zero, also "-0"
    }
    result.m_digits.assign(text.substr(firstSignificant));
    result.m_negative = negative;
    return result;
}

std::optional<BigDecimal> BigDecimal::tryParse(QStringView text)
{
    // Any non-ASCII code unit is outside the grammar; toLatin1 would map it to '?', which the
    // digit check refuses.
    for (const QChar c : text) {
        if (c.unicode() > 127) {
            return std::nullopt;
        }
    }
    const QByteArray ascii = text.toLatin1();
    return tryParse(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())));
}

BigDecimal BigDecimal::parse(std::string_view text)
{
    if (auto value = tryParse(text)) {
        return *value;
    }
    throw FormatError(QStringLiteral("invalid_decimal"));
}

BigDecimal BigDecimal::parse(QStringView text)
{
    if (auto value = tryParse(text)) {
        return *value;
    }
    throw FormatError(QStringLiteral("invalid_decimal"));
}

bool BigDecimal::isCanonical(std::string_view text)
{
    const auto value = tryParse(text);
    // "007" prints as "7" and "-0" as "0", so neither is canonical.
    return value && value->toStdString() == text;
}

bool BigDecimal::isCanonical(QStringView text)
{
    const auto value = tryParse(text);
    return value && value->toString() == text;
}

std::string BigDecimal::toStdString() const
{
    return m_negative ? "-" + m_digits : m_digits;
}

QString BigDecimal::toString() const
{
    return QString::fromLatin1(toStdString());
}

BigDecimal BigDecimal::incremented() const
{
    BigDecimal result = *this;
    std::string &digits = result.m_digits;
    if (!m_negative) {
        // Magnitude + 1: carry through trailing nines.
        auto position = digits.size();
        // 1299 becomes 1200 here and then 1300; 999 becomes 000 and needs the inserted 1.
        while (position > 0 && digits[position - 1] == '9') {
            digits[--position] = '0';
        }
        if (position == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[position - 1];
        }
        return result;
    }
    // Negative: the magnitude shrinks by one; borrow through trailing zeros.
    auto position = digits.size();
    // Needs no bounds check: a negative value has a nonzero digit. For -100 the digits go from 100
    // to 199, then 099, and end as 99.
    while (digits[position - 1] == '0') {
        digits[--position] = '9';
    }
    --digits[position - 1];
    const auto firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        return BigDecimal(); // -1 + 1
    }
    digits.erase(0, firstSignificant);
    return result;
}

std::strong_ordering operator<=>(const BigDecimal &a, const BigDecimal &b)
{
    if (a.m_negative != b.m_negative) {
        return a.m_negative ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    const auto magnitude = compareMagnitude(a.m_digits, b.m_digits);
    // Reverses the order for two negatives: 5 is greater than 3, so -5 is less than -3.
    return a.m_negative ? 0 <=> magnitude : magnitude;
}

} // namespace keld_client
