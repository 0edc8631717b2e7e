// The Shape natives. A native that finds no shape for its owner warns (the debugger only) and
// pushes its neutral result.
#include "natives/ShapeNatives.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "natives/ArrayElements.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "engine/NativeDeclarations.h"
#include "natives/Shape.h"
#include "pixels/Rect.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/FloatToInt.h"

namespace {

constexpr uint32_t FLOAT_ARRAY = VESKO_ARRAY_BIT | VESKO_FLOAT;
constexpr char NOT_FOUND[] = "Can't find shape object";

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

void forgetOwner(uint32_t owner)
{
    shapes().erase(owner);
    watchedOwners().erase(owner);
}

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
    const VeskoArrayInfo array = vmGetArrayInfo(handle);
    std::vector<float> values;
    if (!array.data || array.hi < array.lo)
        return values;
    values.resize(size_t(int64_t(array.hi) - array.lo + 1));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = floatOfPayload(arrayElementAt(array, static_cast<int32_t>(array.lo + int64_t(i))));
    return values;
}

// The arguments of Shape:add and Shape:set, popped last first.
struct ShapeArguments {
    uint32_t owner;
    int32_t kind;
    float x;
    float y;
    std::vector<float> points;
    int32_t flags;

    static ShapeArguments pop()
    {
        ShapeArguments a;
        a.flags = vmPopInt();
        a.points = pointsOf(vmPopValue(FLOAT_ARRAY));
        a.y = vmPopFloat();
        a.x = vmPopFloat();
        a.kind = vmPopInt();
        a.owner = vmPopValue(VESKO_OBJECT);
        return a;
    }
};

void shapeAdd()
{
    ShapeArguments a = ShapeArguments::pop();
    if (shapeOf(a.owner)) {
        scriptWarning("Shape %d has already been added!!!", static_cast<int32_t>(a.owner));
        return;
    }
    if (!vmIsObject(a.owner)) {
        scriptError("Shape:add was passed %d, which is not an object\n", static_cast<int32_t>(a.owner));
        return;
    }
    shapes().emplace(a.owner, CShape(a.owner, a.x, a.y, a.points.data(), int64_t(a.points.size()), a.kind, a.flags));
    if (watchedOwners().insert(a.owner).second)
        vmAttachDestructor(a.owner, forgetOwner);
}

void shapeRemove()
{
    const uint32_t owner = vmPopValue(VESKO_OBJECT);
    if (shapes().erase(owner) == 0)
        scriptWarning("Can't find shape object %d", static_cast<int32_t>(owner));
}

void shapeMoveBy()
{
    const float dy = vmPopFloat();
    const float dx = vmPopFloat();
    if (CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT)))
        shape->moveBy(dx, dy);
}

void shapeSet()
{
    ShapeArguments a = ShapeArguments::pop();
    if (CShape* shape = shapeOr(a.owner)) {
        shape->setData(a.x, a.y, a.points.data(), int64_t(a.points.size()), a.kind);
        shape->setFlags(a.flags);
    }
}

void shapeGetPoints()
{
    const CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT));
    if (!shape) {
        vmPushInt(0);
        return;
    }
    vmPushArray(VESKO_FLOAT, shape->data().data(), static_cast<int32_t>(shape->data().size()));
}

void boundsFindPt()
{
    const int32_t mask = vmPopInt();
    const float y = vmPopFloat();
    const float x = vmPopFloat();
    std::vector<uint32_t> owners;
    for (const auto& [owner, shape] : shapes())
        if ((mask == 0 || (shape.flags() & mask) != 0) && shape.boundsContain(x, y))
            owners.push_back(owner);
    vmPushArray(VESKO_OBJECT, owners.data(), static_cast<int32_t>(owners.size()));
}

void shapeSetFlags()
{
    const int32_t flags = vmPopInt();
    if (CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT)))
        shape->setFlags(flags);
}

void shapeGetFlags()
{
    const CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT));
    vmPushInt(shape ? shape->flags() : -1);
}

void shapeSetPosition()
{
    const float y = vmPopFloat();
    const float x = vmPopFloat();
    if (CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT)))
        shape->setPosition(x, y);
}

void shapeGetPosition()
{
    const CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT));
    vmPushFloat(shape ? shape->x() : -1.0f);
    vmPushFloat(shape ? shape->y() : -1.0f);
}

// Draws the shape into the bitmap with the colour (the bitmap pen-colour rule), the offset taken
// from every coordinate; nothing for a bitmap without a canvas.
void drawIntoPicture(const CShape& shape, CImage& bitmap, uint32_t colour, float offsetX, float offsetY)
{
    CCanvas* canvas = bitmapCanvas(bitmap);
    if (!canvas)
        return;
    setBitmapPenColor(colour, bitmap);
    drawShape(shape, *canvas, offsetX, offsetY);
}

void shapeDrawIntoBitmap()
{
    const uint32_t colour = static_cast<uint32_t>(vmPopInt());
    const int32_t id = vmPopInt();
    const CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT));
    if (!shape)
        return;
    if (CImage* bitmap = findBitmap(static_cast<uint32_t>(id)))
        drawIntoPicture(*shape, *bitmap, colour, 0.0f, 0.0f);
}

// The outline drawn on a temporary 16-bit bitmap the size of the shape's box (made and checked as
// Bitmap:newSize makes them), that bitmap drawn into the background's cache without its key-colour
// pixels at the box's truncated corner, and that area queued for the next frame: the outline stays
// in the background's picture until something redraws the area. Nothing is drawn without a window.
void shapeDrawOnScreen()
{
    const uint32_t colour = static_cast<uint32_t>(vmPopInt());
    const CShape* shape = shapeOr(vmPopValue(VESKO_OBJECT));
    CEngineState* state = getEngineState();
    if (!shape || !state || !state->displayDevice())
        return;
    const ShapeBox box = shape->bounds();
    const int32_t width = veskoFloatToInt(std::trunc(box.maxX - box.minX + 1.0f));
    const int32_t height = veskoFloatToInt(std::trunc(box.maxY - box.minY + 1.0f));
    const uint32_t id = bitmapNewSize(width, height, 16);
    CImage* bitmap = id ? findBitmap(id) : nullptr;
    if (!bitmap)
        return;
    if (bitmapCanvas(*bitmap)) {
        drawIntoPicture(*shape, *bitmap, colour, box.minX, box.minY);
        const int32_t left = screenCoordinate(veskoFloatToInt(std::trunc(box.minX)));
        const int32_t top = screenCoordinate(veskoFloatToInt(std::trunc(box.minY)));
        const int32_t pictureWidth = bitmap->buffer.width, pictureHeight = bitmap->buffer.height;
        PMemoryBuffer& cache = state->backgroundBuffer;
        cache.lock();
        bitmap->setTarget(cache.pixelBuffer());
        bitmap->renderTransparent(left, top, RECT { 0, 0, pictureWidth, pictureHeight });
        cache.unlock();
        state->backgroundLayer.invalidate();
        state->backgroundLayer.target.addRect(left, top, screenCoordinate(int64_t(left) + pictureWidth),
            screenCoordinate(int64_t(top) + pictureHeight));
    }
    bitmapDestroy(id);
}

const NativeDeclaration kShapeNatives[] = {
    DECLARED(210001, "Shape:add", "owner:INT32, kind:INT32, x:INT32, y:INT32, points:INT32, flags:INT32", "", ANY_WINDOW, shapeAdd,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210002, "Shape:remove", "owner:INT32", "", ANY_WINDOW, shapeRemove,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210003, "Shape:moveBy", "owner:INT32, dx:INT32, dy:INT32", "", ANY_WINDOW, shapeMoveBy,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210004, "Shape:set", "owner:INT32, kind:INT32, x:INT32, y:INT32, points:INT32, flags:INT32", "", ANY_WINDOW, shapeSet,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210005, "Shape:getPoints", "owner:INT32", "FLOAT[]", ANY_WINDOW, shapeGetPoints,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210006, "BoundsFindPt", "x:INT32, y:INT32, mask:INT32", "OBJECT", ANY_WINDOW, boundsFindPt,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210007, "Shape:setFlags", "owner:INT32, flags:INT32", "", ANY_WINDOW, shapeSetFlags,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210008, "Shape:getFlags", "owner:INT32", "INT32", ANY_WINDOW, shapeGetFlags,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210009, "Shape:drawOnScreen", "owner:INT32, colour:INT32", "", ANY_WINDOW, shapeDrawOnScreen,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210010, "Shape:drawIntoBitmap", "owner:INT32, bitmapId:BITMAP, colour:INT32", "", ANY_WINDOW, shapeDrawIntoBitmap,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210011, "Shape:setPosition", "owner:INT32, x:INT32, y:INT32", "", ANY_WINDOW, shapeSetPosition,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(210012, "Shape:getPosition", "owner:INT32", "FLOAT, FLOAT", ANY_WINDOW, shapeGetPosition,
        "Not yet described: this family still has hand-written handlers."),
};

}

void registerShapeNatives()
{
    shapes().clear();
    watchedOwners().clear();
    registerNatives(kShapeNatives);
}

const CShape* findShape(uint32_t owner)
{
    return shapeOf(owner);
}

size_t shapeCount()
{
    return shapes().size();
}

const NativeFamily shapeNativeFamily = { "Shape", registerShapeNatives, nullptr };
