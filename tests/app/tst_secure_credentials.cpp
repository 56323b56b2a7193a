/*
 * Checks that SecureCredentials puts its prefix before the keys it hands to the store, and that a
 * refused write reaches the caller with the store's own message. Each test is a coroutine that a
 * plain slot runs through CO_RUN, and the memory store's key list and log show what was asked of
 * it.
 */
#include "app/core/secure_credentials.h"
#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"

#include <QTest>

using api::SecureCredentials;
using platform::MemorySecureStore;

class TestSecureCredentials : public QObject
{
    Q_OBJECT

private:
    QCoro::Task<> doKeysCarryTheAppPrefix()
    {
        auto store = std::make_shared<MemorySecureStore>();
        SecureCredentials credentials(store);
        co_await credentials.write("keld-v2:a", "record a");
        CO_COMPARE(store->keys(), QStringList{"vorn_ostle:keld-v2:a"});
        CO_COMPARE(co_await credentials.read("keld-v2:a"), std::optional<QString>("record a"));
        CO_COMPARE(co_await credentials.read("keld-v2:b"), std::optional<QString>());
        // An entry under the bare name belongs to someone else, so the read that follows must
        // still find nothing.
        store->setValue("keld-v2:b", "not ours");
        CO_COMPARE(co_await credentials.read("keld-v2:b"), std::optional<QString>());
        co_await credentials.remove("keld-v2:a");
        CO_COMPARE(store->keys(), QStringList{"keld-v2:b"});
        // Both reads of the absent key appear, so the second one was put to the store again and
        // not answered from memory.
        CO_COMPARE(store->log(),
                   (QStringList{"write:vorn_ostle:keld-v2:a", "read:vorn_ostle:keld-v2:a",
                                "read:vorn_ostle:keld-v2:b", "read:vorn_ostle:keld-v2:b",
                                "remove:vorn_ostle:keld-v2:a"}));
    }

    QCoro::Task<> doStoreFailuresPassThrough()
    {
        auto store = std::make_shared<MemorySecureStore>();
        SecureCredentials credentials(store);
        store->failWrite(1);
        const auto failure = co_await vorn_test::failureOf(credentials.write("keld-v2:a", "x"));
        CO_VERIFY(failure);
        CO_COMPARE(vorn_test::failureText(failure), QStringLiteral("write refused"));
        CO_VERIFY(store->keys().isEmpty());
    }

private Q_SLOTS:
    void keysCarryTheAppPrefix() { CO_RUN(doKeysCarryTheAppPrefix()); }
    void storeFailuresPassThrough() { CO_RUN(doStoreFailuresPassThrough()); }
};

QTEST_GUILESS_MAIN(TestSecureCredentials)
#include "tst_secure_credentials.moc"
