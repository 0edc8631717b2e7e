// The Asset natives: thin calls on the engine's lump cache and its own loose-file source. The one
// thing they keep is how many locks each script took on an asset: a script unlocks only what it
// locked, so it can never drive a lump's lock count below the locks the engine itself holds (and
// free pixels the engine still draws).
#include "natives/AssetNatives.h"

#include <cstring>
#include <map>
#include <string>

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

// Asset:load(id, kind, path): with a path or a kind, registers a loose-file asset; otherwise loads
// the asset now.
void assetLoad()
{
    const uint32_t pathHandle = vmPopValue(VESKO_STRING);
    const std::string path = pathHandle ? hostFileName(vmStringChars(pathHandle)) : std::string();
    auto [id, kind] = popInts<2>();
    if (pathHandle || kind) {
        if (CFileLumpSource* source = engineFileSource())
            source->addLump(uint32_t(id), uint32_t(kind), path.c_str());
        return;
    }
    if (!lumpOf(id))
        scriptWarning("Asset %d does not exist", id);
}

// Asset:exists(id) -> 1 when a source knows the id; nothing is loaded.
void assetExists()
{
    const int32_t id = vmPopInt();
    CLumpController* controller = lumps();
    vmPushInt(controller && controller->hasLump(uint32_t(id)) ? 1 : 0);
}

// Asset:loadDefinitions(file) -> 1 when the definitions were read; only in development mode.
void assetLoadDefinitions()
{
    const std::string file = hostFileName(popText());
    CFileLumpSource* source = engineFileSource();
    vmPushInt(!engineNormalMode() && source && source->parseDefinitions(file.c_str()) ? 1 : 0);
}

// Asset:isNormalMode() -> 1 or 0
void assetIsNormalMode()
{
    vmPushInt(engineNormalMode() ? 1 : 0);
}

// Asset:preload(id)
void assetPreload()
{
    const int32_t id = vmPopInt();
    if (CLumpController* controller = lumps())
        controller->queuePreload(uint32_t(id));
}

// Asset:preloadPercent(id) -> 0 to 100
void assetPreloadPercent()
{
    const int32_t id = vmPopInt();
    CLumpController* controller = lumps();
    vmPushInt(controller ? controller->preloadPercent(uint32_t(id)) : 0);
}

// Asset:save(text, value): not implemented, as in the engine.
void assetSave()
{
    vmPopInt();
    popText();
    scriptWarning("Asset:save() not implemented");
}

// Asset:setCache(mode, value): 1 frees unlocked lumps until value bytes are freed (-1: all); 2 sets
// the cache size above which each frame trims the cache.
void assetSetCache()
{
    auto [mode, value] = popInts<2>();
    CLumpController* controller = lumps();
    if (mode == 1 && controller)
        controller->purge(value);
    else if (mode == 2 && getEngineState())
        getEngineState()->heapSize = value;
}

// Asset:unload(id): drops the cached lump unless it is locked.
void assetUnload()
{
    const int32_t id = vmPopInt();
    if (CLumpController* controller = lumps())
        controller->unloadLump(uint32_t(id));
}

// Asset:getData(mode, id) -> 1: the text of a STR asset; 2: the INT32 words of a DATA asset.
void assetGetData()
{
    auto [mode, id] = popInts<2>();
    if (mode != 1 && mode != 2) {
        scriptError("Illegal mode for Asset:getData()");
        vmPushValue(VESKO_STRING, 0);
        return;
    }
    CLump* lump = lumpOf(id);
    if (mode == 1) {
        if (lump && lump->kind != kKindString) {
            scriptError("Asset %d is not a string", id);
            lump = nullptr;
        }
        if (!lump) {
            vmPushValue(VESKO_STRING, 0);
            return;
        }
        // Up to the first zero byte, and never past the lump.
        const void* zero = lump->data ? std::memchr(lump->data, 0, lump->size) : nullptr;
        const uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - lump->data) : lump->size;
        vmPushArray(VESKO_CHAR, lump->data, int32_t(length));
        return;
    }
    if (lump && lump->kind != kKindData) {
        scriptError("Asset %d is not data", id);
        lump = nullptr;
    }
    if (!lump) {
        vmPushValue(VESKO_ARRAY_BIT | VESKO_INT32, 0);
        return;
    }
    vmPushArray(VESKO_INT32, lump->data, int32_t(lump->size / 4));
}

// Asset:lock(id, flag): loads the asset; a flag other than 0 locks it, 0 takes back one of the
// script's own locks.
void assetLock()
{
    auto [id, flag] = popInts<2>();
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

// Asset:getType(id) -> the asset's kind, 0 when there is none.
void assetGetType()
{
    const int32_t id = vmPopInt();
    CLumpController* controller = lumps();
    CLump* lump = controller && controller->hasLump(uint32_t(id)) ? controller->getLump(uint32_t(id)) : nullptr;
    vmPushInt(lump ? int32_t(lump->kind) : 0);
}

// Asset:cancelPreload(id): 0 aborts the streamed preload and empties the queue.
void assetCancelPreload()
{
    const int32_t id = vmPopInt();
    if (CLumpController* controller = lumps())
        controller->cancelPreload(uint32_t(id));
}

// Asset:getPreference(source, key path, name, default) -> the value's text. The source is a file
// or asset name (a string) or an asset id.
void assetGetPreference()
{
    const std::string fallback = popText();
    const std::string name = popText();
    const std::string keyPath = popText();
    const CVeskoValue source = vmPopRaw();
    CPeluPrefs prefs;
    CLump* lump = nullptr;
    CLumpController* controller = lumps();
    if (vmIsArray(source.payload)) {
        const std::string sourceName = vmStringChars(source.payload);
        const std::string file = "$game\\" + hostFileName(sourceName.c_str());
        if (file.size() < size_t(kMaxPath) && isFile(file.c_str()))
            prefs.open(file.c_str());
        else if (controller)
            lump = controller->getLumpByName(sourceName.c_str());
    } else if (controller) {
        lump = controller->getLump(source.payload);
    }
    if (lump && lump->data)
        prefs.openMemory(reinterpret_cast<const char*>(lump->data), lump->size);
    vmPushString(prefs.getString(keyPath.c_str(), name.c_str(), fallback.c_str()));
}

// Asset:notifySources1..3(value), Asset:querySources(value): the lump sources' optional hooks.
void assetNotifySources1()
{
    const int32_t value = vmPopInt();
    if (CLumpController* controller = lumps())
        controller->sourcesHook6(value);
}

void assetNotifySources2()
{
    const int32_t value = vmPopInt();
    if (CLumpController* controller = lumps())
        controller->sourcesHook7(value);
}

void assetNotifySources3()
{
    const int32_t value = vmPopInt();
    if (CLumpController* controller = lumps())
        controller->sourcesHook8(value);
}

void assetQuerySources()
{
    const int32_t value = vmPopInt();
    CLumpController* controller = lumps();
    vmPushInt(controller ? controller->sourcesQuery12(value) : 0);
}

constexpr NativeDeclaration kAssetNatives[] = {
    DECLARED(160001, "Asset:load", "id:ASSET, kind:INT32, path:STRING", "", ANY_WINDOW, assetLoad,
        "Path or kind given: CFileLumpSource::addLump(id, kind, path) registers a loose-file asset."),
    DECLARED(160002, "Asset:exists", "id:ASSET", "INT32", ANY_WINDOW, assetExists,
        "1 when some source reports a size for the id (CLumpController::hasLump)."),
    DECLARED(160003, "Asset:loadDefinitions", "fileName:STRING", "INT32", ANY_WINDOW, assetLoadDefinitions,
        "In development mode, CFileLumpSource::parseDefinitions(file name) adds the assets that the file defines (ASSETS.DEF syntax)."),
    DECLARED(160004, "Asset:isNormalMode", "", "INT32", ANY_WINDOW, assetIsNormalMode,
        "The engine's normal-mode flag."),
    DECLARED(160005, "Asset:preload", "id:ASSET", "", ANY_WINDOW, assetPreload,
        "Push the id on the preload stack (CLumpController::queuePreload)."),
    DECLARED(160006, "Asset:preloadPercent", "id:ASSET", "INT32", ANY_WINDOW, assetPreloadPercent,
        "CLumpController::preloadPercent: 0 not cached, 100 cached and complete, otherwise the share of bytes read while it streams (1 before anything is read)."),
    DECLARED(160007, "Asset:save", "text:STRING, oneINT32:INT32", "", ANY_WINDOW, assetSave,
        "Warning \"Asset:save() not implemented\"."),
    DECLARED(160008, "Asset:setCache", "mode:INT32, value:INT32", "", ANY_WINDOW, assetSetCache,
        "Mode 1: free unlocked lumps until value bytes are freed, -1 for no limit (CLumpController::purge)."),
    DECLARED(160009, "Asset:unload", "id:ASSET", "", ANY_WINDOW, assetUnload,
        "CLumpController::unloadLump: drop the cached lump when its lock count is below 1."),
    DECLARED(160010, "Asset:getData", "mode:INT32, id:ASSET", "INT32[]", ANY_WINDOW, assetGetData,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(160011, "Asset:lock", "id:ASSET, flag:INT32", "", ANY_WINDOW, assetLock,
        "Load the lump; flag ≠ 0: lock count + 1."),
    DECLARED(160012, "Asset:getType", "id:ASSET", "INT32", ANY_WINDOW, assetGetType,
        "The lump's kind; loads the lump."),
    DECLARED(160013, "Asset:cancelPreload", "id:ASSET", "", ANY_WINDOW, assetCancelPreload,
        "CLumpController::cancelPreload: id 0 aborts the streamed preload and empties the stack."),
    DECLARED(160014, "Asset:getPreference", "source:INT32, keyPath:STRING, name:STRING, default:STRING", "STRING", ANY_WINDOW, assetGetPreference,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(160015, "Asset:notifySources3", "value:INT32", "", ANY_WINDOW, assetNotifySources3,
        "As 160016, a third optional hook."),
    DECLARED(160016, "Asset:notifySources1", "value:INT32", "", ANY_WINDOW, assetNotifySources1,
        "Passes the value to an optional hook of every lump source."),
    DECLARED(160017, "Asset:querySources", "value:INT32", "INT32", ANY_WINDOW, assetQuerySources,
        "The first non-zero answer of an optional query of the lump sources."),
    DECLARED(160018, "Asset:notifySources2", "value:INT32", "", ANY_WINDOW, assetNotifySources2,
        "As 160016, a second optional hook."),
};

}

void registerAssetNatives()
{
    scriptLocks.clear();
    registerNatives(kAssetNatives);
    registerDebuggerPage("assets", "Show Assets", 0, assetsPage);
}

const NativeFamily assetNativeFamily = { "Asset", registerAssetNatives, nullptr };
