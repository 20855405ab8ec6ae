#pragma once

#include <bitset>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Base.Rtti.h"
#include "Base.Value.h"
#include "OstrelLoggingUtils.h"

namespace Ostrel {

enum class TOstrelLoggerLogLevel { Trace, Debug, Info, Warning, Error, Exception, All, Custom };
// The parts a line may have, in the order they appear in it.
enum class TOstrelLoggerOutput {
    loTimeStamp,
    loProcessID,
    loThreadID,
    loMemoryUsage,
    loLogLevel,
    loName,
    loValue,
    loType
};

// A set of enumeration values, as the logger's settings are written.
template <class E, size_t Count>
class TOstrelSet {
public:
    TOstrelSet(std::initializer_list<E> values) {
        for (const E value : values) {
            FBits.set(static_cast<size_t>(value));
        }
    }
    static TOstrelSet All() {
        TOstrelSet set({});
        set.FBits.set();
        return set;
    }
    bool Contains(E value) const { return FBits.test(static_cast<size_t>(value)); }

private:
    std::bitset<Count> FBits;
};

using TOstrelLoggerLogLevels = TOstrelSet<TOstrelLoggerLogLevel, 8>;
using TOstrelLoggerOutputs = TOstrelSet<TOstrelLoggerOutput, 8>;

std::string_view LogLevelName(TOstrelLoggerLogLevel level);

// The format of each part of a line; each holds one placeholder for the part's text.
struct TOstrelLoggerOutputFormats {
    std::string TimeStamp = "[{%dt}]";
    std::string ProcessID = "[{%s}]";
    std::string ThreadID = "[{%s}]";
    std::string LogLevel = "[{%s}]";
    std::string Value = "[Value: {%s}]";
    std::string Name = "[Name: {%s}]";
    std::string Type = "[Type: {%s}]";
    std::string MemoryUsage = "[Memory usage: {%bt}]";
};

// Where finished lines go. Each handler serialises its own output, so a line is never
// interleaved with another inside one destination.
class TOstrelLoggerBaseOutputHandler : public Base::TObject {
public:
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    const TOstrelLoggerLogLevels& LogLevelFilters() const { return FLogLevelFilters; }
    void SetLogLevelFilters(TOstrelLoggerLogLevels levels) { FLogLevelFilters = levels; }

    // Writes `line` (one entry, without a line end) when active and the level passes.
    void Output(TOstrelLoggerLogLevel level, std::string_view line);

protected:
    // Called under the handler's lock.
    virtual void DoOutput(std::string_view line) = 0;

private:
    bool FActive = true;
    TOstrelLoggerLogLevels FLogLevelFilters = TOstrelLoggerLogLevels::All();
    std::mutex FCriticalSection;
};

// The debugger output. Linux has none; when QUELLMARK_LOG_STDERR is 1 (for a service
// manager's journal) each line goes to standard error instead, otherwise nowhere.
class TOstrelLoggerConsoleOutputHandler : public TOstrelLoggerBaseOutputHandler {
public:
    TOstrelLoggerConsoleOutputHandler();

protected:
    void DoOutput(std::string_view line) override;

private:
    bool FToStandardError;
};

// The text logger: formats each entry once and hands the line to its output handlers in
// the order they were registered. One per process, made on first use.
class TOstrelCustomLogger {
public:
    static TOstrelCustomLogger& Instance();

    // Starts with the debugger-output handler registered.
    TOstrelCustomLogger();
    TOstrelCustomLogger(const TOstrelCustomLogger&) = delete;
    TOstrelCustomLogger& operator=(const TOstrelCustomLogger&) = delete;

    // Settings are made before entries are written, not while other threads log.
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    const TOstrelLoggerOutputs& Outputs() const { return FOutputs; }
    void SetOutputs(TOstrelLoggerOutputs outputs) { FOutputs = outputs; }
    const TOstrelLoggerLogLevels& LogLevelFilters() const { return FLogLevelFilters; }
    void SetLogLevelFilters(TOstrelLoggerLogLevels levels) { FLogLevelFilters = levels; }
    int Indent() const { return FIndent; }
    void SetIndent(int value) { FIndent = value; }
    void SetOutputFormats(const TOstrelLoggerOutputFormats& formats);

    void Trace(const Base::TValue& value) { Log(TOstrelLoggerLogLevel::Trace, value); }
    void Debug(const Base::TValue& value) { Log(TOstrelLoggerLogLevel::Debug, value); }
    void Info(const Base::TValue& value) { Log(TOstrelLoggerLogLevel::Info, value); }
    void Warning(const Base::TValue& value) { Log(TOstrelLoggerLogLevel::Warning, value); }
    void Error(const Base::TValue& value) { Log(TOstrelLoggerLogLevel::Error, value); }
    // One entry; `name` labels the value and is left out when empty. A handler that cannot
    // write raises, and the entry's caller sees it.
    void Log(TOstrelLoggerLogLevel level, const Base::TValue& value, std::string_view name = {});

    // The line an entry gets, without writing it anywhere.
    std::string FormatLine(TOstrelLoggerLogLevel level, const Base::TValue& value, std::string_view name = {}) const;

    // Adds a handler that the logger owns; returns it.
    TOstrelLoggerBaseOutputHandler& RegisterOutputHandler(std::unique_ptr<TOstrelLoggerBaseOutputHandler> handler);
    // Creates a handler of a registered class through its first constructor taking as many
    // parameters as `parameters` holds, and adds it as above.
    TOstrelLoggerBaseOutputHandler& RegisterOutputHandlerClass(const Base::TRttiClass& handlerClass,
                                                               const std::vector<Base::TValue>& parameters);
    template <class T>
    T& RegisterOutputHandlerClass(const std::vector<Base::TValue>& parameters) {
        return static_cast<T&>(RegisterOutputHandlerClass(RegisteredClass(typeid(T)), parameters));
    }
    // Takes a handler out and frees it; waits for an entry that is being written.
    void RemoveOutputHandler(const TOstrelLoggerBaseOutputHandler& handler);

private:
    struct TFormats {
        TOstrelPartFormat TimeStamp, ProcessID, ThreadID, LogLevel, Value, Name, Type, MemoryUsage;
    };

    static const Base::TRttiClass& RegisteredClass(const std::type_info& type);

    bool FActive = true;
    TOstrelLoggerOutputs FOutputs{TOstrelLoggerOutput::loTimeStamp, TOstrelLoggerOutput::loLogLevel,
                                  TOstrelLoggerOutput::loName, TOstrelLoggerOutput::loValue,
                                  TOstrelLoggerOutput::loType};
    TOstrelLoggerLogLevels FLogLevelFilters = TOstrelLoggerLogLevels::All();
    int FIndent = 0;
    TFormats FOutputFormats;
    // Entries take it shared; adding or removing a handler takes it alone.
    mutable std::shared_mutex FHandlersLock;
    std::vector<std::unique_ptr<TOstrelLoggerBaseOutputHandler>> FManagedOutputHandlers;
};

}  // namespace Ostrel
