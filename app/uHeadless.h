#pragma once

namespace App {

class TServerContainer;

// Runs the start-up without a window, for servers with no display: the status lines go to
// standard output and SIGINT or SIGTERM stops the listener. Returns the process exit code.
int RunHeadless(TServerContainer& container);

}  // namespace App
