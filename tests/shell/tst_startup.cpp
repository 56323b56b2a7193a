/*
 * Starts the application on a temporary asset folder and in-memory preferences, and checks whether
 * a root window or a failure page comes out. Qt Test calls init() and cleanup() around each data
 * row, so a table broken or a language stored in one row does not reach the next. A test takes the
 * working set-up from options(), changes the input it is about, passes it to startApp and, where a
 * root came up, ends with release(). The window placement test is apart from this: it calls one
 * function on plain rectangles.
 */
#include "app/core/controller.h"
#include "app/shell/app.h"
#include "app/shell/banner.h"
#include "app/shell/root.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Writes name under root with contents, making its folders.
bool writeAsset(const QString &root, const QString &name, const QByteArray &contents)
{
    // Opening for writing empties an existing file, so this also replaces an asset that init() has
    // put there. A folder that could not be made shows up as a failed open.
    const QString path = root + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Reads an asset from the source tree named by VORN_SOURCE_DIR. A file that cannot be opened gives
// an empty array, which initTestCase turns into one early failure.
QByteArray sourceAsset(const QString &name)
{
    QFile file(qEnvironmentVariable("VORN_SOURCE_DIR") + QStringLiteral("/assets/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Start-up: the one guarded step ends in the storage failure page whatever in it fails, the
// language it chooses, a broken narrative that leaves the game running with the banner, and the
// screens it puts in the root window's table, and where the first window opens.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void failureShowsTheStoragePage_data();
    void failureShowsTheStoragePage();
    void languageChoice_data();
    void languageChoice();
    void brokenNarrativeStartsWithTheBanner();
    void startUpRegistersEveryScreen_data();
    void startUpRegistersEveryScreen();
    void firstWindowStaysOnTheScreen_data();
    void firstWindowStaysOnTheScreen();

private:
    app::StartOptions options(const QString &root);
    void release(app::Started &started);

    std::unique_ptr<QTemporaryDir> m_assets;
    // Kept here as well as handed to the start, so a test can store a setting before the
    // application reads it.
    std::shared_ptr<platform::MemoryPreferences> m_preferences;
};

void TestStartup::initTestCase()
{
    // Nothing listens there: the game's calls fail at once.
    qputenv("VORN_OSTLE_ORIGIN", "http://127.0.0.1:1");
    QVERIFY2(!sourceAsset(QStringLiteral("i18n/en.json")).isEmpty(), "the source assets");
}

void TestStartup::init()
{
    m_assets = std::make_unique<QTemporaryDir>();
    m_preferences = std::make_shared<platform::MemoryPreferences>();
    // Both language tables are real copies, because start-up ends in the failure page when the
    // table it needs is missing.
    QVERIFY(writeAsset(m_assets->path(), QStringLiteral("i18n/en.json"),
                       sourceAsset(QStringLiteral("i18n/en.json"))));
    QVERIFY(writeAsset(m_assets->path(), QStringLiteral("i18n/ru.json"),
                       sourceAsset(QStringLiteral("i18n/ru.json"))));
}

void TestStartup::cleanup()
{
    m_assets.reset();
    m_preferences.reset();
}

// Gives options with which start-up succeeds. The preferences are captured through a local copy,
// so the callback shares ownership and does not depend on this object; each call returns the same
// store, while each call for the secure store makes an empty one.
app::StartOptions TestStartup::options(const QString &root)
{
    app::StartOptions options;
    options.assetRoot = root;
    const auto preferences = m_preferences;
    options.openPreferences = [preferences] { return preferences; };
    options.secureStore = [] { return std::make_shared<platform::MemorySecureStore>(); };
    options.platformLocale = [] { return QStringLiteral("en-GB"); };
    return options;
}

void TestStartup::release(app::Started &started)
{
    if (!started.root) {
        return;
    }
    // A weak pointer, taken before the root goes: a shared one would itself keep the controller
    // alive and the wait below would run its full 10 seconds.
    std::weak_ptr<GameController> controller = started.root->controller();
    started.root.reset();
    // Steps still running hold the controller; they end once it is disposed.
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 10000));
}

// An empty "broken" leaves the assets alone. Otherwise the named file is removed, and written
// again if "contents" is not empty, so the first two rows test a missing table and the next two a
// bad one.
void TestStartup::failureShowsTheStoragePage_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("preferencesFail");
    QTest::newRow("English table missing") << "i18n/en.json" << QByteArray() << "en" << false;
    QTest::newRow("Russian table missing, Russian chosen")
        << "i18n/ru.json" << QByteArray() << "ru" << false;
    QTest::newRow("table not JSON")
        << "i18n/en.json" << QByteArray("{\"retry\": ") << "en" << false;
    QTest::newRow("table not an object") << "i18n/en.json" << QByteArray("[]") << "en" << false;
    QTest::newRow("preferences cannot open") << "" << QByteArray() << "en" << true;
}

void TestStartup::failureShowsTheStoragePage()
{
    QFETCH(QString, broken);
    QFETCH(QByteArray, contents);
    QFETCH(QString, language);
    QFETCH(bool, preferencesFail);
    if (!broken.isEmpty()) {
        QFile::remove(m_assets->path() + QLatin1Char('/') + broken);
        if (!contents.isEmpty()) {
            QVERIFY(writeAsset(m_assets->path(), broken, contents));
        }
    }
    app::StartOptions start = options(m_assets->path());
    start.platformLocale = [language] { return language; };
    if (preferencesFail) {
        start.openPreferences = []() -> std::shared_ptr<platform::Preferences> {
            throw std::runtime_error("no preferences");
        };
    }
    // Has to come before the start that logs the warning. Qt Test also fails the test if the
    // expected message does not appear, so this checks the logging too.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("start-up failed")));
    app::Started started = app::startApp(std::move(start));
    QVERIFY(!started.root);
    QVERIFY(started.failurePage);
    QCOMPARE(started.window(), started.failurePage.get());
    auto *text = started.failurePage->findChild<QLabel *>(QStringLiteral("storage-failure-text"));
    QVERIFY(text);
    // The text is the same English in the row that chose Russian, so the page does not rely on the
    // tables that may have failed to load.
    QCOMPARE(text->text(), QStringLiteral("Vorn Ostle could not open device storage. Check "
                                          "available storage and browser permissions, then "
                                          "reopen the game."));
    // Nothing else on the page: no control to press.
    QCOMPARE(started.failurePage->findChildren<QWidget *>().size(), 1);
    started.failurePage->resize(800, 450);
    // Grabbing renders the page without showing it on a screen.
    QVERIFY(!started.failurePage->grab().isNull());
}

// The rows fix the order of choice: the lang parameter of the base address, then the stored
// locale, then the platform's. A region is dropped, so ru-KZ gives ru, and a platform language
// other than the two, such as pt-BR, gives en.
void TestStartup::languageChoice_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("language");
    QTest::newRow("platform") << ""
                              << ""
                              << "ru-RU"
                              << "ru";
    QTest::newRow("platform outside the two") << ""
                                              << ""
                                              << "pt-BR"
                                              << "en";
    QTest::newRow("stored before platform") << ""
                                            << "ru"
                                            << "en-US"
                                            << "ru";
    QTest::newRow("base address before stored") << "https://x.example/?lang=en"
                                                << "ru"
                                                << "ru"
                                                << "en";
    QTest::newRow("base address, region tag") << "https://x.example/?lang=ru-KZ"
                                              << ""
                                              << "en"
                                              << "ru";
}

void TestStartup::languageChoice()
{
    QFETCH(QString, base);
    QFETCH(QString, stored);
    QFETCH(QString, platform);
    QFETCH(QString, language);
    // With an empty column the key is not set at all, as on a first start.
    if (!stored.isEmpty()) {
        m_preferences->setString(QStringLiteral("locale"), stored);
    }
    app::StartOptions start = options(m_assets->path());
    start.baseAddress = QUrl(base);
    start.platformLocale = [platform] { return platform; };
    app::Started started = app::startApp(std::move(start));
    QVERIFY(started.root);
    QCOMPARE(started.root->controller()->strings().locale(), language);
    release(started);
}

void TestStartup::brokenNarrativeStartsWithTheBanner()
{
    // JSON cut off in the middle. Unlike a broken language table, this must still give a root
    // window.
    QVERIFY(writeAsset(m_assets->path(), QStringLiteral("narrative.json"), "{\"scenes\": ["));
    app::StartOptions start = options(m_assets->path());
    start.baseAddress = QUrl(QStringLiteral("https://127.0.0.1/play/?invite=acdefh&lang=en"));
    app::Started started = app::startApp(std::move(start));
    QVERIFY(started.root);
    QCOMPARE(started.root->controller()->inviteCode(),
             std::optional<QString>(QStringLiteral("ACDEFH")));
    started.root->resize(1280, 720);
    started.root->show();
    // The game keeps running: the narrative's failure and the unreachable service end in the
    // banner with its retry, not in a crash or a frozen window.
    QTRY_VERIFY_WITH_TIMEOUT(started.root->banner()->isVisible(), 10000);
    // A text beginning with "error." would be a message key shown without its translation.
    const QString banner = started.root->banner()->text();
    QVERIFY(!banner.isEmpty() && !banner.startsWith(QLatin1String("error.")));
    QVERIFY(!started.root->controller()->disposed());
    QVERIFY(started.root->controller()->narrative().empty());
    release(started);
}

void TestStartup::startUpRegistersEveryScreen_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("view");
    QTest::newRow("home") << "home"
                          << "home-screen";
    QTest::newRow("help") << "help"
                          << "help-screen";
    QTest::newRow("decks") << "decks"
                           << "deck-screen";
    QTest::newRow("story") << "story"
                           << "story-screen";
    QTest::newRow("battle") << "battle"
                            << "battle-screen";
    QTest::newRow("a page not built yet") << "account"
                                          << "placeholder-account";
}

void TestStartup::startUpRegistersEveryScreen()
{
    QFETCH(QString, key);
    app::Started started = app::startApp(options(m_assets->path()));
    QVERIFY(started.root);
    {
        // The view is given the shared controller, so it lives in a block of its own: if it still
        // held the controller, release() would wait in vain.
        const std::unique_ptr<QWidget> view(
            shell::makeScreen(key, shell::ScreenContext{started.root->controller(), nullptr}));
        // The second argument names the data column, not the local variable view.
        QTEST(view->objectName(), "view");
    }
    release(started);
}

// The wanted window is 1280x720 at (10, 10). Each side shrinks to the space there is, and each
// coordinate moves to the edge of the area if 10 lies before it or leaves too little room. On
// 1290x730 the offset just fits, as 10 + 1280 = 1290; on 1280x800 it does not, so x becomes 0
// while y stays 10. With the dock, x starts at 64 and the height drops to 700, which leaves y at
// 0.
void TestStartup::firstWindowStaysOnTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("window");
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << QRect(10, 10, 1280, 720);
    QTest::newRow("just room") << QRect(0, 0, 1290, 730) << QRect(10, 10, 1280, 720);
    QTest::newRow("panel on top") << QRect(0, 32, 1920, 1048) << QRect(10, 32, 1280, 720);
    QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << QRect(0, 10, 1280, 720);
    QTest::newRow("small laptop") << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600);
    QTest::newRow("small with a side dock") << QRect(64, 0, 1302, 700) << QRect(64, 0, 1280, 700);
    QTest::newRow("tall narrow") << QRect(0, 0, 800, 1280) << QRect(0, 10, 800, 720);
    QTest::newRow("portrait phone size") << QRect(0, 24, 412, 868) << QRect(0, 24, 412, 720);
    QTest::newRow("second screen on the right")
        << QRect(1920, 0, 1366, 768) << QRect(1920, 10, 1280, 720);
    QTest::newRow("no screen known") << QRect() << QRect(10, 10, 1280, 720);
}

void TestStartup::firstWindowStaysOnTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, window);
    const QRect placed = app::firstWindowGeometry(available);
    QCOMPARE(placed, window);
    // The row without a screen has an invalid rectangle, which can contain nothing, so the check
    // is left out there.
    if (available.isValid())
        QVERIFY(available.contains(placed));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
