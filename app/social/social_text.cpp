/*
 * Resolves a text key to what the player reads, with a compiled-in English table behind the
 * language files. Lookups ask the language files first and turn to the table only when the key
 * comes back unchanged, which is how a missing text is recognised. Error codes go through the same
 * steps under their own key prefixes. The overloads taking a controller only pass on its strings,
 * and the lookup object made for widgets ends in the same function. The table and its hash index
 * are shared and constant once built.
 */
#include "app/social/social_text.h"

#include "app/core/controller.h"

#include <QHash>

namespace account_panel {

namespace {

// The English rows. The order is part of the table: the settings and account pages list some of
// them in this order, and the rows nobody shows yet stay for the pages that will.
constexpr std::array<SocialRow, socialFallbackSize> rows{{
    {"social.refresh", "Refresh"},
    {"social.refreshing", "Refreshing…"},
    {"social.invite_heading", "Invite a friend"},
    {"social.invite_detail",
     "Open a private room and share its code, link or QR code with a friend."},
    {"social.your_deck", "Your deck"},
    {"social.change_deck", "Change deck"},
    {"social.friend_seat", "Waiting for your friend"},
    {"social.qr_label", "QR code of the invitation link"},
    {"social.copy_app", "Copy app link"},
    {"social.copy_code", "Copy code"},
    {"social.open_web", "Open in the browser"},
    {"social.open_android", "Open in the Android app"},
    {"social.open_windows", "Open in the Windows app"},
    {"social.open_app_hint",
     "App links need Vorn Ostle installed. The browser link works without installing."},
    {"social.open_failed", "The link could not be opened on this device."},
    {"social.clipboard_failed", "Could not copy. Select the link below and copy it by hand."},
    {"social.invalid_invite", "Enter the 6-character invitation code from your friend."},
    {"social.join_hint", "Enter the 6-character invitation code from your friend."},
    {"social.queue_title", "Finding an opponent"},
    {"social.queue_story", "Play the story while you wait"},
    {"social.account_heading", "Your account"},
    {"social.account_separate",
     "This device has its own account. Link your devices to play on one account everywhere."},
    {"social.account_paused", "Account changes wait until you leave the room or finish the duel."},
    {"social.owner_step", "On the device that has your progress"},
    {"social.candidate_step", "On the new device"},
    {"social.code_expires", "Code expires: {time}"},
    {"social.code_expired", "The code expired. Show a new code."},
    {"social.no_code_restored",
     "The code is hidden after reopening this screen. You can still approve a matching request, "
     "or show a new code."},
    {"social.check_requests", "Check requests"},
    {"social.no_requests", "No device is waiting for approval."},
    {"social.confirm_phrase", "The phrase matches the one on my other device."},
    {"social.link_status", "Check status"},
    {"social.transfer_status", "Check the transfer"},
    {"social.transfer_none", "No transfer is waiting on this device."},
    {"social.transfer_unconfirmed", "The transfer is not confirmed yet. Check again shortly."},
    {"social.transfer_instructions",
     "Share this code only between your own devices. Entering it opens this account immediately."},
    {"social.link_retry_request", "Send the request again"},
    {"social.link_cancel", "Cancel the request"},
    {"social.link_abandoned",
     "This device abandoned the request. The first device can cancel it; otherwise it expires "
     "automatically. Your existing account is unchanged."},
    {"social.link_cancelled", "The request was cancelled."},
    {"social.link_complete",
     "This device now uses the linked account. The previous account was kept separately."},
    {"social.link_expired",
     "The request expired or was cancelled. Show a new code on the first device."},
    {"social.link_not_recovered", "The request could not be recovered."},
    {"social.invalid_link",
     "Use the 6-character linking code shown on your first device. Only its displayed Latin "
     "letters and digits are accepted."},
    {"social.previous", "Switch to the previous account"},
    {"social.previous_detail",
     "Your previous account is kept on this device. You can switch back to it."},
    {"social.account_id_loading", "Loading the account…"},
    {"social.last_seen", "Last used: {time}"},
    {"social.no_devices", "No linked devices found."},
    {"social.last_device", "This is the only device linked to this account."},
    {"social.revoke_current", "This device will lose access to the account."},
    {"social.revoked_current",
     "This device no longer has access to an account. Start as a new guest to keep playing."},
    {"social.delete_typed", "Type DELETE"},
    {"social.delete_uncertain", "The deletion is not confirmed yet."},
    {"social.new_guest", "Start as a new guest"},
    {"social.language_legal", "The legal pages are in English."},
    {"social.last_updated", "Updated {time}"},
    {"social.rank_error", "The ratings could not be loaded."},
    {"social.error.LAST_DEVICE",
     "Link another device before disconnecting your only way into this account."},
    {"social.error.DEVICE_LIMIT",
     "This account already has the maximum number of linked devices. Disconnect an unused device "
     "first."},
    {"social.error.CODE_INVALID",
     "The linking code or request expired. Show a new code on the first device."},
    {"social.error.CANDIDATE_UNAVAILABLE",
     "That device request is no longer available. Check its approval before starting another."},
    {"social.error.PREVIOUS_ACCOUNT_UNAVAILABLE",
     "The previous account is unavailable on this device. Your current account is unchanged."},
    {"social.error.STORAGE_UNAVAILABLE",
     "This device could not save account access safely. Your existing access was kept. Check "
     "device storage, then retry."},
}};

// Index of the rows for lookups by key. The array keeps the display order, which a hash does not,
// so both forms are needed.
const QHash<QString, QString> &rowsByKey()
{
    // Built on the first call and kept until the program ends. Initialisation of a local static
    // runs once even if several threads arrive together.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> byKey;
        // The texts hold characters outside ASCII, such as the "…" of "Refreshing…", so they must
        // be read as UTF-8; the keys are plain ASCII. If two rows shared a key, the later one
        // would replace the earlier here, while the array would still list both.
        for (const SocialRow &row : rows)
            byKey.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.text));
        return byKey;
    }();
    return table;
}

} // namespace

// Gives the rows in table order. The reference stays valid for the whole run, since the array is a
// constant with static storage.
const std::array<SocialRow, socialFallbackSize> &socialFallback()
{
    return rows;
}

// Reads the table alone, without the language files, and leaves placeholders in place:
// "social.last_updated" gives "Updated {time}".
QString socialFallbackText(const QString &key)
{
    return rowsByKey().value(key);
}

QString socialText(const i18n::Strings &strings, const QString &key, const i18n::Params &params)
{
    // The params go along here because the language files' text is filled in by this call; the
    // replacement below is for the table's row only.
    const QString found = strings.text(key, params);
    // Getting the key back means that no language file has it. A translation spelled exactly like
    // its key would therefore count as missing too.
    if (found != key)
        return found;
    // The second argument is the default, so a key without a row comes back as itself instead of
    // as an empty text.
    QString text = rowsByKey().value(key, key);
    // With time set to "12:30", "Code expires: {time}" becomes "Code expires: 12:30". A
    // placeholder without a param stays visible, and a param without a placeholder changes
    // nothing. Each pass works on the result of the one before, so a value that itself contains a
    // later "{name}" is filled in as well.
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value.toString());
    return text;
}

QString socialText(const GameController &controller, const QString &key, const i18n::Params &params)
{
    return socialText(controller.strings(), key, params);
}

// Tries the most specific message first and falls back to a general one, so an unknown code still
// leads to a readable sentence when the language files have the general texts.
QString socialError(const i18n::Strings &strings, const QString &code)
{
    const QString socialKey = QStringLiteral("social.error.") + code;
    // The table decides which codes are social ones: a "social.error." text present only in the
    // language files is not reached from here. "LAST_DEVICE" has a row and stops here; "OFFLINE"
    // has none and goes on.
    if (rowsByKey().contains(socialKey))
        return socialText(strings, socialKey);
    const QString errorKey = QStringLiteral("error.") + code;
    // The same test for a missing text as in socialText: an unchanged key means there is none. An
    // "error.OFFLINE" text, if the files have one, wins over the plain "offline" below.
    if (const QString text = strings.text(errorKey); text != errorKey)
        return text;
    return strings.text(code == QLatin1String("OFFLINE") ? QStringLiteral("offline")
                                                         : QStringLiteral("service_error"));
}

QString socialError(const GameController &controller, const QString &code)
{
    return socialError(controller.strings(), code);
}

ui::TextLookup socialLookup(const std::shared_ptr<GameController> &controller)
{
    // The lambda may outlive the page or the controller. Capturing the shared pointer instead
    // would keep the controller alive as long as any widget holds the lookup.
    const std::weak_ptr<GameController> weak = controller;
    return [weak](const QString &key, const i18n::Params &params) {
        // The lock holds the controller for the length of this call. Its strings are fetched anew
        // on each call, so no earlier text is kept here.
        const auto game = weak.lock();
        return game ? socialText(*game, key, params) : key;
    };
}

} // namespace account_panel
