// pantool's reading of an IDS.DEF and ASSETS.DEF pair, line by line, before it packs them. The
// engine's loose-file source reads the same files leniently (a malformed file is refused as a
// whole, a later definition of an id replaces the earlier one, an unknown type gives kind 0); the
// tool instead names the file and line of each fault, and refuses what the engine would quietly
// take: a type or lump defined twice, a lump of a type IDS.DEF does not define, no lumps at all.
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
