/*
 * Keeps the world-map texels around the compass centre in a wrapping DXT1 buffer and draws them on
 * a disc. Update drives it: its first call reads the map's record, Refresh fills whatever the
 * needed rectangle lacks through the virtual Fill, and Rebuild copies the buffer into the disc's
 * texture if anything was filled. Between fills only the texture transform changes, which moves
 * and turns the picture. Fill chooses between the map's own picture, the world's tiles held in a
 * small cache, and the pattern, which also stands in for pictures that do not read.
 */
#include "Kx/Ui/WorldMap/CompassMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 LAYER = 4, SORT_GROUP = 6, MATERIAL_FLAGS = 0x3e0, TEXTURE_FLAGS = 16;
constexpr u32 DISC_SEGMENTS = 16, DISC_OP = 0, DISC_ARG = 0xe00;
constexpr u32 MAX_SIDE = 4096;
constexpr i32 D = (i32)COMPASS_MAP_DIM;
// Words of a map's constant record.
constexpr u32 WORD_WORLD = 1, WORD_OUTPOST_RECT = 18, WORD_GAME_RECT = 22, WORD_PICTURE = 26;

i32 FloorTo(i32 v, i32 step) {
    // Rounds towards minus infinity, which integer division would not: -5 in steps of 4 gives -8,
    // not -4. Texels left of or above the map are negative, so this matters.
    return (i32)std::floor((float)v / (float)step) * step;
}
i32 CeilTo(i32 v, i32 step) {
    return (i32)std::ceil((float)v / (float)step) * step;
}
i32 Wrap(i32 v, i32 n) {
    // The second step brings a negative remainder into 0..n-1: -3 with n = 128 gives 125.
    return ((v % n) + n) % n;
}
bool PowerOfTwo(u32 n) {
    return n && !(n & (n - 1));
}
// The whole texel a float gives, held to a range that keeps the rectangles' sums finite.
i32 Texel(float v, bool up) {
    const float r = up ? std::ceil(v) : std::floor(v);
    // The clamp comes before the cast because converting a float outside the integer's range is
    // undefined.
    return std::isfinite(r) ? (i32)std::clamp(r, -1e6f, 1e6f) : 0;
}

// The parts of t outside inner (clamped into t): above, below, left and right of it.
template <class F>
void ForEachOutside(const CompassTexRect& t, CompassTexRect inner, F fill) {
    // Clamping makes an inner rectangle that misses t collapse to an empty one on t's edge, so the
    // parts still add up to t. With t = (0, 0, 128, 128) and inner = (-32, 0, 96, 128), only the
    // right strip (96, 0, 128, 128) is filled.
    inner = {std::clamp(inner.x0, t.x0, t.x1), std::clamp(inner.y0, t.y0, t.y1),
             std::clamp(inner.x1, t.x0, t.x1), std::clamp(inner.y1, t.y0, t.y1)};
    if (t.y0 < inner.y0)
        fill(CompassTexRect{t.x0, t.y0, t.x1, inner.y0});
    if (t.y1 > inner.y1)
        fill(CompassTexRect{t.x0, inner.y1, t.x1, t.y1});
    // The side parts cover only inner's rows, as the parts above and below span the full width.
    // When inner has no rows those two have covered t already.
    if (t.x0 < inner.x0 && inner.y0 != inner.y1)
        fill(CompassTexRect{t.x0, inner.y0, inner.x0, inner.y1});
    if (t.x1 > inner.x1 && inner.y0 != inner.y1)
        fill(CompassTexRect{inner.x1, inner.y0, t.x1, inner.y1});
}

// Takes over bits whatever the outcome: they are freed on refusal, freed after a conversion, or
// handed to out. The caller must not free them.
bool ToDxt1(u8** bits, u32 format, const Coord2u& dims, CompassDxt1* out) {
    if (!dims.x || !dims.y || dims.x > MAX_SIDE || dims.y > MAX_SIDE || (dims.x & 3) || (dims.y & 3)) {
        LogMsg(2, "Compass map: a picture of %u x %u is refused (sides of 4 to 4096, multiples of 4)", dims.x,
               dims.y);
        GrImageFree(bits);
        return false;
    }
    if (format != GR_FORMAT_DXT1) {
        LogMsg(1, "Converting world minimap texture to DXT1.\n");
        u8** converted = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
        GrImageBlt(converted, nullptr, GR_FORMAT_DXT1, bits, nullptr, format, dims, 1, 0);
        GrImageFree(bits);
        bits = converted;
    }
    out->bits = bits;
    out->width = dims.x;
    out->height = dims.y;
    return true;
}

// The single transparent block (all texels of colour index 3 with c0 <= c1).
const u8 s_transparent[DXT1_BLOCK_BYTES] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// The cast only fits the block to the type of CompassDxt1::bits. It is static memory, not a
// GrImageAlloc block, so it must never reach GrImageFree; m_patternOwned guards that.
u8* s_transparentLevels[1] = {const_cast<u8*>(s_transparent)};

}  // namespace

void CompassDxt1::Free() {
    // Clearing the fields afterwards makes a second call do nothing.
    if (bits)
        GrImageFree(bits);
    bits = nullptr;
    width = height = 0;
}

bool CompassDxt1Read(const void* data, u32 bytes, CompassDxt1* out) {
    *out = {};
    u8** bits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageReadData(bytes, data, &bits, nullptr, &format, &dims, &levels) || !bits)
        return false;
    return ToDxt1(bits, format, dims, out);
}

bool CompassDxt1ReadFile(u32 fileId, CompassDxt1* out) {
    *out = {};
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    u8** bits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageReadFile(path, &bits, nullptr, &format, &dims, &levels) || !bits)
        return false;
    return ToDxt1(bits, format, dims, out);
}

// ---- The stream ----------------------------------------------------------------------------------

CompassMapStream::CompassMapStream() {
    m_pattern.bits = s_transparentLevels;
    // With sides of 1 every texel wraps to 0, so each lookup lands on the single block.
    m_pattern.width = m_pattern.height = 1;
}

CompassMapStream::~CompassMapStream() {
    if (m_patternOwned)
        m_pattern.Free();
}

void CompassMapStream::SetMap(const float worldRect[4]) {
    std::copy(worldRect, worldRect + 4, m_mapRect);
    const float w = (worldRect[2] - worldRect[0]) / COMPASS_MAP_TEXEL,
                h = (worldRect[3] - worldRect[1]) / COMPASS_MAP_TEXEL;
    // A map 9,600 world units wide becomes 100 texels. The rectangle starts at (0, 0), so texels
    // on the map are not negative, and a reversed rectangle gives size 0.
    m_mapTexels = {0, 0, std::max(0, Texel(std::round(w), false)), std::max(0, Texel(std::round(h), false))};
    // An empty loaded rectangle makes the next Refresh fill all it needs, since the buffer still
    // holds the former map's texels.
    m_loaded = {};
}

CompassTexRect CompassMapStream::Needed(const float centre[2]) const {
    // Texel rows run downwards from the map's top edge, so y is measured from the rectangle's y1.
    const float x = centre[0] - m_mapRect[0], y = m_mapRect[3] - centre[1];
    const i32 step = (i32)COMPASS_MAP_STRIP;
    // A centre 4,800 units from the left edge sees 300 to 9,300, texels 3 to 97, widened to 0 to
    // 128. The 93.75 texels in view never widen past 128, so no two needed texels share a place in
    // the wrapping buffer.
    return {FloorTo(Texel((x - COMPASS_RANGE) / COMPASS_MAP_TEXEL, false), step),
            FloorTo(Texel((y - COMPASS_RANGE) / COMPASS_MAP_TEXEL, false), step),
            CeilTo(Texel((x + COMPASS_RANGE) / COMPASS_MAP_TEXEL, true), step),
            CeilTo(Texel((y + COMPASS_RANGE) / COMPASS_MAP_TEXEL, true), step)};
}

bool CompassMapStream::Refresh(const float centre[2]) {
    const CompassTexRect n = Needed(centre);
    const CompassTexRect& l = m_loaded;
    // A needed rectangle can be 96 or 128 texels wide, so it may lie within the loaded one without
    // being equal to it.
    if (!l.Empty() && n.x0 >= l.x0 && n.y0 >= l.y0 && n.x1 <= l.x1 && n.y1 <= l.y1)
        return false;
    // Raised before the fills, so that tiles read during this refresh carry its number, which is
    // at least 1.
    ++m_stamp;
    ForEachOutside(n, l, [this](const CompassTexRect& t) { Fill(t); });
    // The loaded rectangle is replaced, not joined with the new one: a union could exceed 128
    // texels, and the new strips may have overwritten the old ones.
    m_loaded = n;
    return true;
}

void CompassMapStream::SetPattern(CompassDxt1 pattern) {
    if (m_patternOwned)
        m_pattern.Free();
    // Null bits, as left by a failed read, also take the fallback below, where Free does nothing
    // with them.
    if (pattern.bits && PowerOfTwo(pattern.width) && PowerOfTwo(pattern.height)) {
        m_pattern = pattern;
        m_patternOwned = true;
        return;
    }
    pattern.Free();
    m_pattern = {};
    m_pattern.bits = s_transparentLevels;
    m_pattern.width = m_pattern.height = 1;
    m_patternOwned = false;
}

u8* CompassMapStream::BlockAt(i32 tx, i32 ty) {
    // Each row holds 32 blocks. Texel (130, -4) wraps to (2, 124), which is column 0 of row 31:
    // block 992, at byte 7,936 of 8,192.
    return m_bits + ((size_t)(Wrap(ty, D) / 4) * (D / 4) + (size_t)(Wrap(tx, D) / 4)) * DXT1_BLOCK_BYTES;
}

const u8* CompassMapStream::Block(i32 tx, i32 ty) const {
    return const_cast<CompassMapStream*>(this)->BlockAt(tx, ty);
}

void CompassMapStream::PatternBlock(i32 tx, i32 ty) {
    // The block is chosen by map texel, not by place in the buffer, so strips filled at different
    // times continue the same tiling.
    const u32 bx = (u32)Wrap(tx, (i32)m_pattern.width) / 4, by = (u32)Wrap(ty, (i32)m_pattern.height) / 4;
    std::memcpy(BlockAt(tx, ty), m_pattern.Block(bx, by), DXT1_BLOCK_BYTES);
}

void CompassMapStream::CopyBlock(const CompassDxt1& picture, u32 sx, u32 sy, i32 tx, i32 ty) {
    std::memcpy(BlockAt(tx, ty), picture.Block((sx % picture.width) / 4, (sy % picture.height) / 4),
                DXT1_BLOCK_BYTES);
}

void CompassMapStream::FillPattern(const CompassTexRect& t) {
    for (i32 ty = FloorTo(t.y0, 4); ty < t.y1; ty += 4)
        for (i32 tx = FloorTo(t.x0, 4); tx < t.x1; tx += 4)
            PatternBlock(tx, ty);
}

void CompassMapStream::CopyBlocks(const CompassDxt1& picture, const CompassTexRect& t, u32 sx0, u32 sy0) {
    // Source and target both advance by whole blocks. If t began off a 4-texel line, tx - t.x0
    // would start negative.
    for (i32 ty = FloorTo(t.y0, 4); ty < t.y1; ty += 4)
        for (i32 tx = FloorTo(t.x0, 4); tx < t.x1; tx += 4)
            CopyBlock(picture, sx0 + (u32)(tx - t.x0), sy0 + (u32)(ty - t.y0), tx, ty);
}

// ---- The mini-map ------------------------------------------------------------------------------

CompassMap::CompassMap(const CompassRect& rect) : m_rect(rect) {
    CompassDxt1 pattern;
    CompassDxt1ReadFile(COMPASS_MAP_PATTERN_FILE, &pattern);
    SetPattern(pattern);
    // The disc's texture is made at once and filled by the first refresh, which comes with the
    // compass's first paint, before anything is drawn.
    m_texture =
        GrTextureCreateEmpty(GR_FORMAT_DXT1, Coord2u{COMPASS_MAP_DIM, COMPASS_MAP_DIM}, 0,
                             TEXTURE_FLAGS | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS);
    HGrMaterial material = nullptr;
    if (m_texture) {
        const u32 op = DISC_OP, arg = DISC_ARG;
        material = GrMaterialCreate(1, &m_texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    } else {
        // Without a texture the disc is still built, in a solid colour; Rebuild then returns false
        // before copying anything.
        material = GrMaterialCreateSolidColorEx(0xff000000, MATERIAL_FLAGS, 0);
    }
    if (material) {
        m_disc = BuildDisc(material);
        HandleClose(material);
    }
    PlaceDisc();
}

HGrModel CompassMap::BuildDisc(HGrMaterial material) {
    const float centre[3] = {0, 0, 0};
    // Built around the origin in units of the compass size, so PlaceDisc alone decides its place
    // and scale, and a resize needs no new model.
    HGrModel disc = GrBuildDisc(centre, COMPASS_RADIUS, DISC_SEGMENTS, 0, material);
    if (disc)
        GrModelSetSortGroup(disc, SORT_GROUP);
    return disc;
}

CompassMap::~CompassMap() {
    if (m_disc)
        HandleClose(m_disc);
    if (m_texture)
        HandleClose(m_texture);
    for (Slot& s : m_slots)
        s.image.Free();
    m_pictureImage.Free();
}

void CompassMap::Resize(const CompassRect& rect) {
    m_rect = rect;
    PlaceDisc();
}

void CompassMap::PlaceDisc() {
    if (!m_disc)
        return;
    const float w = m_rect.Width(), h = m_rect.Height();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{m_rect.x0 + w / 2, m_rect.y0 + h / 2, 0});
    // The smaller side keeps the disc inside the face: a 200 x 200 face gives a rim radius of
    // 81.25. The push and pop leave the world transform as it was for other drawing.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::min(w, h));
    GrModelSetTransform(m_disc, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void CompassMap::Paint(FrameId frame) {
    if (m_disc)
        FrameAddModels(frame, 1, &m_disc, LAYER);
}

void CompassMap::Begin() {
    // Set once and not cleared, so the map's data is read a single time in this object's life; a
    // different map needs a new CompassMap.
    m_begun = true;
    float rect[4];
    GmProcs().mapGetRect(rect);
    SetMap(rect);
    m_mapId = GmProcs().missionGetMapId();
    // With no record the rectangle below becomes all zeros and the picture 0, which makes Fill use
    // the pattern.
    const u32* record = m_mapId < MISSION_MAPS ? ConstMissionGet(m_mapId) : nullptr;
    m_world = record ? record[WORD_WORLD] : WORLDS;
    m_picture = record ? record[WORD_PICTURE] : 0;
    const u32 first = GmProcs().missionGetMapKind() == 0 ? WORD_OUTPOST_RECT : WORD_GAME_RECT;
    // The record's words are unsigned; capping them keeps the cast to i32 from turning negative.
    for (u32 i = 0; i < 4; ++i)
        m_worldRect[i] = record ? (i32)std::min(record[first + i], 0x7fffffffu) : 0;
}

void CompassMap::Update(const float centre[2], const float dir[2]) {
    if (!m_begun)
        Begin();
    // Must come before the transform is set, so the texture already holds the texels the new
    // centre brings into view.
    if (Refresh(centre))
        Rebuild();
    if (!m_disc)
        return;
    const float s = COMPASS_MAP_DIM * COMPASS_MAP_TEXEL;
    // The texture spans 128 x 96 = 12,288 world units, so a centre 6,144 units right of the map's
    // left edge gives u = 0.5. Values past 1 rely on the texture repeating, just as BlockAt wraps.
    const float u = (centre[0] - MapRect()[0]) / s, v = (MapRect()[3] - centre[1]) / s;
    // The second row is negated against the first because v grows downwards: with dir = (0, 1),
    // going up the disc lowers v, towards the map's top.
    const float rows[3][4] = {{dir[1], dir[0], 0, u}, {dir[0], -dir[1], 0, v}, {0, 0, 1, 0}};
    CGrMatrix m;
    m.SetRows(rows);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, m);
    // The factor, about 0.366, makes one unit of the disc's texture coordinates stand for 4,500
    // world units.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, COMPASS_RANGE / s);
    GrModelSetTextureTransform(m_disc, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

// The renderer may still hold the disc, whose material must not change: the new bits are
// copied into the disc's texture instead.
bool CompassMap::Rebuild() {
    if (!m_texture)
        return false;
    const u8* levels[1] = {Bits()};
    // A temporary texture holding the whole buffer, closed again as soon as it has been copied.
    HGrTexture bits = GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u{COMPASS_MAP_DIM, COMPASS_MAP_DIM}, 1,
                                      TEXTURE_FLAGS | GR_TEXTURE_BLIT_SOURCE);
    if (!bits)
        return false;
    GrTextureBlt(m_texture, Coord2u{0, 0}, bits, 0);
    HandleClose(bits);
    return true;
}

void CompassMap::Fill(const CompassTexRect& t) {
    const CompassTexRect m = MapTexels();
    // The part of the strip that the map covers; beyond the map's edges only the pattern is drawn.
    CompassTexRect c{std::max(t.x0, m.x0), std::max(t.y0, m.y0), std::min(t.x1, m.x1), std::min(t.y1, m.y1)};
    if (c.Empty()) {
        FillPattern(t);
        return;
    }
    // Copies go block by block: the covered part widened to whole blocks (t is on 32-texel lines).
    c = {FloorTo(c.x0, 4), FloorTo(c.y0, 4), CeilTo(c.x1, 4), CeilTo(c.y1, 4)};
    // The map's own picture comes before the world's tiles; a world rectangle of no width means
    // there is neither.
    if (m_picture)
        FillFromPicture(c);
    else if (m_worldRect[0] == m_worldRect[2])
        FillPattern(c);
    else
        FillFromWorld(c, m_worldRect);
    ForEachOutside(t, c, [this](const CompassTexRect& r) { FillPattern(r); });
}

void CompassMap::FillFromPicture(const CompassTexRect& c) {
    if (!m_pictureRead) {
        // Set before the attempt, so a picture that does not read is tried and logged only once.
        m_pictureRead = true;
        if (!CompassDxt1ReadFile(m_picture, &m_pictureImage))
            LogMsg(2, "Compass map: the map's picture (file %u) does not read; the pattern stands in",
                   m_picture);
    }
    if (m_pictureImage.bits)
        CopyBlocks(m_pictureImage, c, (u32)c.x0, (u32)c.y0);
    else
        FillPattern(c);
}

void CompassMap::FillFromWorld(const CompassTexRect& c, const i32 worldRect[4]) {
    for (i32 ty = c.y0; ty < c.y1; ty += 4)
        for (i32 tx = c.x0; tx < c.x1; tx += 4) {
            // Added in 64 bits because a rectangle corner may be as large as 0x7fffffff, where
            // adding tx would overflow an i32.
            const i64 sx = (i64)worldRect[0] + tx, sy = (i64)worldRect[1] + ty;
            if (sx < 0 || sy < 0 || sx > 0x7fffffff || sy > 0x7fffffff) {
                PatternBlock(tx, ty);
                continue;
            }
            // The quotient picks the tile and the remainder the place in it: sx = 1000 is tile 1,
            // texel 488.
            const CompassDxt1* tile = Tile((u32)sx / COMPASS_MAP_TILE, (u32)sy / COMPASS_MAP_TILE);
            if (tile)
                CopyBlock(*tile, (u32)sx % COMPASS_MAP_TILE, (u32)sy % COMPASS_MAP_TILE, tx, ty);
            else
                PatternBlock(tx, ty);
        }
}

const CompassDxt1* CompassMap::Tile(u32 x, u32 y) {
    // A slot with null bits remembers a tile that is missing or did not read, so the file is not
    // tried again for each block. The initial 0xFFFFFFFF matches no tile, as indices stay below
    // 2^22.
    for (Slot& s : m_slots)
        if (s.x == x && s.y == y)
            return s.image.bits ? &s.image : nullptr;
    Slot* slot = &m_slots[0];
    // Replaces the slot filled in the earliest refresh. Unused slots have stamp 0 and go first; a
    // hit does not renew a stamp. At most 128 texels are needed each way, so one view touches no
    // more than 2 x 2 tiles.
    for (Slot& s : m_slots)
        if (s.stamp < slot->stamp)
            slot = &s;
    // This ends the life of a pointer returned earlier for this slot, so callers must use a tile
    // before asking for the next.
    slot->image.Free();
    // The key is stored before the checks below, so every failure that follows is remembered too.
    slot->x = x;
    slot->y = y;
    slot->stamp = Stamp();
    const ConstWorld* world = m_world < WORLD_MAP_WORLDS ? ConstWorldGet(m_world) : nullptr;
    if (!world || x >= world->chunkCX || y >= world->chunkCY)
        return nullptr;
    const u32* file = ConstWorldMapGetChunkFile(m_world, ConstWorldTile{x, y});
    if (!file || !*file)
        return nullptr;
    if (!CompassDxt1ReadFile(*file, &slot->image)) {
        LogMsg(2, "Compass map: tile (%u, %u) of world %u (file %u) does not read; the pattern stands in", x,
               y, m_world, *file);
        return nullptr;
    }
    // FillFromWorld takes offsets of 0 to 511 in a tile; in a smaller one CopyBlock would wrap
    // them and repeat the picture.
    if (slot->image.width != COMPASS_MAP_TILE || slot->image.height != COMPASS_MAP_TILE) {
        LogMsg(2,
               "Compass map: tile (%u, %u) of world %u (file %u) is %u x %u, not 512 x 512; the pattern "
               "stands in",
               x, y, m_world, *file, slot->image.width, slot->image.height);
        slot->image.Free();
        return nullptr;
    }
    return &slot->image;
}
