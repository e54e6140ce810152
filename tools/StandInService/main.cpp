// korvane-standin [port]: runs the stand-in integration service on
// 127.0.0.1 until interrupted. Port 0 (the default) lets the system pick
// one; the port in use is printed on the first line. Each request is then
// logged with its target and body.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include <pthread.h>

#include "StandInService.h"

int main(int argc, char** argv) {
    unsigned long port = 0;
    if (argc > 2) {
        std::cerr << "usage: korvane-standin [port]\n";
        return 2;
    }
    if (argc == 2) {
        char* end = nullptr;
        port = std::strtoul(argv[1], &end, 10);
        if (*argv[1] == '\0' || *end != '\0' || port > 65535) {
            std::cerr << "korvane-standin: not a port: " << argv[1] << "\n";
            return 2;
        }
    }

    // Blocked before the server's thread starts, so that only sigwait
    // below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        standin::StandInService service(static_cast<uint16_t>(port));
        service.onRequest([](const standin::RecordedRequest& request) {
            std::cout << request.method << ' ' << request.target << ' ' << request.body << std::endl;
        });
        std::cout << service.port() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::cerr << "korvane-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
