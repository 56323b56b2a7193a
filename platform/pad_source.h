#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform {

// The gamepad library failed (it could not start, list the pads or rumble one).
class PadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One connected pad, opened for this handle: destroying the handle closes it. A pad may be
// opened by several handles at once (a listing made while a handle is held); each closes its
// own.
class Pad
{
public:
    virtual ~Pad() = default;
    // The pad's id for as long as it stays connected; it holds no colon.
    virtual QString id() const = 0;
    virtual bool canRumble() = 0;
    // Low and high are the two motors' intensities, 0 to 1. Throws PadError.
    virtual void rumble(std::chrono::milliseconds duration, double low, double high) = 0;
    // Throws PadError.
    virtual void stopRumble() = 0;
};

// One normalised input of a pad: a button ("a", "b", "x", "y", "back", "guide", "start",
// "leftStick", "rightStick", "leftShoulder", "rightShoulder", "dpadUp", "dpadDown", "dpadLeft",
// "dpadRight", "misc1", "paddle1" to "paddle4", "touchpad") held at 1 and released at 0, or an
// axis ("leftX", "leftY", "rightX", "rightY", "leftTrigger", "rightTrigger") from -1 to 1, with a
// positive "leftY" and "rightY" pointing up. Button names are stored in the player's bindings,
// so they never change.
struct PadEvent
{
    enum class Kind { Button, Axis };
    QString pad;
    Kind kind = Kind::Button;
    QString name;
    double value = 0;
};

// The gamepad library: the connected pads and the stream of their inputs and connections.
// Everything runs on the UI thread; callbacks are made from the event loop, never from inside a
// call of this interface.
class PadSource
{
public:
    virtual ~PadSource() = default;
    // A handle for every pad connected now. Throws PadError.
    virtual std::vector<std::unique_ptr<Pad>> connected() = 0;
    // Starts handing over inputs and connection changes (pad id, connected or not) until
    // unsubscribe or the source's end.
    virtual void
    subscribe(std::function<void(const PadEvent &)> onEvent,
              std::function<void(const QString &pad, bool connected)> onConnection) = 0;
    virtual void unsubscribe() = 0;
};

} // namespace platform
