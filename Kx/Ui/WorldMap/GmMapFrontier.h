// The faction frontiers of the faction world: a control point at the icon of every map a
// faction holds, each faction's influence spread around its points with a distance falloff,
// the line where the two factions' saturated influences are equal found on a raster and traced
// into chains, and for each faction a textured strip 32 pixels wide along that line on its own
// side, faded out where the other faction's influence is weak.
//
// Positions are in the map view's model space (world-map x, negated world-map y). Faction
// models are rebuilt lazily, on the next GetModel after any change. Event thread only.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"

constexpr u32 GM_FRONTIER_TEXTURES[2] = {265588, 265590};  // factions 0 and 1
constexpr f32 GM_FRONTIER_WIDTH = 32;

// A node of a traced chain: where the field crosses zero, its gradient and the other
// faction's sum there.
struct GmMapFrontierIntercept {
    GmMapFrontierIntercept* next = nullptr;
    GmMapFrontierIntercept* prev = nullptr;
    f32 x = 0, y = 0, gx = 0, gy = 0, other = 0;
    u32 id = 0;  // creation order: a closed chain is named by its node of the lowest id
    GmMapFrontierIntercept* rep = nullptr;
};

// A vertex of a faction strip: {x, y, z, ARGB, u, v}.
struct GmMapFrontierVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// A faction's record: its strip's material and model, rebuilt while dirty.
struct GmMapFrontierFaction {
    HGrMaterial material = nullptr;
    f32 textureScale = 1;
    HGrModel model = nullptr;
    bool dirty = true;
};

// A map's control point: its faction and place.
struct GmMapFrontierControlPoint {
    u32 faction;
    f32 x, y;
};

class GmMapFrontier {
public:
    struct Sample {
        f32 value, gx, gy, other;
    };

    GmMapFrontier();
    ~GmMapFrontier();
    GmMapFrontier(const GmMapFrontier&) = delete;
    GmMapFrontier& operator=(const GmMapFrontier&) = delete;

    // A position that is not finite is refused (logged) and leaves the map's point as it was.
    void SetControlPoint(u32 map, u32 faction, f32 x, f32 y);
    void RemoveControlPoint(u32 map);
    void SetFalloff(f32 scale, f32 start, f32 end, f32 bias);
    // The raster's cell and the alpha thresholds; each change marks every faction dirty.
    void SetRaster(f32 cell, f32 low, f32 high);
    // The faction's record, made when missing; it takes a new reference to the material.
    GmMapFrontierFaction* GetFaction(u32 faction);
    void SetFactionMaterial(u32 faction, HGrMaterial material, f32 textureScale);
    // A new reference to the faction's model (rebuilt when dirty), or null.
    HGrModel GetModel(u32 faction);

    Sample EvaluateField(u32 faction, f32 x, f32 y) const;
    // The points' bounds widened by the end distance and the raster's sides; false (logged)
    // when there are no points or the bounds are not finite.
    bool CalculateRasterBounds(f32 rect[4], u32 dims[2]) const;
    // The zero crossings of the faction's field sampled on the raster from origin, linked into
    // chains; each chain named once in hooks (an open chain by its last node). The nodes live
    // until FreeChains.
    void TraceChains(u32 faction, const f32 origin[2], const u32 dims[2], std::vector<GmMapFrontierIntercept*>* hooks);
    void FreeChains() { m_nodes.clear(); }
    // The strip of the chains: walked from each name along the previous links (a closed chain
    // back to its start).
    void BuildGeometry(const GmMapFrontierFaction& record, const std::vector<GmMapFrontierIntercept*>& hooks,
                       std::vector<GmMapFrontierVertex>* vertices, std::vector<u16>* indices) const;

    size_t ControlPointCount() const { return m_points.size(); }
    f32 Cell() const { return m_cell; }

private:
    GmMapFrontierIntercept* NewNode(f32 x, f32 y, const Sample& a, const Sample& b, f32 t);
    void LinkIntercepts(GmMapFrontierIntercept* b, GmMapFrontierIntercept* l, GmMapFrontierIntercept* r,
                        GmMapFrontierIntercept* t);
    void NormalizeChainHooks(std::vector<GmMapFrontierIntercept*>* hooks);
    void MarkDirty();
    void Flatten();

    std::map<u32, GmMapFrontierControlPoint> m_points;
    std::vector<GmMapFrontierControlPoint> m_flat;  // m_points in map order, which the field sums walk
    std::map<u32, GmMapFrontierFaction> m_factions;
    f32 m_k = 0, m_start = 0, m_end = 0, m_bias = 0;
    f32 m_endSq = 0, m_c1 = 0, m_c0 = 0, m_w0 = 0;
    f32 m_cell = 100, m_low = 0, m_high = 0;
    std::deque<GmMapFrontierIntercept> m_nodes;
};

// The frontier of one view: the frontier of the world and its world. Worlds past 5 (they have
// no map list) and worlds other than the faction world get no models.
class GmMapFrontierState {
public:
    ~GmMapFrontierState() { Destroy(); }
    void Init(u32 world);
    // Appends the models of faction 0 and 1 on the faction world.
    void BuildModels(TArray<HGrModel>* models);
    void Update();
    void Destroy();
    GmMapFrontier* Frontier() { return m_frontier; }

private:
    void UpdateControlPoints();
    GmMapFrontier* m_frontier = nullptr;
    u32 m_world = 0;
};
