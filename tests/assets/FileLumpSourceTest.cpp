// The loose-file source and the type table over definition files written to a scratch folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "assets/FileLumpSource.h"
#include "assets/LumpController.h"
#include "assets/LumpKind.h"
#include "assets/TypeTable.h"
#include "foundation/Clock.h"
#include "foundation/FileSystem.h"
#include "foundation/LastError.h"
#include "support/PanFixture.h"

namespace {

// Type table text between the section markers: IMAGE is 1, SOB 3, STR 8 and DATA 0xA (10), which
// are the kinds the definition cases below expect.
const char* const kTypes = "// lump types\n"
                           "//<TYPES>\n"
                           "#define IMAGE 1\n"
                           "#define SOB 3\n"
                           "#define STR 8\n"
                           "#define DATA 0xA\n"
                           "//</TYPES>\n";

// Each test gets a fresh scratch folder as its working directory, with ids.def already written
// there.
class LooseFiles : public testing::Test {
protected:
    void SetUp() override
    {
        installLumpKindHook(lumpKindHook);
        m_folder = makeTestFolder();
        // The tests name assets.def and ids.def by relative path, so they must run inside the
        // scratch folder; ASSERT here ends the test if chdir fails.
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
        writeText("ids.def", kTypes);
        // Taken after the chdir, so it is the scratch folder; definition paths without a drive are
        // expected to come back as cwd + "\\" + path.
        cwd = getCurrentDirectory();
    }
    // Clears the hook so it does not reach tests that run after this fixture; the working
    // directory is left as it is.
    void TearDown() override { installLumpKindHook(nullptr); }

    std::string cwd;

private:
    std::string m_folder;
};

TEST(TypeTable, ReadsTheTypesSection)
{
    struct Case {
        const char* name;
        const char* text;
        int lastError; // 0: left alone
        // Names to look up after loading, with the kind each should give; 0 is expected for a name
        // the table does not hold.
        std::vector<std::pair<std::string, uint32_t>> kinds;
        size_t count;
    };
    // A negative value or a #define with no value stops reading and sets 0x10007, but load still
    // succeeds and keeps what it had read: "signed value stops" holds A=1 but not C. Nothing
    // before //<TYPES> or after //</TYPES> is read.
    const Case cases[] = {
        {"no section", "#define IMAGE 1\n", 0, {{"IMAGE", 0}}, 0},
        {"hex and decimal", "//<TYPES> #define A 0x10 #define B 12 //</TYPES>", 0, {{"A", 16}, {"B", 12}}, 2},
        {"signed value stops", "//<TYPES> #define A 1 #define B -1 #define C 3", 0x10007, {{"A", 1}, {"B", 0}, {"C", 0}}, 1},
        {"later definition wins", "//<TYPES> #define A 1 #define A 2", 0, {{"A", 2}}, 1},
        {"words between skipped", "//<TYPES> some comment words #define A 5 more words", 0, {{"A", 5}}, 1},
        {"case matters", "//<TYPES> #define IMAGE 1", 0, {{"IMAGE", 1}, {"image", 0}}, 1},
        {"after the end ignored", "//<TYPES> #define A 1 //</TYPES> #define B 2", 0, {{"A", 1}, {"B", 0}}, 1},
        {"missing value", "//<TYPES> #define A", 0x10007, {{"A", 0}}, 0},
    };
    const std::string folder = makeTestFolder();
    for (const Case& c : cases) {
        const std::string path = folder + "/ids.def";
        writeText(path, c.text);
        // Reset so each case sees only the code its own load leaves, since a successful load
        // leaves the code alone.
        setLastErrorCode(0);
        // A fresh table for each case, so counts and kinds do not carry over from the case before.
        CTypeTable table;
        EXPECT_TRUE(table.load(path.c_str())) << c.name;
        EXPECT_EQ(getLastErrorCode(), c.lastError) << c.name;
        EXPECT_EQ(table.count(), c.count) << c.name;
        for (const auto& [name, kind] : c.kinds)
            EXPECT_EQ(table.kindOf(name), kind) << c.name << ": " << name;
    }
    CTypeTable table;
    // A missing type file is the one case where load fails; it sets 0x10006.
    EXPECT_FALSE(table.load((folder + "/missing.def").c_str()));
    EXPECT_EQ(getLastErrorCode(), 0x10006);
}

TEST_F(LooseFiles, DefinitionFileCases)
{
    struct Expected {
        uint32_t id;
        std::string text;
        uint32_t kind;
        bool isInline;
    };
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        std::vector<Expected> entries;
    };
    // A lump line reads "#define NAME ASSET(id) // TYPE path", or a quoted inline text for STR.
    // STR with nothing after it takes its path from the next line. ASSET(0), a missing //, a type
    // on the next line or a missing path fail the load. Entries read before the failure are kept.
    // A #define without ASSET is skipped.
    const Case cases[] = {
        { "comments only", "/* nothing here */\n// at all\n", true, {} },
        { "image file", "#define TITLE ASSET(1001) // IMAGE images\\title.img\r\n", true,
            { { 1001, "images\\title.img", 1, false } } },
        { "inline text", "#define HELLO ASSET(1002) // STR \"Hello world\"\r\n", true,
            { { 1002, "Hello world", 8, true } } },
        { "empty inline text", "#define E ASSET(3) // STR \"\"\n", true, { { 3, "", 8, true } } },
        { "STR without text takes a path", "#define S ASSET(4) // STR\nstrings\\s.txt\n", true,
            { { 4, "strings\\s.txt", 8, false } } },
        { "STR with CR LF line end", "#define S ASSET(4) // STR\r\nstrings\\s.txt\r\n", true,
            { { 4, "strings\\s.txt", 8, false } } },
        { "unknown type keeps the definition", "#define X ASSET(5) // MYSTERY x.bin\n", true,
            { { 5, "x.bin", 0, false } } },
        { "later definition wins", "#define A ASSET(6) // IMAGE a.img\n#define B ASSET(6) // DATA b.dat\n", true,
            { { 6, "b.dat", 10, false } } },
        { "drive path kept", "#define D ASSET(7) // DATA d:\\data\\d.dat\n", true,
            { { 7, "d:\\data\\d.dat", 10, false } } },
        { "defines that are no lumps",
            "#ifndef ASSETS_DEF\n#define ASSETS_DEF\n#define A 1001 // IMAGE a.img\n"
            "#define B (5)\n#define C ASSET(1) // IMAGE c.img\n#endif\n",
            true, { { 1, "c.img", 1, false } } },
        { "id zero", "#define A ASSET(0) // IMAGE a.img\n", false, {} },
        { "missing comment marker", "#define A ASSET(8) IMAGE a.img\n", false, {} },
        { "unterminated quote", "#define A ASSET(9) // STR \"open\n", false, {} },
        { "missing path at the end", "#define A ASSET(10) // IMAGE", false, {} },
        { "definitions before an error stay", "#define A ASSET(11) // DATA a.dat\n#define B ASSET(12)\n", false,
            { { 11, "a.dat", 10, false } } },
        { "a bare #define takes nothing from the line below", "#define\n#define A ASSET(13) // DATA a.dat\n", true,
            { { 13, "a.dat", 10, false } } },
        { "a value written as C reads it",
            "#define A ASSET (14) // DATA a.dat\r\n#define B ASSET\t(15) // DATA b.dat\n", true,
            { { 14, "a.dat", 10, false }, { 15, "b.dat", 10, false } } },
        { "the type on the line below", "#define A ASSET(16) // DATA a.dat\n#define B ASSET(17)\n// DATA b.dat\n",
            false, { { 16, "a.dat", 10, false } } },
        { "the type alone on the line below", "#define B ASSET(18) //\nDATA b.dat\n", false, {} },
    };
    for (const Case& c : cases) {
        writeText("assets.def", c.text);
        CFileLumpSource source;
        setLastErrorCode(0);
        // load reads the type table, then the definitions; any definition failure is reported as
        // 0x10002, while success leaves the code at 0.
        EXPECT_EQ(source.load("assets.def", "ids.def"), c.ok) << c.name;
        EXPECT_EQ(getLastErrorCode(), c.ok ? 0 : 0x10002) << c.name;
        EXPECT_EQ(source.entries.size(), c.entries.size()) << c.name;
        for (const Expected& e : c.entries) {
            // ASSERT so that at() below is never reached for an id that is absent.
            ASSERT_EQ(source.entries.count(e.id), 1u) << c.name;
            const auto& entry = source.entries.at(e.id);
            // For example, "images\\title.img" is expected as cwd + "\\images\\title.img",
            // "d:\\data\\d.dat" stays as written because of its ':', and inline text is never
            // prefixed.
            const bool relative = !e.isInline && e.text.find(':') == std::string::npos;
            EXPECT_EQ(entry.text, relative ? cwd + "\\" + e.text : e.text) << c.name;
            EXPECT_EQ(entry.kind, e.kind) << c.name;
            EXPECT_EQ(entry.isInline, e.isInline) << c.name;
        }
    }
}

// Each failure has its own code: a missing type file gives 0x10006. parseDefinitions with the
// empty table left by that load gives 0x10012. A missing definitions file gives 0x10001.
TEST_F(LooseFiles, MissingFilesAndEmptyTypeTable)
{
    CFileLumpSource source;
    EXPECT_FALSE(source.load("assets.def", "nothing.def"));
    EXPECT_EQ(getLastErrorCode(), 0x10006);
    EXPECT_FALSE(source.parseDefinitions("assets.def"));
    EXPECT_EQ(getLastErrorCode(), 0x10012);
    EXPECT_FALSE(source.load("missing.def", "ids.def"));
    EXPECT_EQ(getLastErrorCode(), 0x10001);
}

TEST_F(LooseFiles, ServesFilesAndInlineTextsThroughTheController)
{
    ASSERT_EQ(mkdir("images", 0700), 0);
    writeText("images/title.img", "0123456789");
    writeText("assets.def", "#define TITLE ASSET(1001) // IMAGE images\\title.img\n"
                            "#define GREETING ASSET(1002) // STR \"hi there\"\n"
                            "#define EMPTY ASSET(1003) // STR \"\"\n"
                            "#define GONE ASSET(1004) // DATA gone.dat\n");
    CFileLumpSource source;
    ASSERT_TRUE(source.load("assets.def", "ids.def"));
    CLumpController lumps;
    // lumps is declared after source, so it is destroyed first and never holds a pointer to a
    // source that is already gone.
    lumps.addSource(&source);

    CLump* title = lumps.getLump(1001);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title->data), title->size), "0123456789");
    EXPECT_EQ(title->kind, 1u);
    // Only the 10 bytes of the image file count here; the inline texts are read after this check.
    EXPECT_EQ(lumps.bytesRead, 10u);
    CLump* greeting = lumps.getLump(1002);
    ASSERT_NE(greeting, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(greeting->data), "hi there");
    // An empty inline text still gets a size of 1: the terminating zero checked just below.
    EXPECT_EQ(source.lumpSize(1003), 1u);
    EXPECT_EQ(lumps.getLump(1003)->data[0], 0);
    // A definition whose file does not exist measures 0, and the controller gives no lump for it.
    EXPECT_EQ(source.lumpSize(1004), 0u);
    EXPECT_EQ(lumps.getLump(1004), nullptr);

    // findId matches on the file name and is case-sensitive, so "Title.img" finds nothing.
    EXPECT_EQ(source.findId("title.img"), 1001u);
    EXPECT_EQ(source.findId("Title.img"), 0u);
    EXPECT_EQ(lumps.getLumpByName("title.img"), title);
    EXPECT_STREQ(source.lumpName(1002), "GREETING");
    // A lump added by path has no definition name. Its file name now resolves to 77 rather than
    // 1001, so the later entry wins.
    source.addLump(77, 10, (cwd + "\\images\\title.img").c_str());
    EXPECT_EQ(source.lumpName(77), nullptr);
    EXPECT_EQ(source.findId("title.img"), 77u);

    // Streamed in the background: the same bytes.
    lumps.unloadLump(1001);
    lumps.queuePreload(1001);
    // Two steps are enough to finish the 10-byte file, so preloadPercent reports 100 and the
    // streamed bytes match the direct read.
    lumps.preloadStep(5);
    lumps.preloadStep(5);
    ASSERT_EQ(lumps.preloadPercent(1001), 100);
    EXPECT_EQ(lumps.getLump(1001)->data[9], '9');
}

TEST_F(LooseFiles, FileThatChangesSizeAfterItWasMeasuredFailsTheLump)
{
    writeText("a.dat", "12345");
    writeText("assets.def", "#define A ASSET(1) // DATA a.dat\n");
    CFileLumpSource source;
    ASSERT_TRUE(source.load("assets.def", "ids.def"));
    // The size is measured here and recorded for reads that come later.
    ASSERT_EQ(source.lumpSize(1), 5u);
    std::vector<uint8_t> buffer(5);
    // The file grows to 10 bytes after being measured at 5, so neither readLump nor openStream
    // will serve it.
    writeText("a.dat", "1234567890");
    uint32_t kind = 0;
    EXPECT_FALSE(source.readLump(1, buffer.data(), &kind));
    EXPECT_EQ(source.openStream(1, &kind), nullptr);
    // A shrunken file fails as well, until lumpSize measures it again at 3. After that, the read
    // succeeds.
    writeText("a.dat", "123");
    EXPECT_FALSE(source.readLump(1, buffer.data(), &kind));
    ASSERT_EQ(source.lumpSize(1), 3u);
    EXPECT_TRUE(source.readLump(1, buffer.data(), &kind));
}

TEST_F(LooseFiles, LoadDelayHoldsEachFileLump)
{
    writeText("a.dat", std::string(10 * 1024, 'x'));
    writeText("assets.def", "#define A ASSET(1) // DATA a.dat\n");
    CFileLumpSource source;
    ASSERT_TRUE(source.load("assets.def", "ids.def"));
    std::vector<uint8_t> buffer(source.lumpSize(1));
    uint32_t kind = 0;
    struct Case {
        int delay;
        unsigned atLeast;
    };
    // A negative delay is expected to hold at least its magnitude in milliseconds. A positive one
    // acts as a rate: 10 KB at 500 KB/s is 20 ms.
    for (const Case c : {Case{-20, 20}, Case{500, 20}}) { // 10 KB at 500 KB/s: 20 ms
        source.loadDelay = c.delay;
        const unsigned start = getMilliseconds();
        EXPECT_TRUE(source.readLump(1, buffer.data(), &kind));
        // Unsigned subtraction gives the right elapsed time even if the millisecond counter wraps
        // between the two reads.
        EXPECT_GE(getMilliseconds() - start, c.atLeast) << c.delay;
    }
}

} // namespace
