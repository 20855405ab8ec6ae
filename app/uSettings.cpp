/*
 * Reads the gateway's settings from the environment through a table. Each row holds the variable's
 * name, default and meaning for `--help`, plus a function that checks a value and stores it in
 * TSettings, or throws ESettingsError naming the variable. ReadSettings walks the rows in order
 * and skips unset variables, and empty ones unless the row takes empty. Skipped rows keep
 * TSettings' defaults. It then checks that both credentials are given or neither, and resolves the
 * share folder. The helpers parse a base URL's port, locate the installed data and point FIREBIRD
 * at its configuration.
 */
#include "uSettings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Base.Text.h"
#include "Web.AdminListener.h"
#include "Web.TrustedProxies.h"

namespace App {
namespace {

// One setting: how `--help` describes it and how a value that is set is checked and kept.
// A new setting is one more row here.
struct TSettingRow {
    TSettingDescription Description;
    void (*Apply)(TSettings& settings, const std::string& value);
    // Set but empty is a value of its own (switching something off), not the default.
    bool TakesEmpty = false;
};

// Every refusal has the form NAME="value": reason.
[[noreturn]] void Refuse(std::string_view name, const std::string& value, std::string_view why) {
    throw ESettingsError(std::string(name) + "=\"" + value + "\": " + std::string(why));
}

// "http://HOST:PORT/PATH/" as the listener registers it: a port from 1 to 65535 and a path
// that ends in "/".
void ApplyBaseUrl(TSettings& settings, const std::string& value) {
    const auto refuse = [&](std::string_view why) { Refuse("QUELLMARK_BASE_URL", value, why); };
    // Lowered first, so the scheme may be in any case.
    if (!Base::LowerCase(value).starts_with("http://")) refuse("not an http:// URL");
    if (value.find('/', 7) == std::string::npos || value.back() != '/')
        refuse("the URL must end in a path ending in \"/\"");
    // BaseUrlPort gives 0 for a missing port, a port with no host, or a port outside 1..65535.
    if (BaseUrlPort(value) == 0) refuse("the URL must name a host and a port from 1 to 65535");
    settings.BaseUrl = value;
}

void ApplyLogFile(TSettings& settings, const std::string& value) {
    // Catches a trailing "/" even when no such folder exists yet, and also catches an existing
    // folder named without one.
    if (value.back() == '/' || std::filesystem::is_directory(value))
        Refuse("QUELLMARK_LOG_FILE", value, "names a folder, not a file");
    settings.LogFile = value;
}

// Only checked here: the log's standard-error output reads the variable itself when it is
// created.
void CheckLogStderr(TSettings&, const std::string& value) {
    // Nothing is stored for this row.
    if (value != "0" && value != "1") Refuse("QUELLMARK_LOG_STDERR", value, "must be 0 (off) or 1 (on)");
}

void ApplyAuthUser(TSettings& settings, const std::string& value) {
    // Basic authentication joins user and password with a colon, so a user cannot hold one.
    if (value.find(':') != std::string::npos) Refuse("QUELLMARK_AUTH_USER", value, "must not contain \":\"");
    settings.AuthUser = value;
}

// A whole number from `low` to `high`, or the variable is refused with `what` in its message.
int WholeNumber(std::string_view name, const std::string& value, int low, int high, std::string_view what) {
    // At most 9 digits keeps std::stoi inside int. Any other text maps to -1, which is below every
    // low bound used here. Example with 1..32767: "0" and "32768" are refused, "10" gives 10.
    const bool digits = value.size() <= 9 && std::all_of(value.begin(), value.end(), Base::IsAsciiDigit);
    const int number = digits ? std::stoi(value) : -1;
    if (number < low || number > high)
        Refuse(name, value,
               "must be a whole number of " + std::string(what) + " from " + std::to_string(low) + " to " +
                   std::to_string(high));
    return number;
}

void ApplyDbLockTimeout(TSettings& settings, const std::string& value) {
    settings.DbLockTimeout = WholeNumber("QUELLMARK_DB_LOCK_TIMEOUT", value, 1, 32767, "seconds");
}

void ApplyIdempotencyHours(TSettings& settings, const std::string& value) {
    // Up to ten years: beyond that the cut-off time would leave the range of a timestamp.
    settings.IdempotencyHours = WholeNumber("QUELLMARK_IDEMPOTENCY_HOURS", value, 1, 87600, "hours");
}

void ApplyAdminUrl(TSettings& settings, const std::string& value) {
    // An empty value is kept as empty, meaning no admin listener. That is why this row takes
    // empty.
    if (!value.empty()) {
        try {
            Web::ParseAdminUrl(value);
        } catch (const Web::EAdminListenerError& e) {
            // The parser's message is appended after "=" without the usual quoting.
            throw ESettingsError("QUELLMARK_ADMIN_URL=" + e.Message());
        }
    }
    settings.AdminUrl = value;
}

void ApplyTrustedProxies(TSettings& settings, const std::string& value) {
    try {
        // Parsed only to check the text. The text itself is stored, and the container parses it
        // again.
        Web::TTrustedProxies::Parse(value);
    } catch (const Web::EInvalidTrustedProxies& e) {
        Refuse("QUELLMARK_TRUSTED_PROXIES", value, e.Message());
    }
    settings.TrustedProxies = value;
}

// Row order is the order `--help` lists and the order values are checked. Rows with inline lambdas
// store their value unchecked.
constexpr TSettingRow kSettings[] = {
    {{"QUELLMARK_BASE_URL", "http://localhost:2001/replicate/",
      "where the REST API answers (http://HOST:PORT/PATH/); every interface listens on PORT"},
     ApplyBaseUrl},
    {{"QUELLMARK_LOG_FILE", "Rest.log", "the request log; a relative path is taken in the working directory"},
     ApplyLogFile},
    {{"QUELLMARK_LOG_STDERR", "0", "1: every request log line goes to standard error as well"}, CheckLogStderr},
    {{"QUELLMARK_DB_SERVER", "(none: embedded engine)", "a Firebird server to use over TCP (host or host/port)"},
     [](TSettings& s, const std::string& v) { s.DbServer = v; }},
    {{"QUELLMARK_DB_DATABASE", "db_.fdb in the working directory",
      "the database file, or a path or alias on the server"},
     [](TSettings& s, const std::string& v) { s.DbDatabase = v; }},
    {{"QUELLMARK_DB_USER", "sysdba", "the database user"}, [](TSettings& s, const std::string& v) { s.DbUser = v; }},
    {{"QUELLMARK_DB_PASSWORD", "(built in)", "the database user's password"},
     [](TSettings& s, const std::string& v) { s.DbPassword = v; }},
    {{"QUELLMARK_DB_LOCK_TIMEOUT", "10",
      "seconds a transaction waits for a lock another program holds before answering 409"},
     ApplyDbLockTimeout},
    {{"QUELLMARK_IDEMPOTENCY_HOURS", "24", "hours the answer to a correction's Idempotency-Key is kept for retries"},
     ApplyIdempotencyHours},
    {{"QUELLMARK_AUTH_USER", "(none)",
      "with QUELLMARK_AUTH_PASSWORD: REST requests need these credentials (HTTP basic authentication)"},
     ApplyAuthUser},
    {{"QUELLMARK_AUTH_PASSWORD", "(none)", "the password of QUELLMARK_AUTH_USER"},
     [](TSettings& s, const std::string& v) { s.AuthPassword = v; }},
    {{"QUELLMARK_ADMIN_URL", "http://127.0.0.1:2002/",
      "where GET /live, /ready and /metrics answer (http://ADDRESS:PORT/, listening on that address only); "
      "set empty: no admin listener"},
     ApplyAdminUrl,
     true},
    {{"QUELLMARK_TRUSTED_PROXIES", "(none)",
      "addresses of the proxies (a TLS-terminating load balancer) whose X-Forwarded-Proto and X-Forwarded-Host "
      "decide the scheme and host of the absolute URLs the gateway writes"},
     ApplyTrustedProxies},
    {{"QUELLMARK_SHARE_DIR", "../share/quellmark-gateway beside the program",
      "the API page's files, database scripts and Firebird configuration folder"},
     [](TSettings& s, const std::string& v) { s.ShareDir = v; }},
};

}  // namespace

std::vector<TSettingDescription> SettingDescriptions() {
    std::vector<TSettingDescription> descriptions;
    for (const TSettingRow& row : kSettings) descriptions.push_back(row.Description);
    return descriptions;
}

TSettings ReadSettings(const TEnvironmentLookup& lookup) {
    TSettings settings;
    for (const TSettingRow& row : kSettings) {
        // Name is a string_view, so it is copied into a std::string to get a terminated name for
        // the lookup.
        const char* value = lookup(std::string(row.Description.Name).c_str());
        // Unset rows, and empty rows that do not take empty, keep TSettings' defaults.
        if (value != nullptr && (*value != '\0' || row.TakesEmpty)) row.Apply(settings, value);
    }
    // Only one of the two set, for example a user without a password, is refused after every row
    // has been read.
    if (settings.AuthUser.empty() != settings.AuthPassword.empty())
        throw ESettingsError("QUELLMARK_AUTH_USER and QUELLMARK_AUTH_PASSWORD must be set together");
    // Resolved only when QUELLMARK_SHARE_DIR gave nothing.
    if (settings.ShareDir.empty()) settings.ShareDir = DefaultShareDir();
    return settings;
}

TSettings ReadSettings() {
    return ReadSettings([](const char* name) { return std::getenv(name); });
}

int BaseUrlPort(std::string_view url) {
    if (url.size() < 7) return 0;
    const std::string_view authority = url.substr(7, url.find('/', 7) - 7);
    // The last colon is taken. A colon at position 0 means no host.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return 0;
    const std::string_view digits = authority.substr(colon + 1);
    // Up to 5 digits keeps std::stoi in range. Example: "host:2001" gives 2001, while "host:99999"
    // and "host:" give 0.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), Base::IsAsciiDigit)) return 0;
    const int port = std::stoi(std::string(digits));
    return port <= 65535 ? port : 0;
}

std::string DefaultShareDir() {
    std::error_code error;
    // The program's own path, read from the Linux proc link. If the read fails, a path relative to
    // the working directory is used.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "share/quellmark-gateway";
    // Two levels up, then share. Example: /opt/q/bin/gw resolves to
    // /opt/q/share/quellmark-gateway.
    return (program.parent_path().parent_path() / "share" / "quellmark-gateway").string();
}

}  // namespace App

namespace App {

std::string SwaggerUIFolder(const TSettings& settings) {
    return (std::filesystem::path(settings.ShareDir) / "swagger-ui").string();
}

std::string FirebirdConfigFolder(const TSettings& settings) {
    return (std::filesystem::path(settings.ShareDir) / "firebird").string();
}

void UseInstalledData(const TSettings& settings, std::ostream& errors) {
    const char* firebird = std::getenv("FIREBIRD");
    // Overwrites FIREBIRD only when it is unset or empty, so an operator's value wins.
    if (firebird == nullptr || *firebird == '\0') setenv("FIREBIRD", FirebirdConfigFolder(settings).c_str(), 1);
    // Without these the page answers 404 and the database cannot be opened; said at start,
    // where an operator looks, rather than found out at the first request.
    for (const auto& [folder, what] : {std::pair{SwaggerUIFolder(settings), "the API page's files are"},
                                       {std::string(std::getenv("FIREBIRD")), "the Firebird configuration is"}}) {
        // FIREBIRD is read again after the setenv above, so the folder checked is the one the
        // engine will use.
        if (!std::filesystem::is_directory(folder))
            errors << "quellmark-gateway: " << what << " not in " << folder
                   << " (is the gateway installed? QUELLMARK_SHARE_DIR names the folder)" << std::endl;
    }
}

}  // namespace App
