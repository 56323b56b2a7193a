/*
 * Appends lines to the test report and writes bytes as hex. The file is opened and closed for each
 * line, so no handle is kept between calls.
 */
#include "report.h"

#include <windows.h>

namespace vorn::runner::testing {

void report(std::string_view line)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VORN_ENGINE_REPORT", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Line and newline go out in one write, so lines from different writers do not mix.
    std::string text(line);
    text += '\n';
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, so that 0xD0 shifts to 13 and gives "d0" instead of a negative index.
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

} // namespace vorn::runner::testing
