// Diagnostic overlays: the kinds' parts (collision solids cut from their planes, path walls
// and flat paths, whiskers, influence colours, cylinders and boxes), made into one graphics
// model that the update places with the instance. Collision data is outside data: a path chain
// that breaks off ends there (logged), and planes without a normal are left out.
#include "Engine/Model/MdlOverlay.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlCollision.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"

// The parts kept on a geometry, made on first use.
struct ModelOverlayCache {
    // Each read flag is raised before its read is tried, so a missing file or an empty result is
    // remembered and not tried again for every overlay.
    bool solidsRead = false;
    std::vector<HGrGeoset> solids;
    std::vector<u32> solidColors;
    bool pathsRead = false;
    HGrGeoset walls[2] = {};  // regular, low
    bool flatRead = false;
    HGrGeoset flat[3] = {};  // wide, narrow, squares
    bool whiskersRead = false;
    std::vector<HGrGeoset> whiskers;  // one a geo; null where the geo gives none
    bool influencesRead = false;
    std::vector<HGrGeoset> influences;
};

namespace {

// Raised for the normals and influences overlays, whose geosets carry the transform groups of the
// geos they came from.
constexpr u32 MODEL_INST_POSE_EFFECT_MODEL = 0x400;
constexpr u32 OVERLAY_TAG = 0xD0000000;
constexpr u32 OVERLAY_RINGS = 30;
// Each face starts as a square of twice this size before it is cut, so a solid whose planes do not
// close ends at the square's edge.
constexpr float SOLID_HALF_SIZE = 100000.0f;
constexpr double CLIP_EPSILON = 1e-8;
constexpr float WHISKER_LENGTH = 4.0f;
constexpr float SOUND_DEFAULT_RADIUS = 1080.0f;
constexpr u32 SOUND_ROW_BYTES = 18;

// Three position, three normal and two texture coordinate floats make the 8 floats per vertex that
// ModelSolidFaces writes and ModelBuildSolidGeoset divides by.
constexpr u32 SOLID_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

float F32(const u8* p) {
    return std::bit_cast<float>(LoadLe32(p));
}

ModelOverlayCache* Cache(CModelGeometry* g) {
    // The cache belongs to the geometry, so its instances share the parts; ModelOverlayCacheFree
    // releases it.
    if (!g->m_overlays)
        g->m_overlays = new ModelOverlayCache;
    return g->m_overlays;
}

HGrGeoset MeshGeoset(const ModelPathMesh& mesh) {
    // An empty mesh gives null, which Parts::Add later leaves out.
    if (mesh.indices.empty())
        return nullptr;
    return GrGeosetCreate((u32)(mesh.positions.size() / 3), GR_FVF_POSITION, mesh.positions.data(),
                          (u32)mesh.indices.size(), mesh.indices.data(),
                          GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
}

// Appends the quad a, b, c, d (a and b on one side) as two triangles; false when the 16-bit
// indices are used up.
bool AddQuad(ModelPathMesh* mesh, const float (&quad)[4][3]) {
    const size_t base = mesh->positions.size() / 3;
    // Quads are added whole or not at all. Each takes four vertices, so a mesh holds at most 16383
    // quads (65532 vertices).
    if (base + 4 > 0xFFFF)
        return false;
    for (const auto& p : quad)
        mesh->positions.insert(mesh->positions.end(), {p[0], p[1], p[2]});
    const u16 b = (u16)base;
    // The triangles are (a, b, c) and (c, b, d), so c must lie across from a and d across from b;
    // a quad listed around its outline would fold over itself.
    mesh->indices.insert(mesh->indices.end(),
                         {b, (u16)(b + 1), (u16)(b + 2), (u16)(b + 2), (u16)(b + 1), (u16)(b + 3)});
    return true;
}

struct PathRecord {
    u32 flags;
    u32 kind;
    float p[3];
};
PathRecord Record(const u8* records, u32 i) {
    // A record holds 16 bits of flags at 0, the kind byte at 2 and three little-endian floats at
    // 4, 8 and 12.
    const u8* r = records + (size_t)MODEL_PATH_RECORD_BYTES * i;
    return PathRecord{LoadLe16(r), r[2], {F32(r + 4), F32(r + 8), F32(r + 12)}};
}

// Walks the chains: single points go to point(), segments to segment(p, q). A segment that
// would start at the last record or at an end marker breaks the chain: logged, the walk ends.
template <class Point, class Segment>
void WalkPaths(const u8* records, u32 count, Point point, Segment segment) {
    u32 i = 0;
    while (i < count) {
        const PathRecord p = Record(records, i);
        if (p.flags & MODEL_FLAG_COLLISION_POINT) {
            point(p);
            ++i;
            continue;
        }
        if (i + 1 >= count || (p.flags & MODEL_FLAG_COLLISION_END)) {
            LogMsg(2, "Model: collision path broken at record %u of %u; the rest is left out", i, count);
            return;
        }
        const PathRecord q = Record(records, i + 1);
        segment(p, q);
        // A segment's end point also starts the next segment unless it carries the end marker.
        // With the marker on record 2, the segments are 0-1 and 1-2, and the walk goes on at
        // record 3.
        i += (q.flags & MODEL_FLAG_COLLISION_END) ? 2 : 1;
    }
}

// ---- Parts on the geometry ------------------------------------------------------------------

HFile OpenCollision(const CModel* m) {
    // Collision data is found by the skeleton's name, so the instance needs a skeleton here.
    return ModelOpenCollisionFile(m->m_skel->m_name.c_str(), nullptr);
}

void ReadSolids(CModel* m) {
    ModelOverlayCache* c = Cache(m->m_geom);
    if (c->solidsRead)
        return;
    c->solidsRead = true;
    HFile file = OpenCollision(m);
    if (!file)
        return;
    TArray<u32> flags, counts;
    TArray<u8> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    std::vector<float> p(planes.Count() / 4);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = F32(planes.Ptr() + 4 * k);
    // This counts floats, four per plane, over all groups packed together: after a group of 6
    // planes the next one starts at float 24.
    size_t at = 0;
    for (u32 g = 0; g < flags.Count(); ++g) {
        const u32 n = counts[g];
        // Geosets and colours are pushed together, so that AddSolids can pair them by index.
        if (HGrGeoset s = ModelBuildSolidGeoset(n, reinterpret_cast<const float(*)[4]>(p.data() + at))) {
            c->solids.push_back(s);
            c->solidColors.push_back(ModelSolidColor(flags[g]));
        }
        // The position moves on even if the group gave no solid, or the later groups would read
        // the wrong planes.
        at += 4 * (size_t)n;
    }
}

void ReadPaths(CModel* m, bool flat) {
    ModelOverlayCache* c = Cache(m->m_geom);
    // Walls and flat strips have separate flags, as each is built only when its overlay is asked
    // for, with its own read of the file.
    if (flat ? c->flatRead : c->pathsRead)
        return;
    (flat ? c->flatRead : c->pathsRead) = true;
    HFile file = OpenCollision(m);
    if (!file)
        return;
    TArray<u8> records;
    ModelReadCollisionInfo(file, nullptr, nullptr, &records, nullptr);
    HandleClose(file);
    // The division drops an incomplete record at the end of the data.
    const u32 count = records.Count() / MODEL_PATH_RECORD_BYTES;
    if (flat) {
        ModelPathMesh mesh[3];
        ModelPathStrips(records.Ptr(), count, &mesh[0], &mesh[1], &mesh[2]);
        for (u32 k = 0; k < 3; ++k)
            c->flat[k] = MeshGeoset(mesh[k]);
    } else {
        ModelPathMesh mesh[2];
        ModelPathWalls(records.Ptr(), count, &mesh[0], &mesh[1]);
        for (u32 k = 0; k < 2; ++k)
            c->walls[k] = MeshGeoset(mesh[k]);
    }
}

// The geo's full-detail geoset data, or null when the build made none.
const GrGeosetData* GeoData(const CModelGeometry* g, u32 geo) {
    if (geo >= g->m_geosets.size() || !g->m_geosets[geo])
        return nullptr;
    return &GrGeosetFromHandle(g->m_geosets[geo])->Data();
}

HGrGeoset GroupedGeoset(const GrGeosetData& d, u32 vertexCount, u32 fvf, const void* vertices,
                        const std::vector<u16>& indices) {
    // The source geoset's transform groups are passed along, so the group numbers in the new
    // vertices keep their meaning and the part can follow the geo's pose.
    return GrGeosetCreateGrouped(vertexCount, fvf, vertices, (u32)indices.size(), indices.data(),
                                 d.groupCount, d.groupTransformCount.Ptr(), d.groupSources.Count(),
                                 d.groupSources.Ptr(), 0);
}

// Per vertex a line along its normal (or -z without one), its tangent and its bitangent, each
// a copy and a moved copy drawn as the degenerate triangle (i, i + 1, i + 1).
HGrGeoset MakeWhiskers(const GrGeosetData& d) {
    if (!(d.fvf & GR_FVF_POSITION) || !d.vertexCount)
        return nullptr;
    std::vector<u32> fields;
    fields.push_back(GR_FVF_NORMAL);
    // Tangent and bitangent are drawn only if the format has both, so the normal is the one field
    // that can be missing in the loop below.
    if ((d.fvf & GR_FVF_TANGENT) && (d.fvf & GR_FVF_BITANGENT)) {
        fields.push_back(GR_FVF_TANGENT);
        fields.push_back(GR_FVF_BITANGENT);
    }
    const u32 stride = d.vertexSize;
    const size_t total = (size_t)d.vertexCount * 2 * fields.size();
    // Every vertex yields two per field, and 16-bit indices set the limit: 32767 source vertices
    // with the normal alone, 10922 with all three fields. A larger geo gives null, and AddGeoParts
    // draws the geo itself.
    if (total > 0xFFFF)
        return nullptr;
    std::vector<u8> out(total * stride);
    std::vector<u16> indices;
    const u32 posAt = MdlFvfFieldOffset(d.fvf, GR_FVF_POSITION);
    size_t n = 0;
    for (u32 v = 0; v < d.vertexCount; ++v) {
        const u8* src = d.vertices.Ptr() + (size_t)stride * v;
        for (u32 field : fields) {
            float dir[3] = {0.0f, 0.0f, -1.0f};
            if (d.fvf & field)
                std::memcpy(dir, src + MdlFvfFieldOffset(d.fvf, field), sizeof dir);
            u8* a = out.data() + stride * n;
            u8* b = a + stride;
            // Both ends take the whole source vertex, so the moved copy keeps its group and
            // follows the same transforms as the fixed one. Only its position is changed below.
            std::memcpy(a, src, stride);
            std::memcpy(b, src, stride);
            float p[3];
            std::memcpy(p, src + posAt, sizeof p);
            for (u32 k = 0; k < 3; ++k)
                p[k] += WHISKER_LENGTH * dir[k];
            std::memcpy(b + posAt, p, sizeof p);
            indices.insert(indices.end(), {(u16)n, (u16)(n + 1), (u16)(n + 1)});
            n += 2;
        }
    }
    return GroupedGeoset(d, (u32)n, d.fvf, out.data(), indices);
}

// The colour of a group blending k transforms: one white, two red, three green, none or four
// blue.
u32 InfluenceColor(u32 k) {
    // The full byte is shifted right by 8 bits per transform beyond the first: 2 gives 0x00FF0000
    // and 4 gives 0x000000FF. For 0 the unsigned subtraction wraps and the remainder is 24, hence
    // blue. For 1 the byte stays in the alpha place, which the next line turns into white; 5 wraps
    // around to white as well.
    const u32 c = 0xFF000000u | (0xFF000000u >> ((8u * k - 8u) % 32u));
    return c == 0xFF000000u ? 0xFFFFFFFFu : c;
}

HGrGeoset MakeInfluences(const GrGeosetData& d) {
    if (!(d.fvf & GR_FVF_POSITION) || !d.vertexCount)
        return nullptr;
    constexpr u32 fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;
    struct Vertex {
        float p[3];
        u32 group;
        u32 color;
    };
    // The vertices are handed over as raw memory, so the struct must match the format's size and
    // field order.
    static_assert(sizeof(Vertex) == GrFvfGetSize(fvf));
    std::vector<Vertex> out(d.vertexCount);
    const u32 posAt = MdlFvfFieldOffset(d.fvf, GR_FVF_POSITION);
    const u32 groupAt = (d.fvf & GR_FVF_GROUP) ? MdlFvfFieldOffset(d.fvf, GR_FVF_GROUP) : 0;
    for (u32 v = 0; v < d.vertexCount; ++v) {
        const u8* src = d.vertices.Ptr() + (size_t)d.vertexSize * v;
        Vertex& o = out[v];
        std::memcpy(o.p, src + posAt, sizeof o.p);
        o.group = (d.fvf & GR_FVF_GROUP) ? LoadLe32(src + groupAt) : 0;
        // A group outside the count table but below groupCount is taken to blend one transform; a
        // group number beyond both gives 0, shown in blue.
        const u32 k = o.group < d.groupTransformCount.Count() ? d.groupTransformCount[o.group]
                                                              : (o.group < d.groupCount ? 1 : 0);
        o.color = InfluenceColor(k);
    }
    // The triangles are those of the source geoset, because the vertices keep their order.
    const std::vector<u16> indices(d.indices.Ptr(), d.indices.Ptr() + d.indices.Count());
    return GroupedGeoset(d, d.vertexCount, fvf, out.data(), indices);
}

void ReadGeoParts(CModel* m, bool influences) {
    CModelGeometry* g = m->m_geom;
    ModelOverlayCache* c = Cache(g);
    if (influences ? c->influencesRead : c->whiskersRead)
        return;
    (influences ? c->influencesRead : c->whiskersRead) = true;
    std::vector<HGrGeoset>& out = influences ? c->influences : c->whiskers;
    // The list gets one entry per geo, null where no part can be made, so that AddGeoParts can
    // index it by geo.
    out.assign(g->m_geoCount, nullptr);
    for (u32 i = 0; i < g->m_geoCount; ++i)
        if (const GrGeosetData* d = GeoData(g, i))
            out[i] = influences ? MakeInfluences(*d) : MakeWhiskers(*d);
}

// ---- The overlay model ----------------------------------------------------------------------

struct Parts {
    // The first three lists run in parallel, one entry per part. The owned lists hold only what
    // was made for this overlay; geosets from the cache must stay out of them, or the destructor
    // would close handles the cache still uses.
    std::vector<const void*> geometry;
    std::vector<HGrMaterial> materials;
    std::vector<u32> colors;
    std::vector<HGrMaterial> owned;  // materials made for this overlay, closed after creation
    std::vector<HGrGeoset> ownedGeosets;
    ~Parts() {
        for (HGrMaterial h : owned)
            HandleCloseSafe(h);
        for (HGrGeoset h : ownedGeosets)
            HandleCloseSafe(h);
    }
    void Add(const void* geometry_, HGrMaterial material, u32 color) {
        // A part lacking geometry or material is dropped whole, which keeps the lists equally long
        // and lets callers pass null results straight in.
        if (!geometry_ || !material)
            return;
        geometry.push_back(geometry_);
        materials.push_back(material);
        colors.push_back(color);
    }
    HGrMaterial Own(HGrMaterial material) {
        // Null passes through unrecorded, so a failed creation ends in Add leaving the part out.
        if (material)
            owned.push_back(material);
        return material;
    }
    const void* OwnGeoset(HGrGeoset geoset) {
        if (geoset)
            ownedGeosets.push_back(geoset);
        return geoset;
    }
};

void AddLayersAndWalls(CModel* m, Parts* parts) {
    CModelGeometry* g = m->m_geom;
    const u32 white = 0xFFFFFFFF;
    for (u32 i = 0; i < g->m_collision.size(); ++i)
        parts->Add(ModelCollisionLayerGeoset(g, i), ModelBuiltinMaterial(MODEL_MTL_BLUE_ALPHA), white);
    // The walls have to be read before the cache's handles are used; a mesh that came out empty is
    // null and is left out by Add.
    ReadPaths(m, false);
    const ModelOverlayCache* c = Cache(g);
    parts->Add(c->walls[0], ModelBuiltinMaterial(MODEL_MTL_RED_ALPHA), white);
    parts->Add(c->walls[1], ModelBuiltinMaterial(MODEL_MTL_GREEN_ALPHA), white);
}

void AddSolids(CModel* m, Parts* parts) {
    ReadSolids(m);
    const ModelOverlayCache* c = Cache(m->m_geom);
    for (size_t i = 0; i < c->solids.size(); ++i)
        parts->Add(c->solids[i], ModelBuiltinMaterial(MODEL_MTL_FLAT), c->solidColors[i]);
}

// The instance's clouds, cloths, lightnings and streaks with the materials the build gave them.
void AddEffectParts(CModel* m, Parts* parts) {
    const ModelMaterialSet* set = m->m_iOpaqueMtls;
    // Component numbers go on after the geos in the order clouds, cloths, lightnings, streaks. The
    // loops below must keep that order.
    u32 component = m->m_geom->m_geoCount;
    auto material = [&]() -> HGrMaterial {
        // The number advances on every call, even when no material is found, so one gap does not
        // shift the materials of later components. With 3 geos, 2 clouds and a cloth, the clouds
        // take 3 and 4 and the cloth 5.
        const u32 k = component++;
        if (!set || k >= m->m_componentMtls.size() || m->m_componentMtls[k] >= set->mtls.size())
            return nullptr;
        return set->mtls[m->m_componentMtls[k]];
    };
    for (const ModelCloudSlot& s : m->m_iClouds)
        parts->Add(s.cloud, material(), 0xFFFFFFFF);
    for (HGrCloth h : m->m_iCloths)
        parts->Add(h, material(), 0xFFFFFFFF);
    for (HGrLightning h : m->m_iLightnings)
        parts->Add(h, material(), 0xFFFFFFFF);
    for (HGrStreak h : m->m_iStreaks)
        parts->Add(h, material(), 0xFFFFFFFF);
}

void AddGeoParts(CModel* m, Parts* parts, bool influences) {
    CModelGeometry* g = m->m_geom;
    ReadGeoParts(m, influences);
    const ModelOverlayCache* c = Cache(g);
    const ModelMaterialSet* set = m->m_iOpaqueMtls;
    for (u32 i = 0; i < g->m_geoCount && i < g->m_geosets.size(); ++i) {
        const HGrGeoset own = (influences ? c->influences : c->whiskers)[i];
        const u32 index = g->GeoMaterialIndex(i);
        const HGrMaterial geoMaterial = set && index < set->mtls.size() ? set->mtls[index] : nullptr;
        // Whiskers are drawn with the marker material. Influence parts keep the geo's material, as
        // their colours sit in the vertices, and so does a geo that is drawn in place of a missing
        // part.
        const HGrMaterial material =
            !influences && own ? ModelBuiltinMaterial(MODEL_MTL_MARKER) : geoMaterial;
        parts->Add(own ? own : g->m_geosets[i], material, 0xFFFFFFFF);
    }
    AddEffectParts(m, parts);
}

// A bounding cylinder of the skeleton (radius, height a, base b) standing at the origin.
HGrModel CylinderModel(const float cylinder[3]) {
    const float r = cylinder[0], a = cylinder[1], b = cylinder[2];
    float lo, hi;
    // A negative height counts from the origin and ignores the base. Both ends are negated below,
    // so a = -2 spans z from 0 to 2, a = 10 with b = 20 spans -10 to -20, and a = 10 with b = 0
    // spans -10 to 0.
    if (a < 0.0f) {
        lo = 0.0f;
        hi = a;
    } else if (b > 0.0f) {
        lo = a;
        hi = b;
    } else {
        lo = a;
        hi = 0.0f;
    }
    const float centre[2] = {0.0f, 0.0f};
    const float z[2] = {-lo, -hi};
    HGrMaterial mtl = GrMaterialCreateSolidColor(0x80808080);
    HGrModel model = mtl ? GrBuildCylinder(centre, r, z, OVERLAY_RINGS, mtl) : nullptr;
    // The handle made here is closed whether or not the model could be built.
    HandleCloseSafe(mtl);
    if (model) {
        // The model takes its transform from the world matrix, so identity is loaded for the call,
        // and the push and pop give the caller's matrix back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    return model;
}

void AddLights(CModel* m, Parts* parts) {
    if (!m->m_geom->m_lightCount)
        return;
    // One tall cylinder of radius 100 at the origin shows that the model has lights, whatever
    // their number or place.
    const float centre[2] = {0.0f, 0.0f};
    const float z[2] = {-5000.0f, 5000.0f};
    parts->Add(parts->OwnGeoset(GrBuildCylinderGeoset(centre, 100.0f, z, OVERLAY_RINGS)),
               parts->Own(GrMaterialCreateSolidColorEx(0xA8FFFF00, 0x100, 0)), 0xFFFFFFFF);
}

// Per sound row a box about its offset and a cylinder of the sound's range below it. The rows
// carry no range of their own, so every cylinder takes the default range.
void AddSounds(CModel* m, Parts* parts) {
    const CModelSkeleton* s = m->m_skel;
    if (!s->m_soundCount)
        return;
    HGrMaterial box = parts->Own(GrMaterialCreateSolidColorEx(0xA80000FF, 0x180, 0));
    HGrMaterial cyl = parts->Own(GrMaterialCreateSolidColorEx(0x7F00FF00, 0x140, 0));
    for (u32 i = 0; i < s->m_soundCount; ++i) {
        // The block starts with 4 bytes per sound, followed by the rows. With 3 sounds, row 1
        // starts at byte 12 + 18 = 30 and its x lies at byte 42.
        const u8* row = s->m_soundBlock.data() + 4 * (size_t)s->m_soundCount + SOUND_ROW_BYTES * (size_t)i;
        // The offsets are signed 16-bit values; without the cast to i16, -1 would read as 65535.
        const float x = (float)(i16)LoadLe16(row + 12), y = (float)(i16)LoadLe16(row + 14),
                    z = (float)(i16)LoadLe16(row + 16);
        const float lo[3] = {x - 5, y - 5, z - 5}, hi[3] = {x + 5, y + 5, z + 5};
        parts->Add(parts->OwnGeoset(GrBuildBoxGeoset(lo, hi)), box, 0xFFFFFFFF);
        const float centre[2] = {x, y};
        const float range[2] = {z - 50.0f, z};
        parts->Add(
            parts->OwnGeoset(GrBuildCylinderGeoset(centre, SOUND_DEFAULT_RADIUS, range, OVERLAY_RINGS)), cyl,
            0xFFFFFFFF);
    }
}

}  // namespace

// ---- Solids ---------------------------------------------------------------------------------

void ModelClipPolygon(std::vector<ModelClipPoint>* points, const double plane[4]) {
    // The polygon is cut to the side where the plane's expression is not negative. Each point's
    // value is worked out once, and the two early exits leave an uncut polygon as it is and empty
    // one with nothing in front.
    const size_t n = points->size();
    std::vector<double> s(n);
    bool front = false, behind = false;
    for (size_t i = 0; i < n; ++i) {
        const ModelClipPoint& p = (*points)[i];
        s[i] = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
        front |= s[i] > CLIP_EPSILON;
        behind |= s[i] < -CLIP_EPSILON;
    }
    if (!behind)
        return;
    // A polygon that only touches the plane from behind, with a point or an edge on it, is emptied
    // too.
    if (!front) {
        points->clear();
        return;
    }
    // Points within the epsilon count as lying on the plane. They are kept and make no crossing,
    // so an existing corner is not doubled by a nearly equal point.
    auto side = [&](size_t i) { return s[i] > CLIP_EPSILON ? 1 : s[i] < -CLIP_EPSILON ? -1 : 0; };
    std::vector<ModelClipPoint> out;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const ModelClipPoint& p = (*points)[i];
        if (side(i) >= 0)
            out.push_back(p);
        // A crossing lies between points strictly on opposite sides.
        if (side(i) * side(j) < 0) {
            const ModelClipPoint& q = (*points)[j];
            // The fraction along the edge at which the value reaches zero: with 3 at p and -1 at q
            // it is 0.75. The signs are strictly opposite, so the divisor cannot be zero.
            const double t = s[i] / (s[i] - s[j]);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t});
        }
    }
    *points = std::move(out);
}

void ModelSolidFaces(u32 planeCount, const float (*planes)[4], std::vector<float>* vertices,
                     std::vector<u16>* indices) {
    // Each plane gives one face: a huge square on the plane is cut by all the other planes, and
    // what is left is the face. Normals point outwards, so the solid is where every plane's
    // expression is zero or less.
    vertices->clear();
    indices->clear();
    // Unit normals: the file's planes need not be normalised.
    std::vector<std::array<double, 4>> unit;
    for (u32 i = 0; i < planeCount; ++i) {
        const double a = planes[i][0], b = planes[i][1], c = planes[i][2];
        const double len = std::sqrt(a * a + b * b + c * c);
        // Written as a negated comparison so that a NaN length is left out as well.
        if (!(len > 1e-12) || !std::isfinite(len) || !std::isfinite((double)planes[i][3]))
            continue;
        // The distance is divided too, which keeps the plane in place: (0, 0, 2, -10) becomes (0,
        // 0, 1, -5), still z = 5.
        unit.push_back({a / len, b / len, c / len, planes[i][3] / len});
    }
    for (size_t i = 0; i < unit.size(); ++i) {
        const auto& n = unit[i];
        // Two unit vectors spanning the plane: the normal crossed with the axis least along it.
        const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
        // The comparisons break ties so that exactly one axis is picked. Taking the one least
        // along the normal keeps the cross product well away from zero, which the division by its
        // length needs. For the normal (0, 0, 1) this is x, and u becomes (0, 1, 0).
        const double axis[3] = {ax <= ay && ax <= az ? 1.0 : 0.0, ay < ax && ay <= az ? 1.0 : 0.0,
                                az < ax && az < ay ? 1.0 : 0.0};
        double u[3] = {n[1] * axis[2] - n[2] * axis[1], n[2] * axis[0] - n[0] * axis[2],
                       n[0] * axis[1] - n[1] * axis[0]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& x : u)
            x /= ul;
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        // The plane's point nearest the origin is the centre of the square; for (0, 0, 1, -5) it
        // is (0, 0, 5).
        const double o[3] = {-n[3] * n[0], -n[3] * n[1], -n[3] * n[2]};
        const double h = SOLID_HALF_SIZE;
        // Counter-clockwise seen from outside (along the normal).
        std::vector<ModelClipPoint> poly;
        for (const auto& [su, sv] : {std::pair{-1.0, -1.0}, {-1.0, 1.0}, {1.0, 1.0}, {1.0, -1.0}})
            poly.push_back({o[0] + h * (su * u[0] + sv * v[0]), o[1] + h * (su * u[1] + sv * v[1]),
                            o[2] + h * (su * u[2] + sv * v[2])});
        for (size_t j = 0; j < unit.size() && !poly.empty(); ++j) {
            if (j == i)
                continue;
            // The plane is negated because ModelClipPolygon keeps the positive side, while the
            // solid lies on the negative side of its planes.
            const double inside[4] = {-unit[j][0], -unit[j][1], -unit[j][2], -unit[j][3]};
            ModelClipPolygon(&poly, inside);
        }
        if (poly.size() < 3)
            continue;
        const size_t base = vertices->size() / 8;
        // Faces that no longer fit the 16-bit indices are left out together with all later ones;
        // the faces already written stay.
        if (base + poly.size() > 0xFFFF)
            break;
        // Each face has its own vertices, even at shared corners, because each carries its face's
        // normal for flat shading.
        for (const ModelClipPoint& p : poly)
            vertices->insert(vertices->end(), {(float)p.x, (float)p.y, (float)p.z, (float)n[0], (float)n[1],
                                               (float)n[2], 0.0f, 0.0f});
        // A fan from the first corner is enough, as a square cut by planes stays convex. Four
        // corners from base 8 give (8, 9, 10) and (8, 10, 11).
        for (size_t k = 2; k < poly.size(); ++k)
            indices->insert(indices->end(), {(u16)base, (u16)(base + k - 1), (u16)(base + k)});
    }
}

HGrGeoset ModelBuildSolidGeoset(u32 planeCount, const float (*planes)[4]) {
    std::vector<float> vertices;
    std::vector<u16> indices;
    ModelSolidFaces(planeCount, planes, &vertices, &indices);
    // Planes that enclose nothing leave no faces, and the caller gets null instead of an empty
    // geoset.
    if (indices.empty())
        return nullptr;
    return GrGeosetCreate((u32)(vertices.size() / 8), SOLID_FVF, vertices.data(), (u32)indices.size(),
                          indices.data(), GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
}

u32 ModelSolidColor(u32 flags) {
    if (!flags)
        return 0xFF000000;
    // The first match wins, so the order matters: 5 is green because of bit 0x1, and exactly 12
    // has to be tested before bit 0x4, which it contains. Flags with none of these bits give
    // translucent black, whereas zero gives opaque black.
    u32 rgb = 0x000000;
    if (flags & 0x1)
        rgb = 0x00FF00;
    else if (flags & 0x2)
        rgb = 0x0000FF;
    else if (flags == 12)
        rgb = 0xCF6060;
    else if (flags & 0x4)
        rgb = 0xFFFF00;
    else if (flags & 0x8)
        rgb = 0x00FFFF;
    return 0x60000000 | rgb;
}

// ---- Paths ----------------------------------------------------------------------------------

void ModelPathWalls(const u8* records, u32 count, ModelPathMesh* regular, ModelPathMesh* low) {
    WalkPaths(
        records, count, [](const PathRecord&) {},
        [&](const PathRecord& p, const PathRecord& q) {
            // The segment's first point decides its kind. At z = 50, kind 0 stands from -50 to
            // 150, and any other kind from 25 to 50.
            const bool tall = p.kind == 0;
            const float below = tall ? 100.0f : 25.0f, above = tall ? 100.0f : 0.0f;
            const float quad[4][3] = {{p.p[0], p.p[1], p.p[2] - below},
                                      {p.p[0], p.p[1], p.p[2] + above},
                                      {q.p[0], q.p[1], q.p[2] - below},
                                      {q.p[0], q.p[1], q.p[2] + above}};
            AddQuad(tall ? regular : low, quad);
        });
}

void ModelPathStrips(const u8* records, u32 count, ModelPathMesh* wide, ModelPathMesh* narrow,
                     ModelPathMesh* squares) {
    WalkPaths(
        records, count,
        [&](const PathRecord& p) {
            const float x = p.p[0], y = p.p[1], z = p.p[2];
            // The square is 40 units wide and centred on the point, with its corners in the order
            // AddQuad needs.
            const float quad[4][3] = {
                {x - 20, y - 20, z}, {x + 20, y - 20, z}, {x - 20, y + 20, z}, {x + 20, y + 20, z}};
            AddQuad(squares, quad);
        },
        [&](const PathRecord& p, const PathRecord& q) {
            const float dx = q.p[0] - p.p[0], dy = q.p[1] - p.p[1];
            const float len = std::sqrt(dx * dx + dy * dy);
            // A vertical segment has no length in the plane, and dividing by it would give invalid
            // corners; the negated test catches NaN too.
            if (!(len > 0.0f))
                return;  // no direction to strip along
            const float half = p.kind == 0 ? 10.0f : 5.0f;
            // The direction turned by a quarter and scaled to half the width. A kind 0 segment
            // along x gets the offset (0, 10), so its strip is 20 units wide; other kinds are 10
            // wide.
            const float ox = -dy / len * half, oy = dx / len * half;
            const float quad[4][3] = {{p.p[0] + ox, p.p[1] + oy, p.p[2]},
                                      {p.p[0] - ox, p.p[1] - oy, p.p[2]},
                                      {q.p[0] + ox, q.p[1] + oy, q.p[2]},
                                      {q.p[0] - ox, q.p[1] - oy, q.p[2]}};
            AddQuad(p.kind == 0 ? wide : narrow, quad);
        });
}

// ---- The instance's overlay -----------------------------------------------------------------

void ModelOverlayCacheFree(CModelGeometry* g) {
    ModelOverlayCache* c = g->m_overlays;
    if (!c)
        return;
    for (HGrGeoset h : c->solids)
        HandleCloseSafe(h);
    for (HGrGeoset h : c->walls)
        HandleCloseSafe(h);
    for (HGrGeoset h : c->flat)
        HandleCloseSafe(h);
    for (HGrGeoset h : c->whiskers)
        HandleCloseSafe(h);
    for (HGrGeoset h : c->influences)
        HandleCloseSafe(h);
    delete c;
    // With the pointer cleared a second call does nothing, and the next overlay starts a new cache
    // and reads the data again.
    g->m_overlays = nullptr;
}

bool ModelBuildEffectModel(CModel* m, u32 kind) {
    // The caller must have closed the previous overlay, as its handle would be overwritten below.
    ASSERTMSG(!m->m_grEffectModel, "!m_grEffectModel");
    // False means that the kind names no overlay. A valid kind returns true even when it yields no
    // parts or the creation fails, so callers have to look at m_grEffectModel to know whether
    // something is drawn.
    if (kind == MODEL_OVERLAY_NONE || kind >= MODEL_OVERLAY_KINDS)
        return false;
    HGrModel overlay = nullptr;
    if (kind == MODEL_OVERLAY_CYLINDER || kind == MODEL_OVERLAY_CYLINDER2) {
        // The two cylinder kinds must stay adjacent in the enumeration, since their difference
        // indexes the skeleton's cylinders.
        overlay = CylinderModel(m->m_skel->m_cylinders[kind - MODEL_OVERLAY_CYLINDER]);
        if (!overlay)
            LogMsg(2, "Model: the bounding-cylinder overlay was refused");
    } else {
        // Its destructor runs at the end of this block, after the model has been created from the
        // handles it owns.
        Parts parts;
        switch (kind) {
            case MODEL_OVERLAY_SOLIDS:
                AddSolids(m, &parts);
                break;
            case MODEL_OVERLAY_LAYERS:
            case MODEL_OVERLAY_LAYERS_SOLIDS:
                AddLayersAndWalls(m, &parts);
                if (kind == MODEL_OVERLAY_LAYERS_SOLIDS)
                    AddSolids(m, &parts);
                break;
            case MODEL_OVERLAY_PATHS: {
                ReadPaths(m, true);
                const ModelOverlayCache* c = Cache(m->m_geom);
                parts.Add(c->flat[0], ModelBuiltinMaterial(MODEL_MTL_RED), 0xFFFFFFFF);
                parts.Add(c->flat[1], ModelBuiltinMaterial(MODEL_MTL_GREEN), 0xFFFFFFFF);
                parts.Add(c->flat[2], ModelBuiltinMaterial(MODEL_MTL_WHITE), 0xFFFFFFFF);
                break;
            }
            case MODEL_OVERLAY_NORMALS:
            case MODEL_OVERLAY_INFLUENCES:
                AddGeoParts(m, &parts, kind == MODEL_OVERLAY_INFLUENCES);
                m->m_flags |= MODEL_INST_POSE_EFFECT_MODEL;
                break;
            case MODEL_OVERLAY_LIGHTS:
                AddLights(m, &parts);
                break;
            case MODEL_OVERLAY_SOUNDS:
                AddSounds(m, &parts);
                break;
            default:
                break;
        }
        // Only solids carry their own colours; the other parts draw as their materials do.
        const bool colored = kind == MODEL_OVERLAY_SOLIDS || kind == MODEL_OVERLAY_LAYERS_SOLIDS;
        // Without any parts no model is created and the instance simply has no overlay.
        if (!parts.geometry.empty())
            overlay = GrModules().modelCreate((u32)parts.geometry.size(), parts.geometry.data(),
                                              parts.materials.data(), nullptr, nullptr, nullptr,
                                              colored ? parts.colors.data() : nullptr);
    }
    if (overlay) {
        m->m_grEffectModel = overlay;
        // Marks the instance for the update, which has to place the new overlay.
        m->m_flags |= MODEL_INST_DIRTY;
        GrModelSetTag(overlay, ExtractArchiveFileId(m->m_skel->m_name.c_str()) | OVERLAY_TAG);
    }
    return true;
}

void ModelRebuildEffectModel(CModel* m) {
    if (m->m_effectModelKind == MODEL_OVERLAY_NONE)
        return;
    HandleCloseSafe(m->m_grEffectModel);
    m->m_grEffectModel = nullptr;
    // The build raises this flag for some kinds but does not lower it, so it has to be cleared
    // before each build.
    m->m_flags &= ~MODEL_INST_POSE_EFFECT_MODEL;
    ModelBuildEffectModel(m, m->m_effectModelKind);
}

void ModelSetEffectModel(HModel model, u32 kind) {
    CModel* m = ModelFromHandle(model);
    HandleCloseSafe(m->m_grEffectModel);
    m->m_grEffectModel = nullptr;
    m->m_flags &= ~MODEL_INST_POSE_EFFECT_MODEL;
    // The kind is stored whatever the build returns, so that ModelRebuildEffectModel can make the
    // same overlay again; MODEL_OVERLAY_NONE just removes the current one.
    m->m_effectModelKind = kind;
    ModelBuildEffectModel(m, kind);
}

u32 ModelGetEffectModelKind(HModel model) {
    return ModelFromHandle(model)->m_effectModelKind;
}
