/*
 * Formats log entries into single lines and fans them out to output handlers. Log checks the
 * logger's own active flag and level filter, builds the line once through FormatLine and the
 * parsed part formats, then, under a shared lock, gives it to each registered handler in turn.
 * Each handler checks its own flag and filter and writes under its own mutex through DoOutput.
 * Handlers are owned by the logger and are added or removed under an exclusive lock, either
 * directly or by creating a registered class through reflection. The console handler writes to
 * standard error only when an environment flag is set.
 */
#include "OstrelLoggingCore.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace Ostrel {
namespace {

// Indexed by the enum's numeric value, so the order must match TOstrelLoggerLogLevel, from Trace
// at 0 to Custom at 7.
constexpr std::string_view kLevelNames[] = {"Trace", "Debug", "Info", "Warning", "Error", "Exception", "All", "Custom"};

// Set, not empty and not "0".
bool EnvironmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace

std::string_view LogLevelName(TOstrelLoggerLogLevel level) { return kLevelNames[static_cast<size_t>(level)]; }

void TOstrelLoggerBaseOutputHandler::Output(TOstrelLoggerLogLevel level, std::string_view line) {
    // Checked before taking the lock, so an inactive or filtered handler costs no locking.
    if (!FActive || !FLogLevelFilters.Contains(level)) {
        return;
    }
    // The handler's own mutex: lines from threads logging at once reach DoOutput one at a time.
    std::lock_guard lock(FCriticalSection);
    DoOutput(line);
}

TOstrelLoggerConsoleOutputHandler::TOstrelLoggerConsoleOutputHandler()
    : FToStandardError(EnvironmentFlag("QUELLMARK_LOG_STDERR")) {}

void TOstrelLoggerConsoleOutputHandler::DoOutput(std::string_view line) {
    if (!FToStandardError) {
        return;
    }
    // One write per line, so that lines from several processes sharing the journal's pipe
    // stay whole. A standard error that cannot take it must not fail the request.
    std::string text(line);
    text += '\n';
    // The result is discarded, so a failed or short write loses the line without notice.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

TOstrelCustomLogger& TOstrelCustomLogger::Instance() {
    // A function-local static, built once on the first call with the language's thread-safe
    // initialisation.
    static TOstrelCustomLogger instance;
    return instance;
}

TOstrelCustomLogger::TOstrelCustomLogger() {
    // Parses the default format strings; without this the part formats would stay empty and every
    // part would add nothing to a line.
    SetOutputFormats({});
    RegisterOutputHandler(std::make_unique<TOstrelLoggerConsoleOutputHandler>());
}

void TOstrelCustomLogger::SetOutputFormats(const TOstrelLoggerOutputFormats& formats) {
    FOutputFormats = {TOstrelPartFormat::Parse(formats.TimeStamp), TOstrelPartFormat::Parse(formats.ProcessID),
                      TOstrelPartFormat::Parse(formats.ThreadID),  TOstrelPartFormat::Parse(formats.LogLevel),
                      TOstrelPartFormat::Parse(formats.Value),     TOstrelPartFormat::Parse(formats.Name),
                      TOstrelPartFormat::Parse(formats.Type),      TOstrelPartFormat::Parse(formats.MemoryUsage)};
}

void TOstrelCustomLogger::Log(TOstrelLoggerLogLevel level, const Base::TValue& value, std::string_view name) {
    // Filtering here skips formatting altogether; each handler filters again with its own
    // settings.
    if (!FActive || !FLogLevelFilters.Contains(level)) {
        return;
    }
    // Built before the lock is taken, so formatting never holds up a registration.
    const std::string line = FormatLine(level, value, name);
    // Shared, so several threads can pass lines to handlers at once; a handler that throws ends
    // the loop, and the handlers after it miss that line.
    std::shared_lock lock(FHandlersLock);
    for (const auto& handler : FManagedOutputHandlers) {
        handler->Output(level, line);
    }
}

std::string TOstrelCustomLogger::FormatLine(TOstrelLoggerLogLevel level, const Base::TValue& value,
                                            std::string_view name) const {
    using enum TOstrelLoggerOutput;
    const TFormats& f = FOutputFormats;
    // A string value, the usual one, is appended from where it is; the line is made once
    // with room for the value and the parts around it, as this runs for every request.
    std::string otherText;
    // The view points either into the value or into otherText, so otherText is declared first to
    // outlive it.
    std::string_view text;
    if (FOutputs.Contains(loValue)) {
        const auto* const textValue = std::get_if<std::string>(&static_cast<const Base::TValueVariant&>(value));
        text = textValue ? std::string_view(*textValue) : std::string_view(otherText = ValueText(value));
    }
    // Three spaces per level, with a negative indent counted as zero: an indent of 2 gives six
    // spaces.
    const auto indent = static_cast<size_t>(std::max(FIndent, 0)) * 3;
    std::string line;
    // The extra 128 bytes cover the usual fixed parts, so the line seldom reallocates.
    line.reserve(indent + text.size() + name.size() + 128);
    line.append(indent, ' ');
    if (FOutputs.Contains(loTimeStamp)) {
        f.TimeStamp.AppendTo(line, FormatNow(f.TimeStamp.Pattern));
    }
    if (FOutputs.Contains(loProcessID)) {
        f.ProcessID.AppendTo(line, std::to_string(::getpid()));
    }
    if (FOutputs.Contains(loThreadID)) {
        f.ThreadID.AppendTo(line, std::to_string(::gettid()));
    }
    if (FOutputs.Contains(loMemoryUsage)) {
        f.MemoryUsage.AppendTo(line, FormatBytes(ResidentMemory()));
    }
    if (FOutputs.Contains(loLogLevel)) {
        f.LogLevel.AppendTo(line, LogLevelName(level));
    }
    if (FOutputs.Contains(loName) && !name.empty()) {
        f.Name.AppendTo(line, name);
    }
    // An empty value, or the Value output switched off, leaves out the whole Value part, label and
    // brackets included.
    if (!text.empty()) {
        f.Value.AppendTo(line, text);
    }
    // ValueTypeName is empty for an empty value, so such a value gets no Type part.
    if (const std::string type = FOutputs.Contains(loType) ? ValueTypeName(value) : ""; !type.empty()) {
        f.Type.AppendTo(line, type);
    }
    // StripTags turns break tags into line ends first, so the next step can put a tab after each
    // one; the reverse order would leave those lines unindented.
    return IndentContinuationLines(StripTags(std::move(line)));
}

TOstrelLoggerBaseOutputHandler& TOstrelCustomLogger::RegisterOutputHandler(
    std::unique_ptr<TOstrelLoggerBaseOutputHandler> handler) {
    // Exclusive: waits until the entries currently being passed to handlers are done.
    std::unique_lock lock(FHandlersLock);
    FManagedOutputHandlers.push_back(std::move(handler));
    // Handlers are held by unique_ptr, so this reference stays valid when the vector grows, until
    // the handler is removed.
    return *FManagedOutputHandlers.back();
}

TOstrelLoggerBaseOutputHandler& TOstrelCustomLogger::RegisterOutputHandlerClass(
    const Base::TRttiClass& handlerClass, const std::vector<Base::TValue>& parameters) {
    std::unique_ptr<Base::TObject> object = handlerClass.CreateWith(parameters);
    // A created object that is not a handler is freed by `object` when the exception leaves.
    auto* handler = dynamic_cast<TOstrelLoggerBaseOutputHandler*>(object.get());
    if (handler == nullptr) {
        throw Base::EInvalidCast(Base::Format("%s is not a log output handler", {handlerClass.QualifiedName()}));
    }
    // Ownership moves to the unique_ptr made from the cast pointer; constructing it cannot throw.
    object.release();
    return RegisterOutputHandler(std::unique_ptr<TOstrelLoggerBaseOutputHandler>(handler));
}

void TOstrelCustomLogger::RemoveOutputHandler(const TOstrelLoggerBaseOutputHandler& handler) {
    std::unique_lock lock(FHandlersLock);
    // Compared by address; a handler that is not registered leaves the list unchanged. Once
    // erased, the handler is destroyed and earlier references to it dangle.
    std::erase_if(FManagedOutputHandlers, [&](const auto& item) { return item.get() == &handler; });
}

const Base::TRttiClass& TOstrelCustomLogger::RegisteredClass(const std::type_info& type) {
    // Looked up by the type's type_index, so only classes registered in the registry, as the text
    // handler registers itself, are found.
    const Base::TRttiClass* found = Base::TRttiRegistry::Instance().FindClass(std::type_index(type));
    if (found == nullptr) {
        throw Base::EInvalidCast(Base::Format("Class %s is not registered", {Base::TypeName(type)}));
    }
    return *found;
}

}  // namespace Ostrel
