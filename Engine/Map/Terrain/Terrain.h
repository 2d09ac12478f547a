// The terrain: map element 2, a height field over the map rect sampled every 96 world units
// and cut into chunks of 32 x 32 cells. Vertex (i, j) lies at world (x0 + 96 i, y1 - 96 j):
// rows run downward from the top edge, and a smaller z is higher ground.
//
// The terrain is made from the map's stored element data in two stages: the stripped data is
// bloated once into the loadable form (TrnDataBloat), which the import turns into the terrain
// object (TrnCreate); a map without terrain data gets a flat default (TrnCreateDefault).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Base/Services/TiledGrid.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

struct CTerrain;

constexpr u32 TRN_XY_DIST = 96;                   // world units between vertices
constexpr u32 TRN_CHUNK_CELLS = 32;               // cells per chunk side
constexpr u32 TRN_CHUNK_WORLD_SIZE = 3072;        // world units per chunk side
constexpr u32 TRN_DEFAULT_MAX_CELLS = 4096;       // cells a side of a default terrain
constexpr u64 TRN_MAX_CELLS = 16777216;           // W x H of an imported terrain
constexpr u32 TRN_DATA_SIGNATURE = 0x87821134;
constexpr u32 TRN_DATA_VERSION = 17;
constexpr u32 TERRAIN_TYPE_CLIENT = 0;

struct TrnRect {
    float x0, y0, x1, y1;
};

struct TrnCoord {
    u32 x, y;
};

struct TrnVertexRect {
    u32 x0, y0, x1, y1;  // end exclusive
};

// What the map hands the terrain when it makes or imports it.
struct TrnMapContext {
    TrnRect rect;  // the map rect
    u32 flags;     // map flags: bit 0 ground never below z = 0, bit 3 shiny texture, bit 5 alternative materials
};

// Cells of a default terrain over the rect (each side rounded to cells, 0 becoming 64, else up
// to a multiple of 32) and the rect grown right and downward from its top-left corner to them.
// False for a rect that is not finite, is inverted, or needs more than 4,096 cells a side.
bool TrnCalcDims(const TrnRect& mapRect, TrnCoord* dims, TrnRect* adjRect);

// A flat terrain over the rect: heights -100, intensity from the default light. Null when the
// rect is refused by TrnCalcDims.
CTerrain* TrnCreateDefault(const TrnRect& mapRect, u32 mapFlags);
// The terrain imported from bloated data, or null (logged) when the data is refused. `names` is
// the element's dependency list (UTF-16 names, each ended by 0, the list by an empty name), or
// null for none; `data` null (a dependency list without data) is refused.
CTerrain* TrnCreate(const TrnMapContext& context, u32 dataBytes, const void* data, const char16_t* names,
                    u32 namesChars);
void TrnDestroy(CTerrain* terrain);

// The stored (stripped) terrain data bloated into loadable data, appended to out; false (out
// as it was) when a section is missing or malformed.
bool TrnDataBloat(const TrnMapContext& context, u32 stripBytes, const void* stripData, TArray<u8>* out);
// The terrain built from bloated data, or null when a section is missing or invalid.
CTerrain* TrnDataImport(const TrnMapContext& context, u32 dataBytes, const void* data, const char16_t* names,
                        u32 namesChars);

// ---- Reading the terrain ----------------------------------------------------------------------

TrnCoord TrnGetDims(const CTerrain* terrain);  // cells
TrnRect TrnGetRect(const CTerrain* terrain);
// Grid cursors on the heights (f32) and the tile ids (bytes) at the rect's first vertex; the
// rect may reach the last vertex row and column (W + 1, H + 1).
void TrnGetHeightCursor(const CTerrain* terrain, const TrnVertexRect& rect, TiledGridCursor* cursor);
void TrnGetTileCursor(const CTerrain* terrain, const TrnVertexRect& rect, TiledGridCursor* cursor);
void TrnGetIntensityCursor(const CTerrain* terrain, const TrnVertexRect& rect, TiledGridCursor* cursor);
// The next value of a cursor's rect (moving to the next tile or row as needed); false past the
// rect's last value.
bool TrnGridCursorNextFloat(TiledGridCursor* cursor);
bool TrnGridCursorNext(TiledGridCursor* cursor);
// The tile type of the vertex's tile id (7 bits); 0 on a terrain without tiles.
u32 TrnGetTileType(const CTerrain* terrain, u32 x, u32 y);
const u32* TrnGetTileTypes(const CTerrain* terrain, u32* count);
const u8* TrnGetTileList(const CTerrain* terrain, u32* count);
// The 2-bit texture orientation of cell (x, y).
u32 TrnGetCellOrientation(const CTerrain* terrain, u32 x, u32 y);
// The heights of the cells' top-left vertices, row-major.
void TrnCopyHeights(const CTerrain* terrain, TrnCoord* dims, TArray<float>* heights);
struct TrnChunkBox {
    float x0, y0, x1, y1;  // world rect
    float zLow, zHigh;     // lowest and highest height value of the chunk's vertices
};
TrnChunkBox TrnGetChunkBounds(const CTerrain* terrain, TrnCoord chunk);
// The chunk's 272 x 272 shadow map (34 bytes a row); false when its runs are invalid.
bool TrnDecodeChunkShadow(const CTerrain* terrain, TrnCoord chunk, u8* rows);
// The chunk's 128-byte mask of cells entirely in shadow.
const u8* TrnGetChunkCellMask(const CTerrain* terrain, TrnCoord chunk);

// ---- Tile textures ----------------------------------------------------------------------------------

// A tile texture file prepared for the terrain from its image (DXT3, 256 x 256): the image with
// all its levels in the program's texture format, a chunk file of its low tile and colour and
// the trailer, appended to out; false (out as it was) for any other image.
bool TrnTexTileBloat(u32 bytes, const void* data, TArray<u8>* out);
// The RGB565 colour of each tile texture, by tile id.
const u16* TrnTexGetTileColors(const CTerrain* terrain, u32* count);

// ---- Drawing ---------------------------------------------------------------------------------------

// Display modes: 0 the tiles lit, 1 the overlay texture over the whole map (set it first), 2 as
// 0, 3 the tiles flat with black, 4 the built-in materials with half grey over them. A change
// finishes the terrain's work, makes every chunk's texture again and finishes that too.
void TrnSetDisplayMode(CTerrain* terrain, u32 mode);
// Keeps a handle of the texture (null: none) for display mode 1, and textures the chunks again.
void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture);
// The environment's light for the terrain's materials, every frame: the constants
// "lightAmbient" (ambient colour x intensity) and "lightDiffusePlusAmbient" (that plus the
// diffuse colour x intensity x the sun's height, at most 1). Colours are blue, green, red bytes.
void TrnTexSetLightConstants(CTerrain* terrain, const u8 diffuse[3], f32 diffuseIntensity, const u8 ambient[3],
                             f32 ambientIntensity, const f32 direction[3]);

// ---- Following the viewer --------------------------------------------------------------------------
//
// The terrain keeps the chunks within the view range of the focus alive (at most 25 x 25) and
// builds, triangulates and textures them as tasks worked under a budget of cost units per
// step; the chunks drawn change together once the work of a viewer move is done.

constexpr u32 MAP_TERRAIN_BUDGETS = 3;

// Records the viewer (the focus is the point looked at, usually the player) and, with `work`,
// works one step. A focus or eye that is not finite leaves everything as it was.
void TrnUpdate(CTerrain* terrain, const float focus[3], const float eye[3], bool work);
// Budget index 0, 1 or 2: 3,000, 5,000 or 5,000,000 units a step; another index is logged and
// ignored.
void TrnSetBudget(CTerrain* terrain, u32 budgetIndex);
void TrnEnableUpdates(CTerrain* terrain, u32 enable);
// The view range grows by the factor (1 for 0), from the next change of the focus chunk; for
// all terrains.
void TrnSetDetailFactor(u32 factor);
// Distances for the level of detail shrink by the scale (at least 0.1), for all terrains; the
// terrain given (or none) evaluates its chunks again.
void TrnSetLodScale(CTerrain* terrain, float scale);
// Appends the graphics models of the alive chunks that the map's visibility grid shows in the
// pass (0 the view, 1 the reflection), and their seam models while the seam view is on. The
// handles stay the terrain's.
void TrnGetModels(CTerrain* terrain, u32 pass, TArray<HGrModel>* models);
// Work again on a chunk rect (end exclusive). Invalidate: texture again (flags: bit 0 rebuild
// the per-cell chunks, bit 1 relight). Rebuild: build again (flags: bit 0 with new error and
// peak fields, bit 1 relight).
void TrnInvalidateRect(CTerrain* terrain, const TrnVertexRect& chunks, u32 flags);
void TrnRebuildRect(CTerrain* terrain, const TrnVertexRect& chunks, u32 flags);
// Switches the debug view of the chunks' seams on or off.
void TrnToggleSeamView(CTerrain* terrain);

// ---- Settings ----------------------------------------------------------------------------------

// View range in chunks: max(3, range / 3072 to the nearest integer).
void TrnSetViewRange(CTerrain* terrain, float range);
u32 TrnGetViewRange(const CTerrain* terrain);
void TrnUpdateFlush(CTerrain* terrain);
void TrnPrefsApply(CTerrain* terrain);
// Preference 1 (reflections) or 2 (texture quality).
u32 TrnPrefsGet(u32 pref);
void TrnPrefsSet(u32 pref, u32 value);

// ---- Queries -----------------------------------------------------------------------------------------
//
// Positions come from game code and the server: a point, radius or end that is not finite makes
// a query miss (altitude 0 and false, the upward normal (0, 0, -1), no hit, no decal, the
// two-point flat line). Every cell is split from its top-right to its bottom-left corner.
// Queries that follow the drawn triangulation first finish the alive chunks' pending work, so
// they may install geometry.

// World units a side of a chunk (element 0) or a cell (element 1).
void TrnGetElementSize(u32 element, float size[2]);
// The vertex rect of the whole terrain, (0, 0, W + 1, H + 1).
TrnVertexRect TrnGetVertexBounds(const CTerrain* terrain);
// The cells and chunks under the circle's bounding square (radius not 0); false when it misses
// the terrain rect.
bool TrnCircleToRect(const CTerrain* terrain, const MathCircle& circle, TrnVertexRect* vertexRect,
                     TrnVertexRect* chunkRect);
// The vertex rect of a world rect snapped by its centre to the grid, lowered and raised to the
// alignment (a power of two); the centre vertex and the vertex count of the snapped rect before
// clipping, when asked. False when the clipped rect is empty (or the rect is not finite).
bool TrnGetVertexRect(const CTerrain* terrain, const TrnRect& worldRect, u32 alignment, TrnVertexRect* vertexRect,
                      TrnCoord* centre, TrnCoord* count);
// The nearest vertex of a world point; false more than half a cell off the terrain.
bool TrnWorldToVertex(const CTerrain* terrain, float x, float y, TrnCoord* vertex);

// The highest ground (smallest z) under the disc (radii below 1 measure as 1) on the full
// grid, and the normalised sum of the touched triangles' normals (normal may be null). With
// map flag bit 0 ground below z = 0 answers 0 and the upward normal. False, altitude 0 and the
// upward normal when no ground lies under the disc.
bool TrnQueryAltitude(const CTerrain* terrain, const MathCircle& circle, float* altitude, float normal[3]);
// The same altitude on the triangulation the alive chunks draw (other chunks on the grid).
bool TrnQueryAltitudeLod(CTerrain* terrain, const MathCircle& circle, float* altitude);
// The first hit of the ray origin + direction x distance, the distance limited to 40,000: a hit
// makes the distance the hit's.
bool TrnQueryRay(const CTerrain* terrain, const float origin[3], const float direction[3], float* distance);
// The first hit of the segment a-b, as a fraction of it.
bool TrnQuerySegment(const CTerrain* terrain, const float a[3], const float b[3], float* fraction);
// The first hit at or past t0 of the segment from start to end on the ground's upper side
// (and on the plane z = 0 inside the map rect with map flag bit 0), t in 0..1; a segment of
// no length hits nothing.
bool TrnIntersectSegment(const CTerrain* terrain, const float start[3], const float end[3], float t0, float* t);
// The ground's upward normal at a point (clamped into the terrain), and averaged over a circle
// (a radius below 96 is the point's).
void TrnQueryNormal(const CTerrain* terrain, float x, float y, float normal[3]);
void TrnQueryAverageNormal(const CTerrain* terrain, const MathCircle& circle, float normal[3]);
// Whether the chunk's light map under the point is fully lit (alpha 255); false off the
// terrain or without a light map.
bool TrnQueryFullLight(const CTerrain* terrain, float x, float y);
// A new handle to the light texture of the chunk holding the vertex (null without one) and the
// chunk's texture level.
HGrTexture TrnGetChunkLightTexture(const CTerrain* terrain, TrnCoord vertex, u32* level);
// The alive chunks' rect (end exclusive) under the world rect.
TrnVertexRect TrnQueryChunkRect(const CTerrain* terrain, const TrnRect& worldRect);

// The ground under a circle or a convex quad of four corners (x, y) as position-only triangles
// in world coordinates: drawn triangles on alive chunks, both triangles of each cell elsewhere.
// The geoset and its key are replaced only when the triangles differ (*changed 1); no
// triangles release the geoset and give key 0.
void TrnQueryDecalCircle(CTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, u32* key, u32* changed);
void TrnQueryDecalQuad(CTerrain* terrain, const float corners[4][2], HGrGeoset* geoset, u32* key, u32* changed);

// The profile of the drawn ground under the segment: appended to the vertices, a point where
// the segment crosses a drawn edge (crossings within 0.1 merged), chunks that are not alive
// jumped. False when the segment misses the terrain rect; fewer than two points make the
// vertices the two points (start, 0) and (end, 0).
bool TrnQueryLine(CTerrain* terrain, const float start[2], const float end[2], TArray<MathVec3>* vertices);
// Appends the points, leaving out each within 0.1 in x, y and z of its successor (the last
// kept; with at most two points all are).
void TrnAppendPolyline(const MathVec3* points, u32 count, TArray<MathVec3>* vertices);
