// The settings newCodeStream and the stream kinds read: the engine's mode, its import path and
// its lump controller.
#include "shell/CodeStreamSource.h"

#include "shell/FileCodeStream.h"
#include "shell/LumpCodeStream.h"

#include <string>

namespace {

bool g_hasImportPath = false;
std::string g_importPath;
bool g_normalMode = true;
CLumpController* g_lumps = nullptr;

} // namespace

const char* getImportPath()
{
    return g_hasImportPath ? g_importPath.c_str() : nullptr;
}

void setImportPath(const char* path)
{
    g_hasImportPath = path != nullptr;
    g_importPath = path ? std::string(path) + "\\" : std::string();
}

void setCodeStreamSource(bool normalMode, CLumpController* lumps)
{
    g_normalMode = normalMode;
    g_lumps = lumps;
}

bool codeStreamNormalMode()
{
    return g_normalMode;
}

CLumpController* codeStreamLumpController()
{
    return g_lumps;
}

CCodeStream* newCodeStream()
{
    if (!g_normalMode)
        return new CFileCodeStream();
    return new CLumpCodeStream();
}
