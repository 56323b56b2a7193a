#pragma once

#include "platform/secure_store.h"

#include <chrono>

namespace platform {

struct KeychainOptions
{
    // The service name the entries are filed under in the platform's credential store.
    QString service = QStringLiteral("vornostle");
    // qtkeychain has no time-out of its own, and a secret service that never answers (a keyring
    // waiting on a prompt nobody can see) would hold a call forever. Long enough for a user to
    // unlock the keyring at a prompt.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
};

// The SecureStore over the platform's credential store through qtkeychain (the Secret Service on
// Linux). Keys are used as given; the app's own prefix is added by its caller. Every call fails
// with SecureStoreError when the store refuses it or does not answer within the time limit; an
// entry that does not exist reads as none. Values never appear in error messages. A call that
// timed out leaves its job to end (and free itself) whenever the store answers, because
// qtkeychain cannot cancel a running job. Calls need a running event loop; the store may be
// destroyed while calls are suspended.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(KeychainOptions options = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    KeychainOptions m_options;
};

} // namespace platform
