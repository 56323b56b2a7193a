/*
 * Checks the story rules and the views built on them with Qt Test. The table-driven cases pass
 * completed chapters, flags, choices and seen scenes straight to free functions in story_art and
 * screens, while the view cases open real widgets and dialogs. Those share one GameController,
 * built by the first init() and kept until cleanupTestCase(), and get a new window for each case.
 * The controller's onLine and onStopLine hooks append to m_hooks, so a case reads the order of
 * voice events from that list. The narrative files have to be written by initTestCase() before
 * init() creates the controller that is given their directory.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/pictures.h"
#include "app/screens/decision.h"
#include "app/screens/reader.h"
#include "app/screens/result.h"
#include "app/screens/story.h"
#include "app/screens/story_art.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"

#include <QCoroTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The line ids "vo.<scene>.01" .. "vo.<scene>.<count>".
QStringList lines(const QString &scene, int count)
{
    // Numbering starts at 1 while list positions start at 0, so the id at position 3 ends in
    // ".04". The artwork rows below depend on that offset.
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids.append(QStringLiteral("vo.%1.%2").arg(scene).arg(i, 2, 10, QLatin1Char('0')));
    return ids;
}

// The set 1 to last. With 0 the loop does not run and the set stays empty, which the rows use for
// a player who has completed nothing.
QSet<int> chaptersUpTo(int last)
{
    QSet<int> chapters;
    for (int n = 1; n <= last; ++n)
        chapters.insert(n);
    return chapters;
}

// A chapter's or a scene's picture as the game shows it, named by the kit's picture list.
QString chapterPicture(int chapter)
{
    return ui::pictures::inAssets(ui::pictures::storyChapter(chapter));
}

QString scenePicture(const char *key)
{
    const QString picture = ui::pictures::storyScene(QLatin1String(key));
    // A row built on an empty name would compare against a path that names no picture, so a
    // mistyped key ends the whole run here instead of failing one row in a confusing way.
    if (picture.isEmpty())
        qFatal("no story scene picture %s", key);
    return ui::pictures::inAssets(picture);
}

// The preference that records a scene read to its end, as stored.
QString sceneReadKey(const QString &sceneId)
{
    // The prefix is spelled out on purpose: the cases that look the flag up fail if the reader
    // stores it under any other key.
    return QStringLiteral("art_scene_read.") + sceneId;
}

} // namespace

// The story's pure rules (artwork tables, locks, ending order, result gate) and its views over a
// controller that reads a small narrative of the test's own and talks to no service.
class TestStory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these four by name. The first and last run once for the whole class, init()
    // and cleanup() around each case and, for a table, around each of its rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row. Both have to keep matching names.
    void sceneArtwork_data();
    void sceneArtwork();
    void chapterArtwork();
    void everyTableRowNamesItsPicture();
    void nextChapterAndLocks_data();
    void nextChapterAndLocks();
    void decisionGate_data();
    void decisionGate();
    void endingVariantsInListOrder();
    void resultGate_data();
    void resultGate();
    void actionRowShapes();
    void campaignTitleFollowsTheWindow_data();
    void campaignTitleFollowsTheWindow();
    void readerHookOrderAndReadFlag();
    void skipWritesNothingAndStopsTheVoice();
    void oneLineSceneAndRereading();
    void emptyOrUnknownSceneOpensNothing();
    void failureInsideTheReaderStillStopsTheVoice();

private:
    // Expected labels come from the same text table the views use, so a reworded string does not
    // break these cases.
    QString t(const char *key) const { return m_controller->t(QLatin1String(key)); }
    screens::SceneReader *topReader() const;

    // Given to the controller as its narrative directory. QTemporaryDir removes the files with the
    // test object, which happens after cleanupTestCase() has let the controller go.
    QTemporaryDir m_assets;
    // Shared with the controller, so a case can look at what the reader has stored without going
    // through the controller.
    std::shared_ptr<platform::MemoryPreferences> m_preferences;
    // One instance serves all cases, so whatever a case leaves in it reaches the next one unless
    // init() or cleanup() takes it back.
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<QWidget> m_window;
    // Voice events since init(), oldest first: "line " plus the id for a line that starts, "stop"
    // for a voice that is stopped.
    QStringList m_hooks;
};

void TestStory::initTestCase()
{
    QVERIFY(m_assets.isValid());
    Json narrative = Json::object();
    narrative["prologue_scene_id"] = "prologue";
    narrative["characters"]["an-kul"]["name"] = "An-Kul";
    // Fills both places a scene needs: its ordered line_ids, and under "lines" the speaker and
    // text of each id. The members do not exist beforehand; operator[] creates them as null, and
    // push_back turns a null into an array.
    const auto scene = [&narrative](const char *id, int count, const char *speaker) {
        for (const QString &line : lines(QLatin1String(id), count)) {
            narrative["scenes"][id]["line_ids"].push_back(line.toStdString());
            narrative["lines"][line.toStdString()]["speaker_id"] = speaker;
            narrative["lines"][line.toStdString()]["text_en"] = "Text of " + line.toStdString();
        }
    };
    // Five lines are enough to pass ".04", where the picture of chapter 1 begins. The second scene
    // has an empty speaker, which makes it narration.
    scene("witness-1.intro", 5, "an-kul");
    scene("solo", 1, "");
    // A scene that exists but has no lines, which differs from an id the narrative does not
    // contain. Both are tried in emptyOrUnknownSceneOpensNothing().
    narrative["scenes"]["empty"]["line_ids"] = Json::array();
    QFile file(m_assets.filePath(QStringLiteral("narrative.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(narrative.dump()));
    // Closing flushes the buffered text, so the file is complete when the controller reads it. The
    // Russian file is closed by its destructor at the end of this function.
    file.close();
    QFile russian(m_assets.filePath(QStringLiteral("narrative.ru.json")));
    QVERIFY(russian.open(QIODevice::WriteOnly));
    russian.write("{}");
}

// Runs before each table row too, so the costly controller is made only on the first call, and
// later calls merely reset what a case may have changed.
void TestStory::init()
{
    if (!m_controller) {
        keld_client::KeldTiming timing;
        // With a base of 5 ms the back-off between attempts stays short, so a call that finds
        // nobody at the loopback address below does not hold up the run.
        timing.backoffBase = 5ms;
        auto facade = api::VornApi::create(QUrl(QStringLiteral("http://127.0.0.1:1/")),
                                           api::transport::makeClient(), QStringLiteral("linux"),
                                           std::make_shared<api::SecureCredentials>(
                                               std::make_shared<platform::MemorySecureStore>()),
                                           timing);
        m_preferences = std::make_shared<platform::MemoryPreferences>();
        // Two sources are mixed here: interface texts come from the real assets, the narrative
        // from the temporary directory.
        m_controller = GameController::create(
            std::move(facade), m_preferences,
            i18n::Strings::load(QStringLiteral("en"), assets::root()), m_assets.path());
        // init() is no coroutine, so it waits with the event loop running until initialize() has
        // ended. The cases may then use the controller at once.
        QCoro::waitFor(m_controller->initialize());
    }
    // The preferences live as long as the controller. Without this, the flag set by
    // readerHookOrderAndReadFlag() would still unlock chapter 1 in
    // skipWritesNothingAndStopsTheVoice(), which expects no picture.
    for (const char *scene : {"witness-1.intro", "solo"})
        m_preferences->remove(sceneReadKey(QLatin1String(scene)));
    m_hooks.clear();
    // The hooks capture this and write to m_hooks, so cleanup() takes them off again while the
    // controller lives on.
    m_controller->onLine = [this](QString id) { m_hooks.append(QStringLiteral("line ") + id); };
    m_controller->onStopLine = [this] { m_hooks.append(QStringLiteral("stop")); };
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 760);
    m_window->show();
    // A failed check returns from init() at once, so the lines below do not run without an exposed
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A fixed scale keeps the measured sizes independent of the machine's own text setting.
    // cleanup() takes the override off, since the display settings are shared by the whole
    // process.
    ui::displaySettings().setTextScaleOverride(1.0);
}

void TestStory::cleanup()
{
    ui::displaySettings().setTextScaleOverride(std::nullopt);
    // Deletes the window with the widgets parented to it, such as the StoryScreen of the title
    // case, so no case inherits a view from the one before.
    m_window.reset();
    m_controller->onLine = nullptr;
    m_controller->onStopLine = nullptr;
}

void TestStory::cleanupTestCase()
{
    m_controller->dispose();
    // Taken before the test gives up its own share, to watch for the last owner going. A view or
    // unfinished coroutine that still holds the controller keeps it from expiring, and the check
    // then fails after 5 seconds. The event loop runs meanwhile, so owners that let go through
    // queued events have time to do so.
    const std::weak_ptr<GameController> controller = m_controller;
    m_controller.reset();
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 5000));
}

// Null in two cases: no dialog is open, or the top one holds something other than a SceneReader.
// Callers check the result before they use it.
screens::SceneReader *TestStory::topReader() const
{
    ui::DialogLayer *layer = ui::DialogHost::of(m_window.get()).top();
    return layer ? qobject_cast<screens::SceneReader *>(layer->content()) : nullptr;
}

// Each row is one call of story_art::sceneArtwork(). The index counts from 0 into lineIds,
// completedUpTo stands for the chapters 1 to that number, and seen holds the ids of scenes read to
// their end.
void TestStory::sceneArtwork_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QStringList>("lineIds");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("flags"); // JSON object text
    QTest::addColumn<int>("completedUpTo");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("expected"); // the picture shown, empty for none

    const QStringList intro19 = lines(QStringLiteral("witness-19.intro"), 9);
    const QStringList victory24 = lines(QStringLiteral("witness-24.victory"), 5);
    const QStringList victory13 = lines(QStringLiteral("witness-13.victory"), 6);
    const QStringList victory5 = lines(QStringLiteral("witness-5.victory"), 4);
    const QStringList victory15 = lines(QStringLiteral("witness-15.victory"), 3);
    const QStringList victory21 = lines(QStringLiteral("witness-21.victory"), 2);
    const QStringList intro1 = lines(QStringLiteral("witness-1.intro"), 6);
    const QStringList intro20 = lines(QStringLiteral("witness-20.intro"), 6);
    const QStringList none;
    const QString noFlags = QStringLiteral("{}");
    const QString early = QStringLiteral(R"({"opening_schedule":"early_small"})");
    const QString joint = QStringLiteral(R"({"opening_schedule":"later_joint"})");

    // A chapter's own intro shows its picture from the trigger line on.
    QTest::newRow("intro 1 before .04")
        << "witness-1.intro" << intro1 << 2 << noFlags << 0 << none << "";
    // Position 3 is ".04". Nothing is completed or read here, so within a chapter's own intro
    // reaching the trigger line is enough.
    QTest::newRow("intro 1 at .04")
        << "witness-1.intro" << intro1 << 3 << noFlags << 0 << none << chapterPicture(1);
    // The trigger line differs between chapters: position 3 already shows the picture in chapter 1
    // but shows none here, where it begins one line later.
    QTest::newRow("intro 20 triggers at .05")
        << "witness-20.intro" << intro20 << 3 << noFlags << 0 << none << "";
    QTest::newRow("intro 20 at .05")
        << "witness-20.intro" << intro20 << 4 << noFlags << 0 << none << chapterPicture(20);
    // The list has six ids at positions 0 to 5, so 6 is the first position past the end. The
    // answer is no picture, not the one of the last line.
    QTest::newRow("out of range") << "witness-1.intro" << intro1 << 6 << noFlags << 0 << none << "";
    // witness-19.intro: the chapter picture from .01, the scene picture from .07.
    QTest::newRow("19 intro .01") << "witness-19.intro" << intro19 << 0 << noFlags << 0 << none
                                  << chapterPicture(19);
    QTest::newRow("19 intro .06") << "witness-19.intro" << intro19 << 5 << noFlags << 0 << none
                                  << chapterPicture(19);
    // Position 6 is ".07". Both triggers have been passed by now, and the scene's own picture
    // replaces the chapter's.
    QTest::newRow("19 intro .07") << "witness-19.intro" << intro19 << 6 << noFlags << 0 << none
                                  << scenePicture("scene-19-priority");
    // witness-24.victory with early_small.
    QTest::newRow("24 victory .01 early") << "witness-24.victory" << victory24 << 0 << early << 0
                                          << none << scenePicture("scene-24-journey-small");
    // The same line as in the row above; only the value of opening_schedule picks between the two
    // journey pictures.
    QTest::newRow("24 victory .01 joint") << "witness-24.victory" << victory24 << 0 << joint << 0
                                          << none << scenePicture("scene-24-journey-joint");
    // Without the flag neither journey picture applies, and what remains is the chapter's own
    // picture. That one needs the intro to have been read, so this row shows nothing and the next
    // one shows chapter 24.
    QTest::newRow("24 victory .01 no flag, intro unread")
        << "witness-24.victory" << victory24 << 0 << noFlags << 0 << none << "";
    QTest::newRow("24 victory .01 no flag, intro read")
        << "witness-24.victory" << victory24 << 0 << noFlags << 0
        << QStringList{QStringLiteral("witness-24.intro")} << chapterPicture(24);
    // From ".02" on the picture no longer depends on the journey: the garden takes over even
    // though the flag is still set.
    QTest::newRow("24 victory .02") << "witness-24.victory" << victory24 << 1 << early << 0 << none
                                    << scenePicture("scene-24-garden");
    QTest::newRow("24 victory .03") << "witness-24.victory" << victory24 << 2 << early << 0 << none
                                    << scenePicture("scene-24-next-copy");
    // No further trigger follows ".03", so the picture that began there stays to the last line.
    QTest::newRow("24 victory .05") << "witness-24.victory" << victory24 << 4 << early << 0 << none
                                    << scenePicture("scene-24-next-copy");
    // witness-13.victory: originals, then cancellation from .05 (the later trigger wins).
    QTest::newRow("13 victory .01") << "witness-13.victory" << victory13 << 0 << noFlags << 0
                                    << none << scenePicture("scene-13-originals");
    QTest::newRow("13 victory .04") << "witness-13.victory" << victory13 << 3 << noFlags << 0
                                    << none << scenePicture("scene-13-originals");
    QTest::newRow("13 victory .05") << "witness-13.victory" << victory13 << 4 << noFlags << 0
                                    << none << scenePicture("scene-13-cancellation");
    // Position 1 lies before the scene picture's trigger at ".03". Until then the chapter's
    // picture fills in, provided its intro has been read; the next row needs nothing read.
    QTest::newRow("5 victory .02, intro read")
        << "witness-5.victory" << victory5 << 1 << noFlags << 0
        << QStringList{QStringLiteral("witness-5.intro")} << chapterPicture(5);
    QTest::newRow("5 victory .03") << "witness-5.victory" << victory5 << 2 << noFlags << 0 << none
                                   << scenePicture("scene-05-beds");
    QTest::newRow("15 victory .02") << "witness-15.victory" << victory15 << 1 << noFlags << 0
                                    << none << scenePicture("scene-15-delegation");
    QTest::newRow("21 victory .01") << "witness-21.victory" << victory21 << 0 << noFlags << 0
                                    << none << scenePicture("scene-21-handover");
    // A defeat scene shows the picture of its chapter under the same condition, a read intro.
    QTest::newRow("defeat shows the chapter once read")
        << "witness-7.defeat" << lines(QStringLiteral("witness-7.defeat"), 2) << 0 << noFlags << 0
        << QStringList{QStringLiteral("witness-7.intro")} << chapterPicture(7);
    // The prologue has no chapter number in its id, yet it borrows the picture of chapter 1.
    QTest::newRow("prologue shows chapter 1 once read")
        << "prologue" << lines(QStringLiteral("prologue"), 2) << 1 << noFlags << 0
        << QStringList{QStringLiteral("witness-1.intro")} << chapterPicture(1);
    QTest::newRow("tutorial without reading")
        << "tutorial" << lines(QStringLiteral("tutorial"), 2) << 1 << noFlags << 0 << none << "";
    // Decision outcomes.
    const QStringList spillway = lines(QStringLiteral("decision.flow-plan.spillway"), 2);
    // An outcome whose flag is not set shows nothing here, although chapter 6 is completed and its
    // intro read. It does not fall back to the chapter's picture, unlike the restitution outcomes
    // further down.
    QTest::newRow("spillway without its flag, chapter read")
        << "decision.flow-plan.spillway" << spillway << 1 << noFlags << 6
        << QStringList{QStringLiteral("witness-6.intro")} << "";
    QTest::newRow("spillway with its flag") << "decision.flow-plan.spillway" << spillway << 0
                                            << QStringLiteral(R"({"flow_plan":"spillway"})") << 0
                                            << none << scenePicture("scene-06-spillway");
    QTest::newRow("release with its flag")
        << "decision.flow-plan.evacuated_release"
        << lines(QStringLiteral("decision.flow-plan.evacuated_release"), 1) << 0
        << QStringLiteral(R"({"flow_plan":"evacuated_release"})") << 0 << none
        << scenePicture("scene-06-release");
    // No flag is involved in this pair of rows. The outcome shows chapter 10's picture and depends
    // only on whether that chapter's intro has been read.
    QTest::newRow("full hearing, intro 10 unread")
        << "decision.taren-disposition.full_hearing"
        << lines(QStringLiteral("decision.taren-disposition.full_hearing"), 2) << 0 << noFlags << 0
        << none << "";
    QTest::newRow("full hearing, intro 10 read")
        << "decision.taren-disposition.full_hearing"
        << lines(QStringLiteral("decision.taren-disposition.full_hearing"), 2) << 0 << noFlags << 0
        << QStringList{QStringLiteral("witness-10.intro")} << chapterPicture(10);
    QTest::newRow("public now, intro 19 read")
        << "decision.admission-record.public_now"
        << lines(QStringLiteral("decision.admission-record.public_now"), 1) << 0 << noFlags << 0
        << QStringList{QStringLiteral("witness-19.intro")} << chapterPicture(19);
    QTest::newRow("names first with its flag")
        << "decision.restitution-priority.restore_names"
        << lines(QStringLiteral("decision.restitution-priority.restore_names"), 2) << 1
        << QStringLiteral(R"({"restitution_priority":"restore_names"})") << 0 << none
        << scenePicture("scene-20-names-first");
    // The flag holds the other choice, so the picture for carts is ruled out. Here the chapter's
    // picture steps in, because the intro of chapter 20 has been read.
    QTest::newRow("carts first, other flag, intro 20 read")
        << "decision.restitution-priority.repair_transport"
        << lines(QStringLiteral("decision.restitution-priority.repair_transport"), 2) << 1
        << QStringLiteral(R"({"restitution_priority":"restore_names"})") << 0
        << QStringList{QStringLiteral("witness-20.intro")} << chapterPicture(20);
    QTest::newRow("carts first with its flag")
        << "decision.restitution-priority.repair_transport"
        << lines(QStringLiteral("decision.restitution-priority.repair_transport"), 2) << 0
        << QStringLiteral(R"({"restitution_priority":"repair_transport"})") << 0 << none
        << scenePicture("scene-20-carts-first");
    // The outcome of this decision belongs to chapter 23, while the opening_schedule flag it
    // shares its name with chooses pictures in chapter 24's victory.
    QTest::newRow("early small outcome, intro 23 read")
        << "decision.opening-schedule.early_small"
        << lines(QStringLiteral("decision.opening-schedule.early_small"), 1) << 0 << noFlags << 0
        << QStringList{QStringLiteral("witness-23.intro")} << chapterPicture(23);
    // Endings: the closing picture only with every chapter completed and 24's victory read.
    const QStringList ending = lines(QStringLiteral("ending"), 3);
    // Chapter 24 is the one missing from the completed set, and that alone withholds the picture
    // although its victory scene is marked as read.
    QTest::newRow("ending, 23 completed")
        << "ending" << ending << 0 << noFlags << 23
        << QStringList{QStringLiteral("witness-24.victory")} << "";
    QTest::newRow("ending, 24 completed, victory unread")
        << "ending" << ending << 0 << noFlags << 24 << none << "";
    QTest::newRow("ending, 24 completed and read")
        << "ending" << ending << 2 << noFlags << 24
        << QStringList{QStringLiteral("witness-24.victory")} << scenePicture("scene-24-next-copy");
    // A variant ending follows the same two conditions as the plain one.
    QTest::newRow("ending variant, 24 completed and read")
        << "ending.opening-schedule.later_joint"
        << lines(QStringLiteral("ending.opening-schedule.later_joint"), 1) << 0 << noFlags << 24
        << QStringList{QStringLiteral("witness-24.victory")} << scenePicture("scene-24-next-copy");
    // With every chapter completed and an intro read, the only thing left to withhold a picture is
    // the scene id itself, which belongs to no chapter.
    QTest::newRow("unknown scene")
        << "elsewhere" << lines(QStringLiteral("elsewhere"), 2) << 0 << noFlags << 24
        << QStringList{QStringLiteral("witness-1.intro")} << "";
}

void TestStory::sceneArtwork()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, lineIds);
    QFETCH(int, index);
    QFETCH(QString, flags);
    QFETCH(int, completedUpTo);
    QFETCH(QStringList, seen);
    QFETCH(QString, expected);
    story_art::ArtInputs inputs;
    inputs.lineIds = lineIds;
    inputs.flags = Json::parse(flags.toStdString());
    inputs.completed = chaptersUpTo(completedUpTo);
    inputs.seen = QSet<QString>(seen.begin(), seen.end());
    const std::optional<QString> asset = story_art::sceneArtwork(scene, index, inputs);
    // No picture arrives as an empty optional and is turned into an empty string, which lets the
    // rows state both outcomes in one text column.
    QCOMPARE(asset.value_or(QString()), expected);
}

void TestStory::chapterArtwork()
{
    const QSet<QString> none;
    const auto art = [](int n, const QSet<int> &completed, const QSet<QString> &seen) {
        return story_art::chapterArtwork(n, completed, seen).value_or(QString());
    };
    // Chapter 3 has neither been completed nor had its intro read. The next two lines supply one
    // of these each, and either is enough.
    QCOMPARE(art(3, {}, none), QString());
    QCOMPARE(art(3, {3}, none), chapterPicture(3));
    QCOMPARE(art(12, {}, {QStringLiteral("witness-12.intro")}), chapterPicture(12));
    // Another chapter's intro read does not unlock this one; numbers outside 1..24 have none.
    QCOMPARE(art(12, {}, {QStringLiteral("witness-11.intro")}), QString());
    // 25 is in the completed set, so it is its range and not a missing completion that rejects it.
    QCOMPARE(art(25, chaptersUpTo(25), none), QString());
    QCOMPARE(art(0, chaptersUpTo(24), none), QString());
}

void TestStory::everyTableRowNamesItsPicture()
{
    const auto &table = story_art::artworkTable();
    // The total is pinned so that adding or dropping a row is a deliberate change here as well.
    // With the 24 chapter rows counted below, 14 rows are sceneOnly.
    QCOMPARE(int(table.size()), 38);
    int chapters = 0;
    for (const auto &[name, row] : table) {
        // Asset paths begin with "assets/", a directory that assets::root() already names, so the
        // prefix is cut off before joining. If nothing is found there, the full path is tried from
        // the parent of the executable's directory.
        QVERIFY2(QFile::exists(assets::root() + QLatin1Char('/')
                               + row.asset.mid(QStringLiteral("assets/").size()))
                     || QFile::exists(QCoreApplication::applicationDirPath()
                                      + QStringLiteral("/../") + row.asset),
                 qPrintable(row.asset));
        // The closing dot makes the scene id match as a whole. Without it, a line of another scene
        // whose id merely begins with row.scene would pass.
        QVERIFY(row.line.startsWith(QStringLiteral("vo.") + row.scene + QLatin1Char('.')));
        if (!row.sceneOnly) {
            ++chapters;
            QCOMPARE(name, story_art::chapterKey(row.chapter));
        }
    }
    QCOMPARE(chapters, 24);
}

void TestStory::nextChapterAndLocks_data()
{
    QTest::addColumn<QString>("campaign");
    QTest::addColumn<QList<int>>("completed");
    QTest::addColumn<QString>("choices");
    QTest::addColumn<int>("next");
    QTest::addColumn<QList<int>>("locked");

    // The list starts at 4 so that falling back to the first entry can be told from falling back
    // to chapter 1. Only chapter 5 has a decision; the explicit null on 7 counts as none.
    const QString campaign = QStringLiteral(
        R"([{"chapter":4},{"chapter":5,"decision":{"decision_id":"d5","chapter":5}},)"
        R"({"chapter":6},{"chapter":7,"decision":null}])");
    QTest::newRow("empty profile") << campaign << QList<int>{} << "{}" << 4 << QList<int>{5, 6, 7};
    // Chapter 5 is completed, but d5 has no choice yet, so the campaign stays at 5, and 6 and 7
    // remain locked. Once d5 is chosen, the next row moves on to 6.
    QTest::newRow("5 completed, decision open")
        << campaign << QList<int>{4, 5} << "{}" << 5 << QList<int>{6, 7};
    QTest::newRow("5 decision chosen")
        << campaign << QList<int>{4, 5} << R"({"d5":"a"})" << 6 << QList<int>{7};
    QTest::newRow("a null choice is no choice")
        << campaign << QList<int>{4, 5} << R"({"d5":null})" << 5 << QList<int>{6, 7};
    // With nothing left to play, next returns to the first entry, 4, and no chapter is locked.
    QTest::newRow("all done") << campaign << QList<int>{4, 5, 6, 7} << R"({"d5":"a"})" << 4
                              << QList<int>{};
    // There is no first entry to return to, so the answer is 1.
    QTest::newRow("empty campaign") << "[]" << QList<int>{} << "{}" << 1 << QList<int>{};
}

void TestStory::nextChapterAndLocks()
{
    QFETCH(QString, campaign);
    QFETCH(QList<int>, completed);
    QFETCH(QString, choices);
    QFETCH(int, next);
    QFETCH(QList<int>, locked);
    const Json list = Json::parse(campaign.toStdString());
    const QSet<int> done(completed.begin(), completed.end());
    Json profile = Json::object();
    profile["campaign_choices"] = Json::parse(choices.toStdString());
    QCOMPARE(screens::nextChapterIn(list, done, profile), next);
    QList<int> lockedNow;
    for (const Json &entry : list) {
        const int n = screens::chapterNumber(entry);
        // Uses the row's expected next. The comparison above has already shown it equal to the
        // computed one, since a failed QCOMPARE leaves the function.
        if (screens::chapterState(n, done, next) == screens::ChapterState::Locked)
            lockedNow.append(n);
    }
    QCOMPARE(lockedNow, locked);
}

void TestStory::decisionGate_data()
{
    QTest::addColumn<QList<int>>("completed");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("chapter completed") << QList<int>{6} << "" << true;
    QTest::newRow("no match, not completed") << QList<int>{} << "" << false;
    // A saved win in the current match opens the decision before chapter 6 appears among the
    // completed ones. The rows below change one condition at a time: not saved, lost, or another
    // chapter.
    QTest::newRow("saved win of the chapter")
        << QList<int>{} << R"({"saved":true,"result":{"outcome":"win","chapter":6}})" << true;
    QTest::newRow("unsaved win") << QList<int>{}
                                 << R"({"saved":false,"result":{"outcome":"win","chapter":6}})"
                                 << false;
    QTest::newRow("saved loss") << QList<int>{}
                                << R"({"saved":true,"result":{"outcome":"loss","chapter":6}})"
                                << false;
    QTest::newRow("saved win of another chapter")
        << QList<int>{} << R"({"saved":true,"result":{"outcome":"win","chapter":5}})" << false;
}

void TestStory::decisionGate()
{
    QFETCH(QList<int>, completed);
    QFETCH(QString, state);
    QFETCH(bool, allowed);
    const Json decision = Json::parse(R"({"decision_id":"flow-plan","chapter":6})");
    const Json match = state.isEmpty() ? Json() : Json::parse(state.toStdString());
    // An empty state is passed as a null pointer, meaning there is no match at all, and not as a
    // JSON null.
    QCOMPARE(screens::decisionAllowed(QSet<int>(completed.begin(), completed.end()), decision,
                                      state.isEmpty() ? nullptr : &match),
             allowed);
}

void TestStory::endingVariantsInListOrder()
{
    const Json narrative = Json::parse(R"({
        "ending_scene_id": "ending",
        "ending_variants": [
          {"flag": "b", "value": "x", "scene_id": "ending.b.x"},
          {"flag": "a", "value": "y", "scene_id": "ending.a.y"},
          {"flag": "a", "value": "z", "scene_id": "ending.a.z"},
          {"flag": "c", "value": null, "scene_id": "ending.c.null"},
          {"flag": "d", "value": "1", "scene_id": "ending.d.text"}
        ]})");
    // The flags a and b each pick one variant, and a equal to "y" leaves "z" out. There is no flag
    // c, and a null value in the list does not match that absence. d is the number 1, which is not
    // the text "1".
    const Json flags = Json::parse(R"({"a": "y", "b": "x", "d": 1})");
    // The plain ending comes first, then the matches in the order of ending_variants: b before a,
    // although the flags name a first.
    QCOMPARE(screens::endingScenes(narrative, flags),
             (QStringList{QStringLiteral("ending"), QStringLiteral("ending.b.x"),
                          QStringLiteral("ending.a.y")}));
    // A narrative without an ending scene gives an empty list, whatever the flags hold.
    QCOMPARE(screens::endingScenes(Json::object(), flags), QStringList{});
}

void TestStory::resultGate_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("choiceNeeded");
    QTest::addColumn<QString>("reason");
    // All the other conditions would refuse too, so this row shows that a pending action is
    // reported ahead of them.
    QTest::newRow("busy first") << true << false << true << true << "home_action_pending";
    QTest::newRow("saving") << false << false << false << true << "saving";
    QTest::newRow("save failed") << false << false << true << false << "save_failed";
    // The error is set as well but no longer counts once the match is saved; it only separates
    // "save_failed" from "saving" while saved is false.
    QTest::newRow("choice needed") << false << true << true << true << "result_choice_needed";
    QTest::newRow("runs") << false << true << false << false << "";
}

void TestStory::resultGate()
{
    QFETCH(bool, busy);
    QFETCH(bool, saved);
    QFETCH(bool, error);
    QFETCH(bool, choiceNeeded);
    QFETCH(QString, reason);
    QCOMPARE(screens::resultRefusal(busy, saved, error, choiceNeeded).value_or(QString()), reason);
}

void TestStory::actionRowShapes()
{
    // Both limits belong to the wider shape: 600 is the least width for three columns and 290 the
    // least for halves. One less drops to the next shape.
    QCOMPARE(screens::actionRowShape(600), screens::ActionRowShape::ThreeColumns);
    QCOMPARE(screens::actionRowShape(599), screens::ActionRowShape::FirstFullThenHalves);
    QCOMPARE(screens::actionRowShape(290), screens::ActionRowShape::FirstFullThenHalves);
    QCOMPARE(screens::actionRowShape(289), screens::ActionRowShape::Stacked);
}

void TestStory::campaignTitleFollowsTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<qreal>("titleSize");
    QTest::newRow("1280x720") << QSize(1280, 720) << qreal(60);
    // The smallest size that counts as large. Each of the next two rows misses one of the limits
    // by a single pixel and gets 35, so both have to be met.
    QTest::newRow("950x520 is large") << QSize(950, 520) << qreal(60);
    QTest::newRow("949 wide") << QSize(949, 720) << qreal(35);
    QTest::newRow("519 high") << QSize(1280, 519) << qreal(35);
}

void TestStory::campaignTitleFollowsTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(qreal, titleSize);
    // The window is its parent and deletes it in cleanup().
    auto *story = new screens::StoryScreen(m_controller, m_window.get());
    story->show();
    // From another size class first, so the title has to change to reach its size.
    m_window->resize(window.width() < 950 || window.height() < 520 ? QSize(1280, 720)
                                                                   : QSize(800, 600));
    // A plain QWidget without a layout does not resize its children, so the screen is fitted by
    // hand after each change of the window.
    story->setGeometry(m_window->rect());
    // For 949x720 the screen comes from 1280x720, so the title has to shrink from 60 to 35; for
    // 1280x720 it comes from 800x600 and has to grow.
    m_window->resize(window);
    story->setGeometry(m_window->rect());
    QCOMPARE(story->layoutClass().titleSize, titleSize);
    auto *title = story->findChild<ui::TextLabel *>(QStringLiteral("page-title"));
    QVERIFY(title);
    // The layout class alone could be right while the label kept its old style, so the label
    // itself is checked too.
    QCOMPARE(title->style().size, titleSize);
    QCOMPARE(title->text(), m_controller->t(QStringLiteral("home_campaign")));
}

void TestStory::readerHookOrderAndReadFlag()
{
    int notified = 0;
    // The connection ends with this test (it counts into a local).
    QObject listening;
    connect(m_controller.get(), &GameController::updated, &listening, [&notified] { ++notified; });
    bool done = false;
    // The lambda captures nothing: captures would die with the temporary lambda while the
    // coroutine is still suspended. The window and the controller travel as parameters, which the
    // coroutine keeps for itself. done is a reference to the test's local, so the test has to wait
    // until the task has ended.
    auto task = [](QPointer<QWidget> window, std::shared_ptr<GameController> controller,
                   bool &done) -> QCoro::Task<> {
        co_await screens::showScene(window, controller, QStringLiteral("witness-1.intro"));
        done = true;
    }(m_window.get(), m_controller, done);
    const QStringList ids = lines(QStringLiteral("witness-1.intro"), 5);
    // A QCoro task runs at once up to its first real wait, so the reader is already open and has
    // announced its first line without any turn of the event loop.
    QCOMPARE(m_hooks, QStringList{QStringLiteral("line ") + ids[0]});
    screens::SceneReader *reader = topReader();
    QVERIFY(reader);
    QCOMPARE(reader->counterText(), QStringLiteral("1 / 5"));
    QVERIFY(reader->speaker()->isVisibleTo(reader));
    QCOMPARE(reader->speakerLabel()->text(), QStringLiteral("An-Kul"));
    QCOMPARE(reader->textLabel()->text(), QStringLiteral("Text of ") + ids[0]);
    QVERIFY(!reader->heading());
    QCOMPARE(reader->skipButton()->text(), t("skip"));
    // The picture unlocks at .04 of the chapter's intro.
    QCOMPARE(reader->artwork()->shownAsset(), story_art::arenaFallback());
    // Starts at 1 because the first line was announced on opening. Four presses reach the fifth
    // line, each announcing exactly the next id.
    for (int i = 1; i < 5; ++i) {
        QTest::keyClick(reader, Qt::Key_Return);
        QCOMPARE(m_hooks.last(), QStringLiteral("line ") + ids[i]);
    }
    QCOMPARE(reader->artwork()->shownAsset(), chapterPicture(1));
    QCOMPARE(reader->counterText(), QStringLiteral("5 / 5"));
    // Reaching the last line is not yet reading the scene to its end; the flag appears only after
    // continuing past it.
    QVERIFY(!m_preferences->contains(sceneReadKey(QStringLiteral("witness-1.intro"))));
    // Earlier updates are forgotten, so the check further down counts only those caused by
    // finishing the scene.
    notified = 0;
    reader->continueButton()->click();
    // A second press while it closes does nothing.
    reader->continueReading();
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 3000));
    QVERIFY(
        m_preferences->boolean(sceneReadKey(QStringLiteral("witness-1.intro"))).value_or(false));
    QVERIFY(notified >= 1);
    // Five lines and one stop. The repeated press added neither a line nor a second stop.
    QCOMPARE(m_hooks.size(), 6);
    QCOMPARE(m_hooks.last(), QStringLiteral("stop"));
    // Outside the reader the stored flag now unlocks the picture, with no chapter completed.
    QCOMPARE(story_art::chapterArtworkFor(*m_controller, 1).value_or(QString()), chapterPicture(1));
}

void TestStory::skipWritesNothingAndStopsTheVoice()
{
    bool done = false;
    auto task = [](QPointer<QWidget> window, std::shared_ptr<GameController> controller,
                   bool &done) -> QCoro::Task<> {
        co_await screens::showScene(window, controller, QStringLiteral("witness-1.intro"));
        done = true;
    }(m_window.get(), m_controller, done);
    screens::SceneReader *reader = topReader();
    QVERIFY(reader);
    // Moves to the second line, so skip is tried in the middle of a scene.
    reader->continueButton()->click();
    reader->skipButton()->click();
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 3000));
    // The two lines shown and the stop.
    QCOMPARE(m_hooks.size(), 3);
    QCOMPARE(m_hooks.count(QStringLiteral("stop")), 1);
    QVERIFY(!m_preferences->contains(sceneReadKey(QStringLiteral("witness-1.intro"))));
    // The picture stays locked because init() removed any earlier flag and skipping set none.
    QVERIFY(!story_art::chapterArtworkFor(*m_controller, 1));
    // Escape is skip too.
    done = false;
    auto again = [](QPointer<QWidget> window, std::shared_ptr<GameController> controller,
                    bool &done) -> QCoro::Task<> {
        co_await screens::showScene(window, controller, QStringLiteral("witness-1.intro"));
        done = true;
    }(m_window.get(), m_controller, done);
    // Checked before the key press, which needs a reader to go to.
    QVERIFY(topReader());
    QTest::keyClick(topReader(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 3000));
    QCOMPARE(m_hooks.last(), QStringLiteral("stop"));
}

void TestStory::oneLineSceneAndRereading()
{
    bool done = false;
    auto task = [](QPointer<QWidget> window, std::shared_ptr<GameController> controller,
                   bool &done) -> QCoro::Task<> {
        // The last argument opens the scene for rereading, which adds a heading and labels the
        // skip button as a way back to the chapters. Without it, the first reader case finds no
        // heading and the plain skip label.
        co_await screens::showScene(window, controller, QStringLiteral("solo"), true);
        done = true;
    }(m_window.get(), m_controller, done);
    screens::SceneReader *reader = topReader();
    QVERIFY(reader);
    QCOMPARE(reader->counterText(), QStringLiteral("1 / 1"));
    QVERIFY(reader->heading());
    QCOMPARE(reader->heading()->text(), t("story_reading"));
    QCOMPARE(reader->skipButton()->text(), t("return_chapters"));
    // Narration: no speaker.
    QVERIFY(!reader->speaker()->isVisibleTo(reader));
    // On the only line the first press already finishes the scene, and finishing sets the read
    // flag when rereading as well.
    reader->continueButton()->click();
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 3000));
    QVERIFY(m_preferences->boolean(sceneReadKey(QStringLiteral("solo"))).value_or(false));
}

void TestStory::emptyOrUnknownSceneOpensNothing()
{
    for (const std::optional<QString> &scene :
         {std::optional<QString>(QStringLiteral("empty")),
          std::optional<QString>(QStringLiteral("nowhere")), std::optional<QString>()}) {
        // The call has to end on its own. If a reader opened, this wait would go on, because
        // nobody presses a button in it.
        QCoro::waitFor(screens::showScene(m_window.get(), m_controller, scene));
        QCOMPARE(ui::DialogHost::of(m_window.get()).depth(), 0);
    }
    // Not even a stop is reported, since no voice was started.
    QCOMPARE(m_hooks, QStringList{});
}

void TestStory::failureInsideTheReaderStillStopsTheVoice()
{
    // The window goes while the reader is open: the wait ends and the voice still stops.
    bool done = false;
    auto task = [](QPointer<QWidget> window, std::shared_ptr<GameController> controller,
                   bool &done) -> QCoro::Task<> {
        co_await screens::showScene(window, controller, QStringLiteral("witness-1.intro"));
        done = true;
    }(m_window.get(), m_controller, done);
    QVERIFY(topReader());
    // Deletes the reader while showScene() is suspended on it. The coroutine's QPointer turns null
    // instead of dangling, and its own share keeps the controller alive, so it can still report
    // the stop.
    m_window.reset();
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 3000));
    QCOMPARE(m_hooks.last(), QStringLiteral("stop"));
    // Puts a window back, so the member is filled when the case ends, as after the others.
    m_window = std::make_unique<QWidget>();
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below, after the declaration.
QTEST_MAIN(TestStory)
#include "tst_story.moc"
