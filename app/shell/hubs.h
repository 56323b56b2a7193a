#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;

// What the root window needs of the input hub and of the audio hub. The root window creates one
// of each with the game controller, drives them from its listener, its key filter and the app's
// lifecycle, and disposes them before the controller. Asynchronous members are started through
// detached::start; none of them may raise.

// The input hub: keyboard and gamepad bindings, pads, haptic and rumble feedback.
class Controls
{
public:
    virtual ~Controls() = default;

    // The root window's action handler ("left", "right", "up", "down", "confirm", "back").
    virtual void setOnAction(std::function<void(QString)> onAction) = 0;
    // Shows the text of a localisation key in the snack bar.
    virtual void setOnNotice(std::function<void(QString)> onNotice) = 0;

    virtual QCoro::Task<> start() = 0;
    // Forgets held inputs and stops rumble.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> refreshConnections() = 0;
    virtual void dispose() = 0;

    // Every key event the window sees; true when the hub used it.
    virtual bool key(QKeyEvent *event) = 0;
    // Every key event, before anything else looks at it (also in text fields).
    virtual void observeKeyboard(QKeyEvent *event) = 0;
    virtual void clearKeyboardEvidence() = 0;

    // The action whose binding is being captured, none when no capture runs.
    virtual std::optional<QString> captureAction() const = 0;
    virtual void cancelCapture() = 0;

    // One haptic and rumble pulse, light or strong.
    virtual QCoro::Task<> vibration(bool strong) = 0;
};

// The audio hub: music, duel cues and voiced lines. Silent until unlocked by the first input.
class GameAudio
{
public:
    virtual ~GameAudio() = default;

    virtual QCoro::Task<> unlock() = 0;
    // Makes music and sounds follow the settings.
    virtual QCoro::Task<> sync() = 0;
    // Plays the duel cues the controller's state calls for.
    virtual void observe() = 0;
    virtual QCoro::Task<> cue(QString name, std::optional<QString> id = {}) = 0;
    virtual QCoro::Task<> line(QString lineId) = 0;
    virtual void stopLine() = 0;
    // The app left the foreground.
    virtual QCoro::Task<> pause() = 0;
    virtual void dispose() = 0;
};
