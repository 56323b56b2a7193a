/*
 * Compares two JSON values inside a coroutine test and, on a mismatch, records a failure showing
 * both and ends the coroutine. Both sides become ordered_json, where member order counts:
 * {"a":1,"b":2} differs from {"b":2,"a":1}.
 */
#pragma once

#include <QByteArray>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>

namespace vorn_test {

// "actual != expected" with both values as compact JSON, for failure messages.
inline std::string jsonMismatch(const nlohmann::ordered_json &actual,
                                const nlohmann::ordered_json &expected)
{
    // dump() throws on strings that are not valid UTF-8, and the macro builds this text even when
    // the values are equal.
    return actual.dump() + " != " + expected.dump();
}

} // namespace vorn_test

// CO_COMPARE for JSON values (QTest's own compare cannot print them).
#define CO_COMPARE_JSON(actual, expected)                                                          \
    do {                                                                                           \
        const nlohmann::ordered_json actualJson_ = (actual);                                       \
        const nlohmann::ordered_json expectedJson_ = (expected);                                   \
        if (!QTest::qVerify(actualJson_ == expectedJson_, #actual " == " #expected,                \
                            vorn_test::jsonMismatch(actualJson_, expectedJson_).c_str(), __FILE__, \
                            __LINE__))                                                             \
            co_return;                                                                             \
    } while (false)
