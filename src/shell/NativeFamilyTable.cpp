// The native families of the engine. A subsystem exports one NativeFamily per family from its own
// folder (the natives in src/natives, Sound in src/sound, NetworkConnection in src/net, database
// in src/db, userdebug in src/debugger); its entry is added here. The order here does not matter:
// the registry calls the families in its own fixed order.
#include "shell/NativeFamilyTable.h"

#include <vector>

#include "db/DatabaseNatives.h"

std::span<const NativeFamily> engineNativeFamilies()
{
    static const std::vector<NativeFamily> families = { databaseNativeFamily };
    return families;
}
