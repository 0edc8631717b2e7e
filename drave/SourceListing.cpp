// Source listings for the console.
#include "SourceListing.h"

#include <algorithm>
#include <cstdio>

#include "TerminalText.h"
#include "vm/VeskoClass.h"

std::string sourceListing(
    const std::vector<TraceLine>& lines, int currentIndex, const std::vector<int>& breakpointIndexes)
{
    // The count is capped at INT32_MAX so that the int indexes below cannot overflow.
    const int count = int(std::min<size_t>(lines.size(), size_t(INT32_MAX)));
    const bool hasCurrent = currentIndex >= 0 && currentIndex < count;
    // With 30 records and currentIndex 3, first is max(0, -7) = 0 and end is min(30, 14) = 14;
    // with currentIndex 25, the range is 15 to 30.
    const int first = hasCurrent ? std::max(0, currentIndex - SOURCE_LINES_AROUND) : 0;
    const int end = hasCurrent ? std::min(count, currentIndex + SOURCE_LINES_AROUND + 1) : count;
    std::string listing;
    for (int index = first; index < end; ++index) {
        const TraceLine& line = lines[size_t(index)];
        const bool breakpoint
            = std::find(breakpointIndexes.begin(), breakpointIndexes.end(), index) != breakpointIndexes.end();
        char marks[32];
        // The marks and number fill 10 characters, so 32 bytes leaves room for wider line numbers.
        std::snprintf(marks, sizeof marks, "%c%c %5d  ", index == currentIndex ? '>' : ' ', breakpoint ? '*' : ' ',
            int(line.lineNumber));
        listing += marks + withVisibleControls(line.text) + "\n";
    }
    return listing;
}
