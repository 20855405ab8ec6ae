#pragma once

#include <ostream>

namespace App {

class TServerContainer;

// Runs the start-up without a window, for servers with no display: the status lines go to
// standard output and SIGINT or SIGTERM stops the listener; SIGHUP leaves it serving. A port
// taken by another program is said in one line. Returns the process exit code.
int RunHeadless(TServerContainer& container);

// Whether a window can be shown: a display is named (DISPLAY or WAYLAND_DISPLAY) and it
// answers. One that is named but does not answer (a stale DISPLAY over ssh, a display server
// not up yet) is reported in one line on `errors`, since the window toolkit would abort.
bool DisplayAnswers(std::ostream& errors);

}  // namespace App
