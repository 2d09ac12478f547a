// The credits frame: a frame list of entries, one per record of the chosen category. Rolling,
// the list scrolls upward at a steady speed and the frame destroys itself once the list has
// passed its top; as a browser, the list stands in a scroll view below a drop list of chapters.
#include "Kx/Ui/Social/Credits/Credits.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstCredit.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"

namespace {

constexpr u32 VIEW_STYLE = 0x20000, CHAPTERS_STYLE = 0x100, ROLL_LIST_STYLE = 0x100;
constexpr u32 PLACE_TOP_FULL = FrameMargin::TOP | FrameMargin::FILL_H | FrameMargin::CONSUME_V;  // 304
constexpr u32 PLACE_FILL = FrameMargin::FILL_H | FrameMargin::FILL_V;                            // 96

// Rolling works as a loop: OnUpdate advances m_scroll and invalidates the layout, OnLayout turns
// m_scroll into the list's rectangle and sets m_end, and a later OnUpdate destroys the frame once
// m_scroll is past m_end. The browser leaves all three fields at 0.
class CCredits final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        if (Browser()) {
            const CtlViewPage page{0, CtlFrameListProc, 0};
            FrameCreate(m_frameId, VIEW_STYLE, CREDITS_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, nullptr);
            const FrameId chapters =
                FrameCreate(m_frameId, CHAPTERS_STYLE, CREDITS_CHILD_CHAPTERS, UiCtlDropListProc, 0, nullptr);
            // Each item's value is its chapter number, which OnNotify passes on as the category.
            // Adding them in order from 1 puts chapter n at index n - 1, on which ShowCategory
            // relies.
            for (u32 chapter = 1; chapter <= CREDITS_CHAPTERS; ++chapter)
                CtlDropListAddItem(chapters, TextEncodeId(ConstChapterGet(chapter)), chapter);
            return;
        }
        const FrameId list =
            FrameCreate(m_frameId, ROLL_LIST_STYLE, CREDITS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, ~0u);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // The clock is read before updates are registered; with the initial 0, the first update
        // would scroll by the whole clock value at once.
        m_lastUpdateMs = TimeGetMs();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != CREDITS_CHILD_CHAPTERS || n.notifyId != CTL_DROPLIST_NOTIFY_SELECTION)
            return;
        const FrameId chapters = n.childFrameId;
        // The notification carries the selected item's index; the category is the value stored
        // with that item.
        ShowCategory(CtlDropListGetItemValue(chapters, (u32)n.data));
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        if (Browser()) {
            // The drop list goes first because its placement consumes its height from the margins.
            // The scroll view then fills what is left below it.
            FramePlaceInMargins(FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS), PLACE_TOP_FULL, &margins,
                                nullptr);
            FramePlaceInMargins(FrameGetChild(m_frameId, CREDITS_CHILD_LIST), PLACE_FILL, &margins, nullptr);
            return;
        }
        const FrameId list = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        const FrameVec2 size = FrameMeasure(list, {layout.clientWidth, 0});
        // Frame coordinates grow upward: the list's top enters at the frame's bottom edge and
        // rises with the scroll position, until its bottom has passed the top edge.
        FrameSetRect(list, {0, m_scroll - size.y}, {layout.clientWidth, size.y});
        // With a client height of 600 and a list 2000 high, the list spans -2000 to 0 at scroll 0,
        // just below the frame. At scroll 2600 its bottom reaches 600, the top edge, so m_end is
        // 2600.
        m_end = layout.clientHeight + size.y;
    }
    // Answers with the frame's present size, so its content does not resize it. While the
    // rectangle is empty, the answer is left as it came.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameRect r = FrameGetRect(m_frameId);
        if (r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0) {
            measure.answer[0] = r.x1 - r.x0;
            measure.answer[1] = r.y1 - r.y0;
        }
    }
    void OnUpdate(const float*) override {
        const u32 now = TimeGetMs();
        // Steps by elapsed time, not by update count, so the speed does not depend on the frame
        // rate: 50 ms at 16 units a second moves the list 0.8 units. The unsigned difference stays
        // correct when the millisecond count wraps.
        m_scroll += (float)(now - m_lastUpdateMs) * CREDITS_ROLL_SPEED / 1000.0f;
        m_lastUpdateMs = now;
        // m_end is 0 until the first layout; without that test the frame would destroy itself on
        // its first update. Nothing of the object is touched after the destroy.
        if (m_end > 0 && m_end < m_scroll) {
            FrameDestroy(m_frameId);
            return;
        }
        FrameInvalidateLayout(m_frameId);
    }

    void ShowCategory(u32 category) {
        if (Browser()) {
            const FrameId chapters = FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS);
            // The lower bound matters because category 0 would wrap in category - 1. Category 5
            // selects index 4.
            if (category >= 1 && category <= CtlDropListGetCount(chapters))
                CtlDropListSetSelection(chapters, category - 1);
            else
                LogMsg(2, "Credits: category %u is no chapter of the drop list; its records shown", category);
        }
        const FrameId list = List();
        // The old entries go before the new ones are added, so the list holds one category at a
        // time. The scroll position is not reset.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        u32 cursor = 0;
        while (const ConstCredit* record = ConstCreditGetNext(category, &cursor))
            CtlFrameListAddItem(list, 0, cursor, CreditsEntryProc, (uintptr_t)record);
        // The new entries change the list's height, and only a layout brings m_end up to date with
        // it.
        FrameInvalidateLayout(m_frameId);
    }

private:
    bool Browser() const { return FrameTestStyles(m_frameId, CREDITS_STYLE_BROWSER); }
    // In the browser the child is the scroll view and the list is its page, so messages for the
    // list must not go to the child itself.
    FrameId List() const {
        const FrameId child = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        return Browser() ? CtlViewGetPage(child) : child;
    }

    u32 m_lastUpdateMs = 0;
    float m_scroll = 0;
    float m_end = 0;
};

}  // namespace

// The show message is handled here and the rest goes to the instance proc. The instance is used
// without a null test, so send the message only once the frame has been created.
i32 CreditsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CREDITS_MSG_SHOW) {
        UiCtlInstanceGet<CCredits>(hdr)->ShowCategory((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<CCredits>(hdr, wparam, lparam);
}
