#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Base.Value.h"

namespace Base {

enum class TLogLevel { Trace, Debug, Info, Warning, Error };

// A named logger: one operation per level, each taking the value to log.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void Error(const TValue& value) = 0;
    virtual void Warning(const TValue& value) = 0;
    virtual void Info(const TValue& value) = 0;
    virtual void Trace(const TValue& value) = 0;
    virtual void Debug(const TValue& value) = 0;
};

// Calls the operation of `logger` that `level` names.
void LogAt(ILogger& logger, TLogLevel level, const TValue& value);

class ILoggerFactory {
public:
    virtual ~ILoggerFactory() = default;
    virtual std::shared_ptr<ILogger> CreateLogger(const std::string& name) = 0;
};

// Discards everything: what is logged before any output is installed.
class TNullLogger final : public ILogger {
public:
    void Error(const TValue&) override {}
    void Warning(const TValue&) override {}
    void Info(const TValue&) override {}
    void Trace(const TValue&) override {}
    void Debug(const TValue&) override {}
};

// Forwards to a logger that can be replaced while others log through it, so that a logger
// handed out before the output was installed follows the installation.
class TWrapperLogger final : public ILogger {
public:
    explicit TWrapperLogger(std::shared_ptr<ILogger> logger) : FLogger(std::move(logger)) {}

    void SetLogger(std::shared_ptr<ILogger> logger) { FLogger.store(std::move(logger)); }

    void Error(const TValue& value) override { FLogger.load()->Error(value); }
    void Warning(const TValue& value) override { FLogger.load()->Warning(value); }
    void Info(const TValue& value) override { FLogger.load()->Info(value); }
    void Trace(const TValue& value) override { FLogger.load()->Trace(value); }
    void Debug(const TValue& value) override { FLogger.load()->Debug(value); }

private:
    std::atomic<std::shared_ptr<ILogger>> FLogger;
};

// Wrappers around a null logger.
class TDefaultLoggerFactory final : public ILoggerFactory {
public:
    std::shared_ptr<ILogger> CreateLogger(const std::string& name) override;
};

// Hands out named loggers from a replaceable factory and keeps them by name.
class TLogManager {
public:
    static TLogManager& Instance();

    TLogManager() : FFactory(std::make_shared<TDefaultLoggerFactory>()) {}
    TLogManager(const TLogManager&) = delete;
    TLogManager& operator=(const TLogManager&) = delete;

    std::shared_ptr<ILogger> GetLogger(std::string_view name);
    // Loggers handed out earlier as wrappers are pointed at a logger of the new factory.
    void SetFactory(std::shared_ptr<ILoggerFactory> factory);

private:
    std::mutex FLock;
    std::shared_ptr<ILoggerFactory> FFactory;
    std::map<std::string, std::shared_ptr<ILogger>, std::less<>> FLoggers;
};

}  // namespace Base
