// The pose of a model's bones against a reference written with Eigen in double: random 100-bone
// skeletons with position, rotation and scale tracks and random unwinding, posed alone and
// blended with a second sequence at weights 0, 0.3 and 1; every stored submodel transform within
// 1e-5 of the reference, relative to its size; also with tracks of their own key times, and with
// full and upright billboard bones and overlay entries. And the
// key lookups at and around equal key times, and a skeleton whose key times go down, which is
// drawn as the placeholder.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlPlace.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlSkel.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlPoseTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;

namespace {

constexpr u32 BONES = 100;

struct RefBone {
    double pivot[3];
    u32 unwind;
    u32 billboard = 0;  // FULL_BILLBOARD, UPRIGHT_BILLBOARD or both
    std::vector<i32> pt, rt, st;
    std::vector<std::array<double, 3>> p, s;
    std::vector<std::array<double, 4>> r;
};

// The key arithmetic as the model system defines it, in double: the fraction between the last
// key at or before t and the next, NLerp with its one Newton step.
double Fraction(const std::vector<i32>& times, i32 t, size_t* lo) {
    const size_t n = times.size();
    if (t <= times[0]) {
        *lo = 0;
        return 0.0;
    }
    if (t >= times[n - 1]) {
        *lo = n - 2;
        return 1.0;
    }
    size_t l = 0;
    while (l + 1 < n - 1 && times[l + 1] <= t)
        ++l;
    *lo = l;
    return double(t - times[l]) / double(times[l + 1] - times[l]);
}
template <size_t N>
std::array<double, N> Lerp(const std::vector<i32>& times, const std::vector<std::array<double, N>>& v, i32 t) {
    if (v.size() == 1)
        return v[0];
    size_t lo;
    const double f = Fraction(times, t, &lo);
    std::array<double, N> out;
    for (size_t c = 0; c < N; ++c)
        out[c] = v[lo][c] + f * (v[lo + 1][c] - v[lo][c]);
    return out;
}
std::array<double, 4> NLerp(const std::array<double, 4>& a, const std::array<double, 4>& b, double f) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const double sign = dot < 0 ? -1 : 1;
    std::array<double, 4> q;
    for (int c = 0; c < 4; ++c)
        q[c] = a[c] * (1 - f) + b[c] * f * sign;
    const double l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const double k = 3 - l;
    const double s = l >= 0.9 && l <= 1.1 ? k * (12 - l * k * k) * 0.0625 : 1 / std::sqrt(l);
    for (double& c : q)
        c *= s;
    return q;
}
std::array<double, 4> Rot(const RefBone& b, i32 t) {
    if (b.r.size() == 1)
        return b.r[0];
    size_t lo;
    const double f = Fraction(b.rt, t, &lo);
    return NLerp(b.r[lo], b.r[lo + 1], f);
}

// A bone's mix of record a at ta and b at tb, weight w on b: position (a's pivot included),
// rotation and scale. Without b, a's keys alone.
struct RefPose {
    std::array<double, 3> pos, s;
    std::array<double, 4> q;
};
RefPose Mix(const RefBone& a, i32 ta, const RefBone* b, i32 tb, double w) {
    const auto pa = Lerp(a.pt, a.p, ta);
    RefPose x{pa, Lerp(a.st, a.s, ta), Rot(a, ta)};
    if (b) {
        const auto pb = Lerp(b->pt, b->p, tb);
        const auto sb = Lerp(b->st, b->s, tb);
        for (int c = 0; c < 3; ++c) {
            x.pos[c] = (1 - w) * pa[c] + w * pb[c];
            x.s[c] = w * sb[c] + (1 - w) * x.s[c];
        }
        x.q = NLerp(x.q, Rot(*b, tb), w);
    }
    for (int c = 0; c < 3; ++c)
        x.pos[c] += a.pivot[c];
    return x;
}

// The camera's two billboard rotations in double: n toward the camera, h the horizontal right
// vector; the full one takes local x to h, y to n and z to h x n; the upright one turns about z
// only, local y toward the camera's horizontal direction.
struct RefView {
    Eigen::Matrix3d facing, upright;
};
RefView ViewOf(double fx, double fy, double fz) {
    Eigen::Vector3d n(-fx, -fy, -fz);
    Eigen::Vector2d h(-fy, fx);
    n.normalize();
    h.normalize();
    RefView v;
    v.facing.col(0) << h.x(), h.y(), 0;
    v.facing.col(1) = n;
    v.facing.col(2) = Eigen::Vector3d(h.x(), h.y(), 0).cross(n);
    v.upright << h.x(), -h.y(), 0, h.y(), h.x(), 0, 0, 0, 1;
    return v;
}

constexpr u32 FULL_BILLBOARD = 0x40000000, UPRIGHT_BILLBOARD = 0x80000000;

// Multiplies one bone's pose into cur: translation and rotation (unnormalised quaternion rows as
// the system builds them), then for a billboard the rotation taken out of the world matrix (each
// row's length kept on the diagonal, taken with the system's table square root as the graphics
// core defines it) and the camera's rows multiplied in (upright wins over full), then the scale.
void Place(Eigen::Matrix4d& cur, const RefPose& x, u32 flags, const RefView* view) {
    const double X = x.q[0], y = x.q[1], z = x.q[2], ww = x.q[3];
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) << 1 - 2 * y * y - 2 * z * z, 2 * X * y + 2 * z * ww, 2 * X * z - 2 * y * ww,
        2 * X * y - 2 * z * ww, 1 - 2 * X * X - 2 * z * z, 2 * y * z + 2 * X * ww, 2 * X * z + 2 * y * ww,
        2 * y * z - 2 * X * ww, 1 - 2 * X * X - 2 * y * y;
    for (int c = 0; c < 3; ++c)
        m(c, 3) = x.pos[c];
    cur = cur * m;
    if (flags & (FULL_BILLBOARD | UPRIGHT_BILLBOARD)) {
        Eigen::Matrix3d kept = Eigen::Matrix3d::Zero();
        for (int r = 0; r < 3; ++r)
            kept(r, r) = MathFastSqrt((float)cur.block<1, 3>(r, 0).squaredNorm());
        cur.block<3, 3>(0, 0) = kept * ((flags & UPRIGHT_BILLBOARD) ? view->upright : view->facing);
    }
    cur = cur * Eigen::Affine3d(Eigen::Scaling(x.s[0], x.s[1], x.s[2])).matrix();
}

// The bone's local matrix: translation, rotation, scale; then the pivot taken off.
Eigen::Matrix4d Local(const RefBone& a, i32 ta, const RefBone* b, i32 tb, double w) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    Place(m, Mix(a, ta, b, tb, w), 0, nullptr);
    return m * Eigen::Affine3d(Eigen::Translation3d(-a.pivot[0], -a.pivot[1], -a.pivot[2])).matrix();
}

struct Skeleton {
    std::vector<RefBone> bones;
    MpModel model;
};

// The posed ticks of a seed: the primary's and the blend source's.
i32 PrimaryTick(u32 seed) {
    return 2500 + (i32)(seed * 700);
}
constexpr i32 SOURCE_TICK = 9100;

// ownTimes: each track takes times of its own from a few values that include the posed ticks,
// so that tracks share some times, repeat others and have keys exactly at the ticks. Each track
// has 1 to maxKeys keys.
Skeleton RandomSkeleton(u32 seed, bool ownTimes = false, u32 maxKeys = 3) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Skeleton k;
    k.model = Prop();
    MpSkeleton& s = k.model.skeleton;
    s.animations.clear();
    u32 depth = 0;
    for (u32 i = 0; i < BONES; ++i) {
        RefBone b;
        for (double& c : b.pivot)
            c = (float)(10 * u(rng));
        b.unwind = depth ? (u32)(rng() % (std::min(depth, 3u) + 1)) : 0;
        depth = depth + 1 - b.unwind;
        if (depth > 12) {
            b.unwind += depth - 12;
            depth = 12;
        }
        MpAnimation a;
        a.head = {std::bit_cast<u32>((float)b.pivot[0]), std::bit_cast<u32>((float)b.pivot[1]),
                  std::bit_cast<u32>((float)b.pivot[2]), b.unwind};
        const u32 keys = 1 + rng() % maxKeys;
        std::array<std::vector<i32>, 3> own;  // position, rotation and scale times
        if (ownTimes) {
            const i32 grid[] = {0, PrimaryTick(seed), PrimaryTick(seed), 4000, SOURCE_TICK, 12000};
            for (auto& times : own) {
                for (u32 j = 0; j < keys; ++j)
                    times.push_back(grid[rng() % 6]);
                std::sort(times.begin(), times.end());
            }
        }
        for (u32 j = 0; j < keys; ++j) {
            const i32 t = (i32)(j * 4000 + rng() % 1000);
            std::array<double, 3> p{(float)(3 * u(rng)), (float)(3 * u(rng)), (float)(3 * u(rng))};
            std::array<double, 3> sc{(float)(1 + 0.3 * u(rng)), (float)(1 + 0.3 * u(rng)), (float)(1 + 0.3 * u(rng))};
            Eigen::Quaterniond q(u(rng), u(rng), u(rng), u(rng));
            q.normalize();
            // Rotations travel as three packed angles: the reference takes what they decode to.
            const float packed[4] = {(float)q.x(), (float)q.y(), (float)q.z(), (float)q.w()};
            u16 words[3];
            MpPackRotation(packed, words);
            float decoded[4];
            MdlRotationFromAngles(words, decoded);
            std::array<double, 4> r{decoded[0], decoded[1], decoded[2], decoded[3]};
            b.pt.push_back(ownTimes ? own[0][j] : t);
            b.rt.push_back(ownTimes ? own[1][j] : t);
            b.st.push_back(ownTimes ? own[2][j] : t);
            b.p.push_back(p);
            b.s.push_back(sc);
            b.r.push_back(r);
            a.posTimes.push_back((u32)b.pt.back());
            a.rotTimes.push_back((u32)b.rt.back());
            a.scaleTimes.push_back((u32)b.st.back());
            a.positions.insert(a.positions.end(), {(float)p[0], (float)p[1], (float)p[2]});
            a.scales.insert(a.scales.end(), {(float)sc[0], (float)sc[1], (float)sc[2]});
            a.rotations.push_back({packed[0], packed[1], packed[2], packed[3]});
        }
        s.animations.push_back(a);
        k.bones.push_back(b);
    }
    s.animSecondWord = depth;  // the final unwinding
    s.sequences = {{.id = 1, .words = {0, 12000, 0, 0}}, {.id = 2, .words = {0, 12000, 0, 0}}};
    // One geoset whose 100 groups follow transforms 0 to 99.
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

// The stack of the world transform as the bones drive it.
std::vector<Eigen::Matrix4d> Reference(const Skeleton& k, i32 ta, i32 tb, double w) {
    std::vector<Eigen::Matrix4d> saved(64, Eigen::Matrix4d::Identity());
    Eigen::Matrix4d cur = Eigen::Matrix4d::Identity();
    u32 depth = 0;
    std::vector<Eigen::Matrix4d> out;
    for (const RefBone& b : k.bones) {
        saved[depth + 1] = cur;
        depth = depth + 1 - b.unwind;
        cur = saved[depth];
        cur = cur * Local(b, ta, w != 0 ? &b : nullptr, tb, w);
        out.push_back(cur);
    }
    return out;
}

// An overlay entry as the reference takes it: bone, the overlay sequence's tick, weight.
struct RefOverlay {
    u32 bone;
    i32 tick;
    double weight;
};

// The reference with billboards and overlay entries, under a model of uniform scale: a bone with
// entries multiplies in the blend of the primary's record at ta with the overlay sequence's record
// of that bone at the entry's tick, entry by entry, before its pivot is taken off; any other bone
// is posed alone or blended with the source at weight w. The overlay sequence shares the
// skeleton's records.
std::vector<Eigen::Matrix4d> Reference(const Skeleton& k, i32 ta, i32 tb, double w, const std::vector<RefOverlay>& overlays,
                                       const RefView& view, double scale) {
    Eigen::Matrix4d cur = Eigen::Matrix4d::Identity();
    cur.block<3, 3>(0, 0) *= scale;
    std::vector<Eigen::Matrix4d> saved(64, cur);
    u32 depth = 0;
    std::vector<Eigen::Matrix4d> out;
    for (u32 i = 0; i < k.bones.size(); ++i) {
        const RefBone& b = k.bones[i];
        saved[depth + 1] = cur;
        depth = depth + 1 - b.unwind;
        cur = saved[depth];
        bool overlaid = false;
        for (const RefOverlay& o : overlays)
            if (o.bone == i) {
                Place(cur, Mix(b, ta, &b, o.tick, o.weight), b.billboard, &view);
                overlaid = true;
            }
        if (!overlaid)
            Place(cur, Mix(b, ta, w != 0 ? &b : nullptr, tb, w), b.billboard, &view);
        cur = cur * Eigen::Affine3d(Eigen::Translation3d(-b.pivot[0], -b.pivot[1], -b.pivot[2])).matrix();
        out.push_back(cur);
    }
    return out;
}

// Makes about one bone in six a billboard: full, upright, or with both bits (upright wins).
void AddBillboards(Skeleton* k, u32 seed) {
    std::mt19937 rng(seed * 31 + 7);
    const u32 kinds[] = {FULL_BILLBOARD, UPRIGHT_BILLBOARD, FULL_BILLBOARD | UPRIGHT_BILLBOARD};
    for (u32 i = 0; i < k->bones.size(); ++i) {
        if (rng() % 6)
            continue;
        k->bones[i].billboard = kinds[rng() % 3];
        k->model.skeleton.animations[i].head[3] |= k->bones[i].billboard;
    }
}

// The largest difference of the stored submodel transforms from the reference, each relative to
// the size of its reference matrix.
double WorstDifference(const CModel* m, const std::vector<Eigen::Matrix4d>& ref) {
    CGrModel* gm = GrModelFromHandle(m->m_grModel);
    double worst = 0;
    for (u32 i = 0; i < ref.size(); ++i) {
        CGrMatrix got;
        if (!GrModelGetWorldTransform(gm, i, &got))
            return INFINITY;
        const double size = std::max(1.0, ref[i].block<3, 4>(0, 0).cwiseAbs().maxCoeff());
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(got.m[r][c] - ref[i](r, c)) / size);
    }
    return worst;
}

class MdlPose : public PackedModelTest {};

}  // namespace

TEST_F(MdlPose, RandomSkeletonsMatchTheReference) {
    for (u32 seed : {1u, 2u, 3u}) {
        const Skeleton k = RandomSkeleton(seed);
        m_archive.Put(0xD00 + seed, Str(MpPackModel(k.model)));
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreateDefault(ArchivePath(0xD00 + seed).c_str(), at);
        CModel* m = ModelFromHandle(h);
        ASSERT_TRUE(ModelIsLoaded(h)) << seed;
        ASSERT_EQ(m->m_skel->m_boneCount, BONES);
        for (double w : {0.0, 0.3, 1.0}) {
            const i32 ta = 2500 + (i32)(seed * 700), tb = 9100;
            m->m_seq = {MODEL_SEQ_CUT, ta, &m->m_skel->m_sequences[0]};
            m->m_seqBlend = {0, tb, &m->m_skel->m_sequences[1]};
            m->m_flags &= ~MODEL_INST_EXPLICIT_BLEND;
            m->m_blendTime = 0;
            if (w != 0.0) {
                // An explicit blend of ratio w without ramps weighs the source by w.
                m->m_flags |= MODEL_INST_EXPLICIT_BLEND;
                m->m_blendTime = 1000000;
                m->m_blendElapsed = 0;
                m->m_rampIn = m->m_rampOut = 0;
                m->m_blendRatio = (float)w;
            }
            m->m_flags |= MODEL_INST_DIRTY;
            m->m_seq.flags |= MODEL_SEQ_FROZEN;
            m->m_seqBlend.flags |= MODEL_SEQ_FROZEN;
            TArray<HGrModel> list;
            ModelUpdate(h, 0.0001f, &list, 0);
            const std::vector<Eigen::Matrix4d> ref = Reference(k, ta, tb, w);
            CGrModel* gm = GrModelFromHandle(m->m_grModel);
            double worst = 0;
            for (u32 i = 0; i < BONES; ++i) {
                CGrMatrix got;
                ASSERT_TRUE(GrModelGetWorldTransform(gm, i, &got));
                const double size = std::max(1.0, ref[i].block<3, 4>(0, 0).cwiseAbs().maxCoeff());
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::fabs(got.m[r][c] - ref[i](r, c)) / size);
            }
            EXPECT_LT(worst, 1e-5) << "seed " << seed << " w " << w;
        }
        HandleClose(h);
    }
}

// Tracks of one bone with times of their own, some shared, some repeated, some exactly at the
// posed ticks: every track finds its own keys, alone and blended. Also tracks of up to 24 keys,
// on either side of the length where the pose stops counting keys and halves instead.
TEST_F(MdlPose, TracksOfTheirOwnTimesMatchTheReference) {
    const struct {
        u32 seed;
        bool ownTimes;
        u32 maxKeys;
    } cases[] = {{4, true, 3}, {5, true, 3}, {6, true, 24}, {7, false, 24}};
    for (const auto& c : cases) {
        const u32 seed = c.seed;
        const Skeleton k = RandomSkeleton(seed, c.ownTimes, c.maxKeys);
        m_archive.Put(0xD20 + seed, Str(MpPackModel(k.model)));
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreateDefault(ArchivePath(0xD20 + seed).c_str(), at);
        CModel* m = ModelFromHandle(h);
        ASSERT_TRUE(ModelIsLoaded(h)) << seed;
        for (double w : {0.0, 0.3}) {
            m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, PrimaryTick(seed), &m->m_skel->m_sequences[0]};
            m->m_seqBlend = {MODEL_SEQ_FROZEN, SOURCE_TICK, &m->m_skel->m_sequences[1]};
            m->m_flags = (m->m_flags & ~MODEL_INST_EXPLICIT_BLEND) | MODEL_INST_DIRTY;
            m->m_blendTime = 0;
            if (w != 0.0) {
                m->m_flags |= MODEL_INST_EXPLICIT_BLEND;
                m->m_blendTime = 1000000;
                m->m_blendElapsed = 0;
                m->m_rampIn = m->m_rampOut = 0;
                m->m_blendRatio = (float)w;
            }
            TArray<HGrModel> list;
            ModelUpdate(h, 0.0001f, &list, 0);
            const std::vector<Eigen::Matrix4d> ref = Reference(k, PrimaryTick(seed), SOURCE_TICK, w);
            CGrModel* gm = GrModelFromHandle(m->m_grModel);
            double worst = 0;
            for (u32 i = 0; i < BONES; ++i) {
                CGrMatrix got;
                ASSERT_TRUE(GrModelGetWorldTransform(gm, i, &got));
                const double size = std::max(1.0, ref[i].block<3, 4>(0, 0).cwiseAbs().maxCoeff());
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::fabs(got.m[r][c] - ref[i](r, c)) / size);
            }
            EXPECT_LT(worst, 1e-5) << "seed " << seed << " w " << w;
        }
        HandleClose(h);
    }
}

// Billboard bones, full and upright, facing a camera that looks down at a slant, and overlay
// entries driving single bones from the second sequence at ticks and weights of their own (some
// bones with two entries, which multiply in one after the other), alone and with the source
// blended at weights 0, 0.3 and 1.
TEST_F(MdlPose, BillboardsAndOverlaysMatchTheReference) {
    constexpr float MODEL_SCALE = 1.3f;
    const double forward[3] = {0.3, -0.8, -0.5};
    ModelViewSet(5, 40, 25, (float)forward[0], (float)forward[1], (float)forward[2]);
    const RefView view = ViewOf((float)forward[0], (float)forward[1], (float)forward[2]);
    for (u32 seed : {8u, 9u, 10u}) {
        Skeleton k = RandomSkeleton(seed);
        AddBillboards(&k, seed);
        m_archive.Put(0xD40 + seed, Str(MpPackModel(k.model)));
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreateDefault(ArchivePath(0xD40 + seed).c_str(), at);
        CModel* m = ModelFromHandle(h);
        ASSERT_TRUE(ModelIsLoaded(h)) << seed;
        // The table square root that keeps a billboard's row lengths steps at 1, where the rows of
        // a bare rotation lie, rounded either way: the model's scale keeps their squared lengths
        // (1.69) away from the table's steps.
        ModelPlaceSetScale(&m->m_place, &m->m_flags, MODEL_SCALE);
        // Entries sorted by bone; bones 3 and 40 + seed take two entries each.
        std::vector<RefOverlay> overlays;
        for (u32 bone : {3u, 3u, 17u, 40u + seed, 40u + seed, 41u + seed, 77u, 99u})
            overlays.push_back({bone, 800 + (i32)(bone * 97 + overlays.size() * 1300) % 11000,
                                (double)(float)(0.2 + 0.11 * (double)(overlays.size() % 8))});
        overlays[2].weight = 1.0;
        for (double w : {0.0, 0.3, 1.0}) {
            for (bool withOverlays : {false, true}) {
                const i32 ta = PrimaryTick(seed);
                m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, ta, &m->m_skel->m_sequences[0]};
                m->m_seqBlend = {MODEL_SEQ_FROZEN, SOURCE_TICK, &m->m_skel->m_sequences[1]};
                m->m_flags = (m->m_flags & ~MODEL_INST_EXPLICIT_BLEND) | MODEL_INST_DIRTY;
                m->m_blendTime = 0;
                if (w != 0.0) {
                    m->m_flags |= MODEL_INST_EXPLICIT_BLEND;
                    m->m_blendTime = 1000000;
                    m->m_blendElapsed = 0;
                    m->m_rampIn = m->m_rampOut = 0;
                    m->m_blendRatio = (float)w;
                }
                m->m_overlays.clear();
                if (withOverlays)
                    for (const RefOverlay& o : overlays)
                        m->m_overlays.push_back(
                            {{MODEL_SEQ_FROZEN, o.tick, &m->m_skel->m_sequences[1]}, o.bone, (float)o.weight});
                TArray<HGrModel> list;
                ModelUpdate(h, 0.0001f, &list, 0);
                const std::vector<Eigen::Matrix4d> ref =
                    Reference(k, ta, SOURCE_TICK, w, withOverlays ? overlays : std::vector<RefOverlay>{}, view,
                              MODEL_SCALE);
                EXPECT_LT(WorstDifference(m, ref), 1e-5) << "seed " << seed << " w " << w << " overlays " << withOverlays;
            }
        }
        m->m_overlays.clear();
        HandleClose(h);
    }
}

// Equal key times: the search stops at the last key at or before the tick.
TEST_F(MdlPose, KeyLookupsAroundEqualTimes) {
    MpBytes bytes;
    for (i32 t : {0, 10, 10, 20})
        MpPutU32(&bytes, (u32)t);
    for (float v : {0.0f, 1.0f, 5.0f, 6.0f})
        MpPutF32(&bytes, v);
    const ModelKeys keys{bytes.data(), bytes.data() + 16, 4, 4};
    const struct {
        i32 t;
        float v;
        u32 index;
    } cases[] = {{-5, 0.0f, 0}, {5, 0.5f, 0}, {10, 5.0f, 2}, {15, 5.5f, 2}, {20, 6.0f, 3}, {99, 6.0f, 3}};
    for (const auto& c : cases) {
        float v = -1;
        ASSERT_TRUE(ModelKeyVector(keys, c.t, 1, &v));
        EXPECT_FLOAT_EQ(v, c.v) << c.t;
        EXPECT_EQ(ModelKeyIndex(keys, c.t), c.index) << c.t;
    }
    const ModelKeys one{bytes.data(), bytes.data() + 16, 1, 4}, none{};
    float v = -1;
    EXPECT_TRUE(ModelKeyVector(one, 77, 1, &v));
    EXPECT_EQ(v, 0.0f) << "one key is constant";
    EXPECT_FALSE(ModelKeyVector(none, 77, 1, &v)) << "no key is no track";
}

// A skeleton whose final unwind count is 0 (the prop's bone word) while its bones leave levels
// pushed: the pose pops what is left and never pops by 0 levels.
TEST_F(MdlPose, FinalUnwindOfZeroLeavesTheStackAsItWas) {
    m_archive.Put(0xD10, Str(MpPackModel(Prop())));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateDefault(ArchivePath(0xD10).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(h));
    ASSERT_EQ(ModelFromHandle(h)->m_skel->m_boneWord & 0xFF, 0);
    const i32 depth = GrTransformGetState(GR_TRANSFORM_WORLD).pushIndex;
    TArray<HGrModel> list;
    ModelUpdate(h, 0.01f, &list, 0);
    EXPECT_TRUE(ModelIsPosed(h));
    EXPECT_EQ(GrTransformGetState(GR_TRANSFORM_WORLD).pushIndex, depth);
    HandleClose(h);
}

// Key times that go down (only a damaged expanded stream holds them) and bones that unwind more
// than their parents pushed are refused before any pose reads them.
TEST_F(MdlPose, SkeletonsWhoseKeysGoDownAreRefused) {
    const struct {
        std::vector<u32> times;
        u32 unwind;
        const char* logged;
    } cases[] = {
        {{0, 5000, 4000}, 0, "a bone's key times go down"},
        {{0, 5000, 5000}, 1, "a bone unwinds more transforms than its parents pushed"},
        {{0, 5000, 5000}, 0, nullptr},
    };
    for (const auto& c : cases) {
        CModelSkeleton* s = new CModelSkeleton;
        s->m_name = u"bad.mdl";
        MpBytes head;
        for (u32 w : {0u, 0u, 0u, c.unwind})
            MpPutU32(&head, w);
        MpPutU16(&head, 3);
        MpPutU16(&head, 0);
        MpPutU16(&head, 0);
        for (u32 t : c.times)
            MpPutU32(&head, t);
        for (u32 k = 0; k < 9; ++k)
            MpPutF32(&head, 0.0f);
        s->m_bones.bytes = head;
        s->m_bones.offsets = {16};
        s->m_bones.count = s->m_boneCount = 1;
        LogCapture log;
        EXPECT_EQ(ModelSkeletonCheck(s), c.logged == nullptr);
        if (c.logged) {
            EXPECT_TRUE(log.Has(std::string("Model bad.mdl: ") + c.logged)) << c.logged;
        }
        delete s;
    }
}

// The level of detail from v = 72 / size × d², size the larger of the first bounding cylinder's
// diameter and its height above its base: level 1 below 250,000, level 2 below 1,562,500, else
// 4; level 1 whenever full detail is forced or the model has flag 0x10.
TEST_F(MdlPose, DetailLevelThresholds) {
    m_archive.Put(0xD20, Str(MpPackModel(Prop())));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateDefault(ArchivePath(0xD20).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    float* cyl = m->m_skel->m_cylinders[0];
    const float saved[3] = {cyl[0], cyl[1], cyl[2]};
    const struct {
        float radius, height, base, distance;
        bool force, flag10;
        u32 level;
    } cases[] = {
        // size 72: v = d².
        {36, 72, 0, 0, false, false, 1},
        {36, 72, 0, 499.9f, false, false, 1},
        {36, 72, 0, 500, false, false, 2},
        {36, 72, 0, 1249.9f, false, false, 2},
        {36, 72, 0, 1250, false, false, 4},
        {36, 72, 0, 5000, false, false, 4},
        // size 144 from the height above the base (diameter 20): v = d² / 2.
        {10, 164, 20, 700, false, false, 1},
        {10, 164, 20, 710, false, false, 2},
        {10, 164, 20, 1760, false, false, 2},
        {10, 164, 20, 1770, false, false, 4},
        // size 144 from the diameter (height 10).
        {72, 30, 20, 700, false, false, 1},
        {72, 30, 20, 1770, false, false, 4},
        // a tiny model far away, a model at distance 0.
        {0.001f, 0.001f, 0, 100, false, false, 4},
        {0.001f, 0.001f, 0, 0, false, false, 1},
        // forced full detail, flag 0x10.
        {36, 72, 0, 5000, true, false, 1},
        {36, 72, 0, 5000, false, false, 4},
        {36, 72, 0, 5000, false, true, 1},
    };
    for (const auto& c : cases) {
        cyl[0] = c.radius;
        cyl[1] = c.height;
        cyl[2] = c.base;
        ModelViewSet(c.distance, 0, 0, 1, 0, 0);
        if (c.force)
            ModelForceFullTexDetail(true);
        if (c.flag10)
            m->m_flags |= 0x10;
        TArray<HGrModel> list;
        ModelUpdate(h, 0.01f, &list, 0);
        EXPECT_EQ(m->m_flags2 & 0x7, c.level) << c.radius << " " << c.height << " " << c.base << " at " << c.distance;
        if (c.force)
            ModelForceFullTexDetail(false);
        m->m_flags &= ~0x10u;
    }
    // pass 0x2 keeps the level.
    ModelViewSet(0, 0, 0, 1, 0, 0);
    cyl[0] = 36, cyl[1] = 72, cyl[2] = 0;
    TArray<HGrModel> list;
    ModelUpdate(h, 0.01f, &list, 0);
    ASSERT_EQ(m->m_flags2 & 0x7, 1u);
    ModelViewSet(5000, 0, 0, 1, 0, 0);
    ModelUpdate(h, 0.01f, &list, 0x2);
    EXPECT_EQ(m->m_flags2 & 0x7, 1u);
    cyl[0] = saved[0], cyl[1] = saved[1], cyl[2] = saved[2];
    HandleClose(h);
}

// A texture track flagged to loop on the model clock takes the clock modulo its last key time;
// without keys it uses tick 0 (no division by a period of 0) and the base offset alone.
TEST_F(MdlPose, LoopingTextureTracksWithoutKeysUseTickZero) {
    MpModel p = Prop();
    constexpr u32 CLOCK = 0x8000000;
    SetTexTransforms(&p, {{.base = {0.25f, 0.125f, 0.0f}, .flags = CLOCK},
                          {.flags = CLOCK, .offsetTimes = {0, 1000}, .offsets = {0, 0, 0, 1, 0, 0}}});
    m_archive.Put(0xD30, Str(MpPackModel(p)));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateDefault(ArchivePath(0xD30).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_skel->m_texAnims.count, 2u);
    // The clock is shared by the process's tests: move it off a period boundary.
    do
        ModelAdvanceClock(0.00377f);
    while (ModelClock() % 1000 == 0);
    const i32 tick = ((ModelClock() % 1000) + 1000) % 1000;
    m->m_flags |= MODEL_INST_DIRTY;
    TArray<HGrModel> list;
    ModelUpdate(h, 0.01f, &list, 0);
    u32 count = 0;
    const CGrMatrix* t = nullptr;
    GrModelGetTextureTransforms(GrModelFromHandle(m->m_grModel), &count, &t);
    ASSERT_EQ(count, 2u);
    const float keyless[3][4] = {{1, 0, 0, -0.25f}, {0, 1, 0, -0.375f}, {0, 0, 1, 0}};
    const float keyed[3][4] = {{1, 0, 0, (float)tick / 1000.0f - 0.5f}, {0, 1, 0, -0.5f}, {0, 0, 1, 0}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_NEAR(t[0].m[r][c], keyless[r][c], 1e-6f) << r << c;
            EXPECT_NEAR(t[1].m[r][c], keyed[r][c], 1e-5f) << r << c;
        }
    HandleClose(h);
}

// ModelUpdate with a null list advances the model but never reaches the pose; with a list it
// poses.
TEST_F(MdlPose, NullListNeverPoses) {
    m_archive.Put(0xD40, Str(MpPackModel(Prop())));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateDefault(ArchivePath(0xD40).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    for (int i = 0; i < 3; ++i) {
        m->m_flags |= MODEL_INST_DIRTY;
        ModelUpdate(h, 0.01f, nullptr, 0);
        EXPECT_FALSE(ModelIsPosed(h)) << i;
    }
    TArray<HGrModel> list;
    ModelUpdate(h, 0.01f, &list, 0);
    EXPECT_TRUE(ModelIsPosed(h));
    EXPECT_GT(list.Count(), 0u);
    HandleClose(h);
}

// A child linked as transient (link flag 0x1) leaves its parent at the first update in which its
// own update reports no change (within the first few updates of the parent), dropping the
// parent's reference and its link flags; a plain child linked beside it stays.
TEST_F(MdlPose, TransientChildLeavesOnceUnchanged) {
    constexpr u32 KEY = 0x1111;
    MpModel withPoint = Prop();
    withPoint.skeleton.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    withPoint.skeleton.actionPointCount = 1;
    MpPutU32(&withPoint.skeleton.actionPoints, KEY);
    for (u32 i = 0; i < 5; ++i)
        MpPutF32(&withPoint.skeleton.actionPoints, 0.0f);
    m_archive.Put(0xD50, Str(MpPackModel(withPoint)));
    m_archive.Put(0xD51, Str(MpPackModel(Prop())));
    const float at[3] = {0, 0, 0};
    HModel parent = ModelCreateDefault(ArchivePath(0xD50).c_str(), at);
    HModel transient = ModelCreateDefault(ArchivePath(0xD51).c_str(), at);
    HModel plain = ModelCreateDefault(ArchivePath(0xD51).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(parent) && ModelIsLoaded(transient) && ModelIsLoaded(plain));
    CModel* p = ModelFromHandle(parent);
    CModel* t = ModelFromHandle(transient);
    ModelLink(parent, KEY, plain, 0);
    ModelLink(parent, KEY, transient, MODEL_LINK_TRANSIENT);
    ASSERT_TRUE(t->m_flags & MODEL_INST_TRANSIENT);
    ASSERT_EQ(p->m_linkCount, 2u);
    HandleClose(plain);
    int updates = 0;
    while (p->m_linkCount == 2 && updates < 10) {
        TArray<HGrModel> list;
        ModelUpdate(parent, 0.01f, &list, 0);
        ++updates;
    }
    EXPECT_EQ(p->m_linkCount, 1u) << "the transient child left";
    EXPECT_LE(updates, 3);
    EXPECT_FALSE(t->m_flags & MODEL_INST_LINKED);
    EXPECT_FALSE(t->m_flags & MODEL_INST_TRANSIENT);
    EXPECT_EQ(t->RefCount(), 1) << "the parent's reference was dropped";
    // The parent keeps the plain child across further updates.
    for (int i = 0; i < 3; ++i) {
        TArray<HGrModel> list;
        ModelUpdate(parent, 0.01f, &list, 0);
    }
    EXPECT_EQ(p->m_linkCount, 1u);
    HandleClose(transient);
    HandleClose(parent);
}

// The fade-in: a model whose materials were not ready at its first test (bit 0x10 of m_flags2,
// set here as that test leaves it) takes the clock as its fade-in start once they are and goes
// from 0 to its target opacity over 40,000 ticks, truncate(255 × (target / 255) × (e / 40000)).
TEST_F(MdlPose, FadeInOver40000TicksOnceReady) {
    m_archive.Put(0xD60, Str(MpPackModel(Prop())));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateDefault(ArchivePath(0xD60).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ModelAdvanceClock(0.01f);  // a fade-in start of 0 would mean none
    m->m_flags2 = (m->m_flags2 & ~0x20u) | 0x10u;
    ASSERT_EQ(m->m_targetOpacity, 255u);
    const u32 expected[] = {0, 63, 127, 191, 255, 255};
    for (u32 i = 0; i < 6; ++i) {
        m->m_flags |= MODEL_INST_DIRTY;
        TArray<HGrModel> list;
        ModelUpdate(h, 0.0f, &list, 0);
        EXPECT_EQ(m->m_currentOpacity, expected[i]) << i;
        EXPECT_EQ((m->m_flags2 & 0x10) != 0, i < 4) << i;
        EXPECT_TRUE(m->m_flags2 & 0x20) << i;
        ModelAdvanceClock(0.1f);  // 10,000 ticks
    }
    HandleClose(h);
}

// Clouds are stepped only once 500 ticks have gathered: the accumulator grows by each update's
// ticks and is emptied by the step.
TEST_F(MdlPose, CloudsSteppedOnlyAfter500Ticks) {
    MpModel c = Prop();
    c.geometry.geosets.clear();
    SetClouds(&c, 1, 1);
    MpBytes& raw = c.geometry.raw[MDL_GEO_FLAG_CLOUDS];
    const size_t cloud = 16, emitter = 16 + 88;
    const auto f32 = [&raw](size_t at, float v) { MpSetU32(&raw, at, std::bit_cast<u32>(v)); };
    f32(cloud + 16, 1.0f);
    f32(cloud + 52, 1.0f);
    f32(cloud + 56, 2.0f);
    f32(emitter + 24, 0.1f);
    f32(emitter + 72, 1.0f);
    f32(emitter + 76, 2.0f);
    raw[emitter + 16] = 0;
    AddActionPoint(&c, 0, 0x51, 0, 0, 0);
    m_archive.Put(0xD70, Str(MpPackModel(c)));
    const float at[3] = {0, 0, 0};
    HModel h = ModelCreateDefault(ArchivePath(0xD70).c_str(), at);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_iClouds.size(), 1u);
    const i32 expected[] = {100, 200, 300, 400, 0, 100, 200, 300, 400, 0};
    for (u32 i = 0; i < 10; ++i) {
        m->m_flags |= MODEL_INST_DIRTY;
        TArray<HGrModel> list;
        ModelUpdate(h, 0.001f, &list, 0);  // 100 ticks
        EXPECT_EQ(m->m_cloudTicks, expected[i]) << i;
    }
    HandleClose(h);
}

}  // namespace MdlPoseTests
