// The console's source listings: which trace records they show around the current one or from the
// first, how they mark the current record and the breakpoints, and that texts from class files
// cannot drive the terminal.
#include "SourceListing.h"
#include "support/CommandOutput.h"
#include "vm/VeskoClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records 0 to count - 1 on source lines 100 + index, reading "op <index>".
std::vector<TraceLine> numberedRecords(int count)
{
    std::vector<TraceLine> lines;
    for (int index = 0; index < count; ++index)
        lines.push_back({ 100 + index, index * 2, "op " + std::to_string(index) });
    return lines;
}

TEST(SourceListing, TheRecordsAroundTheCurrentOneOrAllFromTheFirst)
{
    struct Case {
        int records;
        int current;
        int first, last; // the first and last record listed
    };
    const Case cases[] = {
        { 40, -1, 0, 39 }, // no current record: all of them
        { 40, 40, 0, 39 }, // nor past the end
        { 40, 0, 0, SOURCE_LINES_AROUND },
        { 40, 20, 20 - SOURCE_LINES_AROUND, 20 + SOURCE_LINES_AROUND },
        { 40, 39, 39 - SOURCE_LINES_AROUND, 39 },
        { 40, 3, 0, 3 + SOURCE_LINES_AROUND },
        { 5, 2, 0, 4 },
        { 1, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const std::vector<std::string> listed = outputLines(sourceListing(numberedRecords(c.records), c.current, {}));
        ASSERT_EQ(listed.size(), size_t(c.last - c.first + 1)) << c.records << " records, current " << c.current;
        for (size_t i = 0; i < listed.size(); ++i) {
            const int index = c.first + int(i);
            const std::string number = std::to_string(100 + index);
            const std::string expected = std::string(index == c.current ? ">" : " ") + "  "
                + std::string(5 - number.size(), ' ') + number + "  op " + std::to_string(index);
            EXPECT_EQ(listed[i], expected) << c.records << " records, current " << c.current;
        }
    }
    EXPECT_EQ(sourceListing({}, -1, {}), "");
    EXPECT_EQ(sourceListing({}, 0, { 0 }), "");
}

TEST(SourceListing, BreakpointsAreMarkedBesideTheCurrentLineAndTextsShowTheirControls)
{
    const std::vector<TraceLine> lines = {
        { 7, -1, "; a line without code" },
        { 8, 0, "push_string \"\x1b[2Jgone\"" },
        { 9, 6, "debugprint" },
        { 123456, 7, "end" },
    };
    EXPECT_EQ(sourceListing(lines, 1, { 1, 3, 99 }),
        "       7  ; a line without code\n"
        ">*     8  push_string \"\\x1b[2Jgone\"\n"
        "       9  debugprint\n"
        " * 123456  end\n");
}

}
