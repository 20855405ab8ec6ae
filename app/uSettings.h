#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Exceptions.h"

namespace App {

// A setting whose value cannot be used; the message names the variable and says why.
QM_DECLARE_EXCEPTION(ESettingsError, Base::Exception);

// Every setting of the gateway, as read from the environment. Unset (or empty) variables
// keep the values below, which are the gateway's designed behaviour.
struct TSettings {
    std::string BaseUrl = "http://localhost:2001/replicate/";
    // Relative names are taken in the working directory.
    std::string LogFile = "Rest.log";
    std::string DbServer;
    // Empty: "db_.fdb" in the working directory at start.
    std::string DbDatabase;
    std::string DbUser = "sysdba";
    std::string DbPassword = "pinewharf";
    // Both set: every REST request must carry them as HTTP basic authentication.
    std::string AuthUser;
    std::string AuthPassword;
    // The installed data: the API page's files, the database scripts and the Firebird
    // configuration folder. Empty until resolved: next to the program.
    std::string ShareDir;
    // Seconds a transaction waits for a lock another attachment holds (1..32767).
    int DbLockTimeout = 10;
    // How long the answer to an Idempotency-Key is kept for a retry.
    int IdempotencyHours = 24;
    // Where health and metrics answer; empty: nowhere.
    std::string AdminUrl = "http://127.0.0.1:2002/";
    // Addresses of the proxies whose X-Forwarded-Proto and X-Forwarded-Host are believed.
    std::string TrustedProxies;
};

// One row of the settings table, which `--help` and the README list.
struct TSettingDescription {
    std::string_view Name;
    std::string_view Default;
    std::string_view Meaning;
};

// The settings table, in the order `--help` lists it.
std::vector<TSettingDescription> SettingDescriptions();

// Reads every setting through `lookup` (a variable's value, or null when unset). Raises
// ESettingsError for the first value that cannot be used.
using TEnvironmentLookup = std::function<const char*(const char* name)>;
TSettings ReadSettings(const TEnvironmentLookup& lookup);
// The same over the process's environment.
TSettings ReadSettings();

// The installed folders inside the share folder: the API page's files and the Firebird
// configuration folder of the embedded engine.
std::string SwaggerUIFolder(const TSettings& settings);
std::string FirebirdConfigFolder(const TSettings& settings);

// Points FIREBIRD at the installed Firebird configuration folder unless the environment
// names one already, and says on `errors`, one line each, which installed folder is missing.
// Changes the environment: call it before any thread starts.
void UseInstalledData(const TSettings& settings, std::ostream& errors);

// The port of a base URL "http://HOST:PORT/PATH/", or 0 when the URL has none in 1..65535.
int BaseUrlPort(std::string_view url);

// The folder of installed data when QUELLMARK_SHARE_DIR does not name one: the program's
// folder, "..", "share/quellmark-gateway".
std::string DefaultShareDir();

}  // namespace App
