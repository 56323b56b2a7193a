/*
 * Checks invitation codes and builds the links that carry them. Both functions rely on the service
 * client's normalizeCode(), so one rule decides which codes pass and how a link spells them.
 */
#include "app/social/invitation.h"

#include "app/core/origin.h"
#include "service-client/client.h"
#include "service-client/errors.h"

#include <QUrlQuery>

namespace social_screens {

std::optional<QString> normalizeInviteCode(const QString &text)
{
    try {
        return keld_client::normalizeCode(text);
    } catch (const keld_client::FormatError &) {
        // Only a malformed code turns into none; an exception of another type still reaches the
        // caller.
        return std::nullopt;
    }
}

QUrl invitationLink(const QString &code, const QString &language, LinkKind kind)
{
    const std::optional<QString> normalized = normalizeInviteCode(code);
    // Throwing before the link is begun means that no caller receives a link without a valid code.
    if (!normalized)
        throw keld_client::FormatError(QStringLiteral("Invalid invitation"));
    QUrl link;
    if (kind == LinkKind::App) {
        link.setScheme(QStringLiteral("vornostle"));
        link.setHost(QStringLiteral("join"));
    } else {
        link = api::webAddress(QStringLiteral("/play/"));
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("invite"), *normalized);
    query.addQueryItem(QStringLiteral("lang"), language == QLatin1String("ru")
                                                   ? QStringLiteral("ru")
                                                   : QStringLiteral("en"));
    link.setQuery(query);
    return link;
}

} // namespace social_screens
