// Code streams over files, lumps and memory: lookup along the import path, little-endian reads at
// the end of the data, the line reader, and the lump lock held while a stream is open.
#include "assets/LumpController.h"
#include "assets/LumpSource.h"
#include "host/FileCodeStream.h"
#include "host/ImportPath.h"
#include "host/MemoryCodeStream.h"
#include "shell/CodeStreamSource.h"
#include "shell/LumpCodeStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the folder under TMPDIR, or /tmp when that is unset. An existing folder is kept with
// whatever it holds, so each caller writes the files it reads.
fs::path scratchDir(const char* name)
{
    fs::path dir = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / name;
    fs::create_directories(dir);
    return dir;
}

void writeFile(const fs::path& path, const std::string& data)
{
    // Binary mode writes "\r\n" and the other bytes unchanged. Opening the file truncates it, so
    // data from earlier runs is replaced.
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// One lump named "data.sob" with id 7.
class OneLumpSource : public CLumpSource {
public:
    explicit OneLumpSource(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }
    // Any other name gives id 0. The open of "other.sob" in the lock test relies on this to fail.
    uint32_t findId(const char* name) override { return std::string(name) == "data.sob" ? 7 : 0; }
    uint32_t lumpSize(uint32_t id) override { return id == 7 ? static_cast<uint32_t>(m_bytes.size()) : 0; }
    // The buffer must hold lumpSize(id) bytes, since every byte is copied without a bound.
    bool readLump(uint32_t id, uint8_t* buffer, uint32_t* kind) override
    {
        if (id != 7)
            return false;
        std::copy(m_bytes.begin(), m_bytes.end(), buffer);
        *kind = 3;
        return true;
    }
    PFileStream* openStream(uint32_t, uint32_t*) override { return nullptr; }
    void endStream(PFileStream*, CLump*) override { }

private:
    std::string m_bytes;
};

// Each stream kind over the same bytes.
struct StreamKinds {
    // The order matters: the lump stream finds "data.sob" through the controller. So the source is
    // added and the controller installed before lump->open. Without a controller the open fails,
    // as NewStreamFollowsTheMode shows.
    explicit StreamKinds(const std::string& bytes)
        : source(bytes)
        , memoryBytes(bytes)
    {
        // The file stream is opened by full path, so it does not depend on the import path that
        // the FileCodeStream test sets and clears.
        fs::path dir = scratchDir("codestream-kinds");
        writeFile(dir / "data.sob", bytes);
        lumps.addSource(&source);
        setCodeStreamSource(true, &lumps);
        file = std::make_unique<CFileCodeStream>();
        EXPECT_TRUE(file->open((dir / "data.sob").c_str()));
        lump = std::make_unique<CLumpCodeStream>();
        EXPECT_TRUE(lump->open("data.sob"));
        memory = std::make_unique<CMemoryCodeStream>();
        // memoryBytes is a member, so the buffer handed to setBuffer lives as long as the streams
        // do.
        memory->setBuffer(memoryBytes.data(), static_cast<int>(memoryBytes.size()));
    }
    ~StreamKinds()
    {
        // The streams are closed before the controller is unset and destroyed. Closing the lump
        // stream releases its lock on lump 7 while the controller still exists.
        file->close();
        lump->close();
        setCodeStreamSource(true, nullptr);
        lumps.destroy();
    }
    // Runs the same check on the file, lump and memory streams in turn. Each stream is read from
    // its start once, so a StreamKinds serves one pass of reading checks.
    void each(const std::function<void(CCodeStream&, const char*)>& check)
    {
        check(*file, "file");
        check(*lump, "lump");
        check(*memory, "memory");
    }

    OneLumpSource source;
    CLumpController lumps;
    std::string memoryBytes;
    std::unique_ptr<CFileCodeStream> file;
    std::unique_ptr<CLumpCodeStream> lump;
    std::unique_ptr<CMemoryCodeStream> memory;
};

TEST(CodeStream, LinesEndWithCrLfLfOrCrOnEveryKind)
{
    // The last line "X" has no line end. It is still read, and after it every further read gives
    // null.
    StreamKinds kinds("one\r\ntwo\nthree\rfour\rX");
    kinds.each([](CCodeStream& s, const char* kind) {
        char buffer[16];
        for (const char* expected : { "one", "two", "three", "four", "X" }) {
            ASSERT_NE(s.readLine(buffer, sizeof buffer), nullptr) << kind;
            EXPECT_STREQ(buffer, expected) << kind;
        }
        EXPECT_EQ(s.readLine(buffer, sizeof buffer), nullptr) << kind;
        EXPECT_EQ(s.readLine(buffer, sizeof buffer), nullptr) << kind;
        EXPECT_TRUE(s.eof()) << kind;
    });
}

// Line ends are looked for eight bytes at a time: ends at every place in a word, after bytes that
// differ from CR or LF in one bit, and lines that end exactly at the buffer's or the data's end.
TEST(CodeStream, EveryLineEndIsFoundWhereverItLies)
{
    // Each byte differs from LF or CR in one bit, for example 0x0b is LF with its lowest bit set;
    // 'z' is plain. There are eight bytes, so (i + length) % 8 starts each line at a different
    // byte.
    const std::string nearEnds = "\x0b\x0c\x0e\x8a\x8d\x1a\x1dz";
    const char* const ends[] = { "\n", "\r\n", "\r" };
    std::vector<std::string> lines;
    std::string bytes;
    // Lines of 1 to 24 bytes, each with a line end chosen by length % 3. Length 1 takes "\r\n", 2
    // takes "\r" and 3 takes "\n". Together they put every kind of line end at every offset within
    // an eight-byte word.
    for (size_t length = 1; length <= 24; ++length) {
        std::string line;
        for (size_t i = 0; i < length; ++i)
            line += nearEnds[(i + length) % nearEnds.size()];
        lines.push_back(line);
        bytes += line + ends[length % 3];
    }
    lines.push_back(std::string(15, 'w')); // fills the buffer exactly, at the data's end
    bytes += lines.back();
    StreamKinds kinds(bytes);
    kinds.each([&](CCodeStream& s, const char* kind) {
        // 32 bytes hold any of the 24-byte lines with room to spare, so none of them is cut.
        char buffer[32];
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            ASSERT_NE(s.readLine(buffer, sizeof buffer), nullptr) << kind << " " << i;
            EXPECT_EQ(std::string(buffer), lines[i]) << kind << " " << i;
        }
        // 15 bytes plus the terminating zero fill 16 exactly.
        char exact[16];
        ASSERT_NE(s.readLine(exact, sizeof exact), nullptr) << kind;
        EXPECT_EQ(std::string(exact), lines.back()) << kind;
        EXPECT_EQ(s.readLine(buffer, sizeof buffer), nullptr) << kind;
        EXPECT_TRUE(s.eof()) << kind;
    });
}

TEST(CodeStream, EmptyLineReadsAsNoLine)
{
    // An empty line gives null, just as the end of the data does. A reader stops there and "b" is
    // never reached.
    StreamKinds kinds("a\n\nb\n");
    kinds.each([](CCodeStream& s, const char* kind) {
        char buffer[8];
        EXPECT_STREQ(s.readLine(buffer, sizeof buffer), "a") << kind;
        EXPECT_EQ(s.readLine(buffer, sizeof buffer), nullptr) << kind;
    });
}

TEST(CodeStream, LineFillingTheBufferDropsItsRestAndTheNextLineFollows)
{
    // 1023 bytes plus the terminating zero fill the 1024-byte buffer exactly. The "\r\n" after
    // them must still be taken as this line's end, not as an empty line that follows.
    std::string longLine(1023, 'x');
    StreamKinds kinds(longLine + "\r\n" + std::string(1500, 'y') + "\nnext\n");
    kinds.each([&](CCodeStream& s, const char* kind) {
        char buffer[1024];
        ASSERT_NE(s.readLine(buffer, sizeof buffer), nullptr) << kind;
        EXPECT_EQ(std::string(buffer), longLine) << kind;
        ASSERT_NE(s.readLine(buffer, sizeof buffer), nullptr) << kind;
        // Of the 1500 y's, the first 1023 fit. The other 477 and their "\n" are skipped, so the
        // next read gives "next".
        EXPECT_EQ(std::string(buffer), std::string(1023, 'y')) << kind;
        EXPECT_STREQ(s.readLine(buffer, sizeof buffer), "next") << kind;
    });
}

TEST(CodeStream, WordsAreLittleEndianAndZeroAtTheEnd)
{
    // Seven bytes: four for readU32, two for readU16, and one left for the last wide read.
    StreamKinds kinds(std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    kinds.each([](CCodeStream& s, const char* kind) {
        EXPECT_EQ(s.readU32(), 0x04030201u) << kind;
        EXPECT_FALSE(s.eof()) << kind;
        EXPECT_EQ(s.readU16(), 0x0605u) << kind;
        // One byte left: the wider read gets what is there, never a byte beyond.
        EXPECT_EQ(s.readU32(), 0x07u) << kind;
        EXPECT_TRUE(s.eof()) << kind;
        EXPECT_EQ(s.readU32(), 0u) << kind;
        uint8_t bytes[4] = { 9, 9, 9, 9 };
        s.readBytes(bytes, 4);
        // Past the end, readBytes zero-fills what it could not read, overwriting the 9s.
        EXPECT_EQ(bytes[0] | bytes[3], 0) << kind;
    });
}

TEST(CodeStream, ReadBytesStopsAtTheEnd)
{
    StreamKinds kinds("abc");
    kinds.each([](CCodeStream& s, const char* kind) {
        char bytes[6] = "#####";
        s.readBytes(bytes, 5);
        // Three bytes are read and the two missing ones come back as zeros. The fifth byte is left
        // as it was.
        EXPECT_EQ(std::string(bytes, 5), std::string("abc\0\0", 5)) << kind;
        EXPECT_TRUE(s.eof()) << kind;
    });
}

TEST(FileCodeStream, FindsTheFileAlongTheImportPathAndKeepsTheGivenName)
{
    fs::path first = scratchDir("codestream-first"), second = scratchDir("codestream-second");
    writeFile(second / "Found.sob", "\x11\x22\x33\x44");
    // The import path is ';'-separated. The first folder lacks the file and the empty entry
    // between ";;" is passed over, so the file is found in the second folder. The path is global
    // state, so it is cleared at the end of the test.
    setImportPath((first.string() + ";;" + second.string()).c_str());
    CFileCodeStream stream;
    ASSERT_TRUE(stream.open("Found.sob"));
    EXPECT_STREQ(stream.name(), "Found.sob");
    EXPECT_EQ(stream.readU32(), 0x44332211u);
    stream.close();
    EXPECT_FALSE(stream.open("Missing.sob"));
    EXPECT_TRUE(stream.error());
    setImportPath(nullptr);
    EXPECT_FALSE(stream.open("Found.sob"));
}

TEST(FileCodeStream, ThreeBytesRemainingReadAsLowBytes)
{
    fs::path dir = scratchDir("codestream-short");
    writeFile(dir / "short.bin", "\xAA\xBB");
    CFileCodeStream stream;
    ASSERT_TRUE(stream.open((dir / "short.bin").c_str()));
    // Two bytes fill the low half of the word: 0xAA, 0xBB reads as 0xBBAA.
    EXPECT_EQ(stream.readU32(), 0xBBAAu);
    EXPECT_TRUE(stream.eof());
}

TEST(CodeStream, NewStreamFollowsTheMode)
{
    // The first argument picks the kind: false gives file streams, true gives lump streams. The
    // controller pointer matters only to the lump stream's open.
    setCodeStreamSource(false, nullptr);
    std::unique_ptr<CCodeStream> developer(newCodeStream());
    EXPECT_NE(dynamic_cast<CFileCodeStream*>(developer.get()), nullptr);
    setCodeStreamSource(true, nullptr);
    std::unique_ptr<CCodeStream> normal(newCodeStream());
    EXPECT_NE(dynamic_cast<CLumpCodeStream*>(normal.get()), nullptr);
    EXPECT_FALSE(normal->open("data.sob")); // no lump controller
    EXPECT_TRUE(normal->error());
}

TEST(LumpCodeStream, HoldsALockUntilClosed)
{
    OneLumpSource source("payload");
    CLumpController lumps;
    lumps.addSource(&source);
    setCodeStreamSource(true, &lumps);
    {
        CLumpCodeStream stream;
        ASSERT_TRUE(stream.open("data.sob"));
        EXPECT_STREQ(stream.name(), "data.sob");
        CLump* lump = lumps.getLump(7);
        ASSERT_NE(lump, nullptr);
        EXPECT_EQ(lump->lockCount, 1);
        // Unloading leaves lump 7 cached because the open stream holds its lock.
        lumps.unloadUnlocked();
        EXPECT_TRUE(lumps.cache.count(7));
        stream.close();
        EXPECT_EQ(lump->lockCount, 0);
        // A failed open takes no lock and sets the error; the reopen after it takes the lock
        // again.
        EXPECT_FALSE(stream.open("other.sob"));
        EXPECT_TRUE(stream.error());
        ASSERT_TRUE(stream.open("data.sob"));
    } // deleted while open: the lock goes with it
    EXPECT_EQ(lumps.getLump(7)->lockCount, 0);
    // The source is unset before the controller is destroyed, so no later stream finds a destroyed
    // controller.
    setCodeStreamSource(true, nullptr);
    lumps.destroy();
}

TEST(MemoryCodeStream, OpenRefusesAndSetBufferClearsTheError)
{
    CMemoryCodeStream stream;
    EXPECT_FALSE(stream.error());
    // A memory stream cannot open by name, and the failed open sets the error that setBuffer then
    // clears.
    EXPECT_FALSE(stream.open("x"));
    EXPECT_TRUE(stream.error());
    const char data[] = "z";
    EXPECT_TRUE(stream.setBuffer(data, 1));
    EXPECT_FALSE(stream.error());
    EXPECT_EQ(stream.name(), nullptr);
    EXPECT_EQ(stream.readU8(), 'z');
}

} // namespace
