// Reading the sight element back: the Bloated data is outside data (a map file on disk), so
// every offset, index and count is checked before the first query. A refused element is a null
// load, and the map is bloated again.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Sight/StInt.h"

namespace {

f32 LoadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool Refuse(const char* why) {
    LogMsg(2, "Sight data refused: %s", why);
    return false;
}

// A sub-section of the Bloated form with the tag: its body copied out.
bool ReadSection(const u8** cursor, const u8* end, u8 tag, std::vector<u8>* body) {
    u32 length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &length))
        return false;
    body->assign(*cursor, *cursor + length);
    *cursor += length;
    return true;
}

// Solids of more planes than this give no reach: a thick query then walks every node near the
// segment's band of the whole map (slower, never wrong), and the load stays linear in the data.
constexpr u32 ST_REACH_MAX_PLANES = 24;

// Records that may not overlap (as the bloat writes them, each once): sorted by offset, each
// ends before the next begins, so that the records' total size is at most the blob's.
bool Disjoint(std::vector<std::pair<u32, u64>>* ranges) {
    std::sort(ranges->begin(), ranges->end());
    for (size_t i = 1; i < ranges->size(); ++i)
        if ((u64)(*ranges)[i - 1].first + (*ranges)[i - 1].second > (*ranges)[i].first)
            return false;
    return true;
}

// The models the placements name: each a solid count of at least one that fits, each solid
// inside the blob with at least one finite plane, no two models and no two solids overlapping.
// reach receives, per model, how far its corners move per unit of thickness.
bool CheckModels(const std::vector<u8>& blob, const std::vector<StPlacement>& placements,
                 std::unordered_map<u32, double>* reach) {
    const u64 size = blob.size();
    std::vector<std::pair<u32, u64>> models, solids;
    for (const StPlacement& rec : placements) {
        if (reach->count(rec.model))
            continue;
        (*reach)[rec.model] = 0;
        if ((u64)rec.model + ST_MODEL_BYTES > size)
            return Refuse("a model lies outside the model blob");
        const u32 count = LoadLe32(&blob[rec.model]);
        const u64 bytes = ST_MODEL_BYTES + 4ull * count;
        if (count == 0 || rec.model + bytes > size)
            return Refuse("a model's solid count does not fit");
        models.emplace_back(rec.model, bytes);
    }
    if (!Disjoint(&models))
        return Refuse("two models overlap");
    std::unordered_map<u32, double> solidReach;
    for (const auto& [at, bytes] : models)
        for (u32 s = 0; s < LoadLe32(&blob[at]); ++s) {
            const u32 solid = LoadLe32(&blob[at + ST_MODEL_BYTES + 4 * s]);
            if (solidReach.count(solid))
                continue;
            solidReach[solid] = 0;
            if ((u64)solid + ST_SOLID_BYTES > size)
                return Refuse("a solid lies outside the model blob");
            const u32 planes = LoadLe32(&blob[solid + offsetof(StSolid, planeCount)]);
            const u64 solidBytes = ST_SOLID_BYTES + (u64)ST_PLANE_BYTES * planes;
            if (planes == 0 || solid + solidBytes > size)
                return Refuse("a solid's plane count does not fit");
            solids.emplace_back(solid, solidBytes);
        }
    if (!Disjoint(&solids))
        return Refuse("two solids overlap");
    for (auto& [solid, r] : solidReach) {
        const u32 planes = LoadLe32(&blob[solid + offsetof(StSolid, planeCount)]);
        std::vector<f32> values(4ull * planes);
        for (u32 i = 0; i < 4 * planes; ++i) {
            values[i] = LoadF32(&blob[solid + ST_SOLID_BYTES + 4 * i]);
            if (!std::isfinite(values[i]))
                return Refuse("a plane is not finite");
        }
        if (planes > ST_REACH_MAX_PLANES) {
            r = HUGE_VAL;
            continue;
        }
        std::vector<StPoint> corners;
        StSolidCorners(values.data(), planes, &corners, &r);
    }
    for (auto& [model, r] : *reach)
        for (u32 s = 0; s < LoadLe32(&blob[model]); ++s)
            r = std::max(r, solidReach[LoadLe32(&blob[model + ST_MODEL_BYTES + 4 * s])]);
    return true;
}

// The tree: from the root, every child lies past its parent (so the walk ends), every node lies
// whole inside the blob, is reached once (a tree, not a graph the query would walk
// exponentially) and lists placements below the count.
bool CheckTree(const std::vector<u8>& tree, u32 placements) {
    if (tree.empty())
        return true;
    const u64 size = tree.size();
    std::vector<u8> reached(tree.size(), 0);
    std::vector<u32> stack{0};
    while (!stack.empty()) {
        const u32 at = stack.back();
        stack.pop_back();
        if ((u64)at + ST_NODE_BYTES > size)
            return Refuse("a node lies outside the tree blob");
        if (reached[at])
            return Refuse("a node is reached twice");
        reached[at] = 1;
        const u32 child0 = LoadLe32(&tree[at + offsetof(StNode, child0)]);
        const u32 child1 = LoadLe32(&tree[at + offsetof(StNode, child1)]);
        const u32 count = LoadLe32(&tree[at + offsetof(StNode, count)]);
        if ((u64)at + ST_NODE_BYTES + 4ull * count > size)
            return Refuse("a node's placement count does not fit");
        if (!std::isfinite(LoadF32(&tree[at + offsetof(StNode, split)])))
            return Refuse("a split value is not finite");
        for (u32 i = 0; i < count; ++i)
            if (LoadLe32(&tree[at + ST_NODE_BYTES + 4 * i]) >= placements)
                return Refuse("a node lists a placement past the count");
        if ((child0 == 0) != (child1 == 0))
            return Refuse("a node has one child");
        if (child0 == 0)
            continue;
        if (child0 <= at || child1 <= at)
            return Refuse("a child lies before its parent");
        stack.push_back(child0);
        stack.push_back(child1);
    }
    return true;
}

// The model-to-world stretch of a world-to-model matrix: the Frobenius norm of its linear
// part's inverse (an upper bound of the largest stretch). False for a singular matrix.
bool Stretch(const f32* m, double* stretch) {
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > 0))
        return false;
    const double inv[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                           c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
    double sum = 0;
    for (double v : inv)
        sum += (v / det) * (v / det);
    *stretch = std::sqrt(sum);
    return std::isfinite(*stretch);
}

bool Parse(u32 bytes, const void* data, StSight* sight) {
    const u8* cursor = (const u8*)data;
    const u8* end = cursor + bytes;
    if (bytes < 8 || LoadLe32(cursor) != ST_DATA_MAGIC || LoadLe32(cursor + 4) != ST_DATA_VERSION)
        return Refuse("another magic or version");
    cursor += 8;
    std::vector<u8> placements;
    if (!ReadSection(&cursor, end, ST_TAG_TREE, &sight->tree) ||
        !ReadSection(&cursor, end, ST_TAG_PLACEMENTS, &placements) ||
        !ReadSection(&cursor, end, ST_TAG_MODELS, &sight->models))
        return Refuse("a sub-section is missing or cut short");
    u32 endLength = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, ST_TAG_END, &endLength))
        return Refuse("no end tag");
    if (placements.size() % ST_PLACEMENT_BYTES)
        return Refuse("the placements are not whole records");
    const u32 count = (u32)(placements.size() / ST_PLACEMENT_BYTES);
    sight->placements.resize(count);
    for (u32 i = 0; i < count; ++i) {
        const u8* p = &placements[(size_t)i * ST_PLACEMENT_BYTES];
        StPlacement& rec = sight->placements[i];
        rec.model = LoadLe32(p);
        for (u32 k = 0; k < 12; ++k) {
            rec.rows[k] = LoadF32(p + 4 + 4 * k);
            if (!std::isfinite(rec.rows[k]))
                return Refuse("a placement matrix is not finite");
        }
        rec.key = (i32)LoadLe32(p + 52);
        if (rec.key != -1)
            sight->keys.emplace(rec.key, i);
    }
    std::unordered_map<u32, double> modelReach;
    if (!CheckModels(sight->models, sight->placements, &modelReach))
        return false;
    double reach = 0;
    for (const StPlacement& rec : sight->placements) {
        double stretch = 0;
        if (!Stretch(rec.rows, &stretch))
            return Refuse("a placement matrix is singular");
        reach = std::max(reach, stretch * modelReach[rec.model]);
    }
    if (!CheckTree(sight->tree, count))
        return false;
    // A little over the bound, for the rounding of the single-precision data.
    sight->thickReach = std::isfinite(reach) ? (f32)(reach * 1.001 + 1e-3) : HUGE_VALF;
    sight->stamps.assign(count, 0);
    sight->states.assign(count, 0);
    return true;
}

}  // namespace

StSight* StCreateDefault(const MapRect& rect) {
    StSight* sight = new StSight;
    sight->rect = rect;
    return sight;
}

StSight* StLoad(const MapRect& rect, u32 bytes, const void* data) {
    if (!data && bytes)
        return nullptr;
    StSight* sight = new StSight;
    sight->rect = rect;
    if (!data || !Parse(bytes, data, sight)) {
        delete sight;
        return nullptr;
    }
    return sight;
}

void StDestroy(StSight* sight) {
    delete sight;
}

void StSetPlacementState(StSight* sight, i32 key, u32 state) {
    ASSERTMSG(sight, "sight");
    const auto found = sight->keys.find(key);
    if (found != sight->keys.end())
        sight->states[found->second] = state;
}
