// Shadows under agents, laid on the ground as map overlays: a blob (a round darkening under the
// model) or a projected shadow, the model's silhouette rendered from the sun into a texture that
// the overlay stretches across the ground away from it. Projected shadows take their textures
// from a pool of texture groups that the shadow mode sets, the shadows nearest to the focus
// first; shadows that must change group fade out, switch and fade in again. A shadow fades with
// its distance to the camera and darkens with the map's light.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

DECLARE_HANDLE(HShadow);

// Shadow modes (the shadow quality setting): 0 and 1 blobs only; 2 one projected shadow of
// 128 x 128; 3 nine of 128 x 128; 4 thirty-two of 256 x 256.
constexpr u32 AV_SHADOW_MODES = 5;
// A model at least this wide (scaled cylinder radius) or tall stays a blob.
constexpr f32 AV_SHADOW_MAX_RADIUS = 150.0f, AV_SHADOW_MAX_HEIGHT = 200.0f;
// Full strength up to this camera distance; gone at the far one (2500 in mode 4).
constexpr f32 AV_SHADOW_NEAR = 1000.0f, AV_SHADOW_FAR = 1500.0f, AV_SHADOW_FAR_HIGH = 2500.0f;
// A group change fades out and in over this many seconds each way.
constexpr f32 AV_SHADOW_TRANSITION = 0.25f;
// The device capability (metric 19) that render-to-texture shadows need.
constexpr u32 AV_SHADOW_CAPS_RENDER_TARGETS = 0x80000;

void AvShadowInit();
void AvShadowShutdown();
// A mode past the last is refused, logged.
void AvShadowSetMode(u32 mode);
u32 AvShadowGetMode();

// A shadow of the model at the position (important: the focus agent's, ranked first and given
// a texture at once). Closing the handle destroys it.
HShadow AvShadowCreate(HModel model, const f32 position[3], bool important);
// Follows the model to the position on the plane; fades by the camera distance. *rendered
// becomes true when a projected shadow was rendered (which advanced the model by elapsed x
// factor). A position that is no finite number moves nothing; a time that is none counts as 0.
void AvShadowUpdate(HShadow shadow, HModel model, const f32 position[3], u32 plane, f32 elapsed, f32 factor,
                    f32 distance, bool* rendered);
// Fades out from full strength over the seconds (0: full strength, no fade).
void AvShadowFadeOut(HShadow shadow, f32 seconds);
// The frame's group changes start around the agent's view (the origin without one).
void AvShadowUpdateNear(u32 agentId);
// The running group change completes once its shadows have faded out.
void AvShadowTransitionFinish();

// What tests and checks read: the shadow's texture group (-1: blob), its fade value and its
// overlay.
struct AvShadowState {
    i32 group;
    f32 alpha;
    bool inTransition;
    const void* overlay;
};
AvShadowState AvShadowGetState(HShadow shadow);
