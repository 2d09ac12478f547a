// Post-processing: full-screen effects on the rendered world. The scene is drawn into a render
// target (or the back buffer and copied), then blurred at a quarter of the screen and combined
// back with bloom, colour grading (saturation and a tint) or a wave distortion; last frame's
// scene can be drawn over the new one (motion blur), and after-effect models are drawn over the
// finished picture while the scene is a texture. The settings come from the map's environment
// (bloom, grade) and from scripts (every value, faded in and out), and are smoothed over time.
//
// This module sits above the graphics core's device, textures, materials and models, which it
// drives; nothing in the core includes it. Event (rendering) thread only; all state is
// process-wide.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"

DECLARE_HANDLE(HGrTexture);

// Scripted values in force.
enum : u32 {
    POSTPROC_SCRIPT_BLOOM = 0x1,
    POSTPROC_SCRIPT_DISTORT = 0x2,
    POSTPROC_SCRIPT_MOTION_BLUR = 0x4,
    POSTPROC_SCRIPT_GRADE = 0x8,
};

// Passes of a frame.
enum : u32 {
    POSTPROC_PASS_BLOOM = 0x1,
    POSTPROC_PASS_AFTER = 0x2,
    POSTPROC_PASS_MOTION_BLUR = 0x4,
    POSTPROC_PASS_GRADE = 0x8,
};

// Render targets; 0 stands for the back buffer.
enum : u32 {
    POSTPROC_TARGET_BACK_BUFFER = 0,
    POSTPROC_TARGET_QUARTER_A = 1,
    POSTPROC_TARGET_QUARTER_B = 2,
    POSTPROC_TARGET_SCENE = 3,
    POSTPROC_TARGET_SPARE = 4,
    POSTPROC_TARGETS = 5,
};

// Creation flags of the targets (PostProcSetup).
enum : u32 {
    POSTPROC_CREATE_QUARTER_A = 0x2,
    POSTPROC_CREATE_QUARTER_B = 0x4,
    POSTPROC_CREATE_SCENE = 0x8,
    POSTPROC_CREATE_SPARE = 0x10,
};

using PostProcModelArray = TArray<HGrModel>;

// ---- Control -----------------------------------------------------------------------------

// Enables the passes when the default device qualifies, and makes the system ready.
void PostProcInit();
// Releases targets and pass models, resets every value, disables the passes.
void PostProcShutdown();
u32 PostProcIsReady();
void PostProcReset();

// The map's environment.
void PostProcSetBloom(float amount, u32 addSmooth);
void PostProcSetEnvTint(float tintAmount, const u32* color, float saturation);

// Scripted values, weighted by the fade.
void PostProcEffectFadeIn(float seconds);
void PostProcEffectFadeOut(float seconds);
void PostProcSetEffectAmount(float bloom);
void PostProcSetEffectParams(float amplitude, float frequency, float speed);
void PostProcSetMotionBlur(float amount, float zoom);
void PostProcSetTintColor(float tintAmount, const u32* color, float saturation);
// The scripted grade alone (tint amount, saturation), the tint's colour as it stands.
void PostProcSetSaturation(float tintAmount, float saturation);

// Once per frame before rendering; dt in seconds.
void PostProcUpdate(float dt);
// Renders the frame: the scene, the passes, then the after models (after may be null). clearAll
// clears colour and depth, else depth only.
void PostProcRender(const PostProcModelArray* scene, const PostProcModelArray* after, u32 clearAll,
                    const u32* clearColor);
// Appends the grey overlay that stands in for bloom on frames without passes.
void PostProcAddBloomOverlay(PostProcModelArray* scene);

// What the last PostProcUpdate computed, and the passes of the frame.
struct PostProcOutputs {
    float bloom;
    float motionAmount, motionZoom;
    float tintAmount, saturation;
    float tint[3];
    float distortAmplitude, distortFrequency, distortPhase;  // amplitude weighted by the fade
    float fade;
    u32 scriptBits;
    u32 passes;
};
void PostProcGetOutputs(PostProcOutputs* out);

// ---- Targets and passes --------------------------------------------------------------------

// Adds target creation flags, clears a failed preparation, prepares the targets and looks up
// the pass constants.
void PostProcSetup(u32 flags);
// Non-zero when the targets are usable this frame (made, remade or revalidated as needed).
u32 PostProcEnsureTargets();
// The texture of a target (null for the back buffer or a target not made).
HGrTexture PostProcGetTarget(u32 index);
// Whether the scene target's pixels are undefined: made, remade or revalidated since the
// last frame that drew into it.
bool PostProcSceneTargetIsFresh();
// Releases the pass models and the targets. The program calls it when post-processing shuts
// down and when the last device goes; a second call finds nothing.
void PostProcRelease();
