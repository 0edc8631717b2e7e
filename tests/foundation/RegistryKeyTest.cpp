// Registry keys over the file store: both roots, values that outlive the process that wrote
// them, key names that never become file paths, the text buffer and the defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/RegistryKey.h"
#include "support/FileTestKit.h"

namespace {

// Tests PRegistryKey against its file store, which lives in a gorvax folder under XDG_CONFIG_HOME,
// with one file for each root. To check that values persist, the test runs this same program again
// through /proc/self/exe, filtered to the RegistryKeyChild test. It passes the role and the
// parent's config folder through the two environment variables below. The child test skips unless
// its role variable is set, so ordinary runs pass over it. The remaining tests write store files
// by hand, or point XDG_CONFIG_HOME at unusable places, to check parsing, defaults and failure.
const char kChildVariable[] = "GORVAX_REGISTRY_CHILD";
const char kParentConfigVariable[] = "GORVAX_REGISTRY_PARENT_CONFIG";

// The folder is read from the environment at each call, so it follows the setenv changes made in
// the last test.
std::string storeFolder()
{
    return std::string(getenv("XDG_CONFIG_HOME")) + "/gorvax";
}

// Runs one test of this program in a new process and returns its exit status.
int runInNewProcess(const char* test, const char* role)
{
    // The filter limits the new process to the named tests, and argv[0] is this same executable.
    std::string filter = std::string("--gtest_filter=") + test;
    char* argv[] = { const_cast<char*>("/proc/self/exe"), filter.data(), nullptr };
    // Every test process gets a private home of its own: the child is told the parent's.
    setenv(kChildVariable, role, 1);
    setenv(kParentConfigVariable, getenv("XDG_CONFIG_HOME"), 1);
    pid_t child;
    int spawned = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ);
    // The child's environment was copied at spawn, so unsetting now keeps this process's own
    // RegistryKeyChild test skipping.
    unsetenv(kChildVariable);
    int status = 0;
    // A failed spawn, a failed wait or a child killed by a signal all give -1. Otherwise the
    // child's exit status is returned, which is 0 when its tests passed.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(RegistryKeyChild, WritesOrReadsForTheParent)
{
    const char* role = getenv(kChildVariable);
    if (!role)
        GTEST_SKIP() << "runs only in the process that RegistryKeyTest starts";
    // The child adopts the parent's folder so that its writes land where the parent reads.
    setenv("XDG_CONFIG_HOME", getenv(kParentConfigVariable), 1);
    PRegistryKey key;
    if (strcmp(role, "write") == 0) {
        ASSERT_TRUE(key.openCurrentUser("Pelorin\\Title"));
        ASSERT_TRUE(key.setString("", "Player", "Ann"));
        ASSERT_TRUE(key.openLocalMachine("Pelorin\\Title"));
        ASSERT_TRUE(key.setString("", "Company", "Other Company"));
    } else {
        // A different case and a trailing backslash must still find the key the parent opened.
        ASSERT_TRUE(key.openCurrentUser("PELORIN\\title\\"));
        EXPECT_STREQ(key.getString("", "FromParent", "none"), "written by the parent");
    }
}

TEST(RegistryKeyTest, ValuesOutliveTheProcessThatWroteThem)
{
    ASSERT_EQ(runInNewProcess("RegistryKeyChild.*", "write"), 0);
    PRegistryKey key;
    ASSERT_TRUE(key.openCurrentUser("Pelorin\\Title"));
    EXPECT_STREQ(key.getString("", "Player", "none"), "Ann");
    // Company was written only to the local-machine root, so the current-user lookup falls back to
    // its default.
    EXPECT_STREQ(key.getString("", "Company", "none"), "none") << "the roots are separate";
    ASSERT_TRUE(key.openLocalMachine("Pelorin\\Title"));
    EXPECT_STREQ(key.getString("", "Company", "Pelorin"), "Other Company");

    ASSERT_TRUE(key.openCurrentUser("Pelorin\\Title"));
    ASSERT_TRUE(key.setString("", "FromParent", "written by the parent"));
    EXPECT_EQ(runInNewProcess("RegistryKeyChild.*", "read"), 0);
    // Counts the entries in the store folder whose name contains tmp.
    EXPECT_EQ(commandOutput("ls -a " + storeFolder() + " | grep -c tmp"), "0\n") << "no temporary file is left";
}

TEST(RegistryKeyTest, KeyPathsAreNamesNotFiles)
{
    PRegistryKey key;
    // Leading, doubled and trailing backslashes are passed here; the lowercase path without them
    // must reach the same value.
    ASSERT_TRUE(key.openCurrentUser("\\Microsoft\\\\Windows\\CurrentVersion\\Internet Settings\\"));
    ASSERT_TRUE(key.setString("", "ProxyServer", "proxy:8080"));
    ASSERT_TRUE(key.openCurrentUser("microsoft\\windows\\currentversion\\internet settings"));
    EXPECT_STREQ(key.getString("", "proxyserver", ""), "proxy:8080");

    // The dots are only part of a name. Afterwards, the store folder holds nothing but the two
    // store files, and nothing named escape exists anywhere from HOME's parent down.
    ASSERT_TRUE(key.openCurrentUser("..\\..\\..\\..\\escape"));
    ASSERT_TRUE(key.setString("", "x", "y"));
    EXPECT_EQ(commandOutput("ls " + storeFolder() + " | grep -v -e '^current-user.reg' -e '^local-machine.reg'"), "");
    EXPECT_EQ(commandOutput("find " + std::string(getenv("HOME")) + "/.. -name escape"), "");
}

TEST(RegistryKeyTest, OnlyAnEmptyKeyWithNothingBelowIsRemoved)
{
    EXPECT_FALSE(PRegistryKey::existsInLocalMachine("Pelorin\\Mistyped"));
    PRegistryKey key;
    EXPECT_FALSE(key.removeIfEmpty()) << "no key open";
    ASSERT_TRUE(key.openLocalMachine("Pelorin\\Mistyped"));
    EXPECT_TRUE(PRegistryKey::existsInLocalMachine("pelorin\\mistyped\\"));
    EXPECT_TRUE(key.removeIfEmpty());
    EXPECT_FALSE(PRegistryKey::existsInLocalMachine("Pelorin\\Mistyped"));

    // Kept: a key with a value, a key with a key below it (not one that merely sorts after it).
    ASSERT_TRUE(key.openLocalMachine("Pelorin\\Valued"));
    ASSERT_TRUE(key.setString("", "Company", "Mine"));
    EXPECT_FALSE(key.removeIfEmpty());
    EXPECT_STREQ(key.getString("", "Company", ""), "Mine");
    PRegistryKey below;
    // Parent Sibling starts with the text Parent, so a plain prefix test would mistake it for
    // something below Parent.
    ASSERT_TRUE(below.openLocalMachine("Pelorin\\Parent\\Child"));
    ASSERT_TRUE(below.openLocalMachine("Pelorin\\Parent Sibling"));
    ASSERT_TRUE(key.openLocalMachine("Pelorin\\Parent"));
    EXPECT_FALSE(key.removeIfEmpty());
    EXPECT_TRUE(PRegistryKey::existsInLocalMachine("Pelorin\\Parent"));
    ASSERT_TRUE(key.openLocalMachine("Pelorin\\Parent Sibling"));
    EXPECT_TRUE(key.removeIfEmpty());
    EXPECT_TRUE(PRegistryKey::existsInLocalMachine("Pelorin\\Parent\\Child"));
}

TEST(RegistryKeyTest, TextBufferAndDefaults)
{
    const std::string folder = storeFolder();
    commandOutput("mkdir -p " + folder);
    // A store file as the format describes it, with a number and a value of every length.
    std::string longText(5000, 'L');
    // The file holds K lines for keys, a D line for a number and S lines for strings, with %0A
    // standing for a newline. Its paths carry a Software prefix that openCurrentUser("Vendor")
    // does not.
    writeHostFile(folder + "/current-user.reg", "gorvax-registry 1\nK\tSoftware\\Vendor\n"
        "D\tSoftware\\Vendor\tProxyEnable\t00000001\nS\tSoftware\\Vendor\tText\tline%0Anext\n"
        "S\tSoftware\\Vendor\tLong\t" + longText + "\nS\tSoftware\\Vendor\tOther\tsecond\n"
        "S\tSoftware\\Vendor\tSub\\Name\tin a subkey\n");
    PRegistryKey key;
    const char* fallback = "fallback";
    // EXPECT_EQ compares pointers: with no key open, the caller's own default comes back.
    EXPECT_EQ(key.getString("", "Text", fallback), fallback) << "no key open";
    EXPECT_EQ(key.getNumber("", "ProxyEnable", 9u), 9u);
    EXPECT_FALSE(key.setString("", "Text", "x"));

    ASSERT_TRUE(key.openCurrentUser("Vendor"));
    EXPECT_EQ(key.getNumber("", "ProxyEnable", 0u), 1u);
    EXPECT_EQ(key.getNumber("", "Text", 5u), 5u) << "a text is not a number";
    EXPECT_EQ(key.getString("", "Missing", fallback), fallback) << "the default itself";
    const char* copy = key.getString("", "ProxyEnable", fallback);
    // A number asked for as a string gives a different pointer that holds the same text as the
    // default.
    EXPECT_NE(copy, fallback) << "a number gives a copy of the default";
    EXPECT_STREQ(copy, "fallback");
    // At 5000 characters, the value is too long for the buffer, so the default pointer itself is
    // returned.
    EXPECT_EQ(key.getString("", "Long", fallback), fallback) << "longer than the buffer";
    EXPECT_STREQ(key.getString("Sub", "Name", fallback), "in a subkey");

    const char* first = key.getString("", "Text", fallback);
    EXPECT_STREQ(first, "line\nnext");
    key.getString("", "Other", fallback);
    // The pointer returned earlier now shows the later value, so callers must copy a result before
    // the next call.
    EXPECT_STREQ(first, "second") << "one buffer, overwritten by the next call";

    // A tab and a percent sign are the file's separator and escape mark, so this checks that both
    // round-trip.
    ASSERT_TRUE(key.setString("", "New", "tab\there 100%"));
    EXPECT_STREQ(key.getString("", "new", ""), "tab\there 100%");
    EXPECT_EQ(key.getNumber("", "ProxyEnable", 0u), 1u) << "other values survive a write";
    key.close();
    // Closing twice is allowed.
    key.close();
    EXPECT_EQ(key.getString("", "New", fallback), fallback);
}

TEST(RegistryKeyTest, AStoreThatCannotBeWrittenOrReadIsLeftAlone)
{
    std::string saved = getenv("XDG_CONFIG_HOME");
    std::string folder = makeTestFolder();
    writeHostFile(folder + "/not-a-folder", "x");
    // XDG_CONFIG_HOME is a plain file here, so the gorvax folder beneath it cannot be created.
    setenv("XDG_CONFIG_HOME", (folder + "/not-a-folder").c_str(), 1);
    PRegistryKey key;
    EXPECT_FALSE(key.openLocalMachine("Pelorin\\Missing")) << "cannot be created";
    EXPECT_STREQ(key.getString("", "Company", "Pelorin"), "Pelorin");
    EXPECT_EQ(key.getNumber("", "x", 3u), 3u);

    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    commandOutput("mkdir -p " + folder + "/gorvax");
    // Z is no record type the format knows, so reading the file fails.
    const std::string damaged = "gorvax-registry 1\nK\tSoftware\\A\nZ\tgarbage\n";
    writeHostFile(folder + "/gorvax/local-machine.reg", damaged);
    EXPECT_FALSE(key.openLocalMachine("B")) << "a key cannot be added to a file that did not read";
    EXPECT_EQ(readHostFile(folder + "/gorvax/local-machine.reg"), damaged);
    // Restores the folder so that later tests use this process's own store.
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}
