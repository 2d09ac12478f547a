// Pages and their tabs: adding, showing, the tab row's layout (shrunk to one row or wrapped) and
// the measure of the pages.
#include "Engine/Controls/CtlPage.h"

#include <cfloat>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlMsg.h"

namespace {

constexpr u32 PAGE_STYLES = FRAME_STYLE_PARENT_LAYOUT;  // 0x200: placed by the control
constexpr u32 TAB_STYLE = CTL_BTN_STYLE_CLICK_ON_PRESS | 0x100;
// No page code can equal this, since Add asserts that the top bit is clear. It is the tab id of
// page 0, though, so don't look up a child with it.
constexpr u32 NONE = 0xFFFFFFFFu;

// The complement is its own inverse, so this maps both ways: page 3 gives 0xFFFFFFFC, and that
// gives 3 again.
u32 TabCode(u32 pageCode) {
    return ~pageCode;
}

class CtlPage final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY:
            OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            break;
        case FRAME_MSG_LAYOUT:
            Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
            break;
        case FRAME_MSG_MEASURE:
            Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
            break;
        default:
            break;
        }
        return CTL_PASS;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    bool IsSingle() const {
        return FrameTestStyles(m_frameId, CTLPAGE_STYLE_SINGLE_PAGE) && TabCount() < 2;
    }
    // Counts hidden tabs too. In single mode the lone tab is hidden, so counting only visible ones
    // would still give 1 while a second page is being added, and the control would stay single.
    u32 TabCount() const {
        u32 n = 0;
        for (FrameId c = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, c))
            n += CtlPageIsBtnCode(FrameGetChildId(c));
        return n;
    }
    // Asked through a message to the control's own frame, so a procedure stacked above can answer
    // in place of the defaults in OnControlMessage.
    CtlPageMetrics Metrics() const {
        CtlPageMetrics metrics{};
        FrameSendMessage(m_frameId, CTLPAGE_MSG_GET_METRICS, IsSingle() ? 1 : 0, reinterpret_cast<uintptr_t>(&metrics));
        return metrics;
    }
    FrameId Tab(u32 pageCode) const { return FrameGetChild(m_frameId, TabCode(pageCode)); }
    FrameId Add(const CtlPageNewPage& item);
    void Show(u32 code, bool notify);
    void OnNotify(const NotifyParams& n);
    void Layout(const FrameMsgLayout& layout);
    void Measure(FrameMsgMeasure& measure);

    u32 m_shown = NONE;
};

FrameId CtlPage::Add(const CtlPageNewPage& item) {
    ASSERTMSG(!CtlPageIsBtnCode(item.code), "!IsBtnCode(item.code)");
    const FrameId id = m_frameId;
    const bool first = FrameEnumChildren(id, FRAME_REL_FIRST_CHILD, 0) == 0;
    const FrameId page = FrameCreate(id, item.style | PAGE_STYLES, item.code, item.proc, item.createParam, nullptr);
    FrameShow(page, false);
    const FrameId tab = FrameCreate(id, TAB_STYLE, TabCode(item.code), CtlBtnProc,
                                    reinterpret_cast<uintptr_t>(item.caption), nullptr);
    FrameSetZOrder(tab, -1);
    // Must come after the tab exists: IsSingle counts tabs, so the second page already gets the
    // metrics of the normal state.
    const CtlPageMetrics metrics = Metrics();
    // The user data of each tab and page keeps what FrameAddClass returned, because FrameSetClass
    // needs it to swap that class later. Don't use the slot for anything else.
    FrameSetUserData(tab, FrameAddClass(tab, metrics.tabClass, 0));
    FrameSetUserData(page, FrameAddClass(page, metrics.pageClass, 0));
    const bool singleMode = FrameTestStyles(id, CTLPAGE_STYLE_SINGLE_PAGE) != 0;
    if (first) {
        Show(item.code, false);
        if (singleMode)
            FrameShow(tab, false);
    } else if (singleMode) {
        // The first page and tab got their classes while the control was single. With more pages,
        // every child is given the class from the normal metrics, and the hidden first tab
        // appears. The loop runs for each later page too.
        for (FrameId c = FrameEnumChildren(id, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(id, FRAME_REL_NEXT_CHILD, c)) {
            const bool isTab = CtlPageIsBtnCode(FrameGetChildId(c));
            FrameSetClass(c, (u32)FrameGetUserData(c), isTab ? metrics.tabClass : metrics.pageClass, 0);
            if (isTab)
                FrameShow(c, true);
        }
    }
    FrameInvalidateContent(id);
    FrameInvalidateLayout(id);
    return page;
}

// Hides the old page and resets its tab, then does the opposite for the new pair. A code already
// shown returns at once, so a click on the current tab sends no CTLPAGE_NOTIFY_SELECT.
void CtlPage::Show(u32 code, bool notify) {
    if (code == m_shown)
        return;
    const FrameId id = m_frameId;
    if (m_shown != NONE) {
        FrameShow(FrameGetChild(id, m_shown), false);
        const FrameId tab = Tab(m_shown);
        CtlSendMsg71(tab, 0);
        FrameSetZOrder(tab, -1);
    }
    const FrameId page = FrameGetChild(id, code);
    ASSERTMSG(page, "itemFrame");
    FrameShow(page, true);
    const FrameId tab = Tab(code);
    CtlSendMsg71(tab, 1);
    FrameSetZOrder(tab, 1);
    FrameInvalidateContent(id);
    FrameInvalidateLayout(id);
    // With a fit style Measure uses the shown page, so a switch can change the control's own size.
    if (FrameTestStyles(id, CTLPAGE_STYLE_FIT_HEIGHT | CTLPAGE_STYLE_FIT_WIDTH))
        FrameInvalidateSize(id);
    // Stored before the activation and the notification, so a handler of either that asks for the
    // shown page gets the new code.
    m_shown = code;
    FrameActivate(page);
    // Activation may end with this control destroyed, so the check uses the local id and no member
    // is read after it.
    if (notify && FrameIsValid(id))
        FrameNotifyParent(id, CTLPAGE_NOTIFY_SELECT, code, 0);
}

// A click on a tab becomes a page switch with notification; other tab notices end here. A page's
// notice goes to the parent wrapped with the page's code. The wrapper is on the stack, so the
// parent must copy what it keeps.
void CtlPage::OnNotify(const NotifyParams& n) {
    if (CtlPageIsBtnCode(n.childId)) {
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Show(TabCode(n.childId), true);
        return;
    }
    const CtlPageNotice notice{n.childId, n.notifyId, n.data};
    FrameNotifyParent(m_frameId, CTLPAGE_NOTIFY_PAGE, reinterpret_cast<uintptr_t>(&notice), 0);
}

// Tabs are placed first, from the y = h edge towards 0, and the pages get what is left. With h
// 300, rows of 20 and a page inset of 5, one row sits at y 280 and the pages are 275 high; a
// second row at 260 leaves 255.
void CtlPage::Layout(const FrameMsgLayout& layout) {
    const FrameId id = m_frameId;
    const CtlPageMetrics m = Metrics();
    const float w = layout.clientWidth, h = layout.clientHeight;
    const bool wrap = FrameTestStyles(id, CTLPAGE_STYLE_WRAP_TABS) != 0;
    float pagesHeight = h;
    if (!IsSingle()) {
        TArray<FrameId> tabs{16};
        TArray<float> widths{16};
        for (FrameId c = FrameEnumChildren(id, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(id, FRAME_REL_NEXT_CHILD, c)) {
            if (CtlPageIsBtnCode(FrameGetChildId(c)) && FrameIsShown(c)) {
                tabs.Add(c);
                widths.Add(FrameMeasure(c, {0, 0}).x);
            }
        }
        const float room = w - m.leftInset > 0 ? w - m.leftInset : 0;
        const float limit = wrap ? FLT_MAX : CtlPageTabLimit(widths.Ptr(), widths.Count(), room, m.gap);
        float x = m.leftInset, y = h - m.rowHeight;
        for (u32 i = 0; i < tabs.Count(); ++i) {
            float width = widths[i] < limit ? widths[i] : limit;
            // The minimum is applied after the cap and wins over it, so many tabs can run past the
            // right edge of a single row.
            width = width > m.minTabWidth ? width : m.minTabWidth;
            // The gap after the tab counts too. With width 100, inset 0 and gap 1, a tab of 60
            // moves x to 61; one of 40 would then need 102, so it starts a new row.
            if (wrap && x + width + m.gap > w) {
                x = m.leftInset;
                y -= m.rowHeight;
            }
            FrameSetRect(tabs[i], {x, y}, {width, m.rowHeight});
            x += width + m.gap;
        }
        pagesHeight = y - m.pageInset > 0 ? y - m.pageInset : 0;
    }
    for (FrameId c = FrameEnumChildren(id, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(id, FRAME_REL_NEXT_CHILD, c))
        if (!CtlPageIsBtnCode(FrameGetChildId(c)))
            FrameSetRect(c, {0, 0}, {w, pagesHeight});
    // The number of rows is known only once the tabs are placed, and Measure reads it back from
    // their rectangles, so the size must be asked for again.
    if (wrap)
        FrameInvalidateSize(id);
}

void CtlPage::Measure(FrameMsgMeasure& measure) {
    const FrameId id = m_frameId;
    const CtlPageMetrics m = Metrics();
    float width = 0, height = 0;
    float tabLow = FLT_MAX, tabHigh = -FLT_MAX, tallest = 0;
    for (FrameId c = FrameEnumChildren(id, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(id, FRAME_REL_NEXT_CHILD, c)) {
        const u32 code = FrameGetChildId(c);
        if (CtlPageIsBtnCode(code)) {
            if (FrameIsShown(c)) {
                const FrameRect r = FrameGetRect(c);
                tabLow = r.y0 < tabLow ? r.y0 : tabLow;
                tabHigh = r.y0 > tabHigh ? r.y0 : tabHigh;
                tallest = r.y1 - r.y0 > tallest ? r.y1 - r.y0 : tallest;
            }
            continue;
        }
        const FrameVec2 size = FrameMeasure(c, {measure.maxWidth, measure.maxHeight});
        const bool shown = code == m_shown;
        // Pages 200 and 300 wide, with the first one shown, give 200 with the fit style and 300
        // without it.
        if (FrameTestStyles(id, CTLPAGE_STYLE_FIT_WIDTH) ? shown : size.x > width)
            width = size.x;
        if (FrameTestStyles(id, CTLPAGE_STYLE_FIT_HEIGHT) ? shown : size.y > height)
            height = size.y;
    }
    // Extra rows come from the last layout: tabs at y 280 and 260, each 20 high, give 20 / 20 = 1
    // more row; the first row is added below. With no visible tab, tallest is 0, which skips the
    // division and the unset bounds.
    if (FrameTestStyles(id, CTLPAGE_STYLE_WRAP_TABS) && tallest > 0)
        height += m.rowHeight * (float)(u32)((tabHigh - tabLow) / tallest);
    if (!IsSingle())
        height += m.rowHeight;
    measure.answer[0] = width;
    measure.answer[1] = height;
}

CtlAnswer CtlPage::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    const u32 code = (u32)wparam;
    switch (hdr.msgId) {
    case CTLPAGE_MSG_ADD_PAGE: {
        ASSERTMSG(wparam, "item");
        const FrameId page = Add(*reinterpret_cast<const CtlPageNewPage*>(wparam));
        if (lparam)
            *reinterpret_cast<FrameId*>(lparam) = page;
        break;
    }
    // The state is kept in the tab; the page frame itself isn't disabled. CTLPAGE_MSG_SHOW_PAGE
    // doesn't look at it, so code can still show a page whose tab is disabled.
    case CTLPAGE_MSG_DISABLE_PAGE:
    case CTLPAGE_MSG_ENABLE_PAGE:
        ASSERTMSG(!CtlPageIsBtnCode(code), "!IsBtnCode(pageCode)");
        FrameEnable(Tab(code), hdr.msgId == CTLPAGE_MSG_ENABLE_PAGE);
        break;
    case CTLPAGE_MSG_GET_SHOWN:
        ASSERTMSG(lparam, "code");
        *reinterpret_cast<u32*>(lparam) = m_shown;
        break;
    case CTLPAGE_MSG_GET_PAGE_FRAME:
        ASSERTMSG(!CtlPageIsBtnCode(code), "!IsBtnCode(pageCode)");
        ASSERTMSG(lparam, "itemFrame");
        *reinterpret_cast<FrameId*>(lparam) = FrameGetChild(id, code);
        break;
    case CTLPAGE_MSG_GET_PAGE_CODE:
        ASSERTMSG(CtlPageIsBtnCode(code), "IsBtnCode(btnCode)");
        ASSERTMSG(lparam, "pageCode");
        *reinterpret_cast<u32*>(lparam) = TabCode(code);
        break;
    case CTLPAGE_MSG_IS_PAGE_ENABLED: {
        ASSERTMSG(!CtlPageIsBtnCode(code), "!IsBtnCode(pageCode)");
        ASSERTMSG(lparam, "isEnabled");
        const FrameId tab = Tab(code);
        ASSERTMSG(tab, "btnFrame");
        *reinterpret_cast<u32*>(lparam) = FrameIsEnabled(tab) ? 1 : 0;
        break;
    }
    case CTLPAGE_MSG_SHOW_PAGE:
        ASSERTMSG(!CtlPageIsBtnCode(code), "!IsBtnCode(code)");
        Show(code, false);
        break;
    case CTLPAGE_MSG_GET_METRICS: {
        ASSERTMSG(lparam, "metrics");
        auto& m = *reinterpret_cast<CtlPageMetrics*>(lparam);
        m = CtlPageMetrics{nullptr, nullptr, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
        return 0;
    }
    default:
        break;
    }
    return CTL_PASS;
}

}  // namespace

// The limit starts unbounded; while the row is too wide, an even share of the room is taken when
// it is above every capped width still below the limit, else the widest of those becomes the
// limit and the row is summed again. Each round lowers the limit to a smaller measured width, so
// the search ends; once the limit is 0 no round can change anything and it stops there.
float CtlPageTabLimit(const float* measured, u32 count, float room, float gap) {
    // Take widths 100, 60 and 20, room 120 and no gap. The sum 180 is too wide and the share 40
    // isn't above 100, so the limit drops to 100, then to 60. Now the sum is 140, but the widest
    // tab below the limit is 20, so the share 40 is returned and the tabs become 40, 40 and 20.
    float limit = FLT_MAX;
    for (;;) {
        float sum = 0, widest = 0;
        for (u32 i = 0; i < count; ++i) {
            const float capped = measured[i] < limit ? measured[i] : limit;
            sum += gap + capped;
            if (capped < limit && capped > widest)
                widest = capped;
        }
        // Without tabs the sum is 0, so a room of 0 or more returns here, before the division by
        // count. Layout clamps its room to that range.
        if (sum <= room)
            return limit;
        const float share = room / (float)count;
        if (share > widest)
            return share;
        limit = widest;
        if (limit <= 0)
            return 0;
    }
}

i32 CtlPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlPage>(hdr, wparam, lparam);
}

FrameId CtlPageAddPage(FrameId frameId, const char16_t* caption, u32 style, u32 code, FrameProc proc,
                       uintptr_t createParam) {
    const CtlPageNewPage item{caption, style, code, proc, createParam};
    FrameId page = 0;
    FrameSendMessage(frameId, CTLPAGE_MSG_ADD_PAGE, reinterpret_cast<uintptr_t>(&item),
                     reinterpret_cast<uintptr_t>(&page));
    return page;
}

FrameId CtlPageGetPageFrame(FrameId frameId, u32 pageCode) {
    FrameId page = 0;
    FrameSendMessage(frameId, CTLPAGE_MSG_GET_PAGE_FRAME, pageCode, reinterpret_cast<uintptr_t>(&page));
    return page;
}

u32 CtlPageGetPageCode(FrameId frameId, u32 btnCode) {
    u32 code = 0;
    FrameSendMessage(frameId, CTLPAGE_MSG_GET_PAGE_CODE, btnCode, reinterpret_cast<uintptr_t>(&code));
    return code;
}

bool CtlPageIsPageEnabled(FrameId frameId, u32 pageCode) {
    u32 enabled = 0;
    FrameSendMessage(frameId, CTLPAGE_MSG_IS_PAGE_ENABLED, pageCode, reinterpret_cast<uintptr_t>(&enabled));
    return enabled != 0;
}
