// Between the files of the agent views: the manager's state, the camera and the steps the
// module runs in its fixed orders.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Services/Partition.h"
#include "Kx/AgentView/AvAgent.h"

namespace IAgentView {

// Cells of the partition: 8 map tiles; the gather looks 5,000 units around the camera, and the
// map's visible-cell sets are read at level log2(8) - log2(2).
constexpr u32 PARTITION_CHUNK_TILES = 8;
constexpr u32 PARTITION_VIS_LEVEL = 2;

struct ManagerState {
    TArray<CAgentView*> table;  // by agent id
    TList<CAgentView> charViews{LINK_OFFSET(CAgentView, m_managerLink)};
    TList<CAgentView> otherViews{LINK_OFFSET(CAgentView, m_managerLink)};
    CPartition partition;
    TArray<CAgentView*> reusableAgentArray;
    TArray<HModel> modelRelease;
    TArray<HGrModel> renderList;
    TArray<CAgentView*> hoverList;
    u32 focusAgent = 0;
    f32 focusPoint[3] = {0, 0, 0};
    u32 focusMarker = 0;
    u32 nameMask = 0;
    u32 nearNameMask = 0;
    u32 flags = 0;
    i32 suspension = 0;  // active while >= 0
    u32 alertRefs = 0;
    u32 textMode = 0;
    u32 queryMark = 0;
    // Target cycling.
    CAgentView* cycleCurrent = nullptr;
    u32 cycleMask = 0;
    f32 cycleFocus[2] = {0, 0};
    f32 cycleFacing = 0;
    TList<CAgentView> cycleList{LINK_OFFSET(CAgentView, m_selectLink)};
};
ManagerState& Mgr();
// The partition over a map rectangle (x0, y0, x1, y1), as the manager's start makes it.
void ManagerCreatePartition(const f32 rect[4]);

// Whether either stamp of the view's entry marks it visible in the last gather.
bool InVisibleCell(const CAgentView* view);
// Takes a view off the cycle list, moving the current view on as removal asks.
void CycleForget(CAgentView* view);

// The camera the game view set (AvSetCamera).
struct Camera {
    f32 eye[3] = {0, 0, 0};
    f32 target[3] = {0, 0, 0};
    f32 dir[3] = {0, 0, 1};
    f32 dir2[2] = {1, 0};
};
Camera& Cam();

}  // namespace IAgentView
