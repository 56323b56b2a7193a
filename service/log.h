#pragma once

#include <string_view>

namespace keld::log {

// The service's small logger: one line per event on standard error. Never given secrets.
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);

} // namespace keld::log
