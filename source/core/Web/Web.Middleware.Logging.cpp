#include "Web.Middleware.Logging.h"

#include <algorithm>
#include <charconv>

#include "Base.Text.h"
#include "Web.Utils.h"

namespace Web {
namespace {

constexpr const char* kLoggerName = "Web.Middleware.Logging.TLoggingMiddleware";
constexpr int kDefaultDecimals = 2;
// More digits than a double holds say nothing; the cap also bounds the line.
constexpr int kMaxDecimals = 18;

// The decimals asked for by ":responsetime[n]"; 2 when `arg` is not a number.
int Decimals(const std::string& arg) {
    int value = 0;
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
    if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || value < 0) {
        return kDefaultDecimals;
    }
    return std::min(value, kMaxDecimals);
}

// Milliseconds with a fixed number of decimals and "." as separator, whatever the locale.
std::string FormatMilliseconds(double ms, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

// What the client sent, made safe for a log line without losing a byte: line ends and
// other control bytes could end or forge a line, and "<" ">" would be taken for markup
// and stripped with what lies between them. Those bytes are written as "%" and two
// hexadecimal digits, as a URL would carry them; every other byte stays as it came.
std::string ClientText(std::string_view text) {
    return TWebUtils::PercentEncode(
        text, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '<' || byte == '>'; });
}

}  // namespace

TLoggingInfo::TLoggingInfo(THttpServerContext& context, const TLoggingMiddleware& middleware)
    : FContext(context), FMiddleware(middleware) {}

Base::ILogger& TLoggingInfo::Logger() const { return FMiddleware.Logger(); }

double TLoggingInfo::ElapsedTime() const {
    const TClock::time_point end = FStop == TClock::time_point{} ? TClock::now() : FStop;
    return std::chrono::duration<double, std::milli>(end - FStart).count();
}

std::string TLoggingInfo::LogMessage() const { return FMiddleware.BuildLogMessage(*this); }

void TLoggingInfo::Stop() { FStop = TClock::now(); }

TLoggingMiddleware::TLoggingMiddleware(std::shared_ptr<Base::ILogger> logger)
    : FLogger(logger ? std::move(logger) : Base::TLogManager::Instance().GetLogger(kLoggerName)) {
    CreateTokens();
    SetFormatString(kDefaultFormat);
}

void TLoggingMiddleware::CreateTokens() {
    const auto request = [](const TLoggingInfo& info) -> THttpServerRequest& { return info.Context().Request(); };
    const auto response = [](const TLoggingInfo& info) -> THttpServerResponse& { return info.Context().Response(); };
    FTokens = {
        {"method", [=](const TLoggingInfo& i, const std::string&) { return ClientText(request(i).Method()); }},
        {"url",
         [=](const TLoggingInfo& i, const std::string&) {
             const TUri& uri = request(i).Uri();
             return ClientText(uri.OriginalPath() + uri.OriginalQuery() + uri.OriginalFragment());
         }},
        {"protocol", [=](const TLoggingInfo& i, const std::string&) { return ClientText(request(i).Protocol()); }},
        {"req",
         [=](const TLoggingInfo& i, const std::string& arg) { return ClientText(request(i).Headers().Get(arg)); }},
        {"res", [=](const TLoggingInfo& i, const std::string& arg) { return response(i).Headers().Get(arg); }},
        {"reqheaders",
         [=](const TLoggingInfo& i, const std::string&) { return request(i).Headers().RawWideHeaders(); }},
        {"resheaders",
         [=](const TLoggingInfo& i, const std::string&) { return response(i).Headers().RawWideHeaders(); }},
        {"remoteaddr", [=](const TLoggingInfo& i, const std::string&) { return request(i).RemoteIp(); }},
        {"responsetime", [](const TLoggingInfo& i,
                            const std::string& arg) { return FormatMilliseconds(i.ElapsedTime(), Decimals(arg)); }},
        {"statuscode",
         [=](const TLoggingInfo& i, const std::string&) { return std::to_string(response(i).StatusCode()); }},
    };
}

void TLoggingMiddleware::SetFormatString(std::string value) {
    FFormatString = std::move(value);
    ParseFormat();
}

void TLoggingMiddleware::ParseFormat() {
    std::string text = FFormatString;
    FParams.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != ':' || i + 1 == text.size() || !Base::IsAsciiLetter(text[i + 1])) {
            ++i;
            continue;
        }
        // The token runs over letters and bracketed arguments: ":req[content-type]".
        size_t end = i + 1;
        while (end < text.size()) {
            if (Base::IsAsciiLetter(text[end])) {
                ++end;
            } else if (text[end] == '[') {
                const size_t close = text.find(']', end);
                end = close == std::string::npos ? text.size() : close + 1;
            } else {
                break;
            }
        }
        const std::string token = text.substr(i + 1, end - i - 1);
        const size_t open = token.find('[');
        TLoggingParamInfo param;
        if (open != std::string::npos && token.back() == ']') {
            param.FName = token.substr(0, open);
            param.FArg = token.substr(open + 1, token.size() - open - 2);
        } else {
            param.FName = token;
        }
        param.FToken = FindToken(param.FName);
        param.FPosition = i + 1;
        FParams.push_back(std::move(param));
        text.erase(i, end - i);
        // The character after a token is literal text, even a ":" that could start one.
        ++i;
    }
    FParsedFormat = std::move(text);
}

const TLoggingToken* TLoggingMiddleware::FindToken(std::string_view name) const {
    const auto found = std::find_if(FTokens.begin(), FTokens.end(),
                                    [&](const TLoggingToken& token) { return Base::SameText(token.FName, name); });
    return found == FTokens.end() ? nullptr : &*found;
}

std::string TLoggingMiddleware::BuildLogMessage(const TLoggingInfo& info) const {
    // Literal text and tokens in the order of their positions, into one string made with
    // room for the usual line, as this runs for every request.
    std::string message;
    message.reserve(FParsedFormat.size() + 192);
    size_t from = 0;
    for (const TLoggingParamInfo& param : FParams) {
        const size_t at = std::clamp(param.FPosition - 1, from, FParsedFormat.size());
        message.append(FParsedFormat, from, at - from);
        from = at;
        if (param.FToken != nullptr) {
            message += param.FToken->FFunc(info, param.FArg);
        }
    }
    message.append(FParsedFormat, from);
    return message;
}

void TLoggingMiddleware::ProcessRequest(THttpServerContext& context, const THttpServerProc& next) {
    const auto info = std::make_shared<TLoggingInfo>(context, *this);
    // The headers go out once; a callback left over after this request is over logs nothing.
    context.Response().OnHeaders([this, weakInfo = std::weak_ptr<TLoggingInfo>(info)](THttpServerResponse&) {
        if (const auto running = weakInfo.lock()) {
            running->Stop();
            try {
                DoLog(*running);
            } catch (...) {
                // The log is a side channel: the answer goes out whatever became of its line.
                // The file output counts the lines it loses and says so on standard error.
            }
        }
    });
    try {
        next(context);
        if (!context.Response().Closed()) {
            context.Response().Close();
        }
    } catch (...) {
        if (FLogExceptions) {
            LogException(*info);
        }
        throw;
    }
}

void TLoggingMiddleware::DoLog(TLoggingInfo& info) const {
    bool accept = true;
    if (FOnFilterLog) {
        FOnFilterLog(info.Context(), accept);
    }
    if (FOnFilterLogEx) {
        FOnFilterLogEx(info.Context(), info, accept);
    }
    if (accept) {
        Base::LogAt(*FLogger, FLogLevel, info.LogMessage());
    }
}

void TLoggingMiddleware::LogException(const TLoggingInfo& info) const {
    const Base::TExceptionDescription error = Base::DescribeException(std::current_exception());
    try {
        Base::LogAt(*FLogger, FExceptionLogLevel,
                    Base::Format(FExceptionFormatString, {error.Message, error.ClassName, info.LogMessage()}));
    } catch (...) {
        // The request's own failure is what the client must hear about; a log that cannot
        // take the line has already said so on standard error.
    }
}

}  // namespace Web
