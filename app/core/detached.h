#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace detached {

// The rule: nothing in the app runs fire-and-forget except through start(), which owns the catch;
// a flow body re-checks disposal and the account after each await before it writes state.
//
// Runs task at once; whatever escapes it is logged under lcApp with what, never lost.
void start(QCoro::Task<> task, const char *what);

} // namespace detached
