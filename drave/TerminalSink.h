// The terminal front-end of the debugger: console text to the terminal (in the debugger's colours
// when the output is a terminal), the place where a paused script stands with its class, source
// line and trace text, and the user's lines read from the terminal on a thread of their own and
// posted to the main thread, where the debugger runs them. Lines beginning with ':' are the
// front-end's own:
//   :page [vesko://name(a,b,...)]   shows a debugger page (without an address: the page list)
//   :follow n                       follows link [n] of the page shown last
//   :break Class line               sets a breakpoint on a source line of a class
//   :help                           lists these and the console commands
// A line whose first word is "help" lists them too; every other line is a console command. What a
// console command writes while it runs is its reply (dumps of classes, objects and values, made of
// texts from class files and scripts): it is shown with its control characters visible, as pages
// are; the title's own output passes as it is.
#pragma once

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/PageRegistry.h"
#include "vm/debug/DebugSink.h"

class CTerminalSink final : public CDebugSink {
public:
    // Reads lines from inputFd and writes to output; colours when output is a terminal and the
    // environment does not ask for none (NO_COLOR).
    CTerminalSink(int inputFd, std::FILE* output);
    ~CTerminalSink() override;

    void write(uint32_t colour, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    // Keeps the debugger and starts reading the terminal.
    void attach(CVeskoDebugger* debugger) override;
    void showSource(int classHandle) override;
    void showLocation(int classHandle, int lineIndex) override;
    // Stops reading, drops the lines not yet run and deletes this front-end.
    void release() override;
    void paused() override;
    void resumed() override;
    void registerPage(const char* name, const char* title, int flags, DebugPageHandler handler) override;
    void idle() override {}

    // One line the user typed (on the main thread).
    void runLine(const std::string& line);

private:
    void readInput();
    void say(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    void sayColoured(uint32_t colour, const std::string& text);
    // A line beginning with ':'.
    void runOwnCommand(const std::string& line);
    void sayHelp();
    void showPage(const std::string& link);
    void setBreakpoint(const std::string& className, int sourceLine);
    std::string locationText(int classHandle, int lineIndex);

    int m_inputFd;
    std::FILE* m_output;
    bool m_colours;
    int m_wakePipe[2] = { -1, -1 };
    std::thread m_reader;
    CVeskoDebugger* m_debugger = nullptr;
    std::pair<int, int> m_location { -1, -1 };
    bool m_paused = false;
    bool m_answering = false; // a console command the user typed runs
    CDebugPageRegistry m_pages;
    std::vector<std::string> m_links;
};
