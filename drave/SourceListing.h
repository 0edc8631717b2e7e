// A class's source as the debugger's console lists it, from the records of its trace (one a source
// line, in the trace's order): each record's line number and text, the current record marked '>'
// and the records holding a breakpoint '*'. Texts come from class files: their control characters
// are shown, never sent to the terminal.
#pragma once

#include <string>
#include <vector>

struct TraceLine;

// Records listed either side of the current one.
constexpr int SOURCE_LINES_AROUND = 10;

// The records around currentIndex (SOURCE_LINES_AROUND either side), or every record from the
// first when currentIndex names none (-1); breakpointIndexes are record indexes. One line a
// record: its two marks (or blanks), its line number in five columns, two blanks and its text, as
// in ">*   45  push_static x"; "" when there are no records.
std::string sourceListing(
    const std::vector<TraceLine>& lines, int currentIndex, const std::vector<int>& breakpointIndexes);
