/*
 * Turns the logging component's stored settings into a new logging middleware each time a server
 * module is built, so every start gets its own instance.
 */
#include "Web.Comp.LoggingMiddleware.h"

namespace Web {

std::string TWebLoggingMiddleware::DisplayName() const { return "Logging"; }

std::shared_ptr<IHttpServerMiddleware> TWebLoggingMiddleware::CreateMiddlewareInterface() {
    auto middleware = std::make_shared<TLoggingMiddleware>();
    middleware->SetFormatString(FFormatString);
    middleware->SetLogExceptions(FLogExceptions);
    middleware->SetExceptionFormatString(FExceptionFormatString);
    middleware->SetLogLevel(FLogLevel);
    middleware->SetExceptionLogLevel(FExceptionLogLevel);
    // The filters are handed over only when set; otherwise the middleware's setters are not
    // called.
    if (FOnFilterLog) {
        middleware->SetOnFilterLog(FOnFilterLog);
    }
    if (FOnFilterLogEx) {
        middleware->SetOnFilterLogEx(FOnFilterLogEx);
    }
    return middleware;
}

}  // namespace Web
