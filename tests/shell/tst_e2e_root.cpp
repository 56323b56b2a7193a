#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/dialogs.h"
#include "app/shell/banner.h"
#include "app/shell/links.h"
#include "app/shell/root.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/shell/fake_hubs.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The root window in a bot duel against the real keld-service: the duel rule of the input
// dispatch, a link that arrives during the duel, the feedback of the listener and "back" out of
// the duel with the match held.
class TestE2eRoot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void duelRuleLinksAndFeedback();
    void cleanup();

private:
    vorn_test::KeldServiceProcess m_service;
    std::unique_ptr<QTemporaryDir> m_assets;
    std::shared_ptr<vorn_test::Calls> m_calls = std::make_shared<vorn_test::Calls>();
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<links::AppLinks> m_links;
    std::unique_ptr<shell::VornOstle> m_root;
};

void TestE2eRoot::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service ($KELD_SERVICE)");
    QVERIFY2(m_service.start(), m_service.standardError().constData());
    // The shell's own placeholders stand for every screen.
    for (const QString &key : shell::routedKeys()) {
        shell::registerScreen(key, {});
    }
}

void TestE2eRoot::cleanup()
{
    std::weak_ptr<GameController> controller = m_controller;
    std::weak_ptr<keld_client::KeldClient> client =
        m_controller ? m_controller->api().keld() : nullptr;
    m_root.reset();
    m_controller.reset();
    QVERIFY(QTest::qWaitFor([&] { return controller.expired() && client.expired(); }, 10000));
    m_links.reset();
    m_assets.reset();
}

void TestE2eRoot::duelRuleLinksAndFeedback()
{
    m_assets = std::make_unique<QTemporaryDir>();
    QFile narrative(m_assets->filePath(QStringLiteral("narrative.json")));
    QVERIFY(narrative.open(QIODevice::WriteOnly));
    narrative.write(R"({"characters": {}, "lines": {}})");
    narrative.close();
    QFile::copy(narrative.fileName(), m_assets->filePath(QStringLiteral("narrative.ru.json")));

    QUrl origin = m_service.apiBase();
    origin.setPath(QStringLiteral("/"));
    keld_client::KeldTiming keldTiming;
    keldTiming.backoffBase = 20ms;
    auto facade = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        keldTiming);
    ControllerTiming timing;
    timing.tick = 100ms;
    m_controller = GameController::create(
        std::move(facade), std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::fromJson(QStringLiteral("en"),
                                R"({"error.ALREADY_ACTIVE": "Finish the duel first."})", "{}"),
        m_assets->path(), timing);
    m_links = std::make_unique<links::AppLinks>();
    shell::RootOptions options;
    const auto calls = m_calls;
    vorn_test::FakeControls *controls = nullptr;
    options.controls = [calls, &controls](const std::shared_ptr<GameController> &) {
        auto made = std::make_unique<vorn_test::FakeControls>(calls);
        controls = made.get();
        return made;
    };
    options.audio = [calls](const std::shared_ptr<GameController> &) {
        return std::make_unique<vorn_test::FakeAudio>(calls);
    };
    m_root = std::make_unique<shell::VornOstle>(m_controller, m_links.get(), options);
    m_root->resize(1280, 720);
    m_root->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->ready() && !m_controller->busy(), 20000);
    QVERIFY2(!m_controller->error(), qPrintable(m_controller->error().value_or(QString())));

    detached::start(m_controller->quickBot(), "bot duel");
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->screen() == QLatin1String("battle")
                                 && m_controller->hand().size() == 2 && !m_controller->busy(),
                             20000);
    QCOMPARE(m_root->routedScreen(), QStringLiteral("battle"));

    // Left and right pick a card, with the choice cue and a light pulse.
    m_calls->list.clear();
    m_root->action(QStringLiteral("right"));
    QCOMPARE(m_controller->selectedIndex(), 1);
    QVERIFY(m_calls->list.contains(QStringLiteral("audio.cue choose")));
    QVERIFY(m_calls->list.contains(QStringLiteral("controls.vibration light")));
    m_root->action(QStringLiteral("left"));
    QCOMPARE(m_controller->selectedIndex(), 0);

    // With a dialog on top the duel rule is off: left moves nothing, back closes the dialog only.
    ui::DialogHost &host = ui::DialogHost::of(m_root.get());
    host.push(new QWidget);
    m_root->action(QStringLiteral("right"));
    QCOMPARE(m_controller->selectedIndex(), 0);
    m_root->action(QStringLiteral("back"));
    QVERIFY(!m_root->dialogOnTop());
    QCOMPARE(m_controller->screen(), QStringLiteral("battle"));

    // A link during the duel keeps its code for the friend screen and stays in the duel.
    m_links->receive(QStringLiteral("vornostle://join?invite=hjkmnp"));
    QTRY_COMPARE(m_controller->inviteCode(), std::optional<QString>(QStringLiteral("HJKMNP")));
    QCOMPARE(m_controller->screen(), QStringLiteral("battle"));
    QVERIFY(m_root->snackBar()->isVisible());
    QCOMPARE(m_root->snackBar()->text(), QStringLiteral("Finish the duel first."));

    // Confirm plays the highlighted card; the revealed round gives a strong pulse.
    m_calls->list.clear();
    m_root->action(QStringLiteral("confirm"));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->selected() || m_controller->presentation().lastRound,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_calls->list.contains(QStringLiteral("controls.vibration strong")),
                             30000);
    QCOMPARE(m_calls->list.count(QStringLiteral("controls.vibration strong")), 1);

    // Back leaves the duel for home; the match stays held.
    m_root->action(QStringLiteral("back"));
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
    QVERIFY(m_controller->presentation().snapshot);
    QVERIFY(!m_controller->finished());
    QVERIFY(!m_root->banner()->isVisible());
}

QTEST_MAIN(TestE2eRoot)
#include "tst_e2e_root.moc"
