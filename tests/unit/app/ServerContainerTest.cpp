// The container's composition of the request log: the two middleware components of RestApi
// and the log output its creation installs; the API description and its page as the
// composed container serves them on port 2001.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Base.Logging.h"
#include "support/Golden.h"
#include "support/RawHttpClient.h"
#include "support/TextFiles.h"
#include "uServerContainer.h"

namespace fs = std::filesystem;

namespace {

// Pins the RestApi middleware chain: exactly two entries, compression first and logging second,
// with the compression threshold at 1024 and both the request and exception lines logged at Error
// level.
TEST(ServerContainer, RestApiCompressesFirstThenLogsAtErrorLevel) {
    App::TServerContainer container;
    Web::TWebMiddlewareList& middleware = container.RestApi().MiddlewareList();
    ASSERT_EQ(middleware.Count(), 2);
    // Comparing addresses rather than names shows that the list holds the container's own
    // compression component, not a second instance.
    EXPECT_EQ(&middleware.Items(0), &container.RestApiCompress());
    EXPECT_EQ(middleware.Items(0).DisplayName(), "Compress");
    EXPECT_EQ(middleware.Items(1).DisplayName(), "Logging");
    EXPECT_EQ(container.RestApiCompress().Threshold(), 1024);
    const Web::TWebLoggingMiddleware& logging = container.RestApiLoggingError();
    EXPECT_EQ(logging.FormatString(), ":method :url :statuscode - :responsetime ms");
    // The indexed placeholders reorder the arguments: the Format test shows this pattern with {"it
    // broke", "EFailure", "GET / 500"} giving "(EFailure) it broke - GET / 500".
    EXPECT_EQ(logging.ExceptionFormatString(), "(%1:s) %0:s - %2:s");
    EXPECT_EQ(logging.LogLevel(), Base::TLogLevel::Error);
    EXPECT_EQ(logging.ExceptionLogLevel(), Base::TLogLevel::Error);
    EXPECT_TRUE(logging.LogExceptions());
}

// Creating the container makes log output go to Rest.log, resolved against the current directory,
// and destroying it stops that output. The test therefore runs in a fresh temporary directory
// whose name carries the process id, so runs in parallel processes do not share a file.
TEST(ServerContainer, CreationSendsTheLogToRestLogInTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    const fs::path directory = fs::temp_directory_path() / ("qm-container-" + std::to_string(getpid()));
    fs::create_directories(directory);
    fs::current_path(directory);
    // The logger is taken from the global manager before any container exists. The test relies on
    // such an early logger reaching the file once the container installs its output, which is the
    // behaviour the LogManager test shows for a newly set factory.
    const auto logger = Base::TLogManager::Instance().GetLogger("Unit.TProbe");
    {
        App::TServerContainer container;
        logger->Error(std::string("probe"));
    }
    logger->Error(std::string("after the container"));
    // The file is read before the directory is removed. The working directory is restored first,
    // so later tests do not run inside a deleted folder.
    const std::string log = TestSupport::ReadAll(directory / "Rest.log");
    fs::current_path(before);
    fs::remove_all(directory);
    // Only the tail of the line is matched: the level, value and type fields and the CRLF ending.
    // Anything before the level may vary.
    EXPECT_NE(log.find("][Error][Value: probe][Type: string]\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("after the container"), std::string::npos) << "the container takes its log file with it";
}

}  // namespace

// The dispatcher serves two servers in a fixed order: RestApi first, then the file server for the
// API page. The file server is tied to RestApi. Its folder must hold swagger-ui-bundle.js, and on
// failure the message prints that folder and names scripts/setup.
TEST(ServerContainer, ApiPageFilesAreServedBesideRestApiFromTheInstalledPackage) {
    App::TServerContainer container;
    const Web::TWebHttpSysDispatcher& dispatcher = container.WebHttpSysDispatcher();
    ASSERT_EQ(dispatcher.GetServerCount(), 2);
    EXPECT_EQ(&dispatcher.GetServer(0), &container.RestApi());
    EXPECT_EQ(&dispatcher.GetServer(1), &container.RestSwaggerUIFiles());
    EXPECT_EQ(container.RestSwaggerUIFiles().RestServer(), &container.RestApi());
    EXPECT_TRUE(fs::is_regular_file(fs::path(container.RestSwaggerUIFiles().Folder()) / "swagger-ui-bundle.js"))
        << container.RestSwaggerUIFiles().Folder() << ": run scripts/setup";
}

// Both answers come from the description services, invoked like any service operation:
// their parameters bound from the query, their stream and content type sent as they set them.
TEST(ServerContainer, ServesTheApiDescriptionAndItsPageThroughTheServiceOperations) {
    App::TServerContainer container;
    // The requests below use port 2001 and the /replicate/ path, which form the default base URL
    // pinned by the Settings test. For that reason the run-time settings are applied before the
    // dispatcher starts.
    container.ApplyRunTimeSettings();
    container.WebHttpSysDispatcher().Start();
    // Each call opens a new raw connection and sends one HTTP/1.1 GET with a Host header. A
    // missing answer is thrown as an error, so a dead listener fails the test loudly instead of
    // yielding an empty response.
    const auto get = [](const std::string& path) {
        TestSupport::RawHttpClient client(2001);
        client.Send("GET /replicate/" + path + " HTTP/1.1\r\nHost: localhost:2001\r\n\r\n");
        const auto response = client.Read();
        if (!response) throw std::runtime_error("no answer to " + path);
        return *response;
    };
    struct Case {
        const char* Path;
        const char* Golden;
    };
    // The four query variants cover the full document, entities excluded, operations excluded with
    // entities explicitly kept, and the jwt auth mode. Each variant is compared against its own
    // golden file.
    for (const Case& c :
         {Case{"openapi/swagger.json", "swagger.json"},
          Case{"openapi/swagger.json?ExcludeEntities=true", "swagger_exclude_entities.json"},
          Case{"openapi/swagger.json?ExcludeOperations=true&ExcludeEntities=false", "swagger_exclude_operations.json"},
          Case{"openapi/swagger.json?authmode=jwt", "swagger_jwt.json"}}) {
        SCOPED_TRACE(c.Path);
        const TestSupport::RawResponse document = get(c.Path);
        EXPECT_EQ(document.Status(), 200) << document.body;
        // The literal ends in CRLF, so any content-type carrying extra parameters after
        // application/json fails this check.
        EXPECT_TRUE(document.Has("content-type: application/json\r\n")) << document.headers;
        EXPECT_TRUE(TestSupport::MatchesGoldenFile(document.body, "tests/unit/openapi/golden", c.Golden));
    }

    const TestSupport::RawResponse page = get("swaggerui?authmode=jwt");
    EXPECT_EQ(page.Status(), 200) << page.body;
    EXPECT_TRUE(page.Has("content-type: text/html\r\n")) << page.headers;
    EXPECT_EQ(page.body.rfind("<!DOCTYPE html>", 0), 0u) << page.body;
    // The page points back at the description by its absolute URL and passes the same authmode
    // query on to it.
    EXPECT_NE(page.body.find("url: \"http://localhost:2001/replicate/openapi/swagger.json?authmode=jwt\","),
              std::string::npos)
        << page.body;
    // Each answer draws a nonce of its own, which its policy and its script share.
    const auto policy = [](const TestSupport::RawResponse& response) {
        // This returns the content-security-policy header value up to its CRLF, or an empty string
        // when the header is absent. For example, "content-security-policy: script-src
        // 'nonce-abc'\r\n" yields "script-src 'nonce-abc'".
        const std::string name = "content-security-policy: ";
        const size_t at = response.headers.find(name);
        return at == std::string::npos
                   ? std::string()
                   : response.headers.substr(at + name.size(), response.headers.find("\r\n", at) - at - name.size());
    };
    const std::string first = policy(page);
    const size_t nonceAt = first.find("'nonce-");
    ASSERT_NE(nonceAt, std::string::npos) << page.headers;
    // Seven is the length of "'nonce-". The nonce runs from there to the next quote, so
    // "'nonce-xyz'" gives "xyz".
    const std::string nonce = first.substr(nonceAt + 7, first.find('\'', nonceAt + 7) - nonceAt - 7);
    // The client reads header lines in lower case.
    std::string body = page.body;
    // The nonce comes from a header that the client has already lower-cased. Lower-casing the body
    // as well makes the script tag comparable with it.
    std::transform(body.begin(), body.end(), body.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(body.find("<script nonce=\"" + nonce + "\">"), std::string::npos) << page.body;
    // A second request for the page must carry a different policy, which shows that the nonce is
    // drawn per answer and not once per server.
    EXPECT_NE(policy(get("swaggerui")), first);
    EXPECT_EQ(get("swaggerui/dist/swagger-ui.css").Status(), 200);
    container.WebHttpSysDispatcher().Stop();
}
