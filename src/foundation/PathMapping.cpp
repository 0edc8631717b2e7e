// Engine paths to host paths and back. An engine path is split into a root and components:
//   "c:\dir\File.txt"   drive folder of c: + dir/File.txt
//   "\dir\x" or "/dir"  the host root + dir/x
//   "dir\x"             the current directory + dir/x
// Each component is taken under its exact name when that exists; otherwise the directory is
// searched for a name that differs only in case; when there is none the component keeps the
// case it was given (a file about to be created).
#include "foundation/PathMapping.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Drives.h"
#include "foundation/LastError.h"
#include "foundation/UserFolders.h"
#include "foundation/PathAliases.h"

namespace {

constexpr int kPathError = LASTERR_SYSTEM;

std::string privateDriveFolder()
{
    return userDataFolder() + "/gorvax/drive_c";
}

std::map<char, std::string>& driveTable()
{
    static std::map<char, std::string> table = { { 'c', privateDriveFolder() } };
    return table;
}

void makeFolders(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

// The folder of a drive letter, the private c: folder made on first use.
std::string folderOfDrive(char letter)
{
    letter = char(tolower(static_cast<unsigned char>(letter)));
    auto& table = driveTable();
    auto found = table.find(letter);
    if (found == table.end()) {
        refreshMountedDrives();
        found = table.find(letter);
        if (found == table.end())
            return {};
    }
    if (letter == 'c')
        makeFolders(found->second);
    return found->second;
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals component ignoring case, or component itself.
std::string matchIgnoringCase(const std::string& folder, const std::string& component)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return component;
    std::string match = component;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, component.c_str()) == 0) {
            match = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return match;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// toHostPath, with lastAsGiven toHostPathAsNamed.
bool mapToHost(const char* enginePath, std::string& hostPath, bool lastAsGiven)
{
    char expanded[kMaxPath];
    if (!enginePath || strlen(enginePath) >= size_t(kMaxPath)) {
        setLastErrorCode(kPathError);
        return false;
    }
    if (enginePath[0] == '$') {
        if (!expandPathAlias(enginePath, expanded)[0])
            return false;
        enginePath = expanded;
    }
    const char* rest = enginePath;
    std::string resolved;
    bool absolute = false;
    if (isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        resolved = folderOfDrive(rest[0]);
        if (resolved.empty()) {
            setLastErrorCode(kPathError);
            return false;
        }
        absolute = true;
        rest += 2;
    } else if (isSeparator(rest[0])) {
        if (rest[0] == '\\' && rest[1] == '\\') {
            setLastErrorCode(kPathError); // network shares have no host counterpart
            return false;
        }
        if (rest[0] == '/' && exists(rest)) {
            hostPath = rest;
            return true;
        }
        absolute = true;
    }
    auto join = [&](const std::string& component) {
        return absolute || !resolved.empty() ? resolved + "/" + component : component;
    };
    bool lookUp = true; // false once a component is missing: nothing exists below it
    while (*rest) {
        while (isSeparator(*rest))
            ++rest;
        const char* end = rest;
        while (*end && !isSeparator(*end))
            ++end;
        if (end == rest)
            break;
        std::string component(rest, end);
        rest = end;
        const bool last = rest[std::strspn(rest, "\\/")] == '\0';
        std::string candidate = join(component);
        if (lookUp && !(lastAsGiven && last) && component != "." && component != ".." && !exists(candidate)) {
            std::string folder = resolved.empty() ? (absolute ? "/" : ".") : resolved;
            std::string match = matchIgnoringCase(folder, component);
            if (match != component)
                candidate = join(match);
            else
                lookUp = false;
        }
        resolved = candidate;
    }
    if (resolved.empty())
        resolved.assign(1, absolute ? '/' : '.');
    else if (isSeparator(enginePath[strlen(enginePath) - 1]))
        resolved.push_back('/');
    hostPath = resolved;
    return true;
}

}

bool toHostPath(const char* enginePath, std::string& hostPath)
{
    return mapToHost(enginePath, hostPath, false);
}

bool toHostPathAsNamed(const char* enginePath, std::string& hostPath)
{
    return mapToHost(enginePath, hostPath, true);
}

std::string toEnginePath(const std::string& hostPath)
{
    // The drive whose folder holds the path, the deepest when folders nest.
    char drive = 0;
    size_t skip = 0;
    for (const auto& [letter, folder] : driveTable()) {
        bool inside = hostPath.compare(0, folder.size(), folder) == 0
            && (hostPath.size() == folder.size() || hostPath[folder.size()] == '/');
        if (inside && folder.size() > skip) {
            drive = letter;
            skip = folder.size();
        }
    }
    std::string engine;
    if (drive) {
        engine = std::string(1, char(toupper(static_cast<unsigned char>(drive)))) + ":";
        if (hostPath.size() == skip)
            engine += '\\';
    }
    for (size_t i = skip; i < hostPath.size(); ++i)
        engine += hostPath[i] == '/' ? '\\' : hostPath[i];
    return engine;
}

void setDriveFolder(char letter, const std::string& hostFolder)
{
    driveTable()[char(tolower(static_cast<unsigned char>(letter)))] = hostFolder;
}

std::string driveFolder(char letter)
{
    return folderOfDrive(letter);
}

std::vector<std::string> driveFolders()
{
    std::vector<std::string> folders;
    for (const auto& [letter, folder] : driveTable())
        folders.push_back(folder);
    return folders;
}
