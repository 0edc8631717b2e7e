// Temporary files: named "<prefix><4 hex digits><suffix>" after the millisecond clock, created
// exclusively in a folder of the user's own (mode 0700) inside the system's temporary directory,
// so that no other user can take or foresee the file.
#include "foundation/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Clock.h"
#include "foundation/LastError.h"
#include "foundation/Memory.h"
#include "foundation/UserFolders.h"

namespace {

constexpr int kNameAttempts = 101;

}

char* makeTempFileName(const char* prefix, const char* suffix)
{
    std::string folder = userTempFolder();
    if (folder.empty())
        return nullptr;
    unsigned number = getMilliseconds() & 0xFFFF;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, ++number) {
        char digits[16];
        snprintf(digits, sizeof digits, "%04x", number);
        std::string host = folder + "/" + (prefix ? prefix : "") + digits + (suffix ? suffix : "");
        std::string engine = toEnginePath(host);
        if (engine.size() >= size_t(kMaxPath)) {
            setLastErrorCode(LASTERR_SYSTEM);
            return nullptr;
        }
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return memStrdup(engine.c_str());
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
