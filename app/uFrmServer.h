#pragma once

#include <QWidget>
#include <exception>
#include <string>
#include <thread>

class QPlainTextEdit;
class QPushButton;

namespace App {

class TServerContainer;

// The control window: Start and Stop switch the listener, the memo keeps one line per
// start or stop. A stop waits for running requests (up to the listener's bound) on a thread
// of its own, so the window keeps answering meanwhile; a receive loop that fails is told in
// the memo. Requests never touch the window.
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
    // On the window thread, once the stop thread has ended.
    void StopEnded(std::exception_ptr error);
    void ListenerFailed(const std::string& reason);
    void UpdateStatus();
    void UpdateButtons();
    // Runs an event handler; an exception shows the standard error box and ends the
    // handler there, so the status is not updated for that event.
    template <class Handler>
    void Guarded(Handler handler);

    TServerContainer& FContainer;
    QPlainTextEdit* FmmInfo;
    QPushButton* FbtStart;
    QPushButton* FbtStop;
    std::thread FStopping;
};

}  // namespace App
