// The status row of one agent: name label, health and energy bars, status dot and party flag.
#include "Kx/Ui/Game/GmAgentStatus.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Row flags.
enum : u32 {
    // These flags can be set together. Show rebuilds them for a new agent and the handlers below
    // change them one at a time; RefreshNameColor decides which one shows when several are set.
    FLAG_DEAD = 0x01,
    FLAG_DISABLED = 0x02,
    FLAG_HOVER = 0x04,
    FLAG_VIEW_GONE = 0x08,
    FLAG_HIGHLIGHT = 0x10,
};

constexpr u32 STATUS_DEAD = 0x10, STATUS_SKIN_7 = 0x40, STATUS_SKIN_0 = 0x01, STATUS_SKIN_1 = 0x400,
              STATUS_SHRUNK = 0x20;
constexpr u32 TYPE_CHARACTER = 219, MAP_OUTPOST = 0;
constexpr u32 BAR_MAX = 2048, BAR_STYLE = 0x8100, BAR_STYLE_WIDE = 0x10000, BAR_STYLE_DIMMED = 0x20000;
constexpr u32 SKIN_DISABLED = 2, SKIN_ENERGY = 3, SKIN_HEALTH = 5, SKIN_NO_CHARACTER = 8, SKIN_NONE = 9;
// COLOR_NONE lies just past the last team colour, so it cannot be mistaken for one of 0 to 7.
constexpr u32 COLOR_NONE = 8, COLOR_LAST = 7;
constexpr u32 TEXT_NUMBER = 4;
constexpr u32 LABEL_STYLE = 0x100, LABEL_TEXT_FLAGS = 16;
constexpr u32 MOUSE_FLAGS = 0x11;
// The HUD's values bars (of the controlled character) carry both styles; a commander's bars of a
// hero only the values.
constexpr u32 HUD_VALUES = GM_AGENT_STATUS_STYLE_VALUES | GM_AGENT_STATUS_STYLE_HUD_BAR;
constexpr u32 ACTION_DEAD = 0, ACTION_HEALTH = 5, ACTION_ENERGY = 1;
constexpr f32 ENERGY_HEIGHT = 12, SHRUNK_SCALE = 0.8f;
constexpr u32 NAME_DISABLED = 0xFF808080, NAME_DEAD = 0xFFA0A0A0, NAME_VIEW_GONE = 0xFFC0C0C0,
              NAME_HIGHLIGHT = 0xFFFFEB46, NAME_NORMAL = 0xFFFFFFFF;
constexpr f32 FLAG_ICON_SIZE = 24;
constexpr u32 FLAG_ICON_IMAGE = 1;

HFrameImageList s_flagImageList = nullptr;

// A fraction from the agent views, held to 0..1 (a value that is not a number reads 0).
f32 Fraction(f32 x) {
    // An infinite value also reads 0 rather than going to the nearer edge. Otherwise -0.2 becomes
    // 0 and 1.3 becomes 1.
    return std::isfinite(x) ? std::fmin(std::fmax(x, 0.0f), 1.0f) : 0.0f;
}

// Turns a fraction into bar units, rounded to the nearest: 0.5 gives 1024 and 0.33 gives 676. The
// argument has to be in 0..1, because a negative result would wrap in the unsigned cast.
u32 Scaled(f32 fraction) {
    return (u32)std::lround(fraction * BAR_MAX);
}

// The party flag icon: image 1 of the flag art, 24 x 24.
i32 FlagIconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_flagImageList, "!s_flagImageList");
            // One list serves the flag icons of this class; it is closed and set to null when the
            // class unregisters.
            s_flagImageList = GmHudArtImageList(GM_HUD_ART_PARTY_FLAG);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_flagImageList)
                HandleClose(s_flagImageList);
            s_flagImageList = nullptr;
            return 0;
        case FRAME_MSG_PAINTED: {
            const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            if (painted.layerMask & 1)
                FrameAddImage(hdr.frameId, painted.rect, s_flagImageList, FLAG_ICON_IMAGE, 0, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = measure.answer[1] = FLAG_ICON_SIZE;
            return 0;
        }
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

// A row keeps an agent, perhaps a player, and a set of flags, and pushes what follows from them
// into its children. The styles decide which children exist, so code that uses one looks it up and
// skips it when absent. Show is the common way in for a new agent or player. After that,
// broadcasts change single flags and refresh the parts that depend on them, while the bars read
// the agent's health and energy anew on frame updates.
class CGmAgentStatus final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_style = FrameTestStyles(m_frameId, ~0u);
        if (!(m_style & GM_AGENT_STATUS_STYLE_VALUES)) {
            // The row's styles are translated into the label's own, whose bits have different
            // meanings.
            u32 label = LABEL_STYLE;
            if (m_style & GM_AGENT_STATUS_STYLE_DIMMED)
                label |= GM_AGENT_NAME_STYLE_HALF_OPACITY;
            if (m_style & GM_AGENT_STATUS_STYLE_COMPACT)
                label |= GM_AGENT_NAME_STYLE_NO_LEVEL;
            if (m_style & GM_AGENT_STATUS_STYLE_ROSTER)
                label |= GM_AGENT_NAME_STYLE_CHARACTER;
            const FrameId name = FrameCreate(m_frameId, label, GM_AGENT_STATUS_CHILD_NAME, GmAgentNameLabelProc, 0, nullptr);
            FrameSendMessage(name, GM_AGENT_NAME_MSG_SET_TEXT_FLAGS, LABEL_TEXT_FLAGS, 0);
        }
        if (m_style & GM_AGENT_STATUS_STYLE_SHOW_HEALTH)
            CreateBar(GM_AGENT_STATUS_CHILD_HEALTH);
        if (m_style & GM_AGENT_STATUS_STYLE_SHOW_ENERGY)
            CreateBar(GM_AGENT_STATUS_CHILD_ENERGY);
        // Rows with the values or compact style have no dot.
        if (!(m_style & (GM_AGENT_STATUS_STYLE_VALUES | GM_AGENT_STATUS_STYLE_COMPACT)))
            FrameCreate(m_frameId, 0x100, GM_AGENT_STATUS_CHILD_DOT, GmAgentStatusDotProc, 0, nullptr);
        // OnUpdate asserts that there is a bar, so rows without one must not register for updates.
        if (HasBar())
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        for (const u32 msg : {UI_MSG_CHAR_VIEW_CREATED, UI_MSG_CHAR_VIEW_DESTROYED, UI_MSG_CHAR_STATUS_CHANGED,
                              UI_MSG_TARGET_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
        // The HUD's bars of the controlled character follow it: the game view may come up before
        // the character has arrived (it tells them agent 0), and control may pass to another.
        if ((m_style & HUD_VALUES) == HUD_VALUES)
            FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_CONTROLLED);
        // The creation parameter is an optional pointer to the first agent id. This comes last
        // because SetAgent writes to the children created above.
        if (const u32* first = reinterpret_cast<const u32*>(createParam))
            SetAgent(*first);
    }
    void OnControlled() {
        const u32 agent = GmWorldGet().ControlledAgent();
        // Show resets the bars' look and the flags, so it is not run again for the agent already
        // shown.
        if (agent != m_agent)
            SetAgent(agent);
    }

    void OnUpdate(const float*) override {
        ASSERTMSG(HasBar(), "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))");
        // None of the broadcasts this row registers for reports a changed health or energy value,
        // so the bars are read again on each update.
        RefreshBars();
    }
    // This follows the frame's own enabled state and changes just the mouse flags. The disabled
    // look comes from Enable, through FLAG_DISABLED.
    void OnEnable(bool enabled) override { FrameSetMouseFlags(m_frameId, enabled ? MOUSE_FLAGS : 0, enabled ? 0 : ~0u); }
    void OnMouseFocus(bool gained) override {
        SetFlag(FLAG_HOVER, gained);
        RefreshOverlays();
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override;
    void OnLayout(const FrameMsgLayout& layout) override;
    void OnMeasure(FrameMsgMeasure& measure) override;

    void SetAgent(u32 agent) { Show(agent, 0); }
    void SetPlayer(u32 player) {
        // A player without an agent still gives a usable row: the label finds the name by player
        // id.
        Show(player ? GmWorldGet().PlayerAgent(player) : 0, player);
        // This comes after Show because it reads the agent and player that Show stores.
        UpdatePartyFlag();
    }
    void Enable(bool enabled) {
        const u32 before = m_flags;
        SetFlag(FLAG_DISABLED, !enabled);
        // Repeating the current state has no effect, so callers may send it freely.
        if (before == m_flags)
            return;
        if (const FrameId dot = Child(GM_AGENT_STATUS_CHILD_DOT))
            FrameShow(dot, enabled);
        // With its updates suspended the label keeps the text it has; enabling it again makes it
        // fetch the current one.
        if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME))
            FrameSendMessage(name, GM_AGENT_NAME_MSG_ENABLE_UPDATES, enabled, 0);
        // A disabled row gives up the mouse in a game map but keeps it in an outpost, where it can
        // still be clicked.
        if (!enabled && GmWorldGet().MapKind() != MAP_OUTPOST)
            FrameSetMouseFlags(m_frameId, 0, ~0u);
        else
            FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        RefreshBars();
        RefreshNameColor();
    }
    void Highlight(bool on) {
        const u32 before = m_flags;
        SetFlag(FLAG_HIGHLIGHT, on);
        if (before != m_flags) {
            RefreshOverlays();
            RefreshNameColor();
        }
    }
    void ForwardToLabel(u32 msg, uintptr_t value) {
        if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME))
            FrameSendMessage(name, msg, value, 0);
    }

    void OnViewChanged(u32 agent, bool gone) {
        // Without the tracking style a vanished view leaves the name colour as it is.
        if (!(m_style & GM_AGENT_STATUS_STYLE_TRACK_VIEW) || agent != m_agent)
            return;
        SetFlag(FLAG_VIEW_GONE, gone);
        RefreshNameColor();
    }
    void OnStatusChanged(const uintptr_t* words) {
        // Word 0 is the agent, word 1 the status bits and word 2 a mask of the bits the message is
        // about. A mask without STATUS_DEAD says nothing about death, so word 1 is not read then.
        if ((u32)words[0] != m_agent || !(words[2] & STATUS_DEAD))
            return;
        const u32 before = m_flags;
        SetFlag(FLAG_DEAD, words[1] & STATUS_DEAD);
        if (before != m_flags)
            RefreshNameColor();
    }
    // The highlight rule: in an outpost a highlight stays until message 73 or a new agent; in a
    // game map it follows the manual target.
    void OnManualTarget(u32 target) {
        const u32 before = m_flags;
        const u32 kind = GmWorldGet().MapKind();
        // The test for a nonzero agent keeps an empty row from lighting up when the target is
        // cleared to 0.
        if (m_agent && m_agent == target)
            m_flags |= FLAG_HIGHLIGHT;
        else if (kind != MAP_OUTPOST)
            m_flags &= ~FLAG_HIGHLIGHT;
        if (before == m_flags)
            return;
        RefreshOverlays();
        RefreshNameColor();
        // This point is reached only when the flag has just changed, so the parent hears of a new
        // highlight once and not on each repeated target message.
        if ((m_flags & FLAG_HIGHLIGHT) && kind == MAP_OUTPOST)
            FrameNotifyParent(m_frameId, GM_AGENT_STATUS_NOTIFY_CHOSEN, 1, 0);
    }
    void OnPartyFlag(const uintptr_t* words) {
        const auto* member = reinterpret_cast<const PartyClient::Player*>(words[1]);
        // A row set by agent has player 0 and ignores these messages. For the matching player the
        // flag is read afresh instead of being taken from the message.
        if (words[0] == 0 && member && m_player && member->playerId == m_player)
            ShowPartyFlag();
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    bool HasBar() const {
        return m_style & (GM_AGENT_STATUS_STYLE_SHOW_ENERGY | GM_AGENT_STATUS_STYLE_SHOW_HEALTH);
    }
    void SetFlag(u32 flag, bool on) { m_flags = on ? m_flags | flag : m_flags & ~flag; }

    void CreateBar(u32 child) {
        u32 style = BAR_STYLE;
        if (m_style & GM_AGENT_STATUS_STYLE_HUD_BAR)
            style |= BAR_STYLE_WIDE;
        if (m_style & GM_AGENT_STATUS_STYLE_DIMMED)
            style |= BAR_STYLE_DIMMED;
        const FrameId bar = FrameCreate(m_frameId, style, child, GmProcs().progressStatProc, 0, nullptr);
        // Fill and Empty send amounts in these units, so the maximum is fixed before the first of
        // them.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, BAR_MAX, 0);
        // The bars go behind the other children, because the label and dot are laid out over the
        // same area.
        FrameSetZOrder(bar, -1);
    }

    void Show(u32 agent, u32 player) {
        // This compares with the old agent, so it has to come before the new one is stored. It
        // drops the old agent's colour and skin; RefreshBars sets the new ones further down.
        if (agent != m_agent)
            for (const u32 child : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY})
                if (const FrameId bar = Child(child)) {
                    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, COLOR_NONE, 0);
                    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, SKIN_NONE, 0);
                }
        m_agent = agent;
        m_player = player;
        GmWorld& world = GmWorldGet();
        // The row's enabled state is its window's, not the agent's: it outlives the change.
        m_flags &= FLAG_DISABLED;
        // The character's existence is checked before its status is used. This reads the present
        // state, while OnStatusChanged handles later changes.
        if (GmProcs().avCharExists(agent) && (world.AgentStatus(agent) & STATUS_DEAD))
            m_flags |= FLAG_DEAD;
        // Setting the flag here means the OnManualTarget call below finds nothing changed, so
        // showing an agent that is already the target does not tell the parent it was chosen.
        if (agent && world.ManualTarget() == agent)
            m_flags |= FLAG_HIGHLIGHT;
        // The mouse may already rest on the row, in which case no new focus message comes to set
        // the flag.
        if (FrameHasMouseFocus(m_frameId))
            m_flags |= FLAG_HOVER;
        if ((m_style & GM_AGENT_STATUS_STYLE_TRACK_VIEW) && !world.AgentValid(agent))
            m_flags |= FLAG_VIEW_GONE;
        RefreshOverlays();
        RefreshNameColor();
        if (const FrameId action = Child(GM_AGENT_STATUS_CHILD_CORE_ACTION))
            FrameSendMessage(action, GM_AGENT_STATUS_MSG_SET_AGENT, agent, 0);
        // The player message lets the label find a name without an agent; the agent message would
        // lose the player id.
        if (player)
            ForwardToLabel(GM_AGENT_NAME_MSG_SET_PLAYER, player);
        else
            ForwardToLabel(GM_AGENT_NAME_MSG_SET_AGENT, agent);
        if (const FrameId dot = Child(GM_AGENT_STATUS_CHILD_DOT)) {
            FrameSendMessage(dot, GM_AGENT_STATUS_MSG_SET_AGENT, agent, 0);
            FrameShow(dot, !(m_flags & FLAG_DISABLED));
        }
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        OnManualTarget(world.ManualTarget());
        RefreshBars();
        FrameInvalidateLayout(m_frameId);
    }

    // The party flag of a player of the own party other than the controlled one, in an outpost,
    // for a player (not an observer).
    void UpdatePartyFlag() {
        // Any earlier icon goes first, so repeated calls do not create a second child with the
        // same id.
        if (const FrameId icon = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG))
            FrameDestroy(icon);
        GmWorld& world = GmWorldGet();
        u32 index = 0;
        const bool member = m_player && GmProcs().partyFindPlayer(GmProcs().partyGetId(), m_player, &index);
        if (member && m_agent != world.ControlledAgent() && world.MapKind() == MAP_OUTPOST && !world.Observing()) {
            const FrameId icon = FrameCreate(m_frameId, 0, GM_AGENT_STATUS_CHILD_PARTY_FLAG, FlagIconProc, 0, nullptr);
            FrameSetZOrder(icon, 1);
            // The row listens for flag changes while it has an icon and stops in the other branch.
            FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_PLAYER_BIT1);
            ShowPartyFlag();
        } else {
            FrameUnregisterBroadcast(m_frameId, UI_MSG_PARTY_PLAYER_BIT1);
        }
    }
    void ShowPartyFlag() {
        const FrameId icon = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG);
        if (!icon)
            return;
        // The icon exists for an eligible player whether or not the flag is set; the flag decides
        // if it is visible.
        FrameShow(icon, GmProcs().partyIsMemberFlagSet(m_player));
        FrameInvalidateContent(icon);
        FrameInvalidateLayout(m_frameId);
    }

    void RefreshOverlays() {
        if (!(m_style & GM_AGENT_STATUS_STYLE_HIGHLIGHT))
            return;
        for (const u32 child : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY})
            if (const FrameId bar = Child(child)) {
                // Overlay A shows the hover and overlay B the highlight. They are sent separately
                // because both can be on.
                FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A, (m_flags & FLAG_HOVER) != 0, 0);
                FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_B, (m_flags & FLAG_HIGHLIGHT) != 0, 0);
            }
    }
    void RefreshNameColor() {
        u32 color = NAME_NORMAL;
        // The order is the ranking: disabled, dead, view gone, then highlight. A dead agent that
        // is also the target keeps the dead colour, and without the highlight style a highlighted
        // row stays white.
        if (m_flags & FLAG_DISABLED)
            color = NAME_DISABLED;
        else if (m_flags & FLAG_DEAD)
            color = NAME_DEAD;
        else if (m_flags & FLAG_VIEW_GONE)
            color = NAME_VIEW_GONE;
        else if ((m_flags & FLAG_HIGHLIGHT) && (m_style & GM_AGENT_STATUS_STYLE_HIGHLIGHT))
            color = NAME_HIGHLIGHT;
        ForwardToLabel(GM_AGENT_NAME_MSG_SET_COLOR, color);
    }

    void RefreshBars() {
        if (m_style & GM_AGENT_STATUS_STYLE_SHOW_ENERGY)
            RefreshEnergy();
        if (m_style & GM_AGENT_STATUS_STYLE_SHOW_HEALTH)
            RefreshHealth();
    }
    void RefreshEnergy() {
        const FrameId bar = Child(GM_AGENT_STATUS_CHILD_ENERGY);
        ASSERTMSG(bar, "energyFrame");
        // Disabled is tested first, so a disabled row shows its own skin whether or not the
        // character exists.
        if (m_flags & FLAG_DISABLED) {
            Empty(bar, SKIN_DISABLED);
        } else if (!GmProcs().avCharExists(m_agent)) {
            Empty(bar, SKIN_NO_CHARACTER);
        } else {
            AvCharStat stat{};
            GmProcs().avCharGetEnergy(m_agent, &stat);
            // Energy has a lowest number of 0, so a living character can show 0, and a scale of 0,
            // so the bar's length is not reduced.
            Fill(bar, stat, {SKIN_ENERGY, COLOR_NONE, 0.33f, 0, 0});
        }
    }
    void RefreshHealth() {
        const FrameId bar = Child(GM_AGENT_STATUS_CHILD_HEALTH);
        ASSERTMSG(bar, "healthFrame");
        AvCharStat stat{};
        if (m_flags & FLAG_DISABLED) {
            Empty(bar, SKIN_DISABLED);
        } else if (GmProcs().avCharExists(m_agent)) {
            GmProcs().avCharGetHealth(m_agent, &stat);
            // The lowest number of 1 keeps a living character with a fraction of a point from
            // showing 0.
            FillLook look{SKIN_HEALTH, COLOR_NONE, 2, 1, 0};
            if (m_style & GM_AGENT_STATUS_STYLE_TEAM_COLOR)
                look.color = GmWorldGet().AgentValid(m_agent) ? TeamColor() : COLOR_LAST;
            else {
                // Several of these bits can be set at once; the first match wins, so skin 7 goes
                // before 0 and 0 before 1. With the team colour style, neither these skins nor the
                // shrinking applies.
                look.skin = (stat.status & STATUS_SKIN_7)   ? 7
                            : (stat.status & STATUS_SKIN_0) ? 0
                            : (stat.status & STATUS_SKIN_1) ? 1
                                                            : SKIN_HEALTH;
                if (stat.status & STATUS_SHRUNK)
                    look.scale = SHRUNK_SCALE;
            }
            Fill(bar, stat, look);
        } else if (m_style & GM_AGENT_STATUS_STYLE_ROSTER) {
            // A roster member without a character gets a full bar from constant values, where
            // other rows show the empty one.
            Fill(bar, {1, 1, 0, 1, 0}, {SKIN_HEALTH, COLOR_NONE, 2, 1, 0});
        } else {
            Empty(bar, SKIN_NO_CHARACTER);
        }
    }
    // The team colour byte comes from the server: one the bar has no colour for shows as the
    // last one.
    u32 TeamColor() const {
        const u32 color = GmProcs().avCharGetTeamColor(m_agent);
        if (color <= COLOR_LAST)
            return color;
        LogMsg(2, "Status row: team colour %u of agent %u is past the colours; shown as %u", color, m_agent, COLOR_LAST);
        return COLOR_LAST;
    }

    struct FillLook {
        u32 skin, color;
        // The divisor turns a rate in points into a number of arrows, and minNumber is the least
        // number shown for a living character.
        f32 arrowDivisor, minNumber, scale;  // scale 0: none
    };
    void Fill(FrameId bar, const AvCharStat& stat, const FillLook& look) {
        // Server values: a value past its cap shows at the cap, fractions outside 0..1 at the edge.
        const f32 cap = Fraction(stat.cap);
        // A value of 0.9 with a cap of 0.8 shows as 0.8.
        const f32 v = std::fmin(Fraction(stat.value), cap);
        const char16_t* text = nullptr;
        i32 arrows = 0;
        if (m_style & GM_AGENT_STATUS_STYLE_VALUES) {
            const f64 points = (f64)v * stat.max;
            // The small addition makes up for float rounding: 0.29 of 100 comes out just under 29
            // and would be cut to 28. A dead character shows 0 even where the lowest number is 1.
            const u32 n = (stat.status & STATUS_DEAD) ? 0 : (u32)std::floor(std::fmax(look.minNumber, points) + 0.001);
            text = TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, n, 0);
            // The rate is a fraction of the maximum: 0.02 of 500 is 10 points, and with the health
            // divisor of 2 that makes 5 arrows. A rate that is not finite shows none.
            const f64 rate = std::isfinite(stat.rate) ? (f64)stat.rate * stat.max / look.arrowDivisor : 0;
            // The limits are applied before rounding, so the result fits the integer type.
            arrows = (i32)std::lround(std::fmin(std::fmax(rate, -1e6), 1e6));
        }
        u32 current, capped;
        if (look.scale == 0) {
            current = Scaled(v);
            capped = Scaled(cap);
        } else {
            // The whole bar shrinks, so value and cap use the same scale. At 0.8 the cap is 1638
            // of 2048; full health reaches it and half health gives 819.
            current = Scaled(look.scale * v);
            capped = Scaled(look.scale);
        }
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, current, 0);
        // Rows without the values style pass null here, which leaves the bar without a caption.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, (uintptr_t)text, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, capped, 0);
        // The cast through a signed pointer-sized integer keeps the sign of a negative count in
        // the wide message word.
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, (uintptr_t)(intptr_t)arrows, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, look.color, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, look.skin, 0);
    }
    // Resets the same six properties that Fill sets, so nothing of an earlier agent's bar remains.
    // The cap goes to the maximum, so no part of the empty bar is marked as capped.
    void Empty(FrameId bar, u32 skin) {
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, 0, 0);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, 0, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, BAR_MAX, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, 0, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, skin, 0);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, COLOR_NONE, 0);
    }

    u32 m_agent = 0, m_player = 0, m_flags = 0, m_style = 0;
};

void CGmAgentStatus::OnMouseDown(const FrameMouseMsg& mouse) {
    if (mouse.button != 0 || !mouse.over)
        return;
    GmWorld& world = GmWorldGet();
    // A single click selects without interacting, while a double click leaves that flag out.
    // Values bars add it again below, so even a double click on them does not interact.
    u32 select = (mouse.doubleClick & 1) ? UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK : UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
    if (m_style & GM_AGENT_STATUS_STYLE_VALUES) {
        select |= UiMsgGameSelect::FLAG_NO_INTERACT;
        if (HasBar() && world.ModifierHeld() && GmProcs().avCharExists(m_agent)) {
            // For a dead character one action stands in for both. A living one gets an action for
            // each bar the row has, so a row with both bars triggers two.
            if (m_flags & FLAG_DEAD)
                world.AgentAction(ACTION_DEAD, m_agent);
            else {
                if (m_style & GM_AGENT_STATUS_STYLE_SHOW_HEALTH)
                    world.AgentAction(ACTION_HEALTH, m_agent);
                if (m_style & GM_AGENT_STATUS_STYLE_SHOW_ENERGY)
                    world.AgentAction(ACTION_ENERGY, m_agent);
            }
        }
    }
    // A row that has a player selects by player id, which works even without an agent. The
    // selection goes out even when an action was triggered above.
    FrameBroadcastWords(m_player ? UI_MSG_GAME_SELECT_PLAYER : UI_MSG_GAME_SELECT, {select, m_player ? m_player : m_agent});
    if (world.MapKind() == MAP_OUTPOST)
        FrameNotifyParent(m_frameId, GM_AGENT_STATUS_NOTIFY_CHOSEN, 1, 0);
}

void CGmAgentStatus::OnLayout(const FrameMsgLayout& layout) {
    using namespace FrameMargin;
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        return;
    FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
    FrameMarginsParams params{};
    if (const FrameId action = Child(GM_AGENT_STATUS_CHILD_CORE_ACTION)) {
        FramePlaceInMargins(action, LEFT | CENTER | CONSUME_H, &margins, &params);
        FrameMarginsShrink(3, LEFT, &margins);
    }
    const FrameId health = Child(GM_AGENT_STATUS_CHILD_HEALTH), energy = Child(GM_AGENT_STATUS_CHILD_ENERGY);
    if (health && energy) {
        // The bars are placed in a copy, so the label, dot and icon still get the full area and
        // lie over them.
        FrameRect bars = margins;
        FrameMarginsParams exact{FrameMarginsParams::HEIGHT_EXACT, 0, ENERGY_HEIGHT, 0, 0, 0, 0};
        // Energy takes exactly 12 units at the bottom before health fills the rest: a row 34 high
        // leaves 22 for health.
        FramePlaceInMargins(energy, FILL_H | BOTTOM | CONSUME_V, &bars, &exact);
        FramePlaceInMargins(health, FILL_H | FILL_V, &bars, &params);
    } else if (health || energy) {
        FrameRect bars = margins;
        FramePlaceInMargins(health ? health : energy, FILL_H | FILL_V, &bars, &params);
    }
    FrameMarginsShrink(3, LEFT, &margins);
    FrameMarginsShrink(4, RIGHT, &margins);
    if (const FrameId icon = Child(GM_AGENT_STATUS_CHILD_PARTY_FLAG))
        FramePlaceInMargins(icon, LEFT | CENTER | CONSUME_H, &margins, &params);
    // A hidden dot takes no space, so the name can use its place.
    if (const FrameId dot = Child(GM_AGENT_STATUS_CHILD_DOT); dot && FrameIsShown(dot)) {
        FramePlaceInMargins(dot, RIGHT | CENTER | CONSUME_H, &margins, &params);
        FrameMarginsShrink(4, RIGHT, &margins);
    }
    if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME)) {
        GmWorld& world = GmWorldGet();
        // Characters have their names at the left; gadgets, items and unknown agents have them
        // centred. The roster style counts as a character even with no valid agent.
        if ((m_style & GM_AGENT_STATUS_STYLE_ROSTER) ||
            (world.AgentValid(m_agent) && world.AgentType(m_agent) == TYPE_CHARACTER)) {
            FrameMarginsShrink(2, LEFT, &margins);
            FramePlaceInMargins(name, LEFT | CENTER, &margins, &params);
        } else {
            FramePlaceInMargins(name, CENTER, &margins, &params);
        }
    }
}

void CGmAgentStatus::OnMeasure(FrameMsgMeasure& measure) {
    const f32 w = measure.maxWidth, h = measure.maxHeight;
    if (m_style & GM_AGENT_STATUS_STYLE_HUD_BAR) {
        // The bar runs along the longer side and is 8 percent of it thick: 300 wide with enough
        // height gives 24. The thickness is at least 4, even if less is available.
        if (w >= h) {
            measure.answer[0] = w;
            measure.answer[1] = std::fmax(4.0f, std::fmin(h, 0.08f * w));
        } else {
            measure.answer[0] = std::fmax(4.0f, std::fmin(w, 0.08f * h));
            measure.answer[1] = h;
        }
    } else {
        measure.answer[0] = w;
        measure.answer[1] = 22;
    }
    // The second bar adds its fixed height, so a normal row grows from 22 to 34.
    if ((m_style & GM_AGENT_STATUS_STYLE_SHOW_HEALTH) && (m_style & GM_AGENT_STATUS_STYLE_SHOW_ENERGY))
        measure.answer[1] += ENERGY_HEIGHT;
}

CGmAgentStatus* Row(const FrameMsgHeader& hdr) {
    return UiCtlInstanceGet<CGmAgentStatus>(hdr);
}

}  // namespace

i32 GmAgentStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // This pointer is meaningful just for the messages that carry a record; for the others wparam
    // is a plain value and words is not read.
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case GM_AGENT_STATUS_MSG_SET_AGENT: Row(hdr)->SetAgent((u32)wparam); return 0;
        case UI_MSG_CHAR_CONTROLLED: Row(hdr)->OnControlled(); return 0;
        case GM_AGENT_STATUS_MSG_ENABLE: Row(hdr)->Enable(wparam != 0); return 0;
        case GM_AGENT_STATUS_MSG_SET_PLAYER: Row(hdr)->SetPlayer((u32)wparam); return 0;
        case GM_AGENT_STATUS_MSG_HIGHLIGHT: Row(hdr)->Highlight(wparam != 0); return 0;
        case GM_AGENT_STATUS_MSG_LABEL_NAME: Row(hdr)->ForwardToLabel(GM_AGENT_NAME_MSG_SET_NAME, wparam); return 0;
        case GM_AGENT_STATUS_MSG_LABEL_PROFESSIONS:
            Row(hdr)->ForwardToLabel(GM_AGENT_NAME_MSG_SET_PROFESSIONS, wparam);
            return 0;
        case UI_MSG_CHAR_VIEW_CREATED: Row(hdr)->OnViewChanged((u32)wparam, false); return 0;
        case UI_MSG_CHAR_VIEW_DESTROYED: Row(hdr)->OnViewChanged((u32)wparam, true); return 0;
        case UI_MSG_CHAR_STATUS_CHANGED:
            // For these broadcasts lparam counts the words. Shorter records are dropped before a
            // handler indexes into them; this one reads up to word 2.
            if (words && lparam >= 3)
                Row(hdr)->OnStatusChanged(words);
            return 0;
        case UI_MSG_TARGET_CHANGED:
            if (words && lparam >= 6)
                Row(hdr)->OnManualTarget((u32)words[4]);
            return 0;
        case UI_MSG_PARTY_PLAYER_BIT1:
            if (words && lparam >= 2)
                Row(hdr)->OnPartyFlag(words);
            return 0;
        default: return UiCtlInstanceProc<CGmAgentStatus>(hdr, wparam, lparam);
    }
}
