// Bounding volumes: an axis-aligned box with the sphere about its centre. Culling tests the
// sphere first and the box only against the planes that the sphere straddles.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"

struct GrPlane;

struct GrSphere {
    GrVec3 center;
    float radius;

    // Distance along the ray to the sphere: 0 from inside, +infinity on a miss.
    float RayDistance(const GrVec3& origin, const GrVec3& dir) const;
    // Whether the sphere touches the cone whose radius grows by spread per unit along the axis.
    bool IntersectsCone(const GrVec3& apex, const GrVec3& axis, float spread) const;
};

// All zero is empty.
struct CGrBound {
    GrVec3 m_center;
    float m_sphereRadius;
    GrVec3 m_boxExtent;

    void Clear();
    void FromBox(const GrVec3& min, const GrVec3& max);
    // Bound of points `stride` bytes apart; count 0, or any non-finite coordinate, clears it.
    void FromPoints(u32 count, const GrVec3* first, u32 stride);
    void FromSpheres(u32 count, const GrSphere* spheres);
    float PlaneDistance(const GrPlane& plane) const;
    // Overlap with positive volume (touching boxes do not overlap).
    bool OverlapsBox(const GrVec3& min, const GrVec3& max) const;
    // False when culled by the five frustum planes or an occluder (five planes each); else true
    // and the nearest point's depth mapped into [1/1024, 1] between the near and far planes.
    bool IsVisible(const GrPlane planes[5], float depth, u32 occluderPlaneCount, const GrPlane* occluderPlanes,
                   float* z) const;
};

// Horizontal reach about (x, y) and height range of the models' spheres.
void GrModelsBounds(u32 count, const HGrModel* models, float x, float y, float* radius, float range[2]);

// Conservative pre-tests of picking, on the bound's sphere: the distance along the ray (unit
// direction) to it, never beyond the true one (+infinity on a miss), and whether the segment of
// that length from the origin may touch it.
float GrBoundRayDistance(const CGrBound& bound, const GrVec3& origin, const GrVec3& direction);
bool GrBoundIntersectsSegment(const CGrBound& bound, const GrVec3& origin, const GrVec3& direction, float length);
