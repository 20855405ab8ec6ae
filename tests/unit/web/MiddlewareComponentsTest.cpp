// The two middleware components hand their settings to each middleware they create.

#include <gtest/gtest.h>

#include "Web.Comp.CompressMiddleware.h"
#include "Web.Comp.LoggingMiddleware.h"

namespace {

// Settings made on a component are copied into the middleware it creates. dynamic_pointer_cast
// checks the concrete type, and a failed cast gives null, which the ASSERT catches.
TEST(MiddlewareComponents, CreatedMiddlewareCarriesTheSettings) {
    Web::TWebCompressMiddleware compress;
    EXPECT_EQ(compress.DisplayName(), "Compress");
    compress.SetThreshold(10);
    const auto compressing = std::dynamic_pointer_cast<Web::TCompressMiddleware>(compress.GetMiddlewareInterface());
    ASSERT_TRUE(compressing);
    EXPECT_EQ(compressing->Threshold(), 10);

    Web::TWebLoggingMiddleware logging;
    EXPECT_EQ(logging.DisplayName(), "Logging");
    // The component's default log level is Trace, the same as the middleware's own default.
    EXPECT_EQ(logging.LogLevel(), Base::TLogLevel::Trace);
    logging.SetFormatString(":method");
    logging.SetExceptionFormatString("%0:s");
    logging.SetLogExceptions(false);
    logging.SetLogLevel(Base::TLogLevel::Info);
    logging.SetExceptionLogLevel(Base::TLogLevel::Warning);
    const auto logs = std::dynamic_pointer_cast<Web::TLoggingMiddleware>(logging.GetMiddlewareInterface());
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->FormatString(), ":method");
    EXPECT_EQ(logs->ExceptionFormatString(), "%0:s");
    EXPECT_FALSE(logs->LogExceptions());
    EXPECT_EQ(logs->LogLevel(), Base::TLogLevel::Info);
    EXPECT_EQ(logs->ExceptionLogLevel(), Base::TLogLevel::Warning);
    // Each GetMiddlewareInterface call creates a new object, so two calls never return the same
    // pointer.
    EXPECT_NE(logs, logging.GetMiddlewareInterface()) << "a new middleware for every start";
}

}  // namespace
