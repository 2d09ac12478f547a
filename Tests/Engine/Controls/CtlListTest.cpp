// The list control through the frame system: rows and the header, selection by keys and
// messages, scrolling by the bar and the wheel (from the top and from the bottom), find, hover,
// drags and owner drawing. Texts are decoded from string records stored in the text cache, so
// that a cell's text arrives as soon as it is asked for. The font is the frame layout's
// fixed-width answer: lines 14 high.
#include <string>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextContext.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlListTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

// List heights are given as multiples of this, so a list 5 * LINE high shows five rows.
constexpr float LINE = 14;
constexpr u32 NONE = CTL_LIST_INDEX_NULL;

// A coded string whose text is cached under a fresh id.
const char16_t* Coded(const std::u16string& text) {
    // Every call takes a new id, so coding the same text twice gives two different strings. The
    // find test relies on that.
    static TextId next = 3000;
    return CachedText(text, next++);
}

// Marks text, flags and param as given even when flags and param are 0; a test that wants a field
// left out overwrites fieldMask.
CtlListItem TextItem(const char16_t* coded, u32 flags = 0, u32 param = 0) {
    CtlListItem item{};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_PARAM;
    item.text = coded;
    item.flags = flags;
    item.param = param;
    return item;
}

// A notification cut down to its id and row, so that whole sequences can be compared with one
// equality.
struct Raised {
    u32 id;
    u32 row;
    bool operator==(const Raised&) const = default;
};

std::vector<std::pair<u32, u32>> s_measured;  // owner draw: (row, column) measured
std::vector<std::pair<u32, u32>> s_built;

class CtlListTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        s_measured.clear();
        s_built.clear();
        // Root plays the list's owner. Measure and draw requests are answered or logged apart, and
        // the list's other notifications go into raised in order of arrival. Everything is then
        // passed on to the default procedure.
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId == CTL_LIST_NOTIFY_MEASURE_CELL) {
                    auto* m = reinterpret_cast<CtlListMeasureCell*>(n->data);
                    // The size is written back through the record's pointer; its height of 20 is
                    // what the owner-draw test later expects for the row.
                    s_measured.emplace_back(m->row, m->column);
                    *m->size = {30, 20};
                } else if (n->notifyId == CTL_LIST_NOTIFY_DRAW_CELL) {
                    auto* d = reinterpret_cast<CtlListDrawCell*>(n->data);
                    s_built.emplace_back(d->row, d->column);
                    drawRects.push_back(d->rect);
                } else if (n->notifyId >= FRAME_NOTIFY_EX) {
                    // For plain notifications the data is the row number itself. The kinds tested
                    // below carry a pointer to a record instead, each of its own type, so the row
                    // must be fetched through the right cast. The drags are recognised as a range,
                    // which relies on their ids lying together from DRAG_END to DRAG_OVER.
                    u32 row = (u32)n->data;
                    if (n->notifyId == CTL_LIST_NOTIFY_HOVER_ENTER || n->notifyId == CTL_LIST_NOTIFY_HOVER_LEAVE)
                        row = reinterpret_cast<const CtlListHover*>(n->data)->row;
                    else if (n->notifyId >= CTL_LIST_NOTIFY_DRAG_END && n->notifyId <= CTL_LIST_NOTIFY_DRAG_OVER)
                        row = reinterpret_cast<const CtlListDrag*>(n->data)->row;
                    else if (n->notifyId == CTL_LIST_NOTIFY_ACTIVATE || n->notifyId == CTL_LIST_NOTIFY_CONTEXT)
                        row = reinterpret_cast<const CtlListRowPoint*>(n->data)->row;
                    else if (n->notifyId == CTL_LIST_NOTIFY_PRESS)
                        row = reinterpret_cast<const CtlListPress*>(n->data)->row;
                    raised.push_back({n->notifyId, row});
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    // Puts the list at the origin of root, so positions in the list and in root agree and the
    // mouse tests can use one set of coordinates. By default it is ten lines high.
    FrameId List(u32 style, const CtlListCreate* create = nullptr, float height = 10 * LINE) {
        FrameId list = FrameCreate(root, style, 1, CtlListProc, (uintptr_t)create, nullptr);
        FrameSetRect(list, {0, 0}, {200, height});
        return list;
    }
    // Adds a row from a single item; tests with two columns pass CtlListAddRow an array of two
    // instead.
    void Add(FrameId list, const char16_t* text, u32 flags = 0, u32 param = 0) {
        const CtlListItem item = TextItem(Coded(text), flags, param);
        CtlListAddRow(list, &item);
    }
    // Rows named by number ("0" to "n-1").
    void AddRows(FrameId list, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            const std::string s = std::to_string(i);
            Add(list, std::u16string(s.begin(), s.end()).c_str());
        }
    }
    // Sent straight to the list's frame, so no test has to give it the keyboard focus first.
    static void Key(FrameId list, u32 key) {
        FrameKeyMsg msg{key, 0, 0};
        FrameMsgSend(FrameFromId(list), FRAME_MSG_KEY_DOWN, (uintptr_t)&msg, 0);
    }
    // Child 0 is the scroll bar. It is made to notify its parent as if it had been used; data
    // matters only for a position notification, where it is the new position.
    static void Scroll(FrameId list, u32 notifyId, uintptr_t data = 0) {
        FrameNotifyParent(FrameGetChild(list, 0), notifyId, data, 0);
    }
    // The amount is signed but travels in an unsigned word, so -1 arrives as all ones. With the
    // origin at the top, -1 moves one row further down the list.
    static void Wheel(FrameId list, i32 amount) {
        FrameMouseMsg msg{(u32)amount, 0, 10, 10, 1, 0, 0};
        FrameMsgSend(FrameFromId(list), FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&msg, 0);
    }
    static i32 BarPos(FrameId list) {
        // No real position is -1, so a bar that does not answer is noticed.
        i32 pos = -1;
        FrameSendMessage(FrameGetChild(list, 0), CTL_SCROLL_MSG_GET_POS, 0, (uintptr_t)&pos);
        return pos;
    }
    // The control copies the text into the caller's buffer and sets the index to NONE when there
    // is no such row. The buffer starts uninitialised, so it is read only when the index says that
    // the row was found.
    static std::u16string TextOf(FrameId list, u32 row, u32 column = 0) {
        char16_t buffer[64];
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = row;
        item.column = column;
        item.textChars = 64;
        item.buffer = buffer;
        FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, (uintptr_t)&item, 0);
        return item.index == NONE ? u"<none>" : buffer;
    }
    std::vector<Raised> raised;
    std::vector<FrameRect> drawRects;
};

TEST_F(CtlListTest, HeaderRowStaysAndARemovedSelectionMovesBack) {
    // One width for two columns: the first takes this share and the last takes what remains.
    const float widths[] = {0.5f};
    CtlListItem header[2] = {TextItem(Coded(u"Name")), TextItem(Coded(u"Level"))};
    header[1].fieldMask = CtlListItem::FIELD_TEXT;  // no flags given: made not selectable too
    const CtlListCreate create{2, widths, header};
    FrameId list = List(CTL_LIST_STYLE_HEADER, &create);
    CtlListItem row[2] = {TextItem(Coded(u"ann")), TextItem(Coded(u"12"))};
    CtlListAddRow(list, row);
    // Only this row has a param other than 0, which sets up the removal notification further down.
    row[0] = TextItem(Coded(u"bob"), 0, 7);
    CtlListAddRow(list, row);
    row[0] = TextItem(Coded(u"cy"));
    CtlListAddRow(list, row);
    Pass();
    // The header counts as row 0, so three added rows make four and "bob" is row 2.
    ASSERT_EQ(CtlListGetRowCount(list), 4u);
    EXPECT_EQ(TextOf(list, 0, 1), u"Level");
    EXPECT_EQ(TextOf(list, 2), u"bob");

    CtlListSelect(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), NONE) << "the header is never selected";
    CtlListSelect(list, 3);
    EXPECT_TRUE(raised.empty()) << "selecting by message tells nobody";
    // Row 3 was selected without a notification. Its removal moves the selection back to row 2,
    // and since the control made that move itself, the parent is told.
    CtlListRemoveRow(list, NONE);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_SELECTION, 2}}));

    // Removing a row whose cell carries a param tells the parent first.
    raised.clear();
    // The notification carries the row's index from before the removal. It has to come first,
    // while that number still means this row.
    CtlListRemoveRow(list, 2);
    EXPECT_EQ(raised.front(), (Raised{CTL_LIST_NOTIFY_ROW_REMOVED, 2}));
    EXPECT_EQ(CtlListGetSelection(list), 1u);

    FrameSendMessage(list, CTL_LIST_MSG_CLEAR, 0, 0);
    EXPECT_EQ(CtlListGetRowCount(list), 1u);
    EXPECT_EQ(TextOf(list, 0), u"Name");
    EXPECT_EQ(CtlListGetSelection(list), NONE);
    // Starts at -1, so the zeros below show that the bar's range really was reset.
    CtlScrollRange range{-1, -1};
    CtlScrollGetRange(FrameGetChild(list, 0), &range);
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 0);
    // The statement runs in a child process, so the abort it expects does not end the test
    // program.
    EXPECT_DEATH(CtlListRemoveRow(list, 0), "");
}

TEST_F(CtlListTest, RowsThatCannotBeSelectedAreSkipped) {
    FrameId list = List(0);
    Add(list, u"a");
    Add(list, u"b", CtlListItem::FLAG_NOT_SELECTABLE);
    Add(list, u"c");
    Pass();
    CtlListSelect(list, 1);
    EXPECT_EQ(CtlListGetSelection(list), NONE);
    struct Step {
        u32 key, selection;
    };
    // Row 1 cannot be selected. From no selection, Down takes 0, then skips to 2 and stays there
    // at the end; Up returns to 0. Left acts like Up and stays at 0, Right acts like Down and
    // reaches 2, and A changes nothing. Each key still raises exactly one selection notification.
    const Step steps[] = {
        {KEY_DOWN, 0}, {KEY_DOWN, 2}, {KEY_DOWN, 2}, {KEY_UP, 0}, {KEY_LEFT, 0}, {KEY_RIGHT, 2}, {KEY_A, 2},
    };
    for (const Step& s : steps) {
        raised.clear();
        Key(list, s.key);
        EXPECT_EQ(CtlListGetSelection(list), s.selection) << s.key;
        EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_SELECTION, s.selection}})) << "any key tells";
    }
    // From no selection, Up takes the last selectable row.
    CtlListSelect(list, NONE);
    // Clearing the selection by message first makes Up start from nothing: it comes in from the
    // far end, as Down does from the top.
    Key(list, KEY_UP);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
}

TEST_F(CtlListTest, PagesAndTheWheelScroll) {
    FrameId list = List(0, nullptr, 5 * LINE);
    AddRows(list, 20);
    Pass();
    Pass();
    const u32 shown = 5;
    EXPECT_EQ(CtlListGetFirstShown(list), 0u);
    // With five rows shown, a page forward moves 5 - 1 = 4, which keeps one old row in view.
    Scroll(list, CTL_SCROLL_NOTIFY_PAGE_FORWARD);
    Pass();
    EXPECT_EQ(CtlListGetFirstShown(list), shown - 1) << "page down: rows shown - 1 on";
    EXPECT_EQ(BarPos(list), (i32)(shown - 1));
    // Two single lines from row 4 lead to row 6, so that the page back of 5 + 1 rows lands exactly
    // on 0.
    Scroll(list, CTL_SCROLL_NOTIFY_LINE_FORWARD);
    Scroll(list, CTL_SCROLL_NOTIFY_LINE_FORWARD);
    Pass();
    EXPECT_EQ(CtlListGetFirstShown(list), shown + 1);
    Scroll(list, CTL_SCROLL_NOTIFY_PAGE_BACK);
    Pass();
    EXPECT_EQ(CtlListGetFirstShown(list), 0u) << "page up: rows shown + 1 back";
    Wheel(list, -1);
    EXPECT_EQ(CtlListGetFirstShown(list), 1u);
    Wheel(list, 1);
    EXPECT_EQ(CtlListGetFirstShown(list), 0u);
    // Twenty rows with five shown allow a first row of at most 20 - 5 = 15, so position 30 is held
    // there.
    Scroll(list, CTL_SCROLL_NOTIFY_POS, 30);
    EXPECT_EQ(CtlListGetFirstShown(list), 15u) << "clamped to the last page";
    // Selecting a row out of view scrolls it in.
    Pass();
    // Row 2 lies above the view, which starts at 15, so it becomes the first row shown.
    CtlListSelect(list, 2);
    EXPECT_EQ(CtlListGetFirstShown(list), 2u);
}

TEST_F(CtlListTest, BottomOriginReversesTheWheelAndTheBar) {
    FrameId list = List(CTL_LIST_STYLE_ORIGIN_BOTTOM, nullptr, 5 * LINE);
    AddRows(list, 20);
    Pass();
    Pass();
    // From the bottom, the bar's position is the last page's start less the first row shown: 15 -
    // 0 = 15, and 15 - 1 = 14 after one step of the wheel.
    EXPECT_EQ(BarPos(list), 15) << "first shown 0 sits at the bar's far end";
    Wheel(list, -1);
    EXPECT_EQ(CtlListGetFirstShown(list), 0u) << "clamped";
    Wheel(list, 1);
    EXPECT_EQ(CtlListGetFirstShown(list), 1u);
    EXPECT_EQ(BarPos(list), 14);
    Pass();
    // A line forward on the bar lowers the first row shown from 1 to 0, the opposite of a list
    // that starts at the top.
    Scroll(list, CTL_SCROLL_NOTIFY_LINE_FORWARD);
    EXPECT_EQ(CtlListGetFirstShown(list), 0u);
    Pass();  // the bar's position counts the rows shown by the last build
    // By the same sum, position 5 gives 15 - 5 = 10.
    Scroll(list, CTL_SCROLL_NOTIFY_POS, 5);
    EXPECT_EQ(CtlListGetFirstShown(list), 10u);
    // Row 0 is drawn at the bottom.
    Pass();
    // Position 15 brings the first row shown back to 0, as the hit test needs.
    Scroll(list, CTL_SCROLL_NOTIFY_POS, 15);
    Pass();
    // y counts from the bottom, so a height of 2 falls in the lowest line, between 0 and 14.
    CtlListHitTest hit{5, 2, 0, 0};
    FrameSendMessage(list, CTL_LIST_MSG_HIT_TEST, (uintptr_t)&hit, 0);
    EXPECT_EQ(hit.row, 0u);
}

TEST_F(CtlListTest, FindComparesCodedTextsOfDecodedRows) {
    FrameId list = List(0);
    // Kept so that the queries can use this very coded string; a second Coded call would give
    // another id.
    const char16_t* ann = Coded(u"ann");
    CtlListItem item = TextItem(ann, 0, 5);
    CtlListAddRow(list, &item);
    item = TextItem(Coded(u"bo"), 0, 6);
    CtlListAddRow(list, &item);
    Pass();
    struct Case {
        u32 mask;
        const char16_t* text;
        u32 param;
        u32 want;
    };
    // The last case takes its param from row 1 and its text from row 0: all the fields asked for
    // must match in the same row, so nothing is found.
    const Case cases[] = {
        {CtlListItem::FIELD_TEXT, ann, 0, 0},
        {CtlListItem::FIELD_TEXT, Coded(u"ann"), 0, NONE},  // the same text under another id
        {CtlListItem::FIELD_PARAM, nullptr, 6, 1},
        {CtlListItem::FIELD_PARAM | CtlListItem::FIELD_TEXT, ann, 6, NONE},
    };
    for (const Case& c : cases) {
        CtlListItem query{};
        query.fieldMask = c.mask;
        query.text = c.text;
        query.param = c.param;
        FrameSendMessage(list, CTL_LIST_MSG_FIND, (uintptr_t)&query, 0);
        EXPECT_EQ(query.index, c.want) << c.mask;
    }
}

// The find compares stored coded strings, but only of rows whose text has arrived.
TEST_F(CtlListTest, FindIgnoresRowsNotDecodedYet) {
    FrameId list = List(0);
    // A text context whose only string file never opens: the row's text stays on its way.
    PropContext* loading = PropContextCreate(0);
    // The usual text context is remembered and put back later; the text calls in between work on
    // the one set here.
    void* usual = PropGet(PROP_SLOT_TEXT);
    PropSet(PROP_SLOT_TEXT, loading->slots[PROP_SLOT_TEXT]);
    TextConfigure(nullptr, 100);
    const char16_t* never = u"/nonexistent/strings.dat";
    TextSetLanguageFiles(TextGetLanguage(), 1, &never);
    const std::u16string coded = TextEncodeId(7);
    CtlListItem item = TextItem(coded.c_str(), 0, 5);
    CtlListAddRow(list, &item);
    CtlListItem query{};
    query.fieldMask = CtlListItem::FIELD_TEXT;
    query.text = coded.c_str();
    FrameSendMessage(list, CTL_LIST_MSG_FIND, (uintptr_t)&query, 0);
    EXPECT_EQ(query.index, NONE);
    EXPECT_EQ(TextOf(list, 0), u"");
    // The row's request is still pending in the temporary context. It is cancelled first, then the
    // usual context is put back, and only then is the temporary one destroyed, so nothing points
    // to it afterwards.
    FrameTextCancelRequests(list);
    PropSet(PROP_SLOT_TEXT, usual);
    PropContextDestroy(loading);

    // Decoded again where the text arrives at once (empty, past the string files): the same
    // find answers the row.
    const u32 record[2] = {TextGetLanguage(), 0};
    // The broadcast makes the list decode its texts again, now from the usual context. The query
    // still holds NONE from the first find, so a 0 can only be a new answer.
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)record, 0);
    FrameSendMessage(list, CTL_LIST_MSG_FIND, (uintptr_t)&query, 0);
    EXPECT_EQ(query.index, 0u);
}

TEST_F(CtlListTest, HoverClicksAndDrags) {
    FrameId list = List(0);
    AddRows(list, 3);
    Pass();
    // Row 0 is the top line.
    const float top = 10 * LINE - LINE / 2, second = top - LINE;
    // The list is 140 high, so these are the middles of the first two lines, 133 and 119. Crossing
    // from one to the other must leave row 0 before entering row 1.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 20, top, 0);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 20, second, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_HOVER_ENTER, 0},
                                           {CTL_LIST_NOTIFY_HOVER_LEAVE, 0},
                                           {CTL_LIST_NOTIFY_HOVER_ENTER, 1}}));
    raised.clear();
    // With both parameters 0 this takes the mouse away from the list, and the row under it is left
    // without any movement.
    FrameMsgSend(FrameFromId(list), FRAME_MSG_MOUSE_FOCUS, 0, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_HOVER_LEAVE, 1}}));

    raised.clear();
    // The same record serves for down and up. Over the two messages the parent hears of the
    // selection, the press and the activation, in that order.
    FrameMouseMsg press{0, 0, 20, second, 1, 1, 0};
    FrameMsgSend(FrameFromId(list), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    FrameMsgSend(FrameFromId(list), FRAME_MSG_MOUSE_UP, (uintptr_t)&press, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_SELECTION, 1},
                                           {CTL_LIST_NOTIFY_PRESS, 1},
                                           {CTL_LIST_NOTIFY_ACTIVATE, 1}}));
    raised.clear();
    press.button = 2;
    // Button 2 going up asks for the context of the row under the point; it needs no down message
    // and leaves the selection alone.
    FrameMsgSend(FrameFromId(list), FRAME_MSG_MOUSE_UP, (uintptr_t)&press, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_CONTEXT, 1}}));

    raised.clear();
    // The order here is the order expected in raised. Each drag is at the height of the top line,
    // so each reports row 0.
    const u32 drags[] = {FRAME_MSG_DRAG_END, FRAME_MSG_DRAG_MOVE, FRAME_MSG_DROP, FRAME_MSG_DRAG_OVER};
    for (u32 msg : drags) {
        FrameDragMsg drag{20, top, 1, nullptr, 0, 0, 0};
        FrameMsgSend(FrameFromId(list), msg, (uintptr_t)&drag, 0);
    }
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_LIST_NOTIFY_DRAG_END, 0},
                                           {CTL_LIST_NOTIFY_DRAG_MOVE, 0},
                                           {CTL_LIST_NOTIFY_DROP, 0},
                                           {CTL_LIST_NOTIFY_DRAG_OVER, 0}}));
}

TEST_F(CtlListTest, OwnerDrawAsksTheParent) {
    const float widths[] = {0.25f};
    const CtlListCreate create{2, widths, nullptr};
    FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW, &create);
    CtlListItem row[2] = {TextItem(Coded(u"x")), TextItem(Coded(u"y"))};
    CtlListAddRow(list, row);
    Pass();
    // Layout may measure a cell more than once, so only the first two entries are fixed; the size
    // is asserted because they are read by index. Drawing is compared in full: each cell once.
    ASSERT_GE(s_measured.size(), 2u);
    EXPECT_EQ(s_measured[0], (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(s_measured[1], (std::pair<u32, u32>{0, 1}));
    EXPECT_EQ(s_built, (std::vector<std::pair<u32, u32>>{{0, 0}, {0, 1}}));
    ASSERT_EQ(drawRects.size(), 2u);
    EXPECT_EQ(drawRects[0].x0, 0);
    EXPECT_EQ(drawRects[0].y1, 20) << "the row's height, from the parent's measure";
    // A quarter of 200 is 50, so the second column runs from 50 to 200, and 200 - 3 * 50 = 0 holds
    // when its right edge is the list's.
    EXPECT_EQ(drawRects[1].x1 - drawRects[0].x1 * 3, 0) << "the second column is three times the first";
    s_measured.clear();
    // Repainting the content must not ask for cell sizes again, since none of the items has
    // changed.
    FrameInvalidateContent(list);
    Pass();
    EXPECT_TRUE(s_measured.empty()) << "sizes are kept";
}

}  // namespace

}  // namespace CtlListTests
