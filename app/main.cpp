#include <QApplication>
#include <iostream>

#include "FbEnvironment.h"
#include "uFrmServer.h"
#include "uHeadless.h"
#include "uServerContainer.h"

// No arguments are read: every setting is fixed in the start-up code. Leaks at exit are
// reported by LeakSanitizer in the sanitizer build.
int main(int argc, char* argv[]) {
    // Firebird reads its settings from the environment; set it before any thread exists.
    Platform::FbUseProjectConfig();
    if (!App::DisplayAnswers(std::cerr)) {
        App::TServerContainer container;
        return App::RunHeadless(container);
    }
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quellmark Gateway"));
    App::TServerContainer container;
    int exitCode = 0;
    {
        // The window goes before the container, so the listener stops before the
        // components it uses are freed.
        App::TMainForm form(container);
        form.show();
        exitCode = QApplication::exec();
    }
    return exitCode;
}
