// The five transform stacks (projection, view, world and two texture transforms), set up in
// the way of a fixed-function pipeline and read by models, lights and the view snapshot. The
// projection keeps its inverse up to date for unprojection. Render thread only; no operation
// allocates memory.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"

enum : u32 {
    GR_TRANSFORM_PROJECTION = 0,
    GR_TRANSFORM_VIEW = 1,
    GR_TRANSFORM_WORLD = 2,
    GR_TRANSFORM_TEXTURE0 = 3,
    GR_TRANSFORM_TEXTURE1 = 4,
    GR_TRANSFORMS = 5,
};

enum EGrPerspectiveType : u32 {
    GR_PERSPECTIVE_DIAGONAL = 0,
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

constexpr u32 GR_TRANSFORM_MATRIX_COUNT = 96;
constexpr u32 GR_TRANSFORM_PUSH_COUNT = 30;
// The near plane of a perspective projection, as a fraction of its depth.
constexpr float GR_NEAR_FRACTION = 1.0f / 1024.0f;

struct GrRectF {
    float x0, y0, x1, y1;
};

void GrTransformLoadIdentity(u32 transform);
void GrTransformLoadMatrix(u32 transform, const CGrMatrix& matrix);
const CGrMatrix* GrTransformGetMatrix(u32 transform);
void GrTransformPush(u32 transform);
void GrTransformPop(u32 transform, u32 popCount = 1);
void GrTransformRestore(u32 transform, u32 popCount = 1);
// Multiplies in three rigid rows (x, y, z, translation).
void GrTransformMultiply(u32 transform, const float rows[3][4]);
void GrTransformTranslate(u32 transform, const GrVec3& p);
void GrTransformScale(u32 transform, const GrVec3& s);
void GrTransformScaleUniform(u32 transform, float s);
void GrTransformScaleTranslate(u32 transform, const GrVec3& s, const GrVec3& t);
void GrTransformRotate(u32 transform, float angle, const GrVec3& axis);
void GrTransformLookAt(u32 transform, const GrVec3& eye, const GrVec3& target, const GrVec3& up);
// The rectangle is the frustum's cross-section at depth d (the far plane); the near plane lies
// at depth d/1024.
void GrTransformPerspective(u32 transform, const GrRectF& rect, float depth);
void GrTransformPerspectiveFov(u32 transform, float angle, float depth, float aspect, u32 type);
void GrTransformPerspectiveFovScreen(u32 transform, float angle, float depth, u32 type);
float GrTransformConvertFov(float angle, float aspect, u32 fromType, u32 toType);
void GrTransformOrtho(u32 transform, const GrRectF& rect, float depth);
void GrTransformMapRect(u32 transform, const GrRectF& source, const GrRectF& dest, const float offset[2],
                        const float scale[2], bool offsetInDepth);
void GrTransformRemove(u32 transform, u32 mask);
void GrTransformMultiplyInverseView(u32 transform);
void GrTransformPopInvert(u32 transform);
void GrTransformPoints(u32 transform, bool inverse, u32 count, GrVec3* points);
void GrTransformVectors(u32 transform, bool inverse, u32 count, GrVec3* vectors);
// The world point on the view ray through screen (x, y): on the far rectangle when atFar is
// set, else on the near plane.
GrVec3* GrTransformUnprojectRayPoint(GrVec3* out, float x, float y, bool atFar);
// The unit world direction of the view ray through screen (x, y).
GrVec3* GrTransformUnprojectRayDirection(GrVec3* out, float x, float y);
void GrTransformGetFovTangents(float out[2]);
// Points (x, y, z, w) as row vectors times the device form of the projection top, in place.
void GrTransformProjectPoints(u32 count, float (*points)[4]);

// Diagnostics and tests: the stack position of a transform (the kept inverse is transform 5).
struct GrTransformState {
    i32 matrixIndex;
    i32 pushIndex;
};
GrTransformState GrTransformGetState(u32 record);
// The top of the kept inverse of the projection.
const CGrMatrix* GrTransformGetInverseProjection();
