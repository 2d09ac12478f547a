// The blurb in the HUD's "Blurb" queue: the character client's tip lines as a bulleted list in a
// tip box. It shows for 21 s when its turn comes, plays its sound when it grew since it last
// showed, takes new lines while shown (keeping its time) and starts afresh with the next line
// once hidden. A double click or a close hides it at once.
#include <algorithm>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_LIST = 0, LIST_STYLE = 0x4280, MOUSE_ALL = 0x3F;
constexpr u32 LINE_CHILD_TEXT = 0, LINE_CHILD_BULLET = 1, LINE_TEXT_STYLE = 0x200, BULLET_STYLE = 0x300;
constexpr u32 LINE_FLAG_PLAIN = 0x1, LINE_FLAG_RESTART = 0x2;
constexpr u32 LINE_STYLE_PLAIN = 8, LINE_STYLE_BULLETED = 7;
constexpr u32 LINE_MSG_ONLY = 70, BULLET_MSG_DONE = 74;
constexpr u32 FLAG_HIDDEN = 0x1, FLAG_SOUND = 0x2;
enum : u32 { TIMER_SHOWN = 0, TIMER_HIDDEN = 1 };
constexpr f32 SHOWN_SECONDS = 21, FADE_SECONDS = 1;
constexpr u32 SOUND_GREW = 144773;
constexpr f32 MAX_WIDTH = 500, UNBOUNDED = 1e6f;

struct LineCreate {
    const char16_t* text;
    u32 flags;
};

// One line: its text and, unless plain, a bullet before it.
class CGmBlurbLine final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The parameter points at a local of CGmBlurb::Add, so it is read during creation and not
        // kept.
        const auto& c = *reinterpret_cast<const LineCreate*>(createParam);
        const FrameId text = FrameCreate(m_frameId, LINE_TEXT_STYLE, LINE_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, MOUSE_ALL);
        FrameSetTextStyle(text, (c.flags & LINE_FLAG_PLAIN) ? LINE_STYLE_PLAIN : LINE_STYLE_BULLETED);
        if (c.text && c.text[0])
            CtlTextMlSetText(text, c.text);
        // Without a bullet procedure the line is simply made without a bullet, and Only then finds
        // no child to show or hide.
        if (!(c.flags & LINE_FLAG_PLAIN))
            if (const FrameProc bullet = GmProcs().bulletProc) {
                const FrameId b = FrameCreate(m_frameId, BULLET_STYLE, LINE_CHILD_BULLET, bullet, 0, nullptr);
                FrameSendMessage(b, BULLET_MSG_DONE, 0, 0);
            }
    }
    void OnClientBorder(float border[4]) override {
        border[0] = 0, border[1] = 2, border[2] = 0, border[3] = 2;
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameId text = FrameGetChild(m_frameId, LINE_CHILD_TEXT);
        // The height is left open so that the text wraps at the given width and answers with the
        // height it needs.
        const FrameVec2 s = FrameMeasure(text, {m.maxWidth, UNBOUNDED});
        m.answer[0] = s.x;
        m.answer[1] = s.y;
    }
    // A line standing alone shows no bullet.
    void Only(bool only) {
        if (const FrameId b = FrameGetChild(m_frameId, LINE_CHILD_BULLET))
            FrameShow(b, !only);
    }
};

i32 LineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == LINE_MSG_ONLY) {
        UiCtlInstanceGet<CGmBlurbLine>(hdr)->Only(wparam != 0);
        return 0;
    }
    return UiCtlInstanceProc<CGmBlurbLine>(hdr, wparam, lparam);
}

// The box with its list of lines. Add puts a line in the list and asks the parent whether the
// blurb is the active item: if so it calls Show, otherwise it asks for another turn. Show starts
// the shown timer, whose end starts FadeOut, whose own timer ends in the hide notice to the
// parent.
class CGmBlurb final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId list = FrameCreate(m_frameId, LIST_STYLE, CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, MOUSE_ALL);
        FrameAddClass(m_frameId, UiCtlTipProc, 1);
        FrameRegisterBroadcast(m_frameId, UI_MSG_DIALOG_TEXT_ADDED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_DIALOG_TEXTS_CLEARED);
        // The frame stays invisible until Show fades it in.
        FrameSetOpacity(m_frameId, 0);
        u32 index = 0, flags = 0;
        const char16_t* text = nullptr;
        bool any = false;
        // Fetches the lines that were there before this frame; later ones come by broadcast. The
        // loop leaves the index to the callback and ends when it returns false.
        while (GmProcs().charDialogTextEnum(&index, &text, &flags)) {
            Add(text, flags);
            any = true;
        }
        if (!any)
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    }
    void OnTimer(const FrameTimerMsg& t) override {
        if (t.timerId == TIMER_SHOWN) {
            // Its time is up: the next line starts a new list.
            m_flags |= FLAG_HIDDEN;
            FadeOut();
        }
        else if (t.timerId == TIMER_HIDDEN) {
            // Stopped so that one fade gives one hide notice.
            FrameKillTimer(m_frameId, TIMER_HIDDEN);
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE, 0, 0);
        }
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (m.button == 0 && (m.doubleClick & 1) && m.over)
            HideNow();
    }
    // The veto keeps the frame alive: closing only hides it, and a later line can bring it back.
    void OnCloseQuery(u32* veto) override {
        *veto = 1;
        HideNow();
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        // A width of zero or less counts as no limit and gives 500; 800 is cut to 500 and 300
        // stays 300.
        const f32 w = m.maxWidth > 0 ? std::min(m.maxWidth, MAX_WIDTH) : MAX_WIDTH;
        const FrameVec2 s = FrameMeasure(FrameGetChild(m_frameId, CHILD_LIST), {w, UNBOUNDED});
        m.answer[0] = s.x, m.answer[1] = s.y;
    }

    void Add(const char16_t* text, u32 lineFlags) {
        const FrameId list = FrameGetChild(m_frameId, CHILD_LIST);
        // The old lines are destroyed only now, not when the box was hidden, so they remain
        // visible while it fades out.
        if ((m_flags & FLAG_HIDDEN) || (lineFlags & LINE_FLAG_RESTART)) {
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
            m_flags &= ~FLAG_HIDDEN;
        }
        // Must be read before the new item goes in, since both the sound and the first line's
        // bullet depend on it.
        const bool wasEmpty = CtlFrameListIsEmpty(list);
        // If the box is already showing, the sound waits for the next Show.
        if (!wasEmpty)
            m_flags |= FLAG_SOUND;
        const LineCreate c{text, lineFlags};
        // The item codes keep counting up when the list is emptied, so no code is given twice to
        // lines of one list.
        CtlFrameListAddItem(list, 0, m_next++, LineProc, (uintptr_t)&c);
        FrameId first = 0;
        u32 code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
        // The first line loses its bullet while alone. When a second line arrives, wasEmpty is
        // false and the same message brings the bullet back.
        if (first)
            FrameSendMessage(first, LINE_MSG_ONLY, wasEmpty ? 1 : 0, 0);
        // The parent writes its answer here; starting from 0, no answer counts as not active.
        u32 active = 0;
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE, (uintptr_t)&active, 0);
        if (active) {
            // When the box is already shown the timer is left alone, so a new line does not
            // prolong the 21 seconds.
            if (!m_shown)
                Show();
        } else {
            // A box that has to wait plays its sound when its turn comes, even for a single line.
            m_flags |= FLAG_SOUND;
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_WAIT_AGAIN, 0, 0);
        }
    }
    void Cleared() {
        m_flags |= FLAG_HIDDEN;
        FadeOut();
    }
    void Show() {
        m_shown = true;
        // A hide timer left from an earlier fade would otherwise send the hide notice while the
        // box is being shown again.
        StopTimers();
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        FrameSetTimer(m_frameId, TIMER_SHOWN, SHOWN_SECONDS);
        // The flag is used up here, so a box shown again without new lines is silent.
        if (m_flags & FLAG_SOUND) {
            m_flags &= ~FLAG_SOUND;
            GmProcs().uiSoundPlay(SOUND_GREW);
        }
        FrameActivate(m_frameId);
    }
    // Called when the queue wants the place. FLAG_HIDDEN is not set, so unlike after a timeout the
    // lines are kept and later ones join them. The answer pointer may be null.
    void MakeRoom(u32* hide) {
        if (hide)
            *hide = 0;
        FadeOut();
    }

private:
    void StopTimers() {
        FrameKillTimer(m_frameId, TIMER_SHOWN);
        FrameKillTimer(m_frameId, TIMER_HIDDEN);
    }
    void FadeOut() {
        m_shown = false;
        StopTimers();
        // Fading from the present opacity avoids a jump when a fade-in is interrupted. The timer
        // below lasts as long as the fade, so the hide notice comes at its end, while the leave
        // notice goes out at once.
        FrameFadeOpacity(m_frameId, FrameGetOpacity(m_frameId), 0, FADE_SECONDS, 0);
        FrameSetTimer(m_frameId, TIMER_HIDDEN, FADE_SECONDS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
    }
    // Skips the fade and its timer, so the parent gets the done notice instead of leave and hide.
    void HideNow() {
        m_shown = false;
        m_flags |= FLAG_HIDDEN;
        StopTimers();
        FrameSetOpacity(m_frameId, 0);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    }

    u32 m_flags = 0;
    u32 m_next = 0;
    bool m_shown = false;
};

}  // namespace

i32 GmBlurbProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_ACTIVATE: UiCtlInstanceGet<CGmBlurb>(hdr)->Show(); return 1;
        case UI_QUEUE_ITEM_REMOVING: UiCtlInstanceGet<CGmBlurb>(hdr)->MakeRoom(reinterpret_cast<u32*>(wparam)); return 1;
        case UI_MSG_DIALOG_TEXT_ADDED: {
            const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
            // The message must carry two words, the text and its flags; a shorter one is ignored.
            if (w && lparam >= 2)
                UiCtlInstanceGet<CGmBlurb>(hdr)->Add(reinterpret_cast<const char16_t*>(w[0]), (u32)w[1]);
            return 0;
        }
        case UI_MSG_DIALOG_TEXTS_CLEARED: UiCtlInstanceGet<CGmBlurb>(hdr)->Cleared(); return 0;
        default: return UiCtlInstanceProc<CGmBlurb>(hdr, wparam, lparam);
    }
}
