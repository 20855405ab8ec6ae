#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace App {

class TServerContainer;

// The control window: Start and Stop switch the listener, the memo keeps one line per
// start or stop. It runs everything on the window thread; requests never touch it.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(TServerContainer& container, QWidget* parent = nullptr);
    ~TMainForm() override;

    QPlainTextEdit* mmInfo() const { return FmmInfo; }
    QPushButton* btStart() const { return FbtStart; }
    QPushButton* btStop() const { return FbtStop; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void btStartClick();
    void btStopClick();
    void UpdateStatus();
    // Runs an event handler; an exception shows the standard error box and ends the
    // handler there, so the status is not updated for that event.
    template <class Handler>
    void Guarded(Handler handler);

    TServerContainer& FContainer;
    QPlainTextEdit* FmmInfo;
    QPushButton* FbtStart;
    QPushButton* FbtStop;
};

}  // namespace App
