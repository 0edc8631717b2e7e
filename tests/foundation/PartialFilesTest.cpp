// Partial files: which names beside a target count as abandoned (exactly the naming's pattern, of a
// process that is gone or of this process without its claim), and claims on unnumbered names.
#include "foundation/PartialFiles.h"
#include "support/FileTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartialFiles, OnlyTheExactNamesOfWritersThatAreGoneAreAbandoned)
{
    const std::string folder = makeTestFolder();
    const std::string target = folder + "/save.dat";
    const std::string dead = goneProcessId();
    const std::string living = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    const PartialNaming numbered { ".tmp-", true };
    const PartialNaming plain { ".part-", false };
    const PartialFile claimedNumbered(target, numbered);
    const PartialFile claimedPlain(target, plain);
    ASSERT_EQ(claimedPlain.path(), target + ".part-" + self);
    struct Case {
        std::string name;
        bool numberedAbandoned, plainAbandoned;
    };
    const Case cases[] = {
        { "save.dat.tmp-" + dead + "-1", true, false },
        { "save.dat.tmp-" + dead + "-27", true, false },
        { "save.dat.part-" + dead, false, true },
        { "save.dat.tmp-" + self + "-999999", true, false }, // an earlier process with this id
        { claimedNumbered.path().substr(folder.size() + 1), false, false },
        { claimedPlain.path().substr(folder.size() + 1), false, false },
        { "save.dat.tmp-" + living + "-1", false, false },
        { "save.dat.part-" + living, false, false },
        { "other.dat.part-" + dead, false, false },
        { "xsave.dat.part-" + dead, false, false },
        { "save.dat.part-" + dead + "-1", false, false },
        { "save.dat.tmp-" + dead, false, false },
        { "save.dat.tmp-" + dead + "-", false, false },
        { "save.dat.tmp-" + dead + "-1x", false, false },
        { "save.dat.tmp-" + dead + "-01", false, false },
        { "save.dat.part-" + dead + ".part-" + dead, false, false },
        { "save.dat.part-0" + dead, false, false },
        { "save.dat.part-+" + dead, false, false },
        { "save.dat.part- " + dead, false, false },
        { "save.dat.part-x", false, false },
        { "save.dat.part-0", false, false },
        { "save.dat.part-", false, false },
        { "save.dat.part-99999999999999999999", false, false },
        { "save.dat.part-2147483648", false, false },
    };
    std::vector<std::string> numberedAbandoned, plainAbandoned;
    for (const Case& c : cases) {
        writeHostFile(folder + "/" + c.name, "partial");
        if (c.numberedAbandoned)
            numberedAbandoned.push_back(folder + "/" + c.name);
        if (c.plainAbandoned)
            plainAbandoned.push_back(folder + "/" + c.name);
    }
    EXPECT_EQ(sorted(abandonedPartialFiles(target, numbered)), sorted(numberedAbandoned));
    EXPECT_EQ(sorted(abandonedPartialFiles(target, plain)), sorted(plainAbandoned));
    EXPECT_EQ(abandonedPartialFiles(folder + "/missing-folder/save.dat", plain), std::vector<std::string> {});

    // A target without a folder is looked for in the current one.
    const std::string current = makeTestFolder();
    writeHostFile(current + "/save.dat.part-" + dead, "partial");
    writeHostFile(current + "/save.dat.part-" + living, "partial");
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(current);
    EXPECT_EQ(abandonedPartialFiles("save.dat", plain), std::vector<std::string> { "save.dat.part-" + dead });
    std::filesystem::current_path(before);
}

TEST(PartialFiles, AnUnnumberedNameIsClaimedOnceAtATimeAndNumberedNamesNeverMeet)
{
    const std::string target = makeTestFolder() + "/copy.bin";
    {
        const PartialFile first(target, { ".part-", false });
        const PartialFile second(target, { ".part-", false });
        EXPECT_TRUE(first.claimed());
        EXPECT_FALSE(second.claimed());
        EXPECT_EQ(second.path(), first.path());
    }
    const PartialFile again(target, { ".part-", false });
    EXPECT_TRUE(again.claimed()) << "the claim ends with its holder";

    const PartialFile one(target, { ".tmp-", true });
    const PartialFile two(target, { ".tmp-", true });
    EXPECT_TRUE(one.claimed());
    EXPECT_TRUE(two.claimed());
    EXPECT_NE(one.path(), two.path());
}

}
