// Lump kinds and the mapping between the kinds stored in archives and the engine's kinds. The
// engine installs `lumpKindHook` as the process-wide mapping at start-up; asset code goes through
// `mapLumpKind`, which gives 0 while no mapping is installed.
#pragma once

enum LumpKind : unsigned {
    LUMP_IMAGE = 1,
    LUMP_CAN = 2,
    LUMP_SOB = 3,
    LUMP_WAV = 4,
    LUMP_MID = 5,
    LUMP_FLC = 6,
    LUMP_MP3 = 7,
    LUMP_STR = 8,
    LUMP_JPG = 9,
    LUMP_DATA = 10,
};

// Archive kind 14 stands for the engine's kind 1000.
constexpr int kArchiveKind1000 = 14;
constexpr int kEngineKind1000 = 1000;

using LumpKindHookFunc = int (*)(int kind, bool fromArchive);

// fromArchive true: archive kind → engine kind (1-10 themselves, 14 → 1000, anything else 0).
// fromArchive false: engine kind → archive kind (1-10 themselves, 1000 → 14, anything else 0).
int lumpKindHook(int kind, bool fromArchive);

// The process-wide mapping; null removes it.
void installLumpKindHook(LumpKindHookFunc hook);
LumpKindHookFunc installedLumpKindHook();
// The installed mapping of (kind, fromArchive), or 0 when none is installed.
int mapLumpKind(int kind, bool fromArchive);
