/*
 * Builds the geometry of a cover over a rectangle that is swept away as time runs, from the middle
 * of the y1 edge towards x1 and around. Creating a clock makes only its vertex set; setting the
 * rectangle, setting the time and advancing each store their values and then rebuild the triangles
 * of the part still covered. All clocks share one material, counted by create and destroy.
 */
#include "Kx/Ui/Game/GmClock.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr u32 CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr u32 MATERIAL_FLAGS = 992;
constexpr u32 SORT_GROUP = 6;

struct SweepRow {
    float angle;
    float tangent;
    u32 side;
};
// Each row ends one stretch of the outline: the angle where it ends, that angle's tangent and the
// edge it lies on. Rows must stay in rising order of angle, because Rebuild takes the first one
// past the current angle.
constexpr SweepRow SWEEP[GM_CLOCK_ROWS] = {
    {PI / 4, 1, 3}, {3 * PI / 4, -1, 2}, {5 * PI / 4, 1, 1}, {7 * PI / 4, -1, 0}, {2 * PI, 0, 3},
};

struct Vertex {
    float x, y, z;
    u32 color;
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

struct Shared {
    u32 count = 0;
    HGrMaterial material = nullptr;
};
Shared s_clocks;

}  // namespace

struct GmClock {
    HGrDynaset vertices = nullptr;
    float elapsed = 0;
    FrameRect rect{};
    float total = 0;
};

namespace {

void Rebuild(GmClock* clock) {
    const float angle = clock->elapsed / clock->total * 2 * PI;
    u32 row = 0;
    // The negated test also skips every row when the angle is NaN, as with 0 / 0. With 3 of 12
    // seconds gone the angle is PI / 2, row 0 is passed, and 4 triangles, 12 vertices, remain.
    while (row < GM_CLOCK_ROWS && !(SWEEP[row].angle > angle))
        ++row;
    // Run out (or no time at all): nothing is covered any more.
    const u32 count = 3 * (GM_CLOCK_ROWS - row);
    auto* v = static_cast<Vertex*>(GrDynasetLockVertices(clock->vertices, count));
    const FrameRect& r = clock->rect;
    const FrameVec2 centre{r.x0 + (r.x1 - r.x0) * 0.5f, r.y0 + (r.y1 - r.y0) * 0.5f};
    const auto vertex = [](FrameVec2 p) { return Vertex{p.x, p.y, 0, 0xFFFFFFFF, 0.5f, 0.5f}; };
    if (row < GM_CLOCK_ROWS) {
        FrameVec2 current = GmClockEdgePoint(r, SWEEP[row].side, std::tan(angle));
        for (u32 i = row, n = 0; i < GM_CLOCK_ROWS; ++i) {
            const FrameVec2 next = GmClockEdgePoint(r, SWEEP[i].side, SWEEP[i].tangent);
            v[n++] = vertex(centre);
            v[n++] = vertex(current);
            v[n++] = vertex(next);
            // Each triangle begins where the last one ended, so the cover has no gaps.
            current = next;
        }
    }
    GrDynasetUnlockVertices(clock->vertices, GrVec3{r.x0, r.y0, 0}, GrVec3{r.x1, r.y1, 0});
}

}  // namespace

// Meets the ray from the centre with one edge, t being the tangent of its angle. On a square, side
// 3 with t 1 gives the corner (x1, y1), with t 0 the middle of that edge.
FrameVec2 GmClockEdgePoint(const FrameRect& rect, u32 side, float t) {
    ASSERTMSG(FrameRectIsValid(rect), "MathRectIsValid(rect)");
    const float cx = rect.x0 + (rect.x1 - rect.x0) * 0.5f, cy = rect.y0 + (rect.y1 - rect.y0) * 0.5f;
    const float hw = (rect.x1 - rect.x0) * 0.5f, hh = (rect.y1 - rect.y0) * 0.5f;
    switch (side) {
        case 0: return {rect.x0, cy - hw / t};
        case 1: return {cx - hh * t, rect.y0};
        case 2: return {rect.x1, cy + hw / t};
        case 3: return {cx + hh * t, rect.y1};
        default: ASSERTMSG(false, "No valid case for switch variable 'side'"); return {};
    }
}

GmClock* GmClockCreate(float totalSeconds) {
    // The first clock makes the shared material, and the last one destroyed closes it.
    if (!s_clocks.count++)
        s_clocks.material = GrMaterialCreateSolidColorEx(GM_CLOCK_COLOR, MATERIAL_FLAGS, 0);
    auto* clock = new GmClock;
    clock->vertices = GrDynasetCreate(CLOCK_FVF, 0);
    clock->total = totalSeconds;
    return clock;
}

void GmClockDestroy(GmClock* clock) {
    ASSERTMSG(clock, "clock");
    if (clock->vertices)
        HandleClose(clock->vertices);
    delete clock;
    ASSERTMSG(s_clocks.count, "s_count");
    if (!--s_clocks.count && s_clocks.material) {
        HandleClose(s_clocks.material);
        s_clocks.material = nullptr;
    }
}

HGrModel GmClockSetRect(GmClock* clock, const FrameRect& rect) {
    clock->rect = rect;
    Rebuild(clock);
    const void* geometry = clock->vertices;
    CGrMatrix identity;
    identity.SetIdentity();
    // The model is built on the clock's own vertex set, the one later time changes rewrite.
    HGrModel model = GrModelCreateWith(1, &geometry, &s_clocks.material, &identity, nullptr, nullptr, nullptr);
    if (model) {
        GrModelSetTag(model, FRAME_MODEL_TAG);
        GrModelSetSortGroup(model, SORT_GROUP);
    }
    return model;
}

void GmClockSetTime(GmClock* clock, float elapsedSeconds, float totalSeconds) {
    ASSERTMSG(elapsedSeconds <= totalSeconds, "elapsedSeconds <= seconds");
    clock->elapsed = elapsedSeconds;
    clock->total = totalSeconds;
    Rebuild(clock);
}

bool GmClockAdvance(GmClock* clock, float seconds) {
    const float elapsed = clock->elapsed + seconds;
    // Held at the total: 9.5 of 10 advanced by 1 gives 10, and the answer is then false.
    clock->elapsed = elapsed < clock->total ? elapsed : clock->total;
    Rebuild(clock);
    return clock->total > clock->elapsed;
}

HGrDynaset GmClockVertices(const GmClock* clock) {
    // The clock keeps ownership and closes this handle in GmClockDestroy.
    return clock->vertices;
}
