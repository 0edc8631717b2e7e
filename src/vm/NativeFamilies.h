// The native families as the registry sees them: one registrar per family, called once each by
// registerAllSyscalls in a fixed order, and the clean-ups that cleanupSyscalls runs at shutdown.
#pragma once

void registerFileNatives();
void registerKeyboardNatives();
void registerSystemNatives();
void registerUserDebugNatives();
void registerStringNatives();
void registerTimeNatives();
void registerAssetNatives();
void registerMathNatives();
void registerShapeNatives();
void registerNetworkConnectionNatives();
void registerDatabaseNatives();
void registerSpriteNatives();
void registerInputNatives();
void registerBitmapNatives();
void registerTileMapNatives();
void registerWindowNatives();
void registerSoundNatives();

// Releases everything the network family holds and shuts the network layer down.
void networkShutdown();
// Disconnects every database connection.
void cleanupDatabases();
// Starts the script's shutdown callback when one is set.
void callShutdownCallback();
