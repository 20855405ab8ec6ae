/*
 * Holds request-logging settings for one server component. CreateMiddlewareInterface copies them
 * into a fresh TLoggingMiddleware whenever the dispatcher builds modules. A setting changed here
 * affects only middleware created afterwards, because nothing is pushed into one already made.
 */
#pragma once

#include <string>

#include "Web.Comp.Server.h"
#include "Web.Middleware.Logging.h"

namespace Web {

// The request-logging middleware as a component of a server: each start makes a new
// middleware with these settings.
class TWebLoggingMiddleware : public TWebMiddleware {
public:
    const std::string& FormatString() const { return FFormatString; }
    void SetFormatString(std::string value) { FFormatString = std::move(value); }
    const std::string& ExceptionFormatString() const { return FExceptionFormatString; }
    void SetExceptionFormatString(std::string value) { FExceptionFormatString = std::move(value); }
    bool LogExceptions() const { return FLogExceptions; }
    void SetLogExceptions(bool value) { FLogExceptions = value; }
    Base::TLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(Base::TLogLevel value) { FLogLevel = value; }
    Base::TLogLevel ExceptionLogLevel() const { return FExceptionLogLevel; }
    void SetExceptionLogLevel(Base::TLogLevel value) { FExceptionLogLevel = value; }
    void SetOnFilterLog(TLoggingMiddleware::TFilterLog filter) { FOnFilterLog = std::move(filter); }
    void SetOnFilterLogEx(TLoggingMiddleware::TFilterLogEx filter) { FOnFilterLogEx = std::move(filter); }

    // A fixed name, rather than the base's class-name default.
    std::string DisplayName() const override;

protected:
    std::shared_ptr<IHttpServerMiddleware> CreateMiddlewareInterface() override;

private:
    // Both formats start from the middleware's own default constants.
    std::string FFormatString = TLoggingMiddleware::kDefaultFormat;
    std::string FExceptionFormatString = TLoggingMiddleware::kDefaultExceptionFormat;
    bool FLogExceptions = true;
    // Ordinary requests are logged at Trace and exceptions at Error unless changed.
    Base::TLogLevel FLogLevel = Base::TLogLevel::Trace;
    Base::TLogLevel FExceptionLogLevel = Base::TLogLevel::Error;
    TLoggingMiddleware::TFilterLog FOnFilterLog;
    TLoggingMiddleware::TFilterLogEx FOnFilterLogEx;
};

}  // namespace Web
