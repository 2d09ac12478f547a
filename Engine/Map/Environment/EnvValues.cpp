// The values of an environment: the defaults of a map without environment data, the names they
// hold (interned, counted), the copy a fade makes, the weight of an environment at a point, and
// the (environment, weight) pairs the sky and the cloud plane select from.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapNames.h"
#include "Engine/Services/GridWalker.h"

namespace {

// The interned names of every environment, counted.
MapNameTable& EnvNameTable() {
    // Made on first use and not deleted, so it is still there for names released by destructors at
    // exit.
    static auto* table = new MapNameTable;
    return *table;
}

// Takes red, green, blue but stores blue first: (0xC8, 0xC8, 0xFF) becomes the bytes FF C8 C8.
void SetBgr(u8 out[3], u8 red, u8 green, u8 blue) {
    out[0] = blue, out[1] = green, out[2] = red;
}

// The eight names of the values.
template <typename F>
void ForEachName(EnvValues* v, F f) {
    // Passes the address of each field so that a callback can replace the pointer. A new name
    // field must be added here, or its references are not counted.
    for (const char16_t** name : {&v->waterPatternTexture, &v->waterPerturbTexture, &v->cloudTexture,
                                  &v->auxTexture, &v->sunTexture, &v->skyTextures[0], &v->skyTextures[1],
                                  &v->skyTextures[2]})
        f(name);
}

f32 SquaredDistanceToSegment(const MathVec2& p, const MathVec2& a, const MathVec2& b) {
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    const f32 length = dx * dx + dy * dy;
    // t is where p projects onto the segment, clamped to its ends; a segment of no length uses a.
    // For p (3, 4) and a segment from (0, 0) to (2, 0), t is 1.5, clamped to 1, and the result is
    // 1 + 16 = 17.
    f32 t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const f32 ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

}  // namespace

// Overwrites the whole value without releasing names, so references it holds must be released
// before.
void EnvSetDefaultValues(EnvValues* v) {
    *v = EnvValues{};
    v->flags = ENV_GROUPS_ALL;
    v->opacity = 1.0f;
    v->altitude = 1600.0f;
    v->tiling = 4.0f;
    v->scrollSpeed = 0.5f;
    v->tintLevel = 1.0f;
    SetBgr(v->tintColor, 0xFF, 0xFF, 0xFF);
    SetBgr(v->hazeColor, 0x60, 0x80, 0x80);
    v->hazeNear = 5000.0f;
    v->hazeFar = 15000.0f;
    v->hazeRangeA = -1000.0f;
    v->hazeRangeB = -1000.0f;
    SetBgr(v->light.ambientColor, 0xC8, 0xC8, 0xFF);
    v->light.ambientIntensity = 0.7f;
    SetBgr(v->light.sunColor, 0xFF, 0xFF, 0x80);
    v->light.sunIntensity = 0.8f;
    v->light.sunAngle = 0.7853982f;
    v->skyHazeBias = 1.0f;
    v->waterTechnique = 1;
    v->waterFlags = 7;
    // Swell, bump scale, strength and speed, pattern scale and speed, fresnel, specular, size.
    const f32 water[ENV_WATER_PARAMS] = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    std::memcpy(v->water, water, sizeof(water));
    SetBgr(v->waterAbsorptionColor, 0x80, 0xB0, 0xD0);
    v->waterAbsorptionColor[3] = 0xC0;
    SetBgr(v->waterPatternColor, 0x80, 0x80, 0x80);
    v->waterPatternColor[3] = 0x60;
}

const char16_t* EnvNameIntern(const char16_t* name) {
    return EnvNameTable().Intern(name);
}

void EnvNameRelease(const char16_t* name) {
    EnvNameTable().Release(name);
}

u32 EnvNameCount() {
    return EnvNameTable().Count();
}

// For values whose name pointers were merely copied: each is replaced by its interned pointer and
// counted. Balance it with EnvValuesReleaseNames.
void EnvValuesAddNameRefs(EnvValues* v) {
    ForEachName(v, [](const char16_t** name) { *name = EnvNameIntern(*name); });
}

// The pointers stay in the fields, so they must not be used or released again afterwards.
void EnvValuesReleaseNames(EnvValues* v) {
    ForEachName(v, [](const char16_t** name) { EnvNameRelease(*name); });
}

void EnvEntryAddNameRefs(EnvEntry* entry) {
    EnvValuesAddNameRefs(&entry->values);
}

void EnvEntryReleaseNames(EnvEntry* entry) {
    EnvValuesReleaseNames(&entry->values);
}

// Keeps the target's position, radii and flags and takes the rest, whatever the flags say. Names
// are copied as bare pointers, without counting, so references are left to the caller.
void EnvValuesCopyGroups(EnvValues* to, const EnvValues& from) {
    const EnvValues kept = *to;
    *to = from;
    to->x = kept.x, to->y = kept.y;
    to->innerRadiusSq = kept.innerRadiusSq, to->outerRadiusSq = kept.outerRadiusSq;
    to->flags = kept.flags;
}

// Returns false for a point outside and leaves the weight untouched. A polygon, if there is one,
// takes the place of the circle.
bool EnvEntryWeight(const EnvEntry& entry, f32 x, f32 y, f32* weight) {
    const EnvValues& v = entry.values;
    const MathVec2 p{x, y};
    if (!entry.polygon.empty()) {
        if (!PolygonContainsPoint(p, entry.polygon.data(), (u32)entry.polygon.size()))
            return false;
        // With no inner radius there is no fade at the border, and the division below is avoided.
        if (v.innerRadiusSq == 0) {
            *weight = 1;
            return true;
        }
        // The polygon closes from its last point back to its first.
        f32 nearest = INFINITY;
        // The weight rises from 0 at the border to 1 at the inner radius, by squared distance:
        // with a radius of 100, a point 50 from the nearest edge gets 2500 / 10000 = 0.25.
        const u32 n = (u32)entry.polygon.size();
        for (u32 i = 0; i < n; ++i)
            nearest = std::min(nearest, SquaredDistanceToSegment(p, entry.polygon[i], entry.polygon[(i + 1) % n]));
        *weight = std::min(1.0f, nearest / v.innerRadiusSq);
        return true;
    }
    const f32 dx = x - v.x, dy = y - v.y;
    const f32 d = dx * dx + dy * dy;
    if (d > v.outerRadiusSq)
        return false;
    // Between the radii the weight falls by squared distance: for 100 and 200, a point at 150 gets
    // (40000 - 22500) / 30000 = 0.58.
    if (d < v.innerRadiusSq)
        *weight = 1;
    else if (v.outerRadiusSq > v.innerRadiusSq)
        *weight = (v.outerRadiusSq - d) / (v.outerRadiusSq - v.innerRadiusSq);
    else
        *weight = 0;  // equal radii: full inside, nothing from the radius on
    return true;
}

// Keeps one pair for each index, since a repeated environment would otherwise take both places in
// EnvPairsSelect.
void EnvPairsAdd(TArray<EnvPair>* pairs, i32 index, f32 weight) {
    for (EnvPair& p : *pairs)
        if (p.index == index) {
            p.weight += weight;
            return;
        }
    pairs->Add(EnvPair{index, weight});
}

// The total is used as a divisor unchecked, so it must not be zero.
void EnvPairsNormalize(TArray<EnvPair>* pairs, f32 total) {
    for (EnvPair& p : *pairs)
        p.weight /= total;
}

void EnvPairsSelect(TArray<EnvPair>* pairs) {
    if (pairs->Count() < 2)
        return;
    // Heaviest first. Equal weights go by index, which keeps the order, and with it the key,
    // steady between frames.
    std::sort(pairs->begin(), pairs->end(), [](const EnvPair& a, const EnvPair& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.index < b.index;
    });
    // The kept weights are scaled back to a sum of 1: 0.5, 0.3 and 0.2 become 0.625 and 0.375. The
    // sum names two entries, so it depends on ENV_MAX_PAIRS being 2.
    if (pairs->Count() > ENV_MAX_PAIRS) {
        pairs->Truncate(ENV_MAX_PAIRS);
        const f32 sum = (*pairs)[0].weight + (*pairs)[1].weight;
        if (sum > 0)
            for (EnvPair& p : *pairs)
                p.weight /= sum;
    }
}

u64 EnvPairsKey(const TArray<EnvPair>& pairs) {
    ASSERTMSG(pairs.Count() && pairs.Count() <= ENV_MAX_PAIRS, "pairs");
    // Indices from -1 to 65534 shifted to 0..65535; a lone pair marks its missing second.
    const u64 first = (u32)(pairs[0].index + 1);
    // Pairs -1 and 3 give the halves 0 and 4. A lone -1 gives 0 and 0xFFFFFFFF, which no shifted
    // index in that range can equal.
    const u64 second = pairs.Count() == 2 ? (u32)(pairs[1].index + 1) : 0xFFFFFFFFu;
    return first << 32 | second;
}
