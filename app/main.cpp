#include <QApplication>
#include <iostream>
#include <memory>

#include "FbEnvironment.h"
#include "uAdminServer.h"
#include "uCommandLine.h"
#include "uFrmServer.h"
#include "uHeadless.h"
#include "uServerContainer.h"
#include "uSettings.h"

namespace {

// Runs the window until it is closed.
int RunWindow(int argc, char* argv[], App::TSettings settings) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quellmark Gateway"));
    App::TServerContainer container(std::move(settings));
    // The window goes before the container, so the listener stops before the components it
    // uses are freed.
    App::TMainForm form(container);
    form.show();
    // Serves beside the window for as long as it is open; it goes first, before the window
    // whose listener it reports on.
    std::unique_ptr<App::TAdminServer> admin;
    if (!container.Settings().AdminUrl.empty()) {
        try {
            admin = std::make_unique<App::TAdminServer>(container);
            admin->Start();
        } catch (const std::exception& e) {
            std::cerr << "quellmark-gateway: cannot start the admin listener at " << container.Settings().AdminUrl
                      << " (QUELLMARK_ADMIN_URL): " << e.what() << std::endl;
        }
    }
    return QApplication::exec();
}

}  // namespace

// The command line and the environment are read first: a mistake in either is one line on
// standard error and exit code 2, before anything starts. Leaks at exit are reported by
// LeakSanitizer in the sanitizer build.
int main(int argc, char* argv[]) {
    App::TCommandLine commandLine;
    App::TSettings settings;
    try {
        commandLine = App::ParseCommandLine({argv + 1, argv + argc});
        if (commandLine.Action == App::TCommandLine::TAction::Help) {
            App::WriteHelp(std::cout);
            return 0;
        }
        if (commandLine.Action == App::TCommandLine::TAction::Version) {
            App::WriteVersion(std::cout);
            return 0;
        }
        settings = App::ReadSettings();
    } catch (const Base::Exception& e) {
        std::cerr << "quellmark-gateway: " << e.Message() << std::endl;
        return 2;
    }
    // Firebird reads its settings from the environment; set it before any thread exists.
    App::UseInstalledData(settings, std::cerr);
    Platform::FbUseProjectConfig();
    if (commandLine.Headless || !App::DisplayAnswers(std::cerr)) {
        App::TServerContainer container(std::move(settings));
        return App::RunHeadless(container);
    }
    return RunWindow(argc, argv, std::move(settings));
}
