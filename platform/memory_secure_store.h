#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace platform {

// An in-memory SecureStore for logic tests. It keeps values in a map, logs every call, and can be
// told to fail in the ways a real store does: a refused write, a store that stops accepting writes
// part-way through a save (a crash between two writes), a value that reads back altered, and a cap
// on the size of one entry. Owned by the test; it must outlive the calls made on it.
class MemorySecureStore final : public SecureStore
{
public:
    MemorySecureStore() = default;
    MemorySecureStore(const MemorySecureStore &) = delete;
    MemorySecureStore &operator=(const MemorySecureStore &) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Direct access to the stored values: no faults, no log, no counting.
    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    void erase(const QString &key);
    QStringList keys() const;

    // Every call so far, in order, as "read:KEY", "write:KEY" or "remove:KEY" (failed calls too).
    QStringList log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    int readCount() const { return m_readCount; }
    int writeCount() const { return m_writeCount; }

    // Faults. Counting starts at the next call: n = 1 is the next write (or read).
    void failWrite(int n);            // that one write fails and stores nothing
    void failWritesAfter(int n);      // n more writes succeed, then every write fails
    void failRead(int n);             // that one read fails
    void corrupt(const QString &key); // alters the stored value in place
    // The first read of key after its next write returns an altered copy (a store that does not
    // give back what it was given); the stored value itself is intact.
    void corruptReadBack(const QString &key);
    void setEntryLimit(qsizetype utf8Bytes); // writes of longer values fail; negative: no cap
    void clearFaults();

    // When set, every call yields to the event loop once before it takes effect, as a real store
    // does, so overlapping callers interleave.
    void setAsynchronous(bool asynchronous) { m_asynchronous = asynchronous; }

private:
    QCoro::Task<> yieldIfAsynchronous() const;

    QHash<QString, QString> m_values;
    QStringList m_log;
    int m_readCount = 0;
    int m_writeCount = 0;
    QSet<int> m_failingWrites;
    QSet<int> m_failingReads;
    int m_lastAcceptedWrite = -1;
    QSet<QString> m_corruptReadBack;
    QSet<QString> m_corruptNextRead;
    qsizetype m_entryLimit = -1;
    bool m_asynchronous = false;
};

} // namespace platform
