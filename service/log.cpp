/*
 * Writes service messages to standard error, one level-tagged line per call, and turns a captured
 * exception into such a line.
 */
#include "service/log.h"

#include <cstdio>
#include <string>

namespace keld::log {
namespace {

void write(const char *level, std::string_view message)
{
    // A string_view need not end in a null character, so the length goes in as the precision,
    // which must be an int.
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

void failure(std::exception_ptr failure, std::string_view where)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &exception) {
        error(std::string(where) + ": " + exception.what());
    } catch (...) {
        error(std::string(where) + ": a failure of unknown type");
    }
}

} // namespace keld::log
