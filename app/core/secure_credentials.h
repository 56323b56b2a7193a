#pragma once

#include "platform/secure_store.h"

#include <memory>

namespace api {

// The app's door to the per-user secure store: every key is filed under the app's prefix
// "vorn_ostle:", so the credential vault's slot "keld-v2:a" lives in the store as
// "vorn_ostle:keld-v2:a". Shares ownership of the store it wraps, so suspended calls keep it
// alive.
class SecureCredentials final : public platform::SecureStore
{
public:
    static constexpr const char *keyPrefix = "vorn_ostle:";

    explicit SecureCredentials(std::shared_ptr<platform::SecureStore> store);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::shared_ptr<platform::SecureStore> m_store;
};

} // namespace api
