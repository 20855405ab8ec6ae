#pragma once

#include <ostream>

namespace App {

class TServerContainer;

// Runs the start-up without a window, for servers with no display: the status lines go to
// standard output and SIGINT or SIGTERM stops the listener; SIGHUP leaves it serving. A port
// taken by another program is said in one line. Returns the process exit code: 1 when the
// port is taken, when the listener's receive loop ended on an exception (said on standard
// error) or the stop failed. A stop that had to cut off requests still running ends the
// process at once, with status 1, after saying how many on standard error.
int RunHeadless(TServerContainer& container);

// Whether a window can be shown: a display is named (DISPLAY or WAYLAND_DISPLAY) and it
// answers. One that is named but does not answer (a stale DISPLAY over ssh, a display server
// not up yet) is reported in one line on `errors`, since the window toolkit would abort.
bool DisplayAnswers(std::ostream& errors);

}  // namespace App
