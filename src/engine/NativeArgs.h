// The natives' common layer: the names of registered natives, and the steps every native is made
// of, in the order a native runs them (engine/NativeDeclarations.h chains them for a declared
// native):
//   check    requireMainWindow for natives that use the window (its failure pops the arguments,
//            so the stack stays balanced);
//   pop      the arguments, last first;
//   look up  the id tables through findBitmapOr, findSpriteOr, findSoundOr, which report the
//            native's own message (a fatal report or a warning) for an unknown id;
//   act, then push the result, or on a failing path the results the native declares for it.
//
// Reports go through scriptError (fatal) or scriptWarning (the debugger only). scriptError comes
// back only when a debugger without a front-end is attached (and in tests); the native then
// carries on with its neutral result. A script's text is never a format: messages are the
// native's own constant formats, with script texts passed as "%s" arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/EngineState.h"
#include "foundation/Logger.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"
#include "vm/debug/DebugPageWriter.h"

class CImage;
class CLump;
class CSprite;
class PSound;

// ---- Registration ----

// The script name of a number registered through registerNatives (engine/NativeDeclarations.h);
// null when it has none or was not registered that way.
const char* nativeName(int32_t number);

// Registers a family's debugger page (name as links address it, title or null, flags 0 or 1)
// through the VM's debugger; nothing while the VM has no debugger.
void registerDebuggerPage(const char* name, const char* title, int flags, DebugPageHandler handler);

// ---- The main-window check ----

inline constexpr char MAIN_WINDOW_MISSING[]
    = "You have attempted to call a function which relies on creating the main window, but it hasn't been created yet!";

// The failing main-window check: reports MAIN_WINDOW_MISSING (fatal), pops the native's
// argumentCount arguments unread and gives false.
bool mainWindowMissing(int argumentCount);

// True when the engine has a display device. Otherwise mainWindowMissing: the native pushes its
// neutral result and returns at once. Inline, as most natives pass it on every call.
inline bool requireMainWindow(int argumentCount)
{
    const CEngineState* engine = getEngineState();
    return (engine && engine->displayDevice()) || mainWindowMissing(argumentCount);
}

// ---- Pops ----

// A string argument; the null string reads as "".
const char* popText();
// Pops count values of any type unread.
void dropArguments(int count);

// ---- Reports ----

enum class NativeReport { FATAL, WARNING };

// scriptError or scriptWarning of the formatted text.
void nativeReport(NativeReport kind, const char* fmt, ...) GORVAX_PRINTF(2, 3);

// ---- Id-table lookups ----

// The object of the id; null after reporting notFound, the native's own message with one %d for
// the id (such as "Bitmap:destroy attempted to use image id %d, which doesn't appear to be
// loaded\n").
CImage* findBitmapOr(uint32_t id, NativeReport kind, const char* notFound);
CSprite* findSpriteOr(uint32_t id, NativeReport kind, const char* notFound);
PSound* findSoundOr(uint32_t id, NativeReport kind, const char* notFound);

// ---- Assets ----

// The engine's kind of a lump (LumpKind: 1 IMAGE, 2 CAN, 6 FLC, 9 JPG ...) from the kind its source
// stored, through the installed lump-kind mapping; 0 for a null lump or no mapping.
int engineLumpKind(const CLump* lump);

// ---- Handle checks ----

// The array behind an argument when it is a live one-dimensional array of elementType (7 INT32,
// 8 FLOAT, 5 CHAR, 9 OBJECT): its elements lie at info.data for lo..hi. Otherwise reports (fatal)
// "<native> was passed <what was wrong>\n" (a null array, a handle that is no array, an array of
// another type, an array of 2 dimensions) and gives false with info zeroed.
bool checkArrayArgument(uint32_t handle, uint32_t elementType, const char* native, VeskoArrayInfo& info);

// ---- Results made of several strings ----

// Pushes a new array of strings 1..n (CHAR[][]) holding a new string for each text, in order; no
// texts push an empty array 1..0.
void pushStringList(std::span<const std::string> texts);
