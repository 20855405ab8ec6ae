#pragma once

namespace Platform {

// Points the FIREBIRD variable at the project's Firebird configuration folder (laid out by
// scripts/fb-config at build time) unless the environment already names one, so that the
// embedded engine opens database files in a mode other processes can share. The first
// use of Firebird calls it; a program calls it at the start of main, before other threads run,
// because it changes the environment.
void FbUseProjectConfig();

}  // namespace Platform
