/*
 * Exercises a client's sign-in and account selection against an in-process fake service, checking
 * both what the service was asked and what the device stored. Each scenario builds its own service
 * and a device, puts the vault or the service's answers into a starting state, runs one identity
 * operation, then compares the client's status, the vault's slots and journal entries, and the
 * signers and counts of requests. Recovery scenarios restart the same device, so that the second
 * start works from what the first one left stored. Starting state and faults have to be in place
 * before the operation under test, because the request and write counts depend on that order.
 */
#include "tests/client/identity_fixture.h"

#include <QTest>

using namespace keld_client;
using namespace vorn_test;

namespace {

// These strings are keys into the fake service: faults, canned replies, signer lists and request
// counts are all looked up by the same text, so a changed spelling here would detach the checks
// from the requests.
const QString bootstrapRoute = QStringLiteral("POST auth/bootstrap");
const QString accountRoute = QStringLiteral("GET account");

// Yields an empty string both for a missing key and for a value that is not a string. Two absent
// fields would therefore compare equal, so compare the result with a value known to be filled.
QString text(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? toQString(found->get<std::string>())
                                                       : QString();
}

} // namespace

// Start-up sign-in, its retries and its recovery after a crash, and the two local account
// selections (switch back, activate a transfer) with the identity lock around them.
class TestIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test, so the slots stay thin and hand a coroutine to
    // CO_RUN. A slot with a matching _data function runs once for each row that function adds.
    void firstStartSignsInWithAStoredNewCredential() { CO_RUN(doFirstStart()); }
    void crashBeforeTheReplyPostsTheSameCredentialAgain() { CO_RUN(doSameCredentialAgain()); }
    void lostBootstrapReplyIsFoundByReadingTheAccount() { CO_RUN(doLostReply()); }
    void postFailureIsReportedWhenTheAccountStaysUnknown() { CO_RUN(doPostFailureReported()); }
    void accountOtherThanTheBootstrapReplyIsRefused() { CO_RUN(doInvalidAccount()); }
    void deletedIdentity_data();
    void deletedIdentity();
    void newGuestReplacesARejectedCredentialOnce() { CO_RUN(doNewGuestReplaces()); }
    void journalledSelectionIsResumedAtStart_data();
    void journalledSelectionIsResumedAtStart();
    void switchPreviousTwiceSwitchesBack() { CO_RUN(doSwitchTwice()); }
    void storeFailureDuringASwitch_data();
    void storeFailureDuringASwitch();
    void refusedSelectionsLeaveTheJournalClean() { CO_RUN(doRefusedSelections()); }
    void activateSwitchesToALinkedCandidate() { CO_RUN(doActivate()); }
    void lockRefusesASecondTransitionAndCloseCancels() { CO_RUN(doLockAndClose()); }

private:
    // The bodies are coroutines because vault and client calls are awaited. Qt Test's own QCOMPARE
    // and QVERIFY leave with a plain return, which a coroutine may not contain, so these bodies
    // use the CO_ forms.
    QCoro::Task<> doFirstStart();
    QCoro::Task<> doSameCredentialAgain();
    QCoro::Task<> doLostReply();
    QCoro::Task<> doPostFailureReported();
    QCoro::Task<> doInvalidAccount();
    QCoro::Task<> doDeletedIdentity(bool newGuest);
    QCoro::Task<> doNewGuestReplaces();
    QCoro::Task<> doResumedSelection(int status, bool completes, bool kept);
    QCoro::Task<> doSwitchTwice();
    QCoro::Task<> doStoreFailureDuringASwitch(int acceptedWrites);
    QCoro::Task<> doRefusedSelections();
    QCoro::Task<> doActivate();
    QCoro::Task<> doLockAndClose();
};

QCoro::Task<> TestIdentity::doFirstStart()
{
    FakeKeldService keld;
    Device device(keld);
    const Json reply = co_await device.bootstrap();
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    CO_VERIFY(device.client->account().has_value());
    const QString accountId = device.client->account()->accountId();
    CO_COMPARE(text(reply, "account_id"), accountId);

    const auto active = co_await device.slot(QStringLiteral("active"));
    CO_VERIFY(active.has_value());
    // Comparing the whole list proves two things at once: exactly one bootstrap was posted, and it
    // was signed with the credential that is now in the active slot.
    CO_COMPARE(keld.signers(bootstrapRoute), QStringList{active->id()});
    const auto identity = co_await device.entry(QStringLiteral("identity"));
    CO_VERIFY(identity.has_value());
    Json expected = Json::object();
    expected["kind"] = "active";
    expected["binding_id"] = toStd(active->id());
    expected["account_id"] = toStd(accountId);
    // The full text is compared rather than single fields, so an unexpected extra member in the
    // stored identity also fails the test.
    CO_COMPARE(compactJsonText(*identity), compactJsonText(expected));
    CO_VERIFY(!device.client->identityPending());
    CO_VERIFY(!device.client->identityLocked());
    // The secret never shows in a text form.
    CO_VERIFY(!active->toString().contains(active->secret()));
}

QCoro::Task<> TestIdentity::doSameCredentialAgain()
{
    FakeKeldService keld;
    Device device(keld);
    // The service answers something final; the minted credential is already stored.
    keld.fail(bootstrapRoute, 400, QStringLiteral("invalid_request"));
    const Failure failure = co_await failureOf(device.bootstrap());
    CO_COMPARE(codeOf(failure), QStringLiteral("invalid_request"));
    // A final refusal leaves the identity pending rather than discarding it, which is what allows
    // the next start to try again.
    CO_COMPARE(device.client->status(), KeldAccountStatus::IdentityPending);

    // The restart stands for the crash: what follows can rely on the vault's contents but not on
    // the client's earlier state.
    device.restart();
    co_await device.bootstrap();
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    const QStringList signers = keld.signers(bootstrapRoute);
    CO_COMPARE(signers.size(), 2);
    // Equal signers show that the second start reused the stored credential. A freshly minted one
    // would have a different id and could leave a second guest behind on the service.
    CO_COMPARE(signers[0], signers[1]);
}

QCoro::Task<> TestIdentity::doLostReply()
{
    FakeKeldService keld;
    Device device(keld);
    // The bootstrap is applied but its reply lost behind a gateway failure; the first account
    // reads still say "unauthorized" while the account settles.
    keld.addFault(bootstrapRoute,
                  FakeKeldService::Fault{502, QStringLiteral("bad_gateway"), true, false});
    // The fault covers two reads. Reads one and two answer 401, read three finds the account and
    // so confirms the post, and read four belongs to the normal sign-in.
    keld.fail(accountRoute, 401, QStringLiteral("unauthorized"), 2);
    const Json reply = co_await device.bootstrap();
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    CO_COMPARE(text(reply, "account_id"), device.client->account()->accountId());
    // The post is not repeated after the 502; the account read alone settles whether it was
    // applied.
    CO_COMPARE(keld.count(bootstrapRoute), 1);
    // Three reads to confirm the lost post, one to sign in.
    CO_COMPARE(keld.count(accountRoute), 4);
    const auto identity = co_await device.entry(QStringLiteral("identity"));
    CO_COMPARE(text(*identity, "account_id"), device.client->account()->accountId());
}

// Counterpart of the lost reply: here the account reads do not find an account either, so the
// bootstrap has to end in a failure.
QCoro::Task<> TestIdentity::doPostFailureReported()
{
    FakeKeldService keld;
    Device device(keld);
    keld.fail(bootstrapRoute, 503, QStringLiteral("unavailable"));
    // Ten refusals are more than the bootstrap uses up, so no read can succeed by outlasting the
    // fault. The count further down shows that it gives up after four.
    keld.fail(accountRoute, 401, QStringLiteral("unauthorized"), 10);
    const Failure failure = co_await failureOf(device.bootstrap());
    // The caller gets the 503 of the post, not the 401 of the reads that followed it, since the
    // post is the cause of the failure.
    CO_COMPARE(codeOf(failure), QStringLiteral("unavailable"));
    CO_COMPARE(statusOf(failure), 503);
    CO_COMPARE(keld.count(accountRoute), 4);
    CO_COMPARE(device.client->status(), KeldAccountStatus::IdentityPending);
    // A failed bootstrap has to release the lock and end the transition, otherwise later identity
    // operations would be refused.
    CO_VERIFY(!device.client->identityLocked());
    CO_VERIFY(!device.client->identityChanging());
}

QCoro::Task<> TestIdentity::doInvalidAccount()
{
    FakeKeldService keld;
    Device device(keld);
    Json reply = Json::object();
    // The canned reply names a freshly made account that was not created for this device's
    // credential, so it disagrees with what the account read returns.
    reply["account_id"] = toStd(keld.newAccount());
    keld.replyData.insert(bootstrapRoute, reply);
    const Failure failure = co_await failureOf(device.bootstrap());
    CO_COMPARE(codeOf(failure), QStringLiteral("invalid_account"));
    CO_COMPARE(device.client->status(), KeldAccountStatus::IdentityPending);
    CO_VERIFY(!device.client->account().has_value());
    // The account id is recorded only once the service confirmed it.
    const auto identity = co_await device.entry(QStringLiteral("identity"));
    // The entry itself exists at this point, as the binding was journalled before the post; just
    // the account id is absent from it.
    CO_VERIFY(!identity->contains("account_id"));
}

void TestIdentity::deletedIdentity_data()
{
    QTest::addColumn<bool>("newGuest");
    // The rows differ in the guest mode passed to the bootstrap: false keeps the deleted identity,
    // true asks for a fresh guest.
    QTest::newRow("stays deleted") << false;
    QTest::newRow("new guest") << true;
}

void TestIdentity::deletedIdentity()
{
    QFETCH(bool, newGuest);
    CO_RUN(doDeletedIdentity(newGuest));
}

QCoro::Task<> TestIdentity::doDeletedIdentity(bool newGuest)
{
    FakeKeldService keld;
    Device device(keld);
    Json deleted = Json::object();
    deleted["kind"] = "deleted";
    deleted["account_id"] = toStd(keld.newAccount());
    // The deleted marker is written straight into the vault before the first bootstrap, so the
    // start finds it as if an earlier run had left it there.
    co_await device.vault->writeEntry(QStringLiteral("identity"), deleted);

    const Json reply =
        co_await device.bootstrap(newGuest ? KeldIdentity::Guest::New : KeldIdentity::Guest::Keep);
    if (!newGuest) {
        CO_COMPARE(text(reply, "status"), QStringLiteral("deleted"));
        CO_COMPARE(device.client->status(), KeldAccountStatus::Deleted);
        // The answer comes from the stored marker alone; not a single request reaches the service.
        CO_COMPARE(keld.total(), 0);
        CO_VERIFY(!device.client->identityPending());
        CO_VERIFY(!device.client->credential().has_value());
        // Ordinary requests stay closed until a new guest starts.
        const Failure failure = co_await failureOf(device.client->refreshAccount());
        CO_COMPARE(codeOf(failure), QStringLiteral("identity_pending"));
    } else {
        CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
        CO_COMPARE(keld.count(bootstrapRoute), 1);
        // The new guest must be a different account, not the deleted one brought back.
        CO_VERIFY(text(reply, "account_id") != QString::fromStdString(deleted["account_id"]));
    }
}

QCoro::Task<> TestIdentity::doNewGuestReplaces()
{
    FakeKeldService keld;
    Device device(keld);
    // The previous slot is filled as well, so that the end of the test can show that replacing the
    // active credential leaves it untouched.
    const KeldCredential previous = device.knownCredential(keld.newAccount());
    const KeldCredential rejected = KeldCredential::create();
    // The service knows this binding id with another secret.
    keld.bind(rejected.id(), FakeKeldService::hex(32), keld.newAccount());
    co_await device.vault->write(QStringLiteral("previous"), previous);
    co_await device.vault->write(QStringLiteral("active"), rejected);

    co_await device.bootstrap(KeldIdentity::Guest::New);
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    const QStringList signers = keld.signers(bootstrapRoute);
    // Two posts and no more: the first signed with the rejected credential, the second with its
    // replacement. A third would mean that the replacement is not limited to one attempt.
    CO_COMPARE(signers.size(), 2);
    CO_COMPARE(signers[0], rejected.id());
    const auto active = co_await device.slot(QStringLiteral("active"));
    CO_COMPARE(signers[1], active->id());
    CO_VERIFY(active->id() != rejected.id());
    const auto stillPrevious = co_await device.slot(QStringLiteral("previous"));
    CO_COMPARE(stillPrevious->id(), previous.id());

    // Without asking for a new guest the rejection is final.
    Device other(keld);
    co_await other.vault->write(QStringLiteral("active"), rejected);
    const Failure failure = co_await failureOf(other.bootstrap());
    CO_COMPARE(codeOf(failure), QStringLiteral("unauthorized"));
    CO_COMPARE(other.client->status(), KeldAccountStatus::Unauthorized);
}

void TestIdentity::journalledSelectionIsResumedAtStart_data()
{
    QTest::addColumn<int>("status"); // how the account read of the target answers
    QTest::addColumn<bool>("completes");
    QTest::addColumn<bool>("kept");
    // The row name gives the answer to the account read, then what becomes of the journalled
    // selection. A definite refusal such as 404 drops it, while 503 and 429 say nothing about the
    // target and so keep it for a later start.
    QTest::newRow("answered: completed") << 200 << true << false;
    QTest::newRow("refused: dropped") << 404 << false << false;
    QTest::newRow("unavailable: kept") << 503 << false << true;
    QTest::newRow("rate limited: kept") << 429 << false << true;
}

void TestIdentity::journalledSelectionIsResumedAtStart()
{
    QFETCH(int, status);
    QFETCH(bool, completes);
    QFETCH(bool, kept);
    CO_RUN(doResumedSelection(status, completes, kept));
}

QCoro::Task<> TestIdentity::doResumedSelection(int status, bool completes, bool kept)
{
    FakeKeldService keld;
    Device device(keld);
    const QString sourceAccount = keld.newAccount();
    const QString targetAccount = keld.newAccount();
    const KeldCredential source = device.knownCredential(sourceAccount);
    const KeldCredential target = device.knownCredential(targetAccount);
    // These three calls build the state a switch starts from: source active, target previous.
    co_await device.vault->activate(source, sourceAccount);
    co_await device.vault->write(QStringLiteral("previous"), target);
    co_await device.vault->activate(source, sourceAccount); // previous stays the target
    Json selection = Json::object();
    selection["id"] = toStd(randomId());
    selection["kind"] = "switch";
    // The journal refers to both sides by credential id, not by account id.
    selection["from"] = toStd(source.id());
    selection["to"] = toStd(target.id());
    co_await device.vault->writeEntry(QStringLiteral("selection"), selection);

    // 200 is just a marker for the row without a fault; the fake service then answers the read
    // normally.
    if (status != 200) {
        keld.fail(accountRoute, status, QStringLiteral("some_code"));
    }
    const Failure failure = co_await failureOf(device.bootstrap());
    const auto remaining = co_await device.entry(QStringLiteral("selection"));
    CO_COMPARE(remaining.has_value(), kept);
    if (completes) {
        // Failure converts to false when the awaited operation succeeded, so one call serves all
        // the rows.
        CO_VERIFY(!failure);
        CO_COMPARE(device.client->account()->accountId(), targetAccount);
        CO_COMPARE((co_await device.slot(QStringLiteral("active")))->id(), target.id());
        // Completing the selection swaps the slots, so the source can be switched back to later.
        CO_COMPARE((co_await device.slot(QStringLiteral("previous")))->id(), source.id());
        const auto identity = co_await device.entry(QStringLiteral("identity"));
        // The selection's id is carried over into the identity entry, which ties the active
        // identity to the selection that produced it.
        CO_COMPARE(text(*identity, "selection_id"), text(selection, "id"));
        CO_COMPARE(text(*identity, "account_id"), targetAccount);
        // The target already has an account, so resuming reads it and posts no bootstrap.
        CO_COMPARE(keld.count(bootstrapRoute), 0);
        co_return;
    }
    CO_COMPARE(statusOf(failure), status);
    // The next start signs in: on the source account once the selection was dropped, on the
    // target once the service answers again.
    device.restart();
    co_await device.bootstrap();
    // With 404 the selection was dropped and the source account signs in. With 503 or 429 the
    // selection was kept, so this start resumes it and ends on the target. In either case the
    // journal is empty afterwards.
    CO_COMPARE(device.client->account()->accountId(), kept ? targetAccount : sourceAccount);
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());
}

void TestIdentity::storeFailureDuringASwitch_data()
{
    QTest::addColumn<int>("acceptedWrites"); // store writes that succeed before every one fails
    // With 0 the very first write of the switch fails, before the selection is journalled. With 2
    // the first two writes go through and the third fails, which lands in the activation. A change
    // to the number of writes in a switch means changing these values too.
    QTest::newRow("journalling the selection") << 0;
    QTest::newRow("activating the target") << 2;
}

void TestIdentity::storeFailureDuringASwitch()
{
    QFETCH(int, acceptedWrites);
    CO_RUN(doStoreFailureDuringASwitch(acceptedWrites));
}

QCoro::Task<> TestIdentity::doStoreFailureDuringASwitch(int acceptedWrites)
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString first = device.client->account()->accountId();
    const QString secondAccount = keld.newAccount();
    co_await device.vault->write(QStringLiteral("previous"), device.knownCredential(secondAccount));

    // Set after the bootstrap and the write to the previous slot, so that the accepted writes are
    // counted from the start of the switch.
    device.store->failWritesAfter(acceptedWrites);
    const Failure failure =
        co_await failureOf(KeldIdentity::switchPrevious(device.client, device.vault));
    // A store that stops taking writes ends the step in the storage status, not offline.
    CO_VERIFY2(codeOf(failure).startsWith(QLatin1String("storage")), qPrintable(codeOf(failure)));
    CO_COMPARE(device.client->status(), KeldAccountStatus::StorageError);
    // The lock has to be released even when the store fails, or the client could not begin another
    // transition.
    CO_VERIFY(!device.client->identityLocked());

    // Nothing is lost: once the store works again, the next start settles on one account
    // with nothing left journalled.
    device.store->clearFaults();
    device.restart();
    co_await device.bootstrap();
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    const QString account = device.client->account()->accountId();
    // Both accounts are acceptable because the rows stop at different points: a switch that was
    // not journalled stays on the first account, while a journalled one may be completed at the
    // next start.
    CO_VERIFY(account == first || account == secondAccount);
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());
}

QCoro::Task<> TestIdentity::doSwitchTwice()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString first = device.client->account()->accountId();
    CO_VERIFY(!(co_await KeldIdentity::hasPreviousAccount(device.client)));

    const QString secondAccount = keld.newAccount();
    const KeldCredential second = device.knownCredential(secondAccount);
    co_await device.vault->write(QStringLiteral("previous"), second);
    CO_VERIFY(co_await KeldIdentity::hasPreviousAccount(device.client));

    // Taken after the bootstrap, so that the increase checked below comes from the switch alone.
    // The check asks for a larger value, not for a step of exactly one.
    const quint64 generation = device.client->identityGeneration();
    co_await KeldIdentity::switchPrevious(device.client, device.vault);
    CO_VERIFY(device.client->identityGeneration() > generation);
    CO_COMPARE(device.client->account()->accountId(), secondAccount);
    CO_COMPARE(device.client->credential()->id(), second.id());
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());
    CO_VERIFY(co_await KeldIdentity::hasPreviousAccount(device.client));

    // The test fills no slot this time. The second switch works from what the first one left in
    // the previous slot, which is how it gets back to the first account.
    co_await KeldIdentity::switchPrevious(device.client, device.vault);
    CO_COMPARE(device.client->account()->accountId(), first);
    CO_COMPARE((co_await device.slot(QStringLiteral("previous")))->id(), second.id());
    // Every request of a selection is signed with the target's credential.
    CO_COMPARE(keld.signers(accountRoute).last(), device.client->credential()->id());
}

QCoro::Task<> TestIdentity::doRefusedSelections()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();

    // No previous account: the transition has begun, so the identity is left pending.
    quint64 generation = device.client->identityGeneration();
    Failure failure = co_await failureOf(KeldIdentity::switchPrevious(device.client, device.vault));
    CO_COMPARE(codeOf(failure), QStringLiteral("missing_previous"));
    // The raised generation shows that the transition had begun before the missing slot was
    // noticed, and the client no longer holds an account as a result.
    CO_VERIFY(device.client->identityGeneration() > generation);
    CO_VERIFY(!device.client->account().has_value());
    CO_COMPARE(device.client->status(), KeldAccountStatus::IdentityPending);
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());

    // A pending selection of another kind refuses the switch before anything moves.
    device.restart();
    co_await device.bootstrap();
    Json other = Json::object();
    other["id"] = toStd(randomId());
    other["kind"] = "activate";
    other["from"] = nullptr;
    other["to"] = toStd(KeldCredential::create().id());
    co_await device.vault->writeEntry(QStringLiteral("selection"), other);
    generation = device.client->identityGeneration();
    failure = co_await failureOf(KeldIdentity::switchPrevious(device.client, device.vault));
    CO_COMPARE(codeOf(failure), QStringLiteral("pending_identity"));
    // In contrast to the missing previous account, this refusal comes before the transition
    // begins: the generation is unchanged and the client stays ready.
    CO_COMPARE(device.client->identityGeneration(), generation);
    CO_COMPARE(device.client->status(), KeldAccountStatus::Ready);
    CO_VERIFY(!device.client->identityLocked());
    // An updater that returns an empty optional removes the entry. Without this the leftover
    // selection would still be there for the activation case, which expects an empty journal at
    // its end.
    JournalUpdate remove = [](std::optional<Json>) { return std::optional<Json>(); };
    co_await device.vault->updateEntry(QStringLiteral("selection"), std::move(remove));

    // Activation needs a confirmed transfer; nothing is journalled otherwise.
    const KeldCredential candidate = KeldCredential::create();
    keld.bind(candidate.id(), candidate.secret(), QString(), QStringLiteral("candidate"));
    Json pending = Json::object();
    pending["status"] = "pending";
    // The pairing status is looked up by the candidate's credential id, so it has to be entered
    // under the id of the credential stored in the candidate slot.
    keld.pairStatus.insert(candidate.id(), pending);
    co_await device.vault->write(QStringLiteral("candidate"), candidate);
    failure = co_await failureOf(KeldIdentity::activateTransfer(device.client, device.vault));
    CO_COMPARE(codeOf(failure), QStringLiteral("confirmation_required"));
    CO_COMPARE(device.client->status(), KeldAccountStatus::IdentityPending);
    CO_VERIFY(!(co_await device.entry(QStringLiteral("selection"))).has_value());

    // A selection needs a durable journal.
    Device memoryOnly(keld);
    // Passing no vault is how a caller without durable storage looks to the switch; it is refused
    // with a code of its own.
    failure = co_await failureOf(KeldIdentity::switchPrevious(memoryOnly.client, nullptr));
    CO_COMPARE(codeOf(failure), QStringLiteral("durable_storage_required"));
}

QCoro::Task<> TestIdentity::doActivate()
{
    FakeKeldService keld;
    Device device(keld);
    co_await device.bootstrap();
    const QString source = device.client->account()->accountId();
    const QString target = keld.newAccount();
    const KeldCredential candidate = device.knownCredential(target);
    // Activation takes its target from the candidate slot, where a switch takes it from the
    // previous one.
    co_await device.vault->write(QStringLiteral("candidate"), candidate);

    const Json reply = co_await KeldIdentity::activateTransfer(device.client, device.vault);
    CO_COMPARE(text(reply, "account_id"), target);
    CO_COMPARE(device.client->account()->accountId(), target);
    CO_COMPARE((co_await device.slot(QStringLiteral("active")))->id(), candidate.id());
    // The old device binding stays reachable as the previous account.
    CO_VERIFY(co_await KeldIdentity::hasPreviousAccount(device.client));
    // Nothing in this test writes the previous slot, so switching back to the source works because
    // the activation moved the old credential there.
    co_await KeldIdentity::switchPrevious(device.client, device.vault);
    CO_COMPARE(device.client->account()->accountId(), source);
}

QCoro::Task<> TestIdentity::doLockAndClose()
{
    FakeKeldService keld;
    Device device(keld);
    // The bootstrap takes the lock at once, before its first request.
    auto running = device.bootstrap();
    CO_VERIFY(device.client->identityLocked());
    Failure failure = co_await failureOf(KeldIdentity::switchPrevious(device.client, device.vault));
    CO_COMPARE(codeOf(failure), QStringLiteral("identity_changing"));
    // Even the plain question whether a previous account exists is refused while the identity may
    // be changing, since its answer could be out of date at once.
    failure = co_await failureOf(KeldIdentity::hasPreviousAccount(device.client));
    CO_COMPARE(codeOf(failure), QStringLiteral("identity_changing"));
    failure = co_await failureOf(device.client->refreshAccount());
    CO_COMPARE(codeOf(failure), QStringLiteral("identity_changing"));

    device.client->close();
    // The held task is awaited only after the close, so its result shows how a bootstrap already
    // under way ends: cancelled, with the lock released.
    failure = co_await failureOf(std::move(running));
    CO_COMPARE(codeOf(failure), QStringLiteral("cancelled"));
    CO_VERIFY(!device.client->identityLocked());
    failure = co_await failureOf(device.bootstrap());
    // Closing is final for this client: a new bootstrap is refused as closed, a different code
    // from the cancelled one that the interrupted run gets.
    CO_COMPARE(codeOf(failure), QStringLiteral("closed"));
}

// The guiless main creates a QCoreApplication, which gives the coroutines an event loop without
// needing a display. The moc include after it is required because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
