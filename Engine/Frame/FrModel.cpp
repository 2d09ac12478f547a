// Frame models: the textured quads, art quads, nine-part art panels and dashed outlines that
// frames draw with, and the art cache of textures by file name behind them.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"

namespace {

struct FrameVertex {
    float x, y, z;
    float u, t;
};
// The vertices are handed over as raw memory described by FRAME_MODEL_FVF, so the five floats must
// lie together without padding.
static_assert(sizeof(FrameVertex) == 20);

constexpr u32 ART_TEXTURE_FLAGS = 0x30;
constexpr u32 FRAME_MATERIAL_FLAGS = 0x3E0;
// One texel column for each bit of the 32-bit dash mask, so this can't grow without a wider mask.
constexpr u32 OUTLINE_SIDE = 32;

// Owns its copy of the name and its texture handle; ArtDelete gives both back.
struct ArtRecord {
    char16_t* name = nullptr;
    HGrTexture texture = nullptr;
    CHashLink link;
};

struct ArtCache {
    THashTable<ArtRecord> table{LINK_OFFSET(ArtRecord, link)};
};

// The cache is built on the first call, so it doesn't depend on the order in which static objects
// are initialised.
ArtCache& Art() {
    static ArtCache cache;
    return cache;
}

void ArtDelete(ArtRecord* r) {
    if (r->texture)
        HandleClose(r->texture);
    delete[] r->name;
    delete r;
}

// Loads a texture on the first request for a name and hands out the same handle afterwards. The
// handle stays the cache's, so callers must not close it. StrHashI and StrCmpI have to agree on
// which names are equal, or one name could get two records.
HGrTexture ArtTexture(const char16_t* name) {
    ArtCache& c = Art();
    const u32 hash = StrHashI(name);
    ArtRecord* r = c.table.Find(hash, [name](const ArtRecord* a) { return StrCmpI(a->name, name) == 0; });
    if (!r) {
        r = new ArtRecord;
        const u32 len = StrLen(name);
        r->name = new char16_t[len + 1];
        // The name is copied with its terminator, because the record outlives the caller's string.
        std::memcpy(r->name, name, (len + 1) * sizeof(char16_t));
        r->texture = GrTextureCreateFromFile(name, ART_TEXTURE_FLAGS);
        ASSERTMSG(r->texture, "texture");
        c.table.Add(r, hash);
    }
    ASSERTMSG(r->texture, "ptr->texture");
    return r->texture;
}

// One submodel of the vertices and indices with the material (the caller keeps its material
// reference); tagged, grouped and placed as every frame model.
HGrModel MakeModel(const FrameVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount,
                   HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, FRAME_MODEL_FVF, vertices, indexCount, indices, 0);
    ASSERTMSG(geoset, "geoset");
    CGrMatrix identity;
    identity.SetIdentity();
    const void* geometry = geoset;
    HGrModel model = GrModelCreateWith(1, &geometry, &material, &identity, nullptr, nullptr, nullptr);
    // The local handle has done its work once the model is built; the caller gets the model alone.
    HandleClose(geoset);
    ASSERTMSG(model, "model");
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetSortGroup(model, FRAME_MODEL_SORT_GROUP);
    return model;
}

// The texture coordinates of one axis of a nine-part panel: the four vertex positions and their
// coordinates along the axis.
void SliceAxis(float lo, float hi, float loBorder, float hiBorder, float artSide, float pos[4], float tex[4]) {
    // Half a texel. The outer coordinates sit on the centres of the first and last texel, so
    // filtering doesn't reach past the edge of the art.
    const float c = 0.5f / artSide;
    pos[0] = lo;
    pos[3] = hi;
    tex[0] = c;
    tex[3] = 1 - c;
    // The rectangle may run backwards; the borders are then measured inwards from the swapped
    // ends.
    const bool inverted = hi < lo;
    float in0 = inverted ? lo - loBorder : lo + loBorder;
    float in1 = inverted ? hi + hiBorder : hi - hiBorder;
    const bool cross = inverted ? in0 < in1 : in0 > in1;
    // The normal case: with lo = 0, hi = 100 and borders of 16 the positions are 0, 16, 84 and
    // 100. For art 64 wide, c is 0.0078125 and tex[1] is c + 0.984375 * 0.25 = 0.25390625. One art
    // texel counts as one unit of length.
    if (!cross) {
        pos[1] = in0;
        pos[2] = in1;
        tex[1] = c + (1 - 2 * c) * (loBorder / artSide);
        tex[2] = c + (1 - 2 * c) * (1 - hiBorder / artSide);
        return;
    }
    // Narrower than the two borders: both inner edges meet at the split point. Two zero
    // borders cannot cross, so the sum is positive here.
    const float d = lo + loBorder / (loBorder + hiBorder) * (hi - lo);
    // The borders are cut off, not squeezed. With a length of 20, borders of 30 and 10 meet at d =
    // 15; in art 64 wide, tex[1] is then 15 / 64 and tex[2] is 1 - 5 / 64. The two differ at the
    // same position, but the middle part has no width to show it.
    pos[1] = pos[2] = d;
    tex[1] = std::fabs(d - lo) / artSide;
    tex[2] = 1 - std::fabs(hi - d) / artSide;
}

}  // namespace

// The returned material belongs to the caller, who closes it; the texture stays with the cache.
HGrMaterial FrameArtGetMaterial(const char16_t* artFilename, u32 textureOp, u32 opArg) {
    ASSERTMSG(artFilename, "artFilename");
    HGrTexture texture = ArtTexture(artFilename);
    const u32 flags = (opArg & 0x100000) ? opArg : opArg | 0x12;
    const u32 sortOrder = textureOp < 13 ? 0 : 12;
    return GrMaterialCreate(1, &texture, &textureOp, &flags, nullptr, nullptr, FRAME_MATERIAL_FLAGS, sortOrder);
}

// y grows upwards while the texture's rows run down, so texPos, the art's first corner, goes to
// the y1 edge. The material remains the caller's to close.
HGrModel FrameBuildQuad(const FrameRect& r, FrameVec2 texPos, FrameVec2 texEnd, HGrMaterial material) {
    const FrameVertex v[4] = {
        {r.x0, r.y0, 0, texPos.x, texEnd.y},
        {r.x1, r.y0, 0, texEnd.x, texEnd.y},
        {r.x0, r.y1, 0, texPos.x, texPos.y},
        {r.x1, r.y1, 0, texEnd.x, texPos.y},
    };
    // Both triangles run the same way round, clockwise with y upwards. FrameBuildSliced uses the
    // same order for its cells.
    static const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    return MakeModel(v, 4, indices, 6, material);
}

HGrModel FrameBuildArtQuad(const FrameRect& rect, const char16_t* artFilename, Coord2u artDims, Coord2u artPos,
                           Coord2u artSize, u32 textureOp, u32 opArg) {
    HGrMaterial material = FrameArtGetMaterial(artFilename, textureOp, opArg | 0x180);
    const float W = (float)artDims.x, H = (float)artDims.y;
    // Moves both ends in by half a texel, so filtering doesn't mix in neighbouring art. A piece 32
    // wide at 64 in art 256 wide runs from 64.5 / 256 to 95.5 / 256. The art's dimensions must not
    // be 0.
    const FrameVec2 pos{(float)artPos.x / W + 0.5f / W, (float)artPos.y / H + 0.5f / H};
    const FrameVec2 end{(float)(artPos.x + artSize.x) / W - 0.5f / W, (float)(artPos.y + artSize.y) / H - 0.5f / H};
    HGrModel model = FrameBuildQuad(rect, pos, end, material);
    HandleClose(material);
    return model;
}

HGrModel FrameBuildSliced(const FrameRect& rect, const float borders[4], const char16_t* artFilename,
                          Coord2u artDims, u32 textureOp, u32 opArg) {
    float xs[4], us[4], ys[4], ts[4];
    // The borders come in the order x0, y0, x1, y1, so each axis takes entries two apart.
    SliceAxis(rect.x0, rect.x1, borders[0], borders[2], (float)artDims.x, xs, us);
    SliceAxis(rect.y0, rect.y1, borders[1], borders[3], (float)artDims.y, ys, ts);
    // Row j of the grid runs from the rectangle's y0 edge up; the art's first row is at y1.
    FrameVertex v[16];
    for (u32 j = 0; j < 4; ++j) {
        for (u32 i = 0; i < 4; ++i)
            v[j * 4 + i] = {xs[i], ys[j], 0, us[i], 1 - ts[j]};
    }
    // Nine cells of two triangles each: 9 * 6 = 54 indices over a 4 by 4 grid of shared vertices.
    u16 indices[54];
    u32 n = 0;
    for (u16 j = 0; j < 3; ++j) {
        for (u16 i = 0; i < 3; ++i) {
            const u16 a = (u16)(j * 4 + i), b = (u16)(a + 1), c = (u16)(a + 4), d = (u16)(a + 5);
            for (u16 k : {a, c, b, b, c, d})
                indices[n++] = k;
        }
    }
    HGrMaterial material = FrameArtGetMaterial(artFilename, textureOp, opArg | 0x180);
    HGrModel model = MakeModel(v, 16, indices, 54, material);
    HandleClose(material);
    return model;
}

HGrModel FrameBuildOutline(const FrameRect& r, u32 color, u32 dashMask) {
    u32 texels[OUTLINE_SIDE * OUTLINE_SIDE];
    for (u32 y = 0; y < OUTLINE_SIDE; ++y) {
        // All rows are alike, so the pattern varies along u only. A mask of 0xFFFF gives 16
        // coloured texels followed by 16 with zero alpha.
        for (u32 x = 0; x < OUTLINE_SIDE; ++x)
            texels[y * OUTLINE_SIDE + x] = (dashMask >> x & 1) ? color : 0;
    }
    const u8* bits = reinterpret_cast<const u8*>(texels);
    HGrTexture texture =
        GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u{OUTLINE_SIDE, OUTLINE_SIDE}, 1, ART_TEXTURE_FLAGS);
    const u32 op = 7, arg = 0x400312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, FRAME_MATERIAL_FLAGS, 0);
    // This texture is made for one outline and is not in the art cache, so the handle has to be
    // closed here.
    HandleClose(texture);
    // The sides' lengths in repeats of the pattern: a side of 96 has 3, so each mask bit covers
    // one unit whatever the size of the rectangle.
    const float w = (r.x1 - r.x0) / OUTLINE_SIDE, h = (r.y1 - r.y0) / OUTLINE_SIDE;
    // Two vertices per side instead of four shared corners, since u runs along x on the first two
    // sides and along y on the others, and a corner needs a different u for each.
    const FrameVertex v[8] = {
        {r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, w, 0}, {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y1, 0, w, 0},
        {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, h, 0}, {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, h, 0},
    };
    // Each side is a triangle with its last vertex repeated, so it covers a line and no area.
    static const u16 indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = MakeModel(v, 8, indices, 12, material);
    HandleClose(material);
    return model;
}

void FrameFlushArtCache() {
    ArtCache& c = Art();
    // Takes the head afresh each round and unlinks the record before deleting it, so the table
    // doesn't point at freed memory. A name asked for later is loaded again.
    while (ArtRecord* r = c.table.Head()) {
        c.table.Unlink(r);
        ArtDelete(r);
    }
}

u32 FrameArtCacheCount() {
    return Art().table.Count();
}
