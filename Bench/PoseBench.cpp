// The pose of one 100-bone skeleton against Eigen: each bone's position, rotation and scale
// tracks sampled at two ticks, the two samples blended at weight 0.3 (NLerp for the rotation),
// and the local transforms concatenated from the root down to every bone's model transform.
//   Pose/ours: the model update of an instance playing the two sequences as an explicit blend,
//     with its sequences frozen and the instance marked changed, so that each update poses
//     every bone through the transform stack and stores the bones' transforms in the graphics
//     model. It also does the update's other per-frame work (detail level, placement,
//     queueing), which the peer does not.
//   Pose/eigen: the same keys held per bone in Eigen's types (Vector3f, Quaternionf), sampled
//     and blended the same way, concatenated as Affine3f products by parent index.
// Both are checked to agree before timing. Bones a second.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Bench/BenchArchive.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlSkel.h"
#include "Engine/Model/MdlView.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 BONES = 100;
constexpr u32 KEYS = 8;
constexpr i32 KEY_SPACING = 1500;
constexpr u32 MAX_DEPTH = 12;
constexpr i32 TICK_A = 4321, TICK_B = 9876;
constexpr float WEIGHT = 0.3f;
constexpr u32 FILE_ID = 0x60;

// One bone's tracks in Eigen's types, and its parent's index (-1: the root).
struct PeerBone {
    Eigen::Vector3f pivot;
    i32 parent;
    // Each track has key times of its own, as in the files (the benchmark's happen to agree).
    std::vector<i32> posTimes, rotTimes, scaleTimes;
    std::vector<Eigen::Vector3f> positions, scales;
    std::vector<Eigen::Quaternionf> rotations;
};

struct Skeleton {
    MpModel model;
    std::vector<PeerBone> bones;
};

Skeleton BuildSkeleton() {
    std::mt19937 rng(65);
    std::uniform_real_distribution<float> u(-1, 1);
    Skeleton k;
    k.model = MpSampleProp();
    k.model.geometry.header[24] = 1;  // one layered material of one layer on texture 0
    k.model.geometry.header[28] = 1;
    k.model.geometry.raw[0] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    MpSkeleton& s = k.model.skeleton;
    s.animations.clear();
    // The bones' stack as the pose keeps it: the level each bone's transform is saved at.
    std::vector<i32> saved(MAX_DEPTH + 2, -1);
    i32 current = -1;
    u32 depth = 0;
    for (u32 i = 0; i < BONES; ++i) {
        PeerBone b;
        b.pivot = Eigen::Vector3f(10 * u(rng), 10 * u(rng), 10 * u(rng));
        u32 unwind = depth ? (u32)(rng() % (std::min(depth, 3u) + 1)) : 0;
        if (depth + 1 - unwind > MAX_DEPTH)
            unwind = depth + 1 - MAX_DEPTH;
        saved[depth + 1] = current;
        depth = depth + 1 - unwind;
        b.parent = saved[depth];
        current = (i32)i;
        MpAnimation a;
        a.head = {std::bit_cast<u32>(b.pivot.x()), std::bit_cast<u32>(b.pivot.y()), std::bit_cast<u32>(b.pivot.z()),
                  unwind};
        for (u32 j = 0; j < KEYS; ++j) {
            const i32 t = (i32)j * KEY_SPACING + (i32)(rng() % 500);
            const Eigen::Vector3f p(3 * u(rng), 3 * u(rng), 3 * u(rng));
            const Eigen::Vector3f sc(1 + 0.3f * u(rng), 1 + 0.3f * u(rng), 1 + 0.3f * u(rng));
            const Eigen::Quaternionf q = Eigen::Quaternionf(u(rng), u(rng), u(rng), u(rng)).normalized();
            // Rotations travel as three packed angles: both sides take what they decode to.
            const float packed[4] = {q.x(), q.y(), q.z(), q.w()};
            u16 words[3];
            MpPackRotation(packed, words);
            float decoded[4];
            MdlRotationFromAngles(words, decoded);
            b.posTimes.push_back(t);
            b.rotTimes.push_back(t);
            b.scaleTimes.push_back(t);
            b.positions.push_back(p);
            b.scales.push_back(sc);
            // The model files' quaternions turn the other way from Eigen's: the peer holds their
            // conjugates (NLerp commutes with conjugation).
            b.rotations.emplace_back(decoded[3], -decoded[0], -decoded[1], -decoded[2]);
            a.posTimes.push_back((u32)t);
            a.rotTimes.push_back((u32)t);
            a.scaleTimes.push_back((u32)t);
            a.positions.insert(a.positions.end(), {p.x(), p.y(), p.z()});
            a.scales.insert(a.scales.end(), {sc.x(), sc.y(), sc.z()});
            a.rotations.push_back({packed[0], packed[1], packed[2], packed[3]});
        }
        s.animations.push_back(a);
        k.bones.push_back(b);
    }
    s.animSecondWord = depth;  // the final unwinding
    const u32 end = KEYS * KEY_SPACING;
    s.sequences = {{.id = 1, .words = {0, end, 0, 0}}, {.id = 2, .words = {0, end, 0, 0}}};
    // One geoset whose 100 groups follow the bones' transforms.
    MpGeoset& g = k.model.geometry.geosets[0];
    g.groupCounts.assign(BONES, 1);
    g.groupValues.assign(BONES, 1);
    g.transforms.resize(BONES);
    for (u32 i = 0; i < BONES; ++i)
        g.transforms[i] = (u8)i;
    k.model.geometry.geosets.resize(1);
    k.model.geometry.flags |= MDL_GEO_FLAG_GROUPS;
    return k;
}

// ---- Eigen ----------------------------------------------------------------------------------------

// The key at or before t and the fraction towards the next.
u32 KeyAt(const std::vector<i32>& times, i32 t, float* f) {
    const u32 n = (u32)times.size();
    if (t <= times[0]) {
        *f = 0;
        return 0;
    }
    if (t >= times[n - 1]) {
        *f = 1;
        return n - 2;
    }
    const u32 lo = (u32)(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    *f = (float)(t - times[lo]) / (float)(times[lo + 1] - times[lo]);
    return lo;
}

Eigen::Quaternionf NLerp(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b, float f) {
    const float sign = a.dot(b) < 0 ? -1.0f : 1.0f;
    Eigen::Quaternionf q;
    q.coeffs() = a.coeffs() * (1 - f) + b.coeffs() * (f * sign);
    return q.normalized();
}

struct Sample {
    Eigen::Vector3f position, scale;
    Eigen::Quaternionf rotation;
};

Sample SampleBone(const PeerBone& b, i32 t) {
    float fp, fr, fs;
    const u32 p = KeyAt(b.posTimes, t, &fp), r = KeyAt(b.rotTimes, t, &fr), s = KeyAt(b.scaleTimes, t, &fs);
    return Sample{b.positions[p] + fp * (b.positions[p + 1] - b.positions[p]),
                  b.scales[s] + fs * (b.scales[s + 1] - b.scales[s]), NLerp(b.rotations[r], b.rotations[r + 1], fr)};
}

void PoseEigen(const std::vector<PeerBone>& bones, std::vector<Eigen::Affine3f>* model) {
    for (size_t i = 0; i < bones.size(); ++i) {
        const PeerBone& b = bones[i];
        const Sample sa = SampleBone(b, TICK_A), sb = SampleBone(b, TICK_B);
        const Eigen::Vector3f position = (1 - WEIGHT) * sa.position + WEIGHT * sb.position;
        const Eigen::Vector3f scale = WEIGHT * sb.scale + (1 - WEIGHT) * sa.scale;
        const Eigen::Quaternionf rotation = NLerp(sa.rotation, sb.rotation, WEIGHT);
        Eigen::Affine3f local = Eigen::Translation3f(b.pivot + position) * rotation * Eigen::Scaling(scale) *
                                Eigen::Translation3f(-b.pivot);
        (*model)[i] = b.parent < 0 ? local : (*model)[(size_t)b.parent] * local;
    }
}

// ---- Ours -----------------------------------------------------------------------------------------

// A scratch archive holding the skeleton's model file, the model module's graphics procedures,
// and an instance posed at the two ticks.
struct Scene {
    Skeleton skeleton = BuildSkeleton();
    BenchArchive scratch{"posebench"};
    HArchive archive = scratch.Get();
    HModel model = nullptr;
    TArray<HGrModel> list;

    Scene() {
        if (!archive)
            return;
        GrModuleProcs procs{};
        procs.geosetCreate = GrGeosetCreate;
        procs.modelCreate = GrModelCreateWith;
        GrSetModuleProcs(&procs);
        ModelViewReset();
        const MpBytes packed = MpPackModel(skeleton.model);
        HFile f = FileOpenFromArchive(archive, FILE_ID, 0, FILE_OPEN_WRITE);
        FileWrite(f, packed.data(), (u32)packed.size());
        HandleClose(f);
        char16_t name[FILE_ID_MAX_PATH];
        FilePathFromId(FILE_ID, name);
        const float at[3] = {0, 0, 0};
        model = ModelCreateDefault(name, at);
        if (!ModelIsLoaded(model))
            return;
        CModel* m = ModelFromHandle(model);
        m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, TICK_A, &m->m_skel->m_sequences[0]};
        m->m_seqBlend = {MODEL_SEQ_FROZEN, TICK_B, &m->m_skel->m_sequences[1]};
        // An explicit blend of ratio w without ramps weighs the second sequence by w.
        m->m_flags |= MODEL_INST_EXPLICIT_BLEND;
        m->m_blendTime = 1000000;
        m->m_blendElapsed = 0;
        m->m_rampIn = m->m_rampOut = 0;
        m->m_blendRatio = WEIGHT;
    }
    ~Scene() {
        if (model)
            HandleClose(model);
        ModelFlushCache();
        GrSetModuleProcs(nullptr);
    }
    bool Loaded() const { return model && ModelIsLoaded(model); }
    void Pose() {
        // The blend's elapsed time is held at 0 too: each update advances it, and a long run would
        // otherwise reach its end and go on timing single poses.
        CModel* m = ModelFromHandle(model);
        m->m_flags |= MODEL_INST_DIRTY;
        m->m_blendElapsed = 0;
        ModelUpdate(model, 0.0001f, &list, 0);
        list.Clear();
    }
    // Whether every bone's stored transform matches the peer's within 1e-4 of its size.
    bool MatchesPeer() {
        Pose();
        std::vector<Eigen::Affine3f> peer(BONES);
        PoseEigen(skeleton.bones, &peer);
        CGrModel* gm = GrModelFromHandle(ModelFromHandle(model)->m_grModel);
        for (u32 i = 0; i < BONES; ++i) {
            CGrMatrix got;
            if (!GrModelGetWorldTransform(gm, i, &got))
                return false;
            const Eigen::Matrix<float, 3, 4> want = peer[i].matrix().topRows<3>();
            const float size = std::max(1.0f, want.cwiseAbs().maxCoeff());
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    if (!(std::fabs(got.m[r][c] - want(r, c)) <= 1e-4f * size))
                        return false;
        }
        return true;
    }
};

void PoseOurs(benchmark::State& state) {
    Scene scene;
    if (!scene.Loaded()) {
        state.SkipWithError("the skeleton's model did not load");
        return;
    }
    if (!scene.MatchesPeer()) {
        state.SkipWithError("our pose and Eigen's differ");
        return;
    }
    for (auto _ : state)
        scene.Pose();
    state.counters["bones/s"] = benchmark::Counter((double)BONES * state.iterations(), benchmark::Counter::kIsRate);
}

void PoseEigenBench(benchmark::State& state) {
    const Skeleton skeleton = BuildSkeleton();
    std::vector<Eigen::Affine3f> model(BONES);
    for (auto _ : state) {
        PoseEigen(skeleton.bones, &model);
        benchmark::DoNotOptimize(model.data());
        benchmark::ClobberMemory();
    }
    state.counters["bones/s"] = benchmark::Counter((double)BONES * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PoseOurs)->Name("Pose/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PoseEigenBench)->Name("Pose/eigen")->Unit(benchmark::kMicrosecond);
