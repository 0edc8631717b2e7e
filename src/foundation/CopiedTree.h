// What a copy across file systems took from its source, for the removal of the source once the
// copy stands at its destination (foundation/TreeRemoval.h): each entry it copied, by the name it
// had in the folder it was copied from, with its device and inode number, its kind and, for a
// plain file, the size and modification time it was copied with; for a folder, the entries copied
// from it. Folder 0 is the folder that holds the source, of which only the source was copied.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

class CopiedTree {
public:
    static constexpr size_t kNoFolder = size_t(-1);

    struct Entry {
        dev_t device;
        ino_t inode;
        mode_t kind; // the S_IFMT bits
        off_t size;
        struct timespec modified;
        size_t folder; // the index of a folder's own entries, kNoFolder for anything else
    };

    CopiedTree();

    // Notes the entry name of the folder folder as copied, info being what fstat told of it when
    // the copy took it: for a folder, the index that its own entries are to be noted under.
    size_t add(size_t folder, const std::string& name, const struct stat& info);

    // The names noted in folder.
    std::vector<std::string> namesIn(size_t folder) const;

    // The entry noted as name in folder when now (what fstat tells of what the name names now) is
    // the very one copied, and a plain file still has the size and modification time it was copied
    // with; null otherwise.
    const Entry* copiedAs(size_t folder, const std::string& name, const struct stat& now) const;

private:
    std::vector<std::unordered_map<std::string, Entry>> m_folders;
};
