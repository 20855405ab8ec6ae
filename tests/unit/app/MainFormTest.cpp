#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <utility>

#include "support/PortBlocker.h"
#include "uFrmServer.h"
#include "uServerContainer.h"

namespace {

const QString kStarted = "Server started at http://localhost:2001/replicate/";

QStringList MemoLines(const App::TMainForm& form) {
    return form.mmInfo()->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// The next widget that Tab moves to, passing over the memo's inner scroll parts.
QWidget* NextTabStop(QWidget* from) {
    QWidget* w = from->nextInFocusChain();
    while (w != from && !((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() && w->parentWidget()->isWindow())) {
        w = w->nextInFocusChain();
    }
    return w;
}

bool PortAcceptsConnections() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2001);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

// Reads and closes every modal message box as soon as the event loop it runs shows it: a start
// that fails (the port taken by another program, another test run) then fails the test with
// the box's text instead of waiting for a click that never comes.
class TMessageBoxCloser {
public:
    TMessageBoxCloser() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                FShown += box->text();
                box->accept();
            }
        });
        FTimer.start(10);
    }

    // What the boxes said since the last call.
    QString Take() { return std::exchange(FShown, QString()); }

private:
    QTimer FTimer;
    QString FShown;
};

}  // namespace

// Every window here starts the listener on port 2001; a box shown along the way is a failure
// unless the test takes its text.
class MainForm : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(FBoxes.Take().toStdString(), ""); }

    TMessageBoxCloser FBoxes;
};

TEST_F(MainForm, LayoutMatchesTheDesign) {
    App::TServerContainer container;
    App::TMainForm form(container);
    EXPECT_EQ(form.windowTitle(), "Quellmark Gateway Mobile");
    EXPECT_EQ(form.size(), QSize(477, 254));
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_EQ(form.mmInfo()->geometry(), QRect(8, 40, 461, 206));
    EXPECT_TRUE(form.mmInfo()->isReadOnly());
    EXPECT_EQ(form.btStart()->geometry(), QRect(9, 8, 75, 25));
    EXPECT_EQ(form.btStart()->text(), "Start");
    EXPECT_EQ(form.btStop()->geometry(), QRect(90, 8, 75, 25));
    EXPECT_EQ(form.btStop()->text(), "Stop");
    EXPECT_EQ(NextTabStop(&form), form.mmInfo());
    EXPECT_EQ(NextTabStop(form.mmInfo()), form.btStart());
    EXPECT_EQ(NextTabStop(form.btStart()), form.btStop());
    EXPECT_EQ(NextTabStop(form.btStop()), form.mmInfo());

    // Anchored on all four sides: the memo keeps its margins as the window grows.
    form.show();
    form.resize(600, 400);
    QApplication::processEvents();
    EXPECT_EQ(form.mmInfo()->geometry(), QRect(8, 40, 584, 352));
}

TEST_F(MainForm, StartStopAndStartAgainAppendStatusLines) {
    App::TServerContainer container;
    App::TMainForm form(container);
    EXPECT_EQ(MemoLines(form), QStringList{kStarted});
    EXPECT_FALSE(form.btStart()->isEnabled());
    EXPECT_TRUE(form.btStop()->isEnabled());
    EXPECT_TRUE(container.WebHttpSysDispatcher().Active());

    form.btStop()->click();
    // The stop runs on a thread of its own and tells the window when it is done.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         MemoLines(form).size() < 2 && std::chrono::steady_clock::now() < deadline;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(MemoLines(form), (QStringList{kStarted, "Server stopped"}));
    EXPECT_TRUE(form.btStart()->isEnabled());
    EXPECT_FALSE(form.btStop()->isEnabled());
    EXPECT_FALSE(PortAcceptsConnections());

    form.btStart()->click();
    EXPECT_EQ(MemoLines(form), (QStringList{kStarted, "Server stopped", kStarted}));
    EXPECT_TRUE(PortAcceptsConnections());
}

TEST_F(MainForm, FailedStartShowsTheErrorBoxAndLeavesTheMemoEmpty) {
    const TPortBlocker blocker(2001);
    EXPECT_TRUE(blocker.Bound());
    App::TServerContainer container;
    App::TMainForm form(container);
    const QString shown = FBoxes.Take();
    EXPECT_TRUE(shown.contains("2001")) << shown.toStdString();
    EXPECT_TRUE(form.mmInfo()->toPlainText().isEmpty());
    EXPECT_TRUE(form.btStart()->isEnabled());
    EXPECT_TRUE(form.btStop()->isEnabled());
}

TEST_F(MainForm, ClosingTheWindowStopsTheListener) {
    App::TServerContainer container;
    {
        App::TMainForm form(container);
        form.show();
        ASSERT_TRUE(PortAcceptsConnections());
        form.close();
    }
    EXPECT_FALSE(container.WebHttpSysDispatcher().Active());
    EXPECT_FALSE(PortAcceptsConnections());
}

TEST(ServerContainer, StatusLineShowsWildcardHostAsLocalhost) {
    App::TServerContainer container;
    const struct {
        const char* baseUrl;
        const char* shown;
    } cases[] = {
        {"http://+:2001/replicate/", "Server started at http://localhost:2001/replicate/"},
        {"HTTP://+:8080/a/", "Server started at http://localhost:8080/a/"},
        {"hTtP://+/", "Server started at http://localhost/"},
        {"http://example.test:2001/x/", "Server started at http://example.test:2001/x/"},
    };
    for (const auto& c : cases) {
        container.RestApi().SetBaseUrl(c.baseUrl);
        EXPECT_EQ(container.StatusLine(true), c.shown);
    }
    EXPECT_EQ(container.StatusLine(false), "Server stopped");
}

TEST(ServerContainer, DatabaseIsTheFileInTheCurrentDirectory) {
    const auto previous = std::filesystem::current_path();
    const auto elsewhere = std::filesystem::temp_directory_path() / ("qm-cwd-" + std::to_string(getpid()));
    std::filesystem::create_directories(elsewhere);
    std::filesystem::current_path(elsewhere);
    App::TServerContainer container;
    container.ApplyRunTimeSettings();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(elsewhere);

    EXPECT_EQ(container.FbApi().Param("Database"), (elsewhere / "db_.fdb").string());
    EXPECT_EQ(container.FbApi().Param("Server"), "");
    EXPECT_EQ(container.FbApi().Param("DriverID"), "FB");
    EXPECT_EQ(container.FbApi().Param("User_Name"), "sysdba");
    EXPECT_EQ(container.RestApi().BaseUrl(), "http://localhost:2001/replicate/");
}

TEST(ServerContainer, EnvironmentNamesTheDatabaseServer) {
    setenv("QUELLMARK_DB_SERVER", "localhost/3051", 1);
    setenv("QUELLMARK_DB_DATABASE", "/srv/db/gateway.fdb", 1);
    App::TServerContainer container;
    container.ApplyRunTimeSettings();
    unsetenv("QUELLMARK_DB_SERVER");
    unsetenv("QUELLMARK_DB_DATABASE");
    EXPECT_EQ(container.FbApi().Param("Server"), "localhost/3051");
    EXPECT_EQ(container.FbApi().Param("Database"), "/srv/db/gateway.fdb");
}

int main(int argc, char** argv) {
    // Discovery runs this binary too, outside the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program finds its data beside itself; this binary lies elsewhere in the build tree.
    setenv("QUELLMARK_SHARE_DIR", QM_TEST_SHARE_DIR, 0);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
