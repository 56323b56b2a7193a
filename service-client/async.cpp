/*
 * Supplies the event-loop side of the async toolkit: queued resumption of coroutines, the cancel
 * token and a sleep that can be cancelled. A cancel runs its callbacks synchronously, and these
 * complete SharedTasks whose awaiters resume through resumeLater in a later turn. Subscriptions
 * tie a callback to a scope and hold the token's state weakly, so they may outlive it.
 */
#include "service-client/async.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace keld_client {

void detail::resumeLater(std::vector<std::coroutine_handle<>> handles)
{
    QObject *loop = QCoreApplication::instance();
    Q_ASSERT_X(loop, "keld_client::SharedTask", "needs a QCoreApplication");
    QMetaObject::invokeMethod(
        loop,
        [handles = std::move(handles)]() {
            for (const auto handle : handles) {
                handle.resume();
            }
        },
        Qt::QueuedConnection);
}

struct CancelToken::State
{
    bool cancelled = false;
    // Starts at 1 because a Subscription uses id 0 for "nothing registered".
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    SharedTask<void> done;
};

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{}

void CancelToken::cancel()
{
    if (m_state->cancelled) {
        return;
    }
    // Keep the state alive even if a callback drops the last copy of this token.
    const auto state = m_state;
    // Set before the callbacks run, so a nested cancel() returns at once and a nested onCancel()
    // runs its callback directly instead of adding to the list.
    state->cancelled = true;
    // A callback may unsubscribe others or itself: run each only while it is still registered.
    while (!state->callbacks.empty()) {
        // Moved out and erased before the call, since the callback may change the list. With 1, 2
        // and 3 registered, if 1 resets the subscription of 2, then 3 runs next.
        auto [id, callback] = std::move(state->callbacks.front());
        state->callbacks.erase(state->callbacks.begin());
        callback();
    }
    state->done.complete();
}

bool CancelToken::isCancelled() const noexcept
{
    return m_state->cancelled;
}

CancelToken::Subscription CancelToken::onCancel(std::function<void()> callback) const
{
    if (m_state->cancelled) {
        callback();
        return {};
    }
    const quint64 id = m_state->nextId++;
    // The caller must hold the returned Subscription; dropping it removes the callback again.
    m_state->callbacks.emplace_back(id, std::move(callback));
    return Subscription(m_state, id);
}

SharedTask<void> CancelToken::whenCancelled() const
{
    return m_state->done;
}

CancelToken::Subscription::Subscription(std::weak_ptr<State> token, quint64 id)
    : m_token(std::move(token))
    , m_id(id)
{}

CancelToken::Subscription::Subscription(Subscription &&other) noexcept
    : m_token(std::move(other.m_token))
    , m_id(std::exchange(other.m_id, 0))
{}

CancelToken::Subscription &CancelToken::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Drops the callback held so far before taking over the other. The self-check above keeps
        // a self-move from unsubscribing.
        reset();
        m_token = std::move(other.m_token);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelToken::Subscription::~Subscription()
{
    reset();
}

void CancelToken::Subscription::reset()
{
    if (const auto state = m_token.lock(); state && m_id != 0) {
        auto &callbacks = state->callbacks;
        callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                       [this](const auto &entry) { return entry.first == m_id; }),
                        callbacks.end());
    }
    m_token.reset();
    m_id = 0;
}

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken cancel)
{
    SharedTask<bool> wake;
    // Registered before the timer starts: with a token already cancelled this completes wake at
    // once, the timer stays off and the wait returns false without suspending.
    const auto subscription = cancel.onCancel([wake]() mutable { wake.complete(false); });
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // never wake before the time asked for
    QObject::connect(&timer, &QTimer::timeout, &timer, [wake]() mutable { wake.complete(true); });
    if (!wake.isDone()) {
        timer.start(duration);
    }
    // The first completion decides the result, so a cancel after the timeout still gives true.
    // Leaving the coroutine destroys the timer and removes the cancel callback.
    co_return co_await wake;
}

} // namespace keld_client
