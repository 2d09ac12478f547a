/*
 * Projects the view frustum onto the ground plane and turns its outline into a column span for
 * each grid row, plus an overall cell rectangle. GrCullGrid takes five corner points and five
 * planes from the current view, lets CollectLines reduce the eight edges to the outline lines that
 * bound x, and clips each row between them. Rounding goes outwards, so partly covered cells are
 * included. No state is kept between calls.
 */
#include "Engine/Gr/GrCull.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrView.h"

namespace {

constexpr u32 MAX_LINE_COUNT = 5;
constexpr float TOLERANCE = 0.1f;

// a x + b y + c <= 0 is inside; (a, b) unit length, a never 0.
struct CullLine {
    float a, b, c;
};

// The frustum's edges: the two planes meeting there, the end points, and per plane the two
// points that decide, when the plane is vertical, whether the edge lies on the outline.
struct FrustumEdge {
    u8 planeA, planeB, pointA, pointB, extraA[2], extraB[2];
};

// Point 0 is the tip, where planes 0 to 3 meet, and points 1 to 4 are the corners of plane 4. A
// side plane has one point besides the edge's ends, so it is listed twice; plane 4 has two.
constexpr FrustumEdge EDGES[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};

float DistSq(const GrVec3& a, const GrVec3& b) {
    const GrVec3 d = GrVecSub(a, b);
    return GrVecDot(d, d);
}

// Whether a vertical plane's edge A-B is outside the reach of the plane's extra points.
bool VerticalEdgeSkipped(const GrVec3& A, const GrVec3& B, const GrVec3& C, const GrVec3& D) {
    // All distances are squared and taken in three dimensions: the edge is dropped when an extra
    // point is farther from A or B than these are from each other.
    const float L = DistSq(A, B);
    return L < DistSq(A, C) || DistSq(B, C) > L || DistSq(A, D) > L || DistSq(B, D) > L;
}

void CollectLines(const GrPlane* planes, const GrVec3* points, CullLine* lines, u32* lineCount) {
    for (const FrustumEdge& edge : EDGES) {
        const GrVec3& A = points[edge.pointA];
        const GrVec3& B = points[edge.pointB];
        const GrPlane& nA = planes[edge.planeA];
        const GrPlane& nB = planes[edge.planeB];
        if (A.x == B.x && A.y == B.y)
            continue;
        // Two planes that both face up or both face down meet inside the outline as seen from
        // above, so their edge does not bound it.
        if ((nA.nz < 0 && nB.nz < 0) || (nA.nz > 0 && nB.nz > 0))
            continue;
        if (nA.nz == 0 && VerticalEdgeSkipped(A, B, points[edge.extraA[0]], points[edge.extraA[1]]))
            continue;
        if (nB.nz == 0 && VerticalEdgeSkipped(A, B, points[edge.extraB[0]], points[edge.extraB[1]]))
            continue;
        float a = A.y - B.y, b = B.x - A.x;
        const float k = MathFastRsqrt(a * a + b * b);
        a *= k, b *= k;
        float c = -(a * A.x + b * A.y);
        // An edge along x bounds no column and would divide by zero in GrCullGrid; minY and maxY
        // limit the rows instead.
        if (a == 0)
            continue;
        // Point the line's normal to the side of the two planes' outward normals.
        const float sx = nA.nx + nB.nx, sy = nA.ny + nB.ny;
        const float ex = B.x - A.x, ey = B.y - A.y;
        const bool sSide = sx * ey - sy * ex > 0;
        const bool lSide = a * ey - b * ex > 0;
        if (sSide != lSide)
            a = -a, b = -b, c = -c;
        bool seen = false;
        for (u32 i = 0; i < *lineCount; ++i)
            seen |= lines[i].a == a && lines[i].b == b && lines[i].c == c;
        if (seen)
            continue;
        ASSERTMSG(*lineCount < MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
        lines[(*lineCount)++] = {a, b, c};
    }
}

}  // namespace

void GrCullGrid(const float gridStep[2], const GrCullRange& range, GrCullSpan* rows, i32 overallBounds[4]) {
    ASSERTMSG(gridStep[0] > 0, "gridStep.x > 0");
    ASSERTMSG(gridStep[1] > 0, "gridStep.y > 0");
    if (!rows) {
        ASSERTMSG(range.min == range.max, "horzLineData || (horzLineRange.min == horzLineRange.max)");
        ASSERTMSG(overallBounds, "horzLineData || overallBounds");
    }
    const GrPlane* planes;
    const GrVec3* points;
    GrViewGetFrustum(GrTransformGetView(), &planes, &points);
    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int i = 1; i < 5; ++i) {
        minX = std::fmin(minX, points[i].x), maxX = std::fmax(maxX, points[i].x);
        minY = std::fmin(minY, points[i].y), maxY = std::fmax(maxY, points[i].y);
    }
    CullLine lines[MAX_LINE_COUNT];
    u32 lineCount = 0;
    CollectLines(planes, points, lines, &lineCount);

    const float rx = 1.0f / gridStep[0], ry = 1.0f / gridStep[1];
    i32 r = range.min;
    if (rows) {
        // With a step of 4, minY = -7 gives first row -2, which spans -8 to -4, so the row holding
        // the lowest point is included.
        const i32 first = MathFloor(minY * ry);
        for (; r < range.max && r < first; ++r)
            rows[r - range.min] = {0, 0};
        const i32 last = MathCeil(maxY * ry);
        for (; r < range.max && r < last; ++r) {
            const float y0 = (float)r * gridStep[1], y1 = y0 + gridStep[1];
            float x0 = minX, x1 = maxX;
            for (u32 i = 0; i < lineCount; ++i) {
                const CullLine& curr = lines[i];
                ASSERTMSG(curr.a != 0, "curr->x");
                // The row edge is chosen that lets the line reach farthest out. For a = 0.6, b =
                // 0.8, c = -5 and a row from 0 to 5, y0 gives x = 8.33 and y1 only 1.67, so 8.33
                // limits the row.
                const float y = curr.b > 0 ? y0 : y1;
                const float x = (-curr.b * y - curr.c) / curr.a;
                if (curr.a >= 0)
                    x1 = std::fmin(x1, x);
                else
                    x0 = std::fmax(x0, x);
            }
            ASSERTMSG(x1 + TOLERANCE >= x0, "x1 + TOLERANCE >= x0");
            rows[r - range.min] = {MathFloor(x0 * rx), MathCeil(x1 * rx)};
        }
        for (; r < range.max; ++r)
            rows[r - range.min] = {0, 0};
    }
    if (overallBounds) {
        overallBounds[0] = MathFloor(minX * rx);
        overallBounds[1] = MathFloor(minY * ry);
        overallBounds[2] = MathCeil(maxX * rx);
        overallBounds[3] = MathCeil(maxY * ry);
    }
}
