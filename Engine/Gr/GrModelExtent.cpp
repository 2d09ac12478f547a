/*
 * Reduces the bounding spheres of several models to one reach around the point (x, y) and one z
 * interval. Spheres come through the module table.
 */
#include <cmath>
#include <limits>

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModules.h"

void GrModelsBounds(u32 count, const HGrModel* models, float x, float y, float* radius, float range[2]) {
    float R = 0, zmin = std::numeric_limits<float>::infinity(), zmax = -zmin;
    for (u32 i = 0; i < count; ++i) {
        CIGrIdObject* model = GrIdDerefHandle(models[i], GR_MODEL_KEY, GR_ID_MODEL);
        u32 n = 0;
        const GrSphere* spheres = nullptr;
        GrModules().modelGetSpheres(model, &n, &spheres);
        for (u32 s = 0; s < n; ++s) {
            const GrSphere& sp = spheres[s];
            if (sp.radius == 0)
                continue;
            const float dx = sp.center.x - x, dy = sp.center.y - y;
            // The farthest horizontal point of a sphere is its centre's distance plus its radius:
            // an offset of (3, 4) with radius 2 reaches about 7.
            R = std::fmax(R, sp.radius + MathFastSqrt(dx * dx + dy * dy));
            zmin = std::fmin(zmin, sp.center.z - sp.radius);
            zmax = std::fmax(zmax, sp.center.z + sp.radius);
        }
    }
    *radius = R;
    // With no sphere of non-zero radius the interval stays inverted, +infinity to -infinity, and
    // the radius 0.
    range[0] = zmin;
    range[1] = zmax;
}
