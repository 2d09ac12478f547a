// The peer the camera's clearance is held against: a height field of 96-unit cells as Bullet's
// btHeightfieldTerrainShape alone in a collision world (rows laid bottom up and quad edges
// flipped, so that every cell splits from its top-right to its bottom-left corner as the
// terrain's cells do), and a sphere cast down onto it from 10,000 above an eye to the eye.
// Header only: the programs that take it link Bullet themselves.
#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"

namespace TestSupport {

class GmBulletGround {
public:
    // Vertex (i, j) at (x0 + 96 i, y1 - 96 j) with height heights[j * (cols + 1) + i].
    GmBulletGround(f32 x0, f32 y1, u32 cols, u32 rows, const std::vector<f32>& heights)
        : m_dispatcher(&m_configuration), m_world(&m_dispatcher, &m_broadphase, &m_configuration) {
        const u32 w = cols + 1, h = rows + 1;
        m_heights.resize((size_t)w * h);
        f32 low = INFINITY, high = -INFINITY;
        for (u32 row = 0; row < h; ++row) {
            for (u32 i = 0; i < w; ++i) {
                const f32 z = heights[(size_t)(h - 1 - row) * w + i];  // bottom row first
                m_heights[(size_t)row * w + i] = z;
                low = std::min(low, z), high = std::max(high, z);
            }
        }
        m_shape =
            std::make_unique<btHeightfieldTerrainShape>((int)w, (int)h, m_heights.data(), low, high, 2, true);
        m_shape->setLocalScaling(btVector3(96, 96, 1));
        m_object.setCollisionShape(m_shape.get());
        m_object.getWorldTransform().setOrigin(
            btVector3(x0 + 48.0f * (f32)cols, y1 - 48.0f * (f32)rows, (low + high) / 2));
        m_world.addCollisionObject(&m_object);
        m_world.updateAabbs();
    }
    ~GmBulletGround() { m_world.removeCollisionObject(&m_object); }
    GmBulletGround(const GmBulletGround&) = delete;
    GmBulletGround& operator=(const GmBulletGround&) = delete;

    // The z of the sphere's centre where it first touches the ground on its way down to the eye;
    // false when it reaches the eye untouched.
    bool SphereDrop(const MathVec3& eye, f32 radius, f32* z) {
        if (radius != m_sphere.getRadius())
            m_sphere.setUnscaledRadius(radius);
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(eye.x, eye.y, eye.z - DROP));
        to.setOrigin(btVector3(eye.x, eye.y, eye.z));
        btCollisionWorld::ClosestConvexResultCallback hit(from.getOrigin(), to.getOrigin());
        m_world.convexSweepTest(&m_sphere, from, to, hit, 0);
        if (!hit.hasHit())
            return false;
        *z = eye.z - DROP + DROP * hit.m_closestHitFraction;
        return true;
    }

private:
    static constexpr f32 DROP = 10000;
    std::vector<f32> m_heights;
    std::unique_ptr<btHeightfieldTerrainShape> m_shape;
    btDefaultCollisionConfiguration m_configuration;
    btCollisionDispatcher m_dispatcher;
    btDbvtBroadphase m_broadphase;
    btCollisionWorld m_world;
    btCollisionObject m_object;
    btSphereShape m_sphere{50};
};

}  // namespace TestSupport
