// The speech bubble of an agent's line: an item of the game view's NPC dialogue queues with the
// speaker's portrait, name and words. It waits hidden until its queue makes it the active item,
// fades in, stays for the text's reading time (cut short when another line waits), fades out
// and leaves the line; when shown, the line is echoed to the chat log. The portrait is a doll of
// the speaker's character view: an agent without one (gone, or never drawn) gets none, and the
// bubble then follows no frame updates.
#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmAgentDoll.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

enum : u32 {
    CHILD_NAME = 0,
    CHILD_TEXT = 1,
    CHILD_PORTRAIT = 2,
};
constexpr u32 TEXT_STYLE = 0x300, NAME_TEXT_STYLE = 8, WORDS_TEXT_STYLE = 7;
constexpr u32 MOUSE_ALL = 0x3F;
constexpr u32 PORTRAIT_STYLE = 0x8000, PORTRAIT_STYLE_FLAGGED = 0x28000;
// The agent doll's messages: its agent, its view, its camera and its opacity.
constexpr u32 DOLL_MSG_AGENT = GM_AGENT_DOLL_MSG_SET_AGENT, DOLL_MSG_PRESET = GM_AGENT_DOLL_MSG_SET_VIEW,
              DOLL_MSG_OPACITY = 78, DOLL_MSG_POSE = GM_AGENT_DOLL_MSG_CAMERA;
constexpr u32 PORTRAIT_PRESET[3] = {0, 0, 14}, PORTRAIT_POSE[2] = {3, 1};
constexpr u32 TIMER_END = 0;
constexpr float FADE_SECONDS = 1, SHARED_SECONDS = 4, AFTER_READING_SECONDS = 1;
constexpr u32 FADE_OUT_FLAGS = FRAME_FADE_DESTROY;
constexpr u32 SOUND_SHOWN = 175322;
constexpr u32 COMM_TYPE_AGENT = 11;
constexpr float PORTRAIT_WIDTH = 70, PORTRAIT_GAP = 4;

class CGmAgentBubble final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The tip box's look (added as a class: the create parameter is the line, not a text).
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
        const auto* words = reinterpret_cast<const uintptr_t*>(createParam);
        m_agent = (u32)words[GM_AGENT_LINE_AGENT];
        m_remaining = (float)(u32)words[GM_AGENT_LINE_MS] / 1000.0f;
        const auto* name = reinterpret_cast<const char16_t*>(words[GM_AGENT_LINE_NAME]);
        const auto* text = reinterpret_cast<const char16_t*>(words[GM_AGENT_LINE_TEXT]);
        Text(CHILD_NAME, name, NAME_TEXT_STYLE);
        Text(CHILD_TEXT, text, WORDS_TEXT_STYLE);
        FrameSetOpacity(m_frameId, 0);
        Portrait();
    }
    void OnUpdate(const float[2]) override {
        if (const FrameId doll = FrameGetChild(m_frameId, CHILD_PORTRAIT)) {
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMessage(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, 0);
        }
    }
    void OnNotify(const NotifyParams& n) override {
        // The words decoded: a line without a given time gets its reading time, and shows at
        // once when its turn has come.
        if (n.childId == CHILD_TEXT && n.notifyId == CTLTEXTML_NOTIFY_DECODED && m_remaining == 0) {
            TArray<char16_t> decoded;
            CtlTextMlGetDecodedText(n.childFrameId, &decoded);
            m_remaining = GmTextGetShowSeconds(decoded.Count() ? decoded.Ptr() : u"");
            if (Ask(UI_QUEUE_NOTIFY_IS_ACTIVE))
                Show();
        }
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId == TIMER_END)
            End();
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            End();
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float column = measure.maxWidth - PortraitRoom();
        const FrameVec2 name = FrameMeasure(FrameGetChild(m_frameId, CHILD_NAME), {column, -10000});
        const FrameVec2 text = FrameMeasure(FrameGetChild(m_frameId, CHILD_TEXT), {column, -10000});
        measure.answer[0] = measure.maxWidth;
        const float words = name.y + text.y;
        measure.answer[1] = words > PortraitHeight() ? words : PortraitHeight();
    }
    // The portrait at the top of its side (the right one for the second queue's style), the
    // name along the top of the rest, the words below.
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const bool right = FrameTestStyles(m_frameId, GM_AGENT_BUBBLE_STYLE_RIGHT);
        float x0 = f.x0, x1 = f.x1;
        if (const FrameId doll = FrameGetChild(m_frameId, CHILD_PORTRAIT)) {
            const float px = right ? f.x1 - PORTRAIT_WIDTH : f.x0;
            FrameSetRect(doll, {px, f.y1 - PortraitHeight()}, {PORTRAIT_WIDTH, PortraitHeight()});
            (right ? x1 : x0) += right ? -(PORTRAIT_WIDTH + PORTRAIT_GAP) : PORTRAIT_WIDTH + PORTRAIT_GAP;
        }
        const float width = x1 > x0 ? x1 - x0 : 0;
        const FrameId name = FrameGetChild(m_frameId, CHILD_NAME);
        const FrameVec2 nameSize = FrameMeasure(name, {width, -10000});
        FrameSetRect(name, {x0, f.y1 - nameSize.y}, {width, nameSize.y});
        const float textTop = f.y1 - nameSize.y;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_TEXT), {x0, f.y0}, {width, textTop > f.y0 ? textTop - f.y0 : 0});
    }

    void OnActivate() {
        if (m_remaining > 0)
            Show();
    }
    // Another line waits: the bubble makes way once it has been read for the shared time.
    void Hurry() {
        if (!Ask(UI_QUEUE_NOTIFY_IS_ACTIVE) || !m_shown)
            return;
        const float shown = (float)(u32)(TimeGetMs() - m_shownMs) / 1000.0f;
        if (shown >= SHARED_SECONDS) {
            End();
        } else if (m_remaining > SHARED_SECONDS) {
            m_remaining = SHARED_SECONDS - shown;
            FrameSetTimer(m_frameId, TIMER_END, m_remaining);
        }
    }

private:
    void Text(u32 child, const char16_t* coded, u32 textStyle) {
        const FrameId id = FrameCreate(m_frameId, TEXT_STYLE, child, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(id, 0, MOUSE_ALL);
        FrameSetTextStyle(id, textStyle);
        CtlTextMlSetText(id, coded);
    }
    float PortraitRoom() const {
        return FrameGetChild(m_frameId, CHILD_PORTRAIT) ? PORTRAIT_WIDTH + PORTRAIT_GAP : 0;
    }
    float PortraitHeight() const { return FrameGetChild(m_frameId, CHILD_PORTRAIT) ? PORTRAIT_WIDTH : 0; }
    u32 Ask(u32 query) const {
        u32 answer = 0;
        FrameNotifyParent(m_frameId, query, (uintptr_t)&answer, 0);
        return answer;
    }

    // The speaker's doll, while the agent has a character view to take it from.
    void Portrait() {
        if (FrameGetChild(m_frameId, CHILD_PORTRAIT))
            return;
        const GmUiProcs& p = GmProcs();
        if (!p.dollProc || !m_agent || !p.avCharExists(m_agent)) {
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
            return;
        }
        const u32 style = p.avCharHasFlag2(m_agent) ? PORTRAIT_STYLE_FLAGGED : PORTRAIT_STYLE;
        const FrameId doll = FrameCreate(m_frameId, style, CHILD_PORTRAIT, p.dollProc, 0, u"Portrait");
        FrameSendMessage(doll, DOLL_MSG_PRESET, (uintptr_t)PORTRAIT_PRESET, 0);
        FrameSendMessage(doll, DOLL_MSG_AGENT, m_agent, 0);
        FrameSendMessage(doll, DOLL_MSG_POSE, (uintptr_t)PORTRAIT_POSE, 0);
        OnUpdate(nullptr);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }

    void Show() {
        if (m_shown)
            return;
        m_shown = true;
        Portrait();
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
        // With another line waiting, a line of the shared time or more shows for the shared
        // time (a reading time of 4 s may come out a hair either side of it in floats).
        const bool shared = Ask(UI_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED) && m_remaining >= SHARED_SECONDS;
        m_remaining = shared ? SHARED_SECONDS : m_remaining + AFTER_READING_SECONDS;
        FrameSetTimer(m_frameId, TIMER_END, m_remaining);
        GmProcs().uiSoundPlay(SOUND_SHOWN);
        TArray<char16_t> name, text;
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_NAME), CTLTEXTML_MSG_GET_CODED, 0, (uintptr_t)&name);
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_TEXT), CTLTEXTML_MSG_GET_CODED, 0, (uintptr_t)&text);
        FrameBroadcastWords(UI_MSG_CHAT_AGENT_TEXT, {COMM_TYPE_AGENT, (uintptr_t)(text.Count() ? text.Ptr() : u""),
                                                     (uintptr_t)(name.Count() ? name.Ptr() : u""), m_agent, 1});
        m_shownMs = TimeGetMs();
    }
    void End() {
        if (m_ended)
            return;
        m_ended = true;
        FrameKillTimer(m_frameId, TIMER_END);
        FrameFadeOpacity(m_frameId, FrameGetOpacity(m_frameId), 0, FADE_SECONDS, FADE_OUT_FLAGS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    }

    u32 m_agent = 0;
    float m_remaining = 0;  // seconds; 0 until known
    u32 m_shownMs = 0;
    bool m_shown = false, m_ended = false;
};

}  // namespace

i32 GmAgentBubbleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_ACTIVATE: UiCtlInstanceGet<CGmAgentBubble>(hdr)->OnActivate(); return 1;
        case UI_QUEUE_ITEM_SIBLING_ENQUEUED: UiCtlInstanceGet<CGmAgentBubble>(hdr)->Hurry(); return 1;
        default: return UiCtlInstanceProc<CGmAgentBubble>(hdr, wparam, lparam);
    }
}
