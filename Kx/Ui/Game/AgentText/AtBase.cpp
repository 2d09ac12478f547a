// What every text over an agent shares: the module's start and stop, the projection of the
// agent's position into the game view, the placement kept inside the view, the translucent
// background, and the mouse that selects or highlights the agent.
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BACKGROUND_COLOR[2] = {0x40000000, 0x80000000};
constexpr u32 MATERIAL_FLAGS = 0x3E0, SOLID_OP = 7, SOLID_ARG = 18;
constexpr f32 ABOVE_GAP = 12, BELOW_FEET = 2, BOX_MARGIN = 3;
// Texts stay this far inside the view's left and right edges.
constexpr f32 EDGE = 1;
// The name line's hit area reaches this far past the line.
constexpr f32 LINE_HIT_MARGIN = 10;
constexpr u32 CHILD_LINE = 0, CHILD_SECOND_LINE = 1;

AtState s_state;

HGrMaterial SolidMaterial(u32 color) {
    HGrTexture texture = GrTextureCreateSolidColor(color);
    const u32 op = SOLID_OP, arg = SOLID_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    if (texture)
        HandleClose(texture);
    return material;
}

void Paint(const CAtBase& text, const FramePaintedMsg& paint) {
    if (!(text.m_flags & AT_FLAG_BACKGROUND) || !(paint.layerMask & (1u << FRAME_LAYER_BACKGROUND)))
        return;
    const HGrMaterial material = s_state.background[(text.m_flags & AT_FLAG_BACKGROUND_1) ? 1 : 0];
    if (material)
        FrameAddMaterial(text.m_frameId, {0, 0, paint.width, paint.height}, material, {0, 0}, {1, 1},
                         FRAME_LAYER_BACKGROUND, nullptr);
}

void HitTest(const CAtBase& text, const FrameMsgHitTest& hit) {
    if (!(text.m_flags & AT_FLAG_CLICKABLE)) {
        *hit.result = 0;
        return;
    }
    const FrameId second = FrameGetChild(text.m_frameId, CHILD_SECOND_LINE);
    if (!second || !FrameIsShown(second)) {
        *hit.result = 1;
        return;
    }
    // Only the name line answers while a second line shows under it.
    const FrameRect line = FrameGetRect(FrameGetChild(text.m_frameId, CHILD_LINE));
    const f32 lineW = line.x1 - line.x0, lineH = line.y1 - line.y0;
    *hit.result = hit.y > hit.height - (lineH + LINE_HIT_MARGIN) && hit.x < lineW + LINE_HIT_MARGIN ? 1 : 0;
}

bool Interactive(const CAtBase& text) {
    return (text.m_flags & AT_FLAG_CLICKABLE) && GmWorldGet().AgentValid(text.m_agent);
}

}  // namespace

AtState& AtStateGet() {
    return s_state;
}

bool AtAgentInRange(uintptr_t word, const char* kind) {
    if (word < AT_AGENT_RANGE)
        return true;
    LogMsg(2, "Agent text: a %s for agent %llu, past the agents' range; refused", kind, (unsigned long long)word);
    return false;
}

bool CAtBase::Project() {
    GmWorld& world = GmWorldGet();
    if (!world.AgentValid(m_agent)) {
        HideUntilPlaced();
        return false;
    }
    f32 p[3];
    world.AgentPosition(m_agent, p);
    const f32 radius = world.AgentRadius(m_agent);
    // z grows downward: raising the point subtracts.
    if (m_flags & AT_FLAG_ABOVE)
        p[2] -= radius + ABOVE_GAP;
    else if (m_flags & AT_FLAG_ABOVE_75)
        p[2] -= 0.75f * radius + ABOVE_GAP;
    else
        p[2] += BELOW_FEET;
    GrVec3 v{p[0], p[1], p[2]};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &v);
    // A point at or behind the camera's plane has no place on the screen (at depth 0 the
    // division would give NaN, which no range test refuses).
    bool on = v.z > AT_DEPTH_MIN;
    f32 x = 0, y = 0;
    if (on) {
        x = v.x / v.z, y = v.y / v.z;
        on = x >= -1 && x <= 1 && y >= -1 && y <= 1;
    }
    if (!on) {
        HideUntilPlaced();
        return false;
    }
    if (m_flags & AT_FLAG_OFF_SCREEN)
        Show();
    m_anchor = FrameMapFromNormalized(FrameGetParent(m_frameId), {x, y});
    return true;
}

void CAtBase::PlaceBox(f32 w, f32 h) {
    m_rect = {m_anchor.x - w / 2 + m_offset.x, m_anchor.y - h / 2 + m_offset.y, m_anchor.x + w / 2 + m_offset.x,
              m_anchor.y + h / 2 + m_offset.y};
    const FrameRect view = FrameGetClientRect(FrameGetParent(m_frameId));
    const f32 viewW = view.x1 - view.x0;
    f32 shift = 0;
    if (m_rect.x1 > viewW - EDGE)
        shift = viewW - EDGE - m_rect.x1;
    else if (m_rect.x0 < EDGE)
        shift = EDGE - m_rect.x0;
    m_rect.x0 += shift;
    m_rect.x1 += shift;
    m_origin = {m_rect.x0, m_rect.y0};
}

void CAtBase::Place() {
    if (!Project())
        return;
    const FrameId line = FrameGetChild(m_frameId, CHILD_LINE);
    const FrameVec2 size = FrameMeasure(line ? line : m_frameId, {0, 0});
    PlaceBox(size.x + BOX_MARGIN, size.y + BOX_MARGIN);
    if (line) {
        // The first line stays centred on the anchor; the rest of the frame hangs below it.
        const FrameVec2 whole = FrameMeasure(m_frameId, {0, 0});
        m_origin.y -= (whole.y + BOX_MARGIN) - (size.y + BOX_MARGIN);
    }
}

void CAtBase::HideUntilPlaced() {
    if (m_flags & AT_FLAG_OFF_SCREEN)
        return;
    m_flags |= AT_FLAG_OFF_SCREEN;
    FrameShow(m_frameId, false);
}

void CAtBase::Show() {
    m_flags &= ~AT_FLAG_OFF_SCREEN;
    FrameShow(m_frameId, true);
}

void AtInitialize() {
    AtState& s = s_state;
    ASSERTMSG(!s.background[0], "!s_backgroundMaterial[0]");
    ASSERTMSG(!s.background[1], "!s_backgroundMaterial[1]");
    for (u32 i = 0; i < 2; ++i)
        s.background[i] = SolidMaterial(BACKGROUND_COLOR[i]);
    AtAvoidInit();
    // The art is outside the manifests: its textures wait for the files the download brings.
    UiModules().downloadRequestFiles((u32)std::size(AT_ART_FILES), AT_ART_FILES, AT_ART_DOWNLOAD_FLAGS);
    AtFloatInit();
    AtPartyInit();
    s.started = true;
}

void AtShutdown() {
    AtState& s = s_state;
    if (!s.started)
        return;
    for (HGrMaterial& material : s.background) {
        if (material)
            HandleClose(material);
        material = nullptr;
    }
    AtAvoidShutdown();
    AtFloatShutdown();
    AtPartyShutdown();
    AtMonologShutdown();
    s.started = false;
}

i32 AtBaseProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtBase* text = AtObject<CAtBase>(hdr);
    if (!text)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: Paint(*text, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_HIT_TEST: HitTest(*text, *reinterpret_cast<const FrameMsgHitTest*>(wparam)); break;
        case FRAME_MSG_MOUSE_DOWN: {
            const FrameMouseMsg& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
            if (Interactive(*text) && mouse.button == 0 && mouse.over) {
                const u32 flags = (u32)UiMsgGameSelect::FLAG_DUE_TO_CLICK | ((mouse.doubleClick & 1) ? (u32)UiMsgGameSelect::FLAG_DBL_CLICK : 0u);
                FrameBroadcastWords(UI_MSG_GAME_SELECT, {flags, text->m_agent});
            }
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            if (Interactive(*text))
                FrameBroadcast(UI_MSG_HOVER_AGENT, wparam ? text->m_agent : 0, 0);
            break;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
    return 0;
}
