#include "arguments.h"

#include <windows.h>

#include <shellapi.h>

namespace vorn::runner {

std::string utf16ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // The longest command line Windows accepts; anything past it is cut.
    constexpr int maxUnits = 32767;
    int length = 0;
    while (length < maxUnits && text[length] != L'\0')
        ++length;
    if (length == 0)
        return {};
    // Refusing invalid characters makes a lone surrogate fail instead of becoming U+FFFD.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr,
                            nullptr)
        != size)
        return {};
    return utf8;
}

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // The first is the program path, which the app does not get.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf16ToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

} // namespace vorn::runner
