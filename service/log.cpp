#include "service/log.h"

#include <cstdio>

namespace keld::log {
namespace {

void write(const char *level, std::string_view message)
{
    std::fprintf(stderr, "keld-service %s: %.*s\n", level, static_cast<int>(message.size()),
                 message.data());
}

} // namespace

void info(std::string_view message)
{
    write("info", message);
}
void warning(std::string_view message)
{
    write("warning", message);
}
void error(std::string_view message)
{
    write("error", message);
}

} // namespace keld::log
