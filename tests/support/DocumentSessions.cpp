/*
 * Turns a document's text blocks into a DocumentSession and plays it against a running title.
 * documentSession parses the start line and what follows, and continueSession appends later blocks
 * that begin at the prompt. playSession then walks the lines in order: it sends each typed command
 * once the prompt appears, and otherwise waits, through awaitShownLine, for an output line that
 * readsAs the shown one.
 */
#include "support/DocumentSessions.h"

#include "support/TitleSession.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string_view>

namespace {

const std::string_view PROMPT = "drave> ";
const std::string_view START = "$ ./";
const std::string_view NUMBER = "<n>";

// Whether line reads as shown, "<n>" in shown matching a decimal number (with its sign).
bool readsAs(std::string_view line, std::string_view shown)
{
    for (;;) {
        const size_t number = shown.find(NUMBER);
        if (number == std::string_view::npos)
            return line == shown;
        // Example: shown "took <n> ms" and line "took -12 ms": the prefix "took " matches, the
        // sign and digits "-12" are skipped, and the rest " ms" is compared on the next pass.
        if (!line.starts_with(shown.substr(0, number)))
            return false;
        line.remove_prefix(number);
        shown.remove_prefix(number + NUMBER.size());
        size_t digits = line.starts_with('-') ? 1 : 0;
        const size_t first = digits;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
            ++digits;
        // A lone "-" or no digit at all where "<n>" stands is no match.
        if (digits == first)
            return false;
        line.remove_prefix(digits);
    }
}

// Appends the lines of text to session.
void appendLines(DocumentSession& session, std::istream& text)
{
    for (std::string line; std::getline(text, line);) {
        const bool typed = line.starts_with(PROMPT);
        // Any line that begins with the prompt counts as a typed command, wherever in the block it
        // stands.
        session.lines.push_back({ typed, typed ? line.substr(PROMPT.size()) : line });
    }
}

}

std::vector<std::string> DocumentSession::commands() const
{
    std::vector<std::string> typed;
    for (const Line& line : lines)
        if (line.typed)
            typed.push_back(line.text);
    return typed;
}

std::optional<DocumentSession> documentSession(const std::string& block)
{
    std::istringstream in(block);
    std::string line;
    if (!std::getline(in, line) || !line.starts_with(START))
        return std::nullopt;
    DocumentSession session;
    // The first word after "$ ./" is the title and the rest are its arguments: "$ ./mygame -b 204
    // 27" gives "mygame" with "-b", "204", "27".
    std::istringstream words(line.substr(START.size()));
    words >> session.title;
    for (std::string word; words >> word;)
        session.arguments.push_back(word);
    appendLines(session, in);
    return session;
}

bool continueSession(DocumentSession& session, const std::string& block)
{
    if (!block.starts_with(PROMPT))
        return false;
    std::istringstream in(block);
    appendLines(session, in);
    return true;
}

bool awaitShownLine(TitleSession& title, const std::string& shownLine)
{
    std::string_view shown = shownLine;
    // Trailing blanks in the document's line are trimmed, as they are from each output line, so
    // neither side's blanks decide the match.
    while (shown.ends_with(' '))
        shown.remove_suffix(1);
    // The lambda returns the offset just past the first matching line's end, or npos while none
    // matches; only complete lines are tried, so a line still being written is not matched early.
    return title.waitFor([shown](std::string_view unread) {
        for (size_t start = 0;;) {
            const size_t end = unread.find('\n', start);
            if (end == std::string_view::npos)
                return end;
            std::string_view line = unread.substr(start, end - start);
            // Every leading prompt is set aside, so "drave> drave> Paused" reads as "Paused".
            while (line.starts_with(PROMPT))
                line.remove_prefix(PROMPT.size());
            while (line.ends_with(' '))
                line.remove_suffix(1);
            if (readsAs(line, shown))
                return end + 1;
            start = end + 1;
        }
    });
}

bool playSession(TitleSession& title, const DocumentSession& session)
{
    for (const DocumentSession::Line& line : session.lines) {
        if (!line.typed) {
            if (!awaitShownLine(title, line.text)) {
                ADD_FAILURE() << "awaiting " << line.text << "\n" << title.output();
                return false;
            }
        } else if (title.waitFor(std::string(PROMPT))) {
            title.send(line.text);
        } else {
            ADD_FAILURE() << "awaiting the prompt for " << line.text << "\n" << title.output();
            return false;
        }
    }
    return true;
}
