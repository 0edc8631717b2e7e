// The native families of the engine. A subsystem exports one NativeFamily per family from its own
// folder (the natives in src/natives, Sound in src/sound, NetworkConnection in src/net, database
// in src/db, userdebug in src/debugger); its entry is added here. The order here does not matter:
// the registry calls the families in its own fixed order.
#include "shell/NativeFamilyTable.h"

#include <vector>

#include "db/DatabaseNatives.h"
#include "debugger/UserDebugNatives.h"
#include "natives/AssetNatives.h"
#include "natives/BitmapNatives.h"
#include "natives/FileNatives.h"
#include "natives/InputNatives.h"
#include "natives/KeyboardNatives.h"
#include "natives/MathNatives.h"
#include "natives/ShapeNatives.h"
#include "natives/SpriteNatives.h"
#include "natives/StringNatives.h"
#include "natives/SystemNatives.h"
#include "natives/TimeNatives.h"
#include "natives/WindowNatives.h"
#include "natives/tilemap/TileMapNatives.h"
#include "net/NetworkConnectionNatives.h"
#include "sound/SoundNatives.h"

std::span<const NativeFamily> engineNativeFamilies()
{
    static const std::vector<NativeFamily> families
        = { databaseNativeFamily, userDebugNativeFamily, spriteNativeFamily, bitmapNativeFamily, windowNativeFamily,
              soundNativeFamily, mathNativeFamily, shapeNativeFamily, stringNativeFamily, timeNativeFamily,
              tileMapNativeFamily, fileNativeFamily, assetNativeFamily, networkConnectionNativeFamily,
              keyboardNativeFamily, systemNativeFamily, inputNativeFamily };
    return families;
}
