#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/screens/nickname.h"
#include "app/screens/result.h"
#include "service-client/transport.h"
#include "tests/support/coro_test.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/offline_controller.h"
#include "tests/support/required.h"
#include "tests/support/service_controller.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;
using Json = keld_client::Json;

// The result page over a controller signed in to keld-service, shown finished matches of its
// own account: what the player is doing on the page (focus, typed text, scroll position) outlives
// what changes under it.
class TestE2eResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void focusTextAndScrollOutliveSaveResizeAndLanguage();

private:
    // A finished bot match of the account, won, saved or not yet.
    Json finishedMatch(const char *matchId, bool saved) const;

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<GameController> m_controller;
    std::string m_account;
};

void TestE2eResult::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_controller = vorn_test::serviceController(*m_service);
    const auto controller = m_controller;
    const auto control = [](QUrl url, Json body) -> QCoro::Task<> {
        co_await vorn_test::control(std::make_shared<keld_client::KeldHttpTransport>(
                                        std::make_unique<keld_client::NetworkHttpClient>()),
                                    std::move(url), std::move(body));
    };
    auto connect = [controller]() -> QCoro::Task<> {
        co_await controller->initialize();
        co_await controller->api().connect(true);
        co_await controller->reconnect();
    };
    QCoro::waitFor(connect());
    QVERIFY(m_controller->ready());
    QVERIFY(m_controller->profile().contains("account_id"));
    m_account = m_controller->profile().at("account_id").get<std::string>();
    // One win makes the account eligible for a nickname.
    Json progress = Json::object();
    progress["wins"] = 1;
    QCoro::waitFor(control(m_service->controlUrl(QStringLiteral("progress")),
                           vorn_test::obj("account_id", m_account, "progress", progress)));
    QCoro::waitFor(m_controller->reconnect());
    QVERIFY(m_controller->nicknameEligible());
}

void TestE2eResult::cleanupTestCase()
{
    QVERIFY(vorn_test::releaseController(m_controller));
    m_service.reset();
}

Json TestE2eResult::finishedMatch(const char *matchId, bool saved) const
{
    Json self = Json::object();
    self["account_id"] = m_account;
    self["deck_id"] = "fire-earth";
    self["hp"] = 7;
    self["hand"] = Json::array();
    Json opponent = Json::object();
    opponent["deck_id"] = "water-mind";
    opponent["hp"] = 0;
    Json state = Json::object();
    state["match_id"] = matchId;
    state["epoch"] = 1;
    state["round"] = 9;
    state["status"] = "finished";
    state["mode"] = "bot";
    state["saved"] = saved;
    state["result"] = vorn_test::obj("outcome", "win", "reason", "death");
    state["self"] = self;
    state["opponent"] = opponent;
    return state;
}

void TestE2eResult::focusTextAndScrollOutliveSaveResizeAndLanguage()
{
    QWidget window;
    window.resize(800, 640);
    auto *page = new screens::ResultScreen(m_controller, &window);
    page->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto fill = [&](QSize size) {
        window.resize(size);
        page->setGeometry(window.rect());
        QCoreApplication::processEvents();
    };

    m_controller->accept(finishedMatch("result-focus", false));
    QVERIFY(m_controller->finished());
    QVERIFY(!page->wide());
    QVERIFY(!page->nicknamePanel());
    const QPointer<ui::OstleButton> rematch = page->button(QStringLiteral("result-rematch"));
    QVERIFY(rematch);
    rematch->setFocus(Qt::TabFocusReason);
    QVERIFY(rematch->hasFocus());

    // The save confirmation: the line says so and the nickname form appears; focus stays.
    m_controller->accept(finishedMatch("result-focus", true));
    QTRY_VERIFY(page->nicknamePanel());
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("result-saved-text"))->text(),
             m_controller->t(QStringLiteral("saved")));
    QVERIFY2(rematch, "the rematch button was built again");
    QVERIFY(rematch->hasFocus());

    const QPointer<screens::NicknamePanel> nickname = page->nicknamePanel();
    QTest::keyClicks(nickname->field(), QStringLiteral("Tollan"));
    rematch->setFocus(Qt::TabFocusReason);
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("result-scroll"));
    QScrollBar *bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // Across the width class and back, and into another language and back.
    fill({1280, 640});
    QVERIFY(page->wide());
    fill({800, 640});
    QVERIFY(!page->wide());
    QVERIFY2(rematch && nickname, "a resize built the page again");
    m_controller->locale(QStringLiteral("ru"));
    QCoreApplication::processEvents();
    QVERIFY2(rematch && nickname, "a language change built the page again");
    QCOMPARE(rematch->label(), m_controller->t(QStringLiteral("replay")));
    m_controller->locale(QStringLiteral("en"));
    QCoreApplication::processEvents();
    QCOMPARE(page->button(QStringLiteral("result-rematch")), rematch.data());
    QVERIFY(rematch->hasFocus());
    QCOMPARE(page->nicknamePanel(), nickname.data());
    QCOMPARE(nickname->field()->text(), QStringLiteral("Tollan"));
    QCOMPARE(bar->value(), scrolled);
}

QTEST_MAIN(TestE2eResult)
#include "tst_e2e_result.moc"
