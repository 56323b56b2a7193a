/*
 * Moves a device to another account's binding through a journalled "selection" entry, and sends
 * the pairing requests around it. prepareTransfer stores a candidate credential; redeem and
 * recovery both pass through selectBasicTransfer, which runs basicTransferBody inside
 * withIdentity. The body journals the selection before it sends the redeem, then
 * finishBasicSelection confirms the link with the service and activates the candidate. If the
 * service reports no link, the body turns to the source account and keeps the selection or gives
 * it up. resumeBasicSelection applies similar steps to a selection handed to it and returns the
 * account instead of publishing it.
 */
#include "service-client/transfer.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity.h"
#include "service-client/identity_steps.h"
#include "service-client/vault.h"

#include <QScopeGuard>

#include <utility>

namespace keld_client {

using namespace identity_steps;

namespace {

// Throws for a missing reply as well as for one of the wrong type, so callers can read members
// without testing for either.
Json objectReply(const std::optional<Json> &data)
{
    if (!data || !data->is_object()) {
        throw JsonTypeError(QStringLiteral("the reply data must be a JSON object"));
    }
    return *data;
}

// An empty list passes and is returned as it is; only a missing reply or one that is not an array
// is refused.
Json listReply(const std::optional<Json> &data)
{
    if (!data || !data->is_array()) {
        throw JsonTypeError(QStringLiteral("the reply data must be a JSON list"));
    }
    return *data;
}

// Leaves authentication unset. A caller that must sign with the candidate sets it on the returned
// options, as requestPair does.
RequestOptions withBody(Json body)
{
    RequestOptions options;
    options.body = std::move(body);
    return options;
}

Json idBody(const QString &id)
{
    Json body = Json::object();
    body["id"] = toStd(id);
    return body;
}

// Matches on the code alone, whatever the HTTP status, unlike rejectedBeforeCommit. A failure
// without a Keld error matches nothing, so callers pass it on instead of reading it as an answer
// from the service.
bool hasAnyCode(const std::exception_ptr &failure, std::initializer_list<const char *> codes)
{
    const auto keld = keldException(failure);
    if (!keld) {
        return false;
    }
    for (const char *code : codes) {
        if (keld->code == QLatin1String(code)) {
            return true;
        }
    }
    return false;
}

// Redeem failures that prove the service committed nothing.
bool rejectedBeforeCommit(const std::exception_ptr &failure)
{
    const auto keld = keldException(failure);
    // A failure without a Keld error does not tell whether the redeem arrived, so it counts as
    // possibly committed.
    if (!keld) {
        return false;
    }
    struct Rejection
    {
        int status;
        const char *code;
    };
    // Status and code must both match: 503 with "maintenance" is proof, 503 with another code is
    // not. basicTransferBody discards the selection it has just created on the strength of this
    // table, so a pair belongs here only if the service cannot have linked the candidate when it
    // sends it.
    static constexpr Rejection rejections[] = {
        {400, "invalid_code"}, {400, "selection_changed"}, {401, "unauthorized"},
        {403, "forbidden"},    {429, "rate_limited"},      {503, "maintenance"},
    };
    for (const auto &rejection : rejections) {
        if (keld->status == rejection.status && keld->code == QLatin1String(rejection.code)) {
            return true;
        }
    }
    return false;
}

// The account a transfer finished with and the pair status that confirmed it.
struct FinishedTransfer
{
    KeldAccount account;
    Json status;
};

// Takes a selection to its end. A status already in hand, such as the redeem reply, is used as it
// is; without one the service is asked, signed by the candidate. The error code steers the
// callers: "transfer_pending" and "transfer_retired" let them fall back on the source account,
// while others, such as "selection_changed", are passed on. Nothing is activated until the checks
// have passed.
QCoro::Task<FinishedTransfer> finishBasicSelection(std::shared_ptr<KeldClient> client,
                                                   Json selection, std::optional<Json> status,
                                                   quint64 generation)
{
    const QString target = textMember(selection, "to").value_or(QString());
    const KeldCredential candidate = co_await requireProof(client, target, generation);
    if (!status) {
        std::exception_ptr failure;
        try {
            status = co_await requestObject(client, QStringLiteral("GET"),
                                            QStringLiteral("auth/pair/status"), std::nullopt,
                                            candidate, target);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The service does not know the candidate as linked (yet).
            if (hasAnyCode(failure, {"invalid_code", "unauthorized"})) {
                throw KeldException(QStringLiteral("transfer_pending"));
            }
            std::rethrow_exception(failure);
        }
    }
    client->guard(generation);
    // Must come before the check for "linked": a retired status would fail that one too and come
    // out as "transfer_pending", and callers would then not discard the selection as ended.
    if (textMember(*status, "status") == QStringLiteral("retired")) {
        throw KeldException(QStringLiteral("transfer_retired"));
    }
    const std::optional<QString> linkedAccount = textMember(*status, "account_id");
    // A "linked" status without "account_id" also counts as pending, because the check below would
    // have no account to compare with.
    if (textMember(*status, "status") != QStringLiteral("linked")
        || textMember(*status, "mode") != QStringLiteral("basic") || !linkedAccount) {
        throw KeldException(QStringLiteral("transfer_pending"));
    }
    const KeldAccount account = co_await readAccountWith(client, candidate, generation);
    client->guard(generation);
    // The account is read with the candidate itself and compared with the one the status names. If
    // the status says A and the candidate reads B, the transfer stops here, before the active slot
    // is changed.
    if (account.accountId() != *linkedAccount) {
        throw KeldException(QStringLiteral("selection_changed"));
    }
    // The device must still be where the selection left it: on its source or already on the
    // target. An empty slot matches a selection made without a source.
    const std::optional<KeldCredential> active =
        co_await readCredential(client, QStringLiteral("active"), generation);
    const std::optional<QString> from = textMember(selection, "from");
    // Take a selection from d1 to d2. Active d1 is the source; active d2 fails this test but
    // passes the next as the target, so a repeated run can finish; active d3 or an empty slot is
    // refused. With no "from", an empty slot or d2 passes and d1 is refused.
    const bool activeIsSource = active ? from == active->id() : !from;
    if (!activeIsSource && (!active || active->id() != target)) {
        throw KeldException(QStringLiteral("selection_changed"));
    }
    // Activation comes before setCredential, so if it throws the client does not start signing
    // with a candidate that was not activated.
    co_await activate(client, candidate, account.accountId(), textMember(selection, "id"),
                      generation);
    client->setCredential(candidate);
    co_return FinishedTransfer{account, *status};
}

// The account the device had before the transfer, when its binding is still active here and the
// service still accepts it.
QCoro::Task<std::optional<KeldAccount>> verifiedBasicSource(std::shared_ptr<KeldClient> client,
                                                            Json selection, quint64 generation)
{
    const std::optional<QString> from = textMember(selection, "from");
    if (!from) {
        co_return std::nullopt;
    }
    const std::optional<KeldCredential> active =
        co_await readCredential(client, QStringLiteral("active"), generation);
    // If the active slot has moved on, for example to the target, the old source is not offered as
    // a fallback.
    if (!active || active->id() != *from) {
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    try {
        // The stored credential is handed to the client only after the service has answered a
        // request made with it; a refused one is never set here.
        const KeldAccount account = co_await readAccountWith(client, *active, generation);
        client->guard(generation);
        client->setCredential(*active);
        co_return account;
    } catch (...) {
        failure = std::current_exception();
    }
    const auto keld = keldException(failure);
    // Only this exact refusal means that the source account is gone. A time-out or server error
    // proves nothing about it, and returning an empty result would tell callers that there is no
    // account to fall back on.
    if (keld && keld->status == 401 && keld->code == QLatin1String("unauthorized")) {
        co_return std::nullopt;
    }
    std::rethrow_exception(failure);
}

// Gives a journalled candidate up at the service ("auth/pair/abandon", signed by the candidate)
// after the service showed it not linked. "retired", or a refusal for a candidate the service never
// heard of (the redeem never reached it), removes the selection, so the code can be redeemed again
// and a new candidate prepared; none is returned. "transfer_completed" means the redeem went
// through after all: the transfer is finished and returned. Other failures pass on and keep the
// selection.
QCoro::Task<std::optional<FinishedTransfer>>
abandonBasicSelection(std::shared_ptr<KeldClient> client, Json selection, quint64 generation)
{
    const QString target = textMember(selection, "to").value_or(QString());
    // The failure is stored and handled after the try block because its handling awaits, and C++
    // does not allow co_await inside a catch handler.
    std::exception_ptr failure;
    std::optional<Json> reply;
    try {
        const KeldCredential proof = co_await requireProof(client, target, generation);
        Json body = Json::object();
        body["target_id"] = toStd(target);
        reply = co_await requestObject(client, QStringLiteral("POST"),
                                       QStringLiteral("auth/pair/abandon"), std::move(body), proof);
    } catch (...) {
        failure = std::current_exception();
    }
    client->guard(generation);
    if (failure) {
        if (hasCode(failure, QStringLiteral("transfer_completed"))) {
            // The error carries no pair status, so none is passed and finishBasicSelection asks
            // the service for it.
            co_return co_await finishBasicSelection(client, selection, std::nullopt, generation);
        }
        if (!isRefusal(failure)) {
            std::rethrow_exception(failure);
        }
    } else if (textMember(*reply, "status") != QStringLiteral("retired")) {
        // Any other status leaves the end of the attempt unconfirmed, so this throws before the
        // discard below and the selection stays.
        throw KeldException(QStringLiteral("transfer_pending"));
    }
    co_await KeldIdentity::discardBasicSelection(client, selection, generation);
    co_return std::nullopt;
}

// Records the active and candidate bindings under a fresh id. Callers must do this before the
// redeem is sent, so that a later run can tell which credential the service may have linked.
QCoro::Task<Json> saveBasicSelection(std::shared_ptr<KeldClient> client, quint64 generation)
{
    const std::optional<KeldCredential> from =
        co_await readCredential(client, QStringLiteral("active"), generation);
    const std::optional<KeldCredential> candidate =
        co_await readCredential(client, QStringLiteral("candidate"), generation);
    if (!candidate) {
        throw KeldException(QStringLiteral("missing_candidate"));
    }
    const QString id = randomId();
    Json entry = Json::object();
    entry["id"] = toStd(id);
    entry["kind"] = "basic";
    entry["from"] = bindingOrNull(from);
    entry["to"] = toStd(candidate->id());
    // The update never overwrites an entry that is already there. Comparing ids afterwards shows
    // who won: if the journal holds x and this call made y, x comes back, the ids differ and the
    // call fails with x untouched.
    JournalUpdate keepPending = [entry](std::optional<Json> current) -> std::optional<Json> {
        return current ? current : std::optional<Json>(entry);
    };
    const std::optional<Json> stored = co_await updateEntry(client, QStringLiteral("selection"),
                                                            std::move(keepPending), generation);
    if (!stored || textMember(*stored, "id") != id) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
    co_return *stored;
}

// Only reads, so a recovery can be refused before its body runs. basicTransferBody repeats both
// checks on its own read of the journal.
QCoro::Task<> requireBasicSelection(std::shared_ptr<KeldClient> client, quint64 generation)
{
    const std::optional<Json> selection =
        co_await readEntry(client, QStringLiteral("selection"), generation);
    client->guard(generation);
    if (!selection) {
        throw KeldException(QStringLiteral("missing_transfer"));
    }
    if (textMember(*selection, "kind") != QStringLiteral("basic")) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
}

// The body of a basic transfer. A failure that leaves the device on a working account is not a
// failed transition: it is stored in outcome and raised once the lock is released.
QCoro::Task<Json> basicTransferBody(std::shared_ptr<KeldClient> client, std::optional<QString> code,
                                    std::shared_ptr<std::exception_ptr> outcome, quint64 generation)
{
    // The program may end between the redeem and the activation. Only a journal that outlives it
    // lets a recovery find the candidate that was linked.
    if (!client->journal()->durable()) {
        throw KeldException(QStringLiteral("durable_storage_required"));
    }
    co_await KeldIdentity::resumeDeletions(client, generation);
    std::optional<Json> selection =
        co_await readEntry(client, QStringLiteral("selection"), generation);
    if (selection && textMember(*selection, "kind") != QStringLiteral("basic")) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
    // Tells a selection made by this call from one found in the journal. Suppose an earlier redeem
    // timed out after it was committed and a second is refused with "invalid_code": the refusal
    // says nothing about the first, so the older selection must stay.
    bool created = false;
    if (!selection) {
        if (!code) {
            throw KeldException(QStringLiteral("missing_transfer"));
        }
        selection = co_await saveBasicSelection(client, generation);
        created = true;
    }

    // Ends the body on the source account (when it still works) with the failure as outcome.
    const auto endOnSource = [](std::shared_ptr<KeldClient> client, Json selection,
                                std::exception_ptr failure, bool discard,
                                std::shared_ptr<std::exception_ptr> outcome,
                                quint64 generation) -> QCoro::Task<Json> {
        // Discarding comes first, so a rejected new selection is gone even if checking the source
        // throws. The check works on the copy passed in and does not need the journal entry.
        if (discard) {
            co_await KeldIdentity::discardBasicSelection(client, selection, generation);
        }
        const std::optional<KeldAccount> source =
            co_await verifiedBasicSource(client, selection, generation);
        if (source) {
            client->publishAccount(*source, generation);
        } else {
            client->setStatus(KeldAccountStatus::IdentityPending);
        }
        *outcome = failure;
        // The empty value never reaches the caller: selectBasicTransfer finds the failure in
        // outcome and raises it instead.
        co_return Json();
    };

    std::optional<Json> status;
    // A recovery has no code and goes straight to asking for the status. With a code, the target
    // comes from the selection and not from the candidate slot, so a repeated redeem names the
    // same binding as the first.
    if (code) {
        std::exception_ptr failure;
        try {
            Json body = Json::object();
            body["code"] = toStd(*code);
            body["target_id"] = (*selection)["to"];
            body["from"] = memberOrNull(*selection, "from");
            const KeldCredential proof = co_await requireProof(
                client, textMember(*selection, "to").value_or(QString()), generation);
            status =
                co_await requestObject(client, QStringLiteral("POST"),
                                       QStringLiteral("auth/pair/redeem"), std::move(body), proof);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            client->guard(generation);
            if (!rejectedBeforeCommit(failure)) {
                // It may have been committed: the selection stays for a later recovery.
                std::rethrow_exception(failure);
            }
            co_return co_await endOnSource(client, *selection, failure, created, outcome,
                                           generation);
        }
    }

    std::exception_ptr failure;
    try {
        const FinishedTransfer finished =
            co_await finishBasicSelection(client, *selection, status, generation);
        client->publishAccount(finished.account, generation);
        co_return finished.status;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only these two codes allow a fallback to the source account. Any other failure leaves the
    // body as an exception, with the selection not discarded here.
    const bool retired = hasCode(failure, QStringLiteral("transfer_retired"));
    if (!retired && !hasCode(failure, QStringLiteral("transfer_pending"))) {
        std::rethrow_exception(failure);
    }
    client->guard(generation);
    if (retired) {
        co_await KeldIdentity::discardBasicSelection(client, *selection, generation);
    }
    const std::optional<KeldAccount> source =
        co_await verifiedBasicSource(client, *selection, generation);
    // Without a working source there is no account to end on, so the failure is thrown from the
    // body instead of being stored in outcome.
    if (!source) {
        std::rethrow_exception(failure);
    }
    // After a redeem sent by this call, a pending result does not lead here: the service has just
    // accepted the request, so the selection is kept for a later recovery.
    if (!retired && !code) {
        // A recovery found the candidate not linked while the device's own account works: the
        // redeem never took effect (the program ended before it reached the service). Kept, the
        // selection could never complete and would refuse every later redeem.
        try {
            const std::optional<FinishedTransfer> finished =
                co_await abandonBasicSelection(client, *selection, generation);
            if (finished) {
                client->publishAccount(finished->account, generation);
                co_return finished->status;
            }
            // Giving up succeeded, so the caller is told that the transfer has ended, not that it
            // is still pending. If giving up fails, that failure is reported instead, and the
            // source account is still published below.
            failure = std::make_exception_ptr(KeldException(QStringLiteral("transfer_retired")));
        } catch (...) {
            failure = std::current_exception();
        }
        client->guard(generation);
    }
    client->publishAccount(*source, generation);
    *outcome = failure;
    co_return Json();
}

QCoro::Task<> prepareBody(std::shared_ptr<KeldClient> client,
                          std::shared_ptr<RecordCredentialVault> vault,
                          KeldIdentity::TransferAttempt attempt, quint64 generation)
{
    client->guard(generation);
    const std::optional<Json> selection =
        co_await readEntry(client, QStringLiteral("selection"), generation);
    // The "to" of a basic selection names the candidate that must sign its remaining steps.
    // Preparing another now could replace that credential before the transfer is settled.
    if (selection && textMember(*selection, "kind") == QStringLiteral("basic")) {
        throw KeldException(QStringLiteral("pending_identity"));
    }
    attachVault(client, vault);
    std::optional<KeldCredential> candidate =
        co_await readCredential(client, QStringLiteral("candidate"), generation);
    const std::optional<KeldCredential> previous =
        co_await readCredential(client, QStringLiteral("previous"), generation);
    const auto &current = client->credential();
    // A candidate that is also the current or previous credential has already been used. If the
    // client signs with d2 and the candidate slot holds d2 as well, a new one is made without
    // asking the service.
    bool mint = attempt == KeldIdentity::TransferAttempt::New || !candidate
                || (current && current->id() == candidate->id())
                || (previous && previous->id() == candidate->id());
    if (!mint) {
        // Keep the candidate unless the service says its attempt has ended.
        std::exception_ptr failure;
        std::optional<QString> status;
        try {
            RequestOptions options;
            options.authentication = *candidate;
            options.query = QueryItems{{QStringLiteral("target_id"), candidate->id()}};
            const Json reply = objectReply(co_await client->request(
                QStringLiteral("GET"), QStringLiteral("auth/pair/status"), std::move(options)));
            status = textMember(reply, "status");
        } catch (...) {
            failure = std::current_exception();
        }
        // These two refusals leave status empty, so the existing candidate is kept. Other failures
        // end the preparation before anything is written.
        if (failure && !hasAnyCode(failure, {"unauthorized", "invalid_code"})) {
            std::rethrow_exception(failure);
        }
        client->guard(generation);
        mint = status == QStringLiteral("expired") || status == QStringLiteral("cancelled")
               || status == QStringLiteral("retired");
    }
    if (mint) {
        candidate = KeldCredential::create();
    }
    // Stored before the client gets it: if the write throws, the client is not left with a
    // candidate that the vault lacks.
    co_await writeCredential(client, QStringLiteral("candidate"), *candidate, generation);
    client->setCandidate(candidate);
    client->guard(generation);
}

} // namespace

// --- pairing calls ----------------------------------------------------------------------------

QCoro::Task<Json> KeldPairing::issuePair(std::shared_ptr<KeldClient> client)
{
    Json body = Json::object();
    body["flow"] = "basic-v1";
    co_return objectReply(co_await client->request(
        QStringLiteral("POST"), QStringLiteral("auth/pair"), withBody(std::move(body))));
}

QCoro::Task<> KeldPairing::cancelPair(std::shared_ptr<KeldClient> client, QString id)
{
    // The reply is ignored, so success means only that the request did not throw.
    co_await client->request(QStringLiteral("POST"), QStringLiteral("auth/pair/cancel"),
                             withBody(idBody(id)));
}

QCoro::Task<Json> KeldPairing::pendingPairs(std::shared_ptr<KeldClient> client)
{
    co_return listReply(
        co_await client->request(QStringLiteral("GET"), QStringLiteral("auth/pair/pending")));
}

QCoro::Task<Json> KeldPairing::approvePair(std::shared_ptr<KeldClient> client, QString id)
{
    co_return objectReply(co_await client->request(
        QStringLiteral("POST"), QStringLiteral("auth/pair/approve"), withBody(idBody(id))));
}

QCoro::Task<Json> KeldPairing::bindings(std::shared_ptr<KeldClient> client)
{
    co_return listReply(
        co_await client->request(QStringLiteral("GET"), QStringLiteral("auth/bindings")));
}

QCoro::Task<> KeldPairing::revokeBinding(std::shared_ptr<KeldClient> client, QString id)
{
    Json body = idBody(id);
    body["confirmed_last"] = false;
    co_await client->request(QStringLiteral("POST"), QStringLiteral("auth/revoke"),
                             withBody(std::move(body)));
}

QCoro::Task<Json> KeldPairing::requestPair(std::shared_ptr<KeldClient> client, QString code)
{
    // The code is checked before the candidate, so a malformed one is reported even when no
    // candidate exists. Both checks come before the request.
    const QString normalized = normalizeCode(code);
    if (!client->candidate()) {
        throw KeldException(QStringLiteral("missing_candidate"));
    }
    Json body = Json::object();
    body["code"] = toStd(normalized);
    RequestOptions options = withBody(std::move(body));
    options.authentication = client->candidate();
    co_return objectReply(co_await client->request(
        QStringLiteral("POST"), QStringLiteral("auth/pair/request"), std::move(options)));
}

QCoro::Task<Json> KeldPairing::pairStatus(std::shared_ptr<KeldClient> client)
{
    const quint64 generation = client->identityGeneration();
    // Reads the stored candidate instead of relying on the one in memory, then hands it to the
    // client, so a later requestPair signs with the same credential.
    const std::optional<KeldCredential> candidate =
        co_await readCredential(client, QStringLiteral("candidate"), generation);
    if (!candidate) {
        throw KeldException(QStringLiteral("missing_candidate"));
    }
    client->setCandidate(candidate);
    RequestOptions options;
    options.authentication = candidate;
    co_return objectReply(co_await client->request(
        QStringLiteral("GET"), QStringLiteral("auth/pair/status"), std::move(options)));
}

// --- identity side of a transfer ---------------------------------------------------------------

QCoro::Task<> KeldIdentity::prepareTransfer(std::shared_ptr<KeldClient> client,
                                            std::shared_ptr<RecordCredentialVault> vault,
                                            TransferAttempt attempt)
{
    client->beginTransferPreparation();
    // Set up only after the preparation has begun, so a begin that throws does not end a
    // preparation started elsewhere. The guard lives in the coroutine's frame and also clears the
    // mark when prepareBody throws.
    const auto clear = qScopeGuard([client]() { client->endTransferPreparation(); });
    co_await prepareBody(client, std::move(vault), attempt, client->identityGeneration());
}

QCoro::Task<Json> KeldIdentity::redeemBasicTransfer(std::shared_ptr<KeldClient> client,
                                                    QString code)
{
    // A code that cannot be one changes nothing.
    QString normalized = normalizeCode(code);
    co_return co_await selectBasicTransfer(std::move(client), std::move(normalized));
}

QCoro::Task<Json> KeldIdentity::recoverBasicTransfer(std::shared_ptr<KeldClient> client)
{
    co_return co_await selectBasicTransfer(std::move(client), std::nullopt);
}

QCoro::Task<Json> KeldIdentity::selectBasicTransfer(std::shared_ptr<KeldClient> client,
                                                    std::optional<QString> code)
{
    // A preparation may be replacing the candidate that a new selection would record as its
    // target.
    if (client->transferPreparing()) {
        throw KeldException(QStringLiteral("identity_changing"));
    }
    // Shared because the body that fills it is moved into withIdentity, while this coroutine reads
    // it after that call returns.
    const auto outcome = std::make_shared<std::exception_ptr>();
    Body body = [client, code, outcome](quint64 generation) {
        return basicTransferBody(client, code, outcome, generation);
    };
    BeforeTransition before;
    if (!code) {
        // A recovery with nothing to recover leaves the identity untouched.
        before = [client](quint64 generation) { return requireBasicSelection(client, generation); };
    }
    Json status = co_await withIdentity(client, std::move(body), std::move(before));
    if (*outcome) {
        std::rethrow_exception(*outcome);
    }
    co_return status;
}

QCoro::Task<> KeldIdentity::discardBasicSelection(std::shared_ptr<KeldClient> client,
                                                  Json selection, quint64 generation)
{
    const Json id = memberOrNull(selection, "id");
    // Removal depends on the id: if the journal now holds selection y, discarding x leaves y in
    // place.
    co_await removeEntryIf(client, QStringLiteral("selection"), "id", id, generation);
}

// Unlike basicTransferBody, this gives the candidate up even when no source account works. An
// empty result means that the transfer has ended and the device has no account to go on with.
QCoro::Task<std::optional<KeldAccount>>
KeldIdentity::resumeBasicSelection(std::shared_ptr<KeldClient> client, Json selection,
                                   quint64 generation)
{
    std::exception_ptr failure;
    try {
        const FinishedTransfer finished =
            co_await finishBasicSelection(client, selection, std::nullopt, generation);
        co_return finished.account;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool retired = hasCode(failure, QStringLiteral("transfer_retired"));
    if (!retired && !hasCode(failure, QStringLiteral("transfer_pending"))) {
        std::rethrow_exception(failure);
    }
    client->guard(generation);
    // Checked before any discard, so a failure here leaves the selection in the journal for
    // another attempt.
    const std::optional<KeldAccount> source =
        co_await verifiedBasicSource(client, selection, generation);
    if (retired) {
        co_await discardBasicSelection(client, selection, generation);
        co_return source;
    }

    // Not linked: the redeem never took effect. Give the candidate up, so the code can be redeemed
    // again; without a source account to fall back on, the transfer ends here either way.
    std::exception_ptr abandonFailure;
    try {
        const std::optional<FinishedTransfer> finished =
            co_await abandonBasicSelection(client, selection, generation);
        if (finished) {
            co_return finished->account;
        }
        co_return source;
    } catch (...) {
        abandonFailure = std::current_exception();
    }
    client->guard(generation);
    // Both conditions are needed: without a source there is no account to go on with, and a
    // failure that is not transient must reach the caller.
    if (source && isTransient(abandonFailure)) {
        // The service could not be asked: the start goes on with the device's own account and
        // the selection stays for the next start or an explicit recovery.
        co_return source;
    }
    std::rethrow_exception(abandonFailure);
}

} // namespace keld_client
