/*
 * Keeps a small JSON payload as checksummed text in two slots and runs each read or change as a
 * queued load, act and save cycle. The public methods build a function over the payload and pass
 * it to readTransaction or change; transaction waits for its predecessor, load decodes and
 * compares the slots, and save encodes the changed payload and writes it twice. The function works
 * on a private copy, so an exception from it leaves the slots as load left them. Transactions
 * share only Records, which holds the slot functions and the queue's tail. Inside the payload,
 * slots hold binding ids that lead to credentials in proofs, and both must stay free of ids listed
 * in retired.
 */
#include "service-client/vault.h"

#include "service-client/async.h"
#include "service-client/decimal.h"
#include "service-client/errors.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <utility>

namespace keld_client {

namespace {

// Written into each record, covered by the checksum and required on load, so a different value
// here makes every record already stored fail to decode.
constexpr int recordVersion = 2;
constexpr qsizetype sequenceCharacterLimit = 40;
// Slot names that write() accepts. read() does not consult this list, so an unknown name there
// simply finds no slot.
constexpr std::array credentialSlots{"active", "previous", "candidate"};

// The single error for stored data that breaks a rule. Being noreturn, it lets callers use the
// checked value straight after the test.
[[noreturn]] void invalidVault()
{
    throw FormatError(QStringLiteral("invalid_vault"));
}

// The record as loaded: its sequence, the decoded payload and the exact text read (none for the
// empty record of a store that holds nothing).
struct StoredRecord
{
    // Zero stands for the empty store; decodeRecord accepts only sequences above zero.
    BigDecimal sequence;
    Json payload;
    // Kept verbatim so that load can compare two copies exactly and copy a lone record without
    // encoding it again.
    std::optional<QString> text;
};

// Holds the same four members that decodeRecord insists on, so the payload.at() calls in the
// transactions find them on a new store too.
Json emptyPayload()
{
    Json payload = Json::object();
    payload["slots"] = Json::object();
    payload["proofs"] = Json::object();
    payload["journal"] = Json::object();
    payload["retired"] = Json::array();
    return payload;
}

// SHA-256 over the compact text of [2, sequence, payload text]: it covers the version, the
// sequence and the payload exactly as stored, so any other serialisation fails to verify.
std::string recordChecksum(const std::string &sequence, const std::string &payloadText)
{
    // An array of separate JSON values keeps the boundaries visible: sequence "1" with payload
    // "23" and sequence "12" with payload "3" give different texts, where plain joining would give
    // the same one.
    Json covered = Json::array();
    covered.push_back(recordVersion);
    covered.push_back(sequence);
    covered.push_back(payloadText);
    const std::string text = compactJson(covered);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256);
    // Lowercase hex, 64 characters for the 32-byte digest. decodeRecord compares it as exact text,
    // so uppercase digits would not match.
    return digest.toHex().toStdString();
}

// Turns a payload into the text of one slot. The payload is embedded as a JSON string, not as an
// object, so the exact characters that were hashed come back on load.
QString encodeRecord(const BigDecimal &sequence, const Json &payload)
{
    const std::string sequenceText = sequence.toStdString();
    std::string payloadText = compactJson(payload);
    std::string checksum = recordChecksum(sequenceText, payloadText);
    Json record = Json::object();
    record["version"] = recordVersion;
    record["sequence"] = sequenceText;
    record["payload"] = std::move(payloadText);
    record["checksum"] = std::move(checksum);
    const std::string text = compactJson(record);
    // Checked before any write, with the same limit decodeRecord applies, so a record too large to
    // load is never saved. Escaping counts: the 7 characters of {"a":1} take 11 as a quoted
    // string, because two quotes gain a backslash and two more enclose it.
    if (qsizetype(text.size()) > recordByteLimit)
        throw KeldException(QStringLiteral("storage_capacity"));
    return QString::fromStdString(text);
}

// Returns a reference into the given object, so it is valid only while that object lives
// unchanged. A missing member counts as a damaged record.
const Json &member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        invalidVault();
    return *found;
}

// A slot's text, accepted only when every check holds, in this order; none in, none out.
std::optional<StoredRecord> decodeRecord(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QByteArray utf8 = text->toUtf8();
    if (utf8.size() > recordByteLimit)
        invalidVault();
    // A parse failure is turned into "invalid_vault", so callers see one error whichever check the
    // text fails.
    Json record;
    try {
        record = parseJson(utf8);
    } catch (const FormatError &) {
        invalidVault();
    }
    if (!record.is_object())
        invalidVault();
    if (!isIntegerEqual(member(record, "version"), recordVersion))
        invalidVault();
    const Json &sequenceValue = member(record, "sequence");
    const Json &payloadValue = member(record, "payload");
    const Json &checksumValue = member(record, "checksum");
    if (!sequenceValue.is_string() || !payloadValue.is_string() || !checksumValue.is_string())
        invalidVault();
    const std::string &sequenceText = sequenceValue.get_ref<const std::string &>();
    // The length is tested before the number is parsed, which bounds the work spent on a damaged
    // value: 40 characters pass, 41 fail.
    if (toQString(sequenceText).size() > sequenceCharacterLimit)
        invalidVault();
    const auto sequence = BigDecimal::tryParse(sequenceText);
    // Zero is refused because it is the sequence of the empty store; the first saved record has 1.
    if (!sequence || sequence->isNegative() || sequence->isZero())
        invalidVault();
    const std::string &payloadText = payloadValue.get_ref<const std::string &>();
    // The sequence is hashed as rendered from the parsed number, the same form encodeRecord
    // hashed, while the payload is hashed as the text read.
    if (recordChecksum(sequence->toStdString(), payloadText)
        != checksumValue.get_ref<const std::string &>())
        invalidVault();

    // Parsed only once the checksum has matched, and with the depth limit for stored JSON.
    Json payload;
    try {
        payload = parseJson(std::string_view(payloadText), storedJsonDepthLimit);
    } catch (const FormatError &) {
        invalidVault();
    }
    if (!payload.is_object())
        invalidVault();
    // Only the outer shape is checked here. Slot values, proofs and journal entries are checked
    // when a transaction uses them, so one malformed entry does not block access to the others.
    if (!member(payload, "slots").is_object() || !member(payload, "proofs").is_object()
        || !member(payload, "journal").is_object())
        invalidVault();
    const Json &retired = member(payload, "retired");
    if (!retired.is_array())
        invalidVault();
    for (const Json &binding : retired) {
        if (!binding.is_string())
            invalidVault();
    }
    return StoredRecord{*sequence, std::move(payload), text};
}

// Parity comes from the last decimal digit, so the length of the number does not matter: "12" ends
// in 2 and is even, "137" ends in 7 and is odd. The text must end in its units digit.
bool isOdd(const BigDecimal &value)
{
    const std::string text = value.toStdString();
    return (text.back() - '0') % 2 == 1;
}

// A linear scan by exact text; items that are not strings are passed over.
bool contains(const Json &strings, const std::string &value)
{
    for (const Json &item : strings) {
        if (item.is_string() && item.get_ref<const std::string &>() == value)
            return true;
    }
    return false;
}

// A journal entry as stored: it must be an object. Json values copy deeply, so what a caller
// receives never shares state with the loaded payload; the save writes the payload with the strict
// compact writer, so a value that cannot be written as JSON fails the change before any write.
const Json &storedEntry(const Json &entry)
{
    // The result is the argument itself, so callers copy it while the payload or the optional that
    // holds it is still alive.
    if (!entry.is_object())
        throw JsonTypeError(QStringLiteral("journal entry must be an object, not ")
                            + typeName(entry));
    return entry;
}

// The credential proven for a binding id.
KeldCredential proofOf(const Json &payload, const std::string &bindingId)
{
    if (contains(payload.at("retired"), bindingId))
        invalidVault();
    const Json &proofs = payload.at("proofs");
    const auto proof = proofs.find(bindingId);
    if (proof == proofs.end() || !proof->is_object())
        invalidVault();
    // The id is stored twice, as the key in proofs and inside the proof, and both must agree
    // before the secret is used.
    const auto id = proof->find("id");
    const auto secret = proof->find("secret");
    if (id == proof->end() || !id->is_string() || *id != bindingId || secret == proof->end()
        || !secret->is_string())
        invalidVault();
    return KeldCredential(toQString(bindingId), toQString(secret->get_ref<const std::string &>()));
}

// Adds or refreshes the proof for a credential. Callers run it before pointing a slot at the id,
// so that no slot names a binding without a proof.
void remember(Json &payload, const KeldCredential &credential)
{
    const std::string id = toStd(credential.id());
    if (contains(payload.at("retired"), id))
        throw KeldException(QStringLiteral("retired_binding"));
    Json &proofs = payload.at("proofs");
    // A full map still accepts an id it already holds: with 64 proofs, a known id is overwritten
    // and a new one is refused. The count is of proofs held now.
    if (proofs.size() >= std::size_t(proofLimit) && !proofs.contains(id))
        throw KeldException(QStringLiteral("credential_capacity"));
    proofs[id] = credential.toStorage();
}

} // namespace

// Each transaction holds this through a shared_ptr, so the slot functions and the queue outlive
// the journal object while work is pending.
struct RecordJournal::Records
{
    SlotRead read;
    SlotWrite write;
    // The last transaction of the chain; each new one waits for it to end, however it ends.
    SharedTask<void> tail;
};

namespace {

using Records = RecordJournal::Records;

// Parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<> writeVerified(std::shared_ptr<Records> records, QString slot, QString text)
{
    co_await records->write(slot, text);
    // The comparison is on the exact text. If it fails for the first slot, save stops before
    // touching the other one.
    const std::optional<QString> readBack = co_await records->read(slot);
    if (!readBack || *readBack != text)
        throw KeldException(QStringLiteral("storage_verification"));
}

// Reads both slots and picks the record to work on. It can also write, so even a plain read may
// fail with a storage error.
QCoro::Task<StoredRecord> load(std::shared_ptr<Records> records)
{
    const std::optional<QString> textA = co_await records->read(QStringLiteral("a"));
    std::optional<StoredRecord> recordA = decodeRecord(textA);
    const std::optional<QString> textB = co_await records->read(QStringLiteral("b"));
    // Both slots normally hold the same text; it decodes to the same record, so decode it once.
    std::optional<StoredRecord> recordB =
        textA && textB && *textA == *textB ? recordA : decodeRecord(textB);

    // Sequence zero makes the first save produce sequence 1, the only number load accepts for a
    // lone record.
    if (!recordA && !recordB)
        co_return StoredRecord{BigDecimal(), emptyPayload(), std::nullopt};
    if (recordA && recordB) {
        // Two different texts with one sequence give no way to tell which is current, so neither
        // is used.
        if (recordA->sequence == recordB->sequence && *recordA->text != *recordB->text)
            invalidVault();
        // The older slot is left as it is; the next save overwrites both.
        co_return recordB->sequence > recordA->sequence ? std::move(*recordB) : std::move(*recordA);
    }
    // One slot only: a first save that stopped between its two writes. Anything later than the
    // first record must have both copies, so a lone later record means the store was tampered
    // with or lost a slot.
    StoredRecord lone = recordA ? std::move(*recordA) : std::move(*recordB);
    if (lone.sequence != BigDecimal(1))
        invalidVault();
    // recordA still tests true after its content was moved out, because moving from an optional's
    // value does not empty the optional. The test therefore still names the empty twin.
    co_await writeVerified(records, recordA ? QStringLiteral("b") : QStringLiteral("a"),
                           *lone.text);
    co_return lone;
}

// Writes the older slot first when the copies differ. Suppose a save of 3 stopped after "a",
// leaving 3 in "a" and 2 in "b": the next sequence, 4, is even, so "b" is replaced and verified
// while "a" still holds 3. With a fixed order starting at "a", the only copy of 3 would be
// overwritten first.
QCoro::Task<> save(std::shared_ptr<Records> records, BigDecimal loadedSequence, Json payload)
{
    const BigDecimal sequence = loadedSequence.incremented();
    const QString text = encodeRecord(sequence, payload);
    const bool odd = isOdd(sequence);
    co_await writeVerified(records, odd ? QStringLiteral("a") : QStringLiteral("b"), text);
    co_await writeVerified(records, odd ? QStringLiteral("b") : QStringLiteral("a"), text);
}

// Runs one transaction after every earlier one of the same journal has ended. A read looks at the
// loaded payload; a change mutates a copy of it synchronously and saves the copy, even when
// nothing changed, so each change advances the sequence by one. A mutation that raises saves
// nothing.
template<typename Result>
QCoro::Task<Result> transaction(std::shared_ptr<Records> records,
                                std::function<Result(Json &payload)> action, bool saves)
{
    SharedTask<void> turn;
    // Taking the old tail and leaving its own turn happens in one step before the first
    // suspension, which is what fixes the order of transactions.
    SharedTask<void> previous = std::exchange(records->tail, turn);
    // The guard completes the turn on every way out, exceptions included; without it one failed
    // transaction would leave all later ones waiting.
    const auto release = qScopeGuard([turn]() mutable { turn.complete(); });
    co_await previous;

    StoredRecord loaded = co_await load(records);
    Json payload = std::move(loaded.payload);
    // Runs without suspending between load and save. Its result is handed out only after the save
    // succeeds, so a caller never receives a value that was not stored.
    Result result = action(payload);
    if (saves)
        co_await save(records, loaded.sequence, std::move(payload));
    co_return result;
}

template<typename Result>
QCoro::Task<Result> readTransaction(std::shared_ptr<Records> records,
                                    std::function<Result(Json &payload)> action)
{
    return transaction<Result>(std::move(records), std::move(action), false);
}

template<typename Result>
QCoro::Task<Result> change(std::shared_ptr<Records> records,
                           std::function<Result(Json &payload)> mutation)
{
    return transaction<Result>(std::move(records), std::move(mutation), true);
}

} // namespace

RecordJournal::RecordJournal(SlotRead read, SlotWrite write)
    : m_records(std::make_shared<Records>())
{
    m_records->read = std::move(read);
    m_records->write = std::move(write);
    // Nothing precedes the first transaction, so the initial tail is completed at once; otherwise
    // that transaction would wait forever.
    m_records->tail.complete();
}

RecordJournal::~RecordJournal() = default;

QCoro::Task<std::optional<Json>> RecordJournal::readEntry(QString key)
{
    return readTransaction<std::optional<Json>>(
        m_records, [key = toStd(key)](Json &payload) -> std::optional<Json> {
            const Json &journal = payload.at("journal");
            const auto found = journal.find(key);
            if (found == journal.end())
                return std::nullopt;
            return storedEntry(*found);
        });
}

QCoro::Task<std::optional<Json>> RecordJournal::updateEntry(QString key, JournalUpdate update)
{
    // Counts UTF-16 code units: 256 pass, 257 fail. As this is a coroutine, the exception reaches
    // the caller when the task is awaited.
    if (key.size() > journalKeyLimit)
        throw KeldException(QStringLiteral("invalid_journal_key"));
    std::function<std::optional<Json>(Json &)> mutation =
        [key = toStd(key), update = std::move(update)](Json &payload) -> std::optional<Json> {
        Json &journal = payload.at("journal");
        std::optional<Json> current;
        if (const auto found = journal.find(key); found != journal.end())
            current = storedEntry(*found);
        std::optional<Json> next = update(std::move(current));
        // Returning none deletes the entry. Deleting an absent key changes nothing in the journal,
        // yet the record is still saved under a new sequence.
        if (!next) {
            journal.erase(key);
            return std::nullopt;
        }
        Json stored = storedEntry(*next);
        journal[key] = stored;
        return stored;
    };
    co_return co_await change(m_records, std::move(mutation));
}

// A replacement built on updateEntry, so its key limit and object check apply. The current entry
// is ignored by the function but still checked first, so an existing non-object makes the write
// fail.
QCoro::Task<> RecordJournal::writeEntry(QString key, Json entry)
{
    JournalUpdate replace = [entry = std::move(entry)](std::optional<Json>) -> std::optional<Json> {
        return entry;
    };
    co_await updateEntry(std::move(key), std::move(replace));
}

QCoro::Task<Json> RecordJournal::entries(QString prefix)
{
    return readTransaction<Json>(m_records, [prefix = toStd(prefix)](Json &payload) {
        Json result = Json::object();
        // The prefix is compared as UTF-8 bytes, and an empty one selects everything. Only
        // matching entries are checked, and one that is not an object fails the whole call.
        for (const auto &[key, entry] : payload.at("journal").items()) {
            if (key.starts_with(prefix))
                result[key] = storedEntry(entry);
        }
        return result;
    });
}

QCoro::Task<> RecordJournal::completeSelection(QString selectionId, Json identity)
{
    std::function<bool(Json &)> mutation = [selectionId,
                                            identity = std::move(identity)](Json &payload) {
        journal_detail::completeSelectionIn(payload.at("journal"), selectionId, identity);
        // The value carries no meaning; transaction stores the action's result in a variable, so
        // the action cannot return void.
        return true;
    };
    co_await change(m_records, std::move(mutation));
}

QCoro::Task<> RecordJournal::completeDeletion(QString accountId, QStringList removedBindings)
{
    std::function<bool(Json &)> mutation = [accountId, removedBindings](Json &payload) {
        Json retired = payload.at("retired");
        for (const QString &binding : removedBindings) {
            const std::string id = toStd(binding);
            // Ids are added once: with "x" already retired, removing "x", "y", "y" adds a single
            // "y".
            if (!contains(retired, id))
                retired.push_back(id);
        }
        const auto isRetired = [&retired](const Json &binding) {
            return binding.is_string() && contains(retired, binding.get_ref<const std::string &>());
        };

        Json &slotMap = payload.at("slots");
        // erase returns the iterator after the removed member, so the loop advances in just one of
        // the two branches.
        for (auto it = slotMap.begin(); it != slotMap.end();)
            it = isRetired(*it) ? slotMap.erase(it) : std::next(it);
        Json &proofs = payload.at("proofs");
        for (auto it = proofs.begin(); it != proofs.end();)
            it = contains(retired, it.key()) ? proofs.erase(it) : std::next(it);

        // Must follow the pruning of slots, because the last argument tells whether an active
        // binding is left after it.
        journal_detail::forgetAccountIn(payload.at("journal"), accountId,
                                        slotMap.contains("active"));
        // Moved back last, since both loops above still read the list.
        payload["retired"] = std::move(retired);
        return true;
    };
    co_await change(m_records, std::move(mutation));
}

QCoro::Task<std::optional<KeldCredential>> RecordCredentialVault::read(QString name)
{
    return readTransaction<std::optional<KeldCredential>>(
        m_records, [name](Json &payload) -> std::optional<KeldCredential> {
            static const QString bindingPrefix = QStringLiteral("binding:");
            // "binding:abc" looks up the proof of "abc" directly, without a slot. Here a missing
            // proof is an error, whereas an empty slot gives none.
            if (name.startsWith(bindingPrefix))
                return proofOf(payload, toStd(name.mid(bindingPrefix.size())));
            const Json &slotMap = payload.at("slots");
            const auto slot = slotMap.find(toStd(name));
            if (slot == slotMap.end())
                return std::nullopt;
            if (!slot->is_string())
                invalidVault();
            return proofOf(payload, slot->get_ref<const std::string &>());
        });
}

QCoro::Task<> RecordCredentialVault::write(QString slot, KeldCredential credential)
{
    std::function<bool(Json &)> mutation = [slot = toStd(slot), credential](Json &payload) {
        // Tested inside the mutation, so a wrong name is reported only after earlier transactions
        // have ended and the record has loaded.
        if (std::find(credentialSlots.begin(), credentialSlots.end(), slot)
            == credentialSlots.end())
            throw KeldException(QStringLiteral("invalid_slot"));
        remember(payload, credential);
        payload.at("slots")[slot] = toStd(credential.id());
        return true;
    };
    co_await change(m_records, std::move(mutation));
}

QCoro::Task<> RecordCredentialVault::activate(KeldCredential credential,
                                              std::optional<QString> accountId,
                                              std::optional<QString> selectionId)
{
    std::function<bool(Json &)> mutation = [credential, accountId, selectionId](Json &payload) {
        const std::string bindingId = toStd(credential.id());
        Json identity = Json::object();
        identity["kind"] = "active";
        identity["binding_id"] = bindingId;
        if (accountId)
            identity["account_id"] = toStd(*accountId);

        Json &journal = payload.at("journal");
        // An exception here or in remember discards the payload copy, so neither the selection nor
        // the slots change in the store.
        if (selectionId)
            journal_detail::completeSelectionIn(journal, *selectionId, identity);
        remember(payload, credential);

        Json &slotMap = payload.at("slots");
        const auto active = slotMap.find("active");
        // With "A" active, activating "B" makes "A" previous. Activating "B" again skips this
        // step, so previous stays "A" and does not become "B" as well.
        if (active != slotMap.end() && *active != bindingId) {
            Json previous = *active; // copied first: inserting may move the members
            slotMap["previous"] = std::move(previous);
        }
        slotMap["active"] = bindingId;

        // Added after completeSelectionIn has run, so the identity passed to that call has no
        // selection_id while the one stored in the journal does.
        if (selectionId)
            identity["selection_id"] = toStd(*selectionId);
        journal["identity"] = std::move(identity);
        return true;
    };
    co_await change(m_records, std::move(mutation));
}

} // namespace keld_client
