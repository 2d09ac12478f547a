// The character doll's camera: the table of the views it zooms into, the aim at a view from
// the model's bounds and attach points, the requests that pick a view, the wheel and drag that
// zoom and turn, and the eye that follows from target, yaw and zoom. The doll fills a model
// record from its model each time it aims; nothing here touches a model or a frame, so the
// camera's rules can be held apart from any drawing. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"

constexpr u32 GM_DOLL_CAMERA_MODES = 14;
constexpr u32 GM_DOLL_CAMERA_NONE = 14;
constexpr float GM_DOLL_BASE_FOV = 0.90757126f;    // 52 degrees, the whole figure
constexpr float GM_DOLL_NARROW_FOV = 0.17453294f;  // 10 degrees
constexpr float GM_DOLL_EYE_DISTANCE = 110;

struct GmDollCameraRow {
    u32 linkKey;
    float zReference;
    float fov;  // infinity: fitted to the figure
    float heightOffset;
    u32 followRotation;
};
const GmDollCameraRow& GmDollCameraGetRow(u32 mode);

// What the camera reads of the model when it aims.
class GmDollModelSource {
public:
    virtual bool Loaded() const = 0;
    // The bounding sphere (centre and radius), when the model has one.
    virtual bool Sphere(MathVec3* centre, float* radius) const = 0;
    virtual float Scale() const = 0;
    // The second value (the height) of the bounding cylinder.
    virtual float CylinderHeight() const = 0;
    // The attach points of the key: three floats a point each.
    virtual void LinkPoints(u32 key, TArray<float>* positions, TArray<float>* directions) const = 0;

protected:
    ~GmDollModelSource() = default;
};
using GmDollModelInfo = GmDollModelSource;

// The result of aiming at a view.
struct GmDollAim {
    MathVec3 point{0, 0, 0};
    float fov = GM_DOLL_BASE_FOV;
    float heightOffset = 0;
    bool follow = false;
    float yawNow = 0;
    float yawGoal = 0;
};

class GmDollCamera {
public:
    GmDollCamera();

    // Fit-height dolls centre their figure lower (their base target is z -34, else -40.12).
    void SetFitHeight(bool fitHeight) { m_fitHeight = fitHeight; }
    void SetNarrow(bool narrow) { m_narrow = narrow; }
    bool Narrow() const { return m_narrow; }

    // The view the doll zooms into (14: none); while none, the wheel and drags do not zoom.
    void SetMode(u32 mode) { m_mode = mode < GM_DOLL_CAMERA_MODES ? mode : GM_DOLL_CAMERA_NONE; }
    u32 Mode() const { return m_mode; }
    u32 ShotMode() const { return m_shotMode; }

    // False (nothing changed) when the model is not loaded. The mode is below 14.
    bool Aim(u32 mode, const GmDollModelInfo& model, GmDollAim* aim) const;

    // A view request: applied at once when the model is loaded, else kept until Start. Answers
    // whether it was applied.
    bool Request(u32 mode, bool immediate, const GmDollModelInfo& model);
    bool HasPending() const { return m_pendingMode != GM_DOLL_CAMERA_NONE; }
    // The model's animation started: a kept request is applied now.
    void Start(const GmDollModelInfo& model);

    // Wheel delta and vertical drag (units of 1/1000 of the zoom range, doubled).
    void Zoom(float amount, const GmDollModelInfo& model);
    // Horizontal drag.
    void Turn(float dx);
    // The frame's re-aim toward the zoomed view (a mode set), then the springs' step.
    void Step(float seconds, const GmDollModelInfo& model);
    // Re-aims for the current mode after a zoom or a frame; nothing without a mode.
    void Reaim(const GmDollModelInfo& model);
    // The target and fov take their goals at once (a new look).
    void Settle();

    MathVec3 Eye() const;
    MathVec3 Target() const { return m_target.current; }
    float Fov() const { return m_fov.current; }
    float Zoom() const { return m_zoom.current; }
    float ZoomGoal() const { return m_zoom.target; }
    float Yaw() const { return m_yaw.current; }
    float YawGoal() const { return m_yaw.target; }
    float FovGoal() const { return m_fov.target; }
    MathVec3 TargetGoal() const { return m_target.target; }

private:
    void Apply(u32 mode, bool immediate, const GmDollAim& aim);
    MathVec3 Base() const;

    MathSmoothDamp3State m_target;
    MathSmoothDamp1State m_fov;
    MathSmoothDamp1State m_zoom;
    MathSmoothDamp1State m_yaw;
    float m_heightOffset = 0;
    u32 m_mode = GM_DOLL_CAMERA_NONE;
    u32 m_shotMode = GM_DOLL_CAMERA_NONE;
    u32 m_pendingMode = GM_DOLL_CAMERA_NONE;
    bool m_pendingImmediate = false;
    bool m_narrow = false;
    bool m_fitHeight = false;
};
