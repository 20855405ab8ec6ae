/*
 * Dispatches log calls by level and keeps one process-wide manager that caches loggers by name
 * under a mutex. The default factory hands out wrappers around a null logger, so a later
 * SetFactory can retarget every cached wrapper and earlier holders start producing output.
 */
#include "Base.Logging.h"

namespace Base {

void LogAt(ILogger& logger, TLogLevel level, const TValue& value) {
    switch (level) {
        case TLogLevel::Trace: logger.Trace(value); break;
        case TLogLevel::Debug: logger.Debug(value); break;
        case TLogLevel::Info: logger.Info(value); break;
        case TLogLevel::Warning: logger.Warning(value); break;
        case TLogLevel::Error: logger.Error(value); break;
    }
}

std::shared_ptr<ILogger> TDefaultLoggerFactory::CreateLogger(const std::string&) {
    return std::make_shared<TWrapperLogger>(std::make_shared<TNullLogger>());
}

TLogManager& TLogManager::Instance() {
    static TLogManager instance;
    return instance;
}

std::shared_ptr<ILogger> TLogManager::GetLogger(std::string_view name) {
    std::lock_guard lock(FLock);
    // A cache hit returns the same instance, so every caller asking for one name shares one
    // logger.
    if (const auto found = FLoggers.find(name); found != FLoggers.end()) {
        return found->second;
    }
    std::string key(name);
    std::shared_ptr<ILogger> logger = FFactory->CreateLogger(key);
    FLoggers.emplace(std::move(key), logger);
    return logger;
}

void TLogManager::SetFactory(std::shared_ptr<ILoggerFactory> factory) {
    std::lock_guard lock(FLock);
    FFactory = std::move(factory);
    for (const auto& [name, logger] : FLoggers) {
        // Loggers that are not wrappers, such as those a custom factory returned, keep their old
        // target.
        if (auto* wrapper = dynamic_cast<TWrapperLogger*>(logger.get())) {
            wrapper->SetLogger(FFactory->CreateLogger(name));
        }
    }
}

}  // namespace Base
