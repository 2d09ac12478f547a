// The path element's build records: the input of one layer's build (segments, portals, seeds),
// the segment BSP that cuts every segment against those before it, the layer builder, the
// terrain flood that draws the ground's boundary, and the obstacle grid's build and writer. All
// of it runs while a map is bloated, on the bloating thread.
#pragma once

#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

class MsProgress;

namespace IPath {

struct Vec2d {
    f64 x, y;
};

// A wall or portal edge of one layer. The start is the higher end (larger y; on equal y the
// larger x), so vector.y <= 0.
struct Segment {
    Vec2d start, end, vector;
    u16 map;
    i16 portal;  // index into the layer's portals, -1 for a wall
};

// Builds a segment from two points in either order; false for a zero-length one.
bool PathMakeSegment(f64 ax, f64 ay, f64 bx, f64 by, u16 map, i16 portal, Segment* out);

struct PortalInput {
    u16 ownerLayer, otherLayer, portalId;
    u8 sides;  // 0x1, 0x2: the sides the portal is crossed from
};

struct Seed {
    f64 x, y;
    i16 map;
};

// A start point's coordinate as its seed: rounded, divided by 4 toward zero, narrowed to 16
// bits, times 4 (13.7 gives 12, -13.7 gives -12).
inline f64 PathSeedCoord(f32 v) {
    return (f64)(i16)(std::lround(v) / 4) * 4;
}

// ---- Segment BSP ---------------------------------------------------------------------------------

struct BspSplit {
    f64 t;     // along the segment: 0 at its start, 1 at its end
    u32 flag;  // 1: a new crossing that needs a vertex
};

// Cuts each new segment against the segments already filed: where it meets them, and which of
// its parts lie on collinear ones already.
class CPathBsp;
// One BSP a layer build, given its segments in input order (the layer index has no effect on
// the cuts).
CPathBsp* PathBspCreate(u32 layer);
void PathBspDestroy(CPathBsp* bsp);
// Appends to `splits` (not cleared) the cut points of s in order and gives s clipped to the
// first and last of them; appends nothing when s lies wholly on filed segments.
void PathBspSplit(CPathBsp* bsp, const Segment& s, Segment* clipped, std::vector<BspSplit>* splits);

class CPathBsp {
private:
    friend void PathBspSplit(CPathBsp* bsp, const Segment& s, Segment* clipped, std::vector<BspSplit>* splits);
    void Split(const Segment& s, Segment* clipped, std::vector<BspSplit>* splits);
    struct Node {
        Vec2d start, end, vector;
        u32 isPortal;
        Node* child[2];  // [0] the negative side of the line, [1] the positive side
    };
    struct Range {
        f64 min, max;
    };
    void AddRange(f64 a, f64 b);

    Node* m_root = nullptr;
    std::deque<Node> m_nodes;
    std::vector<Node**> m_leafSlots;
    std::vector<Range> m_ranges;
    std::vector<Node*> m_stack;
    std::vector<BspSplit> m_splits;
};

// ---- Layer builder -------------------------------------------------------------------------------

// The edges the ground's portals were cut to, by portal id | layer << 16; shared by the layers
// of one map, built in index order.
struct PortalEdge {
    Vec2d top, bottom;
};
struct PortalEdgeTable {
    std::unordered_map<u32, PortalEdge> edges;
};

PortalEdgeTable* PathBuildCreateShared();
void PathBuildDestroyShared(PortalEdgeTable* table);
// Builds one layer and appends its ten sub-sections to out; false (logged) when the layer
// fails. The progress tracker may be null.
bool PathBuildMap(u32 stage, u32 layer, u32 segmentCount, const Segment* segments, u32 portalCount,
                  const PortalInput* portals, u32 seedCount, const Seed* seeds, MsProgress* progress,
                  PortalEdgeTable* shared, TArray<u8>* out);

// ---- Terrain flood -------------------------------------------------------------------------------

constexpr f32 PATH_TILE = 96.0f;

struct PathFloodInput {
    u32 mode = 0;             // below 2 the gentle thresholds, else the steep ones
    u32 w = 0, h = 0;         // terrain cells
    const f32* heights = nullptr;  // (w + 1) x (h + 1) vertex heights, rows from the top
    f32 x0 = 0, y1 = 0;       // the terrain's left and top
    bool walkableLow = false;
    u32 startCount = 0;
    const f32* startPoints = nullptr;  // x, y pairs
    u32 segmentPointCount = 0;         // even
    const f32* segmentPoints = nullptr;  // x, y pairs, two a segment
};

// Floods the terrain from the start points and appends the traced, simplified boundary as
// layer 0 segments without portals, in a shuffled order that is the same on every run.
void PathFloodSegments(const PathFloodInput& input, std::vector<Segment>* out);

// ---- Obstacle grid -------------------------------------------------------------------------------

struct ObstaclePlacement {
    f32 x, y, radius;
};

struct ObstacleBuild {
    u32 columns = 0, rows = 0;
    std::vector<std::vector<ObstaclePlacement>> cells;
};

// False (logged) when the map rect needs more than 65,535 columns or rows.
bool PathObstacleGridBuild(const MapRect& rect, u32 count, const ObstaclePlacement* placements, ObstacleBuild* grid);
// The tag 13 data; cells past 255 obstacles and the table past 65,535 are cut (logged once).
void PathObstacleGridWrite(const ObstacleBuild& grid, TArray<u8>* out);

}  // namespace IPath
