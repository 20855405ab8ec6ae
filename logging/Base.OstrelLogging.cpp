/*
 * Adapts the front end's logger interface to the process's single text logger. The factory ignores
 * the requested name and returns a new forwarding object, whose five level methods each pass the
 * value on unchanged.
 */
#include "Base.OstrelLogging.h"

#include "OstrelLoggingCore.h"

namespace Base {
namespace {

class TOstrelLogger final : public ILogger {
public:
    void Error(const TValue& value) override { Logger().Error(value); }
    void Warning(const TValue& value) override { Logger().Warning(value); }
    void Info(const TValue& value) override { Logger().Info(value); }
    void Trace(const TValue& value) override { Logger().Trace(value); }
    void Debug(const TValue& value) override { Logger().Debug(value); }

private:
    static Ostrel::TOstrelCustomLogger& Logger() { return Ostrel::TOstrelCustomLogger::Instance(); }
};

}  // namespace

std::shared_ptr<ILogger> TOstrelLoggerFactory::CreateLogger(const std::string&) {
    return std::make_shared<TOstrelLogger>();
}

// Replaces the factory, so loggers requested later go through the text logger.
void InstallOstrelLogging() { TLogManager::Instance().SetFactory(std::make_shared<TOstrelLoggerFactory>()); }

}  // namespace Base
