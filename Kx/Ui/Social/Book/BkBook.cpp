// The page-turning book: an open book of 512 x 450 whose pages turn by a drag of a page's edge
// or corner, a click on a corner or a line of the contents. Two sheets show the page lying flat
// and the page being turned, squeezed between the turning edge and the book's side, with the
// shadow strips at the fold; the animator (BkPageTurn) moves the edge on its spring.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/Ui/Social/Book/BkPageTurn.h"

namespace {

// Shows an open book whose pages turn. CTurningBook holds the turn state m_turn and two child
// sheets: mouse input and clicks change m_turn, and an update advances it, assigns one sheet to
// the turning page and one to the flat page, then sends pages and placements down. CSheet makes a
// pair of halves, or of contents lists, for its page and lays them out with two shadow strips.
// Notifications go the other way, from half to sheet to book to parent.
constexpr FrameVec2 CLOSE_AT{506, 380}, CONTENTS_AT{-58, 380};
constexpr u32 CONTENTS_STYLE = 0x1000000;
constexpr u32 LEFT_LAST = 10, RIGHT_LAST = 19;  // the contents' halves list 1-9 and 10-18

// What a sheet tells the book: the book's action; place the page in data (a half's or the
// contents' check button); take its page out; turn to the page in data.
enum : u32 {
    SHEET_NOTIFY_ACTION = 6,
    SHEET_NOTIFY_PLACE = 9,
    SHEET_NOTIFY_REMOVE = 10,
    SHEET_NOTIFY_PLACE_FROM_TOC = 12,
    SHEET_NOTIFY_GO_TO = 13,
};

// ---- A sheet ----

class CSheet final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The strips lie over the halves, which are made after them.
        FrameSetZOrder(FrameCreate(m_frameId, 0, BK_SHEET_SHADOW_FRONT, BkShadowFrontProc, 0, nullptr), 1);
        FrameSetZOrder(FrameCreate(m_frameId, 0, BK_SHEET_SHADOW_BACK, BkShadowBackProc, 0, nullptr), 1);
        // The sheet covers the whole book but gives up its mouse flags: the press, move and
        // release that turn a page are handled by the book.
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BK_BOOK_WIDTH;
        m.answer[1] = BK_BOOK_HEIGHT;
    }
    // The sender is checked before the id because the same number has two meanings: 7 is the
    // book's action from a half, but a request to go to a page from a contents list. The sheet's
    // own ids keep them apart for the book.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == BK_SHEET_LEFT || n.childId == BK_SHEET_RIGHT) {
            switch (n.notifyId) {
                case BK_HALF_NOTIFY_PLACE:
                    FrameNotifyParent(m_frameId, SHEET_NOTIFY_PLACE, n.data, 0);
                    break;
                case BK_HALF_NOTIFY_ACTION:
                    FrameNotifyParent(m_frameId, SHEET_NOTIFY_ACTION, 0, 0);
                    break;
                case BK_HALF_NOTIFY_REMOVE:
                    FrameNotifyParent(m_frameId, SHEET_NOTIFY_REMOVE, 0, 0);
                    break;
                default:
                    break;
            }
        } else if (n.childId == BK_SHEET_TOC_LEFT || n.childId == BK_SHEET_TOC_RIGHT) {
            if (n.notifyId == 6)
                FrameNotifyParent(m_frameId, SHEET_NOTIFY_PLACE_FROM_TOC, n.data, 0);
            else if (n.notifyId == 7)
                FrameNotifyParent(m_frameId, SHEET_NOTIFY_GO_TO, n.data, 0);
        }
    }
    // The flat sheet gets both halves at full width and no shadows, a sheet without a turn hides
    // everything, and a turning sheet takes its geometry from BkSheetPlaceTurning. Missing halves
    // are skipped, so the page has to be set before the placement.
    void BkSheetPlace(const BkSheetPlaceMsg& p) {
        FrameId left, right;
        Halves(&left, &right);
        const FrameId shadows[2] = {Child(BK_SHEET_SHADOW_FRONT), Child(BK_SHEET_SHADOW_BACK)};
        if (p.zFlag) {
            SetHalf(left, 0.5f, BK_HALF_WIDTH, 0, true);
            SetHalf(right, BK_HALF_WIDTH, BK_HALF_WIDTH, 0, true);
            for (FrameId s : shadows)
                FrameShow(s, false);
            return;
        }
        const BkSheetLayout s = BkSheetPlaceTurning(p.position, p.direction);
        if (p.direction == BK_TURN_NONE) {
            SetHalf(left, 0, 0, 0, false);
            SetHalf(right, 0, 0, 0, false);
            for (FrameId sh : shadows)
                FrameShow(sh, false);
            return;
        }
        SetHalf(left, s.leftX, s.width, 0, s.shown);
        SetHalf(right, s.rightX, s.width, s.rightOffset, s.shown);
        // Forward, the front strip lies before the fold; backward the strips swap.
        const bool forward = p.direction == BK_TURN_FORWARD;
        const FrameId first = forward ? shadows[0] : shadows[1], second = forward ? shadows[1] : shadows[0];
        for (FrameId sh : shadows) {
            FrameSendMessage(sh, BK_SHADOW_MSG_MIRROR, s.mirror, 0);
            FrameSetOpacity(sh, s.opacity);
            FrameShow(sh, s.shown);
            FrameInvalidateContent(sh);
        }
        FrameSetRect(first, {s.firstStripX, 0}, {s.stripWidth, BK_BOOK_HEIGHT});
        FrameSetRect(second, {s.secondStripX, 0}, {s.stripWidth, BK_BOOK_HEIGHT});
    }
    // One page index stands for a whole spread, so both halves get the same number. The unwanted
    // pair is destroyed before the other is made, which lets Halves tell what the sheet shows by
    // what exists. Repeating the same page keeps the slots and sends it to them again, which
    // Refresh relies on.
    void BkSheetSetPage(i32 page) {
        m_page = page;
        if (page < 0) {
            for (u32 code : {BK_SHEET_LEFT, BK_SHEET_RIGHT, BK_SHEET_TOC_LEFT, BK_SHEET_TOC_RIGHT})
                Drop(code);
            return;
        }
        const BookContext* c = BkContextGet();
        if (page == (i32)BK_PAGE_INDEX_TOC) {
            Drop(BK_SHEET_LEFT);
            Drop(BK_SHEET_RIGHT);
            const FrameId left = Slot(BK_SHEET_TOC_LEFT, BkTocProc),
                          right = Slot(BK_SHEET_TOC_RIGHT, BkTocProc);
            FrameInvalidateLayout(m_frameId);
            const u32 n = c->pageCount;
            const BkTocDef l{n < 1 ? n : 1, n < LEFT_LAST ? n : LEFT_LAST, BK_SIDE_LEFT};
            const BkTocDef r{n < LEFT_LAST ? n : LEFT_LAST, n < RIGHT_LAST ? n : RIGHT_LAST, BK_SIDE_RIGHT};
            // Both definitions live on the stack, so their addresses must not be kept after the
            // message.
            FrameSendMessage(left, BK_HALF_MSG_PAGE, (uintptr_t)&l, 0);
            FrameSendMessage(right, BK_HALF_MSG_PAGE, (uintptr_t)&r, 0);
            return;
        }
        Drop(BK_SHEET_TOC_LEFT);
        Drop(BK_SHEET_TOC_RIGHT);
        const FrameId left = Slot(BK_SHEET_LEFT, BkPageLeftProc),
                      right = Slot(BK_SHEET_RIGHT, BkPageRightProc);
        FrameInvalidateLayout(m_frameId);
        FrameSendMessage(left, BK_HALF_MSG_PAGE, (uintptr_t)page, 0);
        FrameSendMessage(right, BK_HALF_MSG_PAGE, (uintptr_t)page, 0);
    }
    i32 Page() const { return m_page; }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Falls back to the contents lists only when neither half exists. The results can be null, as
    // before a first page; SetHalf skips those.
    void Halves(FrameId* left, FrameId* right) const {
        *left = Child(BK_SHEET_LEFT);
        *right = Child(BK_SHEET_RIGHT);
        if (!*left && !*right) {
            *left = Child(BK_SHEET_TOC_LEFT);
            *right = Child(BK_SHEET_TOC_RIGHT);
        }
    }
    void Drop(u32 code) {
        if (const FrameId f = Child(code))
            FrameDestroy(f);
    }
    // The slot of a half, made when missing, hosting the proc.
    FrameId Slot(u32 code, FrameProc proc) {
        FrameId slot = Child(code);
        if (!slot) {
            slot = FrameCreate(m_frameId, 0, code, BkPageSlotProc, 0, nullptr);
            BkSlotHost(slot, proc);
        }
        return slot;
    }
    static void SetHalf(FrameId half, float x, float width, float offset, bool shown) {
        if (!half)
            return;
        FrameShow(half, shown);
        if (!shown)
            return;
        FrameSetRect(half, {x, 0}, {width, BK_BOOK_HEIGHT});
        FrameSetScrollOffset(half, {offset, 0});
    }

    i32 m_page = -1;
};

// ---- The book ----

void Sound(u32 fileId) {
    BkPlaySound(fileId);
}

class CTurningBook final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        BkArtInit(0);
        FrameCreate(m_frameId, 0, BK_BOOK_SHEET_0, BkSheetProc, 0, nullptr);
        const FrameId sheet1 = FrameCreate(m_frameId, 0, BK_BOOK_SHEET_1, BkSheetProc, 0, nullptr);
        // Updates move the sheets only between 0 and -1, so the buttons at 1 stay on top.
        FrameSetZOrder(sheet1, -1);
        FrameSetZOrder(FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, BK_BOOK_CLOSE, BkButtonProc, 0, nullptr),
                       1);
        FrameSetZOrder(FrameCreate(m_frameId, CONTENTS_STYLE, BK_BOOK_CONTENTS, BkButtonProc, 0, nullptr), 1);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(BK_ART_CURSOR, path);
        FrameSetCursorImage(m_frameId, path, BK_CURSOR_HOT_X, BK_CURSOR_HOT_Y);
    }
    void OnUpdate(const float seconds[2]) override { BkTurningBookUpdateSheets(seconds[0]); }
    void OnMouseDown(const FrameMouseMsg& m) override {
        // A new press is taken only while target and front are the same page, so a turn to another
        // page is not disturbed.
        if (m.button == 0 && m_turn.pageTarget == m_turn.pageFront)
            BkPageTurnPress(m_turn, m.x, m.y, TimeGetMs());
    }
    void OnMouseMove(const FrameMouseMsg& m) override {
        if (m.buttonState & 1)
            BkPageTurnMove(m_turn, m.x);
    }
    void OnMouseUp(const FrameMouseMsg& m) override {
        // A release of button 0 is passed on even when its press was ignored, so BkPageTurnRelease
        // has to judge by m_turn.
        if (m.button == 0)
            BkPageTurnRelease(m_turn, m.x, m.y, TimeGetMs(), Sound);
    }
    void OnLayout(const FrameMsgLayout&) override {
        for (u32 code : {BK_BOOK_SHEET_0, BK_BOOK_SHEET_1})
            FrameSetRect(Child(code), {0, 0}, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
        // The buttons hang over the sides: close starts at 506, 6 units inside the right edge, and
        // contents 58 units left of the book. OnMeasure counts neither.
        const FrameId close = Child(BK_BOOK_CLOSE), contents = Child(BK_BOOK_CONTENTS);
        FrameSetRect(close, CLOSE_AT, FrameMeasure(close, {0, 0}));
        FrameSetRect(contents, CONTENTS_AT, FrameMeasure(contents, {0, 0}));
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BK_BOOK_WIDTH;
        m.answer[1] = BK_BOOK_HEIGHT;
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == BK_BOOK_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (n.childId == BK_BOOK_CONTENTS && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            BkPageTurnJump(m_turn, BK_PAGE_INDEX_TOC, Sound);
            return;
        }
        if (n.childId != BK_BOOK_SHEET_0 && n.childId != BK_BOOK_SHEET_1)
            return;
        switch (n.notifyId) {
            case SHEET_NOTIFY_ACTION:
                FrameNotifyParent(m_frameId, BK_NOTIFY_ACTION, 0, 0);
                break;
            case SHEET_NOTIFY_PLACE:
            case SHEET_NOTIFY_PLACE_FROM_TOC:
                FrameNotifyParent(m_frameId, BK_NOTIFY_PLACE, n.data, 0);
                break;
            case SHEET_NOTIFY_REMOVE: {
                // The two sheets can show different pages during a turn, so the page is asked of
                // the sheet that sent the notification, not read from m_turn. Zero and -1 are not
                // passed on.
                const i32 page = SheetPage(n.childFrameId);
                if (page > 0)
                    FrameNotifyParent(m_frameId, BK_NOTIFY_REMOVE, (uintptr_t)page, 0);
                break;
            }
            case SHEET_NOTIFY_GO_TO:
                BkPageTurnJump(m_turn, (u32)n.data, Sound);
                break;
            default:
                break;
        }
    }

    void BkTurningBookReset() {
        // Another book may open on the same contents page: the sheets show nothing of the last
        // one's.
        for (u32 code : {BK_BOOK_SHEET_0, BK_BOOK_SHEET_1})
            FrameSendMessage(Child(code), BK_SHEET_MSG_PAGE, (uintptr_t)(intptr_t)-1, 0);
        // The old turn is wiped before the new count and the -1 for no page go in. With an empty
        // book front stays -1, so the update below returns at once and both sheets stay blank.
        m_turn = BkPageTurn{};
        m_turn.pageCount = BkContextGet()->pageCount;
        m_turn.pageFront = m_turn.pageTarget = -1;
        if (m_turn.pageCount)
            BkPageTurnGoTo(m_turn, BK_PAGE_INDEX_TOC, true, Sound);
        BkTurningBookUpdateSheets(0);
    }
    // The page in view is kept while it exists: at page 7 a count of 8 changes nothing, a count of
    // 5 leads to the contents. The count is cast to i32 because front can be -1, which as an
    // unsigned number would look like a page past the end.
    void Changed() {
        const u32 count = BkContextGet()->pageCount;
        m_turn.pageCount = count;
        // A book that lost pages shows its contents rather than a page past its end.
        if (m_turn.pageFront >= (i32)count || m_turn.pageTarget >= (i32)count)
            BkPageTurnGoTo(m_turn, BK_PAGE_INDEX_TOC, true, Sound);
        Refresh();
    }
    void Refresh() {
        for (u32 code : {BK_BOOK_SHEET_0, BK_BOOK_SHEET_1}) {
            const FrameId sheet = Child(code);
            const i32 page = SheetPage(sheet);
            // Casting through intptr_t extends the sign, so -1 is still -1 when the sheet casts
            // wparam back.
            FrameSendMessage(sheet, BK_SHEET_MSG_PAGE, (uintptr_t)(intptr_t)page, 0);
        }
    }
    const BkPageTurn& Turn() const { return m_turn; }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    static i32 SheetPage(FrameId sheet) {
        i32 page = -1;
        if (sheet)
            FrameSendMessage(sheet, BK_SHEET_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    // Runs at updates and at the end of a reset. It uses BkContextFind because BkContextGet
    // asserts that the window exists; without a context, a valid book or a front page nothing
    // moves.
    void BkTurningBookUpdateSheets(float dt) {
        const BookContext* c = BkContextFind();
        if (!c || c->book >= ITEM_BOOKS || m_turn.pageFront < 0)
            return;
        // The turn moves first, since this step can change the turning and front pages that the
        // sheets are matched to.
        BkPageTurnUpdate(m_turn, dt, Sound);
        const FrameId sheets[2] = {Child(BK_BOOK_SHEET_0), Child(BK_BOOK_SHEET_1)};
        const i32 pages[2] = {SheetPage(sheets[0]), SheetPage(sheets[1])};
        const i32 turning = m_turn.turningPage, front = m_turn.pageFront;
        // The turning page keeps the sheet that shows it, so does the front page; a page no
        // sheet shows takes the other one.
        i32 turningSheet = turning >= 0 ? (pages[0] == turning ? 0 : pages[1] == turning ? 1 : -1) : -1;
        // Keeping a sheet saves filling its halves again. Say the sheets show 3 and 4 and the turn
        // to 4 has ended: turning is -1 and front 4, so sheet 1 stays as front, sheet 0 gets the
        // turning role, and want is {-1, 4}, which empties sheet 0. The tests against turningSheet
        // keep one sheet from taking both roles when the two pages are equal.
        i32 frontSheet = pages[0] == front && turningSheet != 0   ? 0
                         : pages[1] == front && turningSheet != 1 ? 1
                                                                  : -1;
        if (turningSheet < 0 && frontSheet < 0) {
            turningSheet = 0;
            frontSheet = 1;
        } else if (turningSheet < 0) {
            turningSheet = 1 - frontSheet;
        } else if (frontSheet < 0) {
            frontSheet = 1 - turningSheet;
        }
        ASSERTMSG(turningSheet != frontSheet, "sheetCodeFront != sheetCodeBack");
        const i32 want[2] = {turningSheet == 0 ? turning : front, turningSheet == 1 ? turning : front};
        for (u32 i = 0; i < 2; ++i)
            if (pages[i] != want[i])
                FrameSendMessage(sheets[i], BK_SHEET_MSG_PAGE, (uintptr_t)(intptr_t)want[i], 0);
        FrameSetZOrder(sheets[turningSheet], 0);
        FrameSetZOrder(sheets[frontSheet], -1);
        const BkSheetPlaceMsg flat{m_turn.position, 1, m_turn.direction};
        // With no page turning the direction is BK_TURN_NONE, which hides this sheet's halves and
        // strips. Both placements follow the page messages above because they act on the halves
        // those create.
        const BkSheetPlaceMsg turn{m_turn.position, 0, turning >= 0 ? m_turn.direction : (u32)BK_TURN_NONE};
        FrameSendMessage(sheets[turningSheet], BK_SHEET_MSG_PLACE, (uintptr_t)&turn, 0);
        FrameSendMessage(sheets[frontSheet], BK_SHEET_MSG_PLACE, (uintptr_t)&flat, 0);
    }

    BkPageTurn m_turn{};
};

}  // namespace

// The book reaches its sheets through these messages. The page is answered through the pointer in
// lparam, and null pointers are ignored.
i32 BkSheetProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_SHEET_MSG_PLACE:
            if (wparam)
                UiCtlInstanceGet<CSheet>(hdr)->BkSheetPlace(
                    *reinterpret_cast<const BkSheetPlaceMsg*>(wparam));
            return 0;
        case BK_SHEET_MSG_PAGE:
            UiCtlInstanceGet<CSheet>(hdr)->BkSheetSetPage((i32)(intptr_t)wparam);
            return 0;
        case BK_SHEET_MSG_GET_PAGE:
            if (lparam)
                *reinterpret_cast<i32*>(lparam) = UiCtlInstanceGet<CSheet>(hdr)->Page();
            return 0;
        default:
            return UiCtlInstanceProc<CSheet>(hdr, wparam, lparam);
    }
}

// Opening starts the turn state over, a change keeps the current page if the new count allows it,
// and a refresh sends the sheets their pages again without touching the turn.
i32 BkTurningBookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_MSG_OPEN:
            UiCtlInstanceGet<CTurningBook>(hdr)->BkTurningBookReset();
            return 0;
        case BK_MSG_CHANGED:
            UiCtlInstanceGet<CTurningBook>(hdr)->Changed();
            return 0;
        case BK_MSG_REFRESH:
            UiCtlInstanceGet<CTurningBook>(hdr)->Refresh();
            return 0;
        default:
            return UiCtlInstanceProc<CTurningBook>(hdr, wparam, lparam);
    }
}
