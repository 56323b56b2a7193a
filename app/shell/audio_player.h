#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace audio {

// What a player plays: a sound file shipped with the game (a path under the audio folder such
// as "audio/sfx/reveal.wav") or an address on the network.
struct AudioSource
{
    enum class Kind { Asset, Url };
    Kind kind = Kind::Asset;
    QString location;

    static AudioSource asset(QString path) { return {Kind::Asset, std::move(path)}; }
    static AudioSource url(QString address) { return {Kind::Url, std::move(address)}; }
    friend bool operator==(const AudioSource &, const AudioSource &) = default;
};

// A player could not do what it was asked (a file it cannot read or decode, no output device,
// a start that was stopped or timed out, a disposed player).
class AudioError : public std::runtime_error
{
public:
    explicit AudioError(const QString &message);
};

// One audio player: the few operations the audio hub uses. Everything runs on the UI thread.
// Only play() waits; the other operations act at once and throw AudioError when they cannot.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    enum class State { Stopped, Playing, Paused };

    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Replaces what the player holds with source and starts it. Returns once playback has
    // really started; throws AudioError when it cannot start, and when stop(), another play()
    // or dispose() comes first. It never waits for ever on its own account, but it sets no time
    // limit: the caller bounds the wait.
    virtual QCoro::Task<> play(AudioSource source) = 0;
    // Whether the next play() repeats its source without end.
    virtual void setLooping(bool looping) = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    virtual void pause() = 0;
    // Continues a paused source from where it stopped.
    virtual void resume() = 0;
    // Stops playback; the source stays, and a play() still waiting to start fails.
    virtual void stop() = 0;
    virtual State state() const = 0;
    virtual std::optional<AudioSource> source() const = 0;
    // Ends the player for good: a waiting play() fails, later calls throw AudioError.
    virtual void dispose() = 0;

Q_SIGNALS:
    // A source that does not loop played to its end.
    void completed();
};

} // namespace audio
