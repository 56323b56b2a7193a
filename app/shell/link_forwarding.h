#pragma once

// The link-forwarding protocol between a second launch of the game and the one already running.
//
// Only one game runs per user. A launch first tries to reach a running game over a per-user local
// channel; when one answers, the launch hands it the link it was started with (or no link, which
// only brings the running game's window forward) and exits with status 0. The desktop program
// decides who runs by a lock on the game's data (links::forwardWhileHeld): a launch that finds
// it held only forwards, retrying while the holder is still starting.
//
// The channel, fixed so that a program can speak it without Qt (the Windows runner speaks it with
// plain Win32 named pipes before any Qt code runs):
//
// Name
//   The base name is "vornostle-links-" followed by the user part:
//   - Windows: the user part is the value of the USERNAME environment variable with every
//     character outside A-Z, a-z, 0-9, '.', '_' and '-' replaced by '_' (ASCII letters are kept as
//     they are, not case-folded), or "user" when the variable is empty or unset. The channel is
//     the named pipe "\\.\pipe\" followed by the base name (this is where QLocalServer listens
//     for that name), e.g. "\\.\pipe\vornostle-links-Ada_L".
//   - Unix: the channel is the local socket "vornostle-links" in a folder only the user can
//     open: "$XDG_RUNTIME_DIR" when it names a folder, else "vornostle-links-" followed by the
//     numeric user id in the temporary folder, made with mode 0700 when missing. The folder must
//     be the user's own (not a symbolic link) and closed to everyone else, or no channel is used.
//
// Whose channel
//   Both sides check that the other end is the same user before anything is written: on Linux
//   the peer's credentials of the socket; on Windows the launch checks that the process serving
//   the pipe runs as the launching user (the pipe itself admits only its user).
//
// One exchange per connection
//   1. The launch connects and writes one request:
//        4 bytes   the magic "VOL1" (ASCII 0x56 0x4F 0x4C 0x31)
//        4 bytes   N, the length of the link in bytes, unsigned 32-bit little-endian, 0..8192
//        N bytes   the link, UTF-8, no terminator (N = 0: no link, only bring the window forward)
//   2. The running game reads it and, once it has taken the link, writes one byte: 'K' (0x4B).
//      It then closes the connection. A request with a wrong magic or a length over 8192 is
//      refused: the running game closes the connection without writing anything.
//   3. The launch treats 'K' as success and exits 0. The Windows runner gives up on a
//      connection that is not answered within waitMilliseconds and starts the game itself.
//   On Windows, the launch calls AllowSetForegroundWindow(ASFW_ANY) before it writes, so the
//   running game may bring its window to the front.
//
// The link itself is not checked here: the running game reads an invitation from it, or ignores
// it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace link_forwarding {

inline constexpr char magic[4] = {'V', 'O', 'L', '1'};
inline constexpr std::uint32_t maxLinkBytes = 8192;
inline constexpr char accepted = 'K';
inline constexpr int headerBytes = 8;
// How long a launch waits for the connection and for the answer, each.
inline constexpr int waitMilliseconds = 2000;

// The channel's name for QLocalServer and QLocalSocket on this platform (see above); empty when
// the channel's folder is not private to the user.
QString channelName();

// True when the other end of the connected local socket descriptor runs as this user.
bool peerIsThisUser(qintptr descriptor);

// The request carrying link (empty: no link). A link longer than maxLinkBytes in UTF-8 is sent
// as no link.
QByteArray encodeRequest(const QString &link);

// Reading a request from the bytes received so far.
enum class DecodeStatus { NeedMore, Complete, Invalid };
struct Decoded
{
    DecodeStatus status = DecodeStatus::NeedMore;
    QString link;
};
Decoded decodeRequest(const QByteArray &received);

} // namespace link_forwarding
