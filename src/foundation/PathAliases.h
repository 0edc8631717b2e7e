// Path aliases: "$name\rest" stands for a folder registered at start-up ("$game\", "$user\"...).
#pragma once

#include <string>
#include <vector>

// Whether a name can be looked up as an alias at the start of a path ("$name\..."): at most 11
// characters, without a backslash. addPathAlias registers any name; one that fails this names
// nothing.
bool isPathAliasName(const char* name);

// Registers or replaces an alias. The name comes without "$" and backslash; the folder is stored
// as given (start-up passes it with a trailing backslash) and joined without a separator.
void addPathAlias(const char* name, const char* directory);

// The path with its alias expanded, in out (kMaxPath characters) or in a process-wide buffer
// when out is null; returns the buffer used. An unknown alias gives an empty text with
// last-error 25; a result longer than the path limit gives an empty text with last-error -1.
char* expandPathAlias(const char* path, char* out = nullptr);

// The folders of every registered alias, in engine form as registered.
std::vector<std::string> pathAliasDirectories();
