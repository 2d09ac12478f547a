// The navigation kit's double. A mesh ("tok" format, ours): u32 0x42444B4E, u32 polygon count,
// then per polygon u32 vertex count, f32 height and the vertices (i32 x, y), counter-clockwise.
// Polygons sharing an edge (the same two vertices) are neighbours; an edge without a neighbour
// blocks. Positions lie in the first polygon that holds them; paths run from the start through
// the middles of the shared edges crossed to the goal; a collision is the first blocking edge a
// straight move meets. The agent shape is not looked at.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <set>
#include <vector>

#include "Platform/NavKit/NavKit.h"

namespace {

// Matched against a word copied in by memcpy, so mesh files hold their numbers in the host's byte
// order.
constexpr u32 MESH_MAGIC = 0x42444B4E;

// LoadMesh fills neighbour to the length of v; the path and collision searches index both with the
// same edge number.
struct Polygon {
    std::vector<std::pair<i32, i32>> v;
    f32 height;
    std::vector<i32> neighbour;  // per edge i (v[i] to v[i + 1]), -1 none
};

class Shape final : public INavKitShape {};

class Path final : public INavKitPath {
public:
    // Runs from start to goal with both ends included, so a found path has at least two points,
    // even within one polygon.
    std::vector<NavKitPosition> points;
    u32 Size() const override { return (u32)points.size(); }
    NavKitPosition Position(u32 index) const override { return points[index]; }
    void Release() override;
};

class Collision final : public INavKitCollision {
public:
    // The end points of the blocking edge as ax, ay, bx, by, in its polygon's winding order.
    i32 line[4];
    void GetCollidingLine(i32 coords[4]) const override { memcpy(coords, line, sizeof(line)); }
    void Release() override;
};

class Mesh final : public INavKitMesh {
public:
    std::vector<Polygon> polygons;

    void GenerateCollisionPreprocessFor(INavKitShape*, const char* const*) override {}
    void GeneratePathfindPreprocessFor(INavKitShape*, const char* const*) override {}
    // Scans in index order. Holds counts the outline as inside, so a point on a shared edge goes
    // to the lower index. Outside every polygon the cell is -1, which FindShortestPath refuses and
    // HeightAtPosition answers with 0.
    NavKitPosition PositionFor3DPoint(i32 x, i32 y, i32) const override {
        for (u32 i = 0; i < polygons.size(); ++i)
            if (Holds(polygons[i], x, y))
                return {x, y, (i32)i};
        return {x, y, -1};
    }
    f32 HeightAtPosition(const NavKitPosition& p) const override {
        return p.cell >= 0 && (u32)p.cell < polygons.size() ? polygons[(u32)p.cell].height : 0;
    }
    INavKitPath* FindShortestPath(INavKitShape*, void*, const NavKitPosition& start,
                                  const NavKitPosition& goal) override;
    INavKitPath* GenerateSmoothedPath(INavKitShape*, void*, const INavKitPath* path, i32, i32, i32, i32, f32,
                                      f32) override;
    INavKitCollision* FirstCollision(INavKitShape*, void*, const NavKitPosition& from, i32 toX, i32 toY) override;

    // The point must not lie to the right of any edge, which describes the inside only for a
    // convex, counter-clockwise polygon. For the edge (0,0) to (10,0), the point (5,3) gives 10*3
    // = 30 and passes, while (5,-1) gives -10 and fails. Differences are taken in 64 bits because
    // two i32 coordinates can lie further apart than an i32 holds.
    static bool Holds(const Polygon& p, i64 x, i64 y) {
        for (size_t i = 0; i < p.v.size(); ++i) {
            const auto [ax, ay] = p.v[i];
            const auto [bx, by] = p.v[(i + 1) % p.v.size()];
            if (((i64)bx - ax) * (y - ay) - ((i64)by - ay) * (x - ax) < 0)
                return false;
        }
        return true;
    }
};

class Root final : public INavKitRoot {
public:
    INavKitErrorHandler* handler = nullptr;
    // The root owns whatever it hands out. Paths and collisions leave their set in Release; shapes
    // and meshes stay until DeleteAllObjects.
    std::set<Shape*> shapes;
    std::set<Mesh*> meshes;
    std::set<Path*> paths;
    std::set<Collision*> collisions;

    INavKitShape* NewShape(u32, const i32*) override {
        Shape* shape = new Shape;
        shapes.insert(shape);
        return shape;
    }
    INavKitMesh* LoadMesh(const char* format, const char* data, u32 bytes, const char* const*) override;
    // Deletes directly instead of through Release, which would erase from the set being walked.
    // Pointers handed out earlier dangle afterwards; the cleared sets make a repeated call do
    // nothing.
    void DeleteAllObjects() override {
        for (Shape* s : shapes)
            delete s;
        for (Mesh* m : meshes)
            delete m;
        for (Path* p : paths)
            delete p;
        for (Collision* c : collisions)
            delete c;
        shapes.clear(), meshes.clear(), paths.clear(), collisions.clear();
    }
    void Error(const char* text) {
        if (handler)
            handler->HandleError("NonFatal", text, nullptr);
    }
    ~Root() { DeleteAllObjects(); }
};

Root s_root;

// The set entry has to go before the object, or DeleteAllObjects would delete it a second time.
void Path::Release() {
    s_root.paths.erase(this);
    delete this;
}

void Collision::Release() {
    s_root.collisions.erase(this);
    delete this;
}

// Parses into a local mesh and moves it to the heap only once it is checked and linked, so a
// failure leaves nothing to free. Failures are reported to the handler and return null.
INavKitMesh* Root::LoadMesh(const char* format, const char* data, u32 bytes, const char* const*) {
    if (!format || strcmp(format, "tok") != 0) {
        Error("unsupported mesh format");
        return nullptr;
    }
    const char* at = data;
    const char* end = data + bytes;
    // Advances only when four bytes are left; memcpy because the data need not be aligned.
    auto u32At = [&](u32* v) {
        if (end - at < 4)
            return false;
        memcpy(v, at, 4);
        at += 4;
        return true;
    };
    u32 magic = 0, count = 0;
    Mesh mesh;
    // A polygon takes at least 8 bytes (vertex count and height), so this bounds the loop before
    // anything is read.
    bool ok = u32At(&magic) && magic == MESH_MAGIC && u32At(&count) && count <= bytes / 8;
    for (u32 i = 0; ok && i < count; ++i) {
        Polygon p;
        u32 n = 0, height = 0;
        // Each vertex takes 8 bytes, so n is held to what the remaining data can fill. A mesh of
        // one triangle is 8 + 8 + 24 = 40 bytes.
        ok = u32At(&n) && u32At(&height) && n >= 3 && n <= (u32)(end - at) / 8;
        memcpy(&p.height, &height, 4);
        for (u32 k = 0; ok && k < n; ++k) {
            u32 x = 0, y = 0;
            ok = u32At(&x) && u32At(&y);
            p.v.push_back({(i32)x, (i32)y});
        }
        mesh.polygons.push_back(p);
    }
    // Bytes left over after the last polygon also make the mesh malformed.
    if (!ok || at != end) {
        Error("mesh data malformed");
        return nullptr;
    }
    // Keyed by directed edge. Two counter-clockwise neighbours run along their common edge in
    // opposite directions: the square left of x = 10 has (10,0) to (10,10), the one right of it
    // (10,10) to (10,0). Edges that overlap only partly do not match.
    std::map<std::pair<std::pair<i32, i32>, std::pair<i32, i32>>, std::pair<u32, u32>> edges;
    for (u32 i = 0; i < mesh.polygons.size(); ++i) {
        Polygon& p = mesh.polygons[i];
        p.neighbour.assign(p.v.size(), -1);
        for (u32 k = 0; k < p.v.size(); ++k)
            edges[{p.v[k], p.v[(k + 1) % p.v.size()]}] = {i, k};
    }
    // A second pass, because a neighbour may come later in the file than the polygon looking for
    // it.
    for (u32 i = 0; i < mesh.polygons.size(); ++i) {
        Polygon& p = mesh.polygons[i];
        for (u32 k = 0; k < p.v.size(); ++k) {
            const auto other = edges.find({p.v[(k + 1) % p.v.size()], p.v[k]});
            if (other != edges.end())
                p.neighbour[k] = (i32)other->second.first;
        }
    }
    Mesh* made = new Mesh(std::move(mesh));
    meshes.insert(made);
    return made;
}

// Finds the way through the fewest polygons, not the least distance. Null when either end is off
// the mesh or the goal cannot be reached; otherwise the caller gets a path to Release.
INavKitPath* Mesh::FindShortestPath(INavKitShape*, void*, const NavKitPosition& start, const NavKitPosition& goal) {
    if (start.cell < 0 || goal.cell < 0)
        return nullptr;
    // Breadth first over polygons; the way back gives the shared edges crossed.
    std::vector<std::pair<i32, u32>> from(polygons.size(), {-2, 0});
    std::queue<u32> open;
    // In from, -2 is a polygon not reached yet and -1 the start, where the walk back ends; others
    // hold the polygon they were reached from and the edge crossed in it.
    from[(u32)start.cell] = {-1, 0};
    open.push((u32)start.cell);
    while (!open.empty()) {
        const u32 at = open.front();
        open.pop();
        for (u32 k = 0; k < polygons[at].neighbour.size(); ++k) {
            const i32 n = polygons[at].neighbour[k];
            // Marked when queued, so a polygon enters the queue once and keeps its first, shortest
            // way.
            if (n >= 0 && from[(u32)n].first == -2) {
                from[(u32)n] = {(i32)at, k};
                open.push((u32)n);
            }
        }
    }
    if (from[(u32)goal.cell].first == -2)
        return nullptr;
    Path* path = new Path;
    path->points.push_back(goal);
    // Walks from goal to start, so the points are reversed at the end. Crossing from cell 0 to 1
    // over (10,0)-(10,10) adds (10,5) with cell 0, the polygon being left.
    for (i32 at = goal.cell; from[(u32)at].first >= 0; at = from[(u32)at].first) {
        const Polygon& p = polygons[(u32)from[(u32)at].first];
        const u32 k = from[(u32)at].second;
        const auto [ax, ay] = p.v[k];
        const auto [bx, by] = p.v[(k + 1) % p.v.size()];
        path->points.push_back({(ax + bx) / 2, (ay + by) / 2, from[(u32)at].first});
    }
    path->points.push_back(start);
    std::reverse(path->points.begin(), path->points.end());
    s_root.paths.insert(path);
    return path;
}

// Keeps just the first and last points, as a new path released separately from the one passed in.
INavKitPath* Mesh::GenerateSmoothedPath(INavKitShape*, void*, const INavKitPath* path, i32, i32, i32, i32, f32,
                                        f32) {
    if (path->Size() < 2)
        return nullptr;
    Path* smoothed = new Path;
    smoothed->points = {path->Position(0), path->Position(path->Size() - 1)};
    s_root.paths.insert(smoothed);
    return smoothed;
}

INavKitCollision* Mesh::FirstCollision(INavKitShape*, void*, const NavKitPosition& from, i32 toX, i32 toY) {
    const f64 mx = (f64)toX - from.x, my = (f64)toY - from.y;
    f64 best = HUGE_VAL;
    i32 line[4] = {};
    for (const Polygon& p : polygons)
        for (u32 k = 0; k < p.v.size(); ++k) {
            if (p.neighbour[k] >= 0)
                continue;
            const auto [ax, ay] = p.v[k];
            const auto [bx, by] = p.v[(k + 1) % p.v.size()];
            const f64 ex = (f64)bx - ax, ey = (f64)by - ay;
            const f64 denom = mx * ey - my * ex;
            // Parallel to the edge, or a move of no length; the divisions below need a nonzero
            // denom.
            if (denom == 0)
                continue;
            const f64 t = (((f64)ax - from.x) * ey - ((f64)ay - from.y) * ex) / denom;
            const f64 s = (((f64)ax - from.x) * my - ((f64)ay - from.y) * mx) / denom;
            // Only a move leaving through the edge (toward its outer, right-hand side) is stopped.
            if (t > 0 && t <= 1 && s >= 0 && s <= 1 && denom > 0 && t < best) {
                best = t;
                line[0] = ax, line[1] = ay, line[2] = bx, line[3] = by;
            }
        }
    if (best == HUGE_VAL)
        return nullptr;
    Collision* c = new Collision;
    memcpy(c->line, line, sizeof(line));
    s_root.collisions.insert(c);
    return c;
}

}  // namespace

#ifndef NAVKIT_DOUBLE_WITHOUT_ENTRY
// Hands out the same static root each time, so a second call destroys the objects of the first and
// replaces its handler. The caller must not delete the root.
extern "C" __attribute__((visibility("default"))) INavKitRoot* NavKitCreateRoot(INavKitErrorHandler* handler) {
    s_root.DeleteAllObjects();
    s_root.handler = handler;
    return &s_root;
}
#endif
