// The game view's reading windows: the feat board that an agent of the world offers, the
// credits, rolling over the world (child 2) or in their browser dialog (child 3), and the book
// window (child 10) that the server opens on a book item.
#include "Base/Rtl/Log.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 DLG_FEAT_BOARD = 12;
constexpr u32 CODE_CREDITS_ROLL = 2, CODE_CREDITS_BROWSER = 3;
constexpr u32 STYLE_CREDITS_ROLL = 0x80, STYLE_CREDITS_BROWSER = 0x1020, DLG_STYLE_CREDITS = 89;
constexpr i32 Z_CREDITS_ROLL = -4;
constexpr u32 CREDITS_MSG_SHOW = FRAME_MSG_EX, CREDITS_BROWSER_CATEGORY = 5;
constexpr FrameVec2 CREDITS_BROWSER_AT{362, 234}, CREDITS_BROWSER_SIZE{300, 300};

constexpr u32 SUBSCRIPTIONS[] = {UI_MSG_FEAT_BOARD, UI_MSG_CREDITS_ROLL, UI_MSG_CREDITS_BROWSE,
                                 UI_MSG_ITEM_NOTICE_136};
constexpr u32 CODE_BOOK = 10, STYLE_BOOK = 0x20, BOOK_MSG_OPEN = FRAME_MSG_EX;

// The board hears its feat from the view, which opens it first: a board just made has not yet
// subscribed to the message that made it.
void OpenFeatBoard(FrameId view, uintptr_t wparam, uintptr_t lparam) {
    FrameId board = GmViewDialogGetFrame(view, DLG_FEAT_BOARD);
    if (!board)
        board = GmViewShowDialog(view, DLG_FEAT_BOARD, true, 0);
    if (board)
        FrameSendMessage(board, UI_MSG_FEAT_BOARD, wparam, lparam);
}

void RollCredits(FrameId view, uintptr_t wparam, uintptr_t lparam) {
    const FrameProc proc = GmProcs().creditsProc;
    if (!proc)
        return;
    if (!wparam || lparam < 1) {
        LogMsg(2, "Game view: the credits came without their category; none rolled");
        return;
    }
    FrameId credits = FrameGetChild(view, CODE_CREDITS_ROLL);
    if (!credits) {
        credits = FrameCreate(view, STYLE_CREDITS_ROLL, CODE_CREDITS_ROLL, proc, 0, u"Credits");
        FrameSetZOrder(credits, Z_CREDITS_ROLL);
    }
    FrameSendMessage(credits, CREDITS_MSG_SHOW, reinterpret_cast<const uintptr_t*>(wparam)[0], 0);
}

void BrowseCredits(FrameId view) {
    const FrameProc proc = GmProcs().creditsProc;
    if (!proc || FrameGetChild(view, CODE_CREDITS_BROWSER))
        return;
    const FrameId credits =
        FrameCreate(view, STYLE_CREDITS_BROWSER, CODE_CREDITS_BROWSER, proc, 0, u"CreditsBrowser");
    FrameAddClass(credits, UiCtlDlgProc, DLG_STYLE_CREDITS);
    FrameSetMinSize(credits, (i32)CREDITS_BROWSER_SIZE.x, (i32)CREDITS_BROWSER_SIZE.y);
    FrameSetRect(credits, CREDITS_BROWSER_AT, CREDITS_BROWSER_SIZE);
    FrameSendMessage(credits, CREDITS_MSG_SHOW, CREDITS_BROWSER_CATEGORY, 0);
}

// UI_MSG_ITEM_NOTICE_136 {item, voice file}: the server opens a book item. The floating dialogs
// close; the window is made once and hears the item.
void OpenBook(FrameId view, uintptr_t wparam, uintptr_t lparam) {
    const FrameProc proc = GmProcs().bookProc;
    if (!proc)
        return;
    if (!wparam || lparam < 2) {
        LogMsg(2, "Game view: a book came without its item; none opened");
        return;
    }
    GmViewCloseDialogs(view);
    FrameId book = FrameGetChild(view, CODE_BOOK);
    if (!book)
        book = FrameCreate(view, STYLE_BOOK, CODE_BOOK, proc, 0, u"Book");
    FrameSetForm(view, u"GmView");
    FrameSendMessage(book, BOOK_MSG_OPEN, wparam, lparam);
}

}  // namespace

void GmViewSubscribeReading(FrameId view) {
    for (u32 msg : SUBSCRIPTIONS)
        FrameRegisterBroadcast(view, msg);
}

bool GmViewOnReadingMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    switch (msg) {
        case UI_MSG_FEAT_BOARD:
            OpenFeatBoard(view, wparam, lparam);
            return true;
        case UI_MSG_CREDITS_ROLL:
            RollCredits(view, wparam, lparam);
            return true;
        case UI_MSG_CREDITS_BROWSE:
            BrowseCredits(view);
            return true;
        case UI_MSG_ITEM_NOTICE_136:
            OpenBook(view, wparam, lparam);
            return true;
        default:
            return false;
    }
}
