// The props' pathing outlines, built once while a map is bloated: each prop's own outline and
// the outlines of its model's collision file placed where the prop stands, the walkable layers
// and portals of all props numbered one after another, and each record's radius.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/MdlCollision.h"

namespace {

constexpr u32 VERTEX_BYTES = 16;    // {layer, flags, portal, portal target, f32 x, y, z}
constexpr u32 CYLINDER_BYTES = 16;  // {u32 kind, f32 radius, ...}
constexpr u32 VERTEX_KEEP = 0x1;    // never merged away
constexpr u32 VERTEX_END = 0x2;     // the last vertex of an outline
constexpr u32 RECORD_PORTAL = 0x4;  // the record starts a portal edge
constexpr f32 MERGE_DISTANCE = 2.0f;
constexpr f32 ROUND_LIMIT = 0x001FFFFF;

bool ReadModelShape(const char16_t* model, TArray<u8>* vertices, TArray<u8>* cylinders) {
    HFile file = ModelOpenCollisionFile(model, nullptr);
    if (!file)
        return false;
    ModelReadCollisionInfo(file, nullptr, nullptr, vertices, cylinders);
    HandleClose(file);
    return true;
}

PropsReadShapeProc s_readShape = nullptr;

using Vertex = PropsShapeVertex;

Vertex VertexAt(const u8* p) {
    Vertex v{p[0], p[1], p[2], p[3], 0, 0, 0};
    std::memcpy(&v.x, p + 4, 4);
    std::memcpy(&v.y, p + 8, 4);
    std::memcpy(&v.z, p + 12, 4);
    return v;
}

// A model file's outline vertices and shape radius, read once a build.
struct Shape {
    std::vector<Vertex> vertices;
    f32 radius = 0;
};

// The distance of q from the line through p and r (from p when they coincide), in x and y.
f32 LineDistance(const Vertex& q, const Vertex& p, const Vertex& r) {
    const f64 dx = (f64)r.x - p.x, dy = (f64)r.y - p.y, qx = (f64)q.x - p.x, qy = (f64)q.y - p.y;
    const f64 length = std::sqrt(dx * dx + dy * dy);
    if (length == 0)
        return (f32)std::sqrt(qx * qx + qy * qy);
    return (f32)(std::fabs(dx * qy - dy * qx) / length);
}

void PutRecord(std::vector<u8>* out, f32 x, f32 y, f32 z, u32 layer, u32 flags, u32 portal, u32 target) {
    u8 r[PROPS_OUTLINE_BYTES];
    std::memcpy(r, &x, 4);
    std::memcpy(r + 4, &y, 4);
    std::memcpy(r + 8, &z, 4);
    StoreLe32(r + 12, layer);
    StoreLe32(r + 16, flags);
    StoreLe16(r + 20, (u16)portal);
    StoreLe16(r + 22, (u16)target);
    out->insert(out->end(), r, r + PROPS_OUTLINE_BYTES);
}

}  // namespace

void PropsSetReadShapeProc(PropsReadShapeProc proc) {
    s_readShape = proc;
}

struct PropsOutlineBuild::Cache {
    std::unordered_map<std::u16string, Shape> shapes;
};

PropsOutlineBuild::PropsOutlineBuild() : m_cache(std::make_unique<Cache>()) {}

PropsOutlineBuild::~PropsOutlineBuild() = default;

bool PropsOutlineBuild::Add(u32 index, const char16_t* model, const f32 position[3], const f32 forward[3], f32 scale,
                            u32 flags, const f32* points, u32 pointCount, f32* radius) {
    auto [found, fresh] = m_cache->shapes.try_emplace(PropsFoldName(model));
    Shape& shape = found->second;
    if (fresh) {
        TArray<u8> vertices, cylinders;
        const PropsReadShapeProc read = s_readShape ? s_readShape : ReadModelShape;
        if (read(model, &vertices, &cylinders)) {
            for (u32 at = 0; at + VERTEX_BYTES <= vertices.Count(); at += VERTEX_BYTES)
                shape.vertices.push_back(VertexAt(vertices.Ptr() + at));
            // The first cylinder of kind 0, else the last.
            for (u32 at = 0; at + CYLINDER_BYTES <= cylinders.Count(); at += CYLINDER_BYTES) {
                std::memcpy(&shape.radius, cylinders.Ptr() + at + 4, 4);
                if (LoadLe32(cylinders.Ptr() + at) == 0)
                    break;
            }
            if (!std::isfinite(shape.radius) || shape.radius < 0)
                shape.radius = 0;
        }
    }

    for (u32 k = 0; k < pointCount; ++k)
        PutRecord(&ground, points[2 * k], points[2 * k + 1], 0, 0, k + 1 == pointCount ? VERTEX_END : 0, 0, 0);
    *radius = scale * shape.radius;
    if (shape.vertices.empty() || (flags & PROP_FLAG_NO_OUTLINE))
        return true;
    return Place(index, shape.vertices, position, forward, scale);
}

bool PropsOutlineBuild::Place(u32 index, const std::vector<Vertex>& vertices, const f32 position[3],
                              const f32 forward[3], f32 scale) {
    // Runs of vertices within two units of the line through their neighbours go; a vertex that
    // ends an outline or is marked to stay never does.
    std::vector<Vertex> kept;
    for (size_t i = 0; i < vertices.size();) {
        const Vertex& p = vertices[i];
        kept.push_back(p);
        size_t j = i + 1;
        if (!(p.flags & (VERTEX_KEEP | VERTEX_END))) {
            while (j + 1 < vertices.size()) {
                const Vertex& q = vertices[j];
                if ((q.flags & VERTEX_END) || q.flags != p.flags || q.layer != p.layer || q.portal != p.portal ||
                    !(LineDistance(q, p, vertices[j + 1]) < MERGE_DISTANCE))
                    break;
                ++j;
            }
        }
        i = j;
    }

    u32 topLayer = 0, topTarget = 0, topPortal = 0;
    for (const Vertex& v : kept) {
        topLayer = std::max(topLayer, v.layer);
        topTarget = std::max(topTarget, v.target);
        topPortal = std::max(topPortal, v.portal);
    }
    // Layer and portal numbers are 16-bit fields of the records.
    if ((u64)m_layerBase + std::max(topLayer, topTarget) > 0xFFFF || (u64)m_portalBase + topPortal > 0xFFFF) {
        LogMsg(2, "Props: prop %u takes pathing layers or portals past 65,535", index);
        return false;
    }

    const f32 fx = forward[0], fy = forward[1], s = scale;
    bool first = true;
    f32 lastX = 0, lastY = 0, lastZ = 0;
    u32 lastLayer = 0, lastFlags = 0;
    for (const Vertex& v : kept) {
        const f32 fx0 = s * (v.x * fy + v.y * fx) + position[0], fy0 = s * (v.y * fy - v.x * fx) + position[1];
        const f32 z = position[2] + s * v.z;
        // Whole units as the rounding takes them: within 2^21 of the origin.
        if (!(std::fabs(fx0) <= ROUND_LIMIT && std::fabs(fy0) <= ROUND_LIMIT && std::isfinite(z))) {
            LogMsg(2, "Props: prop %u places its outline out of reach (%g, %g, %g)", index, fx0, fy0, z);
            return false;
        }
        const f32 x = (f32)MathRound(fx0), y = (f32)MathRound(fy0);
        if (!first && x == lastX && y == lastY && z == lastZ && v.layer == lastLayer && !(lastFlags & VERTEX_END))
            continue;
        first = false;
        lastX = x, lastY = y, lastZ = z, lastLayer = v.layer, lastFlags = v.flags;
        const u32 layer = v.layer ? m_layerBase + v.layer : 0;
        u32 flags = v.flags, portal = 0, target = 0;
        if (v.portal) {
            flags |= RECORD_PORTAL;
            portal = m_portalBase + v.portal;
            target = v.target ? m_layerBase + v.target : 0;
        }
        PutRecord(layer ? &layered : &ground, x, y, z, layer, flags, portal, target);
    }

    m_portalBase += topPortal;
    if (topLayer) {
        layers.resize((size_t)m_layerBase + topLayer + 1, 0);
        for (u32 k = 1; k <= topLayer; ++k)
            layers[m_layerBase + k] = (u16)index;
        m_layerBase += topLayer;
    }
    return true;
}

void PropsOutlineBuild::Finish(std::vector<u8>* outlines, std::vector<f32>* portalPoints) const {
    // A ground record that starts a portal edge pairs with the next ground record.
    const size_t count = ground.size() / PROPS_OUTLINE_BYTES;
    for (size_t i = 0; i + 1 < count; ++i) {
        const u8* r = ground.data() + i * PROPS_OUTLINE_BYTES;
        if (!(LoadLe32(r + 16) & RECORD_PORTAL))
            continue;
        for (const u8* p : {r, r + PROPS_OUTLINE_BYTES}) {
            f32 x, y;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + 4, 4);
            portalPoints->push_back(x);
            portalPoints->push_back(y);
        }
    }
    outlines->insert(outlines->end(), ground.begin(), ground.end());
    outlines->insert(outlines->end(), layered.begin(), layered.end());
}
