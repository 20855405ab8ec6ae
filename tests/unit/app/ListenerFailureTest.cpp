// The listener failing under the program: a receive loop that ends on an exception ends the
// headless process non-zero and is told in the window's memo, with Start enabled again; a
// stop that waits for running requests leaves the window answering meanwhile. The seam is
// the listener's worker pool, which a dispatcher of the tests' own puts in.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "uFrmServer.h"
#include "uHeadless.h"
#include "uServerContainer.h"

using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

// Takes no work, as a pool that can no longer start a thread: the receive loop fails on the
// first request it receives.
class TRefusingPool : public Web::TWinThreadPool {
public:
    bool QueueUserWorkItem(TWorkProc) override {
        errno = EAGAIN;
        return false;
    }
};

// Waits at stop until the test lets it go, as requests that take their time would.
class TSlowStoppingPool : public Web::TWinThreadPool {
public:
    explicit TSlowStoppingPool(std::shared_future<void> release) : FRelease(std::move(release)) {}

protected:
    bool WaitFor(std::uint32_t milliseconds) override {
        FRelease.wait();
        return TWinThreadPool::WaitFor(milliseconds);
    }

private:
    std::shared_future<void> FRelease;
};

template <class TPool, class... TArgs>
class TDispatcherWith : public Web::TWebHttpSysDispatcher {
public:
    explicit TDispatcherWith(TArgs... args) : FMake([=] { return std::make_unique<TPool>(args...); }) {}

protected:
    std::unique_ptr<Web::THttpSysServer> CreateHttpSys() override {
        return std::make_unique<Web::THttpSysServer>(FMake());
    }

private:
    std::function<std::unique_ptr<Web::TWinThreadPool>()> FMake;
};

// Connects to port 2001 until the listener takes the connection, then sends one request.
void SendOneRequest() {
    for (const auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(2001);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET /replicate/ HTTP/1.1\r\nHost: localhost\r\n\r\n";
            send(s, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[256];
            while (recv(s, buffer, sizeof buffer, 0) > 0) {
            }
            close(s);
            return;
        }
        close(s);
        std::this_thread::sleep_for(20ms);
    }
}

// Runs the window's events until `done` holds or 10 s pass.
template <class TDone>
bool ProcessEventsUntil(TDone done) {
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !done() && std::chrono::steady_clock::now() < deadline;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

}  // namespace

TEST(ListenerFailure, HeadlessExitsNonZeroSayingWhy) {
    App::TServerContainer container(App::ReadSettings(), std::make_unique<TDispatcherWith<TRefusingPool>>());
    std::promise<void> returned;
    const pthread_t self = pthread_self();
    auto client = std::async(std::launch::async, [hasReturned = returned.get_future(), self] {
        SendOneRequest();
        // Should the failure go unnoticed, a SIGTERM ends the wait (and the test fails on 0).
        if (hasReturned.wait_for(15s) == std::future_status::timeout) pthread_kill(self, SIGTERM);
    });
    testing::internal::CaptureStderr();
    const int status = App::RunHeadless(container);
    returned.set_value();
    const std::string errors = testing::internal::GetCapturedStderr();
    client.get();
    EXPECT_EQ(status, 1);
    EXPECT_THAT(errors, HasSubstr("receive loop ended by exception (EHttpSysServerException: Thread Pool Error"));
    EXPECT_THAT(errors, HasSubstr("stopped because the server failed"));
    EXPECT_FALSE(container.WebHttpSysDispatcher().Active());
}

TEST(ListenerFailure, TheWindowSaysSoAndStartsAgain) {
    App::TServerContainer container(App::ReadSettings(), std::make_unique<TDispatcherWith<TRefusingPool>>());
    App::TMainForm form(container);
    ASSERT_FALSE(form.btStart()->isEnabled());
    auto client = std::async(std::launch::async, SendOneRequest);
    const auto memo = [&form] { return form.mmInfo()->toPlainText(); };
    ASSERT_TRUE(ProcessEventsUntil([&] { return memo().contains("Server stopped"); })) << memo().toStdString();
    client.get();
    EXPECT_THAT(memo().toStdString(), HasSubstr("\nServer failed: EHttpSysServerException: Thread Pool Error"));
    EXPECT_TRUE(form.btStart()->isEnabled());
    EXPECT_FALSE(form.btStop()->isEnabled());
    form.btStart()->click();
    EXPECT_TRUE(container.WebHttpSysDispatcher().Active());
}

TEST(ListenerFailure, TheWindowAnswersWhileAStopWaits) {
    std::promise<void> release;
    App::TServerContainer container(
        App::ReadSettings(),
        std::make_unique<TDispatcherWith<TSlowStoppingPool, std::shared_future<void>>>(release.get_future().share()));
    App::TMainForm form(container);
    form.btStop()->click();
    EXPECT_FALSE(form.btStart()->isEnabled()) << "no start while the stop runs";
    EXPECT_FALSE(form.btStop()->isEnabled());
    bool timerRan = false;
    QTimer::singleShot(10, [&timerRan] { timerRan = true; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return timerRan; })) << "the window's events stood still";
    EXPECT_FALSE(form.mmInfo()->toPlainText().contains("Server stopped"));
    release.set_value();
    EXPECT_TRUE(ProcessEventsUntil([&] { return form.mmInfo()->toPlainText().contains("Server stopped"); }));
    EXPECT_TRUE(form.btStart()->isEnabled());
}
