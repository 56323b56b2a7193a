/*
 * Hands a launch over to a game already running, through a named pipe, and tells the caller
 * whether it was taken. forwardLaunchToRunningInstance opens the pipe, compares the user of the
 * serving process with its own, and only then writes the request and waits for a one-byte answer.
 * It returns true only when that byte is the accepted one; with false the caller goes on to start
 * the game itself. The write and the read are overlapped and share one event, so they run strictly
 * one after the other, and each has its own time limit.
 */
#include "link_forwarding.h"

#include "arguments.h"
#include "engine.h"

#include <windows.h>

#include <sddl.h>

namespace vorn::runner {

namespace links {

std::wstring pipeName(std::wstring_view userName)
{
    std::wstring name(pipePrefix);
    if (userName.empty())
        return name + L"user";
    for (const wchar_t c : userName) {
        const bool kept = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')
                          || (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-';
        // One '_' stands for each UTF-16 unit, so "Ann Lee" gives "Ann_Lee". Different users can
        // end up with the same pipe name.
        name += kept ? c : L'_';
    }
    return name;
}

bool acceptPipeServer(std::wstring_view serverUserSid, std::wstring_view userSid)
{
    // Two SIDs that could not be read would compare equal, so the empty case is ruled out first.
    return !userSid.empty() && serverUserSid == userSid;
}

namespace {

// Only text is lowered, and only its ASCII letters: prefix must already be lower case or it never
// matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string startLink(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments)
        if (startsWithNoCase(argument, "vornostle:") || startsWithNoCase(argument, "https:"))
            return argument;
    return {};
}

std::string encodeRequest(std::string_view link)
{
    if (link.size() > maxLinkBytes)
        link = {};
    std::string request(magic, sizeof magic);
    // The length goes out as four bytes, lowest first: a link of 300 bytes (0x12C) is preceded by
    // 2C 01 00 00, and the whole request is 308 bytes.
    const auto length = static_cast<std::uint32_t>(link.size());
    for (int shift = 0; shift < 32; shift += 8)
        request += static_cast<char>((length >> shift) & 0xFF);
    request += link;
    return request;
}

} // namespace links

namespace {

std::wstring userName()
{
    std::wstring name(256, L'\0');
    DWORD length = GetEnvironmentVariableW(L"USERNAME", name.data(), DWORD(name.size()));
    // When the buffer is too small the call returns the size it needs, terminator included; on
    // success it returns the length without the terminator. That is why a length below the size
    // means the name fits.
    if (length >= name.size()) {
        name.resize(length);
        length = GetEnvironmentVariableW(L"USERNAME", name.data(), DWORD(name.size()));
    }
    // An unset variable, or one that grew between the two calls, leaves an empty name.
    name.resize(length < name.size() ? length : 0);
    return name;
}

// Waits for an overlapped operation on pipe for at most timeout; cancels it when time runs out.
bool finish(HANDLE pipe, OVERLAPPED &operation, BOOL started, DWORD &transferred, DWORD timeout)
{
    if (!started) {
        if (GetLastError() != ERROR_IO_PENDING)
            return false;
        if (WaitForSingleObject(operation.hEvent, timeout) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            // CancelIo only asks for the cancellation. The operation and its buffers live on the
            // caller's stack, so this waits until the system has let go of them.
            GetOverlappedResult(pipe, &operation, &transferred, TRUE);
            return false;
        }
    }
    return GetOverlappedResult(pipe, &operation, &transferred, FALSE) != FALSE;
}

// Owns a handle and closes it at the end of the scope. Both null and INVALID_HANDLE_VALUE count as
// no handle, because CreateFileW reports failure with the one and OpenProcess and CreateEventW
// with the other.
class Handle
{
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle)
    {}
    ~Handle()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// The user process runs as, as a SID in text form; "" when it cannot be read.
std::wstring processUserSid(HANDLE process)
{
    HANDLE opened = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &opened))
        return {};
    const Handle token(opened);
    DWORD size = 0;
    // This first call is expected to fail; it only yields the size of the buffer, which holds the
    // structure and the SID it points to.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid, &text))
        return {};
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// The user the process serving pipe runs as; "" when it cannot be read.
std::wstring pipeServerUserSid(HANDLE pipe)
{
    ULONG id = 0;
    if (!GetNamedPipeServerProcessId(pipe, &id))
        return {};
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    return process.valid() ? processUserSid(process.get()) : std::wstring();
}

} // namespace

bool forwardLaunchToRunningInstance()
{
    const std::wstring name = links::pipeName(userName());
    HANDLE opened = INVALID_HANDLE_VALUE;
    // A game that is busy with another launch gets the wait time to take this one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        opened = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        // Only a busy pipe is worth a second try. No pipe at all, or none free within the wait,
        // ends the loop with an invalid handle.
        if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY
            || !WaitNamedPipeW(name.c_str(), links::waitMilliseconds))
            break;
    }
    const Handle pipe(opened);
    if (!pipe.valid())
        return false;
    // The link, with its invitation, goes only to a game of this user.
    if (!links::acceptPipeServer(pipeServerUserSid(pipe.get()),
                                 processUserSid(GetCurrentProcess())))
        return false;

    // No link only brings the running game's window forward.
    const std::string request = links::encodeRequest(links::startLink(commandLineArguments()));

    // Manual reset: the event stays signalled after the write completes, so it is reset before the
    // read uses it.
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid())
        return false;
    // The running game may bring its window to the front.
    AllowSetForegroundWindow(ASFW_ANY);

    OVERLAPPED write{};
    write.hEvent = event.get();
    DWORD written = 0;
    const BOOL writeStarted =
        WriteFile(pipe.get(), request.data(), DWORD(request.size()), &written, &write);
    if (!finish(pipe.get(), write, writeStarted, written, links::waitMilliseconds)
        || written != request.size())
        return false;

    OVERLAPPED read{};
    read.hEvent = event.get();
    ResetEvent(event.get());
    char answer = 0;
    DWORD received = 0;
    const BOOL readStarted = ReadFile(pipe.get(), &answer, 1, &received, &read);
    return finish(pipe.get(), read, readStarted, received, links::waitMilliseconds) && received == 1
           && answer == links::accepted;
}

} // namespace vorn::runner
