#pragma once

#include "app/core/input.h"
#include "platform/pad_source.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GameController;

namespace shell {

// Haptic feedback of the device the game runs on; a desktop has none.
class Haptics
{
public:
    virtual ~Haptics() = default;
    virtual void selectionClick() = 0;
    virtual void mediumImpact() = 0;
};

struct ControlsTiming
{
    // How long the cancel key of a capture is held to cancel it.
    std::chrono::milliseconds cancelHold{550};
};

// The feedback pulses, by strength: how long the pads rumble and the motors' intensities per unit
// of the player's rumble strength.
struct Pulse
{
    std::chrono::milliseconds duration;
    double low;
    double high;
};
inline constexpr Pulse lightPulse{std::chrono::milliseconds(45), 0.12, 0.12};
inline constexpr Pulse strongPulse{std::chrono::milliseconds(140), 0.35, 0.12};
inline constexpr double defaultDeadzone = 0.25;

// The input hub: turns keys, pad buttons and the left stick into the six actions, runs the
// remapping captures, keeps the connected pads and sends the feedback pulses. The root window
// owns it and disposes it before the controller, which it reads for the feedback settings and
// writes the bindings and the dead zone through. The pad source and haptics are its own; pad
// handles are closed by the hub. Everything runs on the UI thread.
class ControlsHub final : public Controls
{
    Q_OBJECT

public:
    // The bindings and the dead zone start as stored; a pad source of none runs without pads.
    ControlsHub(std::weak_ptr<GameController> controller, std::shared_ptr<platform::PadSource> pads,
                std::unique_ptr<Haptics> haptics = {}, ControlsTiming timing = {});
    ~ControlsHub() override;

    void setOnAction(std::function<void(QString)> onAction) override;
    void setOnNotice(std::function<void(QString)> onNotice) override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> refreshConnections() override;
    void dispose() override;
    bool key(QKeyEvent *event) override;
    void observeKeyboard(QKeyEvent *event) override;
    void clearKeyboardEvidence() override;
    QCoro::Task<> vibration(bool strong) override;

    bool keyboardSeen() const override { return m_keyboardSeen; }
    bool hasGamepad() const override { return !m_pads.empty(); }
    const input::InputBindings &bindings() const override { return m_bindings; }
    double deadzone() const override { return m_deadzone; }
    std::optional<input::Capture> capturing() const override { return m_capture; }
    void beginCapture(input::Device device, input::Action action) override;
    void capture(const QString &label) override;
    void cancelCapture() override;
    void setDeadzone(double value) override;
    void reset() override;

    // One normalised pad input (the pad source's events come here).
    void padEvent(const platform::PadEvent &event);
    // The pad button path: a button going down or up.
    void gamepadButton(const QString &pad, const QString &button, double value);
    // The ids of the connected pads, in the order they came.
    QStringList gamepads() const;
    const input::InputEdges &edges() const noexcept { return m_edges; }
    bool disposed() const noexcept { return m_disposed; }
    // Who holds the cancel key of the capture: "keyboard" or "pad:<id>"; none when no one does.
    std::optional<QString> cancelHoldSource() const { return m_holdSource; }

private:
    void save();
    void notify();
    void act(input::Action action);
    void startHold(const QString &source);
    void releaseHold(const QString &source, const QString &label);
    void clearHold();
    void connection(const QString &pad, bool connected);
    // Takes a listing: new pads join, handles of known ones are closed at once.
    void adopt(std::vector<std::unique_ptr<platform::Pad>> listed);
    std::unique_ptr<platform::Pad> take(const QString &pad);
    static void stopQuietly(platform::Pad &pad);

    std::weak_ptr<GameController> m_controller;
    std::shared_ptr<platform::PadSource> m_source;
    std::unique_ptr<Haptics> m_haptics;
    ControlsTiming m_timing;
    input::InputBindings m_bindings;
    input::InputEdges m_edges;
    double m_deadzone = defaultDeadzone;
    std::optional<input::Capture> m_capture;
    QTimer m_holdTimer;
    std::optional<QString> m_holdSource;
    std::vector<std::unique_ptr<platform::Pad>> m_pads;
    bool m_subscribed = false;
    bool m_disposed = false;
    bool m_keyboardSeen = false;
    std::function<void(QString)> m_onAction;
    std::function<void(QString)> m_onNotice;
};

// The root window's input hub: the pads through SDL, no haptics.
std::unique_ptr<Controls> makeControls(const std::shared_ptr<GameController> &controller);

} // namespace shell
