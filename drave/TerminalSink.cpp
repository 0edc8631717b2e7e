// The terminal front-end.
#include "TerminalSink.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "SourceListing.h"
#include "TerminalText.h"
#include "engine/HtmlPageWriter.h"
#include "foundation/FormattedText.h"
#include "foundation/PostedCalls.h"
#include "vm/VeskoClass.h"
#include "vm/debug/VeskoDebugger.h"

namespace {

// The front-end that posted calls reach; a call posted before it was released finds none.
CTerminalSink* liveSink = nullptr;

void runWaitingLinesOf(void* sink)
{
    // The pointer is compared with the live front-end, so a call posted before the front-end was
    // destroyed does nothing.
    if (liveSink && sink == liveSink)
        liveSink->runWaitingLines();
}

// Whether the line's first word, after blanks, is word.
bool firstWordIs(const std::string& line, const char* word)
{
    char first[32] = "";
    // sscanf returns EOF for a blank line, so an empty line has no first word; a word longer than
    // 31 characters is compared by its first 31.
    return std::sscanf(line.c_str(), "%31s", first) == 1 && std::strcmp(first, word) == 0;
}

// Whether word is the line's only word.
bool onlyWordIs(const std::string& line, const char* word)
{
    char first[32] = "";
    char second[2] = "";
    // The second conversion succeeds only when another word follows, so a count of exactly 1 means
    // one word: "source" gives 1, "source Foo" gives 2.
    return std::sscanf(line.c_str(), "%31s %1s", first, second) == 1 && std::strcmp(first, word) == 0;
}

}

CTerminalSink::CTerminalSink(int inputFd, std::FILE* output)
    : m_input(inputFd)
    , m_output(output)
    , m_colours(isatty(fileno(output)) && !std::getenv("NO_COLOR"))
{
}

CTerminalSink::~CTerminalSink()
{
    // This stops posted calls that are still pending from reaching a deleted front-end.
    if (liveSink == this)
        liveSink = nullptr;
}

void CTerminalSink::say(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = formatTextV(fmt, args);
    va_end(args);
    sayColoured(0, text);
}

void CTerminalSink::sayColoured(uint32_t colour, const std::string& text)
{
    // The colour holds red in its low byte, then green, then blue: 0x0000FF prints as
    // 38;2;255;0;0. Colour 0 always means plain text.
    if (m_colours && colour != 0)
        std::fprintf(m_output, "\x1b[38;2;%u;%u;%um%s\x1b[0m", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
            text.c_str());
    else
        std::fputs(text.c_str(), m_output);
    // The output is flushed because the prompt "drave> " has no line end to flush it.
    std::fflush(m_output);
}

void CTerminalSink::write(uint32_t colour, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = formatTextV(fmt, args);
    va_end(args);
    // The format's text is compared, not its address; endOfInput uses the mark this sets.
    if (std::strcmp(fmt, DEBUG_ERROR_FORMAT) == 0)
        m_heldByError = true;
    // Only a reply to a command the user typed is escaped; the title's own output passes
    // unchanged.
    sayColoured(colour, m_answering ? withVisibleControls(text) : text);
}

void CTerminalSink::attach(CVeskoDebugger* debugger)
{
    m_debugger = debugger;
    // liveSink is set before reading starts, so the first posted call finds this front-end.
    liveSink = this;
    // The reader thread only posts the call; the lines themselves are run on the main thread.
    if (!m_input.start([this] { postToMainThread(runWaitingLinesOf, this); }))
        return;
    say("drave: terminal debugger attached (:help lists its commands)\n");
}

void CTerminalSink::release()
{
    // Deleting this destroys m_input, which stops and joins the reader; the object must not be
    // used after release returns.
    delete this;
}

std::string CTerminalSink::locationText(int classHandle, int lineIndex)
{
    std::string text = m_debugger->className(classHandle);
    const std::vector<TraceLine>* lines = m_debugger->sourceLines(classHandle);
    // An index outside the class's records is shown as a raw index.
    if (lines && lineIndex >= 0 && size_t(lineIndex) < lines->size()) {
        const TraceLine& line = (*lines)[size_t(lineIndex)];
        text += " line " + std::to_string(line.lineNumber) + ": " + line.text;
    } else {
        text += " line index " + std::to_string(lineIndex);
    }
    return withVisibleControls(text);
}

void CTerminalSink::listSource(int classHandle, int currentIndex)
{
    // m_listed tells runLine whether the command produced a listing.
    m_listed = true;
    std::vector<int> breakpointIndexes;
    for (const Breakpoint& breakpoint : m_debugger->breakpoints)
        if (breakpoint.classHandle == classHandle)
            breakpointIndexes.push_back(breakpoint.lineIndex);
    const std::vector<TraceLine>* lines = m_debugger->sourceLines(classHandle);
    const std::string listing = lines ? sourceListing(*lines, currentIndex, breakpointIndexes) : std::string();
    const std::string name = withVisibleControls(m_debugger->className(classHandle));
    if (listing.empty())
        say("Source: %s has no source lines\n", name.c_str());
    else
        say("Source: %s\n%s", name.c_str(), listing.c_str());
}

void CTerminalSink::showSource(int classHandle)
{
    if (!m_debugger)
        return;
    if (m_answering) {
        // The current line is marked only when the listed class is the one the script stands in.
        listSource(classHandle, classHandle == m_location.first ? m_location.second : -1);
    } else {
        // Outside a command this means a boot method has run; paused uses m_booted to choose
        // between "between frames" and "before the script runs".
        m_booted = true;
        say("Source: %s\n", withVisibleControls(m_debugger->className(classHandle)).c_str());
    }
}

void CTerminalSink::showLocation(int classHandle, int lineIndex)
{
    m_location = { classHandle, lineIndex };
    if (m_answering && classHandle != -1)
        listSource(classHandle, lineIndex);
}

void CTerminalSink::paused()
{
    m_paused = true;
    // A new pause ends the holding, so the lines held since a running line get their turn at the
    // end of this method.
    m_holding = false;
    m_promptDue = true;
    // The lines reported while the title ran may be behind it (a pause between frames, after
    // trace, runs no method): where it stands is asked again.
    m_location = { -1, -1 };
    // If the debugger reports no place, m_location stays at -1 and the pause is described without
    // a line.
    m_debugger->showCurrentLocation();
    if (m_location.first != -1)
        say("Paused in %s\n", locationText(m_location.first, m_location.second).c_str());
    else if (m_booted)
        say("Paused between frames\n");
    else
        say("Paused before the script runs\n");
    runWaitingLines();
}

void CTerminalSink::resumed()
{
    if (m_paused)
        say("Running\n");
    m_paused = false;
}

void CTerminalSink::registerPage(const char* name, const char* title, int flags, DebugPageHandler handler)
{
    m_pages.add(name, title, flags, handler);
}

void CTerminalSink::showPage(const std::string& link)
{
    CHtmlPageWriter writer;
    if (!m_pages.open(link, writer)) {
        say("No such page: %s\n", link.c_str());
        return;
    }
    TerminalPage page = pageAsTerminalText(writer.html());
    // The last page's links are kept so :follow n can refer to them.
    m_links = std::move(page.links);
    say("%s", page.text.c_str());
}

int CTerminalSink::classNamed(const std::string& className)
{
    const int classHandle = m_debugger->findClass(className.c_str());
    if (classHandle == 0)
        say("No class %s\n", withVisibleControls(className).c_str());
    return classHandle;
}

void CTerminalSink::setBreakpoint(const std::string& className, int sourceLine)
{
    const int classHandle = classNamed(className);
    if (classHandle == 0)
        return;
    const std::vector<TraceLine>* lines = m_debugger->sourceLines(classHandle);
    for (size_t i = 0; lines && i < lines->size(); ++i) {
        // Only the first record of that source line that has code (codeOffset not -1) gets the
        // breakpoint.
        if ((*lines)[i].lineNumber == sourceLine && (*lines)[i].codeOffset != -1) {
            m_debugger->addBreakpoint(classHandle, int(i));
            // addBreakpoint may add nothing, so the result is checked; a missing breakpoint is
            // reported as all slots being in use.
            if (m_debugger->hasBreakpoint(classHandle, int(i)))
                say("Breakpoint at %s\n", locationText(classHandle, int(i)).c_str());
            else
                say("No breakpoint left: all %d are set\n", BREAKPOINT_SLOTS);
            return;
        }
    }
    say("%s has no code on line %d\n", withVisibleControls(className).c_str(), sourceLine);
}

void CTerminalSink::listBreakpoints()
{
    bool listed = false;
    for (int slot = 0; slot < BREAKPOINT_SLOTS; ++slot) {
        const Breakpoint& breakpoint = m_debugger->breakpoints[slot];
        // A slot equal to a default Breakpoint is empty.
        if (breakpoint == Breakpoint {})
            continue;
        // Slots are numbered from 1 for the user.
        say("Breakpoint %d at %s\n", slot + 1, locationText(breakpoint.classHandle, breakpoint.lineIndex).c_str());
        listed = true;
    }
    if (!listed)
        say("No breakpoints\n");
}

void CTerminalSink::clearBreakpointsOn(const std::string& className, int sourceLine)
{
    const int classHandle = classNamed(className);
    if (classHandle == 0)
        return;
    const std::vector<TraceLine>* lines = m_debugger->sourceLines(classHandle);
    bool cleared = false;
    // Copies: removing empties the slot being read.
    for (const Breakpoint breakpoint : m_debugger->breakpoints) {
        // Every breakpoint whose record falls on that source line is cleared, since one source
        // line can have several records.
        if (breakpoint.classHandle != classHandle || !lines || breakpoint.lineIndex < 0
            || size_t(breakpoint.lineIndex) >= lines->size()
            || (*lines)[size_t(breakpoint.lineIndex)].lineNumber != sourceLine)
            continue;
        // The location text is built before removal, while the breakpoint is still there.
        const std::string where = locationText(classHandle, breakpoint.lineIndex);
        m_debugger->removeBreakpoint(classHandle, breakpoint.lineIndex);
        say("Breakpoint cleared at %s\n", where.c_str());
        cleared = true;
    }
    if (!cleared)
        say("No breakpoint on %s line %d\n", withVisibleControls(className).c_str(), sourceLine);
}

void CTerminalSink::sayHelp()
{
    say("drave commands:\n"
        "  :page [vesko://name(a,b,...)]  show a page (alone: list the pages)\n"
        "  :follow n                      follow link [n] of the last page\n"
        "  :break Class line              set a breakpoint on a source line of a class\n"
        "  :breakpoints                   list the breakpoints\n"
        "  :clear Class line              clear the breakpoints of a source line of a class\n"
        "  :clear all                     clear every breakpoint\n"
        "  help                           this list\n"
        "Console commands (the letters before * are enough):\n"
        "  s*tep                 run to the next source line\n"
        "  r*un                  run on\n"
        "  f*rame                run to the next frame\n"
        "  t*race                run, tracing\n"
        "  var*s [reference]     the running method's variables, or one (Class:name, handle.name)\n"
        "  sta*ck, thr*eads      the value stack, the script threads\n"
        "  cla*ss [n], obj*ect [n], arr*ay   the classes, objects or arrays, or one of them\n"
        "  source [Class]        the source around where the script stands, or a class's source\n"
        "  garb*age [trace]      collect garbage, or switch collection tracing\n"
        "  op*codes              switch opcode tracing for trace and step\n"
        "  show loads [on|off], show performance, asset*s free\n"
        "  quit                  end the title\n");
}

void CTerminalSink::runWaitingLines()
{
    if (!m_debugger)
        return;
    while (!m_holding) {
        const std::optional<InputLine> line = m_input.take();
        if (!line)
            break;
        // The pause state is read before the line runs; if a line such as "step" lets the title
        // run while "vars" still waits, holding keeps "vars" for the next pause.
        const bool wasPaused = m_debugger->state & DEBUG_PAUSED;
        if (line->tooLong)
            say("drave: a line longer than %zu characters was dropped\n", CTerminalInput::MAX_LINE);
        else
            runLine(line->text);
        m_promptDue = true;
        if (wasPaused && !(m_debugger->state & DEBUG_PAUSED) && m_input.hasLines())
            m_holding = true;
    }
    // A prompt or end-of-input handling happens only while paused and not holding.
    if (m_holding || !(m_debugger->state & DEBUG_PAUSED))
        return;
    // Once the input has ended and been drained, every pause from then on runs on, or quits after
    // an error.
    if (m_input.exhausted()) {
        endOfInput();
    } else if (m_promptDue) {
        // Exactly one prompt per pause or per line run.
        m_promptDue = false;
        say("drave> ");
    }
}

void CTerminalSink::endOfInput()
{
    if (m_heldByError) {
        say("drave: end of input; the title cannot go on after its error and ends\n");
        m_debugger->runControl(RUN_QUIT);
    } else {
        say("drave: end of input; the title runs on\n");
        m_debugger->runControl(RUN_CONTINUE);
    }
}

void CTerminalSink::runLine(const std::string& line)
{
    // "help" is checked before the ':' test, so "help anything" also lists the commands.
    if (firstWordIs(line, "help")) {
        sayHelp();
    } else if (line.empty() || line[0] != ':') {
        // These flags exist only for the length of the command: write escapes the reply, and
        // showSource and showLocation list source.
        m_answering = true;
        m_listed = false;
        m_debugger->command(line.c_str());
        m_answering = false;
        if (!m_listed && onlyWordIs(line, "source"))
            say("No source line is current: source <class> lists a class\n");
    } else {
        runOwnCommand(line);
    }
}

void CTerminalSink::runOwnCommand(const std::string& line)
{
    char word[32] = "";
    char argument[1024] = "";
    int number = 0;
    // A bare ':' leaves the word empty, which falls through to help.
    if (std::sscanf(line.c_str(), ":%31s", word) != 1)
        word[0] = '\0';
    const std::string command = word;
    if (command == "page") {
        if (std::sscanf(line.c_str(), ":page %1023s", argument) == 1) {
            showPage(argument);
        } else {
            for (const CDebugPageRegistry::Page& page : m_pages.pages())
                say("vesko://%s%s%s\n", withVisibleControls(page.name).c_str(), page.hasTitle ? "  " : "",
                    withVisibleControls(page.title).c_str());
        }
    } else if (command == "follow" && std::sscanf(line.c_str(), ":follow %d", &number) == 1) {
        // Links count from 1: with 3 links, ":follow 3" opens m_links[2].
        if (number >= 1 && size_t(number) <= m_links.size())
            showPage(m_links[size_t(number) - 1]);
        else
            say("No link [%d] on the last page\n", number);
    } else if (command == "break" && std::sscanf(line.c_str(), ":break %1023s %d", argument, &number) == 2) {
        setBreakpoint(argument, number);
    } else if (command == "breakpoints") {
        listBreakpoints();
    } else if (command == "clear" && onlyWordIs(line.substr(std::strlen(":clear")), "all")) {
        m_debugger->clearBreakpoints();
        say("Every breakpoint cleared\n");
    } else if (command == "clear" && std::sscanf(line.c_str(), ":clear %1023s %d", argument, &number) == 2) {
        clearBreakpointsOn(argument, number);
    } else {
        // Unknown words, and known ones with missing or malformed arguments, show the help.
        sayHelp();
    }
}
