/*
 * Signs the client in and moves it between stored credentials, so that an interrupted change can
 * be finished later. Each change runs as a body inside withIdentity, which begins a new identity
 * generation, ends the transition and sets the status on failure. The bodies record a selection in
 * the journal before acting on it, and resumeSelection completes it, either at once or during a
 * later bootstrap. The small steps at the top tie each storage operation to a generation, so work
 * begun under an older identity is detected. KeldInitialRecovery repeats the first account reads
 * within a bounded number of attempts.
 */
#include "service-client/identity.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity_steps.h"
#include "service-client/vault.h"

#include <QLoggingCategory>

#include <utility>

namespace keld_client {

Q_LOGGING_CATEGORY(lcIdentity, "keld.identity")

namespace identity_steps {

// These build the storage operation in a plain function: g++ 12 destroys a temporary (such as
// a lambda converted to std::function) twice when it appears inside a co_await expression.

QCoro::Task<std::optional<Json>> readEntry(std::shared_ptr<KeldClient> client, QString key,
                                           quint64 generation)
{
    // The journal is taken at the call and kept by the lambda, so a later setJournal does not
    // redirect a read that is already on its way. The generation goes to stored, which ties the
    // operation to the identity it was begun for.
    const auto journal = client->journal();
    std::function<QCoro::Task<std::optional<Json>>()> operation = [journal, key]() {
        return journal->readEntry(key);
    };
    return client->stored<std::optional<Json>>(std::move(operation), generation);
}

QCoro::Task<std::optional<Json>> updateEntry(std::shared_ptr<KeldClient> client, QString key,
                                             JournalUpdate update, quint64 generation)
{
    // The update receives the present entry, or nothing when there is none, and returns what shall
    // be stored; returning nullopt removes the entry.
    const auto journal = client->journal();
    std::function<QCoro::Task<std::optional<Json>>()> operation = [journal, key, update]() {
        return journal->updateEntry(key, update);
    };
    return client->stored<std::optional<Json>>(std::move(operation), generation);
}

// The comparison runs inside the update, on the value the journal hands over, not on an earlier
// read. Removing with "id" equal to "a" deletes {"id":"a"}, but leaves an entry that has meanwhile
// become {"id":"b"}. An entry that is missing or is no object is returned unchanged.
QCoro::Task<> removeEntryIf(std::shared_ptr<KeldClient> client, QString key, std::string member,
                            Json value, quint64 generation)
{
    JournalUpdate update = [member, value](std::optional<Json> current) -> std::optional<Json> {
        if (current && current->is_object()) {
            const auto found = current->find(member);
            if (found != current->end() && *found == value) {
                return std::nullopt;
            }
        }
        return current;
    };
    co_await updateEntry(std::move(client), std::move(key), std::move(update), generation);
}

QCoro::Task<std::optional<KeldCredential>> readCredential(std::shared_ptr<KeldClient> client,
                                                          QString name, quint64 generation)
{
    const auto vault = client->vault();
    if (!vault) {
        // No vault, no credentials: an empty slot, after the usual guard.
        std::function<QCoro::Task<std::optional<KeldCredential>>()> nothing =
            []() -> QCoro::Task<std::optional<KeldCredential>> { co_return std::nullopt; };
        return client->stored<std::optional<KeldCredential>>(std::move(nothing), generation);
    }
    std::function<QCoro::Task<std::optional<KeldCredential>>()> operation = [vault, name]() {
        return vault->read(name);
    };
    return client->stored<std::optional<KeldCredential>>(std::move(operation), generation);
}

// Fetches the credential kept for a binding: id "b7" is read from the slot "binding:b7". Callers
// hold an id that storage gave them, so a missing credential means the records do not fit together
// and raises "storage_error".
QCoro::Task<KeldCredential> requireProof(std::shared_ptr<KeldClient> client, QString bindingId,
                                         quint64 generation)
{
    const QString name = QStringLiteral("binding:") + bindingId;
    const std::optional<KeldCredential> proof = co_await readCredential(client, name, generation);
    if (!proof) {
        throw KeldException(QStringLiteral("storage_error"));
    }
    co_return *proof;
}

QCoro::Task<> writeCredential(std::shared_ptr<KeldClient> client, QString slot,
                              KeldCredential credential, quint64 generation)
{
    // A read without a vault yields an empty slot, but a write must not be lost silently, so it
    // fails. The test sits inside the operation and therefore goes through stored like any other
    // storage failure.
    const auto vault = client->vault();
    std::function<QCoro::Task<>()> operation = [vault, slot, credential]() -> QCoro::Task<> {
        if (!vault) {
            throw KeldException(QStringLiteral("durable_storage_required"));
        }
        return vault->write(slot, credential);
    };
    return client->stored<void>(std::move(operation), generation);
}

QCoro::Task<> activate(std::shared_ptr<KeldClient> client, KeldCredential credential,
                       std::optional<QString> accountId, std::optional<QString> selectionId,
                       quint64 generation)
{
    // Both ids are optional: bootstrap calls this without an account before the service has
    // answered and again with the account id afterwards, while resumeSelection also passes the id
    // of the selection being completed.
    const auto vault = client->vault();
    std::function<QCoro::Task<>()> operation = [vault, credential, accountId,
                                                selectionId]() -> QCoro::Task<> {
        if (!vault) {
            throw KeldException(QStringLiteral("durable_storage_required"));
        }
        return vault->activate(credential, accountId, selectionId);
    };
    return client->stored<void>(std::move(operation), generation);
}

QCoro::Task<KeldAccount> readAccountWith(std::shared_ptr<KeldClient> client,
                                         KeldCredential credential, quint64 generation)
{
    RequestOptions options;
    // The given credential signs this one request, so an account can be read before its credential
    // becomes the client's own.
    options.authentication = std::move(credential);
    const std::optional<Json> data = co_await client->rawRequest(
        QStringLiteral("GET"), QStringLiteral("account"), std::move(options));
    // The request is not told the generation, so the check has to follow the wait, before the
    // reply is used.
    client->guard(generation);
    if (!data || !data->is_object()) {
        throw JsonTypeError(QStringLiteral("the account must be a JSON object"));
    }
    co_return KeldAccount::fromJson(*data);
}

// Insists on an object as the reply and raises JsonTypeError for no data or another type. It does
// not check the generation; callers must do so after waiting.
QCoro::Task<Json> requestObject(std::shared_ptr<KeldClient> client, QString method, QString path,
                                std::optional<Json> body,
                                std::optional<KeldCredential> authentication,
                                std::optional<QString> targetId)
{
    RequestOptions options;
    options.body = std::move(body);
    options.authentication = std::move(authentication);
    if (targetId) {
        options.query = QueryItems{{QStringLiteral("target_id"), *targetId}};
    }
    const std::optional<Json> data =
        co_await client->rawRequest(std::move(method), std::move(path), std::move(options));
    if (!data || !data->is_object()) {
        throw JsonTypeError(QStringLiteral("the reply data must be a JSON object"));
    }
    co_return *data;
}

// One vault serves as both credential store and journal, so the two are set together. A null vault
// leaves the client's present ones in place.
void attachVault(const std::shared_ptr<KeldClient> &client,
                 const std::shared_ptr<RecordCredentialVault> &vault)
{
    if (vault) {
        client->setVault(vault);
        client->setJournal(vault);
    }
}

Json bindingOrNull(const std::optional<KeldCredential> &credential)
{
    return credential ? jsonString(credential->id()) : Json(nullptr);
}

// An absent member and an explicit null give the same result.
Json memberOrNull(const Json &object, std::string_view key)
{
    if (!object.is_object()) {
        return Json();
    }
    const auto found = object.find(key);
    return found == object.end() ? Json() : *found;
}

// An absent or mistyped member gives nullopt, which differs from every text. A caller's test such
// as "kind != expected" therefore also rejects an entry with no usable kind.
std::optional<QString> textMember(const Json &object, std::string_view key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return toQString(found->get_ref<const std::string &>());
}

} // namespace identity_steps

using namespace identity_steps;

namespace {

// Requires the code and the HTTP status 401 together; "unauthorized" with another status does not
// count here.
bool isUnauthorized(const std::exception_ptr &failure)
{
    const auto keld = keldException(failure);
    return keld && keld->code == QLatin1String("unauthorized") && keld->status == 401;
}

// Uses the "account_id" member that bootstrapBody looks for in the service's bootstrap reply, so a
// reply built from an account read passes the same comparison.
Json accountIdReply(const KeldAccount &account)
{
    Json reply = Json::object();
    reply["account_id"] = toStd(account.accountId());
    return reply;
}

// The status a failed transition leaves, from the failure's code.
KeldAccountStatus failedStatus(const QString &code, bool identityPending)
{
    // The order decides: a storage failure is reported as such even with an identity pending, and
    // a pending identity hides "unauthorized". An empty code, from a failure that is no
    // KeldException, ends as Offline when nothing is pending.
    if (code.startsWith(QLatin1String("storage")) || code == QLatin1String("credential_capacity")) {
        return KeldAccountStatus::StorageError;
    }
    if (identityPending) {
        return KeldAccountStatus::IdentityPending;
    }
    if (code == QLatin1String("unauthorized")) {
        return KeldAccountStatus::Unauthorized;
    }
    return KeldAccountStatus::Offline;
}

// POST "auth/bootstrap". A transient failure may hide a bootstrap the service performed, so the
// account is read instead (the credential may still be settling at the service: a 401 is retried
// there); when that read says "unauthorized", the post's own failure is the answer.
QCoro::Task<Json> bootstrapPost(std::shared_ptr<KeldClient> client, quint64 generation,
                                KeldInitialRecovery recovery)
{
    std::exception_ptr failure;
    try {
        recovery.guard();
        std::optional<Json> emptyBody = Json::object();
        co_return co_await requestObject(client, QStringLiteral("POST"),
                                         QStringLiteral("auth/bootstrap"), std::move(emptyBody),
                                         std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure is examined, so a post that outlived its identity does not go on
    // to read an account.
    client->guard(generation);
    recovery.guard();
    if (!KeldInitialRecovery::transient(failure)) {
        std::rethrow_exception(failure);
    }
    std::exception_ptr readFailure;
    try {
        KeldInitialRecovery::AccountRead read = [client, generation]() {
            return client->readAccount(generation);
        };
        const KeldAccount account = co_await recovery.readPending(std::move(read));
        co_return accountIdReply(account);
    } catch (...) {
        readFailure = std::current_exception();
    }
    // The read's "unauthorized" fits a bootstrap that never took effect, so the post's failure
    // tells the caller more. Other read failures are passed on themselves.
    if (hasCode(readFailure, QStringLiteral("unauthorized"))) {
        std::rethrow_exception(failure);
    }
    std::rethrow_exception(readFailure);
}

QCoro::Task<Json> bootstrapBody(std::shared_ptr<KeldClient> client,
                                std::shared_ptr<RecordCredentialVault> vault,
                                KeldIdentity::Guest guest, KeldInitialRecovery recovery,
                                quint64 generation)
{
    // Nothing of the memory journal is carried over: the vault is the record.
    client->setVault(vault);
    client->setJournal(vault);
    // Must follow setVault, because readCredential takes the vault from the client.
    client->setCredential(co_await readCredential(client, QStringLiteral("active"), generation));

    // Unfinished work comes first: deletions, then a recorded selection. If a selection completes,
    // its account is the result and no bootstrap is posted.
    co_await KeldIdentity::resumeDeletions(client, generation);
    if (const auto account = co_await KeldIdentity::resumeSelection(client, generation)) {
        client->publishAccount(*account, generation);
        co_return accountIdReply(*account);
    }

    const std::optional<Json> identity =
        co_await readEntry(client, QStringLiteral("identity"), generation);
    const std::optional<KeldCredential> active =
        co_await readCredential(client, QStringLiteral("active"), generation);
    const bool deleted = identity && textMember(*identity, "kind") == QStringLiteral("deleted");
    // A deleted identity stays deleted unless a new guest is asked for. With Guest::Keep the reply
    // is {"status":"deleted"} and nothing is posted; with Guest::New the code goes on and creates
    // a credential. A stored active credential takes precedence over the "deleted" record.
    if (!active && deleted && guest == KeldIdentity::Guest::Keep) {
        client->setCredential(std::nullopt);
        client->markDeleted();
        Json reply = Json::object();
        reply["status"] = "deleted";
        co_return reply;
    }

    // A new credential is stored before the service ever sees it, so a crash after the post
    // posts the same one again instead of leaving an account nobody can reach.
    const bool minted = !active;
    // (No conditional expression of a class type in a coroutine: g++ 12 destroys its temporary
    // twice.)
    KeldCredential credential = KeldCredential::create();
    if (active) {
        credential = *active;
    }
    const std::optional<QString> noAccount;
    // No account id is known yet. It is added by the second activate, after the service has named
    // the account and the read has confirmed it.
    co_await activate(client, credential, noAccount, noAccount, generation);
    client->setCredential(credential);

    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await bootstrapPost(client, generation, recovery);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Starting over needs all three: a 401, a caller that asked for a new guest, and a
        // credential that was already stored. If the credential was created in this call, the
        // failure is passed on, as another new one would only repeat the attempt.
        if (!(isUnauthorized(failure) && guest == KeldIdentity::Guest::New && !minted)) {
            std::rethrow_exception(failure);
        }
        // The service rejects the stored credential: start over as a new guest. The rejected
        // binding is overwritten in place, not kept as "previous".
        client->guard(generation);
        credential = KeldCredential::create();
        co_await writeCredential(client, QStringLiteral("active"), credential, generation);
        co_await activate(client, credential, std::nullopt, std::nullopt, generation);
        client->setCredential(credential);
        // Posted once more only; if this fails too, the exception leaves the body and withIdentity
        // sets the status.
        reply = co_await bootstrapPost(client, generation, recovery);
    }

    client->guard(generation);
    KeldInitialRecovery::AccountRead read = [client, generation]() {
        return client->readAccount(generation);
    };
    const KeldAccount account = co_await recovery.read(std::move(read));
    // The posted reply and the account read must name the same account. A reply without
    // "account_id" fails as well, since nullopt equals no id.
    if (textMember(reply, "account_id") != account.accountId()) {
        throw KeldException(QStringLiteral("invalid_account"));
    }
    // The vault learns the account id before the account is published, so listeners do not see an
    // account that storage has yet to record.
    co_await activate(client, credential, account.accountId(), std::nullopt, generation);
    client->publishAccount(account, generation);
    co_return reply;
}

QCoro::Task<> requireNoOtherSelection(std::shared_ptr<KeldClient> client,
                                      std::shared_ptr<RecordCredentialVault> vault, QString kind,
                                      quint64 generation)
{
    std::optional<Json> selection;
    // This runs before the transition, when the given vault is not yet attached to the client, so
    // it is read directly. Without one, the client's own journal is asked.
    if (vault) {
        std::function<QCoro::Task<std::optional<Json>>()> operation = [vault]() {
            return vault->readEntry(QStringLiteral("selection"));
        };
        selection = co_await client->stored<std::optional<Json>>(std::move(operation), generation);
    } else {
        selection = co_await readEntry(client, QStringLiteral("selection"), generation);
    }
    // An entry of the same kind passes, so an interrupted switch can be continued by asking for it
    // again. Only a different kind is refused.
    if (selection && textMember(*selection, "kind") != kind) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
}

// A switch goes to the credential in "previous", an activation to the one in "candidate". The name
// also forms the error code: "missing_previous" or "missing_candidate".
QString targetSlot(bool switching)
{
    return switching ? QStringLiteral("previous") : QStringLiteral("candidate");
}

QCoro::Task<Json> changeSelectionBody(std::shared_ptr<KeldClient> client, QString kind,
                                      std::shared_ptr<RecordCredentialVault> vault,
                                      quint64 generation)
{
    attachVault(client, vault);
    // The selection entry has to survive a restart for the change to be resumable, so a journal
    // that is not durable is refused before anything is written.
    if (!client->journal()->durable()) {
        throw KeldException(QStringLiteral("durable_storage_required"));
    }
    const std::optional<Json> pending =
        co_await readEntry(client, QStringLiteral("selection"), generation);
    if (pending && textMember(*pending, "kind") != kind) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
    // With a selection of this kind already recorded, the steps below are skipped and the recorded
    // one is finished, with the target it names.
    if (!pending) {
        const bool switching = kind == QLatin1String("switch");
        const std::optional<KeldCredential> from =
            co_await readCredential(client, QStringLiteral("active"), generation);
        const std::optional<KeldCredential> target =
            co_await readCredential(client, targetSlot(switching), generation);
        if (!target) {
            throw KeldException(QStringLiteral("missing_") + targetSlot(switching));
        }
        if (!switching) {
            // Only a transfer the service confirmed may be switched to.
            const KeldCredential proof = co_await requireProof(client, target->id(), generation);
            const Json status =
                co_await requestObject(client, QStringLiteral("GET"),
                                       QStringLiteral("auth/pair/status"), std::nullopt, proof);
            client->guard(generation);
            if (textMember(status, "status") != QStringLiteral("linked")) {
                throw KeldException(QStringLiteral("confirmation_required"));
            }
        }
        // The entry is the plan that resumeSelection carries out: "to" names the binding to move
        // to, and "id" identifies the entry when it is completed or withdrawn. "from" is null when
        // no credential was active.
        Json entry = Json::object();
        entry["id"] = toStd(randomId());
        entry["kind"] = toStd(kind);
        entry["from"] = bindingOrNull(from);
        entry["to"] = toStd(target->id());
        // The first entry wins: if one appeared since the read above, it is kept and returned. The
        // check on the stored kind then decides whether this call may go on with it.
        JournalUpdate keepPending = [entry](std::optional<Json> current) -> std::optional<Json> {
            return current ? current : std::optional<Json>(entry);
        };
        const std::optional<Json> stored = co_await updateEntry(client, QStringLiteral("selection"),
                                                                std::move(keepPending), generation);
        if (!stored || textMember(*stored, "kind") != kind) {
            throw KeldException(QStringLiteral("pending_identity"));
        }
    }
    const std::optional<KeldAccount> account =
        co_await KeldIdentity::resumeSelection(client, generation);
    // No account means that no selection entry was found any more, so this call cannot claim that
    // its change took place.
    if (!account) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
    client->publishAccount(*account, generation);
    co_return accountIdReply(*account);
}

QCoro::Task<bool> hasPreviousBody(std::shared_ptr<KeldClient> client, quint64 generation)
{
    client->guard(generation);
    if (!client->vault()) {
        co_return false;
    }
    // The "previous" slot may hold the same binding as the current credential, which offers
    // nothing to switch back to. With "b1" in both the answer is false; with "b1" previous and
    // "b2" current, or no current credential, it is true.
    const std::optional<KeldCredential> previous =
        co_await readCredential(client, QStringLiteral("previous"), generation);
    client->guard(generation);
    if (!previous) {
        co_return false;
    }
    const auto &current = client->credential();
    co_return !current || current->id() != previous->id();
}

} // namespace

// --- retry policy ---------------------------------------------------------------------------

KeldInitialRecovery::KeldInitialRecovery(Guard guard, KeldTiming timing)
    : m_guard(std::move(guard))
    , m_timing(timing)
{}

// A recovery built without a guard function is not limited by one; the call then does nothing.
void KeldInitialRecovery::guard() const
{
    if (m_guard) {
        m_guard();
    }
}

bool KeldInitialRecovery::transient(const std::exception_ptr &failure) noexcept
{
    return isTransient(failure);
}

QCoro::Task<KeldAccount> KeldInitialRecovery::read(AccountRead read) const
{
    // The policy is passed as a copy that lives in the coroutine's frame, so the object this was
    // called on may be gone before the read ends.
    return doRead(*this, std::move(read), false);
}

QCoro::Task<KeldAccount> KeldInitialRecovery::readPending(AccountRead read) const
{
    // Differs from read only in that a 401 is retried too, for a credential the service may not
    // know yet.
    return doRead(*this, std::move(read), true);
}

// Repeats the read until it succeeds, fails for a reason that is not worth a retry, or uses up its
// attempts. The guard runs before and after each read, so an account is not returned once the
// guard objects.
QCoro::Task<KeldAccount> KeldInitialRecovery::doRead(KeldInitialRecovery recovery, AccountRead read,
                                                     bool retryUnauthorized)
{
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        try {
            recovery.guard();
            KeldAccount account = co_await read();
            recovery.guard();
            co_return account;
        } catch (...) {
            failure = std::current_exception();
        }
        // The catch above also holds exceptions from the guard itself. Asking again here lets a
        // guard that still objects end the loop before a retry is considered.
        recovery.guard();
        // The count is of retries, not reads. With startupRetryCount 3, the failures of attempts
        // 0, 1 and 2 are retried and the failure of attempt 3 is rethrown: four reads at most.
        const bool retry =
            attempt < recovery.m_timing.startupRetryCount
            && (transient(failure) || (retryUnauthorized && isUnauthorized(failure)));
        if (!retry) {
            std::rethrow_exception(failure);
        }
        co_await sleepFor(recovery.m_timing.startupRetryDelay(attempt));
    }
}

// --- transitions ----------------------------------------------------------------------------

QCoro::Task<Json> KeldIdentity::withIdentity(std::shared_ptr<KeldClient> client, Body body,
                                             BeforeTransition beforeTransition)
{
    if (client->isClosed()) {
        throw KeldException(QStringLiteral("closed"));
    }
    // Stands outside the try block: if it throws, endIdentityTransition is not called for a
    // transition this call does not hold.
    client->lockIdentity();
    quint64 generation = client->identityGeneration();
    bool begun = false;

    std::exception_ptr failure;
    Json result;
    try {
        // Still under the old generation. A failure here leaves begun false, so the status stays
        // as it was, while the transition is ended all the same.
        if (beforeTransition) {
            client->guard(generation);
            co_await beforeTransition(generation);
            client->guard(generation);
        }
        // From here the new generation counts, and work that still carries the old one fails its
        // guard. The body gets the new value and must pass it to its own steps.
        generation = client->beginIdentityTransition();
        begun = true;
        result = co_await body(generation);
        client->guard(generation);
    } catch (...) {
        failure = std::current_exception();
    }

    // Worked out before the transition is ended and listeners run, so it describes the moment at
    // which the body finished.
    const bool current = !client->isClosed() && client->identityGeneration() == generation;
    if (!failure) {
        client->endIdentityTransition();
        if (current) {
            client->accountSignal().notify();
        }
        // Listeners may have closed the client or changed the identity during notify, in which
        // case the result must not be returned as current.
        client->guard(generation);
        co_return result;
    }

    if (!current) {
        // The identity moved on (or the client closed) under the transition: whatever it was
        // doing is stale, and the status now belongs to someone else.
        failure = std::make_exception_ptr(KeldException(QStringLiteral("cancelled")));
    } else if (begun) {
        const auto keld = keldException(failure);
        QString code;
        if (keld) {
            code = keld->code;
        }
        // Settling comes before the status is chosen, because failedStatus is given
        // identityPending as it stands after this call.
        if (code == QLatin1String("unauthorized")) {
            client->settleIdentity();
        }
        client->setStatus(failedStatus(code, client->identityPending()));
    }
    client->endIdentityTransition();
    if (current) {
        client->accountSignal().notify();
    }
    qCDebug(lcIdentity) << "identity transition failed:" << describe(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<Json> KeldIdentity::bootstrapNative(std::shared_ptr<KeldClient> client,
                                                std::shared_ptr<RecordCredentialVault> vault,
                                                Guest guest, KeldInitialRecovery recovery)
{
    // The client's timing replaces whatever the caller's policy carried, so the retry count and
    // delays come from one place.
    recovery.setTiming(client->timing());
    Body body = [client, vault, guest, recovery](quint64 generation) {
        return bootstrapBody(client, vault, guest, recovery, generation);
    };
    co_return co_await withIdentity(client, std::move(body));
}

QCoro::Task<> KeldIdentity::switchPrevious(std::shared_ptr<KeldClient> client,
                                           std::shared_ptr<RecordCredentialVault> vault)
{
    co_await changeSelection(std::move(client), QStringLiteral("switch"), std::move(vault));
}

QCoro::Task<Json> KeldIdentity::activateTransfer(std::shared_ptr<KeldClient> client,
                                                 std::shared_ptr<RecordCredentialVault> vault)
{
    co_return co_await changeSelection(std::move(client), QStringLiteral("activate"),
                                       std::move(vault));
}

QCoro::Task<Json> KeldIdentity::changeSelection(std::shared_ptr<KeldClient> client, QString kind,
                                                std::shared_ptr<RecordCredentialVault> vault)
{
    Body body = [client, kind, vault](quint64 generation) {
        return changeSelectionBody(client, kind, vault, generation);
    };
    // Stays empty for an activation, so withIdentity skips that step; a conflicting selection is
    // then found only inside the body.
    BeforeTransition before;
    if (kind == QLatin1String("switch")) {
        // Refuses before the identity moves, so a refused switch leaves everything as it was.
        before = [client, vault, kind](quint64 generation) {
            return requireNoOtherSelection(client, vault, kind, generation);
        };
    }
    co_return co_await withIdentity(client, std::move(body), std::move(before));
}

QCoro::Task<bool> KeldIdentity::hasPreviousAccount(std::shared_ptr<KeldClient> client)
{
    // This reads slots outside a transition, so it refuses while an identity change could still be
    // moving them.
    if (client->identityChanging() || client->identityPending()) {
        throw KeldException(QStringLiteral("identity_changing"));
    }
    co_return co_await hasPreviousBody(client, client->identityGeneration());
}

QCoro::Task<std::optional<KeldAccount>>
KeldIdentity::resumeSelection(std::shared_ptr<KeldClient> client, quint64 generation)
{
    const std::optional<Json> selection =
        co_await readEntry(client, QStringLiteral("selection"), generation);
    // Nothing recorded is the normal case and no error: bootstrap then goes on to its own sign-in.
    if (!selection) {
        co_return std::nullopt;
    }
    const std::optional<QString> kind = textMember(*selection, "kind");
    if (kind == QStringLiteral("basic")) {
        co_return co_await resumeBasicSelection(client, *selection, generation);
    }
    const std::optional<QString> selectionId = textMember(*selection, "id");
    const std::optional<QString> target = textMember(*selection, "to");
    // An entry of unknown kind, or without an id or a target, cannot be carried out. It is
    // reported as "storage_error" and left in place.
    if ((kind != QStringLiteral("switch") && kind != QStringLiteral("activate")) || !selectionId
        || !target) {
        throw KeldException(QStringLiteral("storage_error"));
    }

    std::exception_ptr failure;
    try {
        // The target credential is first tried against the service and only then made active, so a
        // target that fails leaves the vault's active credential as it was.
        const KeldCredential credential = co_await requireProof(client, *target, generation);
        const KeldAccount account = co_await readAccountWith(client, credential, generation);
        client->guard(generation);
        // One vault change completes the selection: identity, slots and the removed entry.
        co_await activate(client, credential, account.accountId(), *selectionId, generation);
        // Set only after the vault change succeeded, so the client does not use a credential that
        // storage has not yet made active.
        client->setCredential(credential);
        co_return account;
    } catch (...) {
        failure = std::current_exception();
    }
    if (keldException(failure)) {
        client->guard(generation);
        // A refusal is final, so the entry is withdrawn; kept, it would fail again at each
        // bootstrap and block selections of another kind. After other failures, such as a lost
        // connection, it stays and the next call resumes it. Removal by id spares an entry
        // recorded since.
        if (isRefusal(failure)) {
            co_await removeEntryIf(client, QStringLiteral("selection"), "id",
                                   jsonString(*selectionId), generation);
        }
    }
    // The original failure is rethrown in both cases; withdrawing the entry does not turn a
    // refused selection into a success.
    std::rethrow_exception(failure);
}

} // namespace keld_client
