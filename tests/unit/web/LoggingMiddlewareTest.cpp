// The request logging middleware over the in-memory transport, with a logger that keeps
// what it is given.

#include <gtest/gtest.h>

#include <regex>

#include "Base.Exceptions.h"
#include "Web.HttpServer.Dispatcher.h"
#include "Web.Middleware.Logging.h"
#include "support/HttpSysServerFixture.h"
#include "unit/web/MemoryTransport.h"

using Base::TLogLevel;
using Web::THttpServerContext;
using Web::TLoggingMiddleware;
using WebTest::TMemoryContext;

namespace {

// The handler throws this type, and its class name appears at the start of the logged exception
// line.
QM_DECLARE_EXCEPTION(EHandlerFailure, Base::Exception);

struct TEntry {
    TLogLevel Level;
    std::string Text;
};

// Records the level and text of every call, so tests can match whole lines and count them.
class TKeepingLogger : public Base::ILogger {
public:
    std::vector<TEntry> Entries;

    void Error(const Base::TValue& v) override { Keep(TLogLevel::Error, v); }
    void Warning(const Base::TValue& v) override { Keep(TLogLevel::Warning, v); }
    void Info(const Base::TValue& v) override { Keep(TLogLevel::Info, v); }
    void Trace(const Base::TValue& v) override { Keep(TLogLevel::Trace, v); }
    void Debug(const Base::TValue& v) override { Keep(TLogLevel::Debug, v); }

private:
    // Each logged value is kept as its string form.
    void Keep(TLogLevel level, const Base::TValue& v) { Entries.push_back({level, v.As<std::string>()}); }
};

class LoggingMiddlewareTest : public testing::Test {
protected:
    // Runs one request through the middleware in front of `handler`, as a module would.
    void Run(TMemoryContext& context, const Web::THttpServerProc& handler) {
        // GetMiddlewareFunc takes the next handler and returns a wrapping handler, which is then
        // called with the context.
        Middleware->GetMiddlewareFunc()(handler)(context);
    }

    // Declared before Middleware because members initialize in declaration order and Middleware's
    // initializer reads Logger.
    std::shared_ptr<TKeepingLogger> Logger = std::make_shared<TKeepingLogger>();
    std::shared_ptr<TLoggingMiddleware> Middleware = std::make_shared<TLoggingMiddleware>(Logger);
};

TEST_F(LoggingMiddlewareTest, ParsesTheConfiguredFormatOnce) {
    // Parsing removes every token and keeps the literal text. Each param records a one-based
    // insertion point: method at 1, url after the first blank at 2, statuscode after the second at
    // 3, and responsetime after " - " at 6.
    EXPECT_EQ(Middleware->ParsedFormat(), "   -  ms");
    std::vector<std::pair<std::string, size_t>> params;
    for (const auto& p : Middleware->Params()) params.emplace_back(p.FName, p.FPosition);
    EXPECT_EQ(params, (std::vector<std::pair<std::string, size_t>>{
                          {"method", 1}, {"url", 2}, {"statuscode", 3}, {"responsetime", 6}}));
}

// Each format runs against one request whose URL has an encoded path, a query and a fragment. The
// logged URL keeps the path, query and fragment as sent, without scheme or host.
TEST_F(LoggingMiddlewareTest, TokensGiveTheRequestsValues) {
    struct TCase {
        const char* Format;
        const char* Message;  // a regular expression
    };
    // Token names ignore case. req[] and res[] read request and response headers, and a missing
    // header gives nothing. responsetime[n] sets the decimals: 2 by default or when the argument
    // is not a number, none for 0. Unknown tokens and an unclosed bracket give nothing.
    const TCase cases[] = {
        {":method :url", R"(GET /replicate/TRX%5FDEP\?\$filter=ID%20eq%201#top)"},
        {":protocol :statuscode", "HTTP/1.1 201"},
        {":REQ[User-Agent]|:res[content-type]", "probe/1.0\\|text/plain"},
        {":req[missing].", "\\."},
        {":reqheaders", "user-agent:probe/1.0\r\n\r\n"},
        {":responsetime[3]", R"(\d+\.\d{3})"},
        {":responsetime[x] :responsetime", R"(\d+\.\d{2} \d+\.\d{2})"},
        {":responsetime[0]", R"(\d+)"},
        {"[:nothing] :req[unclosed", "\\[\\] "},   // unknown tokens vanish
        {"::method :method:url", ":GET GET:url"},  // the character after a token is text
        {"time: none", "time: none"},
        {"<:method>", "<GET>"},
    };
    for (const TCase& c : cases) {
        TMemoryContext context("GET", "http://localhost:2001/replicate/TRX%5FDEP?$filter=ID%20eq%201#top");
        context.Request().Headers().SetValue("User-Agent", "probe/1.0");
        // Re-parsing happens on every SetFormatString. Clearing the entries makes each case check
        // exactly one line.
        Middleware->SetFormatString(c.Format);
        Logger->Entries.clear();
        Run(context, [](THttpServerContext& ctx) {
            ctx.Response().SetStatusCode(201);
            ctx.Response().SetContentType("text/plain");
            ctx.Response().Close("done");
        });
        ASSERT_EQ(Logger->Entries.size(), 1u) << c.Format;
        EXPECT_TRUE(std::regex_match(Logger->Entries[0].Text, std::regex(c.Message)))
            << c.Format << " gave " << Logger->Entries[0].Text;
    }
}

// The handler never closes the response, so the middleware closes it and logs at the configured
// Error level.
TEST_F(LoggingMiddlewareTest, OneLineWithTheStatusTheHeadersCarry) {
    Middleware->SetLogLevel(TLogLevel::Error);
    TMemoryContext context("GET", "/replicate/TRX_DEP");
    Run(context, [](THttpServerContext& ctx) {
        ctx.Response().SetStatusCode(200);
        // The line shows 403, the status in force when the headers went out, not the earlier 200.
        ctx.Response().SetStatusCode(403);  // what counts is the status at the headers
    });
    ASSERT_EQ(Logger->Entries.size(), 1u) << "the middleware closes the response and logs once";
    EXPECT_EQ(Logger->Entries[0].Level, TLogLevel::Error);
    EXPECT_TRUE(std::regex_match(Logger->Entries[0].Text, std::regex(R"(GET /replicate/TRX_DEP 403 - \d+\.\d\d ms)")))
        << Logger->Entries[0].Text;
    EXPECT_TRUE(context.Response().Closed());

    // A second Close adds no log line.
    context.Response().Close();
    EXPECT_EQ(Logger->Entries.size(), 1u);
}

TEST_F(LoggingMiddlewareTest, FiltersCanDropALine) {
    int seen = 0;
    // The first filter drops the /health request.
    Middleware->SetOnFilterLog(
        [](THttpServerContext& ctx, bool& accept) { accept = ctx.Request().Uri().OriginalPath() != "/health"; });
    // The extended filter still runs for both requests, including the one already rejected, which
    // makes seen equal 2.
    Middleware->SetOnFilterLogEx([&](THttpServerContext&, Web::TLoggingInfo& info, bool&) {
        ++seen;
        EXPECT_GE(info.ElapsedTime(), 0.0);
    });
    TMemoryContext health("GET", "/health"), other("GET", "/other");
    Run(health, [](THttpServerContext&) {});
    Run(other, [](THttpServerContext&) {});
    ASSERT_EQ(Logger->Entries.size(), 1u);
    // rfind with start position 0 tests for a prefix.
    EXPECT_EQ(Logger->Entries[0].Text.rfind("GET /other ", 0), 0u) << Logger->Entries[0].Text;
    EXPECT_EQ(seen, 2);
}

// Behind the dispatcher, as in the server: a failing handler gets the exception line, and
// the client still gets the dispatcher's 500 instead of an empty success.
TEST_F(LoggingMiddlewareTest, FailureIsLoggedOnceAndStillAnswered500) {
    // In the default exception format "(%1:s) %0:s - %2:s", %1 is the class name, %0 the message
    // and %2 the normal request line. The result is "(EHandlerFailure) it broke - GET /app/x?y=1
    // 200 - …".
    Middleware->SetExceptionLogLevel(TLogLevel::Warning);
    Web::THttpDispatcher dispatcher;
    auto module = std::make_unique<TestSupport::TLambdaModule>("http://localhost/app/", [](THttpServerContext& ctx) {
        ctx.Response().SetStatusCode(200);
        throw EHandlerFailure("it broke");
    });
    module->AddMiddleware(Middleware);
    dispatcher.AddModule(std::move(module));

    TMemoryContext context("GET", "/app/x?y=1");
    dispatcher.DispatchRequest(context);
    ASSERT_EQ(Logger->Entries.size(), 1u);
    EXPECT_EQ(Logger->Entries[0].Level, TLogLevel::Warning);
    EXPECT_TRUE(std::regex_match(Logger->Entries[0].Text,
                                 std::regex(R"(\(EHandlerFailure\) it broke - GET /app/x\?y=1 200 - \d+\.\d\d ms)")))
        << Logger->Entries[0].Text;
    // The logged line shows the 200 the handler set before throwing, while the client gets the
    // dispatcher's 500.
    EXPECT_EQ(context.Response().StatusCode(), 500);

    // With exception logging off, the failing request leaves no line at all but is still answered
    // 500.
    Middleware->SetLogExceptions(false);
    Logger->Entries.clear();
    TMemoryContext quiet("GET", "/app/x");
    dispatcher.DispatchRequest(quiet);
    EXPECT_TRUE(Logger->Entries.empty());
    EXPECT_EQ(quiet.Response().StatusCode(), 500);
}

TEST(LoggingMiddlewareDefaults, LoggerComesFromTheLogManager) {
    // The default logger is taken from the log manager under the middleware's full class name; the
    // address comparison below checks it is that same instance.
    const auto manager = Base::TLogManager::Instance().GetLogger("Web.Middleware.Logging.TLoggingMiddleware");
    TLoggingMiddleware middleware;
    EXPECT_EQ(&middleware.Logger(), manager.get());
    EXPECT_EQ(middleware.LogLevel(), TLogLevel::Trace);
    EXPECT_EQ(middleware.ExceptionLogLevel(), TLogLevel::Error);
    EXPECT_EQ(middleware.FormatString(), ":method :url :statuscode - :responsetime ms");
    EXPECT_EQ(middleware.ExceptionFormatString(), "(%1:s) %0:s - %2:s");
}

}  // namespace
