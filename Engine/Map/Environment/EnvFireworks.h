// A fireworks show over the map: rockets that climb and burst into rings or spheres of coloured
// sparks, and sky flashes, drawn as camera-facing particle quads in four dynasets under one
// model, lighting the scene with the colour of the latest burst and playing a looping sound.
// The environment starts and stops it; random draws come from the context generator, so a
// replay gives the same show. Event thread only.
#pragma once

#include <memory>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapPrefs.h"

constexpr u32 ENV_FIREWORKS_SETS = 4;    // flashes and ring sparks, sphere sparks, trails, and a spare
constexpr u32 ENV_FIREWORKS_TIMERS = 3;  // flash, ring rocket, sphere rocket
constexpr u32 ENV_FIREWORKS_MAX_EMITTERS = 20;  // an emitter joins only while fewer exist counting it
constexpr f32 ENV_FIREWORKS_SKY_DISTANCE = 14036.0f;
constexpr f32 ENV_FIREWORKS_LIGHT_INTENSITY = 2.0f;

struct EnvFireworkParticle {
    f32 position[3];
    f32 velocity[3];
    f32 acceleration[3];
    f32 age, life;
    f32 startSize, endSize;
    u32 color;  // bytes b, g, r, a
    u32 drivesLight;
    f32 fadeIn, fadeOut;  // shares of the life
};

struct CEnvFireworks;

class CEnvFireworkEmitter {
public:
    explicit CEnvFireworkEmitter(CEnvFireworks* owner) : m_owner(owner) {}
    virtual ~CEnvFireworkEmitter() = default;
    // The emitter's frame: 0 when it has ended.
    virtual u32 Update(f32 dt) = 0;

protected:
    CEnvFireworks* m_owner;
};

struct CEnvFireworks {
    HGrDynaset dynasets[ENV_FIREWORKS_SETS] = {};
    std::vector<std::unique_ptr<CEnvFireworkEmitter>> emitters;
    HGrLight light = nullptr;
    u32 lightOwner = 0;  // a particle drives the light
    HGrModel model = nullptr;
    f32 timers[ENV_FIREWORKS_TIMERS] = {};
    std::vector<EnvFireworkParticle> particles[ENV_FIREWORKS_SETS];
    void* sound = nullptr;
    u32 mode = 0;  // the burst colours' set, 0 or 1
};

CEnvFireworks* EnvFireworksCreate(const MapFireworks& fireworks);
// The frame: spawning, the particles, the emitters and the geometry, with the unit view
// direction for the quads' axes.
void EnvFireworksUpdate(CEnvFireworks* show, f32 dt, const f32 target[3], const f32 viewDir[3]);
void EnvFireworksDraw(CEnvFireworks* show, TArray<HGrModel>* models);
void EnvFireworksDestroy(CEnvFireworks* show);

// Appends the particle; when it wants the light and none drives it, it takes the light.
void EnvFireworksAddParticle(CEnvFireworks* show, u32 set, EnvFireworkParticle particle, bool wantsLight);
// A point of the sky at the show's distance: yaw in [-pi, 0), pitch in [pi / 16, 2 pi / 5).
void EnvFireworksRandomPos(f32 out[3]);
// Components from 15-bit draws in [-1, 1]; (0, 0, -1) when the squared length is below 0.01.
void EnvFireworksRandomDir(f32 out[3]);
// The burst colour of the mode (bytes b, g, r, a).
u32 EnvFireworksBurstColor(u32 mode);
