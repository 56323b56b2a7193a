// Rooms, matches and the realtime stream against the real service: whole matches over HTTP and
// the stream, hiding per viewer, commands and their refusals, deadlines moved by the test clock,
// and settlement of the result.
#include "tests/service/keld_test_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <set>

using namespace keld_test;

namespace {

constexpr std::int64_t settleMs = 60000;

struct Player
{
    Credential credential;
    std::string account;
};

} // namespace

class RoomsTest final : public QObject
{
    Q_OBJECT

private:
    ServiceProcess m_service;
    int m_commands = 0;

    Player player()
    {
        auto [credential, account] = m_service.newAccount();
        return {credential, account};
    }

    void advance(std::int64_t ms)
    {
        Json body = Json::object();
        body["advance_ms"] = ms;
        QCOMPARE(m_service.control("POST", "clock", body).status, 200);
    }

    std::string create(const Player &p, const std::string &mode)
    {
        Json body = {{"mode", mode}, {"capacity", 2}, {"public", false}, {"late_join", true}};
        const HttpResponse reply = m_service.post("sessions", body, p.credential);
        if (reply.status != 200)
            qWarning("create: %s", reply.body.constData());
        return reply.status == 200 ? reply.data()["session_id"].get<std::string>() : std::string();
    }

    Json room(const Player &p, const std::string &id)
    {
        return m_service.get(QByteArray::fromStdString("sessions/" + id), p.credential).data();
    }

    HttpResponse choose(const Player &p, const Json &snapshot, const std::string &card,
                        const std::string &commandId, std::optional<int> round = std::nullopt)
    {
        Json body = Json::object();
        body["id"] = commandId;
        body["epoch"] = snapshot["epoch"];
        body["revision"] = snapshot["revision"];
        body["action"] = {{"type", "choose"},
                          {"round", round ? *round : snapshot["state"]["round"].get<int>()},
                          {"card_id", card}};
        return m_service.post(QByteArray::fromStdString("sessions/"
                                                        + snapshot["session_id"].get<std::string>()
                                                        + "/commands"),
                              body, p.credential);
    }

    std::unique_ptr<HttpConnection> stream(const Player &p, const std::string &id)
    {
        return stream(m_service, p, id);
    }

    static std::unique_ptr<HttpConnection> stream(ServiceProcess &service, const Player &p,
                                                  const std::string &id)
    {
        auto connection = service.connect();
        connection->sendRaw(
            QByteArray::fromStdString(
                "GET /api/keld/v1/stream?session_id=" + id + "&account_id=" + p.account
                + "&app_version=0.3.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\nAuthorization: ")
            + p.credential.authorization() + "\r\n\r\n");
        if (connection->readResponse().status != 101)
            return nullptr;
        return connection;
    }

    static Json frame(HttpConnection &connection)
    {
        return Json::parse(connection.readFrame().toStdString(), nullptr, false);
    }

    // Plays the first card of the hand each round until the match ends; returns the last snapshot.
    Json playOut(const Player &p, const std::string &id)
    {
        Json snapshot = room(p, id);
        for (int step = 0; step < 40 && snapshot["state"]["status"] != "finished"; ++step) {
            const Json &self = snapshot["state"]["self"];
            if (self["selected"] == true) {
                snapshot = room(p, id);
                continue;
            }
            const HttpResponse reply = choose(p, snapshot, self["hand"][0]["id"].get<std::string>(),
                                              "c-" + std::to_string(++m_commands));
            if (reply.status != 200)
                return reply.json();
            snapshot = reply.data();
        }
        return snapshot;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Freed memory goes back to use at once, so resident size shows what the service keeps.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0");
        QVERIFY2(m_service.start(QStringLiteral(":memory:"),
                                 {"--seed", "7", "--settle-ms", QString::number(settleMs)}),
                 qPrintable(m_service.lastError()));
    }

    void catalogServesDecksAndChapters()
    {
        const Player p = player();
        const Json catalog = m_service.get("catalog", p.credential).data();
        QCOMPARE(catalog["decks"].size(), std::size_t(18));
        QCOMPARE(catalog["campaign"].size(), std::size_t(24));
        QCOMPARE(catalog["pair_mode"], Json("basic"));
    }

    // A bot match over HTTP and the stream, to its saved result; settlement refuses room changes.
    void botMatchPlaysToItsSavedResult()
    {
        const Player p = player();
        const std::string id = create(p, "bot");
        QVERIFY(!id.empty());
        QCOMPARE(m_service.get("sessions/mine", p.credential).data()[0]["session_id"], Json(id));
        Json snapshot = m_service
                            .post(QByteArray::fromStdString("sessions/" + id + "/ready"),
                                  Json::object(), p.credential)
                            .data();
        QCOMPARE(snapshot["state"]["status"], Json("playing"));
        QCOMPARE(snapshot["state"]["round"], Json(1));
        QCOMPARE(snapshot["state"]["self"]["hand"].size(), std::size_t(2));
        QVERIFY(snapshot["server_time"].get<std::string>().ends_with("Z"));
        QCOMPARE(snapshot["server_time"].get<std::string>().size(), std::size_t(24));

        auto live = stream(p, id);
        QVERIFY(live);
        Json first = frame(*live);
        QCOMPARE(first["wire_version"], Json(1));
        QCOMPARE(first["account_id"], Json(p.account));
        QVERIFY(first["generation"].is_string());
        QCOMPARE(first["data"]["revision"], snapshot["revision"]);

        // The same command twice is applied once; the same id with other content is refused.
        const std::string card = snapshot["state"]["self"]["hand"][0]["id"].get<std::string>();
        const HttpResponse once = choose(p, snapshot, card, "repeat-1");
        QCOMPARE(once.status, 200);
        QCOMPARE(once.data()["state"]["round"], Json(2));
        const HttpResponse again = choose(p, snapshot, card, "repeat-1");
        QCOMPARE(again.status, 200);
        QCOMPARE(again.data()["revision"], once.data()["revision"]);
        QCOMPARE(again.data()["state"]["round"], Json(2));
        QCOMPARE(
            choose(p, snapshot, snapshot["state"]["self"]["hand"][1]["id"], "repeat-1").error(),
            std::string("conflict"));

        const Json end = playOut(p, id);
        QCOMPARE(end["state"]["status"], Json("finished"));
        QCOMPARE(end["state"]["saved"], Json(false));
        QCOMPARE(end["saving_backlog"], Json(true));
        QVERIFY(end["state"]["result"]["reason"].is_string());
        QCOMPARE(m_service
                     .post(QByteArray::fromStdString("sessions/" + id + "/leave"), Json::object(),
                           p.credential)
                     .error(),
                 std::string("pending_result"));
        QCOMPARE(m_service.post("sessions", Json{{"mode", "bot"}}, p.credential).error(),
                 std::string("pending_result"));

        advance(settleMs);
        Json saved;
        for (int i = 0; i < 40 && saved["data"]["state"]["saved"] != true; ++i)
            saved = frame(*live);
        QCOMPARE(saved["data"]["state"]["saved"], Json(true));
        QCOMPARE(saved["data"]["saving_backlog"], Json(false));
        const Json terminal =
            m_service.get("operations?terminal=true&limit=1", p.credential).data()[0];
        QCOMPARE(terminal["action"], Json("match_result"));
        QCOMPARE(terminal["session_id"], Json(id));
        QCOMPARE(saved["data"]["receipt_cursor"], terminal["cursor"]);
        const Json progress = m_service.get("account", p.credential).data()["progress"];
        QCOMPARE(progress["wins"], Json(end["state"]["result"]["outcome"] == "win" ? 1 : 0));
        // The stored reply, keys in this order, reports the wins after the match.
        QCOMPARE(terminal["reply"], (Json{{"match_id", id},
                                          {"mode", "bot"},
                                          {"outcome", end["state"]["result"]["outcome"]},
                                          {"reason", end["state"]["result"]["reason"]},
                                          {"wins", progress["wins"]}}));

        QCOMPARE(m_service
                     .post(QByteArray::fromStdString("sessions/" + id + "/ready"), Json::object(),
                           p.credential)
                     .status,
                 200);
        QCOMPARE(m_service
                     .post(QByteArray::fromStdString("sessions/" + id + "/leave"), Json::object(),
                           p.credential)
                     .status,
                 200);
        QCOMPARE(m_service.get("sessions/mine", p.credential).data(), Json::array());
        QCOMPARE(m_service.get(QByteArray::fromStdString("sessions/" + id), p.credential).error(),
                 std::string("session_ended"));
    }

    // Nobody plays: every deadline chooses for the idle player and the match still ends.
    void deadlinesFinishAnIdleMatch()
    {
        const Player p = player();
        const std::string id = create(p, "campaign-1");
        QVERIFY(!id.empty());
        Json snapshot = m_service
                            .post(QByteArray::fromStdString("sessions/" + id + "/ready"),
                                  Json::object(), p.credential)
                            .data();
        const auto deadline = snapshot["state"]["deadline"].get<std::string>();
        QVERIFY(deadline > snapshot["server_time"].get<std::string>());
        advance(15000);
        QCOMPARE(room(p, id)["state"]["round"], Json(2));
        for (int i = 0; i < 12; ++i)
            advance(15000);
        snapshot = room(p, id);
        QCOMPARE(snapshot["state"]["status"], Json("finished"));
        QCOMPARE(snapshot["state"]["result"]["chapter"], Json(1));
        advance(settleMs);
        const Json progress = m_service.get("account", p.credential).data()["progress"];
        const bool won = snapshot["state"]["result"]["outcome"] == "win";
        QCOMPARE(progress["completed_chapters"], won ? Json::array({1}) : Json::array());
    }

    // Turn deadlines and settlement run on the service's own timers: a bot match whose player
    // makes one move and then only reads the room (each read brings the room up to date,
    // leaving its timer as it is) plays out by deadlines and is saved, a frame for each well
    // before the live frame would come, and the stream's frames never go back in revision.
    // The move puts the next deadline after the one the timer waits for, which must then wake
    // early and wait again.
    void timersPlayOutAnIdleMatch()
    {
        ServiceProcess fast;
        QVERIFY2(fast.start(QStringLiteral(":memory:"), {"--turn-ms", "300", "--settle-ms", "50"}),
                 qPrintable(fast.lastError()));
        auto [credential, account] = fast.newAccount();
        const Player p{credential, account};
        const HttpResponse created = fast.post("sessions", Json{{"mode", "bot"}}, p.credential);
        QCOMPARE(created.status, 200);
        const std::string id = created.data()["session_id"].get<std::string>();
        const QByteArray path = QByteArray::fromStdString("sessions/" + id);
        const Json snapshot = fast.post(path + "/ready", Json::object(), p.credential).data();
        auto live = stream(fast, p, id);
        QVERIFY(live);
        Json move = Json::object();
        move["id"] = "only-move";
        move["epoch"] = snapshot["epoch"];
        move["revision"] = snapshot["revision"];
        move["action"] = {{"type", "choose"},
                          {"round", snapshot["state"]["round"]},
                          {"card_id", snapshot["state"]["self"]["hand"][0]["id"]}};
        QCOMPARE(fast.post(path + "/commands", move, p.credential).status, 200);
        Json last;
        std::int64_t revision = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        while (last["data"]["state"]["saved"] != true && elapsed.elapsed() < 30000) {
            QCOMPARE(fast.get(path, p.credential).status, 200);
            last = Json::parse(live->readFrame(nullptr, 2000).toStdString(), nullptr, false);
            QVERIFY2(last.is_object() && last.contains("data"), "no frame within 2 s");
            const std::int64_t pushed = std::stoll(last["data"]["revision"].get<std::string>());
            QVERIFY(pushed >= revision);
            revision = pushed;
        }
        QCOMPARE(last["data"]["state"]["status"], Json("finished"));
        QCOMPARE(last["data"]["state"]["saved"], Json(true));
        QCOMPARE(last["data"]["saving_backlog"], Json(false));
    }

    // An open stream hears from its room well within the client's 12 s of liveness even when
    // nothing changes, also after a command whose reply carried the new revision in place of a
    // frame: the live frame repeats that revision.
    void quietStreamStillHearsItsRoom()
    {
        const Player p = player();
        const std::string id = create(p, "bot");
        QVERIFY(!id.empty());
        const Json snapshot = m_service
                                  .post(QByteArray::fromStdString("sessions/" + id + "/ready"),
                                        Json::object(), p.credential)
                                  .data();
        auto live = stream(p, id);
        QVERIFY(live);
        QCOMPARE(frame(*live)["data"]["revision"], snapshot["revision"]);
        const std::string card = snapshot["state"]["self"]["hand"][0]["id"].get<std::string>();
        QElapsedTimer quiet;
        quiet.start();
        const HttpResponse chosen = choose(p, snapshot, card, "quiet-1");
        QCOMPARE(chosen.status, 200);
        const Json again =
            Json::parse(live->readFrame(nullptr, 12000).toStdString(), nullptr, false);
        QCOMPARE(again["data"]["revision"], chosen.data()["revision"]);
        QVERIFY(quiet.elapsed() < 12000);
    }

    // A command's reply carries the new revision to its player, so the player's own stream gets
    // no frame of it; a reply that is held back or replaced after the command applied may never
    // arrive, and the frame goes out at once instead.
    void commandFrameComesWhenItsReplyDoesNot()
    {
        const Player p = player();
        const std::string id = create(p, "bot");
        QVERIFY(!id.empty());
        const QByteArray commands = QByteArray::fromStdString("sessions/" + id + "/commands");
        Json snapshot = m_service
                            .post(QByteArray::fromStdString("sessions/" + id + "/ready"),
                                  Json::object(), p.credential)
                            .data();
        auto live = stream(p, id);
        QVERIFY(live);
        QCOMPARE(frame(*live)["data"]["revision"], snapshot["revision"]);
        const auto command = [&](const std::string &commandId) {
            Json body = Json::object();
            body["id"] = commandId;
            body["epoch"] = snapshot["epoch"];
            body["revision"] = snapshot["revision"];
            body["action"] = {{"type", "choose"},
                              {"round", snapshot["state"]["round"]},
                              {"card_id", snapshot["state"]["self"]["hand"][0]["id"]}};
            return body;
        };
        const auto fault = [&](const char *kind) {
            Json rule = {{"method", "POST"},
                         {"path", commands.toStdString()},
                         {"kind", kind},
                         {"status", 503},
                         {"code", "unavailable"}};
            QCOMPARE(m_service.control("POST", "faults", rule).status, 200);
        };

        // Answered at once: the reply is all the player hears of the new revision.
        const HttpResponse answered = m_service.post(commands, command("own-1"), p.credential);
        QCOMPARE(answered.status, 200);
        QVERIFY(live->readFrame(nullptr, 500).isEmpty());
        snapshot = answered.data();

        // Held after it applied: the frame comes while the reply waits, and the reply, once
        // released, carries the same revision.
        fault("hold_after_commit");
        auto held = m_service.connect();
        held->sendRequest(
            "POST", m_service.apiPath(commands), QByteArray::fromStdString(command("own-2").dump()),
            {{"X-Keld-Version", "1"}, {"Authorization", p.credential.authorization()}});
        Json wait = {{"path", commands.toStdString()}, {"timeout_ms", 10000}};
        QCOMPARE(m_service.control("POST", "wait-held", wait).status, 200);
        // Well before the live frame that would repeat the revision anyway.
        const auto prompt = [&live] {
            return Json::parse(live->readFrame(nullptr, 1000).toStdString(), nullptr, false);
        };
        const Json pushed = prompt();
        QVERIFY2(pushed.is_object() && pushed.contains("data"), "no frame while the reply waits");
        QCOMPARE(pushed["data"]["state"]["round"], Json(snapshot["state"]["round"].get<int>() + 1));
        QCOMPARE(m_service.control("POST", "release", Json::object()).status, 200);
        const HttpResponse released = held->readResponse();
        QCOMPARE(released.status, 200);
        QCOMPARE(released.data()["revision"], pushed["data"]["revision"]);
        snapshot = released.data();

        // Replaced by a failure after it applied: the frame carries what the reply would have.
        fault("commit_then_fail");
        QCOMPARE(m_service.post(commands, command("own-3"), p.credential).status, 503);
        const Json replaced = prompt();
        QVERIFY2(replaced.is_object() && replaced.contains("data"), "no frame for a lost reply");
        QCOMPARE(replaced["data"]["state"]["round"],
                 Json(snapshot["state"]["round"].get<int>() + 1));
        QCOMPARE(room(p, id)["revision"], replaced["data"]["revision"]);
    }

    // Two accounts play a friend match joined by code; each sees only its own hand.
    void friendMatchByCode()
    {
        const Player host = player();
        const Player guest = player();
        const Player third = player();
        const HttpResponse created =
            m_service.post("sessions", Json{{"mode", "duel"}, {"capacity", 2}, {"public", false}},
                           host.credential);
        QCOMPARE(created.status, 200);
        const std::string id = created.data()["session_id"].get<std::string>();
        const std::string code = created.data()["code"].get<std::string>();
        QCOMPARE(code.size(), std::size_t(6));
        QCOMPARE(room(host, id)["state"]["status"], Json("waiting"));
        QCOMPARE(room(host, id)["state"]["self"]["account_id"], Json(host.account));
        auto hostStream = stream(host, id);
        QVERIFY(hostStream);
        frame(*hostStream);

        QCOMPARE(m_service.post("join", Json{{"code", "ZZZZZZ"}}, guest.credential).error(),
                 std::string("invalid_code"));
        QCOMPARE(m_service
                     .post("join", Json{{"code", code == "CCCCCC" ? "DDDDDD" : "CCCCCC"}},
                           guest.credential)
                     .error(),
                 std::string("not_found"));
        QCOMPARE(m_service.post("join", Json{{"session_id", id}}, guest.credential).error(),
                 std::string("not_found")); // a friend room is found by its code only
        QCOMPARE(
            m_service.post("join", Json{{"code", code}}, guest.credential).data()["session_id"],
            Json(id));
        QCOMPARE(m_service.post("join", Json{{"code", code}}, third.credential).error(),
                 std::string("full"));
        // The guest's arrival reaches the waiting host on its stream.
        Json pushed;
        for (int i = 0; i < 5 && pushed["data"]["state"]["status"] != "playing"; ++i)
            pushed = frame(*hostStream);
        QCOMPARE(pushed["data"]["state"]["status"], Json("playing"));

        const Json hostView = room(host, id);
        const Json guestView = room(guest, id);
        QVERIFY(!hostView["state"]["opponent"].contains("hand"));
        const std::string hostText = hostView.dump();
        for (const Json &card : guestView["state"]["self"]["hand"])
            QVERIFY(hostText.find(card["id"].get<std::string>()) == std::string::npos
                    || hostView["state"]["self"]["hand"].dump().find(card["id"].get<std::string>())
                           != std::string::npos);
        QCOMPARE(guestView["state"]["opponent"]["account_id"], Json(host.account));

        // Refusals of a command, each with its code; none changes the room.
        const std::string card = hostView["state"]["self"]["hand"][0]["id"].get<std::string>();
        Json stale = hostView;
        stale["epoch"] = "0";
        QCOMPARE(choose(host, stale, card, "bad-1").error(), std::string("session_lost"));
        QCOMPARE(choose(host, hostView, "no-such-card", "bad-2").error(),
                 std::string("invalid_action"));
        QCOMPARE(choose(host, hostView, card, "bad-3", 2).error(),
                 std::string("revision_conflict"));
        QCOMPARE(choose(third, hostView, card, "bad-4").error(), std::string("forbidden"));
        QCOMPARE(room(host, id)["revision"], hostView["revision"]);
        // A choice is final for the round; a command on an older revision of the same round is
        // still accepted.
        QCOMPARE(choose(host, hostView, card, "ok-1").status, 200);
        QCOMPARE(
            choose(host, hostView, hostView["state"]["self"]["hand"][1]["id"], "bad-5").error(),
            std::string("CHOICE_LOCKED"));
        QCOMPARE(
            choose(guest, guestView, guestView["state"]["self"]["hand"][0]["id"], "g-0").status,
            200);
        QCOMPARE(room(host, id)["state"]["round"], Json(2));

        // A second stream for the same account and room replaces the first.
        auto replacement = stream(host, id);
        QVERIFY(replacement);
        Json old;
        for (int i = 0; i < 10 && !old.contains("error"); ++i)
            old = frame(*hostStream);
        QCOMPARE(old["error"], Json("connection_replaced"));

        for (int i = 0; i < 12; ++i) {
            playOut(host, id);
            const Json end = playOut(guest, id);
            if (end["state"]["status"] == "finished")
                break;
        }
        const Json hostEnd = room(host, id);
        const Json guestEnd = room(guest, id);
        QCOMPARE(hostEnd["state"]["status"], Json("finished"));
        const std::set<std::string> outcomes = {
            hostEnd["state"]["result"]["outcome"].get<std::string>(),
            guestEnd["state"]["result"]["outcome"].get<std::string>()};
        QVERIFY(outcomes == std::set<std::string>({"win", "loss"})
                || outcomes == std::set<std::string>({"draw"}));
        advance(settleMs);
        QCOMPARE(room(guest, id)["state"]["saved"], Json(true));
    }

    void publicLobbyListsWaitingRooms()
    {
        const Player host = player();
        const Player guest = player();
        const std::string id = create(host, "public");
        QVERIFY(!id.empty());
        const Json list = m_service.get("sessions?mode=public", guest.credential).data();
        bool found = false;
        for (const Json &entry : list)
            found = found || (entry["id"] == id && entry["players"] == 1 && entry["capacity"] == 2);
        QVERIFY(found);
        QCOMPARE(m_service.post("sessions", Json{{"mode", "bot"}}, host.credential).error(),
                 std::string("already_joined"));
        QCOMPARE(m_service.post("join", Json{{"session_id", id}}, guest.credential).status, 200);
        for (const Json &entry : m_service.get("sessions?mode=public", guest.credential).data())
            QVERIFY(entry["id"] != id);
    }

    // The list holds waiting public rooms only, oldest first, so a room keeps its place from one
    // look to the next; its host sees it too. A room whose host leaves is gone from it.
    void publicLobbyListsRoomsInTheOrderOpened()
    {
        const Player viewer = player();
        const Player friendHost = player();
        QVERIFY(!create(friendHost, "duel").empty());
        std::vector<Player> hosts;
        std::vector<std::string> opened;
        for (int i = 0; i < 5; ++i) {
            hosts.push_back(player());
            opened.push_back(create(hosts.back(), "public"));
            QVERIFY(!opened.back().empty());
        }
        const auto listed = [&](const Player &who) {
            std::vector<std::string> ids;
            for (const Json &entry : m_service.get("sessions?mode=public", who.credential).data())
                ids.push_back(entry["id"].get<std::string>());
            return ids;
        };
        QVERIFY(listed(viewer) == opened);
        QVERIFY(listed(hosts[2]) == opened);
        QCOMPARE(m_service
                     .post(QByteArray::fromStdString("sessions/" + opened[1] + "/leave"),
                           Json::object(), hosts[1].credential)
                     .status,
                 200);
        opened.erase(opened.begin() + 1);
        QVERIFY(listed(viewer) == opened);
    }

    // A chapter opens only when it is completed or the one the campaign waits at: a new player
    // may play chapter 1 but not chapter 2.
    void lockedChapterIsRefused()
    {
        const Player p = player();
        const HttpResponse locked =
            m_service.post("sessions", Json{{"mode", "campaign-2"}, {"capacity", 2}}, p.credential);
        QCOMPARE(locked.status, 409);
        QCOMPARE(locked.error(), std::string("chapter_locked"));
        const std::string id = create(p, "campaign-1");
        QVERIFY(!id.empty());
        QCOMPARE(m_service
                     .post(QByteArray::fromStdString("sessions/" + id + "/leave"), Json::object(),
                           p.credential)
                     .status,
                 200);
    }

    // A won story chapter is completed, opens its decision (made once: the same choice again
    // answers the same, another is refused, and the next chapter stays locked until it is made),
    // and the winner with a nickname appears on the ratings board with every field.
    void campaignWinOpensTheDecisionAndTheRatings()
    {
        const Player p = player();
        QCOMPARE(m_service
                     .control("POST", "progress",
                              Json{{"account_id", p.account},
                                   {"progress", {{"completed_chapters", {1, 2, 3, 4, 5}}}}})
                     .status,
                 200);
        Json result;
        for (int attempt = 0; attempt < 12 && result["outcome"] != "win"; ++attempt) {
            const std::string id = create(p, "campaign-6");
            QVERIFY(!id.empty());
            m_service.post(QByteArray::fromStdString("sessions/" + id + "/ready"), Json::object(),
                           p.credential);
            for (int i = 0; i < 11; ++i)
                advance(15000);
            result = room(p, id)["state"]["result"];
            advance(settleMs);
            QCOMPARE(m_service
                         .post(QByteArray::fromStdString("sessions/" + id + "/leave"),
                               Json::object(), p.credential)
                         .status,
                     200);
        }
        QCOMPARE(result["outcome"], Json("win"));
        QCOMPARE(result["chapter"], Json(6));
        const Json progress = m_service.get("account", p.credential).data()["progress"];
        QCOMPARE(progress["completed_chapters"], Json::array({1, 2, 3, 4, 5, 6}));
        QCOMPARE(m_service.post("sessions", Json{{"mode", "campaign-7"}}, p.credential).error(),
                 std::string("chapter_locked"));

        const Json choice = {
            {"id", "decision-1"},
            {"action", "campaign_choice"},
            {"payload", {{"chapter", 6}, {"decision_id", "flow-plan"}, {"option_id", "spillway"}}}};
        const Json reply = m_service.post("actions", choice, p.credential).data()["reply"];
        QCOMPARE(reply, Json({{"decision_id", "flow-plan"},
                              {"option_id", "spillway"},
                              {"flag", "flow_plan"},
                              {"value", "spillway"}}));
        Json again = choice;
        again["id"] = "decision-2";
        QCOMPARE(m_service.post("actions", again, p.credential).data()["reply"], reply);
        Json other = again;
        other["id"] = "decision-3";
        other["payload"]["option_id"] = "evacuated_release";
        QCOMPARE(m_service.post("actions", other, p.credential).error(),
                 std::string("choice_already_made"));
        const Json chosen = m_service.get("account", p.credential).data()["progress"];
        QCOMPARE(chosen["campaign_choices"], Json({{"flow-plan", "spillway"}}));
        QCOMPARE(chosen["flags"], Json({{"flow_plan", "spillway"}}));

        const Json nickname = {
            {"id", "nick-1"}, {"action", "nickname"}, {"payload", {{"nickname", "Winner"}}}};
        QCOMPARE(m_service.post("actions", nickname, p.credential).status, 200);
        QCOMPARE(m_service.get("ratings/duel?metric=elo&hours=24", p.credential).error(),
                 std::string("invalid_request"));
        for (const char *metric : {"wins", "win_ratio", "battles"}) {
            const Json board =
                m_service
                    .get(QByteArray("ratings/duel?metric=") + metric + "&hours=24", p.credential)
                    .data();
            bool listed = false;
            for (const Json &entry : board) {
                for (const char *key :
                     {"name", "wins", "losses", "draws", "battles", "win_ratio", "champion_id"})
                    QVERIFY(entry.contains(key));
                if (entry["name"] == "Winner") {
                    listed = true;
                    QCOMPARE(entry["wins"], progress["wins"]);
                    QCOMPARE(entry["battles"].get<std::int64_t>(),
                             entry["wins"].get<std::int64_t>() + entry["losses"].get<std::int64_t>()
                                 + entry["draws"].get<std::int64_t>());
                }
            }
            QVERIFY(listed);
        }
    }

    void quickMatchPairsTwoTickets()
    {
        const Player a = player();
        const Player b = player();
        const Json body = {{"mode", "quick"}, {"ticket_id", "ticket-a"}};
        QCOMPARE(m_service.post("match", body, a.credential).data()["status"], Json("waiting"));
        const Json matched =
            m_service
                .post("match", Json{{"mode", "quick"}, {"ticket_id", "ticket-b"}}, b.credential)
                .data();
        QCOMPARE(matched["status"], Json("matched"));
        // Idempotent per ticket: the first ticket now answers the same room.
        const Json again = m_service.post("match", body, a.credential).data();
        QCOMPARE(again["session_id"], matched["session_id"]);
        QCOMPARE(m_service.post("match/cancel", body, a.credential).data()["status"],
                 Json("matched"));
    }

    // Repeats of a command are known by id without keeping the command: a player sending the same
    // choice under many ids with a large body does not grow the service.
    // A command body is read alike however it is written: compact or spaced, with escapes or
    // without, the same content is the same command, and each wrong form has its code.
    void commandBodiesReadAlikeInAnyForm()
    {
        const Player p = player();
        const std::string id = create(p, "bot");
        QVERIFY(!id.empty());
        const QByteArray path = QByteArray::fromStdString("sessions/" + id + "/commands");
        const Json snapshot = m_service
                                  .post(QByteArray::fromStdString("sessions/" + id + "/ready"),
                                        Json::object(), p.credential)
                                  .data();
        const std::string epoch = snapshot["epoch"].get<std::string>();
        const std::string revision = snapshot["revision"].get<std::string>();
        const std::string card = snapshot["state"]["self"]["hand"][0]["id"].get<std::string>();
        const std::string other = snapshot["state"]["self"]["hand"][1]["id"].get<std::string>();
        // A body's text with its members in this order and the action's text as given.
        const auto bodyOf = [&](Json head, const std::string &action) {
            std::string text = head.dump();
            text.pop_back();
            return text + ",\"action\":" + action + "}";
        };
        const auto body = [&](const std::string &commandId, const std::string &action) {
            return bodyOf({{"id", commandId}, {"epoch", epoch}, {"revision", revision}}, action);
        };
        const auto actionOf = [](const Json &type, const Json &round, const Json &cardId) {
            Json action = {{"type", type}, {"round", round}};
            if (!cardId.is_null())
                action["card_id"] = cardId;
            return action.dump();
        };
        const auto choice = [&](const std::string &cardId) {
            return actionOf("choose", 1, cardId);
        };
        const auto post = [&](const std::string &text) {
            auto connection = m_service.connect();
            connection->sendRequest(
                "POST", m_service.apiPath(path), QByteArray::fromStdString(text),
                {{"X-Keld-Version", "1"}, {"Authorization", p.credential.authorization()}});
            return connection->readResponse();
        };

        struct Case
        {
            const char *name;
            std::string text;
            const char *error;
        };
        std::vector<Case> refused = {
            {"no id", bodyOf({{"epoch", epoch}, {"revision", revision}}, choice(card)),
             "invalid_request"},
            {"id a number",
             bodyOf({{"id", 7}, {"epoch", epoch}, {"revision", revision}}, choice(card)),
             "invalid_request"},
            {"empty id", body("", choice(card)), "invalid_request"},
            {"action a text", body("a-1", Json("choose").dump()), "invalid_request"},
            {"revision not a number",
             bodyOf({{"id", "a-2"}, {"epoch", epoch}, {"revision", "x1"}}, choice(card)),
             "invalid_request"},
            {"another action", body("a-3", actionOf("play", 1, "c")), "invalid_action"},
            {"round a text", body("a-4", actionOf("choose", "1", "c")), "invalid_action"},
            {"round a fraction", body("a-5", actionOf("choose", 1.0, "c")), "invalid_action"},
            {"no card", body("a-6", actionOf("choose", 1, nullptr)), "invalid_action"},
            {"round zero", body("a-7", actionOf("choose", 0, "c")), "invalid_action"},
            {"cut short", body("a-8", choice(card)).substr(0, 20), "invalid_json"},
            {"an array", "[" + body("a-9", choice(card)) + "]", "invalid_json"},
        };
        // Integers at and past the 64-bit edges, as the round (refused like any round out of
        // range) and as unknown members of the action and of the body (ignored: the round 0
        // beside them is what the refusal is about).
        int edgeRow = 0;
        for (const char *number :
             {"9223372036854775807", "9223372036854775808", "99999999999999999999",
              "-9223372036854775808", "-9223372036854775809", "-99999999999999999999",
              "1000000000000000000", "-1000000000000000000"}) {
            const std::string n = std::to_string(++edgeRow);
            const std::string cardText = Json(card).dump();
            refused.push_back(
                {number,
                 body("edge-round-" + n, R"({"type":"choose","round":)" + std::string(number)
                                             + R"(,"card_id":)" + cardText + "}"),
                 "invalid_action"});
            refused.push_back({number,
                               body("edge-member-" + n, R"({"type":"choose","round":0,"big":)"
                                                            + std::string(number) + R"(,"card_id":)"
                                                            + cardText + "}"),
                               "invalid_action"});
            refused.push_back(
                {number,
                 bodyOf({{"id", "edge-body-" + n}, {"epoch", epoch}, {"revision", revision}},
                        actionOf("choose", 0, card))
                     .insert(1, R"("big":)" + std::string(number) + ","),
                 "invalid_action"});
        }
        for (const Case &row : refused) {
            const HttpResponse reply = post(row.text);
            QVERIFY2(reply.status == 400 && reply.error() == row.error,
                     qPrintable(QStringLiteral("%1: %2 %3")
                                    .arg(row.name, QString::number(reply.status),
                                         QString::fromStdString(reply.error()))));
        }
        QCOMPARE(room(p, id)["revision"], snapshot["revision"]);

        // Applied once in its compact form; the same content spaced out, or with a name and a
        // text escaped, is a repeat; other content under the same id is refused.
        const HttpResponse applied = post(body("form-1", choice(card)));
        QCOMPARE(applied.status, 200);
        QVERIFY(applied.data()["revision"] != snapshot["revision"]);
        std::string spaced = body("form-1", choice(card));
        for (const char *separator : {",\"", ":"}) {
            for (std::size_t at = spaced.find(separator); at != std::string::npos;
                 at = spaced.find(separator, at + 3))
                spaced.insert(at + 1, " ");
        }
        std::string escaped = body("form-1", choice(card));
        escaped.replace(escaped.find("id"), 1, "\\u0069");
        escaped.replace(escaped.find("choose"), 1, "\\u0063");
        for (const std::string &again : {spaced, escaped}) {
            const HttpResponse repeat = post(again);
            QCOMPARE(repeat.status, 200);
            QCOMPARE(repeat.data()["revision"], applied.data()["revision"]);
        }
        QCOMPARE(post(body("form-1", choice(other))).error(), std::string("conflict"));
        QCOMPARE(post(" " + body("form-1", choice(other))).error(), std::string("conflict"));
    }

    void repeatedCommandsKeepNoBodies()
    {
        const Player host = player();
        const Player guest = player();
        const HttpResponse created =
            m_service.post("sessions", Json{{"mode", "duel"}}, host.credential);
        QCOMPARE(
            m_service.post("join", Json{{"code", created.data()["code"]}}, guest.credential).status,
            200);
        const Json snapshot = room(host, created.data()["session_id"].get<std::string>());
        QCOMPARE(snapshot["state"]["status"], Json("playing"));
        Json body = Json::object();
        body["epoch"] = snapshot["epoch"];
        body["revision"] = snapshot["revision"];
        body["action"] = {{"type", "choose"},
                          {"round", 1},
                          {"card_id", snapshot["state"]["self"]["hand"][0]["id"]}};
        body["padding"] = std::string(60000, 'x');
        const QByteArray path = QByteArray::fromStdString(
            "sessions/" + snapshot["session_id"].get<std::string>() + "/commands");
        // The test clock is held before the round's deadline however slow the machine is.
        const Json held = {
            {"now_ms", m_service.control("POST", "clock", Json::object()).data()["now_ms"]}};
        const auto send = [&](int first, int count) {
            for (int i = first; i < first + count; ++i) {
                if (i % 10 == 0)
                    QCOMPARE(m_service.control("POST", "clock", held).status, 200);
                body["id"] = "big-" + std::to_string(i);
                QCOMPARE(m_service.post(path, body, host.credential).status, 200);
            }
        };
        send(0, 20); // the service's buffers reach their working size
        const qint64 before = m_service.residentKilobytes();
        send(20, 200);
        const qint64 grown = m_service.residentKilobytes() - before;
        QVERIFY2(grown < 3 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
        // The latest ids are still known: the same id with other content is refused.
        body["padding"] = "other";
        QCOMPARE(m_service.post(path, body, host.credential).error(), std::string("conflict"));
    }

    // Nothing waits forever: only its owner cancels a ticket, a cancelled or unpolled ticket is
    // forgotten, and a room nobody joins closes. Last, since it moves the clock far.
    void ticketsAndWaitingRoomsExpire()
    {
        const Player a = player();
        const Player b = player();
        const Player c = player();
        const Json ticket = {{"mode", "quick"}, {"ticket_id", "expiring-a"}};
        QCOMPARE(m_service.post("match", ticket, a.credential).data()["status"], Json("waiting"));
        QCOMPARE(m_service.post("match/cancel", ticket, b.credential).error(),
                 std::string("forbidden"));
        QCOMPARE(m_service.post("match/cancel", ticket, a.credential).data()["status"],
                 Json("cancelled"));
        // The cancelled ticket is gone, so its id is free; b now waits on it.
        QCOMPARE(m_service.post("match", ticket, b.credential).data()["status"], Json("waiting"));
        // Unpolled for a minute, b's ticket is dropped: c waits instead of meeting it.
        advance(60000);
        const Json late = {{"mode", "quick"}, {"ticket_id", "expiring-c"}};
        QCOMPARE(m_service.post("match", late, c.credential).data()["status"], Json("waiting"));
        QCOMPARE(m_service.post("match/cancel", late, c.credential).status, 200);

        const Json created =
            m_service.post("sessions", Json{{"mode", "duel"}}, a.credential).data();
        advance(30 * 60 * 1000);
        QCOMPARE(m_service.get("sessions/mine", a.credential).data(), Json::array());
        QCOMPARE(m_service.post("join", Json{{"code", created["code"]}}, b.credential).error(),
                 std::string("not_found"));
        QCOMPARE(m_service.post("sessions", Json{{"mode", "bot"}}, a.credential).status, 200);
    }
};

QTEST_GUILESS_MAIN(RoomsTest)
#include "tst_rooms.moc"
