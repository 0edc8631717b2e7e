// The processes that show the engine's modal windows while the engine waits for them: the one SDL
// forks to show a message box on X11 (the zenity it runs on Wayland) and the file dialog's zenity.
// None may outlive the engine, and none may keep it waiting once it has been told to quit.
//
// Every process that a thread forks while it holds a ModalHelperScope is a helper: it gets SIGKILL
// when the thread that forked it ends, which for the main thread is when the engine ends, however
// it ends (its exit, a second quit signal's immediate exit, a crash, SIGKILL), and it takes the
// default action of SIGINT, SIGTERM, SIGPIPE and SIGXFSZ instead of the engine's handlers and
// ignores. Programs the engine starts for scripts are started outside any scope; no process group
// is ever signalled.
#pragma once

class ModalHelperScope {
public:
    // From here on, processes this thread forks are helpers (the last one forked is the one up).
    ModalHelperScope();
    // Call once the helper has been waited for: this thread's forks are ordinary again.
    ~ModalHelperScope();
    ModalHelperScope(const ModalHelperScope&) = delete;
    ModalHelperScope& operator=(const ModalHelperScope&) = delete;
};

// Kills the helper that is up and makes every later one end as soon as it is forked: the quit
// signal's work, so that the window closes and the modal call answers as if the window's default
// were chosen. Only a helper still waiting to be reaped is signalled, so its number cannot have
// passed to another process. May run on any thread, and again.
void endModalHelpers();

// True once endModalHelpers has run: a modal call then shows nothing and takes its default answer.
bool modalHelpersEnded();
