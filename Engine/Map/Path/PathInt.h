// The path element's records: the static data of a loaded element (one pathing map per layer,
// the obstacle grid, the prop-layer table) and the path state that owns it and holds what the
// searches, locations and walks use.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Path/Path.h"

namespace IPath {

constexpr u32 PATH_DATA_SIGNATURE = 0xEEFE704C;
constexpr u32 PATH_DATA_VERSION = 12;
constexpr u32 PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;

enum : u32 {
    X_NODE = 0,
    Y_NODE = 1,
    SINK_NODE = 2,
};

constexpr u32 FIRST_X_NODE_INDEX = 0;
constexpr u32 FIRST_Y_NODE_INDEX = 0x40000000;
constexpr u32 FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr u32 NODE_INDEX_NONE = 0xFFFFFFFF;
constexpr u16 PORTAL_NONE = 0xFFFF;
constexpr u8 PATH_PORTAL_ONE_WAY = 0x04;
constexpr u32 PATH_LAYER_DISABLED = 0x1;

// Edges of a trapezoid in clockwise order.
enum : u32 {
    EDGE_TOP = 0,
    EDGE_RIGHT = 1,
    EDGE_BOTTOM = 2,
    EDGE_LEFT = 3,
    EDGES = 4,
    EDGE_NONE = 4,
};

// Bounds of the loops over pathing data.
constexpr u32 PATH_LOCATE_LOOP_BOUND = 50000;
constexpr u32 PATH_FIND_STEP_BOUND = 3000;
constexpr u32 PATH_DIR_BOUND = 500;
constexpr u32 PATH_DIR_BARRIER_RETRIES = 20;
constexpr f32 PATH_BUFFER = 50.0f;
constexpr f32 PATH_BUFFER_SQ = 2500.0f;

// Top and bottom edges are horizontal; the left side runs from (bottomLeftX, bottomY) to
// (topLeftX, topY), the right side from (topRightX, topY) to (bottomRightX, bottomY).
struct Trapezoid {
    u32 id;  // over all layers, in load order
    Trapezoid* above[2];
    Trapezoid* below[2];
    u16 portalLeft, portalRight;  // this layer's portal of each side, or PORTAL_NONE
    f32 topLeftX, topRightX, topY;
    f32 bottomLeftX, bottomRightX, bottomY;
};

struct QueryNode {
    u32 type;
    u32 number;  // over all nodes of all layers, from 1
};

// A segment: child 0 lies on its left, child 1 on its right.
struct XNode : QueryNode {
    f32 x, y, dx, dy;
    QueryNode* child[2];
};

// A point: child 0 lies above it, child 1 below.
struct YNode : QueryNode {
    f32 x, y;
    QueryNode* child[2];
};

struct SinkNode : QueryNode {
    Trapezoid* trapezoid;
};

struct Portal {
    u16 map;       // the layer that holds it
    u16 otherMap;  // the layer on the far side
    u8 flags;
    Portal* pair;  // the far side's portal, null when none was found
    u32 trapezoidCount;
    Trapezoid** trapezoids;  // this layer's trapezoids whose side lies on it, top to bottom
};

struct PathMap {
    u32 propIndex = 0xFFFFFFFF;
    u32 propLayer = 0xFFFFFFFF;
    std::vector<MathVec2> seeds;
    std::vector<Trapezoid> trapezoids;
    std::vector<XNode> xNodes;
    std::vector<YNode> yNodes;
    std::vector<SinkNode> sinkNodes;
    std::vector<Trapezoid*> portalTrapezoids;
    std::vector<Portal> portals;
    QueryNode* root = nullptr;
};

struct Obstacle {
    f32 x, y, radius;
};

// 1,024-unit cells over the map rect, rows from its top; each cell lists the obstacles whose
// margin touches it.
struct PathObstacleGrid {
    u32 columns = 0, rows = 0;
    struct Cell {
        u32 count;
        u32 first;
    };
    std::vector<Cell> cells;
    std::vector<Obstacle> obstacles;
};
constexpr f32 PATH_OBSTACLE_CELL = 1024.0f;

struct StaticData {
    u32 guid[4] = {};
    std::vector<PathMap> map;  // index = layer = plane
    PathObstacleGrid obstacles;
    std::unordered_map<u32, u32> propLayers;  // prop index << 16 | prop layer -> layer
    std::vector<MathVec2> startPoints;
    u32 trapezoidTotal = 0;
    u32 nodeTotal = 0;
    u32 changed = 0;
};

// A trapezoid the search has touched.
struct PathNode {
    TPriority<f32> link;  // priority f = g + the estimate to the goal; the smallest first
    u32 closed;
    f32 g;
    MapPoint entry;  // where the walk enters the trapezoid (the start for the start node)
    const Trapezoid* trapezoid;
    PathNode* parent;  // then the next node, once the path is found
};
using PathQueue = TPriQ<PathNode, f32, PriQLessBefore>;

struct PortalCrossing {
    f32 x, y;    // the top of the crossed overlap
    f32 dx, dy;  // to its bottom
    u32 layer;   // after the crossing
    const Trapezoid* trapezoid;
};

struct PathState {
    std::unique_ptr<StaticData> staticData;
    std::vector<u32> layerFlags;
    std::vector<PathNode*> nodes;  // per trapezoid id, null outside a search
    PathQueue open{(u32)offsetof(PathNode, link)};
    CBlockPool nodePool;
    TArray<PathNode*> nodeList{64};
    // The buffered location's visited set: a node is visited when its stamp is the current one.
    std::vector<u32> nodeStamps;
    u32 nodeStamp = 0;
    u32 perturbCounter = 0;
    TArray<PortalCrossing> crossings{10};
    TArray<const QueryNode*> stack{64};
    HGrModel wallModel = nullptr;
    // The map rect: a walk's end point more than 1,024 units outside it is not written.
    MapRect rect = {-HUGE_VALF, -HUGE_VALF, HUGE_VALF, HUGE_VALF};
};

// ---- Shared helpers -----------------------------------------------------------------------------

inline const PathMap* PathLayer(const PathState& path, u32 plane) {
    const StaticData& data = *path.staticData;
    return plane < data.map.size() ? &data.map[plane] : nullptr;
}
inline bool PathLayerDisabled(const PathState& path, u32 layer) {
    return layer >= path.layerFlags.size() || (path.layerFlags[layer] & PATH_LAYER_DISABLED);
}
// Whether the path log lines are written (not while events are played back).
bool PathLogs();

// Point location.
const Trapezoid* FindTrapezoid(PathState* path, f32 x, f32 y, u32 plane);
const Trapezoid* FindBufferTrapezoid(PathState* path, f32 x, f32 y, u32 plane);
// The placed point (moved onto the nearest boundary when it lies just outside), its plane and
// trapezoid (null when none) go to out.
const Trapezoid* PathLocateGoal(PathState* path, const MapPoint& point, MapPoint* out);
bool PathPointInTrapezoid(f32 x, f32 y, const Trapezoid& t);
f32 PathTrapezoidDistSq(f32 x, f32 y, const Trapezoid& t);

// Search and extraction.
void PathSearch(PathState* path, const MapPoint& start, const MapPoint& goal, f32 maxDist, u32 maxCount,
                u32* pathCount, MapPoint* pathArray);
void PathFind(PathState* path, const MapPoint& start, const MapPoint& end, u32 maxCount, u32* pathCount,
              MapPoint* pathArray);

// Directional walk.
bool PathDir(PathState* path, const MapPoint& start, f32 dirX, f32 dirY, f32 length, u32 mode, u32 maxCount,
             u32* pathCount, MapPoint* pathArray);

// Obstacles.
bool PathObstacleGridRead(PathObstacleGrid* grid, const u8** cursor, const u8* end);
bool PathObstacleGridTestPoint(const PathObstacleGrid& grid, const MapRect& rect, f32 x, f32 y);
f32 PathObstacleGridRayCast(const PathObstacleGrid& grid, const MapRect& rect, const MathVec2& origin,
                            const MathVec2& direction, f32 extraRadius, const MapRect& clip, MathVec2* center,
                            f32* radius);

// The walls of a trapezoid (pairs of points) and the ground's tiles.
void PathWallSegments(const Trapezoid& t, TArray<MathVec2>* walls);
void PathRasterizeGround(const PathState& path, f32 x0, f32 y1, const u32 tileDims[2], u8* tileMap);

}  // namespace IPath
