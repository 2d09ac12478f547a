// The segment query: a walk of the k-d tree with the sub-segment on each side of the splits,
// and per placement reached (once per query, by its stamp) the whole segment tested in model
// space against each solid that applies. The hit is measured on the whole segment, so the
// order of the walk never changes the answer.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Sight/StInt.h"

namespace {

constexpr f32 ST_EPSILON = 1e-8f;

f32 LoadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

struct Vec {
    f32 v[3];
};

Vec Transform(const f32* rows, const f32 p[3]) {
    Vec out;
    for (u32 r = 0; r < 3; ++r)
        out.v[r] = rows[4 * r] * p[0] + rows[4 * r + 1] * p[1] + rows[4 * r + 2] * p[2] + rows[4 * r + 3];
    return out;
}

// A segment against one solid grown by r (every plane pushed out by r; 0 for a thin segment):
// the fraction where it enters, or false. It enters at the last plane it crosses inwards and
// must do so before it leaves through another, so that a segment passing beside a corner is
// clear. A segment that starts inside is not blocked by the solid when thin, and is blocked at
// once when thick (r > 0).
bool HitSolid(const u8* planes, u32 count, const Vec& p0, const Vec& p1, f32 r, f32* hit) {
    f32 enter = -1, leave = 1;
    bool startsOut = false, endsOut = false;
    for (u32 i = 0; i < count; ++i, planes += ST_PLANE_BYTES) {
        const f32 a = LoadF32(planes), b = LoadF32(planes + 4), c = LoadF32(planes + 8);
        const f32 d = LoadF32(planes + 12) - r;
        const f32 f0 = a * p0.v[0] + b * p0.v[1] + c * p0.v[2] + d;
        const f32 f1 = a * p1.v[0] + b * p1.v[1] + c * p1.v[2] + d;
        if (f0 > 0 && f1 > 0)
            return false;
        startsOut |= f0 > 0;
        endsOut |= f1 > 0;
        if (f0 < 0 && f1 < 0)
            continue;
        if (f0 > f1)
            enter = std::max(enter, (f0 - ST_EPSILON) / (f0 - f1));
        else
            leave = std::min(leave, (f0 + ST_EPSILON) / (f0 - f1));
    }
    if (!startsOut) {
        if (!(r > 0))
            return false;
        *hit = 0;
        return true;
    }
    if ((enter >= leave && endsOut) || enter <= -1)
        return false;
    *hit = std::max(enter, 0.0f);
    return true;
}

// Whether a solid counts for the mask in its placement's state.
bool Applies(u32 flags, u32 mask, u32 state) {
    if (!(flags & mask & ST_FLAG_CLASSES))
        return false;
    if (flags & ST_FLAG_STATE1 && state != 1)
        return false;
    if (flags & ST_FLAG_STATE2 && state != 2)
        return false;
    return true;
}

struct Walk {
    u32 node;
    u32 axis;
    f32 a[3], b[3];
};

}  // namespace

bool StQuerySegment(StSight* sight, const f32 p0[3], const f32 p1[3], u32 mask, f32* fraction, f32 radius) {
    ASSERTMSG(sight, "sight");
    if (sight->tree.empty())
        return false;
    if (!mask)
        mask = ST_FLAG_SIGHT;
    f32 t = 1;
    const u32 stamp = ++sight->counter;
    if (stamp == 0) {
        // After 2^32 queries the stamps start again from clean.
        std::fill(sight->stamps.begin(), sight->stamps.end(), 0);
        sight->counter = 1;
    }
    const u32 queryStamp = sight->counter;
    const bool thick = radius > 0;
    // The ground band around the segment that a grown solid can reach.
    const f32 band = thick ? radius * sight->thickReach : 0;
    const u8* tree = sight->tree.data();
    const u8* models = sight->models.data();
    // Kept between queries: the walk allocates nothing once warm.
    thread_local std::vector<Walk> stack;
    stack.clear();
    stack.push_back({0, 0, {p0[0], p0[1], p0[2]}, {p1[0], p1[1], p1[2]}});
    while (!stack.empty()) {
        const Walk w = stack.back();
        stack.pop_back();
        const u8* node = tree + w.node;
        const u32 count = LoadLe32(node + offsetof(StNode, count));
        for (u32 i = 0; i < count; ++i) {
            const u32 index = LoadLe32(node + ST_NODE_BYTES + 4 * i);
            if (sight->stamps[index] == queryStamp)
                continue;
            sight->stamps[index] = queryStamp;
            const StPlacement& place = sight->placements[index];
            const Vec m0 = Transform(place.rows, p0), m1 = Transform(place.rows, p1);
            const u8* model = models + place.model;
            const u32 solids = LoadLe32(model + offsetof(StModel, solidCount));
            for (u32 s = 0; s < solids; ++s) {
                const u8* solid = models + LoadLe32(model + ST_MODEL_BYTES + 4 * s);
                if (!Applies(LoadLe32(solid + offsetof(StSolid, flags)), mask, sight->states[index]))
                    continue;
                f32 hit = 1;
                const u32 planes = LoadLe32(solid + offsetof(StSolid, planeCount));
                if (HitSolid(solid + ST_SOLID_BYTES, planes, m0, m1, radius, &hit))
                    t = std::min(t, hit);
            }
        }
        const u32 child0 = LoadLe32(node + offsetof(StNode, child0));
        const u32 child1 = LoadLe32(node + offsetof(StNode, child1));
        if (!child0)
            continue;
        const f32 split = LoadF32(node + offsetof(StNode, split));
        const u32 axis = w.axis, next = axis ^ 1;
        const f32 da = w.a[axis] - split, db = w.b[axis] - split;
        if (thick) {
            // Both children that the band around the sub-segment touches, with it whole.
            if (std::min(da, db) <= band)
                stack.push_back({child0, next, {w.a[0], w.a[1], w.a[2]}, {w.b[0], w.b[1], w.b[2]}});
            if (std::max(da, db) > -band)
                stack.push_back({child1, next, {w.a[0], w.a[1], w.a[2]}, {w.b[0], w.b[1], w.b[2]}});
            continue;
        }
        if (da > 0 && db > 0) {
            stack.push_back({child1, next, {w.a[0], w.a[1], w.a[2]}, {w.b[0], w.b[1], w.b[2]}});
        } else if (da <= 0 && db <= 0) {
            stack.push_back({child0, next, {w.a[0], w.a[1], w.a[2]}, {w.b[0], w.b[1], w.b[2]}});
        } else {
            const f32 s = da / (da - db);
            f32 cut[3];
            for (u32 k = 0; k < 3; ++k)
                cut[k] = w.a[k] + (w.b[k] - w.a[k]) * s;
            cut[axis] = split;  // on the line, whatever the rounding
            const f32* low = da <= 0 ? w.a : w.b;
            const f32* high = da <= 0 ? w.b : w.a;
            stack.push_back({child0, next, {low[0], low[1], low[2]}, {cut[0], cut[1], cut[2]}});
            stack.push_back({child1, next, {cut[0], cut[1], cut[2]}, {high[0], high[1], high[2]}});
        }
    }
    *fraction = t;
    return t < 1;
}
