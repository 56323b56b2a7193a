#pragma once

#include "app/shell/audio_player.h"
#include "app/shell/hubs.h"

#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class GameController;
class Presentation;

namespace audio {

class SpeechQueue;

// What the audio hub reads of the game: the controller's settings, the language, whether the
// app is in the foreground and the duel on screen.
class AudioInputs
{
public:
    virtual ~AudioInputs() = default;
    virtual bool music() const = 0;
    virtual bool sound() const = 0;
    virtual double musicVolume() const = 0;
    virtual QString locale() const = 0;
    virtual bool foreground() const = 0;
    virtual bool finished() const = 0;
    virtual const Presentation &presentation() const = 0;
};

// The inputs of a controller; all off (no music, no sound) once it is gone.
std::unique_ptr<AudioInputs> controllerInputs(std::weak_ptr<GameController> controller);

struct AudioPlayers
{
    std::shared_ptr<AudioPlayer> music;
    std::shared_ptr<AudioPlayer> voice;
    std::array<std::shared_ptr<AudioPlayer>, 4> sfx;
};

struct AudioTiming
{
    // How long a voiced line, the music or a cue may take to start.
    std::chrono::milliseconds startLimit{12000};
};

// The sounds of the game and the levels they play at.
inline constexpr const char *musicAsset = "audio/music/battle-loop.ogg";
inline constexpr double cueVolume = 0.5;
inline constexpr double voiceVolume = 0.85;
inline constexpr double duckedMusic = 0.45;
inline constexpr std::size_t rememberedCues = 256;

// The cue names there are sounds for; any other name plays nothing (a card type from the
// service never becomes a file name).
bool knownCue(const QString &name);

// The audio hub: one music loop, the duel's cues on four players used in turn, and voiced lines
// through a latest-wins queue. Silent until unlocked by the first input. Owned through
// std::shared_ptr: every step that waits holds a strong reference, so dispose() never frees a
// player a step will resume into; the players are disposed, which ends their waits.
class AudioHub final : public GameAudio, public std::enable_shared_from_this<AudioHub>
{
    struct Private
    {
    };

public:
    // Looks a media key up in the media catalogue: the address to fetch, or none.
    using MediaSource = std::function<std::optional<QUrl>(const QString &key)>;

    static std::shared_ptr<AudioHub> create(std::unique_ptr<AudioInputs> inputs,
                                            AudioPlayers players, MediaSource media,
                                            AudioTiming timing = {});
    AudioHub(Private, std::unique_ptr<AudioInputs> inputs, AudioPlayers players, MediaSource media,
             AudioTiming timing);
    ~AudioHub() override;

    QCoro::Task<> unlock() override;
    QCoro::Task<> sync() override;
    void observe() override;
    QCoro::Task<> cue(QString name, std::optional<QString> id = {}) override;
    QCoro::Task<> line(QString lineId) override;
    void stopLine() override;
    QCoro::Task<> pause() override;
    void dispose() override;

    bool unlocked() const noexcept { return m_unlocked; }
    bool disposed() const noexcept { return m_disposed; }
    bool musicFailed() const noexcept { return m_musicFailed; }
    bool voiceActive() const noexcept { return m_voiceActive; }
    quint64 nextSfx() const noexcept { return m_nextSfx; }
    const std::deque<QString> &playedCues() const noexcept { return m_playedOrder; }
    // The line queue, made at the first line (null before).
    const std::shared_ptr<SpeechQueue> &speech() const noexcept { return m_speech; }

private:
    SpeechQueue &speechQueue();
    void applyMusicVolume();
    // Plays source on player, failing when it has not started within the start limit.
    QCoro::Task<> startWithin(std::shared_ptr<AudioPlayer> player, AudioSource source);
    QCoro::Task<> playVoice(QUrl uri);
    QCoro::Task<> stopVoice();
    static QCoro::Task<> playVoiceOf(std::weak_ptr<AudioHub> hub, QUrl uri);
    static QCoro::Task<> stopVoiceOf(std::weak_ptr<AudioHub> hub);

    std::unique_ptr<AudioInputs> m_inputs;
    AudioPlayers m_players;
    MediaSource m_media;
    AudioTiming m_timing;
    std::shared_ptr<SpeechQueue> m_speech;
    QMetaObject::Connection m_voiceDone;
    quint64 m_nextSfx = 0;
    bool m_unlocked = false;
    bool m_disposed = false;
    bool m_syncing = false;
    bool m_musicFailed = false;
    bool m_voiceActive = false;
    std::optional<QString> m_lastOutcomeMatch;
    std::optional<QString> m_lastRevealKey;
    std::deque<QString> m_playedOrder;
    QSet<QString> m_played;
};

// The root window's audio hub: the real players (the music decoded by the game itself, cues and
// voiced lines through Qt Multimedia), the process-wide media catalogue and the controller's
// settings. The handle disposes the hub when it is destroyed.
std::unique_ptr<GameAudio> makeGameAudio(const std::shared_ptr<GameController> &controller);

} // namespace audio
