#pragma once

#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/transport.h"

#include "tests/support/coro_test.h"
#include "tests/support/keld_control.h"

#include <QUrl>

#include <QCoroTask>

#include <memory>

// Helpers shared by the client's end-to-end tests against keld-service.
namespace e2e {

using vorn_test::control;

// The service-client code of a failure, or its text when it is no KeldException.
inline QString codeOf(const std::exception_ptr &failure)
{
    const auto keld = keld_client::keldException(failure);
    return keld ? keld->code : vorn_test::failureText(failure);
}

} // namespace e2e
