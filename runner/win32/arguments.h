#pragma once

#include <string>
#include <vector>

namespace vorn::runner {

// text converted to UTF-8; null, or text that holds an unpaired surrogate, gives "". At most the
// first 32767 UTF-16 units are read.
std::string utf16ToUtf8(const wchar_t *text);

// The process's arguments after the program path, as UTF-8, in order; an argument that cannot
// be converted stays as "". Empty when the command line cannot be split.
std::vector<std::string> commandLineArguments();

} // namespace vorn::runner
