#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

// A failure of the secure store itself (locked keyring, refused or oversized entry, time-out).
// Callers treat it as an opaque storage failure; the message is for logs and never holds a value.
class SecureStoreError : public std::runtime_error
{
public:
    explicit SecureStoreError(const QString &message);
};

// The per-user secure store: string values under string keys, kept across runs and protected by
// the platform. Every call is asynchronous and may fail with SecureStoreError. A key that holds
// nothing reads as none. Implementations take their arguments by value, so callers may let them
// go out of scope while a call is suspended.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Completes once the value is stored durably.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace platform
