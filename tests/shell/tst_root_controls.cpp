/*
 * Runs the root window with a real ControlsHub that reads from a fake pad source, to check that
 * hub, controls page and routing work together. Two screen factories are registered before the
 * window is built: one notes the hub that the first screen receives, the other makes the real
 * controls page. The capture test then leaves that page in several ways and looks at the hub, the
 * bindings and the stored preferences. Window, controller and links are released in that order,
 * and the factories are cleared last.
 */
#include "app/core/controller.h"
#include "app/kit/support_chrome.h"
#include "app/screens/controls.h"
#include "app/shell/controls.h"
#include "app/shell/focus.h"
#include "app/shell/links.h"
#include "app/shell/root.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "tests/shell/fake_pads.h"
#include "tests/support/offline_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using namespace std::chrono_literals;
using input::Action;
using input::Device;

// The root window with the real input hub and the controls page: the hub is there for the first
// screen, and a capture ends however the page is left, so no later key is bound unseen.
class TestRootControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstScreenIsBuiltWithTheHub();
    void captureEndsWhenThePageIsLeft_data();
    void captureEndsWhenThePageIsLeft();

private:
    void makeRoot();

    std::shared_ptr<platform::MemoryPreferences> m_preferences;
    std::shared_ptr<GameController> m_controller;
    std::shared_ptr<vorn_test::FakePadSource> m_pads;
    std::unique_ptr<links::AppLinks> m_links;
    std::unique_ptr<shell::VornOstle> m_root;
    // Not owned: the hub that the first home screen was given, kept for comparison with the
    // window's own.
    Controls *m_firstScreenControls = nullptr;
};

void TestRootControls::init()
{
    for (const QString &key : shell::routedKeys()) {
        shell::registerScreen(key, {});
    }
    shell::registerScreen(QStringLiteral("home"), [this](const shell::ScreenContext &context) {
        // Home may be built again later, and only the first context tells whether the hub existed
        // before the first screen.
        if (!m_firstScreenControls) {
            m_firstScreenControls = context.controls;
        }
        return nullptr;
    });
    shell::registerScreen(QStringLiteral("controls"), [](const shell::ScreenContext &context) {
        return new screens::ControlsScreen(context.controller, context.controls);
    });
    m_preferences = std::make_shared<platform::MemoryPreferences>();
    m_controller = vorn_test::offlineController(m_preferences);
    m_pads = std::make_shared<vorn_test::FakePadSource>();
    m_links = std::make_unique<links::AppLinks>();
    // Has to be null before makeRoot, because the factory keeps the first pointer it gets and this
    // one may still hold the previous test's hub.
    m_firstScreenControls = nullptr;
    makeRoot();
}

void TestRootControls::makeRoot()
{
    shell::RootOptions options;
    const auto pads = m_pads;
    // Hub and test share one pad source, so what a test plugs in or presses through m_pads reaches
    // the hub.
    options.controls = [pads](const std::shared_ptr<GameController> &controller) {
        return std::make_unique<shell::ControlsHub>(controller, pads);
    };
    options.timing.scroll = 0ms;
    m_root = std::make_unique<shell::VornOstle>(m_controller, m_links.get(), options);
    m_root->resize(900, 700);
    m_root->show();
    m_root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), 10000);
}

void TestRootControls::cleanup()
{
    m_root.reset();
    QVERIFY(vorn_test::releaseController(m_controller));
    m_links.reset();
    // The home factory captures this test object, so it is replaced here and cannot be called
    // after the object is gone.
    for (const QString &key : shell::routedKeys()) {
        shell::registerScreen(key, {});
    }
}

void TestRootControls::firstScreenIsBuiltWithTheHub()
{
    QVERIFY(m_firstScreenControls);
    QCOMPARE(m_firstScreenControls, &m_root->controls());
}

// The path column selects the way out in the test, and the screen column names where the
// controller must be afterwards.
void TestRootControls::captureEndsWhenThePageIsLeft_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("screen");
    QTest::newRow("the page's back") << "back"
                                     << "settings";
    QTest::newRow("a link") << "link"
                            << "friend";
    QTest::newRow("the controller") << "controller"
                                    << "home";
    // A pad's back is ignored during the capture: only its own page ends it.
    QTest::newRow("a pad's back stays") << "pad"
                                        << "controls";
}

void TestRootControls::captureEndsWhenThePageIsLeft()
{
    QFETCH(QString, path);
    QFETCH(QString, screen);
    m_pads->plug(QStringLiteral("1"));
    m_controller->go(QStringLiteral("controls"));
    auto *page = qobject_cast<screens::ControlsScreen *>(m_root->screenView());
    QVERIFY(page);
    Controls &controls = m_root->controls();
    controls.beginCapture(Device::Keyboard, Action::Left);
    QVERIFY(page->capturePanel()->isVisibleTo(page));

    if (path == QLatin1String("back")) {
        page->page()->backButton()->click();
    } else if (path == QLatin1String("link")) {
        // Handed straight to the window, so the screen can be compared below without waiting.
        m_root->takeLink(QStringLiteral("vornostle://join?invite=acdefh"));
    } else if (path == QLatin1String("controller")) {
        m_controller->go(QStringLiteral("home"));
    } else {
        // Press and release of b on the pad plugged in above, while the keyboard capture runs.
        m_pads->button(QStringLiteral("1"), QStringLiteral("b"), 1);
        m_pads->button(QStringLiteral("1"), QStringLiteral("b"), 0);
    }
    QCOMPARE(m_controller->screen(), screen);
    // The capture survives only in the pad row, where the page stays open; that row ends here, as
    // the next key would still belong to the capture.
    QCOMPARE(controls.capturing().has_value(), path == QLatin1String("pad"));
    if (path == QLatin1String("pad")) {
        return;
    }
    // The next key acts; it binds nothing.
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(controls.bindings(), input::InputBindings::defaults());
    // Checks the store as well as the hub, so a binding saved for later would be noticed too.
    QVERIFY(!m_preferences->contains(QStringLiteral("controls")));
    // The ring in keyboard mode shows that the key was used for navigation.
    QVERIFY(m_root->focusRing()->keyboardMode());
}

QTEST_MAIN(TestRootControls)
#include "tst_root_controls.moc"
