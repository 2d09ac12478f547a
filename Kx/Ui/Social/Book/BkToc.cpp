// A book's table of contents: the page-turning book's two halves of lines (a check button that
// places a carried page, a title that turns to its page, leader dots and the page number), the
// cover picture and caption when every line fits on the left, and the device book's cipher
// contents, whose slot takes a page item and whose list then shows only that item's page.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/Ui/Social/Book/BkInt.h"

namespace {

constexpr u32 CLICK_MOUSE_FLAGS = 17;
constexpr u32 CAPTION_STYLE = 0x24000;
constexpr u32 ENTRY_CHECK_STYLE = 0x20300, ENTRY_TITLE_STYLE = 0x300, ENTRY_DOTS_STYLE = 0x80000,
              ENTRY_NUMBER_STYLE = 0x300;
constexpr u32 TITLE_COLOR = 0xFF054B50, TITLE_HOVER_COLOR = 0xFF09828B;
constexpr u32 TEXT_LITERAL = 8, TEXT_CIPHER_EMPTY = 72194, TEXT_CIPHER_HINT = 77603;
constexpr const char16_t* DOTS = u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
constexpr u32 CHECK_IN_BOOK = 3, CHECK_CARRIED = 4, CHECK_CARRIED_DEVICE = 2;

constexpr u32 PLACE_TOP_LEFT_CONSUME = FrameMargin::TOP | FrameMargin::LEFT | FrameMargin::CONSUME_V;  // 276
constexpr u32 PLACE_LEFT_MID = FrameMargin::CENTER | FrameMargin::LEFT | FrameMargin::CONSUME_H;       // 134
constexpr u32 PLACE_RIGHT_MID = FrameMargin::CENTER | FrameMargin::RIGHT | FrameMargin::CONSUME_H;     // 138
constexpr u32 PLACE_MID_WIDE = FrameMargin::CENTER | FrameMargin::FILL_H;                              // 34

// Shows or hides a child; a layout is queued when that changed.
void Show(FrameId parent, u32 code, bool show) {
    const FrameId child = FrameGetChild(parent, code);
    // A missing child is ignored, and an unchanged one returns early, so refilling with the same
    // contents queues no extra layout from here.
    if (!child || FrameIsShown(child) == show)
        return;
    FrameShow(child, show);
    FrameInvalidateLayout(parent);
}

// The frame list is the page inside the scroll view, not the view itself, so list messages have to
// go to this result. A missing view gives 0, which the fills test for.
FrameId ListOf(FrameId view) {
    return view ? CtlViewGetPage(view) : 0;
}

// The list's entry for a page, made when missing, told its page.
void Entry(FrameId list, u32 page) {
    // The page index doubles as the list's item code. A page that already has an entry is
    // therefore found and refreshed rather than added twice.
    FrameId entry = CtlFrameListGetItemFrameId(list, page);
    if (!entry)
        entry = CtlFrameListAddItem(list, 0, page, BkTocEntryProc, 0);
    if (entry)
        FrameSendMessage(entry, BK_ENTRY_MSG_PAGE, page, 0);
}

// An entry's notification, as the list passes it on: check button (6) and title (7) by page.
bool EntryNotify(const NotifyParams& n, u32* notifyId, u32* page) {
    if (n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
        return false;
    // The list wraps the entry's notification in its own: n.data points to the inner NotifyParams,
    // whose data is the page number. Both outputs are written even when the result is false, so
    // callers must use them only on true.
    const auto* inner = reinterpret_cast<const NotifyParams*>(n.data);
    *notifyId = inner->notifyId;
    *page = (u32)inner->data;
    return inner->notifyId == 6 || inner->notifyId == 7;
}

// ---- The contents of the page-turning book ----

class CToc final : public UiCtlInstanceBase {
public:
    // CToc has no handler of its own for BK_BACK_MSG_SIDE, which the fill sends to this same
    // frame; the page background it is built on is named here.
    static FrameProc BaseProc() { return BkPageBackProc; }
    // Builds the children once, with the heading as a plain contents title until a fill puts the
    // book's name there. Picture and caption start hidden, as they replace the list only when a
    // fill has no pages to show.
    void OnCreate(uintptr_t) override {
        BkSetText(FrameCreate(m_frameId, 0, BK_TOC_HEADING, BkTextCaptionProc, 0, nullptr),
                  TextEncodeId(BK_TEXT_CONTENTS));
        FrameCreate(m_frameId, BK_DIVIDER_STYLE, BK_TOC_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // The view is given the address of this local, which is valid only until OnCreate returns.
        const CtlViewPage list{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, BK_VIEW_STYLE, BK_TOC_LIST, BkScrollViewProc, (uintptr_t)&list, nullptr);
        FrameCreate(m_frameId, 0, BK_TOC_PICTURE, BkPageIconProc, 0, nullptr);
        FrameCreate(m_frameId, CAPTION_STYLE, BK_TOC_CAPTION, BkTextTitleProc, 0, nullptr);
        FrameSetMouseFlags(view, 0, BK_ALL_MOUSE_FLAGS);
        if (const FrameId page = ListOf(view))
            FrameSetMouseFlags(page, 0, BK_ALL_MOUSE_FLAGS);
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
        FrameShow(FrameGetChild(m_frameId, BK_TOC_PICTURE), false);
        FrameShow(FrameGetChild(m_frameId, BK_TOC_CAPTION), false);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        // The side is known only after a fill; until then m_side is BK_SIDE_NONE and no corner is
        // drawn.
        if ((p.layerMask & 2) && m_side == BK_SIDE_RIGHT)
            BkArtDrawCorner(m_frameId, false, p.rect);
    }
    void OnNotify(const NotifyParams& n) override {
        u32 id = 0, page = 0;
        // Passes a click on with the same id and page, so the parent receives 6 or 7 directly and
        // need not know about the list or its entries.
        if (n.childId == BK_TOC_LIST && EntryNotify(n, &id, &page))
            FrameNotifyParent(m_frameId, id, page, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        // The remaining space m is handed from one placement to the next, so the order of these
        // calls is the order down the page.
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const float font = FrameGetFontHeight(m_frameId);
        BkPlace(Child(BK_TOC_HEADING), BK_PLACE_TOP_FULL, &m);
        BkPlace(Child(BK_TOC_DIVIDER), BK_PLACE_TOP_FULL, &m);
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        // The 32 units at the bottom are kept free only for the list. When it is hidden, picture
        // and caption have the full remaining height.
        if (FrameIsShown(Child(BK_TOC_LIST))) {
            FrameMarginsShrink(32, FrameMargin::BOTTOM, &m);
            BkPlace(Child(BK_TOC_LIST), BK_PLACE_TOP_WIDE, &m);
        }
        BkPlace(Child(BK_TOC_PICTURE), BK_PLACE_TOP_CENTER, &m);
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        BkPlace(Child(BK_TOC_CAPTION), BK_PLACE_TOP_WIDE, &m);
    }
    void BkTocFill(const BkTocDef& def) {
        const BookContext* c = BkContextGet();
        // Only the range decides this, not the page count: with min 12, max 20 and a book of 10
        // pages the list is shown without entries, and neither picture nor caption appears.
        const bool empty = def.min >= def.max;
        // Kept for OnPainted, which draws the corner on the right side; the background is told the
        // same side by message.
        m_side = def.side;
        FrameSendMessage(m_frameId, BK_BACK_MSG_SIDE, def.side, 0);
        const bool picture = empty && c->picture != 0;
        if (picture) {
            const BkPictureRequest r{1, c->picture, 1, 0};
            FrameSendMessage(Child(BK_TOC_PICTURE), BK_ICON_MSG_PICTURE, (uintptr_t)&r, 0);
        }
        Show(m_frameId, BK_TOC_PICTURE, picture);
        const FrameId list = ListOf(Child(BK_TOC_LIST));
        if (list) {
            // Entries of an earlier fill go first, as the new range may not contain their pages.
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
            // max is exclusive and the page count is a second limit: min 0 and max 12 in a book of
            // 10 pages give entries 0 to 9.
            for (u32 page = def.min; page < def.max && page < c->pageCount; ++page)
                Entry(list, page);
        }
        Show(m_frameId, BK_TOC_LIST, !empty);
        // Two values mean that there is no caption, BK_TEXT_NONE and 0, and both have to be ruled
        // out before the id is encoded.
        const bool caption = empty && c->caption != BK_TEXT_NONE && c->caption != 0;
        if (caption)
            BkSetText(Child(BK_TOC_CAPTION), TextEncodeId(c->caption));
        Show(m_frameId, BK_TOC_CAPTION, caption);
        BkSetText(Child(BK_TOC_HEADING), BkGetBookName());
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    u32 m_side = BK_SIDE_NONE;
};

// ---- A line of contents ----

class CTocEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, ENTRY_CHECK_STYLE, BK_ENTRY_CHECK, BkCheckButtonProc, 0, nullptr);
        const FrameId title =
            FrameCreate(m_frameId, ENTRY_TITLE_STYLE, BK_ENTRY_TITLE, CtlTextBtnProc, 0, nullptr);
        const u32 color = TITLE_COLOR, hover = TITLE_HOVER_COLOR;
        FrameSendMessage(title, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&color, 0);
        FrameSendMessage(title, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&hover, 0);
        // One fixed string of dots serves each entry; the layout gives it whatever width is left
        // between title and number.
        BkSetText(FrameCreate(m_frameId, ENTRY_DOTS_STYLE, BK_ENTRY_DOTS, BkTextSmallProc, 0, nullptr),
                  TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, DOTS, 0u));
        FrameCreate(m_frameId, ENTRY_NUMBER_STYLE, BK_ENTRY_NUMBER, BkTextSmallProc, 0, nullptr);
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
    }
    // The two borders of 4 add up to the 8 in OnMeasure. With a font height of 14 an entry is 36
    // high, leaving 28 inside, just the two lines that the title may take.
    void OnClientBorder(float border[4]) override {
        border[0] = 0;
        border[1] = 4;
        border[2] = 0;
        border[3] = 4;
    }
    void OnNotify(const NotifyParams& n) override {
        // The child's own notification is replaced by 6 or 7 with the page as data, the form
        // EntryNotify unpacks on the far side of the list.
        if (n.childId == BK_ENTRY_CHECK && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, 6, (uintptr_t)m_page, 0);
        else if (n.childId == BK_ENTRY_TITLE && n.notifyId == CTLTEXTBTN_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, 7, (uintptr_t)m_page, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override { BkTocEntryLayout(layout); }
    // Check button and number take the two ends first, the title takes what it needs of the rest,
    // and the dots get the remainder. Placing the title before the number could leave the number
    // no room.
    void BkTocEntryLayout(const FrameMsgLayout& layout) {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const float font = FrameGetFontHeight(m_frameId);
        BkPlace(Child(BK_ENTRY_CHECK), PLACE_LEFT_MID, &m);
        FrameMarginsShrink(2, FrameMargin::LEFT, &m);
        const FrameId number = Child(BK_ENTRY_NUMBER);
        const bool numbered = number && FrameIsShown(number);
        if (numbered) {
            // The number is measured in the space still free and placed at exactly that size plus
            // 4 in width, so the title's limit follows the number's real width.
            const FrameVec2 size = FrameMeasure(number, {m.x1 - m.x0, m.y1 - m.y0});
            FrameMarginsParams exact{FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT,
                                     size.x + 4,
                                     size.y,
                                     0,
                                     0,
                                     0,
                                     0};
            FramePlaceInMargins(number, PLACE_RIGHT_MID, &m, &exact);
            FrameMarginsShrink(font / 2, FrameMargin::RIGHT, &m);
        }
        FrameMarginsParams tall{FrameMarginsParams::HEIGHT_AT_MOST, 0, 2 * font, 0, 0, 0, 0};
        BkPlace(Child(BK_ENTRY_TITLE), PLACE_LEFT_MID, &m, &tall);
        const FrameId dots = Child(BK_ENTRY_DOTS);
        // Dots need a visible number to lead to and more than two font heights of width: at font
        // height 14, a gap of 28 hides them and 29 shows them.
        const bool room = numbered && (m.x1 - m.x0) > 2 * font;
        if (dots && room) {
            // Shown again explicitly, because an earlier, narrower layout may have hidden them.
            FrameShow(dots, true);
            FrameMarginsShrink(font / 2, FrameMargin::LEFT, &m);
            FramePlaceInMargins(dots, PLACE_MID_WIDE, &m, nullptr);
        } else if (dots) {
            FrameShow(dots, false);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float font = FrameGetFontHeight(m_frameId);
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = 2 * font + 8;
    }
    void SetPage(u32 page) {
        // Stored before the page is looked up, so a click reports the right page even when the
        // lookup fails and the entry keeps its former look.
        m_page = page;
        const BookContext* c = BkContextGet();
        BookPageInfo info;
        if (!BkGetPageInfo(page, &info))
            return;
        const bool device = c->type == BK_TYPE_DEVICE;
        const BkTocEntryLook look = BkTocEntryLookOf(info.inBook, info.pageItem != 0, device);
        const FrameId check = Child(BK_ENTRY_CHECK);
        FrameSendMessage(check, BK_CHECK_MSG_VARIANT, look.variant, 0);
        FrameSendMessage(check, BK_CHECK_MSG_STATE, look.state, 0);
        // Enabling and mouse flags both follow the same clickable value and must change together,
        // since an entry may be told its page again after the look has changed.
        FrameEnable(check, look.clickable);
        FrameSetMouseFlags(check, look.clickable ? CLICK_MOUSE_FLAGS : 0,
                           look.clickable ? 0 : BK_ALL_MOUSE_FLAGS);
        FrameShow(Child(BK_ENTRY_NUMBER), !device);
        // Provisional: the layout queued at the end of this method decides again from the width
        // that the new title leaves.
        FrameShow(Child(BK_ENTRY_DOTS), !device);
        if (!device)
            BkSetText(Child(BK_ENTRY_NUMBER), TextEncode(BK_TEXT_NUMBER, TEXT_PARAM_NUM1, page, 0u));
        const char16_t* title = BkGetPageTitle(info);
        // A page without a title hides the button instead of passing null to it, so the old text
        // cannot remain visible or be clicked.
        if (title)
            CtlTextBtnSetText(Child(BK_ENTRY_TITLE), title);
        FrameShow(Child(BK_ENTRY_TITLE), title != nullptr);
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    u32 m_page = 0;
};

// ---- The device book's cipher contents and its slot ----

enum : u32 {
    // Child codes of the cipher contents. OnNotify tells the slot from the list by them, and
    // layout and fill look the frames up by them.
    CIPHER_TEXT = 0,
    CIPHER_DIVIDER = 1,
    CIPHER_SLOT = 2,
    CIPHER_LIST = 3,
    CIPHER_HEADING = 4,
    CIPHER_HINT = 5,
};
// The slot sends the first two to the cipher contents, which sends the last two on to its own
// parent. 6 and 7 are also the ids of an entry's check button and title, so the sender has to be
// checked before the id.
enum : u32 {
    SLOT_NOTIFY_DRAGGED_OUT = 6,
    SLOT_NOTIFY_HELD = 7,    // result: i32*, the held item or -1
    CIPHER_NOTIFY_HELD = 9,  // the device's answer: i32*
    CIPHER_NOTIFY_RELEASED = 10,
};
constexpr u32 CIPHER_SLOT_MSG_PAGE = FRAME_MSG_EX;

// Declared ahead because CCipherToc creates the slot before the slot's class and procedure are
// defined.
i32 BkCipherSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// Asks by notification and reads the answer from a local, so the receiver has to write it before
// FrameNotifyParent returns. If nobody answers, the preset -1 stands. A question from the slot
// passes through here twice: once as 7 to the cipher contents and once as 9 to its parent.
i32 AskHeld(FrameId frame, u32 notifyId) {
    i32 held = -1;
    FrameNotifyParent(frame, notifyId, 0, (uintptr_t)&held);
    return held;
}

class CCipherToc final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        BkSetText(FrameCreate(m_frameId, 0, CIPHER_HEADING, BkTextCaptionProc, 0, nullptr),
                  TextEncodeId(BK_TEXT_CONTENTS));
        FrameCreate(m_frameId, BK_DIVIDER_STYLE, CIPHER_DIVIDER, UiCtlDividerProc, 0, nullptr);
        FrameCreate(m_frameId, 0, CIPHER_HINT, BkTextBodyProc, 0, nullptr);
        CtlTextMlSetTextIf(Child(CIPHER_HINT), TEXT_CIPHER_HINT);
        FrameCreate(m_frameId, 0, CIPHER_TEXT, BkTextBodyProc, 0, nullptr);
        CtlTextMlSetTextIf(Child(CIPHER_TEXT), TEXT_CIPHER_EMPTY);
        FrameCreate(m_frameId, 0, CIPHER_SLOT, BkCipherSlotProc, 0, nullptr);
        const CtlViewPage list{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, BK_VIEW_STYLE, CIPHER_LIST, BkScrollViewProc, (uintptr_t)&list, nullptr);
        FrameSetMouseFlags(view, 0, BK_ALL_MOUSE_FLAGS);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == CIPHER_SLOT) {
            if (n.notifyId == SLOT_NOTIFY_HELD && n.result)
                *reinterpret_cast<i32*>(n.result) = AskHeld(m_frameId, CIPHER_NOTIFY_HELD);
            else if (n.notifyId == SLOT_NOTIFY_DRAGGED_OUT)
                FrameNotifyParent(m_frameId, CIPHER_NOTIFY_RELEASED, 0, 0);
            // Returns for any slot notification, so that the slot's 6 and 7 are never taken for
            // clicks on an entry.
            return;
        }
        u32 id = 0, page = 0;
        if (n.childId == CIPHER_LIST && EntryNotify(n, &id, &page))
            FrameNotifyParent(m_frameId, id, page, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override { BkCipherTocLayout(layout); }
    void BkCipherTocLayout(const FrameMsgLayout& layout) {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const float font = FrameGetFontHeight(m_frameId);
        BkPlace(Child(CIPHER_HEADING), BK_PLACE_TOP_FULL, &m);
        BkPlace(Child(CIPHER_DIVIDER), BK_PLACE_TOP_FULL, &m);
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        BkPlace(Child(CIPHER_SLOT), BK_PLACE_TOP_CENTER, &m);
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        FrameMarginsShrink(32, FrameMargin::BOTTOM, &m);
        // The side insets come after heading, divider and slot, so they narrow just the text, the
        // hint and the list.
        FrameMarginsShrink(20, FrameMargin::LEFT, &m);
        FrameMarginsShrink(10, FrameMargin::RIGHT, &m);
        BkPlace(Child(CIPHER_TEXT), BK_PLACE_TOP_FULL, &m);
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        BkPlace(Child(CIPHER_HINT), PLACE_TOP_LEFT_CONSUME, &m);
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        BkPlace(Child(CIPHER_LIST), BK_PLACE_TOP_WIDE, &m);
    }
    void BkCipherTocFill(const BkTocDef& def) {
        const BookContext* c = BkContextGet();
        // Checked before anything is cleared, so an empty range leaves the previous list, slot and
        // texts in place.
        if (def.min >= def.max) {
            LogMsg(2, "Book: cipher contents of pages %u to %u name none; ignored", def.min, def.max);
            return;
        }
        const FrameId list = ListOf(Child(CIPHER_LIST));
        if (list)
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        // The answer steers the whole fill: 0 lists the pages of the range, a negative value lists
        // none, and another value lists just the pages whose model matches that carried item.
        const i32 held = AskHeld(m_frameId, CIPHER_NOTIFY_HELD);
        const u32 first = def.min < c->pageCount ? def.min : c->pageCount;
        // Unlike in BkTocFill, max itself is included: min 2 and max 5 give pages 2 to 5, or 2 and
        // 3 in a book of 4 pages. A min past the end makes first equal to term, and the loop does
        // not run.
        const u32 term = def.max + 1 < c->pageCount ? def.max + 1 : c->pageCount;
        i32 last = -1;
        for (u32 page = first; page < term; ++page) {
            if (!Listed(page, held))
                continue;
            if (list)
                Entry(list, page);
            // Ends as the highest listed page, which supplies both the slot's picture and the text
            // beside the list.
            last = (i32)page;
        }
        // With no page listed the slot still gets one, the first of the range, and shows it dimmed
        // if it is not in the book and no item is held.
        FrameSendMessage(Child(CIPHER_SLOT), CIPHER_SLOT_MSG_PAGE, last >= 0 ? (u32)last : def.min, 0);
        BookPageInfo info{};
        if (held == -1) {
            CtlTextMlSetTextIf(Child(CIPHER_TEXT), TEXT_CIPHER_EMPTY);
            Show(m_frameId, CIPHER_HINT, false);
        } else {
            // The order of the tests matters: -1 must not reach the lookup as a page number, and
            // info.extra counts only after a successful lookup. Otherwise the text is set to
            // BK_TEXT_NONE, replacing that of an earlier item.
            if (last >= 0 && BkGetPageInfo((u32)last, &info) && info.extra)
                CtlTextMlSetText(Child(CIPHER_TEXT), info.extra);
            else
                CtlTextMlSetText(Child(CIPHER_TEXT), TextEncodeId(BK_TEXT_NONE));
            Show(m_frameId, CIPHER_HINT, true);
        }
        FrameSendMessage(m_frameId, BK_BACK_MSG_SIDE, def.side, 0);
        BkSetText(Child(CIPHER_HEADING), BkGetBookName());
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    static void CtlTextMlSetTextIf(FrameId text, u32 id) {
        if (text)
            CtlTextMlSetText(text, TextEncodeId(id));
    }
    // A page is listed when no item is held (0), or when one of the carried items with the
    // page's model is the held item.
    static bool Listed(u32 page, i32 held) {
        if (held == 0)
            return true;
        if (held < 0 || page == BK_PAGE_INDEX_TOC)
            return false;
        BookPageInfo info;
        // A page without a model is refused before the search, since it has no value by which a
        // carried item could be matched.
        if (!BkGetPageInfo(page, &info) || !info.def || info.def->model == ITEM_PAGE_NO_MODEL)
            return false;
        // Walks the carried items of one model: 0 starts the search, the previous item continues
        // it and a result of 0 ends it. Several carried items can share a model, so the first one
        // found need not be the held one.
        for (u32 item = ItemCliFindCarriedItem(info.def->model, 0); item;
             item = ItemCliFindCarriedItem(info.def->model, item)) {
            if ((i32)item == held)
                return true;
        }
        return false;
    }
};

// Shows the held page's picture and lets it be dragged out. It stores no item itself: each time it
// needs to know, it asks its parent, so its own state is just the press that may become a drag.
class CCipherSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, 0x100, 0, BkPageIconProc, 0, nullptr);
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        if (p.layerMask & 1)
            BkArtDraw(m_frameId, BK_ART_CIPHER_SLOT, p.rect, {1, 1}, 0);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        // A press arms a drag only with button 0 and while an item is held; the drag itself waits
        // for the pointer to move far enough.
        if (mouse.button != 0 || AskHeld(m_frameId, SLOT_NOTIFY_HELD) == -1)
            return;
        m_grab = {mouse.x, mouse.y};
        m_armed = true;
    }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        if (!m_armed)
            return;
        const float dx = mouse.x - m_grab.x, dy = mouse.y - m_grab.y;
        // Compares squared distances, which avoids a square root; BK_DRAG_START_SQ is therefore a
        // squared length.
        if (dx * dx + dy * dy < BK_DRAG_START_SQ)
            return;
        // Disarmed before the drag starts, so one press begins at most one drag, even if more
        // moves follow.
        m_armed = false;
        // Asked again because the item may have left the slot between the press and this move.
        const i32 held = AskHeld(m_frameId, SLOT_NOTIFY_HELD);
        if (held == -1)
            return;
        const u32 item = (u32)held;
        // Without an image procedure the drag still begins, just with no picture. The offset of
        // 19.5 by 24 is half of the 39 by 48 size, the middle of the image.
        if (const FrameProc image = GmProcs().itemImageProc) {
            const u32 record[4] = {10, 0, item, 0};
            FrameCreateDragFrame(0, image, (uintptr_t)record, {39, 48}, {19.5f, 24});
        }
        FrameBeginDrag(m_frameId, 0, 0, DRAG_TYPE_ITEM, &item, sizeof(item));
    }
    void OnMouseUp(const FrameMouseMsg&) override { m_armed = false; }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        // The icon is exactly 52 wide and centred, so in the 64 by 64 slot that OnMeasure asks for
        // it leaves 6 on either side.
        FrameMarginsParams p{
            FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_AT_MOST, 52, 64, 0, 0, 0, 0};
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), FrameMargin::CENTER, &m, &p);
    }
    void OnMeasure(FrameMsgMeasure& m) override { m.answer[0] = m.answer[1] = 64; }
    void DragEnded(const FrameDragMsg& drag) {
        // An accepted drop is only reported; the slot changes no picture here and relies on a
        // later page message for that. Drag image and cursor are reset after a refused drop as
        // well.
        if (drag.accepted)
            FrameNotifyParent(m_frameId, SLOT_NOTIFY_DRAGGED_OUT, 0, 0);
        FrameDestroyDragFrame();
        FrameSetCursor(m_frameId, 0);
    }
    void DragFeedback(const FrameDragMsg& drag) {
        if (drag.dragType != DRAG_TYPE_ITEM)
            return;
        BkSetCursorImage(m_frameId, drag.accepted ? BK_CURSOR_ACCEPT : BK_CURSOR_REFUSE);
    }
    void SetPage(u32 page) {
        BookPageInfo info;
        // Tested from left to right, so def is read only after a successful lookup and only when
        // it is not null. On failure the icon is hidden, so the previous page's picture does not
        // stay.
        if (!BkGetPageInfo(page, &info) || !info.def || !info.def->fileId) {
            LogMsg(2, "Book: the cipher slot's page %u has no picture", page);
            FrameShow(FrameGetChild(m_frameId, 0), false);
            return;
        }
        // Dimmed means that the page is neither in the book nor represented by a held item; it is
        // then a faint hint of what belongs here.
        const bool dimmed = !info.inBook && AskHeld(m_frameId, SLOT_NOTIFY_HELD) == -1;
        const BkPictureRequest r = BkPicture(*info.def, 0, dimmed);
        // An earlier page without a picture may have hidden the icon, so it is shown again on
        // success.
        FrameShow(FrameGetChild(m_frameId, 0), true);
        FrameSendMessage(FrameGetChild(m_frameId, 0), BK_ICON_MSG_PICTURE, (uintptr_t)&r, 0);
        // Set on the slot's own frame and in both cases, so that full opacity returns once an item
        // is held or the page is in the book.
        FrameSetOpacity(m_frameId, dimmed ? 0.5f : 1);
    }

private:
    FrameVec2 m_grab{0, 0};
    bool m_armed = false;
};

i32 BkCipherSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case CIPHER_SLOT_MSG_PAGE:
            UiCtlInstanceGet<CCipherSlot>(hdr)->SetPage((u32)wparam);
            return 0;
        case FRAME_MSG_DRAG_END:
            UiCtlInstanceGet<CCipherSlot>(hdr)->DragEnded(*reinterpret_cast<const FrameDragMsg*>(wparam));
            // Leaves the switch instead of returning, so drag messages also reach the common
            // instance procedure; the page message is answered here and goes no further.
            break;
        case FRAME_MSG_DRAG_MOVE:
            UiCtlInstanceGet<CCipherSlot>(hdr)->DragFeedback(*reinterpret_cast<const FrameDragMsg*>(wparam));
            break;
        default:
            break;
    }
    return UiCtlInstanceProc<CCipherSlot>(hdr, wparam, lparam);
}

}  // namespace

// Being in the book outranks being carried, so a second copy of a page already placed offers no
// click. Only a carried page that is not yet in the book gets a clickable check button, with its
// own variant in the device book.
BkTocEntryLook BkTocEntryLookOf(bool inBook, bool carried, bool deviceBook) {
    if (inBook)
        return {CHECK_IN_BOOK, 0, false};
    if (carried)
        return {deviceBook ? CHECK_CARRIED_DEVICE : CHECK_CARRIED, BK_CHECK_FOLLOW, true};
    return {BK_CHECK_NONE, BK_CHECK_FOLLOW, false};
}

i32 BkTocProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == BK_HALF_MSG_PAGE) {
        // A null definition is ignored, but the message still counts as handled and is not passed
        // to the instance procedure.
        if (wparam)
            UiCtlInstanceGet<CToc>(hdr)->BkTocFill(*reinterpret_cast<const BkTocDef*>(wparam));
        return 0;
    }
    return UiCtlInstanceProc<CToc>(hdr, wparam, lparam);
}

i32 BkTocEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Sent by Entry both for new and for existing entries, so SetPage has to cope with being
    // called repeatedly on one frame.
    if (hdr.msgId == BK_ENTRY_MSG_PAGE) {
        UiCtlInstanceGet<CTocEntry>(hdr)->SetPage((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<CTocEntry>(hdr, wparam, lparam);
}

i32 BkCipherTocProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The same message as for the ordinary contents, so the sender can fill either kind with one
    // BkTocDef; the two differ in how they read its max.
    if (hdr.msgId == BK_HALF_MSG_PAGE) {
        if (wparam)
            UiCtlInstanceGet<CCipherToc>(hdr)->BkCipherTocFill(*reinterpret_cast<const BkTocDef*>(wparam));
        return 0;
    }
    return UiCtlInstanceProc<CCipherToc>(hdr, wparam, lparam);
}
