// The engine's process-wide values and their accessors.
#include "host/EngineServices.h"

namespace {

// nextUniqueId increments this before returning it, so 0 is not handed out until the 32-bit
// counter wraps.
uint32_t uniqueIdCounter = 0;
int displayPixelFormat = -1;
bool showAssetLoads = false;
bool renderPathFlag = true;
// Stays 0 until setIconResourceId stores an id. Nothing here checks the value.
int iconResourceId = 0;

}

uint32_t nextUniqueId() { return ++uniqueIdCounter; }
int getDisplayPixelFormat() { return displayPixelFormat; }
void setDisplayPixelFormat(int format) { displayPixelFormat = format; }
bool getShowAssetLoads() { return showAssetLoads; }
void setShowAssetLoads(bool show) { showAssetLoads = show; }
bool getRenderPathFlag() { return renderPathFlag; }
void setRenderPathFlag(bool flag) { renderPathFlag = flag; }
int getIconResourceId() { return iconResourceId; }
void setIconResourceId(int id) { iconResourceId = id; }
