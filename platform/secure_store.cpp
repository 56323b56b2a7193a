/*
 * Builds the store's error, its QString message converted to UTF-8.
 */
#include "platform/secure_store.h"

namespace platform {

SecureStoreError::SecureStoreError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

} // namespace platform
