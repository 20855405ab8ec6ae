#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "Base.Stream.h"
#include "OstrelLoggingCore.h"

namespace Ostrel {

QM_DECLARE_EXCEPTION(EFOpenError, Base::EStreamError);

// Appends each line, ended by CR LF, to a file. A relative name is taken in the current
// directory at the time of writing. The file stays open between lines, but every line
// first checks that the name still leads to it: after the file was renamed or deleted
// (log rotation) the next line creates a new one under the name.
class TOstrelLoggerCustomFileOutputHandler : public TOstrelLoggerBaseOutputHandler {
public:
    explicit TOstrelLoggerCustomFileOutputHandler(std::string fileName) : FFileName(std::move(fileName)) {}
    ~TOstrelLoggerCustomFileOutputHandler() override;

    const std::string& FileName() const { return FFileName; }
    // Lines that could not be written since the handler was made.
    uint64_t LostLines() const { return FLostLines; }

protected:
    // Never raises: the log is a side channel, and a request must not fail because its
    // line could not be written. A line that cannot be (the file does not open, the disk
    // is full) is counted as lost; a later line tries again.
    void DoOutput(std::string_view line) override;

private:
    void OpenIfMoved();
    void CloseFile();
    void Append(std::string_view bytes);
    // Tells standard error once when writing starts failing and once when it works again.
    void ReportFailure(const char* message);
    void ReportRecovery();

    std::string FFileName;
    int FFile = -1;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    std::string FBuffer;
    // The last line went out only in part; the next starts on a line of its own.
    bool FLineCut = false;
    bool FFailing = false;
    // Read by anyone, written under the handler's lock.
    std::atomic<uint64_t> FLostLines = 0;
    uint64_t FLostWhileFailing = 0;
};

// The text-file output of the log, "Rest.log" in this program.
class TOstrelLoggerTextOutputHandler : public TOstrelLoggerCustomFileOutputHandler {
public:
    using TOstrelLoggerCustomFileOutputHandler::TOstrelLoggerCustomFileOutputHandler;
};

}  // namespace Ostrel
