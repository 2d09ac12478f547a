// The base view: construction from its agent, movement and turning after the agent, the
// ground under it, the model's orientation and fade, the name text, the selection circle, the
// ray tests of the pick and the floating combat texts.
#include "Kx/AgentView/AvAgent.h"

#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Const/ConstSkill.h"

namespace {

// One of these bits is enough to show the name at any distance; the near-only rule in
// AvNameStateOf is reached when none is set.
constexpr u32 NAME_SHOWN_BITS = AV_FLAG_HOVER | AV_FLAG_HIGHLIGHT | AV_FLAG_TARGET | AV_FLAG_MARKED | AV_FLAG_NAME_MASK;
constexpr u32 MODEL_EFFECT_HIGHLIGHT = 5;
constexpr u32 SKELETON_PITCH_ON_SLOPES = 0x8;
constexpr f32 ONE_DEGREE = 0.017453292f;
// Radians per second for each radian still to turn, which is 20 / pi. Half a turn to go gives 20
// rad/s, and the floor of 5 rad/s takes over below pi / 4, or 45 degrees.
constexpr f32 TURN_GAIN = 6.3661976f;
constexpr f32 MIN_TURN_RATE = 5.0f;
constexpr f32 FADE_SPAN = AV_DRAW_DISTANCE - AV_FADE_START;
constexpr u32 FLOAT_TEXT_MIN_OPACITY = 2;

// Tests m_viewOpacity, not m_alpha, so neither the distance fade nor the cinematic override of
// UpdateFade counts here.
bool FloatingTextAllowed(const IAgentView::CAgentView* view) {
    return AvManagerIsActive() && AvCameraDistance(view->m_position) <= AV_DRAW_DISTANCE &&
           view->m_viewOpacity >= FLOAT_TEXT_MIN_OPACITY;
}

}  // namespace

// The order of the tests is the priority: suspension hides the name whatever else is set, then a
// shown bit gives the full state. The near-only form needs both near bits and AV_FLAG_NAME_DIM
// clear. Flags 0x1020 answer {true, true}; adding AV_FLAG_HIGHLIGHT makes it {true, false}.
AvNameState AvNameStateOf(u32 flags) {
    if (flags & AV_FLAG_SUSPENDED)
        return {false, false};
    if (flags & NAME_SHOWN_BITS)
        return {true, false};
    const bool nearOnly = !(flags & AV_FLAG_NAME_DIM) && (flags & AV_FLAG_NEAR) && (flags & AV_FLAG_NEAR_NAME_MASK);
    return {nearOnly, nearOnly};
}

i32 AvNameLayerOf(u32 flags) {
    if (flags & AV_FLAG_HIGHLIGHT)
        return -4;
    if (flags & AV_FLAG_TARGET)
        return -5;
    return -6;
}

namespace IAgentView {

// The infinite m_altX matches no real point, so the first GetGroundPoint asks the map. m_altY
// copies m_altX, which relies on m_altX being declared first. Agent id 0 skips the agent queries
// and leaves the default place and facing.
CAgentView::CAgentView(u32 agentId, u32 type)
    : m_agentId(agentId), m_altX(std::numeric_limits<f32>::infinity()), m_altY(m_altX), m_type(type) {
    if (agentId) {
        AgentPoint at{};
        AgentGetLocation(&at, agentId);
        m_position[0] = at.x;
        m_position[1] = at.y;
        m_plane = at.plane;
        f32 x, y;
        AgentGetDirection(&x, &y, agentId);
        // A zero direction becomes +x, as in Turn. Both must substitute the same vector, or an
        // agent without a direction would start a turn on its first update.
        if (x == 0 && y == 0)
            x = 1;
        m_direction[0] = x;
        m_direction[1] = y;
        m_facing = std::atan2(y, x);
        m_forward[0] = x;
        m_forward[1] = y;
        AgentGetVelocity(&m_velocity[0], &m_velocity[1], agentId);
        // The view stands on the ground from the start: an update takes the ground again only
        // once the agent moves (or stands off plane 0), and a view without a model (one whose
        // model has not come, or never comes) would otherwise stand at z = 0 for as long as its
        // agent stands still, above or below the ground, with the camera looking at that point.
        m_position[2] = GetGroundPoint(m_position, m_plane, nullptr);
    }
    // Written straight to the word rather than through SetFlags: no name text has been shown yet,
    // so there is nothing to notify.
    if (!AvManagerIsActive())
        m_flags |= AV_FLAG_SUSPENDED;
}

// The view must already be out of the target-cycling list. The name is hidden by a direct
// broadcast while m_flags still tells whether it was showing.
CAgentView::~CAgentView() {
    ASSERTMSG(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    HandleCloseSafe(m_model);
    CloseSelectMarker();
    if (IsActiveNameText())
        FrameBroadcast(UI_MSG_AGENT_TEXT_HIDE, m_agentId, 0);
    m_managerLink.Unlink();
}

void CAgentView::Describe(u32, AvSelectLook* out) {
    *out = {0, 2};
}

void CAgentView::GetLabels(AvLabel* first, AvLabel* second) {
    *first = {};
    if (second)
        *second = {};
}

void CAgentView::FlushQueues() {}

void CAgentView::OnTrigger(CTrigger*) {}

u32 CAgentView::QueryMask(u32 mask, u32* penalty) {
    *penalty = 0;
    // Any shared bit counts as an answer. A mask of 1536 selects gadgets and items alike: a gadget
    // answers 512, an item 1024.
    return mask & m_type;
}

bool CAgentView::PickTest(const f32 origin[3], const f32 direction[3], f32* distance) {
    if (!m_alpha)
        return false;
    // Height is taken off z because up is negative z: m_position[2] is the foot of the cylinder
    // and the smaller value its top. *distance goes in as the limit and is overwritten on a hit
    // alone.
    AvRayCylinder test{{m_position[0], m_position[1]},
                       Radius(),
                       m_position[2] - Height(),
                       m_position[2],
                       {origin[0], origin[1], origin[2]},
                       {direction[0], direction[1], direction[2]},
                       *distance};
    if (!AvUtilRayCylinder(&test))
        return false;
    *distance = test.distance;
    return true;
}

// ---- Movement ----

void CAgentView::Update(f32 elapsed) {
    // Turning comes first so that PlaceModel and PlaceSelectMarker below use this frame's
    // direction.
    const bool turned = Turn(elapsed);
    AgentPoint at{};
    AgentGetLocation(&at, m_agentId);
    bool moved = true;
    if (at.x != m_position[0] || at.y != m_position[1]) {
        f32 vx, vy;
        AgentGetVelocity(&vx, &vy, m_agentId);
        // Averaging with the previous value smooths changes of speed: from rest, an agent at 300
        // gives 150, then 225, then 262.5.
        m_velocity[0] = (m_velocity[0] + vx) * 0.5f;
        m_velocity[1] = (m_velocity[1] + vy) * 0.5f;
    } else if (m_velocity[0] != 0 || m_velocity[1] != 0 || m_velocity[2] != 0 || at.plane != 0) {
        // Reached when the agent has stopped or stands off plane 0. Moved stays true, so the
        // ground is looked up again; off plane 0 this happens on every update, which lets
        // GetGroundPoint retry a query that failed.
        m_velocity[0] = m_velocity[1] = m_velocity[2] = 0;
    } else {
        moved = false;
    }
    if (moved) {
        m_position[0] = at.x;
        m_position[1] = at.y;
        m_plane = at.plane;
        m_position[2] = GetGroundPoint(m_position, m_plane, nullptr);
    }
    if ((moved || turned) && m_model)
        PlaceModel();
    f32 focus[3];
    AvManagerGetFocusPoint(focus);
    const f32 dx = m_position[0] - focus[0], dy = m_position[1] - focus[1], dz = m_position[2] - focus[2];
    // Squares are compared to spare a square root. Going through SetFlags matters: crossing the
    // boundary can show, hide or restyle the name text.
    SetFlags(AV_FLAG_NEAR, dx * dx + dy * dy + dz * dz < AV_NEAR_DISTANCE * AV_NEAR_DISTANCE);
    if (m_selectMarker)
        PlaceSelectMarker();
}

// Moves m_facing towards the agent's direction and answers whether m_direction was rewritten,
// which tells Update to place the model again. The turn flags describe this call alone and are
// cleared when the directions already match.
bool CAgentView::Turn(f32 elapsed) {
    f32 x, y;
    AgentGetDirection(&x, &y, m_agentId);
    if (x == 0 && y == 0)
        x = 1;
    if (x == m_direction[0] && y == m_direction[1]) {
        m_flags &= ~(AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT);
        return false;
    }
    const f32 target = std::atan2(y, x);
    // Without the wrap a turn across the pi seam would go the long way round. A target of 3.0 and
    // a facing of -3.0 differ by 6.0, which wraps to about -0.28.
    f32 difference = target - m_facing;
    AvUtilWrapAngle(&difference);
    // Within one degree the agent's own vector is copied exactly. The equality test above needs
    // that: a direction rebuilt from cosine and sine would rarely match it, and the view would go
    // on reporting a turn.
    if (difference > -ONE_DEGREE && difference < ONE_DEGREE) {
        m_direction[0] = x;
        m_direction[1] = y;
        m_facing = target;
    } else {
        // With 90 degrees to go the rate is 10 rad/s, so a frame of 1/30 s turns 0.33 rad. With
        // 0.1 rad to go the rate of 0.64 is raised to 5, and the step of 0.17 is cut back to 0.1
        // so that it doesn't overshoot.
        f32 rate = difference * TURN_GAIN;
        rate = difference > 0 ? std::fmax(rate, MIN_TURN_RATE) : std::fmin(rate, -MIN_TURN_RATE);
        f32 step = elapsed * rate;
        if (std::fabs(step) > std::fabs(difference))
            step = difference;
        m_facing += step;
        AvUtilWrapAngle(&m_facing);
        m_direction[0] = std::cos(m_facing);
        m_direction[1] = std::sin(m_facing);
    }
    m_flags &= ~(AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT);
    m_flags |= difference > 0 ? AV_FLAG_TURN_LEFT : AV_FLAG_TURN_RIGHT;
    return true;
}

// Derives m_forward and m_up from m_direction and the last ground normal. An upright model keeps
// the flat direction as it is; the two leaning cases go on to tip the forward vector as well.
void CAgentView::Orient() {
    const f32 f[3] = {m_direction[0], m_direction[1], 0};
    m_forward[0] = f[0];
    m_forward[1] = f[1];
    m_forward[2] = 0;
    m_up[0] = m_up[1] = 0;
    m_up[2] = -1;
    if (m_flags & AV_FLAG_TILT) {
        m_up[0] = m_groundNormal[0];
        m_up[1] = m_groundNormal[1];
        m_up[2] = m_groundNormal[2];
    } else if (m_model && (ModelGetSkeletonClassFlags(m_model) & SKELETON_PITCH_ON_SLOPES)) {
        const f32* n = m_groundNormal;
        // Keeps just the part of the normal that lies along the facing, so the model pitches up
        // and down a slope but doesn't roll sideways. With normal (0.6, 0, -0.8), facing +x gives
        // that same up vector, while facing +y gives k = 0 and stays upright.
        const f32 k = (f[0] * n[0] + f[1] * n[1] + f[2] * n[2]) / (f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        m_up[0] = k * f[0];
        m_up[1] = k * f[1];
        m_up[2] = -std::sqrt(std::fmax(0.0f, 1 - m_up[0] * m_up[0] - m_up[1] * m_up[1]));
    } else {
        return;
    }
    // Built so that its dot product with m_up is zero for any facing. Facing +x with up (0.6, 0,
    // -0.8) gives (0.8, 0, 0.6).
    MathVec3 forward{-f[0] * m_up[2], -f[1] * m_up[2], f[0] * m_up[0] + f[1] * m_up[1]};
    MathVec3NormalizeSelf(&forward);
    m_forward[0] = forward.x;
    m_forward[1] = forward.y;
    m_forward[2] = forward.z;
}

void CAgentView::PlaceModel() {
    Orient();
    if (m_model)
        ModelSetPosition(m_model, m_position, m_forward, m_up);
}

// Answers from the last successful query while point and plane are unchanged. A failed query
// leaves that cache alone, so the caller gets the previous height and normal. Off plane 0 a
// failure also forces a new query for the same point.
f32 CAgentView::GetGroundPoint(const f32 point[2], u32 plane, f32 outNormal[3]) {
    const bool failed = (m_flags & AV_FLAG_NO_GROUND) != 0;
    if (point[0] != m_altX || point[1] != m_altY || plane != m_altPlane || (plane != 0 && failed)) {
        // The remembered trapezoid was found on m_altPlane, so it is passed on only when the plane
        // is the same.
        AgentPoint at{point[0], point[1], plane, plane == m_altPlane ? m_altTrapezoid : nullptr};
        f32 altitude = 0, normal[3] = {0, 0, -1};
        if (AvProcs().mapQueryAltitude(&at, 0.25f * Radius(), &altitude, normal)) {
            m_altX = point[0];
            m_altY = point[1];
            m_altPlane = plane;
            m_altTrapezoid = at.trapezoid;
            m_flags &= ~AV_FLAG_NO_GROUND;
            m_groundNormal[0] = normal[0];
            m_groundNormal[1] = normal[1];
            m_groundNormal[2] = normal[2];
            // Negative z is up, so this puts the view one unit above the ground: an altitude of
            // 120 gives 119.
            m_groundOffset = altitude - 1;
        } else {
            m_flags |= AV_FLAG_NO_GROUND;
        }
    }
    if (outNormal) {
        outNormal[0] = m_groundNormal[0];
        outNormal[1] = m_groundNormal[1];
        outNormal[2] = m_groundNormal[2];
    }
    return m_groundOffset;
}

void CAgentView::GetVelocity(f32 out[3]) {
    out[0] = m_velocity[0];
    out[1] = m_velocity[1];
    // The vertical part is not m_velocity[2] but the gap between the view and its ground offset,
    // spread over a tenth of a second. A view 5 units above it reports -50. Right after the base
    // Update has taken the ground the gap is zero.
    out[2] = (m_position[2] - m_groundOffset) / 0.1f;
}

void CAgentView::GetAttachPoint(u32 pointId, f32 out[3]) {
    if ((m_flags & AV_FLAG_DRAWN) && m_model && AvActionPointGet(m_model, pointId, out))
        return;
    out[0] = m_position[0];
    out[1] = m_position[1];
    out[2] = m_position[2] - 0.5f * Height();
}

// ---- The model ----

void CAgentView::SetModel(HModel model) {
    HandleCloseSafe(m_model);
    // The view holds a duplicate, so the caller's handle remains the caller's to close. With null
    // the function ends here and the previous extents stay, so Radius and Height keep their
    // values.
    m_model = model ? (HModel)HandleDuplicate(model) : nullptr;
    if (!m_model)
        return;
    for (u32 i = 0; i < 3; ++i) {
        f32 radius, top, bottom;
        ModelGetBoundingCylinder(m_model, i, &radius, &top, &bottom);
        // Extents are stored already multiplied by m_scale, which is why SetScale can correct them
        // by a ratio without asking the model again.
        m_extents[i][0] = radius * m_scale;
        m_extents[i][1] = (top - bottom) * m_scale;
    }
    // The tolerance of the ground query follows the radius: ask again.
    m_altPlane = 0xFFFFFFFF;
    m_position[2] = GetGroundPoint(m_position, m_plane, nullptr);
    PlaceModel();
    if (m_alpha != 255)
        ModelSetOpacity(m_model, m_alpha);
}

void CAgentView::ReleaseModel() {
    ASSERTMSG(m_model, "m_model");
    // The handle passes to the manager's release list, so it must not be closed here as well; the
    // pointer is just cleared.
    AvManagerReleaseModel(m_model);
    m_model = nullptr;
}

void CAgentView::SetScale(f32 scale, bool applyToModel) {
    if (scale == 0)
        scale = 1;
    // Works from the scale already in the extents: going from 1 to 1.5 turns a radius of 20 into
    // 30, and going back restores 20. Replacing 0 by 1 above keeps this division valid on the next
    // call.
    const f32 ratio = scale / m_scale;
    for (auto& extent : m_extents) {
        extent[0] *= ratio;
        extent[1] *= ratio;
    }
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

// Turns distance and view opacity into m_alpha and calls the model only when the value changes.
// The distance limit is tested first, so a cinematic does not bring back a view beyond it.
void CAgentView::UpdateFade() {
    const f32 d = AvCameraDistance(m_position);
    if (d > AV_DRAW_DISTANCE) {
        if (m_alpha) {
            if (m_model)
                ModelSetOpacity(m_model, 0);
            m_alpha = 0;
        }
        return;
    }
    // The fade scales this value instead of capping it: a view opacity of 200 half-way through the
    // fade gives 100.
    f32 target = m_viewOpacity;
    if (AvManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC) && !(m_flags & AV_FLAG_CINEMATIC_HIDDEN))
        target = 255;
    // Rounded after the subtraction: a view half-way into the fade keeps 128 of 255.
    if (d > AV_FADE_START)
        target = std::fmax(0.0f, MathRoundF(target - (d - AV_FADE_START) * target / FADE_SPAN));
    const u8 alpha = (u8)target;
    if (alpha != m_alpha) {
        m_alpha = alpha;
        if (m_model)
            ModelSetOpacity(m_model, alpha);
    }
}

// ---- Flags, name text and selection circle ----

void CAgentView::SetFlags(u32 bits, bool on) {
    const u32 old = m_flags;
    const u32 now = on ? old | bits : old & ~bits;
    if (now == old)
        return;
    // The new word is stored before the notification, so GetLabels overrides that read m_flags see
    // the state being announced.
    m_flags = now;
    NotifyNameText(old, now, false);
}

// Compares the name state before and after and sends at most one message: hide when it stops
// showing, show when it starts, update when its layer or near-only state changes. Force resends a
// shown text even when the flags give no reason to.
void CAgentView::NotifyNameText(u32 oldFlags, u32 newFlags, bool force) {
    const AvNameState was = AvNameStateOf(oldFlags), now = AvNameStateOf(newFlags);
    if (was.shown && !now.shown) {
        FrameBroadcast(UI_MSG_AGENT_TEXT_HIDE, m_agentId, 0);
        return;
    }
    // A text that is not shown has nothing to update.
    if (!now.shown)
        return;
    const i32 layer = AvNameLayerOf(newFlags);
    if (!force && layer == AvNameLayerOf(oldFlags) && was == now)
        return;
    const bool highlighted = (newFlags & AV_FLAG_HIGHLIGHT) != 0;
    AvLabel first{}, second{};
    // The second label is requested only for a highlighted view; otherwise it stays zeroed and its
    // words go out as 0.
    GetLabels(&first, highlighted ? &second : nullptr);
    if (!first.text)
        return;
    const bool target = (newFlags & AV_FLAG_TARGET) != 0;
    const u32 full = first.alwaysFull || !now.nearOnly || target;
    const u32 colour = now.nearOnly && !target ? first.dimColour : first.colour;
    // The receiver gets these as plain words, so their order is part of the message. The layer is
    // widened as a signed value first, to keep -4, -5 and -6 intact in a full word.
    const AvAgentText t{m_agentId,
                        full,
                        full,
                        (uintptr_t)first.text,
                        (uintptr_t)(intptr_t)layer,
                        colour,
                        first.extra,
                        highlighted ? 0x100u : 0u,
                        (uintptr_t)second.text,
                        second.colour,
                        second.extra};
    FrameBroadcastWords(was.shown == now.shown ? UI_MSG_AGENT_TEXT_UPDATE : UI_MSG_AGENT_TEXT_SHOW,
                        {t.agentId, t.full, t.fullAgain, t.text, t.layer, t.colour, t.extra, t.highlighted,
                         t.secondText, t.secondColour, t.secondExtra});
}

void CAgentView::SetHighlight(bool on) {
    SetFlags(AV_FLAG_HIGHLIGHT, on);
    if (on) {
        // The focus agent gets no highlight effect on its model. The removal below needs no such
        // test and runs for whichever view loses the highlight.
        if (m_model && m_agentId != Mgr().focusAgent)
            ModelAddEffect(m_model, MODEL_EFFECT_HIGHLIGHT);
        // The target's circle outranks the hover circle, so highlighting a target, or ending its
        // highlight, leaves the circle alone.
        if (!(m_flags & AV_FLAG_TARGET))
            ShowSelectMarker(0);
    } else {
        if (m_model)
            ModelRemoveEffect(m_model, MODEL_EFFECT_HIGHLIGHT);
        if (!(m_flags & AV_FLAG_TARGET))
            CloseSelectMarker();
    }
}

void CAgentView::SetTarget(bool on) {
    SetFlags(AV_FLAG_TARGET, on);
    // The hover and target circles share m_selectMarker, so the old one is closed before another
    // is made. Losing the target brings the hover circle back if the view is still highlighted.
    CloseSelectMarker();
    if (on)
        ShowSelectMarker(1);
    else if (m_flags & AV_FLAG_HIGHLIGHT)
        ShowSelectMarker(0);
}

void CAgentView::SetMarked(bool on) {
    SetFlags(AV_FLAG_MARKED, on);
}

void CAgentView::SetCinematicHidden(bool on) {
    // This bit plays no part in the name state, so SetFlags is not needed. The opacity follows at
    // the next UpdateFade.
    m_flags = on ? m_flags | AV_FLAG_CINEMATIC_HIDDEN : m_flags & ~AV_FLAG_CINEMATIC_HIDDEN;
}

void CAgentView::SetTilt(bool on) {
    m_flags = on ? m_flags | AV_FLAG_TILT : m_flags & ~AV_FLAG_TILT;
    PlaceModel();
}

void CAgentView::SetViewOpacity(u32 opacity) {
    // Keeps the low eight bits, so the value should be 0 to 255; 256 would become 0. The model
    // changes at the next UpdateFade.
    m_viewOpacity = (u8)opacity;
}

void CAgentView::ShowSelectMarker(u32 selected) {
    if (!AvManagerIsActive())
        return;
    AvSelectLook look{};
    Describe(selected, &look);
    // The radius is taken once, here. PlaceSelectMarker moves and turns the circle but doesn't
    // resize it, so a later change of extents shows when the circle is next created.
    m_selectMarker = AvSelectCreateMarker(Radius(), look.art);
    if (!m_selectMarker)
        return;
    PlaceSelectMarker();
    // Reorders ARGB into red, green, blue, alpha bytes: 0x80FF2010 becomes FF, 20, 10, 80.
    const u8 rgba[4] = {(u8)(look.colour >> 16), (u8)(look.colour >> 8), (u8)look.colour, (u8)(look.colour >> 24)};
    MapOverlaySetColor(m_selectMarker, rgba);
}

void CAgentView::CloseSelectMarker() {
    HandleCloseSafe(m_selectMarker);
    m_selectMarker = nullptr;
}

void CAgentView::PlaceSelectMarker() {
    // Needs an existing circle; Update and ShowSelectMarker both check for one first.
    MapOverlaySetPosition(m_selectMarker, MapPoint{m_position[0], m_position[1], m_plane, nullptr}, m_direction);
}

// ---- Ray tests ----

bool CAgentView::RayTestCylinder(const f32 origin[3], const f32 direction[3], f32 maxDistance, f32 slack) {
    // Tests the ray at its closest approach to the view's axis, seen from above, rather than at
    // the true entry point. The squared horizontal length h2 is the divisor there, so
    // near-vertical rays take their own branch.
    const f32 h2 = direction[0] * direction[0] + direction[1] * direction[1];
    const f32 dx = m_position[0] - origin[0], dy = m_position[1] - origin[1];
    const f32 top = m_position[2] - Height(), bottom = m_position[2];
    if (h2 <= AV_RAY_VERTICAL) {
        // A vertical ray keeps its distance from the axis: it passes where it enters the
        // height of the cylinder, the widening taken there.
        if (direction[2] == 0)
            return false;
        const f32 tTop = (top - origin[2]) / direction[2], tBottom = (bottom - origin[2]) / direction[2];
        if (std::fmax(tTop, tBottom) < 0)
            return false;
        // Entry is the smaller of the two crossings, or 0 when the ray starts inside the height
        // range. From z = -500 straight down onto a top at -80 and a foot at 0, the crossings are
        // 420 and 500, so t is 420.
        const f32 t = std::fmax(0.0f, std::fmin(tTop, tBottom));
        return t <= maxDistance && std::sqrt(dx * dx + dy * dy) <= Radius() + t * slack;
    }
    const f32 t = (dx * direction[0] + dy * direction[1]) / h2;
    if (t > maxDistance)
        return false;
    const f32 px = origin[0] + t * direction[0] - m_position[0], py = origin[1] + t * direction[1] - m_position[1];
    // The allowance grows with t, making distant views easier to hit: radius 20 with slack 0.1
    // accepts a miss of 30 at t = 100. The height test below widens by the same amount at both
    // ends.
    if (std::sqrt(px * px + py * py) > Radius() + t * slack)
        return false;
    const f32 z = origin[2] + t * direction[2];
    return z >= top - t * slack && z <= bottom + t * slack;
}

bool CAgentView::RayTestModel(HGrModel model, const f32 origin[3], const f32 direction[3], f32* distance) {
    if (!m_alpha || !(m_flags & AV_FLAG_DRAWN))
        return false;
    const GrVec3 o{origin[0], origin[1], origin[2]}, d{direction[0], direction[1], direction[2]};
    // *distance serves as both the limit and the output, so one variable can be carried through
    // several models to find the nearest hit.
    return GrModelIntersectRay(model, o, d, *distance, distance, 0);
}

// ---- Floating combat texts ----

void CAgentView::PostFloatingText(u32 kind, const char16_t* text, const u32* value, u32 a, u32 b) {
    // The text is required even when the gate below drops the message. The value pointer is read
    // after the gate, so it must be valid whenever the text is sent.
    ASSERTMSG(text, "text");
    if (!FloatingTextAllowed(this))
        return;
    FrameBroadcastWords(UI_MSG_AGENT_FLOAT_TEXT, {m_agentId, kind, (uintptr_t)text, *value, a, b});
}

// The words the sender leaves unset go as 0.
void CAgentView::PostFloatingNumber(u32 a1, u32 a2, u32 a3) {
    if (!FloatingTextAllowed(this))
        return;
    // The arguments do not go out in call order. PostFloatingSkill fills the same message with the
    // same layout: its a4, a3 and a2 sit where a3, a2 and a1 sit here.
    FrameBroadcastWords(UI_MSG_AGENT_FLOAT_NUMBER, {m_agentId, a3, 0, 0, 0, 0, 0, 0, a2, a1, 0});
}

void CAgentView::PostFloatingSkill(u32 skillId, u32 a2, u32 a3, u32 a4) {
    // The range test has to come before ConstSkillGet, whose result is dereferenced without a
    // check; an id of SKILLS or more sends nothing.
    if (!FloatingTextAllowed(this) || skillId >= SKILLS)
        return;
    const char16_t* name = TextEncodeId(ConstSkillGet(skillId)->name);
    FrameBroadcastWords(UI_MSG_AGENT_FLOAT_NUMBER, {m_agentId, a4, (uintptr_t)name, 0, 7, 0, skillId,
                                                    AvManagerGetTextMode() ? 2u : 1u, a3, a2});
}

void CAgentView::PostFloatingEffect(u32 a1, u32 a2, u32 a3, u32 a4) {
    if (!FloatingTextAllowed(this))
        return;
    FrameBroadcastWords(UI_MSG_AGENT_FLOAT_EFFECT, {m_agentId, a4, a1, a2, a3, 0, 0, 0, 0, 0});
}

}  // namespace IAgentView
