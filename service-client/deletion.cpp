/*
 * Deletes an account through a journaled request that can be picked up again later. deleteAccount
 * runs deleteBody, which writes the entry with its proof before finishDeletion talks to the
 * service. finishDeletion asks for the status, sends the deletion if the service answers
 * "unknown", and clears the local state after a "deleted" reply. resumeDeletions puts entries left
 * in the journal through the same function. The proof tells whether a journal entry still belongs
 * to the request at hand, and the generation goes along to every guard and journal step.
 */
#include "service-client/deletion.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity.h"
#include "service-client/identity_steps.h"

#include <QLoggingCategory>

#include <utility>

namespace keld_client {

Q_LOGGING_CATEGORY(lcDeletion, "keld.deletion")

using namespace identity_steps;

// resumeDeletions recognises these entries by the ending ":deletion", so the name must change in
// both places together.
QString deletionKey(const QString &accountId)
{
    return accountKeyPrefix(accountId) + QStringLiteral("deletion");
}

namespace {

QCoro::Task<Json> postObject(std::shared_ptr<KeldClient> client, QString path, Json body)
{
    co_return co_await requestObject(std::move(client), QStringLiteral("POST"), std::move(path),
                                     std::move(body), std::nullopt);
}

// A deletion the service refuses outright will never go through: its entry is dropped (when it
// is still this request's), or every later start would stop at it.
QCoro::Task<> dropIfRefused(std::shared_ptr<KeldClient> client, QString key, Json proof,
                            std::exception_ptr failure, quint64 generation)
{
    client->guard(generation);
    // Other failures leave the entry in place for a later attempt. This function returns normally
    // either way; the callers rethrow the failure themselves.
    if (isRefusal(failure)) {
        qCWarning(lcDeletion) << "the service refused a deletion; it is forgotten:"
                              << describe(failure);
        co_await removeEntryIf(client, key, "proof", proof, generation);
    }
}

QString deletePath(bool withTransfer)
{
    return withTransfer ? QStringLiteral("auth/delete/with-transfer")
                        : QStringLiteral("auth/delete");
}

// An empty list is accepted, but a missing or malformed one throws. finishDeletion calls this
// before completeDeletion, so a bad reply does not reach the local cleanup.
QStringList removedBindings(const Json &reply)
{
    const auto found = reply.find("removed_bindings");
    if (found == reply.end() || !found->is_array()) {
        throw JsonTypeError(QStringLiteral("\"removed_bindings\" must be a list"));
    }
    QStringList removed;
    for (const Json &binding : *found) {
        if (!binding.is_string()) {
            throw JsonTypeError(QStringLiteral("\"removed_bindings\" must hold strings"));
        }
        removed.append(toQString(binding.get_ref<const std::string &>()));
    }
    return removed;
}

QCoro::Task<Json> deleteBody(std::shared_ptr<KeldClient> client, QString accountId,
                             quint64 generation)
{
    // The entry has to outlast the process for a later start to find it, so without a durable
    // journal nothing is written or sent.
    if (!client->journal()->durable()) {
        throw KeldException(QStringLiteral("durable_storage_required"));
    }
    const std::optional<Json> selection =
        co_await readEntry(client, QStringLiteral("selection"), generation);
    // Set when a "basic" selection is under way: its target is the candidate this deletion gives
    // up, which later selects the with-transfer path.
    std::optional<QString> abandon;
    if (selection && textMember(*selection, "kind") == QStringLiteral("basic")) {
        abandon = textMember(*selection, "to");
    }
    // Drawn outside the update function, which therefore gives the same proof however often it
    // runs.
    const QString freshProof = randomId(32);
    JournalUpdate update = [accountId, abandon,
                            freshProof](std::optional<Json> current) -> std::optional<Json> {
        if (current && current->is_object()) {
            const auto statusOnly = current->find("status_only");
            // A pending entry stays as it is, with its own proof and candidate, so a repeated call
            // continues the earlier request. One marked status_only is rebuilt without the mark,
            // which lets the deletion be sent again.
            if (statusOnly == current->end() || *statusOnly != Json(true)) {
                return current;
            }
        }
        // A fresh request; a replaced status-only entry keeps its proof.
        Json entry = Json::object();
        entry["account_id"] = toStd(accountId);
        const std::optional<QString> oldProof =
            current ? textMember(*current, "proof") : std::nullopt;
        entry["proof"] = toStd(oldProof.value_or(freshProof));
        if (abandon) {
            entry["abandon_candidate_id"] = toStd(*abandon);
        }
        return entry;
    };
    const std::optional<Json> entry =
        co_await updateEntry(client, deletionKey(accountId), std::move(update), generation);
    // Returns normally only after a "deleted" reply: the entry carries no status_only mark at this
    // point, and with recovering false a refused candidate proof throws. markDeleted relies on
    // this.
    co_await KeldIdentity::finishDeletion(client, *entry, generation, false);
    client->markDeleted();
    client->accountSignal().notify();
    client->guard(generation);
    co_return Json();
}

} // namespace

QCoro::Task<> KeldIdentity::deleteAccount(std::shared_ptr<KeldClient> client)
{
    // Taken before the transition, which drops the account at once.
    if (!client->account()) {
        throw KeldException(QStringLiteral("account_required"));
    }
    const QString accountId = client->account()->accountId();
    // A plain lambda that calls a coroutine: deleteBody takes its arguments by value, so they live
    // in its own frame and not in the lambda's captures.
    Body body = [client, accountId](quint64 generation) {
        return deleteBody(client, accountId, generation);
    };
    co_await withIdentity(client, std::move(body));
}

// Asks for the status first, because an earlier run may have reached the service without finishing
// here. If the reply is already "deleted", the request is not sent again and only the local
// cleanup remains.
QCoro::Task<> KeldIdentity::finishDeletion(std::shared_ptr<KeldClient> client, Json entry,
                                           quint64 generation, bool recovering)
{
    const QString accountId = textMember(entry, "account_id").value_or(QString());
    const QString key = deletionKey(accountId);
    const Json proof = memberOrNull(entry, "proof");
    const std::optional<QString> abandon = textMember(entry, "abandon_candidate_id");

    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await postObject(client, QStringLiteral("auth/delete/status"), entry);
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and handled
        // after it.
        failure = std::current_exception();
    }
    if (failure) {
        co_await dropIfRefused(client, key, proof, failure, generation);
        std::rethrow_exception(failure);
    }
    client->guard(generation);

    if (textMember(reply, "status") == QStringLiteral("unknown")) {
        const auto statusOnly = entry.find("status_only");
        // A marked entry is not sent again. It stays in the journal, and a later resume asks once
        // more.
        if (statusOnly != entry.end() && *statusOnly == Json(true)) {
            co_return;
        }
        // The confirmation and the candidate's secret go into a copy; entry itself is used again
        // for the second status request and must not carry them.
        Json body = entry;
        body["confirmed"] = true;
        if (abandon) {
            // Proves to the service that this device holds the candidate it gives up.
            const KeldCredential candidate = co_await requireProof(client, *abandon, generation);
            body["abandon_candidate_secret"] = toStd(candidate.secret());
        }
        const QString path = deletePath(abandon.has_value());
        try {
            reply = co_await postObject(client, path, std::move(body));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            client->guard(generation);
            const auto keld = keldException(failure);
            // The transfer won, so the deletion is forgotten, but the caller still gets the error.
            // resumeDeletions passes over this code.
            if (abandon && hasCode(failure, QStringLiteral("transfer_completed"))) {
                co_await removeEntryIf(client, key, "proof", proof, generation);
                std::rethrow_exception(failure);
            }
            // Only a 401 "unauthorized" for a request that gives up a candidate continues below.
            // Any other failure ends here.
            if (!abandon || !keld || keld->status != 401
                || keld->code != QLatin1String("unauthorized")) {
                co_await dropIfRefused(client, key, proof, failure, generation);
                std::rethrow_exception(failure);
            }
            // The candidate's proof was refused: from now on only ask how the deletion stands.
            JournalUpdate markStatusOnly =
                [proof](std::optional<Json> current) -> std::optional<Json> {
                // An entry with another proof belongs to a different request and passes through
                // unchanged.
                if (current && current->is_object() && current->value("proof", Json()) == proof) {
                    (*current)["status_only"] = true;
                }
                return current;
            };
            co_await updateEntry(client, key, std::move(markStatusOnly), generation);
            // A direct deleteAccount call reports the 401 at once, while a resume goes on to ask
            // for the status.
            if (!recovering) {
                std::rethrow_exception(failure);
            }
            // The journal update did not touch this local copy, which is the body of the next
            // request.
            entry["status_only"] = true;
            // Cleared so that the check after the try does not take the old 401 for a new failure.
            failure = nullptr;
            try {
                reply = co_await postObject(client, QStringLiteral("auth/delete/status"), entry);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                co_await dropIfRefused(client, key, proof, failure, generation);
                std::rethrow_exception(failure);
            }
            client->guard(generation);
            if (textMember(reply, "status") == QStringLiteral("unknown")) {
                co_return;
            }
        }
    }

    client->guard(generation);
    // A missing or different status also counts as pending; the entry is not removed on this path.
    if (textMember(reply, "status") != QStringLiteral("deleted")) {
        throw KeldException(QStringLiteral("deletion_pending"));
    }
    const QStringList removed = removedBindings(reply);
    // The selection is read afresh after the requests and discarded only if it still points to the
    // abandoned candidate.
    if (abandon && removed.contains(*abandon)) {
        const std::optional<Json> selection =
            co_await readEntry(client, QStringLiteral("selection"), generation);
        if (selection && textMember(*selection, "kind") == QStringLiteral("basic")
            && textMember(*selection, "to") == *abandon) {
            co_await discardBasicSelection(client, *selection, generation);
        }
    }
    const auto journal = client->journal();
    std::function<QCoro::Task<>()> complete = [journal, accountId, removed]() {
        return journal->completeDeletion(accountId, removed);
    };
    co_await client->stored<void>(std::move(complete), generation);
    // Memory follows the journal: if the store throws, credential and candidate stay set. An id
    // the service did not list is kept as well.
    if (client->credential() && removed.contains(client->credential()->id())) {
        client->setCredential(std::nullopt);
    }
    if (client->candidate() && removed.contains(client->candidate()->id())) {
        client->setCandidate(std::nullopt);
    }
}

QCoro::Task<> KeldIdentity::resumeDeletions(std::shared_ptr<KeldClient> client, quint64 generation)
{
    const auto journal = client->journal();
    std::function<QCoro::Task<Json>()> list = [journal]() {
        return journal->entries(QStringLiteral("account:"));
    };
    const Json entries = co_await client->stored<Json>(std::move(list), generation);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const Json entry = it.value();
        if (!toQString(it.key()).endsWith(QLatin1String(":deletion"))) {
            continue;
        }
        // Takes the exception as a value, so the loop can decide whether to go on with the next
        // entry.
        const std::exception_ptr failure =
            (co_await captured(finishDeletion(client, entry, generation, true))).failure;
        if (!failure) {
            continue;
        }
        client->guard(generation);
        // A deletion overtaken by a completed transfer, or refused and dropped, no longer stands
        // in the way of the others or of the start.
        if (!hasCode(failure, QStringLiteral("transfer_completed")) && !isRefusal(failure)) {
            // Any other failure ends the loop, leaving the remaining deletions for a later call.
            std::rethrow_exception(failure);
        }
    }
}

} // namespace keld_client
