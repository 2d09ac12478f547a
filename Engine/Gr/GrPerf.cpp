/*
 * Keeps running counters, a sliding window of per-frame copies of them, and the graph objects
 * whose values are passed to the back end. Modules add to the totals during a frame;
 * GrPerfEndFrame then appends a copy and drops those too old for the window. Totals are not reset
 * at a frame's end, so a figure for a period is the difference between two copies, or between the
 * live totals and the newest copy. Graphs are separate id objects: setting values stores them in
 * the graph and queues a command on the default device.
 */
#include "Engine/Gr/GrPerf.h"

#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"

namespace {

constexpr u32 SNAPSHOT_SPAN_MS = 1000;
constexpr u32 GR_CMD_PERF_GRAPH = 30;

// The counter array has the same layout as the live totals, which lets GrPerfEndFrame copy it
// whole.
struct GrPerfSnapshot {
    u32 counter[GR_COUNTERS];
    u32 time;
    TLink link;
};

// The counters and the frame list. The list starts with one all-zero snapshot, so it is never
// empty.
struct GrPerfState {
    u32 counter[GR_COUNTERS] = {};
    TList<GrPerfSnapshot> frames{LINK_OFFSET(GrPerfSnapshot, link)};
    // Snapshots that left the window, reused by GrPerfEndFrame before it allocates a new one.
    TList<GrPerfSnapshot> free{LINK_OFFSET(GrPerfSnapshot, link)};

    // The zero snapshot gives the first frame something to be subtracted from.
    GrPerfState() {
        GrPerfSnapshot* s = new GrPerfSnapshot{};
        s->time = TimeGetMs();
        frames.LinkTail(s);
    }
    ~GrPerfState() {
        for (TList<GrPerfSnapshot>* list : {&frames, &free})
            while (GrPerfSnapshot* s = list->Head()) {
                list->Unlink(s);
                delete s;
            }
    }
};

GrPerfState& State() {
    static GrPerfState s_state;
    return s_state;
}

// Copies the text with its terminating zero; the owner frees it with delete[].
char16_t* Dup(const char16_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    char16_t* copy = new char16_t[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

}  // namespace

// Owns its title and names as separate heap copies. The series names, colours and values run in
// parallel, one entry per series.
class CGrPerfGraph : public CIGrIdObject {
public:
    CGrPerfGraph() : CIGrIdObject(GR_ID_PERF) {}
    ~CGrPerfGraph() override {
        delete[] m_title;
        for (char16_t* s : m_seriesNames)
            delete[] s;
        for (char16_t* s : m_toggleNames)
            delete[] s;
    }

    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<u32> m_seriesColors;
    float m_range[2] = {};
    TArray<char16_t*> m_toggleNames;
    // One bit per toggle, all set at the start.
    u32 m_toggles = 0xFFFFFFFF;
    TArray<float> m_values;
};

void GrPerfCount(u32 counter, u32 amount) {
    ASSERT(counter < GR_COUNTERS);
    State().counter[counter] += amount;
}

// The window's head is the oldest snapshot and its tail the last finished frame. Unsigned
// subtraction keeps the differences right when a total wraps.
u32 GrPerfGetCounter(u32 counter, u32 period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    GrPerfState& s = State();
    const GrPerfSnapshot* head = s.frames.Head();
    const GrPerfSnapshot* tail = s.frames.Tail();
    switch (period) {
        case GR_PERIOD_FRAME_AVERAGE: {
            const u32 frames = tail->counter[GR_COUNTER_FRAMES] - head->counter[GR_COUNTER_FRAMES];
            // Head and tail are the same snapshot until the first GrPerfEndFrame, so the average
            // may be asked for only after it.
            ASSERT(frames);
            // Adding half the divisor rounds to nearest: 10 draw calls over 4 frames give (10 + 2)
            // / 4 = 3.
            return (tail->counter[counter] - head->counter[counter] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT_FRAME:
            return s.counter[counter] - tail->counter[counter];
        case GR_PERIOD_LAST_FRAME: {
            const GrPerfSnapshot* prev = s.frames.Prev(tail);
            // Before the first frame ends the tail has no predecessor, and the answer is 0.
            return prev ? tail->counter[counter] - prev->counter[counter] : 0;
        }
        case GR_PERIOD_LAST_SECOND:
            return tail->counter[counter] - head->counter[counter];
        default:
            return tail->counter[counter];
    }
}

void GrPerfAddCounter(u32 counter, u32 amount) {
    ASSERTMSG((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
                  (counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
                  (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) ||
                  (counter == GR_COUNTER_VIDMEM_TOTAL),
              "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || (counter == "
              "GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || (counter == "
              "GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == "
              "GR_COUNTER_VIDMEM_TOTAL)");
    State().counter[counter] += amount;
}

void GrPerfEndFrame() {
    GrPerfState& s = State();
    s.counter[GR_COUNTER_FRAMES] += 1;
    // Holds only while the frame counter is advanced here alone; adding to it through GrPerfCount
    // would break it.
    ASSERTMSG(s.counter[GR_COUNTER_FRAMES] == s.frames.Tail()->counter[GR_COUNTER_FRAMES] + 1,
              "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    const u32 now = TimeGetMs();
    GrPerfSnapshot* snap = s.free.Head();
    if (snap)
        s.free.Unlink(snap);
    else
        snap = new GrPerfSnapshot{};
    // Linked before the trimming below, so the list holds at least two snapshots there and the
    // head has a successor.
    s.frames.LinkTail(snap);
    std::memcpy(snap->counter, s.counter, sizeof s.counter);
    snap->time = now;
    for (;;) {
        GrPerfSnapshot* head = s.frames.Head();
        GrPerfSnapshot* next = s.frames.Next(head);
        ASSERT(next);
        // The head goes only if its successor is also at least a second old, which leaves one
        // snapshot at or beyond the span as the baseline. With times 0, 600, 1200 and now 1700, 0
        // is dropped (1700 - 600 = 1100) and 600 stays (1700 - 1200 = 500). The snapshot just
        // added has age 0, so the loop ends before it could be removed.
        if (now - next->time < SNAPSHOT_SPAN_MS)
            break;
        s.frames.Unlink(head);
        s.free.LinkTail(head);
    }
}

u32 GrPerfGetSnapshotCount() {
    return State().frames.Count();
}

void GrPerfNoteConversion(const char*, int, const char*, u32, u32, u32) {}

// Strings, colours and range are copied, so the caller's arrays need not outlive the call. The
// toggle names are not read when the toggle count is 0.
CGrPerfGraph* GrPerfGraphCreateInternal(const char16_t* title, u32 seriesCount, const char16_t* const* seriesNames,
                                        const u32* seriesColors, const float range[2], u32 toggleCount,
                                        const char16_t* const* toggleNames) {
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERTMSG(seriesNames, "seriesName");
    ASSERTMSG(seriesColors, "seriesColor");
    // The toggles share one 32-bit word.
    ASSERT(toggleCount <= GR_PERF_GRAPH_MAX_TOGGLES);
    CGrPerfGraph* g = new CGrPerfGraph;
    g->m_title = Dup(title);
    for (u32 i = 0; i < seriesCount; ++i) {
        g->m_seriesNames.Add(Dup(seriesNames[i]));
        g->m_seriesColors.Add(seriesColors[i]);
    }
    g->m_range[0] = range[0];
    g->m_range[1] = range[1];
    for (u32 i = 0; i < toggleCount; ++i)
        g->m_toggleNames.Add(Dup(toggleNames[i]));
    // Sized once here; GrPerfGraphSetValuesInternal takes its copy length from this array.
    g->m_values.SetCount(seriesCount);
    std::memset(g->m_values.Ptr(), 0, g->m_values.Bytes());
    // This reference belongs to the caller, who gives it back with GrPerfGraphRelease.
    g->IncRef();
    return g;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, u32 seriesCount, const char16_t* const* seriesNames,
                               const u32* seriesColors, const float range[2], u32 toggleCount,
                               const char16_t* const* toggleNames) {
    CGrPerfGraph* g =
        GrPerfGraphCreateInternal(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    HGrPerfGraph h = HandleCreateAs<HGrPerfGraph>(g, "HGrPerfGraph", GR_PERF_GRAPH_KEY);
    g->DecRef();  // the handle holds the reference now
    return h;
}

void GrPerfGraphRelease(CGrPerfGraph* graph) {
    if (graph)
        graph->DecRef();
}

u32 GrPerfGraphGetId(const CGrPerfGraph* graph) {
    return graph->m_id;
}

void GrPerfGraphSetValuesInternal(CGrPerfGraph* g, const float* values) {
    ASSERTMSG(g, "ptr");
    // Reads one float per series, so the caller's array must hold at least that many.
    std::memcpy(g->m_values.Ptr(), values, g->m_values.Bytes());
    const i32 device = GrDeviceGetDefaultId();
    ASSERT(device >= 0);
    CGrCommand* cmd = GrDeviceIdAllocCommand((u32)device, 2, 20);
    GrCommandPut(cmd, 4, GR_CMD_PERF_GRAPH);
    GrCommandPut(cmd, 8, g->m_id);
    // The command carries the address of the graph's own array, not the floats; a later call
    // overwrites the same storage.
    GrCommandPutPtr(cmd, 12, g->m_values.Ptr());
}

void GrPerfGraphSetValues(HGrPerfGraph graph, const float* values) {
    GrPerfGraphSetValuesInternal(static_cast<CGrPerfGraph*>(GrIdDerefHandle(graph, GR_PERF_GRAPH_KEY, GR_ID_PERF)),
                                 values);
}

// Tests the id before dereferencing it, as the back end may still name a graph that is gone.
static CGrPerfGraph* LiveGraph(u32 graphId) {
    if (!GrIdIsValid(GR_ID_PERF, graphId))
        return nullptr;
    return static_cast<CGrPerfGraph*>(GrIdDeref(GR_ID_PERF, graphId));
}

void GrPerfGraphDescribe(u32 graphId, GrPerfGraphInfo* info) {
    CGrPerfGraph* g = LiveGraph(graphId);
    if (!g) {
        // Only the counts are cleared; the other fields keep their old contents and must not be
        // read when both are 0.
        info->seriesCount = 0;
        info->toggleCount = 0;
        return;
    }
    // The pointers lead into the graph's own storage and are good only while it lives.
    info->title = g->m_title;
    info->seriesCount = g->m_seriesNames.Count();
    info->seriesNames = g->m_seriesNames.Ptr();
    info->seriesColors = g->m_seriesColors.Ptr();
    info->range[0] = g->m_range[0];
    info->range[1] = g->m_range[1];
    info->toggleCount = g->m_toggleNames.Count();
    info->toggleNames = g->m_toggleNames.Ptr();
    info->toggles = g->m_toggles;
}

void GrPerfGraphSetToggles(u32 graphId, u32 bits) {
    if (CGrPerfGraph* g = LiveGraph(graphId))
        g->m_toggles = bits;
}
