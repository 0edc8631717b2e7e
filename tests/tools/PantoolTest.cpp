// What pantool refuses, with status 1 and a line that names the file (and the line) of the fault:
// definition files it cannot make sense of, a type or lump defined twice, a lump of an undefined
// type, a lump file that is missing or empty (named as the host names it), an archive with no lumps,
// a signing key that cannot be read, is no RSA key, or is too short or too long, an archive name
// without a scrambling key, lumps too large together for a segment (2 GiB in a file with a hole:
// refused before anything is read), an archive it cannot write; an archive already at the output
// path then stays as it was. What it packs of a definitions file that is also a C header is what
// the engine's loose-file source loads of it. A bind of a file that does not exist says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "assets/FileLumpSource.h"
#include "assets/LumpKind.h"
#include "assets/PanLumpSource.h"
#include "foundation/LastError.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/PanFixture.h"

namespace {

const std::string kPantool = std::string(GORVAX_BINARY_DIR) + "/tools/pantool/pantool";
const char kTypes[] = "// types\n//<TYPES>\n#define SOB 3\n#define STR 8\n#define DATA 10\n//</TYPES>\n";
const char kOneLump[] = "#define A ASSET(1) // DATA a.ini\n";

// Runs pantool in folder with the arguments: what it wrote on standard error, then "status N".
std::string pantool(const std::string& folder, const std::string& arguments, const std::string& shellFirst = "")
{
    return commandOutput("cd '" + folder + "' && " + shellFirst + "'" + kPantool + "' " + arguments
        + " 2>&1 >/dev/null; echo \"status $?\"");
}

// The path of a key that openssl made for these tests: "rsa1024", "rsa3072", "rsa4096" or "ec".
const std::string& madeKey(const std::string& kind)
{
    static const std::string folder = makeTestFolder();
    static std::map<std::string, std::string> made;
    if (const auto found = made.find(kind); found != made.end())
        return found->second;
    const std::string path = folder + "/" + kind + ".pem";
    const std::string command = kind == "ec"
        ? "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" + path + "'"
        : "openssl genrsa -out '" + path + "' " + kind.substr(3);
    EXPECT_EQ(runShellStatus(command + " 2>/dev/null"), 0) << command;
    return made.emplace(kind, path).first->second;
}

TEST(Pantool, EveryRefusalOfBuildNamesItsFileAndLeavesTheArchiveAtTheOutputAsItWas)
{
    struct Case {
        const char* what;
        std::string types;
        std::string assets;
        std::string key; // a path, relative to the case's folder or absolute
        const char* archive;
        std::string refusal; // how the line starts; {folder} stands for the case's folder
        std::string shellFirst = "";
    };
    const std::string goodKey = testKeyPath();
    // More than the 4 KB that "ulimit -f 8" lets a file have in dash (512-byte blocks) or bash.
    const std::string bigIni = "[General]\n; " + std::string(8192, 'x') + "\n";
    const Case cases[] = {
        { "no ASSETS.DEF", kTypes, "", goodKey, "t-000000.pan", "pantool: missing.def: cannot be read" },
        { "no IDS.DEF", "", kOneLump, goodKey, "t-000000.pan", "pantool: missing.def: cannot be read" },
        { "no lumps", kTypes, "// nothing yet\n#define ASSETS_DEF\n", goodKey, "t-000000.pan",
            "pantool: assets.def: no lumps, so no archive" },
        { "a lump defined twice", kTypes, "#define A ASSET(1) // DATA a.ini\n\n#define B ASSET(1) // DATA a.ini\n",
            goodKey, "t-000000.pan", "pantool: assets.def:3: lump 1 is defined again (first on line 1)" },
        { "a type defined twice", "//<TYPES>\n#define DATA 10\n#define DATA 11\n//</TYPES>\n", kOneLump, goodKey,
            "t-000000.pan", "pantool: ids.def:3: type DATA is defined again (first on line 2)" },
        { "a type without a number", "//<TYPES>\n#define SOB 3\n#define DATA ten\n//</TYPES>\n", kOneLump, goodKey,
            "t-000000.pan", "pantool: ids.def:3: a type is written #define NAME number" },
        { "no types", "#define DATA 10\n", kOneLump, goodKey, "t-000000.pan",
            "pantool: ids.def: no types between the lines //<TYPES> and //</TYPES>" },
        { "an undefined type", kTypes, "#define A ASSET(1) // DATA a.ini\n#define P ASSET(2) // IMAGE p.bmp\n", goodKey,
            "t-000000.pan", "pantool: assets.def:2: type IMAGE is not defined in ids.def" },
        { "a lump without an id", kTypes, "#define A ASSET(x) // DATA a.ini\n", goodKey, "t-000000.pan",
            "pantool: assets.def:1: the lump id in ASSET(x) must be a number from 1" },
        { "a lump id that is no plain number", kTypes, "#define A ASSET(+7) // DATA a.ini\n", goodKey, "t-000000.pan",
            "pantool: assets.def:1: the lump id in ASSET(+7) must be a number from 1" },
        { "a lump line cut short", kTypes, "#define A ASSET(1) // DATA a.ini\r\n#define B ASSET(2) DATA\r\n", goodKey,
            "t-000000.pan", "pantool: assets.def:2: a lump is written #define SYMBOL ASSET(id) // TYPE file" },
        { "a lump text not closed", kTypes, "#define A ASSET(1) // DATA a.ini\n#define S ASSET(2) // STR \"open\n",
            goodKey, "t-000000.pan", "pantool: assets.def:2: the text in double quotes does not end on its line" },
        { "a missing file", kTypes, "#define A ASSET(1) // DATA a.ini\n#define B ASSET(2) // DATA art\\missing.bmp\n",
            goodKey, "t-000000.pan", "pantool: assets.def:2: lump 2: {folder}/art/missing.bmp does not exist" },
        { "an empty file", kTypes, "#define A ASSET(1) // DATA a.ini\n#define E ASSET(2) // DATA empty.dat\n", goodKey,
            "t-000000.pan", "pantool: assets.def:2: lump 2: {folder}/empty.dat is empty" },
        { "no key", kTypes, kOneLump, "missing.pem", "t-000000.pan",
            "pantool: cannot read the private key missing.pem" },
        { "a key that is no PEM", kTypes, kOneLump, "a.ini", "t-000000.pan",
            "pantool: cannot read the private key a.ini" },
        { "a key that is no RSA key", kTypes, kOneLump, madeKey("ec"), "t-000000.pan",
            "pantool: " + madeKey("ec") + " is not an RSA key" },
        { "a short key", kTypes, kOneLump, madeKey("rsa1024"), "t-000000.pan",
            "pantool: " + madeKey("rsa1024") + ": a 1024-bit key is too short to sign with (at least 2048 bits)" },
        { "a key too large", kTypes, kOneLump, madeKey("rsa3072"), "t-000000.pan",
            "pantool: " + madeKey("rsa3072") + ": a 3072-bit key is too large: its text needs " },
        { "an archive name without a scrambling key", kTypes, kOneLump, goodKey, "-000000.pan",
            "pantool: -000000.pan: the archive name gives an empty scrambling key" },
        { "lumps too large for a segment", kTypes,
            "#define A ASSET(1) // DATA a.ini\n#define B ASSET(2) // DATA big.dat\n", goodKey, "t-000000.pan",
            "pantool: t-000000.pan: segment larger than 2 GB" },
        // The archive's frame, the lumps' names and the text's end make it 2 GB and one byte.
        { "lumps one byte past 2 GB with a text among them", kTypes,
            "#define S ASSET(2) // STR \"x\"\n#define B ASSET(1) // DATA big.dat\n", goodKey, "t-000000.pan",
            "pantool: t-000000.pan: segment larger than 2 GB",
            "truncate -s " + std::to_string((uint64_t(1) << 31) - 1114) + " big.dat && " },
        { "an archive that cannot be written whole", kTypes, kOneLump, goodKey, "t-000000.pan",
            "pantool: t-000000.pan: cannot be written", "trap '' XFSZ; ulimit -f 8; " },
    };
    // An archive that an earlier build wrote at the output path.
    const std::string earlier = makeTestFolder();
    writeText(earlier + "/ids.def", kTypes);
    writeText(earlier + "/assets.def", "#define EARLIER ASSET(1) // STR \"an earlier build\"\n");
    ASSERT_EQ(pantool(earlier, "build assets.def ids.def '" + goodKey + "' t-000000.pan"), "status 0\n");
    const std::string archive = readHostFile(earlier + "/t-000000.pan");
    ASSERT_FALSE(archive.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeTestFolder();
        if (!c.types.empty())
            writeText(folder + "/ids.def", c.types);
        if (!c.assets.empty())
            writeText(folder + "/assets.def", c.assets);
        writeText(folder + "/a.ini", bigIni);
        writeText(folder + "/empty.dat", "");
        // 2 GiB that take no room on the disk: a hole.
        writeText(folder + "/big.dat", "");
        ASSERT_EQ(truncate((folder + "/big.dat").c_str(), off_t(2) << 30), 0);
        writeHostFile(folder + "/" + c.archive, archive);
        const std::vector<std::string> before = namesIn(folder);
        std::string refusal = c.refusal;
        if (const size_t at = refusal.find("{folder}"); at != std::string::npos)
            refusal.replace(at, 8, folder);
        const std::string said = pantool(folder,
            "build " + std::string(c.assets.empty() ? "missing.def" : "assets.def") + " "
                + (c.types.empty() ? "missing.def" : "ids.def") + " '" + c.key + "' " + c.archive,
            c.shellFirst);
        EXPECT_EQ(said.rfind(refusal, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
        EXPECT_TRUE(said.ends_with("\nstatus 1\n")) << said;
        EXPECT_TRUE(readHostFile(folder + "/" + c.archive) == archive) << "the archive at the output path changed";
        EXPECT_EQ(namesIn(folder), before) << "something was left beside it";
    }

    // A build that succeeds replaces the archive, and leaves nothing beside it.
    const std::string folder = makeTestFolder();
    writeText(folder + "/ids.def", kTypes);
    writeText(folder + "/assets.def", kOneLump);
    writeText(folder + "/a.ini", bigIni);
    writeHostFile(folder + "/t-000000.pan", archive);
    const std::vector<std::string> before = namesIn(folder);
    EXPECT_EQ(pantool(folder, "build assets.def ids.def '" + goodKey + "' t-000000.pan"), "status 0\n");
    EXPECT_EQ(namesIn(folder), before);
    CPanLumpSource source;
    ASSERT_TRUE(source.open((folder + "/t-000000.pan").c_str(), 0)) << source.refusal();
    EXPECT_EQ(source.lumpSize(1), bigIni.size());
}

// A definitions file that is also a C header: pantool packs the lumps that the engine's loose-file
// source loads from it (a #define is a lump when its value on its line starts with a name and '('),
// and both refuse a lump that is not written as one. Lump files are named ignoring case.
TEST(Pantool, PacksWhatTheLooseFileSourceLoadsOfAHeader)
{
    const char guardedTypes[] = "#ifndef IDS_DEF\n#define IDS_DEF\n//<TYPES>\n#define SOB 3\n#define STR 8\n"
                                "#define DATA 10\n//</TYPES>\n#endif\n";
    struct Case {
        const char* what;
        std::string types;
        std::string assets;
        std::vector<uint32_t> ids; // the lumps packed and loaded; none: both refuse
        std::string refusal = "";
    };
    const Case cases[] = {
        { "include guards", guardedTypes,
            "#ifndef ASSETS_DEF\n#define ASSETS_DEF\n\n#define A ASSET(1) // DATA a.ini\n#endif /* ASSETS_DEF */\n",
            { 1 } },
        { "defines that are no lumps", kTypes,
            "#define EMPTY\n#define FIVE 5\n#define PARENTHESISED (5)\n#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
            "#define MIN(a,b) ((a)<(b)?(a):(b))\n#define A ASSET(1) // DATA a.ini\n#define\n",
            { 1 } },
        { "a guard before a lump on the next line", kTypes,
            "#define GUARD\r\n#define A ASSET(1) // DATA a.ini\r\n#define TEXT ASSET(3) // STR \"#define X\"\r\n",
            { 1, 3 } },
        { "a lump file named in other letters", kTypes,
            "#define A ASSET(1) // DATA A.INI\n#define CLASSES ASSET(2) // SOB Main.SOB\n", { 1, 2 } },
        { "a lump of another macro", kTypes, "#define A LUMP(1) // DATA a.ini\n", { 1 } },
        { "a bare define before a lump", kTypes, "#define\n#define A ASSET(1) // DATA a.ini\n", { 1 } },
        { "a value with a blank before its parenthesis", kTypes,
            "#define A ASSET (1) // DATA a.ini\n#define TEXT ASSET\t(3) // STR \"three\"\n", { 1, 3 } },
        { "a lump whose type is on the next line", kTypes,
            "#define A ASSET(1) // DATA a.ini\n#define B ASSET(2)\n// DATA a.ini\n", {},
            "pantool: assets.def:2: a lump is written" },
        { "a lump without //", kTypes, "#define A ASSET(1) // DATA a.ini\n#define B ASSET(2) DATA a.ini\n", {},
            "pantool: assets.def:2: a lump is written" },
        { "a lump with id 0", kTypes, "#define A ASSET(1) // DATA a.ini\n#define B ASSET(0) // DATA a.ini\n", {},
            "pantool: assets.def:2: the lump id in ASSET(0) must be a number from 1" },
        { "a lump without its file", kTypes, "#define A ASSET(1) // DATA", {},
            "pantool: assets.def:1: a lump is written" },
    };
    installLumpKindHook(lumpKindHook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeTestFolder();
        writeText(folder + "/ids.def", c.types);
        writeText(folder + "/assets.def", c.assets);
        writeText(folder + "/a.ini", "[General]\n");
        writeText(folder + "/main.sob", "class bytes");
        const std::string said = pantool(folder, "build assets.def ids.def '" + testKeyPath() + "' t-000000.pan");

        const std::string returnTo = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.c_str()), 0);
        CFileLumpSource loose;
        setLastErrorCode(0);
        const bool loaded = loose.load("assets.def", "ids.def");
        std::vector<uint32_t> looseIds;
        for (const auto& [id, entry] : loose.entries)
            looseIds.push_back(loose.lumpSize(id) > 0 ? id : 0);
        ASSERT_EQ(chdir(returnTo.c_str()), 0);

        if (c.ids.empty()) {
            EXPECT_EQ(said.rfind(c.refusal, 0), 0u) << said;
            EXPECT_TRUE(said.ends_with("\nstatus 1\n")) << said;
            EXPECT_FALSE(loaded);
            EXPECT_EQ(getLastErrorCode(), 0x10002);
            continue;
        }
        EXPECT_EQ(said, "status 0\n");
        EXPECT_TRUE(loaded);
        EXPECT_EQ(looseIds, c.ids);
        CPanLumpSource packed;
        ASSERT_TRUE(packed.open((folder + "/t-000000.pan").c_str(), 0)) << packed.refusal();
        std::vector<uint32_t> packedIds;
        for (const auto& [id, entry] : packed.directory)
            packedIds.push_back(id);
        EXPECT_EQ(packedIds, c.ids);
    }
    installLumpKindHook(nullptr);
}

TEST(Pantool, BindOfAMissingFileSaysItIsMissing)
{
    const std::string folder = makeTestFolder();
    writeText(folder + "/game", "program");
    EXPECT_EQ(
        pantool(folder, "bind game game-000000.pan bound"), "pantool: game-000000.pan does not exist\nstatus 1\n");
    EXPECT_EQ(pantool(folder, "bind nothing game-000000.pan bound"), "pantool: nothing does not exist\nstatus 1\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/bound"));
}

}
