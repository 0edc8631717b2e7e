// GEOS through its C interface, the reference for the plane geometry tests and benchmark, and the
// random simple polygons they share. Header only: the test support library does not link GEOS;
// the programs that include this do.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class GeosPeer {
    struct GeometryDeleter {
        GEOSContextHandle_t context;
        void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
    };
    struct PreparedDeleter {
        GEOSContextHandle_t context;
        void operator()(const GEOSPreparedGeometry* prepared) const { GEOSPreparedGeom_destroy_r(context, prepared); }
    };

public:
    using Geometry = std::unique_ptr<GEOSGeometry, GeometryDeleter>;
    using Prepared = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

    GeosPeer()
        : m_context(GEOS_init_r())
    {
    }
    ~GeosPeer() { GEOS_finish_r(m_context); }
    GeosPeer(const GeosPeer&) = delete;
    GeosPeer& operator=(const GeosPeer&) = delete;

    GEOSContextHandle_t context() const { return m_context; }

    Geometry point(double x, double y) const { return own(GEOSGeom_createPointFromXY_r(m_context, x, y)); }
    Geometry segment(double x1, double y1, double x2, double y2) const
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(m_context, 2, 2);
        GEOSCoordSeq_setXY_r(m_context, sequence, 0, x1, y1);
        GEOSCoordSeq_setXY_r(m_context, sequence, 1, x2, y2);
        return own(GEOSGeom_createLineString_r(m_context, sequence));
    }
    // The polygon of n >= 3 points stored as x, y pairs.
    Geometry polygon(const std::vector<int32_t>& points) const
    {
        const unsigned n = unsigned(points.size() / 2);
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(m_context, n + 1, 2);
        for (unsigned i = 0; i <= n; ++i)
            GEOSCoordSeq_setXY_r(m_context, sequence, i, points[2 * (i % n)], points[2 * (i % n) + 1]);
        return own(GEOSGeom_createPolygon_r(m_context, GEOSGeom_createLinearRing_r(m_context, sequence), nullptr, 0));
    }
    // A point for one pair, else the line through the pairs in order.
    Geometry pointList(const std::vector<int32_t>& points) const
    {
        const unsigned n = unsigned(points.size() / 2);
        if (n == 1)
            return point(points[0], points[1]);
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(m_context, n, 2);
        for (unsigned i = 0; i < n; ++i)
            GEOSCoordSeq_setXY_r(m_context, sequence, i, points[2 * i], points[2 * i + 1]);
        return own(GEOSGeom_createLineString_r(m_context, sequence));
    }
    // The closed box minX <= x <= maxX, minY <= y <= maxY: a rectangle, or the segment or point
    // it shrinks to.
    Geometry box(double minX, double minY, double maxX, double maxY) const
    {
        if (minX == maxX || minY == maxY)
            return minX == maxX && minY == maxY ? point(minX, minY) : segment(minX, minY, maxX, maxY);
        return own(GEOSGeom_createRectangle_r(m_context, minX, minY, maxX, maxY));
    }
    Geometry boundary(const GEOSGeometry* geometry) const { return own(GEOSBoundary_r(m_context, geometry)); }
    Geometry intersection(const GEOSGeometry* a, const GEOSGeometry* b) const
    {
        return own(GEOSIntersection_r(m_context, a, b));
    }
    Prepared prepare(const GEOSGeometry* geometry) const
    {
        return Prepared(GEOSPrepare_r(m_context, geometry), PreparedDeleter { m_context });
    }

    bool intersects(const GEOSGeometry* a, const GEOSGeometry* b) const
    {
        return GEOSIntersects_r(m_context, a, b) == 1;
    }
    bool contains(const GEOSGeometry* a, const GEOSGeometry* b) const { return GEOSContains_r(m_context, a, b) == 1; }
    bool preparedContains(const GEOSPreparedGeometry* a, const GEOSGeometry* b) const
    {
        return GEOSPreparedContains_r(m_context, a, b) == 1;
    }
    bool preparedCovers(const GEOSPreparedGeometry* a, const GEOSGeometry* b) const
    {
        return GEOSPreparedCovers_r(m_context, a, b) == 1;
    }
    bool preparedIntersects(const GEOSPreparedGeometry* a, const GEOSGeometry* b) const
    {
        return GEOSPreparedIntersects_r(m_context, a, b) == 1;
    }
    // Where the segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet in one point: true and the
    // point in (x, y); false when they do not meet (or overlap along a line).
    bool segmentIntersection(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
        double& x, double& y) const
    {
        return GEOSSegmentIntersection_r(m_context, x1, y1, x2, y2, x3, y3, x4, y4, &x, &y) == 1;
    }
    bool isValid(const GEOSGeometry* geometry) const { return GEOSisValid_r(m_context, geometry) == 1; }
    bool isEmpty(const GEOSGeometry* geometry) const { return GEOSisEmpty_r(m_context, geometry) == 1; }
    bool isPoint(const GEOSGeometry* geometry) const { return GEOSGeomTypeId_r(m_context, geometry) == GEOS_POINT; }
    double distance(const GEOSGeometry* a, const GEOSGeometry* b) const
    {
        double result = -1;
        GEOSDistance_r(m_context, a, b, &result);
        return result;
    }
    // The point of geometry nearest to (x, y): false for an empty geometry.
    bool nearestPoint(const GEOSGeometry* geometry, double x, double y, double& nearX, double& nearY) const
    {
        if (isEmpty(geometry))
            return false;
        const Geometry from = point(x, y);
        GEOSCoordSequence* points = GEOSNearestPoints_r(m_context, geometry, from.get());
        if (!points)
            return false;
        GEOSCoordSeq_getXY_r(m_context, points, 0, &nearX, &nearY);
        GEOSCoordSeq_destroy_r(m_context, points);
        return true;
    }
    double x(const GEOSGeometry* point) const
    {
        double value = 0;
        GEOSGeomGetX_r(m_context, point, &value);
        return value;
    }
    double y(const GEOSGeometry* point) const
    {
        double value = 0;
        GEOSGeomGetY_r(m_context, point, &value);
        return value;
    }
    struct Box {
        double minX, minY, maxX, maxY;
    };
    Box bounds(const GEOSGeometry* geometry) const
    {
        Box box {};
        GEOSGeom_getXMin_r(m_context, geometry, &box.minX);
        GEOSGeom_getYMin_r(m_context, geometry, &box.minY);
        GEOSGeom_getXMax_r(m_context, geometry, &box.maxX);
        GEOSGeom_getYMax_r(m_context, geometry, &box.maxY);
        return box;
    }

    // A random simple polygon of n points around (cx, cy): vertices at increasing angles, at
    // 0.3 to 1 times radius from the centre, rounded to integers inside the 32-bit range; drawn
    // again until GEOS finds it valid (rounding can fold a thin spike).
    std::vector<int32_t> randomPolygon(std::mt19937& random, int n, double cx, double cy, double radius) const
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (;;) {
            std::vector<double> angles(size_t(n), 0.0);
            for (double& angle : angles)
                angle = unit(random) * 2 * M_PI;
            std::sort(angles.begin(), angles.end());
            std::vector<int32_t> points;
            for (double angle : angles) {
                const double distance = radius * (0.3 + 0.7 * unit(random));
                points.push_back(clampedInt(cx + distance * std::cos(angle)));
                points.push_back(clampedInt(cy + distance * std::sin(angle)));
            }
            if (isValid(polygon(points).get()))
                return points;
        }
    }

private:
    Geometry own(GEOSGeometry* geometry) const { return Geometry(geometry, GeometryDeleter { m_context }); }
    static int32_t clampedInt(double value)
    {
        return int32_t(std::clamp(std::llround(value), (long long)INT32_MIN, (long long)INT32_MAX));
    }

    GEOSContextHandle_t m_context;
};
