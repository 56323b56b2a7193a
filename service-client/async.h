#pragma once

#include "service-client/errors.h"

#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The client's small async toolkit on top of QCoro 0.8, whose Task has one awaiter, moves its
// result out and cannot be cancelled.
//
// Re-entrancy: completing a SharedTask (complete, fail, or the end of the task it drives) never
// runs an awaiter's code inside the completer's call. The completer only stores the outcome and
// posts one queued call; the awaiters resume from the event loop in a later turn, in the order
// they began to wait. So whoever completes a task may keep using its own state afterwards, and
// an awaiter always finds the completer's step finished. A coroutine that awaits a task which is
// already complete continues at once without suspending.
//
// All of it lives on the thread of the QCoreApplication (the one UI thread); it needs a running
// event loop to make progress.

namespace keld_client {

namespace detail {

// Resumes the handles, in order, from a queued call on the application's event loop.
void resumeLater(std::vector<std::coroutine_handle<>> handles);

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<typename T>
struct SharedState
{
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    // Internal completion hooks (composition of tasks, timers); run synchronously by the
    // completer after the outcome is stored. They must only complete other tasks.
    std::vector<std::function<void()>> hooks;

    bool finish()
    {
        done = true;
        auto handles = std::exchange(waiters, {});
        auto callbacks = std::exchange(hooks, {});
        for (auto &callback : callbacks) {
            callback();
        }
        if (!handles.empty()) {
            resumeLater(std::move(handles));
        }
        return true;
    }
};

} // namespace detail

// A pending result that any number of callers may await; each receives a copy of the value, or
// the stored exception rethrown. It is a handle: copies share one state. Used as a single-flight
// slot ("return the running one") and as an exactly-once completer (only the first complete/fail
// counts).
//
// A QCoro coroutine starts eagerly and runs until its first suspension before its Task is
// returned. When later callers must be able to join from the very first line of the body (a
// listener notified inside the body may call in again), register the slot before starting it:
//
//     SharedTask<KeldAccount> refresh;      // pending
//     m_accountRefresh = refresh;           // joiners find it from here on
//     refresh.drive(doRefresh(generation)); // the body starts now
template<typename T>
class SharedTask final
{
public:
    using Value = detail::Stored<T>;

    SharedTask()
        : m_state(std::make_shared<detail::SharedState<T>>())
    {}

    // A task that follows the given one; the body is already running.
    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.drive(std::move(task));
        return shared;
    }

    // Completes this task with the outcome of task (ignored when this one already ended).
    void drive(QCoro::Task<T> task) { runInto(std::move(task), m_state); }

    // Ends the task once; later calls return false and change nothing.
    template<typename U = Value>
    bool complete(U &&value = {})
    {
        if (m_state->done) {
            return false;
        }
        m_state->value.emplace(std::forward<U>(value));
        return m_state->finish();
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->done) {
            return false;
        }
        m_state->error = error ? std::move(error)
                               : std::make_exception_ptr(KeldException(QStringLiteral("failed")));
        return m_state->finish();
    }

    template<typename E>
    bool fail(E error)
    {
        return fail(std::make_exception_ptr(std::move(error)));
    }

    bool isDone() const noexcept { return m_state->done; }
    bool isFailed() const noexcept { return m_state->done && m_state->error; }
    std::exception_ptr error() const noexcept { return m_state->error; }
    // The value when the task succeeded, else nullptr.
    const Value *value() const noexcept
    {
        return m_state->done && m_state->value ? &*m_state->value : nullptr;
    }

    // Same underlying task ("is the running refresh still this one").
    friend bool operator==(const SharedTask &a, const SharedTask &b) noexcept
    {
        return a.m_state == b.m_state;
    }

    // A QCoro task awaiting this one, for QCoro::connect and other Task-only APIs.
    QCoro::Task<T> task() const
    {
        SharedTask self = *this;
        if constexpr (std::is_void_v<T>) {
            co_await self;
        } else {
            co_return co_await self;
        }
    }

    // Completes target with this task's outcome as soon as this one ends.
    template<typename U>
    void forwardTo(SharedTask<U> target) const
    {
        std::weak_ptr<detail::SharedState<T>> weakSource = m_state;
        whenDone([weakSource, target]() mutable {
            auto source = weakSource.lock();
            if (!source) {
                return;
            }
            if (source->error) {
                target.fail(source->error);
            } else if constexpr (std::is_void_v<U>) {
                target.complete();
            } else {
                target.complete(*source->value);
            }
        });
    }

    // Internal hook, run synchronously when the task ends (at once when it already has). It
    // must not run awaiter code; use it only to complete other tasks or stop timers.
    void whenDone(std::function<void()> hook) const
    {
        if (m_state->done) {
            hook();
        } else {
            m_state->hooks.push_back(std::move(hook));
        }
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<detail::SharedState<T>> state)
            : m_state(std::move(state))
        {}
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> waiting) { m_state->waiters.push_back(waiting); }
        T await_resume() const
        {
            if (m_state->error) {
                std::rethrow_exception(m_state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *m_state->value;
            }
        }

    private:
        // Keeps the outcome alive for as long as a coroutine waits on it.
        std::shared_ptr<detail::SharedState<T>> m_state;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(m_state); }

private:
    static QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<detail::SharedState<T>> state)
    {
        SharedTask target(std::move(state));
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                target.complete();
            } else {
                target.complete(co_await task);
            }
        } catch (...) {
            target.fail(std::current_exception());
        }
    }

    explicit SharedTask(std::shared_ptr<detail::SharedState<T>> state)
        : m_state(std::move(state))
    {}

    std::shared_ptr<detail::SharedState<T>> m_state;
};

// A one-shot cancel signal handed down to waits and exchanges. Cancelling runs the registered
// callbacks synchronously, in registration order; a callback registered after the cancel runs at
// once. Callbacks must be short (fail an exchange, complete a task); awaiters of those tasks
// resume later as described above. Copies share one token.
class CancelToken final
{
    struct State;

public:
    CancelToken();

    // Cancels once; later calls do nothing.
    void cancel();
    bool isCancelled() const noexcept;

    // Removes its callback when destroyed or reset; movable, not copyable.
    class Subscription final
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription();
        void reset();

    private:
        friend class CancelToken;
        Subscription(std::weak_ptr<State> token, quint64 id);
        std::weak_ptr<State> m_token;
        quint64 m_id = 0;
    };

    [[nodiscard]] Subscription onCancel(std::function<void()> callback) const;

    // A task that ends (with no value) when the token is cancelled.
    SharedTask<void> whenCancelled() const;

private:
    std::shared_ptr<State> m_state;
};

// Default failure of withTimeout: the platform's time-out, not a service "timeout" code.
inline std::exception_ptr platformTimeout()
{
    return std::make_exception_ptr(PlatformTimeout());
}

// Awaits task for at most limit; then fails with onTimeout() (PlatformTimeout by default). The
// task itself keeps running when the time runs out (QCoro 0.8 cannot stop a coroutine): stop it
// with a CancelToken or a generation of its own.
template<typename T>
QCoro::Task<T> withTimeout(SharedTask<T> task, std::chrono::milliseconds limit,
                           std::function<std::exception_ptr()> onTimeout = platformTimeout)
{
    SharedTask<T> bounded;
    task.forwardTo(bounded);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a limit never runs out before its time
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [bounded, onTimeout]() mutable { bounded.fail(onTimeout()); });
    timer.start(limit);
    if constexpr (std::is_void_v<T>) {
        co_await bounded;
    } else {
        co_return co_await bounded;
    }
}

template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit,
                           std::function<std::exception_ptr()> onTimeout = platformTimeout)
{
    auto shared = SharedTask<T>::start(std::move(task));
    if constexpr (std::is_void_v<T>) {
        co_await withTimeout(shared, limit, std::move(onTimeout));
    } else {
        co_return co_await withTimeout(shared, limit, std::move(onTimeout));
    }
}

// Sleeps on the event loop. Returns true when the whole duration passed, false when cancel
// ended the wait early (at once when it was cancelled already).
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken cancel = {});

// The outcome of one awaited step, kept rather than thrown: the step's value (an empty value for
// a void step) or the exception it ended with. For the shape "try a step, remember the failure,
// then decide": the caller can tidy up, log or await more before it rethrows or goes on.
template<typename T>
struct Captured
{
    std::optional<detail::Stored<T>> value; // set when the step succeeded
    std::exception_ptr failure;             // set when it failed
};

namespace detail {

template<typename T, typename Step>
QCoro::Task<Captured<T>> capture(Step step)
{
    Captured<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            outcome.value.emplace();
        } else {
            outcome.value.emplace(co_await std::move(step));
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace detail

// Awaits step and captures its outcome; awaiting the result never throws:
//
//     auto reply = co_await captured(facade->post(path, body));
//     if (reply.failure) { ...; std::rethrow_exception(reply.failure); }
//     use(*reply.value);
template<typename T>
QCoro::Task<Captured<T>> captured(QCoro::Task<T> step)
{
    return detail::capture<T>(std::move(step));
}

template<typename T>
QCoro::Task<Captured<T>> captured(SharedTask<T> step)
{
    return detail::capture<T>(std::move(step));
}

} // namespace keld_client
