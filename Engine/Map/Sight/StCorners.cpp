// The corner points of a convex solid given by its planes, for the ground rectangles of the
// bloat and the thick query's reach of the load.
#include <cmath>

#include "Engine/Map/Sight/StInt.h"

void StSolidCorners(const f32* planes, u32 count, std::vector<StPoint>* corners, double* reach) {
    for (u32 i = 0; i < count; ++i)
        for (u32 j = i + 1; j < count; ++j)
            for (u32 k = j + 1; k < count; ++k) {
                const f32* p[3] = {planes + 4 * i, planes + 4 * j, planes + 4 * k};
                // Cramer's rule on a x + b y + c z = -d for the three planes.
                const double a0 = p[0][0], b0 = p[0][1], c0 = p[0][2];
                const double a1 = p[1][0], b1 = p[1][1], c1 = p[1][2];
                const double a2 = p[2][0], b2 = p[2][1], c2 = p[2][2];
                const double det = a0 * (b1 * c2 - c1 * b2) - b0 * (a1 * c2 - c1 * a2) + c0 * (a1 * b2 - b1 * a2);
                if (!(std::fabs(det) >= ST_CORNER_DET))
                    continue;
                auto solve = [&](double r0, double r1, double r2) {
                    return StPoint{(r0 * (b1 * c2 - c1 * b2) - b0 * (r1 * c2 - c1 * r2) + c0 * (r1 * b2 - b1 * r2)) / det,
                                   (a0 * (r1 * c2 - c1 * r2) - r0 * (a1 * c2 - c1 * a2) + c0 * (a1 * r2 - r1 * a2)) / det,
                                   (a0 * (b1 * r2 - r1 * b2) - b0 * (a1 * r2 - r1 * a2) + r0 * (a1 * b2 - b1 * a2)) / det};
                };
                const StPoint v = solve(-p[0][3], -p[1][3], -p[2][3]);
                bool inside = true;
                for (u32 m = 0; m < count && inside; ++m) {
                    const f32* q = planes + 4 * m;
                    inside = q[0] * v.x + q[1] * v.y + q[2] * v.z + q[3] <= ST_CORNER_SLACK;
                }
                if (!inside)
                    continue;
                corners->push_back(v);
                if (reach) {
                    // Pushing each plane out by one unit (d - 1) moves the corner by N^-1 (1, 1, 1).
                    const StPoint m = solve(1, 1, 1);
                    *reach = std::max(*reach, std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z));
                }
            }
}
