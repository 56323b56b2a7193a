#include "app/core/detached.h"

#include "service-client/errors.h"

Q_LOGGING_CATEGORY(lcApp, "vorn.app")

namespace detached {

namespace {

QCoro::Task<> owned(QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcApp).noquote()
            << what << "failed:" << keld_client::describe(std::current_exception());
    }
}

} // namespace

void start(QCoro::Task<> task, const char *what)
{
    // The frame of owned() lives until the task ends; it catches everything, so dropping its
    // handle loses nothing.
    owned(std::move(task), what);
}

} // namespace detached
