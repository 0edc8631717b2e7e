// The resource sounds: their walk order, matching by the lump a sound holds, and the per-frame
// sweep that deletes finished sounds (and only those).
#include <gtest/gtest.h>

#include <vector>

#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "sound/ResourceSounds.h"
#include "support/SoundKit.h"
#include "wavtools/WavBuilder.h"

namespace {

// 100 frames at 8 kHz: 12.5 ms.
std::string shortWav()
{
    return wavbuilder::pcmWav(1, 8000, 16, wavbuilder::sine16(400, 8000, 100, 1, 0.5));
}

// Each test registers its sounds in the process-wide resource-sound list, which outlives the
// fixture, so TearDown has to leave the list empty or the next test's walks would see these
// sounds.
class ResourceSounds : public testing::Test {
protected:
    ResourceSounds()
        : kit(8000, 16, 1)
    {
    }
    // Empties the process-wide list before the kit's lumps go.
    void TearDown() override
    {
        // Stopping alone removes nothing; it only makes each sound read as finished, so the sweep
        // after it deletes every one.
        forEachResourceSound([](PSound& sound) { sound.stop(); });
        updateResourceSounds();
        EXPECT_TRUE(walk().empty());
    }

    // Adds a sound opened on lump (unopened when null) under key; its sound id.
    int32_t add(int32_t key, CLump* lump)
    {
        // Each sound opened on a lump holds one of that lump's locks until the sweep deletes it,
        // which is what the lockCount checks below count.
        PSound* sound = kit.manager.createSound();
        if (lump) {
            EXPECT_TRUE(sound->open(lump));
        }
        addResourceSound(key, sound);
        return sound->id();
    }
    static std::vector<int32_t> walk()
    {
        std::vector<int32_t> ids;
        forEachResourceSound([&](PSound& sound) { ids.push_back(sound.id()); });
        return ids;
    }
    static std::vector<int32_t> ofLump(int32_t lumpId)
    {
        std::vector<int32_t> ids;
        forEachResourceSoundOfLump(lumpId, [&](PSound& sound) { ids.push_back(sound.id()); });
        return ids;
    }

    SoundKit kit;
};

// The walk sorts by key (3, 5, 7) and keeps the order added within a key, so the three key-7
// sounds come out a, c, e.
TEST_F(ResourceSounds, WalksByLumpIdThenInTheOrderAdded)
{
    CLump* lump = kit.lump(shortWav(), LUMP_WAV);
    const int32_t a = add(7, lump);
    const int32_t b = add(3, lump);
    const int32_t c = add(7, lump);
    const int32_t d = add(5, nullptr);
    const int32_t e = add(7, lump);
    EXPECT_EQ(walk(), (std::vector { b, d, a, c, e }));
}

TEST_F(ResourceSounds, MatchByTheHeldLumpNotTheKey)
{
    CLump* first = kit.lump(shortWav(), LUMP_WAV);
    CLump* second = kit.lump(shortWav(), LUMP_WAV);
    // Filed under the second lump's id but opened on the first, so only the lump it holds decides
    // whether it matches.
    const int32_t underOther = add(int32_t(second->id), first);
    const int32_t own = add(int32_t(first->id), first);
    add(int32_t(second->id), nullptr);
    EXPECT_EQ(ofLump(int32_t(first->id)), (std::vector { own, underOther }));
    EXPECT_TRUE(ofLump(int32_t(second->id)).empty()) << "an unopened sound holds no lump";
    // Id 0 matches nothing, not even the unopened sound.
    EXPECT_TRUE(ofLump(0).empty());
}

TEST_F(ResourceSounds, TheSweepDeletesFinishedSoundsOnly)
{
    CLump* lump = kit.lump(shortWav(), LUMP_WAV);
    const int32_t looping = add(1, lump);
    const int32_t once = add(2, lump);
    const int32_t stopped = add(3, lump);
    const int32_t paused = add(4, lump);
    add(5, nullptr);
    add(6, lump);
    forEachResourceSound([&](PSound& sound) {
        // play(0) keeps going past the 100-frame end of the wav, while play(1) finishes there.
        if (sound.id() == looping || sound.id() == paused || sound.id() == stopped)
            sound.play(0);
        else if (sound.id() == once)
            sound.play(1);
    });
    // Sounds 1, 2, 3, 4 and 6 are opened on the lump; the unopened one holds no lock.
    EXPECT_EQ(lump->lockCount, 5);

    // The sweep deletes the unopened sound and sound 6, which was opened but never started, so one
    // lock goes: 5 to 4.
    updateResourceSounds();
    EXPECT_EQ(walk(), (std::vector { looping, once, stopped, paused })) << "unopened and never started read done";
    EXPECT_EQ(lump->lockCount, 4) << "a deleted sound lets its lump go";

    forEachResourceSound([&](PSound& sound) {
        if (sound.id() == stopped)
            sound.stop();
        else if (sound.id() == paused)
            sound.pause();
    });
    // 150 frames runs past the 100-frame wav, so the once-played sound finishes; the paused one is
    // not finished and stays.
    kit.render(150);
    updateResourceSounds();
    EXPECT_EQ(walk(), (std::vector { looping, paused })) << "finished and stopped sounds go";
    // Only the looping and paused sounds are left, one lock each.
    EXPECT_EQ(lump->lockCount, 2);
}

}
