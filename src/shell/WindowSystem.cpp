// The window system's start. No display device can be opened yet: the engine runs headless, and
// the attempt is recorded in the log file only, so that it sets no report code and the first
// class's unboot()V still runs at quit.
#include "shell/WindowSystem.h"

#include "foundation/Logger.h"
#include "shell/Engine.h"

namespace {

bool windowOpened = false;

}

bool initWindowSystem(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    CEngine* engine = getEngine();
    if (!engine || engine->displayDevice())
        return false;
    PLogger* logger = getLogger();
    if (logger->isLogFileEnabled())
        logger->writeLogLine("No display device available: running without a window");
    return false;
}

bool isWindowOpened()
{
    return windowOpened;
}
