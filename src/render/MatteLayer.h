// CMatteLayer: a drawable that holds child drawables ordered by depth and a dirty-rectangle list.
// Each frame the root layer lets every drawable add the areas that changed, redraws the children
// that are dirty or touch a changed area, and presents the merged rectangles to the screen.
//
// A layer with a buffer of its own draws its children into that buffer, which then works as a
// cache: the layer copies it to the same place of its parent's buffer only under the parent's
// changed rectangles (never under those wholly inside its exclusion rectangle). A layer without a
// buffer draws its children straight into its parent's target. The root's buffer is the display's
// back buffer, which it presents.
//
// Two render paths, chosen by the process-wide render-path flag: dirty rectangles (true), or every
// visible child redrawn and every buffer presented whole each frame (false).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/LinkedList.h"
#include "render/DirtyRectList.h"
#include "render/Drawable.h"

class PDisplayBuffer;
class PDisplayDevice;

using CDrawableList = CLinkedList<CDrawable*, ListIndex::ByValue>;

class CMatteLayer final : public CDrawable {
public:
    // Visible at depth 0, no buffer, no size; takes a unique id.
    CMatteLayer();
    // The children are unlinked and their parent fields cleared.
    ~CMatteLayer() override;

    // reset, then the layer draws into buffer (borrowed) and takes the buffer's size as its
    // bounds and its target's clip; a null buffer gives the size 0 × 0. Returns the unique id.
    uint32_t setBuffer(PDisplayBuffer* newBuffer);
    // reset, then bounds and clip {0, 0, width, height} without a buffer. Returns the unique id.
    uint32_t setSize(int32_t width, int32_t height);
    // No buffer, no children (unlinked, not destroyed; they keep their parent field), no rectangles.
    void reset();
    // Links child after every child of equal or lower depth and makes this layer its parent; marks
    // nothing dirty. Returns the new number of children.
    unsigned add(CDrawable* child);
    // add for each of the children in turn; a run of children of one depth costs one walk of the
    // list, not one each.
    unsigned addAll(std::span<CDrawable* const> newChildren);
    // Queues the child's bounds on the parent's target (when this layer has a parent) and on this
    // layer's target, unlinks every node holding it and clears its parent field.
    void remove(CDrawable* child);
    // remove for each of the children in turn.
    void removeAll(std::span<CDrawable* const> leaving);
    bool contains(CDrawable* child) const;
    CDirtyRectList* renderTarget() { return &target; }

    // Redraws what changed (see the file comment); parentTarget is null for the root.
    void render(CDirtyRectList* parentTarget) override;
    // Redraws what changed into the layer's own buffer only, as when its parent renders it, in the
    // tree or taken out of it: nothing is presented, and the changed rectangles stay queued for
    // the parent's next render. Nothing for a layer without a buffer.
    void renderIntoBuffer();
    // Every child too, then the layer is marked.
    void hide() override;
    void show() override;
    // Children's positions are absolute: moving the layer moves none of them.
    void setPosition(int32_t newX, int32_t newY) override;
    // Each child adds its areas to this layer's own target when the layer has a buffer, else to
    // target.
    void addDirtyArea(CDirtyRectList* parentTarget) override;

    uint32_t uniqueId = 0;
    PDisplayBuffer* buffer = nullptr;       // borrowed
    CDrawableList children;                 // ascending depth
    CDirtyRectList target;                  // buffer = own buffer, clip = the layer's area
    bool resort = false;                    // a child's depth changed
    uint32_t presentFlags = 0;              // handed to present by the root (bit 0: outline)
    RECT exclusion;                         // rectangles wholly inside are not copied to the parent
    PDisplayDevice* vblankDevice = nullptr; // when set, the root waits for its vertical blank

private:
    std::vector<RECT> m_pieces; // the disjoint parts of the rectangles copied or presented
    std::vector<RECT> m_scratch;

    // The first child deeper than depth, the end when none is: sought from the end (where a child
    // no shallower than the deepest goes at once) while the children are in ascending depth, from
    // the start while a re-sort is pending.
    CDrawableList::iterator firstDeeperThan(int32_t depth);
    // root: the layer presents what it drew (when it has neither a parent target nor a parent).
    void renderDirty(CDirtyRectList* parentTarget, bool root);
    void renderFull(CDirtyRectList* parentTarget, bool root);
    // Sorts the children by ascending depth with the heap sort whose order of equal depths titles
    // see.
    void sortChildren();
};
