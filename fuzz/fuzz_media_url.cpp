// The media catalogue's address rule: a catalogue text (or one entry built from a url and a
// sha256 text) read as the game reads media.json, then every key asked for its address. An
// address given out must be exactly https://<web host>[:443]/media/<sha256>.<mp4|mp3|ogg> with
// the entry's own sha256 of 64 lower-case hexadecimal digits: nothing else may pass.
//   input: [mode] then, for an even mode, url \0 sha256 (one entry under the key "k"); for an
//   odd mode, the whole catalogue text

#include "fuzz/client_support.h"

#include "app/core/origin.h"
#include "app/shell/media_catalog.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

namespace {

using Json = keld_client::Json;

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "vorn-fuzz: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

bool isDigest(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The one shape an accepted address may have, checked on its written form, not through QUrl.
void checkAccepted(const QUrl &url, const Json &entry)
{
    const auto digestMember = entry.find("sha256");
    if (digestMember == entry.end() || !digestMember->is_string())
        fail("address without a sha256 text", url.toString());
    const QString digest = QString::fromStdString(digestMember->get<std::string>());
    if (!isDigest(digest))
        fail("address with a malformed digest", digest);
    const QString written = url.toString(QUrl::FullyEncoded);
    const QString host = api::webHost();
    bool good = false;
    for (const char *port : {"", ":443"})
        for (const char *extension : {".mp4", ".mp3", ".ogg"})
            good = good
                   || written
                          == QStringLiteral("https://") + host + QLatin1String(port)
                                 + QStringLiteral("/media/") + digest + QLatin1String(extension);
    if (!good)
        fail("address outside the rule", written);
}

void askEveryKey(const media::MediaCatalog &catalog, const Json &assets)
{
    std::size_t asked = 0;
    for (auto entry = assets.begin(); entry != assets.end() && asked < 64; ++entry, ++asked) {
        const auto source = catalog.source(QString::fromStdString(entry.key()));
        if (source) {
            if (!entry->is_object())
                fail("address from an entry that is not an object", source->toString());
            checkAccepted(*source, *entry);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::Input input{data, size};
    const std::uint8_t mode = input.takeByte();
    try {
        if (mode % 2 == 0) {
            const std::string_view rest = input.rest();
            const std::size_t split = rest.find('\0');
            const std::string url(rest.substr(0, split));
            const std::string digest(split == std::string_view::npos ? std::string_view()
                                                                     : rest.substr(split + 1));
            // Both texts as the JSON writer would store them (invalid UTF-8 replaced).
            const Json entry{
                {"url", QString::fromUtf8(url.data(), qsizetype(url.size())).toStdString()},
                {"sha256",
                 QString::fromUtf8(digest.data(), qsizetype(digest.size())).toStdString()}};
            const Json document{{"assets", {{"k", entry}}}};
            const auto catalog =
                media::MediaCatalog::fromText(QByteArray::fromStdString(document.dump()));
            if (catalog.size() != 1)
                fail("one entry read as another count", QString::number(catalog.size()));
            askEveryKey(catalog, document["assets"]);
        } else {
            const QByteArray text = input.restBytes();
            const auto catalog = media::MediaCatalog::fromText(text);
            if (catalog.empty())
                return 0;
            // The catalogue read it, so the same text parses here too.
            const Json document = keld_client::parseJson(text);
            askEveryKey(catalog, document.at("assets"));
        }
    } catch (...) {
        vorn_fuzz::expectClientError(std::current_exception());
        std::abort(); // the catalogue refuses by giving no address, never by throwing
    }
    return 0;
}
