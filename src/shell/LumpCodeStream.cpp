// A lump of the asset store read in place, locked while the stream is open.
#include "shell/LumpCodeStream.h"

#include "assets/LumpController.h"
#include "foundation/Memory.h"
#include "shell/CodeStreamSource.h"

bool CLumpCodeStream::open(const char* name)
{
    m_error = true;
    CLumpController* lumps = codeStreamLumpController();
    if (!name || !lumps || m_lump)
        return false;
    CLump* lump = lumps->getLumpByName(name);
    if (!lump || !lump->data)
        return false;
    ++lump->lockCount;
    m_lump = lump;
    setBuffer(lump->data, static_cast<int>(lump->size));
    m_name = memStrdup(name);
    return true;
}

void CLumpCodeStream::close()
{
    if (!m_lump)
        return;
    --m_lump->lockCount;
    m_lump = nullptr;
    memFree(m_name);
    m_name = nullptr;
    setBuffer(nullptr, 0);
}
