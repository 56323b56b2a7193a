#pragma once

#include "platform/pad_source.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace platform {

// The pads through SDL's game-controller layer. SDL's event queue is polled from a timer on the
// UI thread while someone is subscribed; SDL owns no window, so pad events are taken also while
// the game's window is not focused, and SDL installs no signal handlers of its own (the program
// has its own). Pad ids are SDL's joystick instance ids, which are never reused while SDL runs.
// One source at a time: two would take each other's events from SDL's one queue.
class SdlPadSource final : public PadSource
{
public:
    // Starts SDL's game-controller layer; a failure shows as PadError at the first listing.
    explicit SdlPadSource(std::chrono::milliseconds pollInterval = std::chrono::milliseconds(8));
    ~SdlPadSource() override;
    SdlPadSource(const SdlPadSource &) = delete;
    SdlPadSource &operator=(const SdlPadSource &) = delete;

    std::vector<std::unique_ptr<Pad>> connected() override;
    void subscribe(std::function<void(const PadEvent &)> onEvent,
                   std::function<void(const QString &pad, bool connected)> onConnection) override;
    void unsubscribe() override;

    // Takes SDL's pending events now (the timer does it on its own).
    void poll();

private:
    // SDL's game-controller layer, shared with the pad handles so that it stops after the last.
    std::shared_ptr<void> m_session;
    bool m_started = false;
    QString m_failure;
    QTimer m_timer;
    std::function<void(const PadEvent &)> m_onEvent;
    std::function<void(const QString &, bool)> m_onConnection;
};

} // namespace platform
