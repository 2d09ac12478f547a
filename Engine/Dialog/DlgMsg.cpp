// The message dialog: its children by style, the notifications, the arrangement (placed and
// measured the same way) and the shared icon list.
#include "Engine/Dialog/DlgMsg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Evt.h"

namespace {

using namespace FrameMargin;

// Builds a message pop-up out of child frames chosen by its style bits, sizes and places them, and
// turns what they report into the dialog's own notifications. DlgMsgProc adds the dialog styles
// and passes each message to DlgMsg, where OnCreate makes the children. Later code finds them
// again by child id, so a part that was not created is skipped. Measuring and layout both run
// through Arrange, which keeps the two in step. The icon list is shared by the dialogs and read
// only while one is being created, so it has to be set before a dialog that should show an icon
// from it.
constexpr u32 DIALOG_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;  // shaded pop-up
constexpr u32 CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 ICON_STYLES = DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_0;
constexpr u32 VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CHILD_STYLES;  // 0x20300
constexpr u32 CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX | CHILD_STYLES;         // 0x8300
constexpr u32 BTN_DEFAULT = 0x224300;  // default and cancel button, 4.5 lines wide
constexpr u32 BTN_CANCEL = 0x222300;   // cancel button
constexpr u32 BTN_PLAIN = 0x220300;
constexpr u32 BTN_ONLY = 0x226300;     // the single button: default, cancel and Enter first

constexpr float WIDTH = 360, WIDTH_WIDE = 560, ICON_EXTRA_WIDTH = 40;
constexpr float MIN_WIDTH = 330, MIN_HEIGHT = 130;
// Three buttons at this least width come to 360, which is exactly WIDTH.
constexpr float BTN_MIN_WIDTH = 120;
constexpr float ICON_SIZE = 56, ICON_GAP = 10, ICON_RIGHT_GAP = 20;
constexpr float CHECK_GAP = 10, BOTTOM_GAP = 16, BOTTOM_GAP_NO_CHECK = 14, TOP_GAP = 10;
// CONSUME_H makes each button take its width out of the row, so the next one lands to its left.
constexpr u32 BTN_FLAGS = BOTTOM | RIGHT | CONSUME_H;  // 0x89
constexpr u32 ICON_FLAGS = TOP | LEFT | CONSUME_H;     // 0x94
// CONSUME_V takes the check box's height off the bottom, so the text placed later ends above it.
constexpr u32 CHECK_FLAGS = BOTTOM | LEFT | CONSUME_V; // 0x105
constexpr u32 TEXT_FLAGS = TOP | LEFT | CONSUME_V;     // 0x114

struct Button {
    u32 childId;
    u32 style;
};

// The first row whose styles the dialog has gives its buttons, in creation order.
struct ButtonRow {
    // Every bit listed here must be set for the row to match; other style bits are ignored. A 0
    // matches any dialog, so that row has to stay last.
    u32 styles;
    // Only this many entries of buttons are filled. The rest are zero, and child id 0 is the icon,
    // so loops must stop at count.
    u32 count;
    Button buttons[3];
};
// A row must come before any row whose bits are a subset of its own. Styles D, B and A give
// 0x15000: the first row needs 0x9000 and fails, the second matches and gives three buttons. With
// the D and B row ahead of it, BTN2 would be lost. BTN_A alone (0x1000) falls through to the last
// row.
constexpr ButtonRow BUTTON_ROWS[] = {
    {DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A, 2, {{DLG_MSG_CHILD_BTN5, BTN_DEFAULT}, {DLG_MSG_CHILD_BTN2, BTN_CANCEL}}},
    {DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B | DLG_MSG_STYLE_BTN_A,
     3,
     {{DLG_MSG_CHILD_BTN6, BTN_DEFAULT}, {DLG_MSG_CHILD_BTN4, BTN_PLAIN}, {DLG_MSG_CHILD_BTN2, BTN_CANCEL}}},
    {DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B, 2, {{DLG_MSG_CHILD_BTN6, BTN_DEFAULT}, {DLG_MSG_CHILD_BTN4, BTN_CANCEL}}},
    {DLG_MSG_STYLE_BTN_C, 1, {{DLG_MSG_CHILD_BTN5, BTN_ONLY}}},
    {0, 1, {{DLG_MSG_CHILD_BTN2, BTN_ONLY}}},
};

// Buttons in the order they line up from the right edge.
constexpr u32 BUTTONS_RIGHT_TO_LEFT[] = {DLG_MSG_CHILD_BTN2, DLG_MSG_CHILD_BTN5, DLG_MSG_CHILD_BTN4,
                                         DLG_MSG_CHILD_BTN6};

// A duplicated handle owned by this code; null until DlgMsgSetImageList is called and again after
// the quit event.
HFrameImageList s_imageList = nullptr;

void OnQuit(const EvtHeader*, const void*) {
    if (s_imageList)
        HandleClose(s_imageList);
    s_imageList = nullptr;
}

// Lays out (place) or measures the arrangement in the rectangle; the size the parts use.
FrameVec2 Arrange(FrameId id, FrameRect r, bool place) {
    // Takes params by value and returns the copy after the call has filled in its result fields,
    // which is how the button loop learns each height. When placing, used is left untouched, so
    // the size Arrange returns is only meaningful when measuring.
    auto put = [&](FrameId child, u32 flags, FrameRect* m, FrameVec2* used, FrameMarginsParams params) {
        if (place)
            FramePlaceInMargins(child, flags, m, &params);
        else
            FrameMeasureInMargins(child, flags, m, used, &params);
        return params;
    };
    // The buttons in a row of their own along the bottom, from the right edge leftward.
    FrameRect row = r;
    FrameVec2 rowUsed{0, 0};
    float tallest = 0;
    // The buttons use up row, a copy, so r keeps its full width for the icon and the message above
    // them.
    for (u32 childId : BUTTONS_RIGHT_TO_LEFT) {
        const FrameId btn = FrameGetChild(id, childId);
        if (!btn)
            continue;
        const FrameMarginsParams p =
            put(btn, BTN_FLAGS, &row, &rowUsed, {FrameMarginsParams::WIDTH_AT_LEAST, BTN_MIN_WIDTH, 0, 0, 0, 0, 0});
        tallest = p.resultHeight > tallest ? p.resultHeight : tallest;
    }
    FrameVec2 used{0, 0};
    // The buttons stand side by side, so only the tallest one's height is taken from r, and only
    // once.
    FrameMarginsInset(tallest, BOTTOM, &r, &used);
    // The icon at the top left, the message column to its right.
    FrameVec2 column{0, 0};
    const FrameId icon = FrameGetChild(id, DLG_MSG_CHILD_ICON);
    if (icon) {
        // The icon is measured apart from the message: its width is added to the message's, but
        // its height only competes with it.
        FrameVec2 iconUsed{0, 0};
        put(icon, ICON_FLAGS, &r, &iconUsed,
            {FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, ICON_SIZE, ICON_SIZE, 0, 0, 0, 0});
        FrameMarginsInset(ICON_GAP, LEFT, &r, &iconUsed);
        used.x += iconUsed.x;
        column.y = iconUsed.y;
    }
    FrameVec2 message{0, 0};
    const FrameId check = FrameGetChild(id, DLG_MSG_CHILD_CHECK);
    if (check) {
        // From here r shrinks from the bottom up: gap, check box, gap above it. The order of the
        // calls is the order on screen.
        FrameMarginsInset(CHECK_GAP, BOTTOM, &r, &message);
        put(check, CHECK_FLAGS, &r, &message, {0, 0, 0, 0, 0, 0, 0});
    }
    FrameMarginsInset(check ? BOTTOM_GAP : BOTTOM_GAP_NO_CHECK, BOTTOM, &r, &message);
    FrameMarginsInset(TOP_GAP, TOP, &r, &message);
    if (icon) {
        FrameVec2 right{0, 0};
        FrameMarginsShrink(ICON_RIGHT_GAP, RIGHT, &r);
        // FrameMarginsShrink is given no size to add to, so the right gap is counted by hand.
        right.x = ICON_RIGHT_GAP;
        message.x += right.x;
    }
    // The text goes last because it gets whatever the other parts have left.
    if (const FrameId text = FrameGetChild(id, DLG_MSG_CHILD_TEXT))
        put(text, TEXT_FLAGS, &r, &message, {0, 0, 0, 0, 0, 0, 0});
    used.x += message.x;
    // Icon and message share the space above the buttons, so the taller one counts. With buttons
    // 30 high, an icon of 56 and a message of 80, the height is 110; with a message of 40 it is
    // 86.
    used.y += message.y > column.y ? message.y : column.y;
    // The button row runs below both icon and message, so the wider of the two blocks sets the
    // width.
    used.x = rowUsed.x > used.x ? rowUsed.x : used.x;
    return used;
}

// Holds no fields of its own: styles and children are looked up through m_frameId whenever they
// are needed.
class DlgMsg final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefDlgProc; }

    void OnCreate(uintptr_t createParam);
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

private:
    // True when at least one of the given bits is set, not necessarily all of them; the table
    // match in OnCreate therefore compares the full mask itself.
    bool Has(u32 style) const { return FrameTestStyles(m_frameId, style) != 0; }
    void OnCreated();
    void OnNotify(const NotifyParams& n);
    void Caption(u32 childId, const char16_t* coded);
};

// Creates the children first, then fills in the message and the icon's image. With no image list
// set, the icon frame still exists and keeps its space, but gets no image here.
void DlgMsg::OnCreate(uintptr_t createParam) {
    const FrameId id = m_frameId;
    if (Has(ICON_STYLES))
        FrameCreate(id, CHILD_STYLES, DLG_MSG_CHILD_ICON, CtlImgProc, 0, nullptr);
    // A local whose address is passed as the create parameter, so it must not be relied on after
    // this function returns.
    const CtlViewPage page{0, CtlTextMlProc, 0};
    FrameCreate(id, VIEW_STYLE, DLG_MSG_CHILD_TEXT, CtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    // A mask of all ones returns the whole style word, ready to be compared with each table row.
    const u32 style = FrameTestStyles(id, 0xFFFFFFFFu);
    for (const ButtonRow& row : BUTTON_ROWS) {
        if ((style & row.styles) != row.styles)
            continue;
        for (u32 i = 0; i < row.count; ++i)
            FrameCreate(id, row.buttons[i].style, row.buttons[i].childId, CtlBtnProc, 0, nullptr);
        break;
    }
    if (Has(DLG_MSG_STYLE_BTN_CHECK))
        FrameCreate(id, CHECK_STYLE, DLG_MSG_CHILD_CHECK, CtlBtnProc, 0, nullptr);
    if (!FrameIsValid(id))
        return;
    const auto* create = reinterpret_cast<const DlgMsgCreate*>(createParam);
    if (create && create->message)
        CtlTextMlSetText(FrameGetChild(id, DLG_MSG_CHILD_TEXT), create->message);
    const FrameId icon = FrameGetChild(id, DLG_MSG_CHILD_ICON);
    if (s_imageList && icon) {
        // Image 2 is tested first, then 0, and 1 is what remains: a dialog with both ICON_1 and
        // ICON_0 shows image 0.
        const u32 index = Has(DLG_MSG_STYLE_ICON_2) ? 2 : Has(DLG_MSG_STYLE_ICON_0) ? 0 : 1;
        FrameImageRecord image{};
        FrameImageListGetImageDims(s_imageList, &image.imageSize);
        image.material = FrameImageListGetImage(s_imageList, index, &image.texSize, &image.texPos);
        FrameSendMessage(icon, CTL_IMG_MSG_SET_IMAGE, reinterpret_cast<uintptr_t>(&image), 0);
        // The material handle obtained from the list is released here, once the icon has handled
        // the message.
        if (image.material)
            HandleClose(image.material);
    }
}

// Asks the dialog itself for extra classes. The record starts zeroed, so if nobody answers, both
// stay null and no class is added.
void DlgMsg::OnCreated() {
    const FrameId id = m_frameId;
    DlgMsgClasses classes{};
    FrameSendMessage(id, DLG_MSG_MSG_GET_CLASSES, 0, reinterpret_cast<uintptr_t>(&classes));
    if (!FrameIsValid(id))
        return;
    if (classes.buttonClass)
        for (u32 childId = DLG_MSG_CHILD_BTN2; childId <= DLG_MSG_CHILD_BTN6; ++childId)
            if (FrameId child = FrameGetChild(id, childId))
                FrameAddClass(child, classes.buttonClass, 0);
    if (classes.textClass)
        if (FrameId text = FrameGetChild(id, DLG_MSG_CHILD_TEXT))
            FrameAddClass(text, classes.textClass, 0);
}

// Translates a child's notification into the dialog's own; only a link click or a button click
// reaches the closing step at the end.
void DlgMsg::OnNotify(const NotifyParams& n) {
    const FrameId id = m_frameId;
    u32 notifyId = 0;
    uintptr_t data = 0;
    switch (n.childId) {
    case DLG_MSG_CHILD_TEXT:
        if (n.notifyId != CTLTEXTML_NOTIFY_LINK_CLICK)
            return;
        notifyId = DLGMSG_NOTIFY_LINK;
        data = n.data;
        break;
    case DLG_MSG_CHILD_CHECK:
        if (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            FrameNotifyParent(id, DLGMSG_NOTIFY_CHECK, n.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        // Returns before the closing step, so toggling the check box never closes the dialog.
        return;
    case DLG_MSG_CHILD_BTN2:
    case DLG_MSG_CHILD_BTN4:
    case DLG_MSG_CHILD_BTN5:
    case DLG_MSG_CHILD_BTN6:
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        notifyId = n.childId == DLG_MSG_CHILD_BTN2   ? DLGMSG_NOTIFY_BTN2
                   : n.childId == DLG_MSG_CHILD_BTN4 ? DLGMSG_NOTIFY_BTN4
                   : n.childId == DLG_MSG_CHILD_BTN5 ? DLGMSG_NOTIFY_BTN5
                                                     : DLGMSG_NOTIFY_BTN6;
        break;
    default:
        return;
    }
    // Read before the parent is notified, because the parent may destroy the dialog and its styles
    // with it.
    const bool stay = Has(DLG_MSG_STYLE_STAY_OPEN);
    FrameNotifyParent(id, notifyId, data, 0);
    // The parent may have destroyed the dialog meanwhile.
    if (!stay && FrameIsValid(id) && !FrameIsDestroying(id))
        FrameDestroy(id);
}

// Also serves the check box, which is a button control too. The new caption may need a different
// width, so the dialog's content is invalidated; an absent child is ignored.
void DlgMsg::Caption(u32 childId, const char16_t* coded) {
    if (FrameId child = FrameGetChild(m_frameId, childId)) {
        CtlBtnSetText(child, coded);
        FrameInvalidateContent(m_frameId);
    }
}

CtlAnswer DlgMsg::OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_NOTIFY:
        OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
        // OnNotify may have closed the dialog, so the message must not be passed on to a frame
        // that is gone.
        if (!FrameIsValid(id) || FrameIsDestroying(id))
            return 0;
        break;
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *reinterpret_cast<const FrameMsgLayout*>(wparam);
        Arrange(id, {0, 0, layout.clientWidth, layout.clientHeight}, true);
        if (!FrameIsValid(id))
            return 0;
        return FrameDefProc(hdr, wparam, lparam);
    }
    case FRAME_MSG_MEASURE: {
        auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
        // This is the most width offered to the parts, not the final width: 360 or 560, and 400 or
        // 600 with an icon.
        float width = Has(DLG_MSG_STYLE_WIDE) ? WIDTH_WIDE : WIDTH;
        if (FrameGetChild(id, DLG_MSG_CHILD_ICON))
            width += ICON_EXTRA_WIDTH;
        const FrameVec2 used = Arrange(id, {0, 0, width, measure.maxHeight}, false);
        if (!FrameIsValid(id))
            return 0;
        // The answer is the size actually used, raised to the minimum: 250 by 100 becomes 330 by
        // 130, while 400 by 90 becomes 400 by 130.
        measure.answer[0] = used.x > MIN_WIDTH ? used.x : MIN_WIDTH;
        measure.answer[1] = used.y > MIN_HEIGHT ? used.y : MIN_HEIGHT;
        return 0;
    }
    default:
        break;
    }
    return CTL_PASS;
}

// Handles the requests sent to the dialog. They still end in CTL_PASS, except when the frame
// vanished during creation.
CtlAnswer DlgMsg::OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATED:
        OnCreated();
        if (!FrameIsValid(id))
            return 0;
        break;
    case DLG_MSG_MSG_IS_CHECKED:
        // Both check box state messages require a dialog created with the check box style.
        ASSERTMSG(Has(DLG_MSG_STYLE_BTN_CHECK), "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
        ASSERTMSG(lparam, "isChecked");
        *reinterpret_cast<u32*>(lparam) = (u32)CtlQueryMsg72(FrameGetChild(id, DLG_MSG_CHILD_CHECK));
        break;
    case DLG_MSG_MSG_SET_TEXT:
        CtlTextMlSetText(FrameGetChild(id, DLG_MSG_CHILD_TEXT), reinterpret_cast<const char16_t*>(wparam));
        FrameInvalidateContent(id);
        break;
    case DLG_MSG_MSG_SET_BTN2_TEXT:
        Caption(DLG_MSG_CHILD_BTN2, reinterpret_cast<const char16_t*>(wparam));
        break;
    case DLG_MSG_MSG_SET_CHECKED:
        ASSERTMSG(Has(DLG_MSG_STYLE_BTN_CHECK), "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
        CtlSendMsg71(FrameGetChild(id, DLG_MSG_CHILD_CHECK), wparam ? 1 : 0);
        break;
    case DLG_MSG_MSG_SET_CHECK_TEXT:
        Caption(DLG_MSG_CHILD_CHECK, reinterpret_cast<const char16_t*>(wparam));
        break;
    case DLG_MSG_MSG_SET_BTN4_TEXT:
        Caption(DLG_MSG_CHILD_BTN4, reinterpret_cast<const char16_t*>(wparam));
        break;
    case DLG_MSG_MSG_SET_BTN5_TEXT:
        Caption(DLG_MSG_CHILD_BTN5, reinterpret_cast<const char16_t*>(wparam));
        break;
    case DLG_MSG_MSG_SET_BTN6_TEXT:
        Caption(DLG_MSG_CHILD_BTN6, reinterpret_cast<const char16_t*>(wparam));
        break;
    case DLG_MSG_MSG_SET_ICON:
        if (FrameId icon = FrameGetChild(id, DLG_MSG_CHILD_ICON))
            FrameSendMessage(icon, CTL_IMG_MSG_SET_IMAGE, wparam, 0);
        FrameInvalidateContent(id);
        break;
    default:
        break;
    }
    return CTL_PASS;
}

}  // namespace

i32 DlgMsgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The bits are added to what is already there, and the message still goes on to the instance
    // procedure.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= DIALOG_STYLES;
    return CtlInstanceProc<DlgMsg>(hdr, wparam, lparam);
}

void DlgMsgSetImageList(HFrameImageList imageList) {
    ASSERTMSG(imageList, "imageList");
    // Duplicated before the old handle is closed, so passing the list already held also works. The
    // caller keeps its own handle.
    HFrameImageList copy = reinterpret_cast<HFrameImageList>(HandleDuplicate(imageList));
    if (s_imageList)
        HandleClose(s_imageList);
    s_imageList = copy;
    // Unregistering first keeps repeated calls from piling up registrations of OnQuit.
    EvtUnregisterHandler(EVENT_QUIT, OnQuit);
    EvtRegisterHandler(EVENT_QUIT, OnQuit, 0);
}
