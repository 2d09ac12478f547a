// Zone element data written by hand for the zones' tests: definitions, zone polygons and the
// cluster-model section in the Stripped form the map files carry, with their dependency names;
// the helpers bloat and load them as the map loader does.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tests/Support/ByteWriter.h"

namespace ZnTests {

struct LayerSpec {
    f32 radius = 10;
    f32 exclusion = 0;
    f32 density = 1;
    f32 scale = 0;
    u32 pattern = 0;
    u32 fadeClass = 1;
    std::vector<std::u16string> models = {u"Models\\tree.mdl"};
    std::vector<f32> cumulative = {1.0f};
    std::vector<u32> flags = {0};
};

struct DefSpec {
    u32 id = 0;
    std::vector<LayerSpec> layers;
};

struct ZoneSpec {
    u32 def = 1;
    u32 seed = 0;
    u32 waterCode = 65535;  // the highest level: ground at z 0 lies above it
    std::vector<MathVec2> polygon;
};

struct DataSpec {
    std::vector<DefSpec> defs;
    std::vector<ZoneSpec> zones;
    // The cluster-model section: name indices (over every model name taken) and size codes;
    // when not given, the distinct level-0 names in the order the cluster table is built.
    bool explicitClusters = false;
    std::vector<u32> clusterIndices;
    std::vector<u32> clusterCodes;
};

// The dependency list: every model name of the definitions in order, then an empty name.
inline std::u16string Names(const DataSpec& spec) {
    std::u16string names;
    for (const DefSpec& def : spec.defs)
        for (const LayerSpec& layer : def.layers)
            for (const std::u16string& model : layer.models)
                names += model + u'\0';
    names += u'\0';
    return names;
}

inline bool IsGroundCover(const LayerSpec& layer) {
    return layer.radius < 9.6f;
}

inline void ClusterSection(const DataSpec& spec, ByteWriter* w) {
    std::vector<u32> indices = spec.clusterIndices, codes = spec.clusterCodes;
    if (!spec.explicitClusters) {
        std::vector<std::u16string> seen;
        u32 at = 0;
        for (const DefSpec& def : spec.defs) {
            for (const LayerSpec& layer : def.layers) {
                for (const std::u16string& model : layer.models) {
                    if (IsGroundCover(layer) && std::find(seen.begin(), seen.end(), model) == seen.end()) {
                        seen.push_back(model);
                        indices.push_back(at);
                        codes.push_back(2);
                    }
                    ++at;
                }
            }
        }
    }
    ByteWriter body;
    body.U8((u32)indices.size());
    for (u32 index : indices)
        body.U32(index);
    for (size_t i = 0; i < codes.size(); i += 2)
        body.U8(codes[i] | (i + 1 < codes.size() ? codes[i + 1] << 4 : 0));
    w->U8(2).U32((u32)body.bytes.size()).Raw(body.bytes);
}

inline void DefColumns(const DefSpec& def, ByteWriter* w) {
    for (const LayerSpec& l : def.layers)
        w->U32(l.fadeClass);
    for (const LayerSpec& l : def.layers)
        w->F32(l.radius);
    for (const LayerSpec& l : def.layers)
        w->F32(l.exclusion);
    for (const LayerSpec& l : def.layers)
        w->F32(l.density);
    for (const LayerSpec& l : def.layers)
        w->F32(l.scale);
    for (const LayerSpec& l : def.layers)
        w->U8(l.pattern);
    for (const LayerSpec& l : def.layers)
        w->U32((u32)l.models.size());
    for (const LayerSpec& l : def.layers)
        for (f32 c : l.cumulative)
            w->F32(c);
    for (const LayerSpec& l : def.layers)
        for (u32 f : l.flags)
            w->U32(f);
}

inline u32 ModelCount(const DefSpec& def) {
    u32 n = 0;
    for (const LayerSpec& l : def.layers)
        n += (u32)l.models.size();
    return n;
}

// The Stripped form.
inline std::string Stripped(const DataSpec& spec) {
    ByteWriter w;
    w.U32(0x59220320).U8(10);
    w.U8(1).U32((u32)spec.defs.size());
    for (const DefSpec& def : spec.defs) {
        w.U32(def.id).U16('d').U16(0).U32((u32)def.layers.size()).U32(ModelCount(def));
        DefColumns(def, &w);
    }
    ClusterSection(spec, &w);
    w.U8(3).U32((u32)spec.zones.size());
    for (const ZoneSpec& zone : spec.zones) {
        w.U32(zone.def).U8(zone.seed).U16(zone.waterCode).U32((u32)zone.polygon.size());
        for (const MathVec2& p : zone.polygon)
            w.F32(p.x).F32(p.y);
    }
    w.U8(255).U32(0);
    return w.bytes;
}

inline std::string Bloat(const MapRect& rect, const DataSpec& spec) {
    const std::string stripped = Stripped(spec);
    TArray<u8> out;
    if (!ZnBloat(rect, 0, (u32)stripped.size(), stripped.data(), &out))
        return {};
    return std::string((const char*)out.Ptr(), out.Count());
}

// A clockwise rectangle (the inside lies to the right of each edge).
inline std::vector<MathVec2> Rect(f32 x0, f32 y0, f32 x1, f32 y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

}  // namespace ZnTests
