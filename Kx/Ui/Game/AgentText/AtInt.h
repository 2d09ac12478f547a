// Between the files of the texts over agents: the base object every kind builds on (projection,
// placement, hiding), the avoidance's node and registry, the floaters' list and the module's
// shared state.
#pragma once

#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMaterial.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/AgentText/AtAvoidList.h"

// Flags of an agent text.
enum : u32 {
    AT_FLAG_BACKGROUND = 0x1,
    AT_FLAG_BACKGROUND_1 = 0x2,  // the darker background
    AT_FLAG_OFF_SCREEN = 0x4,    // hidden until the agent is projected into the view
    AT_FLAG_CUT = 0x8,           // bubble: cut long texts
    AT_FLAG_CLICKABLE = 0x10,    // presses select the agent, hovering highlights it
    AT_FLAG_ABOVE = 0x20,        // anchored radius + 12 above the agent
    AT_FLAG_ABOVE_75 = 0x40,     // anchored 0.75 radius + 12 above it
    AT_FLAG_MARKER = 0x80,       // name: the status marker; bubble: the duration was given
};

// Depths at or below this are not in front of the camera (a point at depth 0 would divide by 0).
constexpr f32 AT_DEPTH_MIN = 1e-4f;

class CAtBase {
public:
    explicit CAtBase(FrameId frameId) : m_frameId(frameId) {}
    virtual ~CAtBase() = default;
    CAtBase(const CAtBase&) = delete;
    CAtBase& operator=(const CAtBase&) = delete;

    // Anchor, rectangle and origin from the agent's place on the screen (nothing while it is
    // off screen).
    virtual void Place();
    // The anchor from the agent's position; false (and hidden) when it is not on screen.
    bool Project();
    // The rectangle of a w x h box centred on the anchor plus the offset, kept inside the view
    // horizontally; origin its lower-left corner.
    void PlaceBox(f32 w, f32 h);
    void HideUntilPlaced();
    void Show();

    u32 m_agent = 0;
    FrameVec2 m_origin{};
    FrameRect m_rect{};
    FrameVec2 m_anchor{};
    u32 m_flags = 0;
    FrameId m_frameId;
    FrameVec2 m_offset{};
    f32 m_scale = 1;
    i32 m_kind = 2;
    i32 m_number = 0;
};

// The base of names, bubbles and party labels: in the registry from construction to
// destruction, placed and stacked by every avoidance pass.
class CAtAvoid : public CAtBase {
public:
    explicit CAtAvoid(FrameId frameId);
    ~CAtAvoid() override;
    // Out of the registry and the order (the destructor's first step; shutdown's for a frame
    // already on its way out).
    void Leave();

    AtAvoidNode m_node{};
    bool m_registered = false;
    CAtAvoid* m_registryPrev = nullptr;
    CAtAvoid* m_registryNext = nullptr;
};

// The object bound to a frame (its class slot), or null.
template <typename T>
T* AtObject(const FrameMsgHeader& hdr) {
    return hdr.param ? reinterpret_cast<T*>(*hdr.param) : nullptr;
}

// The module's shared state, made by AtInitialize and released by AtShutdown.
struct AtState {
    HGrMaterial background[2] = {};
    bool started = false;
};
AtState& AtStateGet();

// The registry's start and end (AtInitialize, AtShutdown: every CAtAvoid still alive deleted).
void AtAvoidInit();
void AtAvoidShutdown();

// The floaters' part of start and stop, and the party icon list's.
void AtFloatInit();
void AtFloatShutdown();
void AtPartyInit();
void AtPartyShutdown();
void AtMonologShutdown();

// A record word that names an agent: in range, else logged (the kind's name) and false.
bool AtAgentInRange(uintptr_t word, const char* kind);

// ---- Floaters ----------------------------------------------------------------------------------

// A rising text: not in the avoidance; side-steps the floaters present once, when it is made.
class CAtFloat : public CAtBase {
public:
    explicit CAtFloat(FrameId frameId);
    ~CAtFloat() override;

    virtual void Update(f32 seconds);
    virtual void Measure(f32 size[2]);
    // Moves this floater sideways off every listed one it overlaps (alternating sides floater by
    // floater), then by the gap further; joins the list.
    void SideStep(f32 gap);
    void Join();

    u32 m_color = 0;
    u32 m_row = 0;
    CAtFloat* m_prev = nullptr;
    CAtFloat* m_next = nullptr;
    bool m_listed = false;
};

// The floaters' list in creation order (side-steps walk it).
CAtFloat* AtFloatListHead();
u32 AtFloatListCount();

// The three motion curves of the model floaters: scale, opacity and height over seconds.
enum : u32 { AT_SPLINE_POSITIVE, AT_SPLINE_NOT_POSITIVE, AT_SPLINE_MODEL_TEXT, AT_SPLINES };
struct AtCurve {
    const AtCurvePoint* points;
    u32 count;
    bool smooth;
};
struct AtSpline {
    AtCurve scale, opacity, height;
    f32 duration;
};
const AtSpline& AtSplineGet(u32 spline);

// The number floaters' shared art: the five glyph materials and the skill icons' image list.
enum : u32 { AT_NUMBER_MATERIALS = 5 };
HGrMaterial AtNumberMaterial(u32 index);
HFrameImageList AtNumberIconList();

// A floater drawn as a model and moved along a motion curve: scale, opacity and height by the
// seconds since it started; it ends with its curve.
class CAtModelFloat : public CAtFloat {
public:
    using CAtFloat::CAtFloat;
    ~CAtModelFloat() override;

    void Place() override;
    void Update(f32 seconds) override;
    void Measure(f32 size[2]) override;
    // Once the model exists: the base scale from the text scale, preference 7 and the camera's
    // distance, the first place, the side-step and the list.
    void Start();
    void Paint(const FramePaintedMsg& p);

    FrameVec2 m_baseOffset{};
    HGrModel m_model = nullptr;
    f32 m_modelWidth = 0, m_modelHeight = 0;
    f32 m_opacity = 0;
    u32 m_source = 0;
    u32 m_spline = 0;
    f32 m_elapsed = 0;
    f32 m_baseScale = 1;

private:
    void SetModelScale(f32 scale);
};
