#include "app/core/assets.h"
#include "app/core/detached.h"
#include "app/core/presentation.h"
#include "app/shell/audio.h"
#include "app/kit/idle_media.h"
#include "app/shell/media_catalog.h"
#include "app/shell/speech_queue.h"
#include "service-client/async.h"
#include "tests/support/coro_test.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using audio::AudioHub;
using audio::AudioPlayer;
using audio::AudioSource;
using keld_client::Json;
using keld_client::SharedTask;

namespace {

// A player driven by the test: it logs what it is asked, starts at once or when told to, and
// fails when told to.
class FakePlayer final : public AudioPlayer
{
public:
    // Requests in the order they came. A refused play is logged too, so a test can count attempts.
    QStringList log;
    // When false, play() stays suspended until startNow() completes it or stop() or dispose()
    // fails it.
    bool startAtOnce = true;
    bool refuse = false;

    QCoro::Task<> play(AudioSource source) override
    {
        if (m_disposed)
            throw audio::AudioError(QStringLiteral("disposed"));
        log << QStringLiteral("play %1").arg(source.location);
        if (refuse)
            throw audio::AudioError(QStringLiteral("cannot play"));
        m_source = source;
        // Playing is reported before the start has finished, so state() alone does not tell a
        // starting player from a started one; starting() does.
        m_state = State::Playing;
        if (startAtOnce)
            co_return;
        m_pending = SharedTask<void>();
        // A copy shares the same task. Waiting on the copy keeps this call tied to its own start
        // even if a later play() replaces m_pending.
        const auto pending = m_pending;
        co_await pending;
    }
    void setLooping(bool looping) override { m_looping = looping; }
    // Widens the stored float: after setVolume(0.3) the result is not equal to the double 0.3, so
    // the tests cast to float before comparing.
    double volume() const override { return m_volume; }
    void setVolume(double volume) override
    {
        live();
        m_volume = float(volume); // kept in lower precision, as real players do
    }
    // The request is logged in every state, but only a playing player becomes paused; pausing a
    // stopped one leaves it stopped.
    void pause() override
    {
        live();
        log << QStringLiteral("pause");
        if (m_state == State::Playing)
            m_state = State::Paused;
    }
    void resume() override
    {
        live();
        log << QStringLiteral("resume");
        if (m_state == State::Paused)
            m_state = State::Playing;
    }
    void stop() override
    {
        live();
        log << QStringLiteral("stop");
        // A play() still waiting to start ends with this error. The hub also stops players that
        // have played nothing, and then the task is already done.
        m_pending.fail(audio::AudioError(QStringLiteral("stopped")));
        m_state = State::Stopped;
    }
    State state() const override { return m_state; }
    std::optional<AudioSource> source() const override { return m_source; }
    // Does not go through live(), so a second dispose is allowed. The flag is set before the
    // waiting play() is failed, so whatever resumes finds the player already disposed.
    void dispose() override
    {
        m_disposed = true;
        log << QStringLiteral("dispose");
        m_pending.fail(audio::AudioError(QStringLiteral("disposed")));
    }

    void startNow() { m_pending.complete(); }
    bool starting() const { return !m_pending.isDone(); }
    // The line or cue ran to its end. The state changes before the signal, so a listener sees
    // Stopped; stop() does not emit it, which keeps the two endings distinct.
    void finish()
    {
        m_state = State::Stopped;
        Q_EMIT completed();
    }
    bool looping() const { return m_looping; }
    bool disposed() const { return m_disposed; }

private:
    // Makes use after dispose visible: a hub that still steers a disposed player gets an exception
    // instead of silence.
    void live() const
    {
        if (m_disposed)
            throw audio::AudioError(QStringLiteral("disposed"));
    }

    // Starts out completed, since a new SharedTask is pending and starting() would otherwise be
    // true before any play.
    SharedTask<void> m_pending = [] {
        SharedTask<void> done;
        done.complete();
        return done;
    }();
    std::optional<AudioSource> m_source;
    State m_state = State::Stopped;
    float m_volume = 1.f;
    bool m_looping = false;
    bool m_disposed = false;
};

// The settings and duel state the hub reads. Changing a field announces nothing, so tests follow
// it with a call such as sync(), observe() or line().
class FakeInputs final : public audio::AudioInputs
{
public:
    bool musicOn = true;
    bool soundOn = true;
    double volume = 0.3;
    QString language = QStringLiteral("en");
    bool inForeground = true;
    Presentation duel;

    bool music() const override { return musicOn; }
    bool sound() const override { return soundOn; }
    double musicVolume() const override { return volume; }
    QString locale() const override { return language; }
    bool foreground() const override { return inForeground; }
    bool finished() const override
    {
        // Without a snapshot the duel is not finished, and a snapshot without a status reads as an
        // empty one.
        return duel.snapshot && duel.snapshot->value("status", "") == "finished";
    }
    const Presentation &presentation() const override { return duel; }
};

// Runs queued resumptions (the async toolkit resumes awaiters from the event loop).
void settle()
{
    // One resumed coroutine may queue the next, so a few passes let short chains run out. No time
    // is waited for; the timeout test uses qWaitFor instead.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void start(QCoro::Task<> task)
{
    // QCoro tasks run eagerly: the body has already reached its first suspension by the time it is
    // detached here. That is why some tests check results without settle().
    detached::start(std::move(task), "a test step");
}

// Sixteen hex digits four times over make 64 characters, the length of a SHA-256 in hex. The
// address rows derive their 63 and 65 character variants from it.
const QString digest =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Shares the players with the hub, so their logs stay readable after the hub has disposed them.
struct Rig
{
    std::shared_ptr<FakePlayer> music = std::make_shared<FakePlayer>();
    std::shared_ptr<FakePlayer> voice = std::make_shared<FakePlayer>();
    std::array<std::shared_ptr<FakePlayer>, 4> sfx{
        std::make_shared<FakePlayer>(), std::make_shared<FakePlayer>(),
        std::make_shared<FakePlayer>(), std::make_shared<FakePlayer>()};
    // Borrowed: the hub owns the object, so the pointer must not be used once the hub is gone.
    FakeInputs *inputs = nullptr;
    std::shared_ptr<AudioHub> hub;

    // The default is far longer than settle() takes, so only a test that passes a short limit sees
    // a start time out.
    explicit Rig(std::chrono::milliseconds startLimit = std::chrono::seconds(12))
    {
        auto owned = std::make_unique<FakeInputs>();
        // Taken before the move below, which leaves the unique_ptr empty.
        inputs = owned.get();
        audio::AudioPlayers players{music, voice, {sfx[0], sfx[1], sfx[2], sfx[3]}};
        hub = AudioHub::create(std::move(owned), players,
                               [](const QString &key) -> std::optional<QUrl> {
                                   // Stands in for the catalogue: voice.en.vo.ch1.001 gets an
                                   // address, while a key for another language gets none.
                                   if (key.startsWith(QLatin1String("voice.en.")))
                                       return QUrl(QStringLiteral("https://media.test/") + key);
                                   return std::nullopt;
                               },
                               {startLimit});
    }
    ~Rig()
    {
        // Disposing fails the plays still waiting, and settle() lets their coroutines end while
        // the players and inputs they may touch are still there.
        hub->dispose();
        settle();
    }

    // The cue files played, in order, over all four players.
    QStringList cues() const
    {
        // Goes player by player. As cues take the players in turn, this matches the order of play
        // for the first four; a fifth, back on player 0, would land second in the list.
        QStringList played;
        for (const auto &player : sfx)
            for (const QString &entry : player->log)
                if (entry.startsWith(QLatin1String("play ")))
                    played << entry.mid(5);
        return played;
    }
    int cueCount() const { return int(cues().size()); }
};

// The match id ends up in the cue ids, as in "reveal:m1:1". The result is present whatever the
// status, so a test can show that the outcome alone does not trigger a cue.
Json duelSnapshot(const char *status, bool saved, const char *outcome = "win")
{
    return Json{{"match_id", "m1"},
                {"status", status},
                {"saved", saved},
                {"result", {{"outcome", outcome}}}};
}

} // namespace

// The audio hub, the line queue, the media catalogue and the idle media, with players driven
// by the test.
class TestAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs each _data slot with the test of the same name and runs that test once per
    // row.
    void mediaAddresses_data();
    void mediaAddresses();
    void brokenCatalogues_data();
    void brokenCatalogues();
    void catalogueLoadedAtStart();
    void speechLatestWins();
    void speechFailureStopsOnceMoreAndGoesOn();
    void speechCloseWaitsForThePump();
    void silentUntilUnlocked();
    void musicFollowsTheSettings();
    void pauseHoldsAgainstTheClock();
    void brokenMusicStopsForTheRun();
    void soundOffStopsLinesAndCues();
    void cuesTakePlayersInTurn();
    void revealCuesPlayOncePerRound();
    void onlyKnownCueNamesPlay();
    void outcomeCues_data();
    void outcomeCues();
    void rememberedCuesAreBounded();
    void voicedLinesDuckTheMusic();
    void lineStartTimesOut();
    void disposeDuringALineStart();
    void idleMediaShowsTheStillOnly();
};

void TestAudio::mediaAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("accepted");
    const QString host = QStringLiteral("https://vornostle.example");
    const QString path = QStringLiteral("/media/") + digest;
    QTest::newRow("ogg") << host + path + ".ogg" << digest << true;
    QTest::newRow("mp3") << host + path + ".mp3" << digest << true;
    // 443 is the default port of https, so writing it out names the same place.
    QTest::newRow("mp4, port 443 written out")
        << "https://vornostle.example:443" + path + ".mp4" << digest << true;
    QTest::newRow("upper-case host and scheme")
        << "HTTPS://VORNOSTLE.EXAMPLE" + path + ".ogg" << digest << true;
    // Each rule refused alone.
    QTest::newRow("not a URL") << QStringLiteral("https://[::1") << digest << false;
    QTest::newRow("empty") << QString() << digest << false;
    QTest::newRow("http") << "http://vornostle.example" + path + ".ogg" << digest << false;
    QTest::newRow("another host") << "https://media.vornostle.example" + path + ".ogg" << digest
                                  << false;
    QTest::newRow("port 8443") << "https://vornostle.example:8443" + path + ".ogg" << digest
                               << false;
    QTest::newRow("user info") << "https://player@vornostle.example" + path + ".ogg" << digest
                               << false;
    QTest::newRow("query") << host + path + ".ogg?x=1" << digest << false;
    // A bare question mark still counts as a query, though there is nothing after it.
    QTest::newRow("empty query") << host + path + ".ogg?" << digest << false;
    QTest::newRow("fragment") << host + path + ".ogg#t=1" << digest << false;
    // In this row and the two digest length rows, address and digest change together. They still
    // agree with each other, so only the form of the digest can cause the refusal.
    QTest::newRow("upper-case digest")
        << host + "/media/" + digest.toUpper() + ".ogg" << digest.toUpper() << false;
    QTest::newRow("digest of 63") << host + "/media/" + digest.left(63) + ".ogg" << digest.left(63)
                                  << false;
    QTest::newRow("digest of 65") << host + "/media/" + digest + "a.ogg" << digest + "a" << false;
    // The address is good and only the digest field is off. A regular expression ending in $ can
    // match before a final newline, so this row needs a strict end.
    QTest::newRow("digest with a newline") << host + path + ".ogg" << digest + "\n" << false;
    // Both digests are well formed here; they are refused only because they differ.
    QTest::newRow("path names another digest")
        << host + "/media/" + QString(digest).replace('0', 'f') + ".ogg" << digest << false;
    QTest::newRow("wav") << host + path + ".wav" << digest << false;
    QTest::newRow("another folder") << host + "/audio/" + digest + ".ogg" << digest << false;
    QTest::newRow("deeper folder") << host + "/media/x" + path + ".ogg" << digest << false;
    // The encoded slash must not be decoded into a path separator, which would turn this into the
    // accepted path.
    QTest::newRow("encoded slash") << host + "/media%2F" + digest + ".ogg" << digest << false;
}

void TestAudio::mediaAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(bool, accepted);
    Json document{{"assets",
                   {{"voice.en.vo.ch1.001",
                     {{"url", url.toStdString()}, {"sha256", sha256.toStdString()}}}}}};
    // The document goes through text, so the rows take the same way in as a catalogue read from a
    // file.
    const auto catalog = media::MediaCatalog::fromText(QByteArray::fromStdString(document.dump()));
    const auto source = catalog.source(QStringLiteral("voice.en.vo.ch1.001"));
    QCOMPARE(source.has_value(), accepted);
    // A key that is not in the document has no address, even when its neighbour is accepted.
    QVERIFY(!catalog.source(QStringLiteral("voice.en.vo.ch1.002")));
}

void TestAudio::brokenCatalogues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("entries");
    const QByteArray entry = "{\"url\":\"https://vornostle.example/media/" + digest.toLatin1()
                             + ".ogg\",\"sha256\":\"" + digest.toLatin1() + "\"}";
    QTest::newRow("good") << "{\"assets\":{\"voice.en.a\":" + entry + "}}" << 1;
    QTest::newRow("not JSON") << QByteArray("{\"assets\":") << 0;
    QTest::newRow("not an object") << QByteArray("[1,2]") << 0;
    QTest::newRow("no assets") << QByteArray("{\"media\":{}}") << 0;
    QTest::newRow("assets not an object") << QByteArray("{\"assets\":[]}") << 0;
    // The brackets balance, so depth is the only thing wrong. The reader has to give up on it and
    // return an empty catalogue, not recurse until the stack runs out.
    QTest::newRow("nested past the limit")
        << "{\"assets\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << 0;
    QTest::newRow("entry not an object") << QByteArray("{\"assets\":{\"voice.en.a\":\"x\"}}") << 1;
}

void TestAudio::brokenCatalogues()
{
    QFETCH(QByteArray, text);
    QFETCH(int, entries);
    const auto catalog = media::MediaCatalog::fromText(text);
    // The size counts entries, usable or not: the row whose entry is the string "x" expects 1 here
    // and still no address below. The next check derives its expectation from the text, as only
    // the good row holds an object under that key.
    QCOMPARE(int(catalog.size()), entries);
    // Whatever the catalogue, only a whole, valid entry gives an address.
    QCOMPARE(catalog.source(QStringLiteral("voice.en.a")).has_value(),
             text.startsWith("{\"assets\":{\"voice.en.a\":{"));
}

// Each load replaces the shared catalogue as a whole. The steps go from empty to one entry and
// back, so the last load also shows that old entries do not survive a missing folder.
void TestAudio::catalogueLoadedAtStart()
{
    QTemporaryDir dir;
    media::loadCatalog(dir.path()); // no media.json: nothing to fetch
    QVERIFY(media::catalog().empty());
    QFile file(dir.filePath(QStringLiteral("media.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"assets\":{\"voice.en.a\":{\"url\":\"https://vornostle.example/media/"
               + digest.toLatin1() + ".mp3\",\"sha256\":\"" + digest.toLatin1() + "\"}}}");
    // Closing flushes the buffered text; the load that follows must see the complete file.
    file.close();
    media::loadCatalog(dir.path());
    QCOMPARE(int(media::catalog().size()), 1);
    QVERIFY(media::catalog().source(QStringLiteral("voice.en.a")));
    media::loadCatalog(dir.filePath(QStringLiteral("gone")));
    QVERIFY(media::catalog().empty());

    // The catalogue the game ships is a document the game reads, not one it throws away.
    const Json shipped =
        keld_client::parseJson(assets::read(assets::root(), QStringLiteral("media.json")));
    QVERIFY(shipped.is_object() && shipped.contains("assets") && shipped["assets"].is_object());
}

void TestAudio::speechLatestWins()
{
    QStringList log;
    // A gate, pending for now: the queue's first stop hangs on it until the test completes it.
    SharedTask<void> stopping;
    auto queue = audio::SpeechQueue::create(
        [&]() -> QCoro::Task<> {
            log << "stop";
            // Waits on a copy because the test later puts a new task into the variable.
            auto wait = stopping;
            co_await wait;
        },
        [&](QUrl uri) -> QCoro::Task<> {
            log << "play " + uri.toString();
            co_return;
        });
    start(queue->select(QUrl("a:A")));
    // A is being stopped (nothing played yet): B and then C arrive.
    start(queue->select(QUrl("a:B")));
    start(queue->select(QUrl("a:C")));
    // One stop only: B and C did not start pumps of their own but left their requests to the one
    // already running.
    QCOMPARE(log, QStringList{"stop"});
    QVERIFY(queue->pumping());
    // The gate stays complete, so the second stop, the one for C, passes straight through.
    stopping.complete();
    settle();
    // A was superseded during its stop; the pump took C (B collapsed into it) and played it.
    QCOMPARE(log, (QStringList{"stop", "stop", "play a:C"}));
    QVERIFY(!queue->pumping());

    // A line that started, then two requests while its stop runs: the last one, none, leaves
    // silence.
    log.clear();
    // A new gate, so that D hangs in its stop while E and the empty request arrive.
    stopping = SharedTask<void>();
    start(queue->select(QUrl("a:D")));
    start(queue->select(QUrl("a:E")));
    start(queue->select(std::nullopt));
    stopping.complete();
    settle();
    QCOMPARE(log, (QStringList{"stop", "stop"}));
    // The queue has caught up: the request for silence counts as handled although nothing was
    // played for it.
    QCOMPARE(queue->handled(), queue->requested());
}

void TestAudio::speechFailureStopsOnceMoreAndGoesOn()
{
    QStringList log;
    int plays = 0;
    auto queue = audio::SpeechQueue::create(
        [&]() -> QCoro::Task<> {
            log << "stop";
            // The log holds stop, play and stop at this point, so the third entry is the extra
            // stop after the failed play. The log only grows, so no later stop throws.
            if (log.size() == 3)
                throw audio::AudioError(QStringLiteral("the extra stop fails too"));
            co_return;
        },
        [&](QUrl uri) -> QCoro::Task<> {
            log << "play " + uri.toString();
            if (++plays == 1)
                throw audio::AudioError(QStringLiteral("did not start"));
            co_return;
        });
    start(queue->select(QUrl("a:A")));
    settle();
    QCOMPARE(log, (QStringList{"stop", "play a:A", "stop"}));
    start(queue->select(QUrl("a:B")));
    settle();
    // B gets its own stop and play. Neither the failed start nor the failed stop after it ended
    // the queue's work.
    QCOMPARE(log, (QStringList{"stop", "play a:A", "stop", "stop", "play a:B"}));
    QVERIFY(!queue->pumping());
}

void TestAudio::speechCloseWaitsForThePump()
{
    QStringList log;
    SharedTask<void> starting;
    auto queue = audio::SpeechQueue::create(
        [&]() -> QCoro::Task<> {
            log << "stop";
            co_return;
        },
        [&](QUrl) -> QCoro::Task<> {
            log << "play";
            auto wait = starting;
            co_await wait;
        });
    start(queue->select(QUrl("a:A")));
    bool closed = false;
    // The lambda captures nothing and takes parameters, because a coroutine keeps its parameters
    // but not the captures of a temporary lambda. The flag is a reference, so it must outlive the
    // task.
    start([](std::shared_ptr<audio::SpeechQueue> queue, bool &closed) -> QCoro::Task<> {
        co_await queue->close();
        closed = true;
    }(queue, closed));
    settle();
    QVERIFY(!closed); // the line is still starting
    // The second stop comes from close(), which silences the voice at once but then waits for the
    // play that is still starting.
    QCOMPARE(log, (QStringList{"stop", "play", "stop"}));
    starting.complete();
    settle();
    QVERIFY(closed);
    // A closed queue takes nothing more.
    start(queue->select(QUrl("a:B")));
    settle();
    QCOMPARE(log.size(), 3);
}

void TestAudio::silentUntilUnlocked()
{
    Rig rig;
    start(rig.hub->sync());
    start(rig.hub->cue(QStringLiteral("choose")));
    start(rig.hub->line(QStringLiteral("vo.ch1.001")));
    // Changed while the hub is locked. The music must begin with this value after unlock(), not
    // with the 0.3 the rig started with.
    rig.inputs->volume = 0.8;
    start(rig.hub->sync());
    settle();
    QVERIFY(rig.music->log.isEmpty());
    QCOMPARE(rig.cueCount(), 0);
    QVERIFY(rig.voice->log.isEmpty());

    start(rig.hub->unlock());
    settle();
    QCOMPARE(rig.music->log, QStringList{"play audio/music/battle-loop.ogg"});
    QVERIFY(rig.music->looping());
    QCOMPARE(float(rig.music->volume()), 0.8f);
    // Later inputs change nothing; a playing loop is left alone by every sync.
    start(rig.hub->unlock());
    start(rig.hub->sync());
    settle();
    QCOMPARE(rig.music->log.size(), 1);
}

void TestAudio::musicFollowsTheSettings()
{
    Rig rig;
    start(rig.hub->unlock());
    rig.inputs->musicOn = false;
    start(rig.hub->sync());
    // Checked without settle(): the pause is carried out before start() returns.
    QCOMPARE(rig.music->state(), AudioPlayer::State::Paused);
    rig.inputs->musicOn = true;
    start(rig.hub->sync());
    settle();
    // Resumed where it paused, not started again.
    QCOMPARE(rig.music->log, (QStringList{"play audio/music/battle-loop.ogg", "pause", "resume"}));
    QCOMPARE(rig.music->state(), AudioPlayer::State::Playing);
    QVERIFY(!rig.hub->musicFailed());
}

void TestAudio::pauseHoldsAgainstTheClock()
{
    Rig rig;
    start(rig.hub->unlock());
    // The app leaves the foreground: the controller's clock keeps asking for syncs.
    rig.inputs->inForeground = false;
    // The foreground flag is cleared first. The syncs that follow see music switched on but the
    // app in the background, and must not resume.
    start(rig.hub->pause());
    for (int tick = 0; tick < 8; ++tick)
        start(rig.hub->sync());
    settle();
    QCOMPARE(rig.music->state(), AudioPlayer::State::Paused);
    QVERIFY(!rig.music->log.contains("resume"));
    // Back in the foreground, the next sync resumes it.
    rig.inputs->inForeground = true;
    start(rig.hub->sync());
    settle();
    QCOMPARE(rig.music->state(), AudioPlayer::State::Playing);
    // A single play entry shows the loop was resumed, not started over.
    QCOMPARE(rig.music->log.count("play audio/music/battle-loop.ogg"), 1);
}

void TestAudio::brokenMusicStopsForTheRun()
{
    Rig rig;
    // Set before unlock(), as that is what starts the music.
    rig.music->refuse = true;
    start(rig.hub->unlock());
    settle();
    QVERIFY(rig.hub->musicFailed());
    // Later syncs leave it paused; cues still play.
    rig.music->refuse = false;
    // The player would accept a play again by now, so the count of one below proves that the hub
    // remembers the failure. The refused attempt is the one counted.
    start(rig.hub->sync());
    start(rig.hub->cue(QStringLiteral("choose")));
    settle();
    QCOMPARE(rig.music->log.count("play audio/music/battle-loop.ogg"), 1);
    QCOMPARE(rig.cues(), QStringList{"audio/sfx/choose.wav"});
}

void TestAudio::soundOffStopsLinesAndCues()
{
    Rig rig;
    start(rig.hub->unlock());
    // Holds the start open so the line is begun by startNow(), as with a player that needs time to
    // load.
    rig.voice->startAtOnce = false;
    start(rig.hub->line(QStringLiteral("vo.ch1.001")));
    rig.voice->startNow();
    settle();
    QCOMPARE(rig.voice->log, (QStringList{"stop", "play https://media.test/voice.en.vo.ch1.001"}));
    QVERIFY(rig.hub->voiceActive());
    rig.inputs->soundOn = false;
    start(rig.hub->sync());
    settle();
    QCOMPARE(rig.voice->log.last(), QStringLiteral("stop"));
    QVERIFY(!rig.hub->voiceActive());
    // Switching sound off stops all four cue players, even though none of them has played.
    for (const auto &player : rig.sfx)
        QCOMPARE(player->log, QStringList{"stop"});
    // Asked for while sound is off: never played, not even once it is on again.
    start(rig.hub->cue(QStringLiteral("reveal"), QStringLiteral("reveal:m1:1")));
    start(rig.hub->line(QStringLiteral("vo.ch1.002")));
    rig.inputs->soundOn = true;
    start(rig.hub->sync());
    settle();
    QCOMPARE(rig.cueCount(), 0);
    QVERIFY(!rig.voice->log.join(' ').contains("002"));
}

void TestAudio::cuesTakePlayersInTurn()
{
    Rig rig;
    start(rig.hub->unlock());
    // The first cue hangs in its start. The fifth comes back round to this player, and its stop
    // has to break off that wait before playing again.
    rig.sfx[0]->startAtOnce = false;
    for (int i = 0; i < 5; ++i)
        start(rig.hub->cue(QStringLiteral("choose")));
    settle();
    QCOMPARE(rig.sfx[0]->log, (QStringList{"stop", "play audio/sfx/choose.wav", "stop",
                                           "play audio/sfx/choose.wav"}));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(rig.sfx[std::size_t(i)]->log, (QStringList{"stop", "play audio/sfx/choose.wav"}));
    QCOMPARE(float(rig.sfx[0]->volume()), 0.5f);
    // The counter runs on past the four players and does not wrap to 1.
    QCOMPARE(rig.hub->nextSfx(), quint64(5));
    // Releases the second play, which is also held open on this player.
    rig.sfx[0]->startNow();
}

void TestAudio::revealCuesPlayOncePerRound()
{
    Rig rig;
    start(rig.hub->unlock());
    rig.inputs->duel.snapshot = duelSnapshot("active", false);
    // One round gives two cues, the reveal and the card's type, each remembered under its own id
    // with the match and the round.
    rig.inputs->duel.lastRound = Json{{"round", 1}, {"self_card", {{"type", "creature"}}}};
    rig.hub->observe();
    rig.hub->observe(); // the clock notifies again without a new round
    settle();
    QCOMPARE(rig.cues(), (QStringList{"audio/sfx/reveal.wav", "audio/sfx/creature.wav"}));
    QCOMPARE(rig.hub->playedCues(), (std::deque<QString>{"reveal:m1:1", "type:m1:1"}));
    rig.inputs->duel.lastRound = Json{{"round", 2}, {"self_card", {{"type", "spell"}}}};
    rig.hub->observe();
    settle();
    QCOMPARE(rig.cueCount(), 4);

    // Seen while locked: remembered, so nothing plays later.
    Rig locked;
    // The same duel, with round 2 showing, given to a hub that is still locked.
    locked.inputs->duel = rig.inputs->duel;
    locked.hub->observe();
    start(locked.hub->unlock());
    locked.hub->observe();
    settle();
    QCOMPARE(locked.cueCount(), 0);
}

void TestAudio::onlyKnownCueNamesPlay()
{
    Rig rig;
    start(rig.hub->unlock());
    rig.inputs->duel.snapshot = duelSnapshot("active", false);
    // The name serves as the round too, so each pass is a new round with its own reveal. With a
    // fixed round the later passes would be dropped as repeats and the type check never reached.
    for (const char *type : {"../../secret", "Creature", "creature.wav", "trap", ""}) {
        rig.inputs->duel.lastRound = Json{{"round", type}, {"self_card", {{"type", type}}}};
        rig.hub->observe();
    }
    // A direct request is held to the list as well: this name would lead out of the effects folder
    // to the music file.
    start(rig.hub->cue(QStringLiteral("../music/battle-loop")));
    settle();
    // Only the reveals play; no card type outside the list reaches a file name.
    QCOMPARE(rig.cues(), QStringList(5, QStringLiteral("audio/sfx/reveal.wav")));
}

void TestAudio::outcomeCues_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("cues");
    QTest::newRow("win") << "win" << true << QStringList{"audio/sfx/win.wav"};
    QTest::newRow("loss") << "loss" << true << QStringList{"audio/sfx/loss.wav"};
    // A draw has no file of its own and shares the one for a loss.
    QTest::newRow("draw") << "draw" << true << QStringList{"audio/sfx/loss.wav"};
    QTest::newRow("not saved yet") << "win" << false << QStringList{};
}

void TestAudio::outcomeCues()
{
    QFETCH(QString, outcome);
    QFETCH(bool, saved);
    QFETCH(QStringList, cues);
    Rig rig;
    start(rig.hub->unlock());
    rig.inputs->duel.snapshot = duelSnapshot("finished", saved, outcome.toUtf8().constData());
    // A round still waiting to be revealed holds the outcome back.
    rig.inputs->duel.lastRound = Json{{"round", 9}};
    rig.hub->observe();
    rig.inputs->duel.lastRound.reset();
    rig.hub->observe();
    // Repeats the call with nothing changed; the outcome must not sound twice.
    rig.hub->observe();
    settle();
    QCOMPARE(rig.cues(), QStringList{"audio/sfx/reveal.wav"} + cues);
}

void TestAudio::rememberedCuesAreBounded()
{
    Rig rig;
    start(rig.hub->unlock());
    // Ids 0 to 256 are one more than the 256 kept, so the oldest, 0, is dropped and 1 moves to the
    // front.
    for (int i = 0; i < 257; ++i)
        start(rig.hub->cue(QStringLiteral("choose"), QString::number(i)));
    settle();
    QCOMPARE(rig.hub->playedCues().size(), std::size_t(256));
    QCOMPARE(rig.hub->playedCues().front(), QStringLiteral("1"));
    // The dropped id plays again; a remembered one does not.
    start(rig.hub->cue(QStringLiteral("choose"), QStringLiteral("0")));
    start(rig.hub->cue(QStringLiteral("choose"), QStringLiteral("200")));
    settle();
    // 257 cues from the loop and one for the forgotten id 0 make 258; id 200 adds none.
    QCOMPARE(rig.cueCount(), 258);
}

void TestAudio::voicedLinesDuckTheMusic()
{
    Rig rig;
    start(rig.hub->unlock());
    QCOMPARE(float(rig.music->volume()), 0.3f);
    start(rig.hub->line(QStringLiteral("vo.ch1.001")));
    settle();
    QVERIFY(rig.hub->voiceActive());
    // While a line plays, the music is at 0.45 of its setting: 0.3 becomes 0.135.
    QCOMPARE(float(rig.music->volume()), float(0.3 * 0.45));
    QCOMPARE(float(rig.voice->volume()), 0.85f);
    rig.voice->finish();
    // No settle() is needed, as the hub reacts to the player's signal directly.
    QVERIFY(!rig.hub->voiceActive());
    QCOMPARE(float(rig.music->volume()), 0.3f);

    // Stopped rather than finished: the same.
    start(rig.hub->line(QStringLiteral("vo.ch1.002")));
    settle();
    QCOMPARE(float(rig.music->volume()), float(0.3 * 0.45));
    rig.hub->stopLine();
    settle();
    QCOMPARE(float(rig.music->volume()), 0.3f);
    // A line without an acceptable address selects silence: it stops the line playing.
    start(rig.hub->line(QStringLiteral("vo.ch1.003")));
    settle();
    // The rig's resolver knows only English keys, so the next line has no address.
    rig.inputs->language = QStringLiteral("ru");
    start(rig.hub->line(QStringLiteral("vo.ch1.004")));
    settle();
    QCOMPARE(rig.voice->log.filter("play").size(), 3);
    QCOMPARE(rig.voice->log.last(), QStringLiteral("stop"));
}

void TestAudio::lineStartTimesOut()
{
    Rig rig(std::chrono::milliseconds(30));
    start(rig.hub->unlock());
    rig.voice->startAtOnce = false;
    bool done = false;
    // Takes the hub by value, so the coroutine keeps it alive while it waits.
    start([](std::shared_ptr<AudioHub> hub, bool &done) -> QCoro::Task<> {
        QCoro::Task<> line = hub->line(QStringLiteral("vo.ch1.001"));
        co_await std::move(line);
        done = true;
    }(rig.hub, done));
    // The limit runs on a real timer, so this needs the event loop and real time. The 5000 ms only
    // bound the wait should the start never time out.
    QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
    // The start ran out of time: the queue stopped the voice, and the music is back up.
    QCOMPARE(rig.voice->log,
             (QStringList{"stop", "play https://media.test/voice.en.vo.ch1.001", "stop"}));
    // The queue's stop failed the play that was hanging, so nothing is left waiting on the voice.
    QVERIFY(!rig.voice->starting());
    QVERIFY(!rig.hub->voiceActive());
    QCOMPARE(float(rig.music->volume()), 0.3f);
}

void TestAudio::disposeDuringALineStart()
{
    // Weak pointers declared outside the block, so they can be checked after the Rig is gone
    // without keeping anything alive themselves.
    std::weak_ptr<AudioHub> gone;
    std::weak_ptr<FakePlayer> voice;
    {
        Rig rig;
        start(rig.hub->unlock());
        rig.voice->startAtOnce = false;
        start(rig.hub->line(QStringLiteral("vo.ch1.001")));
        settle();
        QVERIFY(rig.voice->starting());
        gone = rig.hub;
        voice = rig.voice;
        // The Rig's destructor disposes the hub again at the end of the block, so a second call
        // must be harmless.
        rig.hub->dispose();
        QVERIFY(rig.voice->disposed() && rig.music->disposed());
        // Every entry point is now a no-op.
        start(rig.hub->unlock());
        start(rig.hub->sync());
        start(rig.hub->cue(QStringLiteral("choose")));
        start(rig.hub->line(QStringLiteral("vo.ch1.002")));
        settle();
        QCOMPARE(rig.cueCount(), 0);
    }
    settle();
    // The step that was starting the line resumed into a live player and ended; nothing is
    // left holding the hub.
    QVERIFY(gone.expired());
    QVERIFY(voice.expired());
}

void TestAudio::idleMediaShowsTheStillOnly()
{
    // Scaled to fit inside the square area, a 4 by 2 still would come out 10 by 5 and leave
    // transparent bands. The corner points checked below would show them.
    QImage stillImage(4, 2, QImage::Format_ARGB32);
    stillImage.fill(Qt::red);
    const media::IdleMedia idle(media::idleMediaKey(QStringLiteral("ardent")),
                                QPixmap::fromImage(stillImage));
    QCOMPARE(idle.mediaKey(), QStringLiteral("champion.ardent.idle"));
    QImage area(10, 10, QImage::Format_ARGB32);
    area.fill(Qt::transparent);
    QPainter painter(&area);
    idle.paint(painter, QRectF(0, 0, 10, 10));
    // Painting must be finished before the pixels are read.
    painter.end();
    // Covers the whole area.
    for (const QPoint point : {QPoint(0, 0), QPoint(9, 9), QPoint(0, 9), QPoint(5, 5)})
        QCOMPARE(area.pixelColor(point), QColor(Qt::red));
}

// QPixmap needs a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestAudio)
#include "tst_audio.moc"
