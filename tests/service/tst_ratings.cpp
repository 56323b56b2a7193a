// The ratings board against the real service: each metric's order over saved results inside the
// hours window (its edge included), players without a nickname left out, a nickname set after the
// results, and the same boards after a restart on the same database file.
#include "tests/service/keld_test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace keld_test;

namespace {

constexpr std::int64_t hourMs = 3600 * 1000;
// Where the test clock is set at start; it runs on from there.
constexpr std::int64_t nowMs = 1'800'000'000'000;

struct Player
{
    Credential credential;
    std::string account;
};

// One board as (name, value) pairs, in order.
using Board = std::vector<std::pair<std::string, Json>>;

} // namespace

class RatingsTest final : public QObject
{
    Q_OBJECT

private:
    ServiceProcess m_service;
    QTemporaryDir m_dir;

    bool start()
    {
        if (!m_service.start(m_dir.filePath(QStringLiteral("keld.db")))) {
            qWarning("%s", qPrintable(m_service.lastError()));
            return false;
        }
        return m_service.control("POST", "clock", Json{{"now_ms", nowMs}}).status == 200;
    }

    Player player(const char *nickname)
    {
        auto [credential, account] = m_service.newAccount();
        if (nickname) {
            const Json body = {{"account_id", account}, {"progress", {{"nickname", nickname}}}};
            if (m_service.control("POST", "progress", body).status != 200)
                qWarning("progress refused");
        }
        return {credential, account};
    }

    void result(const Player &p, const char *outcome, std::int64_t agoMs,
                const char *character = "an-kul")
    {
        const Json body = {{"account_id", p.account},
                           {"outcome", outcome},
                           {"finished_at", nowMs - agoMs},
                           {"character_id", character}};
        QCOMPARE(m_service.control("POST", "results", body).status, 200);
    }

    Json entries(const Player &viewer, const char *metric, int hours = 24)
    {
        const HttpResponse reply = m_service.get(QByteArray("ratings/duel?metric=") + metric
                                                     + "&hours=" + QByteArray::number(hours),
                                                 viewer.credential);
        if (reply.status != 200)
            qWarning("ratings: %s", reply.body.constData());
        return reply.data();
    }

    Board board(const Player &viewer, const char *metric, int hours = 24)
    {
        Board shown;
        for (const Json &entry : entries(viewer, metric, hours))
            shown.emplace_back(entry["name"].get<std::string>(), entry[std::string(metric)]);
        return shown;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void boardsCountTheWindowByMetric()
    {
        QVERIFY(start());
        const Player ada = player("Ada");
        const Player bo = player("Bo");
        const Player cyr = player("Cyr");
        const Player edge = player("Edge");
        const Player nameless = player(nullptr);
        // Ada: 3 wins and a loss today; five wins two days ago only count in a longer window.
        for (int i = 0; i < 3; ++i)
            result(ada, "win", (i + 1) * hourMs);
        result(ada, "loss", 30 * 60 * 1000, "selwe");
        for (int i = 0; i < 5; ++i)
            result(ada, "win", 47 * hourMs);
        // Bo: 2 wins of 2.
        result(bo, "win", 2 * hourMs);
        result(bo, "win", 3 * hourMs);
        // Cyr: the most duels, few wins.
        result(cyr, "win", hourMs);
        for (int i = 0; i < 4; ++i)
            result(cyr, "loss", hourMs);
        result(cyr, "draw", hourMs);
        // Edge: a win a minute inside the window's edge (the test clock runs on) and one just
        // outside it.
        result(edge, "win", 24 * hourMs - 60000);
        result(edge, "win", 24 * hourMs + 1);
        // Nobody lists a player without a nickname, however well they do.
        for (int i = 0; i < 9; ++i)
            result(nameless, "win", hourMs);

        QCOMPARE(board(ada, "wins"), (Board{{"Ada", 3}, {"Bo", 2}, {"Edge", 1}, {"Cyr", 1}}));
        QCOMPARE(board(ada, "win_ratio"),
                 (Board{{"Bo", 1.0}, {"Edge", 1.0}, {"Ada", 0.75}, {"Cyr", 1.0 / 6}}));
        QCOMPARE(board(ada, "battles"), (Board{{"Cyr", 6}, {"Ada", 4}, {"Bo", 2}, {"Edge", 1}}));
        QCOMPARE(board(ada, "wins", 48), (Board{{"Ada", 8}, {"Bo", 2}, {"Edge", 2}, {"Cyr", 1}}));

        // Every field of a row; the champion is that of the player's latest match.
        const Json first = entries(ada, "battles").at(1);
        QCOMPARE(first, (Json{{"name", "Ada"},
                              {"wins", 3},
                              {"losses", 1},
                              {"draws", 0},
                              {"battles", 4},
                              {"win_ratio", 0.75},
                              {"champion_id", "selwe"}}));

        // A nickname chosen after the results lists the player at once.
        QCOMPARE(m_service
                     .control("POST", "progress",
                              Json{{"account_id", nameless.account},
                                   {"progress", {{"nickname", "Late"}}}})
                     .status,
                 200);
        QCOMPARE(board(ada, "wins").front(), (std::pair<std::string, Json>("Late", 9)));

        for (const QByteArray &bad :
             {QByteArray("metric=elo&hours=24"), QByteArray("hours=24"),
              QByteArray("metric=wins&hours=0"), QByteArray("metric=wins&hours=10000")})
            QCOMPARE(m_service.get("ratings/duel?" + bad, ada.credential).error(),
                     std::string("invalid_request"));

        // After a restart on the same file the boards are read back unchanged.
        const Board wins = board(ada, "wins");
        const Board ratio = board(ada, "win_ratio");
        QCOMPARE(m_service.stop(), 0);
        QVERIFY(start());
        QCOMPARE(board(ada, "wins"), wins);
        QCOMPARE(board(ada, "win_ratio"), ratio);

        // A day later today's results have left the window; the day before's are gone too.
        QCOMPARE(m_service.control("POST", "clock", Json{{"advance_ms", 24 * hourMs}}).status, 200);
        QCOMPARE(board(ada, "wins"), Board{});
        QCOMPARE(board(ada, "wins", 48).size(), std::size_t(5));
    }
};

QTEST_GUILESS_MAIN(RatingsTest)
#include "tst_ratings.moc"
