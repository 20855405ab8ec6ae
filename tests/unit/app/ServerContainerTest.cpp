// The container's composition of the request log: the two middleware components of RestApi
// and the log output its creation installs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Base.Logging.h"
#include "support/TextFiles.h"
#include "uServerContainer.h"

namespace fs = std::filesystem;

namespace {

TEST(ServerContainer, RestApiCompressesFirstThenLogsAtErrorLevel) {
    App::TServerContainer container;
    Web::TWebMiddlewareList& middleware = container.RestApi().MiddlewareList();
    ASSERT_EQ(middleware.Count(), 2);
    EXPECT_EQ(&middleware.Items(0), &container.RestApiCompress());
    EXPECT_EQ(middleware.Items(0).DisplayName(), "Compress");
    EXPECT_EQ(middleware.Items(1).DisplayName(), "Logging");
    EXPECT_EQ(container.RestApiCompress().Threshold(), 1024);
    const Web::TWebLoggingMiddleware& logging = container.RestApiLoggingError();
    EXPECT_EQ(logging.FormatString(), ":method :url :statuscode - :responsetime ms");
    EXPECT_EQ(logging.ExceptionFormatString(), "(%1:s) %0:s - %2:s");
    EXPECT_EQ(logging.LogLevel(), Base::TLogLevel::Error);
    EXPECT_EQ(logging.ExceptionLogLevel(), Base::TLogLevel::Error);
    EXPECT_TRUE(logging.LogExceptions());
}

TEST(ServerContainer, CreationSendsTheLogToRestLogInTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    const fs::path directory = fs::temp_directory_path() / ("qm-container-" + std::to_string(getpid()));
    fs::create_directories(directory);
    fs::current_path(directory);
    const auto logger = Base::TLogManager::Instance().GetLogger("Unit.TProbe");
    {
        App::TServerContainer container;
        logger->Error(std::string("probe"));
    }
    logger->Error(std::string("after the container"));
    const std::string log = TestSupport::ReadAll(directory / "Rest.log");
    fs::current_path(before);
    fs::remove_all(directory);
    EXPECT_NE(log.find("][Error][Value: probe][Type: string]\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("after the container"), std::string::npos) << "the container takes its log file with it";
}

}  // namespace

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
