#include "uHeadless.h"

#include <pthread.h>
#include <csignal>
#include <exception>
#include <iostream>

#include "uServerContainer.h"

namespace App {
namespace {

// Blocks SIGINT and SIGTERM in this thread (and so in every thread started after it) and
// returns the set, so that the main thread can wait for them synchronously.
sigset_t BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

}  // namespace

int RunHeadless(TServerContainer& container) {
    const sigset_t stopSignals = BlockStopSignals();
    auto& dispatcher = container.WebHttpSysDispatcher();
    try {
        container.ApplyRunTimeSettings();
        dispatcher.Start();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::cout << container.StatusLine(dispatcher.Active()) << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);

    try {
        dispatcher.Stop();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::cout << container.StatusLine(dispatcher.Active()) << std::endl;
    return 0;
}

}  // namespace App
