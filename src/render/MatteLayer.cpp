// Matte layers: the child list, the re-sort, and the two render paths.
#include "render/MatteLayer.h"

#include <iterator>
#include <vector>

#include "host/EngineServices.h"
#include "render/DisplayDevice.h"

CMatteLayer::CMatteLayer()
    : uniqueId(nextUniqueId())
{
}

CMatteLayer::~CMatteLayer()
{
    // Children still pointing here are detached, so their own destructors do not call remove on a
    // layer that is gone.
    for (CDrawable* child : children)
        if (child->parent == this)
            child->parent = nullptr;
}

uint32_t CMatteLayer::setBuffer(PDisplayBuffer* newBuffer)
{
    // Setting a buffer drops every child and rectangle.
    reset();
    buffer = newBuffer;
    int32_t width = 0, height = 0;
    // If the lock fails or there are no pixels, bounds stay 0 × 0, and an empty clip makes addRect
    // add nothing.
    if (newBuffer && newBuffer->lock()) {
        if (const PixelBuffer* pixels = newBuffer->pixelBuffer()) {
            width = pixels->width;
            height = pixels->height;
        }
        newBuffer->unlock();
    }
    bounds = RECT { 0, 0, width, height };
    target.buffer = newBuffer;
    target.clip = bounds;
    return uniqueId;
}

uint32_t CMatteLayer::setSize(int32_t width, int32_t height)
{
    reset();
    bounds = RECT { 0, 0, width, height };
    // A layer without a buffer draws into its parent's target; see renderDirty.
    target.buffer = nullptr;
    target.clip = bounds;
    return uniqueId;
}

void CMatteLayer::reset()
{
    buffer = nullptr;
    children.clear();
    target.clear();
}

unsigned CMatteLayer::add(CDrawable* child)
{
    return addAll({ &child, 1 });
}

unsigned CMatteLayer::addAll(std::span<CDrawable* const> newChildren)
{
    // A child goes before the first child deeper than it; one of the same depth just linked does
    // not move that child, so a run of one depth is linked before the child found for the first.
    auto position = children.end();
    const CDrawable* previous = nullptr;
    for (CDrawable* child : newChildren) {
        // For depths [1,5], adding A(3) then B(3) keeps the position before 5 and gives [1,A,B,5].
        if (!previous || child->depth != previous->depth)
            position = firstDeeperThan(child->depth);
        child->parent = this;
        children.insert(position, child);
        previous = child;
    }
    return children.count();
}

CDrawableList::iterator CMatteLayer::firstDeeperThan(int32_t depth)
{
    // While a re-sort is pending the list may be out of order, so the search starts at the front.
    if (resort) {
        auto position = children.begin();
        while (position != children.end() && (*position)->depth <= depth)
            ++position;
        return position;
    }
    // In a sorted list the walk from the back finds the same place. For depths [1,3,3,5] and a new
    // depth 3 it stops before the 5, after the existing 3s.
    auto position = children.end();
    while (position != children.begin() && (*std::prev(position))->depth > depth)
        --position;
    return position;
}

void CMatteLayer::remove(CDrawable* child)
{
    removeAll({ &child, 1 });
}

void CMatteLayer::removeAll(std::span<CDrawable* const> leaving)
{
    for (CDrawable* child : leaving) {
        // The child's area is queued in both targets, so what it covered gets repainted.
        if (parent)
            parent->target.addRect(child->bounds);
        target.addRect(child->bounds);
        children.eraseValue(child);
        child->parent = nullptr;
    }
}

bool CMatteLayer::contains(CDrawable* child) const
{
    return children.contains(child);
}

void CMatteLayer::hide()
{
    if (!visible)
        return;
    for (CDrawable* child : children)
        child->hide();
    visible = false;
    invalidate();
}

void CMatteLayer::show()
{
    if (visible)
        return;
    for (CDrawable* child : children)
        child->show();
    // visible is set before invalidate, because an invisible drawable stops the walk unmarked.
    visible = true;
    invalidate();
}

void CMatteLayer::setPosition(int32_t newX, int32_t newY)
{
    if (newX == x && newY == y)
        return;
    x = newX;
    y = newY;
    invalidate();
}

void CMatteLayer::addDirtyArea(CDirtyRectList* parentTarget)
{
    // Children queue into this layer's target when it has a buffer, otherwise into the parent's.
    CDirtyRectList* areas = buffer ? &target : parentTarget;
    if (!areas)
        return;
    for (CDrawable* child : children)
        child->addDirtyArea(areas);
}

void CMatteLayer::render(CDirtyRectList* parentTarget)
{
    // A layer counts as the root only with neither a parent target nor a parent.
    const bool root = !parentTarget && !parent;
    if (getRenderPathFlag())
        renderDirty(parentTarget, root);
    else
        renderFull(parentTarget, root);
}

void CMatteLayer::renderIntoBuffer()
{
    // There is no parent target and no root, so drawing stays in this layer's buffer and nothing
    // is presented.
    if (getRenderPathFlag())
        renderDirty(nullptr, false);
    else
        renderFull(nullptr, false);
}

void CMatteLayer::renderDirty(CDirtyRectList* parentTarget, bool root)
{
    CDirtyRectList* drawTarget = buffer ? &target : parentTarget;
    if (!drawTarget) // a root without a buffer draws nowhere
        return;
    // Touching rectangles are merged before drawing, so children draw fewer, larger areas.
    if (buffer)
        drawTarget->coalesce(1);
    if (resort && children.count() >= 2)
        sortChildren();
    resort = false;

    // The layer whose target this is indexes it while its children draw; a nested layer without
    // a buffer draws into its parent's target, indexed already.
    const bool indexing = buffer != nullptr;
    if (indexing)
        drawTarget->startIndex();
    for (CDrawable* child : children) {
        if (!child->visible) {
            child->dirty = false;
            continue;
        }
        // A dirty child is drawn whole. A clean child under some rectangle redraws only the pieces
        // under it, and a clean child away from every rectangle is skipped.
        if (child->dirty) {
            child->render(drawTarget);
            child->dirty = false;
        } else if (drawTarget->overlapsAny(child->bounds)) {
            child->renderWithin(drawTarget);
        }
    }
    if (indexing)
        drawTarget->stopIndex();

    if (parentTarget) {
        // This layer's rectangles are handed up and then dropped. A layer without a buffer has
        // drawn straight into the parent's target, so it has nothing to present.
        for (const RECT& r : target.rects)
            parentTarget->addRect(r);
        target.clear();
        if (!buffer)
            return;
        // Only overlapping rectangles merge here. Rectangles outside bounds or wholly inside
        // exclusion are not presented.
        parentTarget->coalesce(0);
        // The merged rectangles may overlap one another: each pixel is copied once.
        m_pieces.clear();
        for (const RECT& r : parentTarget->rects)
            if (rectsOverlap(r, bounds) && !rectInside(r, exclusion))
                appendUncovered(m_pieces, r, m_scratch);
        for (const RECT& piece : m_pieces)
            buffer->present(piece.left, piece.top, piece, 0);
        return;
    }
    // Outside the root, the rectangles stay in the target.
    if (!root)
        return;
    drawTarget->coalesce(0);
    m_pieces.clear();
    for (const RECT& r : drawTarget->rects)
        appendUncovered(m_pieces, r, m_scratch);
    // The pieces are built before the wait, so the copy after the refresh is as short as possible.
    if (vblankDevice)
        vblankDevice->waitForVerticalBlank();
    for (const RECT& piece : m_pieces)
        buffer->present(piece.left, piece.top, piece, presentFlags);
    // Clearing after presenting starts the next frame with no rectangles.
    drawTarget->clear();
}

void CMatteLayer::renderFull(CDirtyRectList* parentTarget, bool root)
{
    CDirtyRectList* drawTarget = buffer ? &target : parentTarget;
    if (!drawTarget)
        return;
    if (resort && children.count() >= 2)
        sortChildren();
    resort = false;

    for (CDrawable* child : children) {
        if (!child->visible)
            continue;
        // The full path draws every visible child whole, whatever its dirty flag.
        child->render(drawTarget);
        child->dirty = false;
    }

    if (parentTarget) {
        target.clear();
        if (buffer) {
            // The parent's whole clip is presented, not only this layer's bounds.
            const RECT whole = parentTarget->clip;
            buffer->present(whole.left, whole.top, whole, 0);
        }
        return;
    }
    if (!root)
        return;
    if (vblankDevice)
        vblankDevice->waitForVerticalBlank();
    const RECT whole = drawTarget->clip;
    buffer->present(whole.left, whole.top, whole, presentFlags);
    drawTarget->clear();
}

void CMatteLayer::sortChildren()
{
    // a[1..n], each child's depth and place in the list; a[0] is unused so that the indexes read
    // as the heap's. The list's nodes are then put in the sorted order of their places.
    struct Held {
        int32_t depth;
        uint32_t place;
    };
    std::vector<Held> a(children.count() + 1, Held {});
    size_t n = 0;
    for (const CDrawable* child : children) {
        a[n + 1] = Held { child->depth, uint32_t(n) };
        ++n;
    }
    // The heap is built by sifting a[l] down for l from n/2 to 1. Then the largest depth is moved
    // to a[ir] each round, giving ascending depths. Callers pass two or more children, since the
    // loop's only exit is ir reaching 1.
    size_t l = n / 2 + 1;
    size_t ir = n;
    for (;;) {
        Held r;
        if (l > 1) {
            r = a[--l];
        } else {
            r = a[ir];
            a[ir] = a[1];
            if (--ir == 1) {
                a[1] = r;
                break;
            }
        }
        size_t i = l;
        size_t j = 2 * l;
        while (j <= ir) {
            // The deeper of the two children is taken, the right one on a tie. Only depth is
            // compared, so children of equal depth may not keep their list order.
            if (j < ir && a[j].depth <= a[j + 1].depth)
                ++j;
            if (r.depth > a[j].depth)
                break;
            a[i] = a[j];
            i = j;
            j = 2 * j;
        }
        a[i] = r;
    }
    // order[k] is the old place of the child that ends up kth. For depths [5,2,8], order is
    // [1,0,2].
    std::vector<uint32_t> order(n);
    for (size_t i = 1; i <= n; ++i)
        order[i - 1] = a[i].place;
    children.reorder(order);
}
