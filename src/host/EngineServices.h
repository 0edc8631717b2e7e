// Process-wide values of the engine that other subsystems read: unique ids for drawables, the
// display's pixel format, the asset-load reporting switch, the render-path switch and the window
// icon's resource id.
#pragma once

#include <cstdint>

// The counter after incrementing it; the first id is 1.
uint32_t nextUniqueId();
// -1 until the window system has opened a display.
int getDisplayPixelFormat();
void setDisplayPixelFormat(int format);
bool getShowAssetLoads();
void setShowAssetLoads(bool show);
// True (the default): only dirty regions are redrawn.
bool getRenderPathFlag();
void setRenderPathFlag(bool flag);
int getIconResourceId();
void setIconResourceId(int id);
