// Collision: the collision stream that map code reads without building a model (class flags,
// path records, bounding cylinders, plane groups), and the queries against a model's
// collision layers where the model stands.
#include <bit>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlCollision.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"

namespace {

// How far before the point, along z, the vertical queries start their ray, which runs towards +z.
// For a point at z 100 the ray starts at -11900.
constexpr float COLLISION_RAY_HEIGHT = 12000.0f;

// The scratch arrays of the vertical-line query; they keep their room between calls.
TArray<u8> s_collected;
// CollectLayer fills this and MakeGeoset reads it, so nothing may collect again between the two
// calls.
TArray<GrVec3> s_points;
TArray<u16> s_indices;

// Runs fn over a collision file's chunks when it is a collision container.
template <class Fn>
void WithChunks(HFile file, Fn fn) {
    // fn runs only when the file locks and is a model container; otherwise the caller's outs stay
    // as they are.
    if (!file)
        return;
    u32 bytes = 0;
    const void* data = FileLock(file, &bytes);
    if (!data)
        return;
    if (RiffGetType(bytes, data) == RIFF_TYPE_MODEL)
        if (HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data)) {
            // The reader works on the locked bytes without a copy, so fn must copy what it wants
            // to keep, and the reader is closed before the file is unlocked.
            fn(riff);
            RiffClose(riff);
        }
    FileUnlock(file, data);
}

// Sets the world transform from the model's placement. The layer queries call it first, so that
// the ray and point work that follows happens where this model stands and not where the last one
// did.
void LoadPlacement(const CModel* m) {
    ModelPlacementApplyWorld(m->m_place, m->m_flags);
}

}  // namespace

// Counts layers from 0 and does not check the range, so callers subtract 1 from their layer number
// after comparing it with the layer count. A failed creation leaves the field null and is tried
// again on the next call. Positions are three floats a vertex: 12 floats make 4 vertices.
HGrGeoset ModelCollisionLayerGeoset(CModelGeometry* geom, u32 layer) {
    MdlCollisionLayer& l = geom->m_collision[layer];
    if (!l.geoset)
        l.geoset = GrGeosetCreate((u32)(l.positions.size() / 3), 1, l.positions.data(), (u32)l.indices.size(),
                                  l.indices.data(), 0);
    return l.geoset;
}

// A name that yields an archive file id is opened from the archive's collision stream, any other
// name as a plain file. The caller closes the result.
HFile ModelOpenCollisionFile(const char16_t* name, u32* error) {
    u32 result = 0;
    HFile file = nullptr;
    const u32 fileId = ExtractArchiveFileId(name);
    if (fileId) {
        file = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_COLLISION, FILE_OPEN_READ, &result);
        // One more try follows a successful rebuild; its result code replaces that of the first.
        if (!file && MdlRebloat(fileId))
            file = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_COLLISION, FILE_OPEN_READ, &result);
    } else {
        file = FileOpen(name, FILE_OPEN_READ, &result);
    }
    if (error)
        *error = result;
    if (!file) {
        char16_t printable[300];
        MdlPrintableName(name, printable, 300);
        LogMsg(2, "Model: collision data for model file '%S' could not be opened (%u)", printable,
               error ? result : 0);
    }
    return file;
}

void ModelReadCollisionInfo(HFile file, u32* skeletonClassFlags, u32* geometryClassFlags, TArray<u8>* paths,
                            TArray<u8>* cylinders) {
    WithChunks(file, [&](HRiff riff) {
        if (skeletonClassFlags || geometryClassFlags) {
            // Cleared before the chunk is looked for, so a container without a usable chunk gives
            // 0.
            if (skeletonClassFlags)
                *skeletonClassFlags = 0;
            if (geometryClassFlags)
                *geometryClassFlags = 0;
            u32 n = 0;
            if (const u8* p = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_CLASS_FLAGS, &n)) {
                // Layout: version, geometry flags, skeleton flags, four bytes each, hence the 12
                // bytes; the geometry's come first, unlike in the parameter list.
                if (n >= 12 && LoadLe32(p) == 1) {
                    if (skeletonClassFlags)
                        *skeletonClassFlags = LoadLe32(p + 8);
                    if (geometryClassFlags)
                        *geometryClassFlags = LoadLe32(p + 4);
                }
                RiffChunkUnlockRead(riff, MODEL_CHUNK_CLASS_FLAGS);
            }
        }
        // Appends a chunk's 16-byte records, which follow a version and a count. It takes all of
        // them or none, and adds to what the array already holds.
        auto records = [&](u32 chunk, u32 version, bool needSome, TArray<u8>* out) {
            u32 n = 0;
            const u8* p = (const u8*)RiffChunkLockRead(riff, chunk, &n);
            if (!p)
                return;
            if (n >= 8 && LoadLe32(p) == version) {
                const u32 count = LoadLe32(p + 4);
                // The product is taken in 64 bits because a count of 0x10000000 would wrap to 0 in
                // 32. In a chunk of 40 bytes 32 remain after the header, so a count of 2 is taken
                // and a count of 3 adds nothing.
                if ((!needSome || count) && (u64)count * 16 <= n - 8)
                    out->Add(p + 8, count * 16);
            }
            RiffChunkUnlockRead(riff, chunk);
        };
        if (paths)
            records(MODEL_CHUNK_COLLISION_RECORDS, 2, false, paths);
        if (cylinders)
            records(MODEL_CHUNK_BOUNDING_CYLINDERS, 1, true, cylinders);
    });
}

// The outs run in parallel: entry i of flags and of planeCounts describe the same group, and the
// planes of the groups follow one another in planes.
void ModelReadCollisionPlanes(HFile file, TArray<u32>* flags, TArray<u32>* planeCounts, TArray<u8>* planes) {
    ASSERT(flags && "flags");
    ASSERT(planeCounts && "planeCounts");
    ASSERT(planes && "planes");
    static const u32 s_kinds[] = {12, 13, 14, 4, 8};
    WithChunks(file, [&](HRiff riff) {
        u32 n = 0;
        const u8* p = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_COLLISION_SOLIDS, &n);
        if (!p)
            return;
        if (n >= 8 && LoadLe32(p) == 1 && LoadLe32(p + 4)) {
            const u32 groups = LoadLe32(p + 4);
            u64 at = 8;
            for (u32 g = 0; g < groups && at + 8 <= n; ++g) {
                const u32 kind = LoadLe32(p + at), count = LoadLe32(p + at + 4);
                at += 8;
                // The loop condition keeps the position within the chunk here, so the subtraction
                // cannot wrap. With 44 bytes left, 2 planes (32 bytes) fit and 3 (48 bytes) end
                // the reading; groups already appended stay.
                if ((u64)count * 16 > n - at)
                    break;
                if (kind < 5) {
                    flags->Add(s_kinds[kind]);
                    planeCounts->Add(count);
                    planes->Add(p + at, count * 16);
                } else {
                    LogMsg(2, "Model: collision group of kind %u skipped", kind);
                }
                // A skipped group's planes are stepped over too, or the next group header would be
                // read from the middle of them.
                at += (u64)count * 16;
            }
        }
        RiffChunkUnlockRead(riff, MODEL_CHUNK_COLLISION_SOLIDS);
    });
}

namespace {

// The layer's triangles within the radius of the vertical line through the point, in world
// space, into s_points (three points a triangle); their count.
u32 CollectLayer(CModel* m, const float point[3], u32 layer, float radius) {
    // Emptied first, so a layer number past the last one gives a count of 0 instead of the
    // previous call's triangles. Layer 0 must not get here, as layer - 1 would wrap.
    s_collected.SetCount(0);
    s_points.SetCount(0);
    if (layer <= m->m_geom->m_collisionCount) {
        LoadPlacement(m);
        const GrVec3 origin{point[0], point[1], point[2] - COLLISION_RAY_HEIGHT};
        GrGeosetCollectRayTriangles(ModelCollisionLayerGeoset(m->m_geom, layer - 1), origin, GrVec3{0, 0, 1},
                                    radius, &s_collected);
    }
    // Position-only vertices: 12 bytes each.
    const u32 count = s_collected.Count() / 12;
    s_points.SetCount(count);
    for (u32 i = 0; i < count; ++i) {
        const u8* v = s_collected.Ptr() + 12 * (size_t)i;
        s_points[i] = GrVec3{std::bit_cast<float>(LoadLe32(v)), std::bit_cast<float>(LoadLe32(v + 4)),
                             std::bit_cast<float>(LoadLe32(v + 8))};
    }
    // The collected vertices are in the model's own space. They are moved in place to world space,
    // with the placement loaded above, because the callers compare and draw them there.
    GrTransformPoints(GR_TRANSFORM_WORLD, false, count, s_points.Ptr());
    // This counts points, not triangles: 108 collected bytes are 9 points, or 3 triangles.
    return count;
}

// The decal geoset of the collected points, one triangle every three.
HGrGeoset MakeGeoset(u32 count) {
    // Indices are 16 bits wide, so callers must keep the count to 0x10000 or less. Points are not
    // shared: index i names point i.
    s_indices.SetCount(count);
    for (u32 i = 0; i < count; ++i)
        s_indices[i] = (u16)i;
    return GrGeosetCreateDecal(count, reinterpret_cast<const float*>(s_points.Ptr()), count, s_indices.Ptr());
}

}  // namespace

// The caller keeps geoset and checksum together between calls, since the old pair decides whether
// a new geoset is made.
bool ModelGetCollisionGeoset(HModel model, const float point[3], u32 layer, float radius, HGrGeoset* geoset,
                             u32* checksum, u32* changed) {
    CModel* m = ModelFromHandle(model);
    ASSERT(layer && "layer");
    ASSERT(geoset && "geoset");
    ASSERT(checksum && "checksum");
    ASSERT(changed && "geosetChanged");
    const u32 count = CollectLayer(m, point, layer, radius);
    // An empty result is reported as a change on each call, even when there was no geoset before.
    if (!count) {
        *checksum = 0;
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *changed = 1;
        return true;
    }
    u32 sum = count;
    for (u32 i = 0; i < count; ++i)
        sum = (sum << 4) ^ std::bit_cast<u32>(s_points[i].x) ^ std::bit_cast<u32>(s_points[i].y) ^
              std::bit_cast<u32>(s_points[i].z);
    // A matching sum is not enough: without a geoset, as after a failed creation, it is built
    // again.
    if (sum == *checksum && *geoset) {
        *changed = 0;
        return false;
    }
    // The old geoset is released before its handle is overwritten. More than 0x10000 points cannot
    // be indexed and leave a null geoset, though the sum is still stored and a change reported.
    HandleCloseSafe(*geoset);
    *geoset = count <= 0x10000 ? MakeGeoset(count) : nullptr;
    *checksum = sum;
    *changed = 1;
    return true;
}

bool ModelBuildLayerDecal(HModel model, const float centre[3], u32 layer, float radius, HGrGeoset* geoset, u32* key,
                          u32* changed) {
    CModel* m = ModelFromHandle(model);
    ASSERT(layer && "layer");
    ASSERT(geoset && "geoset");
    ASSERT(key && "checksum");
    ASSERT(changed && "geosetChanged");
    u32 count = CollectLayer(m, centre, layer, radius);
    if (count > MODEL_DECAL_MAX_VERTICES) {
        // Overlay sizes are game data: a decal past the index range is dropped.
        LogMsg(2, "Model: a decal of %u vertices of a collision layer is dropped", count);
        // From here an oversized decal is handled like an empty one: key 0, no geoset.
        count = 0;
    }
    const u32 newKey = count ? ByteHash(s_points.Ptr(), sizeof(GrVec3) * (size_t)count) ^ count : 0;
    // The geoset's presence must also agree with the count. Nothing before and nothing now is
    // therefore no change, while a geoset that could not be made is tried again although the key
    // matches.
    if (newKey == *key && (*geoset != nullptr) == (count != 0)) {
        *changed = 0;
        return false;
    }
    HandleCloseSafe(*geoset);
    *geoset = count ? MakeGeoset(count) : nullptr;
    *key = newKey;
    *changed = 1;
    return true;
}

bool ModelIntersectCollision(HModel model, const float origin[3], const float direction[3], float length,
                             float* distance, u32* layer) {
    CModel* m = ModelFromHandle(model);
    ASSERT(distance && "dist");
    ASSERT(layer && "layer");
    LoadPlacement(m);
    // The distance is an input as well: each layer's test starts from the caller's value, whatever
    // the test before left there, and a complete miss gives that value back.
    const float start = *distance;
    const GrVec3 o{origin[0], origin[1], origin[2]}, d{direction[0], direction[1], direction[2]};
    for (u32 i = 0; i < m->m_geom->m_collisionCount; ++i) {
        *distance = start;
        if (GrGeosetRayDistance(ModelCollisionLayerGeoset(m->m_geom, i), o, d, length, distance)) {
            *layer = i + 1;
            return true;
        }
    }
    *distance = start;
    *layer = 0;
    return false;
}

// Layer 0 is ruled out by the assertion only; it would pass the range check and wrap in layer - 1.
bool ModelGetCollisionHeight(HModel model, const float point[3], u32 layer, float radius, float* height) {
    CModel* m = ModelFromHandle(model);
    ASSERT(height && "height");
    ASSERT(layer && "layer");
    if (layer > m->m_geom->m_collisionCount)
        return false;
    LoadPlacement(m);
    float distance = std::numeric_limits<float>::infinity();
    const GrVec3 origin{point[0], point[1], point[2] - COLLISION_RAY_HEIGHT};
    if (!GrGeosetRayDistanceCylinder(ModelCollisionLayerGeoset(m->m_geom, layer - 1), origin, GrVec3{0, 0, 1},
                                     radius, &distance))
        return false;
    *height = point[2] - COLLISION_RAY_HEIGHT + distance;
    // The hit distance is measured from the lowered start, so the offset is taken off again: for a
    // point at z 100 and a distance of 12050 the height is 150.
    return true;
}
