/*
 * Starts a keld-service process, connects one controller to it and drives the ratings screen first
 * through the nickname form, then through the three boards. The slots share one service, one
 * controller and one account: initTestCase builds them and gives the account its first win, the
 * test slot continues from that state, and cleanupTestCase takes it down. Results are written
 * through the service's control routes under the account id, so no duel is played, and the screen
 * has to load again to show them.
 */
#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/screens/nickname.h"
#include "app/social/ratings.h"
#include "service-client/transport.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/offline_controller.h"
#include "tests/support/required.h"
#include "tests/support/service_controller.h"

#include <QLineEdit>
#include <QTest>

using Json = keld_client::Json;

// The ratings page over the real facade and keld-service: an eligible player without a nickname
// gets the form, with one the nickname line; the player's saved results come back as the own row
// on each board.
class TestE2eRatings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void nicknameThenTheOwnRowOnEachBoard();

private:
    void control(const QString &route, Json body);

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<GameController> m_controller;
    std::string m_account;
};

void TestE2eRatings::control(const QString &route, Json body)
{
    // The lambda captures nothing and takes both arguments by value, so they live in the
    // coroutine's own frame and stay valid while it is suspended.
    const auto call = [](QUrl url, Json json) -> QCoro::Task<> {
        co_await vorn_test::control(std::make_shared<keld_client::KeldHttpTransport>(
                                        std::make_unique<keld_client::NetworkHttpClient>()),
                                    std::move(url), std::move(json));
    };
    QCoro::waitFor(call(m_service->controlUrl(route), std::move(body)));
}

void TestE2eRatings::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_controller = vorn_test::serviceController(*m_service);
    const auto controller = m_controller;
    // The closure is a named local because the coroutine reads its capture through it after each
    // suspension; it has to outlive the waitFor below.
    auto connect = [controller]() -> QCoro::Task<> {
        co_await controller->initialize();
        co_await controller->api().connect(true);
        co_await controller->reconnect();
    };
    QCoro::waitFor(connect());
    QVERIFY(m_controller->ready());
    m_account = m_controller->profile().at("account_id").get<std::string>();
    // One win makes the account eligible for a nickname.
    control(QStringLiteral("progress"),
            vorn_test::obj("account_id", m_account, "progress", vorn_test::obj("wins", 1)));
    // The win was written on the service side, so the controller connects again before its
    // eligibility is checked.
    QCoro::waitFor(m_controller->reconnect());
    QVERIFY(m_controller->nicknameEligible());
}

void TestE2eRatings::cleanupTestCase()
{
    // The controller goes first, while the service it is connected to still runs.
    QVERIFY(vorn_test::releaseController(m_controller));
    m_service.reset();
}

void TestE2eRatings::nicknameThenTheOwnRowOnEachBoard()
{
    social::RatingsScreen screen(m_controller);
    screen.resize(900, 700);
    QTRY_VERIFY(!screen.state().loading);
    QVERIFY(!screen.state().error);
    // Eligible without a nickname: the form, no nickname line; nobody is rated yet.
    QVERIFY(screen.nicknamePanel()->isVisibleTo(&screen));
    QVERIFY(screen.nicknamePanel()->formShown());
    QVERIFY(!screen.nicknameLine()->isVisibleTo(&screen));
    QVERIFY(screen.emptyPanel()->isVisibleTo(&screen));

    screen.nicknamePanel()->field()->setText(QStringLiteral("Ada"));
    screen.nicknamePanel()->save();
    QTRY_COMPARE(m_controller->nickname(), std::optional<QString>(QStringLiteral("Ada")));
    QTRY_VERIFY(screen.nicknameLine()->isVisibleTo(&screen));
    QVERIFY(!screen.nicknamePanel()->isVisibleTo(&screen));

    // Three wins and a loss today, a win two days ago: the boards count the last 24 hours.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const char *outcome : {"win", "win", "loss", "win"})
        control(QStringLiteral("results"), vorn_test::obj("account_id", m_account, "outcome",
                                                          outcome, "character_id", "selwe"));
    // The offset is 172,800,000 ms, which still fits the int arithmetic it is computed in; 25 days
    // written the same way would overflow.
    control(QStringLiteral("results"), vorn_test::obj("account_id", m_account, "outcome", "win",
                                                      "finished_at", now - 48 * 3600 * 1000));
    screen.refresh();
    // This wait relies on refresh() having set loading before it returns; otherwise it would pass
    // at once on the old, empty state.
    QTRY_VERIFY(!screen.state().loading);
    // The size check also guards first(), which must not be called on an empty list.
    QCOMPARE(screen.rows().size(), 1);
    const social::ScoreRow *row = screen.rows().first();
    QCOMPARE(row->content().nickname, QStringLiteral("Ada"));
    QVERIFY(row->content().own);
    QVERIFY(row->accessibleName().contains(QStringLiteral("You")));
    // Counting the older win would give 4 here.
    QCOMPARE(row->content().value, QStringLiteral("3"));
    QCOMPARE(row->content().record, QStringLiteral("3 W · 1 L · 0 D"));
    QCOMPARE(row->content().championId, std::optional<QString>(QStringLiteral("selwe")));

    screen.tab(social::RatingsBoard::WinRatio)->click();
    QTRY_VERIFY(!screen.state().loading);
    QCOMPARE(screen.rows().size(), 1);
    // 3 wins of 4 battles make 75.0%; with the older win it would be 4 of 5, or 80.0%.
    QCOMPARE(screen.rows().first()->content().value, QStringLiteral("75.0%"));
    screen.tab(social::RatingsBoard::Battles)->click();
    QTRY_VERIFY(!screen.state().loading);
    QCOMPARE(screen.rows().first()->content().value, QStringLiteral("4"));
}

QTEST_MAIN(TestE2eRatings)
#include "tst_e2e_ratings.moc"
