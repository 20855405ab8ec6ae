#pragma once

#include <memory>
#include <string>

namespace Web {

// Where the HTTP layer's own diagnostics go, when anyone listens.
class ILogEngine {
public:
    virtual ~ILogEngine() = default;
    virtual void Log(const std::string& message) = 0;
};

// Forwards messages to its engine; without one they are dropped. The engine is set while
// the server is stopped and only read while it serves.
class TLogger {
public:
    const std::shared_ptr<ILogEngine>& LogEngine() const { return FLogEngine; }
    void SetLogEngine(std::shared_ptr<ILogEngine> engine) { FLogEngine = std::move(engine); }

    void Log(const std::string& message) const;
    void Debug(const std::string& message) const { Log(message); }

private:
    std::shared_ptr<ILogEngine> FLogEngine;
};

}  // namespace Web
