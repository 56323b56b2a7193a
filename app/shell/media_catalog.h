#pragma once

#include "service-client/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace media {

// The catalogue of media the game may fetch: media key to an entry {"url", "sha256"}, read from
// "media.json" under the asset root. Keys in use: "voice.<language>.<line id>" for voiced lines;
// portraits name "champion.<character id>.idle", which nothing fetches.
class MediaCatalog final
{
public:
    using Json = keld_client::Json;

    MediaCatalog() = default;
    // The catalogue of a media.json text: its "assets" object. Text that is not JSON, nests too
    // deeply, is not an object or has no "assets" object gives an empty catalogue, so that
    // nothing is ever fetched.
    static MediaCatalog fromText(const QByteArray &text);

    // The address to fetch for key, only when the entry passes every rule: an object whose
    // "url" parses as a URL with the scheme https, the game's web host (api::webHost), port
    // 443 (stated or implied), no user information, query or fragment, and whose "sha256" is
    // exactly 64 lower-case hexadecimal digits; the whole path must be "/media/" + that digest
    // + ".mp4", ".mp3" or ".ogg". The digest is only matched against the path; the bytes are
    // not hashed.
    std::optional<QUrl> source(const QString &key) const;

    bool empty() const { return m_assets.empty(); }
    std::size_t size() const { return m_assets.size(); }

private:
    Json m_assets = Json::object();
};

// The process-wide catalogue: loaded once at start-up, before the first view, from
// "media.json" under assetRoot (a missing or unreadable file is an empty catalogue, logged).
void loadCatalog(const QString &assetRoot);
const MediaCatalog &catalog();

} // namespace media
