// The File natives: the family's numbers, the ten handles, line reading against a Python model of
// the family's rules on generated files (and arrays), the stream natives' documented cases, path
// splitting and full paths against Python's ntpath, File:find against find(1) ignoring case,
// File:info and File:copy against stat(1), every failure path with its neutral result, moves and
// copies onto their own file, and a title that writes and reads a file through the VM.
#include "natives/FileNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/NativeArgs.h"
#include "foundation/FileSystem.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;

constexpr char kNoMoreHandles[] = "No more open file handles available\n";

Texts sorted(Texts texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string joined(const Texts& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? " " : "") + texts[i];
    return out;
}


class FileNatives : public testing::Test {
protected:
    void SetUp() override { registerFileNatives(); }
    void TearDown() override
    {
        registerFileNatives(); // closes what a test left open
        freeAllArrays();
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }
    int32_t open(const std::string& name, int32_t mode) { return callForInt(20001, { textArg(name.c_str()), intArg(mode) }); }
    void close(int32_t handle) { callNative(20004, { intArg(handle) }); }
    // Every line File:readLine gives until the null string, as hex ("-" for the null string).
    Texts readLines(int32_t handle)
    {
        Texts lines;
        for (int guard = 0; guard < 100000; ++guard) {
            Values left = callNative(20002, { intArg(handle) });
            EXPECT_EQ(left.size(), 1u);
            if (left.empty() || left[0].payload == 0) {
                lines.push_back("-");
                break;
            }
            lines.push_back(hexOf(textOf(left[0])));
            freeArray(left[0].payload);
        }
        return lines;
    }

    std::string folder = makeTestFolder();
    ScriptReports reports { ScriptReports::Debugger::WITHOUT_FRONT_END };
};

TEST_F(FileNatives, RegistersItsTwentyEightNumbersWithTheirNames)
{
    std::vector<int> expected;
    for (int n = 20001; n <= 20028; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(2), expected);
    const char* names[] = { "open", "readLine", "eof", "close", "writeString", "exists", "delete", "dialog", "writeInt",
        "readInt", "seek", "tell", "readBlock", "writeBlock", "splitPath", "move", "find", "info", "copy", "fullPath",
        "createDirs", "currentDir", "removeDir", "deleteTree", "openArray", "setAttributes", "drives",
        "mapDriveByLabel" };
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(std::string(nativeName(20001 + i)), std::string("File:") + names[i]);
}

TEST_F(FileNatives, TenHandlesLowestFreeSlotFirstAndTheEleventhIsRefused)
{
    std::vector<int32_t> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(open(path("f" + std::to_string(i)), 1));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(handles[size_t(i)], 7000001 + i);
    EXPECT_EQ(reports.errors(), Texts {});
    EXPECT_EQ(open(path("eleventh"), 1), 0);
    const CVeskoArray* bytes = makeIntArray(1, { 1 });
    EXPECT_EQ(callForInt(20025, { arrayArg(VESKO_INT32, bytes->handle()), intArg(4) }), 0);
    EXPECT_EQ(reports.errors(), (Texts { kNoMoreHandles, kNoMoreHandles }));
    EXPECT_FALSE(isFile(path("eleventh").c_str()));
    close(7000004);
    EXPECT_EQ(open(path("again"), 3), 7000004);
    close(7000004);
    EXPECT_EQ(callForInt(20025, { arrayArg(VESKO_INT32, bytes->handle()), intArg(4) }), 7000004);
}

// Line reading against a byte-by-byte model of the family's rules: CR, LF and CR LF end a line,
// 1023-byte pieces, the last of which takes the line end right after it, a final line end gives one
// more empty line but for a lone CR, an empty file "" and then the null string, and a 0 byte ends
// the line's string. Files and arrays alike.
TEST_F(FileNatives, ReadLineMatchesAPythonModelOnGeneratedFiles)
{
    const std::string model = R"(import sys
def lines(data):
    out, pos, eof = [], 0, False
    def after_ending(c):
        nonlocal pos, eof
        if c == 13:
            if pos < len(data):
                if data[pos] == 10:
                    pos += 1
            else:
                eof = True
    while True:
        if eof:
            out.append('-')
            return out
        line = b''
        while True:
            if pos >= len(data):
                eof = True
                break
            c = data[pos]; pos += 1
            if c in (13, 10):
                after_ending(c)
                break
            line += bytes([c])
            if len(line) == 1023:
                if pos >= len(data):
                    eof = True
                elif data[pos] in (13, 10):
                    c = data[pos]; pos += 1
                    after_ending(c)
                break
        out.append(line.split(b'\0')[0].hex())
for h in sys.stdin:
    h = h.strip()
    print(' '.join(lines(b'' if h == '-' else bytes.fromhex(h))))
)";
    std::mt19937 random(2);
    std::vector<std::string> files = { "", "a\r\nb\rc\nd", "a\n", "a\r", "\r\n", "\n\n\r\r", std::string(1023, 'x') + "\n",
        std::string(1024, 'y'), std::string(2046, 'z') + "\r\n", std::string("ab\0cd\ne", 7) };
    const char pieces[] = { 'a', 'b', '\r', '\n', '\0', ' ' };
    for (int n = 0; n < 40; ++n) {
        std::string bytes;
        const size_t length = random() % 3 == 0 ? 900 + random() % 2400 : random() % 40;
        for (size_t i = 0; i < length; ++i)
            bytes += random() % 60 == 0 ? pieces[random() % 6] : pieces[random() % 4];
        if (random() % 5 == 0)
            bytes += std::string(1023 + random() % 3, 'q');
        files.push_back(bytes);
    }
    std::string input;
    for (const std::string& bytes : files)
        input += (bytes.empty() ? std::string("-") : hexOf(bytes)) + "\n";
    const Texts expected = outputLines(programOutput({ "/usr/bin/python3", "-c", model }, input));
    ASSERT_EQ(expected.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = path("lines" + std::to_string(i));
        writeHostFile(name, files[i]);
        int32_t handle = open(name, 2);
        ASSERT_NE(handle, 0);
        std::string got = joined(readLines(handle));
        EXPECT_EQ(got, expected[i]) << "file " << i << ": " << hexOf(files[i]);
        EXPECT_EQ(callForInt(20003, { intArg(handle) }), 1);
        close(handle);

        const VeskoArrayInfo array = vmNewArray(VESKO_BYTE, 1, int32_t(files[i].size()));
        std::copy(files[i].begin(), files[i].end(), array.data);
        handle = callForInt(20025, { arrayArg(VESKO_BYTE, array.handle), intArg(int32_t(files[i].size())) });
        ASSERT_NE(handle, 0);
        got = joined(readLines(handle));
        EXPECT_EQ(got, expected[i]) << "array " << i << ": " << hexOf(files[i]);
        close(handle);
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// Lines at the 1023-byte limit, and the last line's ending, as lengths of the lines read ("-": the
// null string): a line that fills a piece is followed by the next line, never by an empty line
// the file does not hold; a real empty line after it stays. Files and arrays alike.
TEST_F(FileNatives, ReadLineOfALineAtTheLimitGoesOnWithTheNextLine)
{
    const std::string d1022(1022, 'd'), d1023(1023, 'd'), d1024(1024, 'd'), d2046(2046, 'd');
    struct Case {
        std::string bytes;
        const char* lengths;
    };
    const Case cases[] = {
        { d1022 + "\nD", "1022 1 -" },
        { d1023 + "\nD", "1023 1 -" },
        { d1024 + "\nD", "1023 1 1 -" },
        { d2046 + "\nD", "1023 1023 1 -" },
        { d1023 + "\r\nD", "1023 1 -" },
        { d1023 + "\rD", "1023 1 -" },
        { d2046 + "\r\nD", "1023 1023 1 -" },
        { d2046 + "\rD", "1023 1023 1 -" },
        { d1023 + "\n\nD", "1023 0 1 -" },
        { d1023 + "\r\rD", "1023 0 1 -" },
        { d1023 + "\n", "1023 0 -" },
        { d1023 + "\r\n", "1023 0 -" },
        { d1023 + "\r", "1023 -" },
        { d1022, "1022 -" },
        { d1023, "1023 -" },
        { d1024, "1023 1 -" },
        { d2046, "1023 1023 -" },
        { "x\n", "1 0 -" },
        { "x\r\n", "1 0 -" },
        { "x\r", "1 -" },
        { "a\rb\r", "1 1 -" },
        { "", "0 -" },
    };
    auto lengths = [&](int32_t handle) {
        Texts read;
        for (const std::string& line : readLines(handle))
            read.push_back(line == "-" ? line : std::to_string(line.size() / 2));
        return joined(read);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes ending "
                                        << hexOf(c.bytes.substr(c.bytes.size() - std::min<size_t>(3, c.bytes.size()))));
        const std::string name = path("limit");
        writeHostFile(name, c.bytes);
        int32_t handle = open(name, 2);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(lengths(handle), c.lengths) << "file";
        close(handle);
        const VeskoArrayInfo array = vmNewArray(VESKO_BYTE, 1, int32_t(c.bytes.size()));
        std::copy(c.bytes.begin(), c.bytes.end(), array.data);
        handle = callForInt(20025, { arrayArg(VESKO_BYTE, array.handle), intArg(int32_t(c.bytes.size())) });
        ASSERT_NE(handle, 0);
        EXPECT_EQ(lengths(handle), c.lengths) << "array";
        close(handle);
    }
}

TEST_F(FileNatives, StreamsWriteAndReadAsDocumented)
{
    int32_t h = open(path("x.txt"), 1);
    callNative(20005, { intArg(h), textArg("x\n\r\n") });
    close(h);
    EXPECT_EQ(readHostFile(path("x.txt")), "x\r\n\r\r\n");

    h = open(path("int.bin"), 1);
    callNative(20009, { intArg(16), intArg(0x1234), intArg(h) });
    callNative(20009, { intArg(32), intArg(-2), intArg(h) });
    callNative(20009, { intArg(8), intArg(0x1FF), intArg(h) });
    callNative(20009, { intArg(12), intArg(7), intArg(h) }); // no such width: nothing
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 7);
    callNative(20011, { intArg(0), intArg(1), intArg(h) });
    EXPECT_EQ(callForInt(20010, { intArg(16), intArg(h) }), 4660);
    EXPECT_EQ(callForInt(20010, { intArg(32), intArg(h) }), -2);
    EXPECT_EQ(callForInt(20010, { intArg(8), intArg(h) }), 0xFF);
    EXPECT_EQ(callForInt(20010, { intArg(12), intArg(h) }), 0);
    close(h);
    EXPECT_EQ(hexOf(readHostFile(path("int.bin"))), "3412feffffffff");

    writeHostFile(path("ten.bin"), "0123456789");
    h = open(path("ten.bin"), 2);
    Values text = callNative(20013, { intArg(4), intArg(-1), intArg(h) });
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].type, uint32_t(VESKO_STRING));
    EXPECT_EQ(charsOf(vmArrayPtr(text[0].payload)), std::string("0123456789\0", 11));
    callNative(20011, { intArg(0), intArg(1), intArg(h) });
    Values ints = callNative(20013, { intArg(2), intArg(-1), intArg(h) });
    EXPECT_EQ(ints[0].type, uint32_t(VESKO_ARRAY_BIT | VESKO_INT32));
    EXPECT_EQ(elementsOf(vmArrayPtr(ints[0].payload)), (std::vector<uint32_t> { 0x33323130, 0x37363534 }));
    callNative(20011, { intArg(-3), intArg(3), intArg(h) }); // back from here
    Values bytes = callNative(20013, { intArg(1), intArg(5), intArg(h) });
    EXPECT_EQ(charsOf(vmArrayPtr(bytes[0].payload)), std::string("56789", 5)); // what the file holds, then zeros
    callNative(20011, { intArg(0), intArg(2), intArg(h) });
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 10);
    callNative(20011, { intArg(3), intArg(9), intArg(h) }); // no such origin
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 10);
    struct Empty {
        int32_t type, count;
        uint32_t pushed;
    } empties[] = { { 1, 0, VESKO_ARRAY_BIT | VESKO_BYTE }, { 4, -1, VESKO_STRING }, { 2, -1, VESKO_ARRAY_BIT | VESKO_INT32 } };
    for (const Empty& e : empties) // at the end: nothing left to read
        EXPECT_EQ(callNative(20013, { intArg(e.type), intArg(e.count), intArg(h) }), (Values { { e.pushed, 0 } })) << e.type;
    close(h);

    // Mode 1 empties an existing file, mode 3 keeps it; writeBlock writes a string's terminator.
    h = open(path("ten.bin"), 3);
    callNative(20014, { intArg(0), textArg("AB"), intArg(h) });
    close(h);
    EXPECT_EQ(readHostFile(path("ten.bin")), std::string("AB\0" "3456789", 10));
    h = open(path("ten.bin"), 1);
    CVeskoArray* words = makeIntArray(5, { 0x64636261 });
    callNative(20014, { intArg(2), arrayArg(VESKO_INT32, words->handle()), intArg(h) });
    close(h);
    EXPECT_EQ(readHostFile(path("ten.bin")), "abcd");
    EXPECT_EQ(reports.errors(), Texts {});
}

// A seek to a position before the beginning, from any origin, leaves the position where it was,
// also after a read (whose bytes the stream holds ahead of the position).
TEST_F(FileNatives, ASeekBeforeTheBeginningLeavesThePosition)
{
    writeHostFile(path("ten.bin"), "0123456789");
    for (const int32_t origin : { 1, 2, 3 }) {
        for (const bool readFirst : { false, true }) {
            SCOPED_TRACE(testing::Message() << "origin " << origin << (readFirst ? " after a read" : ""));
            const int32_t h = open(path("ten.bin"), 2);
            callNative(20011, { intArg(3), intArg(1), intArg(h) });
            if (readFirst) {
                EXPECT_EQ(callForInt(20010, { intArg(8), intArg(h) }), '3');
            }
            const int32_t before = callForInt(20012, { intArg(h) });
            callNative(20011, { intArg(-100), intArg(origin), intArg(h) });
            EXPECT_EQ(callForInt(20012, { intArg(h) }), before);
            EXPECT_EQ(callForInt(20010, { intArg(8), intArg(h) }), readFirst ? '4' : '3');
            close(h);
        }
    }
}

// File:eof comes with the first read that gets no byte, in a file as over an array: a block that
// gets the last bytes, fewer than it asked for, leaves it 0; the rest of a stream at its end sets
// it, a count of 0 reads nothing and does not; a seek back does not clear it.
TEST_F(FileNatives, EofComesWithTheFirstReadThatGetsNoByte)
{
    writeHostFile(path("ten.bin"), "0123456789");
    struct Read {
        int32_t type, count, eof;
    };
    const std::vector<Read> sequences[] = {
        { { 1, 16, 0 }, { 1, 1, 1 } },
        { { 4, -1, 0 }, { 1, 0, 0 }, { 4, -1, 1 } },
        { { 2, 3, 0 }, { 2, -1, 1 } },
        { { 4, 10, 0 }, { 1, -1, 1 } },
    };
    for (const std::vector<Read>& reads : sequences) {
        for (const bool overArray : { false, true }) {
            const int32_t h = overArray ? callForInt(20025, { textArg("0123456789"), intArg(10) }) : open(path("ten.bin"), 2);
            ASSERT_NE(h, 0);
            for (const Read& read : reads) {
                callNative(20013, { intArg(read.type), intArg(read.count), intArg(h) });
                EXPECT_EQ(callForInt(20003, { intArg(h) }), read.eof)
                    << (overArray ? "array" : "file") << ": readBlock " << read.type << ", " << read.count;
            }
            callNative(20011, { intArg(0), intArg(1), intArg(h) });
            EXPECT_EQ(callForInt(20003, { intArg(h) }), 1);
            close(h);
        }
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// The edges of reading and writing blocks: count -1 reads what the file's size says is left (a file
// listed with no size, as under /proc, gives the null array and leaves its first byte to be read),
// whole words only for type 2; the null array and an empty one write nothing; an origin other than
// 1 to 3 moves nothing.
TEST_F(FileNatives, BlocksAndSeeksAtTheirEdges)
{
    const int32_t status = open("/proc/self/status", 2);
    ASSERT_NE(status, 0);
    EXPECT_EQ(
        callNative(20013, { intArg(1), intArg(-1), intArg(status) }), (Values { { VESKO_ARRAY_BIT | VESKO_BYTE, 0 } }));
    EXPECT_EQ(callForInt(20003, { intArg(status) }), 0);
    EXPECT_EQ(textOf(callNative(20002, { intArg(status) })[0]).substr(0, 5), "Name:");
    close(status);

    writeHostFile(path("seven.bin"), "0123456");
    const int32_t h = open(path("seven.bin"), 3);
    callNative(20011, { intArg(4), intArg(1), intArg(h) });
    for (const int32_t origin : { 0, -1, 4 })
        callNative(20011, { intArg(1), intArg(origin), intArg(h) });
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 4);
    const Values words = callNative(20013, { intArg(2), intArg(-1), intArg(h) });
    ASSERT_EQ(words.size(), 1u);
    ASSERT_NE(words[0].payload, 0u);
    EXPECT_EQ(vmArrayPtr(words[0].payload)->elementCount(), 0); // 3 bytes left: no whole word
    callNative(20014, { intArg(1), arrayArg(VESKO_BYTE, 0), intArg(h) });
    callNative(20014, { intArg(1), arrayArg(VESKO_BYTE, vmNewArray(VESKO_BYTE, 1, 0).handle), intArg(h) });
    close(h);
    EXPECT_EQ(readHostFile(path("seven.bin")), "0123456");

    // Over an array any position is taken, a negative one too.
    const int32_t overArray = callForInt(20025, { textArg("abc"), intArg(3) });
    callNative(20011, { intArg(-5), intArg(1), intArg(overArray) });
    EXPECT_EQ(callForInt(20012, { intArg(overArray) }), -5);
    close(overArray);

    EXPECT_EQ(reports.errors(), Texts {});
    EXPECT_EQ(reports.warnings(), Texts {});
}

// A terminal opens, but has no position: File:tell gives -1, and every read gets nothing, a line
// waiting there too (the rest that count -1 reads as well). A named pipe does not open.
TEST_F(FileNatives, ATerminalHasNoPositionAndNoRest)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(open(path("pipe"), 3), 0);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const int32_t terminal = open(ptsname(master), 3);
    ASSERT_NE(terminal, 0);
    ASSERT_EQ(write(master, "abc\n", 4), 4);
    // The line reaches the terminal's side a moment later: await it there without reading it.
    const int watcher = ::open(ptsname(master), O_RDONLY | O_NOCTTY);
    pollfd waiting { watcher, POLLIN, 0 };
    ASSERT_EQ(poll(&waiting, 1, 10000), 1);
    ::close(watcher);
    EXPECT_EQ(callForInt(20012, { intArg(terminal) }), -1);
    EXPECT_EQ(callNative(20013, { intArg(1), intArg(-1), intArg(terminal) }),
        (Values { { VESKO_ARRAY_BIT | VESKO_BYTE, 0 } }));
    EXPECT_EQ(callForInt(20003, { intArg(terminal) }), 1);
    EXPECT_EQ(callNative(20002, { intArg(terminal) }), (Values { { VESKO_STRING, 0 } }));
    close(terminal);
    ::close(master);
}

// A write that fails (to /dev/full, a disk that is always full) warns, naming the native, the file
// and the system's reason, and File:tell has moved on by what was written only; a write to a file
// opened for reading, and a width that writes nothing, stay silent. File:eof does not tell.
TEST_F(FileNatives, AFailedWriteWarnsWithTheFileAndTheReason)
{
    const int32_t full = open("/dev/full", 3);
    ASSERT_NE(full, 0);
    callNative(20005, { intArg(full), textArg("saved\n") });
    for (const int32_t width : { 8, 16, 32, 12 })
        callNative(20009, { intArg(width), intArg(7), intArg(full) });
    callNative(20014, { intArg(1), textArg("block"), intArg(full) });
    callNative(20005, { intArg(full), textArg("") }); // nothing to write
    const std::string failed = std::string(" was unable to write file /dev/full: ") + std::strerror(ENOSPC);
    EXPECT_EQ(reports.warnings(),
        (Texts { "File:writeString" + failed, "File:writeInt" + failed, "File:writeInt" + failed,
            "File:writeInt" + failed, "File:writeBlock" + failed }));
    EXPECT_EQ(callForInt(20012, { intArg(full) }), 0);
    EXPECT_EQ(callForInt(20003, { intArg(full) }), 0);
    close(full);

    reports.clear();
    writeHostFile(path("read.txt"), "kept");
    const int32_t reading = open(path("read.txt"), 2);
    callNative(20005, { intArg(reading), textArg("x") });
    callNative(20009, { intArg(8), intArg(1), intArg(reading) });
    callNative(20014, { intArg(1), textArg("x"), intArg(reading) });
    close(reading);
    EXPECT_EQ(readHostFile(path("read.txt")), "kept");
    EXPECT_EQ(reports.warnings(), Texts {});
    EXPECT_EQ(reports.errors(), Texts {});
}

// A move or a copy that fails warns, naming the native, both paths and the system's reason: a move
// onto an existing target or of a missing source, a copy of a missing source or of a folder. Those
// that succeed are silent.
TEST_F(FileNatives, AFailedMoveOrCopyWarnsWithBothPathsAndTheReason)
{
    writeHostFile(path("source.txt"), "the source");
    writeHostFile(path("target.txt"), "the target");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    struct Transfer {
        int32_t number;
        const char* native;
        const char* verb;
        std::string from, to;
        int reason; // 0 for none: it succeeds
    };
    const Transfer transfers[] = {
        { 20016, "File:move", "move", path("source.txt"), path("target.txt"), EEXIST },
        { 20016, "File:move", "move", path("missing.txt"), path("moved.txt"), ENOENT },
        { 20019, "File:copy", "copy", path("missing.txt"), path("copied.txt"), ENOENT },
        { 20019, "File:copy", "copy", path("folder"), path("copied.txt"), EISDIR },
        { 20019, "File:copy", "copy", path("source.txt"), path("copied.txt"), 0 },
        { 20016, "File:move", "move", path("source.txt"), path("moved.txt"), 0 },
    };
    for (const Transfer& transfer : transfers) {
        SCOPED_TRACE(std::string(transfer.native) + " " + transfer.from + " " + transfer.to);
        reports.clear();
        callNative(transfer.number, { textArg(transfer.from.c_str()), textArg(transfer.to.c_str()) });
        const Texts expected = transfer.reason == 0 ? Texts {}
                                                    : Texts { std::string(transfer.native) + " was unable to "
                                                        + transfer.verb + " " + transfer.from + " to " + transfer.to
                                                        + ": " + std::strerror(transfer.reason) };
        EXPECT_EQ(reports.warnings(), expected);
    }
    EXPECT_EQ(readHostFile(path("target.txt")), "the target");
    EXPECT_EQ(readHostFile(path("moved.txt")), "the source");
    EXPECT_EQ(reports.errors(), Texts {});
}

// What stands in folder, by name: each entry's inode number and a link's text or a file's bytes.
std::map<std::string, std::string> standingIn(const std::string& folder)
{
    std::map<std::string, std::string> standing;
    for (const std::string& name : namesIn(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        char text[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), text, sizeof text);
        standing[name] = std::to_string(info.st_ino)
            + (length >= 0 ? " link to " + std::string(text, size_t(length)) : " " + readHostFile(path));
    }
    return standing;
}

// A move or a copy whose target names the very file its source names, written alike, through "./"
// or "../", in another letter case (which the engine's lookup finds the file under), as a symbolic
// link onto itself or as another hard link of it, removes nothing, and a copy also onto a link to
// its source: each warns that the two name the same file (the copy gives 1). A move from one
// letter case of the file's name to another renames it so, as on the file systems titles were
// written for (and does nothing, silently, where the file is named so already).
TEST_F(FileNatives, AMoveOrCopyOntoItsOwnFileRemovesNothing)
{
    struct Transfer {
        const char* what;
        int32_t number;
        const char* from;
        const char* to;
        const char* renamedTo; // the name of save.txt afterwards; nullptr: all stays as it was, with a warning
    };
    const Transfer transfers[] = {
        { "a move onto its own name", 20016, "A", "A", nullptr },
        { "a move onto its name through ./", 20016, "A", "./A", nullptr },
        { "a move onto its name through ../", 20016, "A", "../place/A", nullptr },
        { "a move onto another letter case", 20016, "save.TXT", "SAVE.txt", "SAVE.txt" },
        { "a move of another letter case onto its own name", 20016, "SAVE.TXT", "save.txt", "save.txt" },
        { "a move of a link onto itself", 20016, "L", "L", nullptr },
        { "a move onto another hard link", 20016, "A", "B", nullptr },
        { "a copy onto its own name", 20019, "A", "A", nullptr },
        { "a copy onto its name through ./", 20019, "A", "./A", nullptr },
        { "a copy onto another letter case", 20019, "save.TXT", "SAVE.txt", nullptr },
        { "a copy of a link onto itself", 20019, "L", "L", nullptr },
        { "a copy onto another hard link", 20019, "A", "B", nullptr },
        { "a copy onto a link to it", 20019, "A", "L", nullptr },
    };
    const std::string place = path("place"), before = std::filesystem::current_path();
    for (const Transfer& transfer : transfers) {
        SCOPED_TRACE(transfer.what);
        std::filesystem::remove_all(place);
        ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
        writeHostFile(place + "/A", "the title's save");
        writeHostFile(place + "/save.txt", "another save");
        ASSERT_EQ(link((place + "/A").c_str(), (place + "/B").c_str()), 0);
        ASSERT_EQ(symlink("A", (place + "/L").c_str()), 0);
        std::map<std::string, std::string> expected = standingIn(place);
        if (transfer.renamedTo) {
            const std::string saved = expected["save.txt"];
            expected.erase("save.txt");
            expected[transfer.renamedTo] = saved;
        }
        std::filesystem::current_path(place);
        reports.clear();
        const Values result = callNative(transfer.number, { textArg(transfer.from), textArg(transfer.to) });
        std::filesystem::current_path(before);
        const bool copy = transfer.number == 20019;
        EXPECT_EQ(result, Values { intArg(copy ? 1 : 0) });
        EXPECT_EQ(standingIn(place), expected);
        const Texts warned = transfer.renamedTo
            ? Texts {}
            : Texts { std::string(copy ? "File:copy" : "File:move") + " was unable to " + (copy ? "copy " : "move ")
                  + transfer.from + " to " + transfer.to + ": both name the same file" };
        EXPECT_EQ(reports.warnings(), warned);
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// Where two files' names differ in letter case only, in one folder or in two, a move of one onto
// the other's name (written as it is, or in a third case that the lookup finds either under)
// removes neither and moves nothing into another folder: each keeps its bytes under its own name.
TEST_F(FileNatives, AMoveBetweenNamesDifferingInCaseOnlyKeepsBothFiles)
{
    const std::pair<const char*, const char*> moves[] = {
        { "save.txt", "SAVE.txt" },
        { "Save.TXT", "SAVE.txt" },
        { "save.txt", "other/SAVE.txt" },
    };
    const std::string place = path("place"), before = std::filesystem::current_path();
    for (const auto& [from, to] : moves) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        std::filesystem::remove_all(place);
        ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((place + "/other").c_str(), 0755), 0);
        writeHostFile(place + "/save.txt", "the lower save");
        writeHostFile(place + "/SAVE.txt", "the upper save");
        writeHostFile(place + "/other/save.txt", "the other save");
        const std::map<std::string, std::string> expected = standingIn(place),
                                                 expectedInOther = standingIn(place + "/other");
        std::filesystem::current_path(place);
        callNative(20016, { textArg(from), textArg(to) });
        std::filesystem::current_path(before);
        EXPECT_EQ(standingIn(place), expected);
        EXPECT_EQ(standingIn(place + "/other"), expectedInOther);
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// A stream over an array reads a copy of its bytes, cut to what the array holds.
TEST_F(FileNatives, OpenArrayReadsACopyCutToTheArraysBytes)
{
    CVeskoValue text = textArg("line one\nline two");
    const int32_t h = callForInt(20025, { text, intArg(1000) });
    ASSERT_NE(h, 0);
    freeArray(text.payload);
    Values rest = callNative(20013, { intArg(4), intArg(-1), intArg(h) });
    EXPECT_EQ(charsOf(vmArrayPtr(rest[0].payload)), std::string("line one\nline two\0\0", 19)); // with its terminator
    const int32_t none = callForInt(20025, { textArg("abc"), intArg(-4) });
    EXPECT_EQ(callNative(20002, { intArg(none) }).size(), 1u);
    EXPECT_EQ(callForInt(20003, { intArg(none) }), 1);
    EXPECT_EQ(callForInt(20025, { arrayArg(VESKO_BYTE, 0), intArg(3) }), 0);
}

TEST_F(FileNatives, HandlesThatNameNoFileGiveTheNeutralResults)
{
    const int32_t closed = open(path("closed.txt"), 1);
    close(closed);
    for (int32_t handle : { 0, 7000000, 7000011, -1, closed }) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(callNative(20002, { intArg(handle) }), (Values { { VESKO_STRING, 0 } }));
        EXPECT_EQ(callForInt(20003, { intArg(handle) }), 1);
        EXPECT_EQ(callForInt(20010, { intArg(8), intArg(handle) }), 0);
        EXPECT_EQ(callForInt(20012, { intArg(handle) }), -1);
        EXPECT_EQ(callNative(20013, { intArg(1), intArg(4), intArg(handle) }), (Values { { VESKO_ARRAY_BIT, 0 } }));
        EXPECT_EQ(callNative(20005, { intArg(handle), textArg("x") }), Values {});
        EXPECT_EQ(callNative(20009, { intArg(8), intArg(1), intArg(handle) }), Values {});
        EXPECT_EQ(callNative(20011, { intArg(0), intArg(1), intArg(handle) }), Values {});
        EXPECT_EQ(callNative(20014, { intArg(1), textArg("x"), intArg(handle) }), Values {});
        EXPECT_EQ(callNative(20004, { intArg(handle) }), Values {});
    }
    EXPECT_EQ(readHostFile(path("closed.txt")), "");
    EXPECT_EQ(reports.errors(), Texts {});
    // A block type other than 1, 2 or 4 is fatal, with or without a file.
    EXPECT_EQ(callNative(20013, { intArg(3), intArg(4), intArg(0) }), (Values { { VESKO_ARRAY_BIT, 0 } }));
    EXPECT_EQ(reports.errors(), Texts { "readBlock() not implemented for type 3" });
}

TEST_F(FileNatives, PlatformFailuresShowInTheResults)
{
    writeHostFile(path("here.txt"), "x");
    struct Case {
        int number;
        Values args;
        Values left;
    } cases[] = {
        { 20001, { textArg(path("no/such/folder.txt").c_str()), intArg(1) }, { intArg(0) } },
        { 20001, { textArg(path("missing.txt").c_str()), intArg(2) }, { intArg(0) } },
        { 20001, { textArg(folder.c_str()), intArg(2) }, { intArg(0) } },
        { 20001, { textArg("$nosuchalias\\x.txt"), intArg(3) }, { intArg(0) } },
        { 20001, { textArg(nullptr), intArg(2) }, { intArg(0) } },
        { 20007, { textArg(path("missing.txt").c_str()) }, { intArg(-1) } },
        { 20007, { textArg(nullptr) }, { intArg(-1) } },
        { 20019, { textArg(path("missing.txt").c_str()), textArg(path("copy.txt").c_str()) }, { intArg(1) } },
        { 20019, { textArg(path("here.txt").c_str()), textArg(path("no/such/copy.txt").c_str()) }, { intArg(1) } },
        { 20016, { textArg(path("missing.txt").c_str()), textArg(path("moved.txt").c_str()) }, { intArg(0) } },
        { 20006, { textArg(path("missing.txt").c_str()) }, { intArg(0) } },
        { 20006, { textArg(folder.c_str()) }, { intArg(0) } },
        { 20018, { intArg(1), textArg(path("missing.txt").c_str()) }, { intArg(0) } },
        { 20018, { intArg(3), textArg(path("missing.txt").c_str()) }, { intArg(0) } },
        { 20018, { intArg(4), textArg(path("here.txt").c_str()) }, { intArg(0) } }, // still one result
        { 20023, { textArg(path("here.txt").c_str()) }, { intArg(0) } },
        { 20021, { textArg(path("here.txt/below").c_str()) }, { intArg(0) } },
        { 20028, { textArg("NO SUCH LABEL"), intArg(3), textArg("cd") }, { intArg(0) } },
        { 20028, { textArg("NO SUCH LABEL"), intArg(7), textArg("cd") }, { intArg(0) } },
        { 20020, { textArg("$nosuchalias\\x") }, { { VESKO_STRING, 0 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(callNative(c.number, c.args), c.left) << c.number << " " << textOf(c.args[c.number == 20018 ? 1 : 0]);
    EXPECT_FALSE(isFile(path("moved.txt").c_str()));
    EXPECT_EQ(reports.errors(), Texts {});

    // A file the user may not write: mode 1 and mode 3 give 0, mode 2 reads it.
    char pattern[] = "/tmp/gorvax-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string locked = std::string(pattern) + "/locked.txt";
    writeHostFile(locked, "kept");
    chmod(locked.c_str(), 0444);
    chmod(pattern, 0755);
    EXPECT_EQ(runUnprivileged([&] {
        registerFileNatives();
        const int32_t write = callForInt(20001, { textArg(locked.c_str()), intArg(1) });
        const int32_t update = callForInt(20001, { textArg(locked.c_str()), intArg(3) });
        const int32_t read = callForInt(20001, { textArg(locked.c_str()), intArg(2) });
        return (write == 0 ? 0 : 1) | (update == 0 ? 0 : 2) | (read == 7000001 ? 0 : 4);
    }), 0);
    EXPECT_EQ(readHostFile(locked), "kept");
    commandOutput(std::string("rm -rf '") + pattern + "'");
}

TEST_F(FileNatives, FoldersAreMadeFoundAndRemoved)
{
    EXPECT_EQ(callForInt(20021, { textArg(path("a\\b\\c").c_str()) }), 1);
    EXPECT_TRUE(isDirectory(path("a/b/c").c_str()));
    EXPECT_EQ(callForInt(20023, { textArg(path("a\\b\\c").c_str()) }), 1);
    EXPECT_FALSE(isDirectory(path("a/b/c").c_str()));
    writeHostFile(path("a/b/f.txt"), "f");
    EXPECT_EQ(callNative(20024, { textArg(path("a").c_str()) }), Values {});
    EXPECT_FALSE(isDirectory(path("a").c_str()));

    EXPECT_EQ(callNative(20016, { textArg(path("x1").c_str()), textArg(path("x2").c_str()) }), Values { intArg(0) });
    writeHostFile(path("x1"), "move me");
    EXPECT_EQ(callNative(20016, { textArg(path("x1").c_str()), textArg(path("x2").c_str()) }), Values { intArg(0) });
    EXPECT_EQ(readHostFile(path("x2")), "move me");
    EXPECT_EQ(callForInt(20006, { textArg(path("x2").c_str()) }), 1);
    EXPECT_EQ(callForInt(20007, { textArg(path("x2").c_str()) }), -1);
    EXPECT_EQ(callForInt(20006, { textArg(path("x2").c_str()) }), 0);

    // A name in Windows-1252 is a UTF-8 name on the host, and comes back as it went out.
    EXPECT_EQ(callForInt(20021, { textArg(path("caf\xe9").c_str()) }), 1);
    EXPECT_TRUE(isDirectory(path("caf\xc3\xa9").c_str()));
    EXPECT_EQ(stringsOf(callNative(20017, { intArg(2), textArg(path("caf*").c_str()) })[0]), Texts { "caf\xe9" });
    EXPECT_EQ(callForInt(20021, { textArg(path("\xe6\x97\xa5").c_str()) }), 1); // a host name kept as bytes
    EXPECT_EQ(stringsOf(callNative(20017, { intArg(2), textArg(path("\xe6*").c_str()) })[0]), Texts {});

    Values drives = callNative(20027, {});
    ASSERT_EQ(drives.size(), 1u);
    CVeskoArray* types = vmArrayPtr(drives[0].payload);
    EXPECT_EQ(types->lo(), 1);
    EXPECT_EQ(types->hi(), 26);
    EXPECT_EQ(int32_t(types->get(3)), 2); // c: is a fixed drive
    EXPECT_EQ(reports.errors(), Texts {});
}

// File:find against find(1) with -iname in the same folder: the same names, without the folder.
TEST_F(FileNatives, FindMatchesFindIgnoringCase)
{
    for (const char* name : { "one.sav", "TWO.SAV", "three.sav.bak", "four.txt", "a.txt", "Ab.txt", "b", ".hidden.sav" })
        writeHostFile(path(name), "x");
    for (const char* name : { "dir.sav", "Saves", "sub" })
        mkdir(path(name).c_str(), 0755);
    writeHostFile(path("sub/deep.sav"), "x");
    struct Case {
        int32_t kind;
        const char* pattern;
        const char* findType;
    } cases[] = { { 1, "*.sav", "f" }, { 1, "*.SAV", "f" }, { 1, "?.txt", "f" }, { 1, "a*", "f" }, { 1, "*", "f" },
        { 2, "*", "d" }, { 0, "*.sav", "d" }, { 2, "s*", "d" }, { 1, "*.none", "f" } };
    for (const Case& c : cases) {
        const std::string reference = commandOutput("find '" + folder + "' -mindepth 1 -maxdepth 1 -type " + c.findType
            + " -iname '" + c.pattern + "' -printf '%f\\n'");
        Values left = callNative(20017, { intArg(c.kind), textArg((folder + "\\" + c.pattern).c_str()) });
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].type, uint32_t(VESKO_STRING_LIST));
        EXPECT_EQ(sorted(stringsOf(left[0])), sorted(outputLines(reference))) << c.kind << " " << c.pattern;
    }
    addPathAlias("saves", (folder + "\\").c_str());
    EXPECT_EQ(sorted(stringsOf(callNative(20017, { intArg(1), textArg("$saves\\*.sav") })[0])),
        (Texts { ".hidden.sav", "TWO.SAV", "one.sav" }));
}

// File:info and File:copy against stat(1): modification time, size, attributes; the copy keeps the
// source's modification time.
TEST_F(FileNatives, InfoAndCopyMatchStat)
{
    writeHostFile(path("src.bin"), std::string(1234, 'x'));
    commandOutput("touch -d '2001-02-03 04:05:06' '" + path("src.bin") + "'");
    EXPECT_EQ(callForInt(20019, { textArg(path("src.bin").c_str()), textArg(path("dst.bin").c_str()) }), 0);
    for (const char* name : { "src.bin", "dst.bin" }) {
        const Texts stat = outputLines(commandOutput("stat -c '%Y\n%s' '" + path(name) + "'"));
        ASSERT_EQ(stat.size(), 2u);
        EXPECT_EQ(callForInt(20018, { intArg(2), textArg(path(name).c_str()) }), std::stoi(stat[0])) << name;
        EXPECT_EQ(callForInt(20018, { intArg(3), textArg(path(name).c_str()) }), std::stoi(stat[1])) << name;
    }
    EXPECT_EQ(readHostFile(path("dst.bin")), std::string(1234, 'x'));
    EXPECT_EQ(callForInt(20018, { intArg(1), textArg(path("src.bin").c_str()) }), 0x20);
    EXPECT_EQ(callForInt(20018, { intArg(1), textArg(folder.c_str()) }), 0x10);
    callNative(20026, { intArg(1), textArg(path("src.bin").c_str()), intArg(1) });
    EXPECT_EQ(commandOutput("stat -c '%A' '" + path("src.bin") + "'"), "-r--r--r--\n");
    EXPECT_EQ(callForInt(20018, { intArg(1), textArg(path("src.bin").c_str()) }), 0x21);
    callNative(20026, { intArg(2), textArg(path("src.bin").c_str()), intArg(0) }); // no such selector
    EXPECT_EQ(callForInt(20018, { intArg(1), textArg(path("src.bin").c_str()) }), 0x21);
    callNative(20026, { intArg(1), textArg(path("src.bin").c_str()), intArg(0) });
    EXPECT_EQ(callForInt(20018, { intArg(1), textArg(path("src.bin").c_str()) }), 0x20);
}

// File:info's size of a file that a handle holds open for writing (which refuses every reader),
// and sizes and times past INT32, on sparse files (no GiB is written): each gives the INT32
// nearest to it, never a wrapped one; a folder and a missing path give 0.
TEST_F(FileNatives, InfoGivesSizesAndTimesAsTheNearestInt32)
{
    const int32_t writing = open(path("open.bin"), 1);
    ASSERT_NE(writing, 0);
    callNative(20005, { intArg(writing), textArg("12345") });
    EXPECT_EQ(callForInt(20018, { intArg(3), textArg(path("open.bin").c_str()) }), 5);
    close(writing);

    struct Size {
        int64_t bytes;
        int32_t info;
    };
    const Size sizes[] = { { 0, 0 }, { 2147483646, 2147483646 }, { 2147483648, 2147483647 },
        { int64_t(3) << 30, 2147483647 }, { (int64_t(4) << 30) + 10, 2147483647 } };
    for (const Size& size : sizes) {
        writeHostFile(path("sparse.bin"), "");
        ASSERT_EQ(truncate(path("sparse.bin").c_str(), off_t(size.bytes)), 0);
        EXPECT_EQ(callForInt(20018, { intArg(3), textArg(path("sparse.bin").c_str()) }), size.info) << size.bytes;
    }
    EXPECT_EQ(callForInt(20018, { intArg(3), textArg(folder.c_str()) }), 0);

    struct Time {
        const char* touched;
        int32_t info;
    };
    const Time times[] = { { "@2147483647", 2147483647 }, { "@2147483648", 2147483647 }, { "@4294967396", 2147483647 },
        { "@-2147483648", INT32_MIN }, { "@-2147483649", INT32_MIN }, { "@-100", -100 } };
    for (const Time& time : times) {
        commandOutput(std::string("touch -d '") + time.touched + "' '" + path("sparse.bin") + "'");
        EXPECT_EQ(callForInt(20018, { intArg(2), textArg(path("sparse.bin").c_str()) }), time.info) << time.touched;
    }
    EXPECT_EQ(callForInt(20018, { intArg(2), textArg(path("missing").c_str()) }), 0);
    EXPECT_EQ(callForInt(20018, { intArg(1), textArg("") }), 0x10); // the current folder
    EXPECT_EQ(reports.errors(), Texts {});
}

// Positions past INT32 in a sparse file of 4 GiB and 10 bytes: File:tell gives the largest INT32
// there, and the rest of the file that File:readBlock reads with count -1 is counted whole: from
// the start it is past the largest array (reported), 10 bytes before the end it is those 10.
TEST_F(FileNatives, PositionsPastInt32)
{
    writeHostFile(path("big.bin"), "");
    ASSERT_EQ(truncate(path("big.bin").c_str(), (off_t(4) << 30) + 10), 0);
    const int32_t h = open(path("big.bin"), 2);
    ASSERT_NE(h, 0);
    callNative(20011, { intArg(0), intArg(2), intArg(h) });
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 2147483647);
    callNative(20011, { intArg(-10), intArg(2), intArg(h) });
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 2147483647);
    Values rest = callNative(20013, { intArg(1), intArg(-1), intArg(h) });
    ASSERT_EQ(rest.size(), 1u);
    ASSERT_NE(rest[0].payload, 0u);
    EXPECT_EQ(vmArrayPtr(rest[0].payload)->elementCount(), 10);
    EXPECT_EQ(reports.errors(), Texts {});
    callNative(20011, { intArg(0), intArg(1), intArg(h) });
    EXPECT_EQ(callForInt(20012, { intArg(h) }), 0);
    EXPECT_EQ(
        callNative(20013, { intArg(1), intArg(-1), intArg(h) }), (Values { { VESKO_ARRAY_BIT | VESKO_BYTE, 0 } }));
    ASSERT_EQ(reports.errors().size(), 1u);
    EXPECT_TRUE(reports.errors()[0].ends_with(" of 2147483647 bytes is too large")) << reports.errors()[0];
    close(h);
}

// Where File:readLine starts at the end of the file before any read met it, it gives one empty
// line first: after File:seek to the end or past it, a write, File:readInt or File:readBlock that
// stopped at the end; after a read that met the end, the null string at once.
TEST_F(FileNatives, ReadLineAtTheEndGivesOneEmptyLineUntilAReadMetIt)
{
    constexpr int32_t h = 7000001; // the one file open
    struct Call {
        int number;
        Values args;
    };
    struct Case {
        const char* what;
        std::vector<Call> before;
        const char* lines;
    };
    const Case cases[] = {
        { "seek to the end", { { 20011, { intArg(0), intArg(2), intArg(h) } } }, "0 -" },
        { "seek past the end", { { 20011, { intArg(5), intArg(2), intArg(h) } } }, "0 -" },
        { "a write", { { 20005, { intArg(h), textArg("more") } } }, "0 -" },
        { "readInt of the last bytes", { { 20010, { intArg(32), intArg(h) } } }, "0 -" },
        { "readBlock of the last bytes", { { 20013, { intArg(1), intArg(4), intArg(h) } } }, "0 -" },
        { "readInt past the end", { { 20010, { intArg(32), intArg(h) } }, { 20010, { intArg(8), intArg(h) } } }, "-" },
        { "readBlock of the rest at the end",
            { { 20013, { intArg(1), intArg(4), intArg(h) } }, { 20013, { intArg(1), intArg(-1), intArg(h) } } }, "-" },
        { "a read of the first bytes", { { 20010, { intArg(16), intArg(h) } } }, "2 -" },
    };
    for (const Case& c : cases) {
        writeHostFile(path("four.txt"), "abcd");
        ASSERT_EQ(open(path("four.txt"), 3), h);
        for (const Call& call : c.before)
            callNative(call.number, call.args);
        Texts lengths;
        for (const std::string& line : readLines(h))
            lengths.push_back(line == "-" ? line : std::to_string(line.size() / 2));
        EXPECT_EQ(joined(lengths), c.lines) << c.what;
        close(h);
    }
}

// The family's path limit: a path of 259 bytes names its file, one of 260 (also by a letter that
// takes two bytes in UTF-8, or once its alias is expanded) names none, nor does a network share.
TEST_F(FileNatives, APathOf260BytesOrANetworkShareNamesNoFile)
{
    const std::string within = folder + "/" + std::string(259 - folder.size() - 1, 'p');
    const std::string longer = within + "q";
    const std::string accented = within.substr(0, within.size() - 1) + "\xe9";
    addPathAlias("longpaths", (folder + "/").c_str());
    const std::string expandedLonger = "$longpaths\\" + longer.substr(folder.size() + 1);
    ASSERT_EQ(within.size(), 259u);
    struct Case {
        std::string path;
        bool named;
        bool splits; // File:splitPath gives its parts
    };
    const Case cases[] = { { within, true, true }, { longer, false, false }, { accented, false, false },
        { expandedLonger, false, false }, { "\\\\server\\share", false, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        const int32_t h = open(c.path, 1);
        EXPECT_EQ(h != 0, c.named);
        close(h);
        EXPECT_EQ(callForInt(20006, { textArg(c.path.c_str()) }), c.named ? 1 : 0);
        EXPECT_EQ(callForInt(20018, { intArg(1), textArg(c.path.c_str()) }), c.named ? 0x20 : 0);
        EXPECT_EQ(callForInt(20007, { textArg(c.path.c_str()) }), -1);
        EXPECT_EQ(callForInt(20006, { textArg(c.path.c_str()) }), 0);
        EXPECT_EQ(callForInt(20021, { textArg(c.path.c_str()) }), c.named ? 1 : 0);
        EXPECT_EQ(callForInt(20018, { intArg(1), textArg(c.path.c_str()) }), c.named ? 0x10 : 0);
        EXPECT_EQ(callNative(20020, { textArg(c.path.c_str()) }).at(0).payload != 0, c.named);
        const Values split = callNative(20015, { textArg(c.path.c_str()) });
        ASSERT_EQ(split.size(), 4u);
        EXPECT_EQ(!textOf(split[2]).empty(), c.splits);
        EXPECT_EQ(callForInt(20023, { textArg(c.path.c_str()) }), c.named ? 1 : 0);
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// File:deleteTree leaves alone, besides the root, the home folder and the alias roots: a path
// ending in "." or "..", the trash, the folder that holds the home folder, and c:; an ordinary
// folder goes to the trash.
TEST_F(FileNatives, DeleteTreeLeavesWhatItMustNotTrash)
{
    const std::string item = path("trashed-whole");
    std::filesystem::create_directories(item + "/sub");
    writeHostFile(item + "/sub/f.txt", "kept");
    const std::string home = getenv("HOME");
    const std::string data = getenv("XDG_DATA_HOME");
    std::filesystem::create_directories(data + "/Trash/files");
    writeHostFile(data + "/Trash/files/earlier", "trashed before");
    const std::string left[] = { item + "/sub/.", item + "/sub/..", item + "\\sub\\..", home + "/..", data + "/Trash",
        data + "/Trash/files", data, "c:\\", "c:\\." };
    for (const std::string& kept : left) {
        callNative(20024, { textArg(kept.c_str()) });
        EXPECT_TRUE(isFile((item + "/sub/f.txt").c_str())) << kept;
        EXPECT_TRUE(isDirectory(home.c_str())) << kept;
        EXPECT_TRUE(isFile((data + "/Trash/files/earlier").c_str())) << kept;
        EXPECT_TRUE(isDirectory("c:\\")) << kept;
    }
    callNative(20024, { textArg(item.c_str()) });
    EXPECT_FALSE(isDirectory(item.c_str()));
    EXPECT_EQ(readHostFile(data + "/Trash/files/trashed-whole/sub/f.txt"), "kept");
    EXPECT_EQ(reports.errors(), Texts {});
}

// File:mapDriveByLabel registers the alias only where a path can name it: c:, a drive without a
// label, has the empty label; an alias name of 11 characters then names the drive's folder, one
// of 12, or one holding a backslash, gives 0 and registers nothing. No drive is of type -1, and no
// type but -1 to 5 is searched.
TEST_F(FileNatives, MapDriveByLabelRegistersOnlyAnAliasAPathCanName)
{
    struct Case {
        const char* label;
        int32_t type;
        const char* alias;
        int32_t result;
    };
    const Case cases[] = {
        { "", 2, "elevenchars", 1 },
        { "", 2, "twelve_chars", 0 },
        { "", 2, "a\\b", 0 },
        { "", -1, "other", 0 },
        { "", 0, "zero", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(callForInt(20028, { textArg(c.label), intArg(c.type), textArg(c.alias) }), c.result) << c.alias;
    EXPECT_EQ(callForInt(20021, { textArg("$elevenchars\\gorvax-map-test") }), 1);
    EXPECT_TRUE(isDirectory("c:\\gorvax-map-test"));
    EXPECT_EQ(callForInt(20023, { textArg("c:\\gorvax-map-test") }), 1);
    for (const char* unnamed : { "$twelve_chars\\x", "$twelve_cha\\x", "$other\\x" })
        EXPECT_EQ(callForInt(20021, { textArg(unnamed) }), 0) << unnamed;
    EXPECT_EQ(reports.errors(), Texts {});
}

// splitPath and fullPath against Python's ntpath (Windows path rules) on a table of paths.
TEST_F(FileNatives, PathsSplitAndJoinAsNtpathDoes)
{
    const Texts paths = { "c:\\gorvax-t\\sub\\file.txt", "c:\\gorvax-t\\sub\\archive.tar.gz", "c:/gorvax-t/mixed\\sep.ini",
        "c:noroot.txt", "\\gorvax-t\\nodrive.pan", "relative\\dir\\name", "name.", "justname", "c:\\", "c:\\gorvax-t\\..\\up.txt",
        "c:\\gorvax-t\\.\\here\\..\\there.dat", "gorvax-rel\\..\\..\\x.y", "c:\\a.b\\noext", "c:\\gorvax-t\\dir.d\\",
        "c:\\gorvax-t\\\\double\\\\sep.x" };
    const std::string script = R"(import ntpath, sys
cwd = sys.argv[1]
for p in sys.stdin.read().split('\n')[:-1]:
    drive, rest = ntpath.splitdrive(p)
    head, tail = ntpath.split(rest)
    directory = rest[:len(rest) - len(tail)]
    name, ext = ntpath.splitext(tail)
    full = ntpath.normpath(ntpath.join(cwd, p)) if ntpath.isabs(p) or not drive else ''
    print('|'.join([drive, directory, name, ext, full]))
)";
    std::string input;
    for (const std::string& p : paths)
        input += p + "\n";
    const std::string cwd = textOf(callNative(20022, {})[0]);
    ASSERT_FALSE(cwd.empty());
    const Texts expected = outputLines(programOutput({ "/usr/bin/python3", "-c", script, cwd }, input));
    ASSERT_EQ(expected.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        Values split = callNative(20015, { textArg(paths[i].c_str()) });
        ASSERT_EQ(split.size(), 4u);
        std::string got = textOf(split[0]) + "|" + textOf(split[1]) + "|" + textOf(split[2]) + "|" + textOf(split[3]) + "|";
        const std::string& want = expected[i];
        const bool fullExpected = !want.ends_with("|");
        if (fullExpected) {
            std::string full = textOf(callNative(20020, { textArg(paths[i].c_str()) })[0]);
            // A folder keeps its trailing separator, which ntpath.normpath drops; drive letters
            // ignore case.
            if (full.size() > 3 && full.back() == '\\')
                full.pop_back();
            if (full.size() > 1 && full[1] == ':')
                full[0] = char(std::tolower(static_cast<unsigned char>(full[0])));
            got += full;
        }
        EXPECT_EQ(got, want) << paths[i];
    }
    EXPECT_EQ(reports.errors(), Texts {});
}

// A title writes a file in lines, reads its size while it writes it, reads it back to its end and
// closes it: the argument order and the results as scripts see them.
TEST(FileNativesTitle, ATitleWritesAndReadsAFileThroughTheVm)
{
    registerFileNatives();
    const std::string name = makeTestFolder() + "/title.txt";
    MethodRunner runner;
    const std::string pushName = "push_string \"" + name + "\"|";
    const std::string writeLines = pushName
        + "push_int32 1|syscall 20001|pop_local 1|"
          "push_local 1|push_string \"first\\n\"|syscall 20005|"
          "push_local 1|push_string \"second\"|syscall 20005|"
          "push_int32 16|push_int32 2570|push_local 1|syscall 20009|"
          "push_local 1|syscall 20012|syscall 990001|";
    const std::string infoSize = "push_int32 3|" + pushName + "syscall 20018|syscall 990001|";
    const std::string readBack = "push_int32 0|push_int32 1|push_local 1|syscall 20011|"
                                 "push_local 1|syscall 20002|syscall 990001|"
                                 "push_local 1|syscall 20002|syscall 990001|"
                                 "push_local 1|syscall 20002|syscall 990001|"
                                 "push_local 1|syscall 20003|syscall 990001|"
                                 "push_local 1|syscall 20002|syscall 990001|"
                                 "push_local 1|syscall 20002|syscall 990001|"
                                 "push_local 1|syscall 20004|"
                                 "push_local 1|syscall 20003|syscall 990001";
    MethodOutcome outcome = runner.run("", "INT32", writeLines + infoSize + readBack);
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 9u);
    EXPECT_EQ(outcome.values[0], intArg(15)); // first CR LF second, then LF LF
    EXPECT_EQ(outcome.values[1], intArg(15)); // the size of the file the title holds open for writing
    EXPECT_EQ(textOf(outcome.values[2]), "first");
    EXPECT_EQ(textOf(outcome.values[3]), "second");
    EXPECT_EQ(textOf(outcome.values[4]), "");
    EXPECT_EQ(outcome.values[5], intArg(0));
    EXPECT_EQ(textOf(outcome.values[6]), ""); // the line after the last line end
    EXPECT_EQ(outcome.values[7], CVeskoValue({ VESKO_STRING, 0 }));
    EXPECT_EQ(outcome.values[8], intArg(1));
    EXPECT_EQ(readHostFile(name), "first\r\nsecond\n\n");
    registerFileNatives();
    freeAllArrays();
}

}
