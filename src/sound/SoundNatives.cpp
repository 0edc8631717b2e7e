// The Sound natives. Script sounds live in the sound id table from Sound:create to Sound:destroy;
// resource sounds live in their own list until the per-frame sweep finds them done. A missing
// sound id is a warning; a missing lump, a lump that is not a sound and a refused sound are fatal
// script errors.
#include "sound/SoundNatives.h"

#include <vector>

#include "assets/AssetErrors.h"
#include "assets/Lump.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "foundation/LastError.h"
#include "foundation/Memory.h"
#include "engine/NativeDeclarations.h"
#include "sound/ResourceSounds.h"
#include "vm/ScriptError.h"
#include "vm/debug/DebugPageWriter.h"

namespace {

constexpr char NO_SOUND_SYSTEM[] = "Sound function called but sound system not activated.";

// The engine's sound manager; null when sound is off (reported by the callers that need it).
PSoundManager* soundManager()
{
    CEngineState* engine = getEngineState();
    return engine ? engine->soundManager : nullptr;
}

CLump* findLump(int32_t lumpId)
{
    CEngineState* engine = getEngineState();
    return engine ? engine->lumpController.getLump(uint32_t(lumpId)) : nullptr;
}

// Opens sound on the lump, clearing the last-error code first so that a refusal is told from a
// lump of the wrong kind by this open alone. Reports a failure.
void openReported(PSound& sound, CLump* lump, int32_t lumpId, bool namesLump)
{
    setLastErrorCode(0);
    if (sound.open(lump))
        return;
    if (getLastErrorCode() == MEDIAERR_LUMP_TYPE)
        scriptError("Sound:open asset id %d was not a sound", lumpId);
    else if (namesLump)
        scriptError("Sound error: %s\nLoading sound id %d", sound.lastError(), lumpId);
    else
        scriptError("Sound error: %s", sound.lastError());
}

// Whether the stop-, pause- and resume-all natives' mask picks a sound with these flags: mask 0
// picks every sound, a mask with bit 31 clear those sharing a bit with it, a mask with bit 31 set
// those sharing none (bit 31 included).
bool soundMaskSelects(uint32_t mask, uint32_t flags)
{
    if (mask == 0)
        return true;
    if (mask & 0x80000000u)
        return (flags & mask) == 0;
    return (flags & mask) != 0;
}

// Every script sound in the table's walk order, then every resource sound in list order, that the
// mask picks.
template <typename Operation>
void forEachSelectedSound(uint32_t mask, Operation operation)
{
    for (PSound* sound : soundTable())
        if (soundMaskSelects(mask, sound->flags()))
            operation(*sound);
    forEachResourceSound([&](PSound& sound) {
        if (soundMaskSelects(mask, sound.flags()))
            operation(sound);
    });
}

// ---- Script sounds ----

void soundCreate()
{
    PSoundManager* manager = soundManager();
    if (!manager) {
        scriptWarning("%s", NO_SOUND_SYSTEM);
        vmPushInt(0);
        return;
    }
    PSound* sound = manager->createSound();
    if (!sound) {
        scriptWarning("%s", "Sound:create Sound Manager unable to create sound");
        vmPushInt(0);
        return;
    }
    addSound(uint32_t(sound->id()), sound);
    vmPushInt(sound->id());
}

void soundDestroy()
{
    const auto [id] = popInts<1>();
    PSound* sound = findSoundOr(
        uint32_t(id), NativeReport::WARNING, "Sound:destroy attempted to use sound id %d, which doesn't appear to be loaded");
    if (!sound)
        return;
    removeSound(uint32_t(id));
    delete sound;
}

void soundOpen()
{
    const auto [id, lumpId] = popInts<2>();
    PSound* sound = findSoundOr(
        uint32_t(id), NativeReport::WARNING, "Sound:open attempted to use sound id %d, which doesn't appear to be loaded");
    if (!sound || soundHoldsLump(*sound, lumpId))
        return;
    CLump* lump = findLump(lumpId);
    if (!lump) {
        scriptError("Sound:open attempted to load sound lump id %d that doesn't exist", lumpId);
        return;
    }
    openReported(*sound, lump, lumpId, true);
}

// The natives that act on one script sound and push nothing.
#define SOUND_ACTION(function, nativeName, call)                                                                     \
    void function()                                                                                                   \
    {                                                                                                                 \
        const auto [id] = popInts<1>();                                                                               \
        if (PSound* sound = findSoundOr(uint32_t(id), NativeReport::WARNING,                                          \
                nativeName " attempted to use sound id %d, which doesn't appear to be loaded"))                       \
            sound->call();                                                                                            \
    }
SOUND_ACTION(soundPause, "Sound:pause", pause)
SOUND_ACTION(soundResume, "Sound:resume", resume)
SOUND_ACTION(soundStop, "Sound:stop", stop)
#undef SOUND_ACTION

// The natives that give one script sound a value and push nothing.
#define SOUND_SETTER(function, nativeName, call)                                                                     \
    void function()                                                                                                   \
    {                                                                                                                 \
        const auto [id, value] = popInts<2>();                                                                        \
        if (PSound* sound = findSoundOr(uint32_t(id), NativeReport::WARNING,                                          \
                nativeName " attempted to use sound id %d, which doesn't appear to be loaded"))                       \
            sound->call(value);                                                                                       \
    }
SOUND_SETTER(soundPlay, "Sound:play", play)
SOUND_SETTER(soundSetVolume, "Sound:setVolume", setVolume)
SOUND_SETTER(soundSetPan, "Sound:setPan", setPan)
SOUND_SETTER(soundSetRate, "Sound:setRate", setRate)
SOUND_SETTER(soundSetPosition, "Sound:setPosition", setMsPosition)
#undef SOUND_SETTER

// The natives that read one value of a script sound; 0 for a missing id.
#define SOUND_GETTER(function, nativeName, call)                                                                     \
    void function()                                                                                                   \
    {                                                                                                                 \
        const auto [id] = popInts<1>();                                                                               \
        PSound* sound = findSoundOr(uint32_t(id), NativeReport::WARNING,                                              \
            nativeName " attempted to use sound id %d, which doesn't appear to be loaded");                           \
        vmPushInt(sound ? sound->call() : 0);                                                                         \
    }
SOUND_GETTER(soundGetVolume, "Sound:getVolume", getVolume)
SOUND_GETTER(soundGetPan, "Sound:getPan", getPan)
SOUND_GETTER(soundGetRate, "Sound:getRate", getRate)
SOUND_GETTER(soundGetPosition, "Sound:getPosition", msPosition)
SOUND_GETTER(soundLength, "Sound:length", msLength)
SOUND_GETTER(soundLoops, "Sound:loops", loopCount)
#undef SOUND_GETTER

// Playing 2 and paused 3; free, done and every other state read as done (1).
int32_t scriptStatus(PSound& sound)
{
    const int32_t status = sound.status();
    return status == SOUND_PLAYING || status == SOUND_PAUSED ? status : SOUND_DONE;
}

void soundStatus()
{
    const auto [id] = popInts<1>();
    PSound* sound = findSoundOr(
        uint32_t(id), NativeReport::WARNING, "Sound:status attempted to use sound id %d, which doesn't appear to be loaded");
    vmPushInt(sound ? scriptStatus(*sound) : SOUND_DONE);
}

void soundFlags()
{
    const auto [id, mode, value] = popInts<3>();
    if (mode == 2) {
        forEachResourceSoundOfLump(id, [flags = uint32_t(value)](PSound& sound) { sound.setFlags(flags); });
        return;
    }
    PSound* sound = findSoundOr(
        uint32_t(id), NativeReport::WARNING, "Sound:flags() attempted to use sound id %d, which doesn't appear to be loaded");
    if (!sound)
        return;
    if (mode == 0)
        sound->setFlags(uint32_t(value));
    else if (mode == 1)
        vmPushInt(int32_t(sound->flags()));
}

void soundMarkers()
{
    const auto [id] = popInts<1>();
    PSound* sound = findSound(uint32_t(id));
    int32_t count = 0;
    SoundMarker* markers = sound ? sound->markers(count) : nullptr;
    if (!markers) {
        vmPushInt(0);
        return;
    }
    std::vector<int32_t> values;
    values.reserve(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        values.push_back(markers[i].time);
        values.push_back(markers[i].label);
    }
    memFree(markers);
    vmPushArray(VESKO_INT32, values.data(), int32_t(values.size()));
}

// ---- Every sound ----

template <void (PSound::*Operation)()>
void soundAll()
{
    const auto [mask] = popInts<1>();
    forEachSelectedSound(uint32_t(mask), [](PSound& sound) { (sound.*Operation)(); });
}

void soundSetMasterVolume()
{
    const auto [volume] = popInts<1>();
    if (PSoundManager* manager = soundManager())
        manager->setMasterVolume(volume);
    else
        scriptWarning("%s", NO_SOUND_SYSTEM);
}

void soundGetMasterVolume()
{
    if (PSoundManager* manager = soundManager())
        vmPushInt(manager->getMasterVolume());
    else
        scriptWarning("%s", NO_SOUND_SYSTEM);
}

// ---- Resource sounds ----

void soundPlayResource()
{
    const auto [lumpId, loops] = popInts<2>();
    PSoundManager* manager = soundManager();
    if (!manager) {
        scriptWarning("%s", NO_SOUND_SYSTEM);
        return;
    }
    PSound* sound = manager->createSound();
    if (!sound)
        return;
    addResourceSound(lumpId, sound);
    CLump* lump = findLump(lumpId);
    if (!lump) {
        scriptError("Sound:playResource attempted to load sound lump id %d that doesn't exist", lumpId);
        return;
    }
    openReported(*sound, lump, lumpId, false);
    sound->play(loops);
}

template <void (PSound::*Operation)()>
void soundResourceAction()
{
    const auto [lumpId] = popInts<1>();
    forEachResourceSoundOfLump(lumpId, [](PSound& sound) { (sound.*Operation)(); });
}

template <void (PSound::*Setter)(int32_t)>
void soundResourceSetter()
{
    const auto [lumpId, value] = popInts<2>();
    forEachResourceSoundOfLump(lumpId, [value = value](PSound& sound) { (sound.*Setter)(value); });
}

void soundResourceStatus()
{
    const auto [lumpId] = popInts<1>();
    int32_t result = SOUND_DONE;
    forEachResourceSoundOfLump(lumpId, [&](PSound& sound) {
        if (result == SOUND_DONE)
            result = scriptStatus(sound);
    });
    vmPushInt(result);
}

constexpr NativeDeclaration SOUND_NATIVES[] = {
    DECLARED(80001, "Sound:create", "", "SOUND", ANY_WINDOW, soundCreate,
        "No manager: no-manager warning, result 0."),
    DECLARED(80002, "Sound:destroy", "id:SOUND", "", ANY_WINDOW, soundDestroy,
        "Missing id: \"Sound:destroy attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80003, "Sound:open", "id:SOUND, lumpId:ASSET", "", ANY_WINDOW, soundOpen,
        "Missing id: \"Sound:open attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80004, "Sound:play", "id:SOUND, loops:INT32", "", ANY_WINDOW, soundPlay,
        "Play (loops); missing id: \"Sound:play attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80005, "Sound:pause", "id:SOUND", "", ANY_WINDOW, soundPause,
        "Pause; missing id: \"Sound:pause attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80006, "Sound:resume", "id:SOUND", "", ANY_WINDOW, soundResume,
        "Resume; missing id: \"Sound:resume attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80007, "Sound:stop", "id:SOUND", "", ANY_WINDOW, soundStop,
        "Stop; missing id: \"Sound:stop attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80008, "Sound:status", "id:SOUND", "INT32", ANY_WINDOW, soundStatus,
        "The status reduced to three values: 2 (playing) -> 2, 3 (paused) -> 3, every other value (free, done, other) -> 1."),
    DECLARED(80009, "Sound:setVolume", "id:SOUND, volume0100:INT32", "", ANY_WINDOW, soundSetVolume,
        "SetVolume; missing id: \"Sound:setVolume attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80010, "Sound:getVolume", "id:SOUND", "INT32", ANY_WINDOW, soundGetVolume,
        "GetVolume; missing id: \"Sound:getVolume attempted to use sound id %d, which doesn't appear to be loaded\", result 0."),
    DECLARED(80011, "Sound:setPan", "id:SOUND, pan0100:INT32", "", ANY_WINDOW, soundSetPan,
        "SetPan; missing id: \"Sound:setPan attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80012, "Sound:getPan", "id:SOUND", "INT32", ANY_WINDOW, soundGetPan,
        "GetPan; missing id: \"Sound:getPan attempted to use sound id %d, which doesn't appear to be loaded\", result 0."),
    DECLARED(80013, "Sound:setRate", "id:SOUND, rateInHz:INT32", "", ANY_WINDOW, soundSetRate,
        "SetRate; missing id: \"Sound:setRate attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80014, "Sound:getRate", "id:SOUND", "INT32", ANY_WINDOW, soundGetRate,
        "GetRate; missing id: \"Sound:getRate attempted to use sound id %d, which doesn't appear to be loaded\", result 0."),
    DECLARED(80015, "Sound:setPosition", "id:SOUND, positionInMs:INT32", "", ANY_WINDOW, soundSetPosition,
        "SetMsPosition; missing id: \"Sound:setPosition attempted to use sound id %d, which doesn't appear to be loaded\"."),
    DECLARED(80016, "Sound:getPosition", "id:SOUND", "INT32", ANY_WINDOW, soundGetPosition,
        "MsPosition; missing id: \"Sound:getPosition attempted to use sound id %d, which doesn't appear to be loaded\", result 0."),
    DECLARED(80017, "Sound:length", "id:SOUND", "INT32", ANY_WINDOW, soundLength,
        "MsLength; missing id: \"Sound:length attempted to use sound id %d, which doesn't appear to be loaded\", result 0."),
    DECLARED(80018, "Sound:loops", "id:SOUND", "INT32", ANY_WINDOW, soundLoops,
        "LoopCount; missing id: \"Sound:loops attempted to use sound id %d, which doesn't appear to be loaded\", result 0."),
    DECLARED(80019, "Sound:playResource", "lumpId:ASSET, loops:INT32", "", ANY_WINDOW, soundPlayResource,
        "No manager: no-manager warning, nothing else."),
    DECLARED(80020, "Sound:pauseResource", "lumpId:ASSET", "", ANY_WINDOW, soundResourceAction<&PSound::pause>,
        "Pause on every resource sound whose held lump has that id."),
    DECLARED(80021, "Sound:resumeResource", "lumpId:ASSET", "", ANY_WINDOW, soundResourceAction<&PSound::resume>,
        "Resume on each such sound."),
    DECLARED(80022, "Sound:stopResource", "lumpId:ASSET", "", ANY_WINDOW, soundResourceAction<&PSound::stop>,
        "Stop on each such sound."),
    DECLARED(80023, "Sound:stopAll", "mask:INT32", "", ANY_WINDOW, soundAll<&PSound::stop>,
        "Stop on every sound of the sound id table, then on every resource sound, that the flag mask rule selects."),
    DECLARED(80024, "Sound:setMasterVolume", "volume0100:INT32", "", ANY_WINDOW, soundSetMasterVolume,
        "No manager: no-manager warning."),
    DECLARED(80025, "Sound:resourceStatus", "lumpId:ASSET", "INT32", ANY_WINDOW, soundResourceStatus,
        "Walks the resource sounds of that lump id in order: the first whose status is 2 gives 2, the first whose status is 3 gives 3 (whichever comes first ends the walk)."),
    DECLARED(80026, "Sound:flags", "id:SOUND, mode:INT32, value:INT32", "INT32", ANY_WINDOW, soundFlags,
        "Mode 2: the first argument is a lump id."),
    DECLARED(80027, "Sound:markers", "id:SOUND", "INT32[]", ANY_WINDOW, soundMarkers,
        "The sound's markers."),
    DECLARED(80028, "Sound:getMasterVolume", "", "INT32", ANY_WINDOW, soundGetMasterVolume,
        "No manager: no-manager warning and no result."),
    DECLARED(80029, "Sound:setResourceVolume", "lumpId:ASSET, volume:INT32", "", ANY_WINDOW, soundResourceSetter<&PSound::setVolume>,
        "SetVolume on every resource sound of that lump id."),
    DECLARED(80030, "Sound:pauseAll", "mask:INT32", "", ANY_WINDOW, soundAll<&PSound::pause>,
        "As Sound:stopAll with pause."),
    DECLARED(80031, "Sound:resumeAll", "mask:INT32", "", ANY_WINDOW, soundAll<&PSound::resume>,
        "As Sound:stopAll with resume."),
    DECLARED(80032, "Sound:setResourcePan", "lumpId:ASSET, pan:INT32", "", ANY_WINDOW, soundResourceSetter<&PSound::setPan>,
        "SetPan on every resource sound of that lump id."),
    DECLARED(80033, "Sound:setResourceRate", "lumpId:ASSET, rate:INT32", "", ANY_WINDOW, soundResourceSetter<&PSound::setRate>,
        "SetRate on every resource sound of that lump id."),
};

// ---- The "sounds" page ----

void writeSoundRow(CDebugPageWriter& writer, PSound& sound)
{
    writer.beginRow();
    writer.cell("%d", sound.id());
    if (const CLump* lump = sound.lump())
        writer.cell("<a href='vesko://assets(2,%d)'>%d</a>", int(lump->id), int(lump->id));
    else
        writer.cell("%s", "");
    const int32_t status = sound.status();
    if (status != SOUND_PLAYING && status != SOUND_PAUSED) {
        writer.cell("%s", "Done");
        writer.endRow();
        return;
    }
    writer.cell("%s", status == SOUND_PLAYING ? "Playing" : "Paused");
    for (int32_t value : { sound.getVolume(), sound.loopCount(), sound.getPan(), sound.getRate(), sound.msPosition(),
             sound.msLength(), int32_t(sound.flags()) })
        writer.cell("%d", value);
    writer.beginCell();
    int32_t count = 0;
    if (SoundMarker* markers = sound.markers(count)) {
        for (int32_t i = 0; i < count; ++i)
            writer.printf("%d %d ", markers[i].time, markers[i].label);
        memFree(markers);
    }
    writer.endCell();
    writer.endRow();
}

} // namespace

void soundsPage(CDebugPageWriter* writer, int* args)
{
    if (args[0] == -1) {
        writer->writeLine("%s", "&nbsp&nbsp<a href='vesko://sounds(0)'>Show Sound Info</a>");
        return;
    }
    if (args[0] == -2)
        return;
    writer->title("%s", "Sounds");
    PSoundManager* manager = soundManager();
    writer->writeLine("Master Volume: %d", manager ? manager->getMasterVolume() : 0);
    writer->writeLine("%s", "");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* header : { "Id", "Asset", "Status", "Volume", "Loop Count", "Pan", "Rate", "Position", "Length",
             "User Data", "Markers" })
        writer->cell("<b>%s</b>", header);
    writer->endRow();
    for (PSound* sound : soundTable())
        writeSoundRow(*writer, *sound);
    forEachResourceSound([&](PSound& sound) { writeSoundRow(*writer, sound); });
    writer->endTable();
}

void registerSoundNatives()
{
    registerNatives(SOUND_NATIVES);
    registerDebuggerPage("sounds", "Show Sounds", 0, soundsPage);
}

const NativeFamily soundNativeFamily = { "Sound", registerSoundNatives, nullptr };
