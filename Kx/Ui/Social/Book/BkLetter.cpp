// The letter: one page of 400 x 500 on its paper, with its body text and a close button.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Social/Book/BkInt.h"

namespace {

// The same size serves three ends: both classes answer it to a measure, and the page's painting
// turns it into the share of the art that is drawn.
constexpr FrameVec2 LETTER_SIZE{400, 500}, LETTER_CLOSE_AT{391, 450};
// The letter asks for this one page number and no other; CLetter::Show sends it to the page child.
constexpr u32 LETTER_PAGE = 1;

enum : u32 { LETTER_CHILD_CLOSE = 0, LETTER_CHILD_PAGE = 1 };
// This is a child code inside the page frame. It may equal LETTER_CHILD_PAGE because the two codes
// are looked up under different parents.
constexpr u32 LETTER_PAGE_BODY = 1;

class CLetterPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The descriptor is handed over by address as the create parameter, so it has to stay
        // alive until FrameCreate returns.
        const CtlViewPage body{0, BkTextBodyProc, 0};
        FrameCreate(m_frameId, BK_VIEW_STYLE, LETTER_PAGE_BODY, BkScrollViewProc, (uintptr_t)&body, nullptr);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        // The background goes on layer bit 1 alone. The factors are 400 / 512 = 0.78125 and 500 /
        // 512 = 0.9765625, the part of a 512 x 512 art that the letter fills.
        if (p.layerMask & 1)
            BkArtDraw(m_frameId, BK_ART_LETTER, p.rect, {LETTER_SIZE.x / 512, LETTER_SIZE.y / 512}, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        // At the full 400 x 500 the margins leave an area 340 wide and 340 high for the body (400
        // - 30 - 30 and 500 - 80 - 80).
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsShrink(80, FrameMargin::TOP, &m);
        FrameMarginsShrink(30, FrameMargin::LEFT, &m);
        FrameMarginsShrink(30, FrameMargin::RIGHT, &m);
        FrameMarginsShrink(80, FrameMargin::BOTTOM, &m);
        const FrameId body = FrameGetChild(m_frameId, LETTER_PAGE_BODY);
        if (FrameIsShown(body))
            FramePlaceInMargins(body, FrameMargin::TOP | FrameMargin::FILL_H, &m, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = LETTER_SIZE.x;
        m.answer[1] = LETTER_SIZE.y;
    }
    void ShowPage(u32 page) {
        BookPageInfo info;
        const FrameId body = FrameGetChild(m_frameId, LETTER_PAGE_BODY);
        // The order of the tests matters: info is read after BkGetPageInfo has succeeded, and the
        // text after its pointer is known not to be null. An unknown page, a null body and an
        // empty body all hide the view.
        const bool shown = BkGetPageInfo(page, &info) && info.body && *info.body;
        if (shown)
            BkSetBodyText(body, info.body);
        FrameShow(body, shown);
        // OnLayout skips a hidden body, so a body that has just been shown gets its place from
        // this new layout.
        FrameInvalidateLayout(m_frameId);
    }
};

i32 BkLetterPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == BK_HALF_MSG_PAGE) {
        UiCtlInstanceGet<CLetterPage>(hdr)->ShowPage((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<CLetterPage>(hdr, wparam, lparam);
}

class CLetter final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        BkArtInit(BK_TYPE_LETTER);
        FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, LETTER_CHILD_CLOSE, BkButtonProc, 0, nullptr);
        // The page is laid out over the whole client area and so overlaps the close button; the z
        // order decides how the two are stacked.
        FrameSetZOrder(FrameCreate(m_frameId, 0, LETTER_CHILD_PAGE, BkLetterPageProc, 0, nullptr), 1);
    }
    void OnNotify(const NotifyParams& n) override {
        // The letter does not close itself. It passes the click up, and the book window closes on
        // BK_NOTIFY_CLOSE.
        if (n.childId == LETTER_CHILD_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, LETTER_CHILD_PAGE), {0, 0},
                     {layout.clientWidth, layout.clientHeight});
        const FrameId close = FrameGetChild(m_frameId, LETTER_CHILD_CLOSE);
        FrameSetRect(close, LETTER_CLOSE_AT, FrameMeasure(close, {0, 0}));
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = LETTER_SIZE.x;
        m.answer[1] = LETTER_SIZE.y;
    }
    void Show() {
        FrameSendMessage(FrameGetChild(m_frameId, LETTER_CHILD_PAGE), BK_HALF_MSG_PAGE, LETTER_PAGE, 0);
    }
};

}  // namespace

i32 BkLetterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_MSG_OPEN:
        // Opening and a change of the item are handled alike, since both come down to reading the
        // page's text again.
        case BK_MSG_CHANGED:
            UiCtlInstanceGet<CLetter>(hdr)->Show();
            return 0;
        default:
            return UiCtlInstanceProc<CLetter>(hdr, wparam, lparam);
    }
}
