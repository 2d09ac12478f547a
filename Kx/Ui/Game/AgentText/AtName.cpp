// The name over an agent: its name line and an optional description line under it, on a
// translucent background or a framed panel, with the status marker beside it, click-to-select,
// and a fade with the camera's distance.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Both lines are created once in Create and looked up by these ids each time, so no FrameId is
// kept in the object.
enum : u32 { CHILD_NAME = 0, CHILD_DESC = 1 };
constexpr u32 LINE_STYLE = 0x300, MOUSE_ALL = 0x3F;
constexpr u32 NAME_TEXT_FLAGS = 0x10;
// The z order at which AT_FLAG_BACKGROUND_1 starts to be set: a record with -2 or higher sets it,
// one with -3 clears it.
constexpr i32 Z_DARK_BACKGROUND = -2;
constexpr u32 STATUS_MARKER_BIT = 0x80000000u;
constexpr u32 PREF_NO_NAME_FADE = 60;
constexpr f32 MAX_WIDTH = 400;
// Both bounds are squared so that Fade can compare them with a squared distance and needs no root.
// The fade starts at 1000 units and ends at 3000, a span of 8,000,000.
constexpr f32 FADE_NEAR2 = 1000.0f * 1000.0f, FADE_SPAN2 = 3000.0f * 3000.0f - FADE_NEAR2;
constexpr f32 FADE_FAR_OPACITY = 0.55f;
constexpr u32 LAYER_MARKER = 5;
constexpr Coord2u ART_DIMS{32, 32};
constexpr u32 ART_OP = 7, ART_ARG = 26;

// The records carry text as a plain word. A null pointer and a string that ends at once both count
// as no text.
bool HasText(uintptr_t coded) {
    const auto* text = reinterpret_cast<const char16_t*>(coded);
    return text && text[0];
}

// A color whose top byte is zero is not sent, so the line keeps the color it has. The message
// carries the address of the parameter, which is valid only until this function returns.
void SetLine(FrameId line, uintptr_t coded, u32 color, u32 style) {
    CtlTextMlSetText(line, reinterpret_cast<const char16_t*>(coded));
    if (color >> 24)
        FrameSendMessage(line, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, 0);
    FrameSetTextStyle(line, style);
}

// One name over one agent. Create builds the two lines and Apply fills them, both then and on each
// later record. Whether the description line is shown is the only record of there being a
// description: Measure, Layout and Paint all ask the frame. Status, the preference and the camera
// change the marker and the opacity without touching the text.
class CAtName final : public CAtAvoid {
public:
    explicit CAtName(FrameId frameId) : CAtAvoid(frameId) {}

    void Create(const uintptr_t* w) {
        m_agent = (u32)w[AT_NAME_AGENT];
        for (u32 child : {CHILD_NAME, CHILD_DESC}) {
            const FrameId line = FrameCreate(m_frameId, LINE_STYLE, child, CtlTextMlProc, 0, nullptr);
            FrameSetMouseFlags(line, 0, MOUSE_ALL);
        }
        Apply(w);
        // Apply reads no marker from the record, so the starting state comes from the world; later
        // changes arrive through Status.
        if (GmWorldGet().AgentStatus(m_agent) & STATUS_MARKER_BIT)
            m_flags |= AT_FLAG_MARKER;
        HideUntilPlaced();
        ApplyFadePreference();
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }
    // The lines, z order and flags from a create or update record.
    void Apply(const uintptr_t* w) {
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME), desc = FrameGetChild(m_frameId, CHILD_DESC);
        SetLine(name, w[AT_NAME_TEXT], (u32)w[AT_NAME_COLOR], (u32)w[AT_NAME_TEXT_STYLE]);
        // The name's own flag is always added, so a record cannot switch it off.
        FrameSendMessage(name, CTLTEXTML_MSG_SET_FLAGS, (u32)w[AT_NAME_TEXT_FLAGS] | NAME_TEXT_FLAGS, 0);
        const bool described = HasText(w[AT_NAME_DESCRIPTION]);
        if (described)
            SetLine(desc, w[AT_NAME_DESCRIPTION], (u32)w[AT_NAME_DESC_COLOR], (u32)w[AT_NAME_DESC_TEXT_STYLE]);
        // A record without a description leaves the old text in the line and only hides it. The
        // text is written again before the line is next shown.
        FrameShow(desc, described);
        // The signed order travels in an unsigned word. Going through u32 first drops any upper
        // half, so 0xFFFFFFFE comes back as -2.
        const i32 z = (i32)(u32)w[AT_NAME_Z_ORDER];
        FrameSetZOrder(m_frameId, z);
        SetFlag(AT_FLAG_BACKGROUND_1, z >= Z_DARK_BACKGROUND);
        SetFlag(AT_FLAG_BACKGROUND, w[AT_NAME_BACKGROUND] != 0);
        SetFlag(AT_FLAG_CLICKABLE, w[AT_NAME_CLICKABLE] != 0);
    }
    void Update(const uintptr_t* w) {
        Apply(w);
        FrameInvalidateLayers(m_frameId, (1u << FRAME_LAYER_BACKGROUND) |
                                             ((m_flags & AT_FLAG_MARKER) ? 1u << LAYER_MARKER : 0));
    }
    // The layer is invalidated also when the bit goes off, since a marker already drawn has to
    // disappear.
    void Status(u32 bits) {
        SetFlag(AT_FLAG_MARKER, (bits & STATUS_MARKER_BIT) != 0);
        FrameInvalidateLayers(m_frameId, 1u << LAYER_MARKER);
    }
    // Runs at creation and whenever the preference changes. With the preference set, the update
    // message is dropped and the opacity goes back to 1, because an earlier Fade may have left it
    // lower.
    void ApplyFadePreference() {
        if (PrefGetFlag(PREF_NO_NAME_FADE)) {
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
            FrameSetOpacity(m_frameId, 1);
            return;
        }
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        // Fades at once, so the opacity is right without waiting for the next update message.
        Fade();
    }
    void Fade() {
        GmWorld& world = GmWorldGet();
        // With the agent gone there is no position to measure, and the last opacity stays.
        if (!world.AgentValid(m_agent))
            return;
        f32 eye[3], target[3], fov, at[3];
        GmCamGetView(eye, target, &fov);
        world.AgentPosition(m_agent, at);
        const f32 dx = at[0] - eye[0], dy = at[1] - eye[1], dz = at[2] - eye[2];
        // A place that is no number (a position the server sent as one) fades as the farthest.
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        // The test has to come first, because std::clamp hands a NaN back unchanged and it would
        // end up in the opacity.
        const f32 t = std::isnan(d2) ? 1.0f : std::clamp((d2 - FADE_NEAR2) / FADE_SPAN2, 0.0f, 1.0f);
        // At a distance of 2000, d2 is 4,000,000 and t is 3,000,000 / 8,000,000 = 0.375, which
        // gives 0.55 + 0.45 * 0.625, about 0.83. Up to 1000 the result is 1, from 3000 on it is
        // 0.55.
        FrameSetOpacity(m_frameId, FADE_FAR_OPACITY + (1 - FADE_FAR_OPACITY) * (1 - t));
    }
    // The answer is the text plus the margins that Layout takes off again. A name of 80 by 12 over
    // a description of 100 by 10 gives 102 by 28: one unit on either side, one at each end and
    // four more between the lines.
    void Measure(const FrameMsgMeasure& m) const {
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME), desc = FrameGetChild(m_frameId, CHILD_DESC);
        if (!name || !desc) {
            LogMsg(2, "AtName with no name or desc; child codes:");
            for (FrameId c = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
                 c = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, c))
                LogMsg(2, "%u", FrameGetChildId(c));
            ASSERTMSG(name, "name");
            ASSERTMSG(desc, "desc");
            return;
        }
        const f32 w = m.maxWidth > 0 ? std::min(m.maxWidth, MAX_WIDTH) : 0;
        const FrameVec2 n = FrameMeasure(name, {w, 0});
        const FrameVec2 d = FrameIsShown(desc) ? FrameMeasure(desc, {w, 0}) : FrameVec2{0, 0};
        m.answer[0] = std::max(n.x, d.x) + 2;
        m.answer[1] = n.y + d.y + (d.y != 0 ? 5 : 0) + 1;
    }
    // Undoes the sums of Measure. With a height of 28 and a name 12 high, the name sits at 15 and
    // the description gets 28 - 12 - 6 = 10, its measured height. Change the margins in both
    // methods together.
    void Layout(const FrameMsgLayout& l) const {
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME), desc = FrameGetChild(m_frameId, CHILD_DESC);
        const f32 W = l.clientWidth, H = l.clientHeight;
        const FrameVec2 n = FrameMeasure(name, {std::min(W - 2, MAX_WIDTH), H - 1});
        FrameSetRect(name, {1, H - n.y - 1}, n);
        if (FrameIsShown(desc))
            FrameSetRect(desc, {1, 1}, {W - 2, std::max(H - n.y - 6, 0.0f)});
    }
    // The marker beside the text and, with a description, the framed panel; else the plain
    // background of every agent text.
    bool Paint(const FramePaintedMsg& p) const {
        char16_t path[FILE_ID_MAX_PATH];
        const FrameRect& r = p.rect;
        // The marker comes before the background tests, so it is drawn for a name without a
        // background too.
        if ((m_flags & AT_FLAG_MARKER) && (p.layerMask & (1u << LAYER_MARKER))) {
            FilePathFromId(AT_MARKER_FILE, path);
            FrameAddArt(m_frameId, {r.x1 - 2, r.y0 - 3, r.x1 + 3 + (r.y1 - r.y0) + 5, r.y1 + 7}, path, ART_DIMS, {0, 0},
                        ART_DIMS, ART_OP, ART_ARG, LAYER_MARKER, nullptr);
        }
        if (!(m_flags & AT_FLAG_BACKGROUND))
            return true;
        // False makes AtNameProc pass the message on to AtBaseProc; true means that nothing more
        // is to be painted.
        if (!FrameIsShown(FrameGetChild(m_frameId, CHILD_DESC)))
            return false;
        if (p.layerMask & (1u << FRAME_LAYER_BACKGROUND)) {
            FilePathFromId(AT_PANEL_FILE, path);
            FrameAddArtSlicedThirds(m_frameId, {r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9}, path, ART_DIMS, ART_OP, ART_ARG,
                                    FRAME_LAYER_BACKGROUND, nullptr);
        }
        return true;
    }

private:
    void SetFlag(u32 flag, bool on) { m_flags = on ? m_flags | flag : m_flags & ~flag; }
};

// A record is taken only whole: its agent in range and its name present.
bool NameRecordValid(const uintptr_t* w) {
    if (!w)
        return false;
    if (!AtAgentInRange(w[AT_NAME_AGENT], "name"))
        return false;
    if (!HasText(w[AT_NAME_TEXT])) {
        LogMsg(2, "Agent text: a name record for agent %u without a name; refused", (u32)w[AT_NAME_AGENT]);
        return false;
    }
    return true;
}

}  // namespace

// Creation and destruction are handled before the null test, because only they change the object
// behind the frame. Messages not handled in the second switch go on to AtBaseProc.
i32 AtNameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtName* name = AtObject<CAtName>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
            const auto* w = reinterpret_cast<const uintptr_t*>(*reinterpret_cast<const uintptr_t*>(wparam));
            // A refused record leaves a hidden frame without an object; its later messages take
            // the FrameDefProc path below.
            if (!NameRecordValid(w)) {
                FrameShow(hdr.frameId, false);
                return 0;
            }
            // The pointer is stored before Create runs, so a message reaching the frame during
            // Create already finds its object.
            name = new CAtName(hdr.frameId);
            *hdr.param = (uintptr_t)name;
            name->Create(w);
            name->Place();
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete name;
            if (hdr.param)
                *hdr.param = 0;
            return 0;
        default: break;
    }
    if (!name)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED:
            if (!name->Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam)))
                return AtBaseProc(hdr, wparam, lparam);
            return 0;
        case FRAME_MSG_NOTIFY:
            // The lines live as long as the name: one going alone is a fault of ours.
            if (reinterpret_cast<const NotifyParams*>(wparam)->notifyId == FRAME_NOTIFY_DESTROYED)
                ASSERTMSG(FrameIsDestroying(hdr.frameId), "FrameIsDestroying(hdr.frameId)");
            return 0;
        case FRAME_MSG_LAYOUT: name->Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: name->Measure(*reinterpret_cast<const FrameMsgMeasure*>(wparam)); return 0;
        case FRAME_MSG_UPDATE: name->Fade(); return 0;
        case UI_MSG_CHAR_STATUS_CHANGED: {
            const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
            if (w && lparam >= 3 && (u32)w[0] == name->m_agent)
                name->Status((u32)w[1]);
            return 0;
        }
        case AT_NAME_MSG_UPDATE: {
            const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
            // The word count is tested before the record is read. A record for another agent is
            // dropped, since Apply never changes m_agent.
            if (lparam >= AT_NAME_WORDS && NameRecordValid(w) && (u32)w[AT_NAME_AGENT] == name->m_agent)
                name->Update(w);
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
            // The broadcast covers other preference flags as well; only the fade flag matters
            // here.
            if (w && (u32)w[0] == PREF_NO_NAME_FADE)
                name->ApplyFadePreference();
            return 0;
        }
        default: break;
    }
    return AtBaseProc(hdr, wparam, lparam);
}
