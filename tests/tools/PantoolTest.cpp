// What pantool refuses, with status 1 and the file and line of the fault: definition files it
// cannot make sense of, a type or lump defined twice, a lump of an undefined type, a lump file that
// is missing (named as the host names it), an archive with no lumps, a signing key shorter than
// 2048 bits; and a bind of a file that does not exist says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CommandOutput.h"
#include "support/PanFixture.h"

namespace {

const std::string kPantool = std::string(GORVAX_BINARY_DIR) + "/tools/pantool/pantool";
const char kTypes[] = "// types\n//<TYPES>\n#define SOB 3\n#define DATA 10\n//</TYPES>\n";

// Runs pantool in folder with the arguments: what it wrote on standard error, then "status N".
std::string pantool(const std::string& folder, const std::string& arguments)
{
    return commandOutput("cd '" + folder + "' && '" + kPantool + "' " + arguments + " 2>&1 >/dev/null; echo \"status $?\"");
}

TEST(Pantool, BuildRefusesFaultyInputNamingTheFileAndLine)
{
    struct Case {
        const char* what;
        std::string types;
        std::string assets;
        const char* key; // "short": a 1024-bit key
        std::string refusal;
    };
    const Case cases[] = {
        { "no lumps", kTypes, "// nothing yet\n", "", "pantool: assets.def: no lumps, so no archive" },
        { "a lump defined twice", kTypes,
            "#define A ASSET(1) // DATA a.ini\n\n#define B ASSET(1) // DATA b.ini\n", "",
            "pantool: assets.def:3: lump 1 is defined again (first on line 1)" },
        { "a type defined twice", "//<TYPES>\n#define DATA 10\n#define DATA 11\n//</TYPES>\n",
            "#define A ASSET(1) // DATA a.ini\n", "", "pantool: ids.def:3: type DATA is defined again (first on line 2)" },
        { "a type without a number", "//<TYPES>\n#define SOB 3\n#define DATA ten\n//</TYPES>\n",
            "#define A ASSET(1) // DATA a.ini\n", "", "pantool: ids.def:3: a type is written #define NAME number" },
        { "no types", "#define DATA 10\n", "#define A ASSET(1) // DATA a.ini\n", "",
            "pantool: ids.def: no types between the lines //<TYPES> and //</TYPES>" },
        { "an undefined type", kTypes, "#define A ASSET(1) // DATA a.ini\n#define P ASSET(2) // IMAGE p.bmp\n", "",
            "pantool: assets.def:2: type IMAGE is not defined in ids.def" },
        { "a lump without an id", kTypes, "#define A ASSET(x) // DATA a.ini\n", "",
            "pantool: assets.def:1: the lump id in ASSET(x) must be a number from 1" },
        { "a lump line cut short", kTypes, "#define A ASSET(1) // DATA a.ini\n#define B ASSET(2) DATA\n", "",
            "pantool: assets.def:2: a lump is written #define SYMBOL ASSET(id) // TYPE file" },
        { "a missing file", kTypes, "#define A ASSET(1) // DATA a.ini\n#define B ASSET(2) // DATA art\\missing.bmp\n",
            "", "pantool: assets.def:2: lump 2: {folder}/art/missing.bmp does not exist" },
        { "a short key", kTypes, "#define A ASSET(1) // DATA a.ini\n", "short",
            "pantool: short.pem: a 1024-bit key is too short to sign with (at least 2048 bits)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeTestFolder();
        writeText(folder + "/ids.def", c.types);
        writeText(folder + "/assets.def", c.assets);
        writeText(folder + "/a.ini", "[General]\n");
        std::string key = testKeyPath();
        if (std::string(c.key) == "short") {
            key = "short.pem";
            ASSERT_EQ(runShellStatus("openssl genrsa -out '" + folder + "/short.pem' 1024 2>/dev/null"), 0);
        }
        std::string refusal = c.refusal;
        if (const size_t at = refusal.find("{folder}"); at != std::string::npos)
            refusal.replace(at, 8, folder);
        const std::string said = pantool(folder, "build assets.def ids.def '" + key + "' t-000000.pan");
        EXPECT_EQ(said.rfind(refusal, 0), 0u) << said;
        EXPECT_TRUE(said.ends_with("\nstatus 1\n")) << said;
        EXPECT_FALSE(std::filesystem::exists(folder + "/t-000000.pan"));
    }
}

TEST(Pantool, BindOfAMissingFileSaysItIsMissing)
{
    const std::string folder = makeTestFolder();
    writeText(folder + "/game", "program");
    EXPECT_EQ(pantool(folder, "bind game game-000000.pan bound"), "pantool: game-000000.pan does not exist\nstatus 1\n");
    EXPECT_EQ(pantool(folder, "bind nothing game-000000.pan bound"), "pantool: nothing does not exist\nstatus 1\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/bound"));
}

}
