/*
 * Checks the view snapshot that is built from the projection and view stacks, and the device-side
 * matrices derived from it and from models. Frustum points and planes are compared with a
 * double-precision reconstruction from the same stacks, and occluder planes with their mirrored
 * input. Changing a stack and asking for the view again shows how snapshots are replaced,
 * destroyed and reused. The device forms are the transpose of the engine's matrices, with the
 * translation in row 3.
 */
#include "Engine/Gr/GrView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Engine/Gr/GrTrans.h"
#include "Tests/Engine/Gr/GrModelUtil.h"
#include "Tests/Engine/Gr/GrTestUtil.h"
#include "Tests/Support/GrFake.h"

namespace GrViewTests {

namespace {

using GrTest::DMat;

// The device is a member, so it is created before SetUp and destroyed after TearDown. Both resets
// therefore run while a device exists.
class GrView : public ::testing::Test {
protected:
    void SetUp() override { GrTest::ResetTransforms(); }
    void TearDown() override { GrTest::ResetTransforms(); }
    GrFake::ScopedDevice m_device;
};

std::vector<GrVec3> Triangle() {
    return {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}};
}

// Point 0 is the eye and points 1 to 4 are the far corners. Normals 0 to 3 belong to the side
// planes and 4 to the far plane, in the same order as the snapshot's arrays.
struct Exact {
    double points[5][3];
    double normals[5][3];  // unit, outward
};

// Divides by the length without a check, so v must not be zero.
void Normalize(double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= l;
}

// The frustum in double precision from the stacks' matrices.
Exact ExactFrustum(bool ortho) {
    const DMat clip = GrTest::ClipOf();
    const DMat inv = clip.Inverse();
    Exact e;
    // The third value is q. At q = 0 a perspective clip position of zero maps back to the eye, and
    // at q = 1 the screen and clip positions are equal, so the far corners need no multiplication
    // by the divisor.
    const double screen[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int i = 0; i < 5; ++i) {
        const auto p = inv.Apply(screen[i][0], screen[i][1], screen[i][2]);
        for (int k = 0; k < 3; ++k)
            e.points[i][k] = p[k];
    }
    // Rows r0, r1, r2 give X, Y and Q.
    const double w = ortho ? 0 : 1;
    // Inside a perspective frustum X and Y lie between -Q and Q, so X - Q is negative inside and
    // its gradient, r0 - r2, points outward. An orthographic view has the fixed bounds -1 and 1,
    // which do not affect the normal, so r2 drops out of the side planes.
    const double sign[5][3] = {{-1, 0, -w}, {0, -1, -w}, {1, 0, -w}, {0, 1, -w}, {0, 0, 1}};
    for (int k = 0; k < 5; ++k) {
        for (int j = 0; j < 3; ++j)
            e.normals[k][j] = sign[k][0] * clip.m[0][j] + sign[k][1] * clip.m[1][j] + sign[k][2] * clip.m[2][j];
        Normalize(e.normals[k]);
    }
    return e;
}

TEST_F(GrView, SnapshotMatchesABruteForceFrustum) {
    std::mt19937 rng(31);
    double worstPoint = 0, worstNormal = 0;
    for (int i = 0; i < 1000; ++i) {
        const GrTest::Camera cam = GrTest::RandomCamera(rng, true);
        GrTest::ApplyCamera(cam);
        const CGrView* v = GrTransformGetView();
        ASSERT_EQ(v->GetType(), (u32)GR_ID_VIEW);
        const Exact e = ExactFrustum(cam.ortho);
        // Errors in position are judged relative to the view depth, since the random cameras
        // differ in scale.
        const double D = v->m_depth;
        for (int p = 0; p < 5; ++p) {
            const double d = std::hypot(v->m_points[p].x - e.points[p][0], v->m_points[p].y - e.points[p][1],
                                        v->m_points[p].z - e.points[p][2]);
            worstPoint = std::fmax(worstPoint, d / D);
            ASSERT_LT(d, 1e-4 * D) << "camera " << i << " point " << p;
        }
        for (int k = 0; k < 5; ++k) {
            const GrPlane& pl = v->m_planes[k];
            const double n[3] = {pl.nx, pl.ny, pl.nz};
            for (int j = 0; j < 3; ++j) {
                worstNormal = std::fmax(worstNormal, std::fabs(n[j] - e.normals[k][j]));
                ASSERT_NEAR(n[j], e.normals[k][j], 1.0 / 256) << "camera " << i << " plane " << k;
            }
            // Every far corner lies on or inside every plane.
            for (int p = 1; p < 5; ++p)
                ASSERT_LT(pl.nx * v->m_points[p].x + pl.ny * v->m_points[p].y + pl.nz * v->m_points[p].z + pl.d,
                          1e-3 * D);
            // The side planes of a perspective view pass through the eye.
            if (!cam.ortho && k < 4) {
                const GrVec3& eye = v->m_points[0];
                ASSERT_LT(std::fabs(pl.nx * eye.x + pl.ny * eye.y + pl.nz * eye.z + pl.d), 1e-4 * D);
            }
        }
        // The snapshot is built once per change.
        ASSERT_EQ(GrTransformGetView(), v);
    }
    std::printf("worst point error %.2g x depth, worst normal component %.2g\n", worstPoint, worstNormal);
}

// The camera looks along y at an upright quad centred on its axis, given once in each vertex
// order.
TEST_F(GrView, OccluderPlanesAreTheSameForEitherWinding) {
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 1000, 1.5f, GR_PERSPECTIVE_DIAGONAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 10}, {0, 100, 10}, {0, 0, 1});
    const GrVec3 quad[1][4] = {{{-10, 50, 0}, {10, 50, 0}, {10, 50, 20}, {-10, 50, 20}}};
    const GrVec3 reversed[1][4] = {{quad[0][3], quad[0][2], quad[0][1], quad[0][0]}};
    GrTransformSetOccluders(1, quad);
    // Copied, because setting the occluders again changes what the snapshot reports. Both calls to
    // GrTransformGetView return the same object, so the two iterators belong together.
    const std::vector<GrPlane> a(GrTransformGetView()->m_occluderPlanes.begin(),
                                 GrTransformGetView()->m_occluderPlanes.end());
    GrTransformSetOccluders(1, reversed);
    const std::vector<GrPlane> b(GrTransformGetView()->m_occluderPlanes.begin(),
                                 GrTransformGetView()->m_occluderPlanes.end());
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    // The quad's plane faces the eye (eye on the positive side).
    EXPECT_NEAR(a[0].ny, -1, 1.0 / 256);
    // Evaluates the plane at the eye, {0, 0, 10}. With a normal of about {0, -1, 0} and the quad
    // at y = 50 the result is about 50.
    EXPECT_GT(a[0].ny * 0 + a[0].nz * 10 + a[0].d + a[0].ny * 0, 0);
    // The same planes facing the same way, edge planes in the order of the quad's edges.
    auto same = [](const GrPlane& p, const GrPlane& q) {
        return std::fabs(p.nx - q.nx) < 1e-4 && std::fabs(p.ny - q.ny) < 1e-4 && std::fabs(p.nz - q.nz) < 1e-4 &&
               std::fabs(p.d - q.d) < 1e-2;
    };
    EXPECT_TRUE(same(a[0], b[0]));
    for (int k = 1; k <= 4; ++k) {
        bool found = false;
        // The edges are visited in another order when the quad is reversed, so each plane may
        // match any of the four edge planes.
        for (int j = 1; j <= 4; ++j)
            found |= same(a[k], b[j]);
        EXPECT_TRUE(found) << k;
        // The quad's centre lies inside every edge plane (the shadow side is negative).
        const float c = a[k].nx * 0 + a[k].ny * 50 + a[k].nz * 10 + a[k].d;
        EXPECT_LT(c, 0) << k;
    }
}

TEST_F(GrView, ReleasedSnapshotsAreRecycledUnderNewIds) {
    const u32 dev = m_device.Id();
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1, 100, 1, GR_PERSPECTIVE_VERTICAL);
    CGrView* first = GrTransformGetView();
    const u32 firstId = first->GetId();
    // Keeps the first snapshot alive through the next change, so the following build has to use
    // another object.
    first->IncRef();  // a model holds it
    DdiIdTrack(dev, GR_ID_VIEW, firstId);

    GrTransformTranslate(GR_TRANSFORM_VIEW, {1, 0, 0});
    CGrView* second = GrTransformGetView();
    EXPECT_NE(second, first);
    EXPECT_NE(second->GetId(), firstId);
    EXPECT_EQ(first->GetId(), firstId);  // still registered for its model
    EXPECT_EQ(GrIdDeref(GR_ID_VIEW, firstId), first);

    // Emptied first so that the queue holds nothing but what the release adds.
    GrFake::DeviceClearQueues(m_device.Get());
    GrTransformReleaseView(first);  // the model's reference was the last
    EXPECT_EQ(GrFake::DeviceQueueWords(m_device.Get(), 0),
              (std::vector<u32>{16, GR_CMD_DESTROY_OBJECT, GR_ID_VIEW, firstId}));
    EXPECT_EQ(first->GetId(), DDI_INVALID_ID);
    EXPECT_EQ(GrViewGetSpareCount(), 1u);

    // The next build reuses the spare object under a newly assigned id.
    GrTransformTranslate(GR_TRANSFORM_VIEW, {1, 0, 0});
    // The first object leaves the spares as the second one joins them, so the count is still 1
    // afterwards.
    CGrView* third = GrTransformGetView();
    EXPECT_EQ(third, first);
    EXPECT_NE(third->GetId(), DDI_INVALID_ID);
    EXPECT_EQ(GrViewGetSpareCount(), 1u);  // the second one went back
    EXPECT_FALSE(GrIdIsValid(GR_ID_VIEW, second->GetId()) && GrIdDeref(GR_ID_VIEW, second->GetId()) == second);
}

TEST_F(GrView, DeviceFormsAndNoDeviceAssert) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, {-10, -10, 10, 10}, 100);
    float d[16];
    GrMatrixToDeviceProjection(*GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), d);
    EXPECT_EQ(d[2 * 4 + 3], 1.0f);
    // A point at depth 100/1024 has device z/w 0, one at depth 100 has 1.
    for (const auto& [z, expect] : {std::pair{100.0f / 1024, 0.0f}, std::pair{100.0f, 1.0f}}) {
        const float p[4] = {1, 2, z, 1};
        float out[4];
        // Device matrices multiply a row vector from the left. Since d[2 * 4 + 3] is 1, out[3]
        // picks up the camera depth as the divisor.
        for (int j = 0; j < 4; ++j)
            out[j] = p[0] * d[j] + p[1] * d[4 + j] + p[2] * d[8 + j] + p[3] * d[12 + j];
        EXPECT_NEAR(out[2] / out[3], expect, 1e-6);
    }
    // A projection whose divisor depends on more than depth has no device form.
    CGrMatrix bad = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    bad.m[2][0] = 0.5f;
    EXPECT_DEATH(GrMatrixToDeviceProjection(bad, d), "");
    CGrMatrix m = GR_MATRIX_IDENTITY;
    // Row 0, column 3 lands in row 3, column 0 of the transposed form, which is index 12. The last
    // column stays 0, 0, 0, 1, so w remains 1.
    m.m[0][3] = 7;
    GrMatrixToDeviceOrtho(m, d);
    EXPECT_EQ(d[12], 7.0f);
    EXPECT_EQ(d[15], 1.0f);
    EXPECT_EQ(d[3], 0.0f);
}

// Uses plain TEST because the fixture would create the device whose absence is being tested.
TEST(GrViewNoDevice, BuildingASnapshotNeedsADevice) {
    EXPECT_DEATH(GrTransformGetView(), "");
}

TEST_F(GrView, BackEndTransformQueries) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, {-10, -5, 10, 5}, 100);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {1, 2, 3}, {1, 12, 3}, {0, 0, 1});
    const u32 viewId = GrTransformGetView()->GetId();

    CGrMatrix m0 = GR_MATRIX_IDENTITY, m1 = GR_MATRIX_IDENTITY;
    // m0 only moves by {5, 40, 0}. m1 is a quarter turn that takes {x, y, z} to {-y, x, z + 2};
    // its unequal off-diagonal entries make a missing transpose visible.
    m0.m[0][3] = 5, m0.m[1][3] = 40;
    m1.m[0][0] = 0, m1.m[0][1] = -1, m1.m[1][0] = 1, m1.m[1][1] = 0, m1.m[2][3] = 2;
    CGrMatrix t0 = GR_MATRIX_IDENTITY;
    t0.m[0][1] = 0.25f, t0.m[1][0] = 0.5f, t0.m[0][3] = 0.75f, t0.m[1][3] = 0.125f;
    // The three matrix tables differ, so a query that read the wrong table would return other
    // values.
    const GrTest::GroupPerWorldModel model({Triangle(), Triangle()}, {m0, m1}, {t0, m1}, {m0, t0});
    const u32 modelId = model.Id();

    float view[16], proj[16], eye[3];
    GrViewGetDeviceMatrices(viewId, view, proj, eye);
    EXPECT_NEAR(eye[0], 1, 1e-5);
    EXPECT_NEAR(eye[1], 2, 1e-5);
    EXPECT_NEAR(eye[2], 3, 1e-5);
    EXPECT_EQ(proj[2 * 4 + 3], 1.0f);

    // Depth rows: the perspective divisor as a function of model-space position.
    const float* rows;
    ASSERT_EQ(GrModelGetDepthRows(viewId, modelId, 0, &rows), 2u);
    for (int i = 0; i < 2; ++i) {
        const CGrMatrix& mi = i ? m1 : m0;
        const GrVec3 p = {1, 2, 3};
        // Through m0 the point becomes {6, 42, 3}, 40 ahead of the eye, so q is 40 / 100 = 0.4.
        // Through m1 it becomes {-2, 1, 5}, one unit behind the eye, and q is -0.01: the row is
        // linear and holds there too.
        const GrVec3 world = mi.TransformPoint(p);
        const GrVec3 camera = GrTransformGetMatrix(GR_TRANSFORM_VIEW)->TransformPoint(world);
        const float q = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->TransformPoint(camera).z;
        EXPECT_NEAR(rows[i * 4] * p.x + rows[i * 4 + 1] * p.y + rows[i * 4 + 2] * p.z + rows[i * 4 + 3], q, 1e-5);
    }

    const CGrMatrix* transforms;
    ASSERT_EQ(GrModelGetTransforms(modelId, 0, &transforms), 2u);
    EXPECT_EQ(transforms[0].m[1][3], 40.0f);
    u32 count;
    const float* device;
    GrModelGetDeviceTransforms(modelId, 0, &count, &device);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(device[3 * 4 + 1], 40.0f);  // translation in row 3
    EXPECT_EQ(device[16 + 1 * 4 + 0], -1.0f);  // out[1][0] = m[0][1]
    EXPECT_EQ(device[16 + 15], 1.0f);
    GrModelGetTransformRows(modelId, 0, &count, &rows);
    ASSERT_EQ(count, 2u);
    // Rows take 12 floats per matrix and are not transposed, so this is row 2, column 3 of m1.
    EXPECT_EQ(rows[12 + 11], 2.0f);

    // 2x2 perturbation matrices; 0xFFFFFFFF leaves its entry; the low 8 bits select.
    float out2[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // 0x100 has low bits 0 and selects t0, whose off-diagonal entries come out swapped as 0.5,
    // 0.25. The middle entry keeps its 9s.
    const u32 idx[3] = {0x100, 0xFFFFFFFF, 1};
    GrModelGetTextureTransforms2x2(modelId, 3, idx, out2);
    EXPECT_EQ((std::vector<float>(out2, out2 + 12)),
              (std::vector<float>{1, 0.5f, 0.25f, 1, 9, 9, 9, 9, 0, 1, -1, 0}));
    // The table has two matrices, so index 2 is one past the end.
    const u32 bad[1] = {2};
    EXPECT_DEATH(GrModelGetTextureTransforms2x2(modelId, 1, bad, out2), "");

    float out16[48];
    for (float& f : out16)
        f = 9;
    const u8 is3d[3] = {1, 0, 0};
    const u32 idx3[3] = {0, 0xFFFFFFFF, 1};
    GrModelGetDeviceTextureTransforms(modelId, 3, idx3, is3d, out16);
    EXPECT_EQ(out16[12], 5.0f);  // plain device form of m0
    // A 2D entry puts its translation in row 2 instead of row 3, as the 0.75 and 0.125 of t0 show
    // below.
    EXPECT_EQ(out16[16], 9.0f);  // skipped
    EXPECT_EQ((std::vector<float>(out16 + 32, out16 + 48)),
              (std::vector<float>{1, 0.5f, 0, 0, 0.25f, 1, 0, 0, 0.75f, 0.125f, 1, 0, 0, 0, 0, 1}));
}

}  // namespace

}  // namespace GrViewTests
