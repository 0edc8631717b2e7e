// CImage::fromCan: one frame of a CAN animation rendered into a new image sized to the frame.
#include "assets/Image.h"

#include <cstdint>

#include "assets/ImageEngineLink.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"

bool CImage::fromCan(CLump* lump, uint32_t animationId, int frame, bool eightBit)
{
    if (!lump || lump->kind != uint32_t(mapLumpKind(LUMP_CAN, true)))
        return false;
    // The image is emptied first, so any failure below leaves it empty.
    clear();
    // The lock keeps the lump from being freed while the animation reads it; it is given back at
    // the end on every path.
    ++lump->lockCount;
    bool made = false;
    {
        CCanAnimation animation;
        if (animation.load(lump, nullptr)) {
            regX = animation.regX;
            regY = animation.regY;
            RECT bounds;
            animation.frameBounds(&bounds, animationId, frame);
            // Computed in 64 bits so that far-apart bounds cannot overflow before the ImageMaxSide
            // check; a negative size is left to create to refuse.
            const int64_t width = int64_t(bounds.right) - bounds.left;
            const int64_t height = int64_t(bounds.bottom) - bounds.top;
            PixelFormat format = PixelFormatIndexed8;
            if (!eightBit)
                format = imageDisplayFormat() == PixelFormatRgb565 ? PixelFormatRgb565 : PixelFormatRgb555;
            if (width <= ImageMaxSide && height <= ImageMaxSide
                && create(int(width), int(height), format, eightBit ? 0 : defaultKeyColour(format))) {
                setPalette(animation.palette());
                animation.setAnimation(animationId);
                animation.setFrame(frame);
                const RECT clip { 0, 0, int32_t(width), int32_t(height) };
                animation.setTarget(&buffer, &clip);
                RECT drawn;
                // Drawing at regX - bounds.left puts the frame's left bound at column 0: regX 40
                // with bounds.left 25 draws at x 15.
                animation.draw(int(int64_t(animation.regX) - bounds.left), int(int64_t(animation.regY) - bounds.top),
                    &drawn);
                made = true;
            }
        }
    }
    --lump->lockCount;
    return made;
}
