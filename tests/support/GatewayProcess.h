#pragma once

// The built gateway run as a separate process, as an operator runs it, and plain exchanges
// with it on port 2001.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TextFiles.h"

extern char** environ;

namespace TestSupport {

using namespace std::chrono_literals;

// The gateway as a child process with no display, in a directory of its own, its standard
// output read through a pipe.
class TGatewayProcess {
public:
    // With `display`, DISPLAY is set to it; standard error goes to a file read by Errors().
    // The directory is made for the process and removed with it.
    explicit TGatewayProcess(const std::string& display = {})
        : TGatewayProcess(std::filesystem::temp_directory_path() / ("qm-e2e-" + std::to_string(getpid())), {},
                          display) {
        FOwnsDirectory = true;
    }

    // Runs in `directory`, which outlives the process, with `environment` ("NAME=value")
    // added to the test's own.
    TGatewayProcess(std::filesystem::path directory, const std::vector<std::string>& environment,
                    const std::string& display = {})
        : FDirectory(std::move(directory)) {
        std::filesystem::create_directories(FDirectory);
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        FOutput = pipeFds[0];

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, ErrorsPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, FDirectory.c_str());
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) env.push_back(*e);
        }
        const std::string displayEntry = "DISPLAY=" + display;
        if (!display.empty()) env.push_back(const_cast<char*>(displayEntry.c_str()));
        for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(QM_GATEWAY), nullptr};
        EXPECT_EQ(posix_spawn(&FPid, QM_GATEWAY, &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
    }

    ~TGatewayProcess() {
        Kill();
        close(FOutput);
        if (FOwnsDirectory) std::filesystem::remove_all(FDirectory);
    }
    TGatewayProcess(const TGatewayProcess&) = delete;
    TGatewayProcess& operator=(const TGatewayProcess&) = delete;

    // Ends the process at once, as a crash or a power cut would, and reaps it.
    void Kill() {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    // Reads standard output until it holds `text` or `limit` passes; returns all read so far.
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (FRead.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{FOutput, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t n = read(FOutput, buffer, sizeof buffer);
            if (n <= 0) break;
            FRead.append(buffer, static_cast<size_t>(n));
        }
        return FRead;
    }

    // Sends `signal` and waits up to `limit` for the exit; returns the exit status or -1.
    int StopWith(int signal, std::chrono::milliseconds limit) {
        kill(FPid, signal);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    pid_t Pid() const { return FPid; }

    // A file the gateway wrote in its working directory, empty when there is none.
    std::string File(const std::string& name) const { return ReadAll(FDirectory / name); }
    std::string Errors() const { return File(ErrorsPath().filename()); }

private:
    std::filesystem::path ErrorsPath() const { return FDirectory / "stderr.txt"; }

    std::filesystem::path FDirectory;
    pid_t FPid = -1;
    int FOutput = -1;
    std::string FRead;
    bool FOwnsDirectory = false;
};

// One HTTP/1.1 exchange with the gateway on loopback; returns the whole response.
inline std::string Exchange(const std::string& request) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2001);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(s, request.data(), request.size(), 0);
        char buffer[4096];
        ssize_t n;
        while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) response.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    return response;
}

}  // namespace TestSupport
