/*
 * Answers the world map's questions about maps (which ports can be reached, which faction holds a
 * map, which icons show, where a map or agent lies) and builds the textured models it draws. Game
 * state is read afresh through GmProcs on each call, and nothing is kept here between calls. The
 * rules on a map record are split: an OfRecord function decides from its arguments alone, and a
 * Get function fetches the record and the state for it. Drawing goes in steps: a Geometry function
 * computes plain vertices and indices, GeosetOf turns them into a geoset, and GmMapModelCreate
 * joins geosets and materials into a model whose handle the caller must close.
 */
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 REGION_TRAVEL_ONLY = 2;
constexpr u32 REGION_NONE = 14;
constexpr u32 REGION_TAG_A = 17, REGION_TAG_B = 18;
constexpr u32 FVF_XYZ_UV = GR_FVF_TEXCOORDS(1) | GR_FVF_POSITION;

constexpr u32 BORDER_RAMP = 32;
constexpr u32 BORDER_TEXTURE_FLAGS = 32;
constexpr u32 BORDER_OP = 15, BORDER_ARG = 154, BORDER_MATERIAL_FLAGS = 992, BORDER_SORT_ORDER = 15;

bool Unlocked(u32 map) {
    u32 words = 0;
    const u32* bits = GmProcs().charGetUnlockedMaps(&words);
    return GmMapBitIsSet(bits, words, map);
}

// The world of the map the player is in, WORLDS when there is none.
u32 CurrentWorld() {
    // The id is checked before the record is read, since the player may be in no map.
    const u32 id = GmProcs().missionGetMapId();
    return id < MISSION_MAPS ? ConstMissionGet(id)[GM_MAP_WORD_WORLD] : WORLDS;
}

u32 ChapterPort(u32 chapter) {
    return ConstMissionGetChapterData(chapter)->maps[0];
}

// The vertices must be five packed floats, x, y, z, u, v, to match FVF_XYZ_UV.
HGrGeoset GeosetOf(const GmMapGeometry& g) {
    return GrGeosetCreate((u32)g.vertices.size(), FVF_XYZ_UV, g.vertices.data(), (u32)g.indices.size(),
                          g.indices.data(), 0);
}

}  // namespace

// Bit m sits in word m / 32: map 70 is bit 6 of word 2. A null array or a map past its end reads
// as not set, so a short or absent list means locked rather than a read out of bounds.
bool GmMapBitIsSet(const u32* bits, u32 words, u32 m) {
    return bits && m / 32 < words && (bits[m / 32] >> (m % 32) & 1);
}

// The list is cleared first, so an observer gets an empty one and not the last caller's ports.
void GmMapGetPortList(u32 sourceWorld, TArray<u32>* portList) {
    ASSERTMSG(sourceWorld < WORLDS, "sourceWorld < WORLDS");
    ASSERTMSG(portList, "portList");
    portList->Clear();
    const GmUiProcs& procs = GmProcs();
    if (procs.missionIsObserver())
        return;
    const u32 first = ChapterPort(0);
    if (!procs.charIsPvpOnly()) {
        // Runs from the last chapter down to 1, which fixes the order of the list. The counter is
        // unsigned, so the loop has to end at 1; chapter 0 is handled after it.
        for (u32 chapter = MISSION_CHAPTERS - 1; chapter >= 1; --chapter) {
            const u32 port = ChapterPort(chapter);
            if (port < MISSION_MAPS && Unlocked(port))
                portList->Add(port);
        }
        // Chapter 0's port is added without an unlock test, but only behind another port: a player
        // with no other port unlocked gets an empty list here.
        if (portList->Count() && first < MISSION_MAPS)
            portList->Add(first);
    } else if (first < MISSION_MAPS && sourceWorld != 3) {
        portList->Add(first);
    }
    // The extra port joins when some listed port shares its world and it is unlocked. The break
    // after the first match keeps it from being added twice and ends the walk over a list that has
    // just grown.
    const u32 extraWorld = ConstMissionGet(GM_MAP_EXTRA_PORT)[GM_MAP_WORD_WORLD];
    for (u32 i = portList->Count(); i-- > 0;) {
        if (ConstMissionGet((*portList)[i])[GM_MAP_WORD_WORLD] == extraWorld) {
            if (Unlocked(GM_MAP_EXTRA_PORT))
                portList->Add(GM_MAP_EXTRA_PORT);
            break;
        }
    }
}

// A faction fixed in the record wins over the balance. Otherwise the threshold decides, and zero
// means the map is not contested: with threshold 5, a balance of 4 gives faction 1 and a balance
// of 5 gives faction 0.
u32 GmMapFactionOfRecord(const u32* record, u32 balance) {
    if (record[GM_MAP_WORD_WORLD] != GM_MAP_FACTION_WORLD)
        return GM_MAP_FACTION_NONE;
    if (record[GM_MAP_WORD_FACTION] != GM_MAP_FACTION_NONE)
        return record[GM_MAP_WORD_FACTION];
    if (!record[GM_MAP_WORD_THRESHOLD])
        return GM_MAP_FACTION_NONE;
    return balance < record[GM_MAP_WORD_THRESHOLD] ? 1 : 0;
}

u32 GmMapGetMissionFaction(u32 mission) {
    return GmMapFactionOfRecord(ConstMissionGet(mission), GmProcs().guildGetFactionBalance());
}

u32 GmMapGetTagImageKind(u32 faction) {
    return faction == 0 ? 1 : faction == 1 ? 2 : 5;
}

// The region first limits which flags are possible: 2 leaves only the shown flag, 17 and 18 only
// the tag, 14 none, and other regions all three. The record's flags, the unlock state and the icon
// position then decide which of those are set.
u64 GmMapIconFlagsOfRecord(const u32* record, bool unlocked, bool questMap) {
    bool travel = true, tag = true, icon = true;
    switch (record[GM_MAP_WORD_REGION]) {
    case REGION_TRAVEL_ONLY:
        travel = tag = false;
        break;
    case REGION_NONE:
        travel = tag = icon = false;
        break;
    case REGION_TAG_A:
    case REGION_TAG_B:
        travel = icon = false;
        break;
    default:
        break;
    }
    const u32 flags = record[GM_MAP_WORD_FLAGS];
    const bool locked = !(flags & GM_MAP_FLAG_PORT) && !unlocked;
    const bool noIcon = !record[GM_MAP_WORD_ICON_X] && !record[GM_MAP_WORD_ICON_Y];
    // A missing icon position hides a map only if its region allows a tag, so a region 2 map at 0,
    // 0 can still be shown. A port is never locked, whatever the unlock bits say.
    const bool hidden = (flags & GM_MAP_FLAG_HIDDEN) || locked || (tag && noIcon);
    u32 result = 0;
    if (travel && !hidden)
        result |= GM_MAP_ICON_TRAVEL;
    if (tag && !hidden)
        result |= GM_MAP_ICON_TAG;
    // The active quest's map is shown even when hidden or locked, but that does not give it the
    // travel or tag flag.
    if (icon && (questMap || !hidden))
        result |= GM_MAP_ICON_SHOWN;
    // Locked is returned in bit 32, apart from the icon flags in the low word. The cast must come
    // before the shift, as a bool would be shifted as an int, too narrow for 32 places.
    return (u64)locked << 32 | result;
}

// A map with a successor is judged wholly as that successor: record, unlock bit and quest test all
// use the new id. Only one step is followed.
u64 GmMapGetMissionIconFlags(u32 mission) {
    const u32* record = ConstMissionGet(mission);
    if (record[GM_MAP_WORD_FLAGS] & GM_MAP_FLAG_SUCCESSOR) {
        mission = record[GM_MAP_WORD_SUCCESSOR];
        ASSERTMSG(mission != MISSION_MAPS, "MISSIONS != testMissionData.successor");
        record = ConstMissionGet(mission);
    }
    return GmMapIconFlagsOfRecord(record, Unlocked(mission), GmMapGetActiveQuestMap() == mission);
}

// Each kind prefers its own rectangle and falls back to the other when its own is zero. The result
// is zero only when both are.
GmMapRect GmMapRectOfRecord(const u32* record, u32 mapKind) {
    const u32* o = record + GM_MAP_WORD_OUTPOST_RECT;
    const u32* g = record + GM_MAP_WORD_GAME_RECT;
    const GmMapRect outpost{o[0], o[1], o[2], o[3]}, game{g[0], g[1], g[2], g[3]};
    if (mapKind == MISSION_MAP_OUTPOST)
        return outpost.Zero() ? game : outpost;
    return game.Zero() ? outpost : game;
}

GmMapRect GmMapGetMissionRect(u32 mission) {
    return GmMapRectOfRecord(ConstMissionGet(mission), GmProcs().missionGetMapKind());
}

u32 GmMapGetActiveQuestMap() {
    return GmProcs().charQuestGetActiveMap();
}

// World y grows upward and map y downward, so y is measured from the world rectangle's upper edge,
// m[3]. The point m[0], m[3] lands on rect's x0, y0, and each GM_MAP_WORLD_UNITS to the right adds
// one map pixel. An unusable rect yields its own corner.
GmMapPoint GmMapWorldToMap(const GmMapRect& rect, const f32 position[2]) {
    if (!rect.Usable())
        return {(f32)rect.x0, (f32)rect.y0};
    f32 m[4];
    GmProcs().mapGetRect(m);
    return {(position[0] - m[0]) / GM_MAP_WORLD_UNITS + (f32)rect.x0,
            (m[3] - position[1]) / GM_MAP_WORLD_UNITS + (f32)rect.y0};
}

bool GmMapIsLocalMap() {
    const GmUiProcs& gm = GmProcs();
    if (gm.missionIsObserver())
        return true;
    const u32 map = gm.missionGetMapId();
    const u32* record = map < MISSION_MAPS ? ConstMissionGet(map) : nullptr;
    return record && record[GM_MAP_WORD_PICTURE] && (gm.missionGetMapType() & GM_MAP_TYPE_LOCAL_PICTURE) &&
           gm.missionGetMapKind() != MISSION_MAP_OUTPOST;
}

// Without map dimensions everything counts as explored. Otherwise a point outside the grid, or
// past the end of the bit array, is unexplored.
bool GmMapIsExplored(GmMapPoint p) {
    constexpr f32 CELL = 32;  // world-map pixels a cell of the explored area
    const GmUiProcs& gm = GmProcs();
    u32 cellsX = 0, cellsY = 0;
    gm.charGetMapDims(&cellsX, &cellsY);
    if (!cellsX)
        return true;
    // Written as a negated test so that NaN fails it too. This and the upper limit come before the
    // casts to integer, which are undefined for values out of range.
    if (!(p.x >= 0 && p.y >= 0))
        return false;
    const f32 cx = std::floor(p.x / CELL), cy = std::floor(p.y / CELL);
    if (!(cx < (f32)cellsX && cy < (f32)cellsY))
        return false;
    // Cells are numbered row by row: with 10 cells a row, the point 70, 40 is in column 2 of row
    // 1, which is bit 12.
    const u64 bit = (u64)cy * cellsX + (u64)cx;
    u32 words = 0;
    const u32* bits = gm.charGetMapInfo(&words);
    return bits && bit / 32 < words && (bits[bit / 32] >> (bit % 32) & 1);
}

// On false, out is left as it was, so the caller must test the result before using it.
bool GmMapAgentToMap(const GmMapRect& rect, u32 agent, GmMapPoint* out) {
    const GmUiProcs& gm = GmProcs();
    if (!agent || !gm.avValidate(agent))
        return false;
    f32 at[3] = {0, 0, 0};
    gm.avGetPosition(agent, at);
    const GmMapPoint p = GmMapWorldToMap(rect, at);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    *out = p;
    return true;
}

// Scales to length 1, so 3, 4 becomes 0.6, 0.8. A zero or non-finite length would divide into
// garbage, hence the fixed heading 0, 1.
GmMapPoint GmMapHeading(const f32 dir[2]) {
    const f32 len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    if (std::isfinite(len) && len > 0)
        return {dir[0] / len, dir[1] / len};
    return {0, 1};
}

GmMapPoint GmMapGetMissionMapPos(const GmMapRect& rect, u32 mission) {
    if (mission >= MISSION_MAPS || !rect.Usable())
        return GmMapPoint::Unset();
    const u32* record = ConstMissionGet(mission);
    if (record[GM_MAP_WORD_WORLD] != CurrentWorld())
        return GmMapPoint::Unset();
    const u32 x = record[GM_MAP_WORD_ICON_X], y = record[GM_MAP_WORD_ICON_Y];
    // The subtraction is done in floats: an icon y below 35 gives a negative position, where
    // unsigned arithmetic would wrap to a huge one.
    if (x || y)
        return {(f32)x, (f32)y - 35};
    const GmMapRect r = GmMapGetMissionRect(mission);
    if (r.Zero())
        return GmMapPoint::Unset();
    // The halving is in integers, so edges 10 and 13 give 11.
    return {(f32)((r.x0 + r.x1) / 2), (f32)((r.y0 + r.y1) / 2)};
}

bool GmMapIsTrailAllowed(u32 mapKind, u32 typeFlags) {
    return mapKind != MISSION_MAP_OUTPOST && !(typeFlags & GM_MAP_FLAG_NO_TRAIL);
}

// Vertices 0 to 11 form four bands of width w inside box o, running from d at its edge to e at
// their inner side. Vertices 12 to 15 are the corners of box i, joined to o's corners at a
// constant d.
GmMapGeometry GmMapBorderGeometry(const GmMapBox& o, f32 w, const GmMapBox& i, u32 n) {
    // These are the centres of the first and last of n texels, so filtering does not reach past
    // the texture's edge. For n = 32 they are 0.015625 and 0.984375.
    const f32 d = 0.5f / (f32)n, e = ((f32)n - 0.5f) / (f32)n;
    const struct {
        f32 x, y, uv;
    } v[16] = {
        {o.x0, o.y1, d},     {o.x0 + w, o.y1, e}, {o.x0, o.y0, d},     {o.x0 + w, o.y0, e},
        {o.x1 - w, o.y1, e}, {o.x1, o.y1, d},     {o.x1 - w, o.y0, e}, {o.x1, o.y0, d},
        {o.x0, o.y1 - w, e}, {o.x1, o.y1 - w, e}, {o.x0, o.y0 + w, e}, {o.x1, o.y0 + w, e},
        {i.x0, i.y1, d},     {i.x1, i.y1, d},     {i.x0, i.y0, d},     {i.x1, i.y0, d},
    };
    GmMapGeometry g;
    for (const auto& p : v)
        g.vertices.push_back({p.x, p.y, 0, p.uv, p.uv});
    g.indices = {0, 1, 3,  0, 3,  2, 4,  5,  7, 4,  7, 6,  0,  5, 9, 0,  9,  8, 10, 11, 7,  10, 7, 2,
                 12, 0, 2, 12, 2, 14, 13, 15, 5, 5, 15, 7, 12, 13, 5, 12, 5, 0, 14, 2,  15, 2,  7, 15};
    return g;
}

GmMapGeometry GmMapQuadGeometry(const GmMapBox& r, f32 su, f32 sv) {
    GmMapGeometry g;
    // v is 0 at y1 and sv at y0, so the texture's first row lies along the y1 edge.
    g.vertices = {{r.x0, r.y0, 0, 0, sv}, {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y0, 0, su, sv}, {r.x1, r.y1, 0, su, 0}};
    g.indices = {0, 1, 2, 2, 1, 3};
    return g;
}

// One scale, taken from the width, serves both axes, so the rows are not fitted to r's height.
// With r 1024 wide, two cells of 512 texels and an overlap of 2, s is 1, a cell is 510 wide and
// the second starts at x0 + 510. Rows go down from y1.
GmMapGeometry GmMapGridCellGeometry(const GmMapBox& r, u32 nx, u32 tx, u32 ty, u32 overlap, u32 cx, u32 cy) {
    const f32 s = (r.x1 - r.x0) / (f32)(tx * nx);
    const f32 w = (f32)(tx - overlap) * s, h = (f32)(ty - overlap) * s;
    const f32 x0 = r.x0 + w * (f32)cx, top = r.y1 - h * (f32)cy;
    const f32 u0 = 0.5f / (f32)tx, u1 = 1 - 0.5f / (f32)tx, v0 = 0.5f / (f32)ty, v1 = 1 - 0.5f / (f32)ty;
    GmMapGeometry g;
    g.vertices = {{x0, top, 0, u0, v0}, {x0 + w, top, 0, u1, v0}, {x0, top - h, 0, u0, v1}, {x0 + w, top - h, 0, u1, v1}};
    g.indices = {0, 1, 2, 2, 1, 3};
    return g;
}

void GmMapRequestFiles(u32 count, const u32* fileIds) {
    if (count && fileIds)
        UiModules().downloadRequestFiles(count, fileIds, GM_MAP_ART_DOWNLOAD_FLAGS);
}

HGrModel GmMapModelCreate(u32 count, const void* const* geometry, const HGrMaterial* materials) {
    HGrModel model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
    if (model) {
        // The model's transform is set while the world transform is identity, and the pop gives
        // the caller's back. Push and pop must stay paired.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    return model;
}

HGrModel GmMapArrowModelCreate(bool observer) {
    struct Vertex {
        f32 x, y, z, u, v;
    };
    // The quad is 32 by 32, but its origin is 11.5 above the lower edge rather than in the middle,
    // so that is the point the arrow turns about if rotated around its origin.
    const Vertex v[4] = {{-16, 20.5f, 0, 1 / 64.0f, 1 / 64.0f},
                         {16, 20.5f, 0, 63 / 64.0f, 1 / 64.0f},
                         {-16, -11.5f, 0, 1 / 64.0f, 63 / 64.0f},
                         {16, -11.5f, 0, 63 / 64.0f, 63 / 64.0f}};
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(observer ? GM_MAP_ARROW_OBSERVER_FILE : GM_MAP_ARROW_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 16);
    if (!texture)
        return nullptr;
    const u32 op = 7, arg = 402;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, indices, 0);
    HGrModel model = nullptr;
    if (material && geoset) {
        const void* geometry = geoset;
        model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    for (void* h : {(void*)material, (void*)geoset})
        if (h)
            HandleClose(h);
    return model;
}

HGrGeoset GmMapBorderGeosetCreate(const GmMapBox& outer, f32 width, const GmMapBox& inner, u32 n) {
    return GeosetOf(GmMapBorderGeometry(outer, width, inner, n));
}

HGrModel GmMapBorderModelCreate(const GmMapBox& outer, f32 width, const GmMapBox& inner) {
    u8 ramp[BORDER_RAMP * BORDER_RAMP];
    // The ramp varies by row only: row 0 is 255, row 16 is 124 and row 31 is 0. With the border's
    // coordinates it is full at the outer box's edge and fades to nothing at the given width
    // inside it.
    for (u32 row = 0; row < BORDER_RAMP; ++row)
        for (u32 x = 0; x < BORDER_RAMP; ++x)
            ramp[row * BORDER_RAMP + x] = (u8)(255 - 255 * row / (BORDER_RAMP - 1));
    const u8* levels[1] = {ramp};
    HGrTexture texture =
        GrTextureCreate(levels, GR_FORMAT_L8, Coord2u{BORDER_RAMP, BORDER_RAMP}, 1, BORDER_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    const u32 ops[1] = {BORDER_OP}, args[1] = {BORDER_ARG};
    HGrMaterial material =
        GrMaterialCreate(1, &texture, ops, args, nullptr, nullptr, BORDER_MATERIAL_FLAGS, BORDER_SORT_ORDER);
    HandleClose(texture);
    if (!material)
        return nullptr;
    // The texel count passed must be the ramp's size, or the half-texel insets miss the end rows.
    HGrGeoset geoset = GmMapBorderGeosetCreate(outer, width, inner, BORDER_RAMP);
    HGrModel model = nullptr;
    if (geoset) {
        const void* geometry[1] = {geoset};
        model = GmMapModelCreate(1, geometry, &material);
        HandleClose(geoset);
    }
    HandleClose(material);
    return model;
}

void GmMapBorderModelUpdate(HGrModel model, const GmMapBox& outer, f32 width, const GmMapBox& inner) {
    // When no geoset can be made, the model keeps its former shape.
    if (HGrGeoset geoset = GmMapBorderGeosetCreate(outer, width, inner, BORDER_RAMP)) {
        GrModelSetGeometry(model, 0, geoset);
        HandleClose(geoset);
    }
}

// Materials must hold nx * ny entries in the order the cells are made, cx running fastest.
HGrModel GmMapGridModelCreate(const GmMapBox& r, u32 nx, u32 ny, u32 tx, u32 ty, u32 overlap,
                              const HGrMaterial* materials) {
    std::vector<HGrGeoset> geosets;
    for (u32 cy = 0; cy < ny; ++cy)
        for (u32 cx = 0; cx < nx; ++cx)
            geosets.push_back(GeosetOf(GmMapGridCellGeometry(r, nx, tx, ty, overlap, cx, cy)));
    HGrModel model = nullptr;
    bool complete = true;
    // One failed cell drops the whole model, as geometry and materials are matched by index. The
    // geosets that were made are still closed below.
    for (HGrGeoset g : geosets)
        complete = complete && g;
    if (complete && !geosets.empty()) {
        std::vector<const void*> geometry(geosets.begin(), geosets.end());
        model = GmMapModelCreate((u32)geometry.size(), geometry.data(), materials);
    }
    for (HGrGeoset g : geosets)
        if (g)
            HandleClose(g);
    return model;
}

HGrModel GmMapQuadModelCreate(const GmMapBox& r, HGrMaterial material, f32 su, f32 sv) {
    HGrGeoset geoset = GeosetOf(GmMapQuadGeometry(r, su, sv));
    if (!geoset)
        return nullptr;
    const void* geometry[1] = {geoset};
    HGrModel model = GmMapModelCreate(1, geometry, &material);
    HandleClose(geoset);
    return model;
}

void GmMapBlitMarkerIcon(HGrTexture page, u32 cell, const CharCliMarkerInfo& marker) {
    constexpr u32 ICON_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION;
    constexpr u32 CELL = 32, CELLS_A_ROW = 4;
    // The icon is the server's file number.
    if (!page || !marker.value3 || marker.value3 > FILE_ID_MAX_ENCODABLE || cell >= CELLS_A_ROW * CELLS_A_ROW)
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(marker.value3, path);
    HGrTexture icon = GrTextureCreateFromFile(path, ICON_FLAGS);
    if (!icon)
        return;
    f32 tint[5];
    if (marker.value1 && GmProcs().constColorGetTeamTint(marker.value1, tint))
        GrTextureAdjustColor(icon, tint[0], tint[1], tint[2], tint[3], tint[4]);
    // The page is a 4 by 4 grid of 32 pixel cells: cell 6 goes to 64, 32.
    GrTextureBlt(page, Coord2u{CELL * (cell % CELLS_A_ROW), CELL * (cell / CELLS_A_ROW)}, icon, 0);
    HandleClose(icon);
}

// Draws a pointer from point a to the frame's rectangle as one or two triangles. A point within
// the shifted rectangle, or one that is not finite, draws nothing.
void GmMapAddCallout(FrameId frame, FrameVec2 a, const FrameRect& r) {
    constexpr u32 COLOR = 0x60000000, MATERIAL_FLAGS = 992;  // a black shadow
    const f32 left = r.x0 + 5, right = r.x1 - 4, bottom = r.y0 + 4, top = r.y1 + 3;
    const bool vertical = a.y > top || a.y < bottom, horizontal = a.x > right || a.x < left;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || (!vertical && !horizontal))
        return;
    // The base starts at the corner nearest a. For r from 0, 0 to 100, 50 and a at 20, 80, only
    // vertical holds, and the triangle joins a to 96, 53 and 5, 53.
    const bool nearLeft = a.x < (r.x0 + r.x1) / 2, nearBottom = a.y < (r.y0 + r.y1) / 2;
    const f32 nearX = nearLeft ? left : right, farX = nearLeft ? right : left;
    const f32 nearY = nearBottom ? bottom : top, farY = nearBottom ? top : bottom;
    const f32 v[4][3] = {{a.x, a.y, 0}, {nearX, nearY, 0}, {farX, nearY, 0}, {nearX, farY, 0}};
    std::vector<u16> indices;
    // A point diagonal to the rectangle sets both flags, and the two triangles then share the edge
    // from a to the near corner.
    if (vertical)
        indices.insert(indices.end(), {0, 2, 1});
    if (horizontal)
        indices.insert(indices.end(), {0, 1, 3});
    HGrTexture texture = GrTextureCreateSolidColor(COLOR);
    if (!texture)
        return;
    const u32 op = 7;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, v, (u32)indices.size(), indices.data(), 0);
    if (material && geoset) {
        const void* geometry[1] = {geoset};
        if (HGrModel model = GmMapModelCreate(1, geometry, &material)) {
            FrameAddModels(frame, 1, &model, FRAME_LAYER_BACKGROUND);
            HandleClose(model);
        }
    }
    for (void* h : {(void*)material, (void*)geoset})
        if (h)
            HandleClose(h);
}
