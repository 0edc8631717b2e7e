// The record of a copy's entries, by folder and name.
#include "foundation/CopiedTree.h"

CopiedTree::CopiedTree()
    : m_folders(1)
{
}

size_t CopiedTree::add(size_t folder, const std::string& name, const struct stat& info)
{
    const mode_t kind = info.st_mode & S_IFMT;
    size_t entries = kNoFolder;
    if (S_ISDIR(info.st_mode)) {
        // A folder's index is the next slot, taken before emplace_back, so entries added under the
        // returned index land in its own map; anything else gets kNoFolder.
        entries = m_folders.size();
        m_folders.emplace_back();
    }
    // A name noted twice in the same folder replaces the earlier entry.
    m_folders[folder][name] = { info.st_dev, info.st_ino, kind, info.st_size, info.st_mtim, entries };
    return entries;
}

std::vector<std::string> CopiedTree::namesIn(size_t folder) const
{
    std::vector<std::string> names;
    names.reserve(m_folders[folder].size());
    for (const auto& [name, entry] : m_folders[folder])
        names.push_back(name);
    return names;
}

const CopiedTree::Entry* CopiedTree::copiedAs(size_t folder, const std::string& name, const struct stat& now) const
{
    const auto found = m_folders[folder].find(name);
    if (found == m_folders[folder].end())
        return nullptr;
    const Entry& entry = found->second;
    // Device, inode and kind must all match: a name that now points elsewhere or holds another
    // kind is not the copied entry.
    if (entry.device != now.st_dev || entry.inode != now.st_ino || entry.kind != (now.st_mode & S_IFMT))
        return nullptr;
    // Size and modification time are compared only for plain files; folders and other kinds match
    // on identity alone.
    if (S_ISREG(now.st_mode)
        && (entry.size != now.st_size || entry.modified.tv_sec != now.st_mtim.tv_sec
            || entry.modified.tv_nsec != now.st_mtim.tv_nsec))
        return nullptr;
    return &entry;
}
