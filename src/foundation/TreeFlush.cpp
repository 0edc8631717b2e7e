// The choice between flushing a copied tree entry by entry and flushing its file system as a whole.
#include "foundation/TreeFlush.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// What a single flush costs, counted as the bytes that a syncfs would write back meanwhile.
constexpr uint64_t kBytesPerSingleFlush = 1 << 20;

// The file the data waiting to be written is read from (TreeFlush::readWaitingDataFrom).
std::string& waitingDataFile()
{
    static std::string meminfo = "/proc/meminfo";
    return meminfo;
}

// The bytes waiting to be written to the disks of the machine (Dirty and Writeback of
// /proc/meminfo, or of the file a test named); 0 when they cannot be read.
uint64_t bytesWaitingToBeWritten()
{
    std::FILE* meminfo = std::fopen(waitingDataFile().c_str(), "re");
    if (!meminfo)
        return 0;
    uint64_t total = 0;
    char line[256];
    while (std::fgets(line, sizeof line, meminfo)) {
        uint64_t kibibytes = 0;
        if (std::sscanf(line, "Dirty: %" SCNu64 " kB", &kibibytes) == 1
            || std::sscanf(line, "Writeback: %" SCNu64 " kB", &kibibytes) == 1)
            total += kibibytes * 1024;
    }
    std::fclose(meminfo);
    return total;
}

}

bool wholeFlushWritesEverything(int folderFd)
{
    struct statfs info;
    if (fstatfs(folderFd, &info) != 0)
        return false;
    switch (uint64_t(info.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    default:
        return false;
    }
}

void TreeFlush::readWaitingDataFrom(const std::string& meminfo)
{
    waitingDataFile() = meminfo;
}

TreeFlush::TreeFlush(int folderFd)
    : m_singleFlushesLeft(wholeFlushWritesEverything(folderFd) ? bytesWaitingToBeWritten() / kBytesPerSingleFlush
                                                               : std::numeric_limits<uint64_t>::max())
{
}

bool TreeFlush::completed(int fd)
{
    if (m_singleFlushesLeft == 0) {
        m_leftToWholeFlush = true;
        return true;
    }
    --m_singleFlushesLeft;
    return fsync(fd) == 0;
}

bool TreeFlush::finish(int topFd)
{
    return m_leftToWholeFlush ? syncfs(topFd) == 0 : fsync(topFd) == 0;
}
