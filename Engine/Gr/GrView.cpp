/*
 * Takes snapshots of the view and projection tops and derives what culling and the back end need:
 * frustum planes and corners, occluder planes, and matrices laid out for row vectors.
 * GrTransformGetView builds a snapshot on first demand and returns the same one until
 * GrViewDropCurrent retires it. A snapshot whose last outside reference is gone moves to a spare
 * list for reuse, so a new one is allocated only when that list is empty. The model functions look
 * a model up by id, fetch its matrices through GrModules and convert them, several into static
 * buffers that the next call overwrites.
 */
#include "Engine/Gr/GrView.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTrans.h"

namespace {

// Stretches depths from 1/1024..1 to 0..1 once the near fraction is taken off: 1023/1024 x
// 1024/1023 is 1.
constexpr float DEVICE_DEPTH_SCALE = 1.0009775f;  // the float nearest 1024/1023

// The current snapshot and the spare ones. The holder checks at exit that the device, whose
// destruction frees them, went first.
struct GrViewHolder {
    CGrView* m_current = nullptr;
    TList<CGrView> m_spareList{LINK_OFFSET(CGrView, m_link)};

    ~GrViewHolder() {
        ASSERTMSG(!m_current, "!m_current");
        ASSERTMSG(!m_spareList.Head(), "!m_spareList.Head()");
    }
};

GrViewHolder& Holder() {
    static GrViewHolder s_holder;
    return s_holder;
}

// The normal is (c - a) x (b - a). With the corner orders used below it points out of the frustum,
// so points inside give negative values.
GrPlane PlaneFromTriple(const GrVec3& b, const GrVec3& a, const GrVec3& c) {
    const GrVec3 n = GrVecNormalizeFast(GrVecCross(GrVecSub(c, a), GrVecSub(b, a)));
    return {n.x, n.y, n.z, -GrVecDot(n, b)};
}

GrVec3 ScreenToWorld(const CGrMatrix& inverseProjection, const CGrMatrix& view, const GrVec3& screen) {
    return view.InverseTransformPoint(inverseProjection.TransformPoint(screen));
}

void BuildSnapshot(CGrView* v) {
    v->m_view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    v->m_projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const CGrMatrix& I = *GrTransformGetInverseProjection();
    const CGrMatrix& V = v->m_view;
    // Point 0 is the eye under a perspective projection; points 1 to 4 are the far corners,
    // anticlockwise from the bottom left.
    static constexpr GrVec3 screen[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int i = 0; i < 5; ++i)
        v->m_points[i] = ScreenToWorld(I, V, screen[i]);
    const GrVec3* P = v->m_points;
    if (!(v->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)) {
        // Left, bottom, right, top and far, in this order; there is no near plane.
        static constexpr int triples[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
        for (int k = 0; k < 5; ++k)
            v->m_planes[k] = PlaneFromTriple(P[triples[k][0]], P[triples[k][1]], P[triples[k][2]]);
    } else {
        // Parallel sides do not meet in an eye, and point 0 is just the middle of the near
        // rectangle, so each side plane takes a near corner as its third point.
        static constexpr GrVec3 nearScreen[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        GrVec3 N[4];
        for (int i = 0; i < 4; ++i)
            N[i] = ScreenToWorld(I, V, nearScreen[i]);
        v->m_planes[0] = PlaneFromTriple(P[1], P[4], N[3]);
        v->m_planes[1] = PlaneFromTriple(P[2], P[1], N[0]);
        v->m_planes[2] = PlaneFromTriple(P[3], P[2], N[1]);
        v->m_planes[3] = PlaneFromTriple(P[4], P[3], N[2]);
        GrPlaneFromPoints(&v->m_planes[4], P[2], P[3], P[1]);
    }
    // The depth runs from the near plane to the far one: a centred perspective of depth 1024 gives
    // 1024 - 1 = 1023.
    const GrVec3 c = ScreenToWorld(I, V, {0, 0, GR_NEAR_FRACTION});
    const GrVec3 farCentre = GrVecScale(GrVecAdd(GrVecAdd(P[1], P[2]), GrVecAdd(P[3], P[4])), 0.25f);
    const GrVec3 d = GrVecSub(farCentre, c);
    v->m_depth = std::sqrt(GrVecDot(d, d));
}

// The device form of a row-major 3x4 matrix (out[i][j] = m[j][i]).
void ToDevice(const CGrMatrix& m, float* out) {
    for (int i = 0; i < 4; ++i) {
        out[i * 4 + 0] = m.m[0][i];
        out[i * 4 + 1] = m.m[1][i];
        out[i * 4 + 2] = m.m[2][i];
        out[i * 4 + 3] = 0;
    }
    out[15] = 1;
}

CIGrIdObject* Model(u32 modelId) {
    return GrIdDeref(GR_ID_MODEL, modelId);
}

}  // namespace

void GrViewDropCurrent() {
    GrViewHolder& h = Holder();
    if (!h.m_current)
        return;
    CGrView* view = h.m_current;
    // Cleared before the release, which may put the view on the spare list.
    h.m_current = nullptr;
    GrTransformReleaseView(view);
}

// The holder owns one reference to the current view, and a view on the spare list keeps it. A
// reused view therefore starts at a count of 1 without an IncRef.
CGrView* GrTransformGetView() {
    GrViewHolder& h = Holder();
    if (h.m_current)
        return h.m_current;
    ASSERTMSG(IGrDeviceGetCount(), "IGrDeviceGetCount()");
    CGrView* view = h.m_spareList.Head();
    if (view) {
        h.m_spareList.Unlink(view);
    } else {
        view = new CGrView;
        view->IncRef();
    }
    h.m_current = view;
    ASSERTMSG(view->GetRefCount() == 1, "m_current->GetRefCount() == 1");
    view->GrIdRegister(GR_ID_VIEW);
    BuildSnapshot(view);
    return view;
}

void GrTransformReleaseView(CGrView* view) {
    ASSERT(view);
    // While other references are left, the view keeps its id although it is no longer current. The
    // release that finds a count of 1 retires it instead of deleting it.
    if (view->GetRefCount() != 1) {
        view->DecRef();
        return;
    }
    ASSERTMSG(view->m_id != DDI_INVALID_ID, "m_id != DDI_INVALID_ID");
    ASSERTMSG(view->m_type < DDI_IDS, "m_type < DDI_IDS");
    view->GrIdUnregister();
    // A reused view must not inherit these occluders.
    view->m_occluderPlanes.SetCount(0);
    Holder().m_spareList.LinkTail(view);
}

// The current view is released first, so that it joins the spare list, if nothing else refers to
// it, and is freed by the loop.
void GrTransformDestroyViews() {
    GrViewDropCurrent();
    GrViewHolder& h = Holder();
    while (CGrView* curr = h.m_spareList.Head()) {
        ASSERTMSG(curr->GetId() == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
        ASSERTMSG(curr->GetType() == DDI_IDS, "curr->GetType() == DDI_IDS");
        ASSERTMSG(curr->GetRefCount() == 1, "curr->GetRefCount() == 1");
        curr->DecRef();  // the destructor unlinks it
        ASSERTMSG(curr != h.m_spareList.Head(), "curr != m_spareList.Head()");
    }
}

u32 GrViewGetSpareCount() {
    return Holder().m_spareList.Count();
}

// Attaches five planes per quad to the current snapshot. They are lost when that snapshot is
// dropped, so set the view and projection first. A count of 0 removes them.
void GrTransformSetOccluders(u32 count, const GrVec3 (*quads)[4]) {
    CGrView* v = GrTransformGetView();
    const GrVec3 e = v->m_view.InverseTransformPoint({0, 0, 0});
    v->m_occluderPlanes.SetCount(5 * count);
    GrPlane* out = v->m_occluderPlanes.Ptr();
    for (u32 q = 0; q < count; ++q) {
        const GrVec3* P = quads[q];
        GrVec3 n = GrVecNormalizeFast(GrVecCross(GrVecSub(P[2], P[1]), GrVecSub(P[0], P[1])));
        float d = -GrVecDot(n, P[0]);
        // The face plane is turned to have the eye on its positive side. A square at z = 5 seen
        // from the origin gets (0, 0, -1, 5): 5 at the eye, -1 for a point behind it at z = 6.
        const bool flipped = GrVecDot(n, GrVecSub(e, P[0])) < 0;
        if (flipped)
            n = GrVecScale(n, -1), d = -d;
        *out++ = {n.x, n.y, n.z, d};
        for (int k = 1; k <= 4; ++k) {
            const GrVec3& A = P[k - 1];
            const GrVec3& B = P[k % 4];
            // Each edge plane holds the eye and one edge and is flipped with the face, so a point
            // hidden by a convex quad is negative on all five planes. P[k % 4] closes the outline
            // from P[3] to P[0].
            GrVec3 en = GrVecNormalizeFast(GrVecCross(GrVecSub(B, A), GrVecSub(e, A)));
            float ed = -GrVecDot(en, e);
            if (flipped)
                en = GrVecScale(en, -1), ed = -ed;
            *out++ = {en.x, en.y, en.z, ed};
        }
    }
}

void GrViewGetFrustum(const CGrView* view, const GrPlane** planes, const GrVec3** points) {
    *planes = view->m_planes;
    *points = view->m_points;
}

// The pointers lead into the snapshot itself; GrTransformSetOccluders resizes the occluder array,
// so fetch them again after it.
void GrViewGetCullData(const CGrView* view, u32* id, const GrPlane** planes, float* depth, u32* occluderPlaneCount,
                       const GrPlane** occluderPlanes) {
    *id = view->m_id;
    *planes = view->m_planes;
    *depth = view->m_depth;
    *occluderPlaneCount = view->m_occluderPlanes.Count();
    *occluderPlanes = view->m_occluderPlanes.Ptr();
}

const CGrMatrix* GrViewGetViewMatrix(const CGrView* view) {
    return &view->m_view;
}

void GrPlaneFromPoints(GrPlane* out, const GrVec3& p, const GrVec3& q, const GrVec3& s) {
    const GrVec3 n = GrVecNormalizeFast(GrVecCross(GrVecSub(s, q), GrVecSub(p, q)));
    *out = {n.x, n.y, n.z, -GrVecDot(n, p)};
}

void GrMatrixToDeviceOrtho(const CGrMatrix& m, float out[16]) {
    ToDevice(m, out);
}

void GrMatrixToDeviceProjection(const CGrMatrix& m, float out[16]) {
    for (int i = 0; i < 4; ++i) {
        const float m0 = i < 3 ? m.m[0][i] : m.m[0][3];
        const float m1 = i < 3 ? m.m[1][i] : m.m[1][3];
        const float m2 = i < 3 ? m.m[2][i] : m.m[2][3];
        out[i * 4 + 0] = m0;
        out[i * 4 + 1] = m1;
        out[i * 4 + 3] = m2;
        // After division by m2 the depth is 0 on the near plane, where m2 is 1/1024, and 1 on the
        // far one. The near fraction is a constant, so it comes off the translation row alone.
        out[i * 4 + 2] = (m2 - (i == 3 ? GR_NEAR_FRACTION : 0.0f)) * DEVICE_DEPTH_SCALE;
    }
    // out[2][3] is the divisor's depth term: normalise it to 1.
    float w = out[2 * 4 + 3];
    // Scaling the 16 entries alike leaves the divided result unchanged. For a perspective of depth
    // 10 the entry is 0.1, and afterwards the divisor is the view-space z itself.
    if (w != 1) {
        ASSERTMSG(w != 0, "m[2][3]");
        for (int k = 0; k < 16; ++k)
            out[k] /= w;
        out[2 * 4 + 3] = 1;
    }
    ASSERTMSG(out[0 * 4 + 3] == 0, "m[0][3] == 0");
    ASSERTMSG(out[1 * 4 + 3] == 0, "m[1][3] == 0");
    ASSERTMSG(out[2 * 4 + 3] == 1, "m[2][3] == 1");
    ASSERTMSG(out[3 * 4 + 3] == 0, "m[3][3] == 0");
}

void GrViewGetDeviceMatrices(u32 viewId, float view[16], float projection[16], float eye[3]) {
    const CGrView* v = static_cast<const CGrView*>(GrIdDeref(GR_ID_VIEW, viewId));
    GrMatrixToDeviceOrtho(v->m_view, view);
    if (v->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)
        GrMatrixToDeviceOrtho(v->m_projection, projection);
    else
        GrMatrixToDeviceProjection(v->m_projection, projection);
    const GrVec3 e = v->m_view.InverseTransformPoint({0, 0, 0});
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
}

// Gives one row per matrix whose product with (x, y, z, 1) is the projected depth of a model
// point. With D = (0, 0, 0.1, 0) and a shift of 5 along z the row is (0, 0, 0.1, 0.5).
u32 GrModelGetDepthRows(u32 viewId, u32 modelId, u32 submodel, const float** rows) {
    static TArray<float> s_rows;
    const CGrView* v = static_cast<const CGrView*>(GrIdDeref(GR_ID_VIEW, viewId));
    const CGrMatrix pv = CGrMatrix::Product(v->m_projection, v->m_view);
    const float* D = pv.m[2];
    u32 count = 0;
    const CGrMatrix* transforms = nullptr;
    GrModules().modelGetSubmodelTransforms(Model(modelId), submodel, &count, &transforms);
    s_rows.SetCount(count * 4);
    for (u32 i = 0; i < count; ++i) {
        const CGrMatrix& M = transforms[i];
        float* out = s_rows.Ptr() + i * 4;
        for (int j = 0; j < 4; ++j)
            out[j] = D[0] * M.m[0][j] + D[1] * M.m[1][j] + D[2] * M.m[2][j];
        // The implied last row of M is (0, 0, 0, 1), so D[3] enters this column alone.
        out[3] += D[3];
    }
    *rows = s_rows.Ptr();
    return count;
}

u32 GrModelGetTransforms(u32 modelId, u32 submodel, const CGrMatrix** transforms) {
    u32 count = 0;
    GrModules().modelGetSubmodelTransforms(Model(modelId), submodel, &count, transforms);
    return count;
}

void GrModelGetDeviceTransforms(u32 modelId, u32 submodel, u32* count, const float** matrices) {
    static TArray<float> s_matrices;
    const CGrMatrix* transforms = nullptr;
    GrModules().modelGetSubmodelTransforms(Model(modelId), submodel, count, &transforms);
    s_matrices.SetCount(*count * 16);
    for (u32 i = 0; i < *count; ++i)
        ToDevice(transforms[i], s_matrices.Ptr() + i * 16);
    *matrices = s_matrices.Ptr();
}

namespace {

// Calls write(entry, matrix) for each index but 0xFFFFFFFF, whose entry stays as it was; the low
// 8 bits of an index select the matrix.
template <class Write>
void ForSelectedMatrices(const CGrMatrix* transforms, u32 transformCount, u32 count, const u32* indices,
                         Write write) {
    for (u32 i = 0; i < count; ++i) {
        if (indices[i] == 0xFFFFFFFF)
            continue;
        const u32 index = indices[i] & 0xFF;
        ASSERTMSG(index < transformCount, "index < transformCount");
        write(i, transforms[index]);
    }
}

}  // namespace

void GrModelGetTextureTransforms2x2(u32 modelId, u32 count, const u32* indices, float* out) {
    u32 transformCount = 0;
    const CGrMatrix* transforms = nullptr;
    GrModules().modelGetPerturbTransforms(Model(modelId), &transformCount, &transforms);
    ForSelectedMatrices(transforms, transformCount, count, indices, [&](u32 i, const CGrMatrix& m) {
        float* o = out + i * 4;
        // Stored column by column for row vectors; the translation is left out.
        o[0] = m.m[0][0], o[1] = m.m[1][0], o[2] = m.m[0][1], o[3] = m.m[1][1];
    });
}

void GrModelGetDeviceTextureTransforms(u32 modelId, u32 count, const u32* indices, const u8* is3d, float* out) {
    u32 transformCount = 0;
    const CGrMatrix* transforms = nullptr;
    GrModules().modelGetTextureTransformArray(Model(modelId), &transformCount, &transforms);
    ForSelectedMatrices(transforms, transformCount, count, indices, [&](u32 i, const CGrMatrix& m) {
        float* o = out + i * 16;
        if (is3d[i]) {
            ToDevice(m, o);
        } else {
            // The translation sits in the third row, so a coordinate (u, v, 1) picks it up: u' =
            // m00 u + m01 v + m03.
            const float form[16] = {m.m[0][0], m.m[1][0], 0, 0, m.m[0][1], m.m[1][1], 0, 0,
                                    m.m[0][3], m.m[1][3], 1, 0, 0,         0,         0, 1};
            std::memcpy(o, form, sizeof form);
        }
    });
}

// Keeps the row-major 3x4 layout, 12 floats per matrix, unlike the transposed device forms above.
void GrModelGetTransformRows(u32 modelId, u32 submodel, u32* count, const float** rows) {
    static TArray<float> s_rows;
    const CGrMatrix* transforms = nullptr;
    GrModules().modelGetSubmodelTransforms(Model(modelId), submodel, count, &transforms);
    s_rows.SetCount(*count * 12);
    for (u32 i = 0; i < *count; ++i)
        std::memcpy(s_rows.Ptr() + i * 12, transforms[i].m, 12 * sizeof(float));
    *rows = s_rows.Ptr();
}
