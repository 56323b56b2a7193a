// keld-service's request handling without sockets: a script of requests (see service_support.h)
// parsed and routed into a fresh service; every reply must be a well-formed envelope.

#include "fuzz/service_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::ServiceHarness harness;
    harness.script(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
