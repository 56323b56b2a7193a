// Device transfer, bindings and deletion over the real service.
#include "tests/service/keld_test_support.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

using namespace keld_test;

namespace {

// Shortens the many request and reply bodies written as raw strings. Malformed text throws in the
// parser instead of reaching the service.
Json object(const char *text)
{
    return Json::parse(text);
}

// The target_id repeats the id of the credential that authorizes the request. The service compares
// the two and answers selection_changed if they differ, so callers pass the same candidate here
// and to post.
Json redeemBody(const std::string &code, const Credential &candidate)
{
    Json body = Json::object();
    body["code"] = code;
    body["target_id"] = candidate.id.toStdString();
    body["from"] = nullptr;
    return body;
}

// Holds just what a status query needs. Tests that go on to delete add "confirmed" themselves,
// which lets one helper serve both requests.
Json deletionBody(const std::string &account, const std::string &proof)
{
    Json body = Json::object();
    body["account_id"] = account;
    body["proof"] = proof;
    return body;
}

} // namespace

// Each test gets a service process of its own, because many of them change options or move the
// service's clock forward, and either would carry over into the next test. Within a test, an owner
// issues a code, a candidate credential presents it, and the outcome is then checked from both
// sides.
class PairingTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so even the rows of
    // one table do not see each other's options, clock or failed guesses.
    void init() { QVERIFY2(m_service.start(), qPrintable(m_service.lastError())); }

    // Runs after a failed check as well, so an early return from a test does not leave the process
    // running when init starts the next one.
    void cleanup() { m_service.stop(); }

    // The short path: whoever presents a basic code is linked at once, without the owner
    // confirming anything.
    void basicCodeMovesTheCandidateToTheAccount()
    {
        const auto [owner, account] = m_service.newAccount();
        const Json issued =
            m_service.post("auth/pair", object(R"({"flow":"basic-v1"})"), owner).data();
        QCOMPARE(issued["mode"], Json("basic"));
        // The lifetime is in seconds. Tests that need an expired code advance the clock by 601000
        // ms, one second more than this.
        QCOMPARE(issued["expires_in"], Json(600));
        const std::string code = issued["code"].get<std::string>();
        QVERIFY(QRegularExpression(QStringLiteral("^[ACDEFHJKMNPRTUVWXY34679]{6}$"))
                    .match(QString::fromStdString(code))
                    .hasMatch());

        const Credential candidate = Credential::fresh();
        const HttpResponse redeemed =
            m_service.post("auth/pair/redeem", redeemBody(code, candidate), candidate);
        QCOMPARE(redeemed.status, 200);
        Json linked = object(R"({"status":"linked","mode":"basic"})");
        linked["account_id"] = account;
        QCOMPARE(redeemed.data(), linked);
        // A resend after a lost reply is answered the same; the code is spent for anyone else.
        QCOMPARE(m_service.post("auth/pair/redeem", redeemBody(code, candidate), candidate).data(),
                 redeemed.data());
        const Credential latecomer = Credential::fresh();
        QCOMPARE(m_service.post("auth/pair/redeem", redeemBody(code, latecomer), latecomer).error(),
                 std::string("invalid_code"));

        // The candidate did not call bootstrap; redeeming the code alone made its credential valid
        // for the owner's account.
        QCOMPARE(m_service.get("account", candidate).data()["account_id"], Json(account));
        const Json status =
            m_service.get("auth/pair/status?target_id=" + candidate.id, candidate).data();
        QCOMPARE(status["status"], Json("linked"));
        QCOMPARE(status["account_id"], Json(account));

        // The list is requested by the candidate, so "current" is true for its own entry and false
        // for the owner's. The owner comes first, having been bound first.
        const Json bindings = m_service.get("auth/bindings", candidate).data();
        QCOMPARE(bindings.size(), std::size_t(2));
        QCOMPARE(bindings[0]["id"], Json(owner.id.toStdString()));
        QCOMPARE(bindings[0]["current"], Json(false));
        QCOMPARE(bindings[1]["current"], Json(true));
        QCOMPARE(bindings[1]["revoked"], Json(false));
        // Unlike server_time in the account reply, this time is text, and the closing Z marks it
        // as UTC.
        QVERIFY(bindings[1]["last_seen"].get<std::string>().back() == 'Z');
    }

    void redeemRefusalsChangeNothing_data()
    {
        // The scenario selects the preparation in the test body, while the row's tag only names it
        // in the report.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("another target") << "target" << 400 << "selection_changed";
        // Unknown, malformed and expired codes share one error, so the reply does not reveal which
        // of them applied.
        QTest::newRow("unknown code") << "unknown" << 400 << "invalid_code";
        QTest::newRow("malformed code") << "malformed" << 400 << "invalid_code";
        QTest::newRow("expired code") << "expired" << 400 << "invalid_code";
        QTest::newRow("approval code") << "approval" << 403 << "forbidden";
        QTest::newRow("device limit") << "limit" << 409 << "DEVICE_LIMIT";
        QTest::newRow("too many wrong codes") << "guessing" << 429 << "rate_limited";
        // Fresh credentials are no way around the limit: the address is limited too.
        QTest::newRow("wrong codes from fresh credentials") << "fresh" << 429 << "rate_limited";
        // However many credentials and addresses guess, the service checks only so many wrong
        // guesses a window: past them even the right code is refused for now, unchecked.
        QTest::newRow("guesses of everyone spent") << "spent" << 429 << "rate_limited";
    }

    // Each scenario spoils one thing about an otherwise valid redemption. The same request is then
    // sent at the end for all of them, and neither side's bindings may have changed.
    void redeemRefusalsChangeNothing()
    {
        QFETCH(QString, scenario);
        QFETCH(int, status);
        QFETCH(QString, code);
        const auto [owner, account] = m_service.newAccount();
        // The option has to be set before the code is issued, as it decides the mode the code gets
        // even though the request asks for basic-v1. A code that needs approval cannot be redeemed
        // directly.
        if (scenario == "approval")
            m_service.control("POST", "options", object(R"({"pair_mode":"approval"})"));
        // The owner's own binding already uses up a limit of one, so the candidate would be one
        // too many.
        if (scenario == "limit")
            m_service.control("POST", "options", object(R"({"device_limit":1})"));
        const Json issued =
            m_service.post("auth/pair", object(R"({"flow":"basic-v1"})"), owner).data();
        std::string text = issued["code"].get<std::string>();
        const Credential candidate = Credential::fresh();
        Json body = redeemBody(text, candidate);
        if (scenario == "target")
            body["target_id"] = Credential::fresh().id.toStdString();
        // The issued code is random and could happen to be "AAAAAA", in which case the guess would
        // be right; the second text covers that.
        if (scenario == "unknown")
            body["code"] = text == "AAAAAA" ? "CCCCCC" : "AAAAAA";
        if (scenario == "malformed")
            body["code"] = "abc";
        if (scenario == "expired")
            m_service.control("POST", "clock", object(R"({"advance_ms":601000})"));
        // Five wrong codes from one credential use up its allowance. Only the copy is altered, so
        // the sixth request, sent after the branches, carries the right code and is still refused.
        if (scenario == "guessing") {
            for (int i = 0; i < 5; ++i) {
                Json wrong = body;
                wrong["code"] = "AAAAAA";
                m_service.post("auth/pair/redeem", wrong, candidate);
            }
        }
        if (scenario == "fresh" || scenario == "spent") {
            // Raising the limit per address to 1000 takes it out of play, so the refusal can come
            // only from the limit for everyone, lowered here to the 20 guesses the loop makes.
            if (scenario == "spent")
                m_service.control(
                    "POST", "options",
                    object(R"({"pair_source_failure_limit":1000,"pair_guess_limit":20})"));
            for (int i = 0; i < 20; ++i) {
                const Credential guesser = Credential::fresh();
                Json wrong = redeemBody(text == "AAAAAA" ? "CCCCCC" : "AAAAAA", guesser);
                // All 20 guesses must be answered invalid_code. This shows that the limit is
                // reached by them and not before, and that the next request is the first to be
                // turned away.
                QCOMPARE(m_service.post("auth/pair/redeem", wrong, guesser).error(),
                         std::string("invalid_code"));
            }
        }
        // In the expired, guessing, fresh and spent scenarios this body is fully correct; what
        // refuses it is the clock or the earlier guesses.
        const HttpResponse reply = m_service.post("auth/pair/redeem", body, candidate);
        QCOMPARE(reply.status, status);
        QCOMPARE(QString::fromStdString(reply.error()), code);
        // The candidate was not bound to anything.
        QCOMPARE(m_service.get("account", candidate).error(), std::string("unauthorized"));
        // Seen from the owner, the account still has its single binding.
        QCOMPARE(m_service.get("auth/bindings", owner).data().size(), std::size_t(1));
    }

    // Guessing never spends a code. Wrong guesses at the rate a few addresses keep up, each
    // within its own limits, leave the owner's code working, and one issued in the middle of
    // them too. Past the guesses the service checks from everyone in a window, every attempt is
    // told to try again, the right code included, and the right code links once the window is
    // over.
    void guessingNeverSpendsALiveCode()
    {
        const auto [owner, account] = m_service.newAccount();
        // The init-capture is needed because C++17 does not allow a lambda to capture a structured
        // binding by name.
        const auto issue = [this, &owner = owner] {
            return m_service.post("auth/pair", object(R"({"flow":"basic-v1"})"), owner)
                .data()["code"]
                .get<std::string>();
        };
        std::vector<std::string> codes = {issue()};
        // Picks a text that is not among the codes issued so far. The list is captured by
        // reference, so codes added later in the test are avoided as well; an accidental hit would
        // link a guesser and upset the counts.
        const auto wrongCode = [&codes] {
            for (const char *text : {"AAAAAA", "CCCCCC", "DDDDDD"})
                if (std::find(codes.begin(), codes.end(), text) == codes.end())
                    return std::string(text);
            return std::string();
        };
        // Each address makes 20 guesses, from fresh credentials; returns the error codes seen.
        const auto guessFrom = [&](const QStringList &addresses) {
            std::map<std::string, int> answers;
            for (const QString &address : addresses) {
                // The guesses must come from chosen addresses, so they bypass m_service.post and
                // use a connection of their own, which is why the headers are written out by hand.
                // All 20 requests for an address share it, each reply being read before the next
                // request goes out.
                HttpConnection connection(m_service.port(), address);
                for (int i = 0; i < 20; ++i) {
                    // A new credential for each guess keeps the limit per credential out of the
                    // picture and leaves the address and overall limits.
                    const Credential guesser = Credential::fresh();
                    connection.sendRequest(
                        "POST", m_service.apiPath("auth/pair/redeem"),
                        QByteArray::fromStdString(redeemBody(wrongCode(), guesser).dump()),
                        {{"Content-Type", "application/json"},
                         {"X-Keld-Version", "1"},
                         {"Authorization", guesser.authorization()}});
                    ++answers[connection.readResponse().error()];
                }
            }
            return answers;
        };
        // Each attempt uses a new device, so a refused one cannot count against the credential of
        // the next.
        const auto redeemWithNewDevice = [this](const std::string &code) {
            const Credential device = Credential::fresh();
            return m_service.post("auth/pair/redeem", redeemBody(code, device), device);
        };
        QStringList few;
        for (int i = 2; i <= 6; ++i)
            few << QStringLiteral("127.0.0.%1").arg(i);
        for (int minute = 0; minute < 3; ++minute) {
            const std::map<std::string, int> answers = guessFrom(few);
            // A single entry in the map means that all 100 guesses got the same answer, so no
            // limit was hit during the round.
            QCOMPARE(answers.size(), std::size_t(1));
            QCOMPARE(answers.begin()->first, std::string("invalid_code"));
            // The second code is issued after the first round, so it has to withstand the two
            // rounds that follow.
            if (minute == 0)
                codes.push_back(issue());
            // 61 seconds are enough to begin a new window of guesses. Three such steps come to 183
            // seconds, well within the 600 a code lives, so the first code is still valid after
            // the loop.
            QCOMPARE(m_service.control("POST", "clock", object(R"({"advance_ms":61000})")).status,
                     200);
        }
        // After 300 wrong guesses in all, both codes must still link a device to the owner's
        // account.
        for (const std::string &code : codes) {
            const HttpResponse linked = redeemWithNewDevice(code);
            QCOMPARE(linked.status, 200);
            QCOMPARE(linked.data()["account_id"], Json(account));
        }

        // Twelve addresses make more wrong guesses than the service checks in a window.
        codes.push_back(issue());
        QStringList many;
        for (int i = 10; i < 22; ++i)
            many << QStringLiteral("127.0.0.%1").arg(i);
        const std::map<std::string, int> answers = guessFrom(many);
        // The service checks 200 of the 240 guesses and turns the other 40 away. at() throws if an
        // answer did not occur, so a missing kind is not read as zero.
        QCOMPARE(answers.at("invalid_code"), 200);
        QCOMPARE(answers.at("rate_limited"), 40);
        // This is the right code, refused without being checked. Once the clock has moved on, the
        // same code links another new device, so the refusal did not use it up.
        const HttpResponse later = redeemWithNewDevice(codes.back());
        QCOMPARE(later.status, 429);
        QCOMPARE(later.error(), std::string("rate_limited"));
        QCOMPARE(m_service.control("POST", "clock", object(R"({"advance_ms":61000})")).status, 200);
        const HttpResponse linked = redeemWithNewDevice(codes.back());
        QCOMPARE(linked.status, 200);
        QCOMPARE(linked.data()["account_id"], Json(account));
    }

    // In this mode a code only lets a candidate ask. The request puts it in the owner's pending
    // list, and it is linked once the owner approves.
    void approvalCodeWaitsForTheOwner()
    {
        // Set before the code is issued, since the mode is fixed at that moment.
        m_service.control("POST", "options", object(R"({"pair_mode":"approval"})"));
        const auto [owner, account] = m_service.newAccount();
        const Json issued =
            m_service.post("auth/pair", object(R"({"flow":"basic-v1"})"), owner).data();
        QCOMPARE(issued["mode"], Json("approval"));
        const Credential candidate = Credential::fresh();
        Json request = Json::object();
        request["code"] = issued["code"];
        const Json requested = m_service.post("auth/pair/request", request, candidate).data();
        const std::string phrase = requested["phrase"].get<std::string>();
        QVERIFY(!phrase.empty());
        // Here target_id is left out of the query, and the service answers for the credential that
        // asks.
        QCOMPARE(m_service.get("auth/pair/status", candidate).data()["status"], Json("pending"));

        const Json pending = m_service.get("auth/pair/pending", owner).data();
        QCOMPARE(pending.size(), std::size_t(1));
        QCOMPARE(pending[0]["id"], issued["id"]);
        // Both sides are given the same phrase, so the owner can compare it with the one on the
        // new device before approving.
        QCOMPARE(pending[0]["phrase"], Json(phrase));
        Json approve = Json::object();
        // Approval names the id returned when the code was issued, not the code itself.
        approve["id"] = issued["id"];
        QCOMPARE(m_service.post("auth/pair/approve", approve, owner).status, 200);
        const Json status = m_service.get("auth/pair/status", candidate).data();
        QCOMPARE(status["status"], Json("linked"));
        QCOMPARE(status["account_id"], Json(account));
        QCOMPARE(status["phrase"], Json(phrase));
        // Approving is not repeatable in the way that redeeming is: once the candidate is linked,
        // there is no one left to approve and the resend is an error.
        QCOMPARE(m_service.post("auth/pair/approve", approve, owner).error(),
                 std::string("CANDIDATE_UNAVAILABLE"));
    }

    // Follows candidates to each end other than being linked. The status stays readable with the
    // candidate's own credential afterwards, so a waiting device can learn why it was not
    // accepted.
    void candidateOutcomes()
    {
        m_service.control("POST", "options", object(R"({"pair_mode":"approval"})"));
        const auto [owner, account] = m_service.newAccount();
        // Issues a new code for each candidate and returns the issued record, because the owner
        // needs its id to cancel. The owner is captured by an init-capture, as a structured
        // binding.
        const auto requestWith = [this, &owner = owner](const Credential &candidate) {
            const Json issued = m_service.post("auth/pair", object("{}"), owner).data();
            Json request = Json::object();
            request["code"] = issued["code"];
            m_service.post("auth/pair/request", request, candidate);
            return issued;
        };
        // Cancelled by the owner.
        const Credential cancelled = Credential::fresh();
        Json cancel = Json::object();
        cancel["id"] = requestWith(cancelled)["id"];
        QCOMPARE(m_service.post("auth/pair/cancel", cancel, owner).status, 200);
        QCOMPARE(m_service.get("auth/pair/status", cancelled).data()["status"], Json("cancelled"));
        // Expired while waiting.
        const Credential expired = Credential::fresh();
        requestWith(expired);
        m_service.control("POST", "clock", object(R"({"advance_ms":601000})"));
        QCOMPARE(m_service.get("auth/pair/status", expired).data()["status"], Json("expired"));
        // Empty for two reasons: the first candidate was cancelled and the second has expired.
        // Neither may stay on offer for approval.
        QCOMPARE(m_service.get("auth/pair/pending", owner).data(), Json::array());
        // Abandoned by the candidate: retired, and a linked one cannot be abandoned.
        const Credential abandoned = Credential::fresh();
        // The code is issued after the clock was moved, so its lifetime counts from the new time
        // and it is still alive when the candidate gives up.
        requestWith(abandoned);
        Json target = Json::object();
        target["target_id"] = abandoned.id.toStdString();
        QCOMPARE(m_service.post("auth/pair/abandon", target, abandoned).data()["status"],
                 Json("retired"));
        QCOMPARE(m_service.get("auth/pair/status", abandoned).data()["status"], Json("retired"));
        // A credential the service never saw.
        QCOMPARE(m_service.get("auth/pair/status", Credential::fresh()).error(),
                 std::string("unauthorized"));
        // The credential is known, but the query names another id, so the answer is
        // selection_changed and not unauthorized.
        QCOMPARE(
            m_service.get("auth/pair/status?target_id=" + QByteArray(32, 'a'), abandoned).error(),
            std::string("selection_changed"));
    }

    // With one binding left, revoking it would lock everyone out of the account, so the service
    // demands an explicit confirmation. With two, the same flag at false is no obstacle.
    void revokingTheLastDeviceNeedsConfirmation()
    {
        const auto [owner, account] = m_service.newAccount();
        Json body = Json::object();
        body["id"] = owner.id.toStdString();
        body["confirmed_last"] = false;
        QCOMPARE(m_service.post("auth/revoke", body, owner).error(),
                 std::string("last_device_confirmation_required"));
        // The refused request must not have revoked anything; the owner's credential still works.
        QCOMPARE(m_service.get("account", owner).status, 200);

        const Json issued =
            m_service.post("auth/pair", object(R"({"flow":"basic-v1"})"), owner).data();
        const Credential second = Credential::fresh();
        m_service.post("auth/pair/redeem", redeemBody(issued["code"].get<std::string>(), second),
                       second);
        // The body is reused with confirmed_last still false. It passes now because the owner's
        // binding remains after the second device is gone.
        body["id"] = second.id.toStdString();
        QCOMPARE(m_service.post("auth/revoke", body, owner).status, 200);
        QCOMPARE(m_service.get("account", second).error(), std::string("unauthorized"));
        // A revoked binding stays in the list with a flag, in its old place, although its
        // credential is no longer accepted.
        QCOMPARE(m_service.get("auth/bindings", owner).data()[1]["revoked"], Json(true));
        // An id of the usual 32 characters that belongs to no binding.
        body["id"] = QByteArray(32, 'e').toStdString();
        QCOMPARE(m_service.post("auth/revoke", body, owner).error(), std::string("not_found"));
    }

    // The proof, chosen by the client, identifies one deletion. Whoever holds it can resend the
    // request or ask for its outcome, even after the credential has lost its access.
    void deletionIsOncePerProof()
    {
        const auto [owner, account] = m_service.newAccount();
        const std::string proof(64, 'b');
        // While the binding is alive, an unused proof is reported as unknown. The same kind of
        // question gets unauthorized once the binding has been removed, further down.
        QCOMPARE(m_service.post("auth/delete/status", deletionBody(account, proof), owner).data(),
                 object(R"({"status":"unknown"})"));
        Json request = deletionBody(account, proof);
        // The unconfirmed request must not consume the proof: the confirmed one that follows uses
        // the same proof and succeeds.
        request["confirmed"] = false;
        QCOMPARE(m_service.post("auth/delete", request, owner).error(),
                 std::string("confirmation_required"));
        request["confirmed"] = true;
        const HttpResponse deleted = m_service.post("auth/delete", request, owner);
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.data()["status"], Json("deleted"));
        QCOMPARE(deleted.data()["removed_bindings"], Json::array({owner.id.toStdString()}));

        // The removed binding still learns the outcome of its own deletion, and nothing else.
        QCOMPARE(m_service.post("auth/delete/status", deletionBody(account, proof), owner).data(),
                 deleted.data());
        // Resending the deletion gives the stored result, including the list of removed bindings,
        // although the account is already gone.
        QCOMPARE(m_service.post("auth/delete", request, owner).data(), deleted.data());
        QCOMPARE(
            m_service.post("auth/delete/status", deletionBody(account, std::string(64, 'c')), owner)
                .error(),
            std::string("unauthorized"));
        QCOMPARE(m_service.get("account", owner).error(), std::string("unauthorized"));
        // Bootstrap creates an account for a credential it has not seen, but not for one whose
        // account was deleted, so the old credential cannot quietly start over.
        QCOMPARE(m_service.post("auth/bootstrap", Json::object(), owner).error(),
                 std::string("unauthorized"));
    }

    // With a delay configured, the deletion is accepted at once but finished later, and the owner
    // follows it by asking with the same proof.
    void deletionReportsPendingUntilItsTime()
    {
        m_service.control("POST", "options", object(R"({"deletion_pending":30})"));
        const auto [owner, account] = m_service.newAccount();
        Json request = deletionBody(account, std::string(64, 'd'));
        request["confirmed"] = true;
        // The whole reply is compared, so a pending deletion does not list any removed bindings
        // yet.
        QCOMPARE(m_service.post("auth/delete", request, owner).data(),
                 object(R"({"status":"pending"})"));
        // 31 seconds carry the clock just past the configured 30. No further delete request is
        // sent; the status query alone reports the end.
        m_service.control("POST", "clock", object(R"({"advance_ms":31000})"));
        QCOMPARE(
            m_service.post("auth/delete/status", deletionBody(account, std::string(64, 'd')), owner)
                .data()["status"],
            Json("deleted"));
    }

    // A device that is waiting to be linked elsewhere can delete its old account and give up the
    // transfer in one request. The candidate's secret has to be supplied too, so knowing its id is
    // not enough.
    void deletionWithTransferChecksTheCandidate()
    {
        const auto [owner, account] = m_service.newAccount();
        // A candidate that requested an approval code on another account.
        const auto [other, otherAccount] = m_service.newAccount();
        m_service.control("POST", "options", object(R"({"pair_mode":"approval"})"));
        // The code comes from the other account, so the candidate has no tie to the account that
        // is about to be deleted.
        const Json issued = m_service.post("auth/pair", object("{}"), other).data();
        const Credential candidate = Credential::fresh();
        Json pairRequest = Json::object();
        pairRequest["code"] = issued["code"];
        QCOMPARE(m_service.post("auth/pair/request", pairRequest, candidate).status, 200);

        Json request = deletionBody(account, std::string(64, 'e'));
        request["abandon_candidate_id"] = candidate.id.toStdString();
        request["confirmed"] = true;
        // The first attempt carries a secret that is not the candidate's own.
        request["abandon_candidate_secret"] = std::string(64, '0');
        QCOMPARE(m_service.post("auth/delete/with-transfer", request, owner).error(),
                 std::string("unauthorized"));
        // The request stands or falls as a whole: with the candidate's part refused, the owner's
        // account is untouched.
        QCOMPARE(m_service.get("account", owner).status, 200);

        request["abandon_candidate_secret"] = candidate.secret.toStdString();
        const Json deleted = m_service.post("auth/delete/with-transfer", request, owner).data();
        // The candidate's id is listed before the owner's, and the comparison depends on that
        // order.
        QCOMPARE(deleted["removed_bindings"],
                 Json::array({candidate.id.toStdString(), owner.id.toStdString()}));
        QCOMPARE(m_service.get("auth/pair/status", candidate).data()["status"], Json("retired"));
    }

    // Once a candidate is linked, there is no pending transfer left to abandon, so the combined
    // deletion is refused and both accounts are kept.
    void deletionWithALinkedCandidateIsRefused()
    {
        const auto [owner, account] = m_service.newAccount();
        const auto [other, otherAccount] = m_service.newAccount();
        const Json issued =
            m_service.post("auth/pair", object(R"({"flow":"basic-v1"})"), other).data();
        const Credential candidate = Credential::fresh();
        // Redeeming a basic code links the candidate to the other account at once, which is the
        // state this test needs.
        m_service.post("auth/pair/redeem", redeemBody(issued["code"].get<std::string>(), candidate),
                       candidate);
        Json request = deletionBody(account, std::string(64, 'f'));
        request["abandon_candidate_id"] = candidate.id.toStdString();
        request["confirmed"] = true;
        request["abandon_candidate_secret"] = candidate.secret.toStdString();
        QCOMPARE(m_service.post("auth/delete/with-transfer", request, owner).error(),
                 std::string("transfer_completed"));
        // The secret was right this time, yet the owner's account must survive, because the
        // refusal covers the deletion too.
        QCOMPARE(m_service.get("account", owner).status, 200);
        Json abandon = Json::object();
        abandon["target_id"] = candidate.id.toStdString();
        // Abandoning on its own meets the same rule and gives the same error as the combined
        // request.
        QCOMPARE(m_service.post("auth/pair/abandon", abandon, candidate).error(),
                 std::string("transfer_completed"));
    }

private:
    // One object for the whole run, started and stopped around each test, so accounts, credentials
    // and codes from one test mean nothing in the next.
    ServiceProcess m_service;
};

QTEST_GUILESS_MAIN(PairingTest)
#include "tst_pairing.moc"
