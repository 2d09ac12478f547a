/*
 * Makes seeded line-of-sight data by scattering placements of three built-in collision models over
 * a map rectangle and running the bloat on them. The bloat gets a model's solids through an
 * installed reader, ReadSolids, so the reader has to be in place before StBloat runs and is taken
 * out afterwards. Equal seed, rect and count give equal placements.
 */
#include "Tools/ContentBuilder/CbSight.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "Base/Services/Random.h"

namespace {

struct CbSolid {
    u32 flags;
    std::vector<f32> planes;  // a, b, c, d each
};

// The arguments are half extents: sx = 40 gives -x - 40 and x - 40, both negative inside, so the
// box spans -40 to 40.
std::vector<f32> BoxPlanes(f32 sx, f32 sy, f32 sz) {
    return {-1, 0, 0, -sx, 1, 0, 0, -sx, 0, -1, 0, -sy, 0, 1, 0, -sy, 0, 0, -1, -sz, 0, 0, 1, -sz};
}

// A triangular prism with unit normals; for h = 60 its corners lie at (-60, 60), (60, 60) and (0,
// -60).
std::vector<f32> PrismPlanes(f32 h) {
    const f32 n = 1 / std::sqrt(5.0f);
    return {0, 1, 0, -h, 2 * n, -n, 0, -h * n, -2 * n, -n, 0, -h * n, 0, 0, -1, -h, 0, 0, 1, -h};
}

const char16_t* const MODELS[] = {u"cb-crate", u"cb-rock", u"cb-gate"};

bool ReadSolids(const char16_t* model, TArray<u32>* flags, TArray<u32>* counts, TArray<u8>* planes) {
    std::vector<CbSolid> solids;
    if (!std::u16string_view(model).compare(MODELS[0]))
        solids = {{0x8, BoxPlanes(40, 40, 40)}};
    else if (!std::u16string_view(model).compare(MODELS[1]))
        solids = {{0x4, PrismPlanes(60)}};
    else if (!std::u16string_view(model).compare(MODELS[2]))
        solids = {{0xD, BoxPlanes(80, 10, 60)}, {0xE, BoxPlanes(10, 80, 60)}, {0xC, BoxPlanes(5, 5, 90)}};
    else
        return false;
    for (const CbSolid& s : solids) {
        flags->Add(s.flags);
        counts->Add((u32)s.planes.size() / 4);
        // This size is in bytes, the count above in planes: a box's 24 floats are 6 planes and 96
        // bytes.
        planes->Add((const u8*)s.planes.data(), (u32)s.planes.size() * 4);
    }
    return true;
}

}  // namespace

void CbSightUseSolids(bool use) {
    StSetReadSolidsProc(use ? ReadSolids : nullptr);
}

std::vector<StSource> CbSightPlacements(u32 seed, const MapRect& rect, u32 count) {
    CParkMiller gen;
    RandomParkMillerSeed(&gen, seed * 2654435761u + 1);
    auto unit = [&] { return (f32)RandomParkMillerRange(&gen, 0, 10000) / 10000.0f; };
    std::vector<StSource> out;
    for (u32 i = 0; i < count; ++i) {
        const f32 angle = unit() * 6.2831853f;
        StSource s{MODELS[i % 3],
                   {rect.x0 + (rect.x1 - rect.x0) * unit(), rect.y0 + (rect.y1 - rect.y0) * unit(), unit() * 100 - 50},
                   {std::cos(angle), std::sin(angle), 0},
                   {0, 0, -1},
                   0.5f + 2 * unit(),
                   i % 2 ? (i32)i : -1,
                   0};
        out.push_back(s);
    }
    return out;
}

std::string CbSightBloated(u32 seed, const MapRect& rect, u32 count) {
    const std::vector<StSource> placements = CbSightPlacements(seed, rect, count);
    const u8 strip[9] = {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255};
    TArray<u8> out;
    CbSightUseSolids(true);
    const bool ok = StBloat(rect, sizeof strip, strip, placements.data(), (u32)placements.size(), nullptr, 0, &out);
    // Reset before ok is looked at, so a failed bloat leaves no reader behind.
    CbSightUseSolids(false);
    return ok ? std::string((const char*)out.Ptr(), out.Count()) : std::string();
}
