// keld-service's realtime streams without sockets: a room of the two accounts is made first, then
// the script (see service_support.h) opens streams ("STREAM /api/keld/v1/stream?...") and sends
// requests; every frame pushed on a stream and every error frame must be a well-formed envelope.

#include "fuzz/service_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::ServiceHarness harness;
    harness.script("POST /api/keld/v1/sessions\nx-keld-version: 1\nauthorization: $A\n\n"
                   "{\"mode\":\"friend\"}");
    harness.script(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
