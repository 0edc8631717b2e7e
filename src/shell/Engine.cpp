// The engine object's wiring: creation, opening of the settings and the asset store, the start of
// the scripts with the native families, shutdown and destruction, and the engine's error texts and
// cache callbacks.
#include "shell/Engine.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "assets/AssetErrors.h"
#include "assets/FixedHeap.h"
#include "assets/ImageEngineLink.h"
#include "assets/LumpKind.h"
#include "assets/PanArchiveOrder.h"
#include "assets/PanSignature.h"
#include "debugger/EngineDebugger.h"
#include "engine/IdTables.h"
#include "engine/SoundManager.h"
#include "engine/WindowSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/IdRanges.h"
#include "foundation/LastError.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "host/EngineServices.h"
#include "host/ImportPath.h"
#include "render/DisplayDevice.h"
#include "shell/CodeStreamSource.h"
#include "shell/MainWindowListener.h"
#include "shell/NativeFamilyTable.h"
#include "sound/MilesSoundManager.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/DebugSink.h"

namespace {

// The first class's handle, given to the debugger's user interface after the boot.
constexpr int kFirstClassHandle = 2000001;
// One bucket count is shared by the sprite, bitmap and sound id tables.
constexpr int kIdTableBuckets = 128;

// A null name gives an empty string rather than a null appName. length + 1 makes room for the
// terminator; "demo" takes 5 bytes.
std::unique_ptr<char[]> copyName(const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    std::unique_ptr<char[]> copy(new char[length + 1]);
    if (length)
        std::memcpy(copy.get(), name, length);
    copy[length] = '\0';
    return copy;
}

}

CEngine::CEngine(const char* name)
{
    appName = copyName(name);
    setEngineConfigChain(&config);
    setWindowSystemListener(&mainWindowListener());
    setSoundLibrary(&milesSoundLibrary);
}

// The globals handed out in the constructor and in open are reset first, so later callers find
// them null instead of pointing into this object. Only after that are the controller's sources
// destroyed.
CEngine::~CEngine()
{
    setEngineConfigChain(nullptr);
    setImageEngineServices(nullptr, nullptr);
    setCodeStreamSource(true, nullptr);
    lumpController.destroy();
}

bool CEngine::open()
{
    // The id tables are resized before any setting is read or any asset opened.
    resizeSpriteTable(kIdTableBuckets);
    resizeBitmapTable(kIdTableBuckets);
    resizeSoundTable(kIdTableBuckets);

    performanceBar = config.getBool("Debug", "PerformanceData", false);
    loadDelay = config.getInt("Debug", "LoadDelay", 0);
    showFrameNumber = config.getBool("debug", "ShowFrameNumber", false);
    debugKeys = config.getBool("Debug", "Keys", false);
    // Unless a fixed heap exists, tick purges the lump cache once it holds more than this, leaving
    // a tenth spare. For example, 2300000 cached bytes purge 2300000 - 2000000 + 200000 = 500000.
    heapSize = config.getInt("General", "HeapSize", 2000000);
    dither = config.getBool("General", "Dither", true);
    setShowAssetLoads(config.getInt("Debug", "ShowLoads", 0) != 0);
    applyTrustedPanKeys();

    registerIdRange(1, 10000000, 19999999);
    registerIdRange(2, 20000000, 29999999);
    registerIdRange(3, 500000000, 999999999);
    registerIdRange(4, 30000000, 39999999);

    // With framePeriod 0, the frame's time left reads 0 until a period is set.
    framePeriod = 0;
    // The image services have to be in place before initAssets opens archives.
    setImageEngineServices(&lumpController, getDisplayPixelFormat);
    // The result is ignored, so open returns true even when no assets were found.
    initAssets();
    lumpController.gcCallback = lumpCacheGcCallback;
    return true;
}

// The chain is read at each call, so calling again picks up a setting that changed.
void CEngine::applyTrustedPanKeys()
{
    // An optional list of the archive keys this title trusts; unset, each archive's own key is used.
    setPanTrustedKeys(config.getString("General", "TrustedPanKeys", ""));
}

bool CEngine::initAssets()
{
    installLumpKindHook(lumpKindHook);
    if (!normalMode) {
        std::string driveMap = config.getString("General", "DriveMap", "Assets.def");
        const char* importPath = getImportPath();
        // With no import path, the search runs on an empty path. The default is looked up even
        // when TypesFile is set.
        std::string typesFile = config.getString("General", "TypesFile", findFileOnPath(importPath ? importPath : "", "ids.def"));
        const bool ok = fileSource.load(driveMap.c_str(), typesFile.c_str());
        // The file source is added even when loading failed; the failure only shows in the return
        // value and the warning.
        lumpController.addSource(&fileSource);
        lumpController.preloadSpeed = config.getInt("General", "PreloadSpeed", 600);
        fileSource.loadDelay = loadDelay;
        if (ok)
            getLogger()->trace("Using assets in seperate file mode");
        else
            getLogger()->warning("Syntax error in ASSSETS.DEF or file not found");
        return ok;
    }

    // In normal mode the file source still comes first, so every archive is added after it.
    lumpController.addSource(&fileSource);
    const std::string pattern = std::string(appName.get()) + "-*.pan";
    CLinkedList<char*> found;
    collectFiles(pattern.c_str(), found, CollectFiles, false);
    std::vector<std::string> names;
    // Each collected name is copied and then freed here with memFree, so found holds no live names
    // when it is cleared.
    for (char* name : found) {
        names.emplace_back(name);
        memFree(name);
    }
    found.clear();
    sortPanArchiveNames(names);
    // Archives go in sorted order, each as the last source. A refused one is logged and skipped.
    for (const std::string& name : names)
        addArchive(name.c_str(), 0);
    // This tests the names found, not the archives opened, so it returns true even if every
    // archive was refused.
    if (names.empty()) {
        getLogger()->trace("No PAN files found");
        char folder[PATH_MAX];
        // If getcwd fails, a fixed phrase stands in for the folder.
        getLogger()->trace("Looked for archives named %s in %s", pattern.c_str(), getcwd(folder, sizeof folder) ? folder : "the current folder");
        return false;
    }
    getLogger()->trace("Using assets in pan file mode");
    return true;
}

// A source that fails to open is destroyed at return. An opened one is listed in the controller
// and archiveSources by raw pointer and owned by ownedArchives. It is moved into ownedArchives
// last, after get() has served the other two.
bool CEngine::addArchive(const char* path, uint32_t offset)
{
    auto source = std::make_unique<CPanLumpSource>();
    if (!source->open(path, offset)) {
        getLogger()->trace("Archive %s refused: %s", path, source->refusal().c_str());
        return false;
    }
    source->loadDelay = loadDelay;
    lumpController.addSource(source.get());
    archiveSources.pushBack(source.get());
    ownedArchives.push_back(std::move(source));
    return true;
}

bool CEngine::openBoundPan(const char* path, uint32_t offset)
{
    return addArchive(path, offset);
}

// The message is chosen by the last error code, and both map codes share one text.
void CEngine::reportLocalAssetProblem()
{
    switch (getLastErrorCode()) {
    case MEDIAERR_NO_RESOURCE_MAP:
    case MEDIAERR_RESOURCE_MAP_CORRUPT:
        debugger->warning("%s", "Asset map file not found (usually ASSET.DEF) nor were pan files found");
        break;
    case MEDIAERR_NO_TYPE_FILE:
        debugger->warning("%s", "Unable to find type file (usually IDS.DEF)\n");
        break;
    case MEDIAERR_TYPE_FILE_CORRUPT:
        debugger->warning("%s", "Type file is not in the correct format\n");
        break;
    default:
        debugger->warning("%s", "Unable to open local assets\n");
        break;
    }
}

bool CEngine::createVesko(bool normal)
{
    // Either the debug flag or [debug] debugger creates the debugger. breakAtStart sets its break
    // request before vmInit, so the break is in place before the first class runs.
    if (debug || config.getBool("debug", "debugger", false)) {
        debugger = std::make_unique<CEngineDebugger>();
        if (breakAtStart)
            debugger->state = DEBUG_BREAK_REQUEST;
        if (debugSink)
            debugger->attachSink(debugSink);
        debugger->enabled = 1;
    } else if (debugSink) {
        // A plug-in loaded by [debug] drave alone has no debugger to serve: its sink goes back.
        debugSink->release();
        debugSink = nullptr;
    }
    // normal false is developer mode, and with a debugger the reason its assets failed is
    // reported.
    if (!normal && debugger)
        reportLocalAssetProblem();
    if (debugger) {
        if (const char* importPath = getImportPath())
            debugger->print("Import path set to %s\n", importPath);
        else
            debugger->warning("%s", "Import path not set\n");
    }
    // The stream source and native families are set before vmInit. Syscalls and debugger pages are
    // registered after it, and the boot comes last.
    setCodeStreamSource(normal, &lumpController);
    setNativeFamilies(engineNativeFamilies());
    vmInit(debugger.get());
    registerAllSyscalls();
    if (debugger)
        debugger->registerPages();
    vmBoot(firstClass, arguments);
    // The class the title boots, which a class file holding several need not list first.
    if (debugger && debugger->sink())
        debugger->sink()->showSource(vmBootClass() ? vmBootClass() : kFirstClassHandle);
    return true;
}

void CEngine::shutdown()
{
    // The volume is set to 0 before the syscall clean-up and the machine shutdown.
    if (soundManager)
        soundManager->setMasterVolume(0);
    cleanupSyscalls();
    vmShutdown();
    // The debugger saves its breakpoints by class name: before the classes go.
    if (debugger) {
        // The debugger member is already null while the old debugger is destroyed. vmInit(nullptr)
        // then leaves the machine without a pointer to it.
        std::unique_ptr<CEngineDebugger> old = std::move(debugger);
        old.reset();
        vmInit(nullptr);
    }
    unloadAllClasses();
    releaseLayers();
    setImportPath(nullptr);
}

void CEngine::activate(bool active)
{
    // Deactivation does nothing.
    if (!active)
        return;
    redrawWholeScreen();
}

CEngine* getEngine()
{
    return static_cast<CEngine*>(getEngineState());
}

bool createInstance(const char* name)
{
    // A second call leaves the existing engine alone and returns false.
    if (getEngine())
        return false;
    keepFreedBlocksForReuse();
    CEngine* engine = new (std::nothrow) CEngine(name);
    if (!engine)
        getLogger()->errorCode(ENGINEERR_SYSTEM, "Out of memory allocating %d bytes", int(sizeof(CEngine)));
    setEngineState(engine);
    return true;
}

void destroyInstance()
{
    CEngine* engine = getEngine();
    if (!engine)
        return;
    // Shutdown runs while getEngine still finds the engine. The state is cleared before the
    // delete.
    engine->shutdown();
    setEngineState(nullptr);
    delete engine;
}

void lumpCacheGcCallback()
{
    scriptWarning("Garbage collecting from lump controller\n");
    vmCollectGarbage();
}

// Without an engine, nothing is purged and 0 is returned.
int fixedHeapPurgeCallback(int bytes)
{
    scriptTrace("Purging %d bytes\n", bytes);
    CEngine* engine = getEngine();
    return engine ? engine->lumpController.purge(bytes) : 0;
}

// Codes not listed give null, and the caller decides what to show for them.
const char* engineErrorText(int code)
{
    switch (code) {
    case ENGINEERR_SYSTEM:
        return "Gorvax system error";
    case ENGINEERR_CREATE_VESKO:
        return "Unable to create vesko object";
    case ENGINEERR_COMMAND_LINE:
        return "Inavlid command line passed";
    case ENGINEERR_SOUND_DEVICE:
        return "Unable to open sound device";
    case ENGINEERR_RESIZE_VIDEO:
        return "Unable to resize video device";
    case ENGINEERR_GENERIC:
        return "Gorvax generic error";
    default:
        return nullptr;
    }
}
