// Shapes: their boxes and their outlines.
#include "natives/Shape.h"

#include <algorithm>

#include "natives/Rounding.h"
#include "pixels/Canvas.h"

namespace {

// The box of a shape without one: minima above maxima, so that its size is negative.
constexpr float NO_MINIMUM = 10000000.0f;
constexpr float NO_MAXIMUM = -9999999.0f;
constexpr ShapeBox EMPTY_BOX { NO_MINIMUM, NO_MINIMUM, NO_MAXIMUM, NO_MAXIMUM };

// Values each kind needs; 0 for the kinds that take any number of pairs.
size_t valuesNeeded(int32_t kind)
{
    switch (kind) {
    case SHAPE_POINT:
        return 2;
    case SHAPE_LINE:
    case SHAPE_RECTANGLE:
        return 4;
    case SHAPE_CIRCLE:
        return 3;
    default:
        return 0;
    }
}

bool hasDataFor(int32_t kind, const std::vector<float>& data)
{
    return kind >= SHAPE_POINT && kind <= SHAPE_OUTLINE && data.size() >= valuesNeeded(kind);
}

// The box of the pairs, from the first pair on (callers check there is one): coordinates beyond
// EMPTY_BOX's values count as any other.
ShapeBox boxOfPairs(const std::vector<float>& data)
{
    ShapeBox box { data[0], data[1], data[0], data[1] };
    for (size_t k = 2; k + 1 < data.size(); k += 2) {
        box.minX = std::min(box.minX, data[k]);
        box.maxX = std::max(box.maxX, data[k]);
        box.minY = std::min(box.minY, data[k + 1]);
        box.maxY = std::max(box.maxY, data[k + 1]);
    }
    return box;
}

// Whether the shape has a box: a kind 6, or the values its kind needs (a polygon one pair).
bool hasBox(int32_t kind, const std::vector<float>& data)
{
    return kind == SHAPE_OUTLINE || (hasDataFor(kind, data) && data.size() >= 2);
}

// The box of the data, before the position is added; EMPTY_BOX for a shape without one.
ShapeBox dataBox(int32_t kind, const std::vector<float>& data)
{
    if (!hasBox(kind, data))
        return EMPTY_BOX;
    switch (kind) {
    case SHAPE_OUTLINE:
        return ShapeBox { 0.0f, 0.0f, 0.0f, 0.0f };
    case SHAPE_POINT:
        return ShapeBox { data[0], data[1], data[0], data[1] };
    case SHAPE_CIRCLE:
        return ShapeBox { data[0] - data[2], data[1] - data[2], data[0] + data[2], data[1] + data[2] };
    default: // lines, rectangles and polygons
        return boxOfPairs(data);
    }
}

// A shape's coordinates in the canvas.
class Placement {
public:
    Placement(const CShape& shape, float offsetX, float offsetY)
        : m_shape(shape)
        , m_offsetX(offsetX)
        , m_offsetY(offsetY)
    {
    }
    int x(size_t i) const { return roundHalfAwayFromZero(m_shape.x() + m_shape.data()[i] - m_offsetX); }
    int y(size_t i) const { return roundHalfAwayFromZero(m_shape.y() + m_shape.data()[i] - m_offsetY); }

private:
    const CShape& m_shape;
    float m_offsetX;
    float m_offsetY;
};

void drawPolygon(const Placement& at, size_t pairCount, CCanvas& canvas)
{
    if (pairCount == 0)
        return;
    size_t last = 0;
    for (; last + 1 < pairCount; ++last)
        canvas.line(at.x(2 * last), at.y(2 * last + 1), at.x(2 * last + 2), at.y(2 * last + 3));
    canvas.line(at.x(0), at.y(1), at.x(2 * last), at.y(2 * last + 1));
}

}

CShape::CShape(uint32_t owner, float x, float y, const float* data, int64_t count, int32_t kind, int32_t flags)
    : m_owner(owner)
    , m_flags(flags)
{
    setData(x, y, data, count, kind);
}

void CShape::setData(float x, float y, const float* data, int64_t count, int32_t kind)
{
    m_kind = kind;
    m_x = x;
    m_y = y;
    m_data.assign(data, data + (data && count > 0 ? count : 0));
}

void CShape::moveBy(float dx, float dy)
{
    m_x += dx;
    m_y += dy;
}

void CShape::setPosition(float x, float y)
{
    m_x = x;
    m_y = y;
}

ShapeBox CShape::bounds() const
{
    ShapeBox box = dataBox(m_kind, m_data);
    box.minX += m_x;
    box.maxX += m_x;
    box.minY += m_y;
    box.maxY += m_y;
    return box;
}

bool CShape::boundsContain(float x, float y) const
{
    // A shape without a box holds nothing, wherever its position moves EMPTY_BOX.
    if (!hasBox(m_kind, m_data))
        return false;
    const ShapeBox box = bounds();
    return box.minX <= x && x <= box.maxX && box.minY <= y && y <= box.maxY;
}

void drawShape(const CShape& shape, CCanvas& canvas, float offsetX, float offsetY)
{
    if (!hasDataFor(shape.kind(), shape.data()))
        return;
    const Placement at(shape, offsetX, offsetY);
    switch (shape.kind()) {
    case SHAPE_POINT: {
        const int x = at.x(0), y = at.y(1);
        const RECT& clip = canvas.clip;
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            canvas.pen.dot(x, y);
        break;
    }
    case SHAPE_LINE:
        canvas.line(at.x(0), at.y(1), at.x(2), at.y(3));
        break;
    case SHAPE_RECTANGLE: {
        const RECT outline { at.x(0), at.y(1), at.x(2), at.y(3) };
        canvas.rectOutline(&outline);
        break;
    }
    case SHAPE_POLYGON:
    case SHAPE_OUTLINE:
        drawPolygon(at, shape.data().size() / 2, canvas);
        break;
    case SHAPE_CIRCLE:
        canvas.circle(at.x(0), at.y(1), roundHalfAwayFromZero(shape.data()[2]));
        break;
    default:
        break;
    }
}
