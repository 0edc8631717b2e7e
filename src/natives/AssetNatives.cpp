// The Asset natives: thin calls on the engine's lump cache and its own loose-file source. The one
// thing they keep is how many locks each script took on an asset: a script unlocks only what it
// locked, so it can never drive a lump's lock count below the locks the engine itself holds (and
// free pixels the engine still draws).
#include "natives/AssetNatives.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "assets/FileLumpSource.h"
#include "assets/Lump.h"
#include "assets/LumpController.h"
#include "engine/EngineState.h"
#include "engine/NativeArgs.h"
#include "foundation/FileSystem.h"
#include "foundation/PeluPrefs.h"
#include "natives/AssetsPage.h"
#include "engine/NativeDeclarations.h"
#include "natives/ScriptFileNames.h"

namespace {

// These are the lump kinds Asset:getData accepts: 8 for a STR asset's text in mode 1, 10 for a
// DATA asset's words in mode 2. They are compared with CLump::kind.
constexpr uint32_t kKindString = 8;
constexpr uint32_t kKindData = 10;

// Locks taken by scripts, by asset id.
std::map<uint32_t, int32_t> scriptLocks;

// The engine's lump cache and loose-file source: scripts run only while the engine exists.
CLumpController& lumps()
{
    // Each helper calls getEngineState() anew, so it always reaches the engine's current
    // controller, file source and mode flag rather than a pointer kept from registration.
    return getEngineState()->lumpController;
}

CFileLumpSource& engineFileSource()
{
    return getEngineState()->fileSource;
}

// True unless the engine runs in development mode.
bool engineNormalMode()
{
    return getEngineState()->normalMode;
}

CLump* lumpOf(int32_t id)
{
    // The id is cast to unsigned, so a negative script id becomes a large lump id rather than
    // being rejected. A null result means no source had the lump.
    return lumps().getLump(uint32_t(id));
}

// A path argument that may be the null string (which reads as no path).
struct OptionalPath {
    // nativeType gives the declaration machinery the script type. pop keeps the raw string handle
    // off the VM stack unconverted, so the null handle (0) can be told apart from every real
    // string.
    static constexpr std::string_view nativeType = "STRING";
    uint32_t handle;
    static OptionalPath pop() { return OptionalPath { vmPopValue(VESKO_STRING) }; }
};

// With a path or a kind, registers a loose-file asset; otherwise loads the asset now.
void assetLoad(int32_t id, int32_t kind, OptionalPath pathArgument)
{
    // A null handle gives no path. A real one is turned into the host's form first, and the
    // std::string keeps that text alive for the c_str() passed to addLump.
    const std::string path = pathArgument.handle ? hostFileName(vmStringChars(pathArgument.handle)) : std::string();
    // A path alone, a kind alone, or both all mean registration. A path with kind 0 and a kind
    // with no path are both handed to addLump as they are.
    if (pathArgument.handle || kind) {
        engineFileSource().addLump(uint32_t(id), uint32_t(kind), path.c_str());
        return;
    }
    // With neither a path nor a kind, fetching the lump is the load. A missing one only warns, and
    // the script carries on.
    if (!lumpOf(id))
        scriptWarning("Asset %d does not exist", id);
}

int32_t assetExists(int32_t id)
{
    // hasLump answers without fetching the lump, unlike lumpOf.
    return lumps().hasLump(uint32_t(id)) ? 1 : 0;
}

// Only in development mode.
int32_t assetLoadDefinitions(Text fileName)
{
    // The name is converted before the mode is checked. In normal mode the && stops before
    // parseDefinitions, so nothing is read and the result is 0.
    const std::string file = hostFileName(fileName.chars);
    return !engineNormalMode() && engineFileSource().parseDefinitions(file.c_str()) ? 1 : 0;
}

int32_t assetIsNormalMode()
{
    return engineNormalMode() ? 1 : 0;
}

void assetPreload(int32_t id)
{
    lumps().queuePreload(uint32_t(id));
}

int32_t assetPreloadPercent(int32_t id)
{
    return lumps().preloadPercent(uint32_t(id));
}

// Not implemented, as in the engine.
void assetSave(NativeName native, Text, int32_t)
{
    // The native's own name fills %s, so the warning carries the script name of the call.
    scriptWarning("%s() not implemented", native.text);
}

// Mode 1 frees unlocked lumps until value bytes are freed (-1: all); 2 sets the cache size above
// which each frame trims the cache.
void assetSetCache(int32_t mode, int32_t value)
{
    // Modes other than 1 and 2 do nothing. Mode 2 only stores the value in heapSize, the size that
    // each frame's trim compares the cache against.
    if (mode == 1)
        lumps().purge(value);
    else if (mode == 2)
        getEngineState()->heapSize = value;
}

// Drops the cached lump unless it is locked.
void assetUnload(int32_t id)
{
    lumps().unloadLump(uint32_t(id));
}

// Mode 1: the text of a STR asset; 2: the INT32 words of a DATA asset. Each mode pushes the null
// value of its own type when it fails.
Pushed assetGetData(NativeName native, int32_t mode, int32_t id)
{
    // The mode is checked before any lookup, so an illegal mode never fetches the lump. It pushes
    // the null string whichever result type the caller expected.
    if (mode != 1 && mode != 2) {
        scriptError("Illegal mode for %s()", native.text);
        vmPushValue(VESKO_STRING, 0);
        return {};
    }
    // The lump is looked up once for both modes. A lump of the wrong kind is reported and then
    // treated exactly like a missing one, so both failures share the same null push.
    CLump* lump = lumpOf(id);
    if (mode == 1) {
        if (lump && lump->kind != kKindString) {
            scriptError("Asset %d is not a string", id);
            lump = nullptr;
        }
        if (!lump) {
            vmPushValue(VESKO_STRING, 0);
            return {};
        }
        // Up to the first zero byte, and never past the lump.
        const void* zero = std::memchr(lump->data, 0, lump->size);
        // memchr searches only size bytes, so a text with no zero byte ends at the lump's end. For
        // example, the bytes 'a' 'b' 0 'c' 'd' (size 5) give length 2, and five bytes with no zero
        // give 5.
        const uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - lump->data) : lump->size;
        vmPushArray(VESKO_CHAR, lump->data, int32_t(length));
        return {};
    }
    if (lump && lump->kind != kKindData) {
        scriptError("Asset %d is not data", id);
        lump = nullptr;
    }
    if (!lump) {
        vmPushValue(VESKO_ARRAY_BIT | VESKO_INT32, 0);
        return {};
    }
    // size / 4 drops the trailing bytes: 7 bytes give one word, and 1 to 3 bytes give an empty
    // array rather than the null one.
    vmPushArray(VESKO_INT32, lump->data, int32_t(lump->size / 4));
    return {};
}

// Loads the asset; a flag other than 0 locks it, 0 takes back one of the script's own locks.
void assetLock(int32_t id, int32_t flag)
{
    // Fetching the lump is also what loads it before locking. A missing lump leaves both counts
    // untouched.
    CLump* lump = lumpOf(id);
    if (!lump)
        return;
    // operator[] makes a zero entry the first time an id is seen, so the map holds one count per
    // id ever passed with an existing lump.
    int32_t& locks = scriptLocks[uint32_t(id)];
    // A lock always raises both counts. An unlock needs both a lock of the script's own and a lump
    // count above 0. For example, with one engine lock, a script lock takes lockCount to 2; the
    // first unlock takes it back to 1, and a second unlock finds the script's count at 0 and does
    // nothing.
    if (flag) {
        ++lump->lockCount;
        ++locks;
    } else if (locks > 0 && lump->lockCount > 0) {
        --lump->lockCount;
        --locks;
    }
}

int32_t assetGetType(int32_t id)
{
    // hasLump gates the fetch, so an id no source has gives 0 without any load attempt. A present
    // asset is fetched, which loads it, to read its kind.
    CLump* lump = lumps().hasLump(uint32_t(id)) ? lumps().getLump(uint32_t(id)) : nullptr;
    return lump ? int32_t(lump->kind) : 0;
}

// 0 aborts the streamed preload and empties the queue.
void assetCancelPreload(int32_t id)
{
    lumps().cancelPreload(uint32_t(id));
}

// The source is a file or asset name (a string) or an asset id.
std::string assetGetPreference(AnyValue source, Text keyPath, Text name, Text fallback)
{
    // prefs is opened from a game file, from a lump's bytes, or not at all. getString runs in
    // every case and falls back to the default when nothing gives the value.
    CPeluPrefs prefs;
    CLump* lump = nullptr;
    // An array value is read as a string name. Any other value is used directly as the asset id.
    if (vmIsArray(source.value.payload)) {
        const std::string sourceName = vmStringChars(source.value.payload);
        // A file in the game folder wins over an asset of the same name. Only when no such file
        // exists is the plain name looked up among the lumps.
        const std::string file = "$game\\" + hostFileName(sourceName.c_str());
        if (isFile(file.c_str()))
            prefs.open(file.c_str());
        else
            lump = lumps().getLumpByName(sourceName.c_str());
    } else {
        lump = lumps().getLump(source.value.payload);
    }
    // The lump's bytes are read in place with an explicit size, so no zero terminator is needed.
    if (lump)
        prefs.openMemory(reinterpret_cast<const char*>(lump->data), lump->size);
    return prefs.getString(keyPath.chars, name.chars, fallback.chars);
}

// The lump sources' optional hooks.
void assetNotifySources1(int32_t value)
{
    // These four natives pass the value straight to the controller's source hooks and add no logic
    // of their own.
    lumps().sourcesHook6(value);
}

void assetNotifySources2(int32_t value)
{
    lumps().sourcesHook7(value);
}

void assetNotifySources3(int32_t value)
{
    lumps().sourcesHook8(value);
}

int32_t assetQuerySources(int32_t value)
{
    return lumps().sourcesQuery12(value);
}

// What the family's natives share, said once on its page.
constexpr char kAssetFamilyNote[]
    = "Asset:load, Asset:loadDefinitions and Asset:getPreference name files by the engine's paths: `\\` (or `/`) "
      "between names, an alias such as `$game\\` for a folder the engine knows, a relative path from the current "
      "folder (the paths a definitions file lists are stored with the current folder in front when it is read). A "
      "path of more than 259 characters, an alias counted as the folder it stands for, names no file.";

// Each entry ties a native number (family 16 in front) and a script name to its argument and
// result types, its window rule, its handler and the text shown for it. The handler's parameter
// types decide how arguments are popped.
constexpr NativeDeclaration kAssetNatives[] = {
    NATIVE(160001, "Asset:load", "id:ASSET, kind:INT32, path:STRING", "", ANY_WINDOW, assetLoad,
        "With a path (not the null string) or a kind other than 0, registers the loose file at the path as the "
        "asset of the id, of that kind, in the engine's loose-file source (replacing what that source had for the "
        "id; a copy already cached stays until unloaded); a path naming no file, the empty string, or the null "
        "string with a kind leaves the id there with nothing to read, so the asset is missing unless another "
        "source has it. A file of 4 GiB or more is no asset; one over 2 GiB exists but cannot be loaded (standard "
        "error says \"FATAL: Out of memory allocating <size> bytes\" at each try), so every read finds it missing. "
        "With neither, loads the asset now and warns \"Asset %d does not exist\" when no source has it."),
    NATIVE(160002, "Asset:exists", "id:ASSET", "INT32", ANY_WINDOW, assetExists,
        "1 when some source has the asset, else 0 (an empty file is no asset: 0); nothing is loaded."),
    NATIVE(160003, "Asset:loadDefinitions", "fileName:STRING", "INT32", ANY_WINDOW, assetLoadDefinitions,
        "In development mode (-a), adds the assets the definitions file (ASSETS.DEF syntax) names and gives 1. 0 in "
        "normal mode, where nothing is read; 0 adding nothing when the title has no type names (no IDS.DEF was read "
        "at its start) and when the file cannot be read or is over 64 MiB; 0 at the first lump written wrong, with "
        "the lumps before it added."),
    NATIVE(160004, "Asset:isNormalMode", "", "INT32", ANY_WINDOW, assetIsNormalMode,
        "1 when assets come from archives, 0 in development mode (the -a switch: loose files listed in "
        "ASSETS.DEF)."),
    NATIVE(160005, "Asset:preload", "id:ASSET", "", ANY_WINDOW, assetPreload,
        "Queues the asset to be read ahead while frames have time to spare, which they have only while a frame "
        "rate is set (System:setFrameRate; without one nothing is read ahead), the last one queued first; ignored "
        "when 100 are queued. Only a loose file is ever read ahead: an asset of developer mode (-a), or one "
        "Asset:load registered with a path. An archive's asset is never read ahead (archives are not streamed): its "
        "queued id is dropped, so in a packed title Asset:preloadPercent of the title's own assets stays 0 until "
        "something loads them."),
    NATIVE(160006, "Asset:preloadPercent", "id:ASSET", "INT32", ANY_WINDOW, assetPreloadPercent,
        "How much of the asset is read: 0 not cached, 100 complete, while it streams the whole percent read but at "
        "least 1 (before anything is read, and while less than 1 % of a large file is); only loose files stream (see "
        "Asset:preload). An asset being read counts toward the cache size (Asset:setCache mode 2) and the trim "
        "of each frame may drop it as any unlocked asset: the read is then abandoned and the percent falls back to "
        "0 until the asset is loaded or queued again, as it always does at the frame after the read starts for an "
        "asset larger than the cache size."),
    NATIVE(160007, "Asset:save", "text:STRING, value:INT32", "", ANY_WINDOW, assetSave,
        "Not implemented: warns \"Asset:save() not implemented\" and does nothing."),
    NATIVE(160008, "Asset:setCache", "mode:INT32, value:INT32", "", ANY_WINDOW, assetSetCache,
        "Mode 1 frees unlocked cached assets until value bytes are freed (-1: all of them; 0 or another negative "
        "value: one, when any is unlocked); mode 2 sets the cache size in bytes above which each frame trims the "
        "cache (the HeapSize setting, 2000000 at start; a negative size: never; with a fixed heap, [General] "
        "FixedHeapSize, no frame trims it whatever the size: the heap frees what it lacks); another mode does "
        "nothing."),
    NATIVE(160009, "Asset:unload", "id:ASSET", "", ANY_WINDOW, assetUnload,
        "Drops the cached asset unless it is locked (it is read again when next used); an unknown id does "
        "nothing."),
    NATIVE(160010, "Asset:getData", "mode:INT32, id:ASSET", "STRING or INT32[]; failing STRING or INT32[]", ANY_WINDOW,
        assetGetData,
        "Mode 1: a new string of a STR asset's text, up to its first zero byte or its end. Mode 2: a new INT32 "
        "array of a DATA asset's bytes as little-endian words (size / 4 of them: an empty array for 1 to 3 bytes). A "
        "missing asset (an empty file too) gives the null string (mode 1) or the null INT32 array (mode 2) quietly; "
        "an asset of another kind is reported (\"Asset %d is not a string\", \"Asset %d is not data\") and gives "
        "the same, and so does a text or array of more than 256 MiB (\"Array <handle> of <bytes> bytes is too "
        "large\"); another mode is reported (\"Illegal mode for Asset:getData()\") and gives the null string."),
    NATIVE(160011, "Asset:lock", "id:ASSET, flag:INT32", "", ANY_WINDOW, assetLock,
        "Loads the asset and locks it in the cache, one lock more (flag not 0), or takes back one lock the scripts "
        "took on it (flag 0; never one of the engine's own); a missing asset does nothing."),
    NATIVE(160012, "Asset:getType", "id:ASSET", "INT32", ANY_WINDOW, assetGetType,
        "The asset's kind number as its source stores it (in the usual numbering 1 IMAGE, 2 CAN, 4 WAV, 7 MP3, 8 "
        "STR, 9 JPG, 10 DATA, which a title's archive stores as they are, so that a packed asset gives the number "
        "its loose file gives), loading it; 0 when no source has it."),
    NATIVE(160013, "Asset:cancelPreload", "id:ASSET", "", ANY_WINDOW, assetCancelPreload,
        "Takes the asset off the preload queue; 0 aborts the read under way and empties the queue."),
    NATIVE(160014, "Asset:getPreference", "source:ANY, keyPath:STRING, name:STRING, default:STRING", "STRING",
        ANY_WINDOW, assetGetPreference,
        "The value name under the key path of a preference text: for a string source, the file of that name in the "
        "title's folder (`$game\\`) when it exists, else the asset whose file bears that name (a loose file's "
        "name, case counting); for an INT32 source, the asset of that id. The default when the source or the "
        "value is missing."),
    NATIVE(160015, "Asset:notifySources3", "value:INT32", "", ANY_WINDOW, assetNotifySources3,
        "Passes the value to the third optional hook of every asset source; no source of this engine acts on it."),
    NATIVE(160016, "Asset:notifySources1", "value:INT32", "", ANY_WINDOW, assetNotifySources1,
        "Passes the value to the first optional hook of every asset source; no source of this engine acts on it."),
    NATIVE(160017, "Asset:querySources", "value:INT32", "INT32", ANY_WINDOW, assetQuerySources,
        "The first answer other than 0 of the asset sources' optional query; no source of this engine answers, so "
        "0."),
    NATIVE(160018, "Asset:notifySources2", "value:INT32", "", ANY_WINDOW, assetNotifySources2,
        "Passes the value to the second optional hook of every asset source; no source of this engine acts on it."),
};

}

void registerAssetNatives()
{
    // Clearing here starts every script lock count at zero, so no unlock after this registration
    // can take back a lock counted before it.
    scriptLocks.clear();
    registerNatives(kAssetNatives);
    // The note is filed under family 16, the same number that prefixes every native above.
    registerFamilyNote(16, kAssetFamilyNote);
    // The debugger page "assets" is drawn by assetsPage with the args its links carry.
    registerDebuggerPage("assets", "Show Assets", 0, assetsPage);
}

// The family record names the family, gives its registration function, and leaves the third slot
// null.
const NativeFamily assetNativeFamily = { "Asset", registerAssetNatives, nullptr };
