// Input event callbacks to scripts: none can be registered until the Input natives exist.
#include "natives/EngineHooks.h"

void deliverInputEvents() {}
