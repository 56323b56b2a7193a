/*
 * Tests how the ratings page turns board replies into rows, and what it keeps or drops when
 * replies come late, out of order or not at all. Replies plays the service: its source() gives the
 * screen a coroutine for each request, which stays suspended until the test calls answer() or
 * fail() with that request's index. Indexes count from 0 in the order the screen asked, so a test
 * can settle requests in another order than they were sent. entry() and reply() build the JSON
 * that goes in, and names() reads back the nicknames on show. The value, row and record helpers
 * are also called directly, without a screen.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/ui.h"
#include "app/shell/app.h"
#include "app/shell/routes.h"
#include "app/social/ratings.h"

#include "tests/support/offline_controller.h"

#include <coroutine>
#include <QTest>

#include <stdexcept>

using social::Json;
using social::RatingsBoard;

namespace {

// Boards the test answers by hand, in any order: each request waits until answered.
class Replies final
{
public:
    // Held both by m_requests and by the coroutine waiting on it, so it lives as long as either
    // needs it.
    struct Request
    {
        QString board;
        bool answered = false;
        std::coroutine_handle<> waiter;
        Json reply;
        std::optional<QString> failure; // an ApiError code; "" for a failure that is no ApiError
    };

    // The function captures this, so a Replies must outlive every request made through it; the
    // tests declare it before a stack-built screen, which is therefore destroyed first.
    social::RatingsSource source()
    {
        return [this](QString board) { return wait(this, std::move(board)); };
    }
    int count() const { return int(m_requests.size()); }
    QString board(int index) const { return m_requests.at(index)->board; }
    // The reply is stored before finish(), because finish() resumes the waiting coroutine inside
    // this call and that coroutine reads the reply straight away. An index with no request makes
    // at() throw.
    void answer(int index, Json reply)
    {
        m_requests.at(index)->reply = std::move(reply);
        finish(index);
    }
    // The exception is not thrown here but in the waiting coroutine, so the screen meets it as a
    // failure of its own co_await.
    void fail(int index, QString code)
    {
        m_requests.at(index)->failure = std::move(code);
        finish(index);
    }

private:
    // Resumed by answer() or fail(), at once.
    struct Answered
    {
        // A plain pointer is enough: the coroutine's local shared_ptr keeps the request alive
        // across the suspension.
        Request *request;
        bool await_ready() const noexcept { return request->answered; }
        void await_suspend(std::coroutine_handle<> waiter) { request->waiter = waiter; }
        void await_resume() const noexcept {}
    };

    // Static, with self and board as parameters, because a coroutine copies its parameters into
    // its frame, while the captures of a lambda coroutine would die with the lambda. QCoro tasks
    // start at once, so the request is already in m_requests when the call returns, and count()
    // can be checked without running the event loop.
    static QCoro::Task<Json> wait(Replies *self, QString board)
    {
        auto request = std::make_shared<Request>();
        request->board = std::move(board);
        self->m_requests.push_back(request);
        co_await Answered{request.get()};
        if (request->failure && request->failure->isEmpty())
            throw std::runtime_error("connection reset");
        if (request->failure)
            throw api::ApiError(*request->failure);
        co_return request->reply;
    }
    void finish(int index)
    {
        // A copy, not a reference: the resumed code may ask for another board, and the push_back
        // could then move the vector's elements.
        const std::shared_ptr<Request> request = m_requests.at(index);
        request->answered = true;
        // Taking the handle out before resuming means a second call for the same index finds no
        // waiter and does not resume the coroutine twice.
        if (const std::coroutine_handle<> waiter = std::exchange(request->waiter, {}))
            waiter.resume();
    }

    std::vector<std::shared_ptr<Request>> m_requests;
};

// Derives the totals from the three counts, so an entry always agrees with itself: 3 wins and 1
// loss give 4 battles and a ratio of 0.75.
Json entry(const char *nickname, int wins, int losses = 0, int draws = 0)
{
    Json row = Json::object();
    row["nickname"] = nickname;
    row["wins"] = wins;
    row["losses"] = losses;
    row["draws"] = draws;
    row["battles"] = wins + losses + draws;
    // The cast avoids integer division, and max() turns the ratio of a player without battles into
    // 0 instead of dividing by zero.
    row["win_ratio"] = double(wins) / std::max(1, wins + losses + draws);
    row["champion_id"] = "an-kul";
    return row;
}

// The board must name the one that was requested, as boardRows() rejects a reply for a different
// board.
Json reply(const char *board, std::initializer_list<Json> entries)
{
    Json out = Json::object();
    out["board"] = board;
    // Set before the loop so that an empty list still gives an empty array; a reply without
    // entries would count as malformed.
    out["entries"] = Json::array();
    for (const Json &row : entries)
        out["entries"].push_back(row);
    return out;
}

// Nicknames in the order of the rows on screen, so a comparison checks the order as well as the
// content.
QStringList names(const social::RatingsScreen &screen)
{
    QStringList shown;
    for (const social::ScoreRow *row : screen.rows())
        shown << row->content().nickname;
    return shown;
}

} // namespace

// The ratings page: the board value and the rows kept from a reply, the own row, the rule that
// only the newest request changes the page, and a failed refresh that keeps what was shown.
class TestRatings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::loadFonts(assets::root() + QStringLiteral("/fonts")); }
    void init() { m_controller = vorn_test::offlineController(); }
    // Runs after the test function has returned, so its local screens are destroyed before the
    // controller is released.
    void cleanup() { QVERIFY(vorn_test::releaseController(m_controller)); }

    void boardValue_data();
    void boardValue();
    void rowsKeptFromAReply();
    void ownRowAndRecord_data();
    void ownRowAndRecord();
    void onlyTheNewestRequestChangesThePage();
    void aReplyAfterThePageIsGoneIsDropped();
    void aFailedRefreshKeepsTheRowsAndTheTime();
    void ratingsAreRegistered();

private:
    std::shared_ptr<GameController> m_controller;
};

// A field that is missing or has the wrong type reads as zero and is not an error.
void TestRatings::boardValue_data()
{
    QTest::addColumn<RatingsBoard>("board");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value");
    QTest::newRow("half") << RatingsBoard::WinRatio << R"({"win_ratio":0.5})"
                          << "50.0%";
    // 0.4567 is 45.67 percent, which rounds up to 45.7.
    QTest::newRow("one decimal") << RatingsBoard::WinRatio << R"({"win_ratio":0.4567})"
                                 << "45.7%";
    QTest::newRow("all won") << RatingsBoard::WinRatio << R"({"win_ratio":1})"
                             << "100.0%";
    // The ratio is taken from its own field only: three wins without win_ratio still show 0.0%.
    QTest::newRow("ratio missing") << RatingsBoard::WinRatio << R"({"wins":3})"
                                   << "0.0%";
    QTest::newRow("ratio not a number") << RatingsBoard::WinRatio << R"({"win_ratio":"x"})"
                                        << "0.0%";
    // Wins and battles differ here and in the next row, so reading the wrong field would show.
    QTest::newRow("wins") << RatingsBoard::Wins << R"({"wins":7,"battles":9})"
                          << "7";
    QTest::newRow("battles") << RatingsBoard::Battles << R"({"wins":7,"battles":9})"
                             << "9";
    QTest::newRow("battles missing") << RatingsBoard::Battles << R"({"wins":7})"
                                     << "0";
}

void TestRatings::boardValue()
{
    QFETCH(RatingsBoard, board);
    QFETCH(QString, entry);
    QTEST(social::ratingValue(board, Json::parse(entry.toStdString())), "value");
}

void TestRatings::rowsKeptFromAReply()
{
    // Of the seven entries only the first and the last survive. The others have a blank, empty,
    // numeric or missing nickname, or are no object at all.
    const Json mixed = Json::parse(R"({"board":"wins","entries":[
        {"nickname":" Ada ","wins":3}, {"nickname":"   "}, {"nickname":""}, {"nickname":42},
        {"wins":9}, "Bo", {"nickname":"Cyr","wins":1}]})");
    const std::vector<Json> kept = social::boardRows(mixed, RatingsBoard::Wins);
    QCOMPARE(kept.size(), std::size_t(2));
    // Kept unchanged: the nickname is not trimmed.
    QVERIFY(kept[0] == mixed["entries"][0]);
    // Entry 6 becomes row 1: the dropped entries leave no gaps and the order stays.
    QVERIFY(kept[1] == mixed["entries"][6]);
    // A reply without a board is read as the board asked for.
    QCOMPARE(social::boardRows(Json::parse(R"({"entries":[]})"), RatingsBoard::Battles).size(),
             std::size_t(0));

    // In turn: entries that are an object, no entries, the wrong board, and a reply that is an
    // array instead of an object.
    for (const char *bad : {R"({"board":"wins","entries":{}})", R"({"board":"wins"})",
                            R"({"board":"battles","entries":[]})", R"([])"}) {
        try {
            social::boardRows(Json::parse(bad), RatingsBoard::Wins);
            // Reached only when boardRows() did not throw; the message is the document that was
            // wrongly accepted.
            QFAIL(bad);
        } catch (const api::ApiError &error) {
            QCOMPARE(error.code, QStringLiteral("INVALID_RESPONSE"));
        }
    }
}

// A row is the player's own only on an exact nickname match, so case and trailing blanks count.
// Missing losses and draws read as 0, and the portrait depends on champion_id being there.
void TestRatings::ownRowAndRecord_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("profileNickname"); // "-" for none
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("portrait");
    QTest::newRow("own") << R"({"nickname":"Ada","wins":3,"losses":1,"draws":2,"champion_id":"x"})"
                         << "Ada" << true << "3 W · 1 L · 2 D" << true;
    QTest::newRow("another player") << R"({"nickname":"Bo","wins":3})"
                                    << "Ada" << false << "3 W · 0 L · 0 D" << false;
    QTest::newRow("case differs") << R"({"nickname":"ada"})"
                                  << "Ada" << false << "0 W · 0 L · 0 D" << false;
    QTest::newRow("blanks differ") << R"({"nickname":"Ada "})"
                                   << "Ada" << false << "0 W · 0 L · 0 D" << false;
    QTest::newRow("no nickname of one's own") << R"({"nickname":"Ada"})"
                                              << "-" << false << "0 W · 0 L · 0 D" << false;
}

void TestRatings::ownRowAndRecord()
{
    QFETCH(QString, entry);
    QFETCH(QString, profileNickname);
    QFETCH(bool, own);
    // No nickname is passed as nullopt, which must match no row, not even one with a valid name.
    const std::optional<QString> mine =
        profileNickname == QLatin1String("-") ? std::nullopt : std::optional(profileNickname);
    const auto t = [this](const QString &key, const i18n::Params &params) {
        return m_controller->t(key, params);
    };
    const social::ScoreRowContent content =
        social::scoreRowContent(4, Json::parse(entry.toStdString()), RatingsBoard::Wins, mine, t);
    // The index passed in is 4 and counts from 0; the position shown counts from 1.
    QCOMPARE(content.position, 5);
    QCOMPARE(content.own, own);
    QTEST(content.record, "record");
    QTEST(content.championId.has_value(), "portrait");
    // A screen reader says "You" for the own row, the nickname for the others.
    social::ScoreRow row;
    row.setContent(content);
    // Compared with own in both directions, so "You" must also be absent from the other players'
    // rows.
    QCOMPARE(row.accessibleName().contains(QStringLiteral("You")), own);
    // The row is never shown, so isVisible() would be false either way; isVisibleTo() tells
    // whether the portrait would appear along with the row.
    QCOMPARE(row.portrait()->isVisibleTo(&row), content.championId.has_value());
}

void TestRatings::onlyTheNewestRequestChangesThePage()
{
    Replies replies;
    social::RatingsScreen screen(m_controller, replies.source());
    // The constructor itself sends the first request, for the wins board.
    QCOMPARE(replies.count(), 1);
    QCOMPARE(replies.board(0), QStringLiteral("wins"));
    QVERIFY(screen.loadingPanel()->isVisibleTo(&screen));

    // Tapping the selected tab does nothing.
    screen.tab(RatingsBoard::Wins)->click();
    QCOMPARE(replies.count(), 1);

    // Another tab during the load: the older reply, answered last, is dropped.
    screen.tab(RatingsBoard::Battles)->click();
    QCOMPARE(replies.count(), 2);
    QCOMPARE(replies.board(1), QStringLiteral("battles"));
    QVERIFY(screen.tab(RatingsBoard::Battles)->isSelected());
    QVERIFY(!screen.tab(RatingsBoard::Wins)->isSelected());
    // The value shown is battles: 1 + 4 + 1 makes 6 for Cyr. Ada, with 4, stays second as in the
    // reply.
    replies.answer(1, reply("battles", {entry("Cyr", 1, 4, 1), entry("Ada", 3, 1)}));
    QTRY_VERIFY(!screen.state().loading);
    QCOMPARE(names(screen), (QStringList{"Cyr", "Ada"}));
    QCOMPARE(screen.rows().first()->content().value, QStringLiteral("6"));
    replies.answer(0, reply("wins", {entry("Bo", 9)}));
    // The late reply should change nothing, so there is no condition to wait for; the pause gives
    // a wrongly applied reply time to show up.
    QTest::qWait(20);
    QCOMPARE(screen.state().board, RatingsBoard::Battles);
    QCOMPARE(names(screen), (QStringList{"Cyr", "Ada"}));

    // A shown board switched: the table empties and the progress shows at once.
    QList<social::ScoreRow *> before = screen.rows();
    screen.tab(RatingsBoard::WinRatio)->click();
    QCOMPARE(replies.count(), 3);
    QVERIFY(screen.rows().isEmpty());
    QVERIFY(!screen.scoreboard()->isVisibleTo(&screen));
    QVERIFY(screen.loadingPanel()->isVisibleTo(&screen));
    QVERIFY(!screen.updatedLabel()->isVisibleTo(&screen));
    // The newer of two loads of one board wins as well, whichever answers first.
    screen.tab(RatingsBoard::Wins)->click();
    screen.tab(RatingsBoard::WinRatio)->click();
    QCOMPARE(replies.count(), 5);
    // Requests 2 and 4 are for the same board, so comparing board names could not tell the stale
    // reply from the current one. The newest is answered first, and the two older replies must not
    // overwrite it.
    replies.answer(4, reply("win_ratio", {entry("Ada", 3, 1), entry("Bo", 1, 3)}));
    replies.answer(3, reply("wins", {entry("Dee", 20)}));
    replies.answer(2, reply("win_ratio", {entry("Old", 1)}));
    QTRY_VERIFY(!screen.state().loading);
    QTest::qWait(20);
    QCOMPARE(names(screen), (QStringList{"Ada", "Bo"}));
    // Ada won 3 of 4 battles.
    QCOMPARE(screen.rows().first()->content().value, QStringLiteral("75.0%"));
    QCOMPARE(screen.rows().first()->content().valueWidth, 71.0);

    // The same board again updates the rows in place: the widgets stay.
    before = screen.rows();
    screen.refreshButton()->click();
    replies.answer(5, reply("win_ratio", {entry("Ada", 4, 1), entry("Bo", 1, 3)}));
    QTRY_VERIFY(!screen.state().loading);
    // Compares pointers, so rebuilt rows would fail here even with the right content.
    QCOMPARE(screen.rows(), before);
    // The new content did arrive in the old widgets: 4 wins of 5 battles.
    QCOMPARE(screen.rows().first()->content().value, QStringLiteral("80.0%"));
}

// Nothing is left to inspect once the screen is deleted; the test passes if resuming its request,
// with a reply or with an exception, does not crash.
void TestRatings::aReplyAfterThePageIsGoneIsDropped()
{
    Replies replies;
    auto *screen = new social::RatingsScreen(m_controller, replies.source());
    QCOMPARE(replies.count(), 1);
    delete screen;
    replies.answer(0, reply("wins", {entry("Ada", 3)}));
    Replies failing;
    screen = new social::RatingsScreen(m_controller, failing.source());
    delete screen;
    failing.fail(0, QStringLiteral("OFFLINE"));
    // Lets queued work run while both Replies objects still exist.
    QTest::qWait(20);
}

void TestRatings::aFailedRefreshKeepsTheRowsAndTheTime()
{
    Replies replies;
    social::RatingsScreen screen(m_controller, replies.source());
    replies.answer(0, reply("wins", {entry("Ada", 3), entry("Bo", 2)}));
    QTRY_VERIFY(!screen.state().loading);
    // Checked first because the next line dereferences the optional.
    QVERIFY(screen.state().updatedAt);
    const QDateTime updated = *screen.state().updatedAt;
    const QString shownTime = screen.updatedLabel()->text();
    QCOMPARE(shownTime, QStringLiteral("Updated ") + updated.toString(QStringLiteral("HH:mm")));

    // Refresh while a load runs is explained, not sent.
    screen.refreshButton()->click();
    // No load was running, so this click was sent as request 1. The second click below comes
    // during that load: it opens a dialog and the count stays at 2.
    QCOMPARE(replies.count(), 2);
    // Over rows already shown, the progress shows only once the load takes a while.
    QVERIFY(!screen.loadingPanel()->isVisibleTo(&screen));
    // Polls for the delayed progress panel; request 1 stays unanswered until then, so the load
    // cannot end first.
    QTRY_VERIFY(screen.loadingPanel()->isVisibleTo(&screen));
    QCOMPARE(names(screen), (QStringList{"Ada", "Bo"}));
    screen.refreshButton()->click();
    QCOMPARE(replies.count(), 2);
    QVERIFY(ui::DialogHost::of(&screen).top());
    ui::DialogHost::of(&screen).closeAll();

    replies.fail(1, QStringLiteral("OFFLINE"));
    QTRY_VERIFY(!screen.state().loading);
    QCOMPARE(screen.state().error, std::optional<QString>(QStringLiteral("OFFLINE")));
    QVERIFY(screen.errorPanel()->isVisibleTo(&screen));
    // The message is looked up under "error." followed by the code.
    QCOMPARE(screen.errorText()->text(), m_controller->t(QStringLiteral("error.OFFLINE")));
    QCOMPARE(names(screen), (QStringList{"Ada", "Bo"}));
    QVERIFY(screen.scoreboard()->isVisibleTo(&screen));
    QCOMPARE(screen.state().updatedAt, std::optional<QDateTime>(updated));
    QCOMPARE(screen.updatedLabel()->text(), shownTime);
    QVERIFY(!screen.emptyPanel()->isVisibleTo(&screen));

    // Retry, failing with something that is no app error: the service is unavailable.
    auto *retry = screen.findChild<ui::SupportButton *>(QStringLiteral("rank-retry"));
    // findChild() returns null when no button has this object name, and the click below would then
    // crash.
    QVERIFY(retry);
    retry->click();
    QCOMPARE(replies.count(), 3);
    // The error goes away as soon as the retry is sent, before any answer.
    QVERIFY(!screen.errorPanel()->isVisibleTo(&screen));
    replies.fail(2, QString());
    QTRY_VERIFY(!screen.state().loading);
    QCOMPARE(screen.state().error, std::optional<QString>(QStringLiteral("SERVICE_UNAVAILABLE")));
    QCOMPARE(names(screen), (QStringList{"Ada", "Bo"}));

    // An empty board after all: the trophy panel, no table.
    screen.refreshButton()->click();
    // An empty list is a valid reply, so unlike a failure it replaces the old rows and clears the
    // error.
    replies.answer(3, reply("wins", {}));
    QTRY_VERIFY(!screen.state().loading);
    QVERIFY(screen.emptyPanel()->isVisibleTo(&screen));
    QVERIFY(!screen.scoreboard()->isVisibleTo(&screen));
    QVERIFY(!screen.errorPanel()->isVisibleTo(&screen));
}

void TestRatings::ratingsAreRegistered()
{
    // Has to come before makeScreen(), which finds the page by its registered name.
    app::registerScreens();
    std::unique_ptr<QWidget> page(
        shell::makeScreen(QStringLiteral("ratings"), shell::ScreenContext{m_controller, nullptr}));
    // Gives null if "ratings" were registered for another kind of widget.
    auto *ratings = qobject_cast<social::RatingsScreen *>(page.get());
    QVERIFY(ratings);
    // Its board comes from the facade; without a service the load fails, and it ends before the
    // test does.
    QTRY_VERIFY(!ratings->state().loading);
    QVERIFY(ratings->state().error);
}

// The tests create widgets, so they need the full application object this macro sets up. The moc
// file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRatings)
#include "tst_ratings.moc"
