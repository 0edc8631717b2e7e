// The natives' test world.
#include "support/NativesWorld.h"

#include <gtest/gtest.h>

#include <vector>

#include "assets/Image.h"
#include "engine/IdTables.h"
#include "engine/SoundManager.h"
#include "engine/WindowSystem.h"
#include "host/StartUpState.h"
#include "natives/BitmapNatives.h"
#include "shell/Engine.h"
#include "shell/NativeFamilyTable.h"
#include "support/NativeCalls.h"
#include "support/VmArrays.h"
#include "vm/NativeFamilies.h"
#include "vm/VeskoStack.h"

namespace {

void closeWindow(CEngine& engine)
{
    // The pointer is cleared after the delete, so the engine does not keep the freed sound
    // manager.
    delete engine.soundManager;
    engine.soundManager = nullptr;
    engine.primaryLayer.reset();
    engine.backgroundLayer.reset();
    engine.foregroundLayer.reset();
    engine.closeDisplayDevice();
    resetWindowSystem();
}

}

void destroyAllBitmaps()
{
    // The ids are gathered first and destroyed afterwards, so bitmapDestroy does not change the
    // table while it is being walked.
    std::vector<uint32_t> ids;
    for (auto it = bitmapTable().begin(); it != bitmapTable().end(); ++it)
        ids.push_back(it.key());
    for (uint32_t id : ids)
        bitmapDestroy(id);
}

NativesWorld::NativesWorld(const char* name)
{
    // Start-up and window state are reset before the instance is made, so an earlier test's state
    // does not carry over.
    resetStartUpState();
    resetWindowSystem();
    EXPECT_TRUE(createInstance(name));
    engine().open();
    EXPECT_TRUE(setNativeFamilies(engineNativeFamilies()));
    registerAllSyscalls();
    vmDefaultStack.clear();
}

NativesWorld::~NativesWorld()
{
    // Bitmaps and the stack go before the arrays are freed, and the window closes before the
    // instance is destroyed; without an engine the close is skipped.
    destroyAllBitmaps();
    vmDefaultStack.clear();
    freeAllArrays();
    if (CEngine* e = getEngine())
        closeWindow(*e);
    destroyInstance();
    resetStartUpState();
}

bool NativesWorld::openWindow(int32_t width, int32_t height, int32_t x, int32_t y)
{
    // The native takes x, y, width, height and 2 in that order, though openWindow takes the size
    // first; only a single 1 left counts as opened.
    return callForInt(90001, { intArg(x), intArg(y), intArg(width), intArg(height), intArg(2) }) == 1;
}

void NativesWorld::addAsset(uint32_t id, uint32_t kind, const std::string& hostPath)
{
    engine().fileSource.addLump(id, kind, hostPath.c_str());
}

CEngine& NativesWorld::engine()
{
    return *getEngine();
}
