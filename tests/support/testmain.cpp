// Test main: a Qt application object for every test binary, offscreen when there is no
// display, with a private runtime folder; the screen tests also get the watch over
// windows nobody answers (screens.h).
//
// Every test has a deadline (KORVO_TEST_DEADLINE seconds, 300 by default): a test still
// running then is stopped with a message naming it and the window that was active, and
// the binary ends with a failure, well before ctest's own timeout would end a silent
// wait.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifdef KORVO_TEST_GUI
#include "screens.h"

#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

namespace {

class Deadline : public ::testing::EmptyTestEventListener {
public:
    explicit Deadline(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { watch(); }) {}
    ~Deadline() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_test = std::string(info.test_suite_name()) + "." + info.name();
        m_until = std::chrono::steady_clock::now() + m_limit;
        m_running = true;
        m_wake.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_wake.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            if (!m_running) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_until) != std::cv_status::timeout) continue;
            if (!m_running || std::chrono::steady_clock::now() < m_until) continue;
            std::string janela;
#ifdef KORVO_TEST_GUI
            janela = testui::janelaAtiva();
#endif
            std::fprintf(stderr, "\n%s is still running after %lld s: stopped. Active modal window: %s\n",
                         m_test.c_str(), static_cast<long long>(m_limit.count()),
                         janela.empty() ? "none" : janela.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_test;
    std::chrono::steady_clock::time_point m_until;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/korvo-xdg-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KORVO_TEST_GUI
    testui::vigiaJanelas();
#endif
    bool ok = false;
    const int segundos = qEnvironmentVariableIntValue("KORVO_TEST_DEADLINE", &ok);
    // The listener list owns it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new Deadline(std::chrono::seconds(ok && segundos > 0 ? segundos : 300)));
    return RUN_ALL_TESTS();
}
