// CShape: a simple figure in floating-point coordinates that belongs to one script object (its
// owner): a point, a line, a rectangle, a polygon or a circle, with a position added to every data
// value, a flag word free for the script and a bounding box for queries by point.
//
// Data by kind (values relative to the position):
//
//   kind          data                   drawn as                          bounding box
//   1 point       x0, y0                 one pen dot (inside the clip)     (x0, y0, x0, y0)
//   2 line        x0, y0, x1, y1         line (x0, y0)-(x1, y1)            min and max of the points
//   3 rectangle   x0, y0, x1, y1         outline {x0, y0, x1, y1}          min and max over the pairs
//   4 polygon     x0, y0, x1, y1, ...    closed outline through the pairs  min and max over the pairs
//   5 circle      cx, cy, r              circle of radius r                (cx - r, cy - r, cx + r, cy + r)
//   6             as 4                   as 4                              (0, 0, 0, 0)
//
// Data are read as whole x, y pairs: an unpaired last value is not a point; a box over pairs
// starts from the first pair. A shape with fewer values than its kind needs (a polygon needs one
// pair; and a kind outside 1..6) draws nothing, holds no point and has the empty box (10000000,
// 10000000, -9999999, -9999999) moved by the position, its size negative.
#pragma once

#include <cstdint>
#include <vector>

class CCanvas;

enum ShapeKind : int32_t {
    SHAPE_POINT = 1,
    SHAPE_LINE = 2,
    SHAPE_RECTANGLE = 3,
    SHAPE_POLYGON = 4,
    SHAPE_CIRCLE = 5,
    SHAPE_OUTLINE = 6, // drawn as a polygon, its box only its position
};

struct ShapeBox {
    float minX;
    float minY;
    float maxX;
    float maxY;
};

class CShape {
public:
    CShape(uint32_t owner, float x, float y, const float* data, int64_t count, int32_t kind, int32_t flags);

    // Sets kind and position and copies the data.
    void setData(float x, float y, const float* data, int64_t count, int32_t kind);
    void moveBy(float dx, float dy);
    void setPosition(float x, float y);

    // The box of the table above, moved by the position.
    ShapeBox bounds() const;
    // min x <= x <= max x and min y <= y <= max y; false for a shape without a box.
    bool boundsContain(float x, float y) const;

    uint32_t owner() const { return m_owner; }
    int32_t kind() const { return m_kind; }
    int32_t flags() const { return m_flags; }
    void setFlags(int32_t flags) { m_flags = flags; }
    float x() const { return m_x; }
    float y() const { return m_y; }
    const std::vector<float>& data() const { return m_data; }

private:
    uint32_t m_owner;
    int32_t m_kind = 0;
    int32_t m_flags;
    float m_x = 0.0f;
    float m_y = 0.0f;
    std::vector<float> m_data;
};

// Draws the outline with the canvas's pen. Every coordinate is position + data value - offset,
// rounded half away from zero; the radius is rounded alone.
void drawShape(const CShape& shape, CCanvas& canvas, float offsetX, float offsetY);
