#pragma once

#include <memory>
#include <string>

#include "Base.Logging.h"

namespace Base {

// The bridge from the logging front end to the text logger: every logger it makes, whatever
// its name, writes through the process's text logger at the level of the call.
class TOstrelLoggerFactory final : public ILoggerFactory {
public:
    std::shared_ptr<ILogger> CreateLogger(const std::string& name) override;
};

// Makes the log manager hand out loggers that write through the text logger.
void InstallOstrelLogging();

}  // namespace Base
