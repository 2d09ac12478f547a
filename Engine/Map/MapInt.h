// The map's record, its element table and the machinery every element shares: parse, default
// map, free, bloat, write-back and load.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapLight.h"
#include "Engine/Map/MapProgress.h"

struct CTerrain;
struct CCollision;
struct CLocations;
struct CMapLight;
struct CVisData;
struct CMapSound;
struct CCubeMap;
struct COccluders;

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
    void* path = nullptr;
    void* pathEngine = nullptr;
    void* props = nullptr;
    void* sight = nullptr;
    CTerrain* terrain = nullptr;
    CCollision* collision = nullptr;
    u32 id = 0;
    u32 frameCount = 0;
    f32 eye[3]{}, target[3]{}, up[3]{};
    u32 paused = 0;
    u32 updateFlags = 0;
    CCubeMap* cubeMap = nullptr;
    u32 pathTexture = 0;
    void* environment = nullptr;
    CMapLight* light = nullptr;
    u32 drawFlags = 0xFFFFFFFF;
    COccluders* occluders = nullptr;
    void* shore = nullptr;
    CMapSound* sound = nullptr;
    CVisData* visData = nullptr;
    void* water = nullptr;
    void* zones = nullptr;
};

// Shared by the bloat callbacks of one bloat run.
struct MapBloatState {
    MapParams params;
    CTerrain* terrain;
    void* props;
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
