#include "app/shell/speech_queue.h"

#include "app/core/detached.h"
#include "service-client/errors.h"

namespace audio {

std::shared_ptr<SpeechQueue> SpeechQueue::create(Stop stop, Play play)
{
    return std::make_shared<SpeechQueue>(Private{}, std::move(stop), std::move(play));
}

SpeechQueue::SpeechQueue(Private, Stop stop, Play play)
    : m_stop(std::move(stop))
    , m_play(std::move(play))
{
    m_pump.complete();
}

QCoro::Task<> SpeechQueue::select(std::optional<QUrl> uri)
{
    if (m_closed)
        co_return;
    auto self = shared_from_this();
    m_pendingUri = std::move(uri);
    ++m_requested;
    if (!m_pumping) {
        m_pumping = true;
        // Registered before the body starts: a request made from inside it joins this pump.
        m_pump = keld_client::SharedTask<void>();
        auto running = m_pump;
        running.drive(pump());
    }
    auto running = m_pump;
    co_await running;
}

QCoro::Task<> SpeechQueue::pump()
{
    auto self = shared_from_this();
    while (!m_closed) {
        const quint64 request = m_requested;
        if (request == m_handled)
            break;
        m_handled = request;
        const std::optional<QUrl> uri = m_pendingUri;
        bool failed = false;
        try {
            co_await m_stop();
            if (!m_closed && m_requested == request && uri) {
                // Built before the co_await: g++ 12 destroys an argument made inside one twice.
                QCoro::Task<> playing = m_play(*uri);
                co_await std::move(playing);
            }
        } catch (...) {
            qCInfo(lcApp).noquote()
                << "a voiced line did not play:" << keld_client::describe(std::current_exception());
            failed = true;
        }
        if (failed) {
            try {
                co_await m_stop();
            } catch (...) {
                // The line stays stopped as far as it can; the queue goes on.
            }
        }
    }
    m_pumping = false;
}

QCoro::Task<> SpeechQueue::close()
{
    auto self = shared_from_this();
    m_closed = true;
    ++m_requested;
    try {
        co_await m_stop();
    } catch (...) {
        // Closing goes on whatever the voice does.
    }
    if (m_pumping) {
        auto running = m_pump;
        co_await running;
    }
}

} // namespace audio
