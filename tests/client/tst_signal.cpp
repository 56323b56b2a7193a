/*
 * Checks how KeldSignal merges notifications and how KeldStream queues values, mostly by acting
 * from inside a listener: notifying again, unsubscribing, closing or destroying the sender, or
 * throwing. Each test then compares a log or a count with what an ordered delivery without nesting
 * would give. A listener added with subscribe depends on its subscription object, which is why the
 * tests hold these objects in locals that they may never read.
 */
#include "service-client/signal.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using keld_client::KeldSignal;
using keld_client::KeldStream;

// The data-less change signal: coalesced re-delivery, never recursive, safe to tear down.
class TestSignal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversToEveryListenerInOrder();
    void notificationsDuringDeliveryCauseOneMoreDelivery_data();
    void notificationsDuringDeliveryCauseOneMoreDelivery();
    void listenerMayUnsubscribeItselfAndOthers();
    void closingDuringDeliveryStopsIt();
    void destroyingTheOwnerDuringDeliveryIsSafe();
    void listenerAddedDuringDeliveryHearsTheNextOne();
    void contextBoundListenerEndsWithItsContext();
    void throwingListenerLeavesTheSignalUsable();
    void closedSignalDeliversNothing();
    void streamQueuesValuesPublishedDuringDelivery();
    void streamListenerMayCloseTheStream();
};

void TestSignal::deliversToEveryListenerInOrder()
{
    KeldSignal signal;
    QStringList log;
    const auto a = signal.subscribe([&] { log.append(QStringLiteral("a")); });
    const auto b = signal.subscribe([&] { log.append(QStringLiteral("b")); });
    signal.notify();
    QCOMPARE(log, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestSignal::notificationsDuringDeliveryCauseOneMoreDelivery_data()
{
    QTest::addColumn<int>("nestedNotifications");
    QTest::addColumn<int>("expectedDeliveries");

    QTest::newRow("none") << 0 << 1;
    QTest::newRow("one") << 1 << 2;
    // Nested notifications only mark that one more delivery is due, so three of them give 1 + 1 =
    // 2 deliveries and not 4.
    QTest::newRow("three coalesce") << 3 << 2;
}

void TestSignal::notificationsDuringDeliveryCauseOneMoreDelivery()
{
    QFETCH(int, nestedNotifications);
    QFETCH(int, expectedDeliveries);
    KeldSignal signal;
    int deliveries = 0;
    int depth = 0;
    int maxDepth = 0;
    const auto listener = signal.subscribe([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++deliveries;
        // Notifying in every delivery would keep the signal busy for ever, so only the first one
        // does it.
        if (deliveries == 1) {
            for (int i = 0; i < nestedNotifications; ++i) {
                signal.notify();
            }
        }
        --depth;
    });
    signal.notify();
    QCOMPARE(deliveries, expectedDeliveries);
    // A depth of 1 shows that the nested notify returned without calling the listener again; the
    // repeat came after the listener had finished.
    QCOMPARE(maxDepth, 1);
    QVERIFY(!signal.isDelivering());
}

void TestSignal::listenerMayUnsubscribeItselfAndOthers()
{
    KeldSignal signal;
    QStringList log;
    KeldSignal::Subscription self;
    KeldSignal::Subscription other;
    self = signal.subscribe([&] {
        log.append(QStringLiteral("self"));
        // Drops the subscription of the function that is running. The next line still uses its
        // captures, so the signal has to keep the function alive until it returns.
        self.reset();
        other.reset();
    });
    other = signal.subscribe([&] { log.append(QStringLiteral("other")); });
    signal.notify();
    // The second notification shows that both listeners are gone for good and were not just
    // skipped once.
    signal.notify();
    QCOMPARE(log, QStringList{QStringLiteral("self")});
}

void TestSignal::closingDuringDeliveryStopsIt()
{
    KeldSignal signal;
    QStringList log;
    const auto a = signal.subscribe([&] {
        log.append(QStringLiteral("a"));
        // Leaves a repeat delivery pending, so the close has two things to cancel: the turn of b
        // in this delivery and the whole repeat, which would log a second "a".
        signal.notify();
        signal.close();
    });
    const auto b = signal.subscribe([&] { log.append(QStringLiteral("b")); });
    signal.notify();
    QCOMPARE(log, QStringList{QStringLiteral("a")});
    QVERIFY(signal.isClosed());
}

void TestSignal::destroyingTheOwnerDuringDeliveryIsSafe()
{
    struct Owner
    {
        KeldSignal changed;
    };
    auto owner = std::make_unique<Owner>();
    QStringList log;
    // Subscriptions outlive the signal here on purpose: dropping them later must be harmless.
    auto a = owner->changed.subscribe([&] {
        log.append(QStringLiteral("a"));
        owner->changed.notify();
        // Destroys the signal inside its own notify, so the delivery loop must not touch the
        // signal once this listener returns.
        owner.reset();
    });
    auto b = owner->changed.subscribe([&] { log.append(QStringLiteral("b")); });
    owner->changed.notify();
    QCOMPARE(log, QStringList{QStringLiteral("a")});
    QVERIFY(!owner);
    // The signal is already gone here; b is dropped the same way at the end of the scope.
    a.reset();
}

void TestSignal::listenerAddedDuringDeliveryHearsTheNextOne()
{
    KeldSignal signal;
    int late = 0;
    std::optional<KeldSignal::Subscription> added;
    const auto first = signal.subscribe([&] {
        if (!added) {
            // The new listener is left out of the delivery that is under way: late is 0 after the
            // first notify and 1 after the second. The test on added keeps it to a single
            // subscription.
            added = signal.subscribe([&] { ++late; });
        }
    });
    signal.notify();
    QCOMPARE(late, 0);
    signal.notify();
    QCOMPARE(late, 1);
}

void TestSignal::contextBoundListenerEndsWithItsContext()
{
    KeldSignal signal;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    // No subscription is kept here; the lifetime of the context object decides when the listener
    // ends.
    signal.connect(context.get(), [&] { ++calls; });
    signal.notify();
    context.reset();
    signal.notify();
    QCOMPARE(calls, 1);
}

void TestSignal::throwingListenerLeavesTheSignalUsable()
{
    KeldSignal signal;
    int calls = 0;
    const auto listener = signal.subscribe([&] {
        ++calls;
        if (calls == 1) {
            // Leaves a repeat pending when the exception passes through. It must be discarded with
            // the failed delivery, otherwise the later notify would bring calls to 3 instead of 2.
            signal.notify();
            throw std::runtime_error("listener failed");
        }
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, signal.notify());
    QVERIFY(!signal.isDelivering());
    signal.notify();
    QCOMPARE(calls, 2);
}

void TestSignal::closedSignalDeliversNothing()
{
    KeldSignal signal;
    int calls = 0;
    const auto before = signal.subscribe([&] { ++calls; });
    signal.close();
    // Subscribing to a closed signal is allowed but has no effect, and closing it a second time
    // does no harm.
    const auto after = signal.subscribe([&] { ++calls; });
    signal.notify();
    signal.close();
    QCOMPARE(calls, 0);
}

void TestSignal::streamQueuesValuesPublishedDuringDelivery()
{
    KeldStream<int> stream;
    QList<int> seen;
    int depth = 0;
    const auto listener = stream.subscribe([&](const int &value) {
        // A depth other than 0 on entry would mean that publish had called the listener from
        // within itself.
        QCOMPARE(depth, 0);
        ++depth;
        seen.append(value);
        if (value == 1) {
            // Unlike notifications of a signal, values are not merged: 2 and 3 wait until the
            // listener is done with 1 and then arrive in order.
            stream.publish(2);
            stream.publish(3);
        }
        --depth;
    });
    stream.publish(1);
    QCOMPARE(seen, (QList<int>{1, 2, 3}));
}

void TestSignal::streamListenerMayCloseTheStream()
{
    auto stream = std::make_unique<KeldStream<QString>>();
    QStringList seen;
    auto a = stream->subscribe([&](const QString &value) {
        seen.append(value);
        // Queues a value and then destroys the stream, so neither the queued value nor the turn of
        // the second listener for "first" may still be delivered.
        stream->publish(QStringLiteral("queued"));
        stream.reset();
    });
    auto b = stream->subscribe([&](const QString &value) { seen.append(value + "-b"); });
    stream->publish(QStringLiteral("first"));
    QCOMPARE(seen, QStringList{QStringLiteral("first")});
}

QTEST_GUILESS_MAIN(TestSignal)
#include "tst_signal.moc"
