// CImage::fromFlc: one frame of an FLC animation decoded into a new 8-bit image with its palette.
#include "assets/Image.h"

#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/FlcReader.h"

bool CImage::fromFlc(CLump* lump, int frame)
{
    if (!lump || lump->kind != uint32_t(mapLumpKind(LUMP_FLC, true)))
        return false;
    clear();
    ++lump->lockCount;
    bool made = false;
    CFlcReader reader;
    if (reader.open(lump->data, lump->size) && frame <= reader.frameCount()
        && create(reader.width(), reader.height(), PixelFormatIndexed8, 0)) {
        if (frame == -1)
            frame = 1;
        // Frames are deltas of each other: every frame up to the one wanted is applied in turn.
        for (int i = 1; i <= frame && reader.nextFrame(); ++i)
            reader.decodeFrame(nullptr, 0, 0);
        setPalette(reader.palette());
        reader.decodeFrame(&buffer, 0, 0);
        made = true;
    }
    reader.close();
    --lump->lockCount;
    return made;
}
