// The snapshot: a room state as the service sends it, read from JSON text, copied, written out
// again and offered to a session that has the room selected.
//   input: JSON text of the snapshot object

#include "fuzz/client_support.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/session.h"

using namespace keld_client;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const vorn_fuzz::Input input{data, size};
    auto client = KeldClient::create(QUrl(QStringLiteral("http://127.0.0.1:9/")),
                                     std::make_unique<vorn_fuzz::CannedHttpClient>(503, ""));
    auto session = std::make_shared<KeldSession>(client);
    try {
        Json json = parseJson(input.rest());
        const KeldSnapshot copied = KeldSnapshot::fromJson(json);
        const KeldSnapshot snapshot = KeldSnapshot::fromJson(std::move(json));
        if (copied.stateJson() != snapshot.stateJson())
            std::abort();
        (void)snapshot.state();
        session->select(snapshot.sessionId());
        session->accept(snapshot);
        session->accept(copied); // the same revision again: kept, not an error
    } catch (...) {
        vorn_fuzz::expectClientError(std::current_exception());
    }
    session->dispose();
    client->close();
    return 0;
}
