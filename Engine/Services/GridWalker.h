// Walks, in order, the cells of a rectangular grid that a segment or a ray passes through, and
// two small 2-D helpers for polygons and point lists.
//
// Columns count from the grid's left edge x0 rightward, rows from its top edge y1 downward.
// Use: Init, then a begin; when it answers true visit the current cell, then Step and visit
// again while Step answers true.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Services/Partition.h"

class CGridWalker {
public:
    struct Edge {
        MathVec2 start;
        MathVec2 dir;
    };

    CGridWalker& Init(const PartitionRect& rect, u32 w, u32 h);
    bool BeginSegment(const MathVec2& from, const MathVec2& to);
    // An unbounded walk along origin + t direction, limited to the cells under clipRect.
    // A clip rectangle that misses the grid answers false.
    bool BeginRay(const MathVec2& origin, const MathVec2& direction, const PartitionRect& clipRect);
    bool Step();
    PartitionRect GetCellRect() const;

    u32 m_clipMode = 0;
    PartitionCellRect m_clip = {0, 0, 0, 0};
    float m_remaining = 0;
    u32 m_w = 0, m_h = 0;
    PartitionRect m_rect = {0, 0, 0, 0};
    MathVec2 m_pos = {0, 0};
    MathVec2 m_dir = {0, 0};
    u32 m_column = 0, m_row = 0;
    Edge m_edges[4] = {};  // top, bottom, left, right
    float m_cellWidth = 0, m_cellHeight = 0;

private:
    bool Start();
    bool Cross(const Edge& edge);
    void MoveEdges(float dx, float dy);
};

// Winding-number test; the polygon closes from its last point to its first (at least one).
bool PolygonContainsPoint(const MathVec2& point, const MathVec2* polygon, u32 count);
// Centre = mean of the points; gives the largest squared distance from it to a point.
float PolygonBoundingCircle(const MathVec2* points, u32 count, MathVec2* centre);
