#pragma once

#include <exception>
#include <string_view>

namespace keld::log {

// The service's small logger: one line per event on standard error. Never given secrets.
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);

// Logs what ended a coroutine nobody awaits, whatever its type, unless it ended normally (a null
// failure). Never throws what it was given: it runs where nothing else would catch it.
void failure(std::exception_ptr failure, std::string_view where);

} // namespace keld::log
