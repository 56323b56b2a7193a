#pragma once

#include "service-client/decimal.h"
#include "service-client/json.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keld_client {

class KeldClient;

// An account change the service applies exactly once: a name, a payload object and an id that
// the service uses as the id of the resulting operation. An immutable value; the client journals
// it before sending it, so a crash or a lost reply leads to a resend or a lookup, never to a lost
// or doubled change.
class KeldAction final
{
public:
    // id and action: 1 to 100 of [a-zA-Z0-9_-]; the id defaults to a new random id. The payload
    // must be an object of at most payloadByteLimit UTF-8 bytes as compact JSON. Any rule broken
    // raises ArgumentError "invalid action".
    KeldAction(QString action, Json payload, std::optional<QString> id = {});

    // Reads "action" (text), "payload" (object) and "id" (text), then applies the constructor's
    // rules. A member of the wrong type raises JsonTypeError.
    static KeldAction fromJson(const Json &json);

    static constexpr qsizetype payloadByteLimit = 65536;

    const QString &id() const noexcept { return m_id; }
    const QString &action() const noexcept { return m_action; }
    const std::string &payloadJson() const noexcept { return m_payloadJson; }
    Json payload() const;

    // {"id", "action", "payload"} in that order, the payload as an object.
    Json toJson() const;

private:
    QString m_id;
    QString m_action;
    std::string m_payloadJson;
};

// The service's record of an applied action or another account event, at a position (cursor) in
// the account's operations feed. An immutable value holding the whole object as sent.
class KeldOperation final
{
public:
    // Checks the members in order: "operation_id", "cursor" (decimal text), "source", "action"
    // (text), "session_id" and "epoch" (text or null), "terminal" (boolean or null),
    // "occurred_at" and "committed_at" (integer seconds of a valid date), "reply". A member of
    // the wrong type raises JsonTypeError; a cursor that is no integer or not above 0, another
    // source than "public", "effect" or "event", a time outside the valid dates or a reply that is
    // no object raise FormatError "invalid_operation".
    static KeldOperation fromJson(const Json &json);

    const QString &operationId() const noexcept { return m_operationId; }
    const QString &source() const noexcept { return m_source; }
    bool terminal() const noexcept { return m_terminal; }
    const BigDecimal &cursor() const noexcept { return m_cursor; }
    const std::string &recordJson() const noexcept { return m_recordJson; }

    Json toJson() const;
    // The action's result as the service reported it.
    Json reply() const;

private:
    KeldOperation() = default;

    QString m_operationId;
    QString m_source;
    bool m_terminal = false;
    BigDecimal m_cursor;
    std::string m_recordJson;
};

// The account actions and the operations recovery of a client. Each call takes the client by
// shared pointer and keeps it alive while it runs; the running action and the running recovery
// live in the client's single-flight slots, which every identity advance empties.
//
// An action is journalled under "account:<id>:action" before its first request and the entry is
// removed only once the service confirms it (an operation carrying the action's id) or refuses it
// (a status 400-499 other than 408 and 429). The operations feed is followed from the cursor
// stored under "account:<id>:operations".
class KeldOperations final
{
public:
    KeldOperations() = delete;

    // Journals and sends the action and returns its operation. "action_busy" while another
    // action or retry runs, "too_large" over actionByteLimit, "identity_changing",
    // "durable_storage_required" without a vault, "pending_action" while another action is
    // journalled for the account, "invalid_operation" when the service answers with another
    // operation id, "cancelled" when the identity moved; service and storage failures pass.
    static QCoro::Task<KeldOperation> executeAction(std::shared_ptr<KeldClient> client,
                                                    KeldAction action);
    // The journalled action of the current account: zero or one.
    static QCoro::Task<std::vector<KeldAction>> pendingActions(std::shared_ptr<KeldClient> client);
    // Finishes the journalled action, if any: looks it up by id first and sends it again only
    // when the service has no record of it. Empty when nothing was journalled.
    static QCoro::Task<std::vector<KeldOperation>>
    retryPendingActions(std::shared_ptr<KeldClient> client);
    // Follows the operations feed from the stored cursor, publishes what is new on the client's
    // operations stream, stores the new cursor and refreshes the account. Concurrent callers
    // join the running recovery.
    static QCoro::Task<> recoverOperations(std::shared_ptr<KeldClient> client);

    // The whole action JSON, in UTF-8 bytes.
    static constexpr qsizetype actionByteLimit = 65536;
    // Operations fetched beyond the stored cursor; more means the client fell behind and jumps
    // to the head of the feed.
    static constexpr int pageLimit = 64;
};

} // namespace keld_client
