// CEngine: the single engine object: its shared state (engine/EngineState.h) and the wiring of that
// state to the subsystems. Start-up creates and opens it and starts the scripts through it, the
// frame loop ticks it, the shutdown destroys it. The wiring is defined by the start-up on top of the
// subsystems (Engine.cpp, EngineTick.cpp, DebugBreakKey.cpp), so a call of it from below does not
// link; code below reaches the state only.
#pragma once

#include "engine/EngineState.h"

class CDebugSink;
class CEngineDebugger;

class CEngine : public CEngineState {
public:
    explicit CEngine(const char* name);
    ~CEngine();

    // Reads the engine's settings, registers the id ranges and opens the asset store; true.
    bool open();
    // Sets the trusted archive keys from [General] TrustedPanKeys as the chain gives it now.
    void applyTrustedPanKeys();
    // Loose files in developer mode, the "<appName>-*.pan" archives otherwise; true when assets
    // were found.
    bool initAssets();
    // Adds the archive at offset inside the file path as the last source; false when it fails to open.
    bool openBoundPan(const char* path, uint32_t offset);
    // The debugger, the script machine, the natives and the boot of the first class; true.
    bool createVesko(bool normal);
    // Native families' clean-up, script machine shutdown, layers, debugger.
    void shutdown();
    // One frame; the milliseconds left in it (0 or less: none).
    int tick();
    // Re-activation repaints the whole screen on the next tick.
    void activate(bool active);
    // The debugger's break key: a step while paused, a break request otherwise.
    void debugBreakKey();

    std::unique_ptr<CEngineDebugger> debugger;
    CDebugSink* debugSink = nullptr;

private:
    bool addArchive(const char* path, uint32_t offset);
    void reportLocalAssetProblem();
};

// False when an engine exists already or it cannot be made (reported); true otherwise.
bool createInstance(const char* name);
// Shuts the engine down and destroys it; nothing without one.
void destroyInstance();
// The engine object; null before createInstance and after destroyInstance.
CEngine* getEngine();

// The lump controller's collection callback: a script warning, then a full collection.
void lumpCacheGcCallback();
// The fixed heap's purge callback: purges the lump cache by bytes.
int fixedHeapPurgeCallback(int bytes);
// Texts of the engine codes 0x10023 to 0x10028; null for any other.
const char* engineErrorText(int code);
