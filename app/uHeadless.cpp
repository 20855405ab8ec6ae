#include "uHeadless.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "Web.HttpSys.Session.h"
#include "uServerContainer.h"

namespace App {
namespace {

// Blocks SIGINT, SIGTERM and SIGHUP in this thread (and so in every thread started after
// it) and returns the set, so that the main thread can wait for them synchronously.
sigset_t BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

bool XDisplayAnswers(const char* name) {
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// A Wayland display is a socket in the runtime folder, or at the path the name gives.
bool WaylandDisplayAnswers(const char* name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && runtime == nullptr) return false;
    const std::string path = name[0] == '/' ? std::string(name) : std::string(runtime) + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answers = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) close(s);
    return answers;
}

}  // namespace

bool DisplayAnswers(std::ostream& errors) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x == nullptr && wayland == nullptr) return false;
    if ((x != nullptr && XDisplayAnswers(x)) || (wayland != nullptr && WaylandDisplayAnswers(wayland))) return true;
    const std::string names = x != nullptr && wayland != nullptr ? std::string("\"") + x + "\" or \"" + wayland + "\""
                                                                 : std::string("\"") + (x ? x : wayland) + "\"";
    errors << "quellmark-gateway: cannot open the display " << names << "; running without a window" << std::endl;
    return false;
}

int RunHeadless(TServerContainer& container) {
    const sigset_t stopSignals = BlockStopSignals();
    auto& dispatcher = container.WebHttpSysDispatcher();
    try {
        container.ApplyRunTimeSettings();
        dispatcher.Start();
    } catch (const Web::EHttpSysPortInUse&) {
        std::cerr << "quellmark-gateway: port " << BaseUrlPort(container.Settings().BaseUrl)
                  << " is already in use; cannot listen at " << container.Settings().BaseUrl << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::cout << container.StatusLine(dispatcher.Active()) << std::endl;

    // SIGHUP is what log rotation sends once it has moved the log: the log file follows its
    // name at every line, so the next line opens a new file, and serving goes on.
    int signal = 0;
    do {
        sigwait(&stopSignals, &signal);
    } while (signal == SIGHUP);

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
