// The store list page, the body of the two category states: the shown category's product list
// sliding in from the left, and two details panes taking turns: a newly selected product shows
// on the hidden pane, which slides in from the right and fades in while the other slides out and
// fades away. Adding a product to the cart sends its picture flying to the cart button.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

// A category or product message reaches the page through its frame procedure and only moves slide
// targets, fades and the stored selection; the per-frame update then eases the slides and places
// the list and both panes from them. Choosing a category picks its first listed product and goes
// through the same path as selecting a product directly. The cart animation is separate: a
// notification from a pane is answered with a short-lived picture child whose end point is asked
// from the parent.
constexpr u32 PAGE_CHILD_LIST = 0, PAGE_CHILD_PANE_1 = 1, PAGE_CHILD_PANE_2 = 2, PAGE_CHILD_FLY = 3;
constexpr u32 LIST_STYLE = 0x300, PANE_STYLE = 0x20300, FLY_STYLE = 0x20;
constexpr float PANE_SMOOTH = 0.25f, LIST_SMOOTH = 0.125f, PANE_FADE = 0.25f;
constexpr float LIST_WIDTH = 290, LIST_TRAVEL = 330, LIST_HIDDEN = 340, LIST_BOTTOM = 66;
constexpr float PANE_LEFT = 315, PANE_MARGIN_X = 50, PANE_MARGIN_Y_TOP = 25, PANE_MARGIN_Y = 75 + 110;

// Product numbers in order of preference, not sorted: ShowCategory scans from the left and opens
// on the first one that is listed. If 17 is not listed but 66 is, category 0 opens on 66.
constexpr u32 FIRST_OF_CATEGORY_0[] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32,
                                       33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 67, 63};
constexpr u32 FIRST_OF_CATEGORY_1[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                       74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                       60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

class StoreListPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameCreate(m_frameId, LIST_STYLE, PAGE_CHILD_LIST, StoreProductListProc, createParam, nullptr);
        // Each pane is a view that hosts the details control as its page, so messages for the
        // details go to the frame that Details() returns, not to the pane itself.
        const CtlViewPage details{0, StoreDetailsProc, 0};
        for (u32 child : {PAGE_CHILD_PANE_1, PAGE_CHILD_PANE_2}) {
            const FrameId pane =
                FrameCreate(m_frameId, PANE_STYLE, child, UiCtlViewProc, (uintptr_t)&details, nullptr);
            FrameFadeOpacity(pane, 0, 0, 0, FRAME_FADE_FROM_SOURCE);
        }
        // Stays at this value if no receiver of the broadcast writes a category, and the list then
        // remains hidden. The children must exist by now, because ShowCategory may go on to fade
        // the panes and fill one.
        u32 category = STORE_CATEGORY_NONE;
        FrameBroadcast(STORE_MSG_GET_CATEGORY, (uintptr_t)&category, 0);
        ShowCategory((i32)category);
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnDestroy() override {
        for (u32 msg : MESSAGES)
            FrameUnregisterBroadcast(m_frameId, msg);
    }

    // Going on shopping after a purchase: no category, and the other pages start over.
    void Reset() {
        // Only the list slides out. m_product and the front pane are kept, so a category that
        // opens on the same product again brings back the list without swapping panes.
        if (m_category != (i32)STORE_CATEGORY_NONE) {
            m_listSlide.target = 0;
            m_category = (i32)STORE_CATEGORY_NONE;
        }
        FrameBroadcast(STORE_MSG_LIST_RESET, 0, 0);
    }

    void ShowCategory(i32 category) {
        if (category == m_category)
            return;
        m_category = category;
        if (category == (i32)STORE_CATEGORY_NONE) {
            m_listSlide.target = 0;
            return;
        }
        CStoreCart* cart = nullptr;
        FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
        if (category != 0 && category != 1) {
            m_listSlide.target = 0;
            return;
        }
        const u32* first = category == 0 ? FIRST_OF_CATEGORY_0 : FIRST_OF_CATEGORY_1;
        const u32 count = category == 0 ? (u32)std::size(FIRST_OF_CATEGORY_0) : (u32)std::size(FIRST_OF_CATEGORY_1);
        // When no entry is listed, the loop falls through to hide the list, and the details pane
        // keeps the product it had.
        for (u32 i = 0; i < count; ++i)
            if (CStoreCart::IsProductListed(first[i])) {
                m_listSlide.target = 1;
                ShowProduct((i32)first[i]);
                return;
            }
        m_listSlide.target = 0;
    }

    // The hidden pane shows the product and takes the front.
    void ShowProduct(i32 product) {
        if (product == m_product)
            return;
        // Must be stored before the broadcast below: this page is registered for that message too,
        // and the comparison above is what ends the nested call.
        m_product = product;
        const u32 oldFront = m_front == 2 ? PAGE_CHILD_PANE_2 : PAGE_CHILD_PANE_1;
        if (m_front == 2) {
            m_slide1.target = 1;
            m_slide2.target = 0;
            m_front = 1;
        } else {
            m_slide1.target = 0;
            m_slide2.target = 1;
            m_front = 2;
        }
        const u32 newFront = m_front == 1 ? PAGE_CHILD_PANE_1 : PAGE_CHILD_PANE_2;
        FrameFadeOpacity(FrameGetChild(m_frameId, oldFront), 1, 0, PANE_FADE, 0);
        FrameFadeOpacity(FrameGetChild(m_frameId, newFront), 0, 1, PANE_FADE, 0);
        // A negative product still swaps the panes, but nothing is loaded into the new front or
        // announced.
        if (product < 0)
            return;
        if (const FrameId details = Details(newFront))
            FrameSendMessage(details, STORE_DETAILS_MSG_PRODUCT, (uintptr_t)product, 0);
        FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, (uintptr_t)product, 0);
    }

    void OnRenderUi(float seconds) override {
        MathSmoothDamp1(&m_slide1, seconds);
        MathSmoothDamp1(&m_slide2, seconds);
        MathSmoothDamp1(&m_listSlide, seconds);
        const FrameRect page = FrameGetRect(m_frameId);
        const float w = page.x1 - page.x0, h = page.y1 - page.y0;
        // The slide runs from 0 to 1. At 0 the list starts at -340 and, being 290 wide, ends at
        // -50, outside the page; at 1 it starts at -10. The clamp keeps the height from going
        // negative on a very short page.
        FrameSetRect(FrameGetChild(m_frameId, PAGE_CHILD_LIST), {m_listSlide.current * LIST_TRAVEL - LIST_HIDDEN, 0},
                     {LIST_WIDTH, std::max(0.0f, h - LIST_BOTTOM)});
        const MathSmoothDamp1State* slides[2] = {&m_slide1, &m_slide2};
        for (u32 i = 0; i < 2; ++i) {
            // Relies on the two pane ids being consecutive and in the same order as the slides
            // array.
            const FrameId pane = FrameGetChild(m_frameId, PAGE_CHILD_PANE_1 + i);
            const FrameVec2 size = FrameMeasure(pane, {std::max(0.0f, w - LIST_WIDTH - PANE_MARGIN_X),
                                                       std::max(0.0f, h - PANE_MARGIN_Y)});
            // With a page 1000 wide, a slide of 1 puts the pane at 315 and a slide of 0 at 1315,
            // past the right edge. The width offered for measuring is 1000 - 290 - 50 = 660.
            FrameSetRect(pane, {(1 - slides[i]->current) * w + PANE_LEFT, PANE_MARGIN_Y_TOP}, size);
        }
    }

    // A pane's product added to the cart: its picture flies from the pane to the cart button.
    void OnNotify(const NotifyParams& n) override {
        if ((n.childId != PAGE_CHILD_PANE_1 && n.childId != PAGE_CHILD_PANE_2) ||
            n.notifyId != STORE_DETAILS_NOTIFY_ADDED || !n.data)
            return;
        // Copied because the start and end are rewritten here, while the notification's data is
        // read-only.
        StoreFlyImageCreate fly = *reinterpret_cast<const StoreFlyImageCreate*>(n.data);
        if (const FrameId details = Details(n.childId)) {
            // The start point arrives in the details frame's coordinates, but the flying picture
            // is a child of the page.
            const FrameVec2 at = FrameMapPoint(details, {fly.startX, fly.startY}, m_frameId);
            fly.startX = at.x;
            fly.startY = at.y;
        }
        FrameRect cart{};
        // The store window fills in the cart button's rect in page coordinates.
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, (uintptr_t)&cart);
        // The button's height serves as the side of the picture at its end. A rect from y 10 to 50
        // gives a side of 40 and an end y of 10 - 20 = -10.
        const float side = cart.y1 - cart.y0;
        fly.endX = cart.x0;
        fly.endY = cart.y0 - side / 2;
        fly.endSide = side;
        // One child id is shared by all flights, so a picture still flying is removed before the
        // next one is created.
        if (const FrameId old = FrameGetChild(m_frameId, PAGE_CHILD_FLY))
            FrameDestroy(old);
        const FrameId made = FrameCreate(m_frameId, FLY_STYLE, PAGE_CHILD_FLY, StoreFlyImageProc, (uintptr_t)&fly, nullptr);
        FrameSetZOrder(made, 3);
    }

    // OnCreate and OnDestroy both walk this list, which keeps registrations and removals paired.
    static constexpr u32 MESSAGES[] = {FRAME_MSG_RENDER_SCENE, STORE_MSG_PRODUCT_SELECTED, STORE_MSG_CATEGORY_SHOWN};

private:
    // Returns 0 when the view does not fill in a page, so callers test the result before using it.
    FrameId Details(u32 child) const {
        FrameId details = 0;
        FrameSendMessage(FrameGetChild(m_frameId, child), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&details);
        return details;
    }

    // Starts at 2 so that the first product goes to pane 1. From then on it names the pane whose
    // slide target is 1.
    u32 m_front = 2;
    i32 m_category = -1;
    MathSmoothDamp1State m_slide1{PANE_SMOOTH, 0, 0, 0};
    MathSmoothDamp1State m_slide2{PANE_SMOOTH, 0, 0, 0};
    i32 m_product = -1;
    MathSmoothDamp1State m_listSlide{LIST_SMOOTH, 0, 0, 0};
};

}  // namespace

i32 StoreListPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The instance slot is empty until the page object exists, so earlier messages skip the switch
    // and go straight to the base procedure. The three messages handled here never reach it once
    // there is an instance.
    if (hdr.param && *hdr.param) {
        StoreListPage* page = UiCtlInstanceGet<StoreListPage>(hdr);
        switch (hdr.msgId) {
            case STORE_CTL_RESET: page->Reset(); return 0;
            case STORE_MSG_CATEGORY_SHOWN: page->ShowCategory((i32)wparam); return 0;
            case STORE_MSG_PRODUCT_SELECTED: page->ShowProduct((i32)wparam); return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<StoreListPage>(hdr, wparam, lparam);
}
