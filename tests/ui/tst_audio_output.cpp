/*
 * Plays music, cues and voiced lines through the machine's real audio output and checks what the
 * hub and its players report. A RealHub joins one AudioHub to a music player, a voice player and
 * four cue players, and keeps pointers to them, so a test commands the hub and then reads state,
 * volume and played time from the player behind it. The hub's calls are coroutines, which run()
 * drives to their end, and unlock() comes first because it starts the music. The looping test uses
 * a player without a hub, on a tone encoded here, and the last test feeds the hub damaged files
 * from a temporary directory.
 */
#include "app/core/presentation.h"
#include "app/shell/audio.h"
#include "app/shell/audio_qt.h"
#include "tests/support/coro_test.h"
#include "tests/support/required.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vorbis/vorbisenc.h>

#include <cmath>

using audio::AudioHub;
using audio::AudioPlayer;
using audio::AudioSource;

namespace {

// Fixed answers to what the hub asks about the game: music and sound are on, and no match is
// finished. Only inForeground changes during a test.
class Inputs final : public audio::AudioInputs
{
public:
    bool inForeground = true;
    // presentation() hands this out by reference, so it has to live as long as the inputs do.
    Presentation none;

    bool music() const override { return true; }
    bool sound() const override { return true; }
    // The ducking test depends on this value: it expects 0.3 with no line playing and 0.135 under
    // one.
    double musicVolume() const override { return 0.3; }
    QString locale() const override { return QStringLiteral("en"); }
    bool foreground() const override { return inForeground; }
    bool finished() const override { return false; }
    const Presentation &presentation() const override { return none; }
};

// The hub over the real players: the music decoded by the game, cues and voiced lines through Qt
// Multimedia. Every voiced line is the win phrase, from its file's address.
struct RealHub
{
    // The players are shared with the hub, so a test can look at them while the hub commands them.
    std::shared_ptr<audio::VorbisAudioPlayer> music;
    std::shared_ptr<audio::MediaAudioPlayer> voice;
    std::array<std::shared_ptr<audio::MediaAudioPlayer>, 4> sfx;
    // Borrowed: the hub's creation takes ownership of the inputs, so this pointer must not be used
    // once the hub has let go of them.
    Inputs *inputs = nullptr;
    std::shared_ptr<AudioHub> hub;

    explicit RealHub(const QString &assetDir,
                     std::chrono::milliseconds startLimit = std::chrono::seconds(5))
        : music(std::make_shared<audio::VorbisAudioPlayer>(assetDir))
        , voice(std::make_shared<audio::MediaAudioPlayer>(assetDir))
    {
        audio::AudioPlayers players;
        players.music = music;
        players.voice = voice;
        for (std::size_t i = 0; i < sfx.size(); ++i) {
            sfx[i] = std::make_shared<audio::MediaAudioPlayer>(assetDir);
            players.sfx[i] = sfx[i];
        }
        auto owned = std::make_unique<Inputs>();
        // The raw pointer has to be taken before the move below, which leaves owned empty.
        inputs = owned.get();
        // The resolver below copies this address, since it is called long after the constructor's
        // locals are gone.
        const QUrl line = QUrl::fromLocalFile(assetDir + QStringLiteral("/audio/sfx/win.wav"));
        hub = AudioHub::create(std::move(owned), std::move(players),
                               [line](const QString &) { return std::optional<QUrl>(line); },
                               {startLimit});
    }
    // The body runs before the members are destroyed, so the hub is disposed while the players are
    // still held here.
    ~RealHub() { hub->dispose(); }
};

// A short stereo tone as Ogg Vorbis, encoded with libvorbis.
QByteArray vorbisTone(double seconds)
{
    constexpr int rate = 44100;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 2, rate, 0.3f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The serial number tells logical streams in one Ogg file apart; with a single stream any
    // fixed number serves.
    ogg_stream_init(&stream, 7);
    QByteArray bytes;
    ogg_page page;
    // The page points into memory that belongs to the stream and is reused by later calls, so
    // header and body are copied out at once.
    const auto take = [&] {
        bytes.append(reinterpret_cast<const char *>(page.header), page.header_len);
        bytes.append(reinterpret_cast<const char *>(page.body), page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // A Vorbis stream opens with three header packets in this order, and a decoder can read no
    // audio before it has them.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing forces out a page that is not yet full, so that the audio starts on a page of its
    // own, as the Vorbis format demands.
    while (ogg_stream_flush(&stream, &page) != 0)
        take();
    // All frames go to the encoder in one piece: 0.4 seconds make 17640 of them.
    const int frames = int(seconds * rate);
    float **channels = vorbis_analysis_buffer(&dsp, frames);
    for (int i = 0; i < frames; ++i)
        channels[0][i] = channels[1][i] = float(0.3 * std::sin(2 * M_PI * 440.0 * i / rate));
    vorbis_analysis_wrote(&dsp, frames);
    // Writing zero frames marks the end of the stream; without it the encoder would keep waiting
    // for more and hold back the tail.
    vorbis_analysis_wrote(&dsp, 0);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        // No packet is asked for here because the bitrate manager takes the block next and hands
        // the packets out.
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                take();
        }
    }
    // Collects whatever is left in the stream, so that the bytes hold every packet.
    while (ogg_stream_flush(&stream, &page) != 0)
        take();
    // The info is cleared last because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

// The 15 seconds exceed the longest start limit used here, 12 seconds. A start that waits its
// limit out therefore still returns, and the elapsed-time check catches it.
bool run(QCoro::Task<> task)
{
    return vorn_test::runCoroutine(std::move(task), std::chrono::seconds(15));
}

} // namespace

// The sounds the build makes, played through the real audio output (a PulseAudio null sink
// under the test command).
class TestAudioOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void musicPlaysAndPauseHolds();
    void cuePlaysToItsEnd();
    void voicedLineDucksTheMusicUntilItEnds();
    void musicLoopsOrEnds();
    void brokenSoundsFailAtOnce();

private:
    QString m_assetDir;
};

void TestAudioOutput::initTestCase()
{
    // The macro returns from this function when there is no output, so the asset directory is set
    // only when sounds can be played.
    VORN_REQUIRE(!QMediaDevices::defaultAudioOutput().isNull(),
                 "an audio output (the test command starts a PulseAudio null sink)");
    m_assetDir = audio::audioAssetDir();
    QVERIFY2(QFile::exists(m_assetDir + QStringLiteral("/audio/music/battle-loop.ogg")),
             "the build makes the sounds (vorn-audiogen)");
}

void TestAudioOutput::musicPlaysAndPauseHolds()
{
    RealHub rig(m_assetDir);
    QVERIFY(run(rig.hub->unlock()));
    QVERIFY(!rig.hub->musicFailed());
    QCOMPARE(rig.music->state(), AudioPlayer::State::Playing);
    QCOMPARE(rig.music->source(), AudioSource::asset(QString::fromLatin1(audio::musicAsset)));
    // The state alone could say Playing over a silent device; 0.2 seconds of played time shows
    // that the output really takes the samples.
    QTRY_VERIFY_WITH_TIMEOUT(rig.music->playedMicroseconds() > 200000, 5000);

    // Out of the foreground: the controller's clock keeps asking for syncs four times a second.
    rig.inputs->inForeground = false;
    QVERIFY(run(rig.hub->pause()));
    // The position is read after a short wait, so a count still moving just after the pause does
    // not become the reference.
    QTest::qWait(300);
    const qint64 pausedAt = rig.music->playedMicroseconds();
    // Five syncs 250 ms apart cover more than a second, in which the hub must not resume by itself
    // while in the background.
    for (int tick = 0; tick < 5; ++tick) {
        QVERIFY(run(rig.hub->sync()));
        QTest::qWait(250);
    }
    QCOMPARE(rig.music->state(), AudioPlayer::State::Paused);
    QCOMPARE(rig.music->playedMicroseconds(), pausedAt);

    // Back in the foreground, it goes on from where it paused.
    rig.inputs->inForeground = true;
    // The sync alone resumes the music; no second unlock is made.
    QVERIFY(run(rig.hub->sync()));
    QCOMPARE(rig.music->state(), AudioPlayer::State::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(rig.music->playedMicroseconds() > pausedAt + 200000, 5000);
    QVERIFY(!rig.hub->musicFailed());
}

void TestAudioOutput::cuePlaysToItsEnd()
{
    RealHub rig(m_assetDir);
    QVERIFY(run(rig.hub->unlock()));
    QSignalSpy ended(rig.sfx[0].get(), &AudioPlayer::completed);
    QVERIFY(run(rig.hub->cue(QStringLiteral("choose"))));
    // The first cue of a new hub goes to the first of its four cue players.
    QCOMPARE(rig.sfx[0]->source(), AudioSource::asset(QStringLiteral("audio/sfx/choose.wav")));
    QVERIFY(ended.wait(5000));
    QCOMPARE(rig.sfx[0]->state(), AudioPlayer::State::Stopped);
}

void TestAudioOutput::voicedLineDucksTheMusicUntilItEnds()
{
    RealHub rig(m_assetDir);
    QVERIFY(run(rig.hub->unlock()));
    // The id does not matter here, since the rig's resolver gives the same address for any id.
    QVERIFY(run(rig.hub->line(QStringLiteral("vo.test"))));
    QCOMPARE(rig.voice->state(), AudioPlayer::State::Playing);
    QVERIFY(rig.hub->voiceActive());
    // Under a line the music falls to 0.45 of its setting: 0.3 × 0.45 = 0.135, or 135 thousandths.
    // Rounding keeps floating-point noise out of the comparison.
    QCOMPARE(qRound(rig.music->volume() * 1000), 135);
    // The line (1.7 s) plays to its end, and the music comes back up.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.hub->voiceActive(), 8000);
    QCOMPARE(qRound(rig.music->volume() * 1000), 300);
    // Ducking changes the volume and must leave the music running.
    QCOMPARE(rig.music->state(), AudioPlayer::State::Playing);
}

void TestAudioOutput::musicLoopsOrEnds()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("audio/music")));
    QFile file(dir.filePath(QStringLiteral("audio/music/tone.ogg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(vorbisTone(0.4));
    // Closing writes the buffered bytes to disk before the player opens the file.
    file.close();
    const auto tone = AudioSource::asset(QStringLiteral("audio/music/tone.ogg"));
    audio::VorbisAudioPlayer player(dir.path());
    QSignalSpy ended(&player, &AudioPlayer::completed);

    // Looping, it plays on past its end, and never completes.
    player.setLooping(true);
    QVERIFY(run(player.play(tone)));
    // The tone lasts 0.4 seconds, so 1.2 seconds means three full passes. The played time has to
    // keep adding up over the loops instead of starting again at each one.
    QTRY_VERIFY_WITH_TIMEOUT(player.playedMicroseconds() > 1200000, 8000);
    QCOMPARE(player.state(), AudioPlayer::State::Playing);
    QCOMPARE(ended.count(), 0);

    // Once, it ends and says so.
    player.setLooping(false);
    QVERIFY(run(player.play(tone)));
    QVERIFY(ended.wait(5000));
    QCOMPARE(player.state(), AudioPlayer::State::Stopped);
}

void TestAudioOutput::brokenSoundsFailAtOnce()
{
    QFile music(m_assetDir + QStringLiteral("/audio/music/battle-loop.ogg"));
    QVERIFY(music.open(QIODevice::ReadOnly));
    const QByteArray whole = music.readAll();
    // The second case loses just 10 bytes and would play nearly to its end. Because musicFailed()
    // is read right after unlock(), even that damage has to be noticed at the start.
    const QList<std::pair<const char *, QByteArray>> broken{
        {"truncated", whole.left(whole.size() / 2)},
        {"last page cut", whole.left(whole.size() - 10)},
        {"not Ogg", QByteArray(4096, 'x')},
        {"empty", QByteArray()},
    };
    for (const auto &[name, bytes] : broken) {
        // Declared before the rig, so the hub is disposed before the directory is deleted.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("audio/music")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("audio/sfx")));
        QFile file(dir.filePath(QStringLiteral("audio/music/battle-loop.ogg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QFile cue(dir.filePath(QStringLiteral("audio/sfx/choose.wav")));
        QVERIFY(cue.open(QIODevice::WriteOnly));
        cue.write("RIFF\x10\0\0\0WAVEfmt " + bytes.left(64));
        cue.close();

        // The real start limit: a failure must not wait for it.
        RealHub rig(dir.path(), std::chrono::seconds(12));
        QElapsedTimer clock;
        clock.start();
        // Unlocking completes even though the music cannot play; the failure is reported through
        // musicFailed().
        QVERIFY(run(rig.hub->unlock()));
        QVERIFY2(rig.hub->musicFailed(), name);
        QCOMPARE(rig.music->state(), AudioPlayer::State::Stopped);
        // A broken cue is simply not heard; nothing waits for the start limit.
        QVERIFY(run(rig.hub->cue(QStringLiteral("choose"))));
        // The clock covers both the music and the cue. If either waited out its 12 seconds, the
        // total would pass 8.
        QVERIFY2(clock.elapsed() < 8000, name);
        QVERIFY2(rig.sfx[0]->state() != AudioPlayer::State::Playing, name);
    }
}

QTEST_MAIN(TestAudioOutput)
#include "tst_audio_output.moc"
