// Accounts, actions and the operations feed over the real service.
#include "tests/service/keld_test_support.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace keld_test;

namespace {

// The payload is nested as given, with no checks here, so a test can send a malformed one and see
// what the service itself answers. The id is chosen by the caller, which is what lets a test
// resend the same action.
Json action(const std::string &id, const std::string &name, const Json &payload)
{
    Json body = Json::object();
    body["id"] = id;
    body["action"] = name;
    body["payload"] = payload;
    return body;
}

// Asks the control endpoint how often an action with this id took effect. The lookup takes no
// account, so tests that share a process and count applications need ids of their own.
std::int64_t appliedCount(ServiceProcess &service, const std::string &id)
{
    const Json counters = service.control("GET", "counters").data();
    const Json &applied = counters["applied_actions"];
    // An id the service has not applied is missing from the map rather than listed as zero. It has
    // to be looked for first, because operator[] on a const object must not be given an absent
    // key.
    return applied.contains(id) ? applied[id].get<std::int64_t>() : 0;
}

} // namespace

// Most tests share one running service and keep apart by creating a new account each, so operation
// ids such as "deck-1" need to be unique only within an account. The exceptions are the cursor and
// restart tests, which start processes of their own because they depend on start arguments or on a
// database that outlives the process.
class AccountsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. If the service does not start, Qt Test runs none of the
    // test functions, so the failure is reported here once, with the process's own error text.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.lastError())); }

    // An account comes into being when an unknown credential is presented to bootstrap. The test
    // then checks that the id and secret are tied together, and that a new account starts from
    // known defaults.
    void freshCredentialBootstrapsAGuest()
    {
        const Credential credential = Credential::fresh();
        const HttpResponse first = m_service.post("auth/bootstrap", Json::object(), credential);
        QCOMPARE(first.status, 200);
        const std::string account = first.data()["account_id"].get<std::string>();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromStdString(account))
                    .hasMatch());
        // The same credential again is the same account; its id under another secret is not.
        QCOMPARE(m_service.post("auth/bootstrap", Json::object(), credential).data()["account_id"],
                 Json(account));
        // Keeps the id and swaps the secret, so the refusal can come only from the secret not
        // matching the id already on record.
        Credential impostor = credential;
        impostor.secret = Credential::fresh().secret;
        QCOMPARE(m_service.post("auth/bootstrap", Json::object(), impostor).error(),
                 std::string("unauthorized"));

        const Json data = m_service.get("account", credential).data();
        QCOMPARE(data["account_id"], Json(account));
        // The whole object is compared, so an extra member would fail too. A nickname, for
        // instance, is absent until one is set, which the nickname test relies on.
        QCOMPARE(
            data["progress"],
            Json::parse(R"({"wins":0,"completed_chapters":[],"campaign_choices":{},"flags":{}})"));
        QCOMPARE(data["analytics_enabled"], Json(false));
        // The revision is a decimal string while server_time is a JSON integer; comparing with
        // Json(0) would fail.
        QCOMPARE(data["analytics_revision"], Json("0"));
        QVERIFY(data["server_time"].is_number_integer());
        // The service reports whole seconds since the epoch. A minute of slack absorbs a slow run,
        // yet a value in milliseconds would still miss by far.
        QVERIFY(qAbs(data["server_time"].get<qint64>() - QDateTime::currentSecsSinceEpoch()) < 60);
        const std::vector<std::string> keys = {"account_id", "progress", "analytics_enabled",
                                               "analytics_revision", "server_time"};
        std::vector<std::string> actual;
        for (const auto &item : data.items())
            actual.push_back(item.key());
        // The lists are compared in order, not as sets. "progress" stands before
        // "analytics_enabled", which is not alphabetical, so this also depends on Json keeping
        // members in the order they were received.
        QVERIFY(actual == keys);
    }

    // The revision counts accepted submissions, not changes of value. Both requests send true, and
    // the revision still goes from "0" through "1" to "2".
    void analyticsChoiceRaisesTheRevision()
    {
        const auto [credential, account] = m_service.newAccount();
        QCOMPARE(m_service.post("analytics/enabled", Json::parse(R"({"enabled":true})"), credential)
                     .status,
                 200);
        QCOMPARE(m_service.post("analytics/enabled", Json::parse(R"({"enabled":true})"), credential)
                     .status,
                 200);
        const Json data = m_service.get("account", credential).data();
        QCOMPARE(data["analytics_enabled"], Json(true));
        QCOMPARE(data["analytics_revision"], Json("2"));
    }

    // The id makes a submission repeatable: the first request stores an operation, and a resend
    // with the same content gets that stored record back. The record from the first reply is the
    // reference for each later comparison.
    void anActionSubmittedTwiceIsOneOperation()
    {
        const auto [credential, account] = m_service.newAccount();
        // One const body serves both the first request and the resend, so the two cannot drift
        // apart and turn the resend into a conflict.
        const Json body =
            action("deck-1", "select_deck", Json::parse(R"({"deck_id":"fire-earth"})"));
        const HttpResponse first = m_service.post("actions", body, credential);
        QCOMPARE(first.status, 200);
        const Json operation = first.data();
        QCOMPARE(operation["operation_id"], Json("deck-1"));
        QCOMPARE(operation["source"], Json("public"));
        QCOMPARE(operation["action"], Json("select_deck"));
        QCOMPARE(operation["terminal"], Json(false));
        QCOMPARE(operation["session_id"], Json(nullptr));
        QVERIFY(operation["occurred_at"].is_number_integer());
        QVERIFY(operation["committed_at"].is_number_integer());
        QCOMPARE(operation["reply"], Json::parse(R"({"deck_id":"fire-earth"})"));

        // The full record is compared, including occurred_at and committed_at, so a second
        // operation stored at another time would show up as a difference.
        QCOMPARE(m_service.post("actions", body, credential).data(), operation);
        QCOMPARE(m_service.get("operations/deck-1", credential).data(), operation);
        // Equal replies do not prove that the effect happened once; the service's own counter
        // does.
        QCOMPARE(appliedCount(m_service, "deck-1"), 1);

        // The same id with other content is refused and changes nothing.
        const HttpResponse changed = m_service.post(
            "actions", action("deck-1", "select_deck", Json::parse(R"({"deck_id":"water-dark"})")),
            credential);
        QCOMPARE(changed.status, 409);
        QCOMPARE(changed.error(), std::string("conflict"));
        QCOMPARE(m_service.get("operations/deck-1", credential).data(), operation);

        // Operation ids belong to their account.
        const auto [other, otherAccount] = m_service.newAccount();
        // The other account gets the same error as for an id that was never stored, so the reply
        // does not tell it that "deck-1" exists elsewhere.
        QCOMPARE(m_service.get("operations/deck-1", other).error(), std::string("not_found"));
    }

    // Each row runs against a new account with no wins and no completed chapters. Several rows use
    // this to pin down which check comes first when more than one could refuse the action.
    void actionsApplyTheirRules_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("status");
        // The status decides how this column is read: as JSON text for 200, and as a bare error
        // code otherwise.
        QTest::addColumn<QByteArray>("expected"); // reply data, or the error code

        QTest::newRow("telemetry")
            << QByteArray("telemetry")
            << QByteArray(
                   R"({"event_id":"e","name":"result_viewed","session_id":null,"properties":{}})")
            << 200 << QByteArray(R"({"accepted":true})");
        QTest::newRow("deck") << QByteArray("select_deck")
                              << QByteArray(R"({"deck_id":"light-mind"})") << 200
                              << QByteArray(R"({"deck_id":"light-mind"})");
        QTest::newRow("deck id with a path")
            << QByteArray("select_deck") << QByteArray(R"({"deck_id":"../x"})") << 400
            << QByteArray("invalid_action");
        // The nickname itself is acceptable; what is missing is a win, as a new account starts
        // with zero.
        QTest::newRow("nickname before any win")
            << QByteArray("nickname") << QByteArray(R"({"nickname":"Ada"})") << 403
            << QByteArray("nickname_not_eligible");
        // This account has no win either, yet the answer is 400 and not 403, so the nickname's
        // form is checked before the right to have one.
        QTest::newRow("blank nickname")
            << QByteArray("nickname") << QByteArray(R"({"nickname":"   "})") << 400
            << QByteArray("invalid_nickname");
        // The letters a to y make 25 characters, one more than the longest nickname accepted.
        QTest::newRow("nickname too long")
            << QByteArray("nickname") << QByteArray(R"({"nickname":"abcdefghijklmnopqrstuvwxy"})")
            << 400 << QByteArray("invalid_nickname");
        // Chapter 7 is not completed either, but the answer is invalid_action: whether the chapter
        // offers this decision is settled before progress is looked at. The next row sends the
        // same decision for chapter 6, which does offer it, and so gets as far as the progress
        // check.
        QTest::newRow("campaign choice a chapter does not offer")
            << QByteArray("campaign_choice")
            << QByteArray(R"({"chapter":7,"decision_id":"flow-plan","option_id":"spillway"})")
            << 400 << QByteArray("invalid_action");
        QTest::newRow("campaign choice before the chapter is won")
            << QByteArray("campaign_choice")
            << QByteArray(R"({"chapter":6,"decision_id":"flow-plan","option_id":"spillway"})")
            << 409 << QByteArray("chapter_not_completed");
        QTest::newRow("unknown action")
            << QByteArray("fly") << QByteArray("{}") << 400 << QByteArray("invalid_action");
        // A deck_id of the wrong JSON type is invalid_request, while a string with an unacceptable
        // value, such as "../x" above, is invalid_action.
        QTest::newRow("payload of the wrong type")
            << QByteArray("select_deck") << QByteArray(R"({"deck_id":7})") << 400
            << QByteArray("invalid_request");
    }

    void actionsApplyTheirRules()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, payload);
        QFETCH(int, status);
        QFETCH(QByteArray, expected);
        const auto [credential, account] = m_service.newAccount();
        // The id is derived from the row's tag, cut to 20 characters. "campaign choice a chapter
        // does not offer" becomes "rule-campaign-choice-a-ch" after the loop below. Tags that
        // agree in their first 20 characters would share an id, and so a counter.
        const std::string id = "rule-" + std::string(QTest::currentDataTag()).substr(0, 20);
        // Spaces must go because the service refuses ids that contain them with invalid_action,
        // which would hide the rule under test. The id is also placed in a URL path further down.
        // The cast is needed because isalnum is undefined for negative char values.
        std::string cleanId;
        for (char c : id)
            cleanId.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '-');
        const HttpResponse reply = m_service.post(
            "actions", action(cleanId, name.toStdString(), Json::parse(payload.toStdString())),
            credential);
        QCOMPARE(reply.status, status);
        if (status == 200) {
            QCOMPARE(reply.data()["reply"], Json::parse(expected.toStdString()));
        } else {
            QCOMPARE(reply.error(), expected.toStdString());
            // A refusal must leave no trace: no operation can be found under the id, and the
            // counter has no entry for it.
            QCOMPARE(m_service.get("operations/" + QByteArray::fromStdString(cleanId), credential)
                         .error(),
                     std::string("not_found"));
            QCOMPARE(appliedCount(m_service, cleanId), 0);
        }
    }

    // Nicknames appear on the public board: white space of any kind is trimmed from the ends,
    // and control characters, bidirectional controls, invisible spaces and names with nothing
    // visible are refused; joiners that emoji sequences and scripts need are kept.
    void nicknamesKeepOnlyWhatShows_data()
    {
        QTest::addColumn<QByteArray>("nickname"); // JSON text of the nickname
        // Empty can stand for "refused" without ambiguity, since even an empty JSON string would
        // be two quote characters long.
        QTest::addColumn<QByteArray>("stored");   // JSON text stored, or empty when refused
        const auto kept = [](const char *tag, const char *nickname, const char *stored) {
            QTest::newRow(tag) << QByteArray(nickname) << QByteArray(stored);
        };
        const auto refused = [](const char *tag, const char *nickname) {
            QTest::newRow(tag) << QByteArray(nickname) << QByteArray();
        };
        kept("plain", R"("Ada")", R"("Ada")");
        // Tabs and line feeds are trimmed at the ends although a tab inside a name is refused
        // below, so trimming has to come before the check for control characters.
        kept("ascii spaces and tabs at the ends", R"(" \tAda\n ")", R"("Ada")");
        kept("no-break spaces at the ends", R"("\u00a0Ada\u202f\u00a0")", R"("Ada")");
        kept("ideographic space at the ends", R"("\u3000Ada\u2003")", R"("Ada")");
        // The no-break space that is trimmed at the ends stays as it is between visible
        // characters; it is not turned into a plain space.
        kept("no-break space inside", R"("Ada\u00a0L")", R"("Ada\u00a0L")");
        kept("emoji sequence with joiners", R"("\ud83d\udc69\u200d\ud83d\udcbb Ada")",
             R"("\ud83d\udc69\u200d\ud83d\udcbb Ada")");
        kept("non-joiner in a word", R"("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645")",
             R"("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645")");
        // 26 characters are sent and 24 remain after trimming, so the length limit applies to the
        // trimmed name.
        kept("24 characters inside no-break spaces", R"("\u00a0abcdefghijklmnopqrstuvwx\u00a0")",
             R"("abcdefghijklmnopqrstuvwx")");
        // The C1 rows cover both ends of the range, U+0080 and U+009F, and U+0085, which Unicode
        // also counts as white space.
        refused("C1 control first", R"("A\u0080B")");
        refused("C1 next line", R"("A\u0085B")");
        refused("C1 control last", R"("A\u009fB")");
        refused("C0 control inside", R"("A\tB")");
        refused("delete", R"("A\u007fB")");
        refused("right-to-left override", R"("A\u202eB")");
        refused("left-to-right embedding", R"("\u202aAda")");
        refused("isolates", R"("\u2066Ada\u2069")");
        // Direction marks and the byte order mark are refused even at the ends of a name; they are
        // not white space, so trimming does not remove them.
        refused("right-to-left mark", R"("Ada\u200f")");
        refused("arabic letter mark", R"("Ada\u061c")");
        refused("zero-width space inside", R"("A\u200bB")");
        refused("zero-width space alone", R"("\u200b")");
        refused("byte order mark", R"("\ufeffAda")");
        refused("word joiner", R"("A\u2060B")");
        refused("line separator inside", R"("A\u2028B")");
        refused("no-break spaces alone", R"("\u00a0\u00a0")");
        refused("ideographic and em spaces alone", R"("\u3000\u2003")");
        // Joiners are accepted only next to something visible. In the next row the outer spaces
        // are trimmed, and what is left, two joiners around a no-break space, still shows nothing.
        refused("joiner alone", R"("\u200d")");
        refused("joiners and spaces alone", R"(" \u200c\u00a0\u200d ")");
        refused("25 characters", R"("abcdefghijklmnopqrstuvwxy")");
    }

    void nicknamesKeepOnlyWhatShows()
    {
        QFETCH(QByteArray, nickname);
        QFETCH(QByteArray, stored);
        const auto [credential, account] = m_service.newAccount();
        Json progress = Json::object();
        progress["account_id"] = account;
        // Without a win, the accepted rows would end in nickname_not_eligible. The control
        // endpoint grants one directly, so no match has to be played.
        progress["progress"] = {{"wins", 1}};
        QCOMPARE(m_service.control("POST", "progress", progress).status, 200);
        const Json payload = {{"nickname", Json::parse(nickname.toStdString())}};
        const HttpResponse reply =
            m_service.post("actions", action("nick", "nickname", payload), credential);
        // The account is read back after the action in both cases, so the stored state is checked
        // as well as the reply.
        const Json after = m_service.get("account", credential).data()["progress"];
        if (stored.isEmpty()) {
            QCOMPARE(reply.status, 400);
            QCOMPARE(reply.error(), std::string("invalid_nickname"));
            // After a refusal the key must be missing altogether, not present as null or as an
            // empty string.
            QVERIFY(!after.contains("nickname"));
        } else {
            QCOMPARE(reply.status, 200);
            const Json expected = Json::parse(stored.toStdString());
            QCOMPARE(reply.data()["reply"]["nickname"], expected);
            QCOMPARE(after["nickname"], expected);
        }
    }

    void actionIdsFollowTheCharacterRule_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<int>("status");
        // The first two rows sit on either side of the length limit: 100 characters pass and 101
        // do not.
        QTest::newRow("100 characters") << QByteArray(100, 'a') << 200;
        QTest::newRow("101 characters") << QByteArray(101, 'a') << 400;
        QTest::newRow("space") << QByteArray("a b") << 400;
        // A trailing newline gets its own row because in many regular expression dialects "$" also
        // matches just before it, so a pattern check can let it through.
        QTest::newRow("newline") << QByteArray("abc\n") << 400;
        QTest::newRow("empty") << QByteArray() << 400;
    }

    void actionIdsFollowTheCharacterRule()
    {
        QFETCH(QByteArray, id);
        QFETCH(int, status);
        const auto [credential, account] = m_service.newAccount();
        // The first row shows that this action and payload are accepted with a good id, so a 400
        // in the other rows is due to the id alone.
        const HttpResponse reply = m_service.post(
            "actions", action(id.toStdString(), "telemetry", Json::parse(R"({"name":"n"})")),
            credential);
        QCOMPARE(reply.status, status);
        if (status != 200)
            QCOMPARE(reply.error(), std::string("invalid_action"));
    }

    // Covers the two ways to page: with "after", the feed continues just past a cursor, and
    // without it, "limit" selects the newest entries. Both return them oldest first.
    void operationsFeedPagesByCursor()
    {
        const auto [credential, account] = m_service.newAccount();
        for (int i = 0; i < 5; ++i) {
            const Json body =
                action("t" + std::to_string(i), "telemetry", Json::parse(R"({"name":"n"})"));
            QCOMPARE(m_service.post("actions", body, credential).status, 200);
        }
        // Bootstrap left an "event" first; the feed is oldest first with rising decimal cursors.
        const Json all = m_service.get("operations?limit=100", credential).data();
        // The bootstrap event and t0 to t4 make six entries, well under the limit of 100, so this
        // list is complete and can serve as the reference for the pages below.
        QCOMPARE(all.size(), std::size_t(6));
        QCOMPARE(all[0]["source"], Json("event"));
        for (std::size_t i = 1; i < all.size(); ++i) {
            // Index 0 is the bootstrap event, so all[1] is t0 and all[5] is t4.
            QCOMPARE(all[i]["operation_id"], Json("t" + std::to_string(i - 1)));
            QVERIFY(all[i]["cursor"].get<std::string>().size()
                    >= all[i - 1]["cursor"].get<std::string>().size());
            // Cursors are ordered as numbers, not as text: "10" follows "9" although it sorts
            // before it. Parsing with stoull works here because this service runs without a cursor
            // offset; larger values would make it throw.
            QVERIFY(std::stoull(all[i]["cursor"].get<std::string>())
                    > std::stoull(all[i - 1]["cursor"].get<std::string>()));
        }
        // The cursor is exclusive. Asking after all[1] with a limit of 2 gives all[2] and all[3],
        // without repeating all[1].
        const QByteArray second = QByteArray::fromStdString(all[1]["cursor"].get<std::string>());
        const Json after =
            m_service.get("operations?after=" + second + "&limit=2", credential).data();
        QCOMPARE(after.size(), std::size_t(2));
        QCOMPARE(after[0], all[2]);
        QCOMPARE(after[1], all[3]);
        const Json latest = m_service.get("operations?limit=2", credential).data();
        QCOMPARE(latest.size(), std::size_t(2));
        QCOMPARE(latest[0], all[4]);
        QCOMPARE(latest[1], all[5]);
        // None of the six entries is terminal, so the filter leaves an empty array, as does a
        // cursor at the end of the feed; neither is an error.
        QCOMPARE(m_service.get("operations?terminal=true&limit=1", credential).data(),
                 Json::array());
        const QByteArray last = QByteArray::fromStdString(all[5]["cursor"].get<std::string>());
        QCOMPARE(m_service.get("operations?after=" + last + "&limit=5", credential).data(),
                 Json::array());
    }

    void cursorsAboveSixtyFourBitsKeepRising()
    {
        // The offset is a start argument, so the shared process cannot be used. The value is 2 to
        // the power of 64, one more than an unsigned 64-bit integer can hold.
        ServiceProcess service;
        QVERIFY2(
            service.start(QStringLiteral(":memory:"), {QStringLiteral("--cursor-offset"),
                                                       QStringLiteral("18446744073709551616")}),
            qPrintable(service.lastError()));
        const auto [credential, account] = service.newAccount();
        const Json operation =
            service
                .post("actions", action("big", "telemetry", Json::parse(R"({"name":"n"})")),
                      credential)
                .data();
        // The bootstrap event takes offset + 1, ending in 617, and this action takes offset + 2,
        // ending in 618. The comparison is on text because no built-in 64-bit type could hold the
        // number.
        QCOMPARE(operation["cursor"], Json("18446744073709551618"));
        QCOMPARE(
            service.get("operations?after=18446744073709551617&limit=5", credential).data().size(),
            std::size_t(1));
        // A cursor beyond anything issued is still a valid question with an empty answer, and
        // zero, below, lies before everything and returns both entries.
        QCOMPARE(service.get("operations?after=99999999999999999999999&limit=5", credential).data(),
                 Json::array());
        QCOMPARE(service.get("operations?after=0&limit=5", credential).data().size(),
                 std::size_t(2));
    }

    void accountsSurviveARestart()
    {
        // Declared before either process so that it is destroyed after them; its destructor
        // removes the database file.
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString database = directory.filePath(QStringLiteral("keld.sqlite"));
        // These outlive the inner block because the second process is questioned with what the
        // first one handed out.
        Credential credential;
        std::string account;
        Json operation;
        {
            ServiceProcess service;
            QVERIFY2(service.start(database), qPrintable(service.lastError()));
            // std::tie assigns to the variables declared above; a structured binding would create
            // new ones that end with the block.
            std::tie(credential, account) = service.newAccount();
            QCOMPARE(
                service.post("analytics/enabled", Json::parse(R"({"enabled":true})"), credential)
                    .status,
                200);
            operation =
                service
                    .post("actions",
                          action("kept", "select_deck", Json::parse(R"({"deck_id":"fire-earth"})")),
                          credential)
                    .data();
            // The first process must have ended, with exit code 0, before the second one opens the
            // same database file.
            QCOMPARE(service.stop(), 0);
        }
        ServiceProcess service;
        QVERIFY2(service.start(database), qPrintable(service.lastError()));
        const Json data = service.get("account", credential).data();
        QCOMPARE(data["account_id"], Json(account));
        QCOMPARE(data["analytics_revision"], Json("1"));
        QCOMPARE(service.get("operations/kept", credential).data(), operation);
        // A resend after the restart is still the first operation, not a second application.
        QCOMPARE(
            service
                .post("actions",
                      action("kept", "select_deck", Json::parse(R"({"deck_id":"fire-earth"})")),
                      credential)
                .data(),
            operation);
        // The counters start anew with each process, while operations are kept in the database.
        // Zero therefore means that this process answered the resend from the stored record;
        // applying it again would have given 1.
        QCOMPARE(appliedCount(service, "kept"), 0);
    }

private:
    // Started in initTestCase and shared by the tests that do not declare a local service.
    ServiceProcess m_service;
};

// Runs the tests under QCoreApplication, so no display is needed. The moc include that follows is
// required because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AccountsTest)
#include "tst_accounts.moc"
