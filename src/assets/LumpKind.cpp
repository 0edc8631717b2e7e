// The lump-kind mapping between archives and the engine, and the process-wide hook slot.
#include "assets/LumpKind.h"

namespace {
LumpKindHookFunc g_lumpKindHook = nullptr;
}

int lumpKindHook(int kind, bool fromArchive)
{
    if (kind >= int(LUMP_IMAGE) && kind <= int(LUMP_DATA))
        return kind;
    if (fromArchive)
        return kind == kArchiveKind1000 ? kEngineKind1000 : 0;
    return kind == kEngineKind1000 ? kArchiveKind1000 : 0;
}

void installLumpKindHook(LumpKindHookFunc hook)
{
    g_lumpKindHook = hook;
}

LumpKindHookFunc installedLumpKindHook()
{
    return g_lumpKindHook;
}

int mapLumpKind(int kind, bool fromArchive)
{
    return g_lumpKindHook ? g_lumpKindHook(kind, fromArchive) : 0;
}
