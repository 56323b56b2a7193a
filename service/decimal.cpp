#include "service/decimal.h"

#include <algorithm>

namespace keld::decimal {

std::optional<std::string> canonical(std::string_view text)
{
    if (text.empty() || text.size() > 4096)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos)
        return std::string("0");
    return std::string(text.substr(first));
}

int compare(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string add(std::string_view a, std::uint64_t b)
{
    std::string out;
    int carry = 0;
    auto digit = a.rbegin();
    while (digit != a.rend() || b > 0 || carry > 0) {
        int sum = carry + static_cast<int>(b % 10);
        b /= 10;
        if (digit != a.rend()) {
            sum += *digit - '0';
            ++digit;
        }
        out.push_back(static_cast<char>('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(out.begin(), out.end());
    const std::size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : out.substr(first);
}

std::uint64_t differenceCapped(std::string_view a, std::string_view b, std::uint64_t cap)
{
    // Long subtraction, then a bounded conversion.
    std::string out;
    int borrow = 0;
    auto left = a.rbegin();
    auto right = b.rbegin();
    for (; left != a.rend(); ++left) {
        int value = (*left - '0') - borrow;
        if (right != b.rend()) {
            value -= *right - '0';
            ++right;
        }
        borrow = value < 0 ? 1 : 0;
        out.push_back(static_cast<char>('0' + (value + 10) % 10));
    }
    std::reverse(out.begin(), out.end());
    const std::size_t first = out.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    std::uint64_t result = 0;
    for (std::size_t i = first; i < out.size(); ++i) {
        if (result > (cap - (out[i] - '0')) / 10)
            return cap;
        result = result * 10 + static_cast<std::uint64_t>(out[i] - '0');
    }
    return std::min(result, cap);
}

} // namespace keld::decimal
