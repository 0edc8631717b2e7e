// The in-process debugger front-end.
#include "support/DebugFrontEnd.h"

#include "debugger/EngineDebugger.h"
#include "foundation/PostedCalls.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>

RecordingFrontEnd::~RecordingFrontEnd()
{
    // Each poster captures this, so all are joined before the recorded members go.
    for (std::thread& poster : m_posters)
        poster.join();
}

void RecordingFrontEnd::write(uint32_t colour, const char* fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    // Text beyond 4095 characters is cut off; a formatting error records an empty write.
    if (std::vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    va_end(args);
    console += text;
    writes.push_back({ colour, text });
}

void RecordingFrontEnd::attach(CVeskoDebugger* debugger)
{
    attached = static_cast<CEngineDebugger*>(debugger);
}

void RecordingFrontEnd::showLocation(int classHandle, int lineIndex)
{
    locations.emplace_back(classHandle, lineIndex);
    m_shown = { classHandle, lineIndex };
}

void RecordingFrontEnd::paused()
{
    // m_shown holds only what was shown since the last pause, so a pause with no showLocation
    // before it records (-1, -1).
    pauses.push_back(m_shown);
    m_shown = { -1, -1 };
    if (m_answers.empty()) {
        ADD_FAILURE() << "the script paused with no answer left";
        m_answers.push_back([](CEngineDebugger& debugger) { debugger.command("quit"); });
    }
    // Posting happens from a new thread while paused returns; runAnswer later runs on the main
    // thread with this as its argument.
    m_posters.emplace_back([this] { EXPECT_TRUE(postToMainThread(runAnswer, this)); });
}

void RecordingFrontEnd::runAnswer(void* frontEnd)
{
    auto* self = static_cast<RecordingFrontEnd*>(frontEnd);
    // Answers are taken first in, first out, so each pause gets the next one queued by answer.
    Answer next = std::move(self->m_answers.front());
    self->m_answers.pop_front();
    next(*self->attached);
}

void RecordingFrontEnd::answer(const std::string& consoleLine)
{
    m_answers.push_back([consoleLine](CEngineDebugger& debugger) { debugger.command(consoleLine.c_str()); });
}

void RecordingFrontEnd::answer(Answer call)
{
    m_answers.push_back(std::move(call));
}

DebuggedWorld::DebuggedWorld()
    : debugger(*new CEngineDebugger())
{
    // The debugger is made with new and owned through m_debugger, which the destructor deletes;
    // the reference only names it.
    m_debugger = &debugger;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here))
        m_previousFolder = here;
    // world is declared first, so it is built and its folder exists before this body runs.
    EXPECT_EQ(chdir(world.files.dir.c_str()), 0);
    debugger.enabled = 1;
    debugger.attachSink(&frontEnd);
    vmInit(&debugger);
}

DebuggedWorld::~DebuggedWorld()
{
    // The debugger goes first: it saves its breakpoints while the classes are loaded.
    delete m_debugger;
    vmInit(nullptr);
    // The old folder is restored only when getcwd could read it.
    if (!m_previousFolder.empty()) {
        EXPECT_EQ(chdir(m_previousFolder.c_str()), 0);
    }
}

std::vector<int> DebuggedWorld::pausedLines() const
{
    std::vector<int> lines;
    for (const auto& pause : frontEnd.pauses)
        lines.push_back(pause.second);
    return lines;
}
