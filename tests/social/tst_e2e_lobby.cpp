#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/support_chrome.h"
#include "app/kit/widgets.h"
#include "app/social/public_lobby_screen.h"
#include "tests/app/e2e_controller_fixture.h"
#include "tests/support/shown.h"

#include <QAbstractButton>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using social::PublicLobbyScreen;

// Public lobbies between players of the real keld-service, each on their own lobby screen: one
// opens a room, the others see it in their lists and one of them joins it.
class TestE2eLobby : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { m_game.setUp(); }
    void cleanup() { m_game.tearDown(); }
    void roomOpenedOnOneScreenIsJoinedFromAnother();

private:
    bool signUp(vorn_test::E2ePlayer &player)
    {
        auto task = m_game.signUp(player);
        return QTest::qWaitFor([&] { return task.isReady(); }, 20000) && player.controller->ready();
    }
    std::unique_ptr<PublicLobbyScreen> screenOf(vorn_test::E2ePlayer &player)
    {
        social::PublicLobbyTiming timing;
        timing.refresh = 100ms;
        auto screen = std::make_unique<PublicLobbyScreen>(player.controller,
                                                          PublicLobbyScreen::RoomSource(), timing);
        if (!vorn_test::showAt(*screen, {1280, 720}))
            return nullptr;
        return screen;
    }

    vorn_test::E2eControllerFixture m_game;
};

void TestE2eLobby::initTestCase()
{
    QVERIFY2(!vorn_test::KeldServiceProcess::binary().isEmpty(),
             "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eLobby::roomOpenedOnOneScreenIsJoinedFromAnother()
{
    vorn_test::E2ePlayer host;
    vorn_test::E2ePlayer guest;
    vorn_test::E2ePlayer other;
    QVERIFY(signUp(host));
    QVERIFY(signUp(guest));
    QVERIFY(signUp(other));
    const auto t = [&](const char *key) { return host.controller->t(QLatin1String(key)); };

    // The host opens a room from the screen: close replaces create, the note shows, and the
    // list holds the room as the host's own, without a join button.
    host.controller->go(QStringLiteral("lobbies"));
    auto hostScreen = screenOf(host);
    QVERIFY(hostScreen);
    QTest::mouseClick(hostScreen->findChild<QAbstractButton *>(QStringLiteral("lobby-create")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(host.controller->waiting() && host.controller->lobbyId(), 10000);
    QVERIFY(!host.controller->error());
    QCOMPARE(host.controller->screen(), QStringLiteral("lobbies"));
    const QString roomId = *host.controller->lobbyId();
    QTRY_VERIFY(hostScreen->findChild<QWidget *>(QStringLiteral("lobby-close"))->isVisible());
    QVERIFY(!hostScreen->findChild<QWidget *>(QStringLiteral("lobby-create"))->isVisible());
    QVERIFY(hostScreen->findChild<QWidget *>(QStringLiteral("lobby-host-note"))->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(hostScreen->row(roomId), 5000);
    QCOMPARE(hostScreen->row(roomId)->content().title, t("lobby_your_session"));
    QVERIFY(!hostScreen->row(roomId)->joinButton()->isVisible());

    // Another player's room: while hosting, joining it explains that the room must be left.
    auto open = other.controller->createPublicLobby();
    QTRY_VERIFY_WITH_TIMEOUT(open.isReady(), 10000);
    const QString otherId = other.controller->lobbyId().value_or(QString());
    QVERIFY(!otherId.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(hostScreen->row(otherId), 5000);
    auto &dialogs = ui::DialogHost::of(hostScreen.get());
    QTest::mouseClick(hostScreen->row(otherId)->joinButton(), Qt::LeftButton);
    QCOMPARE(dialogs.depth(), 1);
    QCOMPARE(
        dialogs.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-message"))->text(),
        t("leave_queue"));
    dialogs.closeAll();
    QVERIFY(host.controller->waiting());

    // The guest sees both rooms as others' and joins the host's: both reach the duel.
    guest.controller->go(QStringLiteral("lobbies"));
    auto guestScreen = screenOf(guest);
    QVERIFY(guestScreen);
    QTRY_VERIFY_WITH_TIMEOUT(guestScreen->row(roomId) && guestScreen->row(otherId), 5000);
    QCOMPARE(guestScreen->row(roomId)->content().title, t("public_lobby"));
    QVERIFY(guestScreen->row(roomId)->joinButton()->isVisible());
    QTest::mouseClick(guestScreen->row(roomId)->joinButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(guest.controller->screen(), QStringLiteral("battle"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(host.controller->screen(), QStringLiteral("battle"), 10000);
    QVERIFY(!guest.controller->error());
    QVERIFY(!host.controller->waiting());
    // The joined room has left the list; the other one is still open.
    const keld_client::Json list = QCoro::waitFor(other.api->get(QStringLiteral("lobby/list")));
    QStringList ids;
    for (const social::LobbyRoom &room : social::readLobbyRooms(list))
        ids.append(room.id);
    QCOMPARE(ids, QStringList{otherId});
}

QTEST_MAIN(TestE2eLobby)
#include "tst_e2e_lobby.moc"
