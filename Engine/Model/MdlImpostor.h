// Impostors: far away, a model is drawn as one textured quad showing a picture of it rendered
// beforehand from the direction in which the camera sees it. Instances of one model facing
// within one 45-degree sector share a target set of eight pictures (one a viewing angle); the
// pictures live in rectangles of 14 shared 256 x 256 render-target sheets, the most used kept
// and the others evicted when room runs out. The fade value of an impostor moves one unit a
// tick between 0 (the model) and 150000 (the quad), so a full cross-fade takes 1.5 s. Pictures
// are rendered at once, inside the update that asks for them. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"

DECLARE_HANDLE(HGrTextureSheet);
class CModel;
class CModelGeometry;
class CModelSkeleton;
struct ModelView;

constexpr u32 MODEL_IMPOSTOR_ANGLES = 8;
constexpr i32 IMPOSTOR_FADE_MAX = 150000;
constexpr u32 IMPOSTOR_SHEET_COUNT = 14;
constexpr u32 IMPOSTOR_SHEET_SIZE = 256;
// Bit of device metric 19: the device can draw impostors (and renders their pictures).
constexpr u32 GR_CAPS_IMPOSTORS = 0x100000;

// The angle (0..7) of a horizontal direction; for the direction from a camera to a model, the
// angle whose picture camera lies closest to that camera.
u32 ImpostorAngleIndex(float x, float y);

// The sheets, when the default device can draw impostors (called by the interface shell once
// the device is ready); the shutdown frees every picture, quad and sheet.
void ImpostorInit();
void ImpostorShutdown();
bool ImpostorsEnabled();

// An instance's impostor: registered at construction (ids from 1), released with it.
u32 ImpostorRegister(CModelGeometry* geometry, CModelSkeleton* skeleton, const float position[3],
                     const float forward[3], const float up[3], u32 angleCount, u32 creationParam);
void ImpostorRelease(u32 id);
void ImpostorSetPlacement(u32 id, const float position[3], const float forward[3], const float up[3]);

// Update passes read here.
constexpr u32 IMPOSTOR_PASS_NEAR_NO_IMPOSTOR = 0x1;
constexpr u32 IMPOSTOR_PASS_KEEP = 0x2;

// Moves the fade value toward the impostor (far: Q >= threshold and a picture exists or has
// room) or the model, tallies the target's use, and makes the quad and picture when needed.
// 1 when the impostor is to be drawn; *judged is set when the decision was taken.
u32 ImpostorDecide(u32 id, const ModelView& view, float thresholdSq, i32 clock, u32 pass, u32* judged);
i32 ImpostorGetFade(u32 id);
HGrModel ImpostorGetModel(u32 id);
// Poses the quad facing the view at the impostor's position, tilted as the model is.
void ImpostorPlace(u32 id, const float facing[3][4], const float dir[2], float scale);
// The quad's alpha from the opacity and the fade; *modelOpacity what is left to the model.
// True when the fade is at its end (only the quad is drawn).
bool ImpostorApplyFade(u32 id, u32 opacity, u32* modelOpacity);
// The per-frame housekeeping (the clock before the frame's advance): pictures rendered again
// after a device reset, full sheets rechecked, and pictures reprioritised by use.
void ImpostorTick(i32 clock);

// The update's gate: non-zero when the model is drawn as its impostor (the quad queued on the
// list) and not evaluated itself.
u32 ModelTryImpostor(CModel* model, TArray<HGrModel>* list, u32 pass);

// Diagnostics and tests.
struct ImpostorStats {
    u32 pictures = 0;  // pictures in total
    u32 small = 0, large = 0, other = 0;
    u32 rendered = 0;  // pictures rendered since the last recheck
    u32 freeSheets = 0, fullSheets = 0;
    u32 liveSets = 0;
};
ImpostorStats ImpostorGetStats();
// The target set of an impostor and the picture state of one of its angles.
u32 ImpostorGetSet(u32 id);
struct ImpostorTargetInfo {
    u32 width = 0, height = 0;
    bool hasPicture = false;
    u32 useCount = 0;
    i32 lastUse = 0;
    float rect[4] = {};  // uMin, vMin, uMax, vMax
    float camera[3] = {};
};
ImpostorTargetInfo ImpostorGetTarget(u32 setId, u32 angle);
// The sheets, free ones first.
std::vector<HGrTextureSheet> ImpostorGetSheets();
