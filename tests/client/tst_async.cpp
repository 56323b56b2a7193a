/*
 * Exercises shared tasks, cancel tokens, bounded waits, sleeps and captured outcomes with real
 * short delays on the Qt event loop. Checks that must await are written as pairs, a Qt slot that
 * passes a private coroutine to CO_RUN; the others are plain slots. The helper coroutines supply a
 * late value, a late failure, a failure before the first suspension, and an awaiter that logs when
 * it resumes. Expected failures are collected with failureOf and compared by code, so a throw does
 * not end the check.
 */
#include "service-client/async.h"
#include "service-client/errors.h"

#include "tests/support/coro_test.h"

#include <QTest>

#include <QCoroTimer>

using namespace keld_client;
using namespace std::chrono_literals;

namespace {

// The counter rises before the sleep, so it tells how often the body was started, not how often it
// finished. The pointer is not used after the suspension.
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, int *runs)
{
    ++*runs;
    co_await sleepFor(delay);
    co_return value;
}

// The code is taken by value because it is read after the sleep; a reference could dangle by then.
QCoro::Task<int> failureAfter(std::chrono::milliseconds delay, QString code)
{
    co_await sleepFor(delay);
    throw KeldException(code, 0);
}

QCoro::Task<int> immediateFailure()
{
    throw KeldException(QStringLiteral("at_once"), 0);
    // Unreachable, but it makes this function a coroutine. Without it the throw would reach the
    // caller directly instead of being stored in the returned task.
    co_return 0;
}

// The name is logged after the await, so the log shows the order of resumption. The task and name
// are copies held in the coroutine frame; the log is a plain pointer and must outlive the awaiter.
QCoro::Task<int> awaitShared(SharedTask<int> task, QStringList *log, QString name)
{
    const int value = co_await task;
    log->append(name);
    co_return value;
}

} // namespace

// The async toolkit: joined tasks, completion order, cancel tokens, time limits, sleeps.
class TestAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterCallersJoinTheRunningTask() { CO_RUN(doLaterCallersJoinTheRunningTask()); }
    void everyAwaiterReceivesTheException() { CO_RUN(doEveryAwaiterReceivesTheException()); }
    void completionResumesAwaitersOnlyFromTheEventLoop();
    void onlyTheFirstCompletionCounts();
    void awaitingAFinishedTaskDoesNotSuspend() { CO_RUN(doAwaitingAFinishedTaskDoesNotSuspend()); }
    void slotIsRegisteredBeforeTheBodyRuns() { CO_RUN(doSlotIsRegisteredBeforeTheBodyRuns()); }
    void synchronousFailureIsStored() { CO_RUN(doSynchronousFailureIsStored()); }
    void withTimeoutPassesTheResultInTime() { CO_RUN(doWithTimeoutPassesTheResultInTime()); }
    void withTimeoutFailsWithAPlatformTimeout()
    {
        CO_RUN(doWithTimeoutFailsWithAPlatformTimeout());
    }
    void withTimeoutUsesTheGivenFailure() { CO_RUN(doWithTimeoutUsesTheGivenFailure()); }
    void cancelRunsCallbacksOnceInOrder();
    void cancelSkipsCallbacksRemovedDuringCancel();
    void subscriptionAfterCancelRunsAtOnce();
    void sleepEndsEarlyWhenCancelled() { CO_RUN(doSleepEndsEarlyWhenCancelled()); }
    void sleepRunsItsWholeDuration() { CO_RUN(doSleepRunsItsWholeDuration()); }
    void voidTasksJoinToo() { CO_RUN(doVoidTasksJoinToo()); }
    void capturedHoldsTheValueOrTheFailure() { CO_RUN(doCapturedHoldsTheValueOrTheFailure()); }

private:
    QCoro::Task<> doLaterCallersJoinTheRunningTask();
    QCoro::Task<> doEveryAwaiterReceivesTheException();
    QCoro::Task<> doAwaitingAFinishedTaskDoesNotSuspend();
    QCoro::Task<> doSlotIsRegisteredBeforeTheBodyRuns();
    QCoro::Task<> doSynchronousFailureIsStored();
    QCoro::Task<> doWithTimeoutPassesTheResultInTime();
    QCoro::Task<> doWithTimeoutFailsWithAPlatformTimeout();
    QCoro::Task<> doWithTimeoutUsesTheGivenFailure();
    QCoro::Task<> doSleepEndsEarlyWhenCancelled();
    QCoro::Task<> doSleepRunsItsWholeDuration();
    QCoro::Task<> doVoidTasksJoinToo();
    QCoro::Task<> doCapturedHoldsTheValueOrTheFailure();
};

QCoro::Task<> TestAsync::doLaterCallersJoinTheRunningTask()
{
    int runs = 0;
    // The body runs up to its sleep as soon as it is called, so the counter is already 1 before
    // anyone awaits the shared task.
    const auto shared = SharedTask<int>::start(valueAfter(20ms, 7, &runs));
    QStringList log;
    auto first = awaitShared(shared, &log, QStringLiteral("first"));
    auto second = awaitShared(shared, &log, QStringLiteral("second"));
    // Both awaiters are already suspended on the shared task, so the order of these two awaits
    // does not influence the log.
    CO_COMPARE(co_await first, 7);
    CO_COMPARE(co_await second, 7);
    // The task has finished by now: a late await gets the kept value 7 and does not start the body
    // again.
    CO_COMPARE(co_await shared, 7);
    CO_COMPARE(runs, 1);
    // Awaiters resume in the order they began to wait.
    CO_COMPARE(log, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

QCoro::Task<> TestAsync::doEveryAwaiterReceivesTheException()
{
    const auto shared = SharedTask<int>::start(failureAfter(10ms, QStringLiteral("boom")));
    const auto first = co_await vorn_test::failureOf(shared.task());
    // This await begins after the failure was delivered once, so the exception has to stay stored
    // in the task rather than be handed over to the first awaiter.
    const auto second = co_await vorn_test::failureOf(shared.task());
    CO_VERIFY(hasCode(first, QStringLiteral("boom")));
    CO_VERIFY(hasCode(second, QStringLiteral("boom")));
    CO_VERIFY(shared.isFailed());
}

// A plain slot, so that nothing returns to the event loop between the completion and the first
// look at the log. If complete() resumed awaiters inside the call, "awaiter" would come before
// "completer continues".
void TestAsync::completionResumesAwaitersOnlyFromTheEventLoop()
{
    SharedTask<int> shared;
    QStringList log;
    auto waiting = awaitShared(shared, &log, QStringLiteral("awaiter"));
    shared.complete(3);
    log.append(QStringLiteral("completer continues"));
    QCOMPARE(log, QStringList{QStringLiteral("completer continues")});
    // This macro processes events while it waits, which gives the suspended awaiter its chance to
    // resume.
    QTRY_COMPARE(log.size(), 2);
    QCOMPARE(log.last(), QStringLiteral("awaiter"));
    QVERIFY(waiting.isReady());
}

// The boolean result says whether the call settled the task. After complete(1), both complete(2)
// and fail() return false and the value stays 1; a task that failed first likewise refuses a later
// value.
void TestAsync::onlyTheFirstCompletionCounts()
{
    SharedTask<int> shared;
    QVERIFY(shared.complete(1));
    QVERIFY(!shared.complete(2));
    QVERIFY(!shared.fail(KeldException(QStringLiteral("late"))));
    QCOMPARE(*shared.value(), 1);
    SharedTask<int> failed;
    QVERIFY(failed.fail(KeldException(QStringLiteral("first"))));
    QVERIFY(!failed.complete(5));
    QVERIFY(hasCode(failed.error(), QStringLiteral("first")));
    QVERIFY(failed.value() == nullptr);
}

QCoro::Task<> TestAsync::doAwaitingAFinishedTaskDoesNotSuspend()
{
    SharedTask<int> shared;
    shared.complete(9);
    QStringList log;
    auto task = awaitShared(shared, &log, QStringLiteral("done"));
    // Already complete: the awaiter ran through synchronously.
    CO_COMPARE(log, QStringList{QStringLiteral("done")});
    CO_COMPARE(co_await task, 9);
}

QCoro::Task<> TestAsync::doSlotIsRegisteredBeforeTheBodyRuns()
{
    std::optional<SharedTask<int>> slot;
    bool joinedFromInside = false;
    SharedTask<int> running;
    // Copies of a shared task refer to one state: driving running below also completes the copy in
    // the slot.
    slot = running;
    // The pointers are parameters because a coroutine keeps its parameters in its own frame,
    // whereas captures stay in the lambda object.
    auto body = [](std::optional<SharedTask<int>> *slot, bool *joined) -> QCoro::Task<int> {
        // The body's first line can already find the slot (as a listener notified here would).
        *joined = slot->has_value();
        co_await sleepFor(1ms);
        co_return 5;
    };
    // The body starts while this argument is evaluated, so the slot must be filled before this
    // line; otherwise the body would find it empty.
    running.drive(body(&slot, &joinedFromInside));
    CO_VERIFY(joinedFromInside);
    CO_COMPARE(co_await *slot, 5);
}

QCoro::Task<> TestAsync::doSynchronousFailureIsStored()
{
    const auto shared = SharedTask<int>::start(immediateFailure());
    // No event has been processed since the start, so the failure must already be stored when
    // start() returns.
    CO_VERIFY(shared.isFailed());
    const auto failure = co_await vorn_test::failureOf(shared.task());
    CO_VERIFY(hasCode(failure, QStringLiteral("at_once")));
}

QCoro::Task<> TestAsync::doWithTimeoutPassesTheResultInTime()
{
    int runs = 0;
    // The limit is 400 times the delay, which leaves a slow machine ample room before the timeout
    // could win.
    CO_COMPARE(co_await withTimeout(valueAfter(5ms, 11, &runs), 2s), 11);
}

QCoro::Task<> TestAsync::doWithTimeoutFailsWithAPlatformTimeout()
{
    // The slow task outlives the bounded wait; it is stopped through its own token at the end.
    CancelToken stop;
    auto slowBody = [](CancelToken stop) -> QCoro::Task<int> {
        // The result of the sleep is ignored, so cancelling the token makes the body go on and
        // return 1 instead of failing.
        co_await sleepFor(10s, stop);
        co_return 1;
    };
    const auto slow = SharedTask<int>::start(slowBody(stop));
    const auto failure = co_await vorn_test::failureOf(withTimeout(slow, 20ms));
    CO_VERIFY(!slow.isDone());
    // Ends the ten-second sleep early; without it the next await would last for the remaining
    // time.
    stop.cancel();
    CO_COMPARE(co_await slow, 1);
    CO_VERIFY(failure);
    bool platformTimeout = false;
    // An exception pointer does not reveal its type, so it is thrown again and caught by type. Any
    // other type leaves the flag false.
    try {
        std::rethrow_exception(failure.error);
    } catch (const PlatformTimeout &) {
        platformTimeout = true;
    } catch (...) {
    }
    CO_VERIFY(platformTimeout);
    CO_VERIFY(isTransient(failure));
}

QCoro::Task<> TestAsync::doWithTimeoutUsesTheGivenFailure()
{
    // Nothing completes this task, so only the 10 ms limit can end the wait.
    SharedTask<int> never;
    // The factory supplies the exception that replaces the default platform timeout.
    const auto failure = co_await vorn_test::failureOf(withTimeout(never, 10ms, [] {
        return std::make_exception_ptr(KeldException(QStringLiteral("timeout")));
    }));
    CO_VERIFY(hasCode(failure, QStringLiteral("timeout")));
    // The bounded wait leaves the task itself alone.
    CO_VERIFY(!never.isDone());
}

void TestAsync::cancelRunsCallbacksOnceInOrder()
{
    CancelToken token;
    QStringList log;
    // The subscriptions are held in named variables because a callback is removed when its
    // subscription is destroyed.
    const auto a = token.onCancel([&] { log.append(QStringLiteral("a")); });
    const auto b = token.onCancel([&] { log.append(QStringLiteral("b")); });
    QVERIFY(!token.isCancelled());
    // The copy shares the state of the original: cancelling it cancels the token too, and the
    // second cancel() must not run the callbacks again.
    CancelToken copy = token;
    copy.cancel();
    token.cancel();
    QVERIFY(token.isCancelled());
    QCOMPARE(log, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(token.whenCancelled().isDone());
}

void TestAsync::cancelSkipsCallbacksRemovedDuringCancel()
{
    CancelToken token;
    QStringList log;
    // Declared ahead of the first callback, which captures it by reference, and filled only
    // afterwards. Callbacks run in order of subscription, so the first one can still remove the
    // second.
    CancelToken::Subscription second;
    const auto first = token.onCancel([&] {
        log.append(QStringLiteral("first"));
        second.reset();
    });
    second = token.onCancel([&] { log.append(QStringLiteral("second")); });
    {
        // This subscription ends with its block, before the cancel, so its callback must stay
        // silent.
        const auto dropped = token.onCancel([&] { log.append(QStringLiteral("dropped")); });
    }
    token.cancel();
    QCOMPARE(log, QStringList{QStringLiteral("first")});
}

void TestAsync::subscriptionAfterCancelRunsAtOnce()
{
    CancelToken token;
    token.cancel();
    bool ran = false;
    // The token is already cancelled, so the callback runs inside this call and not on a later
    // event.
    const auto subscription = token.onCancel([&] { ran = true; });
    QVERIFY(ran);
}

QCoro::Task<> TestAsync::doSleepEndsEarlyWhenCancelled()
{
    CancelToken token;
    QTimer::singleShot(10ms, [token]() mutable { token.cancel(); });
    QElapsedTimer clock;
    clock.start();
    // The sleep reports false when the token ended it and true when the full time passed.
    CO_COMPARE(co_await sleepFor(5s, token), false);
    // The cancel comes after about 10 ms; the bound of two seconds tolerates a slow machine and is
    // still well below the five-second sleep.
    CO_VERIFY(clock.elapsed() < 2000);
    CO_COMPARE(co_await sleepFor(5s, token), false); // already cancelled: at once
}

QCoro::Task<> TestAsync::doSleepRunsItsWholeDuration()
{
    QElapsedTimer clock;
    clock.start();
    CO_COMPARE(co_await sleepFor(30ms), true);
    // The bound leaves one millisecond of slack below the requested 30.
    CO_VERIFY(clock.elapsed() >= 29);
}

QCoro::Task<> TestAsync::doVoidTasksJoinToo()
{
    auto body = []() -> QCoro::Task<> { co_await sleepFor(5ms); };
    const auto shared = SharedTask<void>::start(body());
    co_await shared;
    // Awaiting a finished task without a value has to return as well, just as it does for a task
    // with one.
    co_await shared;
    CO_VERIFY(shared.isDone());
    CO_VERIFY(!shared.isFailed());
}

QCoro::Task<> TestAsync::doCapturedHoldsTheValueOrTheFailure()
{
    int runs = 0;
    const Captured<int> value = co_await captured(valueAfter(5ms, 7, &runs));
    CO_COMPARE(runs, 1);
    CO_COMPARE(value.value, std::optional<int>(7));
    CO_VERIFY(!value.failure);

    // A failure after a suspension and one before the first: kept, not thrown.
    const Captured<int> later = co_await captured(failureAfter(5ms, QStringLiteral("later")));
    CO_VERIFY(!later.value);
    // The fallback has an empty code, so a failure of another type shows up as a failed comparison
    // instead of an access to an empty optional.
    CO_COMPARE(keldException(later.failure).value_or(KeldException(QString())).code,
               QStringLiteral("later"));
    const Captured<int> atOnce = co_await captured(immediateFailure());
    CO_VERIFY(!atOnce.value);
    CO_COMPARE(keldException(atOnce.failure).value_or(KeldException(QString())).code,
               QStringLiteral("at_once"));

    // A void step, plain or shared.
    auto finishes = []() -> QCoro::Task<> { co_await sleepFor(5ms); };
    auto fails = []() -> QCoro::Task<> {
        co_await sleepFor(5ms);
        throw KeldException(QStringLiteral("void_failed"), 0);
    };
    const Captured<void> done = co_await captured(finishes());
    // A void step has no result to keep, so value acts as a flag here: true on success, false
    // after a failure.
    CO_VERIFY(done.value && !done.failure);
    const Captured<void> voidFailure = co_await captured(fails());
    CO_VERIFY(!voidFailure.value);
    CO_COMPARE(keldException(voidFailure.failure).value_or(KeldException(QString())).code,
               QStringLiteral("void_failed"));
    // captured() also takes a shared task directly, with no need to unwrap it through task().
    const Captured<void> shared = co_await captured(SharedTask<void>::start(fails()));
    CO_COMPARE(keldException(shared.failure).value_or(KeldException(QString())).code,
               QStringLiteral("void_failed"));
}

// Provides a core application, and so the event loop that sleeps and timeouts need, without a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
