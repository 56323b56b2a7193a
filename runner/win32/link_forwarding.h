#pragma once

// The Windows side of the game's link-forwarding channel: a second launch hands its link to the
// game that is already running and exits. The game's own side (app/shell/link_forwarding.h)
// defines the channel; these are its constants for a program that cannot use Qt, and the native
// build checks that both agree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::runner::links {

inline constexpr char magic[4] = {'V', 'O', 'L', '1'};
inline constexpr std::uint32_t maxLinkBytes = 8192;
inline constexpr char accepted = 'K';
inline constexpr int headerBytes = 8;
inline constexpr int waitMilliseconds = 2000;
inline constexpr std::wstring_view pipePrefix = L"\\\\.\\pipe\\vornostle-links-";

// The pipe for the user named userName (the USERNAME variable): every character outside A-Z,
// a-z, 0-9, '.', '_' and '-' becomes '_', and an empty name is "user".
std::wstring pipeName(std::wstring_view userName);

// Whether a launch hands its link to the process serving the pipe: only when that process runs
// as the launching user. Both are users' SIDs in text form ("S-1-5-21-..."); an empty one (it
// could not be read) is never accepted. Anyone may make a pipe of any name, so the name alone
// does not say whose game answers.
bool acceptPipeServer(std::wstring_view serverUserSid, std::wstring_view userSid);

// The link a launch was started with, chosen as the game chooses it (links::startLink in
// app/shell/links.h): the first argument that starts, in any case, with "vornostle:" or
// "https:"; "" when there is none.
std::string startLink(const std::vector<std::string> &arguments);

// The request carrying link, a UTF-8 string; a link longer than maxLinkBytes is sent as no link.
std::string encodeRequest(std::string_view link);

} // namespace vorn::runner::links
