// The Sound natives. Script sounds live in the sound id table from Sound:create to Sound:destroy;
// resource sounds live in their own list until the per-frame sweep finds them done. A missing
// sound id is a warning; a missing lump, a lump that is not a sound and a refused sound are fatal
// script errors.
#include "sound/SoundNatives.h"

#include <optional>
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

// This is the one warning text used when a native is called with sound off.
constexpr char NO_SOUND_SYSTEM[] = "Sound function called but sound system not activated.";

// The engine's sound manager; null when sound is off (reported by the callers that need it).
// Scripts, and the debugger's pages, run only while the engine exists.
PSoundManager* soundManager()
{
    // This lookup gives no warning, so the debugger page can read the manager quietly when sound
    // is off.
    return getEngineState()->soundManager;
}

// The sound manager a native needs; null after the warning that sound is off.
PSoundManager* soundManagerOrWarn()
{
    // Callers return as soon as this is null, so each native gives this warning at most once.
    PSoundManager* manager = soundManager();
    if (!manager)
        scriptWarning("%s", NO_SOUND_SYSTEM);
    return manager;
}

// The lump a sound is to be opened on; a missing one is reported under the native's name.
CLump* soundLumpOr(NativeName native, int32_t lumpId)
{
    // The script's lump id is looked up as unsigned. A missing lump is reported as a script error
    // naming the native, and callers still test the null that comes back.
    CLump* lump = getEngineState()->lumpController.getLump(uint32_t(lumpId));
    if (!lump)
        scriptError("%s attempted to load sound lump id %d that doesn't exist", native.text, lumpId);
    return lump;
}

// Opens sound on the lump, clearing the last-error code first so that a refusal is told from a
// lump of the wrong kind by this open alone. Reports a failure.
void openReported(PSound& sound, CLump* lump, int32_t lumpId, bool namesLump)
{
    // The code is reset so that a MEDIAERR_LUMP_TYPE seen after the open can only have come from
    // this open and not from an earlier call.
    setLastErrorCode(0);
    // On success nothing is reported. On failure, a lump of the wrong kind gets its own message;
    // otherwise the sound's error text is reported, with the lump id added when namesLump is set
    // (Sound:open sets it, Sound:playResource does not).
    if (sound.open(lump))
        return;
    // Sound:playResource names Sound:open in this report too.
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
    // Examples: mask 3 picks flags 2 (bit 1 is shared) but not flags 4. Mask 0x80000001 picks
    // flags 2 and 4, but not flags 1, nor any flags with bit 31 set.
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
    // Script sounds are visited before resource sounds, so every operation reaches them in that
    // order.
    for (PSound* sound : soundTable())
        if (soundMaskSelects(mask, sound->flags()))
            operation(*sound);
    forEachResourceSound([&](PSound& sound) {
        if (soundMaskSelects(mask, sound.flags()))
            operation(sound);
    });
}

// ---- Script sounds ----

// A script sound id looked up before the handler runs; one not in the table warns.
constexpr IdReport kSoundLoaded
    = unknownId("%s attempted to use sound id %d, which doesn't appear to be loaded", NativeReport::WARNING);
using LoadedSound = Found<PSound, kSoundLoaded>;

int32_t soundCreate(NativeName native)
{
    // With sound off the warning is given and the script gets 0.
    PSoundManager* manager = soundManagerOrWarn();
    if (!manager)
        return 0;
    // A sound the manager refuses also gives 0, with a warning naming the native.
    PSound* sound = manager->createSound();
    if (!sound) {
        scriptWarning("%s Sound Manager unable to create sound", native.text);
        return 0;
    }
    // The table is keyed by the sound's own id, which is the value the script keeps as its handle.
    addSound(uint32_t(sound->id()), sound);
    return sound->id();
}

void soundDestroy(LoadedSound sound)
{
    // The sound leaves the table before it is deleted, so no later lookup can return the freed
    // object.
    removeSound(uint32_t(sound.id));
    delete sound.object;
}

void soundOpen(NativeName native, LoadedSound sound, int32_t lumpId)
{
    // Opening on the lump the sound already holds returns before any reopen, so its playback is
    // left as it was.
    if (soundHoldsLump(*sound, lumpId))
        return;
    // A missing lump is reported by soundLumpOr and nothing is opened, so the sound keeps its
    // sample.
    if (CLump* lump = soundLumpOr(native, lumpId))
        openReported(*sound, lump, lumpId, true);
}

// The natives that act on one script sound, give it a value or read one of its values.
template <void (PSound::*Action)()>
void soundAction(LoadedSound sound)
{
    ((*sound).*Action)();
}

// Each member-function pointer gives a separate handler, so one template serves every setter
// native in the table.
template <void (PSound::*Setter)(int32_t)>
void soundSetter(LoadedSound sound, int32_t value)
{
    ((*sound).*Setter)(value);
}

template <int32_t (PSound::*Getter)()>
int32_t soundGetter(LoadedSound sound)
{
    // A getter's value is the native's result.
    return ((*sound).*Getter)();
}

// Playing 2 and paused 3; free, done and every other state read as done (1).
int32_t scriptStatus(PSound& sound)
{
    // Only playing (2) and paused (3) reach scripts as they are; free, done, stopped and any other
    // state read as 1.
    const int32_t status = sound.status();
    return status == SOUND_PLAYING || status == SOUND_PAUSED ? status : SOUND_DONE;
}

// A missing sound reads as done.
int32_t soundStatus(Found<PSound, optionalId(kSoundLoaded)> sound)
{
    // With the optional lookup this handler also runs for an unknown id, with a null object, and
    // then gives done.
    return sound.object ? scriptStatus(*sound) : SOUND_DONE;
}

// Mode 2 names a lump and looks no sound id up; mode 1 alone pushes a result.
Pushed soundFlags(int32_t id, int32_t mode, int32_t value)
{
    // In mode 2 the first argument is a lump id. Every resource sound of that lump takes the
    // flags, and no sound id is looked up, so nothing is warned.
    if (mode == 2) {
        forEachResourceSoundOfLump(id, [flags = uint32_t(value)](PSound& sound) { sound.setFlags(flags); });
        return {};
    }
    // Its report names the native with the parentheses its call has in scripts.
    PSound* sound = findSoundOr(
        uint32_t(id), NativeReport::WARNING, "Sound:flags() attempted to use sound id %d, which doesn't appear to be loaded");
    // An unknown id warns with this native's own message and pushes nothing, in mode 1 too.
    if (!sound)
        return {};
    // Mode 0 sets and mode 1 pushes; any mode other than 0, 1 or 2 falls through and does nothing.
    if (mode == 0)
        sound->setFlags(uint32_t(value));
    else if (mode == 1)
        vmPushInt(int32_t(sound->flags()));
    return {};
}

// The times and labels in one INT32 array; INT32 0 for a missing sound or one without markers.
std::optional<Pushed> soundMarkers(Found<PSound, unknownId("")> sound)
{
    // markers fills count and hands over an array of that many entries, or null when the sound has
    // none to give.
    int32_t count = 0;
    SoundMarker* markers = sound->markers(count);
    // Returning no Pushed leaves the native with its failing result, the INT32 0.
    if (!markers)
        return std::nullopt;
    std::vector<int32_t> values;
    // Two values go in per marker, time then label, so three markers make a six-element array.
    values.reserve(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        values.push_back(markers[i].time);
        values.push_back(markers[i].label);
    }
    // The sound's array is freed here once copied, so the push that follows reads only the copy.
    memFree(markers);
    vmPushArray(VESKO_INT32, values.data(), int32_t(values.size()));
    return Pushed {};
}

// ---- Every sound ----

template <void (PSound::*Operation)()>
void soundAll(int32_t mask)
{
    // Stop, pause and resume reach each selected sound once, script sounds first.
    forEachSelectedSound(uint32_t(mask), [](PSound& sound) { (sound.*Operation)(); });
}

void soundSetMasterVolume(int32_t volume)
{
    // With sound off this only warns and nothing is set.
    if (PSoundManager* manager = soundManagerOrWarn())
        manager->setMasterVolume(volume);
}

// Without a sound system nothing is pushed.
Pushed soundGetMasterVolume()
{
    // With sound off nothing is pushed, after the warning.
    if (PSoundManager* manager = soundManagerOrWarn())
        vmPushInt(manager->getMasterVolume());
    return {};
}

// ---- Resource sounds ----

void soundPlayResource(NativeName native, int32_t lumpId, int32_t loops)
{
    PSoundManager* manager = soundManagerOrWarn();
    if (!manager)
        return;
    // A sound the manager refuses returns silently here, unlike Sound:create, which warns.
    PSound* sound = manager->createSound();
    if (!sound)
        return;
    // The sound joins the resource list under the lump before the lump is looked up, so one whose
    // lump is missing or whose open fails is in the list as well.
    addResourceSound(lumpId, sound);
    CLump* lump = soundLumpOr(native, lumpId);
    // A missing lump stops here: the listed sound is never opened or played.
    if (!lump)
        return;
    openReported(*sound, lump, lumpId, false);
    // Play comes only after the open, with the loop count exactly as the script gave it.
    sound->play(loops);
}

template <void (PSound::*Operation)()>
void soundResourceAction(int32_t lumpId)
{
    // This acts on each resource sound of the lump. With none, nothing happens and nothing is
    // reported.
    forEachResourceSoundOfLump(lumpId, [](PSound& sound) { (sound.*Operation)(); });
}

template <void (PSound::*Setter)(int32_t)>
void soundResourceSetter(int32_t lumpId, int32_t value)
{
    // The value is captured by copy and passed to each sound's setter.
    forEachResourceSoundOfLump(lumpId, [value](PSound& sound) { (sound.*Setter)(value); });
}

int32_t soundResourceStatus(int32_t lumpId)
{
    // The result starts as done, and the first playing or paused sound fixes it. Later sounds
    // cannot change it: done, paused, playing in list order gives 3.
    int32_t result = SOUND_DONE;
    forEachResourceSoundOfLump(lumpId, [&](PSound& sound) {
        if (result == SOUND_DONE)
            result = scriptStatus(sound);
    });
    return result;
}

// What every Sound native shares, said once on the family's page.
constexpr char SOUND_FAMILY_NOTE[]
    = "Sounds play on 256 voices. A script sound holds one from a Sound:open that succeeds until Sound:destroy "
      "(or until it is opened on another asset, which gives its voice back first); a resource sound holds one "
      "from Sound:playResource until the frame after it has finished or been stopped. With all 256 held, "
      "Sound:open and Sound:playResource of one more are reported (\"Sound error: No free sample handle\"), "
      "which ends the title.\n\n"
      "Volumes and pans (a sound's, a resource sound's, the master volume) are kept on the sound library's "
      "0..127 scale: a value is kept as 1.27 times it without the fraction and reads back as that divided by "
      "1.27 without the fraction, so a little nearer 0 than set (100 as 99, 50 as 49, 1 and -1 as 0). A value "
      "outside 0..100 is kept so (held within -1690932043..1690932043) and heard as 0 or 100. A pan of 0 is "
      "heard left and 100 right; the centre Sound:open gives a sound (64 of 127) reads back as 50, while 50 is "
      "kept as 63, a shade to the left (the right side at 63/64 of full).";

// Each entry binds an id, the script name, argument and result types, the windows it may run in,
// the handler and its page text. For LoadedSound parameters, the id is looked up before the
// handler runs.
constexpr NativeDeclaration SOUND_NATIVES[] = {
    NATIVE(80001, "Sound:create", "", "SOUND", ANY_WINDOW, soundCreate,
        "A new script sound with no sample yet. The sound starts with the main window (Window:open, or the window "
        "the engine opens after boot when the title opened none): before it, and when sound is off (-n, [General] "
        "DisableSoundSystem, no sound device), it warns \"Sound function called but sound system not activated.\" "
        "and gives 0; 0 with a warning too when the manager refuses one."),
    NATIVE(80002, "Sound:destroy", "id:SOUND", "", ANY_WINDOW, soundDestroy,
        "Frees the sound with its sample and its id; an unknown id only warns."),
    NATIVE(80003, "Sound:open", "id:SOUND, lumpId:ASSET", "", ANY_WINDOW, soundOpen,
        "Gives the sound the sample of a WAV or MP3 asset at the sample's own rate, full volume and centre pan, "
        "stopped at its start (the asset it holds already: nothing changes); an unknown id warns. A missing asset is "
        "reported and the sound keeps what it held; an asset that is not a sound, or one that does not open (no free "
        "voice too, see above), is reported and the sound then holds no sample."),
    NATIVE(80004, "Sound:play", "id:SOUND, loops:INT32", "", ANY_WINDOW, soundSetter<&PSound::play>,
        "Plays the sound from its start loops times (0: until stopped, below 0: once); a sound without a sample does "
        "nothing; an unknown id only warns."),
    NATIVE(80005, "Sound:pause", "id:SOUND", "", ANY_WINDOW, soundAction<&PSound::pause>,
        "Pauses a playing sound where it is; an unknown id only warns."),
    NATIVE(80006, "Sound:resume", "id:SOUND", "", ANY_WINDOW, soundAction<&PSound::resume>,
        "Plays a paused sound on from where it stopped; an unknown id only warns."),
    NATIVE(80007, "Sound:stop", "id:SOUND", "", ANY_WINDOW, soundAction<&PSound::stop>,
        "Ends the sound (its status becomes done); an unknown id only warns."),
    NATIVE(80008, "Sound:status", "id:SOUND", "INT32", ANY_WINDOW, soundStatus,
        "2 while playing, 3 while paused, else 1 (done; also a sound without a sample); an unknown id warns and gives "
        "1."),
    NATIVE(80009, "Sound:setVolume", "id:SOUND, volume0100:INT32", "", ANY_WINDOW, soundSetter<&PSound::setVolume>,
        "Sets the sound's volume, 0 to 100, kept on the 0..127 scale (see above); a sound without a sample ignores "
        "it (Sound:open sets full volume); an unknown id only warns."),
    NATIVE(80010, "Sound:getVolume", "id:SOUND", "INT32", ANY_WINDOW, soundGetter<&PSound::getVolume>,
        "The sound's volume, 0 to 100, as kept (see above; 100 for a new sample); 0 without a sample; an unknown id "
        "warns and gives 0."),
    NATIVE(80011, "Sound:setPan", "id:SOUND, pan0100:INT32", "", ANY_WINDOW, soundSetter<&PSound::setPan>,
        "Sets the sound's pan, 0 (left) to 100 (right), kept on the 0..127 scale (see above: 50 is a shade left of "
        "the centre Sound:open gives); a sound without a sample ignores it; an unknown id only warns."),
    NATIVE(80012, "Sound:getPan", "id:SOUND", "INT32", ANY_WINDOW, soundGetter<&PSound::getPan>,
        "The sound's pan, 0 (left) to 100 (right), as kept (see above; 50 for a new sample); 0 without a sample; an "
        "unknown id warns and gives 0."),
    NATIVE(80013, "Sound:setRate", "id:SOUND, rateInHz:INT32", "", ANY_WINDOW, soundSetter<&PSound::setRate>,
        "Plays the sample at the rate in samples a second, held to 100..400000; a sound without a sample ignores it; "
        "an unknown id only warns."),
    NATIVE(80014, "Sound:getRate", "id:SOUND", "INT32", ANY_WINDOW, soundGetter<&PSound::getRate>,
        "The rate the sample plays at, in samples a second (its own rate after Sound:open); 0 without a sample; an "
        "unknown id warns and gives 0."),
    NATIVE(80015, "Sound:setPosition", "id:SOUND, positionInMs:INT32", "", ANY_WINDOW,
        soundSetter<&PSound::setMsPosition>,
        "Moves the sound to the position in milliseconds at its rate, held to 0..its length: to the first sample at "
        "or after it, so that Sound:getPosition reads it back as set (below 1000 samples a second, where a sample "
        "lasts longer than 1 ms, as the start of that sample); a sound without a sample ignores it; an unknown id "
        "only warns."),
    NATIVE(80016, "Sound:getPosition", "id:SOUND", "INT32", ANY_WINDOW, soundGetter<&PSound::msPosition>,
        "The sound's position in milliseconds at its rate; 0 without a sample; an unknown id warns and gives 0."),
    NATIVE(80017, "Sound:length", "id:SOUND", "INT32", ANY_WINDOW, soundGetter<&PSound::msLength>,
        "The sample's length in milliseconds at the sound's rate; 0 without a sample; an unknown id warns and gives "
        "0."),
    NATIVE(80018, "Sound:loops", "id:SOUND", "INT32", ANY_WINDOW, soundGetter<&PSound::loopCount>,
        "The plays left: what Sound:play set (1 before the first play), one less at each repeat down to 1 (0 and "
        "counts below 0 stay as set); 0 without a sample; an unknown id warns and gives 0."),
    NATIVE(80019, "Sound:playResource", "lumpId:ASSET, loops:INT32", "", ANY_WINDOW, soundPlayResource,
        "Plays the sound asset loops times (0: until stopped, below 0: once) on a sound of its own, freed at the frame "
        "after it has finished; a missing asset, one that is not a sound or one that does not open (no free voice "
        "too: the 257th sound at once, see above) is reported and nothing plays; sound off (before Window:open too) "
        "only warns."),
    NATIVE(80020, "Sound:pauseResource", "lumpId:ASSET", "", ANY_WINDOW, soundResourceAction<&PSound::pause>,
        "Pauses every resource sound of the asset; none is no error."),
    NATIVE(80021, "Sound:resumeResource", "lumpId:ASSET", "", ANY_WINDOW, soundResourceAction<&PSound::resume>,
        "Resumes every paused resource sound of the asset; none is no error."),
    NATIVE(80022, "Sound:stopResource", "lumpId:ASSET", "", ANY_WINDOW, soundResourceAction<&PSound::stop>,
        "Ends every resource sound of the asset (they are then freed); none is no error."),
    NATIVE(80023, "Sound:stopAll", "mask:INT32", "", ANY_WINDOW, soundAll<&PSound::stop>,
        "Ends every script and resource sound whose flags the mask picks: 0 all, with bit 31 clear those sharing a "
        "bit with it, with bit 31 set those sharing none."),
    NATIVE(80024, "Sound:setMasterVolume", "volume0100:INT32", "", ANY_WINDOW, soundSetMasterVolume,
        "Sets the volume every sound is scaled by, 0 to 100, kept on the 0..127 scale (see above); sound off (before "
        "Window:open too) only warns."),
    NATIVE(80025, "Sound:resourceStatus", "lumpId:ASSET", "INT32", ANY_WINDOW, soundResourceStatus,
        "2 or 3 for the first of the asset's resource sounds that is playing or paused, else 1 (also for none)."),
    NATIVE(80026, "Sound:flags", "id:SOUND, mode:INT32, value:INT32", "INT32 or nothing; failing nothing", ANY_WINDOW,
        soundFlags,
        "Mode 0 sets the sound's flags word to value and mode 1 gives it (the only mode that leaves a value); mode 2 "
        "sets the flags of every resource sound of the asset whose id is the first argument; another mode does "
        "nothing; an unknown sound id warns and gives nothing, in mode 1 too."),
    NATIVE(80027, "Sound:markers", "id:SOUND", "INT32[] or INT32; failing INT32", ANY_WINDOW, soundMarkers,
        "The sample's cue points in time order as a new array 1..2n of pairs: the time (ms at the sound's rate) and "
        "the number its label text starts with (0 for none); the INT32 0 (not an array) for a sound without a "
        "sample, a sample without cue points or with more than 1000, and for an unknown id (no report)."),
    NATIVE(80028, "Sound:getMasterVolume", "", "INT32 or nothing", ANY_WINDOW, soundGetMasterVolume,
        "The volume every sound is scaled by, 0 to 100, as kept (see above; 100 at start); sound off (before "
        "Window:open too) warns and gives nothing."),
    NATIVE(80029, "Sound:setResourceVolume", "lumpId:ASSET, volume:INT32", "", ANY_WINDOW,
        soundResourceSetter<&PSound::setVolume>,
        "Sets the volume, 0 to 100, of every resource sound of the asset, as Sound:setVolume; none is no error."),
    NATIVE(80030, "Sound:pauseAll", "mask:INT32", "", ANY_WINDOW, soundAll<&PSound::pause>,
        "Pauses every script and resource sound the mask picks (as Sound:stopAll)."),
    NATIVE(80031, "Sound:resumeAll", "mask:INT32", "", ANY_WINDOW, soundAll<&PSound::resume>,
        "Resumes every paused script and resource sound the mask picks (as Sound:stopAll)."),
    NATIVE(80032, "Sound:setResourcePan", "lumpId:ASSET, pan:INT32", "", ANY_WINDOW,
        soundResourceSetter<&PSound::setPan>,
        "Sets the pan, 0 (left) to 100 (right), of every resource sound of the asset, as Sound:setPan; none is no "
        "error."),
    NATIVE(80033, "Sound:setResourceRate", "lumpId:ASSET, rate:INT32", "", ANY_WINDOW,
        soundResourceSetter<&PSound::setRate>,
        "Sets the rate in samples a second, held to 100..400000, of every resource sound of the asset; none is no "
        "error."),
};

// ---- The "sounds" page ----

void writeSoundRow(CDebugPageWriter& writer, PSound& sound)
{
    // This writes one row per sound, with cells in the order of the page's header.
    writer.beginRow();
    writer.cell("%d", sound.id());
    // The asset cell links to the assets page for that lump id; a sound without a lump gets an
    // empty cell.
    if (const CLump* lump = sound.lump())
        writer.cell("<a href='vesko://assets(2,%d)'>%d</a>", int(lump->id), int(lump->id));
    else
        writer.cell("%s", "");
    const int32_t status = sound.status();
    // A sound neither playing nor paused ends its row at the status cell, so the row is shorter
    // than the header.
    if (status != SOUND_PLAYING && status != SOUND_PAUSED) {
        writer.cell("%s", "Done");
        writer.endRow();
        return;
    }
    writer.cell("%s", status == SOUND_PLAYING ? "Playing" : "Paused");
    // These are in header order from Volume to User Data; the flags word is shown as User Data.
    for (int32_t value : { sound.getVolume(), sound.loopCount(), sound.getPan(), sound.getRate(), sound.msPosition(),
             sound.msLength(), int32_t(sound.flags()) })
        writer.cell("%d", value);
    writer.beginCell();
    int32_t count = 0;
    // Markers print as space-separated time and label pairs, and the array is freed here, as in
    // soundMarkers.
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
    // A first argument of -1 asks only for the link line and -2 for nothing; any other value
    // writes the full page.
    if (args[0] == -1) {
        writer->writeLine("%s", "&nbsp&nbsp<a href='vesko://sounds(0)'>Show Sound Info</a>");
        return;
    }
    if (args[0] == -2)
        return;
    writer->title("%s", "Sounds");
    PSoundManager* manager = soundManager();
    // Without a sound manager the page shows 0 and gives no warning.
    writer->writeLine("Master Volume: %d", manager ? manager->getMasterVolume() : 0);
    writer->writeLine("%s", "");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* header : { "Id", "Asset", "Status", "Volume", "Loop Count", "Pan", "Rate", "Position", "Length",
             "User Data", "Markers" })
        writer->cell("<b>%s</b>", header);
    writer->endRow();
    // Script sounds come first, then resource sounds, the same order the natives' walks use.
    for (PSound* sound : soundTable())
        writeSoundRow(*writer, *sound);
    forEachResourceSound([&](PSound& sound) { writeSoundRow(*writer, sound); });
    writer->endTable();
}

void registerSoundNatives()
{
    // This registers the native table, the shared note under family 8, and the debugger page
    // "sounds" with its link title.
    registerNatives(SOUND_NATIVES);
    registerFamilyNote(8, SOUND_FAMILY_NOTE);
    registerDebuggerPage("sounds", "Show Sounds", 0, soundsPage);
}

// The family descriptor holds its name, its registration function, and null for its last member.
const NativeFamily soundNativeFamily = { "Sound", registerSoundNatives, nullptr };
