/*
 * Builds the control window and drives the container's REST dispatcher from it. Construction lays
 * out the widgets, wires the buttons and the dispatcher's failure callback, then starts the
 * dispatcher. Destruction clears the callback, joins any stop thread and stops the dispatcher.
 * Start runs on the window thread; Stop runs on a thread of its own whose end is queued back to
 * the window, and listener failures are queued the same way, so the widgets are only touched on
 * the window thread.
 */
#include "uFrmServer.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

#include "uServerContainer.h"

namespace App {
namespace {

// The window is laid out for 96 pixels per inch; Qt scales device-independent pixels itself.
constexpr int kClientWidth = 477;
constexpr int kClientHeight = 254;
// resizeEvent derives the memo's margins from these: right 477 - 8 - 461 = 8, bottom 254 - 40 -
// 206 = 8.
constexpr int kMemoLeft = 8, kMemoTop = 40, kMemoWidth = 461, kMemoHeight = 206;

QFont FormFont() {
    QFont font(QFontDatabase::hasFamily("Tahoma") ? QString("Tahoma") : QApplication::font().family());
    font.setPointSize(8);
    return font;
}

// Rethrows the exception to read it: a std::exception gives its what(), anything else a fixed
// text.
QString ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

}  // namespace

TMainForm::TMainForm(TServerContainer& container, QWidget* parent)
    : QWidget(parent),
      FContainer(container),
      FmmInfo(new QPlainTextEdit(this)),
      FbtStart(new QPushButton(QStringLiteral("Start"), this)),
      FbtStop(new QPushButton(QStringLiteral("Stop"), this)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quellmark Gateway Mobile"));
    resize(kClientWidth, kClientHeight);
    setFont(FormFont());
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    FmmInfo->setObjectName(QStringLiteral("mmInfo"));
    FmmInfo->setReadOnly(true);
    FmmInfo->setGeometry(kMemoLeft, kMemoTop, kMemoWidth, kMemoHeight);
    FbtStart->setObjectName(QStringLiteral("btStart"));
    FbtStart->setGeometry(9, 8, 75, 25);
    FbtStop->setObjectName(QStringLiteral("btStop"));
    FbtStop->setGeometry(90, 8, 75, 25);
    setTabOrder(FmmInfo, FbtStart);
    setTabOrder(FbtStart, FbtStop);

    connect(FbtStart, &QPushButton::clicked, this, [this] { btStartClick(); });
    connect(FbtStop, &QPushButton::clicked, this, [this] { btStopClick(); });
    // Told on the receive loop's thread; the window hears of it on its own.
    FContainer.WebHttpSysDispatcher().SetOnFailure([this](const std::string& reason) {
        // Queued, so ListenerFailed runs later on the window's thread; reason is captured by value
        // because the caller's reference may be gone by then.
        QMetaObject::invokeMethod(
            this, [this, reason] { ListenerFailed(reason); }, Qt::QueuedConnection);
    });
    FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::resizeEvent(QResizeEvent* event) {
    // The memo is anchored on all four sides: it keeps its margins as the window grows.
    FmmInfo->setGeometry(kMemoLeft, kMemoTop, width() - (kClientWidth - kMemoWidth),
                         height() - (kClientHeight - kMemoHeight));
    QWidget::resizeEvent(event);
}

template <class Handler>
void TMainForm::Guarded(Handler handler) {
    try {
        handler();
    } catch (...) {
        QMessageBox::critical(this, QApplication::applicationName(), ExceptionText(std::current_exception()));
    }
}

void TMainForm::FormCreate() {
    // A failure to start leaves the window open, with the error box shown and no status line.
    Guarded([this] {
        FContainer.ApplyRunTimeSettings();
        FContainer.WebHttpSysDispatcher().Start();
        UpdateStatus();
    });
}

void TMainForm::FormDestroy() {
    // Cleared first, so a failure told during the stop no longer reaches this window; the join
    // that follows waits for a stop thread still running before the final stop.
    FContainer.WebHttpSysDispatcher().SetOnFailure(nullptr);
    if (FStopping.joinable()) FStopping.join();
    Guarded([this] { FContainer.WebHttpSysDispatcher().Stop(); });
}

void TMainForm::btStartClick() {
    Guarded([this] {
        FContainer.WebHttpSysDispatcher().Start();
        UpdateStatus();
    });
}

void TMainForm::btStopClick() {
    // A click during a stop in progress does nothing; both buttons stay disabled until StopEnded,
    // so neither can begin a second operation.
    if (FStopping.joinable()) return;
    FbtStart->setEnabled(false);
    FbtStop->setEnabled(false);
    FStopping = std::thread([this] {
        std::exception_ptr error;
        try {
            FContainer.WebHttpSysDispatcher().Stop();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, error] { StopEnded(error); }, Qt::QueuedConnection);
    });
}

void TMainForm::StopEnded(std::exception_ptr error) {
    // The thread has already posted its last act, so this join returns at once and leaves
    // FStopping free for the next stop.
    FStopping.join();
    if (error) {
        // The memo stays as it was; the buttons follow the listener, whatever the stop left.
        Guarded([error] { std::rethrow_exception(error); });
        UpdateButtons();
        return;
    }
    // The count of requests still running when the stop ended; 2 appends "2 requests still running
    // were cut off".
    if (const int cut = FContainer.WebHttpSysDispatcher().CutRequests(); cut > 0) {
        FmmInfo->appendPlainText(QStringLiteral("%1 requests still running were cut off").arg(cut));
    }
    UpdateStatus();
}

void TMainForm::ListenerFailed(const std::string& reason) {
    FmmInfo->appendPlainText(QStringLiteral("Server failed: ") + QString::fromStdString(reason));
    UpdateStatus();
}

void TMainForm::UpdateStatus() {
    UpdateButtons();
    FmmInfo->appendPlainText(QString::fromStdString(FContainer.StatusLine(FContainer.WebHttpSysDispatcher().Active())));
}

void TMainForm::UpdateButtons() {
    FbtStart->setEnabled(!FContainer.WebHttpSysDispatcher().Active());
    // Stop is always the opposite of Start, so exactly one button is enabled.
    FbtStop->setEnabled(!FbtStart->isEnabled());
}

}  // namespace App
