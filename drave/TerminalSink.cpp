// The terminal front-end.
#include "TerminalSink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "TerminalText.h"
#include "engine/HtmlPageWriter.h"
#include "foundation/PostedCalls.h"
#include "vm/VeskoClass.h"
#include "vm/debug/VeskoDebugger.h"

namespace {

constexpr size_t MAX_LINE = 4096;

struct PostedLine {
    CTerminalSink* sink;
    std::string line;
};

void runPostedLine(void* posted)
{
    PostedLine* line = static_cast<PostedLine*>(posted);
    line->sink->runLine(line->line);
    delete line;
}

// Whether the line's first word, after blanks, is word.
bool firstWordIs(const std::string& line, const char* word)
{
    char first[32] = "";
    return std::sscanf(line.c_str(), "%31s", first) == 1 && std::strcmp(first, word) == 0;
}

std::string formatted(const char* fmt, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (length <= 0)
        return {};
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(size_t(length));
    return text;
}

}

CTerminalSink::CTerminalSink(int inputFd, std::FILE* output)
    : m_inputFd(inputFd)
    , m_output(output)
    , m_colours(isatty(fileno(output)) && !std::getenv("NO_COLOR"))
{
}

CTerminalSink::~CTerminalSink()
{
    if (m_reader.joinable()) {
        const char stop = 0;
        if (::write(m_wakePipe[1], &stop, 1) < 0) {
            // The reader also ends when the pipe closes below.
        }
        m_reader.join();
    }
    for (int& fd : m_wakePipe)
        if (fd >= 0)
            close(fd);
}

void CTerminalSink::say(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = formatted(fmt, args);
    va_end(args);
    sayColoured(0, text);
}

void CTerminalSink::sayColoured(uint32_t colour, const std::string& text)
{
    if (m_colours && colour != 0)
        std::fprintf(m_output, "\x1b[38;2;%u;%u;%um%s\x1b[0m", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
            text.c_str());
    else
        std::fputs(text.c_str(), m_output);
    std::fflush(m_output);
}

void CTerminalSink::write(uint32_t colour, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = formatted(fmt, args);
    va_end(args);
    sayColoured(colour, m_answering ? withVisibleControls(text) : text);
}

void CTerminalSink::attach(CVeskoDebugger* debugger)
{
    m_debugger = debugger;
    if (m_reader.joinable() || pipe(m_wakePipe) != 0)
        return;
    m_reader = std::thread([this] { readInput(); });
    say("drave: terminal debugger attached (:help lists its commands)\n");
}

void CTerminalSink::release()
{
    delete this;
}

void CTerminalSink::readInput()
{
    std::string pending;
    char buffer[1024];
    for (;;) {
        pollfd fds[2] = { { m_inputFd, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        const ssize_t got = read(m_inputFd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return; // the terminal is gone
        pending.append(buffer, size_t(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            auto* posted = new PostedLine { this, std::move(line) };
            if (!postToMainThread(runPostedLine, posted))
                delete posted;
        }
        if (pending.size() > MAX_LINE)
            pending.clear();
    }
}

std::string CTerminalSink::locationText(int classHandle, int lineIndex)
{
    std::string text = m_debugger->className(classHandle);
    const std::vector<TraceLine>* lines = m_debugger->sourceLines(classHandle);
    if (lines && lineIndex >= 0 && size_t(lineIndex) < lines->size()) {
        const TraceLine& line = (*lines)[size_t(lineIndex)];
        text += " line " + std::to_string(line.lineNumber) + ": " + line.text;
    } else {
        text += " line index " + std::to_string(lineIndex);
    }
    return withVisibleControls(text);
}

void CTerminalSink::showSource(int classHandle)
{
    if (m_debugger)
        say("Source: %s\n", withVisibleControls(m_debugger->className(classHandle)).c_str());
}

void CTerminalSink::showLocation(int classHandle, int lineIndex)
{
    m_location = { classHandle, lineIndex };
}

void CTerminalSink::paused()
{
    m_paused = true;
    if (m_location.first == -1)
        say("Paused before the script runs\n");
    else
        say("Paused in %s\n", locationText(m_location.first, m_location.second).c_str());
    say("drave> ");
}

void CTerminalSink::resumed()
{
    m_paused = false;
    say("Running\n");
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
    m_links = std::move(page.links);
    say("%s", page.text.c_str());
}

void CTerminalSink::setBreakpoint(const std::string& className, int sourceLine)
{
    const int classHandle = m_debugger->findClass(className.c_str());
    if (classHandle == 0) {
        say("No class %s\n", className.c_str());
        return;
    }
    const std::vector<TraceLine>* lines = m_debugger->sourceLines(classHandle);
    for (size_t i = 0; lines && i < lines->size(); ++i) {
        if ((*lines)[i].lineNumber == sourceLine && (*lines)[i].codeOffset != -1) {
            m_debugger->addBreakpoint(classHandle, int(i));
            if (m_debugger->hasBreakpoint(classHandle, int(i)))
                say("Breakpoint at %s\n", locationText(classHandle, int(i)).c_str());
            else
                say("No breakpoint left: all %d are set\n", BREAKPOINT_SLOTS);
            return;
        }
    }
    say("%s has no code on line %d\n", className.c_str(), sourceLine);
}

void CTerminalSink::sayHelp()
{
    say("drave commands:\n"
        "  :page [vesko://name(a,b,...)]  show a page (alone: list the pages)\n"
        "  :follow n                      follow link [n] of the last page\n"
        "  :break Class line              set a breakpoint on a source line of a class\n"
        "  help                           this list\n"
        "Console commands (the letters before * are enough):\n"
        "  s*tep                 run to the next source line\n"
        "  r*un                  run on\n"
        "  f*rame                run to the next frame\n"
        "  t*race                run, tracing\n"
        "  var*s [reference]     the running method's variables, or one (Class:name, handle.name)\n"
        "  sta*ck, thr*eads      the value stack, the script threads\n"
        "  cla*ss [n], obj*ect [n], arr*ay   the classes, objects or arrays, or one of them\n"
        "  source [Class]        where the script stands, or a class's source\n"
        "  garb*age [trace]      collect garbage, or switch collection tracing\n"
        "  op*codes              switch opcode tracing for trace and step\n"
        "  show loads [on|off], show performance, asset*s free\n"
        "  quit                  end the title\n");
}

void CTerminalSink::runLine(const std::string& line)
{
    if (!m_debugger)
        return;
    if (firstWordIs(line, "help")) {
        sayHelp();
    } else if (line.empty() || line[0] != ':') {
        m_answering = true;
        m_debugger->command(line.c_str());
        m_answering = false;
    } else {
        runOwnCommand(line);
    }
    if (m_paused && (m_debugger->state & DEBUG_PAUSED))
        say("drave> ");
}

void CTerminalSink::runOwnCommand(const std::string& line)
{
    char word[32] = "";
    char argument[1024] = "";
    int number = 0;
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
        if (number >= 1 && size_t(number) <= m_links.size())
            showPage(m_links[size_t(number) - 1]);
        else
            say("No link [%d] on the last page\n", number);
    } else if (command == "break" && std::sscanf(line.c_str(), ":break %1023s %d", argument, &number) == 2) {
        setBreakpoint(argument, number);
    } else {
        sayHelp();
    }
}
