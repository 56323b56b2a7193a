/*
 * Plays sounds through two kinds of AudioPlayer and builds the hub that uses them.
 * MediaAudioPlayer hands files and addresses to QMediaPlayer; VorbisAudioPlayer loads a whole Ogg
 * file into memory, checks it and lets a QAudioSink pull samples from a VorbisStream. In both,
 * play() puts a fresh outcome in m_start and waits on it, and settleStart() ends that wait: on a
 * sign of real playback, on an error, or when pause(), stop(), another play() or dispose() comes
 * first. After dispose() the operations that go through live() throw AudioError.
 */
#include "app/shell/audio_qt.h"

#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/shell/audio.h"
#include "app/shell/media_catalog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace audio {

// Prefers an assets folder beside the program's own folder: a program in /opt/game/bin looks in
// /opt/game/assets. It counts only if it has an audio folder; otherwise the general asset root is
// used.
QString audioAssetDir()
{
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets"));
    if (QFileInfo(beside + QStringLiteral("/audio")).isDir())
        return beside;
    return assets::root();
}

namespace {

// The file of an asset source, which must exist.
QString assetFile(const QString &assetDir, const AudioSource &source)
{
    const QString path = QDir(assetDir).filePath(source.location);
    // Checked before a player sees the path, so a missing file fails at once with its name rather
    // than as a backend error.
    if (!QFileInfo(path).isFile())
        throw AudioError(QStringLiteral("no sound file %1").arg(path));
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Qt Multimedia

MediaAudioPlayer::MediaAudioPlayer(QString assetDir, QObject *parent)
    : AudioPlayer(parent)
    , m_assetDir(std::move(assetDir))
{
    // Nothing waits yet, so the outcome begins settled.
    m_start.complete();
}

// Returns the media player, making it and its output on the first call. Both are children of this
// object and are freed with it.
QMediaPlayer *MediaAudioPlayer::player()
{
    if (m_player)
        return m_player;
    // Made at the first sound: the media backend takes long to start and the game's first frame
    // does not wait for it.
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    // A volume set before the output existed was only stored; it takes effect here.
    m_output->setVolume(m_volume);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) {
                // settleStart() reads an empty text as success, so an error without a text gets a
                // fixed one.
                settleStart(text.isEmpty() ? QStringLiteral("the media backend failed") : text);
                // The backend may stay in the playing state after an error.
                m_player->stop();
            });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // A position above zero while playing shows that sound is really running. The return to
        // zero on a stop or a new source does not count as a start.
        if (position > 0 && m_player->playbackState() == QMediaPlayer::PlayingState)
            settleStart();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia) {
                    settleStart(QStringLiteral("the sound cannot be played"));
                    m_player->stop();
                } else if (status == QMediaPlayer::EndOfMedia) {
                    // A sound shorter than the position updates ends before one arrives.
                    settleStart();
                    // A looping sound has no end to report. AudioHub relies on this signal to
                    // raise the music again after a voiced line.
                    if (m_source && !m_looping)
                        Q_EMIT completed();
                }
            });
    return m_player;
}

MediaAudioPlayer::~MediaAudioPlayer()
{
    // Ends a play() that still waits, which would otherwise have nothing left to wake it.
    settleStart(QStringLiteral("the player is gone"));
}

// Called first by the operations that must fail after dispose(). volume() and state() do not use
// it: they answer 0.0 and Stopped instead.
void MediaAudioPlayer::live() const
{
    if (m_disposed)
        throw AudioError(QStringLiteral("the player was disposed"));
}

// No text means the start succeeded, a text means it failed with that reason. One sound can lead
// here several times, for example at each position update; the wait in play() ends at the first.
void MediaAudioPlayer::settleStart(const QString &failure)
{
    if (failure.isEmpty())
        m_start.complete();
    else
        m_start.fail(AudioError(failure));
}

QCoro::Task<> MediaAudioPlayer::play(AudioSource source)
{
    live();
    // The earlier play() learns that it was replaced before anything else changes.
    settleStart(QStringLiteral("another sound was played"));
    const QUrl url = source.kind == AudioSource::Kind::Asset
                         ? QUrl::fromLocalFile(assetFile(m_assetDir, source))
                         : QUrl(source.location);
    m_source = std::move(source);
    QMediaPlayer *media = player();
    // Stopped while m_start still holds the earlier, settled outcome, so signals raised by this
    // stop cannot settle the new start.
    media->stop();
    media->setLoops(m_looping ? QMediaPlayer::Infinite : 1);
    m_start = keld_client::SharedTask<void>();
    // A copy that shares its outcome with m_start. It lives in the coroutine's frame, so it
    // outlasts both the player and a later play() that replaces m_start.
    const auto started = m_start;
    media->setSource(url);
    // setSource() can raise signals before it returns. If one of them settled this start or led to
    // another play(), starting here would play a source that was refused or replaced.
    if (m_start == started && !started.isDone())
        media->play();
    // Only the shared outcome is touched after the wait: the player may be gone by then.
    co_await started;
}

double MediaAudioPlayer::volume() const
{
    if (m_disposed)
        return 0.0;
    return m_output ? m_output->volume() : m_volume;
}

// A level of 1.3 is stored as 1.0. Without an output it waits in m_volume until player() makes
// one.
void MediaAudioPlayer::setVolume(double volume)
{
    live();
    // Held to 0..1 as the output holds it.
    m_volume = std::clamp(float(volume), 0.0f, 1.0f);
    if (m_output)
        m_output->setVolume(m_volume);
}

void MediaAudioPlayer::pause()
{
    live();
    if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    // A start still on its way counts as a start paused at once.
    settleStart();
    m_player->pause();
}

void MediaAudioPlayer::resume()
{
    live();
    if (m_player && m_player->playbackState() == QMediaPlayer::PausedState)
        m_player->play();
}

void MediaAudioPlayer::stop()
{
    live();
    // Settled as a failure, unlike in pause(), so a caller still waiting does not take the sound
    // for started. m_source is kept.
    settleStart(QStringLiteral("the sound was stopped before it started"));
    if (m_player)
        m_player->stop();
}

AudioPlayer::State MediaAudioPlayer::state() const
{
    // Asking for the state does not create the media player.
    if (m_disposed || !m_player)
        return State::Stopped;
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return State::Playing;
    case QMediaPlayer::PausedState:
        return State::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return State::Stopped;
}

void MediaAudioPlayer::dispose()
{
    if (m_disposed)
        return;
    // Set before the wait is ended, so a caller woken by it already finds the player closed.
    m_disposed = true;
    settleStart(QStringLiteral("the player was disposed"));
    if (!m_player)
        return;
    m_player->stop();
    // Cut off before the source is emptied, so the status changes that follow no longer reach the
    // handlers above.
    m_player->disconnect(this);
    m_player->setSource(QUrl());
}

// ---------------------------------------------------------------------------------------------
// Ogg Vorbis, decoded by the game

namespace {

// A file held in memory for the decoder's callbacks. The position stays between 0 and the size:
// reads stop at the end and seeks outside that range are refused.
struct MemoryFile
{
    QByteArray bytes;
    qint64 position = 0;
};

// Works like fread: with 500 bytes left, a request for 8500 items of size 1 copies 500 and returns
// 500. At the end it returns 0, which the decoder takes as the end of the data.
size_t readMemory(void *target, size_t size, size_t count, void *source)
{
    auto *file = static_cast<MemoryFile *>(source);
    const qint64 wanted = qint64(size * count);
    const qint64 left = file->bytes.size() - file->position;
    const qint64 taken = std::clamp<qint64>(wanted, 0, std::max<qint64>(left, 0));
    if (taken > 0) {
        std::memcpy(target, file->bytes.constData() + file->position, size_t(taken));
        file->position += taken;
    }
    return size > 0 ? size_t(taken) / size : 0;
}

// Works like fseek; a whence other than SEEK_CUR and SEEK_END counts from the start. In a file of
// 1000 bytes, SEEK_END with -200 moves to 800, while SEEK_END with 1 returns -1 and leaves the
// position alone.
int seekMemory(void *source, ogg_int64_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(source);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    const qint64 next = base + offset;
    if (next < 0 || next > file->bytes.size())
        return -1;
    file->position = next;
    return 0;
}

long tellMemory(void *source)
{
    return long(static_cast<MemoryFile *>(source)->position);
}

// There is no close callback because the MemoryFile belongs to the caller. The seek and tell
// callbacks make the stream seekable, which ov_pcm_total() and ov_pcm_seek() need.
const ov_callbacks memoryCallbacks{readMemory, seekMemory, nullptr, tellMemory};

// Whether the stream's last Ogg page is whole and marks the end of the stream: a file cut
// short ends in a partial page or a page without the end mark.
bool endsWithLastPage(const QByteArray &bytes)
{
    constexpr qsizetype headerSize = 27;
    // The largest possible page: 27 header bytes, 255 length bytes and 255 segments of 255 bytes,
    // 65307 in all. A whole last page cannot start further from the end, so the search stops
    // there.
    constexpr qsizetype maxPage = headerSize + 255 + 255 * 255;
    const qsizetype from = std::max<qsizetype>(0, bytes.size() - maxPage);
    // Searches backwards for the page mark. The same four bytes may turn up inside sound data, so
    // a match decides only if the page it describes ends exactly at the end of the file.
    for (qsizetype at = bytes.lastIndexOf("OggS"); at >= from;
         at = bytes.lastIndexOf("OggS", at - 1)) {
        if (at + headerSize > bytes.size())
            continue;
        const auto *page = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        const int segments = page[26];
        if (at + headerSize + segments > bytes.size())
            continue;
        // The page length is the header, the length table and the sum of its entries: segments of
        // 255, 255 and 40 bytes give 27 + 3 + 550 = 580.
        qsizetype length = headerSize + segments;
        for (int i = 0; i < segments; ++i)
            length += page[headerSize + i];
        if (at + length == bytes.size())
            return (page[5] & 0x04) != 0;
        // The next search would start at -1, which lastIndexOf() takes as the last character, and
        // the loop would begin again from the end.
        if (at == 0)
            break;
    }
    return false;
}

} // namespace

// Returns an empty text for a stream the player can use, otherwise the reason it is refused. It
// opens a decoder of its own, so the one in VorbisStream starts untouched.
QString checkVorbis(const QByteArray &bytes)
{
    MemoryFile file{bytes, 0};
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, memoryCallbacks) != 0)
        return QStringLiteral("not an Ogg Vorbis stream");
    const vorbis_info *info = ov_info(&vorbis, -1);
    // Worked out before ov_clear(), which frees what info points to.
    const bool shapeOk = info && (info->channels == 1 || info->channels == 2) && info->rate >= 8000
                         && info->rate <= 192000;
    // ov_pcm_total() gives a negative code on failure, so the test turns down errors as well as
    // empty streams.
    const bool hasSamples = ov_pcm_total(&vorbis, -1) > 0;
    ov_clear(&vorbis);
    if (!shapeOk)
        return QStringLiteral("an Ogg Vorbis stream of an unsupported shape");
    // While decoding, a file cut short would look like one that simply ended, so it has to be
    // caught here.
    if (!hasSamples || !endsWithLastPage(bytes))
        return QStringLiteral("an Ogg Vorbis stream cut short");
    return {};
}

// The decoded samples of one Ogg Vorbis file as 16-bit PCM, read by a QAudioSink; repeats the
// file without a gap while looping.
class VorbisStream final : public QIODevice
{
public:
    explicit VorbisStream(QByteArray bytes)
        : m_file{std::move(bytes), 0}
    {
        if (ov_open_callbacks(&m_file, &m_vorbis, nullptr, 0, memoryCallbacks) != 0)
            throw AudioError(QStringLiteral("not an Ogg Vorbis stream"));
        m_opened = true;
        const vorbis_info *info = ov_info(&m_vorbis, -1);
        m_format.setChannelCount(info->channels);
        m_format.setSampleRate(int(info->rate));
        // Must agree with the sample size of 2 bytes and the signed flag of 1 that readData()
        // passes to ov_read().
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    ~VorbisStream() override
    {
        if (m_opened)
            ov_clear(&m_vorbis);
    }

    QAudioFormat format() const { return m_format; }
    void setLooping(bool looping) { m_looping = looping; }
    bool ended() const { return m_ended; }
    QString failure() const { return m_failure; }
    // Goes back to the first sample. m_failure stays as it is, so play() looks at it before
    // calling this.
    void rewind()
    {
        ov_pcm_seek(&m_vorbis, 0);
        m_ended = false;
    }
    // Called at the first read: the sink has begun to take samples.
    std::function<void()> onFirstRead;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended; }
    qint64 bytesAvailable() const override
    {
        // The amount still to come is not known in advance, and a looping stream has no end. A
        // fixed amount above zero tells the reader there is more until the stream has ended.
        return m_ended ? 0 : 65536 + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The member is emptied before the call, so it fires once for each time play() sets it.
        if (onFirstRead)
            std::exchange(onFirstRead, nullptr)();
        qint64 filled = 0;
        // Whole frames only.
        const qint64 frame = qint64(m_format.bytesPerFrame());
        // With 16-bit stereo a frame is 4 bytes, so a request for 4098 bytes is cut to 4096. A
        // partial frame would shift the channels of what follows.
        maxSize -= maxSize % frame;
        // Allows one restart in a call: a file that yields no samples would otherwise keep this
        // loop running for ever.
        int restarts = 0;
        while (filled < maxSize && !m_ended) {
            int section = 0;
            // ov_read() may give less than asked, so the loop goes on until the buffer is full.
            // When a looping file ends halfway, the rest of the same buffer is filled from its
            // beginning, which leaves no gap.
            const long got =
                ov_read(&m_vorbis, data + filled, int(std::min<qint64>(maxSize - filled, 4096)),
                        Q_BYTE_ORDER == Q_BIG_ENDIAN, 2, 1, &section);
            if (got > 0) {
                filled += got;
            } else if (got == 0) {
                // The end of the file: start again at its first sample, or end.
                if (m_looping && restarts++ == 0 && ov_pcm_seek(&m_vorbis, 0) == 0)
                    continue;
                m_ended = true;
            } else if (got != OV_HOLE) {
                // A hole, meaning a gap in the data, matches no branch and reading goes on. Other
                // error codes end the stream and leave a reason for sinkStateChanged() and the
                // next play().
                m_failure = QStringLiteral("the music cannot be decoded (%1)").arg(got);
                m_ended = true;
            }
        }
        return filled;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The decoder keeps the address of this member as its data source, so it must stay in place
    // while m_vorbis is open.
    MemoryFile m_file;
    OggVorbis_File m_vorbis{};
    QAudioFormat m_format;
    QString m_failure;
    bool m_opened = false;
    bool m_looping = false;
    bool m_ended = false;
};

VorbisAudioPlayer::VorbisAudioPlayer(QString assetDir, QObject *parent)
    : AudioPlayer(parent)
    , m_assetDir(std::move(assetDir))
{
    m_start.complete();
}

VorbisAudioPlayer::~VorbisAudioPlayer()
{
    settleStart(QStringLiteral("the player is gone"));
    // The sink reads from m_stream. Left to the QObject destructor, which deletes children after
    // the members are gone, it would outlive the stream it reads.
    closeSink();
}

void VorbisAudioPlayer::live() const
{
    if (m_disposed)
        throw AudioError(QStringLiteral("the player was disposed"));
}

void VorbisAudioPlayer::settleStart(const QString &failure)
{
    if (failure.isEmpty())
        m_start.complete();
    else
        m_start.fail(AudioError(failure));
}

// Ends the output but keeps the decoder, so the same file can play again without being loaded.
// Callers that drop m_stream must come here first.
void VorbisAudioPlayer::closeSink()
{
    if (m_sink) {
        // Disconnected before stop(), whose state change would otherwise lead back into
        // sinkStateChanged().
        m_sink->disconnect(this);
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    if (m_stream && m_stream->isOpen())
        m_stream->close();
}

QCoro::Task<> VorbisAudioPlayer::play(AudioSource source)
{
    live();
    settleStart(QStringLiteral("another sound was played"));
    closeSink();
    // Set before the checks below, so a play() that throws leaves the player stopped.
    m_state = State::Stopped;
    if (source.kind != AudioSource::Kind::Asset)
        throw AudioError(QStringLiteral("the music player plays only the game's own files"));
    // The same source played again reuses its open decoder. For another one, both members are
    // cleared first, so a failed load does not leave the old source in place.
    if (!m_stream || m_source != source) {
        m_stream.reset();
        m_source.reset();
        QFile file(assetFile(m_assetDir, source));
        if (!file.open(QIODevice::ReadOnly))
            throw AudioError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        const QByteArray bytes = file.readAll();
        if (const QString problem = checkVorbis(bytes); !problem.isEmpty())
            throw AudioError(QStringLiteral("%1: %2").arg(file.fileName(), problem));
        m_stream = std::make_unique<VorbisStream>(bytes);
    }
    m_source = std::move(source);
    if (!m_stream->failure().isEmpty())
        throw AudioError(m_stream->failure());
    m_stream->rewind();
    m_stream->setLooping(m_looping);

    // Asked for at each start, so a default device changed since the last sound is taken up.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        throw AudioError(QStringLiteral("no audio output"));
    if (!device.isFormatSupported(m_stream->format()))
        throw AudioError(QStringLiteral("the audio output cannot play the music's format"));

    m_start = keld_client::SharedTask<void>();
    const auto started = m_start;
    // Set before the sink starts, because the first read can come during start().
    m_stream->onFirstRead = [this] { settleStart(); };
    m_stream->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, m_stream->format(), this);
    m_sink->setVolume(m_volume);
    connect(m_sink, &QAudioSink::stateChanged, this, [this] { sinkStateChanged(); });
    // Set before start(), which may report a failure at once: sinkStateChanged() then sets
    // Stopped, and setting Playing afterwards would hide that.
    m_state = State::Playing;
    m_sink->start(m_stream.get());
    // The sink is already gone if the handler ran during start(). Otherwise an error recorded
    // there is handled now rather than left to a signal.
    if (m_sink && m_sink->error() != QAudio::NoError)
        sinkStateChanged();
    // Only the shared outcome is touched after the wait: the player may be gone by then.
    co_await started;
}

// Acts on two cases: the output stopped with an error, or it ran idle after the stream ended.
// Other state changes, such as those from suspend() and resume(), pass without effect.
void VorbisAudioPlayer::sinkStateChanged()
{
    if (!m_sink)
        return;
    const QAudio::State sinkState = m_sink->state();
    const QAudio::Error error = m_sink->error();
    // An idle sink may merely have run short of data for a moment; only with the stream ended is
    // the sound over.
    const bool ended = m_stream && m_stream->ended();
    if (sinkState == QAudio::StoppedState && error != QAudio::NoError) {
        // The sink is closed and the state set before the wait is settled, so a caller woken by it
        // finds the player stopped and can use it again. The error was read earlier because the
        // sink is deleted here.
        closeSink();
        m_state = State::Stopped;
        settleStart(QStringLiteral("the audio output failed (%1)").arg(int(error)));
    } else if (sinkState == QAudio::IdleState && ended) {
        // Everything decoded was played: the end of a sound that does not loop, or a decoding
        // failure.
        const QString failure = m_stream->failure();
        closeSink();
        m_state = State::Stopped;
        // An empty failure settles the start as a success, which covers a sound that ended very
        // quickly. A decoding failure raises no completed().
        settleStart(failure);
        if (failure.isEmpty())
            Q_EMIT completed();
    }
}

void VorbisAudioPlayer::setVolume(double volume)
{
    live();
    // Kept for later sinks as well, since each play() makes a new one.
    m_volume = volume;
    if (m_sink)
        m_sink->setVolume(volume);
}

// A start paused on its way must not fail: AudioHub::sync() would take that as a broken player and
// turn the music off for the rest of the run.
void VorbisAudioPlayer::pause()
{
    live();
    if (m_state != State::Playing || !m_sink)
        return;
    // A start still on its way counts as a start paused at once.
    settleStart();
    m_sink->suspend();
    m_state = State::Paused;
}

void VorbisAudioPlayer::resume()
{
    live();
    if (m_state != State::Paused || !m_sink)
        return;
    m_sink->resume();
    m_state = State::Playing;
}

void VorbisAudioPlayer::stop()
{
    live();
    settleStart(QStringLiteral("the sound was stopped before it started"));
    // The sink is deleted, so resume() has nothing to continue. The stream and m_source stay, and
    // the next play() of the same file begins at its first sample.
    closeSink();
    m_state = State::Stopped;
}

qint64 VorbisAudioPlayer::playedMicroseconds() const
{
    // Counted by the current sink, so it is 0 after stop() and begins anew with each play().
    return m_sink ? m_sink->processedUSecs() : 0;
}

void VorbisAudioPlayer::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    settleStart(QStringLiteral("the player was disposed"));
    // The sink must be gone before the stream it reads from is freed.
    closeSink();
    m_stream.reset();
    m_state = State::Stopped;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The root window's handle: disposes the hub when it goes; steps still running keep the hub
// itself alive until they end.
class HubHandle final : public GameAudio
{
public:
    explicit HubHandle(std::shared_ptr<AudioHub> hub)
        : m_hub(std::move(hub))
    {}
    // A second dispose() returns at once, so it does not matter if the owner has already called
    // it.
    ~HubHandle() override { m_hub->dispose(); }

    QCoro::Task<> unlock() override { return m_hub->unlock(); }
    QCoro::Task<> sync() override { return m_hub->sync(); }
    void observe() override { m_hub->observe(); }
    QCoro::Task<> cue(QString name, std::optional<QString> id) override
    {
        return m_hub->cue(std::move(name), std::move(id));
    }
    QCoro::Task<> line(QString lineId) override { return m_hub->line(std::move(lineId)); }
    void stopLine() override { m_hub->stopLine(); }
    QCoro::Task<> pause() override { return m_hub->pause(); }
    void dispose() override { m_hub->dispose(); }

private:
    std::shared_ptr<AudioHub> m_hub;
};

} // namespace

// Music goes to the Vorbis player, voice and cues to media players. The hub receives only a weak
// reference to the controller, and the start limit keeps its default of 12000 ms.
std::unique_ptr<GameAudio> makeGameAudio(const std::shared_ptr<GameController> &controller)
{
    const QString dir = audioAssetDir();
    AudioPlayers players;
    players.music = std::make_shared<VorbisAudioPlayer>(dir);
    players.voice = std::make_shared<MediaAudioPlayer>(dir);
    // Separate players let up to four cues overlap.
    for (auto &player : players.sfx)
        player = std::make_shared<MediaAudioPlayer>(dir);
    // The catalogue is asked at each line rather than once here, so its answer may change while
    // the game runs.
    auto hub = AudioHub::create(controllerInputs(controller), std::move(players),
                                [](const QString &key) { return media::catalog().source(key); });
    return std::make_unique<HubHandle>(std::move(hub));
}

} // namespace audio
