// The command line and the settings read from the environment: what each option and each
// variable changes, and the one-line message for each value that cannot be used.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "support/TextFiles.h"
#include "uCommandLine.h"
#include "uSettings.h"

namespace {

using TEnvironment = std::map<std::string, std::string>;

// Unset and empty are kept apart: a name missing from the map yields nullptr, while a name present
// with "" yields an empty string. The returned pointer refers to the caller's map, which outlives
// the ReadSettings call.
App::TSettings Read(const TEnvironment& environment) {
    return App::ReadSettings([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

// Collapses both outcomes into one string, either the ESettingsError message or "(accepted)", so
// each case compares a single value. Any other exception type propagates and fails the test.
std::string RefusalOf(const TEnvironment& environment) {
    try {
        Read(environment);
    } catch (const App::ESettingsError& e) {
        return e.Message();
    }
    return "(accepted)";
}

// An empty environment and one with three variables set to "" must give identical settings. This
// shows that an empty value falls back to the default for these variables.
TEST(Settings, UnsetOrEmptyKeepsTheDesignedBehaviour) {
    for (const TEnvironment& environment :
         {TEnvironment{},
          TEnvironment{{"QUELLMARK_BASE_URL", ""}, {"QUELLMARK_LOG_FILE", ""}, {"QUELLMARK_DB_USER", ""}}}) {
        const App::TSettings settings = Read(environment);
        EXPECT_EQ(settings.BaseUrl, "http://localhost:2001/replicate/");
        EXPECT_EQ(settings.LogFile, "Rest.log");
        EXPECT_EQ(settings.DbServer, "");
        EXPECT_EQ(settings.DbDatabase, "");
        EXPECT_EQ(settings.DbUser, "sysdba");
        EXPECT_EQ(settings.DbPassword, "pinewharf");
        EXPECT_EQ(settings.AuthUser, "");
        EXPECT_EQ(settings.AuthPassword, "");
        EXPECT_EQ(settings.ShareDir, App::DefaultShareDir());
        EXPECT_EQ(settings.AdminUrl, "http://127.0.0.1:2002/");
    }
}

TEST(Settings, EachVariableChangesItsSetting) {
    struct Case {
        const char* Name;
        const char* Value;
        std::function<std::string(const App::TSettings&)> Setting;
    };
    const std::vector<Case> cases = {
        {"QUELLMARK_BASE_URL", "http://+:8080/api/", [](const App::TSettings& s) { return s.BaseUrl; }},
        {"QUELLMARK_BASE_URL", "HTTP://[::1]:1/x/", [](const App::TSettings& s) { return s.BaseUrl; }},
        {"QUELLMARK_BASE_URL", "http://localhost:65535/", [](const App::TSettings& s) { return s.BaseUrl; }},
        {"QUELLMARK_LOG_FILE", "/var/log/gateway/requests.log", [](const App::TSettings& s) { return s.LogFile; }},
        {"QUELLMARK_DB_SERVER", "dbhost/3050", [](const App::TSettings& s) { return s.DbServer; }},
        {"QUELLMARK_DB_DATABASE", "/srv/db/gateway.fdb", [](const App::TSettings& s) { return s.DbDatabase; }},
        {"QUELLMARK_DB_USER", "gateway", [](const App::TSettings& s) { return s.DbUser; }},
        {"QUELLMARK_DB_PASSWORD", "p:w", [](const App::TSettings& s) { return s.DbPassword; }},
        {"QUELLMARK_SHARE_DIR", "/opt/gateway/share", [](const App::TSettings& s) { return s.ShareDir; }},
        {"QUELLMARK_ADMIN_URL", "http://[::1]:9102/", [](const App::TSettings& s) { return s.AdminUrl; }},
        {"QUELLMARK_ADMIN_URL", "http://localhost:2002/", [](const App::TSettings& s) { return s.AdminUrl; }},
        {"QUELLMARK_TRUSTED_PROXIES", "10.0.0.5, ::1", [](const App::TSettings& s) { return s.TrustedProxies; }},
        // Set empty, it switches the admin listener off rather than keeping the default.
        {"QUELLMARK_ADMIN_URL", "", [](const App::TSettings& s) { return s.AdminUrl; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
        EXPECT_EQ(c.Setting(Read({{c.Name, c.Value}})), c.Value);
    }
    // For QUELLMARK_LOG_STDERR only acceptance is checked: "0" and "1" pass, and any other value
    // is refused in the next test.
    for (const char* onOrOff : {"0", "1"}) EXPECT_EQ(RefusalOf({{"QUELLMARK_LOG_STDERR", onOrOff}}), "(accepted)");
    // The lock timeout defaults to 10, and both ends of its range, 1 and 32767, are accepted. The
    // values 0 and 32768 are refused below.
    EXPECT_EQ(Read({}).DbLockTimeout, 10);
    EXPECT_EQ(Read({{"QUELLMARK_DB_LOCK_TIMEOUT", "1"}}).DbLockTimeout, 1);
    EXPECT_EQ(Read({{"QUELLMARK_DB_LOCK_TIMEOUT", "32767"}}).DbLockTimeout, 32767);
    EXPECT_EQ(Read({}).IdempotencyHours, 24);
    EXPECT_EQ(Read({{"QUELLMARK_IDEMPOTENCY_HOURS", "2"}}).IdempotencyHours, 2);
    // The user and the password are accepted only as a pair. The password may contain a colon and
    // a space, whereas a colon in the user is refused below.
    const App::TSettings auth = Read({{"QUELLMARK_AUTH_USER", "operator"}, {"QUELLMARK_AUTH_PASSWORD", "a:b c"}});
    EXPECT_EQ(auth.AuthUser, "operator");
    EXPECT_EQ(auth.AuthPassword, "a:b c");
}

// Every message has the form NAME="value": reason, except the pairing rule, which names both
// variables.
TEST(Settings, AValueThatCannotBeUsedIsRefusedWithItsReason) {
    const std::string url = "QUELLMARK_BASE_URL=";
    // The text starts with the closing quote of the value, so each case appends it directly after
    // the URL.
    const std::string hostAndPort = "\": the URL must name a host and a port from 1 to 65535";
    struct Case {
        TEnvironment Environment;
        std::string Message;
    };
    // A URL with no port, an empty host, port 0 or 65536, a negative port, or non-digits in the
    // port all get the same host-and-port message. An out-of-range number of hours, even one too
    // large for an ordinary integer, gets the range message.
    const std::vector<Case> cases = {
        {{{"QUELLMARK_BASE_URL", "localhost:2001/replicate/"}},
         url + "\"localhost:2001/replicate/\": not an http:// URL"},
        {{{"QUELLMARK_BASE_URL", "https://localhost:2001/replicate/"}},
         url + "\"https://localhost:2001/replicate/\": not an http:// URL"},
        {{{"QUELLMARK_BASE_URL", "http://localhost:2001/replicate"}},
         url + "\"http://localhost:2001/replicate\": the URL must end in a path ending in \"/\""},
        {{{"QUELLMARK_BASE_URL", "http://localhost:2001"}},
         url + "\"http://localhost:2001\": the URL must end in a path ending in \"/\""},
        {{{"QUELLMARK_BASE_URL", "http://localhost/replicate/"}}, url + "\"http://localhost/replicate/" + hostAndPort},
        {{{"QUELLMARK_BASE_URL", "http://:2001/r/"}}, url + "\"http://:2001/r/" + hostAndPort},
        {{{"QUELLMARK_BASE_URL", "http://localhost:0/r/"}}, url + "\"http://localhost:0/r/" + hostAndPort},
        {{{"QUELLMARK_BASE_URL", "http://localhost:65536/r/"}}, url + "\"http://localhost:65536/r/" + hostAndPort},
        {{{"QUELLMARK_BASE_URL", "http://localhost:-1/r/"}}, url + "\"http://localhost:-1/r/" + hostAndPort},
        {{{"QUELLMARK_BASE_URL", "http://localhost:20x1/r/"}}, url + "\"http://localhost:20x1/r/" + hostAndPort},
        {{{"QUELLMARK_LOG_FILE", "/tmp/"}}, "QUELLMARK_LOG_FILE=\"/tmp/\": names a folder, not a file"},
        {{{"QUELLMARK_LOG_FILE", "/"}}, "QUELLMARK_LOG_FILE=\"/\": names a folder, not a file"},
        {{{"QUELLMARK_LOG_STDERR", "yes"}}, "QUELLMARK_LOG_STDERR=\"yes\": must be 0 (off) or 1 (on)"},
        {{{"QUELLMARK_DB_LOCK_TIMEOUT", "0"}},
         "QUELLMARK_DB_LOCK_TIMEOUT=\"0\": must be a whole number of seconds from 1 to 32767"},
        {{{"QUELLMARK_DB_LOCK_TIMEOUT", "32768"}},
         "QUELLMARK_DB_LOCK_TIMEOUT=\"32768\": must be a whole number of seconds from 1 to 32767"},
        {{{"QUELLMARK_DB_LOCK_TIMEOUT", "5s"}},
         "QUELLMARK_DB_LOCK_TIMEOUT=\"5s\": must be a whole number of seconds from 1 to 32767"},
        {{{"QUELLMARK_IDEMPOTENCY_HOURS", "-1"}},
         "QUELLMARK_IDEMPOTENCY_HOURS=\"-1\": must be a whole number of hours from 1 to 87600"},
        {{{"QUELLMARK_IDEMPOTENCY_HOURS", "99999999999"}},
         "QUELLMARK_IDEMPOTENCY_HOURS=\"99999999999\": must be a whole number of hours from 1 to 87600"},
        {{{"QUELLMARK_AUTH_USER", "a:b"}, {"QUELLMARK_AUTH_PASSWORD", "x"}},
         "QUELLMARK_AUTH_USER=\"a:b\": must not contain \":\""},
        {{{"QUELLMARK_AUTH_USER", "operator"}}, "QUELLMARK_AUTH_USER and QUELLMARK_AUTH_PASSWORD must be set together"},
        {{{"QUELLMARK_AUTH_PASSWORD", "secret"}},
         "QUELLMARK_AUTH_USER and QUELLMARK_AUTH_PASSWORD must be set together"},
        {{{"QUELLMARK_ADMIN_URL", "http://monitor.example:2002/"}},
         "QUELLMARK_ADMIN_URL=\"http://monitor.example:2002/\": the host must be an IP address or localhost"},
        {{{"QUELLMARK_ADMIN_URL", "http://127.0.0.1:2002/admin/"}},
         "QUELLMARK_ADMIN_URL=\"http://127.0.0.1:2002/admin/\": the URL must be http://ADDRESS:PORT/ with the path "
         "\"/\""},
        {{{"QUELLMARK_ADMIN_URL", "http://127.0.0.1:0/"}},
         "QUELLMARK_ADMIN_URL=\"http://127.0.0.1:0/\": the URL must name a port from 1 to 65535"},
        {{{"QUELLMARK_TRUSTED_PROXIES", "10.0.0.5,proxy.local"}},
         "QUELLMARK_TRUSTED_PROXIES=\"10.0.0.5,proxy.local\": \"proxy.local\" is not an IPv4 or IPv6 address"},
        {{{"QUELLMARK_ADMIN_URL", "https://127.0.0.1:2002/"}},
         "QUELLMARK_ADMIN_URL=\"https://127.0.0.1:2002/\": not an http:// URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(RefusalOf(c.Environment), c.Message);
    }
}

// The README's settings table, the package's environment file and --help name the same
// variables: a setting added to one is not missing from the others.
TEST(Settings, HelpReadmeAndEnvironmentFileListEverySetting) {
    std::ostringstream help;
    App::WriteHelp(help);
    // The source root comes from QM_SOURCE_DIR when it is set, otherwise from the current
    // directory.
    const std::string root = std::getenv("QM_SOURCE_DIR") != nullptr ? std::getenv("QM_SOURCE_DIR") : ".";
    const std::string readme = TestSupport::ReadAll(root + "/README.md");
    const std::string environmentFile = TestSupport::ReadAll(root + "/deploy/quellmark-gateway.default");
    // An empty read stops the test at this point, so that three empty name sets cannot compare
    // equal and pass.
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(environmentFile.empty());
    // Collects capture group 1 of every match into a set, so order and repeats do not matter.
    const auto names = [](const std::string& text, const std::regex& pattern) {
        std::set<std::string> found;
        for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at) found.insert((*at)[1]);
        return found;
    };
    // Help lists each variable on its own line, indented by two spaces.
    const std::set<std::string> inHelp = names(help.str(), std::regex(R"(\n  (QUELLMARK_\w+)\n)"));
    // Comparing the count against SettingDescriptions catches a description that has no help line,
    // or two descriptions that share a name.
    EXPECT_EQ(inHelp.size(), App::SettingDescriptions().size());
    EXPECT_EQ(names(readme, std::regex(R"(\n\| `(QUELLMARK_\w+)` \|)")), inHelp);
    // The environment file names each variable as a commented-out assignment, "#NAME=".
    EXPECT_EQ(names(environmentFile, std::regex(R"(\n#(QUELLMARK_\w+)=)")), inHelp);
}

// No arguments means Run. The flag --headless combines with an action, so "--headless --version"
// still asks for Version with Headless set.
TEST(CommandLine, OptionsAndWhatTheyAskFor) {
    using TAction = App::TCommandLine::TAction;
    struct Case {
        std::vector<const char*> Arguments;
        TAction Action;
        bool Headless;
    };
    const std::vector<Case> cases = {
        {{}, TAction::Run, false},
        {{"--headless"}, TAction::Run, true},
        {{"--help"}, TAction::Help, false},
        {{"--version"}, TAction::Version, false},
        {{"--headless", "--version"}, TAction::Version, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.empty() ? "(none)" : c.Arguments.front());
        const App::TCommandLine commandLine = App::ParseCommandLine(c.Arguments);
        EXPECT_EQ(commandLine.Action, c.Action);
        EXPECT_EQ(commandLine.Headless, c.Headless);
    }
}

// Anything starting with a dash that is not an exact known option is an unknown option; this
// covers "--HELP", which differs only in letter case, and "--help=1", which has a value attached.
// A plain word, including the empty string, is an unexpected argument.
TEST(CommandLine, AnArgumentItDoesNotKnowIsOneLine) {
    struct Case {
        std::vector<const char*> Arguments;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"--port"}, "unknown option \"--port\" (see --help)"},
        {{"--headless", "-h"}, "unknown option \"-h\" (see --help)"},
        {{"--HELP"}, "unknown option \"--HELP\" (see --help)"},
        {{"--help=1"}, "unknown option \"--help=1\" (see --help)"},
        {{"serve"}, "unexpected argument \"serve\" (see --help)"},
        {{""}, "unexpected argument \"\" (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            App::ParseCommandLine(c.Arguments);
            // Reached only when parsing does not throw. An exception of another type escapes the
            // try block and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const App::ECommandLineError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

}  // namespace
