// Sound triggers of a tile map. With a sound manager that records what the triggers ask of their
// sounds: when a sound starts, the volume and pan it gets as the view moves (fade ring, inner
// circle, a fade radius of 0, pans beyond either edge of the view, narrow views), when it stops
// and that removed triggers, hidden and destroyed maps free their sounds; the failures of making
// and opening a sound; silence without a sound manager; the natives and their refusals. With the
// real sound manager on SDL's disk audio driver: what the device plays of a trigger's sound has the
// level and the balance that the view's position gives.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "assets/LumpKind.h"
#include "engine/Sound.h"
#include "foundation/LastError.h"
#include "natives/tilemap/TileMap.h"
#include "shell/Engine.h"
#include "sound/MilesSoundManager.h"
#include "support/NativeCalls.h"
#include "support/SoundKit.h"
#include "support/StubSoundManager.h"
#include "support/TileMapTitle.h"
#include "wavtools/WavBuilder.h"

namespace {

using Texts = std::vector<std::string>;

// What a recorded sound was asked, one line a call: "open 700", "volume 40", "pan 55", "play 0",
// "delete".
struct SoundLog {
    std::vector<std::string> lines;
    int alive = 0;
};

class RecordingSound final : public PSound {
public:
    RecordingSound(SoundLog& log, bool opens)
        : m_log(log)
        , m_opens(opens)
    {
        ++m_log.alive;
    }
    ~RecordingSound() override
    {
        m_log.lines.push_back("delete");
        --m_log.alive;
    }
    bool open(CLump*) override
    {
        m_log.lines.push_back("open");
        if (!m_opens)
            setLastErrorCode(0x10011);
        return m_opens;
    }
    CLump* lump() override { return nullptr; }
    void play(int32_t loops) override { m_log.lines.push_back("play " + std::to_string(loops)); }
    void pause() override {}
    void resume() override {}
    void stop() override {}
    void setRate(int32_t) override {}
    int32_t getRate() override { return 22050; }
    void setVolume(int32_t volume) override { m_log.lines.push_back("volume " + std::to_string(volume)); }
    int32_t getVolume() override { return 0; }
    void setPan(int32_t pan) override { m_log.lines.push_back("pan " + std::to_string(pan)); }
    int32_t getPan() override { return 50; }
    void setPosition(int32_t) override {}
    int32_t getPosition() override { return 0; }
    void setMsPosition(int32_t) override {}
    int32_t msPosition() override { return 0; }
    int32_t msLength() override { return 0; }
    int32_t loopCount() override { return 0; }
    void setUserData(uint32_t) override {}
    uint32_t getUserData() override { return 0; }
    int32_t status() override { return SOUND_PLAYING; }
    const char* lastError() override { return "no such thing"; }
    SoundMarker* markers(int32_t&) override { return nullptr; }

private:
    SoundLog& m_log;
    bool m_opens;
};

class RecordingSoundManager final : public StubSoundManager {
public:
    PSound* createSound() override { return makes ? new RecordingSound(log, opens) : nullptr; }
    void destroySound(PSound* sound) override { delete sound; }
    int32_t activeSoundCount() override { return log.alive; }
    int32_t getMasterVolume() override { return 100; }

    SoundLog log;
    bool makes = true;
    bool opens = true;
};

constexpr uint32_t kSoundAsset = 700;

// A map of 1000 × 1000 pixels.
TileMapSpec wideMap()
{
    TileMapSpec spec;
    spec.tileWidth = 100;
    spec.tileHeight = 100;
    spec.gridWidth = 10;
    spec.gridHeight = 10;
    return spec;
}

class TileMapSoundTriggers : public TileMapTitle {
protected:
    void SetUp() override
    {
        TileMapTitle::SetUp();
        addAsset(kSoundAsset, { 'R', 'I', 'F', 'F' }, LUMP_WAV); // the recording sounds never read it
        getEngine()->soundManager = &manager;
        handle = createMap(newMapObject(wideMap()));
        map = findMap(handle);
    }
    void TearDown() override
    {
        TileMapTitle::TearDown();
        getEngine()->soundManager = nullptr;
    }
    // The lines logged since the last call.
    Texts logged()
    {
        Texts lines = manager.log.lines;
        manager.log.lines.clear();
        return lines;
    }
    // updateSoundTriggers with a 200 × 100 view whose centre is (x, y).
    void viewCentredAt(int32_t x, int32_t y) { map->updateSoundTriggers(x - 100, y - 50, 200, 100); }

    RecordingSoundManager manager;
    int32_t handle = 0;
    CTileMap* map = nullptr;
};

TEST_F(TileMapSoundTriggers, VolumeFadesWithTheSquaredDistanceAcrossTheRing)
{
    // Inner radius 30 (A = 900), fade radius 40 (B = 1600): silent beyond d² = 2500.
    const uint32_t uid = map->addSoundTrigger(500, 500, 30, 40, kSoundAsset);
    EXPECT_GE(uid, 99000u);
    viewCentredAt(560, 500); // d² = 3600
    EXPECT_EQ(logged(), Texts {});
    viewCentredAt(550, 500); // d² = 2500: starts, no volume yet
    EXPECT_EQ(logged(), (Texts { "open", "volume 0", "play 0" }));
    struct Step {
        int32_t x, y;
        int32_t volume;
    };
    for (const Step& step : {
             Step { 550, 500, 0 },   // d² = A + B
             Step { 540, 500, 56 },  // d² = 1600: (1600 - 2500) / 1600 = -0.5625
             Step { 530, 500, 100 }, // d² = 900 = A
             Step { 518, 524, 100 }, // d² = 324 + 576 = A
             Step { 500, 500, 100 },
             Step { 500, 531, 96 },  // d² = 961: (961 - 2500) / 1600 = -0.961875
         }) {
        viewCentredAt(step.x, step.y);
        EXPECT_EQ(logged(), (Texts { "volume " + std::to_string(step.volume), "pan 50" })) << step.x << ", " << step.y;
    }
    viewCentredAt(551, 500); // d² = 2601
    EXPECT_EQ(logged(), Texts { "delete" });
    viewCentredAt(900, 900);
    EXPECT_EQ(logged(), Texts {});
    EXPECT_EQ(manager.log.alive, 0);
    EXPECT_EQ(warnings(), Texts {});
    EXPECT_EQ(errors(), Texts {});
}

TEST_F(TileMapSoundTriggers, PansFollowTheTriggerPastEitherEdgeOfTheView)
{
    // A large ring so that the trigger stays audible far off the view.
    map->addSoundTrigger(500, 500, 2000, 0, kSoundAsset);
    viewCentredAt(500, 500);
    logged();
    struct Step {
        int32_t cameraX, width;
        int32_t pan;
    };
    for (const Step& step : {
             Step { 400, 200, 50 },  // inside the view
             Step { 300, 200, 50 },  // on its right edge
             Step { 299, 200, 50 },  // half a hundredth past it
             Step { 280, 200, 60 },  // 20 px past the right edge, a hundredth of the view is 2 px
             Step { 100, 200, 150 }, // 200 px past it: above 100, unclamped
             Step { 520, 200, 40 },  // 20 px past the left edge
             Step { 900, 200, -150 },
             Step { -240, 640, 66 }, // 100 px past a 640 px view: a hundredth is 6 whole px
             Step { 600, 640, 34 },  // 100 px past its left edge
             Step { 600, 400, 25 },  // 100 px past a 400 px view's left edge: 4 px a hundredth
             Step { 600, 399, 17 },  // and past a 399 px one: 3 whole px a hundredth
             Step { 440, 50, 70 },   // 10 px past a 50 px view: 0.5 px a hundredth, not 0
             Step { 510, 0, INT32_MIN }, // a view of no width: as far left as a pan goes
         }) {
        map->updateSoundTriggers(step.cameraX, 450, step.width, 100);
        const Texts lines = logged();
        ASSERT_EQ(lines.size(), 2u) << step.cameraX;
        EXPECT_EQ(lines[1], "pan " + std::to_string(step.pan)) << step.cameraX << " width " << step.width;
    }
}

TEST_F(TileMapSoundTriggers, FadeRadiusZeroPlaysFullInsideAndStopsAtTheRim)
{
    map->addSoundTrigger(500, 500, 10, 0, kSoundAsset);
    viewCentredAt(510, 500); // d² = 100 = A
    viewCentredAt(510, 500);
    EXPECT_EQ(logged(), (Texts { "open", "volume 0", "play 0", "volume 100", "pan 50" }));
    viewCentredAt(510, 501);
    EXPECT_EQ(logged(), Texts { "delete" });
}

TEST_F(TileMapSoundTriggers, RemovedHiddenAndDestroyedTriggersFreeTheirSounds)
{
    const uint32_t first = map->addSoundTrigger(500, 500, 100, 0, kSoundAsset);
    const uint32_t second = map->addSoundTrigger(520, 500, 100, 0, kSoundAsset);
    map->addSoundTrigger(540, 500, 100, 0, kSoundAsset);
    viewCentredAt(520, 500);
    EXPECT_EQ(manager.log.alive, 3);
    logged();
    map->removeSoundTrigger(second);
    EXPECT_EQ(logged(), Texts { "delete" });
    map->removeSoundTrigger(second);
    map->removeSoundTrigger(12);
    EXPECT_EQ(logged(), Texts {});
    EXPECT_EQ(manager.log.alive, 2);

    // Hiding the map stops the rest; the next update starts them again.
    callNative(180023, { intArg(handle) });
    EXPECT_EQ(manager.log.alive, 0);
    viewCentredAt(520, 500);
    EXPECT_EQ(manager.log.alive, 2);
    map->removeSoundTrigger(first);
    EXPECT_EQ(manager.log.alive, 1);
    callNative(180002, { intArg(handle) });
    EXPECT_EQ(manager.log.alive, 0) << "the map's destruction frees the sound still playing";
    EXPECT_EQ(warnings(), Texts {});
}

// Removing a trigger moves the last one into its place: the order the updates walk, over triggers
// removed in a random order, with unknown uids and uids removed before among them.
TEST_F(TileMapSoundTriggers, ARemovedTriggersPlaceGoesToTheLastOne)
{
    std::mt19937 random(7);
    std::vector<uint32_t> model;
    for (int i = 0; i < 300; ++i)
        model.push_back(map->addSoundTrigger(i, 0, 1, 0, kSoundAsset));
    std::vector<uint32_t> made = model;
    made.push_back(12);
    while (!model.empty()) {
        const uint32_t uid = random() % 8 ? model[random() % model.size()] : made[random() % made.size()];
        const auto place = std::find(model.begin(), model.end(), uid);
        if (place != model.end()) {
            *place = model.back();
            model.pop_back();
        }
        map->removeSoundTrigger(uid);
        std::vector<uint32_t> walked;
        for (const auto& trigger : map->soundTriggers())
            walked.push_back(trigger->uid);
        ASSERT_EQ(walked, model);
        if (random() % 10 == 0) {
            model.push_back(map->addSoundTrigger(0, 0, 1, 0, kSoundAsset));
            made.push_back(model.back());
        }
    }
}

TEST_F(TileMapSoundTriggers, FailuresToMakeOrOpenASoundAreReported)
{
    map->addSoundTrigger(500, 500, 100, 0, kSoundAsset);
    map->addSoundTrigger(500, 500, 100, 0, 701); // no such asset
    manager.makes = false;
    viewCentredAt(500, 500);
    EXPECT_EQ(warnings(),
        (Texts { "(triggerSound) Sound:create Sound Manager unable to create sound\n",
            "(triggerSound) Sound:create Sound Manager unable to create sound\n" }));
    // Playing without a sound: each frame warns, and leaving warns once more.
    clearReports();
    viewCentredAt(500, 500);
    EXPECT_EQ(warnings(), (Texts { "ERROR adjusting non-existing sound!", "ERROR adjusting non-existing sound!" }));
    clearReports();
    viewCentredAt(900, 900);
    EXPECT_EQ(warnings(), (Texts { "ERROR stopping non-existing sound!", "ERROR stopping non-existing sound!" }));

    // A missing asset frees the sound it made; a sound that does not open plays all the same.
    manager.makes = true;
    manager.opens = false;
    clearReports();
    logged();
    viewCentredAt(500, 500);
    EXPECT_EQ(errors(),
        (Texts { "(triggerSound) Sound:open unable to load sound lump id 700\n",
            "(triggerSound) Sound:open attempted to load sound lump id 701 that doesn't exist\n" }));
    EXPECT_EQ(logged(), (Texts { "open", "volume 0", "play 0", "delete" }));
    EXPECT_EQ(manager.log.alive, 1);
}

TEST_F(TileMapSoundTriggers, WithoutASoundManagerTriggersAreSilent)
{
    getEngine()->soundManager = nullptr;
    map->addSoundTrigger(500, 500, 100, 0, kSoundAsset);
    viewCentredAt(500, 500);
    viewCentredAt(500, 500);
    EXPECT_EQ(logged(), Texts {});
    EXPECT_EQ(warnings(), Texts {});
    EXPECT_EQ(errors(), Texts {});
}

TEST_F(TileMapSoundTriggers, NativesAddRemoveAndUpdate)
{
    const uint32_t camera = newCamera(TileMapView { 400, 450, 200, 100, 0, 0, 200, 100, 0 });
    const int32_t uid = callForInt(180014, intArgs({ handle, 500, 500, 50, 50, int32_t(kSoundAsset) }));
    ASSERT_GE(uid, 99000);
    callNative(180019, { objectArg(camera), intArg(handle) });
    callNative(180019, { objectArg(camera), intArg(handle) });
    EXPECT_EQ(logged(), (Texts { "open", "volume 0", "play 0", "volume 100", "pan 50" }));
    callNative(180003, { objectArg(camera), intArg(handle) });
    EXPECT_EQ(logged(), (Texts { "volume 100", "pan 50" })) << "render updates the triggers too";
    callNative(180015, intArgs({ handle, uid }));
    EXPECT_EQ(logged(), Texts { "delete" });
    EXPECT_EQ(warnings(), Texts {});

    const std::string NO_MAP = "Can't find map object";
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::string warning;
        std::vector<CVeskoValue> results;
    };
    const std::vector<Case> cases = {
        { 180014, intArgs({ 0, 1, 1, 1, 1, 700 }), "Need to pass in a TileMapID object", intArgs({ 0 }) },
        { 180014, intArgs({ 4, 1, 1, 1, 1, 700 }), NO_MAP, intArgs({ 0 }) },
        { 180015, intArgs({ handle, 0 }), "Need to pass in a TileMapID and a Sound Trigger ID", {} },
        { 180015, intArgs({ 0, uid }), "Need to pass in a TileMapID and a Sound Trigger ID", {} },
        { 180015, intArgs({ 4, uid }), NO_MAP, {} },
        { 180019, { objectArg(0), intArg(handle) }, "Need to pass in a TileMap and Camera object", {} },
        { 180019, { objectArg(camera), intArg(4) }, NO_MAP, {} },
    };
    for (const Case& c : cases) {
        clearReports();
        EXPECT_EQ(callNative(c.number, c.args), c.results) << c.number;
        EXPECT_EQ(warnings(), Texts { c.warning }) << c.number;
    }
}

// ---- The real sound manager on SDL's disk driver ----

// Waits (bounded) until the file holds at least size bytes.
bool fileReaches(const std::string& path, off_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat info {};
    while (stat(path.c_str(), &info) != 0 || info.st_size < size) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

off_t fileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

TEST_F(TileMapSoundTriggers, TheDevicePlaysTheLevelAndBalanceOfTheViewsPosition)
{
    const std::string output = temporaryPath("triggers.raw");
    struct DummyAudioAfterwards {
        ~DummyAudioAfterwards() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    } restore;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    // A constant level: every frame of the output shows the gains.
    constexpr int16_t kLevel = 20000;
    const std::string samples = std::string(2 * 2205, '\0');
    std::string constant = samples;
    for (size_t i = 0; i < constant.size(); i += 2) {
        constant[i] = char(kLevel & 0xFF);
        constant[i + 1] = char(kLevel >> 8);
    }
    const std::string wav = wavbuilder::pcmWav(1, 22050, 16, constant);
    addAsset(kSoundAsset + 1, std::vector<uint8_t>(wav.begin(), wav.end()), LUMP_WAV);
    {
        PMilesSoundManager device;
        ASSERT_TRUE(device.startup(nullptr, false, 22050, 16, 2)) << SDL_GetError();
        getEngine()->soundManager = &device;
        // Inner radius 40 (A = 1600), fade radius 60 (B = 3600).
        map->addSoundTrigger(500, 500, 40, 60, kSoundAsset + 1);
        viewCentredAt(500, 500); // starts
        struct Step {
            int32_t cameraX, cameraY, width;
            int32_t volume, pan;
        };
        // The view's centre is (cameraX + width / 2, cameraY + 50); the trigger is 500 - cameraX
        // from the view's left edge.
        for (const Step& step : {
                 Step { 400, 450, 200, 100, 50 }, // the centre on the trigger
                 Step { 460, 450, 200, 44, 50 },  // d² = 3600: (3600 - 5200) / 3600 = -0.44
                 Step { 420, 450, 60, 75, 83 },   // d² = 2500; 20 px past the right of a 60 px view
                 Step { 515, 450, 60, 88, 25 },   // d² = 2025; 15 px past the left
                 Step { 530, 450, 60, 44, 0 },    // d² = 3600; 30 px past the left
                 Step { 450, 450, 20, 100, 200 }, // pan 200: the right channel only
                 Step { 0, 450, 200, 0, 50 },     // far away: stopped, silence
             }) {
            map->updateSoundTriggers(step.cameraX, step.cameraY, step.width, 100);
            // Skip what the device may have mixed before the change; read the frames after.
            const off_t from = fileSize(output) + 8 * 512 * 4;
            ASSERT_TRUE(fileReaches(output, from + 512 * 4));
            const std::vector<int16_t> frames = samplesOf(readFileRange(output, size_t(from), 512 * 4));
            // The sound system's law: volume and pan on its 0..127 scale (clamped), unity gain at
            // the centre 64 and a linear fall of the far side's gain towards either edge.
            const double level = kLevel * std::clamp(toLibraryScale(step.volume), 0, 127) / 127.0;
            const int32_t pan = std::clamp(toLibraryScale(step.pan), 0, 127);
            const double left = pan <= 64 ? 1.0 : (127 - pan) / 63.0;
            const double right = pan >= 64 ? 1.0 : pan / 64.0;
            for (size_t i = 0; i < frames.size(); i += 2) {
                ASSERT_NEAR(frames[i], level * left, 2.0) << "left, view at " << step.cameraX;
                ASSERT_NEAR(frames[i + 1], level * right, 2.0) << "right, view at " << step.cameraX;
            }
        }
        callNative(180002, { intArg(handle) });
        getEngine()->soundManager = &manager;
        device.shutdown();
    }
}

}
