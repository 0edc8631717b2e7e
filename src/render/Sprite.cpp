// Sprites: image, playback, position and drawing. Attachment and link points are in
// SpriteLinks.cpp.
#include "render/Sprite.h"

#include <algorithm>
#include <climits>

#include "foundation/IdRanges.h"
#include "render/DirtyRectList.h"
#include "render/DisplayDevice.h"
#include "render/MatteLayer.h"

namespace {

constexpr unsigned IdOwnerSprites = 2;

// Counters that titles may drive for ever (ticks while not playing, frames stepped without frames
// to show, passes with repeat -1) stop at the largest value instead of overflowing.
int32_t saturated(int64_t value)
{
    return int32_t(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}

// trunc(v + 0.5) toward zero, held to the screen's coordinate range; 0 for not-a-number. v + 0.5
// is exact in double; only values inside the range are converted (the conversion truncates), the
// others give the range's ends, and not-a-number fails every comparison.
int32_t nearestPosition(float v)
{
    constexpr double kBeyond = double(int64_t(1) << 24) + 1.0;
    const double shifted = double(v) + 0.5;
    if (shifted > -kBeyond && shifted < kBeyond)
        return int32_t(shifted);
    return shifted >= kBeyond ? screenCoordinate(INT64_MAX) : shifted <= -kBeyond ? screenCoordinate(INT64_MIN) : 0;
}

}

CSprite::CSprite()
    : id(allocateId(IdOwnerSprites))
{
}

CSprite::~CSprite()
{
    releaseImage();
    releaseId(IdOwnerSprites, id);
}

bool CSprite::setImage(CSpriteImage* newImage)
{
    if (!newImage)
        return false;
    if (parent) {
        parent->renderTarget()->addRect(bounds);
        invalidate();
    }
    releaseImage();
    image = newImage;
    ++image->refCount;
    ticks = 0;
    animation = image->currentAnimation();
    // The frame stands where the sprite does, as render will draw it: the image's origin at the
    // position less the registration point, whether the sprite was placed before or after.
    RECT frame;
    image->frameBounds(&frame, 0, 0);
    const int64_t dx = screenCoordinate(int64_t(x) - image->regX);
    const int64_t dy = screenCoordinate(int64_t(y) - image->regY);
    bounds = RECT { saturated(frame.left + dx), saturated(frame.top + dy), saturated(frame.right + dx),
        saturated(frame.bottom + dy) };
    rebuildLinkPoints();
    invalidate();
    return true;
}

void CSprite::releaseImage()
{
    // Detach while the image is still held: detaching restores the child images' registration.
    if (parentSprite)
        parentSprite->detach(this);
    const std::vector<CSprite*> children(attached.begin(), attached.end());
    for (CSprite* child : children)
        unlink(child, true);
    if (image) {
        --image->refCount;
        image = nullptr;
    }
    rate = 0.0f;
    frame = m_frameShown = 1;
    animation = 0;
    repeat = 0;
    loopsDone = 0;
    playing = false;
    done = false;
    mode = SpriteForward;
    endFrame = 0;
    startFrame = 1;
    step = 1;
    parentLinkId = childLinkId = 0;
    clearLinkPoints();
    alwaysRedraw = false;
}

void CSprite::advance()
{
    // Most sprites only count the tick: nothing else of them is read.
    ticks = saturated(int64_t(ticks) + 1);
    if (float(ticks) < rate || !playing)
        return;
    const int32_t frames = image ? image->frameCount : 0;
    const FrameRange range = playedRange();
    const int32_t start = range.start, end = range.end;
    ticks = 0;
    setFrame(frame);

    // The end of a pass: the last one stops playback on lastFrame (a repeat count of 0 or below -1
    // makes the first pass the last, as 1 does); the others restart on restartFrame (true).
    auto passEnded = [&](int32_t restartFrame, int32_t lastFrame) {
        if (repeat != -1 && loopsDone >= int64_t(repeat) - 1) {
            playing = false;
            done = true;
            frame = lastFrame;
            return false;
        }
        loopsDone = saturated(int64_t(loopsDone) + 1);
        if (frames < 1)
            return false;
        frame = restartFrame;
        return true;
    };
    switch (mode) {
    case SpriteForward:
        frame = saturated(int64_t(frame) + 1);
        if (frame > end)
            passEnded(start, end);
        break;
    case SpriteBackward:
        frame = saturated(int64_t(frame) - 1);
        if (frame < start)
            passEnded(end, start);
        break;
    case SpritePingPong:
        frame = saturated(int64_t(frame) + step);
        if (step > 0) {
            if (frame > end && frames >= 1) {
                step = -step;
                frame = end;
            }
        } else if (frame < start && passEnded(start, start)) {
            step = -step;
        }
        break;
    default:
        break;
    }
}

CSprite::FrameRange CSprite::playedRange() const
{
    const int32_t frames = image ? image->frameCount : 0;
    if (frames < 1)
        return { startFrame != 0 ? startFrame : 1, endFrame != 0 ? endFrame : frames };
    const int32_t end = endFrame == 0 ? frames : std::clamp(endFrame, 1, frames);
    return { std::clamp(startFrame, 1, end), end };
}

void CSprite::setFrame(int32_t n)
{
    if (!image)
        return;
    if (n < 1 || n > image->frameCount) {
        done = true;
        return;
    }
    image->setFrame(n - 1);
    frame = n;
    m_frameShown = n;
    layoutAttached();
    invalidate();
    done = false;
}

void CSprite::setAnimation(uint32_t animationId)
{
    if (animationId != animation)
        restartAnimation(animationId);
}

void CSprite::restartAnimation(uint32_t animationId)
{
    if (!image)
        return;
    image->setAnimation(animationId);
    animation = animationId;
    if (image->frameCount > 0)
        frame = m_frameShown = 1;
    rebuildLinkPoints();
    revalidateLinks();
    invalidate();
}

void CSprite::setPositionF(float newFx, float newFy)
{
    if (placeAt(newFx, newFy) && image)
        layoutAttached();
}

bool CSprite::placeAt(float newFx, float newFy)
{
    fx = newFx;
    fy = newFy;
    const int32_t ix = nearestPosition(newFx);
    const int32_t iy = nearestPosition(newFy);
    if (ix == x && iy == y)
        return false;
    x = ix;
    y = iy;
    if (!image)
        return true;
    const int64_t width = int64_t(bounds.right) - bounds.left;
    const int64_t height = int64_t(bounds.bottom) - bounds.top;
    const int32_t left = screenCoordinate(int64_t(ix) - image->regX);
    const int32_t top = screenCoordinate(int64_t(iy) - image->regY);
    bounds = RECT { left, top, saturated(left + width), saturated(top + height) };
    invalidate();
    return true;
}

void CSprite::setPosition(int32_t newX, int32_t newY)
{
    setPositionF(float(newX), float(newY));
}

void CSprite::setRegPoint(int32_t x, int32_t y)
{
    if (!image || (image->regX == x && image->regY == y))
        return;
    // A mirrored link point lies as far beyond the registration point as it lay before it: it
    // moves twice as far as the point does.
    const int64_t dx = m_linksMirroredX ? 2 * (int64_t(x) - image->regX) : 0;
    const int64_t dy = m_linksMirroredY ? 2 * (int64_t(y) - image->regY) : 0;
    if (dx != 0 || dy != 0)
        for (auto& [linkId, points] : linkPoints)
            for (SpriteLinkPoint& point : points)
                point = { screenCoordinate(point.x + dx), screenCoordinate(point.y + dy) };
    image->regX = x;
    image->regY = y;
    invalidate();
    // The sprites hanging on its link points follow its drawing.
    layoutAttached();
}

void CSprite::setClip(const RECT& newClip)
{
    if (newClip == clip)
        return;
    clip = newClip;
    invalidate();
}

void CSprite::render(CDirtyRectList* target)
{
    if (!visible || !image || !target || !target->buffer || !target->buffer->lock())
        return;
    RECT area = target->clip;
    if (hasClip())
        area = intersectRect(area, clip);
    image->setTarget(target->buffer->pixelBuffer(), &area);
    image->draw(x, y, &bounds);
    target->buffer->unlock();
    lastDrawn = hasClip() ? intersectRect(bounds, area) : bounds;
    target->addRect(lastDrawn);
}

void CSprite::renderWithin(CDirtyRectList* target)
{
    if (!visible || !image || !target || !target->buffer)
        return;
    RECT area = intersectRect(bounds, target->clip);
    if (hasClip())
        area = intersectRect(area, clip);
    const std::vector<RECT>& pieces = target->piecesUnder(area);
    if (pieces.empty() || !target->buffer->lock())
        return;
    PixelBuffer* pixels = target->buffer->pixelBuffer();
    RECT drawn;
    for (const RECT& piece : pieces) {
        image->setTarget(pixels, &piece);
        image->draw(x, y, &drawn);
    }
    target->buffer->unlock();
}

void CSprite::addDirtyArea(CDirtyRectList* target)
{
    if (!(dirty || (alwaysRedraw && visible)) || !parent || !rectsOverlap(lastDrawn, parent->bounds))
        return;
    target->addRect(lastDrawn);
}

void CSprite::hide()
{
    if (!visible)
        return;
    if (image)
        invalidate();
    visible = false;
}

void CSprite::show()
{
    if (visible)
        return;
    visible = true;
    if (image)
        invalidate();
}
