// The particle cloud's object, shared by its simulation (GrCloud.cpp), its geometry
// (GrCloudGeo.cpp) and their tests.
#pragma once

#include <algorithm>
#include <vector>

#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrDyn.h"

namespace IGrCloud {

struct Emitter {
    u32 shape = GR_CLOUD_SHAPE_RING;
    float timer = 0;  // since the last birth; starts at the period
    float period = 0;
    GrStoredRange spread{}, inherit{}, radial{}, jitter{}, mass{};
    GrVec3 baseVelocity{};
    GrVec3 position{};  // at the last run that gave births
    GrVec3 velocity{};
    CIGrIdObject* model = nullptr;  // one reference held
    std::vector<u32> submodels;
    CGrMatrix matrix = GR_MATRIX_IDENTITY;
};

struct Particle {
    GrVec3 position, velocity, acceleration;
    float inverseMass, age, lifetime;
    u32 rotation;  // 0..15, the flat quads' turn
};

struct Obstacle {
    float plane[4];
    u32 type;
    float parameter;
};

struct Flipbook {
    u32 cellX = 1, cellY = 1, start = 0, count = 1;
    float fps = 0;
    std::vector<float> uv;  // four (u, v) pairs per frame
};

struct Box {
    GrVec3 min, max;
};

// A particle's place in the back-to-front order.
struct SortKey {
    float key;
    u32 index;
};
// Orders keys by decreasing key (NaN keys must have been replaced).
void SortKeysDecreasing(SortKey* keys, u32 count);

class CIGrCloud : public CIGrDynamicSet {
public:
    explicit CIGrCloud(u32 transformIndex) : CIGrDynamicSet(transformIndex) {}
    ~CIGrCloud() override;

    u32 GetVertexFvf() override;
    void OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                        const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view, u32* transformed,
                        u32 requestFlags) override;
    u32 GetIndexCount() override;
    u32 GetVertexCount() override;

    // Sorts the particles by decreasing key (the farthest first).
    void SortBackToFront(const GrVec3& dir);
    // The sample of the ramps for an age.
    u32 RampIndex(float age) const;
    // Step P: the particles from the last down to first, by t.
    void StepParticles(u32 first, float t, Box* box);
    // Step O: false when the particle dies.
    bool Collide(Particle& p, const GrVec3& oldPosition, GrVec3 oldVelocity, float t) const;
    void RunEmitter(Emitter& e, float dt, Box* box);
    void ReserveParticles();
    // Steps N, C, S.
    u32 RampSampleCount() const;
    float LongestLifetime() const { return m_lifetime.min + m_lifetime.span; }

    u32 m_updated = 0;
    GrVec3 m_force{}, m_acceleration{};
    float m_drag = 0;
    GrStoredRange m_lifetime{};
    u32 m_rebirthThreshold = 0;
    CIGrCloud* m_rebirthCloud = nullptr;  // held, never consulted
    u32 m_flags = 0;
    Flipbook* m_flipbook = nullptr;
    std::vector<Emitter> m_emitters;
    std::vector<Particle> m_particles;
    std::vector<Obstacle> m_obstacles;
    std::vector<u32> m_colorRamp{0xFFFFFFFFu};
    std::vector<float> m_scaleRamp;
    float m_scale = 0;
    float m_rampRate = 0;
    // Scratch of the sort, kept between draws.
    std::vector<SortKey> m_sortKeys;
    std::vector<Particle> m_sortScratch;
};

CIGrCloud* CloudFromHandle(HGrCloud cloud);

// The vertex of every effect: position, colour, one texture-coordinate pair (format 0x109).
struct EffectVertex {
    float x, y, z;
    u32 color;
    float u, v;
};
constexpr u32 EFFECT_VERTEX_FVF = 0x109;

// A float that is a count or an index, rounded to nearest (ties to even); NaN and values below 0
// give 0, values above last give last.
u32 RoundClamped(double value, u32 last);
// Keys of a ramp from an effect record: at least one, with finite times; logged when refused.
bool CheckRampKeys(const char* what, u32 keyCount, const float* times, const void* values);

// Fills n samples at ages j / rate from keys, linear between them and held before the first and
// after the last; lerp(f, a, b) mixes two key values.
template <class T, class Lerp>
void FillRamp(std::vector<T>* ramp, u32 n, float rate, u32 keyCount, const float* times, const T* values, Lerp lerp) {
    ramp->resize(n);
    const float step = 1.0f / rate;
    float x = 0, t0 = 0;
    T v0 = values[0];
    u32 next = 0;
    for (u32 j = 0; j < n; ++j, x += step) {
        while (next < keyCount && times[next] < x) {
            t0 = times[next];
            v0 = values[next];
            ++next;
        }
        if (next == 0)
            (*ramp)[j] = values[0];
        else if (next == keyCount)
            (*ramp)[j] = values[keyCount - 1];
        else
            (*ramp)[j] = lerp((x - t0) / (times[next] - t0), v0, values[next]);
    }
}

inline u32 LerpColor(float f, u32 c0, u32 c1) {
    f = std::clamp(f, 0.0f, 1.0f);
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const float a = (float)((c0 >> shift) & 0xFF), b = (float)((c1 >> shift) & 0xFF);
        out |= (u32)(f * b + (1 - f) * a) << shift;
    }
    return out;
}

}  // namespace IGrCloud
