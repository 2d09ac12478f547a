// The zones' records: definitions and their layers, the model tables, the zone polygons with
// their search trees and coverage masks, and the placement map of five level grids.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Services/Random.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/Partition.h"

namespace IZones {

constexpr u32 ZN_DATA_MAGIC = 0x59220320;
constexpr u32 ZN_DATA_VERSION = 10;
constexpr u32 SLOTS_PER_CHUNK = 5;
constexpr u32 ZONE_MAX_VERTICES = 100;
constexpr u32 ZONE_DEF_LIMIT = 65536;  // table entries, the null entry 0 included
constexpr u32 LAYER_MAX_MODELS = 256;  // a prop keeps its model's index in a byte
constexpr u32 PATTERN_COUNT = 5;
constexpr f32 CHUNK_UNITS = 96.0f;
constexpr f32 COVER_CELL_UNITS = 192.0f;
constexpr u32 PARTITION_TILES = 16;

enum : u32 { ZN_COVER_OUTSIDE = 0, ZN_COVER_PARTIAL = 1, ZN_COVER_INSIDE = 3 };

enum : u32 {
    ZN_MODEL_NO_HEIGHT_TEST = 0x001,
    ZN_MODEL_NO_EXPORT = 0x002,
    ZN_MODEL_ALIGN_NORMAL = 0x004,
    ZN_MODEL_STEEP = 0x008,
    ZN_MODEL_GENTLE = 0x010,
    ZN_MODEL_HALF_ALIGN = 0x020,
    ZN_MODEL_AT_WATER_LEVEL = 0x040,
    ZN_MODEL_UNDER_WATER = 0x080,
    ZN_MODEL_DEEP_WATER = 0x100,
    ZN_MODEL_ANY_TILE = 0x200,
    ZN_MODEL_TILE_0X40 = 0x400,
    ZN_MODEL_SHRINK_ONLY = 0x800,
};

// Instance models (levels 1 to 4): the collision summary the fades and exports use.
struct InstanceModel {
    std::u16string name;
    f32 radius = 0;
    f32 height = 0;
    f32 visDistance = 3000.0f;
    u32 keepVisible = 0;
};

// Cluster models (level 0): the 1-based index of the file's cluster section and the texture size.
struct ClusterModel {
    std::u16string name;
    u32 index;
    u32 width, height;
};

struct ZoneLayer {
    u32 mipLevel;
    u32 fadeClass;
    f32 fadeStart;
    f32 radius;
    f32 exclusion;
    f32 density;
    f32 scale;
    u32 pattern;
    u32 modelCount;
    u32 firstModel;  // into the definition's per-model arrays
};

struct ZoneDef {
    u32 id = 0;
    u32 refCount = 0;
    std::vector<ZoneLayer> layers;
    // Per model, layer by layer.
    std::vector<f32> cumulative;
    std::vector<u32> flags;
    std::vector<std::u16string> names;
    std::vector<InstanceModel*> models;  // null until first used
    std::vector<f32> modelDistance;
};

struct Zone {
    u32 coverOffset = 0;
    i32 cover[4] = {0, 0, 0, 0};  // cell rect x0, y0, x1, y1 (192-unit cells)
    u32 root = 0;
    ZoneDef* def = nullptr;
    CPartition::Entry entry;
    u32 seed = 0;
    f32 water = 0;
    u32 vertexCount = 0;
    u32 firstVertex = 0;
};

// A search-tree node: a line through (x, y) along (dx, dy); front is the side of positive side
// values. -1 children: front inside, back outside.
struct Node {
    f32 x, y, dx, dy;
    i32 front, back;
};

struct Segment {
    MathVec2 start, dir;
};

struct WalkItem {
    i32 node;
    Segment segment;
};

struct LayerItem {
    Zone* zone;
    const ZoneLayer* layer;
    u32 cover;
};

struct Prop {
    HModel model = nullptr;  // levels 1 to 4
    u32 cluster = 0;         // level 0: the cluster-model index
    u8 mipLevel = 0;
    u8 modelIndex = 0;
    f32 position[3] = {0, 0, 0};
    f32 forward[3] = {0, 0, 0};
    f32 up[3] = {0, 0, 0};
    f32 scale = 1;
    f32 hold = 1.5f;
    f32 opacity = 1;
    const ZoneDef* def = nullptr;
    const ZoneLayer* layer = nullptr;
    u32 frame = 0xFFFFFFFF;
};

struct ChunkRect {
    i32 x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const ChunkRect&) const = default;
};

struct LevelGrid {
    ChunkRect active = {0, 0, 0, 0};
    ChunkRect mapRect = {0, 0, 0, 0};
    TArray<u32> cells;
    u32 width = 0, height = 0;
    i32 origin[2] = {0, 0};
    u32 wrap[2] = {0, 0};
};

constexpr u8 CLUSTER_FLAG_ANIMATED = 0x01;
constexpr u8 CLUSTER_FLAG_MULTITEXTURED = 0x02;

// The programmable cluster material's state: bit 0 not validated yet, bit 1 it validated. 0 once
// it failed: every later cluster takes the fixed-function material.
constexpr u32 CLUSTER_PROGRAM_UNTESTED = 0x1;
constexpr u32 CLUSTER_PROGRAM_VALID = 0x2;

// One cluster model of the atlas: its geoset and its texture rows (u: scale, 0, offset; v: 0,
// scale, offset); flags bit 0: it sways.
struct ClusterModelRec {
    HGrGeoset geoset = nullptr;
    f32 u[3] = {0, 0, 0};
    f32 v[3] = {0, 0, 0};
    u32 flags = 0;
};

struct Cluster {
    f32 centre[2] = {0, 0};
    f32 meanZ = 0;
    f32 lightOffset[2] = {0, 0};
    HGrModel model = nullptr;
    u8 alpha = 0;
    u8 flags = 0;
};

struct CZoneMap {
    MapRect rect = {0, 0, 0, 0};
    u32 mapFlags = 0;
    LevelGrid levels[ZONE_LEVEL_COUNT];
    f32 camera[3] = {0, 0, 0};
    f32 focus[3] = {0, 0, 0};
    f32 viewDir[3] = {0, 0, 0};
    f32 viewDistance = 0;
    TArray<Prop> runs[SLOTS_PER_CHUNK];  // run array n - 1 holds runs of n props
    u32 freeHead[SLOTS_PER_CHUNK];
    u32 propsInvalid = 1;
    u32 paused = 0;
    u32 detail = 1;
    bool grids = false;
    TArray<Cluster> clusters;
    TArray<ClusterModelRec> clusterModels{8};
    TArray<const Prop*> clusterScratch;
    HGrTexture atlas = nullptr;
    u32 materialState = CLUSTER_PROGRAM_UNTESTED;
    HGrMaterialProgram pixelProgram = nullptr;  // made with the first programmable material
    HGrMaterialProgram swayProgram = nullptr;
    f32 windPhase = 0;
    u32 windConstant = ~0u;  // "znAfs", looked up at the first draw
    TArray<Prop*> drawProps[2];
    TArray<Cluster*> drawClusters[2];
};

struct CZoneSet {
    TArray<u8> coverage{16384};
    TArray<Node> nodes{16384};
    CEnvironment* environment = nullptr;
    CPartition partition;
    TArray<ZnPlacement>* collector = nullptr;
    bool skipZeroRadius = false;
    std::unordered_set<u64> exported;
    TArray<i32> discStack{64};
    TArray<LayerItem> layerItems{21};
    TArray<WalkItem> walkStack{12};
    TArray<Zone*> zoneArray{64};
    CTerrain* terrain = nullptr;
    TArray<MathVec2> vertices{16384};
    TArray<Zone*> zones{64};
};

}  // namespace IZones

class CZones {
public:
    MapRect rect = {0, 0, 0, 0};
    u32 mapFlags = 0;
    // Definitions by id (entry 0 always null) and the ids freed for reuse.
    TArray<IZones::ZoneDef*> defs{64};
    TArray<u32> freeIds{64};
    // Model tables by folded name.
    std::unordered_map<std::u16string, std::unique_ptr<IZones::InstanceModel>> instanceModels;
    std::unordered_map<std::u16string, std::unique_ptr<IZones::ClusterModel>> clusterModels;
    IZones::CZoneMap map;
    IZones::CZoneSet set;
};

namespace IZones {

std::u16string FoldName(const char16_t* name);

// Level tables.
u32 LevelRadius(u32 detail, u32 level);
u32 LevelRange(u32 detail, u32 level);  // the range product P(L)
f32 LevelDrawRange(u32 detail, u32 level);

// Definitions (ZnDefs.cpp).
ZoneDef* ZnDefCreate(CZones* zones, u32 id, u32 layerCount, const u32* fadeClass, const f32* radius,
                     const f32* exclusion, const f32* density, const f32* scale, const u8* pattern,
                     const u32* modelCounts, const f32* cumulative, const u32* flags,
                     const char16_t* const* names);
// A zone's hold on its definition: a definition no zone holds goes at the next purge.
void ZnDefAddRef(ZoneDef* def);
void ZnDefRelease(ZoneDef* def);
void ZnDefPurge(CZones* zones);
InstanceModel* ZnModelGet(CZones* zones, const char16_t* name);
const ClusterModel* ZnClusterModelFind(const CZones* zones, const char16_t* name);
// Replaces the cluster-model table by the names (compared without case), each name's first
// entry numbered 1, 2, ... in order, with its texture size (width, height).
void ZnClusterModelsSet(CZones* zones, u32 count, const char16_t* const* names, const u32 (*sizes)[2]);
// The distinct ground-cover model names of the definitions in use, in the cluster table's
// order: definitions by id, their level-0 layers and models in order, the first of each name.
std::vector<const std::u16string*> GroundCoverNames(const CZones* zones);

// Polygon trees and coverage (ZnTree.cpp).
void ZnZoneBuildTree(CZoneSet* set, Zone* zone);
bool ZnZonePointInside(const CZoneSet* set, const Zone* zone, const MathVec2& point);
bool ZnZoneDiscInside(CZoneSet* set, const Zone* zone, const MathVec2& point, f32 radius);
void ZnZoneSegmentTest(CZoneSet* set, const Zone* zone, const MathVec2& start, const MathVec2& dir,
                       bool* someInside, bool* noOutside);
void ZnZoneRasterise(CZoneSet* set, Zone* zone, const MapRect& rect);
u32 ZnZoneChunkCover(const CZoneSet* set, const Zone* zone, u32 level, i32 cx, i32 cy);

// Population (ZnPopulate.cpp).
void ZnPopulateChunk(CZones* zones, u32 level, i32 cx, i32 cy);
f32 ZnNoise(i32 x, i32 y, f32 frequency);
extern const f32 NOISE_TABLE[256];

// Grids (ZnGrid.cpp).
void ZnMapInit(CZoneMap* map, const MapRect& rect, u32 mapFlags, bool buildGrids);
void ZnMapDestroy(CZoneMap* map);
void ZnMapUpdate(CZones* zones, const f32 camera[3], const f32 focus[3]);
void ZnRecentreLevel(CZones* zones, u32 level, i32 cx, i32 cy);
void ZnPopulateRect(CZones* zones, u32 level, const ChunkRect& rect);
void ZnClearRect(CZoneMap* map, u32 level, const ChunkRect& rect);
void ZnStoreChunkProps(CZoneMap* map, u32 level, i32 cx, i32 cy, u32 count, u32 slotFlags, const Prop* props);
// The chunk's props; none for a chunk outside the level's window.
const Prop* ZnGetChunkProps(const CZoneMap* map, u32 level, i32 cx, i32 cy, u32* count, u32* slotFlags);
// The cluster of the level-0 block whose corner is chunk (x, y) of the window.
Cluster* ClusterOf(CZoneMap* map, i32 x, i32 y);
void ZnMapWalkAll(CZones* zones, u32 minLevel, bool skipZeroRadius, TArray<ZnPlacement>* placements);

// Drawing (ZnDraw.cpp). The lists of the stored camera and focus, with the view direction and
// distance (ZnGrid.cpp).
void ZnBuildDrawLists(CZoneMap* map);
void RefreshDrawLists(CZoneMap* map);
f32 ZnPropInitialOpacity(const CZoneMap* map, const Prop& prop);

}  // namespace IZones
