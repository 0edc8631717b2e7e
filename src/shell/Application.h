// CApplication: the logger of the running engine and the owner of the shutdown sequence. Errors,
// warnings and traces go to the debugger when one exists; an error without one shows a box and
// ends the program; quit is the one way the process ends.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Logger.h"

class CApplication : public PLogger {
public:
    // The thread that makes the application is the main thread.
    CApplication();

    void onError(int code, const char* text) override;
    void onWarning(int code, const char* text) override;
    void onTrace(const char* text) override;
    int beforeMessageBox() override;
    void afterMessageBox() override;
    // The shutdown sequence, then the process ends: with exitCode, or 1 when exitCode is 0 and an
    // error has ended the program (an error passes 1). A call while it runs only records an
    // error's failure and stops the scripts that run (vmStopScripts); a call from another thread
    // is passed to the main thread.
    void quit(int exitCode) override;

    // Runs on the main thread what other threads reported; true when one of them asked to quit.
    bool deliverQueuedReports();

    // Set when an error ended the program: the exit status is then not 0.
    bool failed() const { return m_failed; }

private:
    struct QueuedReport {
        int level;
        int code;
        std::string text;
    };
    bool onMainThread() const { return std::this_thread::get_id() == m_mainThread; }
    void queue(int level, int code, const char* text);
    void shutdownAndExit(int exitCode);

    std::thread::id m_mainThread;
    std::mutex m_queueLock;
    std::vector<QueuedReport> m_queued;
    std::atomic<bool> m_quitRequested { false };
    bool m_quitting = false;
    bool m_failed = false;
};
