#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/support_chrome.h"
#include "app/kit/ui.h"
#include "app/shell/links.h"
#include "app/social/friend_screen.h"
#include "app/social/invitation.h"

#include "tests/app/e2e_controller_fixture.h"
#include "tests/support/coro_test.h"
#include "tests/support/shown.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using social_screens::FriendScreen;

// Two players on one keld-service, each on the friend page: the host opens an invitation by its
// button, the guest joins with the code read from the host's page, and both reach the duel.
class TestE2eFriend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
        VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                     "keld-service is not built ($KELD_SERVICE names no program)");
    }
    void init() { m_game.setUp(); }
    void cleanup()
    {
        delete m_host.data();
        delete m_guest.data();
        m_game.tearDown();
    }

    void hostInvitesAndGuestJoinsByTheShownCode();
    void guestJoinsByAStartLinkAfterItsPageIsGone();
    void unknownAndMalformedCodes();

private:
    bool signUp(vorn_test::E2ePlayer &player)
    {
        return vorn_test::runCoroutine(m_game.signUp(player), std::chrono::seconds(30))
               && player.controller->ready();
    }
    FriendScreen *page(vorn_test::E2ePlayer &player)
    {
        ui::Ports ports = ui::Ports::system();
        auto *screen = new FriendScreen(player.controller, ports);
        screen->resize(900, 1000);
        screen->show();
        return screen;
    }
    // The host's invitation, opened with the page's own button; its code as the page shows it.
    QString invite(FriendScreen &screen, vorn_test::E2ePlayer &host)
    {
        auto *create = screen.findChild<ui::SupportButton *>(QStringLiteral("friend-create"));
        create->click();
        if (!QTest::qWaitFor([&] { return screen.invitationShown(); }, 20000))
            return {};
        if (host.controller->error() || !host.controller->waiting())
            return {};
        return screen.findChild<QLabel *>(QStringLiteral("friend-code"))->text();
    }
    int requests(const QString &key)
    {
        int count = -1;
        const auto read = [&]() -> QCoro::Task<> { count = co_await m_game.requestCount(key); };
        vorn_test::runCoroutine(read());
        return count;
    }

    vorn_test::E2eControllerFixture m_game;
    QPointer<FriendScreen> m_host;
    QPointer<FriendScreen> m_guest;
};

void TestE2eFriend::hostInvitesAndGuestJoinsByTheShownCode()
{
    vorn_test::E2ePlayer host;
    vorn_test::E2ePlayer guest;
    QVERIFY(signUp(host));
    QVERIFY(signUp(guest));
    m_host = page(host);
    const QString code = invite(*m_host, host);
    QVERIFY2(social_screens::normalizeInviteCode(code) == code, qPrintable(code));
    QCOMPARE(host.controller->screen(), QStringLiteral("friend"));
    // The page shares what the link reader takes back.
    const auto *qr = m_host->invitationBlock()->qr();
    QCOMPARE(presentation::inviteFromUri(QUrl(qr->text())), std::optional<QString>(code));
    QVERIFY(
        m_host->findChild<QWidget *>(QStringLiteral("friend-account-paused"))->isVisibleTo(m_host));
    // The guest types the code as a person would.
    m_guest = page(guest);
    m_guest->joinField()->setText(code.toLower().insert(3, QLatin1Char('-')));
    QTest::keyClick(m_guest->joinField(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(guest.controller->screen(), QStringLiteral("battle"), 20000);
    QVERIFY(!guest.controller->error());
    // The host learns of the guest from its room's stream.
    QTRY_COMPARE_WITH_TIMEOUT(host.controller->screen(), QStringLiteral("battle"), 20000);
    QVERIFY(!host.controller->waiting());
}

void TestE2eFriend::guestJoinsByAStartLinkAfterItsPageIsGone()
{
    vorn_test::E2ePlayer host;
    vorn_test::E2ePlayer guest;
    QVERIFY(signUp(host));
    QVERIFY(signUp(guest));
    m_host = page(host);
    const QString code = invite(*m_host, host);
    QVERIFY(!code.isEmpty());
    const QUrl link =
        social_screens::invitationLink(code, QStringLiteral("en"), social_screens::LinkKind::App);
    guest.controller->setInviteCode(presentation::inviteFromUri(link));
    m_guest = page(guest);
    QCOMPARE(m_guest->joinField()->text(), code);
    m_guest->findChild<ui::SupportButton *>(QStringLiteral("friend-join"))->click();
    QVERIFY(guest.controller->busy());
    // The route replaces the page while the join still runs.
    delete m_guest.data();
    QTRY_COMPARE_WITH_TIMEOUT(guest.controller->screen(), QStringLiteral("battle"), 20000);
    QTRY_COMPARE(guest.controller->inviteCode(), std::nullopt);
}

void TestE2eFriend::unknownAndMalformedCodes()
{
    vorn_test::E2ePlayer guest;
    QVERIFY(signUp(guest));
    m_guest = page(guest);
    const int before = requests(QStringLiteral("POST join"));
    QVERIFY(before >= 0);
    // Junk never reaches the service.
    for (const QString &junk : {QStringLiteral("ACDEFB"), QStringLiteral("ACD EFH J"),
                                QString::fromUtf8("\xD0\x90"
                                                  "CDEFH")}) {
        m_guest->joinField()->setText(junk);
        QTest::keyClick(m_guest->joinField(), Qt::Key_Return);
        QVERIFY(!guest.controller->busy());
    }
    QCOMPARE(requests(QStringLiteral("POST join")), before);
    // A well-formed code of no room: the room is said to be unavailable, not the code invalid.
    m_guest->joinField()->setText(QStringLiteral("yyyyyy"));
    QTest::keyClick(m_guest->joinField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!guest.controller->busy(), 20000);
    QCOMPARE(guest.controller->error(),
             std::optional<QString>(QStringLiteral("LOBBY_UNAVAILABLE")));
    QCOMPARE(requests(QStringLiteral("POST join")), before + 1);
    QCOMPARE(guest.controller->screen(), QStringLiteral("home"));
}

QTEST_MAIN(TestE2eFriend)
#include "tst_e2e_friend.moc"
