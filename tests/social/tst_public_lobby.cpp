/*
 * Drives the public lobby without a service. Reading the reply, gating the controls and choosing
 * sizes are checked from tables; the screen then runs offscreen over a list source the test
 * controls or, in the last test, over the one it is registered with. The screen calls its source
 * when it is made, on a timer while shown and when asked; the fake counts the calls, can hold an
 * answer and can fail. Tests set up the fake before the screen, because the first load starts in
 * the constructor, and let the screen go before cleanup() releases the controller.
 */
#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/support_chrome.h"
#include "app/shell/app.h"
#include "app/shell/routes.h"
#include "app/social/public_lobby.h"
#include "app/social/public_lobby_screen.h"
#include "service-client/errors.h"
#include "tests/support/offline_controller.h"
#include "tests/support/shown.h"

#include <QCoroSignal>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <memory>

using keld_client::Json;
using social::LobbyRoom;
using social::LobbyRoomRow;
using social::PublicLobbyScreen;

namespace {

using namespace std::chrono_literals;

// The list the screen reads, answered at once or held until released; without a reply it fails
// as the service would.
class FakeRooms final : public QObject
{
    Q_OBJECT

public:
    int calls = 0;
    bool hold = false;
    // Without a value the next answer is an exception. It is read after the hold, so a change made
    // while a load is held still reaches that load.
    std::optional<Json> reply = Json::parse(R"({"rooms": []})");

    // The returned function holds a QPointer, so it does not keep the fake alive. The fake has to
    // exist when the source is called; one destroyed during a hold is noticed afterwards.
    PublicLobbyScreen::RoomSource source()
    {
        QPointer<FakeRooms> self(this);
        return [self] { return answer(self); };
    }
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();

private:
    // Static, with the pointer as a parameter, because the coroutine's frame keeps its own copy of
    // it and can be resumed after the fake is gone. A QCoro task starts at once, so the count has
    // risen and an answer that is not held is ready when the call returns.
    static QCoro::Task<Json> answer(QPointer<FakeRooms> self)
    {
        ++self->calls;
        // The wait ends on released() or after 10 s, so a test that never releases does not hang
        // on it.
        if (self->hold)
            co_await qCoro(self.data(), &FakeRooms::released, 10s);
        // self can have become null during the wait, so it is checked again before reply is read.
        if (!self || !self->reply)
            throw api::ApiError(QStringLiteral("SERVICE_UNAVAILABLE"), 503);
        // A copy: QCoro's co_return moves from a non-const lvalue.
        Json reply = *self->reply;
        co_return reply;
    }
};

// Makes one list entry. Without players the key is left out, and the reader then takes the count
// as 1.
Json room(const char *id, std::optional<int> players = 1, bool own = false)
{
    Json entry = {{"id", id}, {"lobby_id", id}, {"own", own}, {"capacity", 2}};
    if (players)
        entry["players"] = *players;
    return entry;
}

Json rooms(std::initializer_list<Json> entries)
{
    // Started as an array so that rooms({}) gives an empty list and not a null.
    Json list = Json::array();
    for (const Json &entry : entries)
        list.push_back(entry);
    Json reply = Json::object();
    reply["rooms"] = std::move(list);
    return reply;
}

// Counts the paint events of a widget and everything inside it.
class PaintCounter final : public QObject
{
public:
    // The filter sits on the application because a filter on the root would not see the events of
    // its children. It lasts as long as the object, so the scope of a PaintCounter is the span it
    // measures.
    explicit PaintCounter(QWidget *root)
        : m_root(root)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (m_root && (widget == m_root || m_root->isAncestorOf(widget)))
                ++count;
        }
        // False passes the event on, so counting does not stop the painting.
        return false;
    }

private:
    QPointer<QWidget> m_root;
};

template<typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// A missing widget counts as not showing, and so does one inside a hidden parent.
bool showing(QWidget *parent, const char *name)
{
    auto *widget = child<QWidget>(parent, name);
    return widget && widget->isVisible();
}

} // namespace

// The lobby screen's decisions as pure functions, and the screen offscreen over a list it is
// given, with a controller that has no service.
class TestPublicLobby : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot fills the table for the slot of the same name, which runs once per row;
    // init() and cleanup() run around every row too.
    void roomsAreReadFromTheReply_data();
    void roomsAreReadFromTheReply();
    void replyOfTheWrongShapeIsRefused_data();
    void replyOfTheWrongShapeIsRefused();
    void gateRefusals_data();
    void gateRefusals();
    void sizeRulesAtTheirBoundaries_data();
    void sizeRulesAtTheirBoundaries();

    void init();
    void cleanup();
    void listLoadsAtOnceThenOnTheTimerWhileShownAndInForeground();
    void loadsNeverOverlap();
    void leavingTheScreenStopsTheTimerAndDropsALateLoad();
    void failedLoadKeepsTheRooms();
    void unchangedRefreshRebuildsAndRepaintsNothing();
    void rowsShowRoomsAndOnlyOthersHaveJoin();
    void failedJoinReloadsAndShowsTheError();
    void lobbiesAreRegistered();

private:
    // The fake must be set up before the call, since the constructor loads at once. Returns null
    // when the screen could not be shown, which callers check first.
    std::unique_ptr<PublicLobbyScreen> makeScreen(FakeRooms &fake, QSize size = {1280, 720});

    std::shared_ptr<GameController> m_controller;
    social::PublicLobbyTiming m_timing;
};

void TestPublicLobby::roomsAreReadFromTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    // id:own:players:capacity, comma-separated
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray(R"({"rooms": []})") << "";
    // Absent counts default to 1 player and a capacity of 2, so the id alone reads a:0:1:2.
    QTest::newRow("missing counts read 1 of 2")
        << QByteArray(R"({"rooms": [{"lobby_id": "a"}]})") << "a:0:1:2";
    QTest::newRow("own and counts")
        << QByteArray(R"({"rooms": [{"lobby_id": "a", "own": true, "players": 2, "capacity": 4}]})")
        << "a:1:2:4";
    QTest::newRow("order kept") << QByteArray(
        R"({"rooms": [{"lobby_id": "b"}, {"lobby_id": "a"}]})")
                                << "b:0:1:2,a:0:1:2";
    // The text "2" and the number 2.5 are treated like absent counts: nothing is converted or
    // rounded, and the defaults 1 and 2 stand in.
    QTest::newRow("counts that are no whole numbers")
        << QByteArray(R"({"rooms": [{"lobby_id": "a", "players": "2", "capacity": 2.5}]})")
        << "a:0:1:2";
    QTest::newRow("own only when true")
        << QByteArray(R"({"rooms": [{"lobby_id": "a", "own": "true"}]})") << "a:0:1:2";
    // The first entry for an id wins: the second "a" has 2 players, yet the result is a:0:1:2. The
    // entries with a null, numeric or empty id are skipped without failing the reply.
    QTest::newRow("rooms without a text id or twice listed are left out")
        << QByteArray(R"({"rooms": [{"lobby_id": null}, {"lobby_id": 7}, {"lobby_id": ""},
                                    {"lobby_id": "a"}, {"lobby_id": "a", "players": 2}]})")
        << "a:0:1:2";
}

void TestPublicLobby::roomsAreReadFromTheReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    QStringList read;
    for (const LobbyRoom &room : social::readLobbyRooms(Json::parse(reply.toStdString())))
        read.append(QStringLiteral("%1:%2:%3:%4")
                        .arg(room.id)
                        .arg(int(room.own))
                        .arg(room.players)
                        .arg(room.capacity));
    QCOMPARE(read.join(QLatin1Char(',')), expected);
}

// Here the whole reply is refused, unlike a bad id or count, which costs only that entry or value.
// One entry that is no object is enough, even behind a good one.
void TestPublicLobby::replyOfTheWrongShapeIsRefused_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no rooms") << QByteArray(R"({})");
    QTest::newRow("rooms not a list") << QByteArray(R"({"rooms": {"lobby_id": "a"}})");
    QTest::newRow("an entry not an object") << QByteArray(R"({"rooms": [{"lobby_id": "a"}, 3]})");
    QTest::newRow("reply not an object") << QByteArray(R"([])");
}

void TestPublicLobby::replyOfTheWrongShapeIsRefused()
{
    QFETCH(QByteArray, reply);
    QVERIFY_THROWS_EXCEPTION(keld_client::JsonTypeError,
                             social::readLobbyRooms(Json::parse(reply.toStdString())));
}

// Busy refuses first; waiting refuses unless the control allows it, and loading refuses only a
// control that asks to be blocked by it. Busy and loading give the same reason,
// home_action_pending, while waiting gives leave_queue.
void TestPublicLobby::gateRefusals_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("allowWhileWaiting");
    QTest::addColumn<bool>("blockWhileLoading");
    QTest::addColumn<QString>("reason");
    // The controls: create and join and change deck (no, no), close and back (yes, no), refresh
    // (yes, yes).
    QTest::newRow("idle create runs") << false << false << false << false << false << "";
    QTest::newRow("busy refuses first")
        << true << true << false << false << false << "home_action_pending";
    QTest::newRow("busy refuses close")
        << true << true << false << true << false << "home_action_pending";
    QTest::newRow("waiting refuses join")
        << false << true << false << false << false << "leave_queue";
    QTest::newRow("waiting lets close run") << false << true << false << true << false << "";
    QTest::newRow("waiting lets refresh run") << false << true << false << true << true << "";
    QTest::newRow("loading refuses refresh")
        << false << false << true << true << true << "home_action_pending";
    QTest::newRow("loading lets join run") << false << false << true << false << false << "";
    QTest::newRow("loading while waiting refuses refresh as pending")
        << false << true << true << true << true << "home_action_pending";
}

void TestPublicLobby::gateRefusals()
{
    QFETCH(bool, busy);
    QFETCH(bool, waiting);
    QFETCH(bool, loading);
    QFETCH(bool, allowWhileWaiting);
    QFETCH(bool, blockWhileLoading);
    QFETCH(QString, reason);
    const auto refusal =
        social::lobbyRefusal({busy, waiting, loading}, {allowWhileWaiting, blockWhileLoading});
    QCOMPARE(refusal.value_or(QString()), reason);
}

// The rows stand on both sides of each limit. The look has one letter per decision, with - where
// the icon is missing: 239 gives -N, 240 gives S-N.
void TestPublicLobby::sizeRulesAtTheirBoundaries_data()
{
    QTest::addColumn<bool>("row");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("scale");
    // actions: side by side, create icon, refresh natural; row: button beside
    QTest::addColumn<QString>("look");
    QTest::newRow("actions 239 stack") << false << 239.0 << 1.0 << "-N";
    QTest::newRow("actions 240 side by side") << false << 240.0 << 1.0 << "S-N";
    QTest::newRow("actions 299 without icon") << false << 299.0 << 1.0 << "S-N";
    QTest::newRow("actions 300 with icon, refresh fills") << false << 300.0 << 1.0 << "SI";
    QTest::newRow("actions 20pt to 27 side by side") << false << 600.0 << 1.35 << "SI";
    // 20 times 1.36 is 27.2, just past 27, so the buttons stack although 600 is wide; 1.35 gives
    // 27 and keeps them beside each other. The icon stays in both.
    QTest::newRow("actions 20pt beyond 27 stack") << false << 600.0 << 1.36 << "I";
    QTest::newRow("row 339 below") << true << 339.0 << 1.0 << "";
    QTest::newRow("row 340 beside") << true << 340.0 << 1.0 << "B";
    QTest::newRow("row 18pt to 23 beside") << true << 600.0 << 23.0 / 18.0 << "B";
    // 18 times 1.28 is 23.04, just over the 23 that the row before meets.
    QTest::newRow("row 18pt beyond 23 below") << true << 600.0 << 1.28 << "";
}

void TestPublicLobby::sizeRulesAtTheirBoundaries()
{
    QFETCH(bool, row);
    QFETCH(qreal, width);
    QFETCH(qreal, scale);
    QFETCH(QString, look);
    QString got;
    if (row) {
        got = social::lobbyRowLook(width, scale).buttonBeside ? QStringLiteral("B") : QString();
    } else {
        const social::LobbyActionLook actions = social::lobbyActionLook(width, scale);
        got = QString::fromLatin1(actions.sideBySide ? "S" : "")
              + QLatin1Char(actions.createIcon ? 'I' : '-')
              + QString::fromLatin1(actions.refreshNatural ? "N" : "");
    }
    QCOMPARE(got, look);
}

void TestPublicLobby::init()
{
    m_controller = vorn_test::offlineController();
    // A period of 40 ms lets a test wait for real ticks; four periods, 160 ms, are the wait used
    // where no load may come.
    m_timing.refresh = 40ms;
    // The first load has to show its progress in spite of this delay, which loadsNeverOverlap()
    // checks.
    m_timing.progressDelay = 5s;
}

void TestPublicLobby::cleanup()
{
    ui::displaySettings().setTextScaleOverride(1.0);
    QVERIFY(vorn_test::releaseController(m_controller));
}

std::unique_ptr<PublicLobbyScreen> TestPublicLobby::makeScreen(FakeRooms &fake, QSize size)
{
    auto screen = std::make_unique<PublicLobbyScreen>(m_controller, fake.source(), m_timing);
    if (!vorn_test::showAt(*screen, size))
        return nullptr;
    return screen;
}

void TestPublicLobby::listLoadsAtOnceThenOnTheTimerWhileShownAndInForeground()
{
    FakeRooms fake;
    fake.reply = rooms({room("a")});
    PublicLobbyScreen screen(m_controller, fake.source(), m_timing);
    // Made: one load at once; the timer waits until the screen is shown.
    QCOMPARE(fake.calls, 1);
    // The fake answers without a wait, so the room is there before an event loop runs.
    QCOMPARE(screen.rooms().size(), 1);
    QVERIFY(!screen.refreshTimerActive());
    QVERIFY(vorn_test::showAt(screen, {1280, 720}));
    QVERIFY(screen.refreshTimerActive());
    // One load came from the constructor, so three calls need at least two ticks.
    QTRY_VERIFY(fake.calls >= 3);

    // In the background the timer stops; nothing is loaded until the game is back.
    m_controller->background();
    QVERIFY(!screen.refreshTimerActive());
    const int calls = fake.calls;
    QTest::qWait(4 * int(m_timing.refresh.count()));
    QCOMPARE(fake.calls, calls);
    // Back in the foreground the next tick loads (there is no load on the return itself).
    auto resumed = m_controller->resume(false);
    QCOMPARE(fake.calls, calls);
    // resume() works as a task, so the timer is awaited and not expected at once.
    QTRY_VERIFY(screen.refreshTimerActive());
    QTRY_VERIFY(fake.calls > calls);
    // The task is awaited so that it does not outlive the objects of this test.
    QTRY_VERIFY(resumed.isReady());

    // Hidden (the window minimised or the page covered) it stops too.
    screen.hide();
    QVERIFY(!screen.refreshTimerActive());
}

void TestPublicLobby::loadsNeverOverlap()
{
    FakeRooms fake;
    fake.hold = true;
    auto screen = makeScreen(fake);
    QVERIFY(screen);
    QCOMPARE(fake.calls, 1);
    QVERIFY(screen->loading());
    // The first load shows its progress at once, and no empty note while it runs.
    QVERIFY(showing(screen.get(), "lobby-loading"));
    QVERIFY(!showing(screen.get(), "lobby-empty"));
    // Ticks and direct calls while it runs send nothing.
    QTest::qWait(4 * int(m_timing.refresh.count()));
    screen->load();
    QCOMPARE(fake.calls, 1);
    // Refresh pressed while it runs explains and loads nothing.
    auto &host = ui::DialogHost::of(screen.get());
    QTest::mouseClick(child<QAbstractButton>(screen.get(), "lobby-refresh"), Qt::LeftButton);
    QCOMPARE(host.depth(), 1);
    QCOMPARE(child<ui::TextLabel>(host.top(), "explanation-title")->text(),
             m_controller->t(QStringLiteral("lobby_refresh")));
    QCOMPARE(child<ui::TextLabel>(host.top(), "explanation-message")->text(),
             m_controller->t(QStringLiteral("home_action_pending")));
    host.closeAll();
    QCOMPARE(fake.calls, 1);

    // hold is cleared before the release so that the loads that follow answer at once.
    fake.hold = false;
    fake.release();
    QTRY_VERIFY(!screen->loading());
    QVERIFY(!showing(screen.get(), "lobby-loading"));
    QVERIFY(showing(screen.get(), "lobby-empty"));
    // Once done, refresh loads again.
    const int calls = fake.calls;
    QTest::mouseClick(child<QAbstractButton>(screen.get(), "lobby-refresh"), Qt::LeftButton);
    QCOMPARE(host.depth(), 0);
    // More than before, not exactly one more, because a timer tick can load as well.
    QVERIFY(fake.calls > calls);
}

void TestPublicLobby::leavingTheScreenStopsTheTimerAndDropsALateLoad()
{
    FakeRooms fake;
    fake.hold = true;
    auto screen = makeScreen(fake);
    QVERIFY(screen);
    QPointer<PublicLobbyScreen> gone(screen.get());
    screen.reset();
    QVERIFY(!gone);
    // The held load ends after the screen went: nothing is touched, nothing else is loaded.
    fake.hold = false;
    fake.reply = rooms({room("late")});
    fake.release();
    QTest::qWait(4 * int(m_timing.refresh.count()));
    // Only the constructor's call is left: neither the timer nor the late answer led to another
    // one.
    QCOMPARE(fake.calls, 1);
}

void TestPublicLobby::failedLoadKeepsTheRooms()
{
    FakeRooms fake;
    fake.reply = rooms({room("a"), room("b", 2)});
    auto screen = makeScreen(fake);
    QVERIFY(screen);
    QCOMPARE(screen->rooms().size(), 2);
    QVERIFY(!showing(screen.get(), "lobby-load-error"));

    // A service failure and a reply of the wrong shape: the rooms stay, the error shows.
    for (const std::optional<Json> &bad :
         {std::optional<Json>(), std::optional<Json>(Json::parse(R"({"rooms": "none"})"))}) {
        // The first round throws ApiError from the source, the second returns a reply that
        // readLobbyRooms() refuses; the screen has to treat both alike.
        fake.reply = bad;
        screen->load();
        QTRY_VERIFY(!screen->loading());
        QVERIFY(screen->loadFailed());
        QCOMPARE(screen->rooms().size(), 2);
        QVERIFY(showing(screen.get(), "lobby-load-error"));
        QCOMPARE(child<ui::TextLabel>(screen.get(), "lobby-load-error")->text(),
                 m_controller->t(QStringLiteral("lobby_load_error")));
        QVERIFY(screen->row(QStringLiteral("a"))->isVisible());
        QVERIFY(!showing(screen.get(), "lobby-empty"));
    }
    // The next good load clears it.
    fake.reply = rooms({});
    screen->load();
    QTRY_VERIFY(!screen->loading());
    QVERIFY(!showing(screen.get(), "lobby-load-error"));
    QVERIFY(screen->rooms().isEmpty());
    QVERIFY(showing(screen.get(), "lobby-empty"));
}

void TestPublicLobby::unchangedRefreshRebuildsAndRepaintsNothing()
{
    FakeRooms fake;
    fake.reply = rooms({room("a"), room("b", 2), room("c")});
    auto screen = makeScreen(fake);
    QVERIFY(screen);
    // rowsMade() counts the rows created over the screen's life, so it does not fall when a row
    // goes.
    QCOMPARE(screen->rowsMade(), 3);
    LobbyRoomRow *a = screen->row(QStringLiteral("a"));
    LobbyRoomRow *c = screen->row(QStringLiteral("c"));
    // Let the first layout and paint settle.
    QTest::qWait(50);

    {
        // Installed after the first paint has settled; from here on a single repaint fails the
        // block.
        PaintCounter paints(screen.get());
        const int changes = screen->changes();
        screen->load();
        QTRY_VERIFY(!screen->loading());
        m_controller->changed();
        // Gives posted paint events time to arrive. It is longer than the 40 ms period, so a timed
        // refresh can fall into it and must be silent too.
        QTest::qWait(50);
        QCOMPARE(screen->changes(), changes);
        QCOMPARE(screen->rowsMade(), 3);
        QCOMPARE(paints.count, 0);
    }

    // A change: a room leaves, one fills, one is new. Kept rows stay the same widgets and only
    // the new room gets a row.
    PaintCounter paints(screen.get());
    // Compared with a, b, c before: b is gone, c is full and moves to the front, d is new. One new
    // row gives 3 + 1 = 4 made.
    fake.reply = rooms({room("c", 2), room("a"), room("d")});
    screen->load();
    QTRY_VERIFY(!screen->loading());
    QCOMPARE(screen->rowsMade(), 4);
    // The same pointers show that rows were moved and updated, not replaced.
    QCOMPARE(screen->row(QStringLiteral("a")), a);
    QCOMPARE(screen->row(QStringLiteral("c")), c);
    QVERIFY(!screen->row(QStringLiteral("b")));
    QCOMPARE(c->content().players,
             m_controller->t(QStringLiteral("lobby_players"),
                             {{QStringLiteral("count"), 2}, {QStringLiteral("capacity"), 2}}));
    // In the order received.
    QTRY_VERIFY(c->y() < a->y());
    QTRY_VERIFY(a->y() < screen->row(QStringLiteral("d"))->y());
    // Also shows that the counter does count, so the zero above was a real one.
    QTRY_VERIFY(paints.count > 0);
}

void TestPublicLobby::rowsShowRoomsAndOnlyOthersHaveJoin()
{
    FakeRooms fake;
    // Only an id: it reads as another player's room with 1 of 2 places taken.
    Json bare = Json{{"lobby_id", "bare"}};
    fake.reply = rooms({room("mine", 1, true), bare});
    for (const QSize size : {QSize(1280, 720), QSize(360, 800)}) {
        auto screen = makeScreen(fake, size);
        QVERIFY(screen);
        auto *own = screen->row(QStringLiteral("mine"));
        auto *other = screen->row(QStringLiteral("bare"));
        QCOMPARE(own->content().title, m_controller->t(QStringLiteral("lobby_your_session")));
        QVERIFY(!own->joinButton()->isVisible());
        QCOMPARE(other->content().title, m_controller->t(QStringLiteral("public_lobby")));
        QVERIFY(other->joinButton()->isVisible());
        QCOMPARE(other->content().players,
                 m_controller->t(QStringLiteral("lobby_players"),
                                 {{QStringLiteral("count"), 1}, {QStringLiteral("capacity"), 2}}));
        // The join button beside the texts on a wide page, below them on a narrow one; always
        // inside the row.
        const bool wide = size.width() > 700;
        // The 700 only tells the two page sizes of this loop apart; the row's own limit is 340, as
        // the size table has it.
        QCOMPARE(other->look().buttonBeside, wide);
        QVERIFY(other->rect().contains(other->joinButton()->geometry()));
        QVERIFY(other->joinButton()->width() >= social::lobbyJoinMinWidth);
        QVERIFY(showing(screen.get(), "lobby-create"));
        // An own room in the list is not enough for the hosting controls: the close button and the
        // host note stay hidden, and create stays shown.
        QVERIFY(!showing(screen.get(), "lobby-close"));
        QVERIFY(!showing(screen.get(), "lobby-host-note"));
    }
}

void TestPublicLobby::failedJoinReloadsAndShowsTheError()
{
    FakeRooms fake;
    fake.reply = rooms({room("other")});
    auto screen = makeScreen(fake);
    QVERIFY(screen);
    const int calls = fake.calls;
    // Without a service the join fails: the controller stays on the lobbies, so the list is
    // loaded again, and the panel says the action failed.
    m_controller->go(QStringLiteral("lobbies"));
    QTest::mouseClick(screen->row(QStringLiteral("other"))->joinButton(), Qt::LeftButton);
    QTRY_VERIFY(fake.calls > calls);
    QTRY_VERIFY(showing(screen.get(), "lobby-action-error"));
    QCOMPARE(child<ui::TextLabel>(screen.get(), "lobby-action-error")->text(),
             m_controller->t(QStringLiteral("lobby_action_error")));
    QCOMPARE(m_controller->screen(), QStringLiteral("lobbies"));
}

void TestPublicLobby::lobbiesAreRegistered()
{
    app::registerScreens();
    const shell::ScreenContext context{m_controller, nullptr};
    std::unique_ptr<QWidget> page(shell::makeScreen(QStringLiteral("lobbies"), context));
    // Confirms the type, on which the static_cast further down relies.
    QVERIFY(qobject_cast<PublicLobbyScreen *>(page.get()));
    QVERIFY(vorn_test::showAt(*page, {1280, 720}));
    // Its list comes from the facade; without a service the load fails, and it ends before the
    // test does.
    auto *lobby = static_cast<PublicLobbyScreen *>(page.get());
    QTRY_VERIFY(!lobby->loading());
    QVERIFY(lobby->loadFailed());
    // Its back control goes home while the player waits in no room.
    m_controller->go(QStringLiteral("lobbies"));
    QTest::mouseClick(child<QAbstractButton>(page.get(), "support-back"), Qt::LeftButton);
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
}

QTEST_MAIN(TestPublicLobby)
#include "tst_public_lobby.moc"
