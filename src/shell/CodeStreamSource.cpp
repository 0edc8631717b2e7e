// The script machine's stream factory over the engine's mode and lump controller.
#include "shell/CodeStreamSource.h"

#include "host/FileCodeStream.h"
#include "shell/LumpCodeStream.h"

namespace {

// Normal mode with no lump controller, the same pair that the engine's destructor puts back.
bool normalModeSource = true;
CLumpController* sourceLumps = nullptr;

// The factory takes no arguments, so it reads the mode at each call. Whatever mode was set last
// decides the kind of stream made from then on.
std::unique_ptr<CCodeStream> newEngineCodeStream()
{
    if (!normalModeSource)
        return std::make_unique<CFileCodeStream>();
    return std::make_unique<CLumpCodeStream>();
}

} // namespace

void setCodeStreamSource(bool normalMode, CLumpController* lumps)
{
    normalModeSource = normalMode;
    sourceLumps = lumps;
    setCodeStreamFactory(newEngineCodeStream);
}

bool codeStreamNormalMode()
{
    return normalModeSource;
}

CLumpController* codeStreamLumpController()
{
    return sourceLumps;
}
