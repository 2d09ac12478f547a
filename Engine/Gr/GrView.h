// View snapshots: the projection and view frozen together, with the world-space frustum and the
// occluder planes that culling reads. A snapshot is an id object of type 3 so that commands and
// back-end callbacks can name it; models hold references, and any change to the projection or
// view drops the current one. Snapshots are recycled, never freed while a device lives.
// Also the back end's 4x4 matrix forms and its transform callbacks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"

// Outward normal: n.p + d > 0 is outside.
struct GrPlane {
    float nx, ny, nz, d;
};

enum : u32 {
    GR_VIEW_PLANE_LEFT = 0,
    GR_VIEW_PLANE_BOTTOM = 1,
    GR_VIEW_PLANE_RIGHT = 2,
    GR_VIEW_PLANE_TOP = 3,
    GR_VIEW_PLANE_FAR = 4,
    GR_VIEW_PLANES = 5,
};

class CGrView : public CIGrIdObject {
public:
    CGrView() = default;

    float m_depth = 0;  // from the centre of the near plane to the centre of the far rectangle
    CGrMatrix m_view = GR_MATRIX_IDENTITY;
    CGrMatrix m_projection = GR_MATRIX_IDENTITY;
    GrPlane m_planes[GR_VIEW_PLANES] = {};
    // 0 the apex (eye, or the near rectangle's centre when orthographic), 1..4 the far corners
    // at screen (-1, -1), (1, -1), (1, 1), (-1, 1).
    GrVec3 m_points[5] = {};
    TArray<GrPlane> m_occluderPlanes{16};  // five per occluder quad
    TLink m_link;                          // in the spare list
};

// The current snapshot, built on demand; the caller gets no reference of its own.
CGrView* GrTransformGetView();
// Gives back one reference taken by a model; the last recycles the snapshot.
void GrTransformReleaseView(CGrView* view);
// Drops the current snapshot and frees the spare ones (the device is going).
void GrTransformDestroyViews();
// Occluder quads (4 points each) of the current snapshot.
void GrTransformSetOccluders(u32 count, const GrVec3 (*quads)[4]);

void GrViewGetFrustum(const CGrView* view, const GrPlane** planes, const GrVec3** points);
void GrViewGetCullData(const CGrView* view, u32* id, const GrPlane** planes, float* depth, u32* occluderPlaneCount,
                       const GrPlane** occluderPlanes);
const CGrMatrix* GrViewGetViewMatrix(const CGrView* view);
// Number of snapshots on the spare list (diagnostics and tests).
u32 GrViewGetSpareCount();

// The plane through P, Q and S: n = normalize((S - Q) x (P - Q)), d = -n.P.
void GrPlaneFromPoints(GrPlane* out, const GrVec3& p, const GrVec3& q, const GrVec3& s);

// Device form: 16 floats, out[i*4+j] = m[j][i], for points as row vectors.
void GrMatrixToDeviceOrtho(const CGrMatrix& m, float out[16]);
// Device form of a perspective projection: device z/w is 0 at the near plane, 1 at the far.
void GrMatrixToDeviceProjection(const CGrMatrix& m, float out[16]);

// Back-end callbacks (slots 38 to 43). Array results stay valid until the same callback runs
// again.
void GrViewGetDeviceMatrices(u32 viewId, float view[16], float projection[16], float eye[3]);
u32 GrModelGetDepthRows(u32 viewId, u32 modelId, u32 submodel, const float** rows);
u32 GrModelGetTransforms(u32 modelId, u32 submodel, const CGrMatrix** transforms);
void GrModelGetDeviceTransforms(u32 modelId, u32 submodel, u32* count, const float** matrices);
// Per entry four floats; an index of 0xFFFFFFFF leaves its entry as it was.
void GrModelGetTextureTransforms2x2(u32 modelId, u32 count, const u32* indices, float* out);
// Per entry sixteen floats, the plain device form when is3d[i], else the 2-D texture form.
void GrModelGetDeviceTextureTransforms(u32 modelId, u32 count, const u32* indices, const u8* is3d, float* out);
// Twelve floats per transform of the submodel.
void GrModelGetTransformRows(u32 modelId, u32 submodel, u32* count, const float** rows);
