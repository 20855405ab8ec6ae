#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base.Logging.h"
#include "Web.HttpServer.Module.h"

namespace Web {

class TLoggingMiddleware;

// One request being logged: what the tokens read and the time it has taken.
class TLoggingInfo {
public:
    TLoggingInfo(THttpServerContext& context, const TLoggingMiddleware& middleware);

    THttpServerContext& Context() const { return FContext; }
    Base::ILogger& Logger() const;
    // Milliseconds from the start of the request to the stop (or to now while running).
    double ElapsedTime() const;
    // The request line as the middleware's format describes it.
    std::string LogMessage() const;

    void Stop();

private:
    using TClock = std::chrono::steady_clock;

    THttpServerContext& FContext;
    const TLoggingMiddleware& FMiddleware;
    TClock::time_point FStart = TClock::now();
    TClock::time_point FStop{};
};

// The value of a token for a request, given the text between its square brackets.
using TLoggingTokenFunc = std::function<std::string(const TLoggingInfo& info, const std::string& arg)>;

struct TLoggingToken {
    std::string FName;
    TLoggingTokenFunc FFunc;
};

// One token as the format holds it, and where its value goes in the parsed format.
struct TLoggingParamInfo {
    std::string FName;
    const TLoggingToken* FToken = nullptr;  // none when the name is not a known token
    size_t FPosition = 0;                   // 1-based insertion position
    std::string FArg;
};

// Logs one line per request, built from a format of ":token" words (":method :url ..."),
// when the response's headers go out, so the line has the final status and the time taken
// until then. A failing request is logged with the exception format instead.
class TLoggingMiddleware : public THttpServerMiddleware {
public:
    using TFilterLog = std::function<void(THttpServerContext& context, bool& accept)>;
    using TFilterLogEx = std::function<void(THttpServerContext& context, TLoggingInfo& info, bool& accept)>;

    static constexpr const char* kDefaultFormat = ":method :url :statuscode - :responsetime ms";
    static constexpr const char* kDefaultExceptionFormat = "(%1:s) %0:s - %2:s";

    // Without a logger, the log manager's logger for this class.
    explicit TLoggingMiddleware(std::shared_ptr<Base::ILogger> logger = nullptr);
    // The parsed format points into the middleware's own token list.
    TLoggingMiddleware(const TLoggingMiddleware&) = delete;
    TLoggingMiddleware& operator=(const TLoggingMiddleware&) = delete;

    // Settings are made before the middleware serves requests.
    Base::ILogger& Logger() const { return *FLogger; }
    const std::string& FormatString() const { return FFormatString; }
    void SetFormatString(std::string value);
    const std::string& ExceptionFormatString() const { return FExceptionFormatString; }
    void SetExceptionFormatString(std::string value) { FExceptionFormatString = std::move(value); }
    bool LogExceptions() const { return FLogExceptions; }
    void SetLogExceptions(bool value) { FLogExceptions = value; }
    void SetOnFilterLog(TFilterLog filter) { FOnFilterLog = std::move(filter); }
    void SetOnFilterLogEx(TFilterLogEx filter) { FOnFilterLogEx = std::move(filter); }
    Base::TLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(Base::TLogLevel value) { FLogLevel = value; }
    Base::TLogLevel ExceptionLogLevel() const { return FExceptionLogLevel; }
    void SetExceptionLogLevel(Base::TLogLevel value) { FExceptionLogLevel = value; }

    // The format with its tokens taken out, and the tokens in order of appearance.
    const std::string& ParsedFormat() const { return FParsedFormat; }
    const std::vector<TLoggingParamInfo>& Params() const { return FParams; }

    // The format filled in for one request; unknown tokens give no text.
    std::string BuildLogMessage(const TLoggingInfo& info) const;

protected:
    // Logs the request when its headers go out; an exception that escapes is logged with
    // the exception format and passed on, so the client still learns of the failure.
    void ProcessRequest(THttpServerContext& context, const THttpServerProc& next) override;

private:
    void CreateTokens();
    void ParseFormat();
    const TLoggingToken* FindToken(std::string_view name) const;
    void DoLog(TLoggingInfo& info) const;
    void LogException(const TLoggingInfo& info) const;

    std::shared_ptr<Base::ILogger> FLogger;
    std::vector<TLoggingToken> FTokens;
    std::string FFormatString;
    std::string FParsedFormat;
    std::vector<TLoggingParamInfo> FParams;
    std::string FExceptionFormatString = kDefaultExceptionFormat;
    bool FLogExceptions = true;
    TFilterLog FOnFilterLog;
    TFilterLogEx FOnFilterLogEx;
    Base::TLogLevel FLogLevel = Base::TLogLevel::Trace;
    Base::TLogLevel FExceptionLogLevel = Base::TLogLevel::Error;
};

}  // namespace Web
