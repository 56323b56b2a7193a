#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The invitation code and the links the friend screen shares. The shell's link reader
// (presentation::inviteFromUri) reads every link made here back to its code.
namespace social_screens {

// The code in text a person typed or pasted: at most 30 ASCII characters; case, spaces and
// dashes do not matter; what remains must be six symbols of the invitation alphabet. None for
// anything else.
std::optional<QString> normalizeInviteCode(const QString &text);

enum class LinkKind {
    Web, // https on the game's web host, path "/play/"
    App, // "vornostle://join", no path
};

// The invitation link of code: the base of kind, then the query "invite" (the normalised code)
// and "lang" ("ru" for the language "ru", "en" for any other). Throws keld_client::FormatError
// "Invalid invitation" when code is not a valid code.
QUrl invitationLink(const QString &code, const QString &language, LinkKind kind = LinkKind::Web);

} // namespace social_screens
