// A host path split into the folder that holds what it names and that entry's name there.
#pragma once

#include <string>
#include <utility>

// The folder that holds path ("." for a path without a folder, "/" for an entry of the root) and
// its last name, trailing slashes aside; "" for a name when path names no entry of its own that can
// be moved or removed (".", "..", the root).
std::pair<std::string, std::string> folderAndName(const std::string& path);
