// The engine object: its archive order, the bound archive after the others, the pixel reads,
// the process-wide counters, the error texts and the single engine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "assets/Lump.h"
#include "assets/PanSignature.h"
#include "debugger/EngineDebugger.h"
#include "foundation/LastError.h"
#include "foundation/PeluPrefs.h"
#include "host/EngineServices.h"
#include "shell/Engine.h"
#include "shell/NativeFamilyTable.h"
#include "support/EngineStubs.h"
#include "support/PanFixture.h"

namespace {

// Returns the size of the lump the engine's lump controller finds for id, or 0 when it finds none,
// so a test can tell which archive supplied a lump by its size and can spot a missing lump by the
// 0.
uint32_t lumpSizeOf(CEngine& engine, uint32_t id)
{
    const CLump* lump = engine.lumpController.getLump(id);
    return lump ? lump->size : 0;
}

// While the engine named "t" lives, createInstance refuses a second engine, and getEngine still
// returns the first one, as its app name shows.
TEST(Engine, OnlyOneEngineExists)
{
    EngineForTest engine("t");
    EXPECT_FALSE(createInstance("u"));
    EXPECT_STREQ(getEngine()->appName.get(), "t");
}

// The texts cover the codes 0x10023 to 0x10028; the codes on either side, 0x10022 and 0x10029,
// give null rather than a text.
TEST(Engine, ErrorTexts)
{
    EXPECT_STREQ(engineErrorText(0x10023), "Gorvax system error");
    EXPECT_STREQ(engineErrorText(0x10024), "Unable to create vesko object");
    EXPECT_STREQ(engineErrorText(0x10025), "Inavlid command line passed");
    EXPECT_STREQ(engineErrorText(0x10026), "Unable to open sound device");
    EXPECT_STREQ(engineErrorText(0x10027), "Unable to resize video device");
    EXPECT_STREQ(engineErrorText(0x10028), "Gorvax generic error");
    EXPECT_EQ(engineErrorText(0x10022), nullptr);
    EXPECT_EQ(engineErrorText(0x10029), nullptr);
}

// Worked: lump 5 is 40 bytes in archive 0 and 30 in archive 3, and it reads as 30, so archive 3
// wins; lump 6 is 20 bytes in archive 1 and 10 in the bound archive, and it reads as 20, so the
// bound archive comes after the numbered ones; lump 7 exists only in the bound archive and still
// reads as 12.
TEST(Engine, ArchivesAreSearchedHighestNumberFirstAndTheBoundOneLast)
{
    const std::string folder = makeTestFolder();
    // Lump 5 is in archives 0 and 3; lump 6 in 1 and the bound archive; lump 7 only in the bound one.
    writeTestArchive(folder, "t-000000.pan", { { patternLump(5, 40) } });
    writeTestArchive(folder, "t-000003.pan", { { patternLump(5, 30) } });
    writeTestArchive(folder, "t-000001.pan", { { patternLump(6, 20) } });
    const std::string bound = writeTestArchive(folder, "t-bound.pan", { { patternLump(6, 10), patternLump(7, 12) } });
    // The file "t" is 64 bytes of 0x90 followed by the archive, and 64 is the offset passed to
    // openBoundPan; removing the standalone copy leaves lumps 6 (10 bytes) and 7 reachable only
    // through the bound part.
    writeBytes(folder + "/t", bindPanArchive(std::vector<uint8_t>(64, 0x90), readBytes(bound)));
    std::filesystem::remove(bound);

    // open() and openBoundPan run with the test folder as the current directory, where the
    // numbered archives were written; the previous directory is restored before the checks.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    EngineForTest engine("t");
    CEngine& e = *getEngine();
    e.open();
    ASSERT_TRUE(e.openBoundPan("t", 64));
    std::filesystem::current_path(previous);

    // Four archives: the three numbered ones plus the bound one.
    EXPECT_EQ(e.ownedArchives.size(), 4u);
    EXPECT_EQ(lumpSizeOf(e, 5), 30u);
    EXPECT_EQ(lumpSizeOf(e, 6), 20u);
    EXPECT_EQ(lumpSizeOf(e, 7), 12u);
    // A path with no file behind it makes openBoundPan return false.
    EXPECT_FALSE(e.openBoundPan((folder + "/missing").c_str(), 64));
}

TEST(Engine, TrustedArchiveKeysComeFromTheSettings)
{
    const std::string folder = makeTestFolder();
    const std::string trusted = writeTestArchive(folder, "t-000000.pan", { { patternLump(5, 40) } });
    writeTestArchive(folder, "t-000001.pan", { { patternLump(6, 20) } }, "other");
    const std::vector<uint8_t> archive = readBytes(trusted);
    PanPublicKey key;
    // decodePanKeyText takes the archive's own key text from byte 532 of the archive as written;
    // its fingerprint is the only one pinned below, so the archive written with "other" is left
    // out.
    ASSERT_TRUE(decodePanKeyText(reinterpret_cast<const char*>(archive.data()) + 532, key));

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    CPeluPrefs settings; // outlives the engine, which reads its chain until it is gone
    settings.open((folder + "/t.ini").c_str()); // a new file: an empty store
    EngineForTest engine("t");
    CEngine& e = *getEngine();
    // The pin and its provider are both in place before open(), the call whose result is then
    // checked: one owned archive, lump 5 found at 40 bytes and lump 6 not found.
    settings.setString("General", "TrustedPanKeys", panKeyFingerprint(key.modulus).c_str());
    e.config.addProvider(&settings);
    e.open();
    std::filesystem::current_path(previous);
    // Clears the trusted keys again, so tests that run later open archives without this pin.
    setPanTrustedKeys(nullptr);

    EXPECT_EQ(e.ownedArchives.size(), 1u);
    EXPECT_EQ(lumpSizeOf(e, 5), 40u);
    EXPECT_EQ(lumpSizeOf(e, 6), 0u);
}

// With no display installed, both reads give 0. Each case installs a display of that format and
// stores the value at pixel (2,1): one pitch down, two pixels across. Worked: 0xF800 stored in
// format 0x8001 reads as 0xF80000. For format 0x8002, getDisplayPixel gives 0 while
// getDisplayPixels leaves values[0] at its 9.
TEST(Engine, PixelReads)
{
    EngineForTest engine("t");
    CEngine& e = *getEngine();
    EXPECT_EQ(e.getDisplayPixel(0, 0), 0);
    EXPECT_EQ(e.getScreenPixel(0, 0), 0);

    struct Case {
        PixelFormat format;
        uint32_t stored;
        int32_t read;
    };
    const Case cases[] = {
        { 0x8000, 0x7FFF, 0xF8F8F8 },
        { 0x8001, 0xF800, 0xF80000 },
        { 0x8001, 0x07E0, 0x00FC00 },
        { 0x80000000, 0x123456, 0x123456 },
        { 0x80, 0xAB, 0xAB },
        { 0x8002, 0xFFFF, 0 },
    };
    for (const Case& c : cases) {
        RecordingDisplay& display = installDisplay<RecordingDisplay>(c.format);
        PixelBuffer& pixels = *display.buffer.pixelBuffer();
        // Only bytesPerPixel(format) bytes of the stored value are copied, so a narrow format
        // receives just the first bytes of the uint32_t.
        std::memcpy(pixels.pixels + pixels.pitch + 2 * bytesPerPixel(c.format), &c.stored, size_t(bytesPerPixel(c.format)));
        EXPECT_EQ(e.getDisplayPixel(2, 1), c.read) << std::hex << c.format;
        EXPECT_EQ(e.getDisplayPixel(8, 1), 0);
        EXPECT_EQ(e.getDisplayPixel(-1, 1), 0);
        int32_t values[3] = { 9, 9, 9 };
        // Point (0,4) must read 0; the third point fills values[2], which is not checked.
        const EnginePoint points[3] = { { 2, 1 }, { 0, 4 }, { 0, 0 } };
        e.getDisplayPixels(values, points, 3);
        EXPECT_EQ(values[0], c.format == 0x8002 ? 9 : c.read);
        EXPECT_EQ(values[1], 0);
        // No lock on the buffer is left held after the single reads and the batch read.
        EXPECT_EQ(display.buffer.locks, 0);
    }
}

// Two calls to nextUniqueId give consecutive ids; the display pixel format reads -1 here and the
// render path flag reads true.
TEST(Engine, ProcessWideValues)
{
    const uint32_t first = nextUniqueId();
    EXPECT_EQ(nextUniqueId(), first + 1);
    EXPECT_EQ(getDisplayPixelFormat(), -1);
    EXPECT_TRUE(getRenderPathFlag());
}

// With debug on, normal mode off and a sink attached, createVesko writes both asset warnings to
// the sink's console, and the first neighbour call is "attach"; after shutdown the last one is
// "release".
TEST(Engine, DeveloperModeWithADebuggerNamesTheAssetProblem)
{
    EngineForTest engine("t");
    CEngine& e = *getEngine();
    RecordingSink sink;
    e.debug = true;
    e.normalMode = false;
    e.debugSink = &sink;
    setLastErrorCode(0);
    e.createVesko(false);
    EXPECT_NE(sink.console.find("Warning: Unable to open local assets\n"), std::string::npos);
    EXPECT_NE(sink.console.find("Warning: Import path not set\n"), std::string::npos);
    EXPECT_EQ(neighbourCalls.front(), "attach");
    e.shutdown();
    EXPECT_EQ(neighbourCalls.back(), "release");
}

// activate(false) leaves the dirty target empty and calls no neighbour; activate(true) adds a
// single rect that reaches the layer's 64 by 48 size, again without any neighbour call.
TEST(Engine, ReactivationRepaintsTheWholeScreen)
{
    EngineForTest engine("t");
    CEngine& e = *getEngine();
    RecordingSink sink;
    e.debugSink = &sink;
    e.primaryLayer.setSize(64, 48);
    e.activate(false);
    EXPECT_TRUE(e.primaryLayer.target.empty());
    EXPECT_TRUE(neighbourCalls.empty());
    e.activate(true);
    ASSERT_EQ(e.primaryLayer.target.rects.count(), 1u);
    EXPECT_EQ(e.primaryLayer.target.rects.front().right, 64);
    EXPECT_EQ(e.primaryLayer.target.rects.front().bottom, 48);
    EXPECT_TRUE(neighbourCalls.empty());
    // The sink is a local that is destroyed before the engine, so the engine's pointer to it is
    // cleared first.
    e.debugSink = nullptr;
}

}

TEST(Engine, TheRegistryTakesTheEnginesTableOfNativeFamilies)
{
    // The registry accepts the engine's table; setting an empty table afterwards leaves the
    // registry empty for the tests that follow.
    EXPECT_TRUE(setNativeFamilies(engineNativeFamilies()));
    setNativeFamilies({});
}

// A page writer that writes nothing, given to registerPage where a writer is required.
void writeNothing(CDebugPageWriter*, int*)
{
}

// The "sprites" page is registered before any sink is attached and never reaches the user
// interface; "bitmaps", registered while the sink is attached, shows up between "attach" and
// "release".
TEST(Engine, TheDebuggerPassesThePagesOfTheFamiliesToItsUserInterface)
{
    neighbourCalls.clear();
    CEngineDebugger debugger;
    // The families reach the debugger through its CVeskoDebugger base, so the pages are registered
    // through that reference.
    CVeskoDebugger& asTheFamiliesSeeIt = debugger;
    asTheFamiliesSeeIt.registerPage("sprites", nullptr, 0, writeNothing);
    RecordingSink sink;
    debugger.attachSink(&sink);
    asTheFamiliesSeeIt.registerPage("bitmaps", nullptr, 0, writeNothing);
    debugger.attachSink(nullptr);
    EXPECT_EQ(neighbourCalls, (std::vector<std::string> { "attach", "registerPage bitmaps", "release" }));
    neighbourCalls.clear();
}
