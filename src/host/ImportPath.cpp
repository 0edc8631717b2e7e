// The process-wide import path.
#include "host/ImportPath.h"

#include <string>

namespace {

bool hasImportPath = false;
std::string importPath;

}

const char* getImportPath()
{
    return hasImportPath ? importPath.c_str() : nullptr;
}

void setImportPath(const char* path)
{
    // Null clears the path. Any non-null path, even an empty one, counts as set and is stored as
    // at least a single backslash.
    hasImportPath = path != nullptr;
    importPath = path ? std::string(path) + "\\" : std::string();
}
