// The corner points of the line of sight's convex solids against Qhull's.
//
// SightCorners/ours/<planes>: StSolidCorners (every meeting of three planes inside the others)
// over 64 solids of 6, 12 or 24 planes: boxes, dodecahedra and prisms of 22 sides, each turned
// at random and sized 50 to 500 (every plane at that distance from the origin: 8, 20 and 44
// corners). Items are solids.
// SightCorners/qhull/<planes>: the same solids through Qhull's halfspace intersection
// (qh_new_qhull "H0": the origin as the known interior point), each corner taken from a facet
// of the dual hull. Counter agreement: the share of solids whose corners both give alike (the
// same count, each of ours within 0.01 of one of theirs).
#include <benchmark/benchmark.h>

#include <libqhull_r/qhull_ra.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "Engine/Map/Sight/StInt.h"

namespace {

constexpr u32 SOLIDS = 64, SEED = 13122;

using Planes = std::vector<f32>;  // four a plane: a, b, c, d, inside where a x + b y + c z + d <= 0

std::vector<std::array<double, 3>> Normals(u32 planes) {
    std::vector<std::array<double, 3>> n;
    if (planes == 12) {
        const double phi = (1 + std::sqrt(5.0)) / 2;
        for (double s : {-1.0, 1.0})
            for (double t : {-1.0, 1.0}) {
                n.push_back({0, s, t * phi});
                n.push_back({s, t * phi, 0});
                n.push_back({t * phi, 0, s});
            }
    } else {
        // A prism of planes - 2 sides and its two caps.
        const u32 sides = planes - 2;
        for (u32 k = 0; k < sides; ++k) {
            const double a = 6.283185307179586 * k / sides;
            n.push_back({std::cos(a), std::sin(a), 0});
        }
        n.push_back({0, 0, 1});
        n.push_back({0, 0, -1});
    }
    return n;
}

std::vector<Planes> Solids(u32 planes) {
    std::mt19937 rng(SEED + planes);
    std::uniform_real_distribution<double> angle(0, 6.283185307179586), size(50, 500);
    std::vector<Planes> solids;
    for (u32 s = 0; s < SOLIDS; ++s) {
        // A turn about z, then about x.
        const double a = angle(rng), b = angle(rng), ca = std::cos(a), sa = std::sin(a), cb = std::cos(b),
                     sb = std::sin(b);
        Planes p;
        const f32 d = (f32)-size(rng);  // every plane at one distance: each takes part
        for (const auto& v : Normals(planes)) {
            const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const double x = v[0] / length, y = v[1] / length, z = v[2] / length;
            const double x1 = ca * x - sa * y, y1 = sa * x + ca * y;
            const double y2 = cb * y1 - sb * z, z2 = sb * y1 + cb * z;
            p.insert(p.end(), {(f32)x1, (f32)y2, (f32)z2, d});
        }
        solids.push_back(p);
    }
    return solids;
}

// Qhull's corners of one solid; false when it fails.
bool QhullCorners(const Planes& planes, std::vector<StPoint>* corners) {
    std::vector<coordT> halfspaces(planes.begin(), planes.end());
    qhT qh_qh;
    qhT* qh = &qh_qh;
    QHULL_LIB_CHECK
    qh_zero(qh, stderr);
    char options[] = "qhull H0";
    const int failed =
        qh_new_qhull(qh, 4, (int)(planes.size() / 4), halfspaces.data(), False, options, nullptr, stderr);
    if (!failed) {
        facetT* facet;
        FORALLfacets {
            if (!(facet->offset < -qh->MINdenom))
                continue;
            StPoint p;
            double* out[3] = {&p.x, &p.y, &p.z};
            for (int k = 0; k < 3; ++k)
                *out[k] = facet->normal[k] / -facet->offset + qh->feasible_point[k];
            corners->push_back(p);
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong, totlong;
    qh_memfreeshort(qh, &curlong, &totlong);
    return !failed;
}

bool Alike(const std::vector<StPoint>& ours, const std::vector<StPoint>& theirs) {
    if (ours.size() != theirs.size())
        return false;
    for (const StPoint& a : ours) {
        bool found = false;
        for (const StPoint& b : theirs)
            found |= std::fabs(a.x - b.x) <= 0.01 && std::fabs(a.y - b.y) <= 0.01 && std::fabs(a.z - b.z) <= 0.01;
        if (!found)
            return false;
    }
    return true;
}

void CornersOurs(benchmark::State& state) {
    const std::vector<Planes> solids = Solids((u32)state.range(0));
    std::vector<StPoint> corners;
    for (auto _ : state) {
        for (const Planes& p : solids) {
            corners.clear();
            StSolidCorners(p.data(), (u32)(p.size() / 4), &corners, nullptr);
            benchmark::DoNotOptimize(corners.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * SOLIDS);
    state.counters["corners"] = (double)corners.size();
}

void CornersQhull(benchmark::State& state) {
    const std::vector<Planes> solids = Solids((u32)state.range(0));
    std::vector<StPoint> corners;
    for (auto _ : state) {
        for (const Planes& p : solids) {
            corners.clear();
            if (!QhullCorners(p, &corners)) {
                state.SkipWithError("Qhull refused a solid");
                return;
            }
            benchmark::DoNotOptimize(corners.data());
        }
    }
    u32 agree = 0;
    for (const Planes& p : solids) {
        std::vector<StPoint> ours, theirs;
        StSolidCorners(p.data(), (u32)(p.size() / 4), &ours, nullptr);
        QhullCorners(p, &theirs);
        agree += Alike(ours, theirs);
    }
    state.SetItemsProcessed(state.iterations() * SOLIDS);
    state.counters["agreement"] = (double)agree / SOLIDS;
}

BENCHMARK(CornersOurs)->Name("SightCorners/ours")->Arg(6)->Arg(12)->Arg(24);
BENCHMARK(CornersQhull)->Name("SightCorners/qhull")->Arg(6)->Arg(12)->Arg(24);

}  // namespace
