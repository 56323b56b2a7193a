/*
 * Forwards reads, writes and removals to the wrapped store under prefixed keys.
 */
#include "app/core/secure_credentials.h"

namespace api {

namespace {

QString storeKey(const QString &key)
{
    return QLatin1String(SecureCredentials::keyPrefix) + key;
}

} // namespace

SecureCredentials::SecureCredentials(std::shared_ptr<platform::SecureStore> store)
    : m_store(std::move(store))
{}

QCoro::Task<std::optional<QString>> SecureCredentials::read(QString key)
{
    // The local copy lives in the coroutine's frame, so the store outlasts this object if it is
    // destroyed during the wait. The key is passed by value for the same reason.
    const std::shared_ptr<platform::SecureStore> store = m_store;
    co_return co_await store->read(storeKey(key));
}

QCoro::Task<> SecureCredentials::write(QString key, QString value)
{
    const std::shared_ptr<platform::SecureStore> store = m_store;
    co_await store->write(storeKey(key), std::move(value));
}

QCoro::Task<> SecureCredentials::remove(QString key)
{
    const std::shared_ptr<platform::SecureStore> store = m_store;
    co_await store->remove(storeKey(key));
}

} // namespace api
