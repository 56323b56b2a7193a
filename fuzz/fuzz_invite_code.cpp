// Invitation and pairing codes as a person types them: normalised, or refused with FormatError
// "invalid_code". A normalised code is six symbols of the code alphabet and normalises to itself.
//   input: the typed text (UTF-8)

#include "fuzz/client_support.h"

#include "service-client/client.h"
#include "service-client/errors.h"

#include <cstdio>
#include <cstdlib>

using namespace keld_client;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const vorn_fuzz::Input input{data, size};
    const QString text = QString::fromUtf8(input.restBytes());
    QString code;
    try {
        code = normalizeCode(text);
    } catch (const FormatError &error) {
        if (error.message != QLatin1String("invalid_code"))
            std::abort();
        return 0;
    } catch (...) {
        vorn_fuzz::expectClientError(std::current_exception());
        std::abort(); // refusals are FormatError only
    }
    static const QString alphabet = QStringLiteral("ACDEFHJKMNPRTUVWXY34679");
    bool good = code.size() == 6;
    for (const QChar symbol : code)
        good = good && alphabet.contains(symbol);
    if (!good || normalizeCode(code) != code) {
        std::fprintf(stderr, "normalised code breaks the rule: %s\n", qPrintable(code));
        std::abort();
    }
    return 0;
}
