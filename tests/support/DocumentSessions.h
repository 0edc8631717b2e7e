// The debugging sessions that the checkout's documents show in their text blocks, played with the
// title they debug. A session reads as a terminal shows it:
//
//   $ ./mygame -b 204 27
//   Paused before the script runs
//   drave> :break mygame 45
//   Breakpoint at mygame line 45: push_static x
//
// the start ("$ ./<title> <arguments>"), then the lines the title writes on its standard output,
// among them each command typed at the debugger's prompt ("drave> <command>"). A session may be
// shortened: the lines shown come in that order, others may come between them. "<n>" in a line
// stands for a number that differs from run to run.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TitleSession;

struct DocumentSession {
    struct Line {
        bool typed;       // a command typed at the prompt, else a line the title writes
        std::string text; // without the prompt and the line end
    };

    std::string title;
    std::vector<std::string> arguments;
    std::vector<Line> lines;

    // The commands typed, in order.
    std::vector<std::string> commands() const;
};

// The session a text block shows; none when the block does not begin with "$ ./".
std::optional<DocumentSession> documentSession(const std::string& block);
// A text block that begins at the prompt goes on with the session before it: appends its lines to
// session. False, leaving session as it was, for a block that begins otherwise.
bool continueSession(DocumentSession& session, const std::string& block);

// Reads the title's output until a line comes that reads as shown: the same text once the
// prompts before it and the blanks after it are set aside, with a number wherever "<n>" is shown.
// False when none comes.
bool awaitShownLine(TitleSession& title, const std::string& shown);

// Plays the session with the title: each command is typed once the prompt has come, and each line
// shown is awaited in turn. Fails the test where a line does not come; false then.
bool playSession(TitleSession& title, const DocumentSession& session);
