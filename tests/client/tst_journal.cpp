/*
 * Runs one set of contract checks against two implementations of the journal interface, one kept
 * in memory and one that saves through read and write callbacks. A test slot fetches its row and
 * hands the values to a coroutine, which builds its own fixtures, so no journal state passes
 * between rows. Results are compared as compact JSON text, so the order of members and entries
 * counts as much as the values. Save counts come from the backing store, which the memory kind
 * does not use.
 */
#include "service-client/errors.h"
#include "service-client/journal.h"
#include "service-client/json.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"

#include <QTest>

#include <memory>

using namespace keld_client;
using vorn_test::failureOf;
using vorn_test::failureText;

namespace {

// An object from alternating keys and values. (No braced lists: g++ 12 rejects braced lists
// holding string literals inside coroutines.)
inline void addMembers(Json &) {}

// Takes one key and value off the front and recurses on the rest until the overload above ends it:
// two pairs make two calls here and one there. An odd number of arguments leaves a key without a
// value and does not compile.
template<typename Value, typename... Rest>
void addMembers(Json &target, const char *key, Value &&value, Rest &&...rest)
{
    target[key] = Json(std::forward<Value>(value));
    addMembers(target, std::forward<Rest>(rest)...);
}

template<typename... Members>
Json object(Members &&...members)
{
    Json result = Json::object();
    addMembers(result, std::forward<Members>(members)...);
    return result;
}

QString text(const Json &value)
{
    return compactJsonText(value);
}

// The word none cannot be confused with an entry, because a JSON string of that word would be
// written inside quotation marks.
QString text(const std::optional<Json> &value)
{
    return value ? text(*value) : QStringLiteral("none");
}

// One journal of either kind. The durable one runs over an in-memory store, whose record
// sequence shows whether a call saved.
struct JournalFixture
{
    // The callbacks capture this and use the store member in place, so a fixture must stay where
    // it was built.
    explicit JournalFixture(bool durable)
    {
        if (durable) {
            journal = std::make_unique<RecordJournal>(
                [this](QString slot) { return store.read(slot); },
                [this](QString slot, QString value) { return store.write(slot, value); });
        } else {
            journal = std::make_unique<MemoryKeldJournal>();
        }
    }

    // Halves the count because one save makes two writes to the store, so eight writes are four
    // saves. The memory kind leaves the store untouched and reports 0.
    int saves() const { return store.writeCount() / 2; }

    // Declared before the journal so that it is destroyed after it: the durable journal's
    // callbacks use this member.
    platform::MemorySecureStore store;
    std::unique_ptr<KeldJournal> journal;
};

// Numbers the steps by their count: an absent entry starts as an empty list and gets 1, and a list
// holding 1 gets 2. The result therefore shows whether the journal passed in the entry it last
// stored.
std::optional<Json> appendStep(std::optional<Json> current)
{
    Json next = current.value_or(object("steps", Json::array()));
    next["steps"].push_back(int(next["steps"].size()) + 1);
    return next;
}

std::optional<Json> removeEntry(std::optional<Json>)
{
    return std::nullopt;
}

} // namespace

// The journal contract, run on the memory journal and on the durable record journal alike.
class TestJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesKeepTheirPlaceAndPrefix_data() { journalKinds(); }
    void entriesKeepTheirPlaceAndPrefix();
    void updateSeesTheCurrentEntry_data() { journalKinds(); }
    void updateSeesTheCurrentEntry();
    void onlyObjectsAreEntries_data() { journalKinds(); }
    void onlyObjectsAreEntries();
    void keyLengthIsLimitedOnlyWhenDurable();
    void completeSelection_data();
    void completeSelection();
    void completeDeletion_data();
    void completeDeletion();

private:
    // These are not slots, so Qt Test does not run them as tests. The coroutines take their
    // strings by value, because a reference could outlive its target once the coroutine suspends.
    static void journalKinds();
    static QCoro::Task<> doEntries(bool durable);
    static QCoro::Task<> doUpdate(bool durable);
    static QCoro::Task<> doOnlyObjects(bool durable);
    static QCoro::Task<> doKeyLength();
    static QCoro::Task<> doCompleteSelection(bool durable, QString journal, QString selection,
                                             QString failure, QString identity);
    static QCoro::Task<> doCompleteDeletion(bool durable, QString identity, QString expected);
};

void TestJournal::journalKinds()
{
    QTest::addColumn<bool>("durable");
    QTest::newRow("memory") << false;
    QTest::newRow("record") << true;
}

void TestJournal::entriesKeepTheirPlaceAndPrefix()
{
    QFETCH(bool, durable);
    CO_RUN(doEntries(durable));
}

QCoro::Task<> TestJournal::doEntries(bool durable)
{
    JournalFixture f(durable);
    // An absent entry reads as none, whereas a prefix that matches nothing gives an empty object.
    CO_COMPARE(text(co_await f.journal->readEntry(QStringLiteral("identity"))),
               QStringLiteral("none"));
    CO_COMPARE(text(co_await f.journal->entries(QStringLiteral("account:"))), QStringLiteral("{}"));

    // Account b is written before a, so sorted output would fail, and the identity entry between
    // them shows that the prefix filter leaves out other keys.
    co_await f.journal->writeEntry(QStringLiteral("account:b:action"), object("id", "1"));
    co_await f.journal->writeEntry(QStringLiteral("identity"), object("kind", "active"));
    co_await f.journal->writeEntry(QStringLiteral("account:a:operations"), object("cursor", "3"));
    // An updated entry keeps its place; a new one goes last.
    co_await f.journal->writeEntry(QStringLiteral("account:b:action"), object("id", "2"));

    const QString expected = QString::fromUtf8(
        "{\"account:b:action\":{\"id\":\"2\"},\"account:a:operations\":{\"cursor\":\"3\"}}");
    CO_COMPARE(text(co_await f.journal->entries(QStringLiteral("account:"))), expected);
    CO_COMPARE(text(co_await f.journal->entries(QStringLiteral("account:a:"))),
               QStringLiteral("{\"account:a:operations\":{\"cursor\":\"3\"}}"));
    CO_COMPARE(text(co_await f.journal->readEntry(QStringLiteral("identity"))),
               QStringLiteral("{\"kind\":\"active\"}"));
}

void TestJournal::updateSeesTheCurrentEntry()
{
    QFETCH(bool, durable);
    CO_RUN(doUpdate(durable));
}

QCoro::Task<> TestJournal::doUpdate(bool durable)
{
    JournalFixture f(durable);
    const QString key = QStringLiteral("account:a:action");
    JournalUpdate step = appendStep;
    JournalUpdate drop = removeEntry;
    CO_COMPARE(text(co_await f.journal->updateEntry(key, step)), QStringLiteral("{\"steps\":[1]}"));
    CO_COMPARE(text(co_await f.journal->updateEntry(key, step)),
               QStringLiteral("{\"steps\":[1,2]}"));
    CO_COMPARE(text(co_await f.journal->readEntry(key)), QStringLiteral("{\"steps\":[1,2]}"));

    // None removes the entry; for an absent key it is still a change that saves.
    CO_COMPARE(text(co_await f.journal->updateEntry(key, drop)), QStringLiteral("none"));
    CO_COMPARE(text(co_await f.journal->readEntry(key)), QStringLiteral("none"));
    CO_COMPARE(text(co_await f.journal->updateEntry(key, drop)), QStringLiteral("none"));
    // Two appends and two removals make four saves; the reads between them add none.
    if (durable)
        CO_COMPARE(f.saves(), 4);
}

void TestJournal::onlyObjectsAreEntries()
{
    QFETCH(bool, durable);
    CO_RUN(doOnlyObjects(durable));
}

QCoro::Task<> TestJournal::doOnlyObjects(bool durable)
{
    JournalFixture f(durable);
    Json list = Json::array();
    const auto error = co_await failureOf(f.journal->writeEntry(QStringLiteral("k"), list));
    CO_VERIFY(error);
    CO_VERIFY(!keldException(error)); // a programming fault, reported by the guard as storage_error
    // The refused value must leave neither an entry nor a save behind. On the memory kind the save
    // count is 0 in any case, so that check bears on the durable run.
    CO_COMPARE(text(co_await f.journal->readEntry(QStringLiteral("k"))), QStringLiteral("none"));
    CO_COMPARE(f.saves(), 0);
}

void TestJournal::keyLengthIsLimitedOnlyWhenDurable()
{
    CO_RUN(doKeyLength());
}

QCoro::Task<> TestJournal::doKeyLength()
{
    const QString longest(journalKeyLimit, QLatin1Char('k'));
    const QString tooLong(journalKeyLimit + 1, QLatin1Char('k'));
    Json entry = object("n", 1);

    JournalFixture memory(false);
    co_await memory.journal->writeEntry(tooLong, entry);
    CO_COMPARE(text(co_await memory.journal->readEntry(tooLong)), text(entry));

    JournalFixture durable(true);
    co_await durable.journal->writeEntry(longest, entry);
    CO_COMPARE(text(co_await durable.journal->readEntry(longest)), text(entry));
    // Taken after the successful write and read, so that a later difference can come only from the
    // refused call.
    const int reads = durable.store.readCount();
    const auto error = co_await failureOf(durable.journal->writeEntry(tooLong, entry));
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(invalid_journal_key, 0)"));
    // Refused before the store is touched: no load, no save.
    CO_COMPARE(durable.store.readCount(), reads);
    CO_COMPARE(durable.saves(), 1);
}

void TestJournal::completeSelection_data()
{
    QTest::addColumn<bool>("durable");
    QTest::addColumn<QString>("journal");   // entries before, as a JSON object
    QTest::addColumn<QString>("selection"); // the id being completed
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("identity"); // the identity entry afterwards

    const QString pending =
        QStringLiteral("{\"identity\":{\"kind\":\"active\",\"binding_id\":\"b0\"},\"selection\":{"
                       "\"id\":\"s1\",\"kind\":\"switch\"}}");
    // The first three members are what the test passes in; selection_id is added by the journal
    // and comes last.
    const QString completed = QStringLiteral(
        "{\"kind\":\"active\",\"binding_id\":\"b1\",\"account_id\":\"x\",\"selection_id\":\"s1\"}");
    const QString changed = QStringLiteral("KeldException(selection_changed, 0)");
    for (const bool durable : {false, true}) {
        const char *kind = durable ? "record" : "memory";
        QTest::addRow("%s: the journalled selection", kind)
            << durable << pending << "s1" << QString() << completed;
        // Repeating a completion succeeds: there is no selection entry, but the identity already
        // carries selection_id s1. In the last row neither exists, and the same call is refused.
        QTest::addRow("%s: completed before", kind)
            << durable << QStringLiteral("{\"identity\":") + completed + QLatin1Char('}') << "s1"
            << QString() << completed;
        // The pending id is s1 but s2 is being completed, so the call fails and the identity keeps
        // binding b0.
        QTest::addRow("%s: another selection pending", kind)
            << durable << pending << "s2" << changed
            << "{\"kind\":\"active\",\"binding_id\":\"b0\"}";
        QTest::addRow("%s: nothing pending", kind) << durable << "{}"
                                                   << "s1" << changed << "none";
    }
}

void TestJournal::completeSelection()
{
    QFETCH(bool, durable);
    QFETCH(QString, journal);
    QFETCH(QString, selection);
    QFETCH(QString, failure);
    QFETCH(QString, identity);
    CO_RUN(doCompleteSelection(durable, journal, selection, failure, identity));
}

QCoro::Task<> TestJournal::doCompleteSelection(bool durable, QString journal, QString selection,
                                               QString failure, QString identity)
{
    JournalFixture f(durable);
    // Kept in a named variable because the loop walks references into it across suspensions. An
    // empty object writes nothing.
    const Json before = parseJson(journal);
    for (const auto &[key, entry] : before.items())
        co_await f.journal->writeEntry(toQString(key), entry);
    // The setup writes save too on the durable kind, so the count to compare with is taken after
    // them.
    const int saves = f.saves();

    Json newIdentity = object("kind", "active", "binding_id", "b1", "account_id", "x");
    const auto error = co_await failureOf(f.journal->completeSelection(selection, newIdentity));
    CO_COMPARE(failureText(error), failure);
    CO_COMPARE(text(co_await f.journal->readEntry(QStringLiteral("identity"))), identity);
    if (failure.isEmpty())
        CO_COMPARE(text(co_await f.journal->readEntry(QStringLiteral("selection"))),
                   QStringLiteral("none"));
    else if (durable)
        CO_COMPARE(f.saves(), saves); // a refused completion stores nothing
}

void TestJournal::completeDeletion_data()
{
    QTest::addColumn<bool>("durable");
    QTest::addColumn<QString>("identity"); // before; "" for none
    QTest::addColumn<QString>("expected"); // after

    const QString deleted = QStringLiteral("{\"kind\":\"deleted\",\"account_id\":\"x\"}");
    const QString elsewhere =
        QStringLiteral("{\"kind\":\"active\",\"binding_id\":\"b\",\"account_id\":\"y\"}");
    // The old identity survives only when it is active and names another account. With x deleted,
    // an active y stays; an absent identity, an active one for x or without account_id, and an
    // earlier deleted marker for y all become the marker for x.
    for (const bool durable : {false, true}) {
        const char *kind = durable ? "record" : "memory";
        QTest::addRow("%s: no identity", kind) << durable << QString() << deleted;
        QTest::addRow("%s: signed in to the deleted account", kind)
            << durable
            << QStringLiteral("{\"kind\":\"active\",\"binding_id\":\"b\",\"account_id\":\"x\"}")
            << deleted;
        QTest::addRow("%s: signed in elsewhere", kind) << durable << elsewhere << elsewhere;
        QTest::addRow("%s: active without an account", kind)
            << durable << QStringLiteral("{\"kind\":\"active\",\"binding_id\":\"b\"}") << deleted;
        QTest::addRow("%s: another account deleted before", kind)
            << durable << QStringLiteral("{\"kind\":\"deleted\",\"account_id\":\"y\"}") << deleted;
    }
}

void TestJournal::completeDeletion()
{
    QFETCH(bool, durable);
    QFETCH(QString, identity);
    QFETCH(QString, expected);
    CO_RUN(doCompleteDeletion(durable, identity, expected));
}

QCoro::Task<> TestJournal::doCompleteDeletion(bool durable, QString identity, QString expected)
{
    JournalFixture f(durable);
    Json entry = object("n", 1);
    // The empty string stands for an absent entry and must not be parsed, as empty text is not
    // valid JSON.
    if (!identity.isEmpty())
        co_await f.journal->writeEntry(QStringLiteral("identity"), parseJson(identity));
    // Two entries belong to x and one to xy; matching on account:x without the closing colon would
    // remove the third as well.
    co_await f.journal->writeEntry(QStringLiteral("account:x:action"), entry);
    co_await f.journal->writeEntry(QStringLiteral("account:x:operations"), entry);
    co_await f.journal->writeEntry(QStringLiteral("account:xy:action"), entry);

    co_await f.journal->completeDeletion(QStringLiteral("x"), QStringList());
    CO_COMPARE(text(co_await f.journal->readEntry(QStringLiteral("identity"))), expected);
    // Only the deleted account's own entries go; an id that merely starts the same stays.
    CO_COMPARE(text(co_await f.journal->entries(QStringLiteral("account:"))),
               QStringLiteral("{\"account:xy:action\":{\"n\":1}}"));
}

// Runs the slots under a QCoreApplication, without a GUI. The moc file follows because a Q_OBJECT
// class defined in a .cpp file needs its generated code there.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
