// Engine paths to host paths: separators, drive letters, aliases, case-insensitive lookup of
// existing names, new names keeping their case, the length limit; and the way back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileStream.h"
#include "foundation/LastError.h"
#include "foundation/PathAliases.h"
#include "foundation/PathMapping.h"
#include "support/FileTestKit.h"

namespace {

// Each test gets a fresh folder from makeTestFolder, and SetUp registers the alias "game" for its
// Game subfolder before any case runs.
class PathMappingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // exact.txt and EXACT.txt differ only in case, so a case-insensitive lookup of either has
        // two candidates; Map01.DAT and readme.txt are single matches whose case differs from the
        // engine paths used below.
        commandOutput("mkdir -p " + root + "/Game/Levels && touch " + root + "/Game/Levels/Map01.DAT " + root + "/Game/readme.txt "
            + root + "/Game/Levels/exact.txt " + root + "/Game/Levels/EXACT.txt");
        // The alias target ends in an engine-style backslash; the "$game" case expecting root +
        // "/Game/" shows that the trailing separator is converted and kept.
        addPathAlias("game", (root + "/Game\\").c_str());
    }
    // A member initializer runs during construction, before gtest calls SetUp, so root is ready
    // when SetUp builds its paths.
    std::string root = makeTestFolder();
};

TEST_F(PathMappingTest, EnginePathsBecomeHostPaths)
{
    // The test needs XDG_DATA_HOME set; drive c: is expected to live in gorvax/drive_c below it.
    std::string driveC = std::string(getenv("XDG_DATA_HOME")) + "/gorvax/drive_c";
    // Relative engine paths resolve against the current folder, so "game\\readme.TXT" finds
    // Game/readme.txt and still comes back relative, with its "." and ".." parts kept as written.
    ASSERT_EQ(0, chdir(root.c_str()));
    struct Case {
        std::string engine;
        std::string host;
    } cases[] = {
        { root + "/Game/readme.txt", root + "/Game/readme.txt" },            // host paths pass unchanged
        { root + "\\Game\\Levels\\Map01.DAT", root + "/Game/Levels/Map01.DAT" },
        { "$game\\levels\\map01.dat", root + "/Game/Levels/Map01.DAT" },      // found ignoring case
        { "$game\\LEVELS\\Exact.TXT", root + "/Game/Levels/" },               // ambiguous: either match (checked below)
        { "$game\\Levels\\exact.txt", root + "/Game/Levels/exact.txt" },      // an exact name wins
        { "$game\\Levels\\EXACT.txt", root + "/Game/Levels/EXACT.txt" },
        { "$game\\levels\\NewFile.Sav", root + "/Game/Levels/NewFile.Sav" },  // a new name keeps its case
        { "$game\\NewDir\\Sub\\x.TXT", root + "/Game/NewDir/Sub/x.TXT" },
        { "$game", root + "/Game/" },
        { "c:\\logfile.txt", driveC + "/logfile.txt" },
        { "C:\\Saves\\", driveC + "/Saves/" },
        { "game\\readme.TXT", "Game/readme.txt" },                           // relative to the current folder
        { ".\\game\\.\\..\\Game", "./Game/./../Game" },
        { "\\", "/" },
    };
    for (const Case& c : cases) {
        std::string host;
        ASSERT_TRUE(toHostPath(c.engine.c_str(), host)) << c.engine;
        // For the ambiguous case c.host holds only the folder, and either file name passes, since
        // the lookup may hit either case variant.
        if (c.engine.find("Exact.TXT") != std::string::npos)
            EXPECT_TRUE(host == c.host + "exact.txt" || host == c.host + "EXACT.txt") << host;
        else
            EXPECT_EQ(host, c.host) << c.engine;
    }
    struct stat info;
    // stat returning 0 shows the drive_c folder exists after the c: conversions above.
    EXPECT_EQ(stat(driveC.c_str(), &info), 0) << "the private c: folder is made on first use";
}

TEST_F(PathMappingTest, RefusedPathsSetTheLastErrorCode)
{
    struct Case {
        std::string engine;
        int code;
    } cases[] = {
        { "$nothing\\x", 25 },
        { "$Game\\readme.txt", 25 }, // alias names are case-sensitive
        { "$game\\" + std::string(300, 'n'), -1 },
        { std::string(259, 'a'), 0 }, // the longest path that is allowed
        { std::string(260, 'a'), -1 },
        { "\\\\server\\share\\x", -1 },
        { "q:\\x", -1 }, // a drive letter without a folder
    };
    for (const Case& c : cases) {
        std::string host;
        // Resetting to 0 before each call lets a code-0 case prove that an accepted path leaves
        // the code untouched.
        setLastErrorCode(0);
        // A path is accepted exactly when its expected code is 0: 259 'a' characters pass, 260 are
        // refused with -1.
        EXPECT_EQ(toHostPath(c.engine.c_str(), host), c.code == 0) << c.engine;
        EXPECT_EQ(getLastErrorCode(), c.code) << c.engine;
    }
    // The file created under a long name is never one of a cut name.
    PFileStream stream;
    // Opening a 300-character name with mode 2 fails, and ls counting one entry (the Game folder)
    // shows no file was made under a shortened name.
    EXPECT_FALSE(stream.open((root + "/" + std::string(300, 'b')).c_str(), 2));
    EXPECT_EQ(commandOutput("ls " + root + " | wc -l"), "1\n");
}

TEST_F(PathMappingTest, AliasExpansion)
{
    // The target is in Windows form; expandPathAlias substitutes text only and does not turn it
    // into a host path.
    addPathAlias("user", "D:\\Data\\");
    char out[kMaxPath];
    struct Case {
        const char* path;
        const char* expanded;
        int code;
    } cases[] = {
        { "plain\\path.txt", "plain\\path.txt", 0 },
        { "$user\\a\\b.txt", "D:\\Data\\a\\b.txt", 0 },
        { "$user", "D:\\Data\\", 0 },
        { "$User\\x", "", 25 },
        { "$twelvecharss\\x", "", 25 }, // longer than an alias name may be
        { "$", "", 25 },
    };
    for (const Case& c : cases) {
        setLastErrorCode(0);
        // A refused alias gives an empty string rather than the input, as each code-25 case
        // expects "".
        EXPECT_STREQ(expandPathAlias(c.path, out), c.expanded) << c.path;
        EXPECT_EQ(getLastErrorCode(), c.code) << c.path;
    }
    // With nullptr as the output buffer a result string is still returned; the test reads it
    // before making further calls.
    const char* shared = expandPathAlias("$user\\s", nullptr);
    EXPECT_STREQ(shared, "D:\\Data\\s");
    addPathAlias("user", "E:\\Other\\");
    EXPECT_STREQ(expandPathAlias("$user\\s"), "E:\\Other\\s") << "a second registration replaces the first";
    char inPlace[kMaxPath] = "$user\\t";
    // Input and output may be the same buffer: the expansion written over "$user\\t" still comes
    // out whole.
    EXPECT_STREQ(expandPathAlias(inPlace, inPlace), "E:\\Other\\t");
}

TEST_F(PathMappingTest, HostPathsGoBackInWindowsForm)
{
    // driveFolder('c') is the host folder that toHostPath uses for "c:".
    std::string driveC = driveFolder('c');
    EXPECT_EQ(toEnginePath(driveC + "/Saves/a.sav"), "C:\\Saves\\a.sav");
    // The drive folder itself maps to the drive root, with its trailing backslash.
    EXPECT_EQ(toEnginePath(driveC), "C:\\");
    std::string sibling = driveC + "x/y";
    // driveC + "x" shares the drive folder's text as a prefix but not as a whole folder, so it
    // gets no drive letter: it starts with a backslash and the host path's first character after
    // its leading slash.
    EXPECT_EQ(toEnginePath(sibling).substr(0, 2), "\\" + sibling.substr(1, 1)) << "only whole folder names match";
    // Host paths outside any drive folder become backslash paths without a drive letter.
    EXPECT_EQ(toEnginePath("/usr/share/x"), "\\usr\\share\\x");
    std::string host;
    // Round trip: toHostPath accepts the form that toEnginePath gives for a path under root and
    // maps it back to the same file.
    ASSERT_TRUE(toHostPath(toEnginePath(root + "/Game/readme.txt").c_str(), host));
    EXPECT_EQ(host, root + "/Game/readme.txt");
}

}
