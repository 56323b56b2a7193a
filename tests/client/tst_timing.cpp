/*
 * Pins the client's default durations, the growth of its two retry delays and the way scaledDown
 * shortens them. Each test builds its own KeldTiming, so nothing is shared.
 */
#include "service-client/timing.h"

#include <QTest>

using keld_client::KeldTiming;
using namespace std::chrono_literals;

// The fixed durations the client keeps in production, and the shortened copies tests use.
class TestTiming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheProductionValues();
    void backoffDoublesUpToEightSeconds_data();
    void backoffDoublesUpToEightSeconds();
    void startupRetriesWaitHalfOneAndTwoSeconds();
    void scalingShortensEveryDuration();
};

void TestTiming::defaultsAreTheProductionValues()
{
    const KeldTiming timing;
    QCOMPARE(timing.exchangeTimeout, 20s);
    QCOMPARE(timing.cleanupBound, 3s);
    QCOMPARE(timing.channelReadyTimeout, 20s);
    QCOMPARE(timing.livenessTimeout, 12s);
    QCOMPARE(timing.backoffBase, 500ms);
    // Limits the wait to 500 ms times 2 to the power of 4, which is 8000 ms.
    QCOMPARE(timing.backoffMaxExponent, 4);
    QCOMPARE(timing.recoveryInterval, 5s);
    QCOMPARE(timing.startupRetryBase, 500ms);
    QCOMPARE(timing.startupRetryCount, 3);
    QCOMPARE(timing.settlementStep, 50ms);
    QCOMPARE(timing.settlementLimit, 20s);
}

void TestTiming::backoffDoublesUpToEightSeconds_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("milliseconds");

    QTest::newRow("first") << 0 << 500;
    QTest::newRow("second") << 1 << 1000;
    QTest::newRow("third") << 2 << 2000;
    QTest::newRow("fourth") << 3 << 4000;
    QTest::newRow("fifth") << 4 << 8000;
    QTest::newRow("sixth stays at eight") << 5 << 8000;
    // The attempt has to be capped before the power is taken, as 2 to the power of 100 overflows.
    QTest::newRow("hundredth stays at eight") << 100 << 8000;
}

void TestTiming::backoffDoublesUpToEightSeconds()
{
    QFETCH(int, attempt);
    QFETCH(int, milliseconds);
    QCOMPARE(KeldTiming().backoffDelay(attempt).count(), milliseconds);
}

// The attempts 0 to 2 are the three that startupRetryCount allows, each waiting twice as long as
// the one before.
void TestTiming::startupRetriesWaitHalfOneAndTwoSeconds()
{
    const KeldTiming timing;
    QCOMPARE(timing.startupRetryDelay(0), 500ms);
    QCOMPARE(timing.startupRetryDelay(1), 1000ms);
    QCOMPARE(timing.startupRetryDelay(2), 2000ms);
}

void TestTiming::scalingShortensEveryDuration()
{
    const KeldTiming fast = KeldTiming().scaledDown(100);
    QCOMPARE(fast.exchangeTimeout, 200ms);
    QCOMPARE(fast.livenessTimeout, 120ms);
    // 50 ms divided by 100 would come to zero in whole milliseconds, so the step stops at 1 ms.
    QCOMPARE(fast.settlementStep, 1ms);
    // The base shrinks to 5 ms while the exponent stays 4, giving 5 times 16.
    QCOMPARE(fast.backoffDelay(4), 80ms);
    QCOMPARE(KeldTiming().scaledDown(1000000).settlementStep, 1ms);
}

QTEST_GUILESS_MAIN(TestTiming)
#include "tst_timing.moc"
