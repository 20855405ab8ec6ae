#pragma once

#include <ostream>
#include <span>

#include "Base.Exceptions.h"

namespace App {

// An argument the program does not take; the message is the one line to show.
QM_DECLARE_EXCEPTION(ECommandLineError, Base::Exception);

// What the program was asked to do. No arguments: run as designed, with a window when a
// display answers.
struct TCommandLine {
    enum class TAction { Run, Help, Version };
    TAction Action = TAction::Run;
    // Without a window even when a display is set.
    bool Headless = false;
};

// Reads the arguments after the program name. Raises ECommandLineError for the first one
// it does not know.
TCommandLine ParseCommandLine(std::span<const char* const> arguments);

// Usage, the options and every setting with its default.
void WriteHelp(std::ostream& out);
// The version, and the commit it was built from when built from git.
void WriteVersion(std::ostream& out);

}  // namespace App
