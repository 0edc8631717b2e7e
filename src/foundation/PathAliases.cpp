// The alias table and its expansion: "$user\save.ini" with "user" registered as "D:\Data\"
// becomes "D:\Data\save.ini".
#include "foundation/PathAliases.h"

#include <cstring>
#include <map>

#include "foundation/LastError.h"
#include "foundation/PathMapping.h"

namespace {

constexpr int kUnknownAliasError = LASTERR_UNKNOWN_ALIAS;
constexpr int kPathTooLongError = LASTERR_SYSTEM;
// Longest name a lookup accepts, the same bound isPathAliasName checks; a longer name registered
// through addPathAlias is never found.
constexpr size_t kMaxAliasName = 11;

std::map<std::string, std::string>& aliasTable()
{
    // Made on first use; std::map keeps names sorted, so pathAliasDirectories lists folders in
    // name order.
    static std::map<std::string, std::string> table;
    return table;
}

char* failExpansion(char* out, int code)
{
    // Callers take an empty text as the sign of failure, so out is emptied as well as the error
    // set.
    out[0] = '\0';
    setLastErrorCode(code);
    return out;
}

}

bool isPathAliasName(const char* name)
{
    return name && strlen(name) <= kMaxAliasName && !strchr(name, '\\');
}

void addPathAlias(const char* name, const char* directory)
{
    if (!name || !directory)
        return;
    aliasTable()[name] = directory;
}

char* expandPathAlias(const char* path, char* out)
{
    // Holds the result when out is null; each such call overwrites the one before.
    static char sharedBuffer[kMaxPath];
    if (!out)
        out = sharedBuffer;
    if (!path)
        return failExpansion(out, kPathTooLongError);
    if (path[0] != '$') {
        size_t length = strlen(path);
        if (length >= size_t(kMaxPath))
            return failExpansion(out, kPathTooLongError);
        // memmove, since path and out may overlap; the length plus one carries the terminating
        // zero.
        memmove(out, path, length + 1);
        return out;
    }
    const char* nameStart = path + 1;
    const char* nameEnd = strchr(nameStart, '\\');
    // Without a backslash the whole remainder is the name: "$user" looks up "user" and expands to
    // its folder alone.
    size_t nameLength = nameEnd ? size_t(nameEnd - nameStart) : strlen(nameStart);
    if (nameLength > kMaxAliasName)
        return failExpansion(out, kUnknownAliasError);
    auto found = aliasTable().find(std::string(nameStart, nameLength));
    if (found == aliasTable().end() || found->second.empty())
        return failExpansion(out, kUnknownAliasError);
    const char* rest = nameEnd ? nameEnd + 1 : "";
    std::string expanded = found->second + rest;
    // Uses >= because the terminating zero also needs room in the kMaxPath characters.
    if (expanded.size() >= size_t(kMaxPath))
        return failExpansion(out, kPathTooLongError);
    memcpy(out, expanded.c_str(), expanded.size() + 1);
    return out;
}

std::vector<std::string> pathAliasDirectories()
{
    std::vector<std::string> directories;
    for (const auto& [name, directory] : aliasTable())
        directories.push_back(directory);
    return directories;
}
