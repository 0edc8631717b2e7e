// The terminal front-end of the debugger: console text to the terminal (in the debugger's colours
// when the output is a terminal), the place where a paused script stands with its class, source
// line and trace text, and the user's lines, typed or piped, read on a thread of their own and run
// on the main thread, where the debugger runs, in the order they came. Lines beginning with ':'
// are the front-end's own:
//   :page [vesko://name(a,b,...)]   shows a debugger page (without an address: the page list)
//   :follow n                       follows link [n] of the page shown last
//   :break Class line               sets a breakpoint on a source line of a class
//   :breakpoints                    lists the breakpoints
//   :clear Class line | :clear all  clears the breakpoints of a source line, or every one
//   :help                           lists these and the console commands
// A line whose first word is "help" lists them too; every other line is a console command. What a
// console command writes while it runs is its reply (dumps of classes, objects and values, made of
// texts from class files and scripts): it is shown with its control characters visible, as pages
// are; the title's own output passes as it is.
//
// Lines typed ahead keep their turn: a line that lets a paused title run (run, step, frame, ...)
// makes the lines read before it finished wait until the title pauses again, and every line read
// meanwhile waits behind them; with nothing waiting, a line runs as soon as it is read, paused or
// not. Once the input has ended, every pause lets the title run on (nobody is left to answer it);
// a title held by a script error cannot run on and is ended instead.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "TerminalInput.h"
#include "engine/PageRegistry.h"
#include "vm/debug/DebugSink.h"

class CTerminalSink final : public CDebugSink {
public:
    // Reads lines from inputFd and writes to output; colours when output is a terminal and the
    // environment does not ask for none (NO_COLOR).
    CTerminalSink(int inputFd, std::FILE* output);
    ~CTerminalSink() override;

    // Console text; the debugger's error report also marks the title as held by its error.
    void write(uint32_t colour, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    // Keeps the debugger and starts reading the terminal.
    void attach(CVeskoDebugger* debugger) override;
    // The class's source listed when a console command asks for it (source <class>); otherwise
    // (the first class, once its boot method has run) its name only.
    void showSource(int classHandle) override;
    // Kept as the place the script stands; listed when a console command asks for it (source).
    void showLocation(int classHandle, int lineIndex) override;
    // Stops reading, drops the lines not yet run and deletes this front-end.
    void release() override;
    // Shows where the title stands (the source line of the method that runs; between frames, no
    // method runs: before the boot method has run, or after), then runs the lines that waited for
    // the pause.
    void paused() override;
    // "Running" when the title was paused.
    void resumed() override;
    void registerPage(const char* name, const char* title, int flags, DebugPageHandler handler) override;
    void idle() override {}

    // Runs the lines read, in order, until one lets the title run while others wait (on the main
    // thread, whenever lines arrive and at every pause); then prompts while the title is paused,
    // or, once the input has ended, lets it run on.
    void runWaitingLines();

private:
    // One line the user typed.
    void runLine(const std::string& line);
    void say(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    void sayColoured(uint32_t colour, const std::string& text);
    // A line beginning with ':'.
    void runOwnCommand(const std::string& line);
    void sayHelp();
    void showPage(const std::string& link);
    // The class of that name, 0 (after saying so) when there is none.
    int classNamed(const std::string& className);
    void setBreakpoint(const std::string& className, int sourceLine);
    void listBreakpoints();
    void clearBreakpointsOn(const std::string& className, int sourceLine);
    void listSource(int classHandle, int currentIndex);
    // The paused title's input has ended: run on, or end a title held by its error.
    void endOfInput();
    std::string locationText(int classHandle, int lineIndex);

    CTerminalInput m_input;
    std::FILE* m_output;
    bool m_colours;
    CVeskoDebugger* m_debugger = nullptr;
    std::pair<int, int> m_location { -1, -1 };
    bool m_paused = false;      // paused, or stepping from a pause
    bool m_booted = false;      // the first class's boot method has run
    bool m_holding = false;     // the lines waiting wait for the next pause
    bool m_promptDue = false;   // the title paused, or a line ran, since the last prompt
    bool m_answering = false;   // a console command the user typed runs
    bool m_listed = false;      // the console command listed a source
    bool m_heldByError = false; // the debugger reported the error that holds the title
    CDebugPageRegistry m_pages;
    std::vector<std::string> m_links;
};
