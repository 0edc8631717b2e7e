// The feature record: its template binding and its hit polygons.
#include "natives/tilemap/TileMapFeature.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

const char* const FEATURE_MEMBER_NAMES[FEATURE_MEMBER_COUNT] = {
    "m_asset",
    "m_polygons",
    "m_type",
    "m_frameRate",
    "m_anim",
    "m_hiddenLayers",
    "m_flipX",
};

namespace {

// Features take their uids from 77000 on, for the life of the process.
uint32_t nextFeatureUid = 77000;

// What the members of a feature read after its template was deleted.
const uint32_t kNoMember = 0;

// The live features by template object, so that deleting a template reaches them and a map finds
// a template's features without a walk of all of its own. Each feature knows its entry.
std::unordered_map<uint32_t, std::vector<CTileMapFeature*>>& featuresByTemplate()
{
    static std::unordered_map<uint32_t, std::vector<CTileMapFeature*>> features;
    return features;
}

// The template objects whose deletion the features hear of.
std::unordered_set<uint32_t>& watchedTemplates()
{
    static std::unordered_set<uint32_t> objects;
    return objects;
}

// The live 1-D array behind a handle whose elements are INT32 values (arrays set: array handles);
// null otherwise.
CVeskoArray* intArray(uint32_t handle, bool ofArrays)
{
    CVeskoArray* array = isLiveArrayHandle(handle) ? vmArrayPtr(handle) : nullptr;
    if (!array || array->dimensions() != 1 || array->elementSize() != 4 || veskoBaseType(array->type()) != VESKO_INT32)
        return nullptr;
    return ofArrays || !(array->type() & VESKO_ARRAY_BIT) ? array : nullptr;
}

}

// The hook attached to every template object: its features stop reading it.
void templateObjectDeleted(uint32_t object);

void forgetWatchedTemplates()
{
    watchedTemplates().clear();
}

std::unique_ptr<CTileMapFeature> CTileMapFeature::create(
    uint32_t templateObject, int32_t x, int32_t y, int32_t depthOffset, bool flip)
{
    if (!vmIsObject(templateObject)) {
        scriptWarning("TileMap: object %d is not a live feature template\n", int32_t(templateObject));
        return nullptr;
    }
    std::array<const uint32_t*, FEATURE_MEMBER_COUNT> members {};
    bool complete = true;
    for (int i = 0; i < FEATURE_MEMBER_COUNT; ++i) {
        members[size_t(i)] = vmMemberSlot(templateObject, FEATURE_MEMBER_NAMES[i]); // a missing one is reported
        complete = complete && members[size_t(i)] != nullptr;
    }
    if (!complete)
        return nullptr;
    return std::unique_ptr<CTileMapFeature>(
        new CTileMapFeature(nextFeatureUid++, templateObject, members, x, y, depthOffset, flip));
}

CTileMapFeature::CTileMapFeature(uint32_t uid, uint32_t templateObject,
    const std::array<const uint32_t*, FEATURE_MEMBER_COUNT>& members, int32_t x, int32_t y, int32_t depthOffset,
    bool flip)
    : m_uid(uid)
    , m_template(templateObject)
    , m_x(x)
    , m_y(y)
    , m_depthOffset(depthOffset)
    , m_members(members)
    , m_flipToggle(flip)
{
    loadPolygons(flipped());
    vmLockObject(m_template, 1);
    joinTemplateList();
    if (watchedTemplates().insert(m_template).second)
        vmAttachDestructor(m_template, templateObjectDeleted);
}

CTileMapFeature::~CTileMapFeature()
{
    const auto held = featuresByTemplate().find(m_template);
    std::vector<CTileMapFeature*>& list = held->second;
    // The last entry moves into the freed place.
    list[m_templateSlot] = list.back();
    list[m_templateSlot]->m_templateSlot = m_templateSlot;
    list.pop_back();
    if (list.empty())
        featuresByTemplate().erase(held);
    if (m_template != 0 && vmIsObject(m_template))
        vmLockObject(m_template, 0);
}

void templateObjectDeleted(uint32_t object)
{
    watchedTemplates().erase(object);
    const std::vector<CTileMapFeature*> orphans = featuresOfTemplateObject(object);
    featuresByTemplate().erase(object);
    for (CTileMapFeature* feature : orphans)
        feature->forgetTemplate();
}

const std::vector<CTileMapFeature*>& featuresOfTemplateObject(uint32_t templateObject)
{
    static const std::vector<CTileMapFeature*> none;
    const auto held = featuresByTemplate().find(templateObject);
    return held == featuresByTemplate().end() ? none : held->second;
}

void CTileMapFeature::joinTemplateList()
{
    std::vector<CTileMapFeature*>& list = featuresByTemplate()[m_template];
    m_templateSlot = list.size();
    list.push_back(this);
}

void CTileMapFeature::forgetTemplate()
{
    m_template = 0;
    m_members.fill(&kNoMember);
    joinTemplateList();
}

void CTileMapFeature::setNextUid(uint32_t uid)
{
    nextFeatureUid = uid;
}

void CTileMapFeature::loadPolygons(bool flip)
{
    m_polygonsFlipped = flip;
    for (FeaturePolygon& polygon : m_polygons)
        polygon = FeaturePolygon {};
    const uint32_t list = uint32_t(member(FeatureMember::Polygons));
    if (list == 0)
        return;
    if (!intArray(list, true)) {
        scriptError("TileMap: m_polygons of feature template %d is not an array of polygons\n", int32_t(m_template));
        return;
    }
    for (int n = 1; n <= POLYGONS; ++n) {
        const uint32_t handle = vmArrayGet(list, n); // a missing element is reported by the array
        if (handle == 0)
            continue;
        CVeskoArray* points = intArray(handle, false);
        if (!points) {
            scriptError("TileMap: polygon %d of feature template %d is not an INT32 array\n", n, int32_t(m_template));
            continue;
        }
        FeaturePolygon& polygon = m_polygons[size_t(n - 1)];
        const int64_t count = (int64_t(points->hi()) - points->lo() + 1) / 2;
        polygon.points.resize(size_t(std::max<int64_t>(count, 0) * 2));
        if (!polygon.points.empty())
            std::memcpy(polygon.points.data(), points->elements(), polygon.points.size() * sizeof(int32_t));
        polygon.box = PolygonBox { 16777215, 16777215, -1000, -1000 };
        for (size_t i = 0; i < polygon.points.size(); i += 2) {
            uint32_t px = uint32_t(polygon.points[i]);
            if (flip)
                px = 0u - px;
            const int32_t vx = int32_t(px + uint32_t(m_x));
            const int32_t vy = int32_t(uint32_t(polygon.points[i + 1]) + uint32_t(m_y));
            polygon.points[i] = vx;
            polygon.points[i + 1] = vy;
            polygon.box.minX = std::min(polygon.box.minX, vx);
            polygon.box.minY = std::min(polygon.box.minY, vy);
            polygon.box.maxX = std::max(polygon.box.maxX, vx);
            polygon.box.maxY = std::max(polygon.box.maxY, vy);
        }
    }
}
