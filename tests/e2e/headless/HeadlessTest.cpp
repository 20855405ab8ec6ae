#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/PortBlocker.h"
#include "support/TextFiles.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The gateway as a child process with no display, in a directory of its own, its standard
// output read through a pipe.
class TGatewayProcess {
public:
    // With `display`, DISPLAY is set to it; standard error goes to a file read by Errors().
    explicit TGatewayProcess(const std::string& display = {})
        : FDirectory(std::filesystem::temp_directory_path() / ("qm-e2e-" + std::to_string(getpid()))) {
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
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(QM_GATEWAY), nullptr};
        EXPECT_EQ(posix_spawn(&FPid, QM_GATEWAY, &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
    }

    ~TGatewayProcess() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        close(FOutput);
        std::filesystem::remove_all(FDirectory);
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

    // A file the gateway wrote in its working directory, empty when there is none.
    std::string File(const std::string& name) const { return TestSupport::ReadAll(FDirectory / name); }
    std::string Errors() const { return File(ErrorsPath().filename()); }

private:
    std::filesystem::path ErrorsPath() const { return FDirectory / "stderr.txt"; }

    std::filesystem::path FDirectory;
    pid_t FPid = -1;
    int FOutput = -1;
    std::string FRead;
};

// One HTTP/1.1 exchange with the gateway on loopback; returns the whole response.
std::string Exchange(const std::string& request) {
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

}  // namespace

TEST(Headless, ServesUntilSigtermAndStopsCleanly) {
    TGatewayProcess gateway;
    const std::string started = "Server started at http://localhost:2001/replicate/\n";
    ASSERT_NE(gateway.ReadUntil(started, 20s).find(started), std::string::npos);

    const std::string outside = Exchange("GET /elsewhere HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(outside.rfind("HTTP/1.1 404", 0), 0u) << outside;
    std::string lower = outside;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(lower.find("\r\ncontent-length: 0\r\n"), std::string::npos) << outside;
    EXPECT_EQ(outside.substr(outside.find("\r\n\r\n") + 4), "");

    const std::string inside = Exchange("GET /Replicate/ HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(inside.rfind("HTTP/1.1 ", 0), 0u);
    EXPECT_EQ(inside.rfind("HTTP/1.1 404", 0), std::string::npos) << inside;

    // Requests under the base URL pass the request log, which lands in the working directory.
    const std::string status = inside.substr(9, 3);
    const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[Error\]\[Value: GET /Replicate/ )" + status +
                          R"( - \d+\.\d\d ms\]\[Type: string\]\r\n)");
    EXPECT_TRUE(std::regex_match(gateway.File("Rest.log"), line)) << gateway.File("Rest.log");

    // Stop waits up to 20 s for running requests and 15 s for the receive thread.
    EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
    EXPECT_NE(gateway.ReadUntil("Server stopped\n", 1s).find(started + "Server stopped\n"), std::string::npos);
}

TEST(Headless, StartFailureIsReportedAndExitsNonZero) {
    const TPortBlocker blocker(2001);
    ASSERT_TRUE(blocker.Bound());

    TGatewayProcess gateway;
    EXPECT_GT(gateway.StopWith(0, 20s), 0);
    EXPECT_EQ(gateway.ReadUntil("Server started", 100ms).find("Server started"), std::string::npos);
}

// A display that cannot be opened (a stale DISPLAY over ssh, a display server not up yet)
// is reported in one line on standard error, and the gateway runs as without a display.
TEST(Headless, UnreachableDisplayIsReportedAndTheGatewayRunsHeadless) {
    std::string display;
    for (int number = 5000 + getpid() % 1000; display.empty(); ++number) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            display = ":" + std::to_string(number);
    }
    TGatewayProcess gateway(display);
    const std::string started = "Server started at http://localhost:2001/replicate/\n";
    ASSERT_NE(gateway.ReadUntil(started, 20s).find(started), std::string::npos) << gateway.Errors();
    EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
    const std::string errors = gateway.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("\"" + display + "\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("without a window"), std::string::npos) << errors;
}

TEST(Headless, AnswersTheServiceDocumentAndRefusesTheEntitySet) {
    TGatewayProcess gateway;
    const std::string started = "Server started at http://localhost:2001/replicate/\n";
    ASSERT_NE(gateway.ReadUntil(started, 20s).find(started), std::string::npos);

    const std::string document = Exchange("GET /replicate/ HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(document.rfind("HTTP/1.1 200", 0), 0u) << document;
    EXPECT_NE(document.find("\r\nrest-version: 2\r\n"), std::string::npos) << document;
    EXPECT_NE(document.find("\"name\": \"TRX_DEP\""), std::string::npos) << document;

    const std::string refused =
        Exchange("DELETE /replicate/TRX_DEP(1) HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0u) << refused;
    EXPECT_EQ(refused.substr(refused.find("\r\n\r\n") + 4), "");

    EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
}
