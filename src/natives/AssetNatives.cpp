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

constexpr uint32_t kKindString = 8;
constexpr uint32_t kKindData = 10;

// Locks taken by scripts, by asset id.
std::map<uint32_t, int32_t> scriptLocks;

CLumpController* lumps()
{
    CEngineState* engine = getEngineState();
    return engine ? &engine->lumpController : nullptr;
}

CFileLumpSource* engineFileSource()
{
    CEngineState* engine = getEngineState();
    return engine ? &engine->fileSource : nullptr;
}

// True unless the engine runs in development mode.
bool engineNormalMode()
{
    CEngineState* engine = getEngineState();
    return !engine || engine->normalMode;
}

CLump* lumpOf(int32_t id)
{
    CLumpController* controller = lumps();
    return controller ? controller->getLump(uint32_t(id)) : nullptr;
}

// A path argument that may be the null string (which reads as no path).
struct OptionalPath {
    static constexpr std::string_view nativeType = "STRING";
    uint32_t handle;
    static OptionalPath pop() { return OptionalPath { vmPopValue(VESKO_STRING) }; }
};

// With a path or a kind, registers a loose-file asset; otherwise loads the asset now.
void assetLoad(int32_t id, int32_t kind, OptionalPath pathArgument)
{
    const std::string path = pathArgument.handle ? hostFileName(vmStringChars(pathArgument.handle)) : std::string();
    if (pathArgument.handle || kind) {
        if (CFileLumpSource* source = engineFileSource())
            source->addLump(uint32_t(id), uint32_t(kind), path.c_str());
        return;
    }
    if (!lumpOf(id))
        scriptWarning("Asset %d does not exist", id);
}

int32_t assetExists(int32_t id)
{
    CLumpController* controller = lumps();
    return controller && controller->hasLump(uint32_t(id)) ? 1 : 0;
}

// Only in development mode.
int32_t assetLoadDefinitions(Text fileName)
{
    const std::string file = hostFileName(fileName.chars);
    CFileLumpSource* source = engineFileSource();
    return !engineNormalMode() && source && source->parseDefinitions(file.c_str()) ? 1 : 0;
}

int32_t assetIsNormalMode()
{
    return engineNormalMode() ? 1 : 0;
}

void assetPreload(int32_t id)
{
    if (CLumpController* controller = lumps())
        controller->queuePreload(uint32_t(id));
}

int32_t assetPreloadPercent(int32_t id)
{
    CLumpController* controller = lumps();
    return controller ? controller->preloadPercent(uint32_t(id)) : 0;
}

// Not implemented, as in the engine.
void assetSave(NativeName native, Text, int32_t)
{
    scriptWarning("%s() not implemented", native.text);
}

// Mode 1 frees unlocked lumps until value bytes are freed (-1: all); 2 sets the cache size above
// which each frame trims the cache.
void assetSetCache(int32_t mode, int32_t value)
{
    CLumpController* controller = lumps();
    if (mode == 1 && controller)
        controller->purge(value);
    else if (mode == 2 && getEngineState())
        getEngineState()->heapSize = value;
}

// Drops the cached lump unless it is locked.
void assetUnload(int32_t id)
{
    if (CLumpController* controller = lumps())
        controller->unloadLump(uint32_t(id));
}

// Mode 1: the text of a STR asset; 2: the INT32 words of a DATA asset. Each mode pushes the null
// value of its own type when it fails.
Pushed assetGetData(NativeName native, int32_t mode, int32_t id)
{
    if (mode != 1 && mode != 2) {
        scriptError("Illegal mode for %s()", native.text);
        vmPushValue(VESKO_STRING, 0);
        return {};
    }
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
        const void* zero = lump->data ? std::memchr(lump->data, 0, lump->size) : nullptr;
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
    vmPushArray(VESKO_INT32, lump->data, int32_t(lump->size / 4));
    return {};
}

// Loads the asset; a flag other than 0 locks it, 0 takes back one of the script's own locks.
void assetLock(int32_t id, int32_t flag)
{
    CLump* lump = lumpOf(id);
    if (!lump)
        return;
    int32_t& locks = scriptLocks[uint32_t(id)];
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
    CLumpController* controller = lumps();
    CLump* lump = controller && controller->hasLump(uint32_t(id)) ? controller->getLump(uint32_t(id)) : nullptr;
    return lump ? int32_t(lump->kind) : 0;
}

// 0 aborts the streamed preload and empties the queue.
void assetCancelPreload(int32_t id)
{
    if (CLumpController* controller = lumps())
        controller->cancelPreload(uint32_t(id));
}

// The source is a file or asset name (a string) or an asset id.
std::string assetGetPreference(AnyValue source, Text keyPath, Text name, Text fallback)
{
    CPeluPrefs prefs;
    CLump* lump = nullptr;
    CLumpController* controller = lumps();
    if (vmIsArray(source.value.payload)) {
        const std::string sourceName = vmStringChars(source.value.payload);
        const std::string file = "$game\\" + hostFileName(sourceName.c_str());
        if (file.size() < size_t(kMaxPath) && isFile(file.c_str()))
            prefs.open(file.c_str());
        else if (controller)
            lump = controller->getLumpByName(sourceName.c_str());
    } else if (controller) {
        lump = controller->getLump(source.value.payload);
    }
    if (lump && lump->data)
        prefs.openMemory(reinterpret_cast<const char*>(lump->data), lump->size);
    return prefs.getString(keyPath.chars, name.chars, fallback.chars);
}

// The lump sources' optional hooks.
void assetNotifySources1(int32_t value)
{
    if (CLumpController* controller = lumps())
        controller->sourcesHook6(value);
}

void assetNotifySources2(int32_t value)
{
    if (CLumpController* controller = lumps())
        controller->sourcesHook7(value);
}

void assetNotifySources3(int32_t value)
{
    if (CLumpController* controller = lumps())
        controller->sourcesHook8(value);
}

int32_t assetQuerySources(int32_t value)
{
    CLumpController* controller = lumps();
    return controller ? controller->sourcesQuery12(value) : 0;
}

constexpr NativeDeclaration kAssetNatives[] = {
    NATIVE(160001, "Asset:load", "id:ASSET, kind:INT32, path:STRING", "", ANY_WINDOW, assetLoad,
        "With a path or a kind, registers the loose file as the asset of the id; with neither, loads the asset now "
        "and warns when it does not exist."),
    NATIVE(160002, "Asset:exists", "id:ASSET", "INT32", ANY_WINDOW, assetExists,
        "1 when some source knows the asset, else 0; nothing is loaded."),
    NATIVE(160003, "Asset:loadDefinitions", "fileName:STRING", "INT32", ANY_WINDOW, assetLoadDefinitions,
        "In development mode, adds the assets the definitions file names and gives 1; 0 in normal mode or when the "
        "file cannot be read."),
    NATIVE(160004, "Asset:isNormalMode", "", "INT32", ANY_WINDOW, assetIsNormalMode,
        "1 when assets come from archives, 0 in development mode (loose files)."),
    NATIVE(160005, "Asset:preload", "id:ASSET", "", ANY_WINDOW, assetPreload,
        "Queues the asset to be read ahead in the background."),
    NATIVE(160006, "Asset:preloadPercent", "id:ASSET", "INT32", ANY_WINDOW, assetPreloadPercent,
        "How much of the asset is read: 0 not cached, 100 complete, between while it streams (1 before anything is "
        "read)."),
    NATIVE(160007, "Asset:save", "text:STRING, value:INT32", "", ANY_WINDOW, assetSave,
        "Not implemented: warns and does nothing."),
    NATIVE(160008, "Asset:setCache", "mode:INT32, value:INT32", "", ANY_WINDOW, assetSetCache,
        "Mode 1 frees unlocked assets until value bytes are freed (-1: all); mode 2 sets the cache size each frame "
        "trims to; another mode does nothing."),
    NATIVE(160009, "Asset:unload", "id:ASSET", "", ANY_WINDOW, assetUnload,
        "Drops the cached asset unless it is locked; an unknown id does nothing."),
    NATIVE(160010, "Asset:getData", "mode:INT32, id:ASSET", "STRING or INT32[]; failing STRING or INT32[]", ANY_WINDOW,
        assetGetData,
        "Mode 1 gives the text of a string asset, mode 2 the INT32 words of a data asset; an asset of another kind "
        "or another mode is reported and gives the null array (a missing asset quietly)."),
    NATIVE(160011, "Asset:lock", "id:ASSET, flag:INT32", "", ANY_WINDOW, assetLock,
        "Loads the asset and locks it in the cache (flag not 0) or takes back one lock the scripts took (flag 0); a "
        "missing asset does nothing."),
    NATIVE(160012, "Asset:getType", "id:ASSET", "INT32", ANY_WINDOW, assetGetType,
        "The asset's kind, loading it; 0 when no source knows it."),
    NATIVE(160013, "Asset:cancelPreload", "id:ASSET", "", ANY_WINDOW, assetCancelPreload,
        "Takes the asset off the preload queue; 0 aborts the read under way and empties the queue."),
    NATIVE(160014, "Asset:getPreference", "source:ANY, keyPath:STRING, name:STRING, default:STRING", "STRING",
        ANY_WINDOW, assetGetPreference,
        "A value of a settings text: the source is a file under the title's folder or an asset named by a string, or "
        "an asset id; the default when the source or the value is missing."),
    NATIVE(160015, "Asset:notifySources3", "value:INT32", "", ANY_WINDOW, assetNotifySources3,
        "Passes the value to the third optional hook of every asset source."),
    NATIVE(160016, "Asset:notifySources1", "value:INT32", "", ANY_WINDOW, assetNotifySources1,
        "Passes the value to the first optional hook of every asset source."),
    NATIVE(160017, "Asset:querySources", "value:INT32", "INT32", ANY_WINDOW, assetQuerySources,
        "The first answer other than 0 of the asset sources' optional query; 0 when none answers."),
    NATIVE(160018, "Asset:notifySources2", "value:INT32", "", ANY_WINDOW, assetNotifySources2,
        "Passes the value to the second optional hook of every asset source."),
};

}

void registerAssetNatives()
{
    scriptLocks.clear();
    registerNatives(kAssetNatives);
    registerDebuggerPage("assets", "Show Assets", 0, assetsPage);
}

const NativeFamily assetNativeFamily = { "Asset", registerAssetNatives, nullptr };
