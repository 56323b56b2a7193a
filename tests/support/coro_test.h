#pragma once

// Coroutine test helpers: QVERIFY/QCOMPARE expand to `return;`, which a coroutine cannot use.

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>

// co_return variants of QVERIFY/QCOMPARE/QFAIL for coroutine test bodies.
#define CO_VERIFY(statement)                                                                       \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__))     \
            co_return;                                                                             \
    } while (false)

#define CO_VERIFY2(statement, description)                                                         \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, (description), __FILE__,     \
                            __LINE__))                                                             \
            co_return;                                                                             \
    } while (false)

#define CO_COMPARE(actual, expected)                                                               \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            co_return;                                                                             \
    } while (false)

#define CO_FAIL(message)                                                                           \
    do {                                                                                           \
        QTest::qFail(message, __FILE__, __LINE__);                                                 \
        co_return;                                                                                 \
    } while (false)

namespace vorn_test {

namespace detail {

struct RunState
{
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;
};

inline QCoro::Task<> runGuarded(QCoro::Task<> body, std::shared_ptr<RunState> state)
{
    try {
        co_await body;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    state->loop.quit();
}

} // namespace detail

// Drives a coroutine test body on a nested event loop until it ends or the deadline passes.
// Returns false (after recording a test failure) when the body raised. A body still running at
// the deadline stops the program: it cannot be cancelled, and resuming later it would run over
// the fixture of a finished test and hide this failure behind a crash or a wrong result in
// another test. Tests only: this runs a nested loop.
inline bool runCoroutine(QCoro::Task<> body,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10),
                         const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    auto state = std::make_shared<detail::RunState>();
    detail::runGuarded(std::move(body), state);
    if (!state->finished) {
        QTimer timer;
        timer.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&timer, &QTimer::timeout, &state->loop, [&]() {
            timedOut = true;
            state->loop.quit();
        });
        timer.start(deadline);
        state->loop.exec();
        if (timedOut && !state->finished) {
            QTest::qFail("coroutine test did not finish before its deadline", file, line);
            qFatal("%s:%d: coroutine test did not finish before its deadline", file, line);
        }
    }
    if (state->error) {
        QByteArray text = "coroutine test raised an unexpected exception";
        try {
            std::rethrow_exception(state->error);
        } catch (const std::exception &error) {
            text += QByteArray(": ") + error.what();
        } catch (...) {
        }
        QTest::qFail(text.constData(), file, line);
        return false;
    }
    return true;
}

// The failure a task ended with (empty when it succeeded). A wrapper because QCoro's Task cannot
// carry a std::exception_ptr as its value.
struct Failure
{
    std::exception_ptr error;
    explicit operator bool() const noexcept { return static_cast<bool>(error); }
    operator std::exception_ptr() const noexcept { return error; }
};

template<typename T>
QCoro::Task<Failure> failureOf(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

// The text of a failure for comparisons in tests: what() of a std::exception, "" for none.
inline QString failureText(const std::exception_ptr &error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace vorn_test

// Runs a coroutine test body; use as the whole body of a test slot:
//     void sharedTaskJoins() { CO_RUN(doSharedTaskJoins()); }
#define CO_RUN(...)                                                                                \
    do {                                                                                           \
        if (!::vorn_test::runCoroutine(__VA_ARGS__))                                               \
            return;                                                                                \
    } while (false)
