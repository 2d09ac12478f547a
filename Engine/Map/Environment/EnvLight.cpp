// The environment's lights: the sun with the ambient light as its second colour in the global
// light zone, the same sun in a zone of its own for the sky and the water, and a white light in a
// third zone that follows the viewer's direction, turned a third of a half turn off it.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapModules.h"

namespace {

constexpr f32 VIEWER_SHARE = 0.35f;  // of the sun's intensity
constexpr f32 VIEWER_TURN = 1.0471976f;
constexpr u8 WHITE[3] = {0xFF, 0xFF, 0xFF};

GrVec3 Vec(const f32 v[3]) {
    return {v[0], v[1], v[2]};
}

// The white viewer light follows the sun's intensity but not its colour: an intensity of 0.8 gives
// it 0.28. EnvLightInit uses the same share, so a change to one must reach the other.
void SetSun(const CEnvLight& light, const MapLightGroup& group) {
    const MapModuleProcs& m = MapProcs();
    m.lightSetColor(light.sunLight, group.sunColor, group.sunIntensity);
    m.lightSetColor(light.sunLight2, group.sunColor, group.sunIntensity);
    m.lightSetColor(light.viewerLight, WHITE, group.sunIntensity * VIEWER_SHARE);
}

// Both copies of the sun carry the ambient colour; the viewer light gets none.
void SetAmbient(const CEnvLight& light, const MapLightGroup& group) {
    MapProcs().lightSetSecondColor(light.sunLight, group.ambientColor, group.ambientIntensity);
    MapProcs().lightSetSecondColor(light.sunLight2, group.ambientColor, group.ambientIntensity);
}

// Gives a unit vector in the x-z plane. Up is -z, so an angle of 0.7853982 gives (0.707, 0,
// 0.707), light that travels downward.
void PointSun(CEnvLight* light, f32 angle) {
    light->sunDirection[0] = std::cos(angle);
    light->sunDirection[1] = 0;
    light->sunDirection[2] = std::sin(angle);
}

}  // namespace

// The direction is computed before it is sent, a zone is made before its light, and SetAmbient
// runs once both sun lights exist. The viewer light gets its direction from the first
// EnvLightUpdate whose view is not vertical.
void EnvLightInit(CEnvLight* light, const MapRect& rect, const MapLightGroup& group) {
    const MapModuleProcs& m = MapProcs();
    PointSun(light, group.sunAngle);
    light->sunLight = m.lightCreateGlobal(GR_LIGHT_DIRECTIONAL, group.sunColor, group.sunIntensity);
    light->viewerZone = m.lightZoneCreate(0);
    light->viewerLight = m.lightCreate(light->viewerZone, GR_LIGHT_DIRECTIONAL, WHITE, group.sunIntensity * VIEWER_SHARE);
    light->sunZone = m.lightZoneCreate(GR_LIGHT_ZONE_NO_GLOBAL);
    light->sunLight2 = m.lightCreate(light->sunZone, GR_LIGHT_DIRECTIONAL, group.sunColor, group.sunIntensity);
    m.lightSetDirection(light->sunLight, Vec(light->sunDirection), false);
    m.lightSetDirection(light->sunLight2, Vec(light->sunDirection), false);
    SetAmbient(*light, group);
    m.lightZoneSetArea(nullptr, PartitionRect{rect.x0, rect.y0, rect.x1, rect.y1}, 32);
}

// Sends colours and sun direction on only where the two groups differ, so previous must hold what
// the lights were last given. sunDirection itself is refreshed on each call, which keeps
// EnvLightGetDirection current for the sun sprite.
void EnvLightUpdate(CEnvLight* light, const f32 viewDir[3], const MapLightGroup& previous,
                    const MapLightGroup& group) {
    const MapModuleProcs& m = MapProcs();
    PointSun(light, group.sunAngle);
    if (std::memcmp(previous.sunColor, group.sunColor, 3) || previous.sunIntensity != group.sunIntensity)
        SetSun(*light, group);
    if (std::memcmp(previous.ambientColor, group.ambientColor, 3) || previous.ambientIntensity != group.ambientIntensity)
        SetAmbient(*light, group);
    if (previous.sunAngle != group.sunAngle) {
        m.lightSetDirection(light->sunLight, Vec(light->sunDirection), false);
        m.lightSetDirection(light->sunLight2, Vec(light->sunDirection), false);
    }
    // w = -viewDir turned by a third of a half turn about a = up x viewDir (up = (0, 0, -1)); a
    // vertical view has no axis and keeps the last direction.
    const f32 a[3] = {viewDir[1], -viewDir[0], 0};
    const f32 length = std::sqrt(a[0] * a[0] + a[1] * a[1]);
    // Written as a negated test so that a NaN length also leaves here, before the division.
    if (!(length > 0))
        return;
    const f32 axis[3] = {a[0] / length, a[1] / length, 0};
    const f32 w[3] = {-viewDir[0], -viewDir[1], -viewDir[2]};
    const f32 c = std::cos(VIEWER_TURN), s = std::sin(VIEWER_TURN);
    const f32 cross[3] = {w[1] * axis[2] - w[2] * axis[1], w[2] * axis[0] - w[0] * axis[2],
                          w[0] * axis[1] - w[1] * axis[0]};
    const f32 dot = axis[0] * w[0] + axis[1] * w[1] + axis[2] * w[2];
    f32 turned[3];
    // Rodrigues' rotation with the cross product taken as w x axis, which sets the sense of the
    // turn. The axis is perpendicular to w, so dot is zero but for rounding. A view of (1, 0, 0)
    // has the axis (0, -1, 0) and gives (-0.5, 0, 0.866): back against the view and downward.
    for (u32 i = 0; i < 3; ++i)
        turned[i] = w[i] * c + cross[i] * s + axis[i] * dot * (1 - c);
    m.lightSetDirection(light->viewerLight, Vec(turned), false);
}

// The choice stays current until the next call, so a caller that picked 1 or 2 passes 0 to return
// to the default.
void EnvLightSelectZone(const CEnvLight& light, u32 zone) {
    const MapModuleProcs& m = MapProcs();
    switch (zone) {
        case 0:
            m.lightZoneResetCurrent();
            break;
        case 1:
            m.lightZoneSetCurrent(light.viewerZone);
            break;
        case 2:
            m.lightZoneSetCurrent(light.sunZone);
            break;
        default:
            ASSERT_SWITCH(zone);
    }
}

void EnvLightGetDirection(const CEnvLight& light, f32 direction[3]) {
    std::memcpy(direction, light.sunDirection, sizeof(light.sunDirection));
}

// Null handles are skipped, and the reset at the end keeps closed handles from being used or
// closed again.
void EnvLightDestroy(CEnvLight* light) {
    const MapModuleProcs& m = MapProcs();
    for (const void* handle : {(const void*)light->sunLight, (const void*)light->viewerZone,
                               (const void*)light->viewerLight, (const void*)light->sunZone,
                               (const void*)light->sunLight2})
        if (handle)
            m.graphicsClose(handle);
    *light = CEnvLight{};
}
