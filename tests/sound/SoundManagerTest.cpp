// The sound manager and its sounds as the engine uses them: the 0..100 scales, the CPU budget,
// opening lumps of every kind (with the lump's lock count and the sound's id), sounds without a
// sample, and the manager without an output.
#include <gtest/gtest.h>

#include "assets/AssetErrors.h"
#include "assets/LumpKind.h"
#include "foundation/IdRanges.h"
#include "foundation/LastError.h"
#include "sound/MilesSound.h"
#include "sound/MilesSoundManager.h"
#include "support/SoundKit.h"
#include "wavtools/WavBuilder.h"

namespace {

// Builds a mono 16-bit WAV of 2205 samples at 22050 Hz, a tenth of a second, for tests that only
// need a sound that opens.
std::string shortWav()
{
    return wavbuilder::pcmWav(1, 22050, 16, wavbuilder::sine16(300, 22050, 2205, 1, 0.3));
}

TEST(SoundManager, ScalesReadBackAsTheLibraryStoresThem)
{
    struct Case {
        int32_t given;
        int32_t stored;
        int32_t readBack;
    };
    // Each case gives a 0..100 value, what toLibraryScale stores for it and what the getters
    // return. A round trip mostly reads back one less than given (100 stores 126 and reads 99),
    // and values outside 0..100 are not clamped by the conversion (101 stores 128, -10 stores
    // -12).
    const Case cases[] = { { 100, 126, 99 }, { 50, 63, 49 }, { 10, 12, 9 }, { 101, 128, 100 }, { 64, 81, 63 },
        { 0, 0, 0 }, { -10, -12, -9 } };
    SoundKit kit;
    auto sound = kit.open(shortWav(), LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(toLibraryScale(c.given), c.stored);
        // Sound volume, sound pan and master volume all go through the same conversion, so one
        // readBack column serves all three setters.
        sound->setVolume(c.given);
        EXPECT_EQ(sound->getVolume(), c.readBack);
        sound->setPan(c.given);
        EXPECT_EQ(sound->getPan(), c.readBack);
        kit.manager.setMasterVolume(c.given);
        EXPECT_EQ(kit.manager.getMasterVolume(), c.readBack);
    }
    // 127, one above what 100 stores, is the library value that reads back as exactly 100.
    EXPECT_EQ(fromLibraryScale(127), 100);
}

TEST(SoundManager, CpuBudgetIsClampedAndResetByShutdown)
{
    PMilesSoundManager manager;
    // A new manager starts at a budget of 50; the setter clamps into 0..100 (-5 keeps 0, 250 keeps
    // 100) and shutdown puts 50 back.
    EXPECT_EQ(manager.getCpuBudget(), 50);
    for (const auto& [given, stored] : { std::pair { -5, 0 }, { 250, 100 }, { 37, 37 }, { 0, 0 }, { 100, 100 } }) {
        manager.setCpuBudget(given);
        EXPECT_EQ(manager.getCpuBudget(), stored);
    }
    manager.shutdown();
    EXPECT_EQ(manager.getCpuBudget(), 50);
}

TEST(SoundManager, OpeningLumpsOfEveryKind)
{
    SoundKit kit;
    std::unique_ptr<PSound> sound(kit.manager.createSound());
    CLump* wav = kit.lump(shortWav(), LUMP_WAV);
    ASSERT_TRUE(sound->open(wav));
    EXPECT_EQ(sound->lump(), wav);
    // A successful open locks the lump once and keeps it, and every later open or failure must
    // give that lock back.
    EXPECT_EQ(wav->lockCount, 1);
    sound->play(0);
    EXPECT_EQ(kit.manager.activeSoundCount(), 1);

    // A picture: refused with the lump-type code; the sound that played keeps nothing.
    setLastErrorCode(0);
    CLump* image = kit.lump("GAMI", LUMP_IMAGE);
    // The failed open first lets go of the WAV it held, so that lump's lock drops to 0, its voice
    // leaves the active count and the sound reads done; the picture is never locked at all.
    EXPECT_FALSE(sound->open(image));
    EXPECT_EQ(getLastErrorCode(), MEDIAERR_LUMP_TYPE);
    EXPECT_EQ(sound->lump(), nullptr);
    EXPECT_EQ(wav->lockCount, 0);
    EXPECT_EQ(image->lockCount, 0);
    EXPECT_EQ(kit.manager.activeSoundCount(), 0);
    EXPECT_EQ(sound->status(), SOUND_DONE);

    // Damaged data of a sound kind: refused with the library's text, the last-error code untouched.
    ASSERT_TRUE(sound->open(wav));
    setLastErrorCode(0);
    // A 12-byte RIFF header that declares a WAVE form and holds no chunks, so the refusal comes
    // from parsing the data, not from the lump kind.
    CLump* broken = kit.lump(std::string("RIFF\x04\0\0\0WAVE", 12), LUMP_WAV);
    EXPECT_FALSE(sound->open(broken));
    EXPECT_EQ(getLastErrorCode(), 0);
    EXPECT_STREQ(sound->lastError(), "WAV file has no format chunk");
    EXPECT_EQ(wav->lockCount, 0) << "the first lump is let go before the second is tried";
    EXPECT_EQ(broken->lockCount, 0);
    // An MP3-kind lump whose bytes are plain text fails the same way, with its own message.
    EXPECT_FALSE(sound->open(kit.lump("not an mp3 at all", LUMP_MP3)));
    EXPECT_STREQ(sound->lastError(), "Not an MP3 file");

    // Without a lump-kind mapping nothing is a sound.
    installLumpKindHook(nullptr);
    setLastErrorCode(0);
    EXPECT_FALSE(sound->open(wav));
    EXPECT_EQ(getLastErrorCode(), MEDIAERR_LUMP_TYPE);
    installLumpKindHook(lumpKindHook);
}

TEST(SoundManager, SoundsWithoutASampleAcceptEveryCall)
{
    SoundKit kit;
    std::unique_ptr<PSound> sound(kit.manager.createSound());
    // Every control and setter on a sound that never opened does nothing; the getters below show
    // nothing was stored.
    sound->play(2);
    sound->pause();
    sound->resume();
    sound->stop();
    sound->setRate(0);
    sound->setVolume(50);
    sound->setPan(50);
    sound->setPosition(100);
    sound->setMsPosition(100);
    EXPECT_EQ(sound->status(), SOUND_DONE);
    EXPECT_EQ(sound->getRate(), 0);
    EXPECT_EQ(sound->getVolume(), 0);
    EXPECT_EQ(sound->getPosition(), 0);
    EXPECT_EQ(sound->msPosition(), 0);
    EXPECT_EQ(sound->msLength(), 0);
    EXPECT_EQ(sound->loopCount(), 0);
    EXPECT_EQ(sound->lump(), nullptr);
    // -7 detects a write: with no sample, markers returns null and must leave the count untouched.
    int32_t count = -7;
    EXPECT_EQ(sound->markers(count), nullptr);
    EXPECT_EQ(count, -7);
    // User data is the one value kept without a sample.
    sound->setUserData(0xDEADBEEF);
    EXPECT_EQ(sound->getUserData(), 0xDEADBEEFu);
}

TEST(SoundManager, RatesAreHeldToWhatTheMixerCanStep)
{
    SoundKit kit;
    auto sound = kit.open(shortWav(), LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getRate(), 22050);
    // A rate of 0 or below becomes 100 and anything above 400000 becomes 400000; each kept rate is
    // then played and mixed for 4096 frames, and the length must still read non-negative.
    for (const auto& [given, kept] : { std::pair { 0, 100 }, { -5, 100 }, { 2000000000, 400000 }, { 11025, 11025 } }) {
        sound->setRate(given);
        EXPECT_EQ(sound->getRate(), kept);
        sound->play(1);
        kit.render(4096);
        EXPECT_GE(sound->msLength(), 0);
    }
}

TEST(SoundManager, LibraryStatusCodes)
{
    // Library codes 1, 2, 4 and 8 map to statuses 0 to 3; 0, a combination such as 3, an unknown
    // bit such as 16 and -1 all fall to 4.
    for (const auto& [code, status] :
        { std::pair { 1, 0 }, { 2, 1 }, { 4, 2 }, { 8, 3 }, { 0, 4 }, { 3, 4 }, { 16, 4 }, { -1, 4 } })
        EXPECT_EQ(soundStatusFromLibrary(code), status) << code;
}

TEST(SoundManager, SoundsTakeAndReturnIds)
{
    SoundKit kit;
    PSound* first = kit.manager.createSound();
    const int32_t id = first->id();
    // Sound ids are drawn from 30000001..39999999, inside the range that registerIdRange(4,
    // 30000000, 39999999) sets up.
    EXPECT_GE(id, 30000001);
    EXPECT_LE(id, 39999999);
    PSound* second = kit.manager.createSound();
    EXPECT_NE(second->id(), id);
    kit.manager.destroySound(first);
    // Destroying a null sound is accepted and changes nothing.
    kit.manager.destroySound(nullptr);
    PSound* third = kit.manager.createSound();
    EXPECT_NE(third->id(), second->id());
    // A new sound starts with its flags word at 0.
    EXPECT_EQ(third->flags(), 0u);
    kit.manager.destroySound(second);
    kit.manager.destroySound(third);
}

TEST(SoundManager, WithoutAnOutput)
{
    PMilesSoundManager manager;
    manager.setMasterVolume(80);
    // Without startup there is no output: the master volume ignores its setter and reads 0, the
    // counters read 0, and releasing and reacquiring the absent device are accepted.
    EXPECT_EQ(manager.getMasterVolume(), 0);
    EXPECT_EQ(manager.activeSoundCount(), 0);
    EXPECT_EQ(manager.cpuPercent(), 0);
    manager.releaseDevice();
    manager.reacquireDevice();
    // This test builds its manager and lump by hand instead of through SoundKit, so it registers
    // the id range and the lump-kind hook itself before creating a sound.
    registerIdRange(4, 30000000, 39999999);
    installLumpKindHook(lumpKindHook);
    std::unique_ptr<PSound> sound(manager.createSound());
    CLump lump;
    const std::string bytes = shortWav();
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // The lump points into data, which must outlive every use of the lump in this test.
    lump.data = data.data();
    lump.size = uint32_t(data.size());
    lump.kind = LUMP_WAV;
    EXPECT_FALSE(sound->open(&lump));
    EXPECT_EQ(lump.lockCount, 0);

    // An output format the device cannot take leaves no driver.
    EXPECT_FALSE(manager.startup(nullptr, false, 22050, 12, 2));
    EXPECT_EQ(manager.driver(), nullptr);
}

TEST(SoundManager, SoundsOutliveTheirManagersOutput)
{
    auto kit = std::make_unique<SoundKit>();
    auto sound = kit->open(shortWav(), LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    sound->play(0);
    // Shutdown takes the output away without changing the sound's own status, which still reads
    // playing.
    kit->manager.shutdown();
    EXPECT_EQ(sound->status(), SOUND_PLAYING);
    ASSERT_TRUE(kit->manager.startup(nullptr, false, 22050, 16, 2));
    EXPECT_EQ(kit->manager.activeSoundCount(), 0) << "a new output starts with no voices";
    // The sound is released while its manager still exists, before the kit.
    sound.reset();
    kit.reset();

    // A sound whose manager is gone opens nothing and reports done.
    registerIdRange(4, 30000000, 39999999);
    auto manager = std::make_unique<PMilesSoundManager>();
    std::unique_ptr<PSound> orphan(manager->createSound());
    // The manager is destroyed before its sound; the sound then fails to open with the no-driver
    // text and reads done.
    manager.reset();
    CLump lump;
    const std::string bytes = shortWav();
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    lump.data = data.data();
    lump.size = uint32_t(data.size());
    lump.kind = LUMP_WAV;
    EXPECT_FALSE(orphan->open(&lump));
    EXPECT_STREQ(orphan->lastError(), "No digital sound driver");
    EXPECT_EQ(orphan->status(), SOUND_DONE);
}

}
