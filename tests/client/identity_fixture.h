#pragma once

// The device of the identity, transfer and deletion tests: a client over the scripted service,
// a credential vault over an in-memory secure store, and a restart that builds a new client and
// vault over the same store (what a program start after a crash sees).

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"
#include "tests/client/fake_keld_service.h"
#include "tests/support/coro_test.h"

#include <memory>

namespace vorn_test {

using namespace keld_client;

inline KeldTiming fastIdentityTiming()
{
    KeldTiming timing;
    timing.exchangeTimeout = std::chrono::seconds(5);
    timing.startupRetryBase = std::chrono::milliseconds(1);
    return timing;
}

struct Device
{
    FakeKeldService &keld;
    std::shared_ptr<platform::MemorySecureStore> store =
        std::make_shared<platform::MemorySecureStore>();
    std::shared_ptr<RecordCredentialVault> vault;
    std::shared_ptr<KeldClient> client;

    explicit Device(FakeKeldService &service)
        : keld(service)
    {
        restart();
    }
    ~Device()
    {
        if (client) {
            client->close();
        }
    }

    // A new program start on the same store.
    void restart()
    {
        if (client) {
            client->close();
        }
        const auto shared = store;
        vault = std::make_shared<RecordCredentialVault>(
            [shared](QString slot) { return shared->read(slot); },
            [shared](QString slot, QString text) { return shared->write(slot, text); });
        client = KeldClient::create(keld.baseUrl(), std::make_unique<NetworkHttpClient>(),
                                    fastIdentityTiming());
    }

    QCoro::Task<Json> bootstrap(KeldIdentity::Guest guest = KeldIdentity::Guest::Keep)
    {
        return KeldIdentity::bootstrapNative(client, vault, guest, KeldInitialRecovery());
    }

    QCoro::Task<std::optional<Json>> entry(QString key) { return vault->readEntry(key); }
    QCoro::Task<std::optional<KeldCredential>> slot(QString name) { return vault->read(name); }

    // A credential the service knows as an active device of accountId.
    KeldCredential knownCredential(const QString &accountId)
    {
        const KeldCredential credential = KeldCredential::create();
        keld.bind(credential.id(), credential.secret(), accountId);
        return credential;
    }
};

inline QString codeOf(const std::exception_ptr &failure)
{
    const auto keld = keldException(failure);
    return keld ? keld->code : failureText(failure);
}

inline int statusOf(const std::exception_ptr &failure)
{
    const auto keld = keldException(failure);
    return keld ? keld->status : -1;
}

} // namespace vorn_test
