// The streak object, shared with its tests.
#pragma once

#include <memory>
#include <vector>

#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrStreak.h"

namespace IGrStreak {

struct Drop {
    // Both edge points, and the drift added to each per unit of time or distance.
    GrVec3 a, b, va, vb;
    float life;  // 1 at the head, falling to 0
    // Trail length at which the drop was made, in the units of dropPeriod.
    float texture;
};

struct Emitter {
    u32 color = 0xFFFFFFFFu;
    // Time or distance since the last periodic drop; below dropPeriod between updates.
    float timer = 0;
    float dropPeriod = 0;
    u32 first = 1;
    u32 flags = 0;
    GrVec3 previousA{}, previousB{}, currentA{}, currentB{};
    float lifeTime = 0;
    GrVec3 boxMax{}, boxMin{};
    // Equals ring.size(); At and Append take remainders by it, so it must not be 0 when they run.
    u32 capacity = 0;
    u32 count = 0;
    std::vector<Drop> ring;
    u32 head = 0;  // the oldest drop
    float textureScale = 0;
    float distance = 0;

    // Counts from the oldest: with head 5 and capacity 7, At(3) is slot 1.
    Drop& At(u32 i) { return ring[(head + i) % capacity]; }
    const Drop& At(u32 i) const { return ring[(head + i) % capacity]; }
    // Appends a drop, giving up the oldest when the ring is full.
    Drop& Append();
    void Update(float dt, const GrVec3& a, const GrVec3& va, const GrVec3& b, const GrVec3& vb);
};

class CIGrStreak : public CIGrDynamicSet {
public:
    explicit CIGrStreak(u32 transformIndex) : CIGrDynamicSet(transformIndex) {}

    u32 GetVertexFvf() override;
    void OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                        const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view, u32* transformed,
                        u32 requestFlags) override;
    u32 GetIndexCount() override;
    u32 GetVertexCount() override;

    std::vector<std::unique_ptr<Emitter>> m_emitters;
    // Sum of all emitters' counts.
    u32 m_totalSegments = 0;
    // Sum of all ring sizes, at most GR_STREAK_MAX_DROPS.
    u32 m_totalCapacity = 0;
};

CIGrStreak* StreakFromHandle(HGrStreak streak);

}  // namespace IGrStreak
