// What the creation window's pages share: their frame procedures (each page's create parameter
// is the window's CrContext), the card chooser they are built on, and the messages the window
// sends them. Event thread only.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/CharCreate/CrContext.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"

// Notifications of a page to the window: a card was activated (double click), advance.
constexpr u32 CR_PAGE_NOTIFY_ACTIVATED = 6;
// The name page's answer to the window: {count of units with the NUL, char16_t* buffer}.
constexpr u32 CR_NAME_MSG_GET = 70;
// The page took the keyboard focus: a page that keeps it in a child passes it on.
constexpr u32 CR_PAGE_MSG_TAKE_FOCUS = 71;
// The page's card chooser is its child 0.
constexpr u32 CR_PAGE_CHILD_CARDS = 0;
constexpr u32 CR_NAME_UNITS = 20;

i32 CrChapterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrProfessionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrSexProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 CrNameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The page's card chooser (child 0, style 128, text style 9) with the lens parameters.
FrameId CrCardsCreate(FrameId page, const UiCardSelectParams& params);
// Appends card `index` (the count of cards before it) showing the archive picture, enabled, with
// a coded caption.
void CrCardsAdd(FrameId cards, u32 index, u32 pictureFile, const float uv[4], const char16_t* caption, bool vertical);
// The choice a card notification carries: its index, and whether it was activated; false for
// notifications that are no choice.
bool CrCardsChoice(const NotifyParams& n, u32* index, bool* activated);

// A page of cards: the cards fly in anew whenever it is shown again, and a choice goes to
// Choose; an activated card then asks the window to advance.
class CrCardPage : public UiCtlInstanceBase {
public:
    void OnShow(bool shown) override {
        if (shown)
            FrameSendMessage(FrameGetChild(m_frameId, CR_PAGE_CHILD_CARDS), UI_CARD_MSG_REPLAY, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        u32 index;
        bool activated;
        if (!CrCardsChoice(n, &index, &activated))
            return;
        Choose(index);
        if (activated)
            FrameNotifyParent(m_frameId, CR_PAGE_NOTIFY_ACTIVATED, 0, 0);
    }

protected:
    ~CrCardPage() = default;
    virtual void Choose(u32 index) = 0;
    // The window's context, the page's create parameter.
    void TakeContext(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
    }
    CrContext* m_context = nullptr;
};
