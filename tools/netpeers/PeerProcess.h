// A peer program run beside a test (a Python server, socat): started with an argument vector,
// one of its output streams read line by line, ended and reaped with the object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class PeerProcess {
public:
    enum class Stream { Output, Errors };

    // Starts arguments[0] (a path) with the arguments; reads the given stream, the other one is
    // inherited.
    explicit PeerProcess(const std::vector<std::string>& arguments, Stream read = Stream::Output);
    // Terminates the process when it still runs, and reaps it.
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The waits below end on what they wait for or on the peer's end, never after a time: a peer
    // starts late on a loaded machine, and one that hangs is ended by the test run's own limit.
    // The next line (without its line end); "" once the stream has ended (the peer is gone).
    std::string readLine();
    // The first line containing text, or "" once the stream has ended (lines before it are
    // dropped).
    std::string readLineContaining(const std::string& text);
    // Ends the process (SIGTERM unless it has exited, SIGKILL when that does not end it) and
    // returns everything it wrote to the stream after what was read.
    std::string finish();
    // Waits for the process to exit by itself; its exit status.
    int waitExit();

private:
    // Reads what the stream holds, waiting for it when wait is true; false at its end, or when
    // nothing is there and wait is false.
    bool fill(bool wait);
    bool nextLine(std::string& line);
    // The exit status once the process has ended (waiting for its end when wait is true), or -1.
    int reap(bool wait);
    // The exit status, or -1 when the process still runs after timeoutMs.
    int exitWithin(int timeoutMs);

    pid_t m_pid = -1;
    int m_stream = -1;
    std::string m_buffer;
    int m_status = -1;
};

// /usr/bin/python3 running a peer script of tools/netpeers with the arguments.
std::vector<std::string> pythonPeer(const std::string& script, const std::vector<std::string>& arguments);
// socat connecting to 127.0.0.1:port, sending text and closing. The text comes through a pipe
// from a printf beside it: a command of socat's own (its SYSTEM address) may end while socat
// connects, and the signal of its end fails the connect (EINTR).
std::vector<std::string> socatSending(const std::string& text, int port);
// The port in a line "... 127.0.0.1:<port>" (socat -d -d) or a line holding only the port; 0 when
// there is none.
int portInLine(const std::string& line);
