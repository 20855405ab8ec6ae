#pragma once

namespace Platform {

// Points the FIREBIRD variable at the project's Firebird configuration folder (laid out by
// scripts/fb-config at build time) unless the environment already names one (a build of the
// program alone has no such folder and leaves the variable as it is), so that the
// embedded engine opens database files in a mode other processes can share. The first
// use of Firebird calls it; a program calls it at the start of main, before other threads run,
// because it changes the environment.
void FbUseProjectConfig();

}  // namespace Platform
