#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/duel/battle_screen.h"
#include "app/duel/drag.h"
#include "app/duel/hand.h"
#include "app/duel/reveal.h"
#include "app/duel/status.h"
#include "app/kit/bindings.h"
#include "app/kit/cards.h"
#include "app/kit/dialogs.h"
#include "app/kit/widgets.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/async.h"
#include "service-client/client.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_service_process.h"

#include <QKeyEvent>
#include <QTest>

using namespace std::chrono_literals;
using keld_client::Json;

namespace {

// Records the Escape presses that reach the application's filters after the screen's own: the
// root window's key filter sits there and would turn them into "back".
class EscapeWatch final : public QObject
{
public:
    int escapes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            ++escapes;
        }
        return false;
    }
};

QPoint centreOf(QWidget *widget, QWidget *window)
{
    return widget->mapTo(window, widget->rect().center());
}

} // namespace

// The duel screen against the real keld-service: a card dragged onto the battlefield with
// pointer events is played and accepted by the service; a card released elsewhere, or returned
// with Escape, sends nothing, and that Escape goes no further than the drag. The reveal hold, and
// the deck details of the signed-in player's hand.
class TestE2eBattle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dragPlaysACardAndElsewhereNothing() { CO_RUN(doDrag(), 60s); }
    void revealHoldIsKeyedByMatchEpochAndRound() { CO_RUN(doRevealHold(), 60s); }
    void deckDetailsKeepTheHandTheyOpenedOn() { CO_RUN(doDeckDetails(), 60s); }
    void lastRoundIsRevealedBeforeTheResult() { CO_RUN(doLastRound(), 60s); }

private:
    QCoro::Task<> doDrag();
    QCoro::Task<> doRevealHold();
    QCoro::Task<> doDeckDetails();
    QCoro::Task<> doLastRound();
    // A facade and controller signed in on the service as a new guest.
    QCoro::Task<> signIn();
    // A match state for the signed-in account, with a closed round waiting to be revealed.
    Json fixture(const char *matchId, int epoch, int round, std::optional<int> lastRound,
                 bool lastRoundCards = true);
    // Moves the pointer from one point to another in steps, the button held.
    void dragTo(QWindow *window, QPoint from, QPoint to);

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<api::VornApi> m_api;
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<duel::BattleScreen> m_screen;
    std::unique_ptr<EscapeWatch> m_watch;
    QString m_account;
    int m_cursor = 0;
};

void TestE2eBattle::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eBattle::cleanup()
{
    if (m_watch) {
        qApp->removeEventFilter(m_watch.get());
        m_watch.reset();
    }
    m_screen.reset();
    std::weak_ptr<GameController> controller = m_controller;
    std::weak_ptr<api::VornApi> facade = m_api;
    std::weak_ptr<keld_client::KeldClient> client = m_api ? m_api->keld() : nullptr;
    if (m_controller) {
        m_controller->dispose();
    }
    if (m_api) {
        m_api->close();
    }
    m_controller.reset();
    m_api.reset();
    QVERIFY(QTest::qWaitFor(
        [&] { return controller.expired() && facade.expired() && client.expired(); }, 10000));
    m_service.reset();
}

void TestE2eBattle::dragTo(QWindow *window, QPoint from, QPoint to)
{
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(window, from + (to - from) * i / steps);
        QTest::qWait(5);
    }
}

QCoro::Task<> TestE2eBattle::signIn()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    CO_VERIFY(m_service->start());
    keld_client::KeldTiming timing;
    timing.backoffBase = 20ms;
    QUrl origin = m_service->apiBase();
    origin.setPath(QStringLiteral("/"));
    m_api = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        timing);
    m_controller = GameController::create(m_api, std::make_shared<platform::MemoryPreferences>(),
                                          i18n::Strings::load(QStringLiteral("en"), assets::root()),
                                          assets::root());
    co_await m_controller->initialize();
    const Json connected = co_await m_api->connect(true);
    m_account = QString::fromStdString(connected.value("account_id", std::string()));
    co_await m_controller->reconnect();
}

Json TestE2eBattle::fixture(const char *matchId, int epoch, int round, std::optional<int> lastRound,
                            bool lastRoundCards)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto card = [](const char *id, const char *type, int power) {
        return Json{{"id", id},
                    {"type", type},
                    {"schools", {"fire"}},
                    {"power", power},
                    {"effect", "none"}};
    };
    Json state = {
        {"match_id", matchId},
        {"epoch", epoch},
        {"round", round},
        {"cursor", ++m_cursor},
        {"status", "active"},
        {"server_time", now.toString(Qt::ISODateWithMs).toStdString()},
        {"deadline", now.addSecs(12).toString(Qt::ISODateWithMs).toStdString()},
        {"self",
         {{"account_id", m_account.toStdString()},
          {"hand", {card("fire-mind-01", "creature", 3), card("fire-mind-02", "spell", 4)}},
          {"selected", false},
          {"hp", 12},
          {"deck_id", "fire-mind"},
          {"deck_remaining", 10},
          {"discard_count", 2}}},
        {"opponent", {{"hp", 9}, {"deck_id", "water-earth"}}},
    };
    if (lastRound) {
        Json last = {{"round", *lastRound},
                     {"self_power", 3},
                     {"opponent_power", 2},
                     {"self_hp_delta", 0},
                     {"opponent_hp_delta", -3}};
        if (lastRoundCards) {
            last["self_card"] = card("fire-mind-03", "creature", 3);
            last["opponent_card"] = card("water-earth-04", "creature", 2);
            last["self_discard"] = card("fire-mind-05", "heal", 2);
        }
        state["last_round"] = last;
    }
    return state;
}

QCoro::Task<> TestE2eBattle::doRevealHold()
{
    co_await signIn();
    CO_VERIFY(!m_account.isEmpty());
    duel::BattleTiming timing;
    timing.revealHold = 400ms;
    timing.reducedRevealHold = 400ms;
    m_screen = std::make_unique<duel::BattleScreen>(m_controller, nullptr, timing);
    m_screen->resize(1280, 720);
    m_screen->show();
    const auto pending = [this] { return m_controller->presentation().lastRound.has_value(); };

    // A new reveal is held, then finished once; later refreshes do not restart it.
    m_controller->accept(fixture("m-a", 1, 2, 1));
    CO_VERIFY(pending());
    CO_VERIFY(m_screen->holdRunning());
    CO_COMPARE(m_screen->phase(), duel::Phase::Reveal);
    // Refreshed all along for longer than the hold: a restarting hold would never end.
    for (int i = 0; i < 20 && pending(); ++i) {
        co_await keld_client::sleepFor(40ms);
        m_screen->refresh();
    }
    CO_VERIFY(!pending());
    CO_VERIFY(!m_screen->holdRunning());
    CO_COMPARE(m_screen->phase(), duel::Phase::Choice);

    // A newer round replaces the running hold.
    m_controller->accept(fixture("m-a", 1, 3, 2));
    CO_VERIFY(m_screen->holdRunning());
    m_controller->accept(fixture("m-a", 1, 4, 3));
    CO_COMPARE(m_screen->revealedKey()->round, qint64(3));
    CO_EVENTUALLY(!pending());

    // A rematch whose first reveal has the last round number seen: held and finished all the
    // same (keyed by the round alone, the duel would stay frozen on it).
    m_controller->accept(fixture("m-b", 1, 4, 3));
    CO_VERIFY(pending());
    CO_VERIFY(m_screen->holdRunning());
    CO_EVENTUALLY(!pending());
    // So does the same round again in a new epoch, here a reveal without its cards.
    m_controller->accept(fixture("m-b", 2, 4, 3, false));
    CO_VERIFY(pending());
    CO_VERIFY(m_screen->holdRunning());
    CO_EVENTUALLY(!pending());
    CO_COMPARE(m_screen->revealedKey()->epoch, QStringLiteral("2"));

    // A screen taken down before its hold ends finishes nothing.
    m_controller->accept(fixture("m-c", 1, 2, 1));
    CO_VERIFY(m_screen->holdRunning());
    m_screen.reset();
    co_await keld_client::sleepFor(600ms);
    CO_VERIFY(pending());
}

QCoro::Task<> TestE2eBattle::doLastRound()
{
    co_await signIn();
    CO_VERIFY(!m_account.isEmpty());
    duel::BattleTiming timing;
    timing.revealHold = 500ms;
    m_screen = std::make_unique<duel::BattleScreen>(m_controller, nullptr, timing);
    m_screen->resize(1280, 720);
    m_screen->show();
    m_controller->accept(fixture("m-end", 1, 6, 5));
    CO_EVENTUALLY(!m_controller->presentation().lastRound);

    // The state that ends the match closes its last round: the duel reveals that round for its
    // whole hold, then the result takes the screen.
    Json last = fixture("m-end", 1, 7, 6);
    last["status"] = "finished";
    last.erase("deadline");
    last["result"] = {{"outcome", "win"}, {"reason", "death"}};
    m_controller->accept(last);
    CO_VERIFY(m_controller->finished());
    const auto shows = [this] {
        return m_screen->page() == duel::BattleScreen::Page::Arena
               && m_screen->phase() == duel::Phase::Reveal;
    };
    CO_EVENTUALLY(shows());
    CO_VERIFY(m_screen->holdRunning());
    CO_COMPARE(m_screen->revealedKey()->round, qint64(6));
    duel::RevealPair *pair = m_screen->revealColumn()->pair();
    CO_VERIFY(m_screen->revealColumn()->isVisible());
    CO_VERIFY(pair->hasCard(true) && pair->hasCard(false));
    // Refreshes during the hold (the clock's tick) keep it on screen.
    for (int i = 0; i < 5; ++i) {
        co_await keld_client::sleepFor(40ms);
        m_screen->refresh();
        CO_VERIFY(shows());
    }
    CO_EVENTUALLY(m_screen->page() == duel::BattleScreen::Page::Result);
    CO_VERIFY(!m_controller->presentation().lastRound);
}

QCoro::Task<> TestE2eBattle::doDrag()
{
    co_await signIn();
    co_await m_controller->quickBot();
    CO_VERIFY(!m_controller->error());
    CO_COMPARE(m_controller->hand().size(), std::size_t(2));

    m_screen = std::make_unique<duel::BattleScreen>(m_controller);
    m_screen->resize(1280, 720);
    m_screen->show();
    CO_VERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_watch = std::make_unique<EscapeWatch>();
    qApp->installEventFilter(m_watch.get());
    QWindow *window = m_screen->windowHandle();
    CO_EVENTUALLY(m_screen->canPlay() && m_screen->handCards().size() == 2);

    duel::HandCard *first = m_screen->handCards().at(0);
    duel::HandCard *second = m_screen->handCards().at(1);
    duel::Battlefield *field = m_screen->battlefield();
    CO_COMPARE(field->objectName(), QStringLiteral("battlefield-drop-zone"));
    const QPoint cardPoint = centreOf(first, m_screen.get());
    const QPoint fieldPoint = centreOf(field, m_screen.get());
    const int selectedBefore = m_controller->selectedIndex();

    // Released away from the battlefield: the card returns, nothing is sent.
    QTest::mousePress(window, Qt::LeftButton, {}, cardPoint);
    dragTo(window, cardPoint, QPoint(20, 20));
    CO_VERIFY(m_screen->drag().dragging());
    CO_VERIFY(first->dragged());
    CO_VERIFY(m_screen->drag().feedback() && m_screen->drag().feedback()->isVisible());
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(20, 20));
    CO_VERIFY(!m_screen->drag().dragging());
    CO_VERIFY(!first->dragged());

    // Over the battlefield, then Escape: the card returns and the Escape stops at the drag.
    QTest::mousePress(window, Qt::LeftButton, {}, cardPoint);
    dragTo(window, cardPoint, fieldPoint);
    CO_VERIFY(field->hovering());
    CO_COMPARE(field->shownText(), m_controller->t(QStringLiteral("drop_to_play")));
    QTest::keyClick(window, Qt::Key_Escape);
    CO_VERIFY(!m_screen->drag().dragging());
    CO_VERIFY(!field->hovering());
    CO_COMPARE(m_watch->escapes, 0);
    QTest::mouseRelease(window, Qt::LeftButton, {}, fieldPoint);
    co_await keld_client::sleepFor(300ms);
    CO_VERIFY(!m_controller->selected());
    CO_VERIFY(!m_controller->busy());
    CO_VERIFY(!m_api->pendingChoiceCardId());
    CO_COMPARE(m_controller->selectedIndex(), selectedBefore);
    // With no drag, Escape reaches the window's filters again.
    QTest::keyClick(window, Qt::Key_Escape);
    CO_VERIFY(m_watch->escapes > 0);

    // Dropped on the battlefield: the service takes the second card. On a slow machine the turn
    // may have run out meanwhile, so the drag waits for a round that is open to play.
    CO_EVENTUALLY(m_screen->canPlay() && m_screen->handCards().size() == 2);
    second = m_screen->handCards().at(1);
    const QString secondId = QString::fromStdString(second->content().card.value("id", ""));
    const QPoint secondPoint = centreOf(second, m_screen.get());
    QTest::mousePress(window, Qt::LeftButton, {}, secondPoint);
    dragTo(window, secondPoint, fieldPoint);
    CO_VERIFY(field->hovering());
    QTest::mouseRelease(window, Qt::LeftButton, {}, fieldPoint);
    CO_EVENTUALLY(m_controller->acceptedChoiceCardId() == secondId
                  || m_controller->presentation().lastRound);
    CO_VERIFY(!m_controller->error());
    // The bot chooses at once, so the round may already have closed on our card.
    if (const auto &reveal = m_controller->presentation().lastRound) {
        CO_COMPARE(QString::fromStdString(
                       reveal->value("self_card", Json::object()).value("id", std::string())),
                   secondId);
    }
}

QCoro::Task<> TestE2eBattle::doDeckDetails()
{
    co_await signIn();
    CO_VERIFY(!m_account.isEmpty());
    m_screen = std::make_unique<duel::BattleScreen>(m_controller);
    m_screen->resize(1280, 720);
    m_screen->show();
    CO_VERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_controller->accept(fixture("m-d", 1, 2, std::nullopt));
    CO_COMPARE(m_controller->hand().size(), std::size_t(2));

    m_screen->openDeck();
    ui::DialogHost &host = ui::DialogHost::of(m_screen.get());
    CO_COMPARE(host.depth(), 1);
    CO_COMPARE(host.top()->objectName(), QStringLiteral("deck-details"));
    const auto shownCards = [&host] {
        QStringList shown;
        for (QWidget *card : host.top()->findChildren<QWidget *>(
                 QStringLiteral("deck-details-card"), Qt::FindChildrenRecursively)) {
            QStringList texts{card->findChild<ui::ParchmentTitle *>()->text()};
            for (const ui::TextLabel *text : card->findChildren<ui::TextLabel *>())
                texts.append(text->text());
            shown.append(texts.join(QLatin1Char('|')));
        }
        return shown;
    };
    const auto t = [this](const char *key, const i18n::Params &params = {}) {
        return m_controller->t(QLatin1String(key), params);
    };
    const ui::CardContext cards = ui::cardContextOf(m_controller);
    const Json hand = m_controller->hand();
    const QString creature =
        QStringList{ui::cardName(cards, hand.at(0)), t("creature_rule", {{QStringLiteral("n"), 3}}),
                    t("effect.none")}
            .join(QLatin1Char('|'));
    const QString spell = QStringList{ui::cardName(cards, hand.at(1)),
                                      t("spell_rule", {{QStringLiteral("n"), 4}}), t("effect.none")}
                              .join(QLatin1Char('|'));
    const QStringList opened{creature, spell};
    CO_VERIFY(!opened.at(0).startsWith(QLatin1Char('|')));
    // Each card in hand order: its name, its type's rule with its power and its effect.
    CO_COMPARE(shownCards(), opened);

    // The next round deals another hand: the open dialog keeps the one it opened on.
    Json next = fixture("m-d", 1, 3, std::nullopt);
    const Json healCard{{"id", "fire-mind-09"},
                        {"type", "heal"},
                        {"schools", {"mind"}},
                        {"power", 2},
                        {"effect", "shield"}};
    next["self"]["hand"] = Json::array({healCard});
    m_controller->accept(next);
    CO_COMPARE(m_controller->hand().size(), std::size_t(1));
    CO_COMPARE(shownCards(), opened);
    auto *close = host.top()->findChild<ui::OstleButton *>(QStringLiteral("deck-details-close"));
    CO_VERIFY(close);
    CO_COMPARE(close->label(), t("close"));
    close->click();
    CO_EVENTUALLY(host.depth() == 0);

    // Opened again, it shows the hand of now.
    m_screen->openDeck();
    CO_COMPARE(host.depth(), 1);
    const QString now = QStringList{ui::cardName(cards, healCard),
                                    t("heal_rule", {{QStringLiteral("n"), 2}}), t("effect.shield")}
                            .join(QLatin1Char('|'));
    CO_COMPARE(shownCards(), QStringList(now));
    host.closeAll();
}

QTEST_MAIN(TestE2eBattle)
#include "tst_e2e_battle.moc"
