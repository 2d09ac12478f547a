/*
 * A map made of a few shapes: circles as obstacles, a rectangle to walk in, a sloped ground for
 * plane 0 and one level second plane. Install gives the agents their path and collision functions,
 * while MapFakeFillAvProcs gives the views their height, ray, surface and visibility functions.
 * Both sets answer from the one state that the MapFakeSet functions change. Install and Uninstall
 * reset that state, so a test installs first and describes its map afterwards.
 */
#include "Tests/Support/MapFake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Services/Partition.h"

namespace TestSupport {

namespace {

struct Obstacle {
    f32 x, y, r;
};

struct State {
    std::vector<Obstacle> obstacles;
    bool pathing = false;
    MapFakeRect pathRect{};
    bool second = false;
    MapFakeRect secondRect{};
    u32 secondPlane = 0;
    std::vector<AgentPoint> points;  // the planned route and the points along a step, when set
    MapFakeRect rect{0, 0, 32768, 32768};
    f32 slope[3] = {0, 0, 0};
    std::function<u32(f32 x, f32 y)> surface;
    f32 secondHeight = 0;
    u32 queries[2] = {0, 0};
    std::function<u32(u32, u32)> marks;
};

State& S() {
    static State s_state;
    return s_state;
}

// The edges count as inside.
bool Inside(const MapFakeRect& r, f32 x, f32 y) {
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

// Finds the earliest contact along the velocity, and whose it is. With no contact the time is
// HUGE_VALF, and centre and radius are 0. Of equal times, the obstacle added first wins.
f32 ObstacleTime(const AgentPoint* p, f32 vx, f32 vy, f32 radius, const f32 rect[4], f32 centre[2], f32* obstacleRadius) {
    f32 best = HUGE_VALF;
    centre[0] = centre[1] = 0;
    *obstacleRadius = 0;
    for (const Obstacle& o : S().obstacles) {
        // Obstacles wholly outside the rectangle are not asked about.
        if (o.x + o.r < rect[0] || o.x - o.r > rect[2] || o.y + o.r < rect[1] || o.y - o.r > rect[3])
            continue;
        const f32 t = MapFakeContactTime(p->x, p->y, vx, vy, radius, o.x, o.y, o.r);
        if (t < best) {
            best = t;
            centre[0] = o.x;
            centre[1] = o.y;
            *obstacleRadius = o.r;
        }
    }
    return best;
}

// Until a pathing rectangle is set, the whole plane can be walked on.
bool OnPath(AgentPoint* p) {
    return !S().pathing || Inside(S().pathRect, p->x, p->y);
}

f32 PathDistance(const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32) {
    AgentPoint a = *from, b = *to;
    if (!OnPath(&a) || !OnPath(&b))
        return maxDistance + 1;
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool PlanesAlong(const AgentPoint* p, f32 sx, f32 sy, u32, u32 maxCount, u32* count, AgentPoint* points) {
    *count = 0;
    if (!maxCount)
        return true;
    // Points set by the test come before the geometry and are cut off at maxCount.
    if (!S().points.empty()) {
        for (const AgentPoint& q : S().points)
            if (*count < maxCount)
                points[(*count)++] = q;
        return true;
    }
    if (!S().second) {
        points[(*count)++] = AgentPoint{p->x + sx, p->y + sy, p->plane, nullptr};
        return true;
    }
    // Samples the step at 17 places, ends included, and reports the first that lies on the second
    // plane; if none does, the count stays 0. On a step of 160 along x, the samples are 10 apart,
    // so a rectangle beginning 35 along is found at 40. One narrower than the spacing can fall
    // between two samples.
    for (u32 i = 0; i <= 16; ++i) {
        const f32 f = i / 16.0f;
        const f32 x = p->x + f * sx, y = p->y + f * sy;
        if (Inside(S().secondRect, x, y)) {
            points[(*count)++] = AgentPoint{x, y, S().secondPlane, nullptr};
            return true;
        }
    }
    return true;
}

u32 Route(const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 maxCount, AgentPoint* points) {
    if (!maxCount || PathDistance(from, to, maxDistance, 0) > maxDistance)
        return 0;
    if (!S().points.empty()) {
        u32 n = 0;
        for (const AgentPoint& q : S().points)
            if (n < maxCount)
                points[n++] = q;
        return n;
    }
    // With no planned points, the route is the straight line, so the goal is its only point.
    points[0] = *to;
    return 1;
}

// ---- The agent views' questions ----

f32 Ground(f32 x, f32 y) {
    return S().slope[0] + S().slope[1] * x + S().slope[2] * y;
}

// Plane 0 is the slope; another plane must be the second one and contain the point, otherwise the
// query fails and leaves the outputs alone.
bool QueryAltitude(AgentPoint* p, f32, f32* altitude, f32 normal[3]) {
    // Counted before the checks, so failed queries are included, as are those made through
    // GetAltitude.
    ++S().queries[p->plane ? 1 : 0];
    f32 n[3] = {0, 0, -1};
    if (p->plane) {
        if (!S().second || p->plane != S().secondPlane || !Inside(S().secondRect, p->x, p->y))
            return false;
        *altitude = S().secondHeight;
    } else {
        *altitude = Ground(p->x, p->y);
        // Heights grow against the normal's z, so level ground has (0, 0, -1). A slope of 0.75
        // along x gives a length of 1.25 and the normal (0.6, 0, -0.8).
        const f32 len = std::sqrt(S().slope[1] * S().slope[1] + S().slope[2] * S().slope[2] + 1);
        n[0] = S().slope[1] / len;
        n[1] = S().slope[2] / len;
        n[2] = -1 / len;
    }
    if (normal)
        for (u32 i = 0; i < 3; ++i)
            normal[i] = n[i];
    return true;
}

// A failed query reads as height 0, the same as level ground at 0.
f32 GetAltitude(const AgentPoint* p, f32 radius) {
    AgentPoint q = *p;
    f32 altitude = 0;
    return QueryAltitude(&q, radius, &altitude, nullptr) ? altitude : 0.0f;
}

// The ray against plane 0's ground, within 40,000.
bool IntersectTerrain(const f32 o[3], const f32 d[3], f32* distance) {
    // Puts o + t * d into the ground's equation and solves for t. From z = -100 with d = (0, 0, 1)
    // over level ground at 0, t is 100. A denominator of 0 means the ray runs parallel to the
    // ground.
    const f32* s = S().slope;
    const f32 denom = d[2] - s[1] * d[0] - s[2] * d[1];
    if (denom == 0)
        return false;
    const f32 t = (s[0] + s[1] * o[0] + s[2] * o[1] - o[2]) / denom;
    // distance is both limit and result: a hit must lie within the value passed in, and a miss
    // leaves it unchanged. It counts in lengths of d.
    if (t < 0 || t > std::fmin(*distance, 40000.0f))
        return false;
    *distance = t;
    return true;
}

// Plane 0's ground along the segment: its two ends (the ground is a plane).
bool QueryTerrainLine(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) {
    points->Clear();
    points->Add(MathVec3{p0[0], p0[1], Ground(p0[0], p0[1])});
    points->Add(MathVec3{p1[0], p1[1], Ground(p1[0], p1[1])});
    return true;
}

u32 SurfaceType(const AgentPoint* p) {
    return S().surface ? S().surface(p->x, p->y) : 0;
}

// Takes all filled cells within reach of the eye, whichever way the view looks; view and
// reflection matter only in that both being null gives an empty result.
void CollectVisible(CPartition* p, const f32 eye[3], const u32* view, const u32* reflection) {
    p->m_result.Truncate(0);
    if (!view && !reflection)
        return;
    const f32 size = 1.0f / p->m_invCellSize;
    const i64 col = (i64)std::floor((eye[0] - p->m_rect.x0) / size);
    // Rows count down from the top edge y1. With cells of 100, x0 = 0 and y1 = 1000, an eye at
    // (250, 930) is in column 2, row 0.
    const i64 row = (i64)std::floor((p->m_rect.y1 - eye[1]) / size);
    const i64 reach = p->ReachCells();
    // Signed arithmetic lets the eye stand outside the grid: from column -1 with a reach of 3,
    // columns 0 to 2 remain after clamping.
    for (i64 r = std::max<i64>(0, row - reach); r <= std::min<i64>(p->m_dims[1] - 1, row + reach); ++r) {
        for (i64 c = std::max<i64>(0, col - reach); c <= std::min<i64>(p->m_dims[0] - 1, col + reach); ++c) {
            CPartition::Cell* cell = p->CellAt((u32)c, (u32)r);
            const u32 marks = S().marks ? S().marks((u32)c, (u32)r) : 1;
            if (cell->tags.Empty() || !marks)
                continue;
            // Set only on cells that enter the result; a skipped cell keeps its former marks.
            cell->marks = marks;
            p->m_result.Add(cell);
        }
    }
}

}  // namespace

// Solves a*t*t + 2*b*t + c = 0 for the moment the centres are radius + r apart, and takes the
// smaller root, the first touch. From x = 0 at speed 2 towards a centre at 10, with both radii 1:
// a = 4, b = -20, c = 96, so t = (20 - 4) / 4 = 4, and at x = 8 the distance is 2.
f32 MapFakeContactTime(f32 x, f32 y, f32 vx, f32 vy, f32 radius, f32 cx, f32 cy, f32 r) {
    const f32 dx = x - cx, dy = y - cy;
    const f32 rr = radius + r;
    const f32 c = dx * dx + dy * dy - rr * rr;
    const f32 b = dx * vx + dy * vy;
    // Already touching or overlapping: moving inwards is blocked at once, while moving away stays
    // free, so a body can leave.
    if (c <= 0)
        return b < 0 ? 0.0f : HUGE_VALF;
    const f32 a = vx * vx + vy * vy;
    const f32 disc = b * b - a * c;
    // Standing still, moving away and just grazing all count as no contact.
    if (a <= 0 || b >= 0 || disc <= 0)
        return HUGE_VALF;
    return (-b - std::sqrt(disc)) / a;
}

void MapFakeInstall() {
    S() = State{};
    // Filled by position, so the order must follow the members of AgentMapProcs.
    const AgentMapProcs procs{ObstacleTime, OnPath, PathDistance, PlanesAlong, Route};
    AgentSetMapProcs(&procs);
}

void MapFakeUninstall() {
    S() = State{};
    AgentSetMapProcs(nullptr);
}

void MapFakeAddObstacle(f32 x, f32 y, f32 radius) {
    S().obstacles.push_back({x, y, radius});
}

void MapFakeSetPathing(const MapFakeRect& rect) {
    S().pathing = true;
    S().pathRect = rect;
}

// Copies the points. They then serve both Route and PlanesAlong; a count of 0 brings back the
// answers from geometry.
void MapFakeSetPoints(const AgentPoint* points, u32 count) {
    S().points.assign(points, points + count);
}

// Changes only what MapFakeGetRect reports; the other answers are not limited by it.
void MapFakeSetRect(const MapFakeRect& rect) {
    S().rect = rect;
}

bool MapFakeGetRect(f32 rect[4]) {
    rect[0] = S().rect.x0, rect[1] = S().rect.y0, rect[2] = S().rect.x1, rect[3] = S().rect.y1;
    return true;
}

// The plane should not be 0, which QueryAltitude takes for the sloped ground. The height is set
// separately and is 0 until then.
void MapFakeSetSecondPlane(const MapFakeRect& rect, u32 plane) {
    S().second = true;
    S().secondRect = rect;
    S().secondPlane = plane;
}

// Writes only the map functions listed here and leaves the rest of the table to the caller.
void MapFakeFillAvProcs(AvModuleProcs* procs) {
    procs->mapQueryAltitude = QueryAltitude;
    procs->mapGetAltitude = GetAltitude;
    procs->mapIntersectTerrain = IntersectTerrain;
    procs->mapQueryTerrainLine = QueryTerrainLine;
    procs->mapGetSurfaceType = SurfaceType;
    procs->mapGetRect = [](f32 rect[4]) { MapFakeGetRect(rect); };
    procs->collectVisible = CollectVisible;
}

void MapFakeSetSurface(std::function<u32(f32 x, f32 y)> type) {
    S().surface = std::move(type);
}

// z0 is the height at the origin; sx and sy are the rise per unit. With (10, 0.5, 0), the ground
// at x = 100 is at 60.
void MapFakeSetSlope(f32 z0, f32 sx, f32 sy) {
    S().slope[0] = z0;
    S().slope[1] = sx;
    S().slope[2] = sy;
}

void MapFakeSetSecondPlaneHeight(f32 z) {
    S().secondHeight = z;
}

// There are two counts: plane 0, and all other planes together.
u32 MapFakeAltitudeQueries(u32 plane) {
    return S().queries[plane ? 1 : 0];
}

// A mark of 0 hides the cell; with no function set, each filled cell in reach gets 1.
void MapFakeSetCellMarks(std::function<u32(u32 column, u32 row)> marks) {
    S().marks = std::move(marks);
}


}  // namespace TestSupport
