// The agent name label and the profession texts.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows an agent as one line built from two text children, the professions and the name. Messages
// reach GmAgentNameLabelProc, which either hands an agent or player to the label or writes a given
// text straight into one line. For an agent or player, SetAgent blanks both lines and the two
// Refresh methods fetch the texts and store them through SetLine. Broadcasts that name the label's
// own agent run the same Refresh methods again. The suspended flag holds back the Refresh methods
// but not texts written directly.
constexpr u32 TEXT_EMPTY = 1, TEXT_LEVEL = 705, TEXT_PRIMARY = 825, TEXT_BOTH = 826;
constexpr u32 TYPE_CHARACTER = 219, TYPE_GADGET = 512, TYPE_ITEM = 1024;
constexpr u32 LINE_STYLE = 0x2300, LINE_TEXT_FLAGS = 16;
constexpr f32 LINE_GAP = 6;
constexpr u32 FLAG_SUSPENDED = 0x1;

// A profession the constant tables know; anything else (server data) counts as none.
u32 KnownProfession(u32 profession) {
    // The first value past the table, CHAR_PROFESSIONS itself, already fails here, so Abbrev gets
    // an index the table has.
    if (profession < CHAR_PROFESSIONS)
        return profession;
    LogMsg(2, "Name label: profession %u is past the table; shown as none", profession);
    return 0;
}

// The result is coded text, passed as a parameter into a larger coded text. Callers run the
// profession through KnownProfession first.
const char16_t* Abbrev(u32 profession) {
    return TextEncodeId(ConstCharGetProfessionAbbrev(profession));
}

class CGmAgentNameLabel final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Testing against all bits yields the whole style word. It is read once, at creation, and
        // the later decisions use this copy.
        m_style = FrameTestStyles(m_frameId, ~0u);
        CreateLine(GM_AGENT_NAME_CHILD_PROFESSIONS);
        // Without this child, FrameGetChild finds no name line, which is why the methods below
        // check the child before using it.
        if (!(m_style & GM_AGENT_NAME_STYLE_NO_NAME))
            CreateLine(GM_AGENT_NAME_CHILD_NAME);
        if (m_style & GM_AGENT_NAME_STYLE_HALF_OPACITY)
            FrameSetOpacity(m_frameId, 0.5f);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_VIEW_CREATED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_LEVEL_CHANGED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_PROFESSIONS_CHANGED);
        // A label without a name line has nothing to update on a name change, so it does not
        // listen for one.
        if (!(m_style & GM_AGENT_NAME_STYLE_NO_NAME))
            FrameRegisterBroadcast(m_frameId, UI_MSG_AGENT_NAME_CHANGED);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        // The box keeps the full client height but sits one unit lower: a client height of 20
        // gives -1 to 19.
        FrameRect margins{0, -1, layout.clientWidth, layout.clientHeight - 1};
        // The order matters: the professions take their width from the left first, and the name
        // starts after them. With professions 40 wide, the name begins at 46, past the gap of 6.
        for (const u32 child : {GM_AGENT_NAME_CHILD_PROFESSIONS, GM_AGENT_NAME_CHILD_NAME}) {
            const FrameId line = FrameGetChild(m_frameId, child);
            // A hidden line takes no room, and once the remaining box is no longer valid the line
            // is not placed.
            if (!line || !FrameIsShown(line) || !FrameRectIsValid(margins))
                continue;
            FrameMarginsParams params{};
            FramePlaceInMargins(line, FrameMargin::LEFT | FrameMargin::CENTER | FrameMargin::CONSUME_H, &margins,
                                &params);
            FrameMarginsShrink(LINE_GAP, FrameMargin::LEFT, &margins);
        }
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 max{measure.maxWidth, measure.maxHeight};
        FrameVec2 professions{0, 0}, name{0, 0};
        if (const FrameId line = FrameGetChild(m_frameId, GM_AGENT_NAME_CHILD_PROFESSIONS))
            professions = FrameMeasure(line, max);
        if (const FrameId line = FrameGetChild(m_frameId, GM_AGENT_NAME_CHILD_NAME))
            name = FrameMeasure(line, max);
        // The gap is counted even without a name line: professions 40 wide measure 46. Both lines
        // are measured against the full maximum, so the sum is not held to it.
        measure.answer[0] = professions.x + LINE_GAP + name.x;
        measure.answer[1] = professions.y > name.y ? professions.y : name.y;
    }

    // Blanking the lines matters because RefreshName leaves the line alone when it finds no name;
    // the previous agent's name would otherwise stay.
    void Reset() {
        m_agent = m_player = 0;
        m_flags = 0;
        SetLine(GM_AGENT_NAME_CHILD_NAME, TextEncodeId(TEXT_EMPTY));
        SetLine(GM_AGENT_NAME_CHILD_PROFESSIONS, TextEncodeId(TEXT_EMPTY));
    }
    void SetAgent(u32 agent, u32 player) {
        // Reset also clears the suspended flag, so the refreshes below run even if updates were
        // suspended before.
        Reset();
        if (!agent && !player)
            return;
        m_agent = agent;
        // A player may come with agent 0. Its name still shows, since that is looked up by player
        // id, but the profession line stays empty.
        m_player = player;
        RefreshName();
        RefreshProfessions();
    }
    void EnableUpdates(bool on) {
        const bool wasSuspended = m_flags & FLAG_SUSPENDED;
        if (!on) {
            m_flags |= FLAG_SUSPENDED;
            return;
        }
        // The flag has to be cleared before the refreshes, which return early while it is set.
        // They catch up on broadcasts ignored in the meantime; enabling a label that was not
        // suspended does nothing.
        m_flags &= ~FLAG_SUSPENDED;
        if (wasSuspended) {
            RefreshName();
            RefreshProfessions();
        }
    }
    void SetLineMsg(u32 msg, uintptr_t value) {
        for (const u32 child : {GM_AGENT_NAME_CHILD_NAME, GM_AGENT_NAME_CHILD_PROFESSIONS})
            if (const FrameId line = FrameGetChild(m_frameId, child))
                FrameSendMessage(line, msg, value, 0);
    }
    void SetLine(u32 child, const char16_t* coded) {
        if (const FrameId line = FrameGetChild(m_frameId, child)) {
            CtlTextMlSetText(line, coded);
            // A new text changes the line's width, and with it where the name starts.
            FrameInvalidateLayout(m_frameId);
        }
    }

    // The agent counts as a character: a player's, a roster's, or one with a character view.
    bool IsCharacter() const {
        return m_player || (m_style & GM_AGENT_NAME_STYLE_CHARACTER) ||
               (m_agent && GmWorldGet().AgentType(m_agent) == TYPE_CHARACTER);
    }
    void RefreshName() {
        if ((m_flags & FLAG_SUSPENDED) || !FrameGetChild(m_frameId, GM_AGENT_NAME_CHILD_NAME))
            return;
        const char16_t* name = nullptr;
        // The player id comes first because it gives a name even when the player has no agent.
        if (m_player)
            name = GmProcs().charPlayerGetName(m_player);
        else if (m_agent && IsCharacter())
            name = GmProcs().charAgentGetName(m_agent);
        else if (m_agent) {
            switch (GmWorldGet().AgentType(m_agent)) {
                case TYPE_GADGET: name = GmProcs().gadgetGetName(m_agent); break;
                case TYPE_ITEM: name = GmProcs().itemAgentGetDescription(m_agent); break;
                default: break;
            }
        }
        // A null or empty name keeps the current text: blank after Reset, or the last known name
        // on a later refresh.
        if (name && *name)
            SetLine(GM_AGENT_NAME_CHILD_NAME, name);
    }
    void RefreshProfessions() {
        if (m_flags & FLAG_SUSPENDED)
            return;
        const char16_t* line = TextEncodeId(TEXT_EMPTY);
        // Unlike the name, this line is written even when empty, so professions that no longer
        // apply disappear.
        if (m_agent && IsCharacter())
            line = GmAgentProfessionTextOf(m_agent, !(m_style & GM_AGENT_NAME_STYLE_NO_LEVEL));
        SetLine(GM_AGENT_NAME_CHILD_PROFESSIONS, line);
    }

    u32 m_agent = 0, m_player = 0, m_flags = 0, m_style = 0;

private:
    void CreateLine(u32 child) {
        const FrameId line = FrameCreate(m_frameId, LINE_STYLE, child, CtlTextMlProc, 0, nullptr);
        FrameSendMessage(line, CTLTEXTML_MSG_SET_FLAGS, LINE_TEXT_FLAGS, 0);
        FrameSetMouseFlags(line, 0, ~0u);
    }
};

// The agent id a broadcast names (the first word of its record, or the value itself).
u32 NamedAgent(u32 msgId, uintptr_t wparam, uintptr_t lparam) {
    // This broadcast carries the id in wparam itself; the others pass a pointer to words in wparam
    // and a nonzero lparam. A missing record reads as agent 0.
    if (msgId == UI_MSG_CHAR_VIEW_CREATED)
        return (u32)wparam;
    return lparam && wparam ? (u32)reinterpret_cast<const uintptr_t*>(wparam)[0] : 0;
}

}  // namespace

i32 GmAgentNameLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_AGENT_NAME_MSG_SET_AGENT: UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->SetAgent((u32)wparam, 0); return 0;
        case GM_AGENT_NAME_MSG_SET_COLOR: {
            const u32 color = (u32)wparam;
            // The text control takes the colour through a pointer, so the local copy has to live
            // until SetLineMsg returns.
            UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->SetLineMsg(CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color);
            return 0;
        }
        case GM_AGENT_NAME_MSG_ENABLE_UPDATES: UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->EnableUpdates(wparam != 0); return 0;
        case GM_AGENT_NAME_MSG_SET_TEXT_FLAGS:
            UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->SetLineMsg(CTLTEXTML_MSG_SET_FLAGS, wparam);
            return 0;
        case GM_AGENT_NAME_MSG_SET_PLAYER: {
            const u32 player = (u32)wparam;
            UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->SetAgent(player ? GmWorldGet().PlayerAgent(player) : 0, player);
            return 0;
        }
        case GM_AGENT_NAME_MSG_SET_NAME:
            // The text goes straight to the line and the label's agent stays as it was, so a later
            // refresh can replace it.
            UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->SetLine(GM_AGENT_NAME_CHILD_NAME,
                                                              reinterpret_cast<const char16_t*>(wparam));
            return 0;
        case GM_AGENT_NAME_MSG_SET_PROFESSIONS: {
            const u32* p = reinterpret_cast<const u32*>(wparam);
            ASSERTMSG(p, "professions");
            UiCtlInstanceGet<CGmAgentNameLabel>(hdr)->SetLine(GM_AGENT_NAME_CHILD_PROFESSIONS,
                                                              GmAgentProfessionText(p[0], p[1], p[2]));
            return 0;
        }
        case UI_MSG_CHAR_VIEW_CREATED:
        case UI_MSG_CHAR_LEVEL_CHANGED:
        case UI_MSG_CHAR_PROFESSIONS_CHANGED:
        case UI_MSG_AGENT_NAME_CHANGED: {
            CGmAgentNameLabel* label = UiCtlInstanceGet<CGmAgentNameLabel>(hdr);
            // The check for agent 0 keeps an empty label from matching a broadcast whose record is
            // missing, which also reads as 0.
            if (!label->m_agent || NamedAgent(hdr.msgId, wparam, lparam) != label->m_agent)
                return 0;
            // A new character view can supply both texts, so it refreshes both lines; the other
            // broadcasts touch just the line they concern.
            if (hdr.msgId == UI_MSG_CHAR_VIEW_CREATED || hdr.msgId == UI_MSG_AGENT_NAME_CHANGED)
                label->RefreshName();
            if (hdr.msgId != UI_MSG_AGENT_NAME_CHANGED)
                label->RefreshProfessions();
            return 0;
        }
        default: return UiCtlInstanceProc<CGmAgentNameLabel>(hdr, wparam, lparam);
    }
}

const char16_t* GmAgentProfessionText(u32 primary, u32 secondary, u32 level) {
    primary = KnownProfession(primary);
    secondary = KnownProfession(secondary);
    const bool withLevel = level != GM_AGENT_NO_LEVEL;
    // A secondary profession alone selects the two-part text, even with primary 0. Primary 1,
    // secondary 0 and level 20 give TEXT_PRIMARY with a level; 0, 0 and 20 give TEXT_LEVEL. Level
    // 0 still counts as a level. The closing 0 ends the parameter list.
    if (secondary)
        return withLevel ? TextEncode(TEXT_BOTH, TEXT_PARAM_SEGMENT1, Abbrev(primary), TEXT_PARAM_SEGMENT1 + 1,
                                      Abbrev(secondary), TEXT_PARAM_NUM1, level, 0)
                         : TextEncode(TEXT_BOTH, TEXT_PARAM_SEGMENT1, Abbrev(primary), TEXT_PARAM_SEGMENT1 + 1,
                                      Abbrev(secondary), 0);
    if (primary)
        return withLevel ? TextEncode(TEXT_PRIMARY, TEXT_PARAM_SEGMENT1, Abbrev(primary), TEXT_PARAM_NUM1, level, 0)
                         : TextEncode(TEXT_PRIMARY, TEXT_PARAM_SEGMENT1, Abbrev(primary), 0);
    return withLevel ? TextEncode(TEXT_LEVEL, TEXT_PARAM_NUM1, level, 0) : TextEncodeId(TEXT_EMPTY);
}

const char16_t* GmAgentProfessionTextOf(u32 agent, bool withLevel) {
    u32 primary = 0, secondary = 0;
    GmProcs().avGetAgentProfessions(agent, &primary, &secondary);
    // The level is asked for only when it will be shown.
    return GmAgentProfessionText(primary, secondary, withLevel ? GmProcs().avGetLevel(agent) : GM_AGENT_NO_LEVEL);
}

FrameVec2 MathRectGetDims(const FrameRect& rect) {
    ASSERTMSG(FrameRectIsValid(rect), "MathRectIsValid(rect)");
    // For x from 10 to 110 and y from 20 to 50 this gives 100 by 30.
    return {rect.x1 - rect.x0, rect.y1 - rect.y0};
}
