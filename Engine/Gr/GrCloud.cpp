// Particle clouds: creation and setters, the update (particle steps, obstacles, emitter runs
// and births) and the ramps. The geometry that the back end asks for is in GrCloudGeo.cpp.
#include "Engine/Gr/GrCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTrans.h"

using namespace IGrCloud;

namespace {

constexpr float PI = 3.14159265358979323846f;
constexpr float BOUND_LIMIT = 1000000.0f;
constexpr u32 RAMP_MAX_SAMPLES = 256;
constexpr float RAMP_SAMPLES_PER_SECOND = 60.0f;
// The particle reservation per emitter.
constexpr u32 RESERVE_PER_EMITTER = 128;

GrVec3 Mad(const GrVec3& a, const GrVec3& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

// A range from an effect record: both ends finite, min <= max.
bool CheckRange(const char* what, const char* name, const GrRange& r) {
    if (std::isfinite(r.min) && std::isfinite(r.max) && GrRangeIsValid(r))
        return true;
    LogMsg(2, "%s: the range %s {%g, %g} is not a range; refused.\n", what, name, (double)r.min, (double)r.max);
    return false;
}

void Extend(Box* box, const GrVec3& p) {
    if (p.x < box->min.x)
        box->min.x = p.x;
    else if (p.x > box->max.x)
        box->max.x = p.x;
    if (p.y < box->min.y)
        box->min.y = p.y;
    else if (p.y > box->max.y)
        box->max.y = p.y;
    if (p.z < box->min.z)
        box->min.z = p.z;
    else if (p.z > box->max.z)
        box->max.z = p.z;
}

bool Within(float v) {
    return std::fabs(v) < BOUND_LIMIT;  // false for NaN
}

// Removes the normal component of x (n . x) n.
GrVec3 RemoveNormal(const GrVec3& x, const GrVec3& n) {
    // n must have unit length for the normal part to vanish: x = (3, -2, 0) with n = (0, 1, 0)
    // gives (3, 0, 0).
    return Mad(x, n, -GrVecDot(n, x));
}

// The Hermite path of one emitter run, per axis c0 + c1 s + c2 s^2 + c3 s^3.
struct Path {
    GrVec3 c0, c1, c2, c3;
    GrVec3 At(float s) const {
        return {c0.x + s * (c1.x + s * (c2.x + s * c3.x)), c0.y + s * (c1.y + s * (c2.y + s * c3.y)),
                c0.z + s * (c1.z + s * (c2.z + s * c3.z))};
    }
    // The slope is per unit of s, that is, per whole run; RunEmitter divides it by dt to get a
    // velocity.
    GrVec3 Tangent(float s) const {
        return {c1.x + s * (2 * c2.x + s * (3 * c3.x)), c1.y + s * (2 * c2.y + s * (3 * c3.y)),
                c1.z + s * (2 * c2.z + s * (3 * c3.z))};
    }
};

float Axis(const GrVec3& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The coefficients make At(0) = p0, At(1) = p1, Tangent(0) = t0 and Tangent(1) = t1, so the
// tangents must be given per run, not per second. On one axis, from 0 to 10 with both tangents 0,
// c2 is 30 and c3 is -20, and At(0.5) is 7.5 - 2.5 = 5.
Path MakePath(const GrVec3& p0, const GrVec3& p1, const GrVec3& t0, const GrVec3& t1) {
    Path h;
    h.c0 = p0;
    h.c1 = t0;
    float c2[3], c3[3];
    for (int i = 0; i < 3; ++i) {
        const float a0 = Axis(p0, i), a1 = Axis(p1, i), s0 = Axis(t0, i), s1 = Axis(t1, i);
        c2[i] = 3 * (a1 - a0) - 2 * s0 - s1;
        c3[i] = 2 * (a0 - a1) + s0 + s1;
    }
    h.c2 = {c2[0], c2[1], c2[2]};
    h.c3 = {c3[0], c3[1], c3[2]};
    return h;
}

struct PositionNormal {
    // ConvertFvf writes raw vertices of a position and a normal straight into an array of this
    // struct, so the members must stay in this order with nothing added.
    GrVec3 position, normal;
};

}  // namespace

namespace IGrCloud {

u32 RoundClamped(double value, u32 last) {
    // Written as a negation so that NaN gives 0 as well as negative values. Both ends are handled
    // before the cast, because converting a double outside the range of u32 is undefined.
    if (!(value > 0))
        return 0;
    if (value >= (double)last)
        return last;
    return (u32)std::nearbyint(value);
}

CIGrCloud* CloudFromHandle(HGrCloud cloud) {
    CIGrDynamicSet* set = GrDynamicSetFromHandle(cloud);
    CIGrCloud* c = dynamic_cast<CIGrCloud*>(set);
    ASSERTMSG(c, "handle is a particle cloud");
    return c;
}

CIGrCloud::~CIGrCloud() {
    // Releases the references taken by GrCloudSetEmitterModel and GrCloudCreate. After GrCloudStop
    // the emitter list is empty, so their models are not released twice.
    for (Emitter& e : m_emitters)
        if (e.model)
            e.model->DecRef();
    if (m_rebirthCloud)
        m_rebirthCloud->DecRef();
    delete m_flipbook;
}

u32 CIGrCloud::RampIndex(float age) const {
    // m_rampRate is chosen so that the longest lifetime lands on the last sample: with 121 samples
    // over 2 seconds the rate is 60 and an age of 0.5 gives index 30. A rate of 0 gives index 0 at
    // every age. The colour ramp must hold at least one entry, or the subtraction wraps.
    return RoundClamped((double)(age * m_rampRate), (u32)m_colorRamp.size() - 1);
}

// Advances the particles from index first to the end by t and widens the box by the survivors.
// GrCloudUpdate passes 0 for the whole list; RunEmitter passes the last index to step one newborn
// alone.
void CIGrCloud::StepParticles(u32 first, float t, Box* box) {
    // Extend tests max only when min did not change, so it needs a box that already holds a point.
    // The first birth into an empty list also comes through here, with first equal to 0.
    if (first == 0 && !m_particles.empty()) {
        box->min = box->max = m_particles[0].position;
    }
    // Runs backward because a dead particle is replaced by the last one: that one has already been
    // stepped in this call, so no particle is stepped twice or missed. The order of the list is
    // not kept.
    for (u32 i = (u32)m_particles.size(); i-- > first;) {
        Particle& p = m_particles[i];
        p.age += t;
        bool dies = p.age > p.lifetime;
        if (!dies) {
            const GrVec3 oldPosition = p.position, oldVelocity = p.velocity;
            const GrVec3 a = Mad(p.acceleration, p.velocity, -m_drag);
            const GrVec3 dv = GrVecScale(a, t);
            // Adding half of dv gives the exact path under constant acceleration. With velocity
            // 10, acceleration -10 and t = 0.1, dv is -1 and the particle moves 9.5 * 0.1 = 0.95.
            p.position = Mad(p.position, Mad(p.velocity, dv, 0.5f), t);
            p.velocity = GrVecAdd(p.velocity, dv);
            dies = !m_obstacles.empty() && !Collide(p, oldPosition, oldVelocity, t);
        }
        if (dies) {
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        Extend(box, p.position);
    }
}

// Returns false when the particle must be removed. The obstacles are taken in list order, each
// seeing the position and velocity left by the ones before. oldVelocity is a copy that gets the
// same changes as p.velocity, so that a later obstacle does not blend in the velocity from before
// the earlier hit.
bool CIGrCloud::Collide(Particle& p, const GrVec3& oldPosition, GrVec3 oldVelocity, float t) const {
    for (const Obstacle& o : m_obstacles) {
        const GrVec3 n = {o.plane[0], o.plane[1], o.plane[2]};
        const float d = o.plane[3];
        const float dNew = GrVecDot(n, p.position) + d;
        if (dNew > 0)
            continue;
        const float dOld = GrVecDot(n, oldPosition) + d;
        if (dOld <= 0)
            continue;  // only a crossing from the front counts
        if (o.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // f is the part of the step before the crossing and g the part after it. With dOld = 3 and
        // dNew = -1, f is 0.75 and g is 0.25, and the blended position lies on the plane. The
        // signs tested above keep the divisor positive.
        const float f = dOld / (dOld - dNew), g = 1 - f;
        p.position = GrVecAdd(GrVecScale(oldPosition, g), GrVecScale(p.position, f));
        p.velocity = GrVecAdd(GrVecScale(oldVelocity, g), GrVecScale(p.velocity, f));
        if (GrVecDot(n, GrVecAdd(p.position, p.velocity)) + d > 0) {
            p.velocity = RemoveNormal(p.velocity, n);
            oldVelocity = RemoveNormal(oldVelocity, n);
            p.acceleration = RemoveNormal(p.acceleration, n);
        }
        switch (o.type) {
            case GR_CLOUD_OBSTACLE_BOUNCE:
                // Mirrors the velocity in the plane: (3, -2, 0) with the normal (0, 1, 0) becomes
                // (3, 2, 0).
                p.velocity = Mad(p.velocity, n, -2 * GrVecDot(n, p.velocity));
                oldVelocity = Mad(oldVelocity, n, -2 * GrVecDot(n, oldVelocity));
                break;
            case GR_CLOUD_OBSTACLE_DAMP:
                break;
            case GR_CLOUD_OBSTACLE_STICK:
                // With the acceleration gone too, nothing moves the particle in later steps and it
                // rests here until its lifetime ends. The continue skips the rest of the movement
                // but still tests the remaining obstacles.
                p.velocity = oldVelocity = p.acceleration = {0, 0, 0};
                continue;
            default:
                ASSERT_SWITCH(obstacle->type);
                return false;
        }
        // The parameter is the share of velocity lost in the hit: 0.25 leaves three quarters.
        p.velocity = Mad(p.velocity, p.velocity, -o.parameter);
        oldVelocity = Mad(oldVelocity, oldVelocity, -o.parameter);
        // Spends what is left of the step at the new velocity: with t = 0.1 and g = 0.25 that is
        // 0.025 seconds.
        p.position = Mad(p.position, p.velocity, t * g);
    }
    return true;
}

// Makes the births that fell due within dt, placing each at the point of the emitter's path where
// it was due and then stepping it to the end of the update. The timer carries the time since the
// last birth from one run to the next.
void CIGrCloud::RunEmitter(Emitter& e, float dt, Box* box) {
    const float acc = e.timer + dt;
    if (acc < e.period) {
        e.timer = acc;
        return;
    }
    const GrVec3 p1 = {e.matrix.m[0][3], e.matrix.m[1][3], e.matrix.m[2][3]};
    const GrVec3 v1 = GrVecScale(GrVecSub(p1, e.position), 1.0f / dt);
    const GrVec3 r0 = {e.matrix.m[0][0], e.matrix.m[0][1], e.matrix.m[0][2]};
    const GrVec3 r1 = {e.matrix.m[1][0], e.matrix.m[1][1], e.matrix.m[1][2]};

    // A model-shaped emitter takes the vertices of one of its submodels, once per run.
    std::vector<PositionNormal> vertices;
    // Whenever a condition below fails, vertices stays empty and the births of this run stay on
    // the path without an offset.
    if (e.shape == GR_CLOUD_SHAPE_MODEL && e.model && !e.submodels.empty()) {
        const u32 submodel = e.submodels[GrRand() % (u32)e.submodels.size()];
        const GrModuleProcs& procs = GrModules();
        CIGrIdObject* geometry = procs.modelGetSubmodelGeometry(e.model, submodel);
        if (geometry && geometry->GetType() == GR_ID_GEOSET) {
            u32 count = 0, fvf = 0;
            const void* source = nullptr;
            procs.geosetGetVertices(geometry, &count, &source, &fvf);
            if (count && source && (fvf & GR_FVF_POSITION)) {
                u32 transformCount = 0;
                const CGrMatrix* transforms = nullptr;
                procs.modelGetSubmodelTransforms(e.model, submodel, &transformCount, &transforms);
                vertices.resize(count);
                ConvertFvf(vertices.data(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, source, fvf, count, transforms,
                           transformCount, transformCount ? 1 : 0);
            }
        }
    }

    // The velocities are per second while s covers the whole run, hence the factor dt on both.
    const Path path = MakePath(e.position, p1, GrVecScale(e.velocity, dt), GrVecScale(v1, dt));
    e.timer = acc;
    // Births whose particles would be dead already are skipped, and so are those beyond the cap
    // (the oldest go); counts are taken in double, where no float is too large.
    const float longest = LongestLifetime();
    if (e.timer > longest) {
        // Whole periods are taken off, so the rhythm of the births is kept. With a timer of 10, a
        // longest lifetime of 2 and a period of 0.5, skip is 16 and the timer drops to 2.
        const double skip = std::nearbyint(((double)e.timer - longest) / e.period);
        e.timer -= (float)skip * e.period;
    }
    const double pending = std::floor((double)e.timer / e.period);
    if (pending > GR_CLOUD_MAX_PARTICLES)
        e.timer -= (float)(pending - GR_CLOUD_MAX_PARTICLES) * e.period;

    const bool spreadSet = !GrRangeIsZero(e.spread);
    // Oldest birth first: what remains in the timer after taking off a period is the time since
    // that birth. With dt = 0.1, a period of 0.03 and a timer of 0.11, the ages are 0.08, 0.05 and
    // 0.02, at s = 0.2, 0.5 and 0.8, and 0.02 is left for the next run. The births counter bounds
    // the loop even if rounding keeps the timer from falling.
    for (u32 births = 0; e.timer >= e.period && births <= GR_CLOUD_MAX_PARTICLES; ++births) {
        e.timer -= e.period;
        const float age = e.timer;
        // A full cloud still uses up the period, so these births are lost rather than postponed.
        if (m_particles.size() >= GR_CLOUD_MAX_PARTICLES)
            continue;
        const float s = (dt - age) / dt;
        Particle p{};
        p.position = path.At(s);
        GrVec3 offset = {0, 0, 0};
        switch (e.shape) {
            case GR_CLOUD_SHAPE_RING:
                if (spreadSet) {
                    const float angle = (float)GrRand() / 32767.0f * PI * 2;
                    const float radius = GrRangeSample(e.spread);
                    offset = GrVecAdd(GrVecScale(r0, radius * std::cos(angle)),
                                      GrVecScale(r1, radius * std::sin(angle)));
                }
                break;
            case GR_CLOUD_SHAPE_LINE:
                if (spreadSet)
                    offset = GrVecScale(r0, GrRangeSample(e.spread));
                break;
            case GR_CLOUD_SHAPE_MODEL:
                if (!vertices.empty()) {
                    const PositionNormal& v = vertices[GrRand() % (u32)vertices.size()];
                    // The vertex replaces the point on the path; the offset then points to the
                    // normal's side of the surface.
                    p.position = v.position;
                    if (spreadSet)
                        offset = GrRandomHemisphereVector(e.spread, v.normal);
                }
                break;
            case GR_CLOUD_SHAPE_RECT:
                if (spreadSet) {
                    const float u1 = ((float)GrRand() / 32767.0f - 0.5f) * 2;
                    const float u2 = ((float)GrRand() / 32767.0f - 0.5f) * 2;
                    // Here the range serves as two half-widths, not as limits of a random value:
                    // its upper end along r0 and its lower end along r1. A spread of 1 to 3 gives
                    // u1 * 3 and u2 * 1.
                    const float max = e.spread.min + e.spread.span;
                    offset = GrVecAdd(GrVecScale(r0, u1 * max), GrVecScale(r1, u2 * e.spread.min));
                }
                break;
            case GR_CLOUD_SHAPE_SPHERE:
                if (spreadSet)
                    offset = GrRandomVector(e.spread);
                break;
            default:
                ASSERT_SWITCH(emitter->shape);
        }
        p.position = GrVecAdd(p.position, offset);
        p.velocity = e.baseVelocity;
        if (!GrRangeIsZero(e.inherit))
            p.velocity = GrVecAdd(p.velocity, GrVecScale(GrVecScale(path.Tangent(s), 1.0f / dt),
                                                         GrRangeSample(e.inherit)));
        // The offset serves as the direction, so particles born further out leave faster, and
        // without a spread the radial range has no effect.
        if (!GrRangeIsZero(e.radial))
            p.velocity = GrVecAdd(p.velocity, GrVecScale(offset, GrRangeSample(e.radial)));
        if (!GrRangeIsZero(e.jitter))
            p.velocity = GrVecAdd(p.velocity, GrRandomVector(e.jitter));
        // GrCloudAddEmitter refuses masses that do not start above 0, which keeps this division
        // valid. The mass acts on m_force only; m_acceleration is the same for light and heavy
        // particles.
        p.inverseMass = 1.0f / GrRangeSample(e.mass);
        p.age = 0;
        p.lifetime = GrRangeSample(m_lifetime);
        p.acceleration = GrVecAdd(GrVecScale(m_force, p.inverseMass), m_acceleration);
        p.rotation = GrRand() & 15;
        m_particles.push_back(p);
        // Brings the newborn from its birth to the end of this update, through the same movement
        // and obstacles as the others. It may die in that step and leave the list again.
        StepParticles((u32)m_particles.size() - 1, age, box);
    }
    // Only float rounding can leave whole periods here (a period below the timer's precision).
    if (e.timer >= e.period)
        e.timer = std::fmod(e.timer, e.period);
    // The next path starts with the position and velocity at which this one ended, so consecutive
    // paths join without a kink.
    e.position = p1;
    e.velocity = v1;
}

void CIGrCloud::ReserveParticles() {
    const double longest = LongestLifetime();
    u64 sum = m_particles.size();
    // Estimates how many particles of one emitter live at once: a longest lifetime of 2 and a
    // period of 0.5 give 5, while a period of 0.01 would give 201 and is cut to 128. This sets
    // capacity only; the list can still grow beyond it.
    for (const Emitter& e : m_emitters)
        sum += (u64)std::min<double>(RESERVE_PER_EMITTER, std::trunc(longest / e.period) + 1);
    m_particles.reserve((size_t)std::min<u64>(sum, GR_CLOUD_MAX_PARTICLES));
}

bool CheckRampKeys(const char* what, u32 keyCount, const float* times, const void* values) {
    if (!keyCount || !times || !values) {
        LogMsg(2, "%s: a ramp needs keys; refused.\n", what);
        return false;
    }
    for (u32 i = 0; i < keyCount; ++i)
        if (!std::isfinite(times[i])) {
            LogMsg(2, "%s: key %u has no finite time; refused.\n", what, i);
            return false;
        }
    return true;
}

u32 CIGrCloud::RampSampleCount() const {
    // One sample for each sixtieth of a second and one for age 0: 2 seconds give 121, while 10
    // seconds would give 601 and are held to 256. A lifetime below a sixtieth gives a single
    // sample, and the callers' n - 1 then makes the rate 0.
    const double n = std::floor((double)LongestLifetime() * RAMP_SAMPLES_PER_SECOND) + 1;
    return n > RAMP_MAX_SAMPLES ? RAMP_MAX_SAMPLES : (u32)n;
}

}  // namespace IGrCloud

namespace {

float LerpScale(float f, float s0, float s1) {
    return f * s1 + (1 - f) * s0;
}

}  // namespace

HGrCloud GrCloudCreate(u32 transformIndex, float scale, const GrVec3& force, const GrVec3& acceleration, float drag,
                       GrRange particleLifetime, float rebirthProbability, HGrCloud rebirthCloud, u32 flags) {
    CIGrCloud* rebirth = rebirthCloud ? CloudFromHandle(rebirthCloud) : nullptr;
    // The refusals come before the cloud is allocated, so they have nothing to release. A NaN
    // probability without a rebirth cloud is refused too, as it compares unequal to 0.
    if (!rebirth && rebirthProbability != 0) {
        LogMsg(2, "GrCloudCreate: a rebirth probability of %g without a rebirth cloud; refused.\n",
               (double)rebirthProbability);
        return nullptr;
    }
    if (!CheckRange("GrCloudCreate", "particleLifetime", particleLifetime))
        return nullptr;
    if (!(particleLifetime.min > 0)) {
        LogMsg(2, "GrCloudCreate: a particle lifetime from %g; refused.\n", (double)particleLifetime.min);
        return nullptr;
    }
    particleLifetime.min = std::min(particleLifetime.min, GR_EFFECT_MAX_LIFETIME);
    particleLifetime.max = std::min(particleLifetime.max, GR_EFFECT_MAX_LIFETIME);

    CIGrCloud* c = new CIGrCloud(transformIndex);
    c->m_scale = scale;
    c->m_force = force;
    c->m_acceleration = acceleration;
    c->m_drag = drag;
    c->m_lifetime = GrRangeStore(particleLifetime);
    if (rebirth) {
        // The reference is held as long as this cloud exists and is released in the destructor.
        rebirth->IncRef();
        c->m_rebirthCloud = rebirth;
        // Stored as a whole number on a scale of 0 to 32767: a probability of 0.25 becomes
        // 8191.75, rounded to 8192. Values outside 0 to 1 are clamped and non-finite ones count as
        // 0.
        const double p = std::isfinite(rebirthProbability) ? std::clamp((double)rebirthProbability, 0.0, 1.0) : 0.0;
        c->m_rebirthThreshold = (u32)std::nearbyint(p * 32767);
    }
    c->m_flags = flags & (GR_CLOUD_QUAD_GEOMETRY | GR_CLOUD_FLAT_QUADS);
    if (c->m_flags & GR_CLOUD_FLAT_QUADS)
        c->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreateAs<HGrCloud>(c, "HGrCloud", GR_GEOSET_KEY);
}

// Returns the emitter's index, which the other emitter calls and the enabled array of
// GrCloudUpdate use. It stays valid until GrCloudStop clears the list.
u32 GrCloudAddEmitter(HGrCloud cloud, u32 shape, float period, GrRange spread, const GrVec3& baseVelocity,
                      GrRange inherit, GrRange radial, GrRange jitter, GrRange particleMass) {
    CIGrCloud* c = CloudFromHandle(cloud);
    const char* what = "GrCloudAddEmitter";
    if (shape >= GR_CLOUD_SHAPES) {
        LogMsg(2, "%s: unknown emitter shape %u; refused.\n", what, shape);
        return GR_CLOUD_NO_EMITTER;
    }
    if (!(period > 0)) {
        LogMsg(2, "%s: a period of %g; refused.\n", what, (double)period);
        return GR_CLOUD_NO_EMITTER;
    }
    if (!CheckRange(what, "spread", spread) || !CheckRange(what, "inherit", inherit) ||
        !CheckRange(what, "radial", radial) || !CheckRange(what, "jitter", jitter) ||
        !CheckRange(what, "particleMass", particleMass))
        return GR_CLOUD_NO_EMITTER;
    if (!(particleMass.min > 0)) {
        LogMsg(2, "%s: a particle mass from %g; refused.\n", what, (double)particleMass.min);
        return GR_CLOUD_NO_EMITTER;
    }
    Emitter e;
    e.shape = shape;
    // The lower limit bounds the number of births a run has to work through.
    e.period = std::max(period, GR_EFFECT_MIN_PERIOD);
    // Starting with a full period makes the first birth due at the very start of the first run,
    // where its age is dt and s is 0.
    e.timer = e.period;
    e.spread = GrRangeStore(spread);
    e.baseVelocity = baseVelocity;
    e.inherit = GrRangeStore(inherit);
    e.radial = GrRangeStore(radial);
    e.jitter = GrRangeStore(jitter);
    e.mass = GrRangeStore(particleMass);
    c->m_emitters.push_back(e);
    c->ReserveParticles();
    return (u32)c->m_emitters.size() - 1;
}

void GrCloudSetEmitterTransform(HGrCloud cloud, u32 emitter) {
    CIGrCloud* c = CloudFromHandle(cloud);
    if (emitter >= c->m_emitters.size())
        return;
    Emitter& e = c->m_emitters[emitter];
    // Copies the world transform current at the time of the call, so the caller must set it first;
    // later changes to it do not reach the emitter until this is called again.
    e.matrix = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    // Before the first update the emitter stands where it is placed, so that it does not sweep
    // in from the origin.
    if (!c->m_updated)
        e.position = {e.matrix.m[0][3], e.matrix.m[1][3], e.matrix.m[2][3]};
}

void GrCloudSetEmitterModel(HGrCloud cloud, u32 emitter, HGrModel model, u32 submodelCount, const u32* submodels) {
    CIGrCloud* c = CloudFromHandle(cloud);
    CIGrIdObject* m = model ? GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL) : nullptr;
    if (emitter == GR_CLOUD_NO_EMITTER || !submodelCount || !submodels) {
        LogMsg(2, "GrCloudSetEmitterModel: emitter %u with %u submodels; refused.\n", emitter, submodelCount);
        return;
    }
    if (emitter >= c->m_emitters.size())
        return;
    Emitter& e = c->m_emitters[emitter];
    // The new reference is taken before the old one is given up, so setting the same model again
    // cannot free it in between. A null model just detaches the old one.
    if (m)
        m->IncRef();
    if (e.model)
        e.model->DecRef();
    e.model = m;
    e.submodels.assign(submodels, submodels + submodelCount);
}

bool GrCloudSetColorRamp(HGrCloud cloud, u32 keyCount, const float* times, const u32* colors) {
    CIGrCloud* c = CloudFromHandle(cloud);
    if (!CheckRampKeys("GrCloudSetColorRamp", keyCount, times, colors))
        return false;
    // One key needs only one sample, unless a scale ramp exists: both ramps share m_rampRate and
    // the sample count, so the colour is then spread over the full length.
    if (keyCount < 2 && c->m_scaleRamp.empty()) {
        c->m_colorRamp.assign(1, colors[0]);
        c->m_rampRate = 0;
        return true;
    }
    const u32 n = c->RampSampleCount();
    // The last of the n samples falls on the longest lifetime; RampIndex relies on this.
    c->m_rampRate = (float)(n - 1) / c->LongestLifetime();
    FillRamp(&c->m_colorRamp, n, c->m_rampRate, keyCount, times, colors, LerpColor);
    return true;
}

bool GrCloudSetScaleRamp(HGrCloud cloud, u32 keyCount, const float* times, const float* scales) {
    CIGrCloud* c = CloudFromHandle(cloud);
    if (!CheckRampKeys("GrCloudSetScaleRamp", keyCount, times, scales))
        return false;
    // A single key becomes the constant m_scale. The colour ramp and its rate stay as they are.
    if (keyCount < 2) {
        c->m_scaleRamp.clear();
        c->m_scale = scales[0];
        return true;
    }
    const u32 n = c->RampSampleCount();
    c->m_rampRate = (float)(n - 1) / c->LongestLifetime();
    if (c->m_colorRamp.size() != n)
        c->m_colorRamp.assign(n, c->m_colorRamp[0]);
    FillRamp(&c->m_scaleRamp, n, c->m_rampRate, keyCount, times, scales, LerpScale);
    // With a ramp, m_scale holds the largest key, so the margin that GrCloudUpdate adds to the
    // bound covers the particles at their biggest. Negative keys do not count, as the search
    // starts from 0.
    float largest = 0;
    for (u32 i = 0; i < keyCount; ++i)
        largest = std::max(largest, scales[i]);
    c->m_scale = largest;
    return true;
}

bool GrCloudSetFlipbook(HGrCloud cloud, u32 cellX, u32 cellY, u32 start, u32 count, float fps) {
    CIGrCloud* c = CloudFromHandle(cloud);
    // Zero cell counts must be refused because both are divided by below; the limit on count
    // bounds the table of 8 floats a frame.
    if (!cellX || !cellY || !count || count > GR_CLOUD_MAX_FLIPBOOK_FRAMES) {
        LogMsg(2, "GrCloudSetFlipbook: %u x %u cells, %u frames; refused.\n", cellX, cellY, count);
        return false;
    }
    if (!c->m_flipbook)
        c->m_flipbook = new Flipbook;
    c->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    Flipbook& f = *c->m_flipbook;
    f.cellX = cellX;
    f.cellY = cellY;
    f.start = start;
    f.count = count;
    f.fps = fps;
    f.uv.resize((size_t)count * 8);
    const float du = 1.0f / (float)cellX, dv = 1.0f / (float)cellY;
    for (u32 i = 0; i < count; ++i) {
        // Cells are numbered along rows, and the sum is taken in 64 bits so that a large start
        // cannot wrap. With 4 x 2 cells, start 2 and i = 3, the cell is 5: column 1, row 1, so uc
        // is 0.25 and vc 0.5, and the four corners run around the cell up to (0.5, 1).
        const u64 cell = (u64)start + i;
        const float uc = du * (float)(cell % cellX), vc = dv * (float)(cell / cellX);
        const float frame[8] = {uc, vc, uc + du, vc, uc + du, vc + dv, uc, vc + dv};
        std::copy(frame, frame + 8, f.uv.begin() + (size_t)i * 8);
    }
    return true;
}

bool GrCloudSetObstacles(HGrCloud cloud, u32 count, const float (*planes)[4], const u32* types,
                         const float* parameters) {
    CIGrCloud* c = CloudFromHandle(cloud);
    if (count && (!planes || !types || !parameters)) {
        LogMsg(2, "GrCloudSetObstacles: %u obstacles without their arrays; refused.\n", count);
        return false;
    }
    // All entries are checked before the list is touched, so a refused call leaves the old
    // obstacles in force. A count of 0 passes and clears them.
    for (u32 i = 0; i < count; ++i) {
        if (types[i] >= GR_CLOUD_OBSTACLES) {
            LogMsg(2, "GrCloudSetObstacles: obstacle %u has the unknown type %u; refused.\n", i, types[i]);
            return false;
        }
        const bool finite = std::isfinite(planes[i][0]) && std::isfinite(planes[i][1]) &&
                            std::isfinite(planes[i][2]) && std::isfinite(planes[i][3]) && std::isfinite(parameters[i]);
        if (!finite) {
            LogMsg(2, "GrCloudSetObstacles: obstacle %u is not finite; refused.\n", i);
            return false;
        }
    }
    c->m_obstacles.resize(count);
    for (u32 i = 0; i < count; ++i) {
        Obstacle& o = c->m_obstacles[i];
        std::copy(planes[i], planes[i] + 4, o.plane);
        o.type = types[i];
        o.parameter = parameters[i];
    }
    return true;
}

bool GrCloudUpdate(HGrCloud cloud, float dt, u32 enabledCount, const u32* enabled) {
    CIGrCloud* c = CloudFromHandle(cloud);
    // Set even when dt is 0: from then on GrCloudSetEmitterTransform no longer moves the start of
    // the path, and the emitter sweeps to its new place instead.
    c->m_updated = 1;
    GrPerfCount(GR_COUNTER_CLOUD_ELEMENTS, (u32)c->m_particles.size());
    // 0 asks only; so do times that are negative or not numbers.
    if (!(dt > 0))
        return !c->m_particles.empty();
    constexpr float inf = std::numeric_limits<float>::infinity();
    Box box = {{inf, inf, inf}, {-inf, -inf, -inf}};
    // The existing particles go before the emitters run, because newborns are stepped by their own
    // age only and must not get the full dt as well.
    c->StepParticles(0, dt, &box);
    // Emitters beyond enabledCount, and all of them when enabled is null, do not run and their
    // timers stand still.
    const u32 n = std::min<u32>(enabled ? enabledCount : 0, (u32)c->m_emitters.size());
    for (u32 e = n; e-- > 0;)
        if (enabled[e])
            c->RunEmitter(c->m_emitters[e], dt, &box);
    // A box that received no point is still infinite and fails here, so an empty cloud without
    // births clears its bound.
    const bool inside = Within(box.min.x) && Within(box.min.y) && Within(box.min.z) && Within(box.max.x) &&
                        Within(box.max.y) && Within(box.max.z);
    if (!inside) {
        c->ResetBounds();
    } else {
        // The box holds only the particles' centres; the margin, in proportion to m_scale, makes
        // room for their size.
        const float grow = 1.5f * c->m_scale;
        c->UpdateBounds({box.min.x - grow, box.min.y - grow, box.min.z - grow},
                        {box.max.x + grow, box.max.y + grow, box.max.z + grow});
    }
    return !c->m_particles.empty();
}

// Ends the births but lets the living particles go on. Returns the time until the last of them
// reaches its lifetime, or 0 if there are none; the caller must keep updating the cloud for them
// to move and age.
float GrCloudStop(HGrCloud cloud) {
    CIGrCloud* c = CloudFromHandle(cloud);
    for (Emitter& e : c->m_emitters)
        if (e.model)
            e.model->DecRef();
    c->m_emitters.clear();
    float longest = 0;
    for (const Particle& p : c->m_particles)
        longest = std::max(longest, p.lifetime - p.age);
    return longest;
}

u32 GrCloudGetParticleCount(HGrCloud cloud) {
    return (u32)CloudFromHandle(cloud)->m_particles.size();
}
