// The Shape natives. A native that finds no shape for its owner warns (the debugger only) and
// pushes its neutral result.
#include "natives/ShapeNatives.h"

#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "natives/ArrayElements.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "natives/Rounding.h"
#include "natives/Shape.h"
#include "pixels/Rect.h"
#include "vm/VmInterface.h"

namespace {

// The type vmPopValue is asked for when ShapePoints pops the points argument: the array bit joined
// with the FLOAT element type.
constexpr uint32_t FLOAT_ARRAY = VESKO_ARRAY_BIT | VESKO_FLOAT;
// One text shared by every lookup through shapeOr, so the OwnedShape natives, Shape:getFlags and
// Shape:getPosition all warn alike. Shape:remove builds its own text, which includes the handle.
constexpr char NOT_FOUND[] = "Can't find shape object";

// The one map of shapes, made on first use and keyed by owner handle. An owner therefore has at
// most one shape, and iteration runs in ascending handle order, which BoundsFindPt's result keeps.
// Entries of a std::map stay in place while others are added or erased, so a CShape pointer from
// shapeOf stays valid until its own owner's entry goes.
std::map<uint32_t, CShape>& shapes()
{
    static std::map<uint32_t, CShape> map;
    return map;
}

// Owners whose objects call forgetOwner when they are destroyed (one hook each, however often
// their shapes come and go).
std::set<uint32_t>& watchedOwners()
{
    static std::set<uint32_t> owners;
    return owners;
}

// The destructor hook that shapeAdd attaches. It drops the watch record as well as the shape, so a
// handle given a shape again later looks unwatched and gets a new hook. Erasing an absent key does
// nothing, so the hook also runs harmlessly after Shape:remove.
void forgetOwner(uint32_t owner)
{
    shapes().erase(owner);
    watchedOwners().erase(owner);
}

// Silent lookup: shapeAdd uses it to test for a shape already there, and findShape uses it to
// answer other code; neither should warn.
CShape* shapeOf(uint32_t owner)
{
    auto found = shapes().find(owner);
    return found == shapes().end() ? nullptr : &found->second;
}

// The owner's shape; null after the warning "Can't find shape object".
CShape* shapeOr(uint32_t owner)
{
    CShape* shape = shapeOf(owner);
    if (!shape)
        scriptWarning("%s", NOT_FOUND);
    return shape;
}

// The values of a points array, elements read by their size (FLOAT arrays as they are).
std::vector<float> pointsOf(uint32_t handle)
{
    // A null array (no data) or one whose upper bound is below its lower bound yields no values,
    // so the shape gets no points.
    const VeskoArrayInfo array = vmGetArrayInfo(handle);
    std::vector<float> values;
    if (!array.data || array.hi < array.lo)
        return values;
    // The bounds are widened to 64 bits before subtracting, so bounds far apart cannot overflow.
    // For example, lo 1 and hi 4 give 4 values, read from indices 1 to 4 into positions 0 to 3.
    values.resize(size_t(int64_t(array.hi) - array.lo + 1));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = floatOfPayload(arrayElementAt(array, static_cast<int32_t>(array.lo + int64_t(i))));
    return values;
}

// The points argument of Shape:add and Shape:set: a FLOAT array read into its values.
struct ShapePoints {
    static constexpr std::string_view nativeType = "FLOAT[]";
    std::vector<float> values;
    // The array is read as soon as it is popped, so the shape later holds its own vector of values
    // rather than the script's array.
    static ShapePoints pop() { return ShapePoints { pointsOf(vmPopValue(FLOAT_ARRAY)) }; }
};

// An owner object whose shape is looked up after the pops; an owner without one warns "Can't find
// shape object" and fails the native.
struct OwnedShape {
    static constexpr std::string_view nativeType = "OBJECT";
    uint32_t owner;
    CShape* shape = nullptr;

    // Only the handle is taken here; shape stays null until resolve looks it up, so any warning
    // comes after every argument has been popped. The name passed to resolve is not used.
    static OwnedShape pop() { return OwnedShape { vmPopValue(VESKO_OBJECT), nullptr }; }
    bool resolve(const char*)
    {
        shape = shapeOr(owner);
        return shape != nullptr;
    }
    // Returns shape without a check, because a native taking OwnedShape runs only after resolve
    // has found one.
    CShape* operator->() const { return shape; }
};

// The duplicate test comes before the object test, so a handle that already has a shape gets only
// the duplicate warning. A null points array arrives as an empty vector, and the shape is then
// made with a count of 0 and no data.
void shapeAdd(NativeName native, TypedObject owner, int32_t kind, float x, float y, ShapePoints points, int32_t flags)
{
    if (shapeOf(owner.handle)) {
        scriptWarning("Shape %d has already been added!!!", static_cast<int32_t>(owner.handle));
        return;
    }
    if (!vmIsObject(owner.handle)) {
        scriptError("%s was passed %d, which is not an object\n", native.text, static_cast<int32_t>(owner.handle));
        return;
    }
    const std::vector<float>& values = points.values;
    // The duplicate test above means this emplace always inserts a new entry.
    shapes().emplace(owner.handle, CShape(owner.handle, x, y, values.data(), int64_t(values.size()), kind, flags));
    // The second member of insert's result is false for an owner already watched, which keeps
    // vmAttachDestructor from running for it again.
    if (watchedOwners().insert(owner.handle).second)
        vmAttachDestructor(owner.handle, forgetOwner);
}

void shapeRemove(TypedObject owner)
{
    // Only the shape is erased; the owner stays watched, so its hook remains and a later Shape:add
    // on it attaches no second one.
    if (shapes().erase(owner.handle) == 0)
        scriptWarning("Can't find shape object %d", static_cast<int32_t>(owner.handle));
}

void shapeMoveBy(OwnedShape shape, float dx, float dy)
{
    // Only the position changes. The stored values are relative to it, so bounds, drawing and
    // BoundsFindPt follow the move, while Shape:getPoints still gives the same values.
    shape->moveBy(dx, dy);
}

void shapeSet(OwnedShape shape, int32_t kind, float x, float y, ShapePoints points, int32_t flags)
{
    // setData replaces kind, position and values together, and the flags follow. Only the owner is
    // kept, so a shape can change kind here, for example from a circle of 3 values to a polygon of
    // any number of pairs.
    shape->setData(x, y, points.values.data(), int64_t(points.values.size()), kind);
    shape->setFlags(flags);
}

// The points as a new FLOAT array; INT32 0 for an owner without a shape.
Pushed shapeGetPoints(OwnedShape shape)
{
    // The values go out as stored: relative to the position, with any unpaired last value
    // included. Shape:getPoints after Shape:set therefore gives back the array that was set.
    vmPushArray(VESKO_FLOAT, shape->data().data(), static_cast<int32_t>(shape->data().size()));
    return {};
}

// Walks the map in key order, so the array comes out sorted by handle. A mask of 0 accepts every
// shape; otherwise one shared bit is enough, so flags 6 pass mask 2 but not mask 1. An empty
// result still pushes an array, with a count of 0.
Pushed boundsFindPt(float x, float y, int32_t mask)
{
    std::vector<uint32_t> owners;
    for (const auto& [owner, shape] : shapes())
        if ((mask == 0 || (shape.flags() & mask) != 0) && shape.boundsContain(x, y))
            owners.push_back(owner);
    vmPushArray(VESKO_OBJECT, owners.data(), static_cast<int32_t>(owners.size()));
    return {};
}

void shapeSetFlags(OwnedShape shape, int32_t flags)
{
    shape->setFlags(flags);
}

// -1 for an owner without a shape.
int32_t shapeGetFlags(TypedObject owner)
{
    // Takes a plain TypedObject and calls shapeOr itself instead of using OwnedShape, so a missing
    // shape still yields a result (-1) after the warning instead of failing the native.
    const CShape* shape = shapeOr(owner.handle);
    return shape ? shape->flags() : -1;
}

void shapeSetPosition(OwnedShape shape, float x, float y)
{
    shape->setPosition(x, y);
}

// -1.0, -1.0 for an owner without a shape.
std::tuple<float, float> shapeGetPosition(TypedObject owner)
{
    // Looked up by hand, as in Shape:getFlags, so that a missing shape gives -1.0, -1.0 rather
    // than failing the native.
    const CShape* shape = shapeOr(owner.handle);
    return shape ? std::tuple { shape->x(), shape->y() } : std::tuple { -1.0f, -1.0f };
}

// Draws the shape into the bitmap with the colour (the bitmap pen-colour rule), the offset taken
// from every coordinate; nothing for a bitmap without a canvas.
void drawIntoPicture(const CShape& shape, CImage& bitmap, uint32_t colour, float offsetX, float offsetY)
{
    // Without a canvas the pen colour is left untouched too.
    CCanvas* canvas = bitmapCanvas(bitmap);
    if (!canvas)
        return;
    // The colour is set on the pen before drawing because drawShape draws every outline with the
    // canvas's pen.
    setBitmapPenColor(colour, bitmap);
    drawShape(shape, *canvas, offsetX, offsetY);
}

// An unknown bitmap draws nothing, quietly.
void shapeDrawIntoBitmap(OwnedShape shape, Found<CImage, unknownId("")> bitmap, int32_t colour)
{
    // Zero offsets make bitmap pixels equal shape coordinates after rounding. shape.shape is
    // non-null because resolve succeeded before this ran.
    drawIntoPicture(*shape.shape, *bitmap, static_cast<uint32_t>(colour), 0.0f, 0.0f);
}

// The outline drawn on a temporary 16-bit bitmap the size of the shape's box (made and checked as
// Bitmap:newSize makes them), that bitmap drawn into the background's cache without its key-colour
// pixels at the box's truncated corner, and that area queued for the next frame: the outline stays
// in the background's picture until something redraws the area. Nothing is drawn without a window.
void shapeDrawOnScreen(OwnedShape shape, int32_t colour)
{
    CEngineState* state = getEngineState();
    if (!state || !state->displayDevice())
        return;
    const ShapeBox box = shape->bounds();
    // Width and height follow the box: 42.7 to 49.3 gives 6.6 + 1 = 7.6, truncated to 7. A shape
    // without a box carries EMPTY_BOX, whose size is negative, and kind 6 gives a 1 by 1 picture.
    const int32_t width = truncatedToInt(box.maxX - box.minX + 1.0f);
    const int32_t height = truncatedToInt(box.maxY - box.minY + 1.0f);
    const uint32_t id = bitmapNewSize(width, height, 16);
    CImage* bitmap = id ? findBitmap(id) : nullptr;
    // No bitmap was made (id 0 or not found), so there is nothing to draw or to destroy.
    if (!bitmap)
        return;
    if (bitmapCanvas(*bitmap)) {
        // Offsetting by the box's minimum puts that minimum at picture pixel 0. In the box from
        // 42.7, a coordinate of 49.3 lands on round(6.6) = 7, one past the last pixel of a 7-wide
        // picture, so it is cut off.
        drawIntoPicture(*shape.shape, *bitmap, static_cast<uint32_t>(colour), box.minX, box.minY);
        // The corner is truncated toward zero rather than rounded, so a minimum of 42.7 places the
        // picture at 42.
        const int32_t left = screenCoordinate(truncatedToInt(box.minX));
        const int32_t top = screenCoordinate(truncatedToInt(box.minY));
        const int32_t pictureWidth = bitmap->buffer.width, pictureHeight = bitmap->buffer.height;
        PMemoryBuffer& cache = state->backgroundBuffer;
        // The cache stays locked from retargeting the bitmap through its transparent render. Only
        // after unlocking is the layer invalidated and the area queued, so the area queued is the
        // one just written.
        cache.lock();
        bitmap->setTarget(cache.pixelBuffer());
        bitmap->renderTransparent(left, top, RECT { 0, 0, pictureWidth, pictureHeight });
        cache.unlock();
        state->backgroundLayer.invalidate();
        // The right and bottom sums are formed in 64 bits before screenCoordinate, so a corner
        // near the int32 limit plus the picture size cannot overflow.
        state->backgroundLayer.target.addRect(left, top, screenCoordinate(int64_t(left) + pictureWidth),
            screenCoordinate(int64_t(top) + pictureHeight));
    }
    // Reached whether or not the bitmap had a canvas, so the temporary bitmap never outlives the
    // call.
    bitmapDestroy(id);
}

// The table that registerShapeNatives hands to registerNatives. Each handler's parameters, after a
// leading NativeName where there is one, follow the declared parameter list in order.
const NativeDeclaration kShapeNatives[] = {
    NATIVE(210001, "Shape:add", "owner:OBJECT, kind:INT32, x:FLOAT, y:FLOAT, points:FLOAT[], flags:INT32", "",
        ANY_WINDOW, shapeAdd,
        "Gives the object a shape at x, y with the flags (free for the script; BoundsFindPt's mask tests them), "
        "made of a copy of the points, relative to x, y by kind: 1 a point x0, y0; 2 a line x0, y0, x1, y1; 3 a "
        "rectangle left, top, right, bottom; 4 a polygon of x, y pairs, closed; 5 a circle cx, cy, radius; 6 a "
        "polygon as 4 whose bounding box is its position alone; another kind draws nothing. The shape goes when "
        "the object is destroyed. An owner that has a shape already warns (\"Shape %d has already been "
        "added!!!\") and keeps it; a value that is no object is reported, and so is a null points array (the "
        "shape then has no points)."),
    NATIVE(210002, "Shape:remove", "owner:OBJECT", "", ANY_WINDOW, shapeRemove,
        "Takes the object's shape away; an object without one warns (\"Can't find shape object %d\")."),
    NATIVE(210003, "Shape:moveBy", "owner:OBJECT, dx:FLOAT, dy:FLOAT", "", ANY_WINDOW, shapeMoveBy,
        "Moves the object's shape by dx, dy; an object without one warns (\"Can't find shape object\")."),
    NATIVE(210004, "Shape:set", "owner:OBJECT, kind:INT32, x:FLOAT, y:FLOAT, points:FLOAT[], flags:INT32", "",
        ANY_WINDOW, shapeSet,
        "Replaces the kind, position, points (a copy) and flags of the object's shape, as Shape:add reads them (a "
        "null points array is reported and leaves no points); an object without one warns (\"Can't find shape "
        "object\")."),
    NATIVE(210005, "Shape:getPoints", "owner:OBJECT", "FLOAT[]; failing INT32", ANY_WINDOW, shapeGetPoints,
        "A new FLOAT array 1..n of the shape's point values, as given (relative to its position); an object "
        "without a shape warns (\"Can't find shape object\") and gives the INT32 0, not an array."),
    NATIVE(210006, "BoundsFindPt", "x:FLOAT, y:FLOAT, mask:INT32", "OBJECT[]", ANY_WINDOW, boundsFindPt,
        "The owners of every shape whose bounding box holds x, y (edges included) and whose flags share a bit with "
        "the mask (0: any), as a new OBJECT array 1..n in ascending order of owner handle, empty (1..0) when none "
        "does. A shape with fewer values than its kind needs (a point 2, a line or rectangle 4, a circle 3, a "
        "polygon one x, y pair), of a kind other than 1 to 6 or a circle of negative radius is never found; one of "
        "kind 6 is found at its position, whatever its points."),
    NATIVE(210007, "Shape:setFlags", "owner:OBJECT, flags:INT32", "", ANY_WINDOW, shapeSetFlags,
        "Sets the flags of the object's shape; an object without one warns (\"Can't find shape object\")."),
    NATIVE(210008, "Shape:getFlags", "owner:OBJECT", "INT32", ANY_WINDOW, shapeGetFlags,
        "The flags of the object's shape; an object without one warns (\"Can't find shape object\") and gives -1."),
    NATIVE(210009, "Shape:drawOnScreen", "owner:OBJECT, colour:INT32", "", ANY_WINDOW, shapeDrawOnScreen,
        "Draws the shape's outline in the 0xRRGGBB colour into the background's cached picture, shown from the "
        "next frame: it stays there, under the sprites, until something redraws that area. The outline is drawn "
        "as Shape:drawIntoBitmap draws it, into a picture of the shape's bounding box (max - min + 1 pixels each "
        "way, truncated) whose top left goes to the box's corner truncated toward zero: a coordinate c lands on "
        "trunc(min) + (c - min rounded half away from zero), so a shape of whole coordinates lands on them, and "
        "the outline of a box from 42.7 to 49.3 starts at 42 (rounding would give 43); what lands past the "
        "picture's right or bottom edge is cut off (that box's picture is 7 pixels wide, 42 to 48, and its "
        "right end, at 42 + round(6.6) = 49, is not drawn). Nothing without a window; an object without a shape "
        "warns (\"Can't find shape object\"); a shape whose box holds nothing (a kind other than 1 to 6, or fewer "
        "points than its kind needs), a circle of radius -1 or less and a box too large for a bitmap are reported "
        "as Bitmap:newSize reports such a size; a circle of radius above -1 and below 0 draws nothing, "
        "quietly."),
    NATIVE(210010, "Shape:drawIntoBitmap", "owner:OBJECT, bitmapId:BITMAP, colour:INT32", "", ANY_WINDOW,
        shapeDrawIntoBitmap,
        "Draws the shape's outline in the 0xRRGGBB colour with the bitmap's pen, at bitmap pixels equal to its "
        "coordinates (rounded half away from zero); a point outside the bitmap draws nothing. A circle's radius is "
        "rounded so too: 0 draws its centre alone, a negative one only the four points as far from the centre "
        "along x and y (radius -3 about 10, 10: 7, 10; 13, 10; 10, 7; 10, 13). An object without a shape warns "
        "(\"Can't find shape object\"); an unknown bitmap, and one without pixels (a side of 0), draws nothing, "
        "quietly."),
    NATIVE(210011, "Shape:setPosition", "owner:OBJECT, x:FLOAT, y:FLOAT", "", ANY_WINDOW, shapeSetPosition,
        "Moves the object's shape to x, y; an object without one warns (\"Can't find shape object\")."),
    NATIVE(210012, "Shape:getPosition", "owner:OBJECT", "FLOAT, FLOAT", ANY_WINDOW, shapeGetPosition,
        "The x and y of the object's shape; an object without one warns (\"Can't find shape object\") and gives "
        "-1.0, -1.0."),
};

}

// The family's shared note, registered under family number 21 next to the natives.
constexpr char kShapeNote[]
    = "Coordinates (positions, points, moves and the points BoundsFindPt looks at) are single-precision FLOATs, "
      "about 7 significant digits: past 16777216 a position added to a point lands on a value single precision "
      "holds, and past 3.4e38 either way it is infinite. Where a shape is drawn, each coordinate is rounded half "
      "away from zero and held to -2147483648..2147483647: a point past that range lies off every bitmap and the "
      "screen, and a line toward one is drawn toward the range's end.";

void registerShapeNatives()
{
    // The map and the watched set are statics that outlive a VM restart, so both are emptied here.
    // With the set empty, a later Shape:add attaches a fresh destructor hook to any owner.
    shapes().clear();
    watchedOwners().clear();
    registerNatives(kShapeNatives);
    registerFamilyNote(21, kShapeNote);
}

const CShape* findShape(uint32_t owner)
{
    // The pointer is the map entry's own, so it stays valid until that owner's shape is removed or
    // its object destroyed.
    return shapeOf(owner);
}

size_t shapeCount()
{
    // Counts owners with a shape; watched owners whose shapes were removed are not included.
    return shapes().size();
}

const NativeFamily shapeNativeFamily = { "Shape", registerShapeNatives, nullptr };
