// The standard descriptors held open.
#include "shell/StandardStreams.h"

#include <fcntl.h>

#include <cerrno>

void openClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower descriptors are open, so this one is the lowest free: open takes it.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return;
    }
}
