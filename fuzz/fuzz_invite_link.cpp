// Invitation links as the game reads them from its command line and from later launches: the
// text made a QUrl, then the invitation code taken from it, for the game's web host and for a
// host the input names. A code given out is six symbols of the invitation alphabet that the
// typed-code rule keeps as it is, from an https link on that host whose path begins with "/play"
// or from a "vornostle://join" link, and it is the link's "invite" value upper-cased.
//   input: [host length] host, then the link text (UTF-8)

#include "fuzz/client_support.h"

#include "app/core/origin.h"
#include "app/shell/links.h"
#include "service-client/client.h"
#include "service-client/errors.h"

#include <QUrlQuery>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

namespace {

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "vorn-fuzz: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

void check(const QUrl &url, const QString &host, const std::optional<QString> &code)
{
    if (!code)
        return;
    const bool web = url.scheme() == QLatin1String("https") && !host.isEmpty()
                     && url.host().compare(host, Qt::CaseInsensitive) == 0
                     && url.path().startsWith(QLatin1String("/play"));
    const bool app =
        url.scheme() == QLatin1String("vornostle") && url.host() == QLatin1String("join");
    if (!web && !app)
        fail("code from a link of another kind", url.toString());
    const QString invite =
        QUrlQuery(url).queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded);
    if (invite.toUpper() != *code)
        fail("code other than the link's invite value", *code);
    static const QString alphabet = QStringLiteral("ACDEFHJKMNPRTUVWXY34679");
    bool good = code->size() == 6;
    for (const QChar symbol : *code)
        good = good && alphabet.contains(symbol);
    if (!good)
        fail("code outside the alphabet", *code);
    try {
        if (keld_client::normalizeCode(*code) != *code)
            fail("code the typed-code rule changes", *code);
    } catch (const keld_client::FormatError &) {
        fail("code the typed-code rule refuses", *code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::Input input{data, size};
    const std::size_t hostLength = std::min<std::size_t>(input.takeByte() % 32, input.size);
    const QString host =
        QString::fromUtf8(reinterpret_cast<const char *>(input.data), qsizetype(hostLength));
    input.data += hostLength;
    input.size -= hostLength;
    const QUrl url(QString::fromUtf8(input.restBytes()));
    try {
        check(url, host, presentation::inviteFromUri(url, host));
        check(url, api::webHost(), presentation::inviteFromUri(url));
    } catch (...) {
        vorn_fuzz::expectClientError(std::current_exception());
        std::abort(); // a link without a code gives none, never an exception
    }
    return 0;
}
