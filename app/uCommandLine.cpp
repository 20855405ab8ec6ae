/*
 * Parses the command line against one table of options, each holding a name, a help text and a
 * function that sets it on a TCommandLine. Help prints from the same table, so an option added
 * there is both accepted and listed. Help also lists every setting from the settings'
 * descriptions, and the version line comes from the build's macros.
 */
#include "uCommandLine.h"

#include <iomanip>
#include <string>
#include <string_view>

#include "GatewayVersion.h"
#include "uSettings.h"

namespace App {
namespace {

struct TOption {
    std::string_view Name;
    std::string_view Meaning;
    void (*Apply)(TCommandLine& commandLine);
};

constexpr TOption kOptions[] = {
    {"--headless", "run without a window even when a display is set", [](TCommandLine& c) { c.Headless = true; }},
    {"--help", "show this text and exit", [](TCommandLine& c) { c.Action = TCommandLine::TAction::Help; }},
    {"--version", "show the version and exit", [](TCommandLine& c) { c.Action = TCommandLine::TAction::Version; }},
};

}  // namespace

// Arguments are applied in order and none takes a value, so a later one wins: "--help --version"
// ends with Action Version, and repeats are harmless.
TCommandLine ParseCommandLine(std::span<const char* const> arguments) {
    TCommandLine commandLine;
    for (const std::string_view argument : arguments) {
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [&](const TOption& o) { return o.Name == argument; });
        if (option == std::end(kOptions)) {
            // A leading dash separates a mistyped option from a stray word: "-x" is an unknown
            // option, "x" an unexpected argument.
            const std::string what = argument.starts_with("-") ? "unknown option" : "unexpected argument";
            throw ECommandLineError(what + " \"" + std::string(argument) + "\" (see --help)");
        }
        option->Apply(commandLine);
    }
    return commandLine;
}

void WriteHelp(std::ostream& out) {
    out << "Usage: quellmark-gateway [--headless] [--help] [--version]\n"
           "\n"
           "A REST gateway in front of a Firebird database. It serves the REST API at the base URL,\n"
           "logs every request, and shows a small control window when a display answers; without\n"
           "one it runs headless until SIGINT or SIGTERM. SIGHUP reopens the request log.\n"
           "\n"
           "Options:\n";
    for (const TOption& option : kOptions)
        out << "  " << std::left << std::setw(12) << option.Name << option.Meaning << '\n';
    out << "\nEnvironment (unset or empty keeps the default):\n";
    for (const TSettingDescription& setting : SettingDescriptions()) {
        out << "  " << setting.Name << "\n      " << setting.Meaning << "\n      default: " << setting.Default << '\n';
    }
}

void WriteVersion(std::ostream& out) {
    out << "quellmark-gateway " << QM_VERSION;
    // An empty commit string leaves the commit out.
    if (*QM_GIT_COMMIT != '\0') out << " (commit " << QM_GIT_COMMIT << ')';
    out << '\n';
}

}  // namespace App
