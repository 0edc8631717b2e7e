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
    // The next line (without its line end); "" at the end of the stream or after timeoutMs.
    std::string readLine(int timeoutMs = 10000);
    // The first line containing text, or "" (lines before it are dropped).
    std::string readLineContaining(const std::string& text, int timeoutMs = 10000);
    // Ends the process (SIGTERM unless it has exited) and returns everything it wrote to the
    // stream after what was read.
    std::string finish();
    // Waits for the process to exit by itself; its exit status, or -1 after timeoutMs.
    int waitExit(int timeoutMs = 10000);

private:
    bool fill(int timeoutMs);

    pid_t m_pid = -1;
    int m_stream = -1;
    std::string m_buffer;
    int m_status = -1;
};

// /usr/bin/python3 running a peer script of tools/netpeers with the arguments.
std::vector<std::string> pythonPeer(const std::string& script, const std::vector<std::string>& arguments);
// The port in a line "... 127.0.0.1:<port>" (socat -d -d) or a line holding only the port; 0 when
// there is none.
int portInLine(const std::string& line);
