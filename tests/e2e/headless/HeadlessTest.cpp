/*
 * Runs the built gateway as a child process and checks it from outside over plain HTTP on port
 * 2001: serving and a clean stop on SIGTERM, the report when the port is taken, the report when a
 * display cannot be opened, and the answers inside and outside the base URL. Each serving test
 * waits for the "Server started" line before its first request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "support/GatewayProcess.h"
#include "support/PortBlocker.h"

using TestSupport::Exchange;
using TestSupport::TGatewayProcess;
using namespace std::chrono_literals;

TEST(Headless, ServesUntilSigtermAndStopsCleanly) {
    TGatewayProcess gateway;
    const std::string started = "Server started at http://localhost:2001/replicate/\n";
    ASSERT_NE(gateway.ReadUntil(started, 20s).find(started), std::string::npos);

    // A path outside the base URL gets a 404 with an empty body; header names are compared
    // lowercased, as HTTP leaves their case free.
    const std::string outside = Exchange("GET /elsewhere HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(outside.rfind("HTTP/1.1 404", 0), 0u) << outside;
    std::string lower = outside;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(lower.find("\r\ncontent-length: 0\r\n"), std::string::npos) << outside;
    EXPECT_EQ(outside.substr(outside.find("\r\n\r\n") + 4), "");

    // "/Replicate/" differs in case from the base path and is still not refused with 404.
    const std::string inside = Exchange("GET /Replicate/ HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(inside.rfind("HTTP/1.1 ", 0), 0u);
    EXPECT_EQ(inside.rfind("HTTP/1.1 404", 0), std::string::npos) << inside;

    // Requests under the base URL pass the request log, which lands in the working directory.
    const std::string status = inside.substr(9, 3);
    // regex_match covers the whole file, so the log must hold exactly this one line.
    const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[Error\]\[Value: GET /Replicate/ )" + status +
                          R"( - \d+\.\d\d ms\]\[Type: string\]\r\n)");
    EXPECT_TRUE(std::regex_match(gateway.File("Rest.log"), line)) << gateway.File("Rest.log");

    // Stop waits up to 20 s for running requests and 15 s for the receive thread.
    EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
    // "Server stopped" must follow the start line directly, with nothing printed between them.
    EXPECT_NE(gateway.ReadUntil("Server stopped\n", 1s).find(started + "Server stopped\n"), std::string::npos);
}

TEST(Headless, StartFailureIsReportedAndExitsNonZero) {
    // With port 2001 held here, the gateway must exit on its own with status 1 and never report a
    // start.
    const TPortBlocker blocker(2001);
    ASSERT_TRUE(blocker.Bound());

    TGatewayProcess gateway;
    EXPECT_EQ(gateway.StopWith(0, 20s), 1);
    EXPECT_EQ(gateway.ReadUntil("Server started", 100ms).find("Server started"), std::string::npos);
    EXPECT_EQ(gateway.Errors(),
              "quellmark-gateway: port 2001 is already in use; cannot listen at http://localhost:2001/replicate/\n");
}

// A display that cannot be opened (a stale DISPLAY over ssh, a display server not up yet)
// is reported in one line on standard error, and the gateway runs as without a display.
TEST(Headless, UnreachableDisplayIsReportedAndTheGatewayRunsHeadless) {
    std::string display;
    // Numbers start at 5000 plus the pid modulo 1000 (pid 4242 gives :5242) and skip any with an X
    // socket, so no server answers the chosen display.
    for (int number = 5000 + getpid() % 1000; display.empty(); ++number) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            display = ":" + std::to_string(number);
    }
    TGatewayProcess gateway(display);
    const std::string started = "Server started at http://localhost:2001/replicate/\n";
    ASSERT_NE(gateway.ReadUntil(started, 20s).find(started), std::string::npos) << gateway.Errors();
    EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
    const std::string errors = gateway.Errors();
    // Exactly one line on standard error, naming the display in quotes.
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

    // Deleting an entity is refused with 403 and an empty body.
    const std::string refused =
        Exchange("DELETE /replicate/TRX_DEP(1) HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0u) << refused;
    EXPECT_EQ(refused.substr(refused.find("\r\n\r\n") + 4), "");

    EXPECT_EQ(gateway.StopWith(SIGTERM, 40s), 0);
}
