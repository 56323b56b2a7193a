/*
 * Decides when the music, the cues and the voiced lines sound and how loud, while the players it
 * is given do the playback. Settings are read afresh through AudioInputs at each step, and sync(),
 * cue() and line() do nothing until unlock() has run. sync() brings the music player in line with
 * the settings, observe() turns changes in the duel on screen into cues, and line() goes through
 * the speech queue, which calls back into playVoice() and stopVoice(). Those two share
 * m_voiceActive with applyMusicVolume(), which lowers the music under a voice.
 */
#include "app/shell/audio.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/core/presentation.h"
#include "app/shell/speech_queue.h"
#include "service-client/async.h"
#include "service-client/errors.h"

#include <cmath>

namespace audio {

AudioError::AudioError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

bool knownCue(const QString &name)
{
    // Built once, at the first call. The match is exact, so "Spell" is not a known cue.
    static const QSet<QString> names{"choose", "reveal", "creature", "spell",
                                     "heal",   "cancel", "win",      "loss"};
    return names.contains(name);
}

namespace {

// Holds the controller weakly, so the hub does not keep it alive, and locks it for the length of
// one read. Once it is gone the reads give false, 0.0 and an empty locale.
class ControllerInputs final : public AudioInputs
{
public:
    explicit ControllerInputs(std::weak_ptr<GameController> controller)
        : m_controller(std::move(controller))
    {}

    bool music() const override { return read(&GameController::music, false); }
    bool sound() const override { return read(&GameController::sound, false); }
    double musicVolume() const override { return read(&GameController::musicVolume, 0.0); }
    bool foreground() const override { return read(&GameController::foreground, false); }
    bool finished() const override { return read(&GameController::finished, false); }
    QString locale() const override
    {
        const auto controller = m_controller.lock();
        return controller ? controller->strings().locale() : QString();
    }
    const Presentation &presentation() const override
    {
        // Static, so the reference returned for a controller that is gone stays valid after the
        // return.
        static const Presentation none;
        const auto controller = m_controller.lock();
        return controller ? controller->presentation() : none;
    }

private:
    template<typename T>
    T read(T (GameController::*getter)() const, T fallback) const
    {
        const auto controller = m_controller.lock();
        return controller ? (controller.get()->*getter)() : fallback;
    }
    // Taken for getters marked noexcept, which is part of a member function's type since C++17.
    template<typename T>
    T read(T (GameController::*getter)() const noexcept, T fallback) const
    {
        const auto controller = m_controller.lock();
        return controller ? (controller.get()->*getter)() : fallback;
    }

    std::weak_ptr<GameController> m_controller;
};

// Runs one step and logs a std::exception instead of passing it on, so a player that throws does
// not keep the caller from its remaining steps.
void ignoreFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        qCInfo(lcApp).noquote() << "audio:" << error.what();
    }
}

} // namespace

std::unique_ptr<AudioInputs> controllerInputs(std::weak_ptr<GameController> controller)
{
    return std::make_unique<ControllerInputs>(std::move(controller));
}

// The hub must be owned by a shared_ptr, or shared_from_this() in its steps would throw. The
// constructor is public for make_shared, but only this class can name the Private tag it asks for.
std::shared_ptr<AudioHub> AudioHub::create(std::unique_ptr<AudioInputs> inputs,
                                           AudioPlayers players, MediaSource media,
                                           AudioTiming timing)
{
    return std::make_shared<AudioHub>(Private{}, std::move(inputs), std::move(players),
                                      std::move(media), timing);
}

AudioHub::AudioHub(Private, std::unique_ptr<AudioInputs> inputs, AudioPlayers players,
                   MediaSource media, AudioTiming timing)
    : m_inputs(std::move(inputs))
    , m_players(std::move(players))
    , m_media(std::move(media))
    , m_timing(timing)
{}

AudioHub::~AudioHub()
{
    // The voice player is shared and may outlive the hub, so the handler is taken off it here.
    QObject::disconnect(m_voiceDone);
}

QCoro::Task<> AudioHub::unlock()
{
    if (m_disposed || m_unlocked)
        co_return;
    auto self = shared_from_this();
    // Set before sync(), which returns at once while this is false.
    m_unlocked = true;
    co_await sync();
}

// Only one run at a time: a call that comes while the music is still starting returns without
// doing anything, and a later call picks up settings changed in between.
QCoro::Task<> AudioHub::sync()
{
    if (!m_unlocked || m_disposed || m_syncing)
        co_return;
    auto self = shared_from_this();
    m_syncing = true;
    bool failed = false;
    try {
        AudioPlayer &music = *m_players.music;
        // Out of the foreground the music stays paused: the controller's clock keeps asking for
        // a sync four times a second, and only the return to the foreground may resume it.
        if (!m_inputs->music() || m_musicFailed || !m_inputs->foreground()) {
            music.pause();
        } else {
            // Set before the start, so the music begins at the right level. This also carries a
            // changed volume setting to music that is already playing.
            applyMusicVolume();
            if (music.state() == AudioPlayer::State::Paused && music.source()) {
                music.resume();
            } else if (music.state() != AudioPlayer::State::Playing || !music.source()) {
                // The loop is started only when the player is stopped or holds no source; music
                // already playing is left alone. The flag comes first because play() reads it as
                // it starts.
                music.setLooping(true);
                // Named before the co_await: g++ 12 destroys a temporary inside one twice.
                const AudioSource loop = AudioSource::asset(QString::fromLatin1(musicAsset));
                QCoro::Task<> starting = startWithin(m_players.music, loop);
                co_await std::move(starting);
            }
        }
        // The hub may have been disposed during the wait above, and stop() on a disposed player
        // throws.
        if (!m_disposed && !m_inputs->sound()) {
            stopLine();
            for (const auto &player : m_players.sfx)
                player->stop();
        }
    } catch (...) {
        qCWarning(lcApp).noquote()
            << "music stops for this run:" << keld_client::describe(std::current_exception());
        failed = true;
    }
    if (failed) {
        // Nothing resets this, so later calls of sync() pause the music rather than try the start
        // again.
        m_musicFailed = true;
        // A start that comes late must not play.
        ignoreFailure([&] { m_players.music->stop(); });
    }
    m_syncing = false;
}

// Sets the music level from the setting and the voice flag: a setting of 0.8 gives 0.8 * 0.45 =
// 0.36 while a line is active and 0.8 again after it.
void AudioHub::applyMusicVolume()
{
    if (m_disposed)
        return;
    const double target = m_inputs->musicVolume() * (m_voiceActive ? duckedMusic : 1.0);
    // The player may keep the level in lower precision: only a real change is set.
    if (std::abs(m_players.music->volume() - target) > 1e-4)
        m_players.music->setVolume(target);
}

QCoro::Task<> AudioHub::startWithin(std::shared_ptr<AudioPlayer> player, AudioSource source)
{
    const auto limit = m_timing.startLimit;
    // Every argument is built before the co_await (g++ 12 destroys temporaries inside one twice).
    std::function<std::exception_ptr()> late = [source, limit] {
        return std::make_exception_ptr(AudioError(QStringLiteral("%1 did not start within %2 ms")
                                                      .arg(source.location)
                                                      .arg(qint64(limit.count()))));
    };
    // A QCoro task runs as soon as it is called, so the player is already starting here; the limit
    // bounds only the wait for it.
    QCoro::Task<> playing = player->play(source);
    QCoro::Task<> bounded = keld_client::withTimeout(std::move(playing), limit, std::move(late));
    co_await std::move(bounded);
}

QCoro::Task<> AudioHub::cue(QString name, std::optional<QString> id)
{
    if (!m_unlocked || m_disposed || !m_inputs->sound() || !knownCue(name))
        co_return;
    // An id is noted before the start, so a cue that fails is not tried again under the same id. A
    // cue turned away above, for instance because sound is off, leaves no trace.
    if (id) {
        if (m_played.contains(*id))
            co_return;
        m_played.insert(*id);
        m_playedOrder.push_back(*id);
        // The set answers the lookup and the deque keeps the age of the same ids. The 257th id
        // pushes out the oldest, which could then sound again.
        if (m_playedOrder.size() > rememberedCues) {
            m_played.remove(m_playedOrder.front());
            m_playedOrder.pop_front();
        }
    }
    auto self = shared_from_this();
    // The index moves on before the wait, so a cue arriving meanwhile gets the next player. With
    // four players the fifth cue returns to the first one and cuts off what it still plays.
    auto player = m_players.sfx[m_nextSfx % m_players.sfx.size()];
    ++m_nextSfx;
    try {
        player->stop();
        player->setVolume(cueVolume);
        player->setLooping(false);
        const AudioSource sound = AudioSource::asset(QStringLiteral("audio/sfx/%1.wav").arg(name));
        QCoro::Task<> starting = startWithin(player, sound);
        co_await std::move(starting);
    } catch (const std::exception &error) {
        // A cue that cannot play is simply not heard.
        qCInfo(lcApp).noquote() << "cue" << name << "did not play:" << error.what();
    }
}

// May be called as often as the presentation changes: the last reveal key and the last outcome
// match keep one event from starting its cues twice.
void AudioHub::observe()
{
    if (m_disposed)
        return;
    const Presentation &presentation = m_inputs->presentation();
    if (!presentation.snapshot)
        return;
    const auto &snapshot = *presentation.snapshot;
    const QString matchId = fields::textOrNumber(snapshot, "match_id").value_or(QString());
    if (presentation.lastRound) {
        const auto &round = *presentation.lastRound;
        // Match 12 in round 3 gives "12:3". The prefixes "reveal:" and "type:" keep the two cues
        // of that round apart in m_played.
        const QString key =
            matchId + QLatin1Char(':') + fields::textOrNumber(round, "round").value_or(QString());
        if (key != m_lastRevealKey) {
            // Noted even while sound is off, so turning sound on later does not play an old
            // reveal.
            m_lastRevealKey = key;
            detached::start(cue(QStringLiteral("reveal"), QStringLiteral("reveal:") + key),
                            "the reveal cue");
            const auto type = fields::text(fields::value(round, "self_card"), "type");
            if (type)
                detached::start(cue(*type, QStringLiteral("type:") + key), "the card type cue");
        }
    }
    if (m_inputs->finished() && fields::isTrue(snapshot, "saved") && !presentation.lastRound
        && matchId != m_lastOutcomeMatch) {
        // Reached only when the snapshot is marked saved and the last round has left the
        // presentation, so this cue does not start while a reveal is shown.
        m_lastOutcomeMatch = matchId;
        const auto outcome = fields::text(fields::value(snapshot, "result"), "outcome");
        // An outcome other than "win", a missing one included, takes the loss cue.
        const QString name =
            outcome == QLatin1String("win") ? QStringLiteral("win") : QStringLiteral("loss");
        detached::start(cue(name, QStringLiteral("outcome:") + matchId), "the outcome cue");
    }
}

SpeechQueue &AudioHub::speechQueue()
{
    if (!m_speech) {
        // The hub owns the queue, so strong references in its callbacks would form a cycle and
        // neither would be freed. The constructor could not do this, as weak_from_this() is still
        // empty there.
        std::weak_ptr<AudioHub> weak = weak_from_this();
        m_speech =
            SpeechQueue::create([weak] { return stopVoiceOf(weak); },
                                [weak](QUrl uri) { return playVoiceOf(weak, std::move(uri)); });
    }
    return *m_speech;
}

QCoro::Task<> AudioHub::line(QString lineId)
{
    if (!m_unlocked || m_disposed || !m_inputs->sound())
        co_return;
    auto self = shared_from_this();
    // Locale "en" and line "intro" ask for the key "voice.en.intro". A key without an address
    // selects nothing, the same request stopLine() makes.
    const std::optional<QUrl> uri =
        m_media(QStringLiteral("voice.%1.%2").arg(m_inputs->locale(), lineId));
    QCoro::Task<> selected = speechQueue().select(uri);
    co_await std::move(selected);
}

void AudioHub::stopLine()
{
    if (m_disposed)
        return;
    detached::start(speechQueue().select(std::nullopt), "stopping the voiced line");
}

QCoro::Task<> AudioHub::playVoiceOf(std::weak_ptr<AudioHub> hub, QUrl uri)
{
    const auto self = hub.lock();
    // Thrown so the queue sees a start that failed; stopVoiceOf() returns quietly instead, as
    // there is no voice left to stop.
    if (!self)
        throw AudioError(QStringLiteral("the audio hub is gone"));
    QCoro::Task<> playing = self->playVoice(uri);
    co_await std::move(playing);
}

QCoro::Task<> AudioHub::stopVoiceOf(std::weak_ptr<AudioHub> hub)
{
    const auto self = hub.lock();
    if (!self)
        co_return;
    co_await self->stopVoice();
}

QCoro::Task<> AudioHub::playVoice(QUrl uri)
{
    // Set before the start, so the music is already lowered when the line begins. The flag drops
    // again in the completion handler below or in stopVoice().
    m_voiceActive = true;
    applyMusicVolume();
    AudioPlayer &voice = *m_players.voice;
    voice.setVolume(voiceVolume);
    voice.setLooping(false);
    // Subscribed before the start, so a very short line cannot end unseen.
    QObject::disconnect(m_voiceDone);
    std::weak_ptr<AudioHub> weak = weak_from_this();
    m_voiceDone = QObject::connect(&voice, &AudioPlayer::completed, &voice, [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The handler serves one line only. Errors from the volume change are kept inside it
        // because Qt does not support exceptions leaving a slot.
        QObject::disconnect(self->m_voiceDone);
        self->m_voiceActive = false;
        ignoreFailure([&] { self->applyMusicVolume(); });
    });
    const AudioSource line = AudioSource::url(uri.toString(QUrl::FullyEncoded));
    QCoro::Task<> starting = startWithin(m_players.voice, line);
    co_await std::move(starting);
}

QCoro::Task<> AudioHub::stopVoice()
{
    // Removed first, so a completion raised by the stop cannot run the handler.
    QObject::disconnect(m_voiceDone);
    m_voiceActive = false;
    m_players.voice->stop();
    applyMusicVolume();
    co_return;
}

QCoro::Task<> AudioHub::pause()
{
    auto self = shared_from_this();
    // The music is paused and keeps its place for sync() to resume, while lines and cues are
    // stopped. Steps are guarded one by one, so a failing player does not spare the others.
    ignoreFailure([&] { m_players.music->pause(); });
    stopLine();
    for (const auto &player : m_players.sfx)
        ignoreFailure([&] { player->stop(); });
    co_return;
}

void AudioHub::dispose()
{
    if (m_disposed)
        return;
    // Set first, so steps that wake up as their players are disposed find the hub closed. The
    // queue is closed before the players go, because its callbacks use the voice player.
    m_disposed = true;
    if (m_speech)
        detached::start(m_speech->close(), "closing the line queue");
    QObject::disconnect(m_voiceDone);
    m_players.music->dispose();
    m_players.voice->dispose();
    for (const auto &player : m_players.sfx)
        player->dispose();
}

} // namespace audio
