/*
 * Checks the deck choice page in two ways: over a Recorder, whose plain fields feed the page's
 * model and log what the page asks for, and over a game controller connected to a keld-service
 * process. The page pulls its state through the model's callbacks, so the Recorder tests change a
 * field, call refresh() and read tiles, selection and footer back. The layout rules are plain
 * functions, tested at their limits. Display settings outlive a single test, so reduced motion is
 * forced once at the start and the text scale is put back after each test.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/screens/deck.h"
#include "app/shell/focus.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/async.h"
#include "service-client/client.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"
#include "tests/support/service_controller.h"
#include "tests/support/shown.h"

#include <QAccessible>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;
using screens::Json;

namespace {

// Looks for the catalogue beside the assets first, then in the source tree named by
// VORN_SOURCE_DIR. If neither can be opened the result is an empty array, which callers notice by
// the count of 18 tiles or decks.
Json catalogueDecks()
{
    QFile file(assets::root() + QStringLiteral("/../content/catalogue.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        file.setFileName(qEnvironmentVariable("VORN_SOURCE_DIR")
                         + QStringLiteral("/content/catalogue.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Json::array();
    }
    const Json catalogue = Json::parse(file.readAll().toStdString());
    Json decks = Json::array();
    for (const Json &deck : catalogue.at("decks")) {
        Json entry = deck;
        const std::string id = deck.at("id").get<std::string>();
        // The id is cut at its first hyphen: "fire-earth" gives "fire" and "earth". Without a
        // hyphen find() returns npos, and npos + 1 wraps to 0, so both entries would be the whole
        // id.
        entry["schools"] = Json::array({id.substr(0, id.find('-')), id.substr(id.find('-') + 1)});
        decks.push_back(entry);
    }
    return decks;
}

// A page model over a catalogue of our own that records what the page asks for.
struct Recorder
{
    Json decks = Json::array();
    QString deckId;
    QStringList chosen;
    QStringList confirmed;
    int home = 0;

    // The lambdas capture this, so the Recorder has to outlive the page and stay where it is; the
    // tests declare it first for that reason. decks and deckId are read anew on each call, which
    // lets a test change them under an open page.
    screens::DeckModel model()
    {
        screens::DeckModel model;
        model.decks = [this] { return decks; };
        model.deckId = [this] { return deckId; };
        // An unknown deck and a deck without a character_id both give an empty string.
        model.characterId = [this](const QString &id) {
            for (const Json &deck : decks) {
                if (deck.value("id", std::string()) == id.toStdString())
                    return QString::fromStdString(deck.value("character_id", std::string()));
            }
            return QString();
        };
        // Echoes the id it is given, so the footer text reveals which id the page passed.
        model.championName = [](const QString &id) { return QStringLiteral("Name of ") + id; };
        model.lookup = ui::lookupIn(i18n::Strings::load(QStringLiteral("en"), assets::root()));
        model.language = [] { return QStringLiteral("en"); };
        model.reducedMotion = [] { return true; };
        // Takes effect at once but sends the page no signal; a test calls refresh() to have the
        // model read again.
        model.chooseDeck = [this](const QString &id) {
            chosen.append(id);
            deckId = id;
        };
        model.confirm = [this](const QString &id) { confirmed.append(id); };
        model.goHome = [this] { ++home; };
        return model;
    }
};

// Keeps the order of the page's own tile list, so comparing with roster::deckOrder() checks the
// order as well as the set.
QStringList tileIds(const screens::DeckScreen &screen)
{
    QStringList ids;
    for (const screens::DeckChoice *tile : screen.tiles())
        ids.append(tile->deckId());
    return ids;
}

// A list rather than one id, so that two marked tiles, or none, show up in a comparison.
QStringList selectedIds(const screens::DeckScreen &screen)
{
    QStringList ids;
    for (const screens::DeckChoice *tile : screen.tiles()) {
        if (tile->isSelected())
            ids.append(tile->deckId());
    }
    return ids;
}

// The account's operations as the service lists them, as JSON text.
QCoro::Task<QString> operationsText(std::shared_ptr<api::VornApi> facade)
{
    // The facade is a by-value parameter, so the coroutine frame shares ownership of it across the
    // await.
    const std::optional<Json> operations =
        co_await facade->keld()->request(QStringLiteral("GET"), QStringLiteral("operations"));
    // An absent reply turns into an empty string, and the polling loop in doConfirm simply asks
    // again.
    co_return operations ? QString::fromStdString(operations->dump()) : QString();
}

} // namespace

// The deck choice page: its size classes, the order of its tiles, choosing and confirming, and
// the same against keld-service through the game controller.
class TestDeckScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void sizeClasses_data();
    void sizeClasses();
    void titleAndBadgeClasses();
    void tilesFollowTheGameOrderAndChoosingStaysOnThePage();
    void tickKeepsFocusAndScrollPosition();
    void confirmKeepsFocusAcrossSizeClasses();
    void openingShowsTheChosenTile();
    void arrowsMoveBetweenTiles();
    void deckOutsideTheCatalogueSelectsNoTile();
    void emptyCatalogueKeepsNoteAndFooter();
    void confirmAgainstTheServiceReportsTheDeckAndGoesHome()
    {
        VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                     "keld-service is not built ($KELD_SERVICE names no program)");
        CO_RUN(doConfirm(true), 60s);
    }
    void confirmWithAnalyticsOffStillGoesHome()
    {
        VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                     "keld-service is not built ($KELD_SERVICE names no program)");
        CO_RUN(doConfirm(false), 60s);
    }

private:
    // Body of both service tests; the flag decides whether one telemetry operation is awaited or
    // none may appear.
    QCoro::Task<> doConfirm(bool analytics);
};

void TestDeckScreen::initTestCase()
{
    // Tile positions and scroll ranges depend on text measurements, so the fonts have to be loaded
    // before the first page is built.
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
    ui::displaySettings().setPlatformReducedMotionOverride(true);
}

void TestDeckScreen::cleanup()
{
    // Takes back the 1.3 set by openingShowsTheChosenTile, even if that test returned early on a
    // failed check; otherwise later pages would be laid out as short ones.
    ui::displaySettings().setTextScaleOverride(std::nullopt);
}

void TestDeckScreen::sizeClasses_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("shortPage");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("tileWidth");

    // Tile width: (W - 2m - (columns - 1) g) / columns.
    QTest::newRow("619 is narrow")
        << 619.0 << 800.0 << 1.0 << true << false << false << 1 << 619.0 - 20;
    // From 620 the margin is 14 and the gap 10: (620 - 28 - 10) / 2 = 291, so a tile here is much
    // narrower than on the single-column page.
    QTest::newRow("620 has two columns")
        << 620.0 << 800.0 << 1.0 << false << false << false << 2 << (620.0 - 28 - 10) / 2;
    QTest::newRow("899 has two") << 899.0 << 800.0 << 1.0 << false << false << false << 2
                                 << (899.0 - 28 - 10) / 2;
    // The third column brings a second gap: (900 - 28 - 20) / 3 = 284, down from 430.5 at 899.
    QTest::newRow("900 has three")
        << 900.0 << 800.0 << 1.0 << false << false << false << 3 << (900.0 - 28 - 20) / 3;
    // The large class has a margin of 43 and a gap of 14: (1120 - 86 - 28) / 3 is about 335.3.
    QTest::newRow("1120 by 700 is large")
        << 1120.0 << 700.0 << 1.0 << false << true << false << 3 << (1120.0 - 86 - 28) / 3;
    // Large needs both limits, 1120 wide and 700 high. This row misses the width by one, the next
    // the height by one, and both fall back to the ordinary margins.
    QTest::newRow("1119 by 700 is not")
        << 1119.0 << 700.0 << 1.0 << false << false << false << 3 << (1119.0 - 28 - 20) / 3;
    QTest::newRow("1200 by 699 is not")
        << 1200.0 << 699.0 << 1.0 << false << false << false << 3 << (1200.0 - 28 - 20) / 3;
    // 1600 by 1000 would be large by size; the scale of 1.05 alone rules that out and makes the
    // page short despite its height.
    QTest::newRow("enlarged text is short, never large")
        << 1600.0 << 1000.0 << 1.05 << false << false << true << 3 << (1600.0 - 28 - 20) / 3;
    // At plain text size the height decides: 419 is short and 420 is not. The tile width is 381 in
    // both rows, so the short class leaves the columns alone.
    QTest::newRow("419 high is short")
        << 800.0 << 419.0 << 1.0 << false << false << true << 2 << (800.0 - 28 - 10) / 2;
    QTest::newRow("420 high is not")
        << 800.0 << 420.0 << 1.0 << false << false << false << 2 << (800.0 - 28 - 10) / 2;
}

void TestDeckScreen::sizeClasses()
{
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    QFETCH(qreal, scale);
    const screens::DeckLayout layout = screens::deckLayout(width, height, scale);
    // QTEST takes the expected value from the named column of the current row, so the name and
    // type have to match addColumn above.
    QTEST(layout.narrow, "narrow");
    QTEST(layout.large, "large");
    QTEST(layout.shortPage, "shortPage");
    QTEST(layout.columns, "columns");
    QFETCH(qreal, tileWidth);
    QCOMPARE(layout.tileWidth, tileWidth);
}

void TestDeckScreen::titleAndBadgeClasses()
{
    // Both limits are inclusive: 900 by 540 gets the big title, and one less in either direction
    // drops it to 32.
    QCOMPARE(screens::deckTitleSize({900, 540}), 55.0);
    QCOMPARE(screens::deckTitleSize({899, 540}), 32.0);
    QCOMPARE(screens::deckTitleSize({900, 539}), 32.0);
    // The selected badge keeps its word unless a narrow tile is under 340 or its text is enlarged
    // past 20 for 16.
    QVERIFY(screens::deckTileShowsLabel(false, 200, 1.3));
    // The arguments are narrow, tile width and text scale. 16 x 1.25 = 20 is right on the text
    // limit and passes; below, 339 fails on width alone and 16 x 1.3 = 20.8 on text alone.
    QVERIFY(screens::deckTileShowsLabel(true, 340, 1.25));
    QVERIFY(!screens::deckTileShowsLabel(true, 339, 1));
    QVERIFY(!screens::deckTileShowsLabel(true, 400, 1.3));
}

void TestDeckScreen::tilesFollowTheGameOrderAndChoosingStaysOnThePage()
{
    Recorder recorder;
    Json shuffled = catalogueDecks();
    QCOMPARE(int(shuffled.size()), 18);
    // Whatever order the catalogue comes in, the page has to arrange the tiles by the game's order
    // itself.
    std::reverse(shuffled.begin(), shuffled.end());
    recorder.decks = shuffled;
    recorder.deckId = QStringLiteral("fire-earth");
    screens::DeckScreen screen(recorder.model());
    QVERIFY(vorn_test::showAt(screen, {1280, 720}));

    QCOMPARE(tileIds(screen), roster::deckOrder());
    QCOMPARE(selectedIds(screen), QStringList{QStringLiteral("fire-earth")});
    QCOMPARE(screen.footerName(), QStringLiteral("Name of fire-earth"));
    QCOMPARE(screen.footerSchools(),
             (QStringList{QStringLiteral("fire"), QStringLiteral("earth")}));

    // A tap chooses; the page stays and marks the new tile (accessibility too).
    auto *tile = screen.findChild<screens::DeckChoice *>(QStringLiteral("deck-choice-water-air"));
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCOMPARE(recorder.chosen, QStringList{QStringLiteral("water-air")});
    screen.refresh();
    QCOMPARE(selectedIds(screen), QStringList{QStringLiteral("water-air")});
    // The pointer found before the choice is still good, because refresh() keeps the tile widgets.
    QVERIFY(QAccessible::queryAccessibleInterface(tile)->state().selected);
    QCOMPARE(QAccessible::queryAccessibleInterface(tile)->role(), QAccessible::Button);
    QCOMPARE(recorder.confirmed, QStringList());
    QCOMPARE(recorder.home, 0);
    QCOMPARE(screen.footerName(), QStringLiteral("Name of water-air"));

    // Confirm reports the deck chosen at that moment; again for the one the page opened with.
    auto *confirm = screen.findChild<ui::OstleButton *>(QStringLiteral("deck-confirm-current"));
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    QCOMPARE(recorder.confirmed, QStringList{QStringLiteral("water-air")});

    Recorder unchanged;
    unchanged.decks = catalogueDecks();
    unchanged.deckId = QStringLiteral("light-mind");
    screens::DeckScreen second(unchanged.model());
    QVERIFY(vorn_test::showAt(second, {600, 900}));
    QVERIFY(second.layout().narrow);
    second.confirmButton()->click();
    QCOMPARE(unchanged.confirmed, QStringList{QStringLiteral("light-mind")});
    // Confirming an unchanged deck does not pass through chooseDeck.
    QVERIFY(unchanged.chosen.isEmpty());
    // A narrow tile under 340 shows only the check mark, which explains itself by tooltip.
    auto *chosen =
        second.findChild<screens::DeckChoice *>(QStringLiteral("deck-choice-light-mind"));
    QVERIFY(chosen);
    // By the layout formula the tile is 600 - 20 = 580 wide, so the word should show; the check
    // uses the real width instead of assuming it.
    QCOMPARE(chosen->showsLabel(), chosen->width() >= 340);
    // One step past the narrow class gives two tiles of about 291. That is under 340, yet the word
    // stays, because the limit counts for narrow pages alone.
    second.resize(620, 900);
    QVERIFY(!second.layout().narrow);
    QVERIFY(chosen->showsLabel());
}

void TestDeckScreen::tickKeepsFocusAndScrollPosition()
{
    Recorder recorder;
    recorder.decks = catalogueDecks();
    recorder.deckId = QStringLiteral("fire-earth");
    screens::DeckScreen screen(recorder.model());
    QVERIFY(vorn_test::showAt(screen, {1280, 720}));
    screen.activateWindow();
    QScrollBar *bar = screen.list()->verticalScrollBar();
    // With nothing to scroll, the position checks below would pass whatever refresh() did.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    // Saved before the focus is set, so a focus change that scrolled the list would be caught as
    // well.
    const int scrolled = bar->value();
    screens::DeckChoice *focused = screen.tiles().at(7);
    focused->setFocus(Qt::TabFocusReason);
    const QList<screens::DeckChoice *> before = screen.tiles();
    for (int tick = 0; tick < 5; ++tick)
        screen.refresh();
    // Compares pointers: tiles rebuilt with the same content would fail.
    QCOMPARE(screen.tiles(), before);
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(focused->hasFocus());
    // Choosing another deck neither rebuilds the tiles nor scrolls the list.
    focused->click();
    screen.refresh();
    QCOMPARE(screen.tiles(), before);
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(focused->hasFocus());
    QVERIFY(focused->isSelected());
}

// The confirm button changes its look with the size class, not its identity: focus stays on it.
void TestDeckScreen::confirmKeepsFocusAcrossSizeClasses()
{
    Recorder recorder;
    recorder.decks = catalogueDecks();
    recorder.deckId = QStringLiteral("fire-earth");
    screens::DeckScreen screen(recorder.model());
    QVERIFY(vorn_test::showAt(screen, {1280, 720}));
    screen.activateWindow();
    // hasFocus() is true just for a widget in the active window, so the activation has to be
    // complete first.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    // A QPointer turns null if the button is deleted, so a replaced button fails the check after
    // the resize instead of leaving a dangling pointer.
    const QPointer<ui::OstleButton> confirm = screen.confirmButton();
    confirm->setFocus(Qt::TabFocusReason);
    QVERIFY(!screen.layout().narrow && !confirm->options().compact);
    // 420 is well under the 620 where the narrow class ends; processEvents() then delivers posted
    // layout work before the checks.
    screen.resize(420, 800);
    QCoreApplication::processEvents();
    QVERIFY(screen.layout().narrow);
    QVERIFY(confirm);
    QCOMPARE(screen.confirmButton(), confirm.data());
    QVERIFY(confirm->options().compact);
    QVERIFY(confirm->hasFocus());
}

// On a short page (enlarged text) the subtitle scrolls with the tiles: a chosen tile that shows
// whole under it leaves the page at its top; one further down is brought to the top of the list.
void TestDeckScreen::openingShowsTheChosenTile()
{
    // At 1.3 the page counts as short whatever its height; at plain text size 1280 by 1000 would
    // be large.
    ui::displaySettings().setTextScaleOverride(1.3);
    Recorder recorder;
    recorder.decks = catalogueDecks();
    for (const QString &deck : {roster::deckOrder().first(), roster::deckOrder().last()}) {
        recorder.deckId = deck;
        // A new page for each deck, since the scroll under test belongs to opening. The first deck
        // needs none and the last one does.
        screens::DeckScreen screen(recorder.model());
        QVERIFY(vorn_test::showAt(screen, {1280, 1000}));
        QVERIFY(screen.layout().shortPage);
        auto *tile = screen.findChild<screens::DeckChoice *>(QStringLiteral("deck-choice-") + deck);
        QVERIFY(tile && tile->isSelected());
        const bool first = deck == roster::deckOrder().first();
        QVERIFY2(!first || tile->y() > 6, "the subtitle lies above the tiles");
        // The page scrolls on the event loop's next pass after it shows; the last row as far as
        // the list goes.
        QCoreApplication::processEvents();
        QScrollBar *bar = screen.list()->verticalScrollBar();
        // A tile brought to the top keeps 6 pixels above it, hence y - 6, but the bar cannot pass
        // its maximum. For example, y = 1500 with a maximum of 1200 gives 1200.
        QCOMPARE(bar->value(), first ? 0 : std::min(tile->y() - 6, bar->maximum()));
        // Guards the last deck: if the list had nothing to scroll, the minimum above would be 0
        // and the comparison would pass without any scrolling.
        QVERIFY(bar->value() > 0 || first);
    }
}

// The window's directional focus (arrow keys and the pad) walks the tiles as they are laid out.
void TestDeckScreen::arrowsMoveBetweenTiles()
{
    Recorder recorder;
    recorder.decks = catalogueDecks();
    recorder.deckId = QStringLiteral("fire-earth");
    QWidget window;
    // Owned by the window, which deletes it. The Recorder is declared before both and so outlives
    // the model's use of it.
    auto *screen = new screens::DeckScreen(recorder.model(), &window);
    // Tall enough for a whole row of tiles between the header and the footer.
    window.resize(1280, 1000);
    screen->resize(1280, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    const QList<screens::DeckChoice *> tiles = screen->tiles();
    tiles[1]->setFocus(Qt::TabFocusReason);
    // As the root window does: move, then scroll the new focus into view.
    const auto move = [&](shell::Direction direction) {
        // With no tile in that direction the target is null, which skips the scrolling and fails
        // the comparison below.
        QWidget *target = shell::moveFocus(&window, direction);
        if (target)
            screen->list()->ensureWidgetVisible(target, 0, 0);
        return target;
    };
    // At 1280 wide there are three columns, so the tile below index i is i + 3. The walk 1, 2, 5,
    // 4, 1 closes a square and tries each direction once.
    QCOMPARE(move(shell::Direction::Right), tiles[2]);
    QCOMPARE(move(shell::Direction::Down), tiles[5]);
    QCOMPARE(move(shell::Direction::Left), tiles[4]);
    QCOMPARE(move(shell::Direction::Up), tiles[1]);
}

void TestDeckScreen::deckOutsideTheCatalogueSelectsNoTile()
{
    Recorder recorder;
    recorder.decks = catalogueDecks();
    recorder.deckId = QStringLiteral("fire-water");
    screens::DeckScreen screen(recorder.model());
    QVERIFY(vorn_test::showAt(screen, {1920, 1080}));
    QVERIFY(screen.layout().large);
    QCOMPARE(screen.tiles().size(), 18);
    QVERIFY(selectedIds(screen).isEmpty());
    // The Recorder's characterId finds nothing for this deck, so the id that reaches championName
    // has to be the deck's own.
    QCOMPARE(screen.footerName(), QStringLiteral("Name of fire-water"));
    QVERIFY(screen.footerSchools().isEmpty());
}

void TestDeckScreen::emptyCatalogueKeepsNoteAndFooter()
{
    Recorder recorder;
    recorder.deckId = QStringLiteral("fire-earth");
    screens::DeckScreen screen(recorder.model());
    QVERIFY(vorn_test::showAt(screen, {1280, 720}));
    // A deck id is set but the list is still empty: the page shows its note instead of tiles and
    // keeps the confirm button.
    QVERIFY(screen.tiles().isEmpty());
    auto *note = screen.findChild<ui::TextLabel *>(QStringLiteral("deck-note"));
    QVERIFY(note && note->isVisible() && !note->text().isEmpty());
    QVERIFY(screen.confirmButton()->isVisible());
    // The catalogue arriving later brings the tiles into the same page.
    recorder.decks = catalogueDecks();
    // The selection comes from deckId, which was set before there were tiles, so the new tile is
    // marked without a choice being made.
    screen.refresh();
    QCOMPARE(screen.tiles().size(), 18);
    QCOMPARE(selectedIds(screen), QStringList{QStringLiteral("fire-earth")});
}

// Walks from choice to home with a controller and a running service. The service has to be up
// before the controller is made for it, and the page is built once the controller is ready with
// its 18 decks. The CO_ checks stand in for QVERIFY and QCOMPARE, which leave by a plain return
// that a coroutine may not contain.
QCoro::Task<> TestDeckScreen::doConfirm(bool analytics)
{
    vorn_test::KeldServiceProcess service;
    CO_VERIFY2(service.start(), service.standardError().constData());
    const auto preferences = std::make_shared<platform::MemoryPreferences>();
    auto controller = vorn_test::serviceController(service, preferences);
    auto facade = controller->apiPointer();
    co_await controller->initialize();
    co_await facade->connect(true);
    co_await controller->reconnect();
    CO_EVENTUALLY(controller->ready() && controller->decks().size() == 18);
    // Awaited before the page exists, so the setting is in force by the time confirm is clicked.
    co_await controller->setting(QStringLiteral("analytics"), analytics);
    CO_COMPARE(controller->analytics(), analytics);
    controller->go(QStringLiteral("decks"));

    {
        // Lives in a block of its own, so the page is destroyed before the controller it was built
        // on is disposed and released.
        screens::DeckScreen screen(controller);
        CO_VERIFY(vorn_test::showAt(screen, {1280, 720}));
        CO_COMPARE(tileIds(screen), roster::deckOrder());
        // Picks a deck other than the current one, so that the click is a real change.
        const QString target = controller->deckId() == QLatin1String("earth-mind")
                                   ? QStringLiteral("dark-mind")
                                   : QStringLiteral("earth-mind");
        auto *tile =
            screen.findChild<screens::DeckChoice *>(QStringLiteral("deck-choice-") + target);
        CO_VERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        CO_COMPARE(controller->deckId(), target);
        CO_COMPARE(controller->screen(), QStringLiteral("decks"));
        // No refresh() here, unlike in the Recorder tests: a page built on the controller has to
        // mark the new tile by itself.
        CO_COMPARE(selectedIds(screen), QStringList{target});
        CO_COMPARE(preferences->string(QStringLiteral("deck")).value_or(QString()), target);

        ui::OstleButton *confirm = screen.confirmButton();
        QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
        CO_COMPARE(controller->screen(), QStringLiteral("home"));

        // The service keeps the telemetry action (not its payload; the deck it names is the
        // one the page confirmed, as the model test shows).
        const QString telemetry = QStringLiteral("\"action\":\"telemetry\"");
        if (analytics) {
            QString seen;
            // The operation may reach the service after the page has gone home, so the list is
            // polled: up to 200 tries 25 ms apart, about 5 seconds plus the time of the requests.
            for (int attempt = 0; attempt < 200 && !seen.contains(telemetry); ++attempt) {
                co_await keld_client::sleepFor(25ms);
                seen = co_await operationsText(facade);
            }
            // One click on confirm leaves one entry; a second would mean it was reported twice.
            CO_VERIFY2(seen.count(telemetry) == 1, qPrintable(seen));
        } else {
            // Absence cannot be polled for, so a fixed pause gives an unwanted entry time to
            // arrive before the list is read.
            co_await keld_client::sleepFor(300ms);
            const QString seen = co_await operationsText(facade);
            CO_VERIFY2(!seen.contains(telemetry), qPrintable(seen));
        }
    }

    // Taken while the strong pointers still exist. The local facade is an owner of its own, so it
    // has to be reset as well before both weak pointers can expire.
    const std::weak_ptr<GameController> weak = controller;
    const std::weak_ptr<api::VornApi> weakFacade = facade;
    controller->dispose();
    controller.reset();
    facade.reset();
    CO_EVENTUALLY(weak.expired() && weakFacade.expired());
}

QTEST_MAIN(TestDeckScreen)
#include "tst_deck_screen.moc"
