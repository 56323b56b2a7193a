/*
 * Runs account deletion on a simulated device against a fake service, through success, lost
 * replies, refusals and restarts. A test typically bootstraps the device to get an account, calls
 * KeldIdentity::deleteAccount, then checks the error code, the requests the fake recorded per
 * route and the entries left in the device's vault. A restart followed by a bootstrap plays the
 * next program start, where a deletion still in the vault is taken up again. The fake is steered
 * through deletionOutcome, injected failures, or a finished deletion stored under "account
 * id:proof". Each slot only runs its coroutine through CO_RUN, because Qt Test calls ordinary
 * functions.
 */
#include "service-client/deletion.h"

#include "tests/client/identity_fixture.h"

#include <QTest>

using namespace keld_client;
using namespace vorn_test;

namespace {

// The fake files its counts, request bodies and failures under these strings, so status queries
// and the two forms of deletion can be told apart.
const QString statusRoute = QStringLiteral("POST auth/delete/status");
const QString deleteRoute = QStringLiteral("POST auth/delete");
const QString withTransferRoute = QStringLiteral("POST auth/delete/with-transfer");

// Builds a journal entry by hand. The same two fields form the body of the status query, which
// doJournalOrder compares with the entry as a whole.
Json deletionEntry(const QString &accountId, const QString &proof)
{
    Json entry = Json::object();
    entry["account_id"] = toStd(accountId);
    entry["proof"] = toStd(proof);
    return entry;
}

// A basic transfer journalled on the device, its candidate known to the service as a candidate.
QCoro::Task<KeldCredential> seedBasicSelection(Device &device)
{
    const KeldCredential candidate = KeldCredential::create();
    device.keld.bind(candidate.id(), candidate.secret(), QString(), QStringLiteral("candidate"));
    co_await device.vault->write(QStringLiteral("candidate"), candidate);
    // The device must have been bootstrapped before this call, because the selection names the
    // active credential as its source and the slot has to hold one.
    const auto active = co_await device.slot(QStringLiteral("active"));
    // The selection ties the transfer together: "from" is the credential in use, "to" is the
    // candidate written to the vault above.
    Json selection = Json::object();
    selection["id"] = toStd(randomId());
    selection["kind"] = "basic";
    selection["from"] = toStd(active->id());
    selection["to"] = toStd(candidate.id());
    co_await device.vault->writeEntry(QStringLiteral("selection"), selection);
    co_return candidate;
}

} // namespace

// Deleting the account exactly once: journalled under a proof, status first, resumed at start,
// the account's entries purged and its bindings retired; with a pending basic transfer the
// candidate is given up too.
class TestDeletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletionWithoutAnAccountChangesNothing() { CO_RUN(doWithoutAccount()); }
    void deletionPurgesTheAccountAndLeavesTheDeviceDeleted() { CO_RUN(doFullDeletion()); }
    void lostDeleteReplyCompletesAtStartWithoutASecondRequest() { CO_RUN(doLostReply()); }
    void deletionInProgressStaysJournalled() { CO_RUN(doInProgress()); }
    void pendingBasicTransferIsAbandonedWithTheAccount() { CO_RUN(doWithTransfer()); }
    void completedTransferWinsOverTheDeletion() { CO_RUN(doTransferCompleted()); }
    void refusedDeletionIsDroppedSoTheDeviceStartsAgain() { CO_RUN(doRefusedDropped()); }
    void refusedCandidateProofLeavesOnlyStatusQueries() { CO_RUN(doStatusOnly()); }
    void deletionsAtStartRunInJournalOrderPastSkippedOnes() { CO_RUN(doJournalOrder()); }

private:
    QCoro::Task<> doWithoutAccount();
    QCoro::Task<> doFullDeletion();
    QCoro::Task<> doLostReply();
    QCoro::Task<> doInProgress();
    QCoro::Task<> doWithTransfer();
    QCoro::Task<> doTransferCompleted();
    QCoro::Task<> doRefusedDropped();
    QCoro::Task<> doStatusOnly();
    QCoro::Task<> doJournalOrder();
};

QCoro::Task<> TestDeletion::doWithoutAccount()
{
    FakeKeldService keld;
    // Locals are destroyed in reverse order, so the service declared first outlives the device
    // built on it.
    Device device(keld);
    // The generation is read beforehand to show that a refused call leaves the identity untouched.
    const quint64 generation = device.client->identityGeneration();
    // The device was never bootstrapped, so there is no account to delete. The call must fail
    // before it sends anything, hence the total of 0 below.
    const Failure failure = co_await failureOf(KeldIdentity::deleteAccount(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("account_required"));
    CO_COMPARE(device.client->identityGeneration(), generation);
    CO_COMPARE(keld.total(), 0);
}

QCoro::Task<> TestDeletion::doFullDeletion()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    // The account id and the active credential are taken now because the deletion removes both
    // from the device.
    const QString accountId = device.client->account()->accountId();
    const auto active = co_await device.slot(QStringLiteral("active"));
    // Plants one more entry under the account's prefix, so that the empty result checked later
    // shows a real purge.
    co_await device.vault->writeEntry(accountKeyPrefix(accountId) + QStringLiteral("operations"),
                                      Json::object());

    co_await KeldIdentity::deleteAccount(device.client);
    CO_COMPARE(device.client->status(), KeldAccountStatus::Deleted);
    CO_VERIFY(!device.client->identityPending());
    CO_VERIFY(!device.client->credential().has_value());
    // Even a first attempt asks for the status before it sends the deletion, so one call makes one
    // request on each route.
    CO_COMPARE(keld.count(statusRoute), 1);
    CO_COMPARE(keld.count(deleteRoute), 1);
    // The request is the journalled entry plus the confirmation, proof of 64 hex digits.
    const Json sent = keld.bodies(deleteRoute).first();
    CO_COMPARE(QString::fromStdString(sent["account_id"]), accountId);
    CO_VERIFY(isLowerHex(QString::fromStdString(sent["proof"]), 64));
    // The confirmation belongs to the request; in doLostReply the journalled entry equals the
    // status query body.
    CO_VERIFY(sent["confirmed"] == Json(true));
    const Json accountEntries = co_await device.vault->entries(accountKeyPrefix(accountId));
    CO_VERIFY(accountEntries.empty());
    CO_VERIFY(!(co_await device.slot(QStringLiteral("active"))).has_value());
    // The removed binding is retired for good.
    const Failure retired =
        co_await failureOf(device.vault->read(QStringLiteral("binding:") + active->id()));
    // A Failure that is set means the read raised an error. A retired binding has to fail when
    // read; returning nothing would not pass.
    CO_VERIFY(retired);
    // The client refuses this with the code identity_pending although identityPending() was false
    // above. The Deleted status, not this code, tells the two situations apart.
    const Failure refused = co_await failureOf(device.client->refreshAccount());
    CO_COMPARE(codeOf(refused), QStringLiteral("identity_pending"));

    // The next start reports the deletion without asking the service anything...
    const int requests = keld.total();
    device.restart();
    const Json reply = co_await device.bootstrap();
    CO_COMPARE(QString::fromStdString(reply.value("status", std::string())),
               QStringLiteral("deleted"));
    CO_COMPARE(keld.total(), requests);
    // ...and a new guest gets a fresh account.
    device.restart();
    // Guest::New is what asks for a fresh account. The plain bootstrap above kept reporting the
    // deletion.
    co_await device.bootstrap(KeldIdentity::Guest::New);
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    CO_VERIFY(device.client->account()->accountId() != accountId);
}

QCoro::Task<> TestDeletion::doLostReply()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString accountId = device.client->account()->accountId();
    // The delete is applied but its reply lost.
    keld.addFault(deleteRoute,
                  FakeKeldService::Fault{502, QStringLiteral("bad_gateway"), true, false});
    const Failure failure = co_await failureOf(KeldIdentity::deleteAccount(device.client));
    CO_COMPARE(statusOf(failure), 502);
    // The entry has to survive the failed call, because it holds the proof under which the next
    // start asks about this deletion.
    const auto entry = co_await device.entry(deletionKey(accountId));
    CO_VERIFY(entry.has_value());

    device.restart();
    const Json reply = co_await device.bootstrap();
    CO_COMPARE(QString::fromStdString(reply.value("status", std::string())),
               QStringLiteral("deleted"));
    CO_COMPARE(keld.count(deleteRoute), 1);
    // The failed call made one status query and one delete. The start made a second status query,
    // learned that the deletion was done and sent no second delete.
    CO_COMPARE(keld.count(statusRoute), 2);
    // The status query at start was the same journalled request.
    CO_VERIFY(keld.bodies(statusRoute).last() == *entry);
    CO_VERIFY(!(co_await device.entry(deletionKey(accountId))).has_value());
    CO_COMPARE(device.client->status(), KeldAccountStatus::Deleted);
}

QCoro::Task<> TestDeletion::doInProgress()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString accountId = device.client->account()->accountId();
    // The fake now accepts the deletion but reports it as unfinished.
    keld.deletionOutcome = QStringLiteral("pending");
    Failure failure = co_await failureOf(KeldIdentity::deleteAccount(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("deletion_pending"));
    const auto entry = co_await device.entry(deletionKey(accountId));
    CO_VERIFY(entry.has_value());

    // Every start asks again, and fails, until the service reports the deletion done.
    device.restart();
    // The start fails with the same code as the call did, so the device does not sign in to an
    // account that is being deleted.
    failure = co_await failureOf(device.bootstrap());
    CO_COMPARE(codeOf(failure), QStringLiteral("deletion_pending"));
    // The proof comes from the journalled entry, so that the finished deletion stored below
    // answers this device's own query.
    const QString key = accountId + QLatin1Char(':') + QString::fromStdString((*entry)["proof"]);
    Json done = Json::object();
    done["status"] = "deleted";
    // The active slot is still filled while the deletion is pending, and its id is what the
    // service reports as removed.
    const auto active = co_await device.slot(QStringLiteral("active"));
    Json removed = Json::array();
    removed.push_back(toStd(active->id()));
    done["removed_bindings"] = removed;
    keld.deletions.insert(key, done);
    device.restart();
    const Json reply = co_await device.bootstrap();
    CO_COMPARE(QString::fromStdString(reply.value("status", std::string())),
               QStringLiteral("deleted"));
    // One call and two starts sent a single delete between them; the starts only asked for the
    // status.
    CO_COMPARE(keld.count(deleteRoute), 1);
}

QCoro::Task<> TestDeletion::doWithTransfer()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const KeldCredential candidate = co_await seedBasicSelection(device);

    co_await KeldIdentity::deleteAccount(device.client);
    // A pending transfer changes the route: the deletion goes out as one with-transfer request and
    // the plain route stays unused.
    CO_COMPARE(keld.count(deleteRoute), 0);
    CO_COMPARE(keld.count(withTransferRoute), 1);
    const Json sent = keld.bodies(withTransferRoute).first();
    CO_COMPARE(QString::fromStdString(sent["abandon_candidate_id"]), candidate.id());
    CO_COMPARE(QString::fromStdString(sent["abandon_candidate_secret"]), candidate.secret());
    // Both the selection and the candidate must go. A selection left behind would be taken up at
    // the next start, as doTransferCompleted shows.
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());
    CO_VERIFY(!(co_await device.slot(QStringLiteral("candidate"))).has_value());
    CO_COMPARE(device.client->status(), KeldAccountStatus::Deleted);
}

QCoro::Task<> TestDeletion::doTransferCompleted()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString accountId = device.client->account()->accountId();
    const KeldCredential candidate = co_await seedBasicSelection(device);
    // The transfer went through before the deletion reached the service.
    const QString transferred = keld.newAccount();
    // Binding the candidate again, now to an account and without the candidate marker, makes the
    // transfer look finished to the fake.
    keld.bind(candidate.id(), candidate.secret(), transferred);

    const Failure failure = co_await failureOf(KeldIdentity::deleteAccount(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("transfer_completed"));
    // The deletion is dropped while the selection stays, so the next start has a transfer to
    // finish and nothing to delete.
    CO_VERIFY(!(co_await device.entry(deletionKey(accountId))).has_value());

    // The next start finishes the transfer instead.
    device.restart();
    co_await device.bootstrap();
    CO_COMPARE(device.client->account()->accountId(), transferred);
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());
}

QCoro::Task<> TestDeletion::doRefusedDropped()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString accountId = device.client->account()->accountId();
    // A 403 is a final answer, unlike the 502 in doLostReply: the entry is removed instead of
    // being kept for the next start.
    keld.fail(deleteRoute, 403, QStringLiteral("forbidden"));
    const Failure failure = co_await failureOf(KeldIdentity::deleteAccount(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("forbidden"));
    CO_VERIFY(!(co_await device.entry(deletionKey(accountId))).has_value());

    device.restart();
    co_await device.bootstrap();
    CO_COMPARE(device.client->account()->accountId(), accountId);
    // Still one request after the restart, so the refused deletion was not sent again.
    CO_COMPARE(keld.count(deleteRoute), 1);
}

QCoro::Task<> TestDeletion::doStatusOnly()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString accountId = device.client->account()->accountId();
    co_await seedBasicSelection(device);
    // The service no longer takes the proof of the candidate the deletion gives up.
    keld.fail(withTransferRoute, 401, QStringLiteral("unauthorized"));
    Failure failure = co_await failureOf(KeldIdentity::deleteAccount(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("unauthorized"));
    const auto entry = co_await device.entry(deletionKey(accountId));
    CO_VERIFY(entry.has_value());
    // Here the entry is kept but marked. A missing flag would read as false and fail the check.
    CO_COMPARE(entry->value("status_only", false), true);

    // From then on a start only asks how the deletion stands, never sends it again, and signs
    // in as usual while the service does not know it.
    const int statusQueries = keld.count(statusRoute);
    device.restart();
    failure = co_await failureOf(device.bootstrap());
    // An unset Failure means the bootstrap succeeded; otherwise its code is printed.
    CO_VERIFY2(!failure, qPrintable(codeOf(failure)));
    CO_VERIFY(keld.count(statusRoute) > statusQueries);
    CO_COMPARE(keld.count(withTransferRoute), 1);
    CO_COMPARE(keld.count(deleteRoute), 0);
    CO_VERIFY((co_await device.entry(deletionKey(accountId))).has_value());

    // Once the service reports it done, the device ends deleted.
    Json done = Json::object();
    done["status"] = "deleted";
    Json removed = Json::array();
    // The device signed in as usual, so its active slot still holds the credential whose id is
    // reported as removed.
    removed.push_back(toStd((co_await device.slot(QStringLiteral("active")))->id()));
    done["removed_bindings"] = removed;
    // The entry was read before the restarts, yet its proof must still match: the later status
    // query has to find this record.
    keld.deletions.insert(accountId + QLatin1Char(':') + QString::fromStdString((*entry)["proof"]),
                          done);
    device.restart();
    const Json reply = co_await device.bootstrap();
    CO_COMPARE(QString::fromStdString(reply.value("status", std::string())),
               QStringLiteral("deleted"));
    CO_COMPARE(keld.count(withTransferRoute), 1);
    CO_COMPARE(keld.count(deleteRoute), 0);
}

QCoro::Task<> TestDeletion::doJournalOrder()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString keptAccount = device.client->account()->accountId();
    // Two old deletions: the service refuses the first one's status query, the second is done.
    const QString refused = keld.newAccount();
    const QString done = keld.newAccount();
    const Json first = deletionEntry(refused, randomId(32));
    const Json second = deletionEntry(done, randomId(32));
    co_await device.vault->writeEntry(deletionKey(refused), first);
    // The entries are written in this order, and the status queries must follow it.
    co_await device.vault->writeEntry(deletionKey(done), second);
    // Something for the second deletion to purge; the last check would find it if that deletion
    // had been skipped.
    co_await device.vault->writeEntry(accountKeyPrefix(done) + QStringLiteral("action"),
                                      Json::object());
    Json reply = Json::object();
    reply["status"] = "deleted";
    // No binding is removed, so finishing the old deletion leaves the device's current credential
    // alone.
    reply["removed_bindings"] = Json::array();
    keld.deletions.insert(done + QLatin1Char(':') + QString::fromStdString(second["proof"]), reply);
    // The failure meets the first status query, and the second one is answered from the stored
    // reply. An error on one deletion must not stop those after it.
    keld.fail(statusRoute, 400, QStringLiteral("invalid_request"));

    device.restart();
    co_await device.bootstrap();
    CO_COMPARE(device.client->account()->accountId(), keptAccount);
    CO_COMPARE(keld.bodies(statusRoute).size(), 2);
    CO_VERIFY(keld.bodies(statusRoute)[0] == first);
    CO_VERIFY(keld.bodies(statusRoute)[1] == second);
    // The prefix names no account, so a leftover of either old account would show up.
    const Json left = co_await device.vault->entries(QStringLiteral("account:"));
    CO_VERIFY(left.empty());
}

QTEST_GUILESS_MAIN(TestDeletion)
#include "tst_deletion.moc"
