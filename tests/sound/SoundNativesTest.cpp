// The Sound natives: the family's numbers and names, every native reached from a script run by the
// real VM, the failure paths with their exact reports and neutral results, opening and re-opening,
// the flag masks of the all-sounds natives, resource sounds, markers and the "sounds" page.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "foundation/LastError.h"
#include "foundation/Memory.h"
#include "shell/Engine.h"
#include "sound/ResourceSounds.h"
#include "sound/SoundNatives.h"
#include "support/EngineStubs.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/ScriptReports.h"
#include "support/SoundKit.h"
#include "support/StubSoundManager.h"
#include "vm/VmInterface.h"
#include "vm/debug/DebugPageWriter.h"
#include "wavtools/WavBuilder.h"

namespace {

constexpr int32_t kToneLump = 501;     // 1 s of 22050 Hz mono with three labelled cue points
constexpr int32_t kOtherLump = 502;    // 0.5 s of 22050 Hz mono
constexpr int32_t kImageLump = 503;    // not a sound
constexpr int32_t kDamagedLump = 504;  // a WAV with a sample rate of 0
// No lump with this id is ever added, so every lookup of it fails.
constexpr int32_t kMissingLump = 599;

std::string toneWav()
{
    using namespace wavbuilder;
    // The cues lie at samples 11025, 2205 and 22050, out of order. The markers native gives them
    // sorted by time as 100, 500 and 1000 ms, each followed by the whole number its label starts
    // with after leading spaces (-7 and 12), or 0 for a label that starts with none.
    const std::string cues = cueChunk({ { 1, 11025 }, { 2, 2205 }, { 3, 22050 } })
        + labelList({ { 1, "12 half way" }, { 2, " -7 quarter" }, { 3, "end of tone" } });
    return pcmWav(1, 22050, 16, sine16(440, 22050, 22050, 1, 0.3), cues);
}

class SoundNatives : public testing::Test {
protected:
    SoundNatives()
        : engine("soundnatives")
        , kit(22050, 16, 1)
    {
        // Each test starts with a sound table of 128 entries, the Sound natives registered, the
        // kit's manager as the engine's sound manager and the four lumps below in the lump
        // controller.
        resizeSoundTable(128);
        registerSoundNatives();
        getEngine()->soundManager = &kit.manager;
        addLump(kToneLump, toneWav(), LUMP_WAV);
        addLump(kOtherLump, wavbuilder::pcmWav(1, 22050, 16, wavbuilder::sine16(660, 22050, 11025, 1, 0.3)), LUMP_WAV);
        addLump(kImageLump, "not a picture either", LUMP_IMAGE);
        // A format chunk whose sample rate is 0, followed by a 4-byte data chunk; opening it fails
        // with the invalid-sample-rate text.
        addLump(kDamagedLump, wavbuilder::riff(wavbuilder::formatChunk(1, 1, 0, 2, 16) + wavbuilder::chunk("data", "abcd")),
            LUMP_WAV);
    }
    ~SoundNatives() override
    {
        // Script sounds live in the table and are deleted here, including any a test put there
        // with addSound.
        for (PSound* sound : soundTable())
            delete sound;
        soundTable().clear();
        // Resource sounds are stopped first so that each one reads finished and the sweep deletes
        // them all.
        forEachResourceSound([](PSound& sound) { sound.stop(); });
        deleteFinishedResourceSounds();
        // The engine's pointer is cleared before kit is destroyed with the other members.
        getEngine()->soundManager = nullptr;
    }

    static void addLump(int32_t id, const std::string& bytes, uint32_t kind)
    {
        auto* lump = new CLump();
        lump->id = uint32_t(id);
        lump->kind = kind;
        lump->size = uint32_t(bytes.size());
        // The bytes are copied into memAlloc memory before the lump is added to the lump
        // controller; a failing ASSERT_TRUE here ends only this helper, not the calling test.
        lump->data = static_cast<uint8_t*>(memAlloc(int(bytes.size())));
        std::memcpy(lump->data, bytes.data(), bytes.size());
        ASSERT_TRUE(getEngine()->lumpController.addLump(lump));
    }
    // A new script sound opened on the lump.
    static int32_t openSound(int32_t lumpId)
    {
        // Sound:create leaves the new id; a successful Sound:open leaves nothing on the stack,
        // which is checked here.
        const int32_t id = callForInt(80001, {});
        EXPECT_TRUE(callNative(80003, { intArg(id), intArg(lumpId) }).empty());
        return id;
    }
    static std::vector<PSound*> resourceSounds()
    {
        std::vector<PSound*> sounds;
        // A snapshot in forEachResourceSound's order, which the tests below take as the order of
        // creation.
        forEachResourceSound([&](PSound& sound) { sounds.push_back(&sound); });
        return sounds;
    }

    EngineForTest engine;
    SoundKit kit;
};

TEST_F(SoundNatives, TheFamilyRegistersItsNumbersWithTheirNames)
{
    const char* const names[] = { "create", "destroy", "open", "play", "pause", "resume", "stop", "status", "setVolume",
        "getVolume", "setPan", "getPan", "setRate", "getRate", "setPosition", "getPosition", "length", "loops",
        "playResource", "pauseResource", "resumeResource", "stopResource", "stopAll", "setMasterVolume",
        "resourceStatus", "flags", "markers", "getMasterVolume", "setResourceVolume", "pauseAll", "resumeAll",
        "setResourcePan", "setResourceRate" };
    std::vector<int> numbers;
    // Natives 80001 to 80033 must each be named "Sound:" plus the matching entry of names, and
    // family 8 must register exactly these numbers; a missing name prints as "-" so the mismatch
    // shows instead of a null being read.
    for (int n = 1; n <= 33; ++n) {
        numbers.push_back(80000 + n);
        EXPECT_EQ(std::string(nativeName(80000 + n) ? nativeName(80000 + n) : "-"), std::string("Sound:") + names[n - 1]);
    }
    EXPECT_EQ(registeredNumbersOf(8), numbers);
    EXPECT_STREQ(soundNativeFamily.name, "Sound");
    EXPECT_EQ(soundNativeFamily.registerNatives, &registerSoundNatives);
}

TEST_F(SoundNatives, EveryNativeFromAScript)
{
    MethodRunner runner;
    registerSoundNatives();
    RecordingDebugger& debugger = runner.world.attachDebugger();
    const std::string tone = std::to_string(kToneLump);
    // Each syscall 990001 hands the value on top of the stack to outcome.values; there are 21, the
    // first the new id and the thirteenth the markers array. Sound:flags is used with mode 0 to
    // set, mode 1 to read and mode 2 to set a resource sound's word by lump id.
    std::string body = "syscall 80001|pop_local 1|push_local 1|syscall 990001"
                       "|push_local 1|push_int32 " + tone + "|syscall 80003"
                       "|push_local 1|push_int8 0|syscall 80004"
                       "|push_local 1|syscall 80008|syscall 990001"
                       "|push_local 1|push_int8 50|syscall 80009|push_local 1|syscall 80010|syscall 990001"
                       "|push_local 1|push_int8 64|syscall 80011|push_local 1|syscall 80012|syscall 990001"
                       "|push_local 1|push_int32 11025|syscall 80013|push_local 1|syscall 80014|syscall 990001"
                       "|push_local 1|push_int32 250|syscall 80015|push_local 1|syscall 80016|syscall 990001"
                       "|push_local 1|syscall 80017|syscall 990001"
                       "|push_local 1|syscall 80018|syscall 990001"
                       "|push_local 1|syscall 80005|push_local 1|syscall 80008|syscall 990001"
                       "|push_local 1|syscall 80006|push_local 1|syscall 80008|syscall 990001"
                       "|push_local 1|syscall 80007|push_local 1|syscall 80008|syscall 990001"
                       "|push_local 1|push_int8 0|push_int8 5|syscall 80026"
                       "|push_local 1|push_int8 1|push_int8 0|syscall 80026|syscall 990001"
                       "|push_local 1|syscall 80027|syscall 990001"
                       "|push_int32 " + tone + "|push_int8 1|syscall 80019"
                       "|push_int32 " + tone + "|syscall 80025|syscall 990001"
                       "|push_int32 " + tone + "|syscall 80020|push_int32 " + tone + "|syscall 80025|syscall 990001"
                       "|push_int32 " + tone + "|syscall 80021|push_int32 " + tone + "|syscall 80025|syscall 990001"
                       "|push_int32 " + tone + "|push_int8 20|syscall 80029"
                       "|push_int32 " + tone + "|push_int8 80|syscall 80032"
                       "|push_int32 " + tone + "|push_int32 8000|syscall 80033"
                       "|push_int32 " + tone + "|push_int8 2|push_int8 9|syscall 80026"
                       "|push_int8 0|syscall 80030|push_int32 " + tone + "|syscall 80025|syscall 990001"
                       "|push_int8 0|syscall 80031|push_int32 " + tone + "|syscall 80025|syscall 990001"
                       "|push_int32 " + tone + "|syscall 80022|push_int32 " + tone + "|syscall 80025|syscall 990001"
                       "|push_int8 30|syscall 80024|syscall 80028|syscall 990001"
                       "|push_int8 0|syscall 80023"
                       "|push_local 1|syscall 80002"
                       "|push_local 1|syscall 80008|syscall 990001";
    const MethodOutcome outcome = runner.run("", "INT32", body);
    ASSERT_EQ(outcome.values.size(), 21u);
    std::vector<int32_t> ints;
    for (const CVeskoValue& value : outcome.values)
        ints.push_back(int32_t(value.payload));
    const int32_t id = ints[0];
    // Index 12 is the markers array, checked by its type since its payload is an array handle.
    EXPECT_EQ(outcome.values[12].type, uint32_t(VESKO_ARRAY_BIT | VESKO_INT32)) << "the markers";
    // The markers entry is erased before the id at index 0, since erasing index 0 first would
    // shift the markers to 11.
    ints.erase(ints.begin() + 12);
    ints.erase(ints.begin());
    // status, volume, pan, rate, position and length at 11025 Hz, loops, paused, resumed, stopped,
    // flags, resource playing, paused, resumed, all paused, all resumed, stopped, master volume,
    // the destroyed sound's status
    EXPECT_EQ(ints, (std::vector<int32_t> { 2, 49, 63, 11025, 250, 2000, 0, 3, 2, 1, 5, 2, 3, 2, 3, 2, 1, 29, 1 }));
    EXPECT_TRUE(outcome.errors.empty());
    // The only report is the warning from reading the status after Sound:destroy.
    EXPECT_EQ(debugger.warnings,
        std::vector<std::string> { "Sound:status attempted to use sound id " + std::to_string(id)
            + ", which doesn't appear to be loaded" });

    const std::vector<PSound*> resources = resourceSounds();
    ASSERT_EQ(resources.size(), 1u);
    // The resource sound survives Sound:stopAll until a sweep; its volume 20 and pan 80 read back
    // as 19 and 79, rate 8000 is kept, and mode 2 of Sound:flags set its word to 9 by lump id.
    EXPECT_EQ(resources[0]->getVolume(), 19);
    EXPECT_EQ(resources[0]->getPan(), 79);
    EXPECT_EQ(resources[0]->getRate(), 8000);
    EXPECT_EQ(resources[0]->flags(), 9u);
    EXPECT_TRUE(soundTable().count() == 0) << "destroyed";
}

TEST_F(SoundNatives, MissingSoundIdsWarnAndGiveTheNeutralResult)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // An id inside the sound-id range that no sound holds.
    constexpr int32_t missing = 31234567;
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
        const char* warning; // null: no report
    };
    // Per-sound natives warn with their own name and leave their neutral result: nothing for
    // setters and controls, 1 for status, 0 for getters. Sound:flags warns as "Sound:flags()" and
    // leaves nothing even in read mode 1, except mode 2, which looks the number up as a lump id
    // and stays silent, as do markers and the resource natives.
    const Case cases[] = {
        { 80002, { intArg(missing) }, {}, "Sound:destroy" },
        { 80003, { intArg(missing), intArg(kToneLump) }, {}, "Sound:open" },
        { 80004, { intArg(missing), intArg(1) }, {}, "Sound:play" },
        { 80005, { intArg(missing) }, {}, "Sound:pause" },
        { 80006, { intArg(missing) }, {}, "Sound:resume" },
        { 80007, { intArg(missing) }, {}, "Sound:stop" },
        { 80008, { intArg(missing) }, { intArg(1) }, "Sound:status" },
        { 80009, { intArg(missing), intArg(50) }, {}, "Sound:setVolume" },
        { 80010, { intArg(missing) }, { intArg(0) }, "Sound:getVolume" },
        { 80011, { intArg(missing), intArg(50) }, {}, "Sound:setPan" },
        { 80012, { intArg(missing) }, { intArg(0) }, "Sound:getPan" },
        { 80013, { intArg(missing), intArg(8000) }, {}, "Sound:setRate" },
        { 80014, { intArg(missing) }, { intArg(0) }, "Sound:getRate" },
        { 80015, { intArg(missing), intArg(100) }, {}, "Sound:setPosition" },
        { 80016, { intArg(missing) }, { intArg(0) }, "Sound:getPosition" },
        { 80017, { intArg(missing) }, { intArg(0) }, "Sound:length" },
        { 80018, { intArg(missing) }, { intArg(0) }, "Sound:loops" },
        { 80026, { intArg(missing), intArg(0), intArg(5) }, {}, "Sound:flags()" },
        { 80026, { intArg(missing), intArg(1), intArg(0) }, {}, "Sound:flags()" },
        { 80026, { intArg(missing), intArg(7), intArg(0) }, {}, "Sound:flags()" },
        { 80026, { intArg(missing), intArg(2), intArg(5) }, {}, nullptr }, // a lump id: no resource sound
        { 80027, { intArg(missing) }, { intArg(0) }, nullptr },
        // The resource natives find nothing and say nothing.
        { 80020, { intArg(missing) }, {}, nullptr },
        { 80021, { intArg(missing) }, {}, nullptr },
        { 80022, { intArg(missing) }, {}, nullptr },
        { 80025, { intArg(missing) }, { intArg(1) }, nullptr },
        { 80029, { intArg(missing), intArg(5) }, {}, nullptr },
        { 80032, { intArg(missing), intArg(5) }, {}, nullptr },
        { 80033, { intArg(missing), intArg(5) }, {}, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        reports.clear();
        // callNative returns what the native leaves on the stack, compared whole with left.
        EXPECT_EQ(callNative(c.number, c.args), c.left);
        std::vector<std::string> expected;
        if (c.warning)
            expected.push_back(std::string(c.warning) + " attempted to use sound id " + std::to_string(missing)
                + ", which doesn't appear to be loaded");
        EXPECT_EQ(reports.warnings(), expected);
        EXPECT_TRUE(reports.errors().empty());
    }
}

TEST_F(SoundNatives, WithoutASoundSystem)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // With no sound manager each native below gives the same fixed warning on every call.
    getEngine()->soundManager = nullptr;
    const std::string noManager = "Sound function called but sound system not activated.";
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
    };
    // Sound:create leaves 0 as its id; playResource, setMasterVolume and getMasterVolume leave
    // nothing.
    const Case cases[] = {
        { 80001, {}, { intArg(0) } },
        { 80019, { intArg(kToneLump), intArg(1) }, {} },
        { 80024, { intArg(50) }, {} },
        { 80028, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.left);
        EXPECT_EQ(reports.warnings(), std::vector<std::string> { noManager });
    }
    // Neither the resource list nor the sound table gained an entry.
    EXPECT_TRUE(resourceSounds().empty());
    EXPECT_EQ(soundTable().count(), 0);

    // Through the VM: getMasterVolume leaves the stack as it was.
    MethodRunner runner;
    registerSoundNatives();
    // The 7 pushed before getMasterVolume is what 990001 receives, so the native pushed no result
    // of its own.
    const MethodOutcome outcome = runner.run("", "", "push_int8 7|syscall 80028|syscall 990001");
    EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { intArg(7) });
}

TEST_F(SoundNatives, AManagerThatMakesNoSound)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // A manager that makes no sound, as one out of memory would.
    StubSoundManager refusing;
    getEngine()->soundManager = &refusing;
    // Create warns that the manager could not make the sound and leaves id 0.
    EXPECT_EQ(callNative(80001, {}), std::vector<CVeskoValue> { intArg(0) });
    EXPECT_EQ(reports.warnings(), std::vector<std::string> { "Sound:create Sound Manager unable to create sound" });
    reports.clear();
    // playResource on the same manager fails without a report and keeps no resource sound.
    EXPECT_TRUE(callNative(80019, { intArg(kToneLump), intArg(1) }).empty());
    EXPECT_TRUE(reports.warnings().empty());
    EXPECT_TRUE(reports.errors().empty());
    EXPECT_TRUE(resourceSounds().empty());
    EXPECT_EQ(soundTable().count(), 0);
}

// A sound that reports whatever status it is given, as a sound library might.
class StatusSound final : public PSound {
public:
    bool open(CLump*) override { return false; }
    CLump* lump() override { return nullptr; }
    void play(int32_t) override { }
    void pause() override { }
    void resume() override { }
    void stop() override { }
    void setRate(int32_t) override { }
    int32_t getRate() override { return 0; }
    void setVolume(int32_t) override { }
    int32_t getVolume() override { return 0; }
    void setPan(int32_t) override { }
    int32_t getPan() override { return 0; }
    void setPosition(int32_t) override { }
    int32_t getPosition() override { return 0; }
    void setMsPosition(int32_t) override { }
    int32_t msPosition() override { return 0; }
    int32_t msLength() override { return 0; }
    int32_t loopCount() override { return 0; }
    void setUserData(uint32_t) override { }
    uint32_t getUserData() override { return 0; }
    // Only status varies; every other member is inert, so the status native is tested on its own.
    int32_t status() override { return reported; }
    const char* lastError() override { return ""; }
    SoundMarker* markers(int32_t&) override { return nullptr; }

    // Starts at SOUND_FREE; the test sets it before each call.
    int32_t reported = SOUND_FREE;
};

TEST_F(SoundNatives, StatusGivesOneForEverythingButPlayingAndPaused)
{
    auto* sound = new StatusSound();
    // Added straight into the sound table under its own id; the fixture's destructor deletes it
    // with the other table entries.
    addSound(uint32_t(sound->id()), sound);
    for (const auto& [reported, script] :
        { std::pair { SOUND_FREE, 1 }, { SOUND_DONE, 1 }, { SOUND_PLAYING, 2 }, { SOUND_PAUSED, 3 }, { SOUND_OTHER, 1 } }) {
        sound->reported = reported;
        EXPECT_EQ(callForInt(80008, { intArg(sound->id()) }), script) << reported;
    }
}

TEST_F(SoundNatives, OpenFailuresAreFatalReports)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    const int32_t id = callForInt(80001, {});
    struct Case {
        int32_t lump;
        std::string error;
        bool keepsItsSample; // a missing asset is never opened, so the sample held before stays
    };
    const Case cases[] = {
        { kMissingLump, "Sound:open attempted to load sound lump id 599 that doesn't exist", true },
        { kImageLump, "Sound:open asset id 503 was not a sound", false },
        { kDamagedLump, "Sound error: Invalid WAV sample rate\nLoading sound id 504", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lump);
        // Each case starts from a sound holding kOtherLump, so the length check can tell a kept
        // sample (500 ms, 11025 samples at 22050 Hz) from a dropped one (0).
        EXPECT_TRUE(callNative(80003, { intArg(id), intArg(kOtherLump) }).empty());
        reports.clear();
        // A code left over from earlier does not decide which report a refusal gets.
        setLastErrorCode(0x10011);
        EXPECT_TRUE(callNative(80003, { intArg(id), intArg(c.lump) }).empty());
        EXPECT_EQ(reports.errors(), std::vector<std::string> { c.error });
        // A missing lump keeps the earlier sample; a non-sound or damaged lump leaves the sound
        // with none. In every case the status reads 1.
        EXPECT_EQ(findSound(uint32_t(id))->lump(),
            c.keepsItsSample ? getEngine()->lumpController.getLump(kOtherLump) : nullptr);
        EXPECT_EQ(callForInt(80017, { intArg(id) }), c.keepsItsSample ? 500 : 0);
        EXPECT_EQ(callForInt(80008, { intArg(id) }), 1);
    }
    reports.clear();
    // A good open after the failures works normally: the tone is 1000 ms long.
    EXPECT_TRUE(callNative(80003, { intArg(id), intArg(kToneLump) }).empty());
    EXPECT_TRUE(reports.errors().empty());
    EXPECT_EQ(callForInt(80017, { intArg(id) }), 1000);
}

TEST_F(SoundNatives, OpeningTheHeldLumpChangesNothingAnotherReplacesTheSample)
{
    const int32_t id = openSound(kToneLump);
    CLump* tone = getEngine()->lumpController.getLump(kToneLump);
    // Volume 30 and play(0) start it looping; 2205 samples at 22050 Hz move it to 100 ms.
    callNative(80009, { intArg(id), intArg(30) });
    callNative(80004, { intArg(id), intArg(0) });
    kit.render(2205);
    EXPECT_EQ(callForInt(80016, { intArg(id) }), 100);

    // Opening the lump already held changes nothing: still playing, same position, volume 30 still
    // reading 29 and the lump locked once, not twice.
    callNative(80003, { intArg(id), intArg(kToneLump) });
    EXPECT_EQ(callForInt(80008, { intArg(id) }), 2);
    EXPECT_EQ(callForInt(80016, { intArg(id) }), 100);
    EXPECT_EQ(callForInt(80010, { intArg(id) }), 29);
    EXPECT_EQ(tone->lockCount, 1);

    // A different lump stops the old sample, unlocks it and leaves the new one unplayed.
    callNative(80003, { intArg(id), intArg(kOtherLump) });
    EXPECT_EQ(callForInt(80008, { intArg(id) }), 1) << "the new sample waits to be played";
    EXPECT_EQ(callForInt(80017, { intArg(id) }), 500);
    EXPECT_EQ(tone->lockCount, 0);
    EXPECT_EQ(kit.manager.activeSoundCount(), 0) << "the old sample stopped";

    // Destroy releases the held lump and takes the id out of the table.
    callNative(80002, { intArg(id) });
    EXPECT_EQ(getEngine()->lumpController.getLump(kOtherLump)->lockCount, 0) << "destroy lets the lump go";
    EXPECT_EQ(findSound(uint32_t(id)), nullptr);
}

// A sound never opened holds no sample: its setters and play change nothing, its getters give 0,
// its status 1 and its markers the INT32 0.
TEST_F(SoundNatives, ASoundWithoutASampleIgnoresChangesAndReadsZero)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    const int32_t id = callForInt(80001, {});
    // Each call leaves nothing on the stack, and none of them starts a voice or makes a report, as
    // the checks at the end show.
    for (const auto& [number, value] :
        { std::pair { 80009, 50 }, { 80011, 20 }, { 80013, 8000 }, { 80015, 100 }, { 80004, 0 } })
        EXPECT_TRUE(callNative(number, { intArg(id), intArg(value) }).empty()) << number;
    for (const int number : { 80005, 80006, 80007 })
        EXPECT_TRUE(callNative(number, { intArg(id) }).empty()) << number;
    struct Case {
        int number;
        int32_t value;
    };
    const Case reads[] = { { 80008, 1 }, { 80010, 0 }, { 80012, 0 }, { 80014, 0 }, { 80016, 0 }, { 80017, 0 },
        { 80018, 0 }, { 80027, 0 } };
    for (const Case& c : reads)
        EXPECT_EQ(callNative(c.number, { intArg(id) }), std::vector<CVeskoValue> { intArg(c.value) }) << c.number;
    EXPECT_EQ(kit.manager.activeSoundCount(), 0);
    EXPECT_TRUE(reports.warnings().empty());
    EXPECT_TRUE(reports.errors().empty());
}

// On a known sound mode 0 sets the flags word and mode 1 alone gives it; another mode does nothing
// and leaves nothing, and mode 2 takes the id for an asset's (the script sound is no resource sound).
TEST_F(SoundNatives, FlagsModesOnAKnownSound)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    const int32_t id = openSound(kToneLump);
    struct Case {
        int32_t mode, value;
        std::vector<CVeskoValue> left;
    };
    // The final read passes 0 yet gives 6, and the 9s given to modes 7 and 2 never reached the
    // word.
    const Case cases[] = {
        { 1, 9, { intArg(0) } },
        { 0, 6, {} },
        { 1, 9, { intArg(6) } },
        { 7, 9, {} },
        { 2, 9, {} },
        { 1, 0, { intArg(6) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(callNative(80026, { intArg(id), intArg(c.mode), intArg(c.value) }), c.left);
    }
    EXPECT_TRUE(reports.warnings().empty());
    EXPECT_TRUE(reports.errors().empty());
}

TEST_F(SoundNatives, FlagMasksPickTheSounds)
{
    // Script sounds flagged 1, 2 and 3, and a resource sound flagged 2.
    std::vector<int32_t> ids;
    for (int32_t flags : { 1, 2, 3 }) {
        ids.push_back(openSound(kToneLump));
        callNative(80026, { intArg(ids.back()), intArg(0), intArg(flags) });
    }
    // playResource with loops 0, then mode 2 of Sound:flags with the lump id sets the resource
    // sound's word to 2.
    callNative(80019, { intArg(kOtherLump), intArg(0) });
    callNative(80026, { intArg(kOtherLump), intArg(2), intArg(2) });
    ASSERT_EQ(resourceSounds().size(), 1u);
    PSound& resource = *resourceSounds()[0];
    EXPECT_EQ(resource.flags(), 2u);

    struct Case {
        uint32_t mask;
        std::vector<int32_t> stopped; // statuses of the sounds flagged 1, 2, 3 and the resource
    };
    // From the table: mask 0 stops every sound; otherwise a sound stops when its flags share a bit
    // with the mask, so 1 stops the sounds flagged 1 and 3 and 4 stops none. With the top bit set
    // the choice inverts on the low bits: 0x80000001 stops the flag-2 sounds, and 0x80000000 stops
    // all, since no flags share a bit with 0.
    const Case cases[] = {
        { 1, { 1, 2, 1, 2 } },
        { 0, { 1, 1, 1, 1 } },
        { 0x80000001u, { 2, 1, 2, 1 } },
        { 0x80000000u, { 1, 1, 1, 1 } },
        { 4, { 2, 2, 2, 2 } },
        { 2, { 2, 1, 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        for (int32_t id : ids)
            callNative(80004, { intArg(id), intArg(0) });
        resource.play(0);
        callNative(80023, { intArg(int32_t(c.mask)) });
        std::vector<int32_t> statuses;
        for (int32_t id : ids)
            statuses.push_back(callForInt(80008, { intArg(id) }));
        // The resource sound's status is turned into the script's 2 or 1 so all four compare as
        // one list.
        statuses.push_back(resource.status() == SOUND_PLAYING ? 2 : 1);
        EXPECT_EQ(statuses, c.stopped);

        // Pause and resume all pick the same sounds.
        for (int32_t id : ids)
            callNative(80004, { intArg(id), intArg(0) });
        resource.play(0);
        callNative(80030, { intArg(int32_t(c.mask)) });
        std::vector<int32_t> paused;
        for (int32_t id : ids)
            paused.push_back(callForInt(80008, { intArg(id) }));
        paused.push_back(resource.status() == SOUND_PAUSED ? 3 : 2);
        std::vector<int32_t> expectedPaused;
        for (int32_t status : c.stopped)
            expectedPaused.push_back(status == 1 ? 3 : 2);
        EXPECT_EQ(paused, expectedPaused);
        // resumeAll with the same mask resumes exactly the paused ones, so everything reads
        // playing again.
        callNative(80031, { intArg(int32_t(c.mask)) });
        for (int32_t id : ids)
            EXPECT_EQ(callForInt(80008, { intArg(id) }), 2);
        EXPECT_EQ(resource.status(), SOUND_PLAYING);
    }
}

TEST_F(SoundNatives, ResourceSounds)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    // Two independent sounds of one lump.
    callNative(80019, { intArg(kOtherLump), intArg(1) });
    callNative(80019, { intArg(kOtherLump), intArg(0) });
    std::vector<PSound*> sounds = resourceSounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_NE(sounds[0]->id(), sounds[1]->id());
    EXPECT_EQ(soundTable().count(), 0) << "resource sounds are not in the sound id table";
    // resourceStatus looks sounds up by lump id and answers with the script's status numbers.
    EXPECT_EQ(callForInt(80025, { intArg(kOtherLump) }), 2);

    callNative(80020, { intArg(kOtherLump) });
    // pauseResource pauses every sound of the lump.
    EXPECT_EQ(callForInt(80025, { intArg(kOtherLump) }), 3);
    sounds[0]->resume();
    EXPECT_EQ(callForInt(80025, { intArg(kOtherLump) }), 2) << "the first playing or paused sound decides";
    callNative(80021, { intArg(kOtherLump) });
    EXPECT_EQ(sounds[1]->status(), SOUND_PLAYING);

    // The first plays once and finishes; the sweep deletes it and keeps the looping one.
    kit.render(11025 + 100);
    EXPECT_EQ(sounds[0]->status(), SOUND_DONE);
    updateResourceSounds();
    ASSERT_EQ(resourceSounds(), std::vector<PSound*> { sounds[1] });
    // stopResource leaves the looping sound done, and the next sweep deletes it and releases its
    // lump lock.
    callNative(80022, { intArg(kOtherLump) });
    EXPECT_EQ(callForInt(80025, { intArg(kOtherLump) }), 1);
    updateResourceSounds();
    EXPECT_TRUE(resourceSounds().empty());
    EXPECT_EQ(getEngine()->lumpController.getLump(kOtherLump)->lockCount, 0);
    EXPECT_TRUE(reports.errors().empty());

    // Failures: a missing lump keeps an unopened entry until the sweep; a failed open still plays
    // (nothing).
    struct Case {
        int32_t lump;
        std::string error;
    };
    // Resource opens report like script opens but without the second line naming the lump, and a
    // missing lump is reported under Sound:playResource.
    const Case cases[] = {
        { kMissingLump, "Sound:playResource attempted to load sound lump id 599 that doesn't exist" },
        { kImageLump, "Sound:open asset id 503 was not a sound" },
        { kDamagedLump, "Sound error: Invalid WAV sample rate" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lump);
        reports.clear();
        EXPECT_TRUE(callNative(80019, { intArg(c.lump), intArg(1) }).empty());
        EXPECT_EQ(reports.errors(), std::vector<std::string> { c.error });
        ASSERT_EQ(resourceSounds().size(), 1u);
        EXPECT_EQ(resourceSounds()[0]->lump(), nullptr);
        // The entry without a sample reads 1 until the sweep removes it.
        EXPECT_EQ(callForInt(80025, { intArg(c.lump) }), 1);
        updateResourceSounds();
        EXPECT_TRUE(resourceSounds().empty()) << "a sound without a sample reads done";
    }
}

TEST_F(SoundNatives, APositionSetReadsBackAsSetAtEveryRate)
{
    // The tone holds 22050 samples: its length is 22050000 / rate ms.
    const int32_t id = openSound(kToneLump);
    // At 1000 Hz a millisecond is one sample; at 96000 Hz it is 96, and the length 22050000 /
    // 96000 truncates to 229 ms.
    for (int32_t rate : { 1000, 8000, 11025, 22050, 32000, 44100, 48000, 96000 }) {
        SCOPED_TRACE(rate);
        callNative(80013, { intArg(id), intArg(rate) });
        const int32_t length = callForInt(80017, { intArg(id) });
        EXPECT_EQ(length, int32_t(int64_t(22050) * 1000 / rate));
        // The times cover both ends and uneven points between them, and every one must read back
        // exactly, so converting to samples and back loses nothing at these rates.
        for (int32_t ms : { 0, 1, 7, length / 3, length / 2 + 1, length - 1, length }) {
            callNative(80015, { intArg(id), intArg(ms) });
            EXPECT_EQ(callForInt(80016, { intArg(id) }), ms) << ms << " ms";
        }
        // Outside the sound the position is held to it.
        callNative(80015, { intArg(id), intArg(-5) });
        EXPECT_EQ(callForInt(80016, { intArg(id) }), 0);
        // INT32_MAX, the largest time a script can pass, reads back as the length.
        callNative(80015, { intArg(id), intArg(INT32_MAX) });
        EXPECT_EQ(callForInt(80016, { intArg(id) }), length);
    }
    // Below 1000 samples a second a sample lasts 10 ms at the least rate: a time inside one reads as
    // the start of the next.
    callNative(80013, { intArg(id), intArg(100) });
    // At 100 Hz a sample lasts 10 ms, so 15 ms falls between samples 1 and 2 and reads back as 20.
    callNative(80015, { intArg(id), intArg(15) });
    EXPECT_EQ(callForInt(80016, { intArg(id) }), 20);
}

TEST_F(SoundNatives, TheVoicesRunOutAtThe257thSound)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    std::vector<int32_t> ids;
    // 255 script sounds plus one resource sound take 256 voices without a failure.
    for (int i = 0; i < 255; ++i)
        ids.push_back(openSound(kOtherLump));
    callNative(80019, { intArg(kOtherLump), intArg(0) });
    ASSERT_TRUE(reports.errors().empty());

    // A script sound and a resource sound past the 256th are refused with the library's reason.
    const int32_t refused = callForInt(80001, {});
    // The 257th is refused; the script open adds a line naming the lump, the resource open below
    // does not, and the refused script sound keeps no sample.
    EXPECT_TRUE(callNative(80003, { intArg(refused), intArg(kToneLump) }).empty());
    EXPECT_EQ(
        reports.errors(), std::vector<std::string> { "Sound error: No free sample handle\nLoading sound id 501" });
    EXPECT_EQ(findSound(uint32_t(refused))->lump(), nullptr);
    reports.clear();
    EXPECT_TRUE(callNative(80019, { intArg(kToneLump), intArg(1) }).empty());
    EXPECT_EQ(reports.errors(), std::vector<std::string> { "Sound error: No free sample handle" });
    EXPECT_EQ(callForInt(80025, { intArg(kToneLump) }), 1) << "nothing plays";

    // A destroyed sound gives its voice back; a stopped resource sound gives it back at the sweep.
    reports.clear();
    // Destroying the last script sound frees one voice, which the refused sound then takes without
    // a report.
    callNative(80002, { intArg(ids.back()) });
    EXPECT_TRUE(callNative(80003, { intArg(refused), intArg(kToneLump) }).empty());
    EXPECT_TRUE(reports.errors().empty());
    // The resource sound's voice is freed only when the sweep deletes it after stopResource.
    callNative(80022, { intArg(kOtherLump) });
    updateResourceSounds();
    // Loops below 0 play once.
    callNative(80019, { intArg(kOtherLump), intArg(-3) });
    EXPECT_TRUE(reports.errors().empty());
    // It plays (2) and after 11025 samples plus 100 it reads done (1), so -3 gave one pass.
    EXPECT_EQ(callForInt(80025, { intArg(kOtherLump) }), 2);
    kit.render(11025 + 100);
    EXPECT_EQ(callForInt(80025, { intArg(kOtherLump) }), 1);
}

TEST_F(SoundNatives, MarkersAsAnArrayOfTimesAndLabels)
{
    const int32_t id = openSound(kToneLump);
    const std::vector<CVeskoValue> left = callNative(80027, { intArg(id) });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].type, uint32_t(VESKO_ARRAY_BIT | VESKO_INT32));
    // The array runs from 1 to 6: a time in ms and a label number for each of the three cues.
    const VeskoArrayInfo info = vmGetArrayInfo(left[0].payload);
    EXPECT_EQ(info.lo, 1);
    EXPECT_EQ(info.hi, 6);
    std::vector<int32_t> values;
    for (int32_t i = info.lo; i <= info.hi; ++i)
        values.push_back(int32_t(vmArrayGet(left[0].payload, i)));
    EXPECT_EQ(values, (std::vector<int32_t> { 100, -7, 500, 12, 1000, 0 }));

    // At twice the rate the times halve; a sound without cue points gives 0.
    callNative(80013, { intArg(id), intArg(44100) });
    const std::vector<CVeskoValue> faster = callNative(80027, { intArg(id) });
    ASSERT_EQ(faster.size(), 1u);
    // Element 5, the third cue's time, drops from 1000 to 500 ms at 44100 Hz.
    EXPECT_EQ(int32_t(vmArrayGet(faster[0].payload, 5)), 500);
    const int32_t plain = openSound(kOtherLump);
    // A sound with no cues leaves the INT32 0 rather than an empty array.
    EXPECT_EQ(callNative(80027, { intArg(plain) }), std::vector<CVeskoValue> { intArg(0) });
}

TEST_F(SoundNatives, TheSoundsPage)
{
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    registerSoundNatives();
    const CDebugPageRegistry::Page* page = reports.pages().find("sounds");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Show Sounds");
    EXPECT_EQ(page->flags, 0);
    // Index -1 gives the link line listed among the pages; -2 gives an empty page.
    EXPECT_EQ(reports.page("vesko://sounds(-1)"), "&nbsp&nbsp<a href='vesko://sounds(0)'>Show Sound Info</a><br>\n");
    EXPECT_EQ(reports.page("vesko://sounds(-2)"), "");

    // A playing script sound with markers, an unopened one, and a paused resource sound.
    const int32_t playing = openSound(kToneLump);
    callNative(80009, { intArg(playing), intArg(50) });
    callNative(80011, { intArg(playing), intArg(64) });
    callNative(80026, { intArg(playing), intArg(0), intArg(6) });
    callNative(80004, { intArg(playing), intArg(0) });
    const int32_t unopened = callForInt(80001, {});
    // A resource sound with loops 3, paused before the render, so its position stays 0.
    callNative(80019, { intArg(kOtherLump), intArg(3) });
    callNative(80020, { intArg(kOtherLump) });
    // Master volume 50 reads back as 49 in the header.
    callNative(80024, { intArg(50) });
    kit.render(2205);

    const std::string header = "<h2>Sounds</h2>\nMaster Volume: 49<br>\n<br>\n<table border=1>\n<tr align=center>"
                               "<td><b>Id</b></td><td><b>Asset</b></td><td><b>Status</b></td><td><b>Volume</b></td>"
                               "<td><b>Loop Count</b></td><td><b>Pan</b></td><td><b>Rate</b></td><td><b>Position</b></td>"
                               "<td><b>Length</b></td><td><b>User Data</b></td><td><b>Markers</b></td></tr>\n";
    std::map<int32_t, std::string> rows;
    // The playing sound: volume 50 and pan 64 read as 49 and 63, the 2205 rendered samples give
    // position 100, the length is 1000 ms, the User Data column shows the 6 set with Sound:flags,
    // and the marker cell lists the six marker values, each followed by a space.
    rows[playing] = "<tr><td>" + std::to_string(playing)
        + "</td><td><a href='vesko://assets(2,501)'>501</a></td><td>Playing</td><td>49</td><td>0</td><td>63</td>"
          "<td>22050</td><td>100</td><td>1000</td><td>6</td><td>100 -7 500 12 1000 0 </td></tr>\n";
    // An unopened sound's row stops after Id, Asset and Status.
    rows[unopened] = "<tr><td>" + std::to_string(unopened) + "</td><td></td><td>Done</td></tr>\n";
    std::string expected = header;
    // Script rows follow the sound table's iteration order, looked up by id so the test need not
    // assume that order; the resource rows come after them.
    for (PSound* sound : soundTable())
        expected += rows.at(sound->id());
    expected += "<tr><td>" + std::to_string(resourceSounds()[0]->id())
        + "</td><td><a href='vesko://assets(2,502)'>502</a></td><td>Paused</td><td>100</td><td>3</td><td>50</td>"
          "<td>22050</td><td>0</td><td>500</td><td>0</td><td></td></tr>\n</table>\n";
    EXPECT_EQ(reports.page("vesko://sounds(0)"), expected);

    // Without a manager the page still renders, showing master volume 0.
    getEngine()->soundManager = nullptr;
    EXPECT_NE(reports.page("vesko://sounds(0)").find("Master Volume: 0<br>"), std::string::npos);
}

}
