// Internal interface between the control of post-processing (PostProcManager.cpp) and its
// targets and passes (PostProc.cpp).
#pragma once

#include "Engine/Services/PostProc/PostProc.h"

struct Coord2u;

namespace IPostProc {

// Dims of a target: a quarter (integer division) for targets 1 and 2, the back buffer's for
// the others; (0, 0) before the targets were made.
Coord2u GetDims(u32 index);

// Makes target i current, with a depth buffer when clearFlags has the depth bit or i is the
// back buffer, and clears it.
void BindTarget(u32 index, u32 clearFlags, u32 color);
// Makes target i current with a depth buffer and draws the models into it (mode 0).
void RenderScene(u32 index, const PostProcModelArray* models);
// Makes the back buffer current again when a target is.
void RestoreTarget();

// The passes: sources, destination, values. Each draws one full-screen model with its
// constants and flushes.
void PassMotionBlur(u32 source, u32 dest, float amount, float zoom);
void PassBlurH(u32 source, u32 dest, float weight);
void PassBlurV(u32 source, u32 dest, float weight);
void PassBloom(u32 source, u32 blur, u32 dest, float bloom);
void PassBloomScreen(u32 source, u32 blur, u32 dest, float bloom);
void PassBloomGrade(u32 source, u32 blur, u32 dest, float bloom, float saturation);
void PassBloomTint(u32 source, u32 blur, u32 dest, float bloom, float tint, float saturation, const float color[3]);
void PassDistort(u32 source, u32 blur, u32 dest, float bloom, float tint, float saturation, const float color[3],
                 float amplitude, float frequency, float phase);
void PassCopy(u32 source, u32 dest);
void PassDownsample(u32 source, u32 dest);

// Marks the scene target as holding a finished scene.
void SceneTargetFilled();

}  // namespace IPostProc
