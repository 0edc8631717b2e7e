// The process-wide class table and the class loader: classes are loaded by name on first use from
// ".sob" class files, get handles 2000000 + index, are linked to their parents and are never
// unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CCodeStream;
class CVeskoClass;

constexpr int32_t CLASS_HANDLE_BASE = 2000000;
constexpr int32_t CLASS_HANDLE_LAST = 2999999;

struct ClassTableEntry {
    const char* name = nullptr;
    CVeskoClass* cls = nullptr;
};

// Entry 0 is a placeholder {null, null} added before the first class.
extern std::vector<ClassTableEntry> vmClassTable;

// The handle of the first loaded class whose name equals name ignoring ASCII case; 0 when none is
// loaded (or name is null). One index lookup, whatever the number of classes; nothing is loaded.
int findLoadedClass(const char* name);
// findLoadedClass, else the class loaded from its class file (name + ".sob", every class of it
// added); a missing file is reported when reportMissing is not 0.
int findOrLoadClass(const char* name, int reportMissing);
// Reads every class of the stream and returns the handle of the one named wantedName (ignoring
// case), or 0. The stream is closed here.
int RawLoadClass(std::unique_ptr<CCodeStream> stream, const char* wantedName);

// The class's name, or "(unknown)" for a handle that names no class.
const char* classNameOfHandle(int handle);
// h - 2000000 after reporting a handle that names no class.
int classIndexOfHandle(int handle);

inline bool isValidClassHandle(int handle)
{
    return handle > CLASS_HANDLE_BASE && static_cast<size_t>(handle - CLASS_HANDLE_BASE) < vmClassTable.size();
}

// Reports a handle that names no class; null.
CVeskoClass* reportBadClassHandle(int handle);

// The class of a valid handle, else null after the report "Class handle %d out of range".
inline CVeskoClass* classOfHandle(int handle)
{
    if (!isValidClassHandle(handle)) [[unlikely]]
        return reportBadClassHandle(handle);
    return vmClassTable[static_cast<size_t>(handle - CLASS_HANDLE_BASE)].cls;
}

// Frees every class and empties the table (VM shutdown and tests).
void unloadAllClasses();
