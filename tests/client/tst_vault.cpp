/*
 * Checks a vault that keeps its whole state as one checksummed JSON record, stored twice, in slots
 * "a" and "b". An operation loads both slots and settles which record counts; a change then raises
 * the sequence by one, writes one slot, reads it back, and does the same with the other. Odd
 * sequences go to "a" first and even ones to "b", so a save cut short leaves the older record in
 * the other slot. VaultFixture joins the vault to an in-memory store that logs its calls and fails
 * on demand, and the helpers build records apart from the vault to feed it both sound and broken
 * ones.
 */
#include "service-client/decimal.h"
#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"

#include <QCryptographicHash>
#include <QTest>

using namespace keld_client;
using vorn_test::failureOf;
using vorn_test::failureText;

namespace {

// The three constants are well-formed lower-case hex: 32 digits for the ids and 64 for the secret.
// The golden texts and pinned checksums depend on them, so changing one breaks those comparisons.
const QString bindingId = QStringLiteral("00112233445566778899aabbccddeeff");
const QString secret =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString accountId = QStringLiteral("ffeeddccbbaa99887766554433221100");

// Writes n as zero-padded hex, so equal numbers give equal credentials and different ones differ:
// credential(10) has an id of 31 zeros and "a", and a secret of 63 zeros and "a".
KeldCredential credential(int n)
{
    return KeldCredential(QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')),
                          QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')));
}

// Records whose checksums were computed apart from this code base.
const char goldenEmptyRecord[] =
    "{\"version\":2,\"sequence\":\"1\",\"payload\":\"{\\\"slots\\\":{},\\\"proofs\\\":{},\\\"jo"
    "urnal\\\":{},\\\"retired\\\":[]}\",\"checksum\":\"a469c0bebc19d26fdf82e1bee558880b6d7d1a6d"
    "a07858f72e848c04921ab68c\"}";
// The payload is JSON text held inside a JSON string, hence the doubled escaping. The comparison
// is on the full text, so key order and spacing count as well as the values.
const char goldenFirstActivation[] =
    "{\"version\":2,\"sequence\":\"1\",\"payload\":\"{\\\"slots\\\":{\\\"active\\\":\\\"0011223"
    "3445566778899aabbccddeeff\\\"},\\\"proofs\\\":{\\\"00112233445566778899aabbccddeeff\\\":{\\\""
    "id\\\":\\\"00112233445566778899aabbccddeeff\\\",\\\"secret\\\":\\\"0123456789abcdef0123456"
    "789abcdef0123456789abcdef0123456789abcdef\\\"}},\\\"journal\\\":{\\\"identity\\\":{\\\"kin"
    "d\\\":\\\"active\\\",\\\"binding_id\\\":\\\"00112233445566778899aabbccddeeff\\\"}},\\\"ret"
    "ired\\\":[]}\",\"checksum\":\"60cf47116b19843076db0b32486250905df907f68bf722b402cccf20f5d9"
    "4f62\"}";
// This is the payload text after the outer record has been parsed once, so one layer of escaping
// is gone.
const char goldenEscapedPayload[] =
    "{\"slots\":{},\"proofs\":{},\"journal\":{\"k\":{\"n\":\"Ж\\n\\\"/\"}},\"retired\":[]}";

// The stored record built independently of the vault, so tests can write records the vault never
// would (wrong version, bad checksum, odd payloads) and still carry a valid checksum where wanted.
QString checksumOf(const std::string &sequence, const std::string &payloadText)
{
    // The checksum is SHA-256, in lower-case hex, over the compact text of an array of version,
    // sequence and payload. For sequence "1" and payload "{}" the hashed text is [2,"1","{}"].
    Json covered = Json::array();
    // Stays 2 even when recordText is told to write another version, so those records differ from
    // a sound one in the version field alone.
    covered.push_back(2);
    covered.push_back(sequence);
    covered.push_back(payloadText);
    const std::string text = compactJson(covered);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
            .toHex());
}

// The version is a Json value so that a test can pass text or a float. A given checksum is written
// as it stands; without one the matching checksum is worked out.
QString recordText(const std::string &sequence, const std::string &payloadText, Json version = 2,
                   std::optional<QString> checksum = {})
{
    Json record = Json::object();
    record["version"] = std::move(version);
    record["sequence"] = sequence;
    record["payload"] = payloadText;
    record["checksum"] = toStd(checksum.value_or(checksumOf(sequence, payloadText)));
    return compactJsonText(record);
}

// A payload with the four required members and one journal entry, "probe". Its "from" tells a test
// which of two records a load picked; "pad" is left out when empty and otherwise serves to reach a
// wanted size.
std::string probePayload(const std::string &tag, const std::string &padding = {})
{
    Json probe = Json::object();
    probe["from"] = tag;
    if (!padding.empty())
        probe["pad"] = padding;
    Json payload = Json::object();
    payload["slots"] = Json::object();
    payload["proofs"] = Json::object();
    payload["journal"] = Json::object();
    payload["journal"]["probe"] = probe;
    payload["retired"] = Json::array();
    return compactJson(payload);
}

// The probe payload whose entry also holds levels nested arrays, written as text: a value that
// deep must never be built, so it cannot go through the writer.
std::string deepPayload(const std::string &tag, std::size_t levels)
{
    // The nested arrays are spliced in right after the "from" value. With tag "deep" and 2 levels
    // the entry reads {"from":"deep","pad":[[]]}. The search relies on compact text, with no space
    // around the colon.
    const std::string probe = probePayload(tag);
    const std::string marker = "\"from\":\"" + tag + "\"";
    const std::size_t at = probe.find(marker) + marker.size();
    return probe.substr(0, at) + ",\"pad\":" + std::string(levels, '[') + std::string(levels, ']')
           + probe.substr(at);
}

QString probeRecord(const std::string &sequence, const std::string &tag)
{
    return recordText(sequence, probePayload(tag));
}

// A valid record of exactly byteCount UTF-8 bytes: its length grows one byte per padding byte.
QString recordOfSize(qsizetype byteCount)
{
    // Measured with one padding byte and not with none, because an empty padding would drop the
    // "pad" key and its fixed bytes. If this record has 250 bytes, 1048576 takes 1048576 - 250 + 1
    // = 1048327 padding bytes. byteCount must not be below the measured size.
    const qsizetype withOne = recordText("1", probePayload("big", "x")).toUtf8().size();
    return recordText("1", probePayload("big", std::string(byteCount - withOne + 1, 'x')));
}

// The vault reaches the store through two lambdas that hold this, so a fixture must stay where it
// was built. The store is declared first and therefore exists before the vault and outlives it.
struct VaultFixture
{
    platform::MemorySecureStore store;
    RecordCredentialVault vault{
        [this](QString slot) { return store.read(slot); },
        [this](QString slot, QString text) { return store.write(slot, text); }};

    // Looks past the vault straight into the store and leaves no trace in the log, so a test can
    // inspect slots before it compares the log. A missing slot gives a null text.
    QString slot(const QString &name) const { return store.value(name).value_or(QString()); }
    // The sequence of the record in slot "a".
    QString sequence() const
    {
        // Reads "a" alone. After a save that was cut short, "b" may hold a higher or a lower
        // sequence than the one returned here.
        const auto text = store.value(QStringLiteral("a"));
        return text ? toQString(parseJson(*text).at("sequence").get<std::string>()) : QString();
    }
    QString checksum(const QString &name) const
    {
        return toQString(parseJson(slot(name)).at("checksum").get<std::string>());
    }
    // Equal texts in both slots pass the load rules for any valid sequence and need no copying, so
    // a hand-made record is read without the load writing something.
    void setBoth(const QString &text)
    {
        store.setValue(QStringLiteral("a"), text);
        store.setValue(QStringLiteral("b"), text);
    }
};

// An update that returns nothing removes the entry. On an entry that does not exist it changes
// nothing, but the record is still saved under the next sequence, which tests use to move the
// sequence on.
std::optional<Json> dropEntry(std::optional<Json>)
{
    return std::nullopt;
}

// An object from alternating keys and values, in that order. (No braced lists: g++ 12 rejects
// braced lists holding string literals inside coroutines.)
inline void addMembers(Json &) {}

// Takes one key and one value off the list and calls itself with the rest until the empty overload
// above ends it. An odd number of arguments does not compile.
template<typename Value, typename... Rest>
void addMembers(Json &target, const char *key, Value &&value, Rest &&...rest)
{
    target[key] = Json(std::forward<Value>(value));
    addMembers(target, std::forward<Rest>(rest)...);
}

// object("id", "a") gives {"id":"a"}, and values may be objects themselves, which is how nested
// ones are built below.
template<typename... Members>
Json object(Members &&...members)
{
    Json result = Json::object();
    addMembers(result, std::forward<Members>(members)...);
    return result;
}

// The value or the failure a task ended with.
template<typename T>
struct Outcome
{
    // Exactly one side is set once the task has ended: value on success, error on failure. T may
    // itself be an optional, so an absent entry still counts as a value.
    std::optional<T> value;
    std::exception_ptr error;
};

// Unlike failureOf as used here, this keeps the result too, for tests that must look at either
// ending.
template<typename T>
QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Comparable texts of what the vault hands out: the compact JSON, the binding id, or "none".
QString text(const Json &value)
{
    return compactJsonText(value);
}

// An entry holding the string "none" would print with quotes, so it can't be mistaken for an
// absent one.
QString text(const std::optional<Json> &value)
{
    return value ? text(*value) : QStringLiteral("none");
}

// Joins id and secret by hand because the credential's own toString is redacted and would make
// different credentials look equal.
QString text(const std::optional<KeldCredential> &value)
{
    return value ? value->id() + QLatin1Char(':') + value->secret() : QStringLiteral("none");
}

// The store calls of one complete save: load both slots, write the first and read it back, then
// write the second and read it back. The second write must not come before the first has been
// verified.
QStringList saveLog(const QString &first, const QString &second)
{
    return {QStringLiteral("read:a"),          QStringLiteral("read:b"),
            QStringLiteral("write:") + first,  QStringLiteral("read:") + first,
            QStringLiteral("write:") + second, QStringLiteral("read:") + second};
}

} // namespace

// The credential vault: the stored record byte for byte, the load and save rules with their
// faults, the credential slots and proofs, and the order of transactions.
class TestVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsMatchTheGoldenTexts() { CO_RUN(doRecordsMatchTheGoldenTexts()); }
    void loadRules_data();
    // This one fetches its row in the slot itself and passes the values on, unlike the other
    // slots, which need no data or do not run a coroutine.
    void loadRules();
    void interruptedSaveIsDecidedByTheNextLoad()
    {
        CO_RUN(doInterruptedSaveIsDecidedByTheNextLoad());
    }
    void readBackMismatchFailsButTakesEffect() { CO_RUN(doReadBackMismatchFailsButTakesEffect()); }
    void storeFailuresPassUnchangedAndStoreNothing() { CO_RUN(doStoreFailuresPassUnchanged()); }
    void oversizedRecordIsRefusedBeforeWriting()
    {
        CO_RUN(doOversizedRecordIsRefusedBeforeWriting());
    }
    void credentialSlotsAndProofs() { CO_RUN(doCredentialSlotsAndProofs()); }
    void proofsAreCappedOverTheVaultsLife() { CO_RUN(doProofsAreCapped()); }
    void activationMovesTheOldBindingToPrevious() { CO_RUN(doActivationMovesTheOldBinding()); }
    void activationCompletesTheJournalledSelection() { CO_RUN(doActivationCompletesSelection()); }
    void deletionRetiresBindings() { CO_RUN(doDeletionRetiresBindings()); }
    void transactionsRunInCallOrder() { CO_RUN(doTransactionsRunInCallOrder()); }
    void credentialFormAndRedaction_data();
    void credentialFormAndRedaction();

private:
    QCoro::Task<> doRecordsMatchTheGoldenTexts();
    // The arguments are taken by value so that the coroutine owns them across its suspensions.
    QCoro::Task<> doLoadRules(QString slotA, QString slotB, QString failure, QString probe,
                              QStringList writes, bool readsB);
    QCoro::Task<> doInterruptedSaveIsDecidedByTheNextLoad();
    QCoro::Task<> doReadBackMismatchFailsButTakesEffect();
    QCoro::Task<> doStoreFailuresPassUnchanged();
    QCoro::Task<> doOversizedRecordIsRefusedBeforeWriting();
    QCoro::Task<> doCredentialSlotsAndProofs();
    QCoro::Task<> doProofsAreCapped();
    QCoro::Task<> doActivationMovesTheOldBinding();
    QCoro::Task<> doActivationCompletesSelection();
    QCoro::Task<> doDeletionRetiresBindings();
    QCoro::Task<> doTransactionsRunInCallOrder();
};

// Each block has a fixture of its own, so each starts from an empty store and its first save has
// sequence 1.
QCoro::Task<> TestVault::doRecordsMatchTheGoldenTexts()
{
    {
        // A change that alters nothing on an empty store still writes the first record.
        VaultFixture f;
        JournalUpdate drop = dropEntry;
        const auto result = co_await f.vault.updateEntry(QStringLiteral("k"), drop);
        CO_VERIFY(!result);
        CO_COMPARE(f.slot(QStringLiteral("a")), QString::fromUtf8(goldenEmptyRecord));
        CO_COMPARE(f.slot(QStringLiteral("b")), f.slot(QStringLiteral("a")));
        // The load finds nothing, yet the full save follows, with "a" first because sequence 1 is
        // odd.
        CO_COMPARE(f.store.log(), saveLog(QStringLiteral("a"), QStringLiteral("b")));
    }
    {
        // First activation without an account, then the same binding with its account.
        VaultFixture f;
        const KeldCredential device(bindingId, secret);
        co_await f.vault.activate(device);
        const QString expected = QString::fromUtf8(goldenFirstActivation);
        CO_COMPARE(f.slot(QStringLiteral("a")), expected);
        CO_COMPARE(f.slot(QStringLiteral("a")).toUtf8().size(), qsizetype(472));

        // Leaves just the calls of the second activation in the log.
        f.store.clearLog();
        co_await f.vault.activate(device, accountId);
        CO_COMPARE(f.sequence(), QStringLiteral("2"));
        // The checksum covers the sequence and the payload text, so this one value pins the whole
        // record without spelling it out.
        CO_COMPARE(
            f.checksum(QStringLiteral("a")),
            QStringLiteral("68f2dd1e11afb7b7dc6ac94da7958a6e7422a8e77302ab7c4b713352f7f1ea77"));
        CO_COMPARE(f.slot(QStringLiteral("b")), f.slot(QStringLiteral("a")));
        // An even sequence is written to "b" first.
        CO_COMPARE(f.store.log(), saveLog(QStringLiteral("b"), QStringLiteral("a")));
    }
    {
        // The payload is escaped once more inside the checksummed array; '/' and non-ASCII stay.
        VaultFixture f;
        JournalUpdate drop = dropEntry;
        // Six empty updates bring the sequence to 6, so the entry below is saved as 7, the
        // sequence the pinned checksum was made for.
        for (int i = 0; i < 6; ++i)
            co_await f.vault.updateEntry(QStringLiteral("k"), drop);
        Json entry = Json::object();
        // The two leading bytes are one non-ASCII letter in UTF-8. The text thus holds two
        // characters that JSON has to escape, the newline and the quote, and two that must stay as
        // they are.
        entry["n"] = "\xD0\x96\n\"/";
        co_await f.vault.writeEntry(QStringLiteral("k"), entry);
        CO_COMPARE(f.sequence(), QStringLiteral("7"));
        CO_COMPARE(
            f.checksum(QStringLiteral("a")),
            QStringLiteral("01a4c7a2733023f70ddfec8c30c7fcc929c0c216b79ddd22b045ea22087a85c4"));
        CO_COMPARE(
            toQString(parseJson(f.slot(QStringLiteral("a"))).at("payload").get<std::string>()),
            QString::fromUtf8(goldenEscapedPayload));
    }
}

void TestVault::loadRules_data()
{
    QTest::addColumn<QString>("slotA");
    QTest::addColumn<QString>("slotB");
    QTest::addColumn<QString>("failure");    // "" when the load succeeds
    QTest::addColumn<QString>("probe");      // which record was used; "" for the empty record
    QTest::addColumn<QStringList>("writes"); // slot writes the load made
    QTest::addColumn<bool>("readsB");        // false: "a" failed, so "b" was never read

    // A null text, which doLoadRules takes as "leave this slot absent". An empty but non-null text
    // would be stored as a record.
    const QString none;
    const QString invalid = QStringLiteral("invalid_vault");
    const QString first = probeRecord("1", "first");

    QTest::newRow("empty store") << none << none << QString() << QString() << QStringList() << true;
    // A first save that was cut short leaves sequence 1 in one slot and nothing in the other, so
    // this state is accepted and the missing slot is filled.
    QTest::newRow("lone first record in a is copied into b")
        << first << none << QString() << QStringLiteral("first")
        << QStringList{QStringLiteral("write:b")} << true;
    QTest::newRow("lone first record in b is copied into a")
        << none << first << QString() << QStringLiteral("first")
        << QStringList{QStringLiteral("write:a")} << true;
    // From the first complete save on, both slots exist. A lone record with sequence 2 can't come
    // from a save cut short, so it is refused and not copied.
    QTest::newRow("lone later record")
        << probeRecord("2", "second") << none << invalid << QString() << QStringList() << true;
    QTest::newRow("higher sequence in a wins")
        << probeRecord("8", "eight") << probeRecord("7", "seven") << QString()
        << QStringLiteral("eight") << QStringList() << true;
    QTest::newRow("higher sequence in b wins")
        << probeRecord("7", "seven") << probeRecord("8", "eight") << QString()
        << QStringLiteral("eight") << QStringList() << true;
    // As text "9" would sort after "10" and the older record would win.
    QTest::newRow("sequences compare as numbers, not text")
        << probeRecord("9", "nine") << probeRecord("10", "ten") << QString()
        << QStringLiteral("ten") << QStringList() << true;
    QTest::newRow("equal sequences, equal texts")
        << probeRecord("5", "five") << probeRecord("5", "five") << QString()
        << QStringLiteral("five") << QStringList() << true;
    // No rule can say which of the two is newer, so the load fails and does not pick one.
    QTest::newRow("equal sequences, different texts")
        << probeRecord("5", "five") << probeRecord("5", "other") << invalid << QString()
        << QStringList() << true;
    // The load does not fall back on the sound slot, and it stops before reading "b"; hence the
    // false in the last column.
    QTest::newRow("a fails even when b is sound")
        << QStringLiteral("{") << first << invalid << QString() << QStringList() << false;
    QTest::newRow("b fails even when a is sound")
        << first << QStringLiteral("{") << invalid << QString() << QStringList() << true;

    // A one and 39 zeros, the longest sequence accepted. It is far beyond 64 bits, so the sequence
    // can't pass through an ordinary integer.
    const std::string forty = "1" + std::string(39, '0');
    QTest::newRow("sequence of 40 digits")
        << probeRecord(forty, "forty") << probeRecord(forty, "forty") << QString()
        << QStringLiteral("forty") << QStringList() << true;
    // The largest record that still loads. As a lone record with sequence 1 it is also copied,
    // which shows that the copy keeps to the same limit.
    QTest::newRow("record of exactly 1048576 bytes")
        << recordOfSize(1048576) << none << QString() << QStringLiteral("big")
        << QStringList{QStringLiteral("write:b")} << true;

    // Each of these breaks one decoding rule; the others hold.
    const auto bad = [&](const char *tag, const QString &text) {
        // The broken record stands alone in "a". With sequence 1 a sound one would load and be
        // copied into "b", so the failure and the empty write list come from the broken rule.
        QTest::newRow(tag) << text << none << invalid << QString() << QStringList() << false;
    };
    const std::string payload = probePayload("first");
    bad("not JSON", QStringLiteral("not a record"));
    bad("not an object", QStringLiteral("[2]"));
    bad("version 3", recordText("1", payload, 3));
    bad("version as text", recordText("1", payload, "2"));
    // Equal to 2 as a number, but stored as a float, so comparing the value alone would accept it.
    bad("version as a float", recordText("1", payload, 2.0));
    bad("sequence of 41 digits", recordText(forty + "0", payload));
    bad("sequence 0", recordText("0", payload));
    bad("negative sequence", recordText("-1", payload));
    bad("sequence with a plus sign", recordText("+1", payload));
    bad("sequence that is no integer", recordText("1.0", payload));
    // The same checksum in capitals: the stored text must match exactly, not just stand for the
    // same bytes.
    bad("upper-case checksum", recordText("1", payload, 2, checksumOf("1", payload).toUpper()));
    // Well-formed and a real checksum, but of another payload, so checking its form is not enough.
    bad("checksum of another payload",
        recordText("1", payload, 2, checksumOf("1", probePayload("x"))));
    bad("payload that is no object", recordText("1", "[]"));
    bad("payload that is no JSON", recordText("1", "{"));
    bad("journal that is no object",
        recordText("1", R"({"slots":{},"proofs":{},"journal":[],"retired":[]})"));
    bad("missing proofs", recordText("1", R"({"slots":{},"journal":{},"retired":[]})"));
    // The first item is a valid string, so the check has to look at more than the start of the
    // list.
    bad("retired list holding a number",
        recordText("1", R"({"slots":{},"proofs":{},"journal":{},"retired":["a",1]})"));
    // One byte past the largest record that loads.
    bad("record of 1048577 bytes", recordOfSize(1048577));

    // A journal entry nested to the depth limit of stored records (the payload, "journal" and the
    // entry take three levels) loads; one level more, or a hostile 100,000, is a broken vault.
    const std::size_t entryLevels = storedJsonDepthLimit - 3;
    // Stored in both slots so that the load has nothing to copy and the row tests the depth alone.
    const QString atLimit = recordText("1", deepPayload("deep", entryLevels));
    QTest::newRow("journal entry at the depth limit")
        << atLimit << atLimit << QString() << QStringLiteral("deep") << QStringList() << true;
    bad("journal entry one level deeper", recordText("1", deepPayload("deep", entryLevels + 1)));
    // A parser that went one call deeper per level with no limit could run out of stack here, so
    // the depth has to be refused while the text is being read.
    bad("journal entry 100,000 levels deep", recordText("1", deepPayload("deep", 100000)));
    bad("record 100,000 levels deep",
        QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']')));
}

void TestVault::loadRules()
{
    QFETCH(QString, slotA);
    QFETCH(QString, slotB);
    QFETCH(QString, failure);
    QFETCH(QString, probe);
    QFETCH(QStringList, writes);
    QFETCH(bool, readsB);
    CO_RUN(doLoadRules(slotA, slotB, failure, probe, writes, readsB));
}

QCoro::Task<> TestVault::doLoadRules(QString slotA, QString slotB, QString failure, QString probe,
                                     QStringList writes, bool readsB)
{
    VaultFixture f;
    // Only a null text leaves the slot absent; see the row values.
    if (!slotA.isNull())
        f.store.setValue(QStringLiteral("a"), slotA);
    if (!slotB.isNull())
        f.store.setValue(QStringLiteral("b"), slotB);

    // One read of an entry makes exactly one load, so the log afterwards shows what that load did.
    const auto outcome = co_await outcomeOf(f.vault.readEntry(QStringLiteral("probe")));
    // A load without failure has an empty text here, which matches the empty failure column.
    CO_COMPARE(failureText(outcome.error), failure);
    CO_COMPARE(f.store.log().filter(QStringLiteral("write:")), writes);
    CO_COMPARE(f.store.log().contains(QStringLiteral("read:b")), readsB);
    // After a failure there is no value, and the dereference below would be invalid.
    if (outcome.error)
        co_return;
    // The outer optional says that the task succeeded, the inner one whether the entry exists. The
    // empty store succeeds with no entry.
    const std::optional<Json> &entry = *outcome.value;
    CO_COMPARE(entry ? toQString(entry->at("from").get<std::string>()) : QString(), probe);
    // A copied lone record is the same text in both slots afterwards.
    if (!writes.isEmpty())
        CO_COMPARE(f.slot(QStringLiteral("a")), f.slot(QStringLiteral("b")));
}

QCoro::Task<> TestVault::doInterruptedSaveIsDecidedByTheNextLoad()
{
    JournalUpdate drop = dropEntry;
    Json entry = object("step", 1);
    {
        // The program dies between the two slot writes of the very first save.
        VaultFixture f;
        // Lets one write through and refuses those after it, so "a" gets the record and "b" does
        // not.
        f.store.failWritesAfter(1);
        const auto error =
            co_await failureOf(f.vault.writeEntry(QStringLiteral("account:x:action"), entry));
        CO_VERIFY(error);
        CO_VERIFY(!keldException(error)); // the store's own failure passes unchanged
        CO_VERIFY(f.store.value(QStringLiteral("a")).has_value());
        CO_VERIFY(!f.store.value(QStringLiteral("b")).has_value());

        // A new journal over the same store copies the lone first record and keeps the entry.
        f.store.clearFaults();
        // A second journal that shares nothing with the vault but the store, so what it finds must
        // come from the slots and not from memory.
        RecordJournal restarted(
            [&f](QString slot) { return f.store.read(slot); },
            [&f](QString slot, QString text) { return f.store.write(slot, text); });
        const auto recovered = co_await restarted.readEntry(QStringLiteral("account:x:action"));
        CO_COMPARE(text(recovered), text(std::optional<Json>(entry)));
        CO_COMPARE(f.slot(QStringLiteral("b")), f.slot(QStringLiteral("a")));
    }
    {
        // Later saves: a crash after the first slot leaves one slot ahead, which the load prefers.
        VaultFixture f;
        co_await f.vault.writeEntry(QStringLiteral("k"), entry); // sequence 1
        co_await f.vault.updateEntry(QStringLiteral("k"), drop); // sequence 2
        f.store.failWritesAfter(1);
        // Sequence 3 is odd, so "a" is written and the write to "b" fails: "a" holds 3 and "b"
        // still holds 2.
        const auto error = co_await failureOf(f.vault.writeEntry(QStringLiteral("k"), entry)); // 3
        CO_VERIFY(error);
        CO_COMPARE(f.sequence(), QStringLiteral("3"));
        f.store.clearFaults();
        CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("k"))),
                   text(std::optional<Json>(entry)));
        // The load takes 3 from "a" and the save writes 4 to both slots, so "b" catches up from 2
        // without a repair step of its own.
        co_await f.vault.updateEntry(QStringLiteral("k"), drop); // 4, written to "b" first
        CO_COMPARE(f.sequence(), QStringLiteral("4"));
        CO_COMPARE(f.slot(QStringLiteral("b")), f.slot(QStringLiteral("a")));
    }
    {
        // A crash before the first slot write changes nothing.
        VaultFixture f;
        co_await f.vault.writeEntry(QStringLiteral("k"), entry);
        // Even the first write fails, so both slots keep sequence 1 and the entry is still there.
        f.store.failWritesAfter(0);
        CO_VERIFY(co_await failureOf(f.vault.updateEntry(QStringLiteral("k"), drop)));
        f.store.clearFaults();
        CO_COMPARE(f.sequence(), QStringLiteral("1"));
        CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("k"))),
                   text(std::optional<Json>(entry)));
    }
}

QCoro::Task<> TestVault::doReadBackMismatchFailsButTakesEffect()
{
    VaultFixture f;
    Json entry = object("n", 1);
    co_await f.vault.writeEntry(QStringLiteral("k"), entry); // sequence 1
    f.store.clearLog();
    // The fault spoils what is read back after the write, not what is stored, and it does not
    // last: the read further down works without clearing it.
    f.store.corruptReadBack(QStringLiteral("b")); // sequence 2 writes "b" first
    const auto error = co_await failureOf(f.vault.writeEntry(QStringLiteral("k"), object("n", 2)));
    // The caller gets an error although the change is stored, so a failed save does not prove that
    // nothing changed. "b" now holds sequence 2, "a" still 1, and the next load takes the higher.
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(storage_verification, 0)"));
    // The second slot is not written after a failed verification.
    CO_COMPARE(f.store.log().filter(QStringLiteral("write:")),
               QStringList{QStringLiteral("write:b")});
    // The first slot did store the new record, so the change took effect.
    CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("k"))),
               text(std::optional<Json>(object("n", 2))));

    // A slot that really is corrupt makes every later operation fail, with no repair.
    f.store.corrupt(QStringLiteral("a"));
    const QString before = f.slot(QStringLiteral("b"));
    CO_COMPARE(failureText(co_await failureOf(f.vault.readEntry(QStringLiteral("k")))),
               QStringLiteral("invalid_vault"));
    // A write loads first, so it fails before it touches a slot. Were it to save anyway, the one
    // sound copy would be overwritten.
    CO_COMPARE(failureText(co_await failureOf(f.vault.writeEntry(QStringLiteral("k"), entry))),
               QStringLiteral("invalid_vault"));
    CO_COMPARE(f.slot(QStringLiteral("b")), before);
}

QCoro::Task<> TestVault::doStoreFailuresPassUnchanged()
{
    VaultFixture f;
    Json entry = object("n", 1);
    co_await f.vault.writeEntry(QStringLiteral("k"), entry);

    // Refuses the first write of the coming save. Sequence 2 would have started with "b", so
    // neither slot changes.
    f.store.failWrite(1);
    auto error = co_await failureOf(f.vault.writeEntry(QStringLiteral("k"), object("n", 2)));
    CO_COMPARE(failureText(error), QStringLiteral("write refused"));
    CO_COMPARE(f.sequence(), QStringLiteral("1"));

    f.store.failRead(1);
    error = co_await failureOf(f.vault.readEntry(QStringLiteral("k")));
    CO_COMPARE(failureText(error), QStringLiteral("read refused"));

    // A store with a small per-entry cap refuses the record; the vault changes nothing.
    f.store.setEntryLimit(2560);
    // The padding alone, 3000 bytes, is over the store's limit of 2560 while well within the
    // vault's own, so the refusal comes from the store.
    error = co_await failureOf(
        f.vault.writeEntry(QStringLiteral("big"), object("pad", std::string(3000, 'x'))));
    CO_COMPARE(failureText(error), QStringLiteral("entry exceeds the store's size limit"));
    f.store.clearFaults();
    CO_COMPARE(f.sequence(), QStringLiteral("1"));
    CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("big"))),
               text(std::optional<Json>()));

    // A mutation that raises stores nothing either.
    JournalUpdate raising = [](std::optional<Json>) -> std::optional<Json> {
        // Thrown after the load and before the save, from within the update itself; the vault
        // passes it to the caller as it is.
        throw KeldException(QStringLiteral("mutation_failed"));
    };
    error = co_await failureOf(f.vault.updateEntry(QStringLiteral("k"), raising));
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(mutation_failed, 0)"));
    CO_COMPARE(f.sequence(), QStringLiteral("1"));
}

QCoro::Task<> TestVault::doOversizedRecordIsRefusedBeforeWriting()
{
    VaultFixture f;
    co_await f.vault.writeEntry(QStringLiteral("k"), object("n", 1));
    // Counting writes, and not just comparing slots, shows that the size is checked before the
    // store is called.
    const int writes = f.store.writeCount();
    // The padding alone is as long as the largest record allowed, so the keys, checksum and other
    // members around it push the record over.
    const auto error = co_await failureOf(
        f.vault.writeEntry(QStringLiteral("big"), object("pad", std::string(1048576, 'x'))));
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(storage_capacity, 0)"));
    CO_COMPARE(f.store.writeCount(), writes);
    CO_COMPARE(f.sequence(), QStringLiteral("1"));

    // A 64 KiB entry (the largest account action) fits comfortably.
    co_await f.vault.writeEntry(QStringLiteral("big"), object("pad", std::string(65536, 'x')));
    CO_COMPARE(f.sequence(), QStringLiteral("2"));
}

QCoro::Task<> TestVault::doCredentialSlotsAndProofs()
{
    VaultFixture f;
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("active"))),
               text(std::optional<KeldCredential>()));

    const KeldCredential device = credential(1);
    // One write stores both the slot and the proof of the binding; the reads below find the
    // credential under the slot name and under "binding:" with its id.
    co_await f.vault.write(QStringLiteral("candidate"), device);
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("candidate"))),
               text(std::optional(device)));
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("binding:") + device.id())),
               text(std::optional(device)));
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("active"))),
               text(std::optional<KeldCredential>()));

    CO_COMPARE(failureText(co_await failureOf(f.vault.write(QStringLiteral("current"), device))),
               QStringLiteral("KeldException(invalid_slot, 0)"));
    // The refused slot name cost no save.
    CO_COMPARE(f.sequence(), QStringLiteral("1"));
    // An empty slot reads as none, but asking for a binding that has no proof is an error.
    CO_COMPARE(failureText(co_await failureOf(
                   f.vault.read(QStringLiteral("binding:") + credential(2).id()))),
               QStringLiteral("invalid_vault"));

    // A proof that does not match its binding, or holds a malformed secret.
    const std::string id = toStd(device.id());
    // Built by hand and stored with a valid checksum, so the record itself loads and the failure
    // has to come from the credential inside it.
    Json payload = Json::object();
    payload["slots"] = object("active", id);
    payload["proofs"] = object(id.c_str(), object("id", id, "secret", "ABC"));
    payload["journal"] = Json::object();
    payload["retired"] = Json::array();
    // The sequence is free to choose, since the record goes into both slots.
    f.setBoth(recordText("9", compactJson(payload)));
    CO_COMPARE(failureText(co_await failureOf(f.vault.read(QStringLiteral("active")))),
               QStringLiteral("invalid_credential"));
    // Both id and secret are well-formed now, but the proof filed under the first binding names
    // the second one. Reading it must not hand out another binding's credential.
    payload["proofs"] = object(
        id.c_str(), object("id", toStd(credential(2).id()), "secret", toStd(device.secret())));
    f.setBoth(recordText("9", compactJson(payload)));
    CO_COMPARE(failureText(co_await failureOf(f.vault.read(QStringLiteral("active")))),
               QStringLiteral("invalid_vault"));
}

QCoro::Task<> TestVault::doProofsAreCapped()
{
    VaultFixture f;
    // The writes reuse one slot, but each adds the proof of a new binding, and proofs of replaced
    // ones stay. After the loop the number of proofs is at the limit.
    for (int n = 1; n <= proofLimit; ++n)
        co_await f.vault.write(QStringLiteral("candidate"), credential(n));
    CO_COMPARE(f.sequence(), QString::number(proofLimit));

    // A binding already proven may be written again; a new one is refused and nothing is stored.
    co_await f.vault.write(QStringLiteral("active"), credential(7));
    const auto error =
        co_await failureOf(f.vault.write(QStringLiteral("candidate"), credential(proofLimit + 1)));
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(credential_capacity, 0)"));
    // One more than after the loop: writing credential 7 again was saved, the refused write was
    // not.
    CO_COMPARE(f.sequence(), QString::number(proofLimit + 1));
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("candidate"))),
               text(std::optional(credential(proofLimit))));
    // Activation goes by the same cap, so it is no way around it.
    CO_COMPARE(failureText(co_await failureOf(f.vault.activate(credential(proofLimit + 1)))),
               QStringLiteral("KeldException(credential_capacity, 0)"));
}

QCoro::Task<> TestVault::doActivationMovesTheOldBinding()
{
    VaultFixture f;
    co_await f.vault.activate(credential(1));
    // Activating the binding that is active already adds the account but must not move the binding
    // to "previous", or the same one would stand in both slots.
    co_await f.vault.activate(credential(1), accountId);
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("previous"))),
               text(std::optional<KeldCredential>()));

    co_await f.vault.activate(credential(2));
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("active"))),
               text(std::optional(credential(2))));
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("previous"))),
               text(std::optional(credential(1))));
    // The identity is rewritten whole: no account given, none recorded.
    CO_COMPARE(co_await f.vault.readEntry(QStringLiteral("identity")),
               std::optional(object("kind", "active", "binding_id", toStd(credential(2).id()))));
}

QCoro::Task<> TestVault::doActivationCompletesSelection()
{
    VaultFixture f;
    const std::string selection = "5e1ec7105e1ec7105e1ec7105e1ec710";
    // The journal entry stands for a selection that has been started; activation with its id
    // completes it.
    co_await f.vault.writeEntry(QStringLiteral("selection"),
                                object("id", selection, "kind", "switch"));

    // Another selection id: nothing is stored.
    const QString sequence = f.sequence();
    auto error =
        co_await failureOf(f.vault.activate(credential(1), accountId, QStringLiteral("other")));
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(selection_changed, 0)"));
    // The id is checked before something is saved, so a mismatch leaves slots, journal and
    // sequence as they were.
    CO_COMPARE(f.sequence(), sequence);
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("active"))),
               text(std::optional<KeldCredential>()));

    co_await f.vault.activate(credential(1), accountId, toQString(selection));
    CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("selection"))),
               text(std::optional<Json>()));
    // Compared as text, so the order of the keys matters: selection_id comes last.
    const Json identity = object("kind", "active", "binding_id", toStd(credential(1).id()),
                                 "account_id", toStd(accountId), "selection_id", selection);
    CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("identity"))),
               text(std::optional(identity)));

    // Completing the same selection again is accepted: it was completed already.
    co_await f.vault.activate(credential(1), accountId, toQString(selection));
    // The "selection" entry is gone by now, so the vault can't match the id against it; the
    // identity still carries the selection_id, and it comes out unchanged.
    CO_COMPARE(text(co_await f.vault.readEntry(QStringLiteral("identity"))),
               text(std::optional(identity)));
}

QCoro::Task<> TestVault::doDeletionRetiresBindings()
{
    VaultFixture f;
    const std::string deleted = toStd(accountId);
    const std::string other = "0123456789abcdef0123456789abcdef";
    // After these three calls binding 1 is "previous", 2 is "active" and 3 is "candidate", and the
    // identity names the account about to be deleted.
    co_await f.vault.activate(credential(1), toQString(other));
    co_await f.vault.activate(credential(2), accountId);
    co_await f.vault.write(QStringLiteral("candidate"), credential(3));
    co_await f.vault.writeEntry(QStringLiteral("account:") + accountId + QStringLiteral(":action"),
                                object("id", "a"));
    co_await f.vault.writeEntry(QStringLiteral("account:") + toQString(other)
                                    + QStringLiteral(":action"),
                                object("id", "b"));

    // Binding 2 is listed twice on purpose for the check below: the retired list must hold it
    // once, in the order of first mention.
    const QStringList removed{credential(2).id(), credential(3).id(), credential(2).id()};
    co_await f.vault.completeDeletion(accountId, removed);
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("active"))),
               text(std::optional<KeldCredential>()));
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("candidate"))),
               text(std::optional<KeldCredential>()));
    // Binding 1 was not in the list, so it stays in its slot, and its proof is the one left over.
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("previous"))),
               text(std::optional(credential(1))));
    CO_COMPARE(co_await f.vault.readEntry(QStringLiteral("identity")),
               std::optional(object("kind", "deleted", "account_id", deleted)));
    // Returns the entries whose key starts with the prefix. The action of the deleted account is
    // gone and that of the other account is untouched.
    const Json left = co_await f.vault.entries(QStringLiteral("account:"));
    const QString otherAction =
        QString::fromUtf8(R"({"account:0123456789abcdef0123456789abcdef:action":{"id":"b"}})");
    CO_COMPARE(QString::fromStdString(compactJson(left)), otherAction);
    // The payload is a string inside the record, so it takes two parses: one for the record and
    // one for the payload text.
    const Json payload = parseJson(toStd(f.slot(QStringLiteral("a")))).at("payload");
    const Json stored = parseJson(payload.get<std::string>());
    Json retired = Json::array();
    retired.push_back(toStd(credential(2).id()));
    retired.push_back(toStd(credential(3).id()));
    CO_COMPARE(text(stored.at("retired")), text(retired));
    CO_COMPARE(stored.at("proofs").size(), std::size_t(1));

    // A retired binding is never stored or read again.
    CO_COMPARE(
        failureText(co_await failureOf(f.vault.write(QStringLiteral("active"), credential(2)))),
        QStringLiteral("KeldException(retired_binding, 0)"));
    // The proof went away with the retirement, so a direct read fails like that of an unknown
    // binding.
    CO_COMPARE(failureText(co_await failureOf(
                   f.vault.read(QStringLiteral("binding:") + credential(3).id()))),
               QStringLiteral("invalid_vault"));

    // Signed in to another account when its active binding was retired: the identity stays.
    co_await f.vault.activate(credential(4), toQString(other));
    // The active binding is retired here, but the identity names another account than the deleted
    // one, so it is not turned into "deleted".
    co_await f.vault.completeDeletion(accountId, QStringList(credential(4).id()));
    CO_COMPARE(co_await f.vault.readEntry(QStringLiteral("identity")),
               std::optional(object("kind", "active", "binding_id", toStd(credential(4).id()),
                                    "account_id", other)));
    // An active binding left untouched keeps the identity as it is, whatever it says.
    co_await f.vault.activate(credential(5), accountId);
    // The reverse case: the identity names the deleted account, but the list is empty and the
    // active binding stays, so the identity stays "active".
    co_await f.vault.completeDeletion(accountId, QStringList());
    CO_COMPARE(text(co_await f.vault.read(QStringLiteral("active"))),
               text(std::optional(credential(5))));
    CO_COMPARE(text((co_await f.vault.readEntry(QStringLiteral("identity")))->at("kind")),
               text(Json("active")));
}

QCoro::Task<> TestVault::doTransactionsRunInCallOrder()
{
    VaultFixture f;
    // With a store that answers later, the three updates really overlap. Otherwise the first could
    // be done before the second was even called, and the order would prove little.
    f.store.setAsynchronous(true);
    JournalUpdate first = [](std::optional<Json> current) -> std::optional<Json> {
        // Starts the log when the entry is absent and adds to it otherwise. An update working on
        // an outdated copy would drop the earlier word.
        Json next = current.value_or(object("log", Json::array()));
        next["log"].push_back("first");
        return next;
    };
    JournalUpdate failing = [](std::optional<Json>) -> std::optional<Json> {
        throw KeldException(QStringLiteral("mutation_failed"));
    };
    JournalUpdate second = [](std::optional<Json> current) -> std::optional<Json> {
        Json next = current.value_or(object("log", Json::array()));
        next["log"].push_back("second");
        return next;
    };
    // All three start before any completes; each reloads what the one before it saved, and the
    // failure in the middle does not stop the chain.
    auto a = f.vault.updateEntry(QStringLiteral("k"), first);
    // Wrapped at once, so the failure is held as a value until it is awaited further down.
    auto b = failureOf(f.vault.updateEntry(QStringLiteral("k"), failing));
    auto c = f.vault.updateEntry(QStringLiteral("k"), second);
    co_await a;
    CO_COMPARE(failureText(co_await b), QStringLiteral("KeldException(mutation_failed, 0)"));
    const auto last = co_await c;
    Json log = Json::array();
    log.push_back("first");
    log.push_back("second");
    CO_COMPARE(text(last->at("log")), text(log));
    // Three transactions but two saves: the failing one used up no sequence number.
    CO_COMPARE(f.sequence(), QStringLiteral("2"));
}

// The refused rows depart from the form in one way each: length of the id, its case, length of the
// secret, or a character outside lower-case hex.
void TestVault::credentialFormAndRedaction_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("valid");
    QTest::newRow("lower-case hex") << bindingId << secret << true;
    QTest::newRow("short id") << bindingId.left(31) << secret << false;
    QTest::newRow("upper-case id") << bindingId.toUpper() << secret << false;
    QTest::newRow("long secret") << bindingId << secret + QLatin1Char('0') << false;
    // 63 digits and a newline make 64 characters, so a check of the length alone would accept it.
    QTest::newRow("secret with a newline")
        << bindingId << secret.left(63) + QLatin1Char('\n') << false;
    QTest::newRow("non-hex letter") << bindingId.left(31) + QLatin1Char('g') << secret << false;
}

void TestVault::credentialFormAndRedaction()
{
    QFETCH(QString, id);
    QFETCH(QString, secret);
    QFETCH(bool, valid);
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(FormatError, KeldCredential(id, secret));
        // The macro above checks the type of the exception but does not hand it over, so the
        // object is built a second time to read its message.
        try {
            KeldCredential(id, secret);
        } catch (const FormatError &error) {
            QCOMPARE(error.message, QStringLiteral("invalid_credential"));
        }
        return;
    }
    const KeldCredential value(id, secret);
    QCOMPARE(value.toString(), QStringLiteral("KeldCredential([redacted])"));
    QString logged;
    // The temporary QDebug writes into the string and is gone at the end of the statement, so the
    // text is complete when it is searched below.
    QDebug(&logged) << value;
    QVERIFY(!logged.contains(id) && !logged.contains(secret));
    // The storage form is the place where the real id and secret appear, with the id first. Both
    // the checksum and the golden texts depend on that order.
    const QString storage = QString::fromUtf8(R"({"id":"%1","secret":"%2"})").arg(id, secret);
    QCOMPARE(QString::fromStdString(compactJson(value.toStorage())), storage);

    // A new credential has the same lengths as the valid row above, and two created one after the
    // other must differ.
    const KeldCredential created = KeldCredential::create();
    QCOMPARE(created.id().size(), 32);
    QCOMPARE(created.secret().size(), 64);
    QVERIFY(created != KeldCredential::create());
}

// These tests need an event loop for the coroutines but no window system, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
