// Starting and stopping a private Xvfb.
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

bool serverStarted = false;

}

// SDL's X11 driver leaves blocks of the D-Bus library and of the X input-method modules that
// LeakSanitizer reports at exit: the leak check is off in a test process that started a server.
// Leaks of our own code are checked by the dummy-driver tests, each in its own process.
extern "C" int __lsan_is_turned_off()
{
    return serverStarted ? 1 : 0;
}

XvfbServer::~XvfbServer()
{
    if (m_process)
        m_process->stop(SIGTERM);
    if (m_display.empty())
        return;
    if (m_displayBefore)
        setenv("DISPLAY", m_displayBefore->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

bool XvfbServer::start()
{
    serverStarted = true;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        m_error = "no pipe";
        return false;
    }
    const std::string fd = std::to_string(pipeEnds[1]);
    std::vector<std::string> words
        = { "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset" };
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    m_process = std::make_unique<OwnedChild>([&] {
        close(pipeEnds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, 2);
        execvp("Xvfb", argv.data());
        _exit(127);
    });
    close(pipeEnds[1]);
    if (m_process->pid() < 0) {
        m_process.reset();
        close(pipeEnds[0]);
        m_error = "Xvfb cannot be started: no fork";
        return false;
    }
    std::string number;
    pollfd waiting { pipeEnds[0], POLLIN, 0 };
    const int patienceMs = int(std::chrono::milliseconds(kPeerPatience).count());
    while (number.find('\n') == std::string::npos && poll(&waiting, 1, patienceMs) > 0) {
        char chunk[16];
        const ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        number.append(chunk, size_t(n));
    }
    close(pipeEnds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        // An exec that failed closes the pipe at once: Xvfb is missing.
        const std::optional<int> ended = m_process->waitFor(std::chrono::seconds(2));
        const bool missing = ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 127;
        m_process.reset();
        m_error
            = missing ? "Xvfb cannot be started (is the xvfb package installed?)" : "Xvfb did not report its display";
        return false;
    }
    m_display = ":" + number.substr(0, number.find('\n'));
    if (const char* before = std::getenv("DISPLAY"))
        m_displayBefore = before;
    setenv("DISPLAY", m_display.c_str(), 1);
    return true;
}

namespace {

// Set by the X error handler below: a window that is gone fails the request instead of ending the
// test program (Xlib's own handler exits).
bool xRequestFailed = false;

int noteXError(Display*, XErrorEvent*)
{
    xRequestFailed = true;
    return 0;
}

}

// libX11 is opened at run time: the tests are not linked with it.
bool askWindowToClose(unsigned long window)
{
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(library, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(library, "XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(library, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(library, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(library, "XCloseDisplay"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(library, "XSync"));
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    auto setErrorHandler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(library, "XSetErrorHandler"));
    bool sent = false;
    Display* display = openDisplay && internAtom && sendEvent && flush && closeDisplay && sync && setErrorHandler
        ? openDisplay(nullptr)
        : nullptr;
    if (display) {
        const ErrorHandler previous = setErrorHandler(noteXError);
        xRequestFailed = false;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(internAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sent = sendEvent(display, window, False, NoEventMask, &event) != 0;
        flush(display);
        sync(display, False);
        sent = sent && !xRequestFailed;
        closeDisplay(display);
        setErrorHandler(previous);
    }
    dlclose(library);
    return sent;
}
