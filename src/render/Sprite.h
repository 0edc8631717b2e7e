// CSprite: a drawable that shows one sprite image at a position, plays its frames and can carry
// other sprites attached at link points, which then follow it frame by frame.
//
// Playback: every engine tick `advance` counts one tick; when the count reaches the rate (ticks
// per frame) the current frame is shown and the frame steps forward, backward or ping-pong over
// startFrame..endFrame, `repeat` passes (-1: forever; 0 or below -1: one), then playing stops and
// `done` is set.
//
// Attachment forms a tree: a sprite has at most one parent sprite. The child's own link point
// childLinkId is pinned on the parent's link point parentLinkId of the frame the parent draws;
// laying out visits every sprite of the attached tree once.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/LinkedList.h"
#include "pixels/SpriteImage.h"
#include "render/Drawable.h"

class CSprite;

// Playback modes.
enum : int32_t {
    SpriteForward = 0,
    SpriteBackward = 1,
    SpritePingPong = 2,
};

// Called with every child that stops being attached (explicitly, or when its parent releases its
// image, changes animation or is destroyed), so that whatever keeps the child's attachment object
// alive can let it go. Not called when a child is only pinned again on the same parent.
using SpriteDetachHook = void (*)(CSprite* child);
void setSpriteDetachHook(SpriteDetachHook hook);

struct SpriteLinkPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class CSprite final : public CDrawable, public CSpriteImageOwner {
public:
    // Visible at depth 0 without an image; takes an id from the sprites' id range.
    CSprite();
    // Releases the image (detaching parent and children) and gives the id back.
    ~CSprite() override;

    // Shows image (holding one reference count): the old area is queued, the old image released,
    // the link points taken from the new one and its first frame's bounds placed at the sprite's
    // position (less the registration point). False for a null image.
    bool setImage(CSpriteImage* newImage);
    // Detaches the parent and every child, gives back the image's count (without deleting it) and
    // resets playback, link points and alwaysRedraw.
    void releaseImage();

    struct FrameRange {
        int32_t start;
        int32_t end;
    };

    // One engine tick of playback.
    void advance();
    // The first and last frames a pass plays over: startFrame..endFrame held within the current
    // animation's frames, so that playback never steps onto a frame the animation lacks. An end
    // of 0 or past the last frame is the last frame, one below 1 is frame 1; a start below 1 is
    // frame 1 and one past that end is the end. Without frames: the two as set (a start of 0 as 1).
    FrameRange playedRange() const;
    // Frame n (1-based) of the image is shown; a frame outside 1..frameCount only sets done.
    void setFrame(int32_t n);
    // Selects another animation of the image at frame 1, rebuilds the link points and re-pins or
    // detaches the attached sprites whose links the animation lacks.
    void setAnimation(uint32_t animationId);
    // setAnimation even when the id is the current one.
    void restartAnimation(uint32_t animationId);

    // The exact position; the integer one is the nearest (trunc(v + 0.5) toward zero, after
    // clamping to the screen coordinate range; NaN counts as 0).
    void setPositionF(float newFx, float newFy);
    void setPosition(int32_t newX, int32_t newY) override;
    // Makes image pixel (x, y) the one drawn at the sprite's position. A change marks the sprite,
    // so that the next render clears what it drew and draws it whole at its new place; link points
    // mirrored about the old point move to their places about the new one, and the sprites hanging
    // on them follow. Nothing without an image.
    void setRegPoint(int32_t x, int32_t y);
    // Clips the sprite's drawing to newClip (no width or no height: no clip). A change marks the
    // sprite, as setRegPoint does.
    void setClip(const RECT& newClip);

    // Attaches child's link childLinkId to this sprite's link parentLinkId and lays the tree out.
    // False without doing anything when either sprite has no image, the child is null, already
    // attached, this sprite itself or one of its ancestors; false also when a link point is
    // missing (the child then stays attached where it was).
    bool attach(int32_t parentLinkId, CSprite* child, int32_t childLinkId);
    // Detaches child when this sprite is its parent; restores its image's registration point.
    void detach(CSprite* child);
    // The first attached sprite hanging on link parentLinkId, detached; null when none.
    CSprite* detachAt(int32_t parentLinkId);
    CSprite* attachedAt(int32_t parentLinkId) const;
    bool hasLink(int32_t linkId) const;
    // The image's link ids in index order (linkPointCount entries).
    void links(int32_t* out) const;

    // Places this sprite on its parent's link and every sprite attached below it on theirs, in one
    // pass over the tree, each link point taken in the frame its sprite draws. False without an
    // image or when a link point is missing (the walk stops there).
    bool layoutAttached();
    // After the animation changed: re-pins this sprite on its parent or detaches it, and detaches
    // the children whose links this sprite has lost.
    void revalidateLinks();
    // Takes the link points of the current animation from the image, mirrored as the image's
    // first layer is flipped now (an animation selected keeps the flips of its layers by id).
    void rebuildLinkPoints();
    void clearLinkPoints();
    // Mirrors the link points about the registration point as a flip switch of the whole image is
    // about to be set (value not 0) or cleared (value 0): axis 0 X, 1 Y. The points turn only when
    // they are not mirrored that way yet, whatever single layers' switches say. Then lays the tree
    // out.
    void mirrorLinkPoints(int32_t axis, float value);
    // Whether the image's flips turn its drawing about the registration point, as an animation's
    // layers turn, so that its link points and its frame's rectangle turn with it. A picture is
    // mirrored within its own rectangle, which stays where it lies, and so does its link point.
    bool flipsAboutRegistration() const;

    void render(CDirtyRectList* target) override;
    void renderWithin(CDirtyRectList* target) override;
    void hide() override;
    void show() override;
    void addDirtyArea(CDirtyRectList* target) override;
    void setAlwaysRedraw(bool on) override { alwaysRedraw = on; }
    void redraw() override { invalidate(); }

    int32_t scriptObject = 0; // handle of the script object bound by the Sprite natives
    int32_t id = 0;
    CSpriteImage* image = nullptr;
    float rate = 0.0f; // engine ticks per animation frame
    int32_t ticks = 0;
    int32_t frame = 0; // 1-based: the frame shown at the next step
    uint32_t animation = 0;
    int32_t repeat = 1; // passes to play; -1 forever, 0 or below -1 one
    int32_t loopsDone = 0;
    bool playing = false;
    bool done = false;
    CSprite* parentSprite = nullptr;
    CLinkedList<CSprite*> attached;
    std::map<int32_t, std::vector<SpriteLinkPoint>> linkPoints; // per link id, one point per frame
    int32_t parentLinkId = 0;
    int32_t childLinkId = 0;
    int32_t attachObject = 0; // kept alive by the Sprite natives while attached
    int32_t user = 0;
    int32_t mode = SpriteForward;
    int32_t endFrame = 0;   // as set; playedRange holds the last frame played
    int32_t startFrame = 1; // as set; playedRange holds the first frame played
    int32_t step = 1;       // ping-pong direction
    RECT clip;              // no width or no height: no clip
    float fx = 0.0f;
    float fy = 0.0f;

private:
    bool hasClip() const { return clip.left != clip.right && clip.top != clip.bottom; }
    // Takes the float position and, when its integer position changes, moves the bounds and marks
    // the sprite; the attached sprites are not laid out. True when the integer position changed.
    bool placeAt(float newFx, float newFy);
    // Pins this sprite's link on its parent's; false when a link id is missing.
    bool placeOnParent();
    // Unlinks child from this sprite; notify calls the detach hook.
    void unlink(CSprite* child, bool notify);
    // Turns the stored link points so that they are mirrored about the registration point on the
    // axes asked and on no other; nothing for an image that flips within its own rectangle.
    void mirrorStoredLinkPoints(bool x, bool y);

    // The frame the image draws (from 1), where the sprites hanging on it are pinned: while the
    // sprite plays, `frame` is already the one its next step shows.
    int32_t m_frameShown = 1;
    // How the stored link points are mirrored: they follow the image's flips of the whole image,
    // and turn back or move only from what they are.
    bool m_linksMirroredX = false;
    bool m_linksMirroredY = false;
};
