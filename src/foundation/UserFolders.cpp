// The user's folders from the environment and the password database.
#include "foundation/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A null pointer counts as not absolute, so an unset variable and a relative one are treated
// alike.
bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

std::string homeOfPasswordEntry()
{
    // sysconf gives -1 when the system sets no limit; 16384 bytes are then tried, and any error of
    // getpwuid_r, or no entry for this uid, gives an empty string.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return isAbsolute(found->pw_dir) ? found->pw_dir : std::string();
}

}

std::string userHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return home;
    std::string fromDatabase = homeOfPasswordEntry();
    // The temporary folder can itself be empty, so the home folder can come back empty too.
    return fromDatabase.empty() ? userTempFolder() : fromDatabase;
}

std::string userDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return isAbsolute(data) ? std::string(data) : userHomeFolder() + "/.local/share";
}

std::string userConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return isAbsolute(config) ? std::string(config) : userHomeFolder() + "/.config";
}

std::string userTempFolder()
{
    const char* system = std::getenv("TMPDIR");
    // With TMPDIR unset and uid 1000, this is "/tmp/gorvax-1000".
    std::string folder = std::string(isAbsolute(system) ? system : "/tmp") + "/gorvax-" + std::to_string(getuid());
    // A failure here, such as the name already existing, is ignored: the lstat below decides.
    mkdir(folder.c_str(), 0700);
    struct stat info;
    // lstat does not follow a link put under this name; the entry must be a folder owned by this
    // uid.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return {};
    // Any group or other bit is cleared: a mode of 0755 is set to 0700.
    if ((info.st_mode & 0077) && chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}
