// The game view's centred two-line title and the map's label on arrival.
#include "Kx/Ui/Game/GmLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

// Builds a frame of two text lines and drives it with three timers: the first fades in the text
// and arms the other two, the second fades in the sub text, the third fades out the whole frame
// and destroys it. GmLabelShow and GmLabelShowMap each fill a create record and hand it to Create,
// which clears the earlier labels before it makes the new one. The instances enter and leave
// s_labels themselves, and GmLabelClearAll uses that list to send each one MSG_CLEAR, which
// GmLabelProc turns into Clear.
constexpr u32 LINE_STYLE = 0x24100, TEXT_STYLE = 10, SUB_STYLE_8 = 8, SUB_STYLE_9 = 9;
constexpr u32 MOUSE_ALL = 0x3F;
enum : u32 { TIMER_TEXT = 0, TIMER_SUB_TEXT = 1, TIMER_END = 2 };
constexpr f32 SUB_TEXT_AFTER = 1, CLEAR_FADE = 1, LINE_GAP = 12;
constexpr f32 DEFAULT_HOLD = 4, SHOW_FADE = 2;
// The map's label.
constexpr u32 MAP_NO_LABEL = 646;
constexpr f32 MAP_DELAY = 3, MAP_HOLD = 6, MAP_FADE = 2;
constexpr u32 MAP_KIND_OUTPOST = 0, REGION_GUILD_HALL = 4;
constexpr u32 TEXT_GUILD_MAP = 33061;
// The label's own message: fade out and go.
constexpr u32 MSG_CLEAR = FRAME_MSG_EX;

// The live labels' frame ids, sorted.
std::vector<FrameId> s_labels;

bool HasText(const char16_t* coded) {
    return coded && coded[0];
}

class CGmLabel final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* c = reinterpret_cast<const GmLabelCreate*>(createParam);
        ASSERTMSG(c, "data.createParam");
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
        // Inserting at the lower bound keeps the list sorted, which the binary search in OnDestroy
        // relies on.
        s_labels.insert(std::lower_bound(s_labels.begin(), s_labels.end(), m_frameId), m_frameId);
        Line(GM_LABEL_CHILD_TEXT, c->text, TEXT_STYLE, c->color);
        Line(GM_LABEL_CHILD_SUB_TEXT, c->subText, c->subTextStyle, c->color);
        // Whole seconds, as the label keeps them.
        m_hold = (u16)std::lround(std::max(c->hold, 0.0f));
        // Negative times become 0 before the cast to u16, and halves round up: 2.5 is kept as 3.
        m_fade = (u16)std::lround(std::max(c->fade, 0.0f));
        // Only the first timer starts here; the other two are armed when it fires, so the delay
        // shifts the whole sequence.
        FrameSetTimer(m_frameId, TIMER_TEXT, std::max(c->delay, 0.0f));
    }
    void OnDestroy() override {
        // GmLabelClearAll may already have dropped this id, so the search can land on another
        // label's id or on the end; only an exact match is erased.
        const auto at = std::lower_bound(s_labels.begin(), s_labels.end(), m_frameId);
        if (at != s_labels.end() && *at == m_frameId)
            s_labels.erase(at);
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        // Each step is to run once per label, so its timer is stopped before the step is taken.
        FrameKillTimer(m_frameId, timer.timerId);
        switch (timer.timerId) {
            case TIMER_TEXT:
                FrameFadeOpacity(FrameGetChild(m_frameId, GM_LABEL_CHILD_TEXT), 0, 1, m_fade, FRAME_FADE_FROM_SOURCE);
                FrameSetTimer(m_frameId, TIMER_SUB_TEXT, SUB_TEXT_AFTER);
                // The hold counts from the start of the text's fade in, not from its end. For a
                // map's label the text starts at 3 s, the sub text at 4 s, the fade out at 9 s,
                // and the frame goes at 11 s.
                FrameSetTimer(m_frameId, TIMER_END, m_hold);
                break;
            case TIMER_SUB_TEXT:
                FrameFadeOpacity(FrameGetChild(m_frameId, GM_LABEL_CHILD_SUB_TEXT), 0, 1, m_fade, FRAME_FADE_FROM_SOURCE);
                break;
            case TIMER_END: FrameFadeOpacity(m_frameId, 1, 0, m_fade, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY); break;
            default: break;
        }
    }
    void OnLayout(const FrameMsgLayout& l) override {
        const FrameId text = FrameGetChild(m_frameId, GM_LABEL_CHILD_TEXT);
        const FrameId sub = FrameGetChild(m_frameId, GM_LABEL_CHILD_SUB_TEXT);
        const FrameVec2 t = FrameMeasure(text, {l.clientWidth, 0}), s = FrameMeasure(sub, {l.clientWidth, 0});
        // Y grows upwards, so the sub text is placed first and the text above it. In a height of
        // 100 with lines of 30 and 18, the block is 60 high: the sub text sits at 20 and the text
        // at 50.
        const f32 subY = (l.clientHeight - (t.y + s.y + LINE_GAP)) / 2;
        FrameSetRect(sub, {(l.clientWidth - s.x) / 2, subY}, s);
        FrameSetRect(text, {(l.clientWidth - t.x) / 2, subY + s.y + LINE_GAP}, t);
    }
    // Fades out over a second and goes, its timers stopped.
    void Clear() {
        // A timer left running could start a line's fade in, or a second fade out, while the label
        // is already going.
        for (u32 t : {TIMER_TEXT, TIMER_SUB_TEXT, TIMER_END})
            FrameKillTimer(m_frameId, t);
        FrameFadeOpacity(m_frameId, 1, 0, CLEAR_FADE, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    }

private:
    void Line(u32 child, const char16_t* coded, u32 style, u32 color) {
        // The child is made even for an empty text, so layout and the timers find both children;
        // an empty string is passed as null.
        const FrameId line =
            FrameCreate(m_frameId, LINE_STYLE, child, CtlTextProc, (uintptr_t)(HasText(coded) ? coded : nullptr), nullptr);
        ASSERTMSG(line, child == GM_LABEL_CHILD_TEXT ? "textId" : "subTextId");
        FrameSetTextStyle(line, style);
        if (color)
            CtlTextSetColor(line, color);
        // The line stays invisible until its timer fades it in.
        FrameSetOpacity(line, 0);
    }

    u16 m_hold = 0, m_fade = 0;
};

void Create(FrameId parent, u32 childId, const GmLabelCreate& c) {
    // This must come before FrameCreate: the new label lists itself in OnCreate and would
    // otherwise be cleared along with the old ones.
    GmLabelClearAll();
    FrameCreate(parent, 0, childId, GmLabelProc, (uintptr_t)&c, nullptr);
}

}  // namespace

i32 GmLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == MSG_CLEAR) {
        UiCtlInstanceGet<CGmLabel>(hdr)->Clear();
        return 0;
    }
    return UiCtlInstanceProc<CGmLabel>(hdr, wparam, lparam);
}

void GmLabelShow(FrameId parent, u32 childId, const GmLabelShowParams& p) {
    // Style 8 needs a sub text that is really there; without one the flag is ignored.
    const bool style8 = HasText(p.subText) && p.subStyle8;
    const GmLabelCreate c{p.text,  p.subText, style8 ? SUB_STYLE_8 : SUB_STYLE_9, p.color, 0,
                          p.holdSeconds > 0 ? p.holdSeconds : DEFAULT_HOLD,   SHOW_FADE};
    Create(parent, childId, c);
}

void GmLabelClearAll() {
    // The loop walks a copy because OnDestroy erases from s_labels. Emptying the list first also
    // means that labels still fading out are no longer counted or cleared again.
    const std::vector<FrameId> labels = s_labels;
    s_labels.clear();
    for (FrameId label : labels) {
        if (!FrameIsValid(label))
            continue;
        FrameSendMessage(label, MSG_CLEAR, 0, 0);
    }
}

u32 GmLabelCount() {
    return (u32)s_labels.size();
}

// Regions without a case, 3 and 4 among them, give 0, which GmLabelShowMap takes as no line.
u32 GmLabelRegionText(u32 region) {
    switch (region) {
        case 0: return 819;
        case 1:
        case 12:
        case 15: return 23682;
        case 2:
        case 14: return 23681;
        case 5:
        case 6: return 31435;
        case 7: return 818;
        case 8: return 1213;
        case 9: return 820;
        case 10: return 32240;
        case 11: return 31434;
        case 13: return 32241;
        case 18: return 71287;
        case 19: return 77605;
        default: return 0;
    }
}

void GmLabelShowMap(FrameId parent) {
    GmWorld& world = GmWorldGet();
    const u32 map = world.MapId();
    if (map == MAP_NO_LABEL)
        return;
    // The id is checked before it indexes the mission table below.
    if (map >= MISSION_MAPS) {
        LogMsg(2, "Map label: map %u is past the map table; no label", map);
        return;
    }
    const u32 region = GmMapGetRegion(map);
    // These regions announce every map; elsewhere the map must be an outpost.
    const bool always = region == 2 || region == 14 || region == 18;
    if (!always && world.MapKind() != MAP_KIND_OUTPOST)
        return;
    const char16_t* text = TextEncodeId(ConstMissionGet(map)[MISSION_WORD_TEXT_A]);
    // The name is copied so that it does not depend on the encoder's result while further texts
    // are encoded.
    std::u16string textKeep(text);
    std::u16string sub;
    bool style8 = false;
    const char16_t* guild = GmProcs().guildLabelLine(map);
    if (region == REGION_GUILD_HALL) {
        if (guild) {
            sub = guild;
            style8 = true;
        } else {
            LogMsg(2, "Map label: the guild of the hall on map %u is not known; no sub text", map);
        }
    } else if (const u32 id = GmLabelRegionText(region)) {
        sub = TextEncodeId(id);
    }
    if (guild && region != REGION_GUILD_HALL) {
        // A guild's map: its line after the region's.
        const std::u16string above = sub;
        // The region's line goes in as the first segment and the guild's as the second; the
        // closing 0 ends the parameters. For region 2 the first segment is text 23681.
        sub = TextEncode(TEXT_GUILD_MAP, TEXT_PARAM_SEGMENT1, above.c_str(), TEXT_PARAM_SEGMENT1 + 1, guild, 0u);
        style8 = true;
    }
    const GmLabelCreate c{textKeep.c_str(), sub.c_str(), style8 ? SUB_STYLE_8 : SUB_STYLE_9, 0, MAP_DELAY, MAP_HOLD,
                          MAP_FADE};
    Create(parent, 0, c);
    LogMsg(2, "Map label: map %u (region %u) announced", map, region);
}
