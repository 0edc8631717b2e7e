// The natives world with its window on the suite's X server.
#include "support/NativesWindowSuite.h"

#include "engine/WindowSystem.h"
#include "host/Window.h"

void NativesWindowSuite::SetUp()
{
    XvfbSuite::SetUp();
    if (HasFatalFailure())
        return;
    world = std::make_unique<NativesWorld>(m_worldName);
    ASSERT_TRUE(world->openWindow(160, 120, 40, 30));
    windowId = xWindowId(getMainPWindow()->handle);
    ASSERT_FALSE(windowId.empty()) << "not an X window";
    pumpFor(300); // let the window map
}

void NativesWindowSuite::TearDown()
{
    world.reset();
}
