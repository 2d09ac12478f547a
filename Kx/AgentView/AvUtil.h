// Small geometry of the agent views: model action points, angle wrapping and the ray test of an
// upright cylinder; and the module's two logging forms.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

// The first action point of the model with the key: true with its position, else false and
// (0, 0, 0).
bool AvActionPointGet(HModel model, u32 pointId, f32 out[3]);
// The first count action points with the key (3 floats each); false when the model has fewer.
bool AvActionPointsGet(HModel model, u32 pointId, f32* out, u32 count);
// Frees the scratch array of the point queries (module shutdown).
void AvActionPointsFree();

// One step into [-pi, pi]: above pi subtract 2 pi, below -pi add 2 pi.
void AvUtilWrapAngle(f32* angle);

// A unit ray whose horizontal part squared is at most this is taken as vertical (over the
// pick's 5,000 units it strays less than a hundredth of a unit).
constexpr f32 AV_RAY_VERTICAL = 1e-12f;

// An upright cylinder (centre, radius, z from zLow to zHigh; z points down) against a ray.
struct AvRayCylinder {
    f32 centre[2];
    f32 radius;
    f32 zLow, zHigh;
    f32 origin[3];
    f32 direction[3];
    f32 distance;  // in: the nearest hit so far; out: the entry on a hit
};
// False when the ray's line misses the circle, when both crossings lie beyond the distance or
// when the ray passes wholly above or below the cylinder there; else the nearer crossing
// becomes the distance. A vertical ray inside the circle crosses at zLow and zHigh.
bool AvUtilRayCylinder(AvRayCylinder* test);

// printf-style formats, at most 256 characters logged at the severity.
void AvLogf(int severity, const char16_t* format, ...);
// The same text after the name in text 1864 ("name: text"), logged once it is decoded.
void AvLogNamed(int severity, const char16_t* codedName, const char16_t* format, ...);
