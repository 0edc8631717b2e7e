// The Asset natives on an opened engine: the family's numbers and page, STR and DATA reads (a text
// lump without a zero byte read only to its end), script locks counted apart from the engine's,
// the preload natives against the controller's own statistics, loose assets and definitions added
// at run time, preferences from files and assets, the cache settings, the "assets" page, the
// failure reports, a title calling the natives through the VM, and a DATA lump read alike from a
// title's loose files and from its archive packed by pantool.
#include "natives/AssetNatives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/FixedHeap.h"
#include "assets/Lump.h"
#include "assets/LumpController.h"
#include "engine/NativeArgs.h"
#include "foundation/FileSystem.h"
#include "foundation/Memory.h"
#include "shell/Engine.h"
#include "support/ClassFiles.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/PanFixture.h"
#include "support/VmArrays.h"
#include "vm/VeskoArray.h"

namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<CVeskoValue>;

class AssetNatives : public testing::Test {
protected:
    std::string path(const std::string& name) const { return folder + "/" + name; }
    CLumpController& lumps() { return world.engine().lumpController; }
    // A loose-file asset holding bytes.
    void addFileAsset(uint32_t id, uint32_t kind, const std::string& bytes)
    {
        const std::string file = path("asset" + std::to_string(id));
        writeHostFile(file, bytes);
        world.addAsset(id, kind, file);
    }

    std::string folder = makeTestFolder();
    NativesWorld world { "assets" };
};

TEST_F(AssetNatives, RegistersItsEighteenNumbersAndThePage)
{
    std::vector<int> expected;
    for (int n = 160001; n <= 160018; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(16), expected);
    const std::pair<int, const char*> names[] = { { 160001, "Asset:load" }, { 160002, "Asset:exists" },
        { 160003, "Asset:loadDefinitions" }, { 160004, "Asset:isNormalMode" }, { 160005, "Asset:preload" },
        { 160006, "Asset:preloadPercent" }, { 160007, "Asset:save" }, { 160008, "Asset:setCache" },
        { 160009, "Asset:unload" }, { 160010, "Asset:getData" }, { 160011, "Asset:lock" }, { 160012, "Asset:getType" },
        { 160013, "Asset:cancelPreload" }, { 160014, "Asset:getPreference" }, { 160015, "Asset:notifySources3" },
        { 160016, "Asset:notifySources1" }, { 160017, "Asset:querySources" }, { 160018, "Asset:notifySources2" } };
    for (const auto& [number, name] : names)
        EXPECT_STREQ(nativeName(number), name) << number;
    EXPECT_NE(world.reports.page("vesko://assets(-1)").find("Show Cached Assets"), std::string::npos);
}

TEST_F(AssetNatives, GetDataReadsStringsAndDataWordsWithinTheLump)
{
    addFileAsset(100, 8, std::string("hello\0rest", 10));
    addFileAsset(101, 8, "no zero byte"); // ends where the lump ends
    addFileAsset(102, 10, std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00", 10));
    Values text = callNative(160010, { intArg(1), intArg(100) });
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].type, uint32_t(VESKO_STRING));
    EXPECT_EQ(charsOf(vmArrayPtr(text[0].payload)), std::string("hello\0", 6));
    EXPECT_EQ(charsOf(vmArrayPtr(callNative(160010, { intArg(1), intArg(101) })[0].payload)), std::string("no zero byte\0", 13));
    Values words = callNative(160010, { intArg(2), intArg(102) });
    EXPECT_EQ(words[0].type, uint32_t(VESKO_ARRAY_BIT | VESKO_INT32));
    EXPECT_EQ(elementsOf(vmArrayPtr(words[0].payload)), (std::vector<uint32_t> { 1, 2 }));
    EXPECT_EQ(world.reports.errors(), Texts {});

    struct Failure {
        int32_t mode, id;
        uint32_t pushedType;
        const char* report; // null: none
    } failures[] = {
        { 1, 999, VESKO_STRING, nullptr },
        { 2, 999, VESKO_ARRAY_BIT | VESKO_INT32, nullptr },
        { 1, 102, VESKO_STRING, "Asset 102 is not a string" },
        { 2, 100, VESKO_ARRAY_BIT | VESKO_INT32, "Asset 100 is not data" },
        { 3, 100, VESKO_STRING, "Illegal mode for Asset:getData()" },
    };
    for (const Failure& f : failures) {
        world.reports.clear();
        EXPECT_EQ(callNative(160010, { intArg(f.mode), intArg(f.id) }), (Values { { f.pushedType, 0 } })) << f.mode << " " << f.id;
        EXPECT_EQ(world.reports.errors(), f.report ? Texts { f.report } : Texts {}) << f.mode << " " << f.id;
    }
}

// A script unlocks only what it locked: the engine's own lock keeps the lump (and the pixels it
// draws) cached whatever the script does.
TEST_F(AssetNatives, ScriptLocksCannotFreeWhatTheEngineHolds)
{
    addFileAsset(200, 1, std::string(64, 'p'));
    CLump* lump = lumps().getLump(200);
    ASSERT_NE(lump, nullptr);
    ++lump->lockCount; // the engine draws it
    for (int i = 0; i < 3; ++i)
        callNative(160011, { intArg(200), intArg(0) });
    EXPECT_EQ(lump->lockCount, 1);
    callNative(160009, { intArg(200) });
    ASSERT_EQ(lumps().cache.count(200), 1u);
    callNative(160011, { intArg(200), intArg(1) });
    callNative(160011, { intArg(200), intArg(1) });
    EXPECT_EQ(lump->lockCount, 3);
    for (int i = 0; i < 5; ++i)
        callNative(160011, { intArg(200), intArg(0) });
    EXPECT_EQ(lump->lockCount, 1);
    callNative(160008, { intArg(1), intArg(-1) });
    EXPECT_EQ(lumps().cache.count(200), 1u);

    --lump->lockCount; // the engine lets it go
    callNative(160011, { intArg(200), intArg(0) });
    EXPECT_EQ(lump->lockCount, 0);
    callNative(160009, { intArg(200) });
    EXPECT_EQ(lumps().cache.count(200), 0u);
    // A missing asset: nothing.
    EXPECT_EQ(callNative(160011, { intArg(999), intArg(1) }), Values {});
    EXPECT_EQ(world.reports.errors(), Texts {});
}

TEST_F(AssetNatives, PreloadNativesAgreeWithTheControllersStatistics)
{
    addFileAsset(300, 10, std::string(5000, 'a'));
    addFileAsset(301, 10, std::string(7000, 'b'));
    addFileAsset(302, 10, std::string(100, 'c'));
    for (int32_t id : { 300, 301, 302, 301 })
        callNative(160005, { intArg(id) });
    ASSERT_EQ(lumps().preloadCount, 4);
    EXPECT_EQ(std::vector<uint32_t>(lumps().preloadStack, lumps().preloadStack + 4), (std::vector<uint32_t> { 300, 301, 302, 301 }));
    for (int32_t id : { 300, 301, 302 })
        EXPECT_EQ(callForInt(160006, { intArg(id) }), lumps().preloadPercent(uint32_t(id))) << id;
    EXPECT_EQ(callForInt(160006, { intArg(300) }), 0);
    callNative(160013, { intArg(301) }); // clears its entries
    EXPECT_EQ(std::vector<uint32_t>(lumps().preloadStack, lumps().preloadStack + 4), (std::vector<uint32_t> { 300, 0, 302, 0 }));
    // The last one queued is read first: its stream starts, the first waits.
    lumps().preloadStep(CLumpController::kFinishBudget);
    EXPECT_EQ(callForInt(160006, { intArg(302) }), 1);
    EXPECT_EQ(callForInt(160006, { intArg(300) }), 0);
    while (lumps().preloadCount > 0 || lumps().streamLump)
        lumps().preloadStep(CLumpController::kFinishBudget);
    for (int32_t id : { 300, 302 })
        EXPECT_EQ(callForInt(160006, { intArg(id) }), 100) << id;
    EXPECT_EQ(callForInt(160006, { intArg(301) }), 0);
    for (int i = 0; i < 120; ++i) // a full stack ignores the rest
        callNative(160005, { intArg(301) });
    EXPECT_EQ(lumps().preloadCount, CLumpController::kPreloadStackSize);
    callNative(160013, { intArg(0) });
    EXPECT_EQ(lumps().preloadCount, 0);
    EXPECT_EQ(world.reports.errors(), Texts {});
}

TEST_F(AssetNatives, LooseAssetsDefinitionsTypesAndTheCache)
{
    writeHostFile(path("late.txt"), std::string("late text\0", 10));
    EXPECT_EQ(callForInt(160002, { intArg(400) }), 0);
    callNative(160001, { intArg(400), intArg(8), textArg(path("late.txt").c_str()) });
    EXPECT_EQ(callForInt(160002, { intArg(400) }), 1);
    EXPECT_EQ(lumps().cache.count(400), 0u) << "exists loads nothing";
    EXPECT_EQ(textOf(callNative(160010, { intArg(1), intArg(400) })[0]), "late text");
    EXPECT_EQ(callForInt(160012, { intArg(400) }), 8);
    const size_t cached = lumps().cache.size();
    EXPECT_EQ(callForInt(160012, { intArg(401) }), 0);
    EXPECT_EQ(lumps().cache.size(), cached) << "a missing asset loads nothing";

    // Loading now: present, or a warning for a missing one.
    lumps().unloadLump(400);
    callNative(160001, { intArg(400), intArg(0), textArg(nullptr) });
    EXPECT_EQ(lumps().cache.count(400), 1u);
    callNative(160001, { intArg(401), intArg(0), textArg(nullptr) });
    EXPECT_EQ(world.reports.warnings(), Texts { "Asset 401 does not exist" });

    // Definitions only in development mode, with the engine's table of lump types.
    writeHostFile(path("ids.def"), "//<TYPES>\n#define STR 8\n#define DATA 0xA\n//</TYPES>\n");
    writeHostFile(path("assets.def"), "#define LATE ASSET(400) // STR " + path("late.txt") + "\n");
    ASSERT_TRUE(world.engine().fileSource.load(path("assets.def").c_str(), path("ids.def").c_str()));
    // Paths in definitions are relative to the current folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    writeHostFile(path("more.def"), "#define LATE2 ASSET(402) // DATA late.txt\n");
    EXPECT_EQ(callForInt(160004, {}), 1);
    EXPECT_EQ(callForInt(160003, { textArg(path("more.def").c_str()) }), 0);
    EXPECT_EQ(callForInt(160002, { intArg(402) }), 0);
    world.engine().normalMode = false;
    EXPECT_EQ(callForInt(160004, {}), 0);
    EXPECT_EQ(callForInt(160003, { textArg(path("missing.def").c_str()) }), 0);
    EXPECT_EQ(callForInt(160003, { textArg(path("more.def").c_str()) }), 1);
    EXPECT_EQ(callForInt(160002, { intArg(402) }), 1);
    ASSERT_EQ(chdir(previous), 0);

    callNative(160008, { intArg(2), intArg(500000) });
    EXPECT_EQ(world.engine().heapSize, 500000);
    callNative(160008, { intArg(7), intArg(1) });
    EXPECT_EQ(world.engine().heapSize, 500000);
    callNative(160008, { intArg(1), intArg(-1) });
    EXPECT_EQ(lumps().cache.count(400), 0u);
    // A kind with the null string registers the id with nothing to read.
    callNative(160001, { intArg(400), intArg(8), textArg(nullptr) });
    EXPECT_EQ(callForInt(160002, { intArg(400) }), 0);
    EXPECT_EQ(callNative(160010, { intArg(1), intArg(400) }), (Values { { VESKO_STRING, 0 } }));

    world.reports.clear();
    EXPECT_EQ(callNative(160007, { textArg("x"), intArg(1) }), Values {});
    EXPECT_EQ(world.reports.warnings(), Texts { "Asset:save() not implemented" });
    EXPECT_EQ(callForInt(160017, { intArg(5) }), 0);
    for (int number : { 160015, 160016, 160018 })
        EXPECT_EQ(callNative(number, { intArg(5) }), Values {});
    EXPECT_EQ(world.reports.errors(), Texts {});
}

// Asset:loadDefinitions in development mode: 0 adding nothing without type names or for a file over
// 64 MiB; 0 at the first lump written wrong, with the lumps before it added.
TEST_F(AssetNatives, DefinitionsAddWhatTheyReadBeforeAFault)
{
    world.engine().normalMode = false;
    // Paths in definitions are relative to the current folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    writeHostFile(path("late.txt"), std::string("late\0", 5));
    const std::string good = "#define GOOD ASSET(410) // STR late.txt\n";
    writeHostFile(path("good.def"), good);
    EXPECT_EQ(callForInt(160003, { textArg(path("good.def").c_str()) }), 0) << "no type names yet";
    EXPECT_EQ(callForInt(160002, { intArg(410) }), 0);

    writeHostFile(path("ids.def"), "//<TYPES>\n#define STR 8\n//</TYPES>\n");
    ASSERT_TRUE(world.engine().fileSource.types.load(path("ids.def").c_str()));
    writeHostFile(
        path("faulty.def"), good + "#define ZERO ASSET(0) // STR late.txt\n#define AFTER ASSET(412) // STR late.txt\n");
    EXPECT_EQ(callForInt(160003, { textArg(path("faulty.def").c_str()) }), 0);
    EXPECT_EQ(callForInt(160002, { intArg(410) }), 1) << "added before the fault";
    EXPECT_EQ(callForInt(160002, { intArg(412) }), 0);

    // One byte over 64 MiB (a sparse file: the size alone refuses it).
    const std::string large = "#define LARGE ASSET(413) // STR late.txt\n";
    writeHostFile(path("large.def"), large);
    std::filesystem::resize_file(path("large.def"), (uintmax_t(64) << 20) + 1);
    EXPECT_EQ(callForInt(160003, { textArg(path("large.def").c_str()) }), 0);
    EXPECT_EQ(callForInt(160002, { intArg(413) }), 0);
    std::filesystem::resize_file(path("large.def"), large.size());
    EXPECT_EQ(callForInt(160003, { textArg(path("large.def").c_str()) }), 1);
    EXPECT_EQ(callForInt(160002, { intArg(413) }), 1);
    EXPECT_EQ(world.reports.errors(), Texts {});
    ASSERT_EQ(chdir(previous), 0);
}

// Each frame trims the cache to the size mode 2 of Asset:setCache sets, unless a fixed heap holds
// the assets (the heap frees what an allocation lacks).
TEST_F(AssetNatives, FramesTrimTheCacheToItsSizeUnlessAFixedHeapHoldsIt)
{
    addFileAsset(620, 10, std::string(1000, 'x'));
    callNative(160008, { intArg(2), intArg(500) });
    for (const bool fixedHeap : { false, true }) {
        SCOPED_TRACE(fixedHeap);
        if (fixedHeap)
            lumps().fixedHeap = CFixedHeap::create(64, 1 << 16);
        ASSERT_NE(lumps().getLump(620), nullptr);
        world.engine().tick();
        EXPECT_EQ(callForInt(160006, { intArg(620) }), fixedHeap ? 100 : 0);
    }
}

// Loose files past INT32 in size (sparse: nothing is written or read). One of 4 GiB or more is no
// asset, whatever the low 32 bits of its size say (they made it the asset of its first 12 bytes);
// one between 2 and 4 GiB exists but cannot be loaded (the log says so), so it reads as missing.
TEST_F(AssetNatives, LooseFilesPastTwoGibibytes)
{
    struct Case {
        uintmax_t size;
        int32_t exists;
        Texts fatals;
    } cases[] = {
        { (uintmax_t(4) << 30) + 12, 0, {} },
        { uintmax_t(3) << 30, 1,
            Texts(2, "Out of memory allocating " + std::to_string(uintmax_t(3) << 30) + " bytes") },
    };
    int32_t id = 630;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string file = path("large" + std::to_string(id));
        writeHostFile(file, std::string(12, '\x01'));
        std::filesystem::resize_file(file, c.size);
        world.reports.clear();
        callNative(160001, { intArg(id), intArg(10), textArg(file.c_str()) });
        EXPECT_EQ(callForInt(160002, { intArg(id) }), c.exists);
        EXPECT_EQ(callNative(160010, { intArg(2), intArg(id) }), (Values { { VESKO_ARRAY_BIT | VESKO_INT32, 0 } }));
        EXPECT_EQ(callForInt(160012, { intArg(id) }), 0);
        EXPECT_EQ(world.reports.fatals(), c.fatals);
        EXPECT_EQ(world.reports.errors(), Texts {});
        ++id;
    }
}

TEST_F(AssetNatives, PreferencesComeFromGameFilesOrAssets)
{
    addPathAlias("game", (folder + "\\").c_str());
    writeHostFile(path("settings.ini"), "[General]\r\nName=from file\r\n");
    addFileAsset(500, 8, std::string("[General]\r\nName=from asset\r\n\0", 30));
    // Files whose paths, "$game\\" expanded, have 259 and 260 characters: the longer names no file.
    const std::string longest(258 - folder.size(), 'n'), tooLong(259 - folder.size(), 'n');
    for (const std::string& name : { longest, tooLong })
        writeHostFile(path(name), "[General]\r\nName=from file\r\n");
    struct Case {
        CVeskoValue source;
        const char* name;
        const char* expected;
    } cases[] = {
        { textArg("settings.ini"), "Name", "from file" },
        { textArg("settings.ini"), "Missing", "fallback" },
        { intArg(500), "Name", "from asset" },
        { textArg("asset500"), "Name", "from asset" }, // not a file in the game folder: an asset's name
        { intArg(999), "Name", "fallback" },
        { textArg("nothing.ini"), "Name", "fallback" },
        { textArg(longest.c_str()), "Name", "from file" },
        { textArg(tooLong.c_str()), "Name", "fallback" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(callNative(160014, { c.source, textArg("General"), textArg(c.name), textArg("fallback") })[0]), c.expected)
            << c.name;
    EXPECT_EQ(world.reports.errors(), Texts {});
}

TEST_F(AssetNatives, TheAssetsPageListsTheCacheOrOneAsset)
{
    EXPECT_EQ(world.reports.page("vesko://assets(2,600)").find("<a href='vesko://assets(2,600)'>"), std::string::npos)
        << "no row while the cache is empty";
    addFileAsset(601, 10, std::string(12, 'x'));
    addFileAsset(600, 8, std::string("a\0", 2));
    lumps().getLump(601);
    lumps().getLump(600);
    const std::string page = world.reports.page("vesko://assets(0)");
    EXPECT_NE(page.find("Asset Cache"), std::string::npos);
    EXPECT_NE(page.find("Total Size: 14 Total Items: 2"), std::string::npos) << page;
    const size_t first = page.find("<a href='vesko://assets(2,600)'>600</a>");
    const size_t second = page.find("<a href='vesko://assets(2,601)'>601</a>");
    ASSERT_NE(first, std::string::npos) << page;
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second) << "ascending ids";
    const std::string one = world.reports.page("vesko://assets(2,601)");
    EXPECT_EQ(one.find("assets(2,600)'>"), std::string::npos);
    EXPECT_NE(one.find("assets(2,601)'>"), std::string::npos);
    EXPECT_NE(world.reports.page("vesko://assets(3)").find("Fixed asset heap not running."), std::string::npos);
    EXPECT_EQ(world.reports.page("vesko://assets(-1)").find("Show Asset Fixed Heap"), std::string::npos);
    const std::string purged = world.reports.page("vesko://assets(1)");
    EXPECT_NE(purged.find("Items Just Removed"), std::string::npos);
    EXPECT_EQ(lumps().cache.size(), 0u);
}

// With a fixed heap, the page walks its blocks: the block's state and size, then the lump that
// owns it (with its own kind), or six empty cells for a free block.
TEST_F(AssetNatives, TheAssetsPageWalksTheFixedHeap)
{
    lumps().fixedHeap = CFixedHeap::create(64, 1 << 16);
    ASSERT_NE(lumps().fixedHeap, nullptr);
    addFileAsset(610, 10, std::string(100, 'x'));
    ASSERT_NE(lumps().getLump(610), nullptr);
    EXPECT_NE(world.reports.page("vesko://assets(-1)").find("<a href='vesko://assets(3)'>Show Asset Fixed Heap</a>"),
        std::string::npos);
    const std::string page = world.reports.page("vesko://assets(3)");
    EXPECT_NE(page.find("Asset Fixed Heap"), std::string::npos);
    EXPECT_NE(page.find("vesko://assets(4)"), std::string::npos);
    const size_t row = page.find("<a href='vesko://assets(2,610)'>610</a>");
    ASSERT_NE(row, std::string::npos) << page;
    EXPECT_NE(page.find("DATA", row), std::string::npos);
    EXPECT_NE(page.find("Free"), std::string::npos);
}

// Asset:preload reads ahead only what a source can stream: a loose file (developer mode's, or one
// Asset:load names) is read in the spare time of the frames, a lump of an archive never is, so
// that the queued id is dropped and Asset:preloadPercent stays 0 until something loads the lump.
TEST(AssetNativesTitle, PreloadReadsAheadLooseFilesButNeverAnArchivesLumps)
{
    NativesWorld world("preloadtitle");
    const std::string folder = makeTestFolder();
    const std::string archive = writeTestArchive(folder, "preloadtitle-000000.pan", { { patternLump(800, 5000) } });
    ASSERT_TRUE(world.engine().openBoundPan(archive.c_str(), 0)); // an archive at the file's start
    writeHostFile(folder + "/loose.dat", std::string(7000, 'l'));
    CLumpController& lumps = world.engine().lumpController;
    MethodRunner runner;
    const std::string percents
        = "push_int32 800|syscall 160006|syscall 990001|push_int32 801|syscall 160006|syscall 990001";
    const std::string registerLoose
        = "push_int32 801|push_int32 10|push_string \"" + folder + "/loose.dat\"|syscall 160001|";
    MethodOutcome queued
        = runner.run("", "", registerLoose + "push_int32 800|syscall 160005|push_int32 801|syscall 160005|" + percents);
    EXPECT_EQ(queued.errors, Texts {});
    EXPECT_EQ(queued.values, (Values { intArg(0), intArg(0) }));
    // The frames' spare time, as the frame tick hands it to the controller.
    while (lumps.preloadCount > 0 || lumps.streamLump)
        lumps.preloadStep(CLumpController::kFinishBudget);
    EXPECT_EQ(runner.run("", "", percents).values, (Values { intArg(0), intArg(100) }));
    EXPECT_EQ(lumps.cache.count(800), 0u) << "the archive's lump was not read ahead";
    // Loaded now, the archive's lump counts as complete.
    EXPECT_EQ(runner.run("", "", "push_int32 800|syscall 160012|pop|" + percents).values,
        (Values { intArg(100), intArg(100) }));
    EXPECT_EQ(world.reports.errors(), Texts {});
}

TEST(AssetNativesTitle, ATitleReadsAnAssetThroughTheVm)
{
    NativesWorld world("assettitle");
    const std::string file = makeTestFolder() + "/word.txt";
    writeHostFile(file, std::string("words\0", 6));
    world.addAsset(700, 8, file);
    MethodRunner runner;
    world.reports.clear();
    MethodOutcome outcome = runner.run("", "",
        "push_int32 700|syscall 160002|syscall 990001|"
        "push_int32 1|push_int32 700|syscall 160010|syscall 990001|"
        "push_int32 700|syscall 160012|syscall 990001");
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 3u);
    EXPECT_EQ(outcome.values[0], intArg(1));
    EXPECT_EQ(textOf(outcome.values[1]), "words");
    EXPECT_EQ(outcome.values[2], intArg(8));
}

// The title "t" prints the type of asset 501 and the words Asset:getData(2) reads from it.
const char* const kDataReader = R"(
.class t
.method boot(C[[)V script static
.locals CHAR[][] INT32[]
.args 1
  push_string "t: type "
  push_int32 501
  syscall 160012
  itos
  add_str
  debugprint
  push_int8 2
  push_int32 501
  syscall 160010
  pop_local 2
  push_string "t: words "
  push_local 2
  col_size
  itos
  add_str
  push_string ":"
  add_str
  push_string " "
  push_int8 1
  push_local[] 2
  itos
  add_str
  add_str
  push_string " "
  push_int8 2
  push_local[] 2
  itos
  add_str
  add_str
  push_string " "
  push_int8 3
  push_local[] 2
  itos
  add_str
  add_str
  debugprint
  push_int8 0
  quit
  end
)";

// A title's DATA lump reads the same when the title is packed as in developer mode: kind 10 and
// its words. Packed, the archive once stored the kind as 0, so the lump read as kind 0 and
// Asset:getData stopped the title with "Asset 501 is not data".
TEST(AssetNativesTitle, ADataLumpReadsTheSamePackedAsFromLooseFiles)
{
    const std::string folder = makeTitleFolder("t", {});
    writeText(folder + "/t.ini", "[Video]\r\nDevice=GDI\r\n");
    writeBytes(folder + "/t.sob", assembleOrFail(kDataReader));
    writeBytes(folder + "/words.bin", { 7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12 });
    writeText(folder + "/ids.def", "//<TYPES>\n#define SOB 3\n#define DATA 10\n//</TYPES>\n");
    writeText(folder + "/assets.def",
        "#define T_SETTINGS ASSET(1) // DATA t.ini\n#define T_CLASSES ASSET(100) // SOB t.sob\n"
        "#define T_WORDS ASSET(501) // DATA words.bin\n");
    const std::string read = "t: type 10\nt: words 3: 7 -2 305419896\n";

    const EngineRun loose = runTitle(folder, "t", { "-a", "t" });
    EXPECT_EQ(loose.exitStatus, 0) << loose.errorOutput;
    EXPECT_NE(loose.errorOutput.find(read), std::string::npos) << loose.errorOutput;

    ASSERT_EQ(runShellStatus("cd '" + folder + "' && '" + std::string(GORVAX_BINARY_DIR)
                  + "/tools/pantool/pantool' build assets.def ids.def '" + testKeyPath() + "' t-000000.pan >/dev/null"),
        0);
    const EngineRun packed = runTitle(folder, "t", {});
    EXPECT_EQ(packed.exitStatus, 0) << packed.errorOutput;
    EXPECT_NE(packed.errorOutput.find("Using assets in pan file mode"), std::string::npos) << packed.errorOutput;
    EXPECT_NE(packed.errorOutput.find(read), std::string::npos) << packed.errorOutput;
}

}
