// The registry files. Layout, one record a line, fields separated by a tab:
//   gorvax-registry 1                    first line
//   K <key>                              a key
//   S <key> <name> <text>                a text value
//   D <key> <name> <8 hex digits>        a 32-bit number value
// Inside a field "%" is written "%25", tab "%09", CR "%0D" and LF "%0A". Keys and names keep the
// case they were created with. A file that does not read as this layout is left alone: changes
// to that root fail rather than replace what could not be read.
#include "foundation/RegistryStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char kHeader[] = "gorvax-registry 1";
constexpr size_t kMaxFileSize = 64u << 20;

struct StoredValue {
    std::string name;
    RegistryValue value;
};

struct StoredKey {
    std::string name;
    std::map<std::string, StoredValue> values; // by lower-case name
};

using Tree = std::map<std::string, StoredKey>; // by lower-case key

std::string lowered(std::string text)
{
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string folderOfStore()
{
    return userConfigFolder() + "/gorvax";
}

std::string fileOfRoot(int root)
{
    return folderOfStore() + (root == RegistryLocalMachine ? "/local-machine.reg" : "/current-user.reg");
}

std::string escaped(const std::string& field)
{
    std::string text;
    for (char c : field) {
        switch (c) {
        case '%': text += "%25"; break;
        case '\t': text += "%09"; break;
        case '\r': text += "%0D"; break;
        case '\n': text += "%0A"; break;
        default: text += c;
        }
    }
    return text;
}

bool unescaped(const std::string& field, std::string& text)
{
    text.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        if (i + 2 >= field.size() || !isxdigit(static_cast<unsigned char>(field[i + 1])) || !isxdigit(static_cast<unsigned char>(field[i + 2])))
            return false;
        text += char(strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Reads a root's file; a missing file is an empty tree. False when the file cannot be read.
bool loadTree(int root, Tree& tree)
{
    tree.clear();
    struct stat info;
    if (stat(fileOfRoot(root).c_str(), &info) != 0)
        return errno == ENOENT;
    if (uint64_t(info.st_size) > kMaxFileSize)
        return false;
    std::ifstream file(fileOfRoot(root), std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line) || line != kHeader)
        return false;
    while (std::getline(file, line)) {
        std::vector<std::string> fields = splitTabs(line);
        std::string key, name, data;
        if (fields.size() < 2 || !unescaped(fields[1], key))
            return false;
        StoredKey& stored = tree[lowered(key)];
        if (stored.name.empty())
            stored.name = key;
        if (fields[0] == "K" && fields.size() == 2)
            continue;
        if (fields.size() != 4 || !unescaped(fields[2], name) || !unescaped(fields[3], data))
            return false;
        RegistryValue value;
        if (fields[0] == "S")
            value.text = data;
        else if (fields[0] == "D" && data.size() == 8 && strspn(data.c_str(), "0123456789abcdefABCDEF") == 8) {
            value.isNumber = true;
            value.number = uint32_t(strtoul(data.c_str(), nullptr, 16));
        } else
            return false;
        stored.values[lowered(name)] = { name, value };
    }
    return !file.bad();
}

bool saveTree(int root, const Tree& tree)
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [lowerKey, key] : tree) {
        text += "K\t" + escaped(key.name) + "\n";
        for (const auto& [lowerName, stored] : key.values) {
            if (stored.value.isNumber) {
                char digits[9];
                snprintf(digits, sizeof digits, "%08x", stored.value.number);
                text += "D\t" + escaped(key.name) + "\t" + escaped(stored.name) + "\t" + digits + "\n";
            } else
                text += "S\t" + escaped(key.name) + "\t" + escaped(stored.name) + "\t" + escaped(stored.value.text) + "\n";
        }
    }
    return replaceFileAtomically(fileOfRoot(root), text, 0600);
}

// Holds the root's lock file while a change is read, made and written.
class StoreLock {
public:
    explicit StoreLock(int root)
    {
        std::string folder = folderOfStore();
        std::string parent = folder.substr(0, folder.find_last_of('/'));
        mkdir(parent.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        m_fd = open((fileOfRoot(root) + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool validRoot(int root)
{
    return root == RegistryCurrentUser || root == RegistryLocalMachine;
}

// Reads the root's tree under its lock, lets change edit it and writes it back; false when the
// lock or the file cannot be had, change declines (returns false) or the write fails.
template <typename Change>
bool changeTree(int root, Change change)
{
    Tree tree;
    if (!validRoot(root))
        return false;
    StoreLock lock(root);
    if (!lock.held() || !loadTree(root, tree) || !change(tree))
        return false;
    return saveTree(root, tree);
}

}

std::string normaliseRegistryKey(const std::string& keyPath)
{
    std::string key;
    size_t start = 0;
    while (start <= keyPath.size()) {
        size_t end = keyPath.find('\\', start);
        if (end == std::string::npos)
            end = keyPath.size();
        if (end > start) {
            if (!key.empty())
                key.push_back('\\');
            key.append(keyPath, start, end - start);
        }
        start = end + 1;
    }
    return key;
}

bool openRegistryKey(int root, const std::string& key, bool create)
{
    Tree tree;
    if (!validRoot(root))
        return false;
    if (loadTree(root, tree) && tree.count(lowered(key)))
        return true;
    if (!create)
        return false;
    StoreLock lock(root);
    if (!lock.held() || !loadTree(root, tree))
        return false;
    StoredKey& stored = tree[lowered(key)];
    if (!stored.name.empty())
        return true;
    stored.name = key;
    return saveTree(root, tree);
}

bool readRegistryValue(int root, const std::string& key, const std::string& name, RegistryValue& value)
{
    Tree tree;
    if (!validRoot(root))
        return false;
    loadTree(root, tree);
    auto foundKey = tree.find(lowered(key));
    if (foundKey == tree.end())
        return false;
    auto foundValue = foundKey->second.values.find(lowered(name));
    if (foundValue == foundKey->second.values.end())
        return false;
    value = foundValue->second.value;
    return true;
}

bool writeRegistryValue(int root, const std::string& key, const std::string& name, const RegistryValue& value)
{
    return changeTree(root, [&](Tree& tree) {
        auto foundKey = tree.find(lowered(key));
        if (foundKey == tree.end())
            return false; // the key was removed since it was opened
        StoredValue& stored = foundKey->second.values[lowered(name)];
        if (stored.name.empty())
            stored.name = name;
        stored.value = value;
        return true;
    });
}

bool removeEmptyRegistryKey(int root, const std::string& key)
{
    return changeTree(root, [&](Tree& tree) {
        const std::string lowerKey = lowered(key);
        auto found = tree.find(lowerKey);
        if (found == tree.end() || !found->second.values.empty())
            return false;
        const std::string below = lowerKey + "\\";
        auto firstBelow = tree.lower_bound(below);
        if (firstBelow != tree.end() && firstBelow->first.compare(0, below.size(), below) == 0)
            return false;
        tree.erase(found);
        return true;
    });
}
