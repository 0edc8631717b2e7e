// Traces: the embedded trace of a class file, separate trace files and their fallback folder,
// source lines of code offsets, variable names, and the line scrambler.
#include "support/ClassFiles.h"

#include "assembler/CAssembler.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/TraceScrambler.h"
#include "vm/VeskoClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Assembles the lines into the binary trace format and writes them, creating the folder first so a
// file can go into the "trace" subfolder.
void writeTrace(const std::filesystem::path& path, const std::string& lines)
{
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint8_t> bytes = assembleTraceFile(lines);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TraceFile, EmbeddedTraceMapsOffsetsToRecords)
{
    ClassFiles files;
    int k
        = files.loadText(".class K\n"
                         ".trace\n$main.vsk\n#1#0#x = 1\n#2#-1#// note\n#3#8#y = a # b\n@boot@1@count\n%\n.endtrace\n",
            "K");
    ASSERT_NE(k, 0);
    CVeskoClass* cls = classOfHandle(k);
    EXPECT_EQ(cls->sourceFileName, "main.vsk");
    ASSERT_EQ(cls->traceRecords.size(), 3u);
    EXPECT_EQ(cls->traceRecords[2].text, "y = a # b");
    EXPECT_EQ(cls->traceRecords[1].codeOffset, -1);
    struct Case {
        int offset, index;
    };
    // traceIndexOfOffset picks the last record whose offset is at or below the given one and
    // passes over record 1 with offset -1: 7 still maps to record 0, 8 and above to record 2, and
    // -1 matches nothing.
    for (Case c : { Case { 0, 0 }, Case { 7, 0 }, Case { 8, 2 }, Case { 100, 2 }, Case { -1, -1 } })
        EXPECT_EQ(cls->traceIndexOfOffset(c.offset), c.index) << c.offset;
    // Method names match case-sensitively, and an unknown slot gives an empty string rather than
    // null.
    EXPECT_STREQ(cls->localVariableName("boot", 1), "count");
    EXPECT_STREQ(cls->localVariableName("boot", 2), "");
    EXPECT_STREQ(cls->localVariableName("Boot", 1), "");
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
}

TEST(TraceFile, SeparateFileIsReadOnFirstUseWithTheTraceFolderAsFallback)
{
    ClassFiles files;
    // Fallback has a file only in the trace folder; First has one in both places, and the one in
    // the folder itself must win.
    writeTrace(files.dir / "trace" / "Fallback.trace", "$fallback.vsk\n#4#4#z\n%\n");
    writeTrace(files.dir / "trace" / "First.trace", "$fallback.vsk\n#4#4#z\n%\n");
    writeTrace(files.dir / "First.trace", "$first.vsk\n#1#0#a\n%\n");
    CVeskoClass* fallback = classOfHandle(files.loadText(".class Fallback\n", "Fallback"));
    CVeskoClass* first = classOfHandle(files.loadText(".class First\n", "First"));
    // Loading does not read a separate trace; the first traceIndexOfOffset call does, and only
    // then does sourceFileName change.
    EXPECT_EQ(fallback->sourceFileName, "unknown"); // not read before its first use
    // Fallback's only record starts at offset 4, so offset 2 lies before it.
    EXPECT_EQ(fallback->traceIndexOfOffset(2), -1); // below the first record
    EXPECT_EQ(fallback->sourceFileName, "fallback.vsk");
    // First's own record at offset 0 covers offset 2, and its source name shows the copy in the
    // trace folder was not used.
    EXPECT_EQ(first->traceIndexOfOffset(2), 0);
    EXPECT_EQ(first->sourceFileName, "first.vsk");
}

// A class without a trace looks for its file once, not before every opcode it runs.
TEST(TraceFile, AClassWithoutATraceLooksForItsFileOnlyOnce)
{
    ClassFiles files;
    CVeskoClass* cls = classOfHandle(files.loadText(".class Late\n", "Late"));
    // The failed search is remembered: a trace file written afterwards is not picked up, and
    // sourceFileName stays "unknown".
    EXPECT_EQ(cls->traceIndexOfOffset(5), -1);
    writeTrace(files.dir / "Late.trace", "$late.vsk\n#1#0#a\n%\n");
    EXPECT_EQ(cls->traceIndexOfOffset(5), -1);
    EXPECT_EQ(cls->sourceFileName, "unknown");
}

TEST(TraceFile, LongLinesDoNotEndTheTraceAndAnEmptyLineDoes)
{
    ClassFiles files;
    // "#1#0#" plus 1018 characters makes a 1023-character line, kept whole; the 1505-character
    // line keeps only the first 1018 characters of its text yet still makes a record, and the
    // empty line after "after" ends the trace, so "lost" at offset 12 is never read and offset 12
    // maps to record 2.
    std::string longRecord = "#1#0#" + std::string(1023 - 5, 'x');
    std::string overlong = "#2#4#" + std::string(1500, 'y');
    writeTrace(files.dir / "Long.trace", longRecord + "\n" + overlong + "\n#3#8#after\n\n#4#12#lost\n%\n");
    int k = files.loadText(".class Long\n", "Long");
    CVeskoClass* cls = classOfHandle(k);
    EXPECT_EQ(cls->traceIndexOfOffset(12), 2);
    ASSERT_EQ(cls->traceRecords.size(), 3u);
    EXPECT_EQ(cls->traceRecords[0].text.size(), 1018u);
    EXPECT_EQ(cls->traceRecords[1].text, std::string(1023 - 5, 'y'));
    EXPECT_EQ(cls->traceRecords[2].text, "after");
}

TEST(TraceFile, IncompleteLinesEndTheTraceKeepingEarlierRecords)
{
    struct Case {
        const char* lines;
        int result;
        size_t records;
    };
    // readTrace returns 0 at % or at the end of input, and 1 at a line it cannot complete (a #
    // line without offset and text, an @ line without a name, an unknown leading character);
    // records already read are kept either way, and lines after % are not read.
    const Case cases[] = {
        { "#1#0#a\n%\n#2#4#b\n", 0, 1 },
        { "#1#0#a\n#7\n#2#4#b\n", 1, 1 },
        { "#1#0#a\n@m@1\n", 1, 1 },
        { "#1#0#a\n!\n", 1, 1 },
        { "#1#0#a\n", 0, 1 },
        { "#+2#  -3#\n%\n", 0, 1 },
    };
    for (const Case& c : cases) {
        ClassFiles files;
        int k = files.loadText(".class K\n", "K");
        CVeskoClass* cls = classOfHandle(k);
        std::vector<uint8_t> bytes = assembleTraceFile(c.lines);
        // The stream reads straight from the assembled bytes without any file search, so readTrace
        // can be called on an already loaded class.
        CMemoryCodeStream stream;
        stream.setBuffer(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(CVeskoClass::readTrace(&stream, cls), c.result) << c.lines;
        EXPECT_EQ(cls->traceRecords.size(), c.records) << c.lines;
    }
    ClassFiles files;
    // Numbers may carry a sign and leading spaces, and the text may be empty: the record gets
    // lineNumber 2, codeOffset -3 and text "".
    CVeskoClass* cls = classOfHandle(files.loadText(".class K\n.trace\n#+2#  -3#\n%\n.endtrace\n", "K"));
    ASSERT_EQ(cls->traceRecords.size(), 1u);
    EXPECT_EQ(cls->traceRecords[0].lineNumber, 2);
    EXPECT_EQ(cls->traceRecords[0].codeOffset, -3);
    EXPECT_EQ(cls->traceRecords[0].text, "");
}

TEST(TraceScrambler, IsItsOwnInverseForOneLineNumber)
{
    // The line mixes printable characters with a tab, 0x80 and 0x7f; only bytes from 32 to 127
    // change, so the tab at index 15 and 0x80 at index 21 stay put.
    char line[] = "#12#40#x = \"tab\there\"\x80\x7f";
    const std::string original = line;
    // The change is an XOR, so applying it twice with the same line number restores the text.
    unscrambleTraceLine(TRACE_KEY, 3, line);
    EXPECT_NE(std::string(line), original);
    EXPECT_EQ(line[21], '\x80'); // bytes from 128 up stay
    EXPECT_EQ(line[15], '\t');   // and so do control bytes
    std::string scrambled = line;
    unscrambleTraceLine(TRACE_KEY, 3, line);
    EXPECT_EQ(std::string(line), original);
    // The copy scrambled for line number 3 is scrambled again for line number 4, which does not
    // restore the original.
    unscrambleTraceLine(TRACE_KEY, 4, scrambled.data());
    EXPECT_NE(scrambled, original);
    unscrambleTraceLine("", 3, line);
    unscrambleTraceLine(nullptr, 3, line);
    EXPECT_EQ(std::string(line), original);
    // The key length of 11 sets the period that the lengths in the next test go past.
    EXPECT_EQ(std::strlen(TRACE_KEY), 11u);
}

// The scrambler works eight bytes at a time: every byte of lines of every length up to past the
// key's period (32 key lengths) against the rule byte by byte, for line numbers of every share.
TEST(TraceScrambler, EveryByteFollowsTheRule)
{
    const std::string key = TRACE_KEY;
    const TraceLineScrambler scrambler(TRACE_KEY);
    for (int lineNumber : { 0, 1, 7, 8, 31, 1000, 123457 }) {
        // With an 11-byte key the longest line is 32 * 11 + 17 = 369 bytes; lengths 1, 7, 8, 9 and
        // 63 put the end before, on and after eight-byte boundaries, so the bytes after the last
        // full block are checked too.
        for (size_t length : { size_t(1), size_t(7), size_t(8), size_t(9), size_t(63), 32 * key.size() + 17 }) {
            std::string line(length, ' ');
            for (size_t p = 0; p < length; ++p)
                line[p] = static_cast<char>(1 + (p * 37 + size_t(lineNumber)) % 255); // every byte but 0
            std::string expected = line;
            const unsigned n = static_cast<unsigned>(lineNumber);
            for (size_t p = 0; p < length; ++p) {
                const unsigned c = static_cast<unsigned char>(expected[p]);
                const unsigned k = static_cast<unsigned char>(key[p % key.size()]);
                // Bytes from 32 to 127 change. The XOR value keeps only the low five bits, so such
                // a byte keeps bits 5 and 6 and stays in range; line number 8, for example, adds 8
                // * 13 + 8 / 8 = 105 to the sum before the mask.
                if (c >= 32 && c <= 127)
                    expected[p] = static_cast<char>(c ^ ((k * 7 + n * 13 + unsigned(p) * 5 + n / 8) & 31));
            }
            scrambler.apply(lineNumber, line.data());
            EXPECT_EQ(line, expected) << "line " << lineNumber << ", length " << length;
        }
    }
}

} // namespace
