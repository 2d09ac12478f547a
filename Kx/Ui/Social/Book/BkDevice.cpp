// The device book: a device of 512 x 490 with a 3-D model on its left quarter and a panel that
// unfolds beside it. It holds one page at a time: a page item dropped on it is held, the page's
// line in the cipher contents places it (the model plays, the panel folds and unfolds again on
// its spring once the page is in), and the page's remove button returns to the contents.
#include <bit>
#include <cmath>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Runs a book that shows one page at a time beside a 3-D model. CDeviceBook has two slots, the
// contents and a CDevicePage, and lays out the shown one as a folding panel. Placing or removing a
// page starts the fold, notifies the parent and sets m_shown; updates move the panel on a spring
// and, once it is nearly shut and the context's page mask agrees with m_shown, swap the slots and
// unfold it. A dropped item is only held until the contents ask to place it.
constexpr u32 MODEL_FILE = 329762, MODEL_SEQUENCE = 0x30502BC2, MODEL_PLAY_FLAGS = 4;
constexpr u32 MODEL_STYLE = 0x140;
constexpr FrameVec2 DEVICE_SIZE{512, 490};
// Positions run from 0, shut, to 1, open. Below FOLDED the slots may be swapped, and the panel
// opens again from that value.
constexpr float FOLDED = 0.1f, SPRING_SECONDS = 1, FADE_SECONDS = 0.5f;

enum : u32 {
    DEVICE_CHILD_CLOSE = 0,
    DEVICE_CHILD_MODEL = 1,
    DEVICE_CHILD_CONTENTS = 2,
    DEVICE_CHILD_PAGE = 3,
    DEVICE_CHILD_STRIP = 4,
};
// The cipher contents' questions and news (see BkToc.cpp) and the page's remove button.
enum : u32 {
    CONTENTS_NOTIFY_PLACE = 6,
    CONTENTS_NOTIFY_GO = 7,
    CONTENTS_NOTIFY_HELD = 9,
    CONTENTS_NOTIFY_RELEASED = 10,
    // The same number as CONTENTS_NOTIFY_HELD; OnNotify tells them apart by the child that sends
    // it.
    PAGE_NOTIFY_REMOVE = 9,
};
enum : u32 {
    DEVICE_PAGE_BODY = 2,
    PAGE_TITLE = 4,
    PAGE_DIVIDER = 1,
    PAGE_REMOVE = 0,
};

class CDevicePage final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        const CtlViewPage body{0, BkTextBodyProc, 0};
        FrameCreate(m_frameId, BK_VIEW_STYLE, DEVICE_PAGE_BODY, BkScrollViewProc, (uintptr_t)&body, nullptr);
        FrameCreate(m_frameId, 0, PAGE_TITLE, BkTextTitleProc, 0, nullptr);
        FrameCreate(m_frameId, BK_DIVIDER_STYLE, PAGE_DIVIDER, UiCtlDividerProc, 0, nullptr);
        CtlBtnSetText(FrameCreate(m_frameId, BK_BUTTON_STYLE, PAGE_REMOVE, UiCtlBtnProc, 0, nullptr),
                      TextEncodeId(BK_TEXT_REMOVE));
        FrameSendMessage(m_frameId, BK_BACK_MSG_SIDE, BK_SIDE_RIGHT, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == PAGE_REMOVE && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, PAGE_NOTIFY_REMOVE, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        // The order of the calls is the layout: title and divider each take their height out of m
        // (304 is BK_PLACE_TOP_FULL), and the body comes last, in what is left. Hidden children
        // are skipped and leave no gap, so a page without a title starts higher.
        auto place = [&](u32 code, u32 flags) {
            const FrameId c = FrameGetChild(m_frameId, code);
            if (c && FrameIsShown(c))
                FramePlaceInMargins(c, flags, &m, nullptr);
        };
        place(PAGE_TITLE, 304);
        place(PAGE_DIVIDER, 304);
        FrameMarginsShrink(FrameGetFontHeight(m_frameId), FrameMargin::TOP, &m);
        place(PAGE_REMOVE, 259);
        place(DEVICE_PAGE_BODY, 48);
    }
    // A page that BkGetPageInfo refuses leaves the panel as it was. A null title or an empty body
    // hides its control instead of clearing the text, and the layout is then redone because hidden
    // controls take no room.
    void ShowPage(u32 page) {
        BookPageInfo info;
        if (!BkGetPageInfo(page, &info))
            return;
        const FrameId body = FrameGetChild(m_frameId, DEVICE_PAGE_BODY);
        const bool hasBody = info.body && *info.body;
        if (hasBody)
            BkSetBodyText(body, info.body);
        FrameShow(body, hasBody);
        const char16_t* title = BkGetPageTitle(info);
        if (title)
            BkSetText(FrameGetChild(m_frameId, PAGE_TITLE), title);
        FrameShow(FrameGetChild(m_frameId, PAGE_TITLE), title != nullptr);
        FrameInvalidateLayout(m_frameId);
    }
    void Enable(bool enabled) { FrameEnable(FrameGetChild(m_frameId, PAGE_REMOVE), enabled); }
};

i32 BkDevicePageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_HALF_MSG_PAGE:
            UiCtlInstanceGet<CDevicePage>(hdr)->ShowPage((u32)wparam);
            return 0;
        case BK_HALF_MSG_ENABLE:
            UiCtlInstanceGet<CDevicePage>(hdr)->Enable(wparam != 0);
            return 0;
        default:
            return UiCtlInstanceProc<CDevicePage>(hdr, wparam, lparam);
    }
}

class CDeviceBook final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override { BkDeviceBookCreate(); }
    void BkDeviceBookCreate() {
        // Has to come first: the strip below asks whether its art row is loaded.
        BkArtInit(BK_TYPE_DEVICE);
        const FrameId model =
            FrameCreate(m_frameId, MODEL_STYLE, DEVICE_CHILD_MODEL, Ctl3dModelProc, 0, nullptr);
        FrameSetZOrder(model, 3);
        Ctl3dModelSetEye(model, {0, 39.5f, 0});
        static constexpr u8 WHITE[3] = {255, 255, 255};
        Ctl3dModelSetLight(model, {1, -1, -1}, WHITE, 0.75f, WHITE, 0.1f);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(MODEL_FILE, path);
        Ctl3dModelSetModel(model, path);
        const FrameId strip = FrameCreate(m_frameId, 0, DEVICE_CHILD_STRIP, CtlImgProc, 0, nullptr);
        FrameSetZOrder(strip, 1);
        if (BkArtIsLoaded(BK_ART_DEVICE_STRIP)) {
            // BkArtGetMaterial returns a new handle, so it is closed here once the image is set.
            // The strip is 128 units wide, a quarter of 512, and its texture coordinates end at
            // 450/512 = 0.879 down.
            HGrMaterial m = BkArtGetMaterial(BK_ART_DEVICE_STRIP);
            CtlImgSetImage(strip, m, {0, 0}, {1, 450.0f / 512}, {128, 450});
            HandleClose(m);
        }
        FrameSetZOrder(
            FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, DEVICE_CHILD_CLOSE, BkButtonProc, 0, nullptr), 2);
        const FrameId contents =
            FrameCreate(m_frameId, 0x1, DEVICE_CHILD_CONTENTS, BkPageSlotProc, 0, nullptr);
        BkSlotHost(contents, BkCipherTocProc);
        const FrameId page = FrameCreate(m_frameId, 0x1, DEVICE_CHILD_PAGE, BkPageSlotProc, 0, nullptr);
        BkSlotHost(page, BkDevicePageProc);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_REMOVED);
        FrameSetMouseFlags(m_frameId, BK_MOUSE_FLAG_DROPS, 0);
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    }
    void OnUpdate(const float seconds[2]) override { BkDeviceBookUpdate(seconds[0]); }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams half{FrameMarginsParams::WIDTH_EXACT, layout.clientWidth / 2, 0, 0, 0, 0, 0};
        // Stored before the update below, which computes the panel from m_size. The model gets
        // half the width, 256 of 512, while the strip starts at a quarter, 128; the model's higher
        // z order keeps it on top where they overlap.
        m_size = {layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(Child(DEVICE_CHILD_MODEL),
                            FrameMargin::LEFT | FrameMargin::FILL_V | FrameMargin::CONSUME_H, &m, &half);
        FrameMove(Child(DEVICE_CHILD_STRIP), {layout.clientWidth / 4, 20});
        BkDeviceBookUpdate(0);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = DEVICE_SIZE.x;
        m.answer[1] = DEVICE_SIZE.y;
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == DEVICE_CHILD_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
        } else if (n.childId == DEVICE_CHILD_CONTENTS) {
            switch (n.notifyId) {
                case CONTENTS_NOTIFY_PLACE:
                case CONTENTS_NOTIFY_GO:
                    // The panel starts to fold before the parent is told, and m_shown changes
                    // after that. The contents stay visible meanwhile: the new page goes to its
                    // hidden slot, and the slots are swapped only when the panel is folded.
                    BkDeviceBookCloseAnim();
                    FrameNotifyParent(m_frameId, BK_NOTIFY_PLACE, n.data, 0);
                    BkDeviceBookShowPage((u32)n.data);
                    break;
                case CONTENTS_NOTIFY_HELD:
                    if (n.result)
                        *reinterpret_cast<i32*>(n.result) = m_held;
                    break;
                case CONTENTS_NOTIFY_RELEASED:
                    m_held = -1;
                    break;
                default:
                    break;
            }
        } else if (n.childId == DEVICE_CHILD_PAGE && n.notifyId == PAGE_NOTIFY_REMOVE) {
            BkDeviceBookCloseAnim();
            // The parent needs the page index, so m_shown is sent before it is cleared. Zero then
            // makes the update wait for an empty page mask.
            FrameNotifyParent(m_frameId, BK_NOTIFY_REMOVE, m_shown, 0);
            m_held = -1;
            m_shown = 0;
            BkDeviceBookRefreshToc();
        }
    }
    // A page item may be dropped while no page is placed, when it is not held already and is a
    // page of this book that is not in it.
    u32 DropQuery(const FrameDragMsg& drag) const {
        const u32 item = BkDroppedItem(drag);
        if (!item || BkContextGet()->pageMask != 0 || (i32)item == m_held)
            return 0;
        const i32 page = BkFindPageForItem(item);
        return page > 0 && !BkPageInBook((u32)page) ? BK_DROP_ACCEPT : 0;
    }
    void Drop(const FrameDragMsg& drag) {
        const u32 item = BkDroppedItem(drag);
        if (!item || (i32)item == m_held || BkFindPageForItem(item) <= 0)
            return;
        // Dropping places nothing yet: the item is remembered and the contents are sent again, so
        // that they can ask for it with CONTENTS_NOTIFY_HELD.
        m_held = (i32)item;
        BkDeviceBookRefreshToc();
    }
    void Opened() {
        const u32 mask = BkContextGet()->pageMask;
        // Page p is bit p - 1 of the mask, so the bit width gives the index: mask 4, binary 100,
        // is page 3. If several bits were set, the highest would win.
        if (mask)
            m_shown = (u32)std::bit_width(mask);
        BkDeviceBookRefresh();
        FrameShow(Child(DEVICE_CHILD_PAGE), mask != 0);
        FrameShow(Child(DEVICE_CHILD_CONTENTS), mask == 0);
    }
    void BkDeviceBookRefresh() {
        if (BkContextGet()->pageMask != 0 && m_shown) {
            FrameSendMessage(Child(DEVICE_CHILD_PAGE), BK_HALF_MSG_PAGE, m_shown, 0);
        } else {
            // A change that arrives with the mask still empty drops the page that was waiting. The
            // update then finds m_shown and mask in agreement and unfolds the panel on the
            // contents again.
            if (BkContextGet()->pageMask == 0)
                m_shown = 0;
            BkDeviceBookRefreshToc();
        }
    }
    void ItemRemoved(u32 item) {
        if ((i32)item == m_held) {
            m_held = -1;
            BkDeviceBookRefreshToc();
        }
    }
    void BkDeviceBookRefreshToc() {
        static constexpr BkTocDef ALL{1, 9, 1};
        FrameSendMessage(Child(DEVICE_CHILD_CONTENTS), BK_HALF_MSG_PAGE, (uintptr_t)&ALL, 0);
    }

    // The panel's state, for the tests.
    float m_position = 1, m_target = 1, m_velocity = 0;
    // Turns true when the panel starts to open, not when it is fully open.
    bool m_unfolded = true;
    // An item id, not a page index; -1 when nothing is held.
    i32 m_held = -1;
    u32 m_shown = 0;

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameVec2 m_size = DEVICE_SIZE;
    void BkDeviceBookShowPage(u32 page) {
        m_shown = page;
        if (page)
            FrameSendMessage(Child(DEVICE_CHILD_PAGE), BK_HALF_MSG_PAGE, page, 0);
        else
            BkDeviceBookRefreshToc();
    }
    // Only the target changes, so the panel folds over the next updates. Both slots are disabled
    // until it opens again, which keeps a second request from starting while the first is under
    // way.
    void BkDeviceBookCloseAnim() {
        Ctl3dModelPlay(Child(DEVICE_CHILD_MODEL), MODEL_SEQUENCE, MODEL_PLAY_FLAGS);
        m_target = 0;
        m_unfolded = false;
        FrameSendMessage(Child(DEVICE_CHILD_PAGE), BK_HALF_MSG_ENABLE, 0, 0);
        FrameEnable(Child(DEVICE_CHILD_CONTENTS), false);
    }
    void BkDeviceBookUpdate(float dt) {
        // The panel's spring, as the page turn's, without snapping.
        if (m_target != m_position && dt > 0) {
            // A critically damped spring, with e standing for exp(-x) as a cubic fraction. From
            // position 1 at rest towards 0 with dt 0.1: x is 0.2, e is 1 / 1.2213 = 0.819, temp is
            // 0.2, and the position becomes 1.2 * 0.819 = 0.983. OnLayout passes 0 and so places
            // the panel without moving it.
            const float omega = 2 / SPRING_SECONDS, x = omega * dt;
            const float e = 1 / (1 + x + 0.5f * x * x + x * x * x / 6);
            const float change = m_position - m_target, temp = (m_velocity + omega * change) * dt;
            m_velocity = (m_velocity - omega * temp) * e;
            m_position = m_target + (change + temp) * e;
        }
        const BookContext* c = BkContextFind();
        if (!c)
            return;
        // True when both say page or both say contents. After a request for page 3 m_shown is 3
        // while the mask is 0, so the panel stays folded until the mask is filled.
        const bool ready = (m_shown != 0) == (c->pageMask != 0);
        if (!m_unfolded && m_position < FOLDED && ready) {
            m_target = 1;
            m_position = FOLDED;
            m_unfolded = true;
            // The swap comes before the geometry below, so the slot that has just been shown is
            // the one laid out in this same call.
            FrameShow(Child(DEVICE_CHILD_CONTENTS), c->pageMask == 0);
            FrameShow(Child(DEVICE_CHILD_PAGE), c->pageMask != 0);
            FrameSendMessage(Child(DEVICE_CHILD_PAGE), BK_HALF_MSG_ENABLE, 1, 0);
            FrameEnable(Child(DEVICE_CHILD_CONTENTS), true);
        }
        const float W = m_size.x, H = m_size.y;
        // The strip opens in the last quarter of the movement. At position 0.9 v is 0.6 and the
        // strip 128 * 0.6 = 76.8 wide; below v 0.1, position 0.775, it is hidden and adds no
        // width.
        const float v = std::fmax(0.0f, (m_position - 0.75f) * 4);
        const FrameId strip = Child(DEVICE_CHILD_STRIP);
        float stripWidth = 0;
        if (v >= 0.1f) {
            stripWidth = W / 4 * v;
            FrameSetSize(strip, {stripWidth, H - 40});
            FrameSetScrollOffset(strip, {-W / 4 * (1 - m_position), 0});
            FrameShow(strip, true);
        } else {
            FrameShow(strip, false);
        }
        // The panel opens in the first three quarters. At position 0.3 B is 0.4, so at width 512
        // the panel is 384 * 0.4 = 153.6 wide and scrolled by the missing 230.4.
        const float B = m_position > 0.75f ? 1 : m_position * 4 / 3;
        const FrameId panel = FrameIsShown(Child(DEVICE_CHILD_CONTENTS)) ? Child(DEVICE_CHILD_CONTENTS)
                                                                         : Child(DEVICE_CHILD_PAGE);
        // Half a unit of overlap with the strip's end. Fully open the panel starts at 255.5 and is
        // 384 wide, so it reaches past the device's 512.
        const float panelX = W / 4 + stripWidth - 0.5f, panelW = 0.75f * W * B;
        FrameSetRect(panel, {panelX, 20}, {panelW, H - 40});
        FrameSetScrollOffset(panel, {-(1 - B) * 0.75f * W, 0});
        // The close button follows the panel's right edge, 139 units to its left: at 500.5 when
        // fully open.
        FrameMove(Child(DEVICE_CHILD_CLOSE), {panelX + panelW - 139, 400});
    }
};

}  // namespace

i32 BkDeviceBookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_MSG_OPEN:
            UiCtlInstanceGet<CDeviceBook>(hdr)->Opened();
            return 0;
        case BK_MSG_CHANGED:
            UiCtlInstanceGet<CDeviceBook>(hdr)->BkDeviceBookRefresh();
            return 0;
        case BK_MSG_REFRESH:
            UiCtlInstanceGet<CDeviceBook>(hdr)->BkDeviceBookRefreshToc();
            return 0;
        case UI_MSG_ITEM_REMOVED:
            // wparam points to an array of lparam values and the item is the second, so fewer than
            // two are ignored.
            if (wparam && lparam >= 2)
                UiCtlInstanceGet<CDeviceBook>(hdr)->ItemRemoved(
                    (u32) reinterpret_cast<const uintptr_t*>(wparam)[1]);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
            if (drag.accepted)
                *reinterpret_cast<u32*>(drag.accepted) = UiCtlInstanceGet<CDeviceBook>(hdr)->DropQuery(drag);
            return 0;
        }
        case FRAME_MSG_DROP:
            UiCtlInstanceGet<CDeviceBook>(hdr)->Drop(*reinterpret_cast<const FrameDragMsg*>(wparam));
            return 0;
        default:
            return UiCtlInstanceProc<CDeviceBook>(hdr, wparam, lparam);
    }
}
