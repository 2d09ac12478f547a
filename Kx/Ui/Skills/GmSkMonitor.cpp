/*
 * Shows skill activations as progress entries: a parent frame keeps one child frame per agent,
 * that child holds the agent's entries, and a separate display shows warm-up bars for the
 * controlled character. The frame procedures at the end take the activation messages first, read
 * their words into an Activation and hand it to the control; other messages go to
 * UiCtlInstanceProc. The parent makes an agent's child at a start or boost when there is none, and
 * the child then hears the broadcasts itself. Entries are found by child id, so the wrapping id
 * counters tie starts, ends and timers together.
 */
#include "Kx/Ui/Skills/GmSkMonitor.h"

#include <algorithm>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The activation messages: started {agent, skill, release time, seconds (f32 bits)}, struck
// (done) {agent, skill}, ended (cancelled) {agent, skill}, fast boost {agent, skill}.
constexpr u32 MSG_STARTED = UI_MSG_CHAR_SKILL_ACTIVATED, MSG_DONE = UI_MSG_CHAR_SKILL_STRUCK,
              MSG_CANCELLED = UI_MSG_CHAR_SKILL_ENDED, MSG_BOOST = UI_MSG_AGENT_VALUE_EVENT;
constexpr u32 AGENT_MONITOR_STYLE = 0x80, ENTRY_STYLE = 0x100, WARMUP_BAR_STYLE = 0x1080;
constexpr float FADE_IN_ENTRY = 0.1f, FADE_SELECT = 0.1f, FADE_IN_BAR = 1, FADE_OUT_BAR = 1, FADE_CANCELLED_BAR = 2;
constexpr float WARMUP_HEIGHT_RATIO = 0.08f, WARMUP_MIN_HEIGHT = 20;
// Index of the word in the target message that holds the manual target; the message must therefore
// carry at least five words.
constexpr u32 TARGET_WORD_MANUAL = 4;

// Steps through first..term - 1 and wraps: with first 10 and term 13, 11 gives 12 and 12 gives 10.
// A counter that starts inside the range stays inside it.
u32 Advance(u32 counter, u32 first, u32 term) {
    return counter + 1 == term ? first : counter + 1;
}
bool InRange(u32 code, u32 first, u32 term) {
    return code >= first && code < term;
}

// The activation record of a message: agent, skill and seconds (0 but for a start).
struct Activation {
    u32 agent, skill;
    float seconds;
};
// Here wparam points to the message's words and lparam counts them. On false, `out` is untouched
// and the callers drop the message.
bool ReadActivation(u32 msg, uintptr_t wparam, uintptr_t lparam, Activation* out) {
    const uintptr_t* w = (const uintptr_t*)wparam;
    if (!w || lparam < 2)
        return false;
    *out = {(u32)w[0], (u32)w[1], 0};
    if (msg == MSG_STARTED) {
        if (lparam < 4)
            return false;
        // The duration travels as the bit pattern of a float, so the bits are copied, not
        // converted: 0x3F800000 reads as 1.0, where a numeric cast would give 1065353216.
        const u32 bits = (u32)w[3];
        memcpy(&out->seconds, &bits, sizeof bits);
        // The negated comparison also catches NaN. An unusable duration becomes 0, which AddEntry
        // treats as a skill used at once and the warm-up display leaves out.
        if (!(out->seconds >= 0) || out->seconds > 1e6f)
            out->seconds = 0;
    }
    return true;
}
// Agent 0 passes; the callers read it as no agent.
bool AgentFits(u32 agent, const char* where) {
    if (agent < GM_SK_MONITOR_AGENTS)
        return true;
    LOG_AT(1, "Skill monitor: agent %u of %s is past the monitor's range; ignored", agent, where);
    return false;
}

// The entries of one agent. Warm-up and boost entries take their child ids from separate ranges,
// so an end message, which looks only under m_warmup, cannot close a boost entry.
class CGmSkMonitorAgent final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t agent) override {
        m_agent = (u32)agent;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 msg : {MSG_DONE, MSG_BOOST, MSG_CANCELLED, MSG_STARTED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnActivation(u32 msg, const Activation& a) {
        if (a.agent != m_agent)
            return;
        switch (msg) {
            case MSG_STARTED:
                if (!a.skill)
                    return;
                // An entry still under the current code means the last start had no end message
                // yet, or ended without one. The new entry takes the next code; the older one
                // keeps running until its own timer removes it.
                if (FrameGetChild(m_frameId, m_warmup))
                    m_warmup = Advance(m_warmup, GM_SK_MONITOR_WARMUP_FIRST, GM_SK_MONITOR_WARMUP_TERM);
                AddEntry(m_warmup, a.skill, a.seconds);
                break;
            case MSG_BOOST: GmSkMonitorAddBoost(a.skill); break;
            case MSG_DONE:
            case MSG_CANCELLED:
                if (!a.skill)
                    return;
                if (const FrameId entry = FrameGetChild(m_frameId, m_warmup)) {
                    FrameSendMessage(entry, msg == MSG_DONE ? GM_CTL_SK_PROGRESS_MSG_FINISH : GM_CTL_SK_PROGRESS_MSG_INTERRUPT,
                                     0, 0);
                    // Moving on at once keeps a second end message from reaching the finished
                    // entry, which stays visible until its timer. If no entry was found the code
                    // stays, ready for the next start.
                    m_warmup = Advance(m_warmup, GM_SK_MONITOR_WARMUP_FIRST, GM_SK_MONITOR_WARMUP_TERM);
                }
                break;
            default: break;
        }
    }
    // The timer id is the entry's child id, as AddEntry set it. The fade starts from the present
    // opacity, so an entry that is not fully visible does not jump, and it destroys the frame at
    // its end.
    void OnTimer(const FrameTimerMsg& timer) override {
        const FrameId entry = FrameGetChild(m_frameId, timer.timerId);
        if (entry)
            FrameFadeOpacity(entry, FrameGetOpacity(entry), 0, GM_SK_MONITOR_FADE_OUT, FRAME_FADE_DESTROY);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.notifyId != GM_CTL_SK_PROGRESS_NOTIFY_CLICKED || !n.data)
            return;
        if (!InRange(n.childId, GM_SK_MONITOR_BOOST_FIRST, GM_SK_MONITOR_BOOST_TERM) &&
            !InRange(n.childId, GM_SK_MONITOR_WARMUP_FIRST, GM_SK_MONITOR_WARMUP_TERM))
            return;
        // Only a click with button 0 while the action key is held goes on to use the skill.
        if (((const FrameMouseMsg*)n.data)->button != 0 || !GmProcs().actionKeyIsHeld())
            return;
        u32 skill = 0;
        // The entry writes its skill through the pointer; 0 stays if it has none, and then nothing
        // is sent.
        FrameSendMessage(n.childFrameId, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, (uintptr_t)&skill, 0);
        if (skill)
            GmProcs().charSendSkillUseAction(m_agent, skill);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight, half = 0.5f * std::min(w, h);
        // Warm-up entries fill the client area and so lie over one another. Boost entries start
        // half the shorter side across and the same distance above: in an area of 60 by 40, half
        // is 20 and the first point is (20, -20).
        for (FrameId c = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, c)) {
            const u32 code = FrameGetChildId(c);
            if (InRange(code, GM_SK_MONITOR_WARMUP_FIRST, GM_SK_MONITOR_WARMUP_TERM))
                FrameSetRect(c, {0, 0}, {w, h});
            else if (InRange(code, GM_SK_MONITOR_BOOST_FIRST, GM_SK_MONITOR_BOOST_TERM))
                FrameSetRect(c, {half, -half}, {w, h});
        }
    }

private:
    // A skill used at once: a short entry under the next boost code.
    void GmSkMonitorAddBoost(u32 skill) {
        // Tested before the counter moves, so an empty boost uses up no code.
        if (!skill)
            return;
        const u32 code = m_boost;
        m_boost = Advance(m_boost, GM_SK_MONITOR_BOOST_FIRST, GM_SK_MONITOR_BOOST_TERM);
        AddEntry(code, skill, 0);
    }
    // Builds an entry under the given code, for OnTimer to remove later. Zero seconds shows it as
    // finished from the start.
    void AddEntry(u32 code, u32 skill, float seconds) {
        const FrameId entry = FrameCreate(m_frameId, ENTRY_STYLE, code, GmCtlSkProgressProc, 0, nullptr);
        FrameSendMessage(entry, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, skill, 0);
        // The message carries the address of this parameter, which is gone once AddEntry returns.
        if (seconds != 0)
            FrameSendMessage(entry, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, (uintptr_t)&seconds, 0);
        else
            FrameSendMessage(entry, GM_CTL_SK_PROGRESS_MSG_FINISH_FULL, 0, 0);
        FrameFadeOpacity(entry, 0, 1, FADE_IN_ENTRY, FRAME_FADE_FROM_SOURCE);
        // The entry outlasts its activation by the linger time: a 2 second skill goes after 2 plus
        // the linger, a boost after the linger alone.
        FrameSetTimer(m_frameId, code, seconds + GM_SK_MONITOR_LINGER);
        FrameSetZOrder(entry, (i32)m_z++);
    }

    u32 m_agent = 0;
    // m_warmup is the code of the running entry, or the one the next start will take; m_boost is
    // the code of the next boost.
    u32 m_warmup = GM_SK_MONITOR_WARMUP_FIRST, m_boost = GM_SK_MONITOR_BOOST_FIRST, m_z = 0;
};

// Keeps the agents' monitors and shows that of the manual target. The others stay alive at opacity
// 0 and go on collecting entries, so a change of target can reveal activations already under way.
class CGmSkMonitor final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const u32 manual = GmProcs().avSelectGetManual();
        m_selected = AgentFits(manual, "the selection") ? manual : 0;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // The end messages are not registered here: they never create a monitor, and existing
        // monitors receive them directly.
        for (u32 msg : {(u32)UI_MSG_CHAR_VIEW_DESTROYED, (u32)UI_MSG_TARGET_CHANGED, MSG_BOOST, MSG_STARTED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    // m_selected is kept, so if the same agent gets a new monitor while still selected, it is
    // shown at once.
    void OnViewRemoved(u32 agent) {
        if (!AgentFits(agent, "a removed view"))
            return;
        if (const FrameId monitor = Monitor(agent))
            FrameDestroy(monitor);
    }
    void OnTargetChanged(u32 manual) {
        if (!AgentFits(manual, "the selection"))
            return;
        // The fade has no destroy flag, so the old monitor can be shown again. This must come
        // before m_selected is overwritten, as that is how the old monitor is found. Target 0 just
        // hides the old one.
        if (const FrameId old = Monitor(m_selected))
            FrameFadeOpacity(old, 1, 0, FADE_SELECT, 0);
        if (const FrameId shown = Monitor(manual)) {
            FrameFadeOpacity(shown, 0, 1, FADE_SELECT, 0);
            FrameSetZOrder(shown, (i32)m_z++);
        }
        m_selected = manual;
    }
    // A skill message of an agent without monitor: the monitor is made and given the message.
    void GmSkMonitorEnsureAgent(u32 msg, uintptr_t wparam, uintptr_t lparam, const Activation& a) {
        if (!a.agent || !AgentFits(a.agent, "a skill message"))
            return;
        // An existing monitor has registered for these broadcasts itself; passing the message on
        // would add the entry twice.
        if (Monitor(a.agent))
            return;
        const FrameId monitor =
            FrameCreate(m_frameId, AGENT_MONITOR_STYLE, GM_SK_MONITOR_CHILD_FIRST + a.agent, GmSkMonitorAgentProc, a.agent,
                        nullptr);
        // The raw message words are forwarded because the child's procedure reads the record again
        // for itself.
        FrameSendMessage(monitor, msg, wparam, lparam);
        if (a.agent != m_selected)
            FrameSetOpacity(monitor, 0);
        else
            FrameSetZOrder(monitor, (i32)m_z++);
    }

private:
    // Gives 0 for agent 0 and for agents past the range, so the child id computed here stays
    // within the agents' ids.
    FrameId Monitor(u32 agent) const {
        return agent && agent < GM_SK_MONITOR_AGENTS ? FrameGetChild(m_frameId, GM_SK_MONITOR_CHILD_FIRST + agent) : 0;
    }

    u32 m_selected = 0, m_z = 0;
};

// Warm-up bars for the controlled character alone. Unlike the agent monitor, it moves its counter
// before creating a bar, so m_counter names the latest bar until an end message moves it on.
class CGmSkWarmup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 msg : {MSG_DONE, MSG_CANCELLED, MSG_STARTED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnActivation(u32 msg, const Activation& a) {
        if (!a.agent || a.agent != GmProcs().charGetControlledAgent())
            return;
        if (msg == MSG_STARTED) {
            // Short activations get no bar. Their end messages still arrive, but find no frame
            // under m_counter unless an earlier bar is still there.
            if (!(a.seconds >= GM_SK_WARMUP_MIN_SECONDS) || !a.skill)
                return;
            m_counter = Advance(m_counter, GM_SK_MONITOR_CHILD_FIRST, GM_SK_MONITOR_CHILD_TERM);
            const FrameId bar = FrameCreate(m_frameId, WARMUP_BAR_STYLE, m_counter, GmCtlSkProgressProc, 0, nullptr);
            FrameSendMessage(bar, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, a.skill, 0);
            float seconds = a.seconds;
            FrameSendMessage(bar, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, (uintptr_t)&seconds, 0);
            FrameSetZOrder(bar, (i32)m_z++);
            FrameFadeOpacity(bar, 0, 1, FADE_IN_BAR, FRAME_FADE_FROM_SOURCE);
            return;
        }
        if (const FrameId bar = FrameGetChild(m_frameId, m_counter)) {
            const bool done = msg == MSG_DONE;
            FrameSendMessage(bar, done ? GM_CTL_SK_PROGRESS_MSG_FINISH : GM_CTL_SK_PROGRESS_MSG_INTERRUPT, 0, 0);
            FrameFadeOpacity(bar, 1, 0, done ? FADE_OUT_BAR : FADE_CANCELLED_BAR, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
            // The fading bar still exists for a while, so the counter leaves it and a repeated end
            // message cannot restart its fade. With first id 1, a start uses 2, its end moves to
            // 3, and the next start uses 4.
            m_counter = Advance(m_counter, GM_SK_MONITOR_CHILD_FIRST, GM_SK_MONITOR_CHILD_TERM);
        }
    }
    // A bar that reports itself done fades out without an end message. The sender's own frame id
    // is used, since a newer bar may already stand under m_counter.
    void OnNotify(const NotifyParams& n) override {
        if (n.notifyId == GM_CTL_SK_PROGRESS_NOTIFY_DONE && InRange(n.childId, GM_SK_MONITOR_CHILD_FIRST, GM_SK_MONITOR_CHILD_TERM))
            FrameFadeOpacity(n.childFrameId, 1, 0, FADE_OUT_BAR, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 size = GmSkWarmupMeasure(m.maxWidth, m.maxHeight);
        m.answer[0] = size.x;
        m.answer[1] = size.y;
    }

private:
    u32 m_counter = GM_SK_MONITOR_CHILD_FIRST, m_z = 0;
};

}  // namespace

// Takes the full width and 8% of it as height, capped by the height offered but never below 20:
// 500 by 100 gives 40, 500 by 30 gives 30, and 100 by 15 gives 20, more than was offered.
FrameVec2 GmSkWarmupMeasure(float width, float height) {
    return {width, std::max(std::min(width * WARMUP_HEIGHT_RATIO, height), WARMUP_MIN_HEIGHT)};
}

i32 GmSkMonitorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // For this message wparam is the agent itself, not a pointer to words.
        case UI_MSG_CHAR_VIEW_DESTROYED: UiCtlInstanceGet<CGmSkMonitor>(hdr)->OnViewRemoved((u32)wparam); return 0;
        case UI_MSG_TARGET_CHANGED: {
            const uintptr_t* w = (const uintptr_t*)wparam;
            if (w && lparam > TARGET_WORD_MANUAL)
                UiCtlInstanceGet<CGmSkMonitor>(hdr)->OnTargetChanged((u32)w[TARGET_WORD_MANUAL]);
            return 0;
        }
        case MSG_BOOST:
        case MSG_STARTED: {
            Activation a{};
            if (ReadActivation(hdr.msgId, wparam, lparam, &a))
                UiCtlInstanceGet<CGmSkMonitor>(hdr)->GmSkMonitorEnsureAgent(hdr.msgId, wparam, lparam, a);
            return 0;
        }
        default: return UiCtlInstanceProc<CGmSkMonitor>(hdr, wparam, lparam);
    }
}

// Serves both the broadcasts and the first message, which the parent sends directly after creating
// the frame.
i32 GmSkMonitorAgentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case MSG_STARTED:
        case MSG_DONE:
        case MSG_CANCELLED:
        case MSG_BOOST: {
            Activation a{};
            if (ReadActivation(hdr.msgId, wparam, lparam, &a))
                UiCtlInstanceGet<CGmSkMonitorAgent>(hdr)->OnActivation(hdr.msgId, a);
            return 0;
        }
        default: return UiCtlInstanceProc<CGmSkMonitorAgent>(hdr, wparam, lparam);
    }
}

i32 GmSkWarmupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case MSG_STARTED:
        case MSG_DONE:
        case MSG_CANCELLED: {
            Activation a{};
            if (ReadActivation(hdr.msgId, wparam, lparam, &a))
                UiCtlInstanceGet<CGmSkWarmup>(hdr)->OnActivation(hdr.msgId, a);
            return 0;
        }
        default: return UiCtlInstanceProc<CGmSkWarmup>(hdr, wparam, lparam);
    }
}
