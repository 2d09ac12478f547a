// The path element against Detour's navigation mesh queries, on one maze: 512 x 512 cells of 64
// units (28% blocked), one trapezoid per run of free cells as the tests' path fixture writes it.
//
// Detour takes the same ground: each trapezoid's top and bottom edges keep every point where a
// neighbour's edge begins or ends, so that each stretch of edge faces one neighbour or a wall,
// as in the trapezoid map. Detour's limits (6 vertices a polygon, 65,535 vertices a tile) make
// a trapezoid with more such points several polygons, cut along diagonals between its own points
// (no new point on an edge), and the map 4 x 4 tiles, whose borders cut the trapezoids that
// cross them; those cuts join the pieces, they are no walls.
//
//   PathFind:   PathFindRoute against findPath + findStraightPath, on 10,000 pairs of free
//               points that Detour finds joined; paths per second, and the mean length of the
//               paths that end on their goal (the two means give the length ratio).
//   PathLocate: FindBufferTrapezoid against findNearestPoly with 50-unit half extents, on
//               10,000 points anywhere on the map; points per second.
//   PathWalk:   PathWalkDirection sliding along walls against moveAlongSurface, 500-unit moves
//               from free points in random directions; Detour is handed the start's polygon,
//               ours locates it.
// Each benchmark builds the maze and its own structure, and frees them, outside the timing.
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Bench/BenchSmoke.h"
#include "Engine/Map/Path/PathInt.h"
#include "Tests/Support/PathFixture.h"

namespace {

// The smoke run takes a maze of a sixteenth of the area and a tenth of the queries: the whole
// maze's structures take most of a minute to build.
const u32 kCells = BenchSize(512u, 128u);
constexpr float kCell = 64;
const float kSide = kCells * kCell;
constexpr u32 kTiles = 4;
const float kTileSide = kSide / kTiles;
const u32 kQueries = BenchSize(10000u, 1000u);
constexpr u32 kMaxPath = 4096;
constexpr float kFar = 1e7f;
constexpr u32 kGuid[4] = {7, 7, 7, 7};

struct Maze {
    std::vector<std::string> rows;
    TestSupport::PathFixtureLayer layer;
};

Maze MakeMaze() {
    Maze m;
    m.rows = TestSupport::PathFixtureMazeRows(kCells, kCells, 280, 1);
    m.layer = TestSupport::PathFixtureFromGrid(m.rows, kCell, 0, kSide);
    return m;
}

// A point inside a random free cell, off its edges.
struct FreePoints {
    const Maze& maze;
    std::mt19937 random{99};
    MapPoint Next() {
        for (;;) {
            const u32 c = random() % kCells, r = random() % kCells;
            if (maze.rows[r][c] == '#')
                continue;
            const float fx = 0.1f + 0.8f * (float)(random() % 1000) / 1000;
            const float fy = 0.1f + 0.8f * (float)(random() % 1000) / 1000;
            return {((float)c + fx) * kCell, kSide - ((float)r + fy) * kCell, 0, nullptr};
        }
    }
};

// ---- Ours -------------------------------------------------------------------------------------

struct Ours {
    IPath::PathState* path = nullptr;
    explicit Ours(const Maze& maze) {
        TestSupport::PathFixture f;
        f.layers = {maze.layer};
        f.rect[0] = f.rect[1] = 0;
        f.rect[2] = f.rect[3] = kSide;
        const std::string bytes = f.Bytes();
        path = PathCreateFromBloat(kGuid, (u32)bytes.size(), bytes.data(), nullptr);
        if (path)
            PathSetMapRect(path, {0, 0, kSide, kSide});
    }
    ~Ours() {
        if (path)
            PathDestroy(path);
    }
};

// ---- Detour -----------------------------------------------------------------------------------

// Map (x, y) is Detour's (x, 0, y).
struct Detour {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    bool ok = false;

    explicit Detour(const Maze& maze);
    ~Detour() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    dtPolyRef Nearest(const MapPoint& p, float halfExtent, float out[3]) const {
        const float centre[3] = {p.x, 0, p.y}, extents[3] = {halfExtent, 10, halfExtent};
        dtPolyRef ref = 0;
        query->findNearestPoly(centre, extents, &filter, &ref, out);
        return ref;
    }
};

// One tile's polygons as the builder takes them.
struct TileBuild {
    std::vector<unsigned short> verts;  // x, y, z in units from the tile's corner
    std::map<std::pair<i32, i32>, unsigned short> vertexIndex;
    std::vector<std::vector<unsigned short>> polys;  // vertex indices
    std::vector<std::vector<unsigned short>> neis;   // per edge
    // Stretches of top and bottom edges (y, x0, x1) to the polygon and edge that own them.
    std::map<std::tuple<i32, i32, i32, bool>, std::pair<u32, u32>> stretches;

    unsigned short Vertex(i32 x, i32 y, i32 x0, i32 y0) {
        const auto [it, fresh] = vertexIndex.insert({{x, y}, (unsigned short)(verts.size() / 3)});
        if (fresh)
            verts.insert(verts.end(), {(unsigned short)(x - x0), 0, (unsigned short)(y - y0)});
        return it->second;
    }
};

constexpr unsigned short kWall = 0xFFFF;
constexpr unsigned short kPortalXMinus = 0x8000, kPortalZPlus = 0x8001, kPortalXPlus = 0x8002,
                         kPortalZMinus = 0x8003;

Detour::Detour(const Maze& maze) {
    const auto& traps = maze.layer.traps;
    // The points on each trapezoid's top and bottom edges: its corners, and the ends of its
    // overlaps with the neighbours across them.
    std::multimap<float, u32> byBottom, byTop;
    for (u32 i = 0; i < traps.size(); ++i) {
        byBottom.insert({traps[i].bottomY, i});
        byTop.insert({traps[i].topY, i});
    }
    auto edgePoints = [&](u32 i, bool top) {
        const auto& t = traps[i];
        const float l = top ? t.topLeftX : t.bottomLeftX, r = top ? t.topRightX : t.bottomRightX;
        std::vector<i32> xs = {(i32)l, (i32)r};
        const auto [first, last] = (top ? byBottom : byTop).equal_range(top ? t.topY : t.bottomY);
        for (auto it = first; it != last; ++it) {
            const auto& n = traps[it->second];
            const float nl = top ? n.bottomLeftX : n.topLeftX, nr = top ? n.bottomRightX : n.topRightX;
            const float a = std::max(l, nl), b = std::min(r, nr);
            if (b > a)
                xs.insert(xs.end(), {(i32)a, (i32)b});
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        return xs;
    };
    std::vector<TileBuild> tiles(kTiles * kTiles);
    // Every trapezoid of the maze is a rectangle; its part in each tile column becomes pieces of
    // at most six points, split along diagonals from the top's points to the bottom's.
    for (u32 i = 0; i < traps.size(); ++i) {
        const auto& t = traps[i];
        const std::vector<i32> top = edgePoints(i, true), bottom = edgePoints(i, false);
        const i32 ty = (i32)t.topY, by = (i32)t.bottomY;
        const u32 row = (u32)(by / (i32)kTileSide);
        for (u32 column = (u32)(t.bottomLeftX / kTileSide); column < kTiles; ++column) {
            const i32 x0 = (i32)(column * kTileSide), x1 = x0 + (i32)kTileSide;
            if (x0 >= (i32)t.bottomRightX)
                break;
            auto clip = [&](const std::vector<i32>& xs) {
                std::vector<i32> out = {std::max(xs.front(), x0)};
                for (i32 x : xs)
                    if (x > out.front() && x < std::min(xs.back(), x1))
                        out.push_back(x);
                out.push_back(std::min(xs.back(), x1));
                return out;
            };
            const std::vector<i32> tp = clip(top), bp = clip(bottom);
            const bool cutLeft = tp.front() > (i32)t.topLeftX, cutRight = tp.back() < (i32)t.topRightX;
            TileBuild& tile = tiles[column + row * kTiles];
            const i32 ox = x0, oy = (i32)(row * kTileSide);
            // Pieces: the top's points a to a2 and the bottom's b to b2, at most three of each,
            // the next piece starting on the diagonal this one ends with.
            u32 a = 0, b = 0;
            const u32 first = (u32)tile.polys.size();
            while (a + 1 < tp.size() || b + 1 < bp.size()) {
                const u32 a2 = std::min<u32>(a + 2, (u32)tp.size() - 1),
                          b2 = std::min<u32>(b + 2, (u32)bp.size() - 1);
                // The piece's outline, wound as Detour's polygons (clockwise with the map's y
                // up): the bottom right to left, the left side, the top left to right, the right
                // side. A side is the cut to the piece before or after, a tile border or a wall.
                std::vector<unsigned short> v;
                std::vector<unsigned short> n;
                const u32 self = (u32)tile.polys.size();
                for (u32 k = b2 + 1; k-- > b;) {
                    v.push_back(tile.Vertex(bp[k], by, ox, oy));
                    if (k > b) {
                        n.push_back(kWall);
                        tile.stretches[{by, bp[k - 1], bp[k], false}] = {self, (u32)n.size() - 1};
                    }
                }
                n.push_back(self == first ? (cutLeft ? kPortalXMinus : kWall) : (unsigned short)(self - 1));
                for (u32 k = a; k <= a2; ++k) {
                    v.push_back(tile.Vertex(tp[k], ty, ox, oy));
                    if (k < a2) {
                        n.push_back(kWall);
                        tile.stretches[{ty, tp[k], tp[k + 1], true}] = {self, (u32)n.size() - 1};
                    }
                }
                const bool last = a2 == tp.size() - 1 && b2 == bp.size() - 1;
                n.push_back(!last ? (unsigned short)(self + 1) : cutRight ? kPortalXPlus : kWall);
                tile.polys.push_back(v);
                tile.neis.push_back(n);
                a = a2, b = b2;
            }
        }
    }
    // Stretches that meet a stretch of the other side: neighbours in one tile, portals across a
    // row of tiles.
    for (u32 k = 0; k < tiles.size(); ++k)
        for (const auto& [key, owner] : tiles[k].stretches) {
            const auto [y, x0, x1, top] = key;
            const u32 row = k / kTiles;
            const bool border = top ? y == (i32)((row + 1) * kTileSide) : y == (i32)(row * kTileSide);
            if (border) {
                const u32 other = top ? k + kTiles : k - kTiles;
                if (other < tiles.size() && tiles[other].stretches.count({y, x0, x1, !top}))
                    tiles[k].neis[owner.first][owner.second] = top ? kPortalZPlus : kPortalZMinus;
                continue;
            }
            const auto match = tiles[k].stretches.find({y, x0, x1, !top});
            if (match != tiles[k].stretches.end())
                tiles[k].neis[owner.first][owner.second] = (unsigned short)match->second.first;
        }
    mesh = dtAllocNavMesh();
    dtNavMeshParams params{};
    params.tileWidth = params.tileHeight = kTileSide;
    params.maxTiles = kTiles * kTiles;
    params.maxPolys = 1 << 16;
    if (!mesh || dtStatusFailed(mesh->init(&params)))
        return;
    for (u32 k = 0; k < tiles.size(); ++k) {
        TileBuild& tile = tiles[k];
        std::vector<unsigned short> polys;
        for (u32 p = 0; p < tile.polys.size(); ++p) {
            for (u32 s = 0; s < DT_VERTS_PER_POLYGON; ++s)
                polys.push_back(s < tile.polys[p].size() ? tile.polys[p][s] : 0xFFFF);
            for (u32 s = 0; s < DT_VERTS_PER_POLYGON; ++s)
                polys.push_back(s < tile.neis[p].size() ? tile.neis[p][s] : 0);
        }
        const std::vector<unsigned short> flags(tile.polys.size(), 1);
        const std::vector<unsigned char> areas(tile.polys.size(), 0);
        dtNavMeshCreateParams create{};
        create.verts = tile.verts.data();
        create.vertCount = (int)tile.verts.size() / 3;
        create.polys = polys.data();
        create.polyFlags = flags.data();
        create.polyAreas = areas.data();
        create.polyCount = (int)tile.polys.size();
        create.nvp = DT_VERTS_PER_POLYGON;
        create.tileX = (int)(k % kTiles);
        create.tileY = (int)(k / kTiles);
        create.bmin[0] = (float)create.tileX * kTileSide;
        create.bmin[2] = (float)create.tileY * kTileSide;
        create.bmax[0] = create.bmin[0] + kTileSide;
        create.bmax[1] = 1;
        create.bmax[2] = create.bmin[2] + kTileSide;
        create.walkableHeight = 2;
        create.walkableClimb = 1;
        create.cs = create.ch = 1;
        create.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&create, &data, &size) ||
            dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            return;
        }
    }
    query = dtAllocNavMeshQuery();
    ok = query && dtStatusSucceed(query->init(mesh, 65535));
}

float Length(const MapPoint& from, const MapPoint* points, u32 count) {
    float length = 0;
    MapPoint at = from;
    for (u32 i = 0; i < count; ++i) {
        length += std::hypot(points[i].x - at.x, points[i].y - at.y);
        at = points[i];
    }
    return length;
}

struct DetourRoute {
    std::vector<dtPolyRef> corridor = std::vector<dtPolyRef>(kMaxPath);
    std::vector<float> straight = std::vector<float>(3 * kMaxPath);
    // The straight path's length, or a negative value when it does not end on the goal.
    float Find(const Detour& d, dtPolyRef from, const float a[3], dtPolyRef to, const float b[3]) {
        int count = 0, points = 0;
        const dtStatus status =
            d.query->findPath(from, to, a, b, &d.filter, corridor.data(), &count, kMaxPath);
        if (dtStatusFailed(status) || !count || corridor[(u32)count - 1] != to)
            return -1;
        d.query->findStraightPath(a, b, corridor.data(), count, straight.data(), nullptr, nullptr, &points,
                                  kMaxPath);
        float length = 0;
        for (int i = 1; i < points; ++i)
            length +=
                std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
        return length;
    }
};

struct Pair {
    MapPoint a, b;
    dtPolyRef ra, rb;
    float pa[3], pb[3];
};

// Pairs of free points that Detour joins.
std::vector<Pair> JoinedPairs(const Maze& maze, const Detour& d) {
    FreePoints points{maze};
    DetourRoute route;
    std::vector<Pair> pairs;
    while (pairs.size() < kQueries) {
        Pair p;
        p.a = points.Next();
        p.b = points.Next();
        p.ra = d.Nearest(p.a, 1, p.pa);
        p.rb = d.Nearest(p.b, 1, p.pb);
        if (p.ra && p.rb && route.Find(d, p.ra, p.pa, p.rb, p.pb) >= 0)
            pairs.push_back(p);
    }
    return pairs;
}

void Report(benchmark::State& state, double lengthSum, u32 arrived) {
    state.counters["paths/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["mean_length"] = arrived ? lengthSum / arrived : 0;
    state.counters["arrived"] = arrived;
}

void PathFindOurs(benchmark::State& state) {
    const Maze maze = MakeMaze();
    Detour d(maze);
    Ours ours(maze);
    if (!d.ok || !ours.path) {
        state.SkipWithError("maze not built");
        return;
    }
    const std::vector<Pair> pairs = JoinedPairs(maze, d);
    std::vector<MapPoint> out(kMaxPath);
    double lengthSum = 0;
    u32 arrived = 0, i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ % kQueries];
        u32 count = 0;
        PathFindRoute(ours.path, p.a, p.b, kFar, kMaxPath, &count, out.data());
        if (count && out[count - 1].x == p.b.x && out[count - 1].y == p.b.y) {
            lengthSum += Length(p.a, out.data(), count);
            ++arrived;
        }
    }
    Report(state, lengthSum, arrived);
}

void PathFindDetour(benchmark::State& state) {
    const Maze maze = MakeMaze();
    Detour d(maze);
    if (!d.ok) {
        state.SkipWithError("mesh not built");
        return;
    }
    const std::vector<Pair> pairs = JoinedPairs(maze, d);
    DetourRoute route;
    double lengthSum = 0;
    u32 arrived = 0, i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ % kQueries];
        const float length = route.Find(d, p.ra, p.pa, p.rb, p.pb);
        if (length >= 0) {
            lengthSum += length;
            ++arrived;
        }
    }
    Report(state, lengthSum, arrived);
}

// Points anywhere on the map.
std::vector<MapPoint> AnyPoints() {
    std::mt19937 random(5);
    std::vector<MapPoint> points(kQueries);
    for (MapPoint& p : points)
        p = {(float)(random() % 3276800) / 100, (float)(random() % 3276800) / 100, 0, nullptr};
    return points;
}

void PathLocateOurs(benchmark::State& state) {
    Ours ours(MakeMaze());
    if (!ours.path) {
        state.SkipWithError("maze not built");
        return;
    }
    const std::vector<MapPoint> points = AnyPoints();
    // Outside the timing: the query-graph nodes one location visits (those its walk stamped).
    double visited = 0;
    for (const MapPoint& p : points) {
        IPath::FindBufferTrapezoid(ours.path, p.x, p.y, 0);
        visited += (double)std::count(ours.path->nodeStamps.begin(), ours.path->nodeStamps.end(),
                                      ours.path->nodeStamp);
    }
    u32 found = 0, i = 0;
    for (auto _ : state) {
        const MapPoint& p = points[i++ % kQueries];
        found += IPath::FindBufferTrapezoid(ours.path, p.x, p.y, 0) != nullptr;
    }
    state.counters["points/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["found"] = found;
    state.counters["nodes/point"] = visited / kQueries;
}

void PathLocateDetour(benchmark::State& state) {
    Detour d(MakeMaze());
    if (!d.ok) {
        state.SkipWithError("mesh not built");
        return;
    }
    const std::vector<MapPoint> points = AnyPoints();
    u32 found = 0, i = 0;
    float nearest[3];
    for (auto _ : state) {
        const MapPoint& p = points[i++ % kQueries];
        found += d.Nearest(p, 50, nearest) != 0;
    }
    state.counters["points/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["found"] = found;
}

struct Move {
    MapPoint from;
    float dx, dy;
};

std::vector<Move> Moves(const Maze& maze) {
    FreePoints points{maze};
    std::mt19937 random(8);
    std::vector<Move> moves(kQueries);
    for (Move& m : moves) {
        const float angle = (float)(random() % 62832) / 10000;
        m = {points.Next(), std::cos(angle), std::sin(angle)};
    }
    return moves;
}

constexpr float kMove = 500;

void PathWalkOurs(benchmark::State& state) {
    const Maze maze = MakeMaze();
    Ours ours(maze);
    if (!ours.path) {
        state.SkipWithError("maze not built");
        return;
    }
    const std::vector<Move> moves = Moves(maze);
    MapPoint out[64];
    u32 i = 0;
    for (auto _ : state) {
        const Move& m = moves[i++ % kQueries];
        u32 count = 0;
        PathWalkDirection(ours.path, m.from, m.dx, m.dy, kMove, 0, 64, &count, out);
        benchmark::DoNotOptimize(count);
    }
    state.counters["walks/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void PathWalkDetour(benchmark::State& state) {
    const Maze maze = MakeMaze();
    Detour d(maze);
    if (!d.ok) {
        state.SkipWithError("mesh not built");
        return;
    }
    struct Start {
        dtPolyRef ref;
        float from[3], to[3];
    };
    std::vector<Start> starts;
    for (const Move& m : Moves(maze)) {
        Start s;
        s.ref = d.Nearest(m.from, 1, s.from);
        s.to[0] = s.from[0] + kMove * m.dx, s.to[1] = 0, s.to[2] = s.from[2] + kMove * m.dy;
        starts.push_back(s);
    }
    dtPolyRef visited[64];
    u32 i = 0;
    for (auto _ : state) {
        const Start& s = starts[i++ % kQueries];
        float result[3];
        int count = 0;
        d.query->moveAlongSurface(s.ref, s.from, s.to, &d.filter, result, visited, &count, 64);
        benchmark::DoNotOptimize(result);
    }
    state.counters["walks/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PathFindOurs)->Name("PathFind/ours")->Iterations(kQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(PathFindDetour)->Name("PathFind/detour")->Iterations(kQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(PathLocateOurs)->Name("PathLocate/ours")->Unit(benchmark::kNanosecond);
BENCHMARK(PathLocateDetour)->Name("PathLocate/detour")->Unit(benchmark::kNanosecond);
BENCHMARK(PathWalkOurs)->Name("PathWalk/ours")->Unit(benchmark::kNanosecond);
BENCHMARK(PathWalkDetour)->Name("PathWalk/detour")->Unit(benchmark::kNanosecond);
