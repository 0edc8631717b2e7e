// Opens held at the moment they are made, for the tests of what a walk through a tree does when
// the tree changes under it at an exact step: a watcher process holds each open of chosen files and
// folders (fanotify permission events) until the test's action for that open has run, and only then
// lets the open go on, on the entry its path led to before the action. Only root may hold opens.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/OwnedChild.h"

// Why this system lets the test program hold no opens (tried once), or "" when it does.
std::string heldOpensRefusal();

class HeldOpens {
public:
    // Starts the watcher over the files and folders at paths, as they are now (an entry renamed
    // later stays watched, one put under a path later is not). For each open of one of them, by any
    // process, the watcher calls onOpen with the index of its path and the id of the opening
    // process, then lets the open go on. onOpen runs in the watcher process, so what it does
    // (renames, writes, kills) is done there, and it tells whether it acted; it must open none of
    // the watched entries, nor may the test process while the watcher runs but through the code
    // under test. watching() is false (and the calling test fails) when the watcher could not start.
    HeldOpens(const std::vector<std::string>& paths, std::function<bool(size_t index, pid_t opener)> onOpen);
    // Ends the watcher unless stop() did.
    ~HeldOpens();
    HeldOpens(const HeldOpens&) = delete;
    HeldOpens& operator=(const HeldOpens&) = delete;

    bool watching() const { return m_watching; }
    // Ends the watcher, after which no open is held: how many times onOpen acted (at most 254), or
    // -1 when the watcher failed.
    int stop();

private:
    int m_stop[2] = { -1, -1 };  // the watcher ends once the write end is closed
    int m_ready[2] = { -1, -1 }; // the watcher says through it whether it watches
    OwnedChild m_watcher;
    bool m_watching = false;
};
