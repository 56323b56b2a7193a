#pragma once

// What a test needs from its surroundings (keld-service and keld-driver built beside it, a session
// bus with an unlocked keyring). A developer's run without it skips the test and says why; in CI
// (CI=true) the test fails instead, so a green run always means the test ran.

#include <QString>
#include <QTest>

namespace vorn_test {

inline bool runningInCi()
{
    const QString ci = qEnvironmentVariable("CI").toLower();
    return ci == QLatin1String("true") || ci == QLatin1String("1");
}

} // namespace vorn_test

// Use in initTestCase() or init(): ends the test function when present is false.
#define VORN_REQUIRE(present, reason)                                                              \
    do {                                                                                           \
        if (!(present)) {                                                                          \
            if (::vorn_test::runningInCi())                                                        \
                QFAIL("missing in CI: " reason);                                                   \
            QSKIP(reason);                                                                         \
        }                                                                                          \
    } while (false)
