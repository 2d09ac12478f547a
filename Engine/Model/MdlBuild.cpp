// Model creation and building: a model file name becomes an instance whose graphics-core
// objects (geosets at three detail levels, clouds, cloths, lightnings, streaks, lights, the
// main graphics model, reserved texture transforms, ambient sounds) are made from the shared
// geometry and skeleton; the first build of a geometry resolves its animation indexes and makes
// its geosets. Files that give nothing to draw, or whose records break a rule the build relies
// on, give the placeholder cylinder instead (logged): model files are outside data.
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlEvents.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlOverlay.h"
#include "Engine/Model/MdlSeq.h"

namespace {

// Or-ed into the flags word of an animation's head by PrepareShared, when a layer with generated
// coordinates uses that animation as its own transform.
constexpr u32 TEX_ANIM_PROJECTED = 0x20000000;
// Bit of the material module's device caps. A device without it gets its cloths made with
// GR_CLOTH_NORMALIZE_NORMALS.
constexpr u32 CAPS_HARDWARE_NORMALS = 0x80;

// The placeholder: a white cylinder standing on the origin.
constexpr float PLACEHOLDER_RADIUS = 36.0f;
// Given to the cylinder as a negative z, so the body runs from z = 0 to z = -72.
constexpr float PLACEHOLDER_HEIGHT = 72.0f;
constexpr u32 PLACEHOLDER_SEGMENTS = 4;

// Instance flags the build sets.
constexpr u32 MODEL_INST_ALWAYS_ANIMATE = 0x40000;

// These readers work on byte offsets into packed records and check no bounds: the caller must know
// that the field lies inside the record.
u32 U32(const u8* p, u32 at) {
    return LoadLe32(p + at);
}
// Takes the stored bits as they are, so a file can deliver a NaN here. Checks on such values must
// be written so that a NaN fails them.
float F32(const u8* p, u32 at) {
    return std::bit_cast<float>(LoadLe32(p + at));
}
GrVec3 Vec(const u8* p, u32 at) {
    return GrVec3{F32(p, at), F32(p, at + 4), F32(p, at + 8)};
}
GrRange Range(const u8* p, u32 at) {
    return GrRange{F32(p, at), F32(p, at + 4)};
}

// The build's failures, logged once with the file's printable name.
void Fail(const CModelFile* file, const char* what) {
    char16_t name[300];
    MdlPrintableName(file->m_name.c_str(), name, 300);
    LogMsg(2, "Model %S: %s; drawn as the placeholder", name, what);
}

// 1-based index of the track of a section whose records start with their key; 0 for none.
u32 TrackIndex(const MdlSection& tracks, u32 key) {
    // Key 0 means that nothing is animated, so it is answered before the search and cannot match a
    // record whose key happens to be 0. Otherwise the first match wins: a key found in the third
    // record gives 3.
    if (!key)
        return 0;
    for (u32 i = 0; i < tracks.count; ++i)
        if (LoadLe32(tracks.Rec(i)) == key)
            return i + 1;
    return 0;
}

// The texture-transform animations: first every animation's 20-byte head (base offset, flags,
// key), then their key tracks (the section's records).
constexpr u32 TEX_ANIM_HEAD_BYTES = 20;
constexpr u32 TEX_ANIM_FLAGS_AT = 12;
constexpr u32 TEX_ANIM_KEY_AT = 16;

u8* TexAnimHead(CModelSkeleton* skel, u32 i) {
    return skel->m_texAnims.bytes.data() + (size_t)TEX_ANIM_HEAD_BYTES * i;
}

// Index of the texture-transform animation whose head carries the key; 0 for none.
u32 TexAnimIndex(const CModelSkeleton* skel, u32 key) {
    // The result is a plain 0-based index, unlike TrackIndex. A miss gives 0, which is also the
    // number of the first animation, so the result is below the count whenever the skeleton has an
    // animation.
    for (u32 i = 0; i < skel->m_texAnims.count; ++i)
        if (LoadLe32(skel->m_texAnims.bytes.data() + (size_t)TEX_ANIM_HEAD_BYTES * i + TEX_ANIM_KEY_AT) == key)
            return i;
    return 0;
}

bool ReservesIdentity(const CModelGeometry* g) {
    return (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) != 0;
}
// Texture transforms are numbered in one row: the animations from 0, then the reserved identity,
// then the reserved projection. With 3 animations and both reserved, identity is 3 and projection
// 4; with the projection alone, projection is 3. ReservedTextureTransforms must fill the slots by
// the same rule.
u32 IdentityTransformNumber(const CModelSkeleton* skel) {
    return skel->m_texAnims.count;
}
u32 ProjectionTransformNumber(const CModelGeometry* g, const CModelSkeleton* skel) {
    return skel->m_texAnims.count + (ReservesIdentity(g) ? 1 : 0);
}

// A material's colour track (1-based) and state flags.
struct MtlTrack {
    u32 track = 0;
    u32 stateFlags = 0;
};
// Materials share one index space, the layered ones first and the binary ones after them. With 5
// layered materials, index 6 is binary material 1. An index past both gives zeros, which callers
// read as no track.
MtlTrack MaterialTrack(const CModelGeometry* g, u32 index) {
    if (index < g->m_layeredMtls.size())
        return {g->m_layeredMtls[index].animIndex, g->m_layeredMtls[index].stateFlags};
    index -= (u32)g->m_layeredMtls.size();
    if (index < g->m_binaryMtls.size())
        return {g->m_binaryMtls[index].animIndex, g->m_binaryMtls[index].stateFlags};
    return {};
}

// A colour track's keys: times made seconds, colours as stored.
struct ColorKeys {
    std::vector<float> times;
    std::vector<u32> colors;
};
// The track must not be 0, because the record is fetched at track - 1; callers test for that
// first. A record holds its key, a key count n, n times and then n colours: with n = 3 the times
// stand at bytes 8, 12 and 16 and the colours at 20, 24 and 28.
ColorKeys ColorTrack(const CModelSkeleton* skel, u32 track) {
    ColorKeys k;
    const u8* r = skel->m_colorTracks.Rec(track - 1);
    const u32 n = LoadLe32(r + 4);
    for (u32 i = 0; i < n; ++i) {
        // Stored times are signed counts of 1/100000 second, so 50000 becomes 0.5.
        k.times.push_back((float)(i32)LoadLe32(r + 8 + 4 * (size_t)i) * 0.00001f);
        k.colors.push_back(LoadLe32(r + 8 + 4 * ((size_t)n + i)));
    }
    return k;
}

}  // namespace

// ---- The file rules the build relies on ------------------------------------------------------

bool MdlWalkCloths(const CModelGeometry* g, std::vector<MdlClothRec>* out) {
    // Walks the variable-sized records from front to back, filling one MdlClothRec per cloth with
    // pointers into the geometry's own bytes. The results are therefore valid only while m_cloths
    // stays unchanged. On failure the records already walked remain in out.
    const u8* p = g->m_cloths.bytes.data();
    const u8* end = p + g->m_cloths.bytes.size();
    for (u32 i = 0; i < g->m_clothCount; ++i) {
        // The fixed header must fit before its fields are read; the blocks behind it are measured
        // by the reader.
        if (end - p < (ptrdiff_t)MDL_CLOTH_HEADER_BYTES)
            return false;
        MdlClothRec c{};
        c.head = p;
        const u8 flags = p[12];
        c.groups = U32(p, 0);
        c.transforms = U32(p, 4);
        c.vertexCount = LoadLe16(p + 20);
        // A vertex is 12 bytes plus 8 for each texture coordinate set, whose number is the low
        // five bits of byte 19. Two sets make 28 bytes.
        c.vertexBytes = 12 + 8 * (p[19] & 0x1F);
        c.indexCount = U32(p, 22);
        c.lockCount = U32(p, 26);
        c.shapes = U32(p, 30);
        c.softLocks = LoadLe16(p + 34);
        c.edges0 = LoadLe16(p + 36);
        c.edges1 = LoadLe16(p + 38);
        c.vertices1 = LoadLe16(p + 40);
        c.indices1 = U32(p, 42);
        // With soft locks the lock block has a word for every vertex, without them only for the
        // locked ones. Taking the wrong number here would shift every block that follows.
        c.locks = (flags & MDL_CLOTH_FLAG_SOFT_LOCKS) ? c.vertexCount : c.lockCount;
        // Number of vertices that the full cloth has beyond the low-detail one: 100 against 60
        // gives 40. A low count above the full one gives 0 instead of wrapping round to a huge
        // unsigned number.
        c.transitions = (flags & MDL_CLOTH_FLAG_NO_LOD) || c.vertices1 > c.vertexCount ? 0 : c.vertexCount - c.vertices1;
        // The order of the Take calls is the order of the blocks in the file and must not change.
        // Sizes are multiplied in 64 bits, so that large 32-bit counts cannot wrap to a small size
        // that seems to fit.
        CMdlReader in(p + MDL_CLOTH_HEADER_BYTES, end);
        c.groupWords = in.Take(4ull * c.groups);
        c.transformWords = in.Take(4ull * c.transforms);
        c.lockWords = in.Take(4ull * c.locks);
        c.vertices = in.Take((u64)c.vertexBytes * c.vertexCount);
        c.indices = in.Take(2ull * c.indexCount);
        c.shapeRecs = in.Take((u64)MDL_CLOTH_SHAPE_BYTES * c.shapes);
        c.weights = in.Take(4ull * c.softLocks);
        c.edgePairs0 = in.Take(4ull * c.edges0);
        c.rest0 = in.Take(4ull * c.edges0);
        c.edgePairs1 = in.Take(4ull * c.edges1);
        c.rest1 = in.Take(4ull * c.edges1);
        c.indexes1 = in.Take(2ull * c.indices1);
        c.bary = in.Take(12ull * c.transitions);
        c.tris = in.Take(6ull * c.transitions);
        // One test covers all the blocks above, so none of their pointers may be used before it.
        if (!in.Ok())
            return false;
        p = in.Pos();
        out->push_back(c);
    }
    // Bytes left over after the last cloth also refuse the file; without cloths the block must be
    // empty.
    return p == end;
}

namespace {

// Whether the pose, walking the action points the bones of s carry (s poses the bones of the
// model's own skeleton), hands every cloud emitter and streak emitter its action point's
// transform: each action point in turn takes the emitters that name it, in their order, so
// emitters must name placed points in ascending order. A streak's second edge must be placed
// too. clouds: whether the cloud emitters are; placed: how many points the bones place.
bool EmittersPlaced(const CModelGeometry* g, const CModelSkeleton* own, const CModelSkeleton* s, bool* clouds,
                    u32* placed) {
    // Three cursors that only move forward. Emitters naming points 0, 0, 2 are all taken; with 2,
    // 0 the second is never reached, because point 0 has already passed when its turn comes, and
    // the check fails.
    u32 point = 0, cloud = 0, streak = 0;
    for (u32 i = 0; i < own->m_boneCount; ++i) {
        // Bone records are 16 bytes with the flags word at byte 12, whose bits 8 to 12 count the
        // bone's action points. The loop runs over own's bones but reads s, so s must have at
        // least as many.
        const u32 flags = U32(s->m_bones.bytes.data() + 16 * (size_t)i, 12);
        for (u32 n = (flags >> 8) & 0x1F; n > 0 && point < own->m_actionPointCount; --n, ++point) {
            while (cloud < g->m_emitterCount &&
                   U32(g->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * cloud, MDL_EMITTER_POINT_AT) == point)
                ++cloud;
            while (streak < g->m_streakCount &&
                   U32(g->m_streakEmitters.data() + (size_t)MDL_STREAK_EMITTER_BYTES * streak,
                       MDL_STREAK_EMITTER_POINT_A_AT) == point)
                ++streak;
        }
    }
    *clouds = cloud == g->m_emitterCount;
    // The clouds result is set before either failure return, so that the caller can tell which
    // kind of emitter failed; placed is written only on success.
    if (!*clouds || streak != g->m_streakCount)
        return false;
    // The second edge too must be a point the pose places.
    for (u32 e = 0; e < g->m_streakCount; ++e)
        if (U32(g->m_streakEmitters.data() + (size_t)MDL_STREAK_EMITTER_BYTES * e, MDL_STREAK_EMITTER_POINT_B_AT) >=
            point)
            return false;
    *placed = point;
    return true;
}

}  // namespace

// Checks everything before the build makes anything, so a refusal leaves nothing to undo. The
// functions that make the objects use many of these indexes without testing them again, so a rule
// dropped here needs a test there.
bool ModelBuildCheck(const CModelGeometry* g, const CModelSkeleton* skel) {
    // Comes first because the checks below read the skeleton's bones, sounds and animations.
    if (!ModelSkeletonCheck(skel))
        return false;
    // The pose takes a sequence's bone records from its lineage skeleton.
    for (const CModelSkeleton* l : skel->m_lineage)
        if (l && !ModelSkeletonCheck(l))
            return false;
    const u32 materials = g->MaterialCount();
    for (u32 i = 0; i < g->m_geoCount; ++i)
        if (g->GeoMaterialIndex(i) >= materials)
            return Fail(g, "a geoset names a material past the count"), false;
    for (u32 i = 0; i < g->m_cloudCount; ++i) {
        const u8* c = g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * i;
        if (U32(c, 8) >= materials)
            return Fail(g, "a cloud names a material past the count"), false;
        // Written as a negated comparison so that a NaN scale is refused as well as a negative
        // one.
        if (!(F32(c, 16) >= 0.0f))
            return Fail(g, "a cloud's scale is negative"), false;
        // Byte 60 is the cell field: MakeClouds sets a flipbook only when it is nonzero, so with 0
        // there the four fields behind it must be zero too.
        if (!U32(c, 60) && (U32(c, 64) || U32(c, 68) || U32(c, 72) || F32(c, 76) != 0.0f))
            return Fail(g, "a cloud has flipbook fields without cells"), false;
    }
    // Each cloud's emitters are numbered 0, 1, ... within it, once each; the numbers name them
    // to the cloud.
    std::vector<u32> firstOfCloud;
    // Gives the first place of each cloud's emitters, with one more entry after the last cloud,
    // since the range test below reads entry cloud + 1.
    if (!ModelCloudEmitterStarts(g, &firstOfCloud))
        return Fail(g, "a cloud's emitters are not numbered within it"), false;
    std::vector<u8> taken(g->m_emitterCount, 0);
    for (u32 e = 0; e < g->m_emitterCount; ++e) {
        const u32 cloud = g->m_emitterCloud[e];
        // Must precede the lookup below, which uses the cloud number as an index.
        if (cloud >= g->m_cloudCount)
            return Fail(g, "a cloud's emitters are not numbered within it"), false;
        const u32 place = firstOfCloud[cloud] + g->m_emitterIndexInCloud[e];
        // With starts 0, 2, 5, emitter number 1 of cloud 1 has place 3, while number 3 would have
        // place 5, past that cloud's range, and is refused. The post-increment passes the first
        // emitter on a place and refuses the second. Distinct places are what lets MakeClouds
        // invert this numbering.
        if (place >= firstOfCloud[cloud + 1] || taken[place]++)
            return Fail(g, "a cloud's emitters are not numbered within it"), false;
    }
    std::vector<MdlClothRec> cloths;
    if (!MdlWalkCloths(g, &cloths))
        return Fail(g, "the cloth records do not add up"), false;
    for (const MdlClothRec& c : cloths) {
        if (U32(c.head, 8) >= materials)
            return Fail(g, "a cloth names a material past the count"), false;
        // A cloth of 100 vertices with 20 locked ones must bring 80 weights. A count of 0, or a
        // cloth without the soft-lock flag, is not tested, as MakeCloths then sets no weights.
        if (c.softLocks && (c.head[12] & MDL_CLOTH_FLAG_SOFT_LOCKS) && c.softLocks != c.vertexCount - c.lockCount)
            return Fail(g, "a cloth's soft locks are not its free vertices"), false;
        if (!c.head[MDL_CLOTH_RIGIDNESS_AT] || c.head[MDL_CLOTH_RIGIDNESS_AT] >= 32)
            return Fail(g, "a cloth's rigidness is outside 1 to 31"), false;
    }
    for (u32 i = 0; i < g->m_lightningSystemCount; ++i)
        if (U32(g->m_lightningSystems.data() + (size_t)MDL_LIGHTNING_BYTES * i, 4) >= materials)
            return Fail(g, "a lightning names a material past the count"), false;
    for (u32 i = 0; i < g->m_streakSystemCount; ++i)
        if (U32(g->m_streakSystems.data() + (size_t)MDL_STREAK_BYTES * i, 4) >= materials)
            return Fail(g, "a streak names a material past the count"), false;
    // Every emitter hangs on an action point that a bone places, whichever skeleton poses.
    std::vector<const CModelSkeleton*> posing{skel};
    // A lineage skeleton with fewer bones than the model's own is left out; this also keeps
    // EmittersPlaced from reading past its bone records.
    for (const CModelSkeleton* l : skel->m_lineage)
        if (l && l->m_boneCount >= skel->m_boneCount)
            posing.push_back(l);
    // Repeated for each skeleton because the number of action points per bone comes from the
    // posing skeleton, so the same emitters can be placed by one and not by another.
    for (const CModelSkeleton* s : posing) {
        bool clouds;
        // Receives how many action points this skeleton places; lightning sources and targets must
        // name points below it.
        u32 placed = 0;
        if (!EmittersPlaced(g, skel, s, &clouds, &placed))
            return Fail(g, clouds ? "a streak emitter hangs on no action point a bone places"
                                  : "a cloud emitter hangs on no action point a bone places"),
                   false;
        // Lightning's sources and targets stand at action points (and follow their visibility).
        for (u32 i = 0; i < (u32)(g->m_lightningSources.size() / MDL_LIGHTNING_SOURCE_BYTES); ++i)
            if (U32(g->m_lightningSources.data() + (size_t)MDL_LIGHTNING_SOURCE_BYTES * i, 0) >= placed)
                return Fail(g, "a lightning source stands on no action point a bone places"), false;
        for (u32 i = 0; i < (u32)(g->m_lightningTargets.size() / MDL_LIGHTNING_TARGET_BYTES); ++i)
            if (U32(g->m_lightningTargets.data() + (size_t)MDL_LIGHTNING_TARGET_BYTES * i, 0) >= placed)
                return Fail(g, "a lightning target stands on no action point a bone places"), false;
    }
    // Layers of generated coordinates that carry their own transform name an animation.
    for (u32 layer = 0; layer < g->m_layeredLayerCount; ++layer) {
        // The stage arrays are indexed by kind of value first and by layer second.
        const u32 a = g->m_stages[MDL_STAGE_ARG_A][layer];
        const i32 b = (i32)g->m_stages[MDL_STAGE_ARG_B][layer];
        // A negative b marks generated coordinates and bit 0x800 of a says that the layer brings
        // its own transform. A layer with key 0 is not looked up, as PrepareShared leaves its
        // stored transform number alone.
        if (b < 0 && (a & 0x800) && g->m_stages[MDL_STAGE_HASH][layer] &&
            TexAnimIndex(skel, g->m_stages[MDL_STAGE_HASH][layer]) >= skel->m_texAnims.count)
            return Fail(g, "a projected layer names no texture animation"), false;
    }
    for (const MdlBinaryTransform& t : g->m_binaryTransforms) {
        if (t.key)
            continue;
        // A transform without a key uses one of the reserved slots: the projection with bit 0x1,
        // otherwise the identity. ReservedTextureTransforms fills only the slots the file's flags
        // reserve, so an unreserved one would point at a slot it never sets.
        const u32 need = (t.flags & 0x1) ? MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM
                                         : MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
        if (!(g->m_geometryFlags & need))
            return Fail(g, "a material transform needs a reserved transform the file does not reserve"), false;
    }
    // Visibility actions (types 0 to 5; a combine leaves out the parts with others) name lights,
    // clouds, action points and submodels that exist; type 4 counts from the first cloth.
    for (u32 k = 0; k < g->m_itemLists.count; ++k) {
        const u8* list = g->m_itemLists.Rec(k);
        for (u32 i = 0; i < U32(list, 0); ++i) {
            // A list is a count word followed by pairs of type and index, 8 bytes each: pair 2 has
            // its type at byte 20 and its index at byte 24.
            const u32 type = U32(list, 4 + 8 * i), index = U32(list, 8 + 8 * i);
            if (type > MDL_VIS_ACTION_LAST_TYPE)
                return Fail(g, "a visibility action is of an unknown type"), false;
            // Each type counts its objects in its own way; types 0 and 5 range over all
            // components. With 10 components, 4 geosets and 2 clouds, type 4 allows indexes 0 to
            // 3. This relies on the component order that MakeComponents keeps.
            const u64 limit = type == 1   ? g->m_lightCount
                              : type == 2 ? g->m_cloudCount
                              : type == 3 ? skel->m_actionPointCount
                              : type == 4 ? g->ComponentCount() - g->m_geoCount - g->m_cloudCount
                                          : g->ComponentCount();
            if (index >= limit)
                return Fail(g, "a visibility action names an object past the count"), false;
        }
    }
    // Sounds name their paths.
    for (u32 i = 0; i < skel->m_soundCount; ++i) {
        // The block starts with 4 bytes per sound, and the 18-byte rows follow. With 3 sounds, row
        // 1 starts at byte 30 and its path number is at byte 34.
        const u8* row = skel->m_soundBlock.data() + 4 * (size_t)skel->m_soundCount + 18 * (size_t)i;
        if (LoadLe32(row + 4) >= skel->m_soundPaths.Count())
            return Fail(skel, "a sound names a path past the paths"), false;
    }
    return true;
}

namespace {

// ---- Shared data of a geometry ---------------------------------------------------------------

void PrepareShared(CModelGeometry* g, CModelSkeleton* skel) {
    // Keys from the file become 1-based track numbers in the shared records, so every instance of
    // this geometry sees them. A 0 stays for no track, which the makers test before they call
    // ColorTrack.
    for (MdlLayeredMtl& m : g->m_layeredMtls)
        m.animIndex = TrackIndex(skel->m_colorTracks, m.animHash);
    for (MdlBinaryMtl& m : g->m_binaryMtls)
        m.animIndex = TrackIndex(skel->m_colorTracks, m.animHash);
    const u32 projection = ProjectionTransformNumber(g, skel);
    for (u32 layer = 0; layer < g->m_layeredLayerCount; ++layer) {
        // References into the shared stage arrays: a and transform are rewritten in place.
        u32& a = g->m_stages[MDL_STAGE_ARG_A][layer];
        const i32 b = (i32)g->m_stages[MDL_STAGE_ARG_B][layer];
        const u32 hash = g->m_stages[MDL_STAGE_HASH][layer];
        u32& transform = g->m_stages[MDL_STAGE_TRANSFORM][layer];
        if (hash)
            transform = TexAnimIndex(skel, hash);
        // A generated layer without its own transform gets the reserved projection, even if a key
        // was resolved just above, and is then marked as having a transform.
        if (b < 0 && !(a & 0x800)) {
            transform = projection;
            a |= 0x800;
        } else if (b < 0 && transform < skel->m_texAnims.count) {
            // The layer's own animation is told that it drives projected coordinates. The test
            // against the count keeps the write inside the heads, since a stored or reserved
            // number can lie past them. Or-ing keeps the other flags, also when several layers
            // share the animation.
            u8* head = TexAnimHead(skel, transform);
            StoreLe32(head + TEX_ANIM_FLAGS_AT, LoadLe32(head + TEX_ANIM_FLAGS_AT) | TEX_ANIM_PROJECTED);
        }
    }
    // Constants bound to tracks: the table by the constant's kind bits.
    for (MdlBinaryConst& c : g->m_binaryConsts) {
        // Both bits together mean byte tracks, so that case must be tested first; bit 0x2 alone
        // means float tracks, 0x4 alone colour tracks, and neither vector tracks.
        const MdlSection* table = (c.flags & 0x2) && (c.flags & 0x4) ? &skel->m_byteTracks
                                  : (c.flags & 0x2)                   ? &skel->m_floatTracks
                                  : (c.flags & 0x4)                   ? &skel->m_colorTracks
                                                                      : &skel->m_vectorTracks;
        c.index = TrackIndex(*table, c.key);
    }
    for (MdlBinaryTransform& t : g->m_binaryTransforms) {
        if (t.key)
            t.index = TexAnimIndex(skel, t.key);
        else
            t.index = (t.flags & 0x1) ? projection : IdentityTransformNumber(skel);
    }
    // The preparation must run once per geometry. A second pass would find the 0x800 bit that the
    // first one set, and a layer with both a key and the reserved projection would lose the
    // projection to its keyed animation.
    g->m_sharedReady = true;
}

// Closes every geoset of the geometry and leaves the slots empty.
void DropGeosets(CModelGeometry* g) {
    // Each slot holds a handle of its own, duplicates included, so each is closed by itself.
    for (HGrGeoset& s : g->m_geosets) {
        HandleCloseSafe(s);
        s = nullptr;
    }
    // Also gives the array its size before the first build: three detail levels, one after
    // another, with m_geoCount slots each.
    g->m_geosets.assign(3 * (size_t)g->m_geoCount, nullptr);
}

}  // namespace

// A refused geoset leaves none made, so that a later call tries them all again instead of
// finding the first one made and the others empty.
bool ModelMakeGeosets(CModelGeometry* g) {
    // Looking at the first slot is enough, because a failure empties them all. A geometry without
    // geosets counts as made.
    if (g->m_geosets.size() == 3 * (size_t)g->m_geoCount && (!g->m_geoCount || g->m_geosets[0]))
        return true;
    DropGeosets(g);
    for (u32 i = 0; i < g->m_geoCount; ++i) {
        const u8* h = g->m_geos.Rec(i);
        // Index counts of the three detail levels, from the most detailed down.
        const u32 full = U32(h, 4), lod1 = U32(h, 8), lod2 = U32(h, 12);
        const u32 v = U32(h, 16), fvf = U32(h, 20), groups = U32(h, 24), transforms = U32(h, 28);
        const u8* lists = h + MDL_GEO_HEAD_BYTES;
        // A level with the same index count as the one before it has no list of its own in the
        // file. Counts of 300, 300 and 120 give 300 + 0 + 120 = 420 stored indexes.
        const u32 listCount = full + (lod1 != full ? lod1 : 0) + (lod2 != lod1 ? lod2 : 0);
        // After the lists come the vertices, the group counts and the transform words without
        // gaps, so each start is computed from the size of the block before it.
        const u8* vertices = lists + 2 * (size_t)listCount;
        const u8* groupWords = vertices + (size_t)GrFvfGetSize(fvf) * v;
        const u8* transformWords = groupWords + 4 * (size_t)groups;
        // The words are copied into typed arrays, because their place in the record depends on the
        // counts and need not be aligned.
        std::vector<u16> idx(listCount);
        std::memcpy(idx.data(), lists, 2 * (size_t)listCount);
        std::vector<u32> groupCounts(groups), sources(transforms);
        std::memcpy(groupCounts.data(), groupWords, 4 * (size_t)groups);
        std::memcpy(sources.data(), transformWords, 4 * (size_t)transforms);
        HGrGeoset a = GrGeosetCreateGrouped(v, fvf, vertices, full, idx.data(), groups, groupCounts.data(), transforms,
                                            sources.data(), GR_GEOSET_COPY);
        if (!a)
            return DropGeosets(g), false;
        g->m_geosets[i] = a;
        // An equal count means the same list, so the level shares the geoset through a duplicated
        // handle. The duplicate gives the slot something of its own to close.
        HGrGeoset b = lod1 == full ? (HGrGeoset)HandleDuplicate(a)
                                   : GrGeosetCreateFromGeoset(a, lod1, idx.data() + full, GR_GEOSET_COPY);
        if (!b)
            return DropGeosets(g), false;
        // Levels lie one after another: with 4 geosets, geoset 1 has slots 1, 5 and 9.
        g->m_geosets[g->m_geoCount + i] = b;
        // The third list starts after the first and, if the second level has its own, after that
        // too. With counts 300, 200, 120 it starts at index 500; with 300, 300, 120 at 300.
        const u16* second = idx.data() + full + (lod1 != full ? lod1 : 0);
        HGrGeoset c = lod2 == lod1 ? (HGrGeoset)HandleDuplicate(b) : GrGeosetCreateFromGeoset(a, lod2, second, GR_GEOSET_COPY);
        if (!c)
            return DropGeosets(g), false;
        g->m_geosets[2 * (size_t)g->m_geoCount + i] = c;
    }
    return true;
}

namespace {

// ---- The instance's effect objects -------------------------------------------------------------

struct Components {
    // Two parallel arrays: entry i of each describes the same component. Every push into one needs
    // a push into the other, since ModelBuild passes them on with a single count.
    std::vector<const void*> geometry;
    std::vector<u32> materials;
};

bool MakeClouds(CModel* m, Components* out) {
    const CModelGeometry* g = m->m_geom;
    // The slot just past the model's own transform slots, for clouds that name none. IdentitySlot
    // sets it when the geometry asks for that.
    const u32 identity = g->m_transformSlotCount;
    // The emitter block is followed by three arrays over all obstacle planes: the planes
    // themselves, their drags and their types.
    const u8* planes = g->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * g->m_emitterCount;
    const u8* drags = planes + (size_t)MDL_PLANE_BYTES * g->m_obstaclePlaneCount;
    const u8* types = drags + 4 * (size_t)g->m_obstaclePlaneCount;
    // Runs on from cloud to cloud: each takes the next planes from the shared arrays, as its
    // record stores only how many it has.
    u32 plane = 0;
    m->m_iClouds.assign(g->m_cloudCount, ModelCloudSlot{});
    for (u32 i = 0; i < g->m_cloudCount; ++i) {
        const u8* r = g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * i;
        const i32 slot = (i32)U32(r, 4);
        HGrCloud cloud = GrCloudCreate(slot < 0 ? identity : (u32)slot, F32(r, 16), Vec(r, 28), Vec(r, 40), F32(r, 24),
                                       Range(r, 52), 0.0f, nullptr, U32(r, 0));
        if (!cloud)
            return Fail(g, "a cloud was refused"), false;
        // Stored at once, so that ModelUnbuild can close the cloud if a later step fails.
        m->m_iClouds[i].cloud = cloud;
        if (const u32 key = U32(r, 12)) {
            const u32 track = TrackIndex(m->m_skel->m_cloudScaleTracks, key);
            // A missing scale track is only logged: the cloud stays in use with the constant scale
            // it was made with.
            if (!track) {
                char16_t name[300];
                MdlPrintableName(g->m_name.c_str(), name, 300);
                LogMsg(2, "%S: missing cloud scale anim", name);
            } else {
                // Same layout as a colour track, with float scales in place of the colours.
                const u8* t = m->m_skel->m_cloudScaleTracks.Rec(track - 1);
                const u32 n = LoadLe32(t + 4);
                std::vector<float> times(n), scales(n);
                for (u32 k = 0; k < n; ++k) {
                    times[k] = (float)(i32)LoadLe32(t + 8 + 4 * (size_t)k) * 0.00001f;
                    scales[k] = std::bit_cast<float>(LoadLe32(t + 8 + 4 * ((size_t)n + k)));
                }
                GrCloudSetScaleRamp(cloud, n, times.data(), scales.data());
            }
        }
        const u32 count = U32(r, 84);
        // Added in 64 bits, so that a huge count cannot wrap past the test. ModelBuildCheck does
        // not cover this rule, so it has to be kept here, before the planes are read.
        if ((u64)plane + count > g->m_obstaclePlaneCount)
            return Fail(g, "a cloud's obstacle planes run past the block"), false;
        if (count) {
            std::vector<float> p(4 * (size_t)count), d(count);
            std::vector<u32> t(count);
            for (u32 k = 0; k < count; ++k) {
                for (u32 c = 0; c < 4; ++c)
                    p[4 * (size_t)k + c] = F32(planes, MDL_PLANE_BYTES * (plane + k) + 4 * c);
                d[k] = F32(drags, 4 * (plane + k));
                t[k] = U32(types, 4 * (plane + k));
            }
            GrCloudSetObstacles(cloud, count, reinterpret_cast<const float(*)[4]>(p.data()), t.data(), d.data());
        }
        // Advances for every cloud, also for one without planes, where count is 0.
        plane += count;
        if (U32(r, 60))
            GrCloudSetFlipbook(cloud, U32(r, 60), U32(r, 64), U32(r, 68), U32(r, 72), F32(r, 76));
        const MtlTrack mt = MaterialTrack(g, U32(r, 8));
        // Clouds take the colour ramp only if the material has state bit 0x1 as well as a track;
        // lightnings need just the track.
        if ((mt.stateFlags & 0x1) && mt.track) {
            const ColorKeys k = ColorTrack(m->m_skel, mt.track);
            GrCloudSetColorRamp(cloud, (u32)k.times.size(), k.times.data(), k.colors.data());
        }
    }
    // Indexed by the shape code of the file, 0 to 4. Any other code falls back to the last entry,
    // the rectangle.
    static constexpr u32 SHAPES[] = {GR_CLOUD_SHAPE_RING, GR_CLOUD_SHAPE_LINE, GR_CLOUD_SHAPE_MODEL,
                                     GR_CLOUD_SHAPE_SPHERE, GR_CLOUD_SHAPE_RECT};
    // The emitters are added to each cloud in their order within it, so that the cloud's
    // numbers are theirs.
    std::vector<u32> firstOfCloud, byPlace(g->m_emitterCount);
    ModelCloudEmitterStarts(g, &firstOfCloud);
    // Inverts the numbering: if cloud 1 starts at place 2, its emitter number 0 is written to
    // byPlace[2]. ModelBuildCheck has shown that no two emitters share a place, so none overwrites
    // another.
    for (u32 e = 0; e < g->m_emitterCount; ++e)
        byPlace[firstOfCloud[g->m_emitterCloud[e]] + g->m_emitterIndexInCloud[e]] = e;
    for (const u32 e : byPlace) {
        const u8* r = g->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * e;
        const u32 cloud = g->m_emitterCloud[e];
        const u32 code = U32(r, 20);
        const u32 shape = SHAPES[code < 5 ? code : 4];
        // The number returned is only compared with the refusal value; the emitter's place in the
        // order of adding serves as its number.
        if (GrCloudAddEmitter(m->m_iClouds[cloud].cloud, shape, F32(r, 24), Range(r, 28), Vec(r, 36), Range(r, 48),
                              Range(r, 56), Range(r, 64), Range(r, 72)) == GR_CLOUD_NO_EMITTER)
            return Fail(g, "a cloud emitter was refused"), false;
    }
    for (u32 i = 0; i < g->m_cloudCount; ++i) {
        out->geometry.push_back(m->m_iClouds[i].cloud);
        out->materials.push_back(U32(g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * i, 8));
    }
    return true;
}

bool MakeCloths(CModel* m, u32 caps, Components* out) {
    const CModelGeometry* g = m->m_geom;
    std::vector<MdlClothRec> recs;
    // The result needs no test here, because ModelBuildCheck has walked the same records and
    // refused the file if they did not add up.
    MdlWalkCloths(g, &recs);
    for (const MdlClothRec& c : recs) {
        const u8 flags = c.head[12];
        const u32 texCount = c.head[19] & 0x1F;
        u32 grFlags = 0;
        if (flags & 0x1)
            grFlags |= GR_CLOTH_TWO_SIDED;
        if (!(caps & CAPS_HARDWARE_NORMALS))
            grFlags |= GR_CLOTH_NORMALIZE_NORMALS;
        if (flags & MDL_CLOTH_FLAG_SOFT_LOCKS)
            grFlags |= GR_CLOTH_SOFT_LOCK;
        // The blocks are unaligned in the file: copied into arrays of their types.
        auto words = [](const u8* p, u32 n) {
            std::vector<u32> w(n);
            std::memcpy(w.data(), p, 4 * (size_t)n);
            return w;
        };
        auto halves = [](const u8* p, u32 n) {
            std::vector<u16> w(n);
            std::memcpy(w.data(), p, 2 * (size_t)n);
            return w;
        };
        auto floats = [](const u8* p, u32 n) {
            std::vector<float> w(n);
            std::memcpy(w.data(), p, 4 * (size_t)n);
            return w;
        };
        // Holds c.locks words, which with soft locks is one per vertex, while GrClothCreate is
        // also told c.lockCount, the number of locked vertices.
        const std::vector<u32> lockWords = words(c.lockWords, c.locks);
        const std::vector<u32> groupWords = words(c.groupWords, c.groups);
        const std::vector<u32> transformWords = words(c.transformWords, c.transforms);
        const std::vector<u16> indices = halves(c.indices, c.indexCount);
        std::vector<u8> vertices(c.vertices, c.vertices + (size_t)c.vertexBytes * c.vertexCount);
        HGrCloth cloth = GrClothCreate(texCount, c.vertexCount, vertices.data(), c.indexCount, indices.data(), c.lockCount,
                                       lockWords.data(), c.groups, groupWords.data(), c.transforms,
                                       transformWords.data(), grFlags);
        if (!cloth)
            return Fail(g, "a cloth was refused"), false;
        // Kept before the steps that can still fail, so that ModelUnbuild closes a half-configured
        // cloth too.
        m->m_iCloths.push_back(cloth);
        // Parallel to m_iCloths: both grow together here and are cleared together in ModelUnbuild.
        m->m_clothParams.push_back({c.head[MDL_CLOTH_RIGIDNESS_AT], F32(c.head, MDL_CLOTH_MASS_AT)});
        // Each edge has two vertex numbers and one float, hence twice as many halves as floats.
        // From here ok short-circuits: after the first refusal no further call is made on this
        // cloth.
        bool ok = GrClothSetConstraints(cloth, 0, c.edges0, halves(c.edgePairs0, 2 * c.edges0).data(),
                                        floats(c.rest0, c.edges0).data());
        if (!(flags & MDL_CLOTH_FLAG_NO_LOD)) {
            // Each transition vertex has three weights and three vertex numbers, so both arrays
            // hold 3 * c.transitions entries: 40 transitions need 120 of each.
            ok = ok && GrClothSetLowLod(cloth, c.vertices1, c.indices1, halves(c.indexes1, c.indices1).data(),
                                        floats(c.bary, 3 * c.transitions).data(),
                                        halves(c.tris, 3 * c.transitions).data());
            ok = ok && GrClothSetConstraints(cloth, 1, c.edges1, halves(c.edgePairs1, 2 * c.edges1).data(),
                                             floats(c.rest1, c.edges1).data());
        }
        for (u32 s = 0; s < c.shapes && ok; ++s) {
            const u8* r = c.shapeRecs + (size_t)MDL_CLOTH_SHAPE_BYTES * s;
            const float centre[3] = {F32(r, 8), F32(r, 12), F32(r, 16)};
            const float axis[3] = {F32(r, 20), F32(r, 24), F32(r, 28)};
            ok = GrClothAddCollider(cloth, U32(r, 0), U32(r, 4), centre, axis, F32(r, 32));
        }
        // Both conditions are needed: weights may be stored without the flag, and the walk skips
        // over them in that case. When they are used, ModelBuildCheck has matched their number to
        // the free vertices.
        if (ok && c.softLocks && (flags & MDL_CLOTH_FLAG_SOFT_LOCKS))
            ok = GrClothSetSoftLock(cloth, c.softLocks, floats(c.weights, c.softLocks).data());
        if (!ok)
            return Fail(g, "a cloth's records were refused"), false;
        out->geometry.push_back(cloth);
        out->materials.push_back(U32(c.head, 8));
    }
    return true;
}

bool MakeLightnings(CModel* m, Components* out) {
    const CModelGeometry* g = m->m_geom;
    const u32 identity = g->m_transformSlotCount;
    // Sources and targets of all systems lie in two common arrays. These cursors run on across the
    // systems, each of which stores only its own counts.
    u32 source = 0, target = 0;
    for (u32 i = 0; i < g->m_lightningSystemCount; ++i) {
        const u8* r = g->m_lightningSystems.data() + (size_t)MDL_LIGHTNING_BYTES * i;
        const float lifetime[2] = {F32(r, 8), F32(r, 12)};
        HGrLightning l = GrLightningCreate(identity, lifetime, F32(r, 16), U32(r, 20), F32(r, 24), F32(r, 28),
                                           F32(r, 32), F32(r, 36), (U32(r, 0) & 0x4) ? 1 : 0);
        if (!l)
            return Fail(g, "a lightning was refused"), false;
        m->m_iLightnings.push_back(l);
        // Codes 0 to 2 pass through; anything else becomes 0.
        auto kind = [](u32 code) { return code <= 2 ? code : 0u; };
        for (u32 k = 0; k < U32(r, 40); ++k, ++source) {
            const u8* s = g->m_lightningSources.data() + (size_t)MDL_LIGHTNING_SOURCE_BYTES * source;
            // The position is a fixed start value, -100 on x for sources and 100 for targets. The
            // action point the record names in its first word is not read here.
            if (GrLightningAddSource(l, kind(U32(s, 4)), F32(s, 8), Range(s, 12), GrVec3{-100, 0, 0}, U32(s, 20)) ==
                GR_LIGHTNING_NO_INDEX)
                return Fail(g, "a lightning source was refused"), false;
        }
        for (u32 k = 0; k < U32(r, 44); ++k, ++target) {
            const u8* t = g->m_lightningTargets.data() + (size_t)MDL_LIGHTNING_TARGET_BYTES * target;
            if (GrLightningAddTarget(l, kind(U32(t, 4)), Range(t, 8), GrVec3{100, 0, 0}) == GR_LIGHTNING_NO_INDEX)
                return Fail(g, "a lightning target was refused"), false;
        }
        const MtlTrack mt = MaterialTrack(g, U32(r, 4));
        if (mt.track) {
            const ColorKeys keys = ColorTrack(m->m_skel, mt.track);
            GrLightningSetColorRamp(l, (u32)keys.times.size(), keys.times.data(), keys.colors.data());
        }
        out->geometry.push_back(l);
        out->materials.push_back(U32(r, 4));
    }
    return true;
}

bool MakeStreaks(CModel* m, Components* out) {
    const CModelGeometry* g = m->m_geom;
    for (u32 i = 0; i < g->m_streakSystemCount; ++i) {
        const i32 slot = (i32)U32(g->m_streakSystems.data() + (size_t)MDL_STREAK_BYTES * i, 8);
        // A negative slot means that the streak names none and gets the one past the model's own,
        // as clouds do.
        HGrStreak s = GrStreakCreate(slot == -1 || slot < 0 ? g->m_transformSlotCount : (u32)slot);
        if (!s)
            return Fail(g, "a streak was refused"), false;
        m->m_iStreaks.push_back(s);
    }
    // One state per emitter, in file order, not per system.
    m->m_streakStates.assign(g->m_streakCount, ModelStreakState{});
    for (u32 e = 0; e < g->m_streakCount; ++e) {
        const u8* r = g->m_streakEmitters.data() + (size_t)MDL_STREAK_EMITTER_BYTES * e;
        // The emitter names its system by index, so all streaks have to be made, in file order,
        // before this loop starts.
        const u32 emitter =
            GrStreakAddEmitter(m->m_iStreaks[U32(r, 4)], F32(r, 68), F32(r, 72), F32(r, 76), U32(r, 0) & 0x7);
        if (emitter == GR_STREAK_NO_EMITTER)
            return Fail(g, "a streak emitter was refused"), false;
        // The number is the one its own streak gave it, so it can differ from e: the first emitter
        // of a second streak is numbered anew there.
        m->m_streakStates[e].emitter = emitter;
        // Track 0 stands for an emitter without an animated colour.
        m->m_streakStates[e].colorTrack = TrackIndex(m->m_skel->m_colorTracks, U32(r, 80));
    }
    for (u32 i = 0; i < g->m_streakSystemCount; ++i) {
        out->geometry.push_back(m->m_iStreaks[i]);
        out->materials.push_back(U32(g->m_streakSystems.data() + (size_t)MDL_STREAK_BYTES * i, 4));
    }
    return true;
}

void MakeLights(CModel* m) {
    const CModelGeometry* g = m->m_geom;
    // Every light keeps its slot, so that light indexes in the file stay valid. A refused light
    // leaves its slot null and does not fail the build.
    m->m_iLights.assign(g->m_lightCount, nullptr);
    for (u32 i = 0; i < g->m_lightCount; ++i) {
        const u8* r = g->m_lights.Rec(i);
        // Any type other than directional is made as an omni light.
        const u32 kind = r[0] == MDL_LIGHT_TYPE_DIRECTIONAL ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        m->m_iLights[i] = GrLightCreateGlobal(kind, r + 1, F32(r, 4));
        // A directional light has no range.
        if (m->m_iLights[i] && kind != GR_LIGHT_DIRECTIONAL && F32(r, 12) != 0.0f)
            GrLightSetRange(m->m_iLights[i], F32(r, 8), F32(r, 12));
    }
}

void ReservedTextureTransforms(CModel* m) {
    const CModelGeometry* g = m->m_geom;
    // Fills the slots in the order that IdentityTransformNumber and ProjectionTransformNumber
    // assume. The number advances only when the identity is reserved, so without it the projection
    // takes the first slot after the animations.
    u32 next = m->m_skel->m_texAnims.count;
    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(m->m_grModel, next++);
    }
    if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 0.5f, 0.0f});
        // Halves the first two axes and mirrors the second.
        GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, -0.5f, 1.0f});
        GrModelSetTextureTransform(m->m_grModel, next);
    }
}

void IdentitySlot(CModel* m) {
    if (!(m->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_IDENTITY_SLOT))
        return;
    CGrModel* gm = GrModelFromHandle(m->m_grModel);
    CGrMatrix scratch;
    // The world transform is only borrowed to hand over an identity; the push and pop give the
    // caller's back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Sets the slot past the model's own and slot 0. The query serves only to test whether the
    // graphics model has that slot, and the matrix it fetches is discarded.
    for (u32 slot : {m->m_geom->m_transformSlotCount, 0u})
        if (GrModelGetWorldTransform(gm, slot, &scratch))
            GrModelSetTransform(m->m_grModel, slot);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

u32 ChannelByte(float v) {
    // Clamps before converting, because a float outside the range of u32 has no defined
    // conversion. 1.0 gives 255, 0.5 gives 127 (127.5 cut off), and negative values and NaN give
    // 0.
    const float x = v * 255.0f;
    return x >= 255.0f ? 255u : x > 0.0f ? (u32)x : 0u;
}

void Placeholder(CModel* m) {
    // An instance drawn as the placeholder does not count as loaded, also if an earlier build had
    // set the flag.
    m->m_flags &= ~MODEL_INST_LOADED;
    HGrMaterial white = GrMaterialCreateSolidColor(0xFFFFFFFF);
    const float centre[2] = {0.0f, 0.0f};
    const float z[2] = {0.0f, -PLACEHOLDER_HEIGHT};
    // If even the white material cannot be made, the instance is left without a graphics model.
    m->m_grModel = white ? GrBuildCylinder(centre, PLACEHOLDER_RADIUS, z, PLACEHOLDER_SEGMENTS, white) : nullptr;
    HandleCloseSafe(white);
}

// The components' handles and materials; false when one is refused.
bool MakeComponents(CModel* m, Components* c) {
    // The order geosets, clouds, cloths, lightnings, streaks is the component numbering that
    // visibility actions use, so it must not change. On failure the objects already made stay in
    // the instance for ModelUnbuild.
    CModelGeometry* g = m->m_geom;
    for (u32 i = 0; i < g->m_geoCount; ++i) {
        // The first m_geoCount slots are the most detailed level, which is what the model starts
        // with.
        c->geometry.push_back(g->m_geosets[i]);
        c->materials.push_back(g->GeoMaterialIndex(i));
    }
    if (g->m_cloudCount && !MakeClouds(m, c))
        return false;
    if (!MakeCloths(m, ModelMaterialProcsGet().deviceCaps(), c))
        return false;
    if (!MakeLightnings(m, c))
        return false;
    return MakeStreaks(m, c);
}

}  // namespace

// Takes down a finished build or one that stopped halfway: each list holds what was made so far
// and may be empty. The geosets are not touched, since they belong to the shared geometry. The
// flags are not touched either.
void ModelUnbuild(CModel* m) {
    ModelCloseSounds(m);
    ModelReleaseMaterials(m);
    HandleCloseSafe(m->m_grModel);
    // ModelBuild asserts that there is no graphics model, so the field has to be cleared for a
    // later build.
    m->m_grModel = nullptr;
    for (HGrCloth& c : m->m_iCloths)
        HandleCloseSafe(c);
    m->m_iCloths.clear();
    m->m_clothParams.clear();
    for (size_t i = m->m_iClouds.size(); i-- > 0;)
        HandleCloseSafe(m->m_iClouds[i].cloud);
    m->m_iClouds.clear();
    for (HGrLightning& l : m->m_iLightnings)
        HandleCloseSafe(l);
    m->m_iLightnings.clear();
    for (HGrStreak& s : m->m_iStreaks)
        HandleCloseSafe(s);
    m->m_iStreaks.clear();
    m->m_streakStates.clear();
    for (HGrLight& l : m->m_iLights)
        HandleCloseSafe(l);
    m->m_iLights.clear();
}

void ModelBuild(CModel* m) {
    ASSERTMSG(!m->m_grModel, "!m_grModel");
    CModelGeometry* g = m->m_geom;
    CModelSkeleton* skel = m->m_skel;
    // Nothing has been made at this point, so the placeholder can follow without ModelUnbuild. The
    // tests run from left to right, and the full check is reached only with components and a valid
    // skeleton.
    if (!g->ComponentCount() || !skel->IsValid() || !ModelBuildCheck(g, skel)) {
        Placeholder(m);
        return;
    }
    // Only after the check, because the preparation writes into data that other instances share.
    if (!g->m_sharedReady)
        PrepareShared(g, skel);
    // No ModelUnbuild is needed here: the instance owns nothing yet, and ModelMakeGeosets has
    // dropped its own partial result.
    if (!ModelMakeGeosets(g)) {
        Fail(g, "a geoset was refused");
        Placeholder(m);
        return;
    }
    Components comps;
    if (!MakeComponents(m, &comps)) {
        // The maker that failed has logged the reason; what it and the makers before it left
        // behind is closed before the placeholder takes its place.
        ModelUnbuild(m);
        Placeholder(m);
        return;
    }
    ModelAcquireMaterials(m);
    m->m_componentMtls = comps.materials;
    const ModelMaterialSet* set = m->m_iOpaqueMtls;
    std::vector<HGrMaterial> mtls;
    for (u32 index : comps.materials) {
        // ModelBuildCheck proved the index against the geometry's count, but the set itself can be
        // absent, or a material in it may not have been made.
        if (!set || index >= set->mtls.size() || !set->mtls[index]) {
            Fail(g, "a component's material was not made");
            ModelUnbuild(m);
            Placeholder(m);
            return;
        }
        mtls.push_back(set->mtls[index]);
    }
    // Packs opacity, red, green and blue from the high byte down: opacity 255 with colour 1.0,
    // 0.5, 0.0 gives 0xFFFF7F00. The opacity is shifted without a clamp and so has to be within 0
    // to 255.
    const u32 color = m->m_currentOpacity << 24 | ChannelByte(m->m_defaultColor[0]) << 16 |
                      ChannelByte(m->m_defaultColor[1]) << 8 | ChannelByte(m->m_defaultColor[2]);
    const std::vector<u32> colors(comps.geometry.size(), color);
    // Geometry, materials and colours are parallel arrays under the one count, in the component
    // order.
    m->m_grModel = GrModules().modelCreate((u32)comps.geometry.size(), comps.geometry.data(), mtls.data(), nullptr,
                                           nullptr, nullptr, colors.data());
    if (!m->m_grModel) {
        Fail(g, "the graphics model was refused");
        ModelUnbuild(m);
        Placeholder(m);
        return;
    }

    // Set only once the graphics model exists. Everything below works on that model or on the
    // instance, and none of it returns to the placeholder.
    m->m_flags |= MODEL_INST_LOADED;
    // One source of change is enough, be it an animated skeleton, effects, lights, geoset
    // animations, cloths, texture animations or streaks. Colour tracks and binary materials set
    // the same flag just below.
    const bool animate = (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) ||
                         (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) || g->m_lightCount || g->m_geoAnims.count ||
                         g->m_clothCount || skel->m_texAnims.count || g->m_streakCount;
    if (animate)
        m->m_flags |= MODEL_INST_ALWAYS_ANIMATE;
    if (skel->m_colorTracks.count)
        m->m_flags |= MODEL_INST_COLOR_TRACKS | MODEL_INST_ALWAYS_ANIMATE;
    if (!g->m_binaryMtls.empty())
        m->m_flags |= MODEL_INST_CONST_TRACKS | MODEL_INST_ALWAYS_ANIMATE;
    // At full opacity the materials acquired above stay as they are.
    if (m->m_currentOpacity != 255)
        ModelApplyMaterials(m);
    m->m_flags2 |= 0x1;
    if (m->m_flags & 0x20)
        m->m_flags2 |= 0x20;
    const u32 fileId = ExtractArchiveFileId(skel->m_name.c_str());
    // The top bits tell a model without a geometry name (0xE) from one with it (0xF); the id comes
    // from the skeleton's name in both cases.
    GrModelSetTag(m->m_grModel, fileId | (g->m_name.empty() ? 0xE0000000u : 0xF0000000u));
    // Needs m_grModel, as do the steps that store into its slots, so none of them can move above
    // its creation.
    ReservedTextureTransforms(m);
    IdentitySlot(m);
    MakeLights(m);
    ModelStartAmbientSounds(m);
    // Only the last event is looked at, and it is fired at once, by its index, if it bears the
    // permanent time.
    if (!skel->m_eventTimes.empty() && skel->m_eventTimes.back() == MODEL_EVENT_TIME_PERMANENT)
        ModelFireSequenceEvent(m, (u32)skel->m_eventTimes.size() - 1);
    ModelRebuildEffectModel(m);
}

HModel ModelCreate(const char16_t* name, const float position[3], u32 flags, const HGrTexture blitTexs[6]) {
    ASSERTMSG(name, "fileName");
    CModelGeometry* geom = nullptr;
    CModelSkeleton* skel = nullptr;
    HFile file = nullptr;
    // Fills in the geometry, the skeleton and the file handle, which the instance is then built
    // from.
    ModelLoadFiles(name, &geom, &skel, &file);
    HModel h = ModelCreateBuilt(new CModel(skel, geom, flags, position), blitTexs);
    // The file handle is held until the build is over and then closed here; the instance is not
    // given it.
    HandleCloseSafe(file);
    return h;
}

// Wraps the instance in a handle, which the caller then owns. The build reports no failure to the
// caller: a refused model comes back as a valid instance that shows the placeholder.
HModel ModelCreateBuilt(CModel* m, const HGrTexture blitTexs[6]) {
    if (blitTexs)
        for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTexs[i])
                m->m_blitTexs[i] = GrTextureDuplicate(blitTexs[i]);
    // The handle first, so that models spawned by the build can link to it.
    HModel h = (HModel)HandleCreate(m, "HModel", MODEL_HANDLE_KEY);
    ModelBuild(m);
    return h;
}

HModel ModelCreateDefault(const char16_t* name, const float position[3]) {
    return ModelCreate(name, position, 0, nullptr);
}
