/*
 * Checks how a device moves from its own account to another one by redeeming a code at a fake
 * service. prepareTransfer puts a candidate credential into the vault and the client.
 * redeemBasicTransfer journals a "selection" entry, redeems the code and makes the candidate the
 * active credential, with the old one kept as previous. If that is cut short, the entry stays
 * behind, and recoverBasicTransfer or the next bootstrap uses it to complete the move or give the
 * candidate up. The tests therefore look at the vault, the client and the service's request counts
 * together.
 */
#include "service-client/transfer.h"

#include "tests/client/identity_fixture.h"

#include <QTest>

using namespace keld_client;
using namespace vorn_test;

namespace {

// The fake service takes these keys, method and path, both to inject failures and to report what
// it received.
const QString redeemRoute = QStringLiteral("POST auth/pair/redeem");
const QString statusRoute = QStringLiteral("GET auth/pair/status");
const QString abandonRoute = QStringLiteral("POST auth/pair/abandon");
// The form in which the code reaches the service; one test types it in lower case with a dash to
// show that it is normalised.
const QString code = QStringLiteral("ACD347");

Json statusObject(const char *status)
{
    Json object = Json::object();
    object["status"] = status;
    return object;
}

// A device signed in on its own account, and an owner account whose basic code it may redeem.
struct Transfer
{
    // Declared before the device, which is built from it, and so destroyed after it.
    FakeKeldService keld;
    Device device{keld};
    QString sourceAccount;
    QString ownerAccount;

    // Has to finish before anything else is used. The device must be signed in before its account
    // can be read, and the candidate slot is filled only by the last step.
    QCoro::Task<> setUp()
    {
        co_await device.bootstrap();
        sourceAccount = device.client->account()->accountId();
        ownerAccount = keld.newAccount();
        keld.redeemCode = code;
        keld.redeemAccount = ownerAccount;
        co_await KeldIdentity::prepareTransfer(device.client, device.vault);
    }

    // Sets how the journalled candidate stands at the service, named by what abandoning it
    // answers: "unauthorized" (never heard of, the redeem never arrived), "retired" (known, not
    // linked), "transfer_completed" (linked, though the status query could not tell: it is lost
    // once) or "maintenance" (the service cannot be asked).
    QCoro::Task<> standCandidate(QString abandonAnswer)
    {
        // Needs a candidate in the vault, so it runs after setUp. There is no branch for
        // "unauthorized", because preparing a transfer does not make the candidate known to the
        // fake.
        const auto candidate = co_await device.slot(QStringLiteral("candidate"));
        if (abandonAnswer == QLatin1String("retired")) {
            keld.bind(candidate->id(), candidate->secret(), QString(), QStringLiteral("candidate"));
        } else if (abandonAnswer == QLatin1String("transfer_completed")) {
            // The link to the owner's account is real; only the one status query fails, so the
            // client has to learn of it from the answer to its abandon request.
            keld.bind(candidate->id(), candidate->secret(), ownerAccount);
            keld.fail(statusRoute, 401, QStringLiteral("unauthorized"));
        } else if (abandonAnswer == QLatin1String("maintenance")) {
            keld.fail(abandonRoute, 503, abandonAnswer);
        }
    }

    // Journals a basic selection without redeeming (a crash right after journalling).
    QCoro::Task<Json> journalSelection()
    {
        // The entry is written straight into the vault and the redeem route is not called, so the
        // client finds the journal while the service knows of no transfer. Both slots have to be
        // filled, as the entry names the active credential as "from" and the candidate as "to".
        const auto active = co_await device.slot(QStringLiteral("active"));
        const auto candidate = co_await device.slot(QStringLiteral("candidate"));
        Json selection = Json::object();
        selection["id"] = toStd(randomId());
        selection["kind"] = "basic";
        selection["from"] = toStd(active->id());
        selection["to"] = toStd(candidate->id());
        co_await device.vault->writeEntry(QStringLiteral("selection"), selection);
        // Returned so that a test can check later that the entry was left exactly as written.
        co_return selection;
    }
};

// The code redeemed once more from the source account, with a fresh candidate where the old one
// was given up: the device moves to the owner's account.
QCoro::Task<> redeemAgain(Transfer *t)
{
    // Only the address of the Transfer is kept in this coroutine, so the caller has to keep the
    // object alive until it ends; both callers await it on the spot.
    const std::shared_ptr<KeldClient> client = t->device.client;
    CO_COMPARE(client->account()->accountId(), t->sourceAccount);
    // Must come before the redeem, which needs a usable candidate. It would fail with
    // "pending_identity" if a selection were still journalled.
    co_await KeldIdentity::prepareTransfer(client, t->device.vault);
    co_await KeldIdentity::redeemBasicTransfer(client, code);
    CO_COMPARE(client->account()->accountId(), t->ownerAccount);
    // The entry is gone once the move is complete; one left behind would be taken up again at the
    // next start.
    const std::optional<Json> selection = co_await t->device.entry(QStringLiteral("selection"));
    CO_VERIFY(!selection.has_value());
}

} // namespace

// Moving an account between devices: the candidate credential, the basic transfer with its
// rejections and recovery, its resumption at start, and the approval-mode activation.
class TestTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidateIsKeptUntilItsAttemptEnds_data();
    void candidateIsKeptUntilItsAttemptEnds();
    void basicTransferSwitchesAndSwitchesBack() { CO_RUN(doBasicTransfer()); }
    void wrongCodeLeavesTheDeviceOnItsAccount() { CO_RUN(doWrongCode()); }
    void lostRedeemReplyIsRecovered() { CO_RUN(doLostRedeem()); }
    void recoveryWithNothingJournalledChangesNothing() { CO_RUN(doNothingToRecover()); }
    void deviceThatMovedOnRefusesToFinish() { CO_RUN(doSelectionChanged()); }
    void pendingTransferAtStart_data();
    void pendingTransferAtStart();
    void recoveryGivesUpAnUnlinkedCandidate_data();
    void recoveryGivesUpAnUnlinkedCandidate();
    void pairingCallsCheckTheirInputFirst() { CO_RUN(doPairingInput()); }

private:
    // The texts are taken by value because a coroutine may suspend, and a reference could outlive
    // the caller's string.
    QCoro::Task<> doCandidate(QString answer, bool kept);
    QCoro::Task<> doBasicTransfer();
    QCoro::Task<> doWrongCode();
    QCoro::Task<> doLostRedeem();
    QCoro::Task<> doNothingToRecover();
    QCoro::Task<> doSelectionChanged();
    QCoro::Task<> doPendingAtStart(QString abandonAnswer, bool sourceWorks, QString outcome,
                                   bool kept);
    QCoro::Task<> doRecoveryGivesUpUnlinked(QString abandonAnswer, QString outcome, bool kept);
    QCoro::Task<> doPairingInput();
};

// A candidate is kept while its attempt may still succeed and replaced once the attempt is known
// to be over. Being unknown to the service, or having no code yet, does not end an attempt.
void TestTransfer::candidateIsKeptUntilItsAttemptEnds_data()
{
    QTest::addColumn<QString>("answer"); // the candidate's pair status, or a failure code
    QTest::addColumn<bool>("kept");
    QTest::newRow("pending") << "pending" << true;
    QTest::newRow("unknown to the service") << "unauthorized" << true;
    QTest::newRow("no code yet") << "invalid_code" << true;
    QTest::newRow("expired") << "expired" << false;
    QTest::newRow("cancelled") << "cancelled" << false;
    QTest::newRow("retired") << "retired" << false;
    // This row and the next are not answers of the service but situations that doCandidate sets up
    // on the device.
    QTest::newRow("new attempt") << "new" << false;
    QTest::newRow("already in use") << "in use" << false;
}

void TestTransfer::candidateIsKeptUntilItsAttemptEnds()
{
    QFETCH(QString, answer);
    QFETCH(bool, kept);
    CO_RUN(doCandidate(answer, kept));
}

// Prepares a transfer twice and compares the ids. The same id after the second call means that the
// candidate was kept, another id that it was replaced.
QCoro::Task<> TestTransfer::doCandidate(QString answer, bool kept)
{
    Transfer t;
    co_await t.setUp();
    const auto first = co_await t.device.slot(QStringLiteral("candidate"));
    CO_VERIFY(first.has_value());
    CO_COMPARE(t.device.client->candidate()->id(), first->id());

    auto attempt = KeldIdentity::TransferAttempt::Continue;
    if (answer == QLatin1String("new")) {
        attempt = KeldIdentity::TransferAttempt::New;
    } else if (answer == QLatin1String("in use")) {
        // A transfer that completed: the candidate became the active credential.
        co_await t.device.vault->activate(*first);
        // The vault and the client each hold the credential, so both have to be moved for the
        // device to count as switched.
        t.device.client->setCredential(first);
    } else if (answer == QLatin1String("unauthorized")) {
        // The fake does not know the candidate yet.
    } else if (answer == QLatin1String("invalid_code")) {
        // The service knows the candidate but has no pair status for it, unlike the next branch,
        // which adds one.
        t.keld.bind(first->id(), first->secret(), QString(), QStringLiteral("candidate"));
    } else {
        t.keld.bind(first->id(), first->secret(), QString(), QStringLiteral("candidate"));
        t.keld.pairStatus.insert(first->id(), statusObject(answer.toLatin1().constData()));
    }
    // Preparing the first candidate may already have queried the status, so only the difference is
    // checked at the end.
    const int queries = t.keld.count(statusRoute);
    co_await KeldIdentity::prepareTransfer(t.device.client, t.device.vault, attempt);
    const auto second = co_await t.device.slot(QStringLiteral("candidate"));
    CO_COMPARE(second->id() == first->id(), kept);
    // The client must use the very candidate the vault holds; otherwise a restart would continue
    // with another one.
    CO_COMPARE(t.device.client->candidate()->id(), second->id());
    CO_VERIFY(!t.device.client->transferPreparing());
    // The service is asked only about a candidate that may still be in play.
    const bool asked = answer != QLatin1String("new") && answer != QLatin1String("in use");
    CO_COMPARE(t.keld.count(statusRoute) - queries, asked ? 1 : 0);
}

// Follows a transfer that succeeds and then goes back. The slots are read beforehand, because the
// redeem changes what they hold.
QCoro::Task<> TestTransfer::doBasicTransfer()
{
    Transfer t;
    co_await t.setUp();
    const auto source = co_await t.device.slot(QStringLiteral("active"));
    const auto candidate = co_await t.device.slot(QStringLiteral("candidate"));

    const Json status =
        co_await KeldIdentity::redeemBasicTransfer(t.device.client, QStringLiteral("acd-347"));
    CO_COMPARE(QString::fromStdString(status["account_id"]), t.ownerAccount);
    CO_COMPARE(t.device.client->account()->accountId(), t.ownerAccount);
    CO_COMPARE(t.device.client->status(), KeldAccountStatus::Ready);
    const Json redeem = t.keld.bodies(redeemRoute).first();
    CO_COMPARE(QString::fromStdString(redeem["code"]), code);
    CO_COMPARE(QString::fromStdString(redeem["target_id"]), candidate->id());
    CO_COMPARE(QString::fromStdString(redeem["from"]), source->id());
    // The request is signed by the candidate, the credential to be linked, and names the source
    // credential only in its body.
    CO_COMPARE(t.keld.signers(redeemRoute).first(), candidate->id());
    CO_COMPARE((co_await t.device.slot(QStringLiteral("active")))->id(), candidate->id());
    // The old credential moves to the previous slot instead of being dropped, which is what
    // switchPrevious relies on below.
    CO_COMPARE((co_await t.device.slot(QStringLiteral("previous")))->id(), source->id());
    CO_VERIFY(!(co_await t.device.entry(QStringLiteral("selection"))).has_value());
    const auto identity = co_await t.device.entry(QStringLiteral("identity"));
    // The identity entry still carries a selection id although the selection entry itself is gone.
    CO_VERIFY(identity->contains("selection_id"));

    co_await KeldIdentity::switchPrevious(t.device.client, t.device.vault);
    CO_COMPARE(t.device.client->account()->accountId(), t.sourceAccount);
}

// This code is well formed, so it goes to the service and is refused there. A clear refusal
// settles the attempt: the journal entry is removed and the device is ready on its own account,
// unlike after a lost reply.
QCoro::Task<> TestTransfer::doWrongCode()
{
    Transfer t;
    co_await t.setUp();
    const Failure failure = co_await failureOf(
        KeldIdentity::redeemBasicTransfer(t.device.client, QStringLiteral("CDE479")));
    CO_COMPARE(codeOf(failure), QStringLiteral("invalid_code"));
    CO_COMPARE(statusOf(failure), 400);
    CO_VERIFY(!t.device.client->identityLocked());
    CO_COMPARE(t.device.client->status(), KeldAccountStatus::Ready);
    CO_COMPARE(t.device.client->account()->accountId(), t.sourceAccount);
    CO_VERIFY(!(co_await t.device.entry(QStringLiteral("selection"))).has_value());

    // A code that cannot be one is refused before anything happens.
    const quint64 generation = t.device.client->identityGeneration();
    const Failure format = co_await failureOf(
        KeldIdentity::redeemBasicTransfer(t.device.client, QStringLiteral("BBBBBB")));
    // The failure is no KeldException, the kind that carries a service code, because the text was
    // refused before any request. The unchanged generation shows that no identity change was
    // begun.
    CO_VERIFY(format && !keldException(format.error));
    CO_COMPARE(t.device.client->identityGeneration(), generation);
}

QCoro::Task<> TestTransfer::doLostRedeem()
{
    Transfer t;
    co_await t.setUp();
    // The redeem takes effect at the service and only its reply is replaced by a 502, as the
    // linked status found later shows.
    t.keld.addFault(redeemRoute,
                    FakeKeldService::Fault{502, QStringLiteral("bad_gateway"), true, false});
    const Failure failure =
        co_await failureOf(KeldIdentity::redeemBasicTransfer(t.device.client, code));
    CO_COMPARE(statusOf(failure), 502);
    // After a lost reply the device cannot tell which account it belongs to, so the client names
    // none until the transfer is recovered.
    CO_VERIFY(!t.device.client->account().has_value());
    CO_COMPARE(t.device.client->status(), KeldAccountStatus::IdentityPending);
    CO_VERIFY((co_await t.device.entry(QStringLiteral("selection"))).has_value());

    const Json status = co_await KeldIdentity::recoverBasicTransfer(t.device.client);
    CO_COMPARE(QString::fromStdString(status["status"]), QStringLiteral("linked"));
    CO_COMPARE(t.device.client->account()->accountId(), t.ownerAccount);
    CO_VERIFY(!(co_await t.device.entry(QStringLiteral("selection"))).has_value());
    // Recovery asks how the transfer stands and does not send the code a second time; the one
    // redeem is the original.
    CO_COMPARE(t.keld.count(redeemRoute), 1);
}

QCoro::Task<> TestTransfer::doNothingToRecover()
{
    Transfer t;
    co_await t.setUp();
    const quint64 generation = t.device.client->identityGeneration();
    const Failure failure = co_await failureOf(KeldIdentity::recoverBasicTransfer(t.device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("missing_transfer"));
    // With no journal entry, recovery stops before it begins an identity change, so the device
    // stays ready and its generation is unchanged.
    CO_COMPARE(t.device.client->identityGeneration(), generation);
    CO_COMPARE(t.device.client->status(), KeldAccountStatus::Ready);

    // A pending basic transfer blocks a new candidate.
    co_await t.journalSelection();
    // A new candidate would replace the credential that the journalled selection points to, and
    // that transfer could no longer be completed.
    const Failure blocked =
        co_await failureOf(KeldIdentity::prepareTransfer(t.device.client, t.device.vault));
    CO_COMPARE(codeOf(blocked), QStringLiteral("pending_identity"));
    // The flag has to be reset on failure too, not only when preparing succeeds.
    CO_VERIFY(!t.device.client->transferPreparing());
}

QCoro::Task<> TestTransfer::doSelectionChanged()
{
    Transfer t;
    co_await t.setUp();
    const Json selection = co_await t.journalSelection();
    const auto candidate = co_await t.device.slot(QStringLiteral("candidate"));
    // The candidate is linked, so recovery could complete the move if the device had stayed on its
    // old credential.
    t.keld.bind(candidate->id(), candidate->secret(), t.ownerAccount);
    // The device signed in with a third binding meanwhile.
    const KeldCredential third = t.device.knownCredential(t.sourceAccount);
    co_await t.device.vault->activate(third, t.sourceAccount);
    const Failure failure = co_await failureOf(KeldIdentity::recoverBasicTransfer(t.device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("selection_changed"));
    // The refusal leaves the journal exactly as it was, compared member by member.
    CO_VERIFY((co_await t.device.entry(QStringLiteral("selection"))) == selection);
}

void TestTransfer::pendingTransferAtStart_data()
{
    QTest::addColumn<QString>("abandonAnswer"); // how the candidate stands at the service
    QTest::addColumn<bool>("sourceWorks");
    QTest::addColumn<QString>("outcome"); // "source", "new guest", "transferred"
    QTest::addColumn<bool>("kept");       // the selection is still journalled afterwards
    // A selection journalled before the redeem reached the service is not linked: with or without
    // a source account, the candidate is given up so the code can be redeemed again.
    QTest::newRow("source works: candidate unknown") << "unauthorized" << true << "source" << false;
    QTest::newRow("source works: abandoned") << "retired" << true << "source" << false;
    QTest::newRow("source works: completed after all")
        << "transfer_completed" << true << "transferred" << false;
    // The only row that keeps the journal: while the service cannot say how the candidate stands,
    // giving it up could throw away a completed transfer.
    QTest::newRow("source works: service unavailable, kept for later")
        << "maintenance" << true << "source" << true;
    QTest::newRow("source gone: abandoned") << "retired" << false << "new guest" << false;
    QTest::newRow("source gone: completed after all")
        << "transfer_completed" << false << "transferred" << false;
    QTest::newRow("source gone: candidate unknown")
        << "unauthorized" << false << "new guest" << false;
}

void TestTransfer::pendingTransferAtStart()
{
    QFETCH(QString, abandonAnswer);
    QFETCH(bool, sourceWorks);
    QFETCH(QString, outcome);
    QFETCH(bool, kept);
    CO_RUN(doPendingAtStart(abandonAnswer, sourceWorks, outcome, kept));
}

// Restarts a device that has an open journal entry and checks which account it comes up with.
// Bootstrap has to succeed in each row, even when the abandon request fails.
QCoro::Task<> TestTransfer::doPendingAtStart(QString abandonAnswer, bool sourceWorks,
                                             QString outcome, bool kept)
{
    Transfer t;
    co_await t.setUp();
    co_await t.journalSelection();
    const auto source = co_await t.device.slot(QStringLiteral("active"));
    if (!sourceWorks) {
        // Makes the source credential useless at the service, so the device cannot simply fall
        // back on its old account.
        t.keld.bindings[source->id()].status = QStringLiteral("retired");
    }
    co_await t.standCandidate(abandonAnswer);

    t.device.restart();
    // Allows a new guest account, the remaining way to start when the source is gone and the
    // candidate is not linked.
    const Failure failure = co_await failureOf(t.device.bootstrap(KeldIdentity::Guest::New));
    CO_VERIFY2(!failure, qPrintable(codeOf(failure)));
    CO_COMPARE((co_await t.device.entry(QStringLiteral("selection"))).has_value(), kept);
    // One abandon request per start, with no repeat even when the service answers with a 503.
    CO_COMPARE(t.keld.count(abandonRoute), 1);
    const QString accountId = t.device.client->account()->accountId();
    if (outcome == QLatin1String("source")) {
        CO_COMPARE(accountId, t.sourceAccount);
    } else if (outcome == QLatin1String("transferred")) {
        CO_COMPARE(accountId, t.ownerAccount);
    } else {
        // A new guest has an account of its own, so it must match neither of the two known ones.
        CO_VERIFY(accountId != t.sourceAccount && accountId != t.ownerAccount);
    }
    // Redeeming again makes sense only when the device is back on its source account and the
    // journal is clear; a kept entry would block the new candidate.
    if (outcome == QLatin1String("source") && !kept) {
        co_await redeemAgain(&t);
    }
}

// The same candidate states as at start, but met by a direct call to recovery. Here giving the
// candidate up is reported to the caller as "transfer_retired", whereas a start carries on without
// a failure.
void TestTransfer::recoveryGivesUpAnUnlinkedCandidate_data()
{
    QTest::addColumn<QString>("abandonAnswer"); // as in Transfer::standCandidate
    QTest::addColumn<QString>("outcome");       // the failure raised, "" when it completes
    QTest::addColumn<bool>("kept");
    QTest::newRow("candidate unknown") << "unauthorized"
                                       << "transfer_retired" << false;
    QTest::newRow("abandoned") << "retired"
                               << "transfer_retired" << false;
    QTest::newRow("completed after all") << "transfer_completed"
                                         << "" << false;
    QTest::newRow("service unavailable, kept for later") << "maintenance"
                                                         << "maintenance" << true;
}

void TestTransfer::recoveryGivesUpAnUnlinkedCandidate()
{
    QFETCH(QString, abandonAnswer);
    QFETCH(QString, outcome);
    QFETCH(bool, kept);
    CO_RUN(doRecoveryGivesUpUnlinked(abandonAnswer, outcome, kept));
}

// Recovers on the running client without a restart. The source credential keeps working
// throughout, so an unlinked candidate leads back to the source account.
QCoro::Task<> TestTransfer::doRecoveryGivesUpUnlinked(QString abandonAnswer, QString outcome,
                                                      bool kept)
{
    Transfer t;
    co_await t.setUp();
    co_await t.journalSelection();
    co_await t.standCandidate(abandonAnswer);

    const Failure failure = co_await failureOf(KeldIdentity::recoverBasicTransfer(t.device.client));
    CO_COMPARE(codeOf(failure), outcome);
    CO_COMPARE(t.keld.count(abandonRoute), 1);
    CO_COMPARE((co_await t.device.entry(QStringLiteral("selection"))).has_value(), kept);
    // The client ends ready in each row, even when the service was unavailable and the journal was
    // kept for a later attempt.
    CO_COMPARE(t.device.client->status(), KeldAccountStatus::Ready);
    // An empty outcome means that recovery raised nothing, and only then has the device moved to
    // the owner's account.
    CO_COMPARE(t.device.client->account()->accountId(),
               outcome.isEmpty() ? t.ownerAccount : t.sourceAccount);
    if (!outcome.isEmpty() && !kept) {
        co_await redeemAgain(&t);
    }
}

// Builds its own device instead of using Transfer, since the first check needs a device without a
// candidate.
QCoro::Task<> TestTransfer::doPairingInput()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    Failure failure = co_await failureOf(KeldPairing::pairStatus(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("missing_candidate"));
    co_await KeldIdentity::prepareTransfer(device.client, device.vault);
    failure =
        co_await failureOf(KeldPairing::requestPair(device.client, QStringLiteral("not a code")));
    CO_VERIFY(failure && !keldException(failure.error));
    // The malformed text is refused on the device, so no request may have reached the service.
    CO_COMPARE(keld.count(QStringLiteral("POST auth/pair/request")), 0);
    // While an identity change runs, pairing calls fail fast.
    auto running = device.bootstrap();
    // A QCoro task runs at once up to its first suspension, so the bootstrap that was started but
    // not awaited is already changing the identity when this call is made.
    failure = co_await failureOf(KeldPairing::issuePair(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("identity_changing"));
    // Awaited before the function returns, because the bootstrap still uses the device and the
    // service declared above. Its own outcome does not matter here.
    co_await failureOf(std::move(running));
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
