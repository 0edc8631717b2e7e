// CShape's boxes by kind (also beyond where an empty box starts), with too little data and kinds
// that are none, and the outlines drawShape draws: coordinates rounded half away from zero after
// the position and offset and held to the 32-bit range, points only inside the clip, polygons
// closed from the first pair to the last, circles and rectangles.
#include "natives/Shape.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "pixels/Canvas.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// An 8-bit canvas of W x H pixels, all 0, drawing with value 1.
class PaintedCanvas {
public:
    static constexpr int W = 24;
    static constexpr int H = 20;

    PaintedCanvas()
        : m_pixels(W * H, 0)
        , m_buffer { m_pixels.data(), W, W, H, PixelFormatIndexed8 }
    {
        canvas.attach(&m_buffer);
        canvas.pen.colour = 1;
    }
    Pixels painted() const
    {
        Pixels out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (m_pixels[size_t(y * W + x)])
                    out.insert({ x, y });
        return out;
    }

    CCanvas canvas;

private:
    std::vector<uint8_t> m_pixels;
    PixelBuffer m_buffer;
};

Pixels drawn(int32_t kind, float x, float y, std::vector<float> data, float offsetX = 0, float offsetY = 0)
{
    PaintedCanvas painted;
    const CShape shape(1, x, y, data.data(), int64_t(data.size()), kind, 0);
    drawShape(shape, painted.canvas, offsetX, offsetY);
    return painted.painted();
}

Pixels run(int x0, int y0, int x1, int y1) // a horizontal, vertical or 45-degree run, ends included
{
    Pixels out;
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= steps; ++k)
        out.insert({ x0 + (x1 - x0) * k / std::max(steps, 1), y0 + (y1 - y0) * k / std::max(steps, 1) });
    return out;
}

Pixels joined(std::initializer_list<Pixels> parts)
{
    Pixels out;
    for (const Pixels& part : parts)
        out.insert(part.begin(), part.end());
    return out;
}

TEST(Shape, BoxesByKind)
{
    constexpr float E_MIN = 10000000.0f, E_MAX = -9999999.0f; // where an empty box starts
    struct Case {
        int32_t kind;
        std::vector<float> data;
        ShapeBox box; // before the position (5, -5) is added
    };
    const Case cases[] = {
        { SHAPE_POINT, { 3, 4 }, { 3, 4, 3, 4 } },
        { SHAPE_LINE, { 3, 4, -1, 9 }, { -1, 4, 3, 9 } },
        { SHAPE_RECTANGLE, { 3, 4, -1, 9 }, { -1, 4, 3, 9 } },
        { SHAPE_POLYGON, { 0, 0, 10, -3, 4, 8, -2, 1 }, { -2, -3, 10, 8 } },
        { SHAPE_POLYGON, { 0, 0, 10, -3, 99 }, { 0, -3, 10, 0 } }, // the unpaired value is no point
        // Boxes over pairs start from the first pair: beyond where an empty box starts too.
        { SHAPE_RECTANGLE, { 2e7f, 2e7f, 2e7f + 10, 2e7f + 10 }, { 2e7f, 2e7f, 2e7f + 10, 2e7f + 10 } },
        { SHAPE_POLYGON, { -2e7f, -3e7f, -2e7f + 10, -3e7f, -2e7f, -2e7f }, { -2e7f, -3e7f, -2e7f + 10, -2e7f } },
        { SHAPE_LINE, { 1e30f, -1e30f, 1e30f, 1e30f }, { 1e30f, -1e30f, 1e30f, 1e30f } },
        { SHAPE_CIRCLE, { 1, 2, 3 }, { -2, -1, 4, 5 } },
        { SHAPE_OUTLINE, { 0, 0, 10, -3, 4, 8 }, { 0, 0, 0, 0 } },
        { SHAPE_OUTLINE, {}, { 0, 0, 0, 0 } },
        // Too little data for the kind, and kinds that are none: the empty box.
        { SHAPE_POLYGON, {}, { E_MIN, E_MIN, E_MAX, E_MAX } },
        { SHAPE_POINT, { 3 }, { E_MIN, E_MIN, E_MAX, E_MAX } },
        { SHAPE_LINE, { 3, 4, 5 }, { E_MIN, E_MIN, E_MAX, E_MAX } },
        { SHAPE_CIRCLE, { 1, 2 }, { E_MIN, E_MIN, E_MAX, E_MAX } },
        { 0, { 1, 2, 3, 4 }, { E_MIN, E_MIN, E_MAX, E_MAX } },
        { 7, { 1, 2, 3, 4 }, { E_MIN, E_MIN, E_MAX, E_MAX } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const CShape shape(1, 5, -5, c.data.data(), int64_t(c.data.size()), c.kind, 0);
        const ShapeBox box = shape.bounds();
        EXPECT_EQ(box.minX, c.box.minX + 5);
        EXPECT_EQ(box.minY, c.box.minY - 5);
        EXPECT_EQ(box.maxX, c.box.maxX + 5);
        EXPECT_EQ(box.maxY, c.box.maxY - 5);
        // Inclusive at every corner; nothing in an empty box.
        const bool empty = c.box.minX > c.box.maxX;
        EXPECT_EQ(shape.boundsContain(box.minX, box.minY), !empty);
        EXPECT_EQ(shape.boundsContain(box.maxX, box.maxY), !empty);
        EXPECT_FALSE(shape.boundsContain(std::nextafter(box.maxX, INFINITY), box.maxY));
    }
    // An empty box holds nothing wherever the position moves it, also where adding the position
    // leaves nothing of its values.
    const CShape far(1, 1e30f, -1e30f, nullptr, 0, SHAPE_POLYGON, 0);
    EXPECT_FALSE(far.boundsContain(far.bounds().minX, far.bounds().minY));
    EXPECT_FALSE(far.boundsContain(1e30f, -1e30f));
}

TEST(Shape, PointsRoundHalfAwayFromZeroAndStayInsideTheClip)
{
    struct Case {
        float x, y;      // position
        float dx, dy;    // data
        float ox, oy;    // offset
        Pixels expected;
    };
    const Case cases[] = {
        { 2.5f, 0, 0, 1, 0, 0, { { 3, 1 } } },
        { 0.4f, 0.4f, 5, 5, 0, 0, { { 5, 5 } } },
        { -0.4f, -0.4f, 5, 5, 0, 0, { { 5, 5 } } },
        { 10, 10, -2.5f, -2.5f, 0, 0, { { 8, 8 } } }, // 7.5 rounds to 8
        { 10, 10, 0, 0, 12.5f, 12.5f, {} },           // -2.5 becomes -3: outside
        { 0, 0, -0.4f, 3, 0, 0, { { 0, 3 } } },       // -0.4 becomes 0: inside
        { 0, 0, float(PaintedCanvas::W), 3, 0, 0, {} },
        { 0, 0, 3, float(PaintedCanvas::H) - 0.5f, 0, 0, {} }, // rounds to the first row outside
        // Coordinates past the 32-bit range are held at its ends, outside the canvas: they never
        // wrap round onto it.
        { 4294967296.0f, 3, 0, 0, 0, 0, {} },
        { 1e30f, 0, 0, 0, 0, 0, {} },
        { -4294967296.0f, 3, 0, 0, 0, 0, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawn(SHAPE_POINT, c.x, c.y, { c.dx, c.dy }, c.ox, c.oy), c.expected) << "case " << (&c - cases);
}

TEST(Shape, Outlines)
{
    // Kind 4 through (0, 0), (10, 0), (10, 10): two edges, then the first pair to the last.
    const Pixels triangle = joined({ run(0, 0, 10, 0), run(10, 0, 10, 10), run(0, 0, 10, 10) });
    EXPECT_EQ(drawn(SHAPE_POLYGON, 0, 0, { 0, 0, 10, 0, 10, 10 }), triangle);
    EXPECT_EQ(drawn(SHAPE_OUTLINE, 0, 0, { 0, 0, 10, 0, 10, 10 }), triangle);
    // Moved by position and offset, with an unpaired last value left out.
    EXPECT_EQ(drawn(SHAPE_POLYGON, 3.6f, 2.2f, { 0, 0, 10, 0, 10, 10, 7 }, 1.1f, 0.7f),
        joined({ run(3, 2, 13, 2), run(13, 2, 13, 12), run(3, 2, 13, 12) }));
    EXPECT_EQ(drawn(SHAPE_POLYGON, 4, 4, { 1, 1 }), (Pixels { { 5, 5 } })) << "one pair: a line to itself";
    EXPECT_EQ(drawn(SHAPE_POLYGON, 4, 4, {}), Pixels {});

    EXPECT_EQ(drawn(SHAPE_LINE, 1, 1, { 0, 0, 0, 6 }), run(1, 1, 1, 7));
    EXPECT_EQ(drawn(SHAPE_RECTANGLE, 0, 0, { 2, 3, 6, 5 }),
        joined({ run(2, 3, 6, 3), run(6, 3, 6, 5), run(6, 5, 2, 5), run(2, 5, 2, 3) }));

    // A circle: centre moved and rounded, radius rounded alone (2.5 becomes 3).
    PaintedCanvas reference;
    reference.canvas.circle(11, 10, 3);
    EXPECT_EQ(drawn(SHAPE_CIRCLE, 10.5f, 9.6f, { 0, 0, 2.5f }), reference.painted());

    // Too little data and kinds that are none draw nothing.
    EXPECT_EQ(drawn(SHAPE_LINE, 0, 0, { 0, 0, 5 }), Pixels {});
    EXPECT_EQ(drawn(SHAPE_CIRCLE, 5, 5, { 0, 0 }), Pixels {});
    EXPECT_EQ(drawn(0, 0, 0, { 1, 1, 5, 5 }), Pixels {});
    EXPECT_EQ(drawn(7, 0, 0, { 1, 1, 5, 5 }), Pixels {});
}

}
