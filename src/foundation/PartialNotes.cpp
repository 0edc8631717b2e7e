// Notes of partial folders: the inode number with the birth time (statx) and the generation
// number (FS_IOC_GETVERSION) that set a folder apart from a later one under the same number.
#include "foundation/PartialNotes.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FolderIdentity {
    uint64_t inode = 0;
    bool born = false;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    bool generated = false;
    uint32_t generation = 0;
};

std::string textOf(const FolderIdentity& identity)
{
    char text[96];
    int length = std::snprintf(text, sizeof text, "folder %" PRIu64, identity.inode);
    if (identity.born)
        length += std::snprintf(text + length, sizeof text - size_t(length), " born %" PRId64 ".%09" PRIu32,
            identity.bornSeconds, identity.bornNanoseconds);
    if (identity.generated)
        std::snprintf(text + length, sizeof text - size_t(length), " generation %" PRIu32, identity.generation);
    return text;
}

}

std::string folderNoteOf(int fd)
{
    FolderIdentity identity;
    struct statx info;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0)
        return {};
    identity.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME) {
        identity.born = true;
        identity.bornSeconds = info.stx_btime.tv_sec;
        identity.bornNanoseconds = info.stx_btime.tv_nsec;
    }
    // The generation number is asked of a descriptor opened for reading.
    const int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (readable >= 0) {
        unsigned int generation = 0;
        if (ioctl(readable, FS_IOC_GETVERSION, &generation) == 0) {
            identity.generated = true;
            identity.generation = generation;
        }
        close(readable);
    }
    return identity.born || identity.generated ? textOf(identity) : std::string();
}

bool isFolderNote(std::string_view text)
{
    const std::string terminated(text);
    FolderIdentity identity;
    int used = 0;
    if (std::sscanf(terminated.c_str(), "folder %" SCNu64 "%n", &identity.inode, &used) != 1)
        return false;
    const char* rest = terminated.c_str() + used;
    if (std::sscanf(rest, " born %" SCNd64 ".%" SCNu32 "%n", &identity.bornSeconds, &identity.bornNanoseconds, &used)
        == 2) {
        identity.born = true;
        rest += used;
    }
    if (std::sscanf(rest, " generation %" SCNu32 "%n", &identity.generation, &used) == 1) {
        identity.generated = true;
        rest += used;
    }
    // Only the very text a writer writes is a note.
    return (identity.born || identity.generated) && *rest == '\0' && textOf(identity) == terminated;
}
