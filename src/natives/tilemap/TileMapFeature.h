// CTileMapFeature: an animated object placed at a map point. A script template object describes
// it; several features may share one template. The feature finds the template's members by name
// when it is made and reads them in place whenever it needs them; it keeps the template locked for
// its whole life, and when script code deletes the template outright its members read 0 from then
// on.
//
// Template members:
//   m_asset         asset id of the feature's CAN animation
//   m_polygons      1-D array whose elements 1..5 hold INT32 arrays x0, y0, x1, y1, ... relative
//                   to the feature's position (0: no polygon of that number), or 0 for none at all
//   m_type          type bits that the masks of the feature queries test
//   m_frameRate     engine ticks per animation frame (below 1 counts as 1)
//   m_anim          animation id to play (0 counts as 1)
//   m_hiddenLayers  1-D array of CAN layer ids to hide, or 0
//   m_flipX         non-zero: mirrored left to right
//
// The five hit polygons are copied into map coordinates when the feature is made (and again when
// its mirror state changes), each with its bounding box, so that the queries read plain vertex
// buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "natives/PlaneGeometry.h"
#include "natives/tilemap/SectionSlot.h"

class CSprite;

enum class FeatureMember {
    Asset,
    Polygons,
    Type,
    FrameRate,
    Anim,
    HiddenLayers,
    FlipX,
};
inline constexpr int FEATURE_MEMBER_COUNT = 7;
extern const char* const FEATURE_MEMBER_NAMES[FEATURE_MEMBER_COUNT];

// One hit polygon in map coordinates: x, y pairs and their box. The box starts from 16777215 for
// the minima and -1000 for the maxima before the vertices are taken in.
struct FeaturePolygon {
    std::vector<int32_t> points;
    PolygonBox box;
    int32_t count() const { return int32_t(points.size() / 2); }
};

class CTileMapFeature {
public:
    static constexpr int POLYGONS = 5;

    // A feature of a live template object at (x, y): null when the object is not live or its class
    // lacks a template member (each missing one reported by the script machine's member lookup).
    // The feature takes the next feature uid, locks the template and loads its polygons for the
    // mirror state (m_flipX != 0) ^ flip.
    static std::unique_ptr<CTileMapFeature> create(
        uint32_t templateObject, int32_t x, int32_t y, int32_t depthOffset, bool flip);
    // Unlocks the template. The map gives the sprite back before.
    ~CTileMapFeature();
    CTileMapFeature(const CTileMapFeature&) = delete;
    CTileMapFeature& operator=(const CTileMapFeature&) = delete;

    uint32_t uid() const { return m_uid; }
    uint32_t templateObject() const { return m_template; }
    int32_t x() const { return m_x; }
    int32_t y() const { return m_y; }
    int32_t depthOffset() const { return m_depthOffset; }
    bool flipToggle() const { return m_flipToggle; }
    int32_t member(FeatureMember which) const { return int32_t(*m_members[size_t(which)]); }
    // m_type matches a mask: mask 0 matches everything, another mask any common bit.
    bool matches(int32_t mask) const { return mask == 0 || (member(FeatureMember::Type) & mask) != 0; }

    // The mirror state the image shows: (m_flipX != 0) ^ the placement's flip.
    bool flipped() const { return (member(FeatureMember::FlipX) != 0) != m_flipToggle; }
    bool polygonsFlipped() const { return m_polygonsFlipped; }
    // Reads the polygons again from m_polygons, mirrored (x becomes -x before the feature's
    // position is added) when flip is set. A polygon element that is not a live INT32 array is
    // reported and gives no polygon.
    void loadPolygons(bool flip);
    // Polygon number n (1..5).
    const FeaturePolygon& polygon(int n) const { return m_polygons[size_t(n - 1)]; }

    // The pool sprite borrowed while the feature is in view, null otherwise.
    CSprite* sprite = nullptr;
    // Where its map holds it (kept by the map).
    SectionSlot place;

    // The uid the next feature takes: tests set it back to make the counter give a uid twice, as
    // it does once it has gone round.
    static void setNextUid(uint32_t uid);

private:
    // Script code deleted the template: its members read 0 from now on.
    void forgetTemplate();
    // Appends the feature to the list of its template's features.
    void joinTemplateList();
    friend void templateObjectDeleted(uint32_t object);

    CTileMapFeature(uint32_t uid, uint32_t templateObject, const std::array<const uint32_t*, FEATURE_MEMBER_COUNT>& members,
        int32_t x, int32_t y, int32_t depthOffset, bool flip);

    uint32_t m_uid;
    uint32_t m_template;
    int32_t m_x;
    int32_t m_y;
    int32_t m_depthOffset;
    std::array<const uint32_t*, FEATURE_MEMBER_COUNT> m_members;
    bool m_flipToggle;
    std::array<FeaturePolygon, POLYGONS> m_polygons;
    bool m_polygonsFlipped = false;
    size_t m_templateSlot = 0; // its entry in the list of its template's features
};

// Forgets the template objects whose deletion the features listened for: at registration, for a
// new script machine, whose objects take the old handles without the hooks.
void forgetWatchedTemplates();

// Every live feature, of any map, whose template is the object, in no particular order; 0 gives
// those whose template object was deleted. Valid until a feature is made or destroyed.
const std::vector<CTileMapFeature*>& featuresOfTemplateObject(uint32_t templateObject);
