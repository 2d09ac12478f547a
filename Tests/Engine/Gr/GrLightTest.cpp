// Lights through the device's draw batches on the recording back end: slots taken least
// recently assigned first, command 29 only for a light without a slot, the used mask of a
// batch, slots forgotten at flushes, target changes and frame ends; zones, their partition and
// their clones.
#include "Engine/Gr/GrLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrRender.h"
#include "Tests/Support/GrFake.h"

namespace GrLightTests {

namespace {

std::map<u32, u32> s_slots;

class GrLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContext();
        TimeSetReal(TimeSecondsToFile(600), 100000);
        GrFake::SetModuleProc(&GrModuleProcs::lightSelect, GrLightSelect);
        GrFake::SetModuleProc(&GrModuleProcs::lightResetSlots, GrLightResetSlots);
        GrFake::SetModuleProc(&GrModuleProcs::lightEndFrame, GrLightEndFrame);
        s_slots.clear();
        m_device = new GrFake::ScopedDevice;
        GrDeviceClear(Dev(), 0, nullptr);
        GrLightResetSlots();
    }
    void TearDown() override {
        delete m_device;
        for (HGrLight l : m_lights)
            HandleClose(l);
        for (HGrLightZone z : m_zones)
            HandleClose(z);
        GrSetModuleProcs(nullptr);
        TimeUseSystem();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    HGrDevice Dev() const { return m_device->Get(); }

    // A light whose colour names it: blue byte = id, green = id >> 8.
    HGrLight Light(HGrLightZone zone, u32 type, u32 id) {
        const u8 color[3] = {(u8)id, (u8)(id >> 8), 7};
        HGrLight l = zone ? GrLightCreate(zone, type, color, 255.0f) : GrLightCreateGlobal(type, color, 255.0f);
        m_lights.push_back(l);
        return l;
    }
    HGrLight Omni(HGrLightZone zone, u32 id, float x, float y, float range) {
        HGrLight l = Light(zone, GR_LIGHT_OMNI, id);
        GrLightSetPosition(l, {x, y, 0}, false);
        GrLightSetRange(l, range * 0.5f, range);
        return l;
    }
    HGrLightZone Zone(u32 flags = 0) {
        m_zones.push_back(GrLightZoneCreate(flags));
        return m_zones.back();
    }
    void Close(HGrLight l) {
        HandleClose(l);
        m_lights.erase(std::find(m_lights.begin(), m_lights.end(), l));
    }

    GrFake::ScopedDevice* m_device = nullptr;
    PropContext* m_context = nullptr;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

const void* ZoneObject(HGrLightZone zone) {
    return zone ? HandleLookup(zone, GR_LIGHT_ZONE_KEY) : nullptr;
}

CGrBound Bound(float x, float y, float half) {
    CGrBound b;
    b.FromBox({x - half, y - half, -half}, {x + half, y + half, half});
    return b;
}

GrSubmodelRecord Lit(u32 model, HGrLightZone zone, const CGrBound& bound) {
    GrSubmodelRecord r{};
    r.modelId = model;
    r.dynasetId = 0xFFFFFFFF;
    r.geosetId = 7;
    r.sortOrder = 2;
    r.shaderFlags = GR_SHADER_LIT;
    r.color = 0xFFFFFFFF;
    r.lightZone = ZoneObject(zone);
    r.bound = bound;
    return r;
}

struct Sent {
    u32 slot, type;
    float color[3], second[3], vector[3], nearDist, farDist;
    u32 Id() const { return (u32)color[0] | (u32)color[1] << 8; }
};

// What queue 2 holds: the light commands, and per batch the lights each model sees (by id,
// through the slots as the commands before the batch left them).
struct Stream {
    std::vector<Sent> sent;
    std::vector<std::map<u32, std::set<u32>>> batches;  // model id -> light ids
};

// Which light each slot holds comes from the commands seen so far in the test (s_slots).
Stream Read(HGrDevice dev) {
    Stream s;
    const std::vector<u32> w = GrFake::DeviceQueueWords(dev, 2);
    std::map<u32, u32>& slots = s_slots;
    for (size_t i = 0; i < w.size();) {
        if (w[i + 1] == DDI_CMD_LIGHT) {
            EXPECT_EQ(w[i], 60u);
            Sent c;
            std::memcpy(&c, &w[i + 2], sizeof c);
            s.sent.push_back(c);
            slots[c.slot] = c.Id();
            i += 15;
        } else if (w[i + 1] == DDI_CMD_DRAW_BATCH) {
            auto& b = s.batches.emplace_back();
            for (size_t k = i + 4; k < i + w[i + 3] / 4; k += w[k] / 4) {
                if (w[k + 1] != DDI_CMD_DRAW_GEOSET)
                    continue;
                std::set<u32>& lights = b[w[k + 2]];
                for (u32 bit = 0; bit < 32; ++bit)
                    if (w[k + 9] & (1u << bit))
                        lights.insert(slots.count(bit) ? slots[bit] : 0xFFFFFFFF);
            }
            i += w[i + 3] / 4;
        } else {
            i += w[i] / 4;
        }
    }
    GrDeviceFlushQueues(dev);
    return s;
}

void Draw(HGrDevice dev, std::vector<GrSubmodelRecord>& records) {
    GrSortLists& lists = GrRenderGetLists();
    for (auto& l : lists)
        l.Truncate(0);
    for (GrSubmodelRecord& r : records)
        lists[r.sortOrder].Add(&r);
    GrDeviceRenderLists(dev, lists, 0);
}

TEST_F(GrLightTest, SlotsAreSentOnceAndAgainAfterAChange) {
    HGrLightZone zone = Zone();
    HGrLight a = Light(zone, GR_LIGHT_DIRECTIONAL, 1);
    std::vector<GrSubmodelRecord> one = {Lit(10, zone, Bound(0, 0, 1))};
    Draw(Dev(), one);
    Stream s = Read(Dev());
    ASSERT_EQ(s.sent.size(), 1u);
    // Colour bytes in memory order times intensity / 255; the rest as created.
    const Sent& c = s.sent[0];
    EXPECT_EQ(c.slot, 0u);
    EXPECT_EQ(c.type, (u32)GR_LIGHT_DIRECTIONAL);
    EXPECT_EQ(c.color[0], 1.0f);
    EXPECT_EQ(c.color[1], 0.0f);
    EXPECT_EQ(c.color[2], 7.0f);
    EXPECT_EQ(c.second[0], 0.0f);
    EXPECT_EQ(c.vector[2], 0.0f);
    EXPECT_TRUE(std::isinf(c.nearDist) && std::isinf(c.farDist));
    EXPECT_EQ(s.batches[0][10], std::set<u32>{1});
    // Kept slot: nothing sent.
    Draw(Dev(), one);
    EXPECT_TRUE(Read(Dev()).sent.empty());
    // A colour change re-sends it, on slot 0 again; the same colour again too.
    const u8 green[3] = {0, 255, 0};
    for (int i = 0; i < 2; ++i) {
        GrLightSetColor(a, green, 0.5f);
        Draw(Dev(), one);
        s = Read(Dev());
        ASSERT_EQ(s.sent.size(), 1u) << i;
        EXPECT_EQ(s.sent[0].slot, 0u);
        EXPECT_EQ(s.sent[0].color[1], 0.5f);
    }
    // Direction: normalised (fast reciprocal root), re-sent.
    GrLightSetDirection(a, {0, 3, 4}, false);
    Draw(Dev(), one);
    s = Read(Dev());
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_NEAR(s.sent[0].vector[1], 0.6f, 0.004f);
    EXPECT_NEAR(s.sent[0].vector[2], 0.8f, 0.004f);
    // An omni light: the same position twice sends nothing the second time.
    HGrLight o = Light(zone, GR_LIGHT_OMNI, 2);
    GrLightSetPosition(o, {1, 2, 3}, false);
    Draw(Dev(), one);
    s = Read(Dev());
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].Id(), 2u);
    EXPECT_EQ(s.sent[0].slot, 1u);
    GrLightSetPosition(o, {1, 2, 3}, false);
    GrLightSetRange(o, INFINITY, INFINITY);
    Draw(Dev(), one);
    EXPECT_TRUE(Read(Dev()).sent.empty());
    EXPECT_EQ(s.batches[0][10], (std::set<u32>{0, 2}));  // the green light reads as light 0 now
}

TEST_F(GrLightTest, SlotsAreForgottenAtFlushesTargetChangesAndFrameEnds) {
    HGrLightZone zone = Zone();
    Light(zone, GR_LIGHT_DIRECTIONAL, 1);
    Light(zone, GR_LIGHT_DIRECTIONAL, 2);
    std::vector<GrSubmodelRecord> one = {Lit(10, zone, Bound(0, 0, 1))};
    auto resent = [&](const char* after) {
        Draw(Dev(), one);
        EXPECT_EQ(Read(Dev()).sent.size(), 2u) << after;
        Draw(Dev(), one);
        EXPECT_EQ(Read(Dev()).sent.size(), 0u) << after;
    };
    resent("the first draw");
    GrDeviceFlush(Dev());
    resent("a flush");
    GrDeviceSetRenderTarget(Dev(), nullptr, true);
    resent("a target change");
    GrDeviceEndFrame(Dev());
    GrDeviceClear(Dev(), 0, nullptr);
    resent("the frame end");
}

// Thirty-three lights reaching one model: the 33rd finds no slot. The batch then ends before
// the model, unless it is the batch's first, which draws with the 32 it got.
TEST_F(GrLightTest, TheThirtyThirdLightFails) {
    HGrLightZone zone = Zone();
    for (u32 i = 1; i <= 33; ++i)
        Light(zone, GR_LIGHT_DIRECTIONAL, i);
    u32 mask = 0, used = 0;
    EXPECT_FALSE(GrLightSelect(GrFake::DeviceId(Dev()), ZoneObject(zone), nullptr, Bound(0, 0, 1), true, &mask, &used));
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    Read(Dev());
    GrLightResetSlots();
    HGrLightZone small = Zone();
    Light(small, GR_LIGHT_DIRECTIONAL, 100);
    std::vector<GrSubmodelRecord> records = {Lit(10, small, Bound(0, 0, 1)), Lit(11, zone, Bound(0, 0, 1))};
    records[1].shaderId = 1;
    Draw(Dev(), records);
    const Stream s = Read(Dev());
    ASSERT_EQ(s.batches.size(), 2u);
    std::map<u32, std::set<u32>> seen;
    for (const auto& b : s.batches) {
        EXPECT_EQ(b.size(), 1u);
        seen.insert(b.begin(), b.end());
    }
    EXPECT_EQ(seen.at(10), std::set<u32>{100});
    EXPECT_EQ(seen.at(11).size(), 32u);
}

// Models of one batch never share a slot for different lights: each sees exactly its lights.
TEST_F(GrLightTest, UsedMasksKeepEachModelsLights) {
    std::vector<HGrLightZone> zones;
    std::vector<GrSubmodelRecord> records;
    std::map<u32, std::set<u32>> expect;
    HGrLight global = Light(nullptr, GR_LIGHT_DIRECTIONAL, 999);
    (void)global;
    for (u32 m = 0; m < 6; ++m) {
        const u32 flags = m == 5 ? GR_LIGHT_ZONE_NO_GLOBAL : 0;
        zones.push_back(Zone(flags));
        for (u32 i = 0; i < 8; ++i)
            Light(zones.back(), i & 1 ? GR_LIGHT_OMNI : GR_LIGHT_DIRECTIONAL, m * 10 + i);
        records.push_back(Lit(m, zones.back(), Bound(0, 0, 1)));
        records.back().shaderId = m;
        std::set<u32>& e = expect[m];
        for (u32 i = 0; i < 8; ++i)
            e.insert(m * 10 + i);
        if (m != 5)
            e.insert(999);  // the global zone, except for the zone that asks for none
    }
    for (int round = 0; round < 3; ++round) {
        Draw(Dev(), records);
        const Stream s = Read(Dev());
        std::map<u32, std::set<u32>> seen;
        for (const auto& b : s.batches)
            for (const auto& [model, lights] : b)
                seen[model] = lights;
        EXPECT_EQ(seen, expect) << round;
        EXPECT_GT(s.batches.size(), 1u) << "54 lights need more than one batch";
        GrDeviceEndFrame(Dev());
        GrDeviceClear(Dev(), 0, nullptr);
    }
}

// Light lists keep directional lights at the head and omni lights at the tail, which is the order
// in which a selection gives slots.
TEST_F(GrLightTest, ReactivatedLightsKeepTheirEndOfTheList) {
    HGrLightZone zone = Zone();
    HGrLight o1 = Light(zone, GR_LIGHT_OMNI, 1);
    Light(zone, GR_LIGHT_OMNI, 2);
    HGrLight d = Light(zone, GR_LIGHT_DIRECTIONAL, 3);
    GrLightDeactivate(o1);
    GrLightDeactivate(o1);
    GrLightActivate(o1);
    GrLightActivate(o1);
    GrLightDeactivate(d);
    GrLightActivate(d);
    std::vector<GrSubmodelRecord> one = {Lit(10, zone, Bound(0, 0, 1))};
    Draw(Dev(), one);
    std::vector<u32> order;
    for (const Sent& c : Read(Dev()).sent)
        order.push_back(c.Id());
    EXPECT_EQ(order, (std::vector<u32>{3, 2, 1}));
    // Omni lights are left out when the caller wants none.
    u32 mask = 0, used = 0;
    EXPECT_TRUE(GrLightSelect(GrFake::DeviceId(Dev()), ZoneObject(zone), nullptr, Bound(0, 0, 1), false, &mask, &used));
    EXPECT_EQ(mask, 1u);
}

// A light closed and another made (at the same address, when the allocator gives it back) is
// sent: the closed one gave its slot back.
TEST_F(GrLightTest, AReplacedLightIsSent) {
    HGrLightZone zone = Zone();
    std::vector<GrSubmodelRecord> one = {Lit(10, zone, Bound(0, 0, 1))};
    for (u32 i = 0; i < 20; ++i) {
        HGrLight l = Light(zone, GR_LIGHT_DIRECTIONAL, 1 + i);
        Draw(Dev(), one);
        const Stream s = Read(Dev());
        ASSERT_EQ(s.sent.size(), 1u) << i;
        EXPECT_EQ(s.batches[0].at(10), std::set<u32>{1 + i});
        Close(l);
    }
}

// Ranged omni lights live in the zone's partition; those that reach a model are exactly those
// a test of every light against the model's box finds.
TEST_F(GrLightTest, PartitionGathersWhatABruteForceTestFinds) {
    HGrLightZone zone = Zone(GR_LIGHT_ZONE_NO_GLOBAL);
    const float cell = 32 * 96;
    GrLightZoneSetArea(zone, {0, 0, 8 * cell, 8 * cell}, 32);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.1f * cell, 7.9f * cell), range(50, 0.1f * cell);
    struct L {
        HGrLight h;
        float x, y, r;
    };
    std::vector<L> lights;
    for (u32 i = 0; i < 300; ++i) {
        const float x = pos(rng), y = pos(rng), r = range(rng);
        lights.push_back({Omni(zone, 1 + i, x, y, r), x, y, r});
    }
    HGrLight far = Light(zone, GR_LIGHT_OMNI, 5000);  // unranged: in the list, reaches everything
    (void)far;
    auto reaching = [&](const CGrBound& b) {
        std::set<u32> ids = {5000};
        for (u32 i = 0; i < lights.size(); ++i) {
            const L& l = lights[i];
            if (b.OverlapsBox({l.x - l.r, l.y - l.r, -l.r}, {l.x + l.r, l.y + l.r, l.r}))
                ids.insert(1 + i);
        }
        return ids;
    };
    for (int trial = 0; trial < 300; ++trial) {
        const float x = pos(rng), y = pos(rng), half = std::uniform_real_distribution<float>(5, 400)(rng);
        const CGrBound b = Bound(x, y, half);
        const std::set<u32> expect = reaching(b);
        if (expect.size() > 32)
            continue;
        std::vector<GrSubmodelRecord> one = {Lit(10, zone, b)};
        Draw(Dev(), one);
        const Stream s = Read(Dev());
        ASSERT_EQ(s.batches.size(), 1u);
        EXPECT_EQ(s.batches[0].at(10), expect) << trial;
        if (trial % 50 == 0)  // moving lights keeps them findable
            for (L& l : lights) {
                l.x = pos(rng);
                GrLightSetPosition(l.h, {l.x, l.y, 0}, false);
            }
    }
    // A clone copies the listed and the partitioned lights, once each.
    CHandleObject* clone = GrLightZoneClone(HandleLookup(zone, GR_LIGHT_ZONE_KEY));
    for (int trial = 0; trial < 50; ++trial) {
        const CGrBound b = Bound(pos(rng), pos(rng), 200);
        const std::set<u32> expect = reaching(b);
        if (expect.size() > 16)
            continue;
        std::vector<GrSubmodelRecord> both = {Lit(10, zone, b), Lit(11, nullptr, b)};
        both[1].lightZone = clone;
        both[1].shaderId = 1;
        Draw(Dev(), both);
        const Stream s = Read(Dev());
        std::map<u32, std::set<u32>> seen;
        for (const auto& batch : s.batches)
            for (const auto& [model, ids] : batch)
                seen[model] = ids;
        EXPECT_EQ(seen[10], expect) << trial;
        EXPECT_EQ(seen[11], expect) << trial;
    }
    clone->DecRef();
}

// Areas the partition cannot hold are refused, and the zone keeps its lights in its list.
TEST_F(GrLightTest, UnfitAreasAreRefused) {
    HGrLightZone zone = Zone(GR_LIGHT_ZONE_NO_GLOBAL);
    Omni(zone, 1, 100, 100, 50);
    const float cell = 32 * 96;
    const struct {
        PartitionRect rect;
        u32 cells;
    } cases[] = {
        {{0, 0, 300 * cell, cell}, 32},  // 300 cells wide
        {{0, 0, cell, cell}, 3},         // not a power of two
        {{0, 0, cell, cell}, 64},
        {{cell, 0, 0, cell}, 32},  // inverted
        {{0, 0, NAN, cell}, 32},
    };
    for (const auto& c : cases) {
        GrLightZoneSetArea(zone, c.rect, c.cells);
        u32 mask = 0, used = 0;
        EXPECT_TRUE(GrLightSelect(GrFake::DeviceId(Dev()), ZoneObject(zone), nullptr, Bound(100, 100, 1), true, &mask,
                                  &used));
        EXPECT_EQ(mask, 1u);
        Read(Dev());
    }
}

TEST_F(GrLightTest, ZonesCurrentAndGlobal) {
    EXPECT_EQ(GrLightZoneGetCurrent(), nullptr);
    HGrLight g = Light(nullptr, GR_LIGHT_DIRECTIONAL, 1);
    CHandleObject* global = GrLightZoneGetCurrent();
    ASSERT_TRUE(global);
    HGrLightZone zone = Zone();
    Light(zone, GR_LIGHT_DIRECTIONAL, 2);
    GrLightZoneSetCurrent(zone);
    EXPECT_EQ(GrLightZoneGetCurrent(), ZoneObject(zone));
    // A model without a zone takes the current one, and the global lights.
    std::vector<GrSubmodelRecord> one = {Lit(10, nullptr, Bound(0, 0, 1))};
    Draw(Dev(), one);
    EXPECT_EQ(Read(Dev()).batches[0].at(10), (std::set<u32>{1, 2}));
    GrLightZoneResetCurrent();
    EXPECT_EQ(GrLightZoneGetCurrent(), global);
    // Bad light types are refused.
    const u8 c[3] = {};
    EXPECT_EQ(GrLightCreateGlobal(2, c, 1), nullptr);
    // The global zone goes with its last light; current falls back to none.
    Close(g);
    EXPECT_EQ(GrLightZoneGetCurrent(), nullptr);
}

}  // namespace

}  // namespace GrLightTests
