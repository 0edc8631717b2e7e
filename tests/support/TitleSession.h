// A title run by the engine executable (as runTitle runs it) with its standard input and output
// on pipes, for driving a terminal front-end line by line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TitleSession {
public:
    TitleSession(const std::string& folder, const std::string& name, const std::vector<std::string>& arguments);
    // Kills the title if it still runs.
    ~TitleSession();
    TitleSession(const TitleSession&) = delete;
    TitleSession& operator=(const TitleSession&) = delete;

    // Writes the line and a line end in one write (lines within it arrive at once).
    void send(const std::string& line);
    // Ends the title's input (it reads the end of file once it has read what was sent).
    void closeInput();
    // Sends the title the signal number (SIGTERM, SIGINT...).
    void signal(int number);
    // Reads the output until text appears after what earlier waits consumed (at most timeoutSeconds);
    // true when it did. The output up to and including text is then consumed.
    bool waitFor(const std::string& text, int timeoutSeconds = 20);
    // The same for what find finds in the output not consumed yet: find answers where what it
    // found ends, npos while it finds nothing.
    bool waitFor(const std::function<size_t(std::string_view unread)>& find, int timeoutSeconds = 20);
    // The output read but not consumed yet, and all of it.
    std::string unread() const { return m_output.substr(m_consumed); }
    const std::string& output() const { return m_output; }
    // Ends a title the terminal front-end holds at a script error, as its user can: typesQuit types
    // quit at the prompt, else the input ends and the front-end says that the title ends. True when
    // the prompt or that line came.
    bool endAtTheError(bool typesQuit);
    // Waits for the title to end (at most timeoutSeconds; then kills it): its exit status, -1 when
    // it did not exit normally.
    int finish(int timeoutSeconds = 20);

private:
    // Reads what the title wrote within timeoutMs; false when nothing came.
    bool readSome(int timeoutMs);

    pid_t m_child = -1;
    int m_input = -1;
    int m_outputFd = -1;
    std::string m_output;
    size_t m_consumed = 0;
};
