#pragma once

// Lines a test build of the program writes about what it was given, for the runner's tests to
// read: appended to the file named by VORN_ENGINE_REPORT, one UTF-8 line each. Nothing is written
// when the variable is not set.

#include <string>
#include <string_view>

namespace vorn::runner::testing {

void report(std::string_view line);
// bytes as lowercase hexadecimal, so any argument fits on one line.
std::string hex(std::string_view bytes);

} // namespace vorn::runner::testing
