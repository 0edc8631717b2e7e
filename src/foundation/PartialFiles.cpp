// Partial files: their names, this process's claims on them, and the search for abandoned ones.
#include "foundation/PartialFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

std::mutex claimsLock;
std::set<std::string>& claims()
{
    static std::set<std::string> paths;
    return paths;
}

bool isClaimed(const std::string& path)
{
    std::lock_guard<std::mutex> hold(claimsLock);
    return claims().count(path) != 0;
}

// Reads the decimal number at text (digits, the first not 0) up to the first character that is
// not a digit; 0 when there is none or it is above INT_MAX.
long leadingNumber(const char*& text)
{
    if (*text < '1' || *text > '9')
        return 0;
    long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
        if (number > INT_MAX)
            return 0;
    }
    return number;
}

// The writer of the partial file name of base's, or 0 when name is not one.
pid_t writerOf(const char* name, const std::string& base, PartialNaming naming)
{
    const std::string prefix = base + naming.marker;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return 0;
    const char* rest = name + prefix.size();
    const long pid = leadingNumber(rest);
    if (naming.numbered && (*rest++ != '-' || leadingNumber(rest) == 0))
        return 0;
    return pid && !*rest ? pid_t(pid) : 0;
}

// Whether the file at path of writer is one that no running writer will finish.
bool isAbandoned(pid_t writer, const std::string& path)
{
    if (writer == getpid())
        return !isClaimed(path);
    return kill(writer, 0) != 0 && errno == ESRCH;
}

}

PartialFile::PartialFile(const std::string& target, PartialNaming naming)
    : m_path(target + naming.marker + std::to_string(getpid()))
{
    static std::atomic<unsigned> counter;
    if (naming.numbered)
        m_path += "-" + std::to_string(++counter);
    std::lock_guard<std::mutex> hold(claimsLock);
    m_claimed = claims().insert(m_path).second;
}

PartialFile::~PartialFile()
{
    if (!m_claimed)
        return;
    std::lock_guard<std::mutex> hold(claimsLock);
    claims().erase(m_path);
}

std::vector<std::string> abandonedPartialFiles(const std::string& target, PartialNaming naming)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = target.substr(folder.size());
    std::vector<std::string> abandoned;
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return abandoned;
    while (const dirent* entry = readdir(listing)) {
        const pid_t writer = writerOf(entry->d_name, base, naming);
        if (writer && isAbandoned(writer, folder + entry->d_name))
            abandoned.push_back(folder + entry->d_name);
    }
    closedir(listing);
    return abandoned;
}
