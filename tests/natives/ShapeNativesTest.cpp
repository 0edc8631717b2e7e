// The Shape natives: the family's numbers, a shape's life (added, read, moved, reset, flagged,
// removed, and removed with its owner), queries by point
// (inclusive edges, the flag mask, ascending owners, more owners than the original's 64 places)
// against GEOS covering each box, every not-found warning with its neutral result, and a title's
// syscalls run by the VM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "natives/Shape.h"
#include "natives/ShapeNatives.h"
#include "pixels/Canvas.h"
#include "render/MatteLayer.h"
#include "support/GeosPeer.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "vm/GarbageCollector.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using Values = std::vector<CVeskoValue>;
using Texts = std::vector<std::string>;

CVeskoValue f(float value)
{
    return floatArg(value);
}

CVeskoValue i(int32_t value)
{
    return intArg(value);
}

CVeskoValue floats(std::vector<float> values)
{
    VeskoArrayInfo array = vmNewArray(VESKO_FLOAT, 1, int32_t(values.size()));
    if (!values.empty())
        std::memcpy(array.data, values.data(), values.size() * sizeof(float));
    return arrayArg(VESKO_FLOAT, array.handle);
}

// The elements of a pushed array value.
template <typename T>
std::vector<T> elementsOf(const CVeskoValue& value)
{
    const VeskoArrayInfo array = vmGetArrayInfo(value.payload);
    std::vector<T> out(size_t(array.hi - array.lo + 1));
    if (!out.empty())
        std::memcpy(out.data(), array.data, out.size() * sizeof(T));
    return out;
}

class ShapeNatives : public testing::Test {
protected:
    void SetUp() override { ownerClass = uint32_t(runner.world.load(".class Owner\n", "Owner")); }

    uint32_t newOwner() { return vmNewObject(ownerClass, nullptr); }

    void add(uint32_t owner, int32_t kind, float x, float y, std::vector<float> points, int32_t flags = 0)
    {
        EXPECT_TRUE(callNative(210001, { objectArg(owner), i(kind), f(x), f(y), floats(std::move(points)), i(flags) })
                .empty());
    }

    // The owners BoundsFindPt lists.
    std::vector<uint32_t> ownersAt(float x, float y, int32_t mask = 0)
    {
        const Values left = callNative(210006, { f(x), f(y), i(mask) });
        EXPECT_EQ(left.size(), 1u);
        if (left.size() != 1)
            return {};
        EXPECT_EQ(left[0].type, uint32_t(VESKO_ARRAY_BIT | VESKO_OBJECT));
        std::vector<uint32_t> owners = elementsOf<uint32_t>(left[0]);
        freeArray(left[0].payload);
        return owners;
    }

    // The script machine first: NativesWorld's debugger must outlast the machine's reset.
    MethodRunner runner;
    NativesWorld world { "shapes" };
    uint32_t ownerClass = 0;
};

TEST_F(ShapeNatives, RegisterExactlyTheFamilysNumbers)
{
    const std::vector<int> expected
        = { 210001, 210002, 210003, 210004, 210005, 210006, 210007, 210008, 210009, 210010, 210011, 210012 };
    EXPECT_EQ(registeredNumbersOf(21), expected);
    EXPECT_STREQ(nativeName(210006), "BoundsFindPt");
    EXPECT_STREQ(nativeName(210009), "Shape:drawOnScreen");
    EXPECT_STREQ(nativeName(210010), "Shape:drawIntoBitmap");
}

TEST_F(ShapeNatives, AShapesLife)
{
    const uint32_t owner = newOwner();
    add(owner, SHAPE_LINE, 10, 20, { 1, 2, 3, 4 }, 0x30);
    EXPECT_EQ(shapeCount(), 1u);

    Values points = callNative(210005, { objectArg(owner) });
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].type, uint32_t(VESKO_ARRAY_BIT | VESKO_FLOAT));
    EXPECT_EQ(elementsOf<float>(points[0]), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ(callForInt(210008, { objectArg(owner) }), 0x30);
    EXPECT_EQ(callNative(210012, { objectArg(owner) }), (Values { f(10), f(20) }));

    // Adding again keeps the first shape and warns.
    add(owner, SHAPE_POINT, 0, 0, { 0, 0 }, 1);
    EXPECT_EQ(world.reports.warnings(), Texts { "Shape " + std::to_string(owner) + " has already been added!!!" });
    EXPECT_EQ(callForInt(210008, { objectArg(owner) }), 0x30);

    callNative(210003, { objectArg(owner), f(1.5f), f(-2) });
    EXPECT_EQ(callNative(210012, { objectArg(owner) }), (Values { f(11.5f), f(18) }));
    callNative(210011, { objectArg(owner), f(-4), f(5) });
    EXPECT_EQ(callNative(210012, { objectArg(owner) }), (Values { f(-4), f(5) }));
    callNative(210007, { objectArg(owner), i(-7) });
    EXPECT_EQ(callForInt(210008, { objectArg(owner) }), -7);

    // Shape:set replaces kind, position, data and flags; the data are a copy.
    const CVeskoValue circle = floats({ 0, 0, 3 });
    callNative(210004, { objectArg(owner), i(SHAPE_CIRCLE), f(100), f(100), circle, i(2) });
    std::memcpy(vmGetArrayInfo(circle.payload).data, "\0\0\0\0", 4);
    const CShape* shape = findShape(owner);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind(), SHAPE_CIRCLE);
    EXPECT_EQ(shape->data(), (std::vector<float> { 0, 0, 3 }));
    EXPECT_EQ(callForInt(210008, { objectArg(owner) }), 2);
    EXPECT_EQ(ownersAt(103, 97), std::vector<uint32_t> { owner });

    callNative(210002, { objectArg(owner) });
    EXPECT_EQ(shapeCount(), 0u);
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(ShapeNatives, ShapesLeaveWithTheirOwners)
{
    const uint32_t deleted = newOwner(), collected = newOwner(), kept = newOwner();
    for (uint32_t owner : { deleted, collected, kept })
        add(owner, SHAPE_POINT, 0, 0, { 1, 1 });
    // Removed and added again: still one hook, still removed with the object.
    callNative(210002, { objectArg(deleted) });
    add(deleted, SHAPE_POINT, 0, 0, { 1, 1 });
    vmLockObject(kept, 1);
    vmDeleteObject(deleted, 0);
    vmCollectGarbage();
    EXPECT_EQ(findShape(deleted), nullptr);
    EXPECT_EQ(findShape(collected), nullptr) << "an unreferenced owner was collected";
    EXPECT_NE(findShape(kept), nullptr);
    EXPECT_EQ(ownersAt(1, 1), std::vector<uint32_t> { kept });
    // A handle that is no object is refused.
    world.reports.clear();
    add(12345, SHAPE_POINT, 0, 0, { 1, 1 });
    EXPECT_EQ(world.reports.errors(), Texts { "Shape:add was passed 12345, which is not an object\n" });
    EXPECT_EQ(shapeCount(), 1u);
    vmLockObject(kept, 0);
}

TEST_F(ShapeNatives, QueriesByPoint)
{
    const uint32_t a = newOwner(), b = newOwner(), c = newOwner(), outline = newOwner();
    add(c, SHAPE_RECTANGLE, 0, 0, { 0, 0, 10, 10 }, 0x1);
    add(a, SHAPE_CIRCLE, 0, 0, { 10, 10, 2 }, 0x2);
    add(b, SHAPE_LINE, 0, 0, { 0, 10, 20, 10 }, 0x3);
    add(outline, SHAPE_OUTLINE, 30, 40, { 0, 0, 50, 50 }, 0x4);
    // Owners ascending whatever the order of adding; the edge (10, 10) belongs to every box.
    EXPECT_EQ(ownersAt(10, 10), (std::vector<uint32_t> { a, b, c }));
    EXPECT_EQ(ownersAt(10, 10, 0x1), (std::vector<uint32_t> { b, c }));
    EXPECT_EQ(ownersAt(10, 10, 0x2), (std::vector<uint32_t> { a, b }));
    EXPECT_EQ(ownersAt(10, 10, 0x8), std::vector<uint32_t> {});
    EXPECT_EQ(ownersAt(10.001f, 10), (std::vector<uint32_t> { a, b }));
    EXPECT_EQ(ownersAt(-0.001f, 10), std::vector<uint32_t> {});
    // Kind 6: only its position.
    EXPECT_EQ(ownersAt(30, 40), std::vector<uint32_t> { outline });
    EXPECT_EQ(ownersAt(31, 41), std::vector<uint32_t> {});
    // Points beyond 1e7 and -9999999, where an empty box starts, make boxes of their own.
    const uint32_t farRight = newOwner(), farLeft = newOwner();
    vmLockObject(farRight, 1);
    vmLockObject(farLeft, 1);
    add(farRight, SHAPE_RECTANGLE, 0, 0, { 2e7f, 2e7f, 2e7f + 10, 2e7f + 10 });
    add(farLeft, SHAPE_POLYGON, 0, 0, { -2e7f, -2e7f, -2e7f + 10, -2e7f, -2e7f + 10, -2e7f + 10 });
    EXPECT_EQ(ownersAt(1.5e7f, 2e7f + 4), std::vector<uint32_t> {});
    EXPECT_EQ(ownersAt(2e7f + 4, 2e7f + 4), std::vector<uint32_t> { farRight });
    EXPECT_EQ(ownersAt(-1.5e7f, -2e7f + 4), std::vector<uint32_t> {});
    EXPECT_EQ(ownersAt(-2e7f + 4, -2e7f + 4), std::vector<uint32_t> { farLeft });
    callNative(210002, { objectArg(farRight) });
    callNative(210002, { objectArg(farLeft) });

    // More owners than 64 are all listed.
    std::vector<uint32_t> many;
    for (int k = 0; k < 100; ++k) {
        many.push_back(newOwner());
        vmLockObject(many.back(), 1);
        add(many.back(), SHAPE_POINT, float(k), 0, { -float(k), 500 });
    }
    EXPECT_EQ(ownersAt(0, 500), many);
    EXPECT_TRUE(world.reports.errors().empty());
}

// BoundsFindPt against GEOS: each shape's box as a closed GEOS geometry (a rectangle, or the
// segment or point it shrinks to), the owners whose box covers each of 10^5 points. Coordinates
// are multiples of 1/4, so that points fall on edges and corners often.
TEST_F(ShapeNatives, QueriesByPointAgainstGeosCovers)
{
    GeosPeer geos;
    std::mt19937 random(2101);
    std::uniform_int_distribution<int> quarter(-400, 400), kinds(1, 6), small(0, 40), counts(0, 9);
    auto value = [&] { return float(quarter(random)) / 4; };

    struct Placed {
        uint32_t owner;
        int32_t flags;
        GeosPeer::Geometry geometry; // null for an empty box
        GeosPeer::Prepared prepared;
    };
    std::vector<Placed> placed;
    for (int s = 0; s < 24; ++s) {
        const int32_t kind = kinds(random);
        const float x = value(), y = value();
        std::vector<float> data;
        const int count = kind == SHAPE_POINT ? 2 : kind == SHAPE_CIRCLE ? 3 : kind <= SHAPE_RECTANGLE ? 4 : counts(random);
        for (int k = 0; k < count; ++k)
            data.push_back(kind == SHAPE_CIRCLE && k == 2 ? float(small(random)) / 4 : value() / 4);
        // The box of the table of kinds, computed here on its own.
        double minX = 1e7, minY = 1e7, maxX = -9999999, maxY = -9999999;
        if (kind == SHAPE_OUTLINE)
            minX = minY = maxX = maxY = 0;
        else if (kind == SHAPE_CIRCLE) {
            minX = data[0] - data[2], maxX = data[0] + data[2], minY = data[1] - data[2], maxY = data[1] + data[2];
        } else
            for (size_t k = 0; k + 1 < data.size(); k += 2) {
                minX = std::min<double>(minX, data[k]), maxX = std::max<double>(maxX, data[k]);
                minY = std::min<double>(minY, data[k + 1]), maxY = std::max<double>(maxY, data[k + 1]);
            }
        const uint32_t owner = newOwner();
        vmLockObject(owner, 1);
        const int32_t flags = 1 << (s % 4);
        add(owner, kind, x, y, data, flags);
        Placed entry { owner, flags, nullptr, nullptr };
        if (minX <= maxX) {
            entry.geometry = geos.box(minX + x, minY + y, maxX + x, maxY + y);
            entry.prepared = geos.prepare(entry.geometry.get());
        }
        placed.push_back(std::move(entry));
    }

    int mismatches = 0;
    for (int q = 0; q < 100000; ++q) {
        const float px = value(), py = value();
        const int32_t mask = q % 3 == 0 ? 0 : 1 << (q % 4);
        const GeosPeer::Geometry point = geos.point(px, py);
        std::vector<uint32_t> expected;
        for (const Placed& entry : placed)
            if ((mask == 0 || (entry.flags & mask)) && entry.prepared
                && geos.preparedCovers(entry.prepared.get(), point.get()))
                expected.push_back(entry.owner);
        if (ownersAt(px, py, mask) != expected && mismatches++ < 5)
            ADD_FAILURE() << "(" << px << ", " << py << ") mask " << mask;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ShapeNatives, WithoutAShapeEachWarnsAndLeavesItsNeutralResult)
{
    const uint32_t owner = newOwner();
    const std::string missing = "Can't find shape object";
    struct Case {
        int number;
        Values args;
        Values left;
        std::string warning;
    };
    const std::vector<Case> cases = {
        { 210002, { objectArg(owner) }, {}, missing + " " + std::to_string(owner) },
        { 210003, { objectArg(owner), f(1), f(1) }, {}, missing },
        { 210004, { objectArg(owner), i(1), f(0), f(0), floats({ 1, 1 }), i(0) }, {}, missing },
        { 210005, { objectArg(owner) }, { i(0) }, missing },
        { 210007, { objectArg(owner), i(3) }, {}, missing },
        { 210008, { objectArg(owner) }, { i(-1) }, missing },
        { 210009, { objectArg(owner), i(0xFFFFFF) }, {}, missing },
        { 210010, { objectArg(owner), i(1), i(0xFFFFFF) }, {}, missing },
        { 210011, { objectArg(owner), f(1), f(1) }, {}, missing },
        { 210012, { objectArg(owner) }, { f(-1), f(-1) }, missing },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        world.reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.left);
        EXPECT_EQ(world.reports.warnings(), Texts { c.warning });
        EXPECT_TRUE(world.reports.errors().empty());
    }
    EXPECT_EQ(shapeCount(), 0u) << "Shape:set adds nothing";
    // Nothing found is an empty array.
    const Values left = callNative(210006, { f(0), f(0), i(0) });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].payload, 0u);
    EXPECT_TRUE(elementsOf<uint32_t>(left[0]).empty());
}

// The owner is popped as an object and the points as a FLOAT array: a value of another type is the
// machine's report, and the native carries on with what it was given.
TEST_F(ShapeNatives, ArgumentsOfTheWrongTypeAreReportedByThePop)
{
    const uint32_t owner = newOwner();
    const VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 1, 4);
    struct Case {
        int number;
        Values args;
        std::string error;
    };
    const std::vector<Case> cases = {
        { 210001, { i(int32_t(owner)), i(1), f(0), f(0), floats({ 1, 1 }), i(0) }, "Popped wrong type INT32, expected OBJECT" },
        { 210001, { objectArg(owner), i(1), f(0), f(0), arrayArg(VESKO_INT32, ints.handle), i(0) },
            "Popped wrong type INT32[], expected FLOAT[]" },
        { 210002, { i(5) }, "Popped wrong type INT32, expected OBJECT" },
        { 210003, { i(5), f(1), f(1) }, "Popped wrong type INT32, expected OBJECT" },
        { 210008, { i(5) }, "Popped wrong type INT32, expected OBJECT" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        world.reports.clear();
        callNative(c.number, c.args);
        ASSERT_FALSE(world.reports.errors().empty());
        EXPECT_EQ(world.reports.errors()[0], c.error);
    }
}

// Shape:drawIntoBitmap draws in bitmap coordinates with the colour as the bitmap's pixel value; a
// bitmap id that names no bitmap draws nothing and reports nothing.
TEST_F(ShapeNatives, DrawIntoBitmap)
{
    ASSERT_TRUE(world.openWindow(64, 48));
    const int32_t id = int32_t(bitmapNewSize(24, 20, 32));
    ASSERT_NE(id, 0);
    CImage* bitmap = findBitmap(uint32_t(id));
    const uint32_t key = uint32_t(readBitmapPixel(*bitmap, 0, 0));
    const uint32_t owner = newOwner();
    add(owner, SHAPE_POLYGON, 0.6f, -0.4f, { 0, 0, 10, 0, 10, 10 });
    EXPECT_TRUE(callNative(210010, { objectArg(owner), i(id), i(0x123456) }).empty());
    std::set<std::pair<int, int>> painted, expected;
    for (int k = 0; k <= 10; ++k)
        expected.insert({ { 1 + k, 0 }, { 11, k }, { 1 + k, k } });
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t value = uint32_t(readBitmapPixel(*bitmap, x, y));
            if (value != key) {
                painted.insert({ x, y });
                EXPECT_EQ(value, toPixelValue(0x123456, bitmap->buffer.format)) << x << ", " << y;
            }
        }
    EXPECT_EQ(painted, expected);

    world.reports.clear();
    callNative(210010, { objectArg(owner), i(id + 12345), i(0x123456) });
    callNative(210010, { objectArg(owner), i(0), i(0x123456) });
    // A bitmap without pixels (a side of 0) has nothing to draw on.
    const int32_t bare = int32_t(bitmapNewSize(0, 5, 32));
    ASSERT_NE(bare, 0);
    EXPECT_TRUE(callNative(210010, { objectArg(owner), i(bare), i(0x123456) }).empty());
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_TRUE(world.reports.warnings().empty());
}

// Shape:drawOnScreen draws through a temporary bitmap of the box's size placed at the box's
// truncated corner: a circle centred on (20.5, 15.5) lands around (20, 15) (where a bitmap would show
// it around (21, 16)); the background keeps what lies around it, the area is queued for the next
// frame and the temporary bitmap is gone; what rounds past the box's truncated size is cut off.
// Boxes that hold nothing or are too wide for a bitmap report as Bitmap:newSize does; without a
// window nothing is drawn.
TEST_F(ShapeNatives, DrawOnScreen)
{
    const uint32_t circle = newOwner(), empty = newOwner(), wide = newOwner();
    add(circle, SHAPE_CIRCLE, 20.5f, 15.5f, { 0, 0, 5 });
    EXPECT_TRUE(callNative(210009, { objectArg(circle), i(0xFFFFFF) }).empty()) << "no window yet";
    EXPECT_TRUE(world.reports.errors().empty());

    ASSERT_TRUE(world.openWindow(64, 48));
    callNative(90011, { i(0x0000FF) });
    const size_t bitmaps = bitmapTable().count();
    CMatteLayer& background = getEngineState()->backgroundLayer;
    background.target.clear();
    EXPECT_TRUE(callNative(210009, { objectArg(circle), i(0xFFFFFF) }).empty());
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_EQ(bitmapTable().count(), bitmaps);

    std::vector<uint8_t> pixels(11 * 11, 0);
    PixelBuffer buffer { pixels.data(), 11, 11, 11, PixelFormatIndexed8 };
    CCanvas reference;
    reference.attach(&buffer);
    reference.pen.colour = 1;
    reference.circle(5, 5, 5);
    const int32_t blue = callForInt(90013, { i(0), i(0) });
    const int32_t white = callForInt(90016, { i(0xFFFFFF) });
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool onCircle = x >= 15 && x < 26 && y >= 10 && y < 21 && pixels[size_t((y - 10) * 11 + x - 15)];
            ASSERT_EQ(callForInt(90013, { i(x), i(y) }), onCircle ? white : blue) << x << ", " << y;
        }
    ASSERT_FALSE(background.target.empty());
    EXPECT_EQ(*background.target.rects.begin(), (RECT { 15, 10, 26, 21 }));

    // A rectangle from (42.7, 30.2) to (49.3, 35.5): its box's picture is 7 x 6 pixels at (42, 30);
    // the bottom lands at 30 + round(5.3) = 35, the right side at 42 + round(6.6) = 49, one past the
    // picture, and is cut off (a bitmap would show the sides at 43, 30, 49 and 36).
    const uint32_t rectangle = newOwner();
    add(rectangle, SHAPE_RECTANGLE, 40.0f, 30.0f, { 2.7f, 0.2f, 9.3f, 5.5f });
    callNative(210009, { objectArg(rectangle), i(0xFFFFFF) });
    for (int y = 26; y < 42; ++y)
        for (int x = 36; x < 58; ++x) {
            const bool onOutline = (x == 42 && y >= 30 && y <= 35) || ((y == 30 || y == 35) && x >= 42 && x <= 48);
            ASSERT_EQ(callForInt(90013, { i(x), i(y) }), onOutline ? white : blue) << x << ", " << y;
        }

    // A point past the 32-bit range lands off the screen (its corner held at the range's end), not
    // at the column its low 32 bits name.
    const uint32_t far = newOwner();
    add(far, SHAPE_POINT, 4294967296.0f, 5, { 0, 0 });
    callNative(210009, { objectArg(far), i(0xFFFFFF) });
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(callForInt(90013, { i(x), i(5) }), blue) << x;

    // A circle of radius between -1 and 0 has a box less than a pixel across: a bitmap without pixels,
    // nothing drawn and nothing said.
    const uint32_t inverted = newOwner();
    add(inverted, SHAPE_CIRCLE, 30, 5, { 0, 0, -0.3f });
    world.reports.clear();
    callNative(210009, { objectArg(inverted), i(0xFFFFFF) });
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_EQ(bitmapTable().count(), bitmaps);
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(callForInt(90013, { i(x), i(5) }), blue) << x;

    add(empty, SHAPE_POLYGON, 3, 3, {});
    add(wide, SHAPE_LINE, 0, 0, { 0, 0, 20000, 0 });
    const Texts reports = {
        "Bitmap:newSize - negative size values passed in, width = -20000000 height = -20000000\n",
        "Bitmap:newSize - your width is way too big!  width = 20001, height = 1\n",
    };
    world.reports.clear();
    callNative(210009, { objectArg(empty), i(0xFFFFFF) });
    callNative(210009, { objectArg(wide), i(0xFFFFFF) });
    EXPECT_EQ(world.reports.errors(), reports);
    EXPECT_EQ(bitmapTable().count(), bitmaps);
}

TEST_F(ShapeNatives, ReachedFromATitle)
{
    const uint32_t owner = newOwner();
    const CVeskoValue points = floats({ 0, 0, 4, 4 });
    const MethodOutcome outcome = runner.run("", "",
        "syscall 990004|push_int8 3|push_float 1.0|push_float 2.0|syscall 990004|push_int8 9|syscall 210001|"
        "push_float 5.0|push_float 6.0|push_int8 0|syscall 210006|syscall 990001|"
        "syscall 990004|syscall 210012|syscall 990001|syscall 990001",
        { objectArg(owner), points, objectArg(owner) });
    EXPECT_TRUE(outcome.errors.empty());
    ASSERT_EQ(outcome.values.size(), 3u);
    EXPECT_EQ(elementsOf<uint32_t>(outcome.values[0]), std::vector<uint32_t> { owner });
    EXPECT_EQ(outcome.values[1], f(2.0f));
    EXPECT_EQ(outcome.values[2], f(1.0f));
}


// The rest of the family from a title: each native's arguments in order and its results.
TEST_F(ShapeNatives, EveryNativeFromATitle)
{
    const uint32_t owner = newOwner();
    add(owner, SHAPE_LINE, 1, 2, { 0, 0, 3, 0 }, 5);
    auto fromTitle = [&](int number, const Values& args, size_t results) {
        return callFromTitle(runner, number, args, results);
    };
    EXPECT_EQ(fromTitle(210008, { objectArg(owner) }, 1), Values { i(5) });
    EXPECT_EQ(fromTitle(210007, { objectArg(owner), i(9) }, 0), Values {});
    EXPECT_EQ(findShape(owner)->flags(), 9);
    EXPECT_EQ(fromTitle(210003, { objectArg(owner), f(1), f(1) }, 0), Values {});
    EXPECT_EQ(fromTitle(210012, { objectArg(owner) }, 2), (Values { f(2), f(3) }));
    EXPECT_EQ(fromTitle(210011, { objectArg(owner), f(7), f(8) }, 0), Values {});
    EXPECT_EQ(fromTitle(210012, { objectArg(owner) }, 2), (Values { f(7), f(8) }));
    EXPECT_EQ(fromTitle(210004, { objectArg(owner), i(SHAPE_POINT), f(0), f(0), floats({ 4, 4 }), i(1) }, 0), Values {});
    const Values points = fromTitle(210005, { objectArg(owner) }, 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(elementsOf<float>(points[0]), (std::vector<float> { 4, 4 }));

    ASSERT_TRUE(world.openWindow(32, 32));
    const int32_t id = int32_t(bitmapNewSize(8, 8, 32));
    EXPECT_EQ(fromTitle(210010, { objectArg(owner), i(id), i(0xFFFFFF) }, 0), Values {});
    EXPECT_EQ(uint32_t(readBitmapPixel(*findBitmap(uint32_t(id)), 4, 4)), toPixelValue(0xFFFFFF, PixelFormatRgb32));
    EXPECT_EQ(fromTitle(210002, { objectArg(owner) }, 0), Values {});
    EXPECT_EQ(findShape(owner), nullptr);
}

}
