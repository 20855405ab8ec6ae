#include "uHeadless.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "Web.HttpSys.Session.h"
#include "uAdminServer.h"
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

// What the headless process waits for: a stop signal, or the end of the listener's receive
// loop by an exception (told from the loop's thread), whichever comes first. SIGHUP is what
// log rotation sends once it has moved the log: the log file follows its name at every line,
// so the next line opens a new file, and serving goes on.
class TStopWait {
public:
    explicit TStopWait(const sigset_t& signals)
        : FSignals(signalfd(-1, &signals, SFD_CLOEXEC)), FFailed(eventfd(0, EFD_CLOEXEC)) {}
    ~TStopWait() {
        close(FSignals);
        close(FFailed);
    }
    TStopWait(const TStopWait&) = delete;
    TStopWait& operator=(const TStopWait&) = delete;

    void Fail(const std::string& reason) {
        {
            const std::lock_guard lock(FLock);
            FReason = reason;
        }
        eventfd_write(FFailed, 1);
    }
    // Blocks until either comes; the failure's reason, empty for a signal.
    std::string Wait() {
        for (;;) {
            pollfd fds[] = {{FSignals, POLLIN, 0}, {FFailed, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return std::string("cannot wait for a stop signal: ") + std::strerror(errno);
            }
            if (fds[1].revents & POLLIN) {
                const std::lock_guard lock(FLock);
                return FReason;
            }
            signalfd_siginfo signal{};
            if (read(FSignals, &signal, sizeof signal) == sizeof signal && signal.ssi_signo == SIGHUP) continue;
            return std::string();
        }
    }

private:
    const int FSignals;
    const int FFailed;
    std::mutex FLock;
    std::string FReason;
};

// Ends the process at once: requests that were cut off still run on workers, and the
// components they use would wait for them on the way out.
[[noreturn]] void ExitCut(int cut) {
    std::cerr << "quellmark-gateway: " << cut << (cut == 1 ? " request was" : " requests were")
              << " still running at the end of the stop and cut off; exiting with status 1" << std::endl;
    std::cout.flush();
    std::_Exit(1);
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
    TStopWait stopWait(stopSignals);
    dispatcher.SetOnFailure([&stopWait](const std::string& reason) { stopWait.Fail(reason); });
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
    // Up before the status line, which tells whoever waits for it that everything serves.
    std::unique_ptr<TAdminServer> admin;
    if (!container.Settings().AdminUrl.empty()) {
        try {
            admin = std::make_unique<TAdminServer>(container);
            admin->Start();
        } catch (const std::exception& e) {
            // A load balancer would take a gateway without its health checks for dead: say
            // so and end, as for the REST port.
            std::cerr << "quellmark-gateway: cannot start the admin listener at " << container.Settings().AdminUrl
                      << " (QUELLMARK_ADMIN_URL): " << e.what() << std::endl;
            dispatcher.Stop();
            return 1;
        }
    }

    std::cout << container.StatusLine(dispatcher.Active()) << std::endl;

    // A receive loop that died leaves nothing serving: the process ends non-zero so that a
    // supervisor starts it again.
    const std::string failure = stopWait.Wait();
    int status = failure.empty() ? 0 : 1;
    if (admin) admin->Stop();
    try {
        dispatcher.Stop();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        status = 1;
    }
    dispatcher.SetOnFailure(nullptr);
    std::cout << container.StatusLine(dispatcher.Active()) << std::endl;
    if (const int cut = dispatcher.CutRequests(); cut > 0) ExitCut(cut);
    if (!failure.empty()) std::cerr << "quellmark-gateway: stopped because the server failed: " << failure << std::endl;
    return status;
}

}  // namespace App
