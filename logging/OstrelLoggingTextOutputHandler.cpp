/*
 * Writes log lines to a file that may be rotated underneath it. DoOutput builds each line with CR
 * LF in a reused buffer. OpenIfMoved reopens the file when its name no longer leads to the open
 * inode, and Append writes the line in a loop. Any failure is caught, counted as a lost line and
 * reported once on standard error, and the report lasts until a later line succeeds. The text
 * output handler registers itself with the reflection registry during static initialisation, so it
 * can be created from its class with a file name.
 */
#include "OstrelLoggingTextOutputHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Base.Rtti.Builder.h"

namespace Ostrel {
namespace {

// Registered by name so that start-up can create the handler from its class.
const bool kRegistered = [] {
    // Registers a constructor taking one string, the file name, so RegisterOutputHandlerClass can
    // create the handler from a single parameter.
    Base::TRttiRegistry::Instance().Register(Base::TClassBuilder<TOstrelLoggerTextOutputHandler>(
                                                 "OstrelLoggingTextOutputHandler", "TOstrelLoggerTextOutputHandler")
                                                 .Constructor<std::string>()
                                                 .Build());
    // The value only forces the registration to run during static initialisation.
    return true;
}();

}  // namespace

TOstrelLoggerCustomFileOutputHandler::~TOstrelLoggerCustomFileOutputHandler() { CloseFile(); }

void TOstrelLoggerCustomFileOutputHandler::DoOutput(std::string_view line) {
    // With no file name, lines are dropped without being counted as lost.
    if (FFileName.empty()) {
        return;
    }
    // One buffer is reused across lines; it is only touched under the handler's lock.
    FBuffer.clear();
    // After a partial write the file ends mid-line, so a leading line end puts this line on a line
    // of its own.
    if (FLineCut) {
        FBuffer += "\r\n";
    }
    FBuffer += line;
    FBuffer += "\r\n";
    try {
        // Reopening sits inside the try, so a file that cannot be opened counts as a lost line,
        // like a failed write.
        OpenIfMoved();
        Append(FBuffer);
    } catch (const std::exception& e) {
        ++FLostLines;
        ++FLostWhileFailing;
        ReportFailure(e.what());
        return;
    }
    // Reached only after the whole line went out.
    ReportRecovery();
}

void TOstrelLoggerCustomFileOutputHandler::OpenIfMoved() {
    struct stat byName {};
    // Skips reopening while the name still leads to the same device and inode; a failed stat, such
    // as for a deleted file, forces a new open.
    if (FFile >= 0 && ::stat(FFileName.c_str(), &byName) == 0 && byName.st_ino == FInode && byName.st_dev == FDevice) {
        return;
    }
    CloseFile();
    // O_APPEND puts each write at the current end, and O_CREAT remakes a file that was rotated
    // away; mode 0644 applies before the umask.
    const int file = ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        throw EFOpenError(Base::Format("Cannot open file \"%s\". %s", {FFileName, std::strerror(errno)}));
    }
    struct stat opened {};
    ::fstat(file, &opened);
    FFile = file;
    FDevice = opened.st_dev;
    FInode = opened.st_ino;
}

void TOstrelLoggerCustomFileOutputHandler::CloseFile() {
    if (FFile >= 0) {
        ::close(FFile);
        FFile = -1;
    }
}

void TOstrelLoggerCustomFileOutputHandler::Append(std::string_view bytes) {
    // One write call per line: with O_APPEND it lands whole at the end of the file, even
    // when another process appends to the same file.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FFile, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes is treated as a full disk, so the loop cannot spin.
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // Records whether part of this line reached the file; closing the file makes the next
            // line reopen it.
            FLineCut = done > 0;
            CloseFile();
            throw Base::EWriteError(Base::Format("Cannot write file \"%s\". %s", {FFileName, std::strerror(error)}));
        }
        done += static_cast<size_t>(n);
    }
    FLineCut = false;
}

void TOstrelLoggerCustomFileOutputHandler::ReportFailure(const char* message) {
    if (!FFailing) {
        FFailing = true;
        std::fprintf(stderr, "log output: %s; lines are lost until it can be written.\n", message);
    }
}

void TOstrelLoggerCustomFileOutputHandler::ReportRecovery() {
    if (FFailing) {
        FFailing = false;
        std::fprintf(stderr, "log output: writing \"%s\" again; %llu lines were lost.\n", FFileName.c_str(),
                     static_cast<unsigned long long>(FLostWhileFailing));
        FLostWhileFailing = 0;
    }
}

}  // namespace Ostrel
