/*
 * Sends account actions to the server in a way that can be resumed, and follows the account's feed
 * of operations by a cursor kept in the journal. An action is journalled, posted, confirmed by the
 * id in the reply and then forgotten; a retry first asks whether the operation already exists.
 * Recovery reads the feed after the stored cursor, advances that cursor and publishes what is new.
 * Each run takes the identity generation at its start and checks it again after waiting, so work
 * begun for one identity does not carry on for another. The action slot admits one action at a
 * time, and callers of a running recovery join it.
 */
#include "service-client/operations.h"

#include "service-client/client.h"
#include "service-client/errors.h"

#include <QScopeGuard>
#include <QUrl>

#include <cstdint>
#include <utility>

namespace keld_client {

namespace {

// Seconds either side of 1970 that still make a valid date (100,000,000 days).
constexpr std::int64_t dateLimitSeconds = 8'640'000'000'000;

// Accepts 1 to 100 ASCII letters, digits, '_' and '-'; action ids must pass the same test as
// action names. The size counts UTF-16 units, which equals the byte count for all text that
// passes.
bool isActionName(const QString &text)
{
    if (text.isEmpty() || text.size() > 100)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
                             || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

[[noreturn]] void invalidOperation()
{
    throw FormatError(QStringLiteral("invalid_operation"));
}

// The type test is one of Json's own member functions, such as &Json::is_string, called through
// the pointer. An absent member passes just as null does.
void requireOptional(const Json &object, const char *key, bool (Json::*isType)() const noexcept,
                     const char *typeText)
{
    const Json *value = findMember(object, key);
    if (value && !value->is_null() && !(value->*isType)())
        throw JsonTypeError(QStringLiteral("\"%1\" must be %2 or null")
                                .arg(QLatin1String(key), QLatin1String(typeText)));
}

// Separates a wrong type from a wrong value: 1.0 is a type error, while 8640000000001 is one
// second past the limit and raises "invalid_operation". An unsigned integer above INT64_MAX ends
// the same way, because integerValue returns nothing for it.
void requireDate(const Json &object, const char *key)
{
    const Json *value = findMember(object, key);
    if (!value || !isInteger(*value))
        throw JsonTypeError(QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
    const auto seconds = integerValue(*value);
    if (!seconds || *seconds < -dateLimitSeconds || *seconds > dateLimitSeconds)
        invalidOperation();
}

} // namespace

KeldAction::KeldAction(QString action, Json payload, std::optional<QString> id)
    : m_id(id ? std::move(*id) : randomId())
    , m_action(std::move(action))
{
    const auto invalid = [] { return ArgumentError(QStringLiteral("invalid action")); };
    if (!isActionName(m_id) || !isActionName(m_action) || !payload.is_object())
        throw invalid();
    try {
        // Keeping the payload as compact text fixes its content and lets the limit count UTF-8
        // bytes instead of characters: "é" costs two.
        m_payloadJson = compactJson(payload);
    } catch (const FormatError &) {
        // A string with ill-formed UTF-8 cannot be written, and is reported like the other bad
        // arguments.
        throw invalid();
    }
    if (qsizetype(m_payloadJson.size()) > payloadByteLimit)
        throw invalid();
}

KeldAction KeldAction::fromJson(const Json &json)
{
    requireObject(json, "action");
    QString action = requireString(json, "action");
    const Json *payload = findMember(json, "payload");
    if (!payload || !payload->is_object())
        throw JsonTypeError(QStringLiteral("\"payload\" must be an object"));
    // The id is required here, although the constructor could make one: a retry looks the
    // operation up by this id, so a journalled action that came back with a fresh id could no
    // longer be matched to what was sent. The constructor then applies its name and size checks to
    // the values read.
    QString id = requireString(json, "id");
    return KeldAction(std::move(action), *payload, std::move(id));
}

Json KeldAction::payload() const
{
    return parseJson(std::string_view(m_payloadJson), storedJsonDepthLimit);
}

Json KeldAction::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(m_id);
    json["action"] = toStd(m_action);
    json["payload"] = payload();
    return json;
}

KeldOperation KeldOperation::fromJson(const Json &json)
{
    requireObject(json, "operation");
    KeldOperation operation;
    operation.m_operationId = requireString(json, "operation_id");
    const QString cursor = requireString(json, "cursor");
    const auto parsed = BigDecimal::tryParse(cursor);
    if (!parsed)
        invalidOperation();
    operation.m_cursor = *parsed;
    operation.m_source = requireString(json, "source");
    // The result is dropped on purpose; the call only insists that the member is a string. Its
    // value stays available through the record text.
    requireString(json, "action");
    requireOptional(json, "session_id", &Json::is_string, "a string");
    requireOptional(json, "epoch", &Json::is_string, "a string");
    operation.m_terminal = optionalBool(json, "terminal").value_or(false);
    requireDate(json, "occurred_at");
    requireDate(json, "committed_at");
    const Json *reply = findMember(json, "reply");

    const bool knownSource = operation.m_source == QLatin1String("public")
                             || operation.m_source == QLatin1String("effect")
                             || operation.m_source == QLatin1String("event");
    // The cursor must lie above a default BigDecimal, which is also where a fresh recovery starts
    // its order check, so a valid first operation passes that check.
    if (operation.m_cursor <= BigDecimal() || !knownSource || !reply || !reply->is_object())
        invalidOperation();
    // The whole record is kept, not just the members read above, so toJson also returns those this
    // class does not know.
    operation.m_recordJson = compactJson(json);
    return operation;
}

Json KeldOperation::toJson() const
{
    return parseJson(std::string_view(m_recordJson), storedJsonDepthLimit);
}

Json KeldOperation::reply() const
{
    // The member exists because fromJson checked it. The reference from at() points into a
    // temporary record and is copied into the result before that record is destroyed. Each call
    // parses the full record again.
    return toJson().at("reply");
}

namespace {

using ClientPointer = std::shared_ptr<KeldClient>;

QString actionKey(const QString &accountId)
{
    return accountKeyPrefix(accountId) + QStringLiteral("action");
}

QString operationsKey(const QString &accountId)
{
    return accountKeyPrefix(accountId) + QStringLiteral("operations");
}

// The id of the account the client speaks for: the held one, else the freshly read one.
QCoro::Task<QString> currentAccountId(ClientPointer client, quint64 generation)
{
    if (client->account()) {
        co_return client->account()->accountId();
    }
    const KeldAccount account = co_await client->refreshAccount();
    // The wait may have outlived the identity, so the generation is checked before the id is used
    // to build journal keys.
    client->guard(generation);
    co_return account.accountId();
}

// Journal calls, each through the client's storage guard.
QCoro::Task<std::optional<Json>> readEntry(ClientPointer client, QString key, quint64 generation)
{
    std::shared_ptr<KeldJournal> journal = client->journal();
    // The journal pointer and the key are captured by value, so the operation owns what it needs
    // whenever the storage guard runs it.
    std::function<QCoro::Task<std::optional<Json>>()> operation = [journal, key]() {
        return journal->readEntry(key);
    };
    co_return co_await client->stored(std::move(operation), generation);
}

QCoro::Task<std::optional<Json>> updateEntry(ClientPointer client, QString key,
                                             JournalUpdate update, quint64 generation)
{
    std::shared_ptr<KeldJournal> journal = client->journal();
    std::function<QCoro::Task<std::optional<Json>>()> operation = [journal, key, update]() {
        return journal->updateEntry(key, update);
    };
    co_return co_await client->stored(std::move(operation), generation);
}

// Removes the action entry, but only while it still holds this action.
QCoro::Task<> forgetAction(ClientPointer client, QString key, QString actionId, quint64 generation)
{
    // The id is compared inside the update, where the entry is read and replaced as one journal
    // operation. Returning current unchanged keeps another action's entry, or its absence;
    // returning none removes the entry.
    JournalUpdate forget =
        [id = toStd(actionId)](std::optional<Json> current) -> std::optional<Json> {
        if (current && current->is_object()) {
            const auto entryId = current->find("id");
            if (entryId != current->end() && entryId->is_string() && *entryId == id)
                return std::nullopt;
        }
        return current;
    };
    co_await updateEntry(std::move(client), std::move(key), std::move(forget), generation);
}

// Holds the client's action slot for as long as it lives; an identity advance may have emptied
// the slot or given it to a newer action meanwhile, which is then left alone.
class ActionSlot final
{
public:
    explicit ActionSlot(ClientPointer client)
        : m_client(std::move(client))
    {
        // When this throws, the destructor does not run, so a refused second action cannot release
        // the slot of the first.
        if (m_client->actionSlot().busy())
            throw KeldException(QStringLiteral("action_busy"));
        m_client->actionSlot().hold(m_token);
    }
    // A copy would complete and release the same token a second time when it is destroyed.
    ActionSlot(const ActionSlot &) = delete;
    ActionSlot &operator=(const ActionSlot &) = delete;
    ~ActionSlot()
    {
        m_token.complete();
        m_client->actionSlot().release(m_token);
    }

private:
    ClientPointer m_client;
    SharedTask<void> m_token;
};

// Runs before an action is journalled or sent. An action kept only in memory could not be found
// again after the program stops, so a journal that is not durable is refused.
void requireDurableIdentity(const KeldClient &client)
{
    if (client.identityChanging())
        throw KeldException(QStringLiteral("identity_changing"));
    if (!client.journal()->durable())
        throw KeldException(QStringLiteral("durable_storage_required"));
}

// POST "actions", or first GET "operations/<id>" when the action may have been applied already.
// Confirms the operation's id, forgets the action, catches up with the feed and announces the
// change. A refusal (400-499 other than 408 and 429) drops the journalled action; anything else
// keeps it for a later retry.
QCoro::Task<KeldOperation> submitAction(ClientPointer client, KeldAction action, QString key,
                                        quint64 generation, bool recover)
{
    std::optional<KeldOperation> operation;
    if (recover) {
        bool found = true;
        std::optional<Json> data;
        try {
            const QString path = QStringLiteral("operations/")
                                 + QString::fromLatin1(QUrl::toPercentEncoding(action.id()));
            data = co_await client->rawRequest(QStringLiteral("GET"), path);
        } catch (const KeldException &error) {
            // Only "not_found" is taken to mean that the action still has to be posted. After
            // another error, such as a lost connection, it is unknown whether the action was
            // applied, so the error goes to the caller and the journal entry stays for the next
            // retry.
            if (error.code != QLatin1String("not_found"))
                throw;
            found = false;
        }
        // Parsed outside the try, so an error in the record is not mistaken for a missing
        // operation. An empty reply becomes a null value, which fromJson refuses because it is not
        // an object.
        if (found)
            operation = KeldOperation::fromJson(data.value_or(Json()));
    }

    if (!operation) {
        // C++ does not allow co_await inside a catch handler, and forgetting a refused action has
        // to wait for the journal. The exception is therefore carried out of the handler and
        // rethrown after that work.
        std::exception_ptr failure;
        try {
            RequestOptions options;
            options.body = action.toJson();
            const std::optional<Json> data = co_await client->rawRequest(
                QStringLiteral("POST"), QStringLiteral("actions"), options);
            operation = KeldOperation::fromJson(data.value_or(Json()));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (keldException(failure)) {
                // Checked before the journal is touched: if the identity has moved, the call ends
                // here and the entry is left alone.
                client->guard(generation);
                if (isRefusal(failure))
                    co_await forgetAction(client, key, action.id(), generation);
            }
            std::rethrow_exception(failure);
        }
    }

    client->guard(generation);
    // Comes before the action is forgotten: if "a1" is answered with operation "a2", this throws
    // while "a1" is still journalled, so a later retry can ask for it.
    if (operation->operationId() != action.id())
        throw KeldException(QStringLiteral("invalid_operation"));
    client->bumpAccountRevision();

    // The action is applied; what follows only tidies up and catches up, so its failures are
    // left for the next recovery (a moved identity still ends the call).
    std::exception_ptr tidyFailure;
    try {
        co_await forgetAction(client, key, action.id(), generation);
        co_await KeldOperations::recoverOperations(client);
    } catch (...) {
        tidyFailure = std::current_exception();
    }
    if (tidyFailure)
        client->guard(generation);
    client->accountSignal().notify();
    co_return *operation;
}

// Carries the account id along with the action, so that a retry forgets the entry under the key it
// was read from instead of asking for the current account again.
struct PendingAction
{
    QString accountId;
    std::optional<KeldAction> action;
};

QCoro::Task<PendingAction> readPendingAction(ClientPointer client, quint64 generation)
{
    PendingAction pending;
    pending.accountId = co_await currentAccountId(client, generation);
    client->guard(generation);
    const std::optional<Json> entry =
        co_await readEntry(client, actionKey(pending.accountId), generation);
    // No entry leaves the action empty, which is a normal result; an entry that is not a valid
    // action throws.
    if (entry)
        pending.action = KeldAction::fromJson(*entry);
    co_return pending;
}

QCoro::Task<KeldOperation> doExecuteAction(ClientPointer client, KeldAction action,
                                           quint64 generation)
{
    requireDurableIdentity(*client);
    const QString accountId = co_await currentAccountId(client, generation);
    client->guard(generation);
    const QString key = actionKey(accountId);

    // One action per account is journalled; the same action again is sent again.
    const Json actionJson = action.toJson();
    JournalUpdate journalAction = [actionJson, text = compactJson(actionJson)](
                                      std::optional<Json> current) -> std::optional<Json> {
        // Entries are compared as compact text, so id, name, payload and member order must all
        // match. Sending the same KeldAction again passes; a new one with equal name and payload
        // but a generated id differs and is refused while the first is pending.
        if (current && compactJson(*current) != text)
            throw KeldException(QStringLiteral("pending_action"));
        return actionJson;
    };
    // The entry must be stored before the request goes out. If the program stops between the two,
    // the retry finds the action; in the opposite order an action could be sent with no record of
    // it.
    co_await updateEntry(client, key, std::move(journalAction), generation);
    co_return co_await submitAction(client, std::move(action), key, generation, false);
}

QCoro::Task<std::vector<KeldOperation>> doRetryPendingActions(ClientPointer client,
                                                              quint64 generation)
{
    requireDurableIdentity(*client);
    PendingAction pending = co_await readPendingAction(client, generation);
    client->guard(generation);
    if (!pending.action)
        co_return std::vector<KeldOperation>();
    // The entry shows that sending was intended, not whether it succeeded, so the lookup comes
    // first and a POST follows only if the operation is not found.
    KeldOperation operation = co_await submitAction(client, std::move(*pending.action),
                                                    actionKey(pending.accountId), generation, true);
    std::vector<KeldOperation> result;
    result.push_back(std::move(operation));
    co_return result;
}

QCoro::Task<Json> operationsPage(ClientPointer client, QueryItems query)
{
    RequestOptions options;
    options.query = std::move(query);
    const std::optional<Json> data =
        co_await client->rawRequest(QStringLiteral("GET"), QStringLiteral("operations"), options);
    // An empty array is a valid page and means nothing new; a missing body or another type is an
    // error.
    if (!data || !data->is_array())
        throw JsonTypeError(QStringLiteral("the operations page must be an array"));
    co_return *data;
}

QueryItems queryOf(std::initializer_list<std::pair<const char *, QString>> items)
{
    QueryItems query;
    for (const auto &[name, value] : items)
        query.append({QString::fromLatin1(name), value});
    return query;
}

QCoro::Task<> doRecoverOperations(ClientPointer client, quint64 generation)
{
    const QString accountId = co_await currentAccountId(client, generation);
    client->guard(generation);
    const QString key = operationsKey(accountId);
    const std::optional<Json> entry = co_await readEntry(client, key, generation);

    const bool fresh = !entry;
    BigDecimal storedCursor;
    std::optional<KeldOperation> last;
    if (entry) {
        storedCursor = BigDecimal::parse(requireString(*entry, "cursor"));
        if (const Json *latest = findMember(*entry, "last"); latest && !latest->is_null())
            last = KeldOperation::fromJson(*latest);
    }

    // A fresh client starts at the head of the feed; so does one that fell too far behind.
    const QString limit = QString::number(KeldOperations::pageLimit + 1);
    QueryItems query = fresh ? queryOf({{"limit", limit}})
                             : queryOf({{"after", storedCursor.toString()}, {"limit", limit}});
    Json page = co_await operationsPage(client, std::move(query));
    client->guard(generation);
    // The request asks for one item more than pageLimit to tell a full page from a longer gap. If
    // pageLimit were 100, then 100 items would be an ordinary catch-up, while 101 would replace
    // the page with one of at most the usual size, requested without a starting cursor.
    const bool overflow = !fresh && page.size() > std::size_t(KeldOperations::pageLimit);
    if (overflow) {
        QueryItems latestQuery = queryOf({{"limit", QString::number(KeldOperations::pageLimit)}});
        page = co_await operationsPage(client, std::move(latestQuery));
    }
    client->guard(generation);

    // The items are all parsed before the order check and the journal update, so one bad record
    // stops the run with the stored cursor unchanged.
    std::vector<KeldOperation> operations;
    operations.reserve(page.size());
    for (const Json &item : page)
        operations.push_back(KeldOperation::fromJson(item));
    BigDecimal previous = storedCursor;
    for (const KeldOperation &operation : operations) {
        // Cursors must rise strictly from the stored one, though gaps are allowed. After a stored
        // 7, the page 8, 9, 12 passes, while 8, 8 or a page that begins with 7 throws.
        if (operation.cursor() <= previous)
            throw KeldException(QStringLiteral("invalid_operation_order"));
        previous = operation.cursor();
        if (operation.terminal())
            last = operation;
    }
    // An empty page keeps the old cursor. For a fresh client this writes the default cursor, so
    // the entry exists and the next run asks for what follows it.
    const BigDecimal newCursor = operations.empty() ? storedCursor : operations.back().cursor();

    // In these two cases the page may begin after the newest terminal operation, so that one is
    // requested separately.
    if (fresh || overflow) {
        QueryItems terminalQuery =
            queryOf({{"terminal", QStringLiteral("true")}, {"limit", QStringLiteral("1")}});
        const Json terminalPage = co_await operationsPage(client, std::move(terminalQuery));
        client->guard(generation);
        std::optional<KeldOperation> latest;
        for (const Json &item : terminalPage) {
            KeldOperation operation = KeldOperation::fromJson(item);
            if (operation.terminal())
                latest = std::move(operation);
        }
        // The page or the journal may already hold a later terminal operation, so the cursors
        // decide which one is kept.
        if (latest && (!last || latest->cursor() > last->cursor()))
            last = std::move(latest);
    }

    // The stored cursor never moves back; what it held before this update decides what is new.
    Json next = Json::object();
    next["cursor"] = newCursor.toStdString();
    if (last)
        next["last"] = last->toJson();
    // The update function is copied on its way to the journal, so the value it reads returns
    // through shared storage instead of a captured variable. It keeps the default cursor when
    // there is no entry.
    auto cursorBefore = std::make_shared<BigDecimal>();
    JournalUpdate advance = [next, newCursor,
                             cursorBefore](std::optional<Json> current) -> std::optional<Json> {
        if (current) {
            *cursorBefore = BigDecimal::parse(requireString(*current, "cursor"));
            // If another update has stored 12 while this run only reached 9, the entry stays at
            // 12. The saved cursor then differs from newCursor, and the publishing step below is
            // skipped.
            if (*cursorBefore > newCursor)
                return current;
        }
        return next;
    };
    const std::optional<Json> saved =
        co_await updateEntry(client, key, std::move(advance), generation);
    const Json savedEntry = saved.value_or(Json::object());
    const BigDecimal savedCursor = BigDecimal::parse(requireString(savedEntry, "cursor"));
    // Only validates: a malformed saved operation throws here, before anything is published.
    if (const Json *savedLast = findMember(savedEntry, "last"); savedLast && !savedLast->is_null())
        KeldOperation::fromJson(*savedLast);

    // Operations are published one by one only after an unbroken catch-up. A fresh start or an
    // overflow has skipped part of the feed, so listeners get just the account signal at the end.
    // The cursor is saved first, so a later run does not publish the same operations again.
    if (!fresh && !overflow && savedCursor == newCursor) {
        for (const KeldOperation &operation : operations) {
            // The cursor found during the update counts, not the one read at the start. If the run
            // began at 5 and fetched 6, 7 and 8, but the entry had reached 7 by then, only 8 is
            // published. Operations with source "event" move the cursor but are not published
            // here.
            if (operation.cursor() <= *cursorBefore || operation.source() == QLatin1String("event"))
                continue;
            // Tested before each publish instead of once, so closing the client or changing
            // identity while the loop runs stops the remaining ones.
            if (client->isClosed() || client->identityGeneration() != generation)
                throw KeldException(QStringLiteral("cancelled"));
            client->operations().publish(operation.toJson());
        }
    }

    client->bumpAccountRevision();
    co_await client->refreshAccount();
    client->guard(generation);
    client->accountSignal().notify();
    // An identity that moved during the notification ends the call here instead of letting it
    // finish normally.
    client->guard(generation);
}

} // namespace

QCoro::Task<KeldOperation> KeldOperations::executeAction(std::shared_ptr<KeldClient> client,
                                                         KeldAction action)
{
    // Asked before the size check, so a busy client reports "action_busy" even for an oversized
    // action. ActionSlot tests again when it takes the slot.
    if (client->actionSlot().busy())
        throw KeldException(QStringLiteral("action_busy"));
    // This limit covers the whole action with its id, name and JSON punctuation, in addition to
    // the payload limit checked by the constructor.
    if (qsizetype(compactJson(action.toJson()).size()) > actionByteLimit)
        throw KeldException(QStringLiteral("too_large"));
    const quint64 generation = client->identityGeneration();
    // The slot lives in this coroutine's frame, so it is held across all the waiting below and
    // released whether the action succeeds or throws.
    const ActionSlot slot(client);
    co_return co_await doExecuteAction(client, std::move(action), generation);
}

QCoro::Task<std::vector<KeldAction>>
KeldOperations::pendingActions(std::shared_ptr<KeldClient> client)
{
    const quint64 generation = client->identityGeneration();
    // Reads without taking the action slot or requiring a durable journal, so it also works while
    // an action is running. The list holds at most one action, since an account has a single
    // action key.
    PendingAction pending = co_await readPendingAction(client, generation);
    std::vector<KeldAction> result;
    if (pending.action)
        result.push_back(std::move(*pending.action));
    co_return result;
}

QCoro::Task<std::vector<KeldOperation>>
KeldOperations::retryPendingActions(std::shared_ptr<KeldClient> client)
{
    const quint64 generation = client->identityGeneration();
    // Taken before the journal is read, so an action that is still being sent cannot be retried
    // alongside itself; the call throws "action_busy" instead.
    const ActionSlot slot(client);
    co_return co_await doRetryPendingActions(client, generation);
}

QCoro::Task<> KeldOperations::recoverOperations(std::shared_ptr<KeldClient> client)
{
    if (const auto &running = client->recoverySlot().running()) {
        // Copied out of the slot because the slot is released when the recovery finishes, and a
        // reference into it would not outlast the wait.
        const SharedTask<void> joined = *running;
        co_await joined;
        co_return;
    }
    const quint64 generation = client->identityGeneration();
    SharedTask<void> recovery;
    // Held before the work starts: a QCoro task runs at once up to its first suspension, so a
    // caller arriving from within that stretch must already find the recovery to join.
    client->recoverySlot().hold(recovery);
    // A weak pointer, because the client's slot holds the recovery and the recovery holds this
    // callback; a shared pointer here would make the client keep itself alive.
    std::weak_ptr<KeldClient> weakClient = client;
    recovery.whenDone([weakClient, recovery]() {
        const auto owner = weakClient.lock();
        if (owner)
            owner->recoverySlot().release(recovery);
    });
    // The release callback is registered first, so the slot is also freed when the work finishes
    // without suspending.
    recovery.drive(doRecoverOperations(client, generation));
    co_await recovery;
}

} // namespace keld_client
