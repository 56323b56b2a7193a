/*
 * Drives the root window from outside and checks what it does through two fake hubs that record
 * their calls in one shared list, so a test can compare the order of calls across both. Before a
 * test runs, a controller with no reachable service and a visible, active window are built,
 * start-up is waited out and the list is emptied. The tests then navigate, send actions, keys,
 * links or window state changes, and look at the screen, the focus and the list. The tests of
 * focus geometry use plain rectangles or a window of their own instead. Afterwards the window goes
 * first, then the controller, then what both were given.
 */
#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/dialogs.h"
#include "app/kit/widgets.h"
#include "app/shell/focus.h"
#include "app/shell/links.h"
#include "app/shell/root.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "tests/shell/fake_hubs.h"
#include "platform/memory_secure_store.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

using vorn_test::Calls;
using vorn_test::FakeAudio;
using vorn_test::FakeControls;

// The root window on the offscreen platform with a controller whose service is unreachable and
// recording hubs: the routing, the listener's feedback, the input dispatch, the key routing, links
// and the order of dispose.
class TestRoot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these three by name: initTestCase runs once, init and cleanup run around every
    // test function and every data row, so each row starts with a fresh window.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row.
    void routesByScreenKey_data();
    void routesByScreenKey();
    void listenerStopsFeedbackOnANewScreen();
    void feedbackSwitchedOffStopsTheHubs();
    void backAction_data();
    void backAction();
    void actionsWaitForCaptureAndPadActionsLeaveTextFields();
    void confirmActivatesTheFocusedControl();
    void directionsMoveTheFocusOverThePage();
    void pickInDirection_data();
    void pickInDirection();
    void directionsSeeOnlyWhatTheListShows();
    void keysGoThroughTheHubExceptInTextFields();
    void linkOpensTheFriendScreen();
    void lifecycleMapsMinimiseAndRestore();
    void disposeTakesTheGameDownInOrder();

private:
    void makeRoot();

    std::unique_ptr<QTemporaryDir> m_assets;
    // One list for both hubs, which is what makes an order such as controls.stop before audio.sync
    // testable.
    std::shared_ptr<Calls> m_calls;
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<shell::VornOstle> m_root;
    // Not owned: it points to the hub held by the window and is valid only while m_root lives.
    FakeControls *m_controls = nullptr;
    // The window gets this as a raw pointer, so it has to outlive m_root.
    std::unique_ptr<links::AppLinks> m_links;
};

// Registration takes no window, so one pass before the first init serves the windows of the whole
// run.
void TestRoot::initTestCase()
{
    // The shell's own placeholders stand for every screen, whatever the game's screens register.
    for (const QString &key : shell::routedKeys()) {
        shell::registerScreen(key, {});
    }
}

void TestRoot::init()
{
    // These three must exist before makeRoot, which reads the directory's path, shares the list
    // with the hub factories and passes the link source to the window.
    m_assets = std::make_unique<QTemporaryDir>();
    m_calls = std::make_shared<Calls>();
    m_links = std::make_unique<links::AppLinks>();
    makeRoot();
}

// Builds the controller first and then the window around it, and returns only when start-up has
// ended, so that a test sees nothing but the calls it causes itself.
void TestRoot::makeRoot()
{
    keld_client::KeldTiming keldTiming;
    // Delays of a few milliseconds keep the retries against the unreachable service short, so the
    // wait for the start-up error below can stay bounded.
    keldTiming.backoffBase = 10ms;
    keldTiming.startupRetryBase = 5ms;
    // Requests go to a local port where no service is expected, so they fail without leaving the
    // machine.
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        keldTiming);
    // The English table has just two entries; routesByScreenKey relies on the first when it
    // expects the label Home.
    m_controller = GameController::create(
        std::move(facade), std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::fromJson(QStringLiteral("en"),
                                R"({"home": "Home", "error.ALREADY_ACTIVE": "Finish first."})",
                                "{}"),
        m_assets->path());
    shell::RootOptions options;
    // The factories capture this copy of the shared pointer by value, so they do not depend on the
    // member when they run.
    const auto calls = m_calls;
    options.controls = [this, calls](const std::shared_ptr<GameController> &) {
        auto controls = std::make_unique<FakeControls>(calls);
        // The pointer is taken before ownership passes to the window, as it is the tests' only way
        // to steer the fake, for example to pretend that a capture runs.
        m_controls = controls.get();
        return controls;
    };
    options.audio = [calls](const std::shared_ptr<GameController> &) {
        return std::make_unique<FakeAudio>(calls);
    };
    // A scroll time of zero leaves no scrolling for the tests to wait out.
    options.timing.scroll = 0ms;
    m_root = std::make_unique<shell::VornOstle>(m_controller, m_links.get(), options);
    m_root->resize(900, 700);
    m_root->show();
    // Showing is not enough: QApplication::focusWidget() is null while no window of the
    // application is active, and many checks compare against it.
    m_root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    // Start-up settles: the service is unreachable, so initialising ends with an error.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy() && m_controller->error(), 10000);
    // Notifications still queued at the end of start-up get time to run, so their calls are
    // recorded before the list is cleared and not during the test.
    QTest::qWait(20);
    m_calls->list.clear();
}

void TestRoot::cleanup()
{
    // Running tasks may hold the controller after both members let go of it. The weak pointer
    // shows when the last owner is gone without being an owner itself.
    std::weak_ptr<GameController> controller = m_controller;
    m_root.reset();
    m_controller.reset();
    // The wait keeps the event loop turning so that such tasks can finish. Links and the asset
    // directory are released after it, since the controller was given the directory's path.
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 10000));
    m_links.reset();
    m_assets.reset();
}

// For the routed keys the expected page is the key itself; the two extra rows, "nowhere" and the
// empty key, both expect home.
void TestRoot::routesByScreenKey_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("routed");
    for (const QString &key : shell::routedKeys()) {
        QTest::newRow(qPrintable(key)) << key << key;
    }
    QTest::newRow("unknown key") << "nowhere"
                                 << "home";
    QTest::newRow("empty key") << ""
                               << "home";
}

void TestRoot::routesByScreenKey()
{
    QFETCH(QString, screen);
    QFETCH(QString, routed);
    m_controller->go(screen);
    // No events are processed between go and these checks, so the window has to change its page
    // within the controller's notification.
    QCOMPARE(m_root->routedScreen(), routed);
    QVERIFY(m_root->screenView());
    QCOMPARE(m_root->screenView()->objectName(), QStringLiteral("placeholder-") + routed);
    QVERIFY(m_root->screenView()->isVisible());
    // The placeholder names its key and has a way home.
    if (routed != QLatin1String("home")) {
        auto *home =
            m_root->screenView()->findChild<ui::OstleButton *>(QStringLiteral("placeholder-home"));
        QVERIFY(home);
        QCOMPARE(home->label(), QStringLiteral("Home"));
        home->click();
        QCOMPARE(m_controller->screen(), QStringLiteral("home"));
    }
}

void TestRoot::listenerStopsFeedbackOnANewScreen()
{
    m_controller->go(QStringLiteral("ratings"));
    // A copy freezes the record of this one navigation, while the hubs go on writing to the shared
    // list.
    const QStringList calls = m_calls->list;
    QVERIFY2(!calls.isEmpty() && calls.first() == QLatin1String("audio.observe"),
             qPrintable(calls.join(", ")));
    QCOMPARE(calls.last(), QStringLiteral("audio.sync"));
    QVERIFY(calls.contains(QStringLiteral("controls.stop")));
    QVERIFY(calls.contains(QStringLiteral("audio.stopLine")));
    // indexOf finds the first sync, so a sync made before the stop would fail here even if another
    // one came last.
    QVERIFY(calls.indexOf(QStringLiteral("controls.stop"))
            < calls.indexOf(QStringLiteral("audio.sync")));

    // Another notification on the same screen stops nothing.
    m_calls->list.clear();
    // Notifies by hand with the screen unchanged. The exact list proves that the window compares
    // screens and does not stop the hubs on every notification.
    m_controller->changed();
    QCOMPARE(m_calls->list, (QStringList{"audio.observe", "audio.sync"}));
    // The focus returns to the window once the new page is laid out.
    QTRY_VERIFY(m_root->hasFocus());
}

// Switches haptics off, on again, then rumble off: the controls must stop on both switches to off
// and not on the one to on. The settings are started as detached tasks, hence the waits for their
// effect.
void TestRoot::feedbackSwitchedOffStopsTheHubs()
{
    detached::start(m_controller->setting(QStringLiteral("haptics"), false), "setting");
    QTRY_VERIFY(!m_controller->haptics());
    QTRY_VERIFY(m_calls->list.contains(QStringLiteral("controls.stop")));
    m_calls->list.clear();
    detached::start(m_controller->setting(QStringLiteral("haptics"), true), "setting");
    QTRY_VERIFY(m_controller->haptics());
    // That something does not happen cannot be polled for, so a fixed wait gives a wrong stop time
    // to show up.
    QTest::qWait(20);
    QVERIFY(!m_calls->list.contains(QStringLiteral("controls.stop")));
    detached::start(m_controller->setting(QStringLiteral("rumble"), false), "setting");
    QTRY_VERIFY(!m_controller->rumble());
    // The check above found no stop in the list, so one that appears now comes from the rumble
    // setting.
    QTRY_VERIFY(m_calls->list.contains(QStringLiteral("controls.stop")));
}

// The columns give the state before back and the state expected after it. Together the rows fix
// the precedence: an open dialog takes the action, then a screen other than home, and on home
// without a dialog nothing moves.
void TestRoot::backAction_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("dialogAfter");
    QTest::newRow("home, no dialog: nothing") << "home" << false << "home" << false;
    QTest::newRow("other screen: home") << "decks" << false << "home" << false;
    QTest::newRow("dialog on home: closes it") << "home" << true << "home" << false;
    QTest::newRow("dialog elsewhere: closes only it") << "settings" << true << "settings" << false;
}

void TestRoot::backAction()
{
    QFETCH(QString, screen);
    QFETCH(bool, dialog);
    QFETCH(QString, after);
    QFETCH(bool, dialogAfter);
    m_controller->go(screen);
    ui::DialogHost &host = ui::DialogHost::of(m_root.get());
    if (dialog) {
        // A bare widget will do as a dialog, since only its being on top matters here.
        host.push(new QWidget);
        QVERIFY(m_root->dialogOnTop());
    }
    m_calls->list.clear();
    m_root->action(QStringLiteral("back"));
    // value(0) gives an empty string for an empty list, so a missing call fails the comparison and
    // does not run into an index out of range.
    QCOMPARE(m_calls->list.value(0), QStringLiteral("audio.unlock"));
    QCOMPARE(m_controller->screen(), after);
    QCOMPARE(m_root->dialogOnTop(), dialogAfter);
    // A capture is cancelled only when back leaves a screen.
    QCOMPARE(m_calls->list.contains(QStringLiteral("controls.cancelCapture")),
             !dialog && screen != QLatin1String("home"));
}

// Goes through the two states in which the window holds actions back: first a running capture,
// then the focus in a text field.
void TestRoot::actionsWaitForCaptureAndPadActionsLeaveTextFields()
{
    m_controller->go(QStringLiteral("queue"));
    // Makes the fake report a capture in progress. Back would otherwise lead from queue to home,
    // so an unchanged screen shows that the action was dropped.
    m_controls->running = input::Capture{input::Device::Keyboard, input::Action::Confirm};
    m_root->action(QStringLiteral("back"));
    QCOMPARE(m_controller->screen(), QStringLiteral("queue"));
    m_controls->running.reset();

    // The page is the parent, so the field counts as one of its controls and is deleted with it.
    auto *field = new QLineEdit(m_root->screenView());
    field->show();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // Only a pad's actions arrive in a text field (its keys stay in the field): confirm would
    // type into it and is ignored; the directions and back leave it.
    m_calls->list.clear();
    m_root->action(QStringLiteral("confirm"));
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), QString());
    // The audio is unlocked by any action, taken or not.
    QCOMPARE(m_calls->list, QStringList{"audio.unlock"});
    m_root->action(QStringLiteral("up"));
    QTRY_VERIFY(QApplication::focusWidget() != field);
    // Up has just moved the focus out, so it is put back for the second way of leaving, by back.
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    m_root->action(QStringLiteral("back"));
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
}

void TestRoot::confirmActivatesTheFocusedControl()
{
    m_controller->go(QStringLiteral("account"));
    auto *home =
        m_root->screenView()->findChild<ui::OstleButton *>(QStringLiteral("placeholder-home"));
    QVERIFY(home);
    home->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), home);
    // Confirm has to work like a click on the focused button, which on this page leads home.
    m_root->action(QStringLiteral("confirm"));
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
}

void TestRoot::directionsMoveTheFocusOverThePage()
{
    // The home placeholder: two columns of buttons.
    QCOMPARE(m_root->routedScreen(), QStringLiteral("home"));
    auto *decks =
        m_root->screenView()->findChild<ui::OstleButton *>(QStringLiteral("placeholder-go-decks"));
    auto *story =
        m_root->screenView()->findChild<ui::OstleButton *>(QStringLiteral("placeholder-go-story"));
    auto *help =
        m_root->screenView()->findChild<ui::OstleButton *>(QStringLiteral("placeholder-go-help"));
    QVERIFY(decks && story && help);
    // Keys and the pad show the focus ring on the focused control.
    decks->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), decks);
    m_root->action(QStringLiteral("right"));
    QVERIFY(m_root->focusRing()->keyboardMode());
    QTRY_VERIFY(m_root->focusRing()->isVisible());
    QTRY_VERIFY(m_root->focusRing()->target() == QApplication::focusWidget());
    // Starts again from a known place for the chain below: right to story, down and up to story
    // again, left to decks, down to help.
    decks->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), decks);
    m_root->action(QStringLiteral("right"));
    QCOMPARE(QApplication::focusWidget(), story);
    m_root->action(QStringLiteral("down"));
    // Only leaving story is checked, not where the focus lands; the up that follows must find the
    // way back.
    QVERIFY(QApplication::focusWidget() != story);
    m_root->action(QStringLiteral("up"));
    QCOMPARE(QApplication::focusWidget(), story);
    m_root->action(QStringLiteral("left"));
    QCOMPARE(QApplication::focusWidget(), decks);
    m_root->action(QStringLiteral("down"));
    QCOMPARE(QApplication::focusWidget(), help);
    // A pointer press hides the ring.
    QTest::mouseClick(m_root->screenView(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!m_root->focusRing()->keyboardMode());
    QTRY_VERIFY(!m_root->focusRing()->isVisible());
}

// Rectangles are x, y, width and height, with y growing downwards. The picked column is an index
// into the candidates, or -1 when none lies in the direction, and directions are stored as int and
// cast back in the test.
void TestRoot::pickInDirection_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QList<QRect>>("candidates");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("picked");
    const QRect wide(0, 0, 800, 100);
    const QList<QRect> home{QRect(0, 110, 390, 80), QRect(410, 110, 390, 80),
                            QRect(0, 200, 800, 80), QRect(100, 300, 600, 40)};
    // Indexes 0 and 1 both lie 10 below and share 390 of the span, so the row also fixes that a
    // tie goes to the first. Index 2 shares all 800 but lies 100 below.
    QTest::newRow("wide button: the row under it before the wider row further down")
        << wide << home << int(shell::Direction::Down) << 0;
    QTest::newRow("nothing above") << wide << home << int(shell::Direction::Up) << -1;
    // The candidates include the starting rectangle itself as index 1, which must not be picked.
    QTest::newRow("right tile: left neighbour")
        << home[1] << home << int(shell::Direction::Left) << 0;
    QTest::newRow("right tile up: the wide button")
        << home[1] << (QList<QRect>{wide, home[0], home[2]}) << int(shell::Direction::Up) << 0;
    // Index 0 is just 20 below but starts at x 150, beyond the start's right edge at 100. Index 1
    // is 260 below and directly under it, and wins.
    QTest::newRow("in line before nearer off the beam")
        << QRect(0, 0, 100, 40) << (QList<QRect>{QRect(150, 60, 100, 40), QRect(0, 300, 100, 40)})
        << int(shell::Direction::Down) << 1;
    // Neither candidate is in line. Index 0 is 160 down and 30 aside, index 1 is 20 down and 300
    // aside; a plain sum, 190 against 320, would choose index 0, so the weighting decides.
    QTest::newRow("off the beam: the axis of the move weighs most")
        << QRect(0, 0, 100, 40) << (QList<QRect>{QRect(130, 200, 100, 40), QRect(400, 60, 100, 40)})
        << int(shell::Direction::Down) << 1;
    // A deck tile taller than its list, the list's confirm button under the tile's lower part.
    const QRect tallTile(660, 80, 600, 700);
    const QList<QRect> deck{QRect(700, 600, 240, 60), QRect(40, 80, 600, 700)};
    // The button covers x 700 to 940 and y 600 to 660, wholly inside the tile's 660 to 1260 and 80
    // to 780, so it lies to no side of it. The other tile ends at 640, 20 to the left.
    QTest::newRow("left from a tall tile: the tile beside it, not the button under it")
        << tallTile << deck << int(shell::Direction::Left) << 1;
    QTest::newRow("up from a tall tile: nothing, the button under it is no step up")
        << tallTile << deck << int(shell::Direction::Up) << -1;
    // The candidate reaches 50 past the right edge but starts at x 50, well before that edge at
    // 200.
    QTest::newRow("a control overlapping on the axis of the move lies in no direction")
        << QRect(0, 0, 200, 100) << (QList<QRect>{QRect(50, 20, 200, 60)})
        << int(shell::Direction::Right) << -1;
    // Both are 10 below. Index 0 is exactly centred but shares 100 of the span, index 1 shares
    // 700, so the shared span counts before the centre.
    QTest::newRow("the nearest row, then the one sharing most of the span")
        << wide << (QList<QRect>{QRect(350, 110, 100, 80), QRect(0, 110, 700, 80)})
        << int(shell::Direction::Down) << 1;
    // Index 1 is 50 away and shares only 40 of the height; index 0 shares all 300 but is 300 away.
    QTest::newRow("the nearest column before a longer one further away")
        << QRect(400, 0, 100, 300)
        << (QList<QRect>{QRect(0, 0, 100, 300), QRect(250, 100, 100, 40)})
        << int(shell::Direction::Left) << 1;
}

void TestRoot::pickInDirection()
{
    QFETCH(QRect, from);
    QFETCH(QList<QRect>, candidates);
    QFETCH(int, direction);
    QFETCH(int, picked);
    QCOMPARE(shell::pickInDirection(from, candidates, shell::Direction(direction)), picked);
}

void TestRoot::directionsSeeOnlyWhatTheListShows()
{
    // Two tiles taller than the list they scroll in, a button under the list and one above it.
    QWidget window;
    window.resize(400, 420);
    auto *above = new QPushButton(QStringLiteral("above"), &window);
    above->setGeometry(0, 0, 60, 30);
    auto *list = new QScrollArea(&window);
    list->setGeometry(0, 50, 400, 300);
    // A scroll area takes the focus by default and would be a candidate of its own.
    list->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    content->resize(380, 800);
    auto *left = new QPushButton(QStringLiteral("left"), content);
    // In the window this tile runs from about y 60 to 760, of which the list shows the part down
    // to 350. Measured in full it would reach past the confirm button at 360 to 400, and down
    // would not find that button.
    left->setGeometry(10, 10, 170, 700);
    auto *right = new QPushButton(QStringLiteral("right"), content);
    right->setGeometry(200, 10, 170, 700);
    list->setWidget(content);
    auto *confirm = new QPushButton(QStringLiteral("confirm"), &window);
    confirm->setGeometry(210, 360, 150, 40);
    // Set by hand because the default focus policy of buttons differs between platforms.
    for (QWidget *control : {static_cast<QWidget *>(above), static_cast<QWidget *>(left),
                             static_cast<QWidget *>(right), static_cast<QWidget *>(confirm)})
        control->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The tile counts as what the list shows of it: the button under the list lies below it, the
    // other tile beside it, and the button above the list above it.
    const auto from = [&](QWidget *control, shell::Direction direction) {
        control->setFocus();
        // If the control never gets the focus, the null result fails the comparison, so no move is
        // judged from a wrong start.
        if (!QTest::qWaitFor([control] { return QApplication::focusWidget() == control; }))
            return static_cast<QWidget *>(nullptr);
        return shell::moveFocus(&window, direction);
    };
    QCOMPARE(from(right, shell::Direction::Down), confirm);
    QCOMPARE(from(right, shell::Direction::Left), left);
    // Confirm covers x 210 to 360, under the right tile at 200 to 370; the left tile ends at 180.
    QCOMPARE(from(confirm, shell::Direction::Up), right);
    QCOMPARE(from(left, shell::Direction::Up), above);
    // Scrolled to the tiles' ends, the same holds for what is shown.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // The content has now moved up by about 500, so the tiles end near y 260 in the window and
    // only about their last 210 pixels show.
    QCOMPARE(from(left, shell::Direction::Down), confirm);
    QCOMPARE(from(right, shell::Direction::Left), left);
}

void TestRoot::keysGoThroughTheHubExceptInTextFields()
{
    m_controller->go(QStringLiteral("lobbies"));
    auto *home =
        m_root->screenView()->findChild<ui::OstleButton *>(QStringLiteral("placeholder-home"));
    home->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), home);
    m_calls->list.clear();
    QTest::keyClick(home, Qt::Key_Left);
    // A click is a press and a release, yet a single pair of entries is expected, with the
    // observing before the handling.
    QCOMPARE(m_calls->list, (QStringList{"controls.observeKeyboard", "controls.key"}));

    auto *field = new QLineEdit(m_root->screenView());
    field->show();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    m_calls->list.clear();
    QTest::keyClicks(field, QStringLiteral("ab"));
    // Every key is observed; a text field keeps its keys.
    QCOMPARE(m_calls->list, (QStringList{"controls.observeKeyboard", "controls.observeKeyboard"}));
    QCOMPARE(field->text(), QStringLiteral("ab"));
    // While a capture runs the hub takes every key, in text fields too.
    m_controls->running = input::Capture{input::Device::Keyboard, input::Action::Back};
    // The fake now reports keys as taken, so the C must not reach the field and its text stays
    // "ab".
    m_controls->consumeKeys = true;
    m_calls->list.clear();
    QTest::keyClick(field, Qt::Key_C);
    QCOMPARE(m_calls->list, (QStringList{"controls.observeKeyboard", "controls.key"}));
    QCOMPARE(field->text(), QStringLiteral("ab"));
}

void TestRoot::linkOpensTheFriendScreen()
{
    m_links->receive(QStringLiteral("vornostle://join?invite=acdefh"));
    QTRY_COMPARE(m_controller->screen(), QStringLiteral("friend"));
    // The code arrived in lower case and is kept in upper case.
    QCOMPARE(m_controller->inviteCode(), std::optional<QString>(QStringLiteral("ACDEFH")));
    auto *status =
        m_root->screenView()->findChild<ui::TextLabel *>(QStringLiteral("placeholder-status"));
    QVERIFY(status);
    QVERIFY(status->text().contains(QLatin1String("ACDEFH")));

    // A link without a valid code changes nothing.
    m_controller->go(QStringLiteral("home"));
    // Compared with the accepted link, the first differs in the last character of its code, the
    // second in scheme, host and path.
    m_links->receive(QStringLiteral("vornostle://join?invite=ACDEF0"));
    m_links->receive(QStringLiteral("https://elsewhere.example/play?invite=HJKMNP"));
    QTest::qWait(50);
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
    // Neither going home nor the two refused links clear the code taken earlier.
    QCOMPARE(m_controller->inviteCode(), std::optional<QString>(QStringLiteral("ACDEFH")));
}

void TestRoot::lifecycleMapsMinimiseAndRestore()
{
    m_root->showMinimized();
    QTRY_VERIFY(m_calls->list.contains(QStringLiteral("audio.pause")));
    // A reference, not a copy, so the checks below read the list as it stands.
    const QStringList &calls = m_calls->list;
    QVERIFY(calls.indexOf(QStringLiteral("controls.clear"))
            < calls.indexOf(QStringLiteral("audio.pause")));
    // Stop may be recorded more than once, so the last one is taken: on minimising, the order is
    // clear, pause, stop.
    QVERIFY(calls.indexOf(QStringLiteral("audio.pause"))
            < calls.lastIndexOf(QStringLiteral("controls.stop")));
    QVERIFY(!m_controller->foreground());
    m_calls->list.clear();
    m_root->showNormal();
    QTRY_VERIFY(m_calls->list.contains(QStringLiteral("controls.refresh")));
    QTRY_VERIFY(m_calls->list.contains(QStringLiteral("audio.sync")));
    QTRY_VERIFY(m_controller->foreground());
}

void TestRoot::disposeTakesTheGameDownInOrder()
{
    m_calls->list.clear();
    m_root->dispose();
    // The exact list fixes the order, controls before audio, and shows that disposing makes no
    // other recorded call.
    QCOMPARE(m_calls->list, (QStringList{"controls.dispose", "audio.dispose"}));
    QVERIFY(m_controller->disposed());
    // Nothing reaches a disposed window.
    m_root->action(QStringLiteral("back"));
    m_links->receive(QStringLiteral("vornostle://join?invite=ACDEFH"));
    QTest::qWait(20);
    // Still just the two dispose calls: even audio.unlock, which an action otherwise records
    // first, is missing.
    QCOMPARE(m_calls->list.size(), 2);
}

// The test class is defined in this source file, so the code moc generates for its slots has to be
// included here as well.
QTEST_MAIN(TestRoot)
#include "tst_root.moc"
