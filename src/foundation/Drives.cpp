// Drives on Linux. C: is the engine's private folder (a fixed drive); the mounted file systems of
// /proc/self/mounts follow as D: to Z: in mount order. Kept: block devices (removable when the
// kernel says so), CD and DVD file systems, network file systems, and RAM disks mounted under
// /media or /mnt. Volume labels come from the udev links in /dev/disk/by-label.
//   /proc/self/mounts line: source mountpoint fstype options dump pass
//   (blanks, tabs, newlines and backslashes inside a field are written as \ and three octal digits)
#include "foundation/Drives.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/LinkedList.h"
#include "foundation/Memory.h"

namespace {

// The longest label returned; longer ones are cut to it.
constexpr size_t kMaxLabel = 255;

struct Mount {
    std::string source;
    std::string folder;
    int type;
};

// Mount folder to drive letter, kept for the life of the process, so a folder keeps its letter
// across calls and even while it is unmounted.
std::map<std::string, char>& lettersOfMounts()
{
    static std::map<std::string, char> letters;
    return letters;
}

std::string unescapeOctal(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs a digit after the backslash and three characters there; the three are read as
        // octal, so \040 gives a blank, and the index skips past them.
        if (field[i] == '\\' && i + 3 < field.size() && isdigit(static_cast<unsigned char>(field[i + 1]))) {
            text += char(strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else
            text += field[i];
    }
    return text;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool underFolder(const std::string& path, const char* folder)
{
    size_t length = strlen(folder);
    // Matches the folder itself or anything below it: /mnt matches /mnt/usb but not /mntx.
    return startsWith(path, folder) && (path.size() == length || path[length] == '/');
}

bool isRemovableDevice(const std::string& source)
{
    char resolved[PATH_MAX];
    if (!realpath(source.c_str(), resolved))
        return false;
    // realpath resolves a link such as one under /dev/disk to the kernel's device name, which is
    // what sysfs lists.
    std::string name = strrchr(resolved, '/') + 1;
    // A partition's flag is on its whole disk, one level up in sysfs.
    for (const std::string& flag : { "/sys/class/block/" + name + "/removable", "/sys/class/block/" + name + "/../removable" }) {
        std::ifstream file(flag);
        int removable = 0;
        // The first readable flag decides; when neither file reads, the device counts as not
        // removable.
        if (file >> removable)
            return removable == 1;
    }
    return false;
}

int driveTypeOf(const std::string& source, const std::string& folder, const std::string& fileSystem)
{
    // Network and optical file systems are classed before the folder is looked at, so they count
    // wherever they are mounted.
    static const char* const networkSystems[] = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "afs" };
    for (const char* network : networkSystems)
        if (fileSystem == network)
            return DriveRemote;
    if (fileSystem == "iso9660" || fileSystem == "udf")
        return DriveCdRom;
    // /run/media counts as a user folder and is kept out of the /run system folders below.
    bool userMount = underFolder(folder, "/media") || underFolder(folder, "/mnt") || underFolder(folder, "/run/media");
    if ((fileSystem == "tmpfs" || fileSystem == "ramfs") && userMount)
        return DriveRamDisk;
    bool systemFolder = folder == "/" || underFolder(folder, "/proc") || underFolder(folder, "/sys") || underFolder(folder, "/dev")
        || underFolder(folder, "/boot") || (underFolder(folder, "/run") && !underFolder(folder, "/run/media"));
    // Only sources that are /dev/ paths become fixed or removable drives; anything else, such as
    // proc or a tmpfs outside the user folders, gives -1.
    if (startsWith(source, "/dev/") && !systemFolder)
        return isRemovableDevice(source) ? DriveRemovable : DriveFixed;
    return -1; // not a drive
}

std::vector<Mount> readMountTable()
{
    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string source, folder, fileSystem;
        if (!(fields >> source >> folder >> fileSystem))
            continue;
        source = unescapeOctal(source);
        folder = unescapeOctal(folder);
        int type = driveTypeOf(source, folder, fileSystem);
        struct stat info;
        // Also dropped when the mount folder cannot be stat-ed or is not a folder.
        if (type < 0 || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        mounts.push_back({ source, folder, type });
    }
    return mounts;
}

// The label of a block device from the udev links; udev writes unusual bytes as \xHH.
std::string labelOfDevice(const std::string& source)
{
    char device[PATH_MAX];
    if (!realpath(source.c_str(), device))
        return {};
    DIR* folder = opendir("/dev/disk/by-label");
    if (!folder)
        return {};
    std::string label;
    while (dirent* entry = readdir(folder)) {
        char target[PATH_MAX];
        std::string link = std::string("/dev/disk/by-label/") + entry->d_name;
        // Skips . and .. and any link that does not resolve to the same device path.
        if (entry->d_name[0] == '.' || !realpath(link.c_str(), target) || strcmp(target, device) != 0)
            continue;
        for (const char* c = entry->d_name; *c; ++c) {
            if (c[0] == '\\' && c[1] == 'x' && isxdigit(static_cast<unsigned char>(c[2])) && isxdigit(static_cast<unsigned char>(c[3]))) {
                // \x20 becomes a blank; c += 3 plus the loop's step moves past all four
                // characters.
                label += char(strtol(std::string(c + 2, 2).c_str(), nullptr, 16));
                c += 3;
            } else
                label += *c;
        }
        break;
    }
    closedir(folder);
    return label.substr(0, kMaxLabel);
}

struct DriveEntry {
    char letter;
    int type;
    std::string source;
};

std::vector<DriveEntry> currentDrives()
{
    refreshMountedDrives();
    // C: always comes first and has no source, so it never gets a label.
    std::vector<DriveEntry> drives = { { 'C', DriveFixed, {} } };
    for (const Mount& mount : readMountTable()) {
        // Only mounts that refreshMountedDrives has lettered appear; the mount table is read
        // twice, once there and once here.
        auto found = lettersOfMounts().find(mount.folder);
        if (found != lettersOfMounts().end())
            drives.push_back({ found->second, mount.type, mount.source });
    }
    return drives;
}

}

void refreshMountedDrives()
{
    auto& letters = lettersOfMounts();
    for (const Mount& mount : readMountTable()) {
        if (letters.count(mount.folder))
            continue;
        // Letters follow the map's size: the first mount lettered gets D, the 23rd Z; later ones
        // stay without a letter, and letters are never reused since the map only grows.
        char letter = char('D' + letters.size());
        if (letter > 'Z')
            break;
        letters[mount.folder] = letter;
        // Ties the letter to its mount folder for the path layer.
        setDriveFolder(letter, mount.folder);
    }
}

void listDrives(CLinkedList<DriveRecord>& list)
{
    for (const DriveEntry& drive : currentDrives()) {
        char root[] = { drive.letter, ':', '\\', '\0' };
        // A drive whose root cannot be copied is left out; the list receives the copy.
        if (char* copy = memStrdup(root))
            list.pushBack({ copy, drive.type });
    }
}

bool findDriveByLabel(const char* label, int driveType, const char* aliasName)
{
    // Fails at once for a null label or an alias name that isPathAliasName rejects.
    if (!label || !isPathAliasName(aliasName))
        return false;
    for (const DriveEntry& drive : currentDrives()) {
        if (drive.type != driveType)
            continue;
        std::string driveLabel = drive.source.empty() ? std::string() : labelOfDevice(drive.source);
        // Compared without regard to case; a drive whose label cannot be read compares as empty
        // text.
        if (strcasecmp(driveLabel.c_str(), label) == 0) {
            char root[] = { drive.letter, ':', '\\', '\0' };
            // The first drive of the requested type whose label matches becomes the alias's root,
            // and the search stops there.
            addPathAlias(aliasName, root);
            return true;
        }
    }
    return false;
}
