// The program as an operator starts it: options, settings from the environment, and a
// running gateway on a base URL and log file of the operator's choosing that keeps serving
// through log rotation's SIGHUP.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/GatewayProcess.h"

using TestSupport::Exchange;
using TestSupport::TGatewayProcess;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const std::string& name) {
    return fs::temp_directory_path() / ("qm-e2e-" + name + "-" + std::to_string(getpid()));
}

// A loopback port nothing listens on at the moment.
unsigned short FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// Runs that end at once: what they print, on which stream, and the exit code. No display
// that answers is set, and nothing listens: a run that started serving would not end.
TEST(Operator, OptionsAndSettingsThatEndTheRunAtOnce) {
    struct Case {
        std::vector<std::string> Arguments;
        std::vector<std::string> Environment;
        int ExitCode;
        std::string Output;  // a regular expression for the whole standard output
        std::string Errors;  // the whole standard error
    };
    const std::vector<Case> cases = {
        {{"--help"},
         {},
         0,
         R"(Usage: quellmark-gateway \[--headless\] \[--help\] \[--version\]\n[\s\S]*QUELLMARK_BASE_URL\n[\s\S]*)",
         ""},
        {{"--version"}, {}, 0, R"(quellmark-gateway \d+\.\d+\.\d+( \(commit [0-9a-f]{12}\))?\n)", ""},
        {{"--headless", "--help"}, {"QUELLMARK_BASE_URL=nonsense"}, 0, R"(Usage: [\s\S]*)", ""},
        {{"--bogus"}, {}, 2, "", "quellmark-gateway: unknown option \"--bogus\" (see --help)\n"},
        {{"start"}, {}, 2, "", "quellmark-gateway: unexpected argument \"start\" (see --help)\n"},
        {{},
         {"QUELLMARK_BASE_URL=http://localhost:70000/replicate/"},
         2,
         "",
         "quellmark-gateway: QUELLMARK_BASE_URL=\"http://localhost:70000/replicate/\": the URL must name a host and a "
         "port from 1 to 65535\n"},
        {{"--headless"},
         {"QUELLMARK_LOG_STDERR=true"},
         2,
         "",
         "quellmark-gateway: QUELLMARK_LOG_STDERR=\"true\": must be 0 (off) or 1 (on)\n"},
        {{},
         {"QUELLMARK_AUTH_USER=operator"},
         2,
         "",
         "quellmark-gateway: QUELLMARK_AUTH_USER and QUELLMARK_AUTH_PASSWORD must be set together\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Errors.empty() ? c.Arguments.front() : c.Errors);
        const fs::path folder = ScratchFolder("options");
        {
            TGatewayProcess gateway(folder, c.Environment, {}, c.Arguments);
            EXPECT_EQ(gateway.StopWith(0, 20s), c.ExitCode);
            const std::string output = gateway.ReadUntil("\x01", 200ms);
            EXPECT_TRUE(std::regex_match(output, std::regex(c.Output))) << output;
            EXPECT_EQ(gateway.Errors(), c.Errors);
            EXPECT_FALSE(fs::exists(folder / "Rest.log"));
        }
        fs::remove_all(folder);
    }
}

// --headless does not even try the display that is set.
TEST(Operator, HeadlessOptionLeavesTheDisplayAlone) {
    const fs::path folder = ScratchFolder("headless");
    {
        const std::string baseUrl = "http://localhost:" + std::to_string(FreePort()) + "/replicate/";
        TGatewayProcess gateway(folder, {"QUELLMARK_BASE_URL=" + baseUrl}, ":5999", {"--headless"});
        const std::string started = "Server started at " + baseUrl + "\n";
        ASSERT_NE(gateway.ReadUntil(started, 20s).find(started), std::string::npos) << gateway.Errors();
        EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
        EXPECT_EQ(gateway.Errors(), "");
    }
    fs::remove_all(folder);
}

// Installed data that is not where the program looks is said at start, naming the folder,
// instead of a page that answers 404 in silence; the gateway serves on.
TEST(Operator, AMissingShareFolderIsSaidAtStart) {
    const fs::path folder = ScratchFolder("noshare");
    const std::string baseUrl = "http://localhost:" + std::to_string(FreePort()) + "/replicate/";
    {
        TGatewayProcess gateway(
            folder, {"QUELLMARK_BASE_URL=" + baseUrl, "QUELLMARK_SHARE_DIR=" + (folder / "nowhere").string()});
        ASSERT_NE(gateway.ReadUntil("Server started", 20s).find("Server started at " + baseUrl), std::string::npos)
            << gateway.Errors();
        EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
        const std::string errors = gateway.Errors();
        EXPECT_EQ(errors.rfind("quellmark-gateway: the API page's files are not in " +
                                   (folder / "nowhere/swagger-ui").string() +
                                   " (is the gateway installed? QUELLMARK_SHARE_DIR names the folder)\n",
                               0),
                  0u)
            << errors;
    }
    fs::remove_all(folder);
}

// The base URL and the log file come from the environment; SIGHUP after the log was moved
// leaves the gateway serving, and its next line starts a new file under the name.
// QUELLMARK_LOG_STDERR=0 keeps the lines off standard error.
TEST(Operator, ServesAtTheConfiguredUrlAndLogsWhereToldThroughRotation) {
    const fs::path folder = ScratchFolder("rotation");
    fs::create_directories(folder / "logs");
    const unsigned short port = FreePort();
    const std::string baseUrl = "http://localhost:" + std::to_string(port) + "/gateway/";
    {
        TGatewayProcess gateway(folder, {"QUELLMARK_BASE_URL=" + baseUrl, "QUELLMARK_LOG_FILE=logs/requests.log",
                                         "QUELLMARK_LOG_STDERR=0"});
        ASSERT_NE(gateway.ReadUntil("Server started at " + baseUrl + "\n", 20s).find(baseUrl), std::string::npos)
            << gateway.Errors();
        const auto get = [&](const std::string& path) {
            return Exchange("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", port);
        };
        EXPECT_EQ(get("/gateway/").rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_EQ(get("/replicate/").rfind("HTTP/1.1 404", 0), 0u) << "the designed URL is not served";
        const std::string first = gateway.File("logs/requests.log");
        EXPECT_NE(first.find("[Value: GET /gateway/ 200 - "), std::string::npos) << first;
        EXPECT_FALSE(fs::exists(folder / "Rest.log"));

        fs::rename(folder / "logs/requests.log", folder / "logs/requests.log.1");
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(kill(gateway.Pid(), SIGHUP), 0);
            EXPECT_EQ(get("/gateway/?after=" + std::to_string(round)).rfind("HTTP/1.1 200", 0), 0u);
        }
        EXPECT_EQ(gateway.File("logs/requests.log.1"), first);
        const std::string second = gateway.File("logs/requests.log");
        EXPECT_NE(second.find("[Value: GET /gateway/?after=0 200 - "), std::string::npos) << second;
        EXPECT_NE(second.find("[Value: GET /gateway/?after=1 200 - "), std::string::npos) << second;
        EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
        EXPECT_EQ(gateway.Errors(), "");
    }
    fs::remove_all(folder);
}

}  // namespace
