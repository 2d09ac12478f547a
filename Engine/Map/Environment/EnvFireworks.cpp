// The fireworks show: three spawn timers for flashes and the two rocket kinds, the particles
// moved, ended and drawn as quads facing the camera, and the light the latest burst drives.
#include "Engine/Map/Environment/EnvFireworks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Random.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapModules.h"

namespace {

constexpr f32 PI = 3.14159265f;
// Must describe QuadVertex field by field, since WriteGeometry fills the locked buffer through
// that struct.
constexpr u32 VERTEX_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr u32 MATERIAL_OPS[ENV_FIREWORKS_SETS] = {4, 4, 7, 4};
constexpr u32 MATERIAL_FLAGS = 0x1c0;
constexpr u32 WHITE = 0xffffffff;
constexpr u32 TRAIL_COLOR = 0x30ffffff;
constexpr f32 FLIGHT_TIME = 1.0f;
// The trail timer restarts from 0 instead of keeping the remainder, so spacing rounds up to whole
// updates: at 60 updates a second a puff comes every second one.
constexpr f32 TRAIL_INTERVAL = 1.0f / 40;
constexpr f32 HALF_DIAGONAL = 0.70710678f;  // of a quad with axes of length 1/2, per unit of size

// These index the particle lists, dynasets, materials and textures alike, so the order must fit
// MATERIAL_OPS and MapFireworks::textures.
enum : u32 { SET_FLASHES, SET_SPHERES, SET_TRAILS };
// A kind is also its timer's index and its row in SPAWN; EnvFireworksUpdate passes the timer index
// straight to MakeEmitter.
enum : u32 { KIND_FLASH, KIND_RING, KIND_SPHERE };

// Spawn parameters (a, b) of each timer: the next spawn after R2 (a + (b - a) R1) seconds.
constexpr f32 SPAWN[ENV_FIREWORKS_TIMERS][2] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};

// Burst colours (red, green, blue) of the two modes.
constexpr u8 BURST_COLORS[2][6][3] = {
    {{0x10, 0xf7, 0xff}, {0x00, 0x96, 0xe9}, {0x00, 0xd3, 0xff}, {0xee, 0x45, 0x00}, {0xc8, 0x29, 0x00},
     {0xf7, 0x9e, 0x00}},
    {{0x21, 0x87, 0x5a}, {0x07, 0xff, 0xe6}, {0x4c, 0xc8, 0x3f}, {0x29, 0x89, 0x06}, {0x2c, 0xb9, 0x83},
     {0xa3, 0x69, 0x90}},
};

struct QuadVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// 15 bits of the context generator.
u32 Rand15() {
    // Keeps the top 15 bits, giving 0 to 32767, the range EnvFireworksRandomDir divides by.
    return RandomU32() >> 17;
}

f32 Dot(const f32 a[3], const f32 b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// In place; a zero vector stays zero.
void Normalize(f32 v[3]) {
    const f32 length = std::sqrt(Dot(v, v));
    if (length > 0)
        for (u32 i = 0; i < 3; ++i)
            v[i] /= length;
}

// out must be a separate array: out[0] is written while a[0] and b[0] are still needed for the
// other two components.
void Cross(const f32 a[3], const f32 b[3], f32 out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

EnvFireworkParticle Particle(const f32 position[3], f32 life, f32 startSize, f32 endSize, u32 color, f32 fadeIn,
                             f32 fadeOut) {
    // Value initialisation zeroes the age, velocity and acceleration, so a particle stands still
    // unless the caller sets a velocity. The fades are fractions of the life, not seconds.
    EnvFireworkParticle p{};
    std::memcpy(p.position, position, sizeof(p.position));
    p.life = life, p.startSize = startSize, p.endSize = endSize, p.color = color;
    p.fadeIn = fadeIn, p.fadeOut = fadeOut;
    return p;
}

// Works once: its first update adds one growing flash that asks for the light, and the 0 it
// returns has the emitter removed in the same pass.
class CFlash : public CEnvFireworkEmitter {
public:
    using CEnvFireworkEmitter::CEnvFireworkEmitter;
    u32 Update(f32) override {
        f32 at[3];
        EnvFireworksRandomPos(at);
        EnvFireworksAddParticle(m_owner, SET_FLASHES, Particle(at, 0.6f, 250, 5000, WHITE, 0.1f, 0), true);
        return 0;
    }
};

// Rises in a straight line for FLIGHT_TIME, leaving trail particles, then calls the subclass's
// Burst once and ends. Update returns 1 as long as the emitter is to be kept.
class CRocket : public CEnvFireworkEmitter {
public:
    explicit CRocket(CEnvFireworks* owner) : CEnvFireworkEmitter(owner) {
        EnvFireworksRandomPos(m_target);
        // The start lies directly below the target at height 0, so the flight is vertical.
        m_start[0] = m_target[0], m_start[1] = m_target[1], m_start[2] = 0;
    }
    u32 Update(f32 dt) override {
        m_flight += dt;
        // Clamped so that a long last step can't carry the rocket past its target; the burst then
        // happens at the target itself.
        const f32 k = std::min(1.0f, m_flight / FLIGHT_TIME);
        f32 at[3];
        for (u32 i = 0; i < 3; ++i)
            at[i] = m_start[i] + (m_target[i] - m_start[i]) * k;
        m_trail += dt;
        if (m_trail > TRAIL_INTERVAL) {
            m_trail = 0;
            EnvFireworksAddParticle(m_owner, SET_TRAILS, Particle(at, 2.0f, 100, 2000, TRAIL_COLOR, 0.1f, 0.4f),
                                    false);
        }
        if (m_flight < FLIGHT_TIME)
            return 1;
        Burst(at);
        return 0;
    }

protected:
    virtual void Burst(const f32 at[3]) = 0;
    // The last particle of a burst: no size, no motion, wanting the light.
    void LightParticle(u32 set, const f32 at[3], u32 color) {
        // Size zero gives a quad without area, but WriteGeometry still works out its fade and
        // steers the light by it. As a separate particle it keeps the light at the burst's centre
        // while the sparks fly apart.
        EnvFireworksAddParticle(m_owner, set, Particle(at, 2.0f, 0, 0, color, 0.1f, 0.3f), true);
    }

private:
    f32 m_start[3], m_target[3];
    f32 m_flight = 0, m_trail = 0;
};

// Bursts into a flat ring: all sparks leave at one speed within the plane perpendicular to a
// random axis m.
class CRingRocket : public CRocket {
public:
    using CRocket::CRocket;

protected:
    void Burst(const f32 at[3]) override {
        // One random number sets both spark speed and flash size, so fast rings come with big
        // flashes: r = 0.5 gives speed 1850 and a final flash size of 5750.
        const f32 r = RandomFloat();
        const f32 speed = 1200 + (2500 - 1200) * r;
        f32 m[3];
        EnvFireworksRandomDir(m);
        Normalize(m);
        const f32 fadeIn = RandomFloatRange(0.05f, 0.15f), fadeOut = RandomFloatRange(0, 0.6f);
        EnvFireworksAddParticle(m_owner, SET_FLASHES,
                                Particle(at, 0.6f, 250, 5000 * (0.8f + 0.7f * r), WHITE, fadeIn, fadeOut), false);
        const u32 color = EnvFireworksBurstColor(m_owner->mode);
        for (u32 i = 0; i < 59; ++i) {
            f32 d[3];
            EnvFireworksRandomDir(d);
            Normalize(d);
            // A direction within about 18 degrees of the axis would leave little once its part
            // along m is removed, so it is drawn again, once.
            if (Dot(d, m) >= 0.95f) {
                EnvFireworksRandomDir(d);
                Normalize(d);
            }
            const f32 along = Dot(d, m);
            EnvFireworkParticle spark = Particle(at, 2.0f, 100, 500, color, 0.1f, 0.3f);
            // Removing the part along m projects the direction into the ring's plane: d = (0.6, 0,
            // 0.8) with m = (0, 0, 1) leaves (0.6, 0, 0), which becomes (1, 0, 0) and then gets
            // the common speed.
            for (u32 k = 0; k < 3; ++k)
                spark.velocity[k] = d[k] - m[k] * along;
            Normalize(spark.velocity);
            for (f32& v : spark.velocity)
                v *= speed;
            EnvFireworksAddParticle(m_owner, SET_FLASHES, spark, false);
        }
        LightParticle(SET_FLASHES, at, color);
    }
};

class CSphereRocket : public CRocket {
public:
    using CRocket::CRocket;

protected:
    // Gives 99 sparks the same speed in random directions, so they form an expanding shell;
    // without acceleration its radius nears 4000 at the end of their two seconds.
    void Burst(const f32 at[3]) override {
        const u32 color = EnvFireworksBurstColor(m_owner->mode);
        for (u32 i = 0; i < 99; ++i) {
            EnvFireworkParticle spark = Particle(at, 2.0f, 100, 1000, color, 0.1f, 0.3f);
            EnvFireworksRandomDir(spark.velocity);
            Normalize(spark.velocity);
            for (f32& v : spark.velocity)
                v *= 2000;
            EnvFireworksAddParticle(m_owner, SET_SPHERES, spark, false);
        }
        LightParticle(SET_SPHERES, at, color);
    }
};

std::unique_ptr<CEnvFireworkEmitter> MakeEmitter(CEnvFireworks* show, u32 kind) {
    switch (kind) {
        case KIND_FLASH:
            return std::make_unique<CFlash>(show);
        case KIND_RING:
            return std::make_unique<CRingRocket>(show);
        default:
            return std::make_unique<CSphereRocket>(show);
    }
}

// Turns the light black at zero intensity but keeps it, ready for the next particle that claims
// it.
void Darken(CEnvFireworks* show) {
    const u8 black[3] = {0, 0, 0};
    if (show->light)
        MapProcs().lightSetColor(show->light, black, 0);
}

// Moves the living particles and ends the others (the last taking an ended one's place).
void MoveParticles(CEnvFireworks* show, f32 dt) {
    // Walks each set from the back: the particle moved into an ended one's place has then already
    // been advanced in this step, so it is neither skipped nor moved twice.
    for (std::vector<EnvFireworkParticle>& set : show->particles)
        for (size_t i = set.size(); i--;) {
            EnvFireworkParticle& p = set[i];
            p.age += dt;
            if (p.age <= p.life) {
                for (u32 k = 0; k < 3; ++k) {
                    // Uses the velocity from before this step plus half the acceleration's gain,
                    // which is exact for constant acceleration; updating the velocity first would
                    // count that gain too often.
                    p.position[k] += (p.acceleration[k] * dt / 2 + p.velocity[k]) * dt;
                    p.velocity[k] += p.acceleration[k] * dt;
                }
                continue;
            }
            // Releases the light before the particle is overwritten; otherwise no later particle
            // could claim it and the last colour would stay on.
            if (p.drivesLight) {
                show->lightOwner = 0;
                Darken(show);
            }
            p = set.back();
            set.pop_back();
        }
}

// The particle's fade at t of its life: in over fadeIn, whole, then out to the end.
f32 Fade(const EnvFireworkParticle& p, f32 t) {
    if (p.fadeIn != 0 && t < p.fadeIn)
        return t / p.fadeIn;
    // With fadeIn 0.1 and fadeOut 0.3 the fade is 0.5 at t = 0.05, stays 1 up to t = 0.4, is 0.5
    // at 0.7 and 0 at the end. The sum must stay below 1, as 1 - s is a divisor.
    const f32 s = p.fadeIn + p.fadeOut;
    return s <= t ? 1 - (t - s) / (1 - s) : 1;
}

// Writes each set's quads; its box holds its particles grown by its largest quad's half
// diagonal, so that culling never drops a quad that shows (an empty set: an empty box).
void WriteGeometry(CEnvFireworks* show, const f32 viewDir[3]) {
    const f32 up[3] = {0, 0, -1};
    f32 side[3];
    Cross(up, viewDir, side);
    if (Dot(side, side) == 0)
        side[0] = 1, side[1] = side[2] = 0;  // looking straight up or down
    Normalize(side);
    f32 r[3], u[3];
    // viewDir and side are perpendicular unit vectors, so u has unit length without normalising.
    // Halving both axes makes a particle's size the edge length of its quad.
    Cross(viewDir, side, u);
    for (u32 k = 0; k < 3; ++k)
        r[k] = side[k] / 2, u[k] /= 2;
    const MapModuleProcs& m = MapProcs();
    for (u32 s = 0; s < ENV_FIREWORKS_SETS; ++s) {
        const std::vector<EnvFireworkParticle>& set = show->particles[s];
        auto* vertices = static_cast<QuadVertex*>(GrDynasetLockVertices(show->dynasets[s], (u32)(4 * set.size())));
        GrVec3 lo{0, 0, 0}, hi{0, 0, 0};
        f32 largest = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            const EnvFireworkParticle& p = set[i];
            const f32 t = std::clamp(p.age / p.life, 0.0f, 1.0f);
            const f32 size = p.startSize + (p.endSize - p.startSize) * t;
            const f32 f = Fade(p, t);
            // Scales the colour's own alpha by the fade in whole numbers: a trail's 0x30 (48) at
            // fade 0.5 gives 48 * 127 / 255 = 23.
            const u32 alpha = (p.color >> 24) * (u32)std::floor(std::clamp(f, 0.0f, 1.0f) * 255) / 255;
            const u32 color = (p.color & 0xffffff) | alpha << 24;
            const f32 corners[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};  // (u, r) signs
            const f32 uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (u32 c = 0; c < 4; ++c) {
                QuadVertex& v = vertices[4 * i + c];
                v.x = p.position[0] + (corners[c][0] * u[0] + corners[c][1] * r[0]) * size;
                v.y = p.position[1] + (corners[c][0] * u[1] + corners[c][1] * r[1]) * size;
                v.z = p.position[2] + (corners[c][0] * u[2] + corners[c][1] * r[2]) * size;
                v.color = color, v.u = uv[c][0], v.v = uv[c][1];
            }
            const GrVec3 at{p.position[0], p.position[1], p.position[2]};
            // The box starts at the first particle, not at the zeros it was initialised with,
            // which would stretch it to the origin.
            if (i == 0)
                lo = hi = at;
            lo = {std::min(lo.x, at.x), std::min(lo.y, at.y), std::min(lo.z, at.z)};
            hi = {std::max(hi.x, at.x), std::max(hi.y, at.y), std::max(hi.z, at.z)};
            largest = std::max(largest, std::fabs(size));
            if (p.drivesLight && show->light) {
                // Shines from the burst towards the origin. Only one particle holds drivesLight at
                // a time, so a later quad can't overwrite this.
                f32 direction[3] = {-p.position[0], -p.position[1], -p.position[2]};
                Normalize(direction);
                m.lightSetDirection(show->light, GrVec3{direction[0], direction[1], direction[2]}, false);
                // The light wants blue first while the colour has blue in its low byte: 0xffee4500
                // becomes 00, 45, ee.
                const u8 bgr[3] = {(u8)p.color, (u8)(p.color >> 8), (u8)(p.color >> 16)};
                m.lightSetColor(show->light, bgr, ENV_FIREWORKS_LIGHT_INTENSITY * f);
            }
        }
        const f32 grow = largest * HALF_DIAGONAL;
        GrDynasetUnlockVertices(show->dynasets[s], {lo.x - grow, lo.y - grow, lo.z - grow},
                                {hi.x + grow, hi.y + grow, hi.z + grow});
        // With no particles lo and hi are still zero, which would describe a point at the origin.
        if (set.empty())
            GrDynamicSetFromHandle(show->dynasets[s])->ResetBounds();
        u16* indices = GrDynasetLockIndices(show->dynasets[s], (u32)(6 * set.size()));
        for (size_t i = 0; i < set.size(); ++i) {
            // Four vertices per particle: number 2 starts at 8 and gets 8, 9, 11 and 11, 9, 10.
            // Indices of 16 bits hold for at most 16384 particles in a set.
            const u16 b = (u16)(4 * i);
            const u16 quad[6] = {b, (u16)(b + 1), (u16)(b + 3), (u16)(b + 3), (u16)(b + 1), (u16)(b + 2)};
            std::memcpy(indices + 6 * i, quad, sizeof(quad));
        }
        GrDynasetUnlockIndices(show->dynasets[s]);
    }
}

}  // namespace

void EnvFireworksRandomPos(f32 out[3]) {
    // Yaw covers the half circle with y at or below 0. The horizontal distance is
    // ENV_FIREWORKS_SKY_DISTANCE whatever the pitch, which sets only the height, from about 0.195
    // to 0.951 of that distance; up is negative z.
    const f32 yaw = RandomFloatRange(-PI, 0);
    const f32 pitch = RandomFloatRange(0.19634955f, 1.2566371f);
    out[0] = std::cos(yaw) * ENV_FIREWORKS_SKY_DISTANCE;
    out[1] = std::sin(yaw) * ENV_FIREWORKS_SKY_DISTANCE;
    out[2] = -std::sin(pitch) * ENV_FIREWORKS_SKY_DISTANCE;
}

void EnvFireworksRandomDir(f32 out[3]) {
    for (u32 i = 0; i < 3; ++i)
        out[i] = (f32)Rand15() * 2 / 32767 - 1;
    // A vector this short has no dependable direction, so straight up is used. The result is not
    // of unit length; callers normalise it.
    if (Dot(out, out) < 0.01f)
        out[0] = 0, out[1] = 0, out[2] = -1;
}

u32 EnvFireworksBurstColor(u32 mode) {
    // Any nonzero mode selects the second palette. The result is opaque with red in the higher
    // byte: 10, f7, ff gives 0xff10f7ff.
    const u8* c = BURST_COLORS[mode ? 1 : 0][Rand15() % 6];
    return 0xff000000u | (u32)c[0] << 16 | (u32)c[1] << 8 | c[2];
}

void EnvFireworksAddParticle(CEnvFireworks* show, u32 set, EnvFireworkParticle particle, bool wantsLight) {
    ASSERT(set < ENV_FIREWORKS_SETS);
    particle.drivesLight = 0;
    // First come, first served: while one particle holds the light, later ones are added without
    // it, until MoveParticles ends the holder.
    if (wantsLight && !show->lightOwner) {
        show->lightOwner = 1;
        particle.drivesLight = 1;
    }
    show->particles[set].push_back(particle);
}

CEnvFireworks* EnvFireworksCreate(const MapFireworks& fireworks) {
    const MapModuleProcs& m = MapProcs();
    auto* show = new CEnvFireworks;
    show->mode = fireworks.mode;
    const u8 black[3] = {0, 0, 0};
    // The light may be null; each later use checks for that, and the show then runs without
    // lighting.
    show->light = m.lightCreateGlobal(GR_LIGHT_DIRECTIONAL, black, 0);
    if (show->light)
        m.lightSetDirection(show->light, GrVec3{0, 0, 1}, false);
    HGrMaterial materials[ENV_FIREWORKS_SETS];
    const void* geometry[ENV_FIREWORKS_SETS];
    for (u32 s = 0; s < ENV_FIREWORKS_SETS; ++s) {
        show->dynasets[s] = GrDynasetCreate(VERTEX_FVF, 0);
        geometry[s] = show->dynasets[s];
        const char16_t* name = fireworks.textures[s];
        // A set without a texture name gets plain white, so each set has a material and the
        // model's geometry and material arrays stay aligned.
        HGrTexture texture = name && *name ? GrTextureCreateFromFile(name, 0) : GrTextureCreateSolidColor(WHITE);
        const u32 op = MATERIAL_OPS[s];
        materials[s] = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, MATERIAL_FLAGS, op == 7 ? 9 : 10);
        HandleClose(texture);
    }
    show->model = GrModelCreate(ENV_FIREWORKS_SETS, geometry, materials, nullptr, nullptr);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Particle positions are already in the space the model is drawn in, so its transform is the
    // identity.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(show->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
    for (HGrMaterial material : materials)
        HandleClose(material);
    if (fireworks.sound && *fireworks.sound)
        show->sound = m.sndPlay(fireworks.sound, 1);
    return show;
}

// Existing particles are moved before the emitters run, so new ones are first written at age 0.
// The geometry comes last, since it must hold what this step added and drop what it ended.
void EnvFireworksUpdate(CEnvFireworks* show, f32 dt, const f32*, const f32 viewDir[3]) {
    for (u32 kind = 0; kind < ENV_FIREWORKS_TIMERS; ++kind) {
        show->timers[kind] -= dt;
        if (show->timers[kind] > 0)
            continue;
        const f32 r1 = RandomFloat(), r2 = RandomFloat();
        // The product of two random numbers favours short waits: for flashes, 0.5 and 0.5 give 0.5
        // * (5 - 4 * 0.5) = 1.5 seconds. The timer is set anew, so a long step starts at most one
        // emitter per kind.
        show->timers[kind] = r2 * (SPAWN[kind][0] + (SPAWN[kind][1] - SPAWN[kind][0]) * r1);
        std::unique_ptr<CEnvFireworkEmitter> emitter = MakeEmitter(show, kind);
        // Allows at most ENV_FIREWORKS_MAX_EMITTERS - 1 at once; a surplus emitter is destroyed at
        // the end of the pass, while its timer has already restarted.
        if (show->emitters.size() + 1 < ENV_FIREWORKS_MAX_EMITTERS)
            show->emitters.push_back(std::move(emitter));
    }
    MoveParticles(show, dt);
    // The index advances only past emitters that stay, as erasing brings the next one into the
    // same position.
    for (size_t i = 0; i < show->emitters.size();) {
        if (show->emitters[i]->Update(dt))
            ++i;
        else
            show->emitters.erase(show->emitters.begin() + (std::ptrdiff_t)i);
    }
    WriteGeometry(show, viewDir);
}

void EnvFireworksDraw(CEnvFireworks* show, TArray<HGrModel>* models) {
    // One model covers all the sets and shows the geometry written by the last EnvFireworksUpdate.
    models->Add(show->model);
}

void EnvFireworksDestroy(CEnvFireworks* show) {
    const MapModuleProcs& m = MapProcs();
    // Emitters keep a pointer to the show, so they go before anything it owns. The optional light
    // and sound are closed only if they were created.
    show->emitters.clear();
    HandleClose(show->model);
    for (HGrDynaset dynaset : show->dynasets)
        HandleClose(dynaset);
    if (show->light)
        m.graphicsClose(show->light);
    if (show->sound) {
        m.sndStop(show->sound, 0);
        m.sndClose(show->sound);
    }
    delete show;
}
