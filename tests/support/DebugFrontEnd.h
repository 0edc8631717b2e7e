// Test helper for the engine's debugger: an in-process front-end that records what the debugger
// tells it and answers each pause as a real front-end does, from another thread through a call
// posted to the main thread (so the pause loop really waits for it).
#pragma once

#include "support/ScriptWorld.h"
#include "vm/debug/DebugSink.h"

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CEngineDebugger;

class RecordingFrontEnd final : public CDebugSink {
public:
    using Answer = std::function<void(CEngineDebugger&)>;

    ~RecordingFrontEnd() override;

    void write(uint32_t colour, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    void attach(CVeskoDebugger* debugger) override;
    void showSource(int classHandle) override { sources.push_back(classHandle); }
    void showLocation(int classHandle, int lineIndex) override;
    void release() override { ++releases; }
    // Records where the script stands, then posts the next answer (a failed test and "quit" when
    // none is left).
    void paused() override;
    void resumed() override { ++resumes; }
    void registerPage(const char* name, const char*, int, DebugPageHandler handler) override
    {
        pages.push_back(name);
        handlers.push_back(handler);
    }
    void idle() override { ++idles; }

    // Answers for the coming pauses, in order: console lines or calls.
    void answer(const std::string& consoleLine);
    void answer(Answer call);

    struct Write {
        uint32_t colour;
        std::string text;
    };
    // All console text, and each write with its colour.
    std::string console;
    std::vector<Write> writes;
    // The location shown at each pause ((-1, -1) when none was shown since the last resume).
    std::vector<std::pair<int, int>> pauses;
    std::vector<std::pair<int, int>> locations;
    std::vector<int> sources;
    std::vector<std::string> pages;
    std::vector<DebugPageHandler> handlers;
    int releases = 0;
    int resumes = 0;
    int idles = 0;
    CEngineDebugger* attached = nullptr;

private:
    static void runAnswer(void* frontEnd);

    std::deque<Answer> m_answers;
    std::pair<int, int> m_shown { -1, -1 };
    std::vector<std::thread> m_posters;
};

// A script world with the engine's debugger, enabled, in the VM and the recording front-end
// attached; the current folder is the world's private folder (the debugger keeps
// "breakpoints.info" there) while it lives.
class DebuggedWorld {
public:
    DebuggedWorld();
    ~DebuggedWorld();
    DebuggedWorld(const DebuggedWorld&) = delete;
    DebuggedWorld& operator=(const DebuggedWorld&) = delete;

    // The line index of each pause.
    std::vector<int> pausedLines() const;

    ScriptWorld world;
    RecordingFrontEnd frontEnd;
    CEngineDebugger& debugger;

private:
    std::string m_previousFolder;
    CEngineDebugger* m_debugger;
};
