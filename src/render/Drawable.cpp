// Drawables: marking dirty and changing depth.
#include "render/Drawable.h"

#include "render/MatteLayer.h"

CDrawable::~CDrawable()
{
    if (parent && parent->contains(this))
        parent->remove(this);
}

void CDrawable::invalidate()
{
    // A drawable that is already dirty returns at once, without walking its ancestors.
    if (dirty)
        return;
    for (CDrawable* drawable = this; drawable->visible && drawable->parent;) {
        drawable->dirty = true;
        drawable = drawable->parent;
        // Stopping at the first dirty ancestor keeps repeated calls short.
        if (drawable->dirty)
            break;
    }
}

void CDrawable::setDepth(int32_t newDepth)
{
    if (newDepth == depth)
        return;
    depth = newDepth;
    if (parent)
        parent->resort = true;
    invalidate();
}
