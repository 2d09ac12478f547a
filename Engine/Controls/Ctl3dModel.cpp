/*
 * Messages to the first control only store state: eye, target, light and model instance. All
 * drawing waits for FRAME_MSG_RENDER_MODELS, which advances the model and draws it with that state
 * under transforms, light and haze that are set up for the draw and undone after it. Model
 * instances come from a process-wide procedure table, so the table has to be filled before a model
 * is set. The second control keeps one counted reference to a finished graphics model and hands it
 * to its frame whenever the drag layer is repainted. The free functions at the end wrap their
 * arguments into the messages that the first control handles.
 */
#include "Engine/Controls/Ctl3dModel.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr u32 MODEL_FLAGS = 0x32;
constexpr float FIELD_OF_VIEW = 0.5235988f;  // 30 degrees
constexpr float Z_FAR = 1000.0f;
constexpr u32 CLEAR_FLAGS = 2;
constexpr u32 ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
constexpr u32 LAYER_DRAG = 4;

// The table is built on first use with null members, so each user tests the member it needs before
// calling it.
Ctl3dModelProcs& Procs() {
    static Ctl3dModelProcs procs{};
    return procs;
}

// The record of FRAME_MSG_RENDER_MODELS.
struct RenderModels {
    float seconds;
    float viewport[4];
};

class Ctl3dModel final : public CtlInstance {
public:
    void OnDestroy() {
        CloseLight();
        HandleCloseSafe(m_model);
        m_model = nullptr;
    }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        if (hdr.msgId == FRAME_MSG_RENDER_MODELS)
            Render(*reinterpret_cast<const RenderModels*>(wparam));
        return CTL_PASS;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    // The members are nulled after closing because both SetLight and OnDestroy come through here,
    // and a handle left behind would be closed twice.
    void CloseLight() {
        HandleCloseSafe(m_light);
        HandleCloseSafe(m_zone);
        m_light = nullptr;
        m_zone = nullptr;
    }
    void SetLight(const Ctl3dModelLight& light);
    void SetModel(const char16_t* file);
    void Render(const RenderModels& msg);

    // Eye and target both start at the origin, which gives no direction to look in, so at least
    // one must be set before the first render.
    GrVec3 m_eye{0, 0, 0};
    GrVec3 m_target{0, 0, 0};
    HGrLight m_light = nullptr;
    HGrLightZone m_zone = nullptr;
    HModel m_model = nullptr;
    // A working list, emptied and refilled at each update; it is a member so that its storage can
    // serve from frame to frame.
    TArray<HGrModel> m_models{64};
};

// The old light goes with its zone: a replaced zone has no other user.
void Ctl3dModel::SetLight(const Ctl3dModelLight& light) {
    // Closing comes before the intensity test, so a light with both intensities 0 removes the
    // current one. Render asserts a light as soon as there is a model, so that state suits only a
    // control that has no model to draw.
    CloseLight();
    if (light.mainIntensity == 0 && light.secondIntensity == 0)
        return;
    m_zone = GrLightZoneCreate(1);
    m_light = GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, light.mainColor, light.mainIntensity);
    GrLightSetDirection(m_light, light.direction, false);
    GrLightSetSecondColor(m_light, light.secondColor, light.secondIntensity);
    // The light rests inactive; Render activates it just for its own draw.
    GrLightDeactivate(m_light);
}

// The old instance is closed before the new one is made, so a failed load leaves the control empty
// instead of showing the previous model.
void Ctl3dModel::SetModel(const char16_t* file) {
    HandleCloseSafe(m_model);
    m_model = nullptr;
    const Ctl3dModelProcs& procs = Procs();
    if (!procs.create || !procs.update)
        return;
    const float position[3] = {0, 0, 0};
    m_model = procs.create(file, position, MODEL_FLAGS);
    if (!m_model)
        return;
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    m_models.Clear();
    // A step of 0 seconds collects the graphics models without moving the animation on.
    procs.update(m_model, 0, &m_models);
    // A model file that yields no graphics model draws nothing; it is no reason to stop.
    if (!m_models.Count()) {
        // The instance is kept in m_model, so later renders still update it and draw whatever
        // models it yields then.
        LOG_AT(1, "Model control: the model file shows no graphics model");
        return;
    }
    GrModelSetTransform(m_models[0], 0);
}

void Ctl3dModel::Render(const RenderModels& msg) {
    // A model file that could not be made (missing or refused content) draws nothing.
    if (!m_model)
        return;
    // Reached only with a model, so a control without one may be rendered before its light is set.
    ASSERTMSG(m_light, "m_light");
    // The update appends, so without this the models of the previous frame would be drawn again.
    m_models.Clear();
    if (Procs().update)
        Procs().update(m_model, msg.seconds, &m_models);
    // The perspective below pushes the projection itself: with the view pushed here, the two
    // pops at the end leave both stacks as they were.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, GrVec3{0, 0, -1});
    FrameSetPerspective(m_frameId, FIELD_OF_VIEW, Z_FAR, 0);
    const u32 count = m_models.Count();
    if (count) {
        GrModelSetViews(count, m_models.Ptr());
        GrModelSetLightZone(count, m_models.Ptr(), m_zone);
    }
    const u32 black = 0;
    // The clear is outside the count tests: an instance that yields no models still gets a cleared
    // background.
    GrDeviceClear(nullptr, CLEAR_FLAGS, &black);
    GrLightActivate(m_light);
    // The haze in force is saved and replaced with zero values for this draw; the pop below gives
    // the surrounding scene its own haze back.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    if (count)
        GrDeviceRenderModels(nullptr, count, reinterpret_cast<const void* const*>(m_models.Ptr()), 0);
    GrLightDeactivate(m_light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
}

CtlAnswer Ctl3dModel::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    // The pointers in wparam are used only during the call. No case invalidates the frame, so a
    // change shows at the next render message.
    switch (hdr.msgId) {
    case CTL_3DMODEL_MSG_SET_EYE:
        ASSERTMSG(wparam, "prop");
        m_eye = *reinterpret_cast<const GrVec3*>(wparam);
        return CTL_PASS;
    case CTL_3DMODEL_MSG_SET_LIGHT:
        ASSERTMSG(wparam, "prop");
        SetLight(*reinterpret_cast<const Ctl3dModelLight*>(wparam));
        return CTL_PASS;
    case CTL_3DMODEL_MSG_SET_MODEL:
        ASSERTMSG(wparam, "prop");
        SetModel(reinterpret_cast<const char16_t*>(wparam));
        return CTL_PASS;
    case CTL_3DMODEL_MSG_PLAY: {
        ASSERTMSG(wparam, "prop");
        const auto* play = reinterpret_cast<const Ctl3dModelSequence*>(wparam);
        if (!m_model) {
            // The request is dropped, not remembered: a model set later does not start this
            // sequence.
            LOG_AT(1, "Model control: no model to play sequence %#x on", play->sequence);
            return CTL_PASS;
        }
        if (Procs().play)
            Procs().play(m_model, play->sequence, play->flags);
        return CTL_PASS;
    }
    case CTL_3DMODEL_MSG_SET_TARGET:
        ASSERTMSG(wparam, "prop");
        m_target = *reinterpret_cast<const GrVec3*>(wparam);
        return CTL_PASS;
    default:
        return CTL_PASS;
    }
}

// The drag model: its own reference to a graphics model, added to layer 4 on each repaint.
class CtlDragModel final : public CtlInstance {
public:
    // The parameter points to a handle and is not the handle itself; a null pointer and a pointer
    // to a null handle both leave the control empty.
    void OnCreate(uintptr_t createParam) {
        FrameSetMouseFlags(m_frameId, 0, ALL_MOUSE_FLAGS);
        if (createParam)
            SetModel(*reinterpret_cast<const HGrModel*>(createParam));
    }
    void OnDestroy() { HandleCloseSafe(m_model); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        if (hdr.msgId == FRAME_MSG_PAINTED) {
            const auto* paint = reinterpret_cast<const FramePaintedMsg*>(wparam);
            // Layer 4 is bit 0x10 of the mask; a repaint of other layers alone adds nothing.
            if (m_model && (paint->layerMask & (1u << LAYER_DRAG)))
                FrameAddModels(m_frameId, 1, &m_model, LAYER_DRAG);
        }
        return 0;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        if (hdr.msgId == CTL_DRAGMODEL_MSG_SET_MODEL) {
            ASSERTMSG(wparam, "prop");
            SetModel(*reinterpret_cast<const HGrModel*>(wparam));
        }
        return 0;
    }

private:
    // The new reference is taken before the old one is closed, so setting the same model again
    // cannot drop its last reference in between. The invalidation brings the repaint that shows
    // the change.
    void SetModel(HGrModel model) {
        HGrModel old = m_model;
        m_model = model ? reinterpret_cast<HGrModel>(HandleDuplicate(model)) : nullptr;
        HandleCloseSafe(old);
        FrameInvalidateContent(m_frameId);
    }

    HGrModel m_model = nullptr;
};

}  // namespace

// The table is copied, so the caller's record need not outlive the call; null empties every
// member.
void Ctl3dModelSetProcs(const Ctl3dModelProcs* procs) {
    Procs() = procs ? *procs : Ctl3dModelProcs{};
}

i32 Ctl3dModelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<Ctl3dModel>(hdr, wparam, lparam);
}

void Ctl3dModelSetEye(FrameId frameId, const GrVec3& eye) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_EYE, reinterpret_cast<uintptr_t>(&eye), 0);
}

void Ctl3dModelSetLight(FrameId frameId, const GrVec3& direction, const u8 mainColor[3], float mainIntensity,
                        const u8 secondColor[3], float secondIntensity) {
    // The record lives on this stack, so the handler has to take what it needs during the send, as
    // SetLight does.
    Ctl3dModelLight light{};
    std::memcpy(light.secondColor, secondColor, 3);
    light.secondIntensity = secondIntensity;
    light.direction = direction;
    std::memcpy(light.mainColor, mainColor, 3);
    light.mainIntensity = mainIntensity;
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_LIGHT, reinterpret_cast<uintptr_t>(&light), 0);
}

void Ctl3dModelSetModel(FrameId frameId, const char16_t* modelFile) {
    ASSERTMSG(modelFile, "modelFile");
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_MODEL, reinterpret_cast<uintptr_t>(modelFile), 0);
}

void Ctl3dModelPlay(FrameId frameId, u32 sequence, u32 flags) {
    // The record holds flags first and sequence second, the reverse of the parameter order.
    Ctl3dModelSequence play{flags, sequence};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_PLAY, reinterpret_cast<uintptr_t>(&play), 0);
}

i32 CtlDragModelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlDragModel>(hdr, wparam, lparam);
}
