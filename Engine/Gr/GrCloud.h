// Particle clouds: emitters that give birth to particles at a fixed period along a smooth path
// between their last two placements, a simple integration of every particle (a force divided by
// its mass, an acceleration, linear drag), planar obstacles that bounce, damp, stop or kill
// particles, and colour and scale ramps sampled by age. A cloud is a dynamic set (id type 2): a
// model holds it like a geoset and the back end draws it through the dynamic-set slots as one
// camera-facing (or flat) quad or one triangle per particle, sorted back to front on request.
//
// The creation and setter arguments come from model files' effect records: what cannot be
// accepted (bad ranges, unknown shapes or obstacle types, empty flipbooks) is refused with a
// log, giving a null handle, an emitter index of GR_CLOUD_NO_EMITTER or leaving the cloud as it
// was. Lifetimes are clamped to at most 60,000 s and periods to at least 1e-4 s; a cloud holds
// at most GR_CLOUD_MAX_PARTICLES particles so that its 16-bit indices never wrap. Times are in
// seconds. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrRand.h"

DECLARE_HANDLE(HGrCloud);

enum : u32 {
    GR_CLOUD_QUAD_GEOMETRY = 0x1,
    GR_CLOUD_FLAT_QUADS = 0x2,  // implies quads
};

enum : u32 {
    GR_CLOUD_SHAPE_RING = 0,
    GR_CLOUD_SHAPE_LINE = 1,
    GR_CLOUD_SHAPE_MODEL = 2,
    GR_CLOUD_SHAPE_RECT = 3,
    GR_CLOUD_SHAPE_SPHERE = 4,
    GR_CLOUD_SHAPES = 5,
};

enum : u32 {
    GR_CLOUD_OBSTACLE_BOUNCE = 0,
    GR_CLOUD_OBSTACLE_DAMP = 1,
    GR_CLOUD_OBSTACLE_STICK = 2,
    GR_CLOUD_OBSTACLE_KILL = 3,
    GR_CLOUD_OBSTACLES = 4,
};

constexpr u32 GR_CLOUD_NO_EMITTER = 0xFFFFFFFF;
// 16,384 quads take 65,536 vertices, the reach of 16-bit indices.
constexpr u32 GR_CLOUD_MAX_PARTICLES = 16384;
// Frames of a flipbook.
constexpr u32 GR_CLOUD_MAX_FLIPBOOK_FRAMES = 65536;
constexpr float GR_EFFECT_MAX_LIFETIME = 60000.0f;
constexpr float GR_EFFECT_MIN_PERIOD = 1e-4f;

// A non-zero rebirthProbability needs a rebirth cloud, which the cloud holds (never consults).
HGrCloud GrCloudCreate(u32 transformIndex, float scale, const GrVec3& force, const GrVec3& acceleration, float drag,
                       GrRange particleLifetime, float rebirthProbability, HGrCloud rebirthCloud, u32 flags);
u32 GrCloudAddEmitter(HGrCloud cloud, u32 shape, float period, GrRange spread, const GrVec3& baseVelocity,
                      GrRange inherit, GrRange radial, GrRange jitter, GrRange particleMass);
// The top of the world transform stack becomes the emitter's placement.
void GrCloudSetEmitterTransform(HGrCloud cloud, u32 emitter);
// A model-shaped emitter's model (null: none) and the submodels it picks from.
void GrCloudSetEmitterModel(HGrCloud cloud, u32 emitter, HGrModel model, u32 submodelCount, const u32* submodels);
bool GrCloudSetColorRamp(HGrCloud cloud, u32 keyCount, const float* times, const u32* colors);
bool GrCloudSetScaleRamp(HGrCloud cloud, u32 keyCount, const float* times, const float* scales);
bool GrCloudSetFlipbook(HGrCloud cloud, u32 cellX, u32 cellY, u32 start, u32 count, float fps);
// Replaces the obstacles: planes (a, b, c, d) with a point in front when a x + b y + c z + d > 0.
bool GrCloudSetObstacles(HGrCloud cloud, u32 count, const float (*planes)[4], const u32* types,
                         const float* parameters);
// Advances the cloud by dt and runs the enabled ones of the first enabledCount emitters; dt 0
// only asks. True while the cloud has particles.
bool GrCloudUpdate(HGrCloud cloud, float dt, u32 enabledCount, const u32* enabled);
// Ends every emitter; the time after which the last particle will have died.
float GrCloudStop(HGrCloud cloud);
u32 GrCloudGetParticleCount(HGrCloud cloud);
