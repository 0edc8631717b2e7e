// Process-wide services of the platform: the message pump (declared in MessagePump.h), the main
// window and module instance every box and dialog is owned by, the machine's memory size, the
// processor class and clock rate, and the script machine's request to end the program.
#pragma once

#include "foundation/MessagePump.h"

struct SDL_Window;

void setMainWindow(SDL_Window* window);
SDL_Window* getMainWindow();
// The module instance has no meaning of its own here; it is kept for whoever set it.
void setModuleInstance(void* instance);
void* getModuleInstance();

// The machine's total physical memory in units of 1 046 512 bytes (0xFF7F0, not 1 MiB).
int getFreeMemoryMB();
constexpr long long MEMORY_UNIT_BYTES = 1046512;

// 1 for processor family 4, 2 for 5, 3 for 6, 0 for any other.
int getCpuClass();
// The processor clock in MHz, snapped to the nearest round value.
int getCpuMHz();

// Asks the process-wide logger to end the program with exit code 0.
void vmQuit();
