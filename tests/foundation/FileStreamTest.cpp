// File and memory streams on real files: open modes, sharing, the search path, positioning,
// short reads at the end, integers, line ends and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>
#include <string>
#include <sys/resource.h>
#include <csignal>

#include "foundation/FileStream.h"
#include "foundation/LastError.h"
#include "support/FileTestKit.h"

namespace {

// Each test gets a folder of its own, so files of one test never meet another's.
class FileStreamTest : public testing::Test {
protected:
    std::string folder = makeTestFolder();
    std::string path(const std::string& name) const { return folder + "/" + name; }
};

// Mode 3 keeps an existing file at position 0, mode 2 empties it, and mode 3 creates a missing
// file; a failed open leaves the end flag set.
TEST_F(FileStreamTest, OpenModesCreateEmptyOrKeepTheFile)
{
    PFileStream stream;
    setLastErrorCode(0);
    EXPECT_FALSE(stream.open(path("missing.bin").c_str(), 0));
    EXPECT_EQ(getLastErrorCode(), 9);
    EXPECT_TRUE(stream.eof());

    writeHostFile(path("kept.bin"), "0123456789");
    ASSERT_TRUE(stream.open(path("kept.bin").c_str(), 3));
    EXPECT_FALSE(stream.eof());
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(stream.size(), 10u);
    char first[3] = {};
    EXPECT_EQ(stream.read(first, 2), 2u);
    EXPECT_STREQ(first, "01");
    stream.close();

    ASSERT_TRUE(stream.open(path("kept.bin").c_str(), 2));
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_EQ(stream.write("abc", 3), 3u);
    stream.close();
    EXPECT_EQ(readHostFile(path("kept.bin")), "abc");

    ASSERT_TRUE(stream.open(path("created.bin").c_str(), 3));
    stream.close();
    EXPECT_EQ(readHostFile(path("created.bin")), "");
    // Once closed, the stream no longer reports a path.
    EXPECT_STREQ(stream.pathName(), nullptr);
}

// Two readers may hold the file together, but a writer is refused with 12 while any reader holds
// it, and a reader is refused while the writer does; the readers must be closed before the writer
// can open.
TEST_F(FileStreamTest, AWriterExcludesOtherOpenersAndReadersShare)
{
    writeHostFile(path("shared.bin"), "x");
    PFileStream reader1, reader2, writer;
    ASSERT_TRUE(reader1.open(path("shared.bin").c_str(), 1));
    EXPECT_TRUE(reader2.open(path("shared.bin").c_str(), 0));
    setLastErrorCode(0);
    EXPECT_FALSE(writer.open(path("shared.bin").c_str(), 3));
    EXPECT_EQ(getLastErrorCode(), 12);
    reader1.close();
    reader2.close();
    ASSERT_TRUE(writer.open(path("shared.bin").c_str(), 3));
    EXPECT_FALSE(reader1.open(path("shared.bin").c_str(), 1));
    EXPECT_EQ(getLastErrorCode(), 12);
}

// mkfifo makes a named pipe in the test folder for the pipe cases below.
TEST_F(FileStreamTest, FailedOpensMapToLastErrorCodes)
{
    commandOutput("mkfifo " + path("fifo"));
    struct Case {
        std::string name;
        int mode;
        int code;
    } cases[] = {
        { path("no-such-folder/x.bin"), 0, -1 }, // a missing folder is not "file not found"
        { folder, 0, 12 },                        // a folder is not a file
        { folder, 3, 12 },
        { path("fifo"), 0, 12 },                  // a pipe would wait for a writer
        { path("fifo"), 2, -1 },                  // no reader: refused at once
        { "$nowhere\\x.bin", 0, 25 },
        { std::string(300, 'a'), 0, -1 },         // longer than a path may be: refused, not cut
    };
    for (const Case& c : cases) {
        PFileStream stream;
        setLastErrorCode(0);
        EXPECT_FALSE(stream.open(c.name.c_str(), c.mode)) << c.name;
        EXPECT_EQ(getLastErrorCode(), c.code) << c.name;
        EXPECT_TRUE(stream.eof());
    }
}

TEST_F(FileStreamTest, SearchPathTriesTheNameThenEachFolder)
{
    commandOutput("mkdir -p " + folder + "/a " + folder + "/b && printf found > " + folder + "/b/only.txt");
    // Names are joined to each folder with a backslash, and the empty entry between the two ';' is
    // passed over on the way to folder b.
    std::string searchPath = path("a") + ";;" + path("b");
    PFileStream stream;
    ASSERT_TRUE(stream.openOnPath(searchPath.c_str(), "only.txt", 1));
    EXPECT_EQ(std::string(stream.pathName()), path("b") + "\\only.txt");
    char text[6] = {};
    EXPECT_EQ(stream.read(text, 5), 5u);
    EXPECT_STREQ(text, "found");

    setLastErrorCode(0);
    EXPECT_FALSE(stream.openOnPath(searchPath.c_str(), "absent.txt", 1));
    EXPECT_EQ(getLastErrorCode(), 9);
    // openFileOnPath returns a stream the caller deletes, or null when no folder holds the name.
    PFileStream* none = openFileOnPath(searchPath.c_str(), "absent.txt", 1);
    EXPECT_EQ(none, nullptr);
    PFileStream* found = openFileOnPath(searchPath.c_str(), "only.txt", 1);
    ASSERT_NE(found, nullptr);
    delete found;
}

TEST_F(FileStreamTest, ReadsAtTheEndSetEofWhichOnlyAnOpenClears)
{
    writeHostFile(path("ten.bin"), "0123456789");
    PFileStream stream;
    ASSERT_TRUE(stream.open(path("ten.bin").c_str(), 0));
    char buffer[16];
    // Ten bytes read into a 16-byte buffer is a short read, not yet the end; only the next read,
    // which finds nothing, sets the flag.
    EXPECT_EQ(stream.read(buffer, 0), 0u);
    EXPECT_EQ(stream.read(buffer, 16), 10u); // a short read is not the end yet
    EXPECT_FALSE(stream.eof());
    EXPECT_EQ(stream.read(buffer, 16), 0u);
    EXPECT_TRUE(stream.eof());
    stream.rewind();
    EXPECT_EQ(stream.read(buffer, 4), 4u);
    EXPECT_TRUE(stream.eof()) << "rewind and a successful read leave the flag set";

    // Past the end: the position moves, reads deliver nothing.
    EXPECT_EQ(stream.seek(100, 0), 100u);
    EXPECT_EQ(stream.read(buffer, 4), 0u);
    EXPECT_EQ(stream.seek(-20, 1), ~0u) << "a position before the start is refused";
    EXPECT_EQ(stream.tell(), 100u);

    // A read that the system refuses is a failure, not a count.
    PFileStream writeOnly;
    // A stream opened only for writing fails its read, returning 0 and setting the end flag.
    ASSERT_TRUE(writeOnly.open(path("w.bin").c_str(), 2));
    EXPECT_EQ(writeOnly.read(buffer, 4), 0u);
    EXPECT_TRUE(writeOnly.eof());
}

TEST_F(FileStreamTest, SeekOriginsAndIntegersOnAFile)
{
    PFileStream stream;
    ASSERT_TRUE(stream.open(path("ints.bin").c_str(), 3));
    // Integers are written least significant byte first, as od shows; 8, 16 and 32 bits make 1 + 2
    // + 4 + 4 = 11 bytes, and a width of 24 writes nothing.
    EXPECT_TRUE(stream.writeInt(0x1234, 16));
    EXPECT_TRUE(stream.writeInt(0xAB, 8));
    EXPECT_TRUE(stream.writeInt(0x11223344, 32));
    EXPECT_TRUE(stream.writeInt(0xCAFEBABE, 32));
    EXPECT_FALSE(stream.writeInt(0xFFFFFF, 24));
    EXPECT_EQ(stream.size(), 11u);
    EXPECT_EQ(commandOutput("od -An -tx1 " + path("ints.bin")), " 34 12 ab 44 33 22 11 be ba fe ca\n");

    // Both seeks count back from position 11 here: 11 − 8 = 3 and 11 − 9 = 2.
    EXPECT_EQ(stream.seek(-8, 1), 3u);
    EXPECT_EQ(stream.readInt(32), 0x11223344u);
    EXPECT_EQ(stream.readInt(32), 0xCAFEBABEu);
    EXPECT_EQ(stream.seek(-9, 2), 2u);
    EXPECT_EQ(stream.readInt(8), 0xABu);
    EXPECT_EQ(stream.readInt(24), 0u);
    EXPECT_EQ(stream.tell(), 3u) << "an unknown width reads nothing";
    EXPECT_EQ(stream.seek(5, 7), 3u) << "an unknown origin keeps the position";
    stream.seekEnd();
    EXPECT_EQ(stream.tell(), 11u);
    // Half a value at the end: the remaining byte, then the end flag.
    stream.seek(-1, 1);
    stream.readInt(16);
    EXPECT_TRUE(stream.eof());
}

TEST_F(FileStreamTest, TruncateEmptiesTheWholeFile)
{
    writeHostFile(path("t.bin"), "some contents");
    PFileStream stream;
    ASSERT_TRUE(stream.open(path("t.bin").c_str(), 3));
    // The position of 4 does not matter: truncate empties the whole file and moves to 0, and stat
    // confirms the size on disk.
    stream.seek(4, 0);
    stream.truncate();
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(stream.size(), 0u);
    stream.close();
    EXPECT_EQ(commandOutput("stat -c %s " + path("t.bin")), "0\n");
}

TEST_F(FileStreamTest, PrintfWritesEveryLineEndAsCrLfAndLongLinesWhole)
{
    PFileStream stream;
    ASSERT_TRUE(stream.open(path("text.txt").c_str(), 2));
    // "\n", "\r\n" and a lone "\r" each come out as "\r\n"; the 3000-character line is written
    // whole, and "%%" gives one '%'.
    EXPECT_TRUE(stream.printf("a\nb\r\nc\rd"));
    std::string longLine(3000, 'x');
    EXPECT_TRUE(stream.printf("%s\n", longLine.c_str()));
    EXPECT_TRUE(stream.printf("%d%%", 50));
    stream.close();
    EXPECT_EQ(readHostFile(path("text.txt")), "a\r\nb\r\nc\r\nd" + longLine + "\r\n50%");
}

TEST_F(FileStreamTest, WritesThatTheSystemCutsAreReported)
{
    PFileStream stream;
    // Every write to /dev/full fails: write returns 0, and printf and writeInt return false.
    ASSERT_TRUE(stream.open("/dev/full", 2));
    EXPECT_EQ(stream.write("abc", 3), 0u);
    EXPECT_FALSE(stream.printf("line\n"));
    EXPECT_FALSE(stream.writeInt(1, 32));

    // A file size limit stops a write part way.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = { 100, old.rlim_max };
    PFileStream limited;
    ASSERT_TRUE(limited.open(path("limited.bin").c_str(), 2));
    setrlimit(RLIMIT_FSIZE, &small);
    std::string block(150, 'z');
    unsigned written = limited.write(block.data(), unsigned(block.size()));
    setrlimit(RLIMIT_FSIZE, &old);
    // The 100-byte limit cuts the 150-byte block at 100, and write reports that count.
    EXPECT_EQ(written, 100u);
}

TEST(MemoryStreamTest, ReadOnlyWindowOnMemory)
{
    const char data[] = "0123456789";
    PFileStream stream;
    // A memory window refuses modes 2 and 3 with 12.
    for (int mode : { 2, 3 }) {
        setLastErrorCode(0);
        EXPECT_FALSE(stream.openMemory(data, 10, mode));
        EXPECT_EQ(getLastErrorCode(), 12);
        EXPECT_TRUE(stream.eof());
    }
    ASSERT_TRUE(stream.openMemory(data, 10, 1));
    EXPECT_EQ(stream.pathName(), nullptr);
    EXPECT_EQ(stream.osHandle(), nullptr);
    EXPECT_EQ(stream.size(), 10u);
    char buffer[16] = {};
    EXPECT_EQ(stream.read(buffer, 16), 10u);
    EXPECT_FALSE(stream.eof());
    EXPECT_EQ(stream.read(buffer, 16), 0u);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(stream.write("x", 1), 0u);

    // From the end a positive offset moves towards the beginning.
    EXPECT_EQ(stream.seek(2, 1), 7u);
    EXPECT_EQ(stream.read(buffer, 16), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    // In memory, seekEnd stands at 9 for these 10 bytes, where a file's seekEnd gave its full size
    // of 11.
    stream.seekEnd();
    EXPECT_EQ(stream.tell(), 9u);
    EXPECT_EQ(stream.seek(-4, 2), 5u);
    // At position 5, '5' (0x35) is the low byte and '6' (0x36) the high byte.
    EXPECT_EQ(stream.readInt(16), 0x3635u);
    EXPECT_EQ(stream.seek(50, 0), 50u) << "not clamped";
    EXPECT_EQ(stream.read(buffer, 1), 0u);
    // On a memory window, truncate only moves the position back to 0.
    stream.truncate();
    EXPECT_EQ(stream.tell(), 0u);

    // An empty window opens and reads nothing, setting the end flag; a null pointer with a length
    // is refused.
    ASSERT_TRUE(stream.openMemory(data, 0, 0));
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_EQ(stream.read(buffer, 1), 0u);
    EXPECT_TRUE(stream.eof());
    EXPECT_FALSE(stream.openMemory(nullptr, 5, 0));
}


// The read buffer is invisible: random reads, seeks from every origin, tells, integer and line
// reads and writes on one stream in update mode match a plain model of the file, both in what is
// read and in what the file holds afterwards; a read far past the buffer and the system handle
// see the stream's own position.
TEST_F(FileStreamTest, TheReadBufferKeepsPositionsReadsAndWritesExact)
{
    // The fixed seed makes every run repeat the same 3000 steps; about one byte in eight is a line
    // end, so line reads end at all sorts of lengths.
    std::mt19937 random(105);
    std::string model(300000, '\0');
    for (char& c : model)
        c = random() % 8 == 0 ? '\n' : char('a' + random() % 26);
    writeHostFile(path("buffered.bin"), model);
    PFileStream stream;
    ASSERT_TRUE(stream.open(path("buffered.bin").c_str(), PFileStream::ModeUpdate));
    size_t position = 0;
    std::vector<char> got(200000);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (random() % 7) {
        case 0: { // reads of every size, some past the buffer's size and past the end
            // One read in four asks for up to 200000 bytes, past the buffer and often past the
            // end; expected is what remains after position, 0 when the stream stands past the end.
            const unsigned size = random() % 4 == 0 ? unsigned(random() % 200000) : unsigned(random() % 100);
            const unsigned expected = unsigned(std::min<size_t>(size, model.size() > position ? model.size() - position : 0));
            ASSERT_EQ(stream.read(got.data(), size), expected);
            ASSERT_EQ(std::string(got.data(), expected), model.substr(std::min(position, model.size()), expected));
            position += expected;
            break;
        }
        case 1: {
            // Targets reach up to 9 bytes past the end, which a seek allows.
            const int target = int(random() % (model.size() + 10));
            ASSERT_EQ(stream.seek(target, PFileStream::SeekBegin), unsigned(target));
            position = size_t(target);
            break;
        }
        case 2: {
            const int offset = int(random() % 2001) - 1000;
            // A seek before the start is refused, so the model skips those offsets rather than
            // predict the refusal.
            if (int64_t(position) + offset < 0)
                break;
            ASSERT_EQ(stream.seek(offset, PFileStream::SeekCurrent), unsigned(int64_t(position) + offset));
            position = size_t(int64_t(position) + offset);
            break;
        }
        case 3: {
            const int offset = -int(random() % 5000);
            // Offsets from the end use the model's current size, which grows as writes reach past
            // the end.
            ASSERT_EQ(stream.seek(offset, PFileStream::SeekEnd), unsigned(int64_t(model.size()) + offset));
            position = size_t(int64_t(model.size()) + offset);
            break;
        }
        case 4: { // a write where the stream stands (a gap past the end reads as zeros)
            const std::string bytes(size_t(1 + random() % 40), char('A' + random() % 26));
            ASSERT_EQ(stream.write(bytes.data(), unsigned(bytes.size())), unsigned(bytes.size()));
            // A write past the end first fills the gap with zeros, as the file does, then
            // overwrites what overlaps and appends the rest.
            if (model.size() < position)
                model.resize(position, '\0');
            model.replace(position, std::min(bytes.size(), model.size() - position), bytes);
            position += bytes.size();
            break;
        }
        case 5: {
            char line[100];
            int ending;
            // Reads up to 100 bytes, stopping before a CR or LF; ending holds that character, or
            // -1 when the line was cut by the buffer or the end of the file.
            const unsigned length = stream.readLineBytes(line, sizeof line, &ending);
            const size_t from = std::min(position, model.size());
            const size_t end = std::min(model.find_first_of("\r\n", from), std::min(model.size(), from + sizeof line));
            ASSERT_EQ(std::string(line, length), model.substr(from, end - from));
            // A line end counts only if it lies within the 100 bytes; then the position moves one
            // past it, so the line end itself is not returned.
            const bool endedByLine = end < model.size() && (model[end] == '\n' || model[end] == '\r') && end - from < sizeof line;
            ASSERT_EQ(ending, endedByLine ? model[end] : -1);
            position = std::max(position, end + (endedByLine ? 1 : 0));
            break;
        }
        default: { // two reads of a byte; a byte past the end reads as 0
            const auto byteAt = [&](size_t i) { return i < model.size() ? uint32_t(uint8_t(model[i])) : 0u; };
            // Two bytes read least significant first, each 0 past the end; the position advances
            // only over bytes that exist.
            ASSERT_EQ(stream.readInt(16), byteAt(position) | byteAt(position + 1) << 8);
            position = std::max(position, std::min(position + 2, model.size()));
            break;
        }
        }
        // After every step, tell must match the model, so buffering never shows in the position.
        ASSERT_EQ(stream.tell(), unsigned(position));
    }
    // The system handle stands where the stream does.
    ASSERT_EQ(lseek(stream.osHandle()->fd, 0, SEEK_CUR), off_t(position));
    stream.close();
    // The file on disk must equal the model, so buffered writes reach it in the right places.
    EXPECT_EQ(readHostFile(path("buffered.bin")), model);
}

// Reading a byte at a time, the end flag still comes only from the read that finds no byte, and
// seeking back leaves it set.
TEST_F(FileStreamTest, TheEndFlagComesFromTheReadThatFindsNothing)
{
    writeHostFile(path("three.bin"), "abc");
    PFileStream stream;
    ASSERT_TRUE(stream.open(path("three.bin").c_str(), PFileStream::ModeRead));
    char c;
    // Reading the third and last byte does not set the flag, though nothing is left to read.
    for (char expected : std::string("abc")) {
        ASSERT_EQ(stream.read(&c, 1), 1u);
        EXPECT_EQ(c, expected);
        EXPECT_FALSE(stream.eof());
    }
    char block[8];
    stream.rewind();
    EXPECT_EQ(stream.read(block, 8), 3u);
    EXPECT_FALSE(stream.eof()) << "a short read is no end";
    EXPECT_EQ(stream.read(&c, 1), 0u);
    EXPECT_TRUE(stream.eof());
    stream.rewind();
    EXPECT_EQ(stream.read(&c, 1), 1u);
    EXPECT_TRUE(stream.eof()) << "only an open clears it";
}

}
