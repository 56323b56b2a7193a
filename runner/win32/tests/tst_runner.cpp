// Starts the test build of vornostle.exe (the runner with the test engine, which reports what it
// was given) and checks what the program does, from outside as a user or the system would see it.
//   tst_runner <case>    resources | start_and_close | dpi | theme | failure | forwarding
#include "arguments.h"
#include "link_forwarding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Failed checks add to this count and the case goes on, so one run can show several of them. wmain
// turns the count into the exit code.
int failures = 0;

void fail(int line, const std::string &message)
{
    ++failures;
    std::fprintf(stderr, "FAIL (line %d): %s\n", line, message.c_str());
}

// The do-while makes the macro a single statement that can stand as the body of an if or a for. A
// false condition does not leave the function, so code that relies on it needs its own test
// afterwards, as resources() has for block and module.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fail(__LINE__, #condition);                                                            \
    } while (false)

// Text for a failure message. What converts to std::string is put in quotes, so an empty string
// can be seen; the rest must be a number std::to_string takes. Wide strings fit neither branch and
// are converted with utf16ToUtf8 before they are compared.
template<typename T>
std::string show(const T &value)
{
    if constexpr (std::is_convertible_v<T, std::string>)
        return "\"" + std::string(value) + "\"";
    else
        return std::to_string(value);
}

// Both expressions are evaluated once, into copies, since the message needs the values again. This
// matters for calls such as launch.close(), which act on the program.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto a_ = (actual);                                                                  \
        const auto e_ = (expected);                                                                \
        if (!(a_ == e_))                                                                           \
            fail(__LINE__, std::string(#actual) + " is " + show(a_) + ", expected " + show(e_));   \
    } while (false)

constexpr wchar_t windowClass[] = L"VORN_OSTLE_WINDOW";
// The limit, in milliseconds, for a single wait on the program under test. Waits end as soon as
// the awaited thing happens, so a large value only costs time when something fails.
constexpr int waitMs = 15000;

std::wstring folder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    // Cuts at the last backslash, so the result has none at its end and the callers add their own.
    return text.substr(0, text.find_last_of(L'\\'));
}

std::wstring program()
{
    return folder() + L"\\vornostle.exe";
}

// The copy of the program beside the dwmapi.dll that records title bar requests.
std::wstring spiedProgram()
{
    return folder() + L"\\dwm-spy\\vornostle.exe";
}

// One argument quoted for CommandLineToArgvW.
std::wstring quoted(const std::wstring &argument)
{
    // The quotes are added even where they are not needed, which keeps an empty argument as an
    // argument of its own.
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there each one is doubled and one more
        // escapes the quote itself. The argument a\"b has one backslash before the quote and
        // becomes "a\\\"b"; in a\b the backslash stays single.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text that ends in a newline becomes a line. A last piece without one is dropped, so a
    // line still being written is not mistaken for a whole one.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A run of the program with its own report file.
class Launch
{
public:
    // The program inherits this process's environment, so the variables are changed here, the
    // program is started, and the old values are put back at once. Launches must therefore be made
    // one at a time, from one thread.
    Launch(const std::wstring &exe, const std::vector<std::wstring> &arguments,
           const std::vector<std::pair<std::wstring, std::wstring>> &environment = {})
    {
        wchar_t directory[MAX_PATH];
        GetTempPathW(MAX_PATH, directory);
        wchar_t file[MAX_PATH];
        // With 0 as the number the system picks an unused name and creates the empty file.
        // Launches thus never share a report, and reading one before the program has written gives
        // no lines.
        GetTempFileNameW(directory, L"vrn", 0, file);
        m_report = file;

        // By convention the first item of a command line is the program itself, so the arguments
        // under test start after it.
        std::wstring commandLine = quoted(exe);
        for (const std::wstring &argument : arguments)
            commandLine += L" " + quoted(argument);
        SetEnvironmentVariableW(L"VORN_ENGINE_REPORT", m_report.c_str());
        std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
        for (const auto &[name, value] : environment) {
            wchar_t old[1024];
            const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 1024);
            // An empty optional marks a variable that was not set; restoring it then removes the
            // variable instead of leaving the test's value behind.
            saved.emplace_back(name, length ? std::optional<std::wstring>(std::wstring(old, length))
                                            : std::nullopt);
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write to the command line it is given, which is why it gets the
        // buffer of a string that is not const.
        m_started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &m_process);
        for (const auto &[name, value] : saved)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        SetEnvironmentVariableW(L"VORN_ENGINE_REPORT", nullptr);
    }
    // A program still running, for instance after a failed check, is ended here so that it cannot
    // disturb the next case, say by answering on the pipe.
    ~Launch()
    {
        if (m_started) {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_process.hProcess, 99);
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
        DeleteFileW(m_report.c_str());
    }
    Launch(const Launch &) = delete;
    Launch &operator=(const Launch &) = delete;

    bool started() const { return m_started; }

    std::vector<std::string> report() const
    {
        // The program may have the file open for appending at this moment, so the share mode has
        // to allow writing or this open would fail.
        const HANDLE file =
            CreateFileW(m_report.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return {};
        std::string text;
        char buffer[4096];
        DWORD read = 0;
        // A read that succeeds with zero bytes is the end of the file.
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
            text.append(buffer, read);
        CloseHandle(file);
        return splitLines(text);
    }

    // The report's lines that start with prefix.
    std::vector<std::string> lines(const std::string &prefix) const
    {
        std::vector<std::string> found;
        for (const std::string &line : report())
            if (startsWith(line, prefix))
                found.push_back(line);
        return found;
    }

    // The first line that starts with prefix, or "<none>".
    std::string line(const std::string &prefix) const
    {
        const std::vector<std::string> found = lines(prefix);
        return found.empty() ? std::string("<none>") : found.front();
    }

    // Waits until the report holds count lines that start with prefix.
    bool waitFor(const std::string &prefix, std::size_t count = 1) const
    {
        // The difference of two unsigned tick counts stays right even when the counter wraps past
        // zero between them.
        for (DWORD start = GetTickCount(); GetTickCount() - start < waitMs; Sleep(20)) {
            if (lines(prefix).size() >= count)
                return true;
            // A program that has ended writes nothing more, so waiting on is pointless. The report
            // is read once more, because lines may have come in between the count above and the
            // exit.
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0)
                return lines(prefix).size() >= count;
        }
        return false;
    }

    std::optional<DWORD> exitCode() const
    {
        // Waits for the program to end by itself. No value means that it was not started or is
        // still running after waitMs; callers turn that into 99, which matches none of the codes
        // they expect.
        if (!m_started || WaitForSingleObject(m_process.hProcess, waitMs) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    // The program's top-level window.
    HWND window() const
    {
        struct Search
        {
            DWORD process;
            HWND found;
        } search{m_process.dwProcessId, nullptr};
        // A lambda with captures does not convert to a callback pointer, so the search travels
        // through the LPARAM. Returning FALSE ends the enumeration at the first match.
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto *search = reinterpret_cast<Search *>(parameter);
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t name[64];
                // The process is compared as well as the class, so another launch's window, or a
                // game running on the same desktop, is not picked up.
                if (process == search->process && GetClassNameW(window, name, 64)
                    && wcscmp(name, windowClass) == 0) {
                    search->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Closes the window the way its close button does and returns the exit code.
    std::optional<DWORD> close() const
    {
        // Posted, not sent: the call returns at once and the wait happens in exitCode. Without a
        // window nothing is posted, and the result depends on the program ending by itself.
        if (const HWND top = window())
            PostMessageW(top, WM_CLOSE, 0, 0);
        return exitCode();
    }

private:
    std::wstring m_report;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

// Takes a size but writes edges, in the form rectText gives in the test engine: rect(10, 10, 1280,
// 720) is "10 10 1290 730".
std::string rect(int x, int y, int width, int height)
{
    return std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(x + width) + ' '
           + std::to_string(y + height);
}

// Registry values of the current user, set for one test and removed afterwards.
class UserValue
{
public:
    // Keeps the two pointers, not copies of the text, so they must outlive the object; the callers
    // pass literals.
    UserValue(const wchar_t *key, const wchar_t *name)
        : m_key(key)
        , m_name(name)
    {
        // A value left behind by a run that was cut short would change the result, so the test
        // starts from no value.
        clear();
    }
    ~UserValue() { clear(); }
    void set(DWORD value)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, m_key, m_name, REG_DWORD, &value, sizeof value);
    }
    void clear() { RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key, m_name); }

private:
    const wchar_t *m_key;
    const wchar_t *m_name;
};

// --- resources -----------------------------------------------------------------------------------

std::wstring versionString(const std::vector<char> &block, const std::wstring &name)
{
    wchar_t *value = nullptr;
    UINT length = 0;
    // The table is named by language and code page in hex. 0409 and 04e4 are the same pair that
    // resources() expects in the Translation value.
    const std::wstring path = L"\\StringFileInfo\\040904e4\\" + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length)
        || !value)
        return L"<missing>";
    // The length counts the terminating zero, which is left off here; an empty value may have
    // length 0, and subtracting from that would wrap.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

#pragma pack(push, 2)
// Six bytes at the start of an icon group resource, followed directly by count entries.
struct IconGroupHeader
{
    WORD reserved;
    WORD type;
    WORD count;
};
// Packed to two bytes, an entry takes 14 bytes as it does in the resource. Natural alignment would
// pad it to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Returns a copy, so the bytes stay usable after the module is freed. A resource that is not found
// gives an empty string, which the callers' checks then report.
std::string resourceText(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    const HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const char *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

void resources()
{
    const std::wstring exe = program();
    DWORD ignored = 0;
    // The size is 0 when the file is missing or has no version resource. The block is then empty
    // and the case stops, as there is nothing to query.
    std::vector<char> block(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    CHECK(!block.empty() && GetFileVersionInfoW(exe.c_str(), 0, DWORD(block.size()), block.data()));
    if (block.empty())
        return;

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed);
    if (fixed) {
        CHECK_EQ(fixed->dwFileVersionMS, DWORD(0x00000003));
        CHECK_EQ(fixed->dwFileVersionLS, DWORD(0x00000004));
        CHECK_EQ(fixed->dwProductVersionMS, DWORD(0x00000003));
        CHECK_EQ(fixed->dwProductVersionLS, DWORD(0x00000004));
    }
    WORD *translation = nullptr;
    CHECK(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                         reinterpret_cast<void **>(&translation), &length));
    // Four bytes are exactly one pair of language and code page; a second translation would make
    // it eight.
    CHECK_EQ(length, UINT(4));
    if (translation && length == 4) {
        CHECK_EQ(translation[0], WORD(0x0409));
        CHECK_EQ(translation[1], WORD(0x04E4));
    }
    const std::pair<const wchar_t *, const wchar_t *> strings[] = {
        {L"FileVersion", L"0.3.0+4"},        {L"ProductVersion", L"0.3.0+4"},
        {L"FileDescription", L"Vorn Ostle"}, {L"ProductName", L"Vorn Ostle"},
        {L"InternalName", L"vornostle"},     {L"OriginalFilename", L"vornostle.exe"},
        {L"CompanyName", L"Keld Games"},
    };
    for (const auto &[name, expected] : strings)
        CHECK_EQ(vorn::runner::utf16ToUtf8(versionString(block, name).c_str()),
                 vorn::runner::utf16ToUtf8(expected));

    // Mapped as data, the program's resources can be read without any of its code being run.
    const HMODULE module = LoadLibraryExW(
        exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(module);
    if (!module)
        return;
    // Resource type 24 is the manifest, and 1 is the name Windows looks for in an executable. The
    // parts are searched for as plain text, so a change of spacing or attribute order in the
    // manifest fails the test too.
    const std::string manifest = resourceText(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    for (const char *part : {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                             ">PerMonitorV2</dpiAwareness>",
                             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
        if (manifest.find(part) == std::string::npos)
            fail(__LINE__, std::string("the manifest lacks ") + part);

    // Icon group 101: seven 32-bit images, 16 to 256 pixels (256 is written as 0).
    const std::string group = resourceText(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    CHECK(group.size() >= sizeof(IconGroupHeader));
    if (group.size() >= sizeof(IconGroupHeader)) {
        IconGroupHeader header;
        // Copied out instead of cast, because the string's bytes carry no promise of alignment for
        // the structure.
        std::memcpy(&header, group.data(), sizeof header);
        CHECK_EQ(header.count, WORD(7));
        const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
        // The second condition keeps the reads inside a group that is shorter than expected. All
        // seven images need 6 + 7 * 14 = 104 bytes.
        for (int i = 0; i < 7 && group.size() >= sizeof header + (i + 1) * sizeof(IconGroupEntry);
             ++i) {
            IconGroupEntry entry;
            std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
            CHECK_EQ(int(entry.width ? entry.width : 256), sizes[i]);
            CHECK_EQ(int(entry.height ? entry.height : 256), sizes[i]);
            CHECK_EQ(int(entry.bitCount), 32);
            // Each image is a 32-bit bitmap of its size, or a PNG.
            const std::string image =
                resourceText(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));
            // Compares the eight bytes of the PNG signature; a shorter or missing image simply
            // does not match.
            const bool png = image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
            if (!png && image.size() >= sizeof(BITMAPINFOHEADER)) {
                BITMAPINFOHEADER bitmap;
                std::memcpy(&bitmap, image.data(), sizeof bitmap);
                CHECK_EQ(int(bitmap.biWidth), sizes[i]);
                CHECK_EQ(int(bitmap.biBitCount), 32);
            } else {
                // Reached for a PNG, which passes, and for data too short to hold a bitmap header,
                // which fails.
                CHECK(png);
            }
        }
    }
    FreeLibrary(module);
}

// --- a start and a close
// ---------------------------------------------------------------------------

void startAndClose()
{
    struct Argument
    {
        // As it stands on the command line, in UTF-16; arrives is what the engine should get, as
        // UTF-8 bytes.
        std::wstring given;
        std::string arrives;
    };
    const std::vector<Argument> arguments = {
        {L"vornostle://join?code=AB12", "vornostle://join?code=AB12"},
        {L"two words", "two words"},
        {L"\u0414\u0443\u044d\u043b\u044c", "\xD0\x94\xD1\x83\xD1\x8D\xD0\xBB\xD1\x8C"},
        // Outside the BMP: a surrogate pair in UTF-16, four bytes in UTF-8.
        {L"\U0001D509orn", "\xF0\x9D\x94\x89orn"},
        // An unpaired surrogate cannot be converted: the argument arrives empty.
        {std::wstring(L"bad") + wchar_t(0xD800), ""},
        {L"last", "last"},
    };
    std::vector<std::wstring> given;
    for (const Argument &argument : arguments)
        given.push_back(argument.given);
    Launch launch(program(), given);
    CHECK(launch.started());
    // The test engine writes this line last for a frame, after the frame callback has run, so the
    // window's state can be checked from here on.
    CHECK(launch.waitFor("window "));

    CHECK_EQ(launch.lines("project ").size(), std::size_t(1));
    // The paths are relative because wWinMain names its project folder just "data".
    CHECK_EQ(launch.line("project "),
             std::string("project data\\engine_assets data\\icudtl.dat data\\app.so"));
    const std::vector<std::string> arrived = launch.lines("argument ");
    // The size check comes first but does not stop the case, so the loop below is bounded by both
    // lists.
    CHECK_EQ(arrived.size(), arguments.size());
    for (std::size_t i = 0; i < arrived.size() && i < arguments.size(); ++i) {
        std::string expected = "argument ";
        // Encodes the bytes again here instead of calling testing::hex, so that a mistake in one
        // of the two shows. The unsigned type keeps bytes from 0x80 up at two digits.
        for (const unsigned char byte : arguments[i].arrives) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            expected += digits;
        }
        CHECK_EQ(arrived[i], expected);
    }
    const std::vector<std::string> plugins = launch.lines("plugin ");
    const std::vector<std::string> expectedPlugins = {
        "plugin app-link AppLinksPlugin", "plugin audio AudioPlayerPlugin",
        "plugin key-store KeyStorePlugin", "plugin gamepad GamepadPlugin",
        "plugin url-launcher UrlLauncherPlugin"};
    // Compared as a whole, so order matters as well as the names: registerPlugins has to keep its
    // sequence.
    CHECK(plugins == expectedPlugins);

    // Hidden until the engine's first frame, then shown at 96 DPI where it was asked for.
    const HWND top = launch.window();
    CHECK(top && IsWindowVisible(top));
    // The expected size is that of the whole window with its frame. The view is smaller, which is
    // why the next checks ask for the client area instead of repeating 1280 by 720.
    CHECK_EQ(launch.line("window "), "window " + rect(10, 10, 1280, 720) + " visible");
    RECT client{};
    GetClientRect(top, &client);
    CHECK_EQ(launch.line("controller "),
             "controller " + std::to_string(client.right) + ' ' + std::to_string(client.bottom));
    CHECK_EQ(launch.line("frame "), "frame " + rect(0, 0, client.right, client.bottom));

    // The engine's view fills the window as it is resized.
    SetWindowPos(top, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    // 900 by 600 is again the outer size, so the client area is read afresh before the view is
    // compared with it.
    GetClientRect(top, &client);
    RECT view{};
    // The view is taken to be the window's first child, whichever process asks.
    GetClientRect(GetWindow(top, GW_CHILD), &view);
    // Requiring a width above 0 keeps two failed queries, both leaving zeros, from passing as
    // equal.
    CHECK(client.right > 0 && view.right == client.right && view.bottom == client.bottom);

    DWORD_PTR ignored = 0;
    // The window belongs to another process, so the timeout keeps a hanging program from hanging
    // the test. The answer is not used; the report shows whether the message reached the engine.
    SendMessageTimeoutW(top, WM_FONTCHANGE, 0, 0, SMTO_NORMAL, waitMs, &ignored);
    CHECK(launch.waitFor("fonts reloaded"));

    CHECK_EQ(launch.close().value_or(99), DWORD(0));
    // Exactly one such line shows that closing the window destroyed the controller before the
    // process ended.
    CHECK_EQ(launch.lines("released").size(), std::size_t(1));
}

// --- DPI
// -------------------------------------------------------------------------------------------

void dpi()
{
    struct Row
    {
        // Scale is dpi / 96, so 120 gives 1.25 and 144 gives 1.5. At 120 the size 1280 by 720
        // becomes 1600 by 900; at 144 it becomes 1920 by 1080, and position 10 becomes 15.
        DWORD dpi;
        std::string window;
    };
    // 10 * 1.25 = 12.5 is cut to 12.
    const Row rows[] = {{120, rect(12, 12, 1600, 900)}, {144, rect(15, 15, 1920, 1080)}};
    UserValue logPixels(L"Control Panel\\Desktop", L"LogPixels");
    for (const Row &row : rows) {
        // Set before the launch, so the program finds the value from its start; each row needs a
        // new process.
        logPixels.set(row.dpi);
        Launch launch(program(), {});
        CHECK(launch.waitFor("window "));
        CHECK_EQ(launch.line("dpi "), "dpi " + std::to_string(row.dpi));
        CHECK_EQ(launch.line("window "), "window " + row.window + " visible");
        CHECK_EQ(launch.close().value_or(99), DWORD(0));
    }
}

// --- the title bar follows the theme
// ---------------------------------------------------------------

void theme()
{
    // Makes Wine prefer the recording dwmapi.dll beside this copy of the program over its own; the
    // empty entry for mscoree and mshtml disables those two.
    const std::vector<std::pair<std::wstring, std::wstring>> spied = {
        {L"WINEDLLOVERRIDES", L"dwmapi=n,b;mscoree,mshtml="}};
    UserValue light(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                    L"AppsUseLightTheme");
    struct Row
    {
        std::optional<DWORD> appsUseLightTheme;
        std::vector<std::string> requests;
    };
    // A line holds the attribute, its value and its size in bytes. Attribute 20 asks for the dark
    // title bar, so the value is the reverse of AppsUseLightTheme: 0 there gives 1 here.
    const Row rows[] = {
        {0, {"dwm 20 1 size 4"}},
        {1, {"dwm 20 0 size 4"}},
        {std::nullopt, {}}, // no value: the title bar is left as the system draws it
    };
    for (const Row &row : rows) {
        if (row.appsUseLightTheme)
            light.set(*row.appsUseLightTheme);
        else
            light.clear();
        Launch launch(spiedProgram(), {}, spied);
        CHECK(launch.waitFor("window "));
        // The whole list is compared, so a second, needless request at start would fail the test
        // as well.
        CHECK(launch.lines("dwm ") == row.requests);
        CHECK_EQ(launch.close().value_or(99), DWORD(0));
    }

    // A theme change while the game runs reaches the title bar.
    light.set(0);
    Launch launch(spiedProgram(), {}, spied);
    CHECK(launch.waitFor("window "));
    light.set(1);
    // The test posts the message itself, after the new value is in the registry; in the other
    // order the program could still read the old one.
    PostMessageW(launch.window(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // The request made at start is already in the report, so the change has only arrived once
    // there are two.
    CHECK(launch.waitFor("dwm ", 2));
    CHECK((launch.lines("dwm ") == std::vector<std::string>{"dwm 20 1 size 4", "dwm 20 0 size 4"}));
    CHECK_EQ(launch.close().value_or(99), DWORD(0));
}

// --- no engine, no game
// ----------------------------------------------------------------------------

void failure()
{
    // Each part is left out in turn, so the runner has to check both the engine and the view.
    for (const wchar_t *missing : {L"engine", L"view"}) {
        Launch launch(program(), {}, {{L"VORN_ENGINE_FAIL", missing}});
        // No window is closed here: the program has to give up by itself, with the EXIT_FAILURE
        // that wWinMain returns when create fails.
        CHECK_EQ(launch.exitCode().value_or(99), DWORD(1));
        CHECK(launch.lines("window ").empty());
        CHECK(launch.lines("plugin ").empty());
        // The controller exists even when a part of it is missing, and it has to be released on
        // this path too.
        CHECK_EQ(launch.lines("released").size(), std::size_t(1));
    }
}

// --- a second launch
// -------------------------------------------------------------------------------

// The running game's side of the channel, for one connection.
class Receiver
{
public:
    Receiver()
    {
        wchar_t user[256];
        const DWORD length = GetEnvironmentVariableW(L"USERNAME", user, 256);
        // The name comes from the same pipeName the launch uses, so this pipe is the one it opens.
        // Only one instance is allowed: while one Receiver lives, a second one cannot listen.
        m_pipe = CreateNamedPipeW(
            vorn::runner::links::pipeName(std::wstring_view(user, length < 256 ? length : 0))
                .c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 16384, 16384, 0, nullptr);
        // One manual-reset event serves each operation in turn, so it has to be reset before the
        // next one starts.
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Receiver()
    {
        CloseHandle(m_event);
        if (m_pipe != INVALID_HANDLE_VALUE)
            CloseHandle(m_pipe);
    }

    bool listening() const { return m_pipe != INVALID_HANDLE_VALUE; }

    // Waits for a launch and reads its request.
    std::optional<std::string> receive()
    {
        OVERLAPPED connect{};
        connect.hEvent = m_event;
        // A launch that connected before this call makes it fail with an error other than
        // ERROR_IO_PENDING. That is no reason to wait, and the reads below can start.
        if (!ConnectNamedPipe(m_pipe, &connect) && GetLastError() == ERROR_IO_PENDING
            && WaitForSingleObject(m_event, waitMs) != WAIT_OBJECT_0)
            return std::nullopt;
        std::string request;
        // A byte pipe may deliver the request in pieces. The first condition makes sure the eight
        // header bytes are there before length() reads them; the second then waits for the link
        // they announce.
        while (request.size() < vorn::runner::links::headerBytes
               || request.size() < vorn::runner::links::headerBytes + length(request)) {
            char buffer[4096];
            DWORD read = 0;
            OVERLAPPED operation{};
            operation.hEvent = m_event;
            ResetEvent(m_event);
            if (!ReadFile(m_pipe, buffer, sizeof buffer, &read, &operation)) {
                if (GetLastError() != ERROR_IO_PENDING
                    || WaitForSingleObject(m_event, waitMs) != WAIT_OBJECT_0
                    || !GetOverlappedResult(m_pipe, &operation, &read, FALSE))
                    return std::nullopt;
            }
            request.append(buffer, read);
        }
        return request;
    }

    void answer(char byte)
    {
        DWORD written = 0;
        OVERLAPPED operation{};
        operation.hEvent = m_event;
        ResetEvent(m_event);
        if (!WriteFile(m_pipe, &byte, 1, &written, &operation)
            && GetLastError() == ERROR_IO_PENDING)
            WaitForSingleObject(m_event, waitMs);
        // Waits until the launch has read the byte. Disconnecting earlier would throw away what it
        // has not read yet.
        FlushFileBuffers(m_pipe);
    }

    // Without an answer before it, this makes the launch's pending read fail, which it treats as
    // not accepted.
    void hangUp() { DisconnectNamedPipe(m_pipe); }

private:
    // Reads bytes 4 to 7 from the last to the first, as the lowest comes first: 2C 01 00 00 gives
    // 1 * 256 + 44 = 300. The request must hold at least eight bytes.
    static std::size_t length(const std::string &request)
    {
        std::size_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value * 256 + static_cast<unsigned char>(request[4 + i]);
        return value;
    }

    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_event = nullptr;
};

// Spells the request out byte by byte instead of calling encodeRequest, so that the test does not
// compare the runner's code with itself.
std::string request(const std::string &link)
{
    std::string bytes = "VOL1";
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((link.size() >> shift) & 0xFF);
    return bytes + link;
}

void forwarding()
{
    struct Row
    {
        std::vector<std::wstring> arguments;
        std::string request;
    };
    const Row rows[] = {
        // The link is the first argument that reads as a game or web address.
        {{L"--fullscreen", L"VORNOSTLE://join?invite=\u03A9X7", L"https://example.org/play"},
         request("VORNOSTLE://join?invite=\xCE\xA9X7")},
        {{L"https://example.org/play?invite=ACDEFH"},
         request("https://example.org/play?invite=ACDEFH")},
        // No link: the running game only comes to the front.
        {{}, request("")},
        {{L"--fullscreen", L"mailto:someone"}, request("")},
    };
    for (const Row &row : rows) {
        // The pipe must exist before the launch starts; otherwise the launch finds no running game
        // and starts as one.
        Receiver receiver;
        CHECK(receiver.listening());
        Launch launch(program(), row.arguments);
        const std::optional<std::string> received = receiver.receive();
        CHECK(received == row.request);
        receiver.answer(vorn::runner::links::accepted);
        // Handed over: the launch ends at once, without an engine or a window.
        CHECK_EQ(launch.exitCode().value_or(99), DWORD(0));
        CHECK(launch.report().empty());
        receiver.hangUp();
    }

    // The link goes only to a pipe served by the launching user (above: this test's own user).
    const std::wstring user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
    // The rule is tested directly, as a pipe served by another user cannot be set up from this
    // process.
    CHECK(vorn::runner::links::acceptPipeServer(user, user));
    CHECK(!vorn::runner::links::acceptPipeServer(L"S-1-5-21-1004336348-1177238915-682003330-1002",
                                                 user));
    CHECK(!vorn::runner::links::acceptPipeServer(L"S-1-5-18", user));
    CHECK(!vorn::runner::links::acceptPipeServer(L"", user));
    CHECK(!vorn::runner::links::acceptPipeServer(L"", L""));

    // A game that does not take the link leaves this launch to start as the game itself.
    Receiver refusing;
    Launch launch(program(), {L"vornostle://join?code=AB12"});
    // The request has to arrive in full first, so what is tested is the missing answer and not a
    // failed write.
    CHECK(refusing.receive().has_value());
    refusing.hangUp();
    CHECK(launch.waitFor("window "));
    CHECK_EQ(launch.close().value_or(99), DWORD(0));
}

} // namespace

// Runs the case named by the first argument, or every case when there is none. Returns 0 when all
// checks passed, 1 when any failed and 2 when no case has that name.
int wmain(int argc, wchar_t **argv)
{
    // Programs this test starts end with it, however it ends.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The job's handle is left open on purpose of this limit: it closes when this process ends,
    // and the system then ends the programs still in the job.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, GetCurrentProcess());
    // The virtual display has no window manager: Wine is told not to hand windows to one, or it
    // waits two seconds for one to let go of each window that closes.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Managed", REG_SZ, L"N",
                    2 * sizeof(wchar_t));

    const std::vector<std::pair<std::wstring, std::function<void()>>> cases = {
        {L"resources", resources},
        {L"start_and_close", startAndClose},
        {L"dpi", dpi},
        {L"theme", theme},
        {L"failure", failure},
        {L"forwarding", forwarding},
    };
    const std::wstring wanted = argc > 1 ? argv[1] : L"";
    bool ran = false;
    for (const auto &[name, run] : cases) {
        if (wanted.empty() || wanted == name) {
            run();
            ran = true;
        }
    }
    // Without this a misspelt name would run nothing and count as passed.
    if (!ran) {
        std::fprintf(stderr, "tst_runner: no case %ls\n", wanted.c_str());
        return 2;
    }
    std::printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
