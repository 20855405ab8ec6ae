#pragma once

#include <sys/types.h>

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

protected:
    // Raises EFOpenError when the file cannot be opened and Base::EWriteError when the
    // line cannot be written whole; a later line tries again.
    void DoOutput(std::string_view line) override;

private:
    void OpenIfMoved();
    void CloseFile();
    void Append(std::string_view bytes);
    // Tells standard error once when writing starts failing and once when it works again.
    void ReportFailure(const std::string& message);
    void ReportRecovery();

    std::string FFileName;
    int FFile = -1;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    std::string FBuffer;
    // The last line went out only in part; the next starts on a line of its own.
    bool FLineCut = false;
    bool FFailing = false;
};

// The text-file output of the log, "Rest.log" in this program.
class TOstrelLoggerTextOutputHandler : public TOstrelLoggerCustomFileOutputHandler {
public:
    using TOstrelLoggerCustomFileOutputHandler::TOstrelLoggerCustomFileOutputHandler;
};

}  // namespace Ostrel
