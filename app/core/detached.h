#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace detached {

// The one way the app starts work nobody awaits (a report after a reveal, a resume from the
// window, a poll tick). Nothing in the app is fire-and-forget except through here, and a flow
// body re-checks disposal and the account after each await before it writes state.
//
// Starts task at once; whatever escapes it is logged under lcApp with what, never lost.
void start(QCoro::Task<> task, const char *what);

} // namespace detached
