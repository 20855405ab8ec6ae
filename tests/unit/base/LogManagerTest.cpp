/*
 * Uses counting test doubles to check TLogManager. Loggers are cached by name, and a logger handed
 * out before SetFactory starts forwarding to the new factory's logger from then on.
 */
#include <gtest/gtest.h>

#include "Base.Logging.h"

namespace {

class TCountingLogger : public Base::ILogger {
public:
    // Error calls are counted apart from the other four levels.
    int Errors = 0, Others = 0;
    void Error(const Base::TValue&) override { ++Errors; }
    void Warning(const Base::TValue&) override { ++Others; }
    void Info(const Base::TValue&) override { ++Others; }
    void Trace(const Base::TValue&) override { ++Others; }
    void Debug(const Base::TValue&) override { ++Others; }
};

class TCountingFactory : public Base::ILoggerFactory {
public:
    // Every CreateLogger call returns this one shared logger, so calls made through any name add
    // to the same counts.
    std::shared_ptr<TCountingLogger> Logger = std::make_shared<TCountingLogger>();
    int Created = 0;
    std::shared_ptr<Base::ILogger> CreateLogger(const std::string&) override {
        ++Created;
        return Logger;
    }
};

TEST(LogManager, LoggersHandedOutEarlyFollowANewFactory) {
    Base::TLogManager manager;
    const auto early = manager.GetLogger("Unit.TEarly");
    EXPECT_EQ(manager.GetLogger("Unit.TEarly"), early) << "kept by name";
    early->Error(std::string("discarded"));

    const auto factory = std::make_shared<TCountingFactory>();
    manager.SetFactory(factory);
    // One logger has been created so far: the cached wrapper for Unit.TEarly. That holds because
    // Unit.TLate is requested only after this check.
    EXPECT_EQ(factory->Created, 1) << "the cached wrapper gets a logger of the new factory";
    early->Error(std::string("now counted"));
    Base::LogAt(*manager.GetLogger("Unit.TLate"), Base::TLogLevel::Error, std::string("late"));
    Base::LogAt(*early, Base::TLogLevel::Debug, std::string("debug"));
    // There are two errors, "now counted" and "late". The earlier "discarded" does not appear, and
    // the Debug call lands in Others.
    EXPECT_EQ(factory->Logger->Errors, 2);
    EXPECT_EQ(factory->Logger->Others, 1);
}

}  // namespace
