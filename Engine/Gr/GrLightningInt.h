// The lightning object, shared with its tests.
#pragma once

#include <vector>

#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrLightning.h"

namespace IGrLightning {

struct Params {
    float lifetimeMin, lifetimeMax;
    u32 flags;
    float flickerRate;
    u32 numSegments;
    float scrollRate, textureLength, halfWidth, jitter;
};

struct EndPoint {
    GrVec3 position;
    u32 shape;
    GrStoredRange spread;
};

struct Source : EndPoint {
    float timer;
    float period;
    u32 targetMask;
};

struct Bolt {
    GrVec3 start, end;
    float age, lifetime;
    // Two floats per entry, so numSegments 10 gives 24 floats.
    std::vector<float> points;  // numSegments + 2 (x, y) offsets
    float phase;
    // Kept as numbers rather than pointers, so growth of m_sources or m_targets cannot leave a
    // bolt with a dangling reference.
    u32 source, target;
};

class CIGrLightning : public CIGrDynamicSet {
public:
    CIGrLightning(u32 transformIndex, const Params& params);

    u32 GetVertexFvf() override;
    void OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                        const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view, u32* transformed,
                        u32 requestFlags) override;
    u32 GetIndexCount() override;
    u32 GetVertexCount() override;

    void Birth(u32 source, u32 enabledTargets);
    void Shape(Bolt& bolt);
    // A bolt counts as two vertices for each of its numSegments + 1 joints, and the u16 indices of
    // OutputVertices reach 65536 vertices. With numSegments 10 that is 22 vertices a bolt and
    // 65536 / 22 = 2978 bolts; the division rounds down, so the last bolt still fits whole.
    u32 MaxBolts() const { return 65536 / (2 * m_params.numSegments + 2); }

    std::vector<Bolt> m_bolts;
    // Starts with one entry, so the ramp is not empty before another one is set.
    std::vector<u32> m_colorRamp{0xFFFFFFFFu};
    float m_flickerTimer;
    std::vector<std::vector<float>> m_freePoints;
    Params m_params;
    float m_rampRate = 0;
    std::vector<Source> m_sources;
    std::vector<EndPoint> m_targets;
    float m_flickerOffset = 0;
};

CIGrLightning* LightningFromHandle(HGrLightning lightning);

}  // namespace IGrLightning
