#pragma once

#include "app/core/input.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// What the root window needs of the input hub (Controls, in app/core/input.h, where the pages
// read it too) and of the audio hub. The root window creates one of each with the game
// controller, drives them from its listener, its key filter and the app's lifecycle, and
// disposes them before the controller. Asynchronous members are started through
// detached::start; none of them may raise.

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
