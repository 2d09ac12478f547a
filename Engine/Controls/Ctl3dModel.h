// Model controls: a 3-D model control that owns a model instance from a model file, a camera
// and one directional light and draws the model itself inside its frame's client viewport,
// between the frame's lower and upper content layers; and a drag-model control that shows a
// graphics model built by its user on content layer 4 (dragged objects). Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Model/MdlApi.h"

// ---- The 3-D model control ----------------------------------------------------------------------
// Its creator gives the frame FRAME_STYLE_MODEL_RENDER so that the render pass asks it to draw,
// and sets a model and a light before the frame is first shown.

enum : u32 {
    CTL_3DMODEL_MSG_SET_EYE = FRAME_MSG_EX,  // wparam: const GrVec3*
    CTL_3DMODEL_MSG_SET_LIGHT = 71,          // wparam: const Ctl3dModelLight*
    CTL_3DMODEL_MSG_SET_MODEL = 73,          // wparam: const char16_t* model file
    CTL_3DMODEL_MSG_PLAY = 74,               // wparam: const Ctl3dModelSequence*
    CTL_3DMODEL_MSG_SET_TARGET = 75,         // wparam: const GrVec3*
};

// Colours are three bytes in memory order (blue, green, red). Both intensities 0: no light.
struct Ctl3dModelLight {
    u8 secondColor[3];
    float secondIntensity;
    GrVec3 direction;
    u8 mainColor[3];
    float mainIntensity;
};

struct Ctl3dModelSequence {
    u32 flags;
    u32 sequence;
};

// The model services the control uses: model instances are built apart from the controls and
// given at start-up (Kx/Main/MainWireEngine.cpp). A member left null makes no model.
struct Ctl3dModelProcs {
    HModel (*create)(const char16_t* file, const float position[3], u32 flags);
    // Advances the animation and appends the instance's current graphics models.
    void (*update)(HModel model, float seconds, TArray<HGrModel>* models);
    void (*play)(HModel model, u32 sequence, u32 flags);
};
void Ctl3dModelSetProcs(const Ctl3dModelProcs* procs);

i32 Ctl3dModelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void Ctl3dModelSetEye(FrameId frameId, const GrVec3& eye);
void Ctl3dModelSetLight(FrameId frameId, const GrVec3& direction, const u8 mainColor[3], float mainIntensity,
                        const u8 secondColor[3], float secondIntensity);
void Ctl3dModelSetModel(FrameId frameId, const char16_t* modelFile);
void Ctl3dModelPlay(FrameId frameId, u32 sequence, u32 flags);

// ---- The drag-model control ---------------------------------------------------------------------

enum : u32 {
    CTL_DRAGMODEL_MSG_SET_MODEL = FRAME_MSG_EX,  // wparam: const HGrModel* (the model or null)
};

// Create parameter: a const HGrModel*, or null. The control keeps its own reference.
i32 CtlDragModelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
