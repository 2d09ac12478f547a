// The frames of an open book over the sandbox-fed item client: the page-turning book's
// contents (lines by page state, the halves' ranges, the cover and caption of a short book),
// the halves of a page in and out of the book, the turn from a contents line, and the album's
// grid of slots.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/Ui/Social/Book/BkPageTurn.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace BkPagesTests {

using namespace ItemTest;

namespace {

constexpr u32 BOOK_ITEM = 10, PAGE_ITEM = 20, LONG_ITEM = 30, COVER_ITEM = 40, ALBUM7_ITEM = 50,
              ALBUM6_ITEM = 60, DEVICE_ITEM = 70, DEVICE_PAGE_ITEM = 80, STRAY_ITEM = 90;

std::string BookItem(u32 item, u32 book, u32 mask, u32 slot) {
    return "0x160 " + std::to_string(item) + " 1 11 0 0 0 0 0 0 900 1 \"\" " +
           std::to_string((647u << 20) | book) + " " + std::to_string((648u << 20) | mask) + "\n0x13d 1 " +
           std::to_string(item) + " 11 " + std::to_string(slot) + "\n";
}

const std::string SETUP =
    "0x143 1 0\n"
    "0x15d 100 1 3 0 0 0 0 0 0\n"
    "0x13e 1 1 0 11 20 100\n" +
    BookItem(BOOK_ITEM, 0, 0x5, 0) + "0x160 20 1 11 0 0 0 0 0 0 27 1 \"\"\n0x13d 1 20 11 1\n" +
    BookItem(LONG_ITEM, 7, 0, 2) + BookItem(COVER_ITEM, 20, 0x1, 3) + BookItem(ALBUM7_ITEM, 4, 0, 4) +
    BookItem(ALBUM6_ITEM, 6, 0, 5) + BookItem(DEVICE_ITEM, 12, 0, 6) +
    // A page of the device book (its first three share model 27976) and an item of no book.
    "0x160 80 1 11 0 0 0 0 0 0 27976 1 \"\"\n0x13d 1 80 11 7\n"
    "0x160 90 1 11 0 0 0 0 0 0 31337 1 \"\"\n0x13d 1 90 11 8\n";

std::vector<u32> s_sounds;

class BkPages : public Fixture {
protected:
    void SetUp() override {
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        s_sounds.clear();
        GmUiProcs procs{};
        procs.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        GmSetUiProcs(&procs);
        FrameSetUiSize(1024, 768);
        Play(SETUP);
        m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    }
    void TearDown() override {
        if (FrameIsValid(m_window))
            FrameDestroy(m_window);
        GmSetUiProcs(nullptr);
        PrefUnload();
    }
    void Open(u32 item) {
        const uintptr_t words[2] = {item, 0};
        FrameSendMessage(m_window, BK_MSG_OPEN, (uintptr_t)words, 2);
        FrameLayoutPass();
    }
    FrameId Content() const { return FrameGetChild(m_window, BK_CHILD_CONTENT); }
    // The sheet of the book that shows the page, or 0.
    FrameId SheetOf(i32 page) const {
        for (u32 code : {BK_BOOK_SHEET_0, BK_BOOK_SHEET_1}) {
            const FrameId sheet = FrameGetChild(Content(), code);
            i32 shown = -1;
            FrameSendMessage(sheet, BK_SHEET_MSG_GET_PAGE, 0, (uintptr_t)&shown);
            if (shown == page)
                return sheet;
        }
        return 0;
    }
    // A half of the sheet: the frame its slot hosts.
    static FrameId Half(FrameId sheet, u32 code) {
        const FrameId slot = FrameGetChild(sheet, code);
        return slot ? FrameGetChild(slot, 0) : 0;
    }
    static FrameId List(FrameId toc) { return CtlViewGetPage(FrameGetChild(toc, BK_TOC_LIST)); }
    static bool Shown(FrameId parent, u32 code) {
        const FrameId f = FrameGetChild(parent, code);
        return f && FrameIsShown(f);
    }
    // Updates of the book until its turn has ended.
    void Settle() {
        const float step[2] = {0.05f, 0.05f};
        for (u32 i = 0; i < 200; ++i)
            FrameMsgSend(FrameFromId(Content()), FRAME_MSG_UPDATE, (uintptr_t)step, 0);
        FrameLayoutPass();
    }

    FrameId m_window = 0;
};

}  // namespace

TEST_F(BkPages, TheContentsListPagesByTheirStateOnTheirHalves) {
    Open(BOOK_ITEM);
    const FrameId sheet = SheetOf(0);
    ASSERT_NE(sheet, 0u) << "a book opens on its contents";
    const FrameId left = Half(sheet, BK_SHEET_TOC_LEFT), right = Half(sheet, BK_SHEET_TOC_RIGHT);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    // Four pages, all on the left half; the right half is the empty one, and this book has no
    // cover picture or caption to show there.
    const FrameId list = List(left);
    for (u32 page = 1; page <= 4; ++page)
        EXPECT_NE(CtlFrameListGetItemFrameId(list, page), 0u) << page;
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 5), 0u);
    EXPECT_FALSE(Shown(right, BK_TOC_LIST));
    EXPECT_FALSE(Shown(right, BK_TOC_PICTURE));
    EXPECT_FALSE(Shown(right, BK_TOC_CAPTION));
    // Lines: page 1 is in the book (a static mark), page 2 is missing and carried (its button
    // places it), page 4 is missing and not carried (no mark, no button).
    const struct {
        u32 page;
        bool clickable;
    } lines[] = {{1, false}, {2, true}, {3, false}, {4, false}};
    for (const auto& l : lines) {
        const FrameId check = FrameGetChild(CtlFrameListGetItemFrameId(list, l.page), BK_ENTRY_CHECK);
        EXPECT_EQ(FrameIsEnabled(check), l.clickable) << "page " << l.page;
    }
    EXPECT_EQ(BkTocEntryLookOf(true, true, false).variant, 3u);
    EXPECT_EQ(BkTocEntryLookOf(false, true, false).variant, 4u);
    EXPECT_EQ(BkTocEntryLookOf(false, true, true).variant, 2u);
    EXPECT_EQ(BkTocEntryLookOf(false, false, false).variant, 5u);

    // Thirteen pages: 1 to 9 on the left, 10 to 13 on the right.
    Open(LONG_ITEM);
    const FrameId longSheet = SheetOf(0);
    ASSERT_NE(longSheet, 0u);
    const FrameId l2 = List(Half(longSheet, BK_SHEET_TOC_LEFT)),
                  r2 = List(Half(longSheet, BK_SHEET_TOC_RIGHT));
    EXPECT_NE(CtlFrameListGetItemFrameId(l2, 9), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(l2, 10), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(r2, 10), 0u);
    EXPECT_NE(CtlFrameListGetItemFrameId(r2, 13), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(r2, 14), 0u);

    // A short book with a cover: its picture and caption on the right half.
    Open(COVER_ITEM);
    const FrameId coverRight = Half(SheetOf(0), BK_SHEET_TOC_RIGHT);
    EXPECT_TRUE(Shown(coverRight, BK_TOC_PICTURE));
    EXPECT_TRUE(Shown(coverRight, BK_TOC_CAPTION));
    EXPECT_FALSE(Shown(coverRight, BK_TOC_LIST));
}

TEST_F(BkPages, APageShowsWhatItsStateAllows) {
    Open(BOOK_ITEM);
    const FrameId toc = Half(SheetOf(0), BK_SHEET_TOC_LEFT);
    // A line's title turns to its page (the contents' notification 7 through the sheet).
    FrameNotifyParent(CtlFrameListGetItemFrameId(List(toc), 2), 7, 2, 0);
    EXPECT_EQ(s_sounds, (std::vector<u32>{BK_SOUND_TURN}));
    Settle();
    const FrameId sheet = SheetOf(2);
    ASSERT_NE(sheet, 0u);
    const FrameId left = Half(sheet, BK_SHEET_LEFT), right = Half(sheet, BK_SHEET_RIGHT);
    ASSERT_NE(right, 0u);
    // Page 2 is missing and its item carried: the missing picture and text, the place button
    // and its hint; no title, divider or body; on the left no picture and no remove button.
    EXPECT_TRUE(Shown(right, BK_RIGHT_MISSING));
    EXPECT_TRUE(Shown(right, BK_RIGHT_MISSING_PICTURE));
    EXPECT_TRUE(Shown(right, BK_RIGHT_PLACE));
    EXPECT_TRUE(Shown(right, BK_RIGHT_PLACE_HINT));
    EXPECT_FALSE(Shown(right, BK_RIGHT_DIVIDER));
    EXPECT_FALSE(Shown(right, BK_RIGHT_BODY));
    EXPECT_FALSE(Shown(left, BK_LEFT_PICTURE));
    EXPECT_FALSE(Shown(left, BK_LEFT_REMOVE));
    EXPECT_FALSE(Shown(left, BK_LEFT_ACTION)) << "book 0 has no action";

    // Page 1 is in the book: its picture, and (its definition allows it) the remove button.
    FrameNotifyParent(FrameGetChild(Content(), BK_BOOK_CONTENTS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Settle();
    FrameNotifyParent(CtlFrameListGetItemFrameId(List(Half(SheetOf(0), BK_SHEET_TOC_LEFT)), 1), 7, 1, 0);
    Settle();
    const FrameId one = SheetOf(1);
    ASSERT_NE(one, 0u);
    EXPECT_TRUE(Shown(Half(one, BK_SHEET_LEFT), BK_LEFT_PICTURE));
    EXPECT_TRUE(Shown(Half(one, BK_SHEET_LEFT), BK_LEFT_REMOVE));
    EXPECT_FALSE(Shown(Half(one, BK_SHEET_RIGHT), BK_RIGHT_MISSING));
    EXPECT_TRUE(Shown(Half(one, BK_SHEET_RIGHT), BK_RIGHT_DIVIDER));
}

TEST_F(BkPages, ABookWithAnActionShowsItsButtonEnabledOnlyInOutposts) {
    for (const u32 map : {MISSION_MAP_OUTPOST, MISSION_MAP_GAME}) {
        SCOPED_TRACE(map);
        MissionClient::Ctx()->map = map;
        Open(COVER_ITEM);  // book 20: flags 3 (bit 1: the action), page 1 in the book
        FrameNotifyParent(CtlFrameListGetItemFrameId(List(Half(SheetOf(0), BK_SHEET_TOC_LEFT)), 1), 7, 1, 0);
        Settle();
        const FrameId left = Half(SheetOf(1), BK_SHEET_LEFT);
        ASSERT_TRUE(Shown(left, BK_LEFT_ACTION));
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(left, BK_LEFT_ACTION)), map == MISSION_MAP_OUTPOST);
        Open(COVER_ITEM);  // closes
        m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    }
    MissionClient::Ctx()->map = MISSION_MAP_NONE;
}

TEST_F(BkPages, TheAlbumLaysItsSlotsOutThreeToARow) {
    const struct { u32 item, slots, rows; } albums[] = {{ALBUM7_ITEM, 7, 3}, {ALBUM6_ITEM, 6, 2}};
    for (const auto& a : albums) {
        SCOPED_TRACE(a.slots);
        Open(a.item);
        ASSERT_EQ(BkContextFind()->type, 2u);
        const FrameId grid = FrameGetChild(Content(), 1);
        const FrameId list = FrameGetChild(grid, 0);
        const FrameVec2 size = FrameMeasure(list, {1000, 1000});
        EXPECT_EQ(size.x, 3 * 64.0f);
        EXPECT_EQ(size.y, (float)a.rows * 64.0f);
        for (u32 page = 1; page <= a.slots; ++page)
            EXPECT_NE(CtlFrameListGetItemFrameId(list, page), 0u) << page;
        EXPECT_EQ(CtlFrameListGetItemFrameId(list, a.slots + 1), 0u);
    }
    // A placed page that can be taken out is dragged out of its slot only once the pointer has
    // moved 3 units from the press (book 6's first page is in the album now).
    More(BookItem(ALBUM6_ITEM, 6, 0x1, 5));
    const uintptr_t changed[1] = {ALBUM6_ITEM};
    FrameBroadcast(UI_MSG_ITEM_CHANGED, (uintptr_t)changed, 1);
    const FrameId slot = CtlFrameListGetItemFrameId(FrameGetChild(FrameGetChild(Content(), 1), 0), 1);
    ASSERT_NE(slot, 0u);
    auto mouse = [&](u32 msg, float x, float y) {
        FrameMouseMsg m{};
        m.x = x;
        m.y = y;
        m.buttonState = 1;
        FrameMsgSend(FrameFromId(slot), msg, (uintptr_t)&m, 0);
    };
    mouse(FRAME_MSG_MOUSE_DOWN, 10, 10);
    mouse(FRAME_MSG_MOUSE_MOVE, 12, 12);
    EXPECT_EQ(FrameGetChild(m_root, FRAME_CHILD_DRAG), 0u) << "under 3 units: no drag";
    mouse(FRAME_MSG_MOUSE_MOVE, 13, 10);
    EXPECT_NE(FrameGetChild(m_root, FRAME_CHILD_DRAG), 0u) << "3 units: the page's drag";
    FrameCancelDrag();
    FrameDestroyDragFrame();
    // The album's own close (its dialog's close button) goes through the book window's close.
    FrameClose(Content());
    EXPECT_FALSE(FrameIsValid(m_window));
}

// The device: a page item dropped on it is held and its pages listed; its line places the page
// (the request at the sandbox), the panel folds, and once the server's mask names the page the
// panel unfolds on its spring showing it; with a page in, every drop is refused.
TEST_F(BkPages, TheDeviceHoldsOnePageAndFoldsWhileItGoesIn) {
    enum : u32 { CONTENTS = 2, PAGE = 3 };
    Open(DEVICE_ITEM);
    ASSERT_EQ(BkContextFind()->type, 1u);
    const FrameId device = Content();
    auto query = [&](u32 item) {
        u32 accepted = 0;
        FrameDragMsg drag{};
        drag.dragType = 5;
        drag.data = &item;
        drag.accepted = (uintptr_t)&accepted;
        FrameMsgSend(FrameFromId(device), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
        return accepted;
    };
    auto drop = [&](u32 item) {
        FrameDragMsg drag{};
        drag.dragType = 5;
        drag.data = &item;
        FrameMsgSend(FrameFromId(device), FRAME_MSG_DROP, (uintptr_t)&drag, 0);
    };
    EXPECT_EQ(query(DEVICE_PAGE_ITEM), 3u);
    EXPECT_EQ(query(STRAY_ITEM), 0u) << "an item that is no page of the book";
    drop(STRAY_ITEM);
    const FrameId contents = FrameGetChild(FrameGetChild(device, CONTENTS), 0);
    const FrameId list = CtlViewGetPage(FrameGetChild(contents, 3));
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 1), 0u) << "nothing held, nothing listed";
    drop(DEVICE_PAGE_ITEM);
    for (u32 page = 1; page <= 3; ++page)
        EXPECT_NE(CtlFrameListGetItemFrameId(list, page), 0u) << page;
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 4), 0u);
    EXPECT_EQ(query(DEVICE_PAGE_ITEM), 0u) << "the held item";

    // Its line places the page: the request goes out and the panel folds.
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 1), 7, 1, 0);
    Flush();
    ASSERT_TRUE(WaitRequests(0x65, 1, 0));
    EXPECT_EQ(RequestsOf(0x65, 0)[0].Word(4), DEVICE_ITEM);
    EXPECT_EQ(RequestsOf(0x65, 0)[0].Word(8), DEVICE_PAGE_ITEM);
    EXPECT_EQ(RequestsOf(0x65, 0)[0].Word(12), 0u);
    // The server puts it in: the window rebuilds the book, and the panel, folded, opens again
    // on the page.
    More(BookItem(DEVICE_ITEM, 12, 0x1, 6));
    const uintptr_t changed[1] = {DEVICE_ITEM};
    FrameBroadcast(UI_MSG_ITEM_CHANGED, (uintptr_t)changed, 1);
    Settle();
    EXPECT_TRUE(Shown(device, PAGE));
    EXPECT_FALSE(Shown(device, CONTENTS));
    EXPECT_EQ(query(DEVICE_PAGE_ITEM), 0u) << "a device that holds a page refuses every drop";
}

}  // namespace BkPagesTests
