/*
 * Turns the command line into options, builds the service and the server on one io_context, and
 * runs that context on the main thread until a signal stops it.
 */
#include "service/log.h"
#include "service/server.h"
#include "service/service.h"

#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    const keld::ParsedArguments arguments = keld::parseArguments(argc, argv);
    // No options means exit now: 2 with the message on stderr after a failed parse, otherwise 0
    // with it on stdout.
    if (!arguments.options) {
        std::fputs(arguments.message.c_str(), arguments.failed ? stderr : stdout);
        return arguments.failed ? 2 : 0;
    }
    try {
        // One thread runs everything: tell Asio so it can skip its internal locking.
        net::io_context io(1);
        keld::Service service(io, *arguments.options);
        keld::Server server(io, service);
        const auto endpoint = server.listen();
        server.start();

        net::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const boost::system::error_code &, int) {
            server.stop();
            io.stop();
        });

        std::printf("keld-service listening on http://%s:%u\n",
                    endpoint.address().to_string().c_str(), unsigned(endpoint.port()));
        // run() blocks, so a buffered line would not reach a pipe until exit.
        std::fflush(stdout);
        io.run();
    } catch (const std::exception &error) {
        keld::log::error(error.what());
        return 1;
    }
    return 0;
}
