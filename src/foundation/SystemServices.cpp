// The main window and module instance, the memory size from sysinfo, the processor class and
// rate, and vmQuit.
#include "foundation/SystemServices.h"

#include "foundation/CpuInfo.h"
#include "foundation/Logger.h"

#include <sys/sysinfo.h>

#include <climits>

namespace {

// Both stay null until their setter runs; getMainWindow then yields null, which the message box
// takes as a box with no owner.
SDL_Window* mainWindow = nullptr;
void* moduleInstance = nullptr;

}

void setMainWindow(SDL_Window* window) { mainWindow = window; }
SDL_Window* getMainWindow() { return mainWindow; }
void setModuleInstance(void* instance) { moduleInstance = instance; }
void* getModuleInstance() { return moduleInstance; }

int getFreeMemoryMB()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes, so the product is taken in 64 bits: 8 GiB gives
    // 8589934592 / 1046512 = 8208. A failed sysinfo call gives 0.
    unsigned long long total = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    unsigned long long units = total / MEMORY_UNIT_BYTES;
    return units > INT_MAX ? INT_MAX : static_cast<int>(units);
}

int getCpuClass() { return CCpuInfo::classOfFamily(CCpuInfo::processor().family); }
int getCpuMHz() { return static_cast<int>(CCpuInfo::processor().mhz); }

void vmQuit() { getLogger()->quit(0); }
