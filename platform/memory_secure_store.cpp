/*
 * Simulates a credential store in a hash, with faults that can be armed in advance. Reads and
 * writes are numbered by running counters, and the arming methods turn a relative n into an
 * absolute number that later calls compare with their own. Calls are counted and logged before any
 * fault is checked, so refused ones leave a trace too. Altered read-backs are armed per key in two
 * stages, first by a write and then used up by a read.
 */
#include "platform/memory_secure_store.h"

#include <QCoroTimer>

#include <chrono>

namespace platform {

namespace {

// Always returns a different text: "120" becomes "121", "121" becomes "120", and an empty text
// becomes "?".
QString altered(QString text)
{
    if (text.isEmpty())
        return QStringLiteral("?");
    const QChar last = text.back();
    text.back() = last == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

} // namespace

QCoro::Task<> MemorySecureStore::yieldIfAsynchronous() const
{
    if (m_asynchronous)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await yieldIfAsynchronous();
    // Numbered after the yield, so overlapping calls count in the order they take effect, not the
    // order they were made.
    const int number = ++m_readCount;
    m_log.append(QStringLiteral("read:") + key);
    // remove() is true only if the number was armed, so checking the fault also uses it up.
    if (m_failingReads.remove(number))
        throw SecureStoreError(QStringLiteral("read refused"));
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        co_return std::nullopt;
    // Reached only when the key has a value; a read that finds nothing leaves the alteration
    // armed.
    if (m_corruptNextRead.remove(key))
        co_return altered(*found);
    co_return *found;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    co_await yieldIfAsynchronous();
    const int number = ++m_writeCount;
    m_log.append(QStringLiteral("write:") + key);
    if (m_failingWrites.remove(number))
        throw SecureStoreError(QStringLiteral("write refused"));
    if (m_lastAcceptedWrite >= 0 && number > m_lastAcceptedWrite)
        throw SecureStoreError(QStringLiteral("store unavailable"));
    // Measured in UTF-8 bytes, not characters: "é" takes two. Every check comes before the insert,
    // so a refused write leaves the old value in place.
    if (m_entryLimit >= 0 && value.toUtf8().size() > m_entryLimit)
        throw SecureStoreError(QStringLiteral("entry exceeds the store's size limit"));
    m_values.insert(key, value);
    // Moves the key to the second stage, so reads made before this write are unaffected.
    if (m_corruptReadBack.remove(key))
        m_corruptNextRead.insert(key);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    co_await yieldIfAsynchronous();
    m_log.append(QStringLiteral("remove:") + key);
    m_values.remove(key);
}

std::optional<QString> MemorySecureStore::value(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void MemorySecureStore::setValue(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    if (m_corruptReadBack.remove(key))
        m_corruptNextRead.insert(key);
}

void MemorySecureStore::erase(const QString &key)
{
    m_values.remove(key);
}

QStringList MemorySecureStore::keys() const
{
    QStringList result = m_values.keys();
    result.sort();
    return result;
}

void MemorySecureStore::failWrite(int n)
{
    // After three writes, n = 1 arms number 4, the next one.
    m_failingWrites.insert(m_writeCount + n);
}

void MemorySecureStore::failWritesAfter(int n)
{
    // After three writes, n = 2 gives 5: writes 4 and 5 pass this check and 6 onwards fail. Writes
    // refused for other reasons use up numbers too.
    m_lastAcceptedWrite = m_writeCount + n;
}

void MemorySecureStore::failRead(int n)
{
    m_failingReads.insert(m_readCount + n);
}

void MemorySecureStore::corrupt(const QString &key)
{
    const auto found = m_values.find(key);
    if (found != m_values.end())
        *found = altered(*found);
}

void MemorySecureStore::corruptReadBack(const QString &key)
{
    m_corruptReadBack.insert(key);
}

void MemorySecureStore::setEntryLimit(qsizetype utf8Bytes)
{
    m_entryLimit = utf8Bytes;
}

void MemorySecureStore::clearFaults()
{
    // Only armed faults are dropped; the counters, the log and values already altered by corrupt()
    // stay as they are.
    m_failingWrites.clear();
    m_failingReads.clear();
    m_lastAcceptedWrite = -1;
    m_corruptReadBack.clear();
    m_corruptNextRead.clear();
    m_entryLimit = -1;
}

} // namespace platform
