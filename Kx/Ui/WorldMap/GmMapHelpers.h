// What the world map's pictures, windows and tags share, and none of them keeps: the ports a
// player may travel through from a world, where and in which state a map shows on the world
// map, the faction that holds a map of the faction world, the conversion from the current
// map's world units to world-map pixels (96 units a pixel), and the flat geometry (the border,
// a grid of images, one quad) the pictures are made of.
//
// World-map pixels run x to the right and y downwards from the world's top-left corner; model
// space is (x, -y). A map rectangle is usable when x0 < x1 and y0 < y1. A point of which both
// coordinates are +infinity is unset. Event thread only.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Const/ConstMission.h"

constexpr u32 GM_MAP_NONE = MISSION_MAPS;   // no map
constexpr u32 GM_MAP_EXTRA_PORT = 857;      // a port that joins the list after one on its world
constexpr f32 GM_MAP_WORLD_UNITS = 96;      // world units a world-map pixel
constexpr u32 GM_MAP_FACTION_WORLD = 2;     // the world two factions hold
constexpr u32 GM_MAP_FACTION_NONE = 4;

// The words of a map record the world map reads.
enum : u32 {
    GM_MAP_WORD_CHAPTER = 0,
    GM_MAP_WORD_WORLD = 1,
    GM_MAP_WORD_REGION = 3,
    GM_MAP_WORD_FLAGS = 4,
    GM_MAP_WORD_THRESHOLD = 10,
    GM_MAP_WORD_FACTION = 11,
    GM_MAP_WORD_SUCCESSOR = 15,
    GM_MAP_WORD_ICON_X = 16,
    GM_MAP_WORD_ICON_Y = 17,
    GM_MAP_WORD_OUTPOST_RECT = 18,  // four words
    GM_MAP_WORD_GAME_RECT = 22,     // four words
};
// Type flags (word 4).
enum : u32 {
    GM_MAP_FLAG_HIDDEN = 0x20,
    GM_MAP_FLAG_PORT = 0x10000,  // reached through a port: never locked, no travel from the world map
    GM_MAP_FLAG_NO_TRAIL = 0x40000,
    GM_MAP_FLAG_SUCCESSOR = 0x8000000,  // the record stands for its successor
};
// Icon flags (the low word of GmMapGetMissionIconFlags).
enum : u32 { GM_MAP_ICON_TRAVEL = 1, GM_MAP_ICON_TAG = 2, GM_MAP_ICON_SHOWN = 4 };

struct CharCliMarkerInfo;

struct GmMapRect {
    u32 x0, y0, x1, y1;
    bool Usable() const { return x0 < x1 && y0 < y1; }
    bool Zero() const { return !x0 && !y0 && !x1 && !y1; }
};

struct GmMapPoint {
    f32 x, y;
    static constexpr GmMapPoint Unset() {
        return {std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::infinity()};
    }
    bool IsSet() const { return !(std::isinf(x) && x > 0 && std::isinf(y) && y > 0); }
};

// A float rectangle in model space (x0, y0) .. (x1, y1).
struct GmMapBox {
    f32 x0, y0, x1, y1;
};

// Fills the list with the ports a player may travel through from the world (< WORLDS).
void GmMapGetPortList(u32 sourceWorld, TArray<u32>* portList);
// 0 or 1, the faction that holds the map, or GM_MAP_FACTION_NONE.
u32 GmMapGetMissionFaction(u32 mission);
// The record's faction for a guild faction balance (the rule of GmMapGetMissionFaction).
u32 GmMapFactionOfRecord(const u32* record, u32 balance);
// The location tag's image kind of a faction: 1 for 0, 2 for 1, 5 otherwise.
u32 GmMapGetTagImageKind(u32 faction);
// Low word: GM_MAP_ICON_*; high word 1 when the map is locked. A record that stands for its
// successor answers for the successor.
u64 GmMapGetMissionIconFlags(u32 mission);
// The rule on one record (the successor already taken): unlocked for the character, and
// whether the map is the active quest's.
u64 GmMapIconFlagsOfRecord(const u32* record, bool unlocked, bool questMap);
// The rectangle the map takes on the world map: the outpost's in an outpost (the game's when
// it has none), the game's in a game instance (the outpost's when it has none).
GmMapRect GmMapGetMissionRect(u32 mission);
GmMapRect GmMapRectOfRecord(const u32* record, u32 mapKind);
// The active quest's map, GM_MAP_NONE without one.
u32 GmMapGetActiveQuestMap();
// A world position of the current map in world-map pixels; without a usable rectangle the
// rectangle's corner.
GmMapPoint GmMapWorldToMap(const GmMapRect& rect, const f32 position[2]);
// An agent's position in world-map pixels (GmMapWorldToMap); false, *out untouched, for no agent,
// one without a view, or a point that is not finite.
bool GmMapAgentToMap(const GmMapRect& rect, u32 agent, GmMapPoint* out);
// A horizontal direction (x east, y north) of length 1; north for one of length 0 or not finite.
GmMapPoint GmMapHeading(const f32 dir[2]);
// Where a map's marker goes: its icon position raised 35 pixels, else the centre of its
// rectangle; unset for no map, an unusable rectangle, a map on another world than the current
// map's, or a map with neither.
GmMapPoint GmMapGetMissionMapPos(const GmMapRect& rect, u32 mission);
bool GmMapIsTrailAllowed(u32 mapKind, u32 typeFlags);
// Whether the current map is shown by its own picture instead of the world map: always for an
// observer, else a map instance with a picture of its own (word 26) whose type value has
// GM_MAP_TYPE_LOCAL_PICTURE.
constexpr u32 GM_MAP_WORD_PICTURE = 26;
constexpr u32 GM_MAP_TYPE_LOCAL_PICTURE = 0x40000;
bool GmMapIsLocalMap();
// Whether the player explored the 32-pixel cell of a world-map point of the current world:
// every point while the explored area has no width; a point outside the area (negative, past
// its sides, not finite: the server's positions can be anywhere) is unexplored.
bool GmMapIsExplored(GmMapPoint p);
// Whether map m is set in an unlock bit set of `words` words (bits past its end are clear).
bool GmMapBitIsSet(const u32* bits, u32 words, u32 m);

// The world map's art lies in no manifest: what a window draws is asked of the download as the
// window needs it (its textures as it is made, a tile as it comes into view), ahead of the
// background download.
constexpr u32 GM_MAP_ART_DOWNLOAD_FLAGS = 0x10;
void GmMapRequestFiles(u32 count, const u32* fileIds);

// Geometry: vertices {x, y, z, u, v} and u16 indices.
struct GmMapVertex {
    f32 x, y, z, u, v;
};
struct GmMapGeometry {
    std::vector<GmMapVertex> vertices;
    std::vector<u16> indices;
};
// The border: bands of `width` along the outer rectangle's edges, the ramp's first row at the
// edge and its last `width` inside, and the space between the outer and inner rectangle in the
// first row; ramp of n texels.
GmMapGeometry GmMapBorderGeometry(const GmMapBox& outer, f32 width, const GmMapBox& inner, u32 n);
// One quad over R with texture scale (su, sv).
GmMapGeometry GmMapQuadGeometry(const GmMapBox& r, f32 su, f32 sv);
// Cell (cx, cy) of a grid of nx x ny images of tx x ty texels over R, rows from the top;
// neighbouring images share an edge texel with overlap 1.
GmMapGeometry GmMapGridCellGeometry(const GmMapBox& r, u32 nx, u32 tx, u32 ty, u32 overlap, u32 cx, u32 cy);

// A model of the world map's flat geometry: the geometry and materials given, the identity
// world transform.
HGrModel GmMapModelCreate(u32 count, const void* const* geometry, const HGrMaterial* materials);
// The player's arrow, on the compass and the map window: a 32 x 32 quad whose tip points along
// +y (20.5 above its origin), textured with the observer's or the player's arrow.
constexpr u32 GM_MAP_ARROW_FILE = 23867, GM_MAP_ARROW_OBSERVER_FILE = 158487;
HGrModel GmMapArrowModelCreate(bool observer);

HGrGeoset GmMapBorderGeosetCreate(const GmMapBox& outer, f32 width, const GmMapBox& inner, u32 n);
HGrModel GmMapBorderModelCreate(const GmMapBox& outer, f32 width, const GmMapBox& inner);
void GmMapBorderModelUpdate(HGrModel model, const GmMapBox& outer, f32 width, const GmMapBox& inner);
// One geoset per cell with the cell's material, row-major.
HGrModel GmMapGridModelCreate(const GmMapBox& r, u32 nx, u32 ny, u32 tx, u32 ty, u32 overlap,
                              const HGrMaterial* materials);
HGrModel GmMapQuadModelCreate(const GmMapBox& r, HGrMaterial material, f32 su, f32 sv);
// The shadow wedge from a content rectangle's near corner towards a point of the frame (one on
// each axis the point lies beyond the rectangle's edges), added to the frame's background.
void GmMapAddCallout(FrameId frame, FrameVec2 point, const FrameRect& content);
// A map marker's icon (its file, tinted by its team colour) copied into cell 0..15 of a page of
// 128 x 128; an icon file of none or past the archive's numbers leaves the cell as it was.
void GmMapBlitMarkerIcon(HGrTexture page, u32 cell, const CharCliMarkerInfo& marker);
