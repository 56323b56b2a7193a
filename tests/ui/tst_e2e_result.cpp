/*
 * Feeds hand-made finished matches and errors to one controller and checks what the result page
 * and the nickname panel make of them. The service process, the controller and the account are
 * made once in initTestCase and shared by the tests, so language, screen and current match pass
 * from one test to the next. A test that changes the language puts it back, and the one that
 * starts a real duel comes last. initTestCase also gives the account a win, without which the
 * nickname form would not be offered.
 */
#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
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
#include <QtMath>

using namespace std::chrono_literals;
using Json = keld_client::Json;

// The result page over a controller signed in to keld-service, shown finished matches of its
// own account: what the player is doing on the page (focus, typed text, scroll position) outlives
// what changes under it; the nickname field counts characters as the service does and an error
// under it reads as a sentence; after a duel outside the story the first button waits for the
// save, then starts a bot duel again or opens the lobbies.
class TestE2eResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void focusTextAndScrollOutliveSaveResizeAndLanguage();
    void narrowFiguresKeepTheirProportions_data();
    void narrowFiguresKeepTheirProportions();
    void nicknameFieldCountsCodePoints();
    void nicknameErrorReadsAsASentence_data();
    void nicknameErrorReadsAsASentence();
    void firstActionWaitsForTheSaveThenGoes_data();
    void firstActionWaitsForTheSaveThenGoes();

private:
    // A finished match of the account (a bot match unless mode says otherwise), won, saved or
    // not yet.
    Json finishedMatch(const char *matchId, bool saved, const char *mode = "bot") const;

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<GameController> m_controller;
    // finishedMatch writes this id into the player's side, so the made-up matches belong to the
    // signed-in account.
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
    // The address and the body are taken by value, so they live in the coroutine's frame until the
    // request is done. The lambda captures nothing and does not need to outlive the call.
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
    // The win is written on the service's side, where the controller does not see it. Only after
    // the second reconnect does the controller know the new progress, which is why
    // nicknameEligible is checked last.
    progress["wins"] = 1;
    QCoro::waitFor(control(m_service->controlUrl(QStringLiteral("progress")),
                           vorn_test::obj("account_id", m_account, "progress", progress)));
    QCoro::waitFor(m_controller->reconnect());
    QVERIFY(m_controller->nicknameEligible());
}

void TestE2eResult::cleanupTestCase()
{
    // The controller has to be let go while the service is still running; the check fails if that
    // does not work out.
    QVERIFY(vorn_test::releaseController(m_controller));
    m_service.reset();
}

// The match is won with 7 health against 0. Calling this twice with one matchId, first with saved
// false and then true, plays the save confirmation of a single match; a different id would be
// another match to the controller.
Json TestE2eResult::finishedMatch(const char *matchId, bool saved, const char *mode) const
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
    state["mode"] = mode;
    state["saved"] = saved;
    state["result"] = vorn_test::obj("outcome", "win", "reason", "death");
    state["self"] = self;
    state["opponent"] = opponent;
    return state;
}

// The page must change in place. The button and the panel are held in QPointers, which become null
// if the page deletes and rebuilds them, even if the new ones look the same.
void TestE2eResult::focusTextAndScrollOutliveSaveResizeAndLanguage()
{
    QWidget window;
    window.resize(800, 640);
    auto *page = new screens::ResultScreen(m_controller, &window);
    page->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The page has no layout around it, so it is resized along with the window. processEvents then
    // lets the posted layout work run before the next check.
    const auto fill = [&](QSize size) {
        window.resize(size);
        page->setGeometry(window.rect());
        QCoreApplication::processEvents();
    };

    m_controller->accept(finishedMatch("result-focus", false));
    QVERIFY(m_controller->finished());
    QVERIFY(!page->wide());
    // The form waits for the save: it is absent for the unsaved match and appears with the
    // confirmation below.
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
    // The focus goes back to the button after the typing, as it is the button's focus that has to
    // survive the changes below.
    rematch->setFocus(Qt::TabFocusReason);
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("result-scroll"));
    QScrollBar *bar = scroll->verticalScrollBar();
    // Without room to scroll the position would be 0 before and after, and the last comparison
    // would prove nothing.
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
    // English again, for this test's comparison and for the tests after it, which use the same
    // controller.
    m_controller->locale(QStringLiteral("en"));
    QCoreApplication::processEvents();
    QCOMPARE(page->button(QStringLiteral("result-rematch")), rematch.data());
    QVERIFY(rematch->hasFocus());
    QCOMPARE(page->nicknamePanel(), nickname.data());
    QCOMPARE(nickname->field()->text(), QStringLiteral("Tollan"));
    QCOMPARE(bar->value(), scrolled);
}

// The share of the width that the box takes as its height is smaller in a low window: 0.4 for
// 800x640, and 0.44 for the other two.
void TestE2eResult::narrowFiguresKeepTheirProportions_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<qreal>("heightShare");
    QTest::newRow("600x900") << QSize(600, 900) << 0.44;
    QTest::newRow("800x640, low") << QSize(800, 640) << 0.4;
    QTest::newRow("360x740") << QSize(360, 740) << 0.44;
}

void TestE2eResult::narrowFiguresKeepTheirProportions()
{
    QFETCH(QSize, window);
    QFETCH(qreal, heightShare);
    QWidget host;
    host.resize(window);
    auto *page = new screens::ResultScreen(m_controller, &host);
    page->setGeometry(host.rect());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    m_controller->accept(finishedMatch("result-figures", true));
    QVERIFY(!page->wide());
    auto *box = page->findChild<QWidget *>(QStringLiteral("result-figures"));
    auto *self = page->findChild<QWidget *>(QStringLiteral("result-box-figure-you"));
    auto *opponent = page->findChild<QWidget *>(QStringLiteral("result-box-figure-opponent"));
    QVERIFY(box && self && opponent);
    QTRY_VERIFY(self->isVisible() && opponent->isVisible());
    // The box: a share of its width, 122 to 212 high; each figure a square 0.63 of its width,
    // yours on its bottom left corner, the opponent's on its bottom right one.
    QTRY_COMPARE(box->height(), int(qBound(122.0, box->width() * heightShare, 212.0)));
    // For a box 360 wide this is 226.8, rounded up to 227. Two such squares are wider than the box
    // together and overlap, and they are taller than its 158, so the bottom corners are what is
    // compared.
    const int side = qCeil(box->width() * 0.63);
    QCOMPARE(self->size(), QSize(side, side));
    QCOMPARE(opponent->size(), QSize(side, side));
    // The rectangles can be compared directly only as long as the box and the figures have the
    // same parent, since geometry() is in the parent's coordinates.
    const QRect boxArea = box->geometry();
    QTRY_COMPARE(self->geometry().bottomLeft(), boxArea.bottomLeft());
    QCOMPARE(opponent->geometry().bottomRight(), boxArea.bottomRight());
}

// The limit is 24 code points, whereas QString and QLineEdit count UTF-16 units. An emoji takes
// two units, so 24 of them are 48 units, and a limit counted in units would stop after 12.
void TestE2eResult::nicknameFieldCountsCodePoints()
{
    screens::NicknamePanel panel(m_controller);
    panel.show();
    QVERIFY(panel.formShown());
    QLineEdit *field = panel.field();
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units
    const QString dragon = QString::fromUtf8("\xF0\x9F\x90\x89");

    // 24 characters outside the Basic Multilingual Plane fit, as the service counts them.
    field->insert(face.repeated(20));
    // Typed as a keyboard's input method delivers it: one key event per character.
    for (int i = 0; i < 4; ++i)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, face, Qt::NoModifier);
    QCOMPARE(field->text(), face.repeated(24));
    QCOMPARE(panel.counter()->text(), QStringLiteral("24 / 24"));
    // A 25th is refused, typed or pasted, and no half of a pair is left behind.
    QTest::keyClicks(field, QStringLiteral("a"));
    // The emoji takes two units but is one character over, so it has to be refused as a whole.
    // Keeping its first unit would leave a broken character in the field.
    field->insert(dragon);
    QCOMPARE(field->text(), face.repeated(24));

    // A paste longer than the room left keeps its beginning.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Tollan"));
    field->insert(dragon.repeated(30));
    // "Tollan" is 6 characters, so 24 - 6 = 18 of the 30 pasted ones fit.
    QCOMPARE(field->text(), QStringLiteral("Tollan") + dragon.repeated(18));
    QCOMPARE(panel.counter()->text(), QStringLiteral("24 / 24"));
    // Room made in the middle takes characters there.
    field->setCursorPosition(3);
    // The cursor stands after "Tol", so Backspace removes the first "l" and leaves 23. Typing "l"
    // fills that place again, and the "x" would be the 25th and is refused, which gives the old
    // text back.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(panel.counter()->text(), QStringLiteral("23 / 24"));
    QTest::keyClicks(field, QStringLiteral("lx"));
    QCOMPARE(field->text(), QStringLiteral("Tollan") + dragon.repeated(18));
    QCOMPARE(screens::codePointCount(field->text()), screens::nicknameMaxLength);
}

namespace {

// The co_return is not reached, but it makes this function a coroutine. The error is therefore
// kept in the task and thrown when the task is awaited, as with a failed request, and not at the
// call. The code is taken by value so that it lives in the coroutine's frame.
QCoro::Task<> failWith(QString code)
{
    throw api::ApiError(std::move(code));
    co_return;
}

} // namespace

// Two codes are found under "error." plus the code. APP_UPDATE_REQUIRED and OFFLINE have keys of
// their own, and a code found nowhere gets the general service_error, so the raw code is not what
// the player reads.
void TestE2eResult::nicknameErrorReadsAsASentence_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("service refusal") << "invalid_nickname"
                                     << "error.invalid_nickname";
    QTest::newRow("service code passed on") << "invalid_action"
                                            << "error.invalid_action";
    QTest::newRow("code the banner words its own way") << "APP_UPDATE_REQUIRED"
                                                       << "update_required";
    QTest::newRow("offline") << "OFFLINE"
                             << "offline";
    QTest::newRow("code no table knows") << "brand_new_code"
                                         << "service_error";
}

void TestE2eResult::nicknameErrorReadsAsASentence()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    // Going to a screen clears the error, so a row does not start with the one before it still
    // showing. The end of the test checks this same rule.
    m_controller->go(QStringLiteral("home"));
    screens::NicknamePanel panel(m_controller);
    panel.show();
    QVERIFY(panel.formShown());
    QVERIFY(!panel.errorLabel()->isVisibleTo(&panel));
    const GameController::Action fail = [code] { return failWith(code); };
    // run keeps the failure to itself: the wait returns normally, and the code is then found in
    // error(). The panel is expected to show it without being told separately.
    QCoro::waitFor(m_controller->run(fail));
    QCOMPARE(m_controller->error().value_or(QString()), code);
    QVERIFY(panel.errorLabel()->isVisibleTo(&panel));
    QCOMPARE(panel.errorLabel()->text(), m_controller->t(key));
    m_controller->go(QStringLiteral("home"));
    QVERIFY(!panel.errorLabel()->isVisibleTo(&panel));
}

// A friend duel and a public duel lead to the lobbies, a bot duel to a rematch.
void TestE2eResult::firstActionWaitsForTheSaveThenGoes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    // The bot row last: it leaves a real bot duel running.
    QTest::newRow("friend duel") << "friend"
                                 << "result-lobbies"
                                 << "public_lobby";
    QTest::newRow("public duel") << "public"
                                 << "result-lobbies"
                                 << "public_lobby";
    QTest::newRow("bot duel") << "bot"
                              << "result-rematch"
                              << "replay";
}

void TestE2eResult::firstActionWaitsForTheSaveThenGoes()
{
    QFETCH(QString, mode);
    QFETCH(QString, button);
    QFETCH(QString, label);
    // The mode is part of the id, as in "result-first-bot", so the rows do not take each other's
    // match for their own.
    const std::string matchId = "result-first-" + mode.toStdString();
    QWidget window;
    window.resize(1280, 720);
    auto *page = new screens::ResultScreen(m_controller, &window);
    page->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The battle screen is set first, so that the check after the early click can tell that the
    // player was not moved on.
    m_controller->go(QStringLiteral("battle"));

    // Not saved yet: the button explains that the result is being saved, and nothing starts.
    m_controller->accept(finishedMatch(matchId.c_str(), false, mode.toLatin1().constData()));
    QVERIFY(m_controller->finished());
    QVERIFY(!m_controller->error());
    ui::OstleButton *first = page->button(button);
    QVERIFY(first);
    // Just one of the two buttons is there; which one depends on the mode.
    QVERIFY(!page->button(button == QLatin1String("result-rematch")
                              ? QStringLiteral("result-lobbies")
                              : QStringLiteral("result-rematch")));
    QCOMPARE(first->label(), m_controller->t(label));
    first->click();
    ui::DialogHost &host = ui::DialogHost::of(&window);
    // The early click opens one dialog with the button's own label as title and the saving text as
    // message. It has to be closed before the second click, after which a depth of 0 is expected.
    QCOMPARE(host.depth(), 1);
    QCOMPARE(host.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-title"))->text(),
             m_controller->t(label));
    QCOMPARE(host.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-message"))->text(),
             m_controller->t(QStringLiteral("saving")));
    host.closeAll();
    QCOMPARE(m_controller->screen(), QStringLiteral("battle"));
    QVERIFY(!m_controller->busy());

    // Saved: the same button goes.
    m_controller->accept(finishedMatch(matchId.c_str(), true, mode.toLatin1().constData()));
    QVERIFY(m_controller->presentation().snapshot->value("saved", false));
    // The pointer from before the save is used again, so the page has to keep the button and
    // change only what it does.
    first->click();
    QCOMPARE(host.depth(), 0);
    if (mode == QLatin1String("bot")) {
        // A new bot duel against the service.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy() && !m_controller->finished(), 20000);
        QVERIFY(!m_controller->error());
        const Json &state = *m_controller->presentation().snapshot;
        QCOMPARE(state.value("mode", std::string()), std::string("bot"));
        // The other id shows that this is a new duel and not the finished match once more.
        QVERIFY(state.value("match_id", std::string()) != matchId);
        QCOMPARE(m_controller->screen(), QStringLiteral("battle"));
    } else {
        // The lobbies open within the click, so nothing is waited for here.
        QCOMPARE(m_controller->screen(), QStringLiteral("lobbies"));
    }
}

QTEST_MAIN(TestE2eResult)
#include "tst_e2e_result.moc"
