#pragma once

#include "service-client/async.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace audio {

// Plays one voiced line at a time; the latest request wins. Requests that arrive while a line is
// being stopped or started collapse into the newest, and "none" leaves silence. Owned through
// std::shared_ptr: the running pump holds a strong reference until it ends.
class SpeechQueue final : public std::enable_shared_from_this<SpeechQueue>
{
    struct Private
    {
    };

public:
    // Stops the line now playing.
    using Stop = std::function<QCoro::Task<>()>;
    // Starts a line; ends once playback has started (not when the line ends).
    using Play = std::function<QCoro::Task<>(QUrl)>;

    static std::shared_ptr<SpeechQueue> create(Stop stop, Play play);
    SpeechQueue(Private, Stop stop, Play play);

    // Requests a line, none meaning silence. Ends when the pump that takes the request ends
    // (at once when the queue is closed).
    QCoro::Task<> select(std::optional<QUrl> uri);
    // Ignores every later request, stops the voice (its failure ignored) and waits for the pump.
    QCoro::Task<> close();

    bool pumping() const noexcept { return m_pumping; }
    bool closed() const noexcept { return m_closed; }
    quint64 requested() const noexcept { return m_requested; }
    quint64 handled() const noexcept { return m_handled; }

private:
    QCoro::Task<> pump();

    Stop m_stop;
    Play m_play;
    std::optional<QUrl> m_pendingUri;
    quint64 m_requested = 0;
    quint64 m_handled = 0;
    bool m_pumping = false;
    bool m_closed = false;
    keld_client::SharedTask<void> m_pump;
};

} // namespace audio
