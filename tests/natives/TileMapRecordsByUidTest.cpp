// Tile-map records found by uid: random runs of adding and removing features, map polygons and
// sound triggers on two maps, with uid counters set back now and then so that a uid is given
// twice (as a counter gives it once it has gone round), templates deleted outright and maps
// destroyed and made again, checked after every step against a plain model: vectors changed by
// the Parts' rules (appended to; a removal moves the last entry into the freed place; every
// section holding a polygon loses it) and a uid or template looked up by walking them in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "natives/tilemap/TileMap.h"
#include "natives/tilemap/TileMapFeature.h"
#include "support/NativeCalls.h"
#include "support/TileMapTitle.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using TileMapRecordsByUid = TileMapTitle;

constexpr int32_t Across = 5, Down = 5; // smallTileMap: 100 × 100 pixels in sections of 20

// What one map should hold.
struct Model {
    int32_t handle = 0;
    std::vector<std::vector<const CTileMapFeature*>> features; // by section index
    std::vector<std::vector<const CTileMapPolygon*>> polygons;
    std::vector<std::pair<uint32_t, int32_t>> livePolygons; // uid and value of each, binned or not
    std::vector<uint32_t> triggers;                         // in vector order

    CTileMap* map() const { return findMap(handle); }

    // The first feature with the uid, sections in index order, each vector in order.
    const CTileMapFeature* firstFeature(uint32_t uid) const
    {
        for (const auto& held : features)
            for (const CTileMapFeature* feature : held)
                if (feature->uid() == uid)
                    return feature;
        return nullptr;
    }
    std::vector<uint32_t> featuresOfTemplate(uint32_t templateObject) const
    {
        std::vector<uint32_t> uids;
        for (const auto& held : features)
            for (const CTileMapFeature* feature : held)
                if (feature->templateObject() == templateObject && uids.size() < CTileMap::MAX_FEATURE_LIST)
                    uids.push_back(feature->uid());
        return uids;
    }
    void removeFeature(uint32_t uid)
    {
        for (auto& held : features)
            for (size_t i = 0; i < held.size(); ++i)
                if (held[i]->uid() == uid) {
                    held[i] = held.back();
                    held.pop_back();
                    return;
                }
    }
    // Every polygon for which take(uid, value) holds leaves every section, each walked from its
    // start: an entry taken out gets the last one, which is looked at next.
    template <typename Take>
    void removePolygons(Take take)
    {
        for (auto& held : polygons)
            for (size_t i = 0; i < held.size();) {
                if (take(held[i]->uid, held[i]->value)) {
                    held[i] = held.back();
                    held.pop_back();
                } else {
                    ++i;
                }
            }
        std::erase_if(livePolygons, [&](const auto& polygon) { return take(polygon.first, polygon.second); });
    }
    void removeTrigger(uint32_t uid)
    {
        const auto at = std::find(triggers.begin(), triggers.end(), uid);
        if (at != triggers.end()) {
            *at = triggers.back();
            triggers.pop_back();
        }
    }
};

template <typename Record>
const std::vector<Record*>& recordsOf(const CTileMapSection* cell);
template <>
const std::vector<CTileMapFeature*>& recordsOf(const CTileMapSection* cell)
{
    return cell->features;
}
template <>
const std::vector<CTileMapPolygon*>& recordsOf(const CTileMapSection* cell)
{
    return cell->polygons;
}

// The records of section index i of the map, in vector order (none for a section never made).
template <typename Record>
std::vector<const Record*> heldIn(const CTileMap* map, size_t i)
{
    const CTileMapSection* cell = map->existingSection(int64_t(i) % Across, int64_t(i) / Across);
    if (!cell)
        return {};
    return std::vector<const Record*>(recordsOf<Record>(cell).begin(), recordsOf<Record>(cell).end());
}

class RandomRun {
public:
    // newMap makes a map of smallTileMap's layout and gives its handle.
    RandomRun(std::function<int32_t()> newMap, std::vector<uint32_t> templates)
        : m_newMap(std::move(newMap))
        , m_templates(std::move(templates))
    {
    }
    // The counters go on past every uid given, as if none had been set back.
    ~RandomRun()
    {
        auto past = [](const std::vector<uint32_t>& given, uint32_t start) {
            return given.empty() ? start : *std::max_element(given.begin(), given.end()) + 1;
        };
        CTileMapFeature::setNextUid(past(m_featureUids, 77000));
        CTileMap::setNextPolygonUid(past(m_polygonUids, 88000));
        CTileMap::setNextSoundTriggerUid(past(m_triggerUids, 99000));
    }
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;

    void makeMap(Model& model)
    {
        model = Model {};
        model.handle = m_newMap();
        model.features.resize(Across * Down);
        model.polygons.resize(Across * Down);
    }

    void addFeature(Model& model, uint32_t templateObject, int32_t x, int32_t y)
    {
        const uint32_t uid = model.map()->addFeature(templateObject, x, y, 0, 0);
        ASSERT_NE(uid, 0u);
        const size_t section = size_t(y / 20 * Across + x / 20);
        const std::vector<const CTileMapFeature*> held = heldIn<CTileMapFeature>(model.map(), section);
        ASSERT_EQ(held.size(), model.features[section].size() + 1);
        ASSERT_EQ(held.back()->uid(), uid) << "appended to its section";
        model.features[section] = held;
        note(m_featureUids, uid);
    }

    void addPolygon(Model& model, const std::vector<int32_t>& points, int32_t value)
    {
        VeskoArrayInfo array = vmNewArray(VESKO_INT32, 1, int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            vmArraySet(array.handle, int32_t(i) + 1, uint32_t(points[i]));
        const uint32_t uid = model.map()->addPolygon(array.handle, value);
        freeArray(array.handle);
        ASSERT_NE(uid, 0u);
        for (size_t i = 0; i < model.polygons.size(); ++i) {
            const std::vector<const CTileMapPolygon*> held = heldIn<CTileMapPolygon>(model.map(), i);
            std::vector<const CTileMapPolygon*>& expected = model.polygons[i];
            ASSERT_TRUE(
                held.size() == expected.size() || (held.size() == expected.size() + 1 && held.back()->uid == uid))
                << "section " << i << " gains the polygon at its end or nothing";
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), held.begin()));
            expected = held;
        }
        model.livePolygons.emplace_back(uid, value);
        note(m_polygonUids, uid);
    }

    void addTrigger(Model& model)
    {
        const uint32_t uid = model.map()->addSoundTrigger(10, 10, 5, 5, 0);
        model.triggers.push_back(uid);
        note(m_triggerUids, uid);
    }

    // A uid given before (most times) or one never given.
    uint32_t someUid(const std::vector<uint32_t>& given)
    {
        if (given.empty() || m_random() % 8 == 0)
            return uint32_t(m_random() % 5);
        return given[m_random() % given.size()];
    }
    uint32_t someFeatureUid() { return someUid(m_featureUids); }
    uint32_t somePolygonUid() { return someUid(m_polygonUids); }
    uint32_t someTriggerUid() { return someUid(m_triggerUids); }

    // Sets one of the counters back to a uid it gave before, when it has given one.
    void repeatUids()
    {
        switch (m_random() % 3) {
        case 0:
            if (!m_featureUids.empty())
                CTileMapFeature::setNextUid(m_featureUids[m_random() % m_featureUids.size()]);
            break;
        case 1:
            if (!m_polygonUids.empty())
                CTileMap::setNextPolygonUid(m_polygonUids[m_random() % m_polygonUids.size()]);
            break;
        default:
            if (!m_triggerUids.empty())
                CTileMap::setNextSoundTriggerUid(m_triggerUids[m_random() % m_triggerUids.size()]);
            break;
        }
    }

    // The map holds what the model says, in its order, and finds what a walk of it finds.
    void expectSame(const Model& model, const char* step)
    {
        const CTileMap* map = model.map();
        for (size_t i = 0; i < model.features.size(); ++i) {
            ASSERT_EQ(heldIn<CTileMapFeature>(map, i), model.features[i]) << step << ": features of section " << i;
            ASSERT_EQ(heldIn<CTileMapPolygon>(map, i), model.polygons[i]) << step << ": polygons of section " << i;
        }
        ASSERT_EQ(map->polygonCount(), model.livePolygons.size()) << step;
        std::vector<uint32_t> triggers;
        for (const auto& trigger : map->soundTriggers())
            triggers.push_back(trigger->uid);
        ASSERT_EQ(triggers, model.triggers) << step;
        for (const auto& polygon : model.livePolygons)
            m_twice.polygons += std::count_if(model.livePolygons.begin(), model.livePolygons.end(),
                                    [&](const auto& other) { return other.first == polygon.first; })
                > 1;
        for (const uint32_t uid : model.triggers)
            m_twice.triggers += std::count(model.triggers.begin(), model.triggers.end(), uid) > 1;
        for (const uint32_t uid : m_featureUids) {
            const CTileMapFeature* expected = model.firstFeature(uid);
            int holders = 0;
            for (const auto& held : model.features)
                holders += int(std::count_if(held.begin(), held.end(), [uid](auto* f) { return f->uid() == uid; }));
            m_twice.features += holders > 1;
            ASSERT_EQ(map->findFeature(uid), expected) << step << ": uid " << uid;
            ASSERT_EQ(callForInt(180026, intArgs({ model.handle, int32_t(uid) })),
                int32_t(expected ? expected->templateObject() : 0))
                << step << ": TileMap:featureTemplate of " << uid;
        }
        for (const uint32_t templateObject : m_templates)
            ASSERT_EQ(map->featuresOfTemplate(templateObject), model.featuresOfTemplate(templateObject))
                << step << ": template " << templateObject;
        ASSERT_EQ(map->featuresOfTemplate(0), model.featuresOfTemplate(0)) << step << ": deleted templates";
    }

    // How often a check met a uid held by two records or more, of each kind.
    struct Twice {
        int features = 0, polygons = 0, triggers = 0;
    };
    Twice twice() const { return m_twice; }

    std::vector<uint32_t>& templates() { return m_templates; }
    std::mt19937& random() { return m_random; }

private:
    static void note(std::vector<uint32_t>& given, uint32_t uid)
    {
        if (std::find(given.begin(), given.end(), uid) == given.end())
            given.push_back(uid);
    }

    std::function<int32_t()> m_newMap;
    std::vector<uint32_t> m_templates;
    std::mt19937 m_random { 5802 };
    std::vector<uint32_t> m_featureUids, m_polygonUids, m_triggerUids;
    Twice m_twice;
};

TEST_F(TileMapRecordsByUid, RandomRunsKeepTheOrdersAndFirstMatchesOfAPlainWalk)
{
    RandomRun run([this] { return createMap(newMapObject(smallTileMap())); },
        { newTemplate({}), newTemplate({}), newTemplate({}) });
    std::mt19937& random = run.random();
    Model models[2];
    for (Model& model : models)
        run.makeMap(model);
    auto coordinate = [&] { return int32_t(random() % 100); };
    for (int step = 0; step < 1000; ++step) {
        Model& model = models[random() % 2];
        const uint32_t choice = random() % 100;
        std::string what;
        if (choice < 30) {
            what = "add a feature";
            run.addFeature(model, run.templates()[random() % 3], coordinate(), coordinate());
        } else if (choice < 45) {
            const uint32_t uid = run.someFeatureUid();
            what = "remove feature " + std::to_string(uid);
            model.removeFeature(uid); // first: the model reads the records it keeps
            callNative(180005, intArgs({ model.handle, int32_t(uid) }));
        } else if (choice < 58) {
            what = "add a polygon";
            // A small one (in one section or a few), a wide one, or one partly or wholly off the grid.
            const int32_t x = coordinate() - 10, y = coordinate() - 10;
            const int32_t w = random() % 4 == 0 ? 30 + coordinate() : 1 + coordinate() / 8;
            const int32_t h = random() % 4 == 0 ? 30 + coordinate() : 1 + coordinate() / 8;
            const int32_t offset = random() % 10 == 0 ? 500 : 0;
            run.addPolygon(model, { x + offset, y, x + offset + w, y, x + offset + w, y + h, x + offset, y + h },
                int32_t(random() % 3));
        } else if (choice < 68) {
            const uint32_t uid = run.somePolygonUid();
            what = "remove polygon " + std::to_string(uid);
            model.removePolygons([uid](uint32_t held, int32_t) { return held == uid; });
            callNative(180009, intArgs({ model.handle, int32_t(uid) }));
        } else if (choice < 71) {
            const int32_t value = int32_t(random() % 3);
            what = "remove the polygons of value " + std::to_string(value);
            model.removePolygons([value](uint32_t, int32_t held) { return held == value; });
            model.map()->removePolygonsWithValue(value);
        } else if (choice < 80) {
            what = "add a trigger";
            run.addTrigger(model);
        } else if (choice < 88) {
            const uint32_t uid = run.someTriggerUid();
            what = "remove trigger " + std::to_string(uid);
            model.removeTrigger(uid);
            callNative(180015, intArgs({ model.handle, int32_t(uid) }));
        } else if (choice < 96) {
            what = "set a uid counter back";
            run.repeatUids();
        } else if (choice < 98) {
            what = "delete a template outright";
            uint32_t& doomed = run.templates()[random() % 3];
            vmDeleteObject(doomed, 1);
            doomed = newTemplate({});
        } else {
            what = "destroy the map and make it again";
            callNative(180002, intArgs({ model.handle }));
            run.makeMap(model);
        }
        ASSERT_FALSE(HasFatalFailure()) << "step " << step << ": " << what;
        ASSERT_NO_FATAL_FAILURE(run.expectSame(model, what.c_str())) << "step " << step;
    }
    EXPECT_GT(run.twice().features, 100) << "the run met features sharing a uid";
    EXPECT_GT(run.twice().polygons, 100);
    EXPECT_GT(run.twice().triggers, 100);
}

}
