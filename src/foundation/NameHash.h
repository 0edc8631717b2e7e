// NameHash: the keys of the engine's indexes of names (LinearProbeTable): 32-bit FNV-1a hashes of
// a name's bytes, as they are or with the ASCII letters folded to one case (whatever the locale).
// The hash starts from a basis drawn for the process, so that a file cannot be made of names that
// all meet in one run of slots (which would make every lookup walk them all).
#pragma once

#include <cstdint>
#include <string_view>

// The hash of the name's bytes.
uint32_t nameHash(std::string_view name);
// The hash of the name with its ASCII letters folded: names that sameFoldedName holds for share it.
uint32_t foldedNameHash(std::string_view name);
// True when the names are equal once their ASCII letters are folded to one case.
bool sameFoldedName(std::string_view a, std::string_view b);
