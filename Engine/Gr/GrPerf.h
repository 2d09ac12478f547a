// Performance counters and graphs: 18 running totals with a snapshot per frame over the last
// second, and small live plots that the back end draws in its performance display.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    GR_COUNTER_RENDER_CALLS = 0,
    GR_COUNTER_MODEL_TRANSFORMS = 1,
    GR_COUNTER_DRAW_CALLS = 2,
    GR_COUNTER_FONT_PAGES = 3,
    GR_COUNTER_FRAMES = 4,
    GR_COUNTER_MAX_LIGHTS = 5,
    GR_COUNTER_MATERIALS = 6,
    GR_COUNTER_MATERIAL_PASSES = 7,
    GR_COUNTER_MODELS = 8,
    GR_COUNTER_CLOUD_ELEMENTS = 9,
    GR_COUNTER_SUBMODELS = 10,
    GR_COUNTER_SUBMODELS_QUEUED = 11,
    GR_COUNTER_TRIANGLES = 12,
    GR_COUNTER_VERTICES = 13,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES = 16,
    GR_COUNTER_VIDMEM_TOTAL = 17,
    GR_COUNTERS = 18,
};

enum : u32 {
    GR_PERIOD_FRAME_AVERAGE = 0,
    GR_PERIOD_CURRENT_FRAME = 1,
    GR_PERIOD_LAST_FRAME = 2,
    GR_PERIOD_LAST_SECOND = 3,
    GR_PERIOD_TOTAL = 4,
    GR_PERIODS = 5,
};

DECLARE_HANDLE(HGrPerfGraph);
constexpr u32 GR_PERF_GRAPH_KEY = HandleKey("grpg");
constexpr u32 GR_PERF_GRAPH_MAX_TOGGLES = 32;

class CGrPerfGraph;

// The renderer's own modules add to their counters here.
void GrPerfCount(u32 counter, u32 amount);
u32 GrPerfGetCounter(u32 counter, u32 period);
// Back-end callback: adds to one of the seven counters the back end keeps.
void GrPerfAddCounter(u32 counter, u32 amount);
// Once per frame: counts the frame and takes a snapshot.
void GrPerfEndFrame();
// Number of snapshots held (diagnostics and tests).
u32 GrPerfGetSnapshotCount();
// A slow pixel conversion (two blit passes); records nothing.
void GrPerfNoteConversion(const char* file, int line, const char* operation, u32 sourceFormat, u32 destFormat,
                          u32 flags);

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, u32 seriesCount, const char16_t* const* seriesNames,
                               const u32* seriesColors, const float range[2], u32 toggleCount,
                               const char16_t* const* toggleNames);
// The graph object alone, holding one reference.
CGrPerfGraph* GrPerfGraphCreateInternal(const char16_t* title, u32 seriesCount, const char16_t* const* seriesNames,
                                        const u32* seriesColors, const float range[2], u32 toggleCount,
                                        const char16_t* const* toggleNames);
void GrPerfGraphRelease(CGrPerfGraph* graph);
void GrPerfGraphSetValues(HGrPerfGraph graph, const float* values);
void GrPerfGraphSetValuesInternal(CGrPerfGraph* graph, const float* values);
u32 GrPerfGraphGetId(const CGrPerfGraph* graph);

struct GrPerfGraphInfo {
    const char16_t* title;
    u32 seriesCount;
    const char16_t* const* seriesNames;
    const u32* seriesColors;
    float range[2];
    u32 toggleCount;
    const char16_t* const* toggleNames;
    u32 toggles;
};
// Back-end callbacks. An id that names no graph (released, its destroy not yet run) reports no
// series and no toggles, and takes no toggles.
void GrPerfGraphDescribe(u32 graphId, GrPerfGraphInfo* info);
void GrPerfGraphSetToggles(u32 graphId, u32 bits);
