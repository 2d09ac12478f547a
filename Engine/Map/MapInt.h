// The map's record, its element table and the machinery every element shares: parse, default
// map, free, bloat, write-back and load.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapLight.h"
#include "Engine/Map/MapProgress.h"

struct CTerrain;
struct CEnvironment;
struct CCollision;
struct CLocations;
struct CMapLight;
struct CVisData;
struct CMapSound;
struct CCubeMap;
struct COccluders;
struct CShore;
struct MapOverlays;
struct CPeObject;
struct StSight;
struct CProps;
namespace IPath {
struct PathState;
}

constexpr u32 MAP_CHUNK_DIMS = 3072;
constexpr u32 MAP_PARAMS_MAGIC = 0x5943eeef;
constexpr u8 MAP_PARAMS_VERSION = 2;
constexpr u32 MAP_PARAMS_BYTES = 41;
constexpr u32 MAP_MISSION_MAGIC = 0x40010020;
constexpr u8 MAP_MISSION_VERSION = 10;
constexpr u32 MAP_MISSION_CAMERA_END = 29;
constexpr f32 MAP_DEFAULT_DIMS = 6144.0f;
// The name the bloat loads the map parameters under: any name, the same on every run.
constexpr char16_t MAP_BLOAT_PARAMS_NAME[] = u"blot";

// The map's draw flags and update flags (CMap::drawFlags, updateFlags).
enum : u32 {
    MAP_DRAW_OVERLAYS = 0x1,  // the overlays are drawn
    MAP_DRAW_WATER = 0x2,     // some cell shows in the reflection: water, shore and reflection drawn
    MAP_UPDATED = 0x1,        // the map has been updated since its load
    MAP_DEVICE_RESET = 0x2,   // the device's per-map reset is done
};

// The environment's water flags: what the water reflects.
enum : u32 {
    MAP_WATER_REFLECT_AGENTS = 0x1,
    MAP_WATER_REFLECT_PROPS = 0x2,  // and the zones' ground cover
    MAP_WATER_REFLECT_TERRAIN = 0x4,
};

enum : u32 {
    MAP_FLAG_GROUND_ABOVE_ZERO = 0x1,
    MAP_FLAG_SHINY_TEXTURE = 0x8,
    MAP_FLAG_ALT_MATERIALS = 0x20,
    MAP_FLAG_LEVEL_SHIFT = 24,
};

struct MapParams {
    MapRect rect;
    u32 flags;
    u32 guid[4];
};

struct MapMission {
    TArray<MapStartPoint> starts[MAP_MISSION_START_TYPES]{
        TArray<MapStartPoint>(16), TArray<MapStartPoint>(16), TArray<MapStartPoint>(16)};
    f32 eye[3];
    f32 target[3];
};

// The current map. Elements not built in this module keep an opaque object.
struct CMap {
    u32 type = 0;
    MapParams params{};
    CLocations* locations = nullptr;
    MapMission mission{};
    IPath::PathState* path = nullptr;
    CPeObject* navKit = nullptr;
    CProps* props = nullptr;
    StSight* sight = nullptr;
    CTerrain* terrain = nullptr;
    CCollision* collision = nullptr;
    u32 id = 0;
    u32 frameCount = 0;
    f32 eye[3]{}, target[3]{}, up[3]{0, 0, -1};
    u32 paused = 0;
    u32 updateFlags = 0;
    CCubeMap* cubeMap = nullptr;
    u32 pathTexture = 0;
    CEnvironment* environment = nullptr;
    CMapLight* light = nullptr;
    MapOverlays* overlays = nullptr;  // made with the first overlay
    u32 drawFlags = 0xFFFFFFFF;
    TArray<HGrModel> renderModels{64};  // the reflection pass's and the one-shot render's scratch
    COccluders* occluders = nullptr;
    CShore* shore = nullptr;
    CMapSound* sound = nullptr;
    CVisData* visData = nullptr;
    void* water = nullptr;
    void* zones = nullptr;
    f32 direction[3]{0, 1, 0};  // the last unit direction from eye to target
    u32 cameraRefused = 0;      // a camera that is not finite was logged
};

// Shared by the bloat callbacks of one bloat run.
struct MapBloatState {
    MapParams params;
    CTerrain* terrain;
    CProps* props;  // imported with the pathing data kept
    void* zones;
    CCollision* collision;
};

struct MapDims {
    f32 x, y;
};

// One row of the element table: the element's name and its four optional callbacks.
struct MapElementInfo {
    const char* name;
    void (*createDefault)(const MapDims& dims, u32 mapType, u32 stage, MsProgress* progress, CMap* map);
    void (*destroy)(u32 stage, CMap* map);
    bool (*load)(u32 stage, const char16_t* filename, u32 mapType, u32 dataBytes, const void* data,
                 const char16_t* dependencies, MsProgress* progress, CMap* map);
    bool (*bloat)(u32 stage, u32 mapType, u32 srcBytes, const void* srcData, const char16_t* dependencies,
                  MapBloatState* state, MsProgress* progress, TArray<u8>* dst);
};

// The row of an element (asserted "ptr->id < arrsize(s_chunkInfo)").
const MapElementInfo& MapGetElementRow(u32 element);
// Replaces a row (tests); null puts the built-in row back.
void MapSetElementRow(u32 element, const MapElementInfo* row);

CMap* MapParse(u32 mapType, const char16_t* filename, u32 dataBytes, const void* data, MsProgress* progress);
CMap* MapCreateDefault(u32 mapType, const MapDims& dims, MsProgress* progress);
void MapFree(CMap* map);
bool MapBloat(const char16_t* filename, u32 dataBytes, const void* data, u32 mapType, u32 stage,
              MsProgress* progress, TArray<u8>* out);
bool MapWriteBloated(u32 fileId, u32 mapType, u32 dataBytes, const void* data, TArray<u8>* out,
                     MsProgress* progress);
CMap* MapLoadFile(const char16_t* name, u32 mapType, MsProgress* progress);

// The current map (null when none).
CMap* MapGetCurrent();
// Whether the calling thread's event context replays a recording (false without a context, as
// on the download's bloat pass).
bool MapIsReplaying();

// ---- Map parameters and mission ---------------------------------------------------------------

// The file-name key the guid words are XOR-ed with.
u32 MapParamsKey(const char16_t* name);
void MapParamsSetDefault(const MapDims& dims, MapParams* params);
bool MapParamsLoad(const char16_t* filename, u32 dataBytes, const void* data, MapParams* params);
void MapMissionSetDefault(MapMission* mission);
bool MapMissionLoad(u32 dataBytes, const void* data, MapMission* mission);
// The map level (flag bits 24..31).
inline u32 MapParamsLevel(const MapParams& params) {
    return params.flags >> MAP_FLAG_LEVEL_SHIFT;
}

// ---- Visibility grid ----------------------------------------------------------------------------

constexpr float MAP_VIS_DEFAULT_MARGIN = 240.0f;

// The grid follows the eye (x and y clamped into the map) with the water level (z down): it
// rebuilds the cells' height ranges when its window moves and casts the rays again when the
// camera cell or the water level changes or the eye rises above the last ray start. changed
// says whether either happened; reflectionVisible whether any cell shows in the reflection.
void MapVisUpdate(const CMap* map, const f32 eye[3], f32 waterLevel, bool* changed, bool* reflectionVisible);
// Every level of both kinds all visible (the first update after a load).
void MapVisSetAllVisible();
// Forgets the cached chunks and the ray start, and puts the object margin back to 240.
void MapVisResetCache();
void MapVisSetMargin(f32 margin);
f32 MapVisGetMargin();
// Switches the use of the map's visibility data and forgets the cached chunks.
void MapVisToggleData();
// Levels 1 to 4 of a kind from its level 0.
void MapVisBuildLevels(u32 visType);

// The window of the last update, for the debug view.
struct MapVisWindow {
    i64 cornerX, cornerY;  // the window's top-left corner in terrain cells (may lie outside the map)
    f32 originX, originY;  // and in world units
    i32 cameraX, cameraY;  // the camera cell
    f32 water;             // the water level (z down)
};
const MapVisWindow& MapVisGetWindow();
f32 MapVisGetCellBottom(u32 col, u32 row);

// The debug view: a picture of the window, dimmed where the view's cells are hidden, and the
// camera's marks, as two models (0 the picture, 1 the marks) that MapDraw appends.
void MapVisDebugUpdate(const CMap* map);
void MapVisDebugAppend(u32 model, TArray<HGrModel>* models);
void MapVisReleaseDebug();
// The picture's RGB565 pixels of the last update, rows top down (tests).
const u16* MapVisDebugGetPicture();

// For tests: the rays' cells before the view's mask, and counts of the work done.
const u32* MapVisGetRays(u32 visType);
struct MapVisStats {
    u32 casts;       // times the rays were cast
    u32 rays;        // rays walked
    u32 chunkFills;  // cache slots filled from the terrain
    u32 rebuilds;    // height-range grids rebuilt
};
MapVisStats& MapVisGetStats();

// ---- Overlays --------------------------------------------------------------------------------------

// Draws the map's overlays into the list (rebuilding the geometry of those marked or of all
// after a camera move) and animates their layers.
void MapOverlaysDraw(CMap* map, f32 elapsed, TArray<HGrModel>* models);
void MapOverlaysCameraMoved(CMap* map);
// The map's list goes: overlays still held by handles leave it with their graphics released.
void MapOverlaysFree(CMap* map);

// ---- Developer toggles ----------------------------------------------------------------------------

// The pathing texture of a w x h tile mask (rows top down): RGB565, W x H texels with H = h
// rounded up to a power of two (at least 4) and W the larger of that and w's; red where the
// mask is set.
void MapPathTextureImage(u32 w, u32 h, const u8* mask, u32* textureW, u32* textureH, TArray<u16>* texels);
// The overlays' clock in seconds (0 before the first overlay).
f64 MapOverlaysClock(const CMap* map);
