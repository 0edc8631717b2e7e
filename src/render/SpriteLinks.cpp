// Sprites attached to sprites: attaching, detaching, link points and the layout of the attached
// tree.
#include "render/Sprite.h"

#include <algorithm>
#include <vector>

#include "render/DisplayDevice.h"
#include "render/StillImage.h"

namespace {

// Stays null until setSpriteDetachHook stores a hook; while it is null, unlink tells nobody.
SpriteDetachHook detachHook = nullptr;

// The point of a link for a 1-based frame; null when the frame has none.
const SpriteLinkPoint* linkPointOf(const std::vector<SpriteLinkPoint>& points, int32_t frame)
{
    // Frames are 1-based. For a link with 2 points, frame 2 gives the second point, while frame 0
    // or frame 3 gives null.
    if (frame < 1 || size_t(frame) > points.size())
        return nullptr;
    return &points[size_t(frame) - 1];
}

}

void setSpriteDetachHook(SpriteDetachHook hook)
{
    detachHook = hook;
}

bool CSprite::attach(int32_t newParentLinkId, CSprite* child, int32_t newChildLinkId)
{
    // Every check runs before anything changes, so a refused attach leaves both sprites as they
    // were.
    if (!image || !child || !child->image || child->parentSprite || child == this)
        return false;
    // If the child is one of this sprite's ancestors, attaching it would close a cycle, and
    // layoutAttached would then walk that cycle without end.
    for (const CSprite* ancestor = parentSprite; ancestor; ancestor = ancestor->parentSprite)
        if (ancestor == child)
            return false;
    child->parentSprite = this;
    child->childLinkId = newChildLinkId;
    child->parentLinkId = newParentLinkId;
    // The child's link points are image pixels. With its registration point at (0, 0),
    // placeOnParent can set its position straight from its pin. unlink later gives back
    // savedRegX/savedRegY.
    child->setRegPoint(0, 0);
    attached.pushBack(child);
    // The child stays attached even when a missing link makes the layout return false.
    return layoutAttached();
}

void CSprite::detach(CSprite* child)
{
    if (!child || !child->image || child->parentSprite != this)
        return;
    // Notify is set, so the hook hears of it. The tree left behind is then laid out again.
    unlink(child, true);
    layoutAttached();
}

void CSprite::unlink(CSprite* child, bool notify)
{
    // Off its parent first: the registration point given back moves the child's drawing and what
    // hangs on it, not the child.
    child->parentSprite = nullptr;
    child->parentLinkId = child->childLinkId = 0;
    if (child->image)
        child->setRegPoint(child->image->savedRegX, child->image->savedRegY);
    attached.eraseValue(child);
    if (notify && detachHook)
        detachHook(child);
}

CSprite* CSprite::detachAt(int32_t linkId)
{
    // Only the first child in list order on that link is detached; others on the same link stay.
    CSprite* child = attachedAt(linkId);
    if (child)
        detach(child);
    return child;
}

CSprite* CSprite::attachedAt(int32_t linkId) const
{
    for (CSprite* child : attached)
        if (child->parentLinkId == linkId)
            return child;
    return nullptr;
}

bool CSprite::hasLink(int32_t linkId) const
{
    return linkPoints.count(linkId) != 0;
}

void CSprite::links(int32_t* out) const
{
    // Without an image nothing is written.
    const int count = image ? image->linkPointCount() : 0;
    for (int i = 0; i < count; ++i)
        out[i] = int32_t(image->linkPointId(i));
}

bool CSprite::layoutAttached()
{
    if (!image)
        return false;
    // Depth first in list order, as a recursive walk would go, without the recursion: every
    // sprite of the tree is placed once, after its parent.
    static std::vector<CSprite*> pending;
    // The stack is static so its storage is reused across calls. It is cleared first, because a
    // walk that stopped early leaves sprites on it.
    pending.clear();
    pending.push_back(this);
    while (!pending.empty()) {
        CSprite* sprite = pending.back();
        pending.pop_back();
        // A missing link ends the walk; sprites still on the stack keep their old places.
        if (!sprite->placeOnParent())
            return false;
        const size_t first = pending.size();
        for (CSprite* child : sprite->attached)
            pending.push_back(child);
        // Children A, B, C are pushed and reversed to C, B, A. A is popped first, and its own
        // children land above B and C, so they are placed before B.
        std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());
    }
    return true;
}

bool CSprite::placeOnParent()
{
    if (!image)
        return false;
    const CSprite* p = parentSprite;
    if (!p)
        return true;
    const auto onParent = p->linkPoints.find(parentLinkId);
    const auto onChild = linkPoints.find(childLinkId);
    if (onParent == p->linkPoints.end() || onChild == linkPoints.end())
        return false;
    const SpriteLinkPoint* anchor = linkPointOf(onParent->second, p->m_frameShown);
    const SpriteLinkPoint* pin = linkPointOf(onChild->second, m_frameShown);
    // A frame without a point on either side counts as success and leaves the sprite where it is.
    if (!anchor || !pin || !p->image)
        return true;
    // The anchor (10, 4) on a parent at (100, 50) with its registration point at (8, 8) gives
    // (102, 46). A pin of (3, 3) then places the child at (99, 43). int64 keeps the sums exact
    // until screenCoordinate clamps them.
    const int64_t px = int64_t(anchor->x) + p->x - p->image->regX;
    const int64_t py = int64_t(anchor->y) + p->y - p->image->regY;
    // As setPosition with integers would: through the float position and its rounding.
    placeAt(float(screenCoordinate(px - pin->x)), float(screenCoordinate(py - pin->y)));
    return true;
}

void CSprite::revalidateLinks()
{
    if (CSprite* p = parentSprite) {
        if (hasLink(childLinkId)) {
            // Pinned again on the same links: still attached, so nobody is told.
            const int32_t onParent = parentLinkId, own = childLinkId;
            // The sprite is unlinked without notice and the parent is laid out without it. attach
            // then sets its registration point to 0 again, appends it at the end of the parent's
            // list and lays out the tree, including its own children.
            p->unlink(this, false);
            p->layoutAttached();
            p->attach(onParent, this, own);
        } else {
            p->detach(this);
        }
    }
    // The list is copied because detach erases from attached while the loop runs.
    const std::vector<CSprite*> children(attached.begin(), attached.end());
    for (CSprite* child : children)
        if (!hasLink(child->parentLinkId))
            detach(child);
}

void CSprite::rebuildLinkPoints()
{
    if (!image)
        return;
    clearLinkPoints();
    // A negative frame count is taken as 0, giving empty point lists.
    const int32_t frames = image->frameCount > 0 ? image->frameCount : 0;
    for (int i = 0; i < image->linkPointCount(); ++i) {
        std::vector<SpriteLinkPoint> points(static_cast<size_t>(frames));
        for (int32_t f = 0; f < frames; ++f)
            image->linkPointAt(i, f, &points[size_t(f)].x, &points[size_t(f)].y);
        // When two indices share a link id, the last one's points are kept.
        linkPoints[int32_t(image->linkPointId(i))] = std::move(points);
    }
    const SpriteRenderState* state = image->renderState();
    const uint32_t flags = state ? state->flags : 0;
    // clearLinkPoints has reset the mirrored state, so the points turn from the image's raw values
    // to match the first layer's flips.
    mirrorStoredLinkPoints((flags & RenderFlipX) != 0, (flags & RenderFlipY) != 0);
}

void CSprite::clearLinkPoints()
{
    linkPoints.clear();
    m_linksMirroredX = m_linksMirroredY = false;
}

void CSprite::mirrorLinkPoints(int32_t axis, float value)
{
    if (!image)
        return;
    const bool mirrored = value != 0.0f;
    // The other axis keeps its present state, so only the asked axis can turn.
    if (axis == 0)
        mirrorStoredLinkPoints(mirrored, m_linksMirroredY);
    else if (axis == 1)
        mirrorStoredLinkPoints(m_linksMirroredX, mirrored);
    layoutAttached();
}

bool CSprite::flipsAboutRegistration() const
{
    // Every image other than a CStillImage counts as flipping about the registration point.
    return image && dynamic_cast<const CStillImage*>(image) == nullptr;
}

void CSprite::mirrorStoredLinkPoints(bool x, bool y)
{
    if (!flipsAboutRegistration())
        return;
    const bool turnX = x != m_linksMirroredX;
    const bool turnY = y != m_linksMirroredY;
    for (auto& [linkId, points] : linkPoints) {
        for (SpriteLinkPoint& point : points) {
            if (turnX)
                point.x = screenCoordinate(2 * int64_t(image->regX) - point.x);
            if (turnY)
                point.y = screenCoordinate(2 * int64_t(image->regY) - point.y);
        }
    }
    m_linksMirroredX = x;
    m_linksMirroredY = y;
}
