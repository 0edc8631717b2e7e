// pantool's check of an IDS.DEF and ASSETS.DEF pair before it packs them. ASSETS.DEF is read as the
// engine's loose-file source reads it (assets/LumpDefinitions.h), which takes a later definition of
// an id in place of the earlier one and gives an unknown type kind 0; the tool instead names the
// file and line of each fault, and refuses what the engine would quietly take: a type or lump
// defined twice, a lump of a type IDS.DEF does not define, an id that is not a plain number, no
// lumps at all.
//
//   IDS.DEF, between the lines //<TYPES> and //</TYPES>:   #define NAME number
//   ASSETS.DEF:   #define SYMBOL ASSET(id) // TYPE file     or     #define SYMBOL ASSET(id) // STR "text"
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The line of ASSETS.DEF that defines each lump, by id.
using LumpDefinitionLines = std::map<uint32_t, int>;

// Checks the two files as written; false at the first fault, with "<file>:<line>: <what>" (or
// "<file>: <what>" for a fault of the whole file) in error.
bool checkPanDefinitions(
    const std::string& definitionsPath, const std::string& typesPath, LumpDefinitionLines& lines, std::string& error);
