// The single-instance lock over flock(2).
#include "shell/SingleInstance.h"

#include "foundation/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The held lock's descriptor, or -1; a second acquire while it is held returns true at once.
int lockDescriptor = -1;
std::string lockPath;

}

const char* singleInstanceLockPath()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        folder = std::getenv("TMPDIR");
    if (!folder || folder[0] != '/')
        folder = "/tmp";
    // Kept in a static string so the returned pointer stays valid until the next call.
    lockPath = std::string(folder) + "/Gorvax";
    return lockPath.c_str();
}

bool acquireSingleInstance()
{
    if (lockDescriptor >= 0)
        return true;
    const char* path = singleInstanceLockPath();
    // O_NOFOLLOW makes open fail when the name is a symbolic link; that failure, like any other,
    // starts without the check.
    const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        getLogger()->trace("Cannot open the single-instance lock %s (%s): starting without the one-instance check", path,
            std::strerror(errno));
        return true;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(descriptor);
        // Only EWOULDBLOCK means another process holds the lock; any other flock error starts
        // without it.
        if (error == EWOULDBLOCK)
            return false;
        getLogger()->trace("Cannot take the single-instance lock %s (%s): starting without the one-instance check", path,
            std::strerror(error));
        return true;
    }
    lockDescriptor = descriptor;
    return true;
}

void releaseSingleInstance()
{
    const int descriptor = lockDescriptor;
    // Cleared before closing, so a repeat release does nothing.
    lockDescriptor = -1;
    if (descriptor >= 0) {
        flock(descriptor, LOCK_UN);
        close(descriptor);
    }
}
