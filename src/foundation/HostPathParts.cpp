// Splitting host paths at their last slash.
#include "foundation/HostPathParts.h"

std::pair<std::string, std::string> folderAndName(const std::string& path)
{
    // end is the last byte that is not a slash; an empty path or one of slashes only (the root)
    // gives npos and an empty pair.
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return {};
    const size_t slash = path.find_last_of('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(start, end + 1 - start);
    if (name == "." || name == "..")
        return {};
    // Worked through: "a/b/" gives end 2, slash 1, name "b" and folder "a"; "/x" gives slash 0 and
    // folder "/"; "x" has no slash and gives ".".
    return { slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash), std::move(name) };
}
