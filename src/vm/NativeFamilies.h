// The native families as the registry sees them: each subsystem that has natives exports one entry
// {name, register, clean-up} per family; the engine gathers the entries into one table and hands it
// to the registry before the script machine starts. registerAllSyscalls then calls the registrars
// in the registry's fixed order of families and cleanupSyscalls the clean-ups in theirs, whatever
// the order of the table. A family without an entry registers nothing.
//
// A family's file exports its entry as a constant named after it, declared in its header, e.g.
//   extern const NativeFamily fileNativeFamily; // natives/FileNatives.h: { "File", registerFileNatives, nullptr }
// and the engine's table (shell/NativeFamilyTable.cpp) lists it.
#pragma once

#include <span>

struct NativeFamily {
    // The family's name as the registry's order spells it ("File", "NetworkConnection", ...).
    const char* name;
    // Registers the family's natives (and its debugger pages when a debugger exists).
    void (*registerNatives)();
    // Releases what the family holds at shutdown; null when it holds nothing.
    void (*cleanUp)();
};

// The families in registration order, and those with a clean-up in clean-up order.
inline constexpr const char* NATIVE_FAMILY_ORDER[]
    = { "File", "Keyboard", "System", "userdebug", "string", "time", "Asset", "Math", "Shape", "NetworkConnection",
          "database", "Sprite", "Input", "Bitmap", "TileMap", "Window", "Sound" };
inline constexpr const char* NATIVE_CLEANUP_ORDER[] = { "NetworkConnection", "database", "System" };

// Keeps the table (which must outlive the registry's use: static storage) for registerAllSyscalls
// and cleanupSyscalls. False, keeping no table, when an entry names a family outside the order,
// names one twice, lacks a registrar or has a clean-up where the clean-up order has none.
bool setNativeFamilies(std::span<const NativeFamily> families);
