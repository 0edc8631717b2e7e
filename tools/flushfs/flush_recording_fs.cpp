// flush_recording_fs: a FUSE file system that passes every call through to a backing folder and
// writes a line to a record file for each flush and each change it receives, before it carries it
// out, so that tests see what reached the daemon and in what order: "fsync <path>" or "fsyncdir
// <path>" for a flush; "mkdir", "create", "write", "truncate", "chmod", "chown", "utimens",
// "symlink", "unlink" or "rmdir" and the path, or "link" or "rename" and both paths, for a change;
// each path as the mount shows it. Several daemons may append to one record.
// With --refuse-noreplace it answers a rename with RENAME_NOREPLACE by EINVAL, as many FUSE file
// systems do; with --refuse-noreplace-as-target-appears it also makes, before it answers, what
// another program could make under the new name in that moment: an empty folder where a folder
// was to be renamed, else a file holding "made meanwhile". With
// --refuse-noreplace-and-links-as-target-appears it answers RENAME_NOREPLACE by EINVAL alone and
// makes no hard links (EPERM, which the kernel also answers for a FUSE file system without them),
// making such a target as it refuses a link. With --unflushed-folders it answers a folder's flush
// by ENOSYS, recording nothing, as bindfs and sshfs do (the kernel then reports that flush, and
// every later one, done without asking again); with --failing-folder-flush <path> it answers the
// flush of that folder by EIO; with --failing-flush-after-rename it answers by EIO the first flush
// of a file after it carried out a rename; with --failing-removal-after-link it answers by EACCES,
// carrying nothing out, the first removal of a name after a link was made. With --kill-at rename, link, link-removal or
// removal-after-rename it kills the calling process (SIGKILL) at the first rename it would carry
// out, at the first link, at the first removal of a name after a link was made, or at the first
// removal of a name after it carried out a rename, carries out nothing of that call and records
// "killed" and the call's line.
//
//   flush_recording_fs [--refuse-noreplace | --refuse-noreplace-as-target-appears |
//                       --refuse-noreplace-and-links-as-target-appears]
//                      [--unflushed-folders] [--failing-folder-flush <path>]
//                      [--failing-flush-after-rename] [--failing-removal-after-link]
//                      [--kill-at rename | link | link-removal | removal-after-rename]
//                      <backing folder> <mount point> <record file>
//
// Once mounted it writes "mounted" on its standard output; a mount that fails writes "refused: " and
// the reason, and the program exits with status 1. SIGTERM, SIGINT or SIGHUP unmount and end it.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

int backing = -1; // the backing folder
int record = -1;  // the record file, opened for appending
bool refuseNoReplace = false;
bool targetAppears = false; // as a rename is refused
bool refuseLinks = false;   // as the target appears
bool unflushedFolders = false;
std::string failingFolderFlush; // the path of the folder whose flush fails
bool failingFlushAfterRename = false;
bool failingRemovalAfterLink = false;
enum class KillAt { Never, Rename, Link, LinkRemoval, RemovalAfterRename };
KillAt killAt = KillAt::Never;
bool linked = false;  // a link was made
bool renamed = false; // a rename was carried out

// The path below the backing folder of a path of the mount ("/" is ".").
const char* below(const char* path)
{
    return path[1] == '\0' ? "." : path + 1;
}

int result(int returned)
{
    return returned < 0 ? -errno : 0;
}

void note(const char* what, const char* path, const char* other = nullptr)
{
    const std::string line = std::string(what) + " " + path + (other ? std::string(" ") + other : "") + "\n";
    if (write(record, line.data(), line.size()) != ssize_t(line.size()))
        std::perror("flush_recording_fs: record");
}

// Whether the call, of the kind moment, is the one to kill its caller at: then the caller is
// killed and the call recorded as killed.
bool killsCaller(KillAt moment, const char* what, const char* path, const char* other = nullptr)
{
    if (killAt != moment)
        return false;
    killAt = KillAt::Never;
    kill(fuse_get_context()->pid, SIGKILL);
    note((std::string("killed ") + what).c_str(), path, other);
    return true;
}

void* onInit(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    config->hard_remove = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int onGetattr(const char* path, struct stat* info, fuse_file_info* file)
{
    return result(file ? fstat(int(file->fh), info) : fstatat(backing, below(path), info, AT_SYMLINK_NOFOLLOW));
}

int onReadlink(const char* path, char* text, size_t size)
{
    const ssize_t length = readlinkat(backing, below(path), text, size - 1);
    if (length < 0)
        return -errno;
    text[length] = '\0';
    return 0;
}

int onMkdir(const char* path, mode_t mode)
{
    note("mkdir", path);
    return result(mkdirat(backing, below(path), mode));
}

int onUnlink(const char* path)
{
    if ((linked && killsCaller(KillAt::LinkRemoval, "unlink", path))
        || (renamed && killsCaller(KillAt::RemovalAfterRename, "unlink", path)))
        return -EINTR;
    if (linked && failingRemovalAfterLink) {
        failingRemovalAfterLink = false;
        return -EACCES;
    }
    note("unlink", path);
    return result(unlinkat(backing, below(path), 0));
}

int onRmdir(const char* path)
{
    if (renamed && killsCaller(KillAt::RemovalAfterRename, "rmdir", path))
        return -EINTR;
    note("rmdir", path);
    return result(unlinkat(backing, below(path), AT_REMOVEDIR));
}

int onSymlink(const char* text, const char* path)
{
    note("symlink", path);
    return result(symlinkat(text, backing, below(path)));
}

// Makes under the name to what another program could make there in the moment a rename or link
// of from is refused: an empty folder where from is a folder, else a file holding "made meanwhile".
void makeTargetMeanwhile(const char* from, const char* to)
{
    struct stat info;
    if (fstatat(backing, below(from), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        mkdirat(backing, below(to), 0755);
    else if (const int fd = openat(backing, below(to), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); fd >= 0) {
        constexpr char kMade[] = "made meanwhile";
        if (write(fd, kMade, sizeof kMade - 1) != ssize_t(sizeof kMade - 1))
            std::perror("flush_recording_fs: a target made meanwhile");
        close(fd);
    }
}

int onRename(const char* from, const char* to, unsigned int flags)
{
    if (!refuseNoReplace || !(flags & RENAME_NOREPLACE)) {
        if (killsCaller(KillAt::Rename, "rename", from, to))
            return -EINTR;
        note("rename", from, to);
        const int renaming = result(renameat2(backing, below(from), backing, below(to), flags));
        renamed = renamed || renaming == 0;
        return renaming;
    }
    if (targetAppears)
        makeTargetMeanwhile(from, to);
    return -EINVAL;
}

int onLink(const char* from, const char* to)
{
    if (refuseLinks) {
        makeTargetMeanwhile(from, to);
        return -EPERM;
    }
    if (killsCaller(KillAt::Link, "link", from, to))
        return -EINTR;
    note("link", from, to);
    const int linking = result(linkat(backing, below(from), backing, below(to), 0));
    linked = linked || linking == 0;
    return linking;
}

int onChmod(const char* path, mode_t mode, fuse_file_info* file)
{
    note("chmod", path);
    return result(file ? fchmod(int(file->fh), mode) : fchmodat(backing, below(path), mode, 0));
}

int onChown(const char* path, uid_t user, gid_t group, fuse_file_info* file)
{
    note("chown", path);
    return result(
        file ? fchown(int(file->fh), user, group) : fchownat(backing, below(path), user, group, AT_SYMLINK_NOFOLLOW));
}

int onTruncate(const char* path, off_t size, fuse_file_info* file)
{
    note("truncate", path);
    if (file)
        return result(ftruncate(int(file->fh), size));
    const int fd = openat(backing, below(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int truncated = result(ftruncate(fd, size));
    close(fd);
    return truncated;
}

int onUtimens(const char* path, const timespec times[2], fuse_file_info* file)
{
    note("utimens", path);
    return result(file ? futimens(int(file->fh), times) : utimensat(backing, below(path), times, AT_SYMLINK_NOFOLLOW));
}

int onCreate(const char* path, mode_t mode, fuse_file_info* file)
{
    note("create", path);
    const int fd = openat(backing, below(path), file->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int onOpen(const char* path, fuse_file_info* file)
{
    const int fd = openat(backing, below(path), file->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int onRead(const char*, char* bytes, size_t size, off_t offset, fuse_file_info* file)
{
    const ssize_t got = pread(int(file->fh), bytes, size, offset);
    return got < 0 ? -errno : int(got);
}

int onWrite(const char* path, const char* bytes, size_t size, off_t offset, fuse_file_info* file)
{
    note("write", path);
    const ssize_t put = pwrite(int(file->fh), bytes, size, offset);
    return put < 0 ? -errno : int(put);
}

int onStatfs(const char* path, struct statvfs* info)
{
    const int fd = openat(backing, below(path), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int stated = result(fstatvfs(fd, info));
    close(fd);
    return stated;
}

// The release of an open file or folder.
int onRelease(const char*, fuse_file_info* file)
{
    close(int(file->fh));
    return 0;
}

constexpr char kFileFlush[] = "fsync";
constexpr char kFolderFlush[] = "fsyncdir";

// The flush of an open file (kFileFlush) or folder (kFolderFlush), recorded under that word.
template <const char* kWhat>
int onFlush(const char* path, int dataOnly, fuse_file_info* file)
{
    if (kWhat == kFolderFlush && unflushedFolders)
        return -ENOSYS;
    note(kWhat, path);
    if (kWhat == kFolderFlush && failingFolderFlush == path)
        return -EIO;
    if (kWhat == kFileFlush && renamed && failingFlushAfterRename) {
        failingFlushAfterRename = false;
        return -EIO;
    }
    return result(dataOnly ? fdatasync(int(file->fh)) : fsync(int(file->fh)));
}

int onOpendir(const char* path, fuse_file_info* file)
{
    const int fd = openat(backing, below(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int onReaddir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags)
{
    const int fd = dup(int(file->fh));
    DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
    if (!folder) {
        if (fd >= 0)
            close(fd);
        return -errno;
    }
    rewinddir(folder);
    while (const dirent* entry = readdir(folder)) {
        struct stat info = {};
        info.st_ino = entry->d_ino;
        info.st_mode = mode_t(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    closedir(folder);
    return 0;
}
}

int main(int argc, char** argv)
{
    int first = 1;
    bool understood = true;
    for (; understood && first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        const std::string option = argv[first];
        if (option == "--refuse-noreplace" || option == "--refuse-noreplace-as-target-appears"
            || option == "--refuse-noreplace-and-links-as-target-appears") {
            refuseNoReplace = true;
            targetAppears = option == "--refuse-noreplace-as-target-appears";
            refuseLinks = option == "--refuse-noreplace-and-links-as-target-appears";
        } else if (option == "--unflushed-folders")
            unflushedFolders = true;
        else if (option == "--failing-folder-flush" && first + 1 < argc)
            failingFolderFlush = argv[++first];
        else if (option == "--failing-flush-after-rename")
            failingFlushAfterRename = true;
        else if (option == "--failing-removal-after-link")
            failingRemovalAfterLink = true;
        else if (option == "--kill-at" && first + 1 < argc) {
            const std::string moment = argv[++first];
            killAt = moment == "rename"            ? KillAt::Rename
                : moment == "link"                 ? KillAt::Link
                : moment == "link-removal"         ? KillAt::LinkRemoval
                : moment == "removal-after-rename" ? KillAt::RemovalAfterRename
                                                   : KillAt::Never;
            understood = killAt != KillAt::Never;
        } else
            understood = false;
    }
    if (!understood || argc != first + 3) {
        std::fprintf(stderr,
            "usage: %s [--refuse-noreplace | --refuse-noreplace-as-target-appears | "
            "--refuse-noreplace-and-links-as-target-appears] [--unflushed-folders] "
            "[--failing-folder-flush <path>] [--failing-flush-after-rename] [--failing-removal-after-link] "
            "[--kill-at rename | link | link-removal | removal-after-rename] <backing folder> <mount point> "
            "<record file>\n",
            argv[0]);
        return 2;
    }
    backing = open(argv[first], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    record = open(argv[first + 2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (backing < 0 || record < 0) {
        std::printf("refused: %s: %s\n", backing < 0 ? argv[first] : argv[first + 2], std::strerror(errno));
        return 1;
    }
    fuse_operations operations = {};
    operations.init = onInit;
    operations.getattr = onGetattr;
    operations.readlink = onReadlink;
    operations.mkdir = onMkdir;
    operations.unlink = onUnlink;
    operations.rmdir = onRmdir;
    operations.symlink = onSymlink;
    operations.rename = onRename;
    operations.link = onLink;
    operations.chmod = onChmod;
    operations.chown = onChown;
    operations.truncate = onTruncate;
    operations.utimens = onUtimens;
    operations.create = onCreate;
    operations.open = onOpen;
    operations.read = onRead;
    operations.write = onWrite;
    operations.statfs = onStatfs;
    operations.release = onRelease;
    operations.fsync = onFlush<kFileFlush>;
    operations.opendir = onOpendir;
    operations.readdir = onReaddir;
    operations.releasedir = onRelease;
    operations.fsyncdir = onFlush<kFolderFlush>;
    char* arguments[] = { argv[0], nullptr };
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    fuse* session = fuse_new(&args, &operations, sizeof operations, nullptr);
    fuse_opt_free_args(&args);
    if (!session) {
        std::printf("refused: the FUSE session could not be made\n");
        return 1;
    }
    // libfuse says why a mount fails on standard error.
    if (fuse_mount(session, argv[first + 1]) != 0) {
        std::printf(
            "refused: %s could not be mounted (is /dev/fuse there, and may this user mount?)\n", argv[first + 1]);
        fuse_destroy(session);
        return 1;
    }
    int status = 1;
    if (fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
        std::printf("mounted\n");
        std::fflush(stdout);
        status = fuse_loop(session) == 0 ? 0 : 1;
        fuse_remove_signal_handlers(fuse_get_session(session));
    }
    fuse_unmount(session);
    fuse_destroy(session);
    return status;
}
