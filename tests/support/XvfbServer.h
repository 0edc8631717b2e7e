// A private X server (Xvfb) for tests of real windows: started on a free display number, named in
// DISPLAY for this process and the programs it starts, stopped when the object goes (DISPLAY is then
// what it was before, so later tests of the same program do not find a display that is gone), and
// killed by the kernel when the test program dies first (an owned child).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/CommandOutput.h"
#include "support/OwnedChild.h"

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts a 1024 × 768 × 24 server and sets DISPLAY; false (with the reason in error()) when
    // Xvfb is missing or does not report its display within kPeerPatience.
    bool start();
    const std::string& display() const { return m_display; }
    const std::string& error() const { return m_error; }

private:
    std::unique_ptr<OwnedChild> m_process;
    std::optional<std::string> m_displayBefore;
    std::string m_display;
    std::string m_error;
};

// Asks an X window to close as a window manager's close button does (a WM_DELETE_WINDOW message);
// false when the display or libX11 cannot be had.
bool askWindowToClose(unsigned long window);
