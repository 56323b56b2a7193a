/*
 * Turns the text of media.json into a lookup from media key to download address. Loading checks
 * only that the text has an "assets" object; each entry is judged when source() is asked for its
 * key, so one bad entry yields no address without affecting the others. One shared instance is
 * filled by loadCatalog() and read through catalog(), which gives an empty catalogue until then.
 */
#include "app/shell/media_catalog.h"

#include "app/core/assets.h"
#include "app/core/detached.h"
#include "app/core/origin.h"
#include "service-client/errors.h"

#include <QRegularExpression>

namespace media {

MediaCatalog MediaCatalog::fromText(const QByteArray &text)
{
    MediaCatalog catalog;
    try {
        const Json document = keld_client::parseJson(text);
        if (!document.is_object())
            return catalog;
        const auto assets = document.find("assets");
        if (assets == document.end() || !assets->is_object())
            return catalog;
        catalog.m_assets = *assets;
    } catch (const keld_client::FormatError &) {
        // Not JSON: no media at all.
    }
    return catalog;
}

std::optional<QUrl> MediaCatalog::source(const QString &key) const
{
    const auto entry = m_assets.find(key.toStdString());
    if (entry == m_assets.end() || !entry->is_object())
        return std::nullopt;
    // A missing or non-string member reads as empty text, which the address and digest checks
    // below turn away.
    const auto text = [&](const char *member) {
        const auto found = entry->find(member);
        return found != entry->end() && found->is_string()
                   ? QString::fromStdString(found->get<std::string>())
                   : QString();
    };
    const QString address = text("url");
    const QString digest = text("sha256");

    // Parsed leniently; Qt lower-cases the scheme and the host.
    const QUrl url(address, QUrl::TolerantMode);
    if (address.isEmpty() || !url.isValid())
        return std::nullopt;
    // port(443) gives 443 when the address states no port, so ":443" and no port both pass while
    // ":8443" does not.
    if (url.scheme() != QLatin1String("https") || url.host() != api::webHost()
        || url.port(443) != 443)
        return std::nullopt;
    // "?" or "#" alone still count as a query or a fragment.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;

    static const QRegularExpression digestPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    // Must come before the path pattern is built: the digest is pasted into that expression, and
    // 64 hex digits hold no special characters.
    if (!digestPattern.match(digest).hasMatch())
        return std::nullopt;
    // The pattern applies to the path as written, so compare the encoded form.
    const QRegularExpression pathPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("/media/%1\\.(mp4|mp3|ogg)").arg(digest)));
    if (!pathPattern.match(url.path(QUrl::FullyEncoded)).hasMatch())
        return std::nullopt;
    return url;
}

namespace {

MediaCatalog &processCatalog()
{
    static MediaCatalog shared;
    return shared;
}

} // namespace

void loadCatalog(const QString &assetRoot)
{
    try {
        processCatalog() =
            MediaCatalog::fromText(assets::read(assetRoot, QStringLiteral("media.json")));
    } catch (const assets::AssetError &error) {
        qCWarning(lcApp).noquote() << "no media catalogue:" << error.what();
        // A failed read throws before the assignment above, so entries from an earlier load would
        // otherwise stay.
        processCatalog() = MediaCatalog();
    }
}

const MediaCatalog &catalog()
{
    return processCatalog();
}

} // namespace media
