// Placement validation and the placement matrix.
#include "Engine/Model/MdlPlace.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTrans.h"

namespace {

// Squared length, which spares a square root; the forward/up log message prints this value as its
// mag.
float LengthSq(const MathVec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Drops a stale oriented bit before setting the new bits, so each placement decides it afresh;
// other flags and the scale stay as they were.
void Place(ModelPlacement* place, u32* flags, const MathVec3& position, const MathVec3& forward, const MathVec3& up,
           u32 bits) {
    place->position = position;
    place->forward = forward;
    place->up = up;
    *flags = (*flags & ~MODEL_INST_ORIENTED) | bits;
}

}  // namespace

// The tolerance is on the squared length: 1.004 passes (1.008), 1.006 fails (about 1.012). A NaN
// component fails too, since the comparison is then false.
bool ModelPlacementVectorValid(const MathVec3& v) {
    return std::fabs(LengthSq(v) - 1.0f) < 0.01f;
}

void ModelPlaceSetPosition(ModelPlacement* place, u32* flags, const MathVec3& position, const MathVec3& forward,
                           const MathVec3& up) {
    // One bad vector replaces both with the defaults, so a given vector is never paired with a
    // default one here. The position is kept either way.
    if (ModelPlacementVectorValid(forward) && ModelPlacementVectorValid(up)) {
        Place(place, flags, position, forward, up, MODEL_INST_DIRTY | MODEL_INST_ORIENTED);
        return;
    }
    LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", (double)forward.x,
           (double)forward.y, (double)forward.z, (double)LengthSq(forward), (double)up.x, (double)up.y, (double)up.z,
           (double)LengthSq(up));
    Place(place, flags, position, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, MODEL_INST_DIRTY | MODEL_INST_ORIENTED);
}

void ModelPlaceSetPositionDir(ModelPlacement* place, u32* flags, const MathVec3& position, const MathVec3& forward) {
    if (!ModelPlacementVectorValid(forward))
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", (double)forward.x, (double)forward.y,
               (double)forward.z);
    Place(place, flags, position, forward, MODEL_DEFAULT_UP, MODEL_INST_DIRTY | MODEL_INST_ORIENTED);
}

void ModelPlaceSetPositionOnly(ModelPlacement* place, u32* flags, const MathVec3& position) {
    // With the oriented bit clear, ModelPlacementApplyWorld only translates; the default vectors
    // stored here do not enter its matrix.
    Place(place, flags, position, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, MODEL_INST_DIRTY);
}

void ModelPlaceSetScale(ModelPlacement* place, u32* flags, float scale) {
    // Both bounds are exclusive, so zero is rejected.
    ASSERTMSG(scale > 0.0f, "scale>0");
    ASSERTMSG(scale < 10000.0f, "scale<10000.0f");
    place->scale = scale;
    *flags |= MODEL_INST_DIRTY;
}

// The rows are forward x up, forward and up, with x and z negated, then the unscaled position.
// Forward (1,0,0), up (0,0,1) and scale 2 give (0,-2,0), (-2,0,0) and (0,0,-2).
void ModelPlacementRows(const ModelPlacement& place, float scale, float rows[3][4]) {
    const MathVec3& f = place.forward;
    const MathVec3& u = place.up;
    const MathVec3& p = place.position;
    const MathVec3 s{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float out[3][4] = {
        {-s.x * scale, s.y * scale, -s.z * scale, p.x},
        {-f.x * scale, f.y * scale, -f.z * scale, p.y},
        {-u.x * scale, u.y * scale, -u.z * scale, p.z},
    };
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            rows[r][c] = out[r][c];
}

void ModelPlacementApplyWorld(const ModelPlacement& place, u32 flags) {
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    if (flags & MODEL_INST_ORIENTED) {
        float rows[3][4];
        // Scale 1 here because place.scale is applied once below for both branches; passing it
        // here as well would apply it twice.
        ModelPlacementRows(place, 1.0f, rows);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{place.position.x, place.position.y, place.position.z});
    }
    if (place.scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, place.scale);
}
