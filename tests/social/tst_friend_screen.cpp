/*
 * Exercises the friend page against an offline controller, so a join gets as far as failing and a
 * copied text or opened link ends in a fake port. The gate, the invitation layout and the link
 * building are checked as plain functions from tables; the page itself is driven through key
 * presses, clicks and direct calls. init() makes a new controller and new fakes, show() builds the
 * page from them, and cleanup() destroys the page before it releases the controller. What the page
 * told the outside is read back from the fakes' lists and from m_snacks.
 */
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/support_chrome.h"
#include "app/kit/ui.h"
#include "app/social/friend_screen.h"
#include "app/social/social_text.h"

#include "tests/support/offline_controller.h"
#include "tests/support/shown.h"

#include <QLineEdit>
#include <QTest>

using social_screens::FriendScreen;
using social_screens::InviteGateState;
using social_screens::WhileWaiting;

namespace {

// A clipboard and a launcher that say what they were given and answer as told.
struct FakeClipboard final : ui::Clipboard
{
    // Records the text before it throws or answers, so a test can check what was offered even when
    // the copy fails. With raises set, works is never looked at.
    bool setText(const QString &text) override
    {
        texts.append(text);
        if (raises)
            throw std::runtime_error("no clipboard");
        return works;
    }
    QStringList texts;
    bool works = true;
    bool raises = false;
};

// Behaves like FakeClipboard, for addresses. successDoesNotClearTheMessage() uses one launcher for
// a refusal, a success and an exception in turn.
struct FakeLauncher final : ui::UrlLauncher
{
    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (raises)
            throw std::runtime_error("no launcher");
        return works;
    }
    QList<QUrl> opened;
    bool works = true;
    bool raises = false;
};

} // namespace

// The friend page without a service: its rules as tables, the join field, the message line and
// the clipboard and launcher paths through fake ports.
class TestFriendScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::loadFonts(assets::root() + QStringLiteral("/fonts")); }

    // Runs before every test and every data row. The clipboard and launcher are replaced, which
    // also puts works and raises back to their defaults, while m_snacks belongs to the test object
    // and has to be emptied by hand.
    void init()
    {
        m_controller = vorn_test::offlineController();
        m_clipboard = std::make_shared<FakeClipboard>();
        m_launcher = std::make_shared<FakeLauncher>();
        m_snacks.clear();
    }

    void cleanup()
    {
        m_screen.reset();
        QVERIFY(vorn_test::releaseController(m_controller));
    }

    // inviteRefusal() names the first rule that refuses: busy, then waiting unless the action is
    // allowed while waiting, then not ready. Rows with several states set pin that order.
    void gateRefusesInItsOrder_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("allowedWhileWaiting");
        QTest::addColumn<QString>("reason"); // empty: the action runs
        QTest::newRow("free") << false << false << true << false << QString();
        // Busy, waiting and not ready all hold here, so leave_queue or home_connect_first would
        // show that a later rule was asked first.
        QTest::newRow("busy beats everything")
            << true << true << false << false << "home_action_pending";
        QTest::newRow("busy, allowed while waiting")
            << true << true << true << true << "home_action_pending";
        QTest::newRow("waiting beats not ready")
            << false << true << false << false << "leave_queue";
        QTest::newRow("waiting, allowed") << false << true << true << true << QString();
        // Waiting is passed over because the action allows it, and the check goes on to readiness,
        // so the result is home_connect_first and not a free run.
        QTest::newRow("waiting, allowed, not ready")
            << false << true << false << true << "home_connect_first";
        QTest::newRow("not ready") << false << false << false << false << "home_connect_first";
    }
    void gateRefusesInItsOrder()
    {
        QFETCH(bool, busy);
        QFETCH(bool, waiting);
        QFETCH(bool, ready);
        QFETCH(bool, allowedWhileWaiting);
        QFETCH(QString, reason);
        const auto refusal = social_screens::inviteRefusal(
            InviteGateState{busy, waiting, ready},
            allowedWhileWaiting ? WhileWaiting::Allowed : WhileWaiting::Refused);
        QCOMPARE(refusal.value_or(QString()), reason);
        // The join field (and Enter in it) follows busy and waiting only.
        QCOMPARE(social_screens::joinFieldOpen({busy, waiting, ready}), !busy && !waiting);
    }

    // The widths stand on both sides of two steps: 249 to 250 turns stacking into side by side,
    // 289 to 290 raises the QR side from 98 to 111. Between the two steps the block is already
    // side by side but still has the small QR.
    void invitationBlockFollowsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<int>("qrSize");
        QTest::newRow("249") << 249 << false << 98;
        QTest::newRow("250") << 250 << true << 98;
        QTest::newRow("289") << 289 << true << 98;
        QTest::newRow("290") << 290 << true << 111;
    }
    void invitationBlockFollowsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QFETCH(int, qrSize);
        const auto look = social_screens::invitationBlockLook(width);
        QCOMPARE(look.sideBySide, sideBySide);
        QCOMPARE(look.qrSize, qrSize);
        // The block lays itself out by the same rule.
        social_screens::InvitationBlock block({}, {});
        QVERIFY(vorn_test::showAt(block, QSize(width, block.heightForWidth(width))));
        QCOMPARE(block.qr()->side(), qrSize);
        // A QR lying wholly above the code means stacked, so the result must be the opposite of
        // sideBySide. mapTo() brings the code's top edge into the block's coordinates, whichever
        // inner widget holds it.
        QCOMPARE(block.qr()->geometry().bottom() < block.code()->mapTo(&block, QPoint()).y(),
                 !sideBySide);
    }

    // Only a valid room code gives the invitation layout; its links carry the page's language.
    void invitationLayoutNeedsAValidRoomCode()
    {
        QCOMPARE(social_screens::invitationOf(std::nullopt, QStringLiteral("en")), std::nullopt);
        QCOMPARE(social_screens::invitationOf(QStringLiteral("ABCDEF"), QStringLiteral("en")),
                 std::nullopt);
        const auto invitation =
            social_screens::invitationOf(QStringLiteral("hjkmnp"), QStringLiteral("ru"));
        QVERIFY(invitation);
        QCOMPARE(invitation->code, QStringLiteral("HJKMNP"));
        QCOMPARE(invitation->web.toString(),
                 QStringLiteral("https://vornostle.example/play/?invite=HJKMNP&lang=ru"));
        QCOMPARE(invitation->app.toString(),
                 QStringLiteral("vornostle://join?invite=HJKMNP&lang=ru"));
    }

    // A code the controller already holds when the page is built appears in the field, ready to
    // join, without turning the page into an invitation.
    void startLinkCodePrefillsTheJoinField()
    {
        m_controller->setInviteCode(QStringLiteral("ACDEFH"));
        show();
        QCOMPARE(m_screen->joinField()->text(), QStringLiteral("ACDEFH"));
        QCOMPARE(m_screen->joinField()->maxLength(), 10);
        QVERIFY(m_screen->joinField()->isEnabled());
        QVERIFY(!m_screen->invitationShown());
        QCOMPARE(m_screen->findChild<QWidget *>(QStringLiteral("friend-account-transfer"))
                     ->isVisibleTo(m_screen.get()),
                 true);
        // Typing more than ten characters keeps ten.
        m_screen->joinField()->clear();
        QTest::keyClicks(m_screen->joinField(), QStringLiteral("ACDEFHJKMNPR"));
        QCOMPARE(m_screen->joinField()->text(), QStringLiteral("ACDEFHJKMN"));
    }

    // A code that cannot be one is refused on the page and nothing is sent; a valid one typed
    // loosely is sent, and the page's own message goes.
    void joinFieldRefusesOrSends_data()
    {
        // Every typed value fits the field's ten characters, so the length limit cuts none of them
        // and the verdict is that of the code check alone.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("seven symbols") << "ACDEFHJ" << false;
        QTest::newRow("letter B") << "ACDEFB" << false;
        // The first letter is the Cyrillic A, U+0410, written as two UTF-8 bytes. The literal is
        // split after it because a hex escape runs on through the hex digits that follow, and C,
        // D, E and F are such digits.
        QTest::newRow("Cyrillic look-alike") << QString::fromUtf8("\xD0\x90"
                                                                  "CDEFH")
                                             << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("lower case with a blank") << "acd efh" << true;
        QTest::newRow("dashed") << "AC-DE-FH" << true;
    }
    // Return in the field starts the join. A refused code ends in the page's own localError() with
    // no error in the controller; an accepted one makes the controller busy by the time the key
    // press returns, and its failure is then followed to the message line.
    void joinFieldRefusesOrSends()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        show();
        m_screen->joinField()->setText(typed);
        QTest::keyClick(m_screen->joinField(), Qt::Key_Return);
        QCOMPARE(m_controller->busy(), sent);
        if (!sent) {
            QCOMPARE(
                m_screen->localError(),
                account_panel::socialText(*m_controller, QStringLiteral("social.invalid_invite")));
            QCOMPARE(m_screen->message(),
                     QStringLiteral("Enter the 6-character invitation code from your friend."));
            QVERIFY(!m_controller->error());
            return;
        }
        QCOMPARE(m_screen->localError(), std::nullopt);
        // While the join runs the field is closed and the bar shows.
        QVERIFY(!m_screen->joinField()->isEnabled());
        QVERIFY(m_screen->progressShown());
        // Without a service the join fails; its code reaches the message line.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), 30000);
        QVERIFY(m_controller->error());
        QCOMPARE(m_screen->message(),
                 account_panel::socialError(*m_controller, *m_controller->error()));
        QVERIFY(m_screen->joinField()->isEnabled());
        QVERIFY(!m_screen->progressShown());
        // The page's own message wins over the controller's until a valid code is tried again.
        m_screen->joinField()->setText(QStringLiteral("B"));
        QTest::keyClick(m_screen->joinField(), Qt::Key_Return);
        QCOMPARE(m_screen->message(),
                 account_panel::socialText(*m_controller, QStringLiteral("social.invalid_invite")));
        QVERIFY(m_controller->error());
    }

    // Not connected: the gated buttons explain instead of acting; none is disabled for it.
    void gatedControlsExplainWhyNot()
    {
        show();
        auto *create = m_screen->findChild<ui::SupportButton *>(QStringLiteral("friend-create"));
        QVERIFY(create && create->isEnabled());
        create->click();
        QVERIFY(!m_controller->busy());
        ui::DialogHost &host = ui::DialogHost::of(m_screen.get());
        QCOMPARE(host.depth(), 1);
        const auto *message =
            host.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-message"));
        const auto *title =
            host.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-title"));
        QCOMPARE(message->text(), m_controller->t(QStringLiteral("home_connect_first")));
        QCOMPARE(title->text(), m_controller->t(QStringLiteral("create_invite")));
        host.back();
        // The first explanation has to be gone before the second button is tried, otherwise the
        // depth of 1 below could be the old dialog.
        QTRY_COMPARE(host.depth(), 0);
        auto *account =
            m_screen->findChild<ui::SupportButton *>(QStringLiteral("friend-account-open"));
        account->click();
        QCOMPARE(host.depth(), 1);
        QCOMPARE(m_controller->screen(), QStringLiteral("home"));
    }

    // A failed link copy opens the options tile, a failed code copy leaves it shut, and each has
    // its own message. An exception from the clipboard counts as a plain refusal: the last row
    // expects the same as "link refused".
    void copyReportsSuccessAndFailure_data()
    {
        QTest::addColumn<bool>("works");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("messageKey"); // empty: copied
        QTest::addColumn<bool>("tileOpens");
        QTest::newRow("link copied") << true << false << false << QString() << false;
        QTest::newRow("code copied") << true << false << true << QString() << false;
        QTest::newRow("link refused")
            << false << false << false << "social.clipboard_failed" << true;
        QTest::newRow("code refused")
            << false << false << true << "social.copy_code_failed" << false;
        QTest::newRow("link raises") << false << true << false << "social.clipboard_failed" << true;
    }
    void copyReportsSuccessAndFailure()
    {
        QFETCH(bool, works);
        QFETCH(bool, raises);
        QFETCH(bool, code);
        QFETCH(QString, messageKey);
        QFETCH(bool, tileOpens);
        m_clipboard->works = works;
        m_clipboard->raises = raises;
        show();
        const QString text =
            code ? QStringLiteral("ACDEFH")
                 : QStringLiteral("https://vornostle.example/play/?invite=ACDEFH&lang=en");
        m_screen->copy(text, code ? FriendScreen::Copied::Code : FriendScreen::Copied::Link);
        QCOMPARE(m_clipboard->texts, QStringList{text});
        QCOMPARE(m_screen->optionsTile()->isExpanded(), tileOpens);
        if (messageKey.isEmpty()) {
            QCOMPARE(m_snacks, QStringList{m_controller->t(QStringLiteral("copied"))});
            QVERIFY(!m_screen->messageShown());
        } else {
            QVERIFY(m_snacks.isEmpty());
            QCOMPARE(m_screen->message(), account_panel::socialText(*m_controller, messageKey));
            // Fails when the lookup has no text for the key and hands the key back, which the
            // comparison above would not notice.
            QVERIFY(m_screen->message() != messageKey);
        }
    }

    // A success leaves the message of an earlier failure as it is.
    void successDoesNotClearTheMessage()
    {
        show();
        m_launcher->works = false;
        m_screen->open(QUrl(QStringLiteral("vornostle://join?invite=ACDEFH&lang=en")));
        const QString failed =
            account_panel::socialText(*m_controller, QStringLiteral("social.open_failed"));
        QCOMPARE(m_screen->message(), failed);
        m_screen->copy(QStringLiteral("ACDEFH"), FriendScreen::Copied::Code);
        m_launcher->works = true;
        m_screen->open(
            QUrl(QStringLiteral("https://vornostle.example/play/?invite=ACDEFH&lang=en")));
        QCOMPARE(m_screen->message(), failed);
        m_launcher->raises = true;
        m_screen->open(QUrl(QStringLiteral("https://vornostle.example/")));
        // Refused, opened and raised make three calls, each recorded; the code copy is not among
        // them because it goes to the clipboard.
        QCOMPARE(m_launcher->opened.size(), 3);
        QCOMPARE(m_screen->message(), failed);
    }

    // The page follows the language in place: the field keeps what was typed.
    void languageChangeKeepsTheTypedCode()
    {
        show();
        m_screen->joinField()->setText(QStringLiteral("acd"));
        const int before = m_screen->changes();
        m_controller->locale(QStringLiteral("ru"));
        QTRY_VERIFY(m_screen->changes() > before);
        QCOMPARE(m_screen->joinField()->text(), QStringLiteral("acd"));
        QCOMPARE(m_screen->page()->title()->text(),
                 account_panel::socialText(*m_controller, QStringLiteral("social.invite_heading")));
        QVERIFY(m_screen->page()->title()->text() != QStringLiteral("Invite a friend"));
        // A tick that changes nothing changes nothing on the page.
        const int settled = m_screen->changes();
        // Two ticks in a row with unchanged state: the count taken after the language switch must
        // not move, otherwise the page would be doing work on every tick.
        m_controller->changed();
        m_controller->changed();
        QCOMPARE(m_screen->changes(), settled);
    }

private:
    // Builds the page from the fakes and shows it at 900 by 900. m_screen is null until then, and
    // a test that needs a controller state at construction, such as a start link's code, sets it
    // before the call.
    void show()
    {
        ui::Ports ports;
        ports.clipboard = m_clipboard;
        ports.urlLauncher = m_launcher;
        ports.snackBar = [this](const QString &text) { m_snacks.append(text); };
        m_screen = std::make_unique<FriendScreen>(m_controller, ports);
        QVERIFY(vorn_test::showAt(*m_screen, QSize(900, 900)));
    }

    std::shared_ptr<GameController> m_controller;
    std::shared_ptr<FakeClipboard> m_clipboard;
    std::shared_ptr<FakeLauncher> m_launcher;
    QStringList m_snacks;
    std::unique_ptr<FriendScreen> m_screen;
};

QTEST_MAIN(TestFriendScreen)
#include "tst_friend_screen.moc"
