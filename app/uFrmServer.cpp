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
constexpr int kMemoLeft = 8, kMemoTop = 40, kMemoWidth = 461, kMemoHeight = 206;

QFont FormFont() {
    QFont font(QFontDatabase::hasFamily("Tahoma") ? QString("Tahoma") : QApplication::font().family());
    font.setPointSize(8);
    return font;
}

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
    Guarded([this] {
        FContainer.ApplyRunTimeSettings();
        FContainer.WebHttpSysDispatcher().Start();
        UpdateStatus();
    });
}

void TMainForm::FormDestroy() {
    Guarded([this] { FContainer.WebHttpSysDispatcher().Stop(); });
}

void TMainForm::btStartClick() {
    Guarded([this] {
        FContainer.WebHttpSysDispatcher().Start();
        UpdateStatus();
    });
}

void TMainForm::btStopClick() {
    Guarded([this] {
        FContainer.WebHttpSysDispatcher().Stop();
        UpdateStatus();
    });
}

void TMainForm::UpdateStatus() {
    const bool active = FContainer.WebHttpSysDispatcher().Active();
    FbtStart->setEnabled(!active);
    FbtStop->setEnabled(!FbtStart->isEnabled());
    FmmInfo->appendPlainText(QString::fromStdString(FContainer.StatusLine(active)));
}

}  // namespace App
