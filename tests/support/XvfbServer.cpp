// Starting and stopping a private Xvfb.
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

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
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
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
    std::vector<std::string> words = { "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
        "-noreset" };
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        m_pid = -1;
        close(pipeEnds[0]);
        m_error = "Xvfb cannot be started (is the xvfb package installed?)";
        return false;
    }
    std::string number;
    pollfd waiting { pipeEnds[0], POLLIN, 0 };
    while (number.find('\n') == std::string::npos && poll(&waiting, 1, 10000) > 0) {
        char chunk[16];
        const ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        number.append(chunk, size_t(n));
    }
    close(pipeEnds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        m_error = "Xvfb did not report its display";
        return false;
    }
    m_display = ":" + number.substr(0, number.find('\n'));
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
