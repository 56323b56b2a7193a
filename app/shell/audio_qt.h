#pragma once

#include "app/shell/audio_player.h"
#include "service-client/async.h"

#include <QByteArray>
#include <QPointer>

#include <memory>

class QAudioOutput;
class QAudioSink;
class QMediaPlayer;

namespace audio {

// The folder that "audio/..." paths stand for: the build's or installation's "assets" beside
// the program's bin/ when it holds the generated sounds, else the asset root.
QString audioAssetDir();

// A player on Qt Multimedia (QMediaPlayer with a QAudioOutput): cue files and voiced lines,
// from an asset or an address. Started means the position has moved (or a short sound already
// reached its end).
class MediaAudioPlayer final : public AudioPlayer
{
    Q_OBJECT

public:
    explicit MediaAudioPlayer(QString assetDir, QObject *parent = nullptr);
    ~MediaAudioPlayer() override;

    QCoro::Task<> play(AudioSource source) override;
    void setLooping(bool looping) override { m_looping = looping; }
    double volume() const override;
    void setVolume(double volume) override;
    void pause() override;
    void resume() override;
    void stop() override;
    State state() const override;
    std::optional<AudioSource> source() const override { return m_source; }
    void dispose() override;

private:
    void live() const;
    void settleStart(const QString &failure = {});
    // The media player and its output, made at the first sound.
    QMediaPlayer *player();

    QString m_assetDir;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    float m_volume = 1.0f;
    std::optional<AudioSource> m_source;
    keld_client::SharedTask<void> m_start;
    bool m_looping = false;
    bool m_disposed = false;
};

class VorbisStream;

// The music player: decodes Ogg Vorbis itself (libvorbisfile) into a QAudioSink, so the music
// plays wherever Qt has an audio output, whatever media backend the platform has, and loops
// without a gap. Plays assets only. The file is checked before it plays: one that is not Ogg
// Vorbis, cannot be decoded or is cut short (no complete last page marking the stream's end)
// fails to play.
class VorbisAudioPlayer final : public AudioPlayer
{
    Q_OBJECT

public:
    explicit VorbisAudioPlayer(QString assetDir, QObject *parent = nullptr);
    ~VorbisAudioPlayer() override;

    QCoro::Task<> play(AudioSource source) override;
    void setLooping(bool looping) override { m_looping = looping; }
    double volume() const override { return m_volume; }
    void setVolume(double volume) override;
    void pause() override;
    void resume() override;
    void stop() override;
    State state() const override { return m_state; }
    std::optional<AudioSource> source() const override { return m_source; }
    void dispose() override;
    // How much of the sound the audio output has played since the last play(), in microseconds;
    // it stands still while paused.
    qint64 playedMicroseconds() const;

private:
    void live() const;
    void settleStart(const QString &failure = {});
    void closeSink();
    void sinkStateChanged();

    QString m_assetDir;
    std::optional<AudioSource> m_source;
    std::unique_ptr<VorbisStream> m_stream;
    QAudioSink *m_sink = nullptr;
    keld_client::SharedTask<void> m_start;
    State m_state = State::Stopped;
    double m_volume = 1.0;
    bool m_looping = false;
    bool m_disposed = false;
};

// Whether bytes hold a whole Ogg Vorbis stream: vorbisfile opens it, and its last page is
// complete and marks the end of the stream. The reason when it does not, else empty.
QString checkVorbis(const QByteArray &bytes);

} // namespace audio
