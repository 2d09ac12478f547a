// The map's frame, driven from outside once per rendered frame: MapUpdate with the camera,
// then MapDrawReflection for the water's reflection, then MapDraw for the main pass. The map
// draws nothing itself: its elements put their visible models into the caller's lists, which
// get the current view. MapRenderOnce draws the whole map once from another camera (the load
// screen's picture). Each needs a current map.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

// z grows downward: the up vector (0, 0, -1) points straight up. direction gets the unit
// vector from the eye to the target. A camera that is not finite keeps the last one (logged
// once a map); an eye on the target keeps the last direction.
void MapUpdate(f32 elapsed, const f32 eye[3], const f32 target[3], const f32 up[3], f32 direction[3]);
// The caller's extra models (the agents') may be reflected.
void MapDrawReflection(f32 elapsed, u32 extraCount, const HGrModel* extraModels);
// Appends the map's visible models to models (required); extraModels, when given, get the view
// too. clear (when given) tells whether the frame must be cleared, with clearColor (required
// then: 0xAARRGGBB) the haze.
void MapDraw(f32 elapsed, TArray<HGrModel>* models, TArray<HGrModel>* extraModels, u32* clear, u32* clearColor);
// The haze's colour as the last update blended it (0xAARRGGBB, opaque): the colour of what the
// map draws nothing over, past the terrain's edge and below the sky's horizon.
u32 MapGetHazeColor();
// Renders the map once from the camera into the render target with its own depth, or through
// post-processing to the back buffer when none is given, and puts the map back to its camera.
void MapRenderOnce(const f32 eye[3], const f32 target[3], const f32 up[3], HGrTexture renderTarget);
