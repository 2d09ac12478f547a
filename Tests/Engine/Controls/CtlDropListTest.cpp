// Drop lists through the frame system: items, selection and values, keys and type-ahead on the
// test clock, the mouse through the event router, the opened list's placement, every way the
// list closes, and the sort (with the selection kept on its item when items move). Texts are
// decoded from string records stored in the text cache, so they arrive as soon as they are asked
// for. The font is the frame layout's fixed-width answer: lines 14 high.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextContext.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlDropListTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

constexpr float LINE = 14;
constexpr u32 NONE = CTL_DROPLIST_INDEX_NULL;

// The drop list's field: 200 x 20 at (100, 300) of the 1024 x 768 root.
constexpr float FIELD_X = 100, FIELD_Y = 300, FIELD_W = 200, FIELD_H = 20;

struct Raised {
    u32 id;
    u32 data;
    bool operator==(const Raised&) const = default;
};

std::vector<std::u16string> Texts(FrameId dl) {
    std::vector<std::u16string> texts;
    for (u32 i = 0; i < CtlDropListGetCount(dl); ++i) {
        char16_t buffer[64];
        CtlDropListGetText(dl, i, buffer, 64);
        texts.push_back(buffer);
    }
    return texts;
}

std::u16string SelectedText(FrameId dl) {
    const u32 selection = CtlDropListGetSelection(dl);
    if (selection == NONE)
        return u"<none>";
    char16_t buffer[64];
    CtlDropListGetText(dl, selection, buffer, 64);
    return buffer;
}

// Alphabetical, by the code units.
u32 ByText(const char16_t* a, u32, const char16_t* b, u32) {
    return std::u16string(a) > std::u16string(b) ? 1 : 0;
}

class CtlDropListTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        language = TextGetLanguage();
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    raised.push_back({n->notifyId, (u32)n->data});
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    void TearDown() override {
        TextSetLanguage(language);
        DrawFixture::TearDown();
    }
    // A coded string whose text is cached under a fresh id.
    static const char16_t* Coded(const std::u16string& text) { return CachedText(text, s_next++); }
    static TextId NextId() { return s_next++; }
    FrameId DropList(u32 style = 0, const char16_t* items = nullptr, float y = FIELD_Y) {
        FrameId dl = FrameCreate(root, style, 1, CtlDropListProc, (uintptr_t)items, nullptr);
        FrameSetRect(dl, {FIELD_X, y}, {FIELD_W, FIELD_H});
        Pass();
        return dl;
    }
    FrameId WithItems(const std::vector<std::u16string>& texts, u32 style = 0, float y = FIELD_Y) {
        FrameId dl = DropList(style, nullptr, y);
        for (u32 i = 0; i < texts.size(); ++i)
            CtlDropListAddItem(dl, Coded(texts[i]), 10 * (i + 1));
        CtlDropListSetSelection(dl, 0);
        Pass();
        return dl;
    }
    static void Key(FrameId dl, u32 key) {
        FrameKeyMsg msg{key, 0, 0};
        FrameMsgSend(FrameFromId(dl), FRAME_MSG_KEY_DOWN, (uintptr_t)&msg, 0);
    }
    static FrameId ListOf(FrameId dl) { return FrameGetChild(dl, CTL_DROPLIST_LIST_CHILD); }
    // The middle of row `row` of the opened list, in root units (rows stack from its top).
    static FrameVec2 RowPoint(FrameId dl, u32 row) {
        const FrameRect r = FrameGetRect(ListOf(dl));
        return {(r.x0 + r.x1) / 2, r.y1 - LINE * ((float)row + 0.5f)};
    }
    static void Click(FrameVec2 p) {
        Mouse(EVENT_MOUSE_DOWN, 0, p.x, p.y, 1);
        Mouse(EVENT_MOUSE_UP, 0, p.x, p.y, 0);
    }
    static FrameVec2 FieldPoint() { return {FIELD_X + 20, FIELD_Y + FIELD_H / 2}; }

    std::vector<Raised> raised;
    u32 language = 0;
    static inline TextId s_next = 5000;
};

TEST_F(CtlDropListTest, ItemsSelectionAndValues) {
    // Items of the create parameter: the first is selected; their values are 0.
    const std::u16string two = std::u16string(Coded(u"one")) + u'\0' + Coded(u"two") + u'\0' + u'\0';
    FrameId dl = DropList(0, two.c_str());
    EXPECT_EQ(Texts(dl), (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_EQ(CtlDropListGetSelection(dl), 0u);
    EXPECT_EQ(CtlDropListGetItemValue(dl, 1), 0u);
    CtlDropListAddItem(dl, Coded(u"three"), 33);
    EXPECT_EQ(CtlDropListGetItemValue(dl, 2), 33u);
    // The index NULL names the last item, for the selection and for a value.
    CtlDropListSetItemValue(dl, NONE, 44);
    EXPECT_EQ(CtlDropListGetItemValue(dl, 2), 44u);
    CtlDropListSetSelection(dl, NONE);
    EXPECT_EQ(CtlDropListGetSelection(dl), 2u);
    EXPECT_TRUE(raised.empty());  // selections by message raise nothing

    // Created without items: no selection; NULL on an empty list keeps none; clearing empties.
    FrameId empty = DropList();
    EXPECT_EQ(CtlDropListGetSelection(empty), NONE);
    CtlDropListSetSelection(empty, NONE);
    EXPECT_EQ(CtlDropListGetSelection(empty), NONE);
    FrameSendMessage(dl, CTL_DROPLIST_MSG_CLEAR, 0, 0);
    EXPECT_EQ(CtlDropListGetCount(dl), 0u);
    EXPECT_EQ(CtlDropListGetSelection(dl), NONE);
    EXPECT_TRUE(raised.empty());

    // An item whose text has not arrived reads as an empty string.
    CtlDropListAddItem(dl, TextEncodeId(NextId()), 1);
    EXPECT_EQ(Texts(dl), (std::vector<std::u16string>{u""}));
    TextUpdate(0);
}

TEST_F(CtlDropListTest, KeysOpenMoveAndClose) {
    FrameId dl = WithItems({u"a", u"b", u"c"});
    // Down on a closed list opens it without moving; Up and Left on a closed list do nothing.
    Key(dl, KEY_UP);
    EXPECT_FALSE(CtlDropListIsOpen(dl));
    Key(dl, KEY_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(dl));
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_OPENED, 0}}));
    EXPECT_EQ(CtlDropListGetSelection(dl), 0u);
    EXPECT_EQ(CtlListGetRowCount(ListOf(dl)), 3u);
    EXPECT_EQ(CtlListGetSelection(ListOf(dl)), 0u);
    // Open: Down moves, notifies and moves the list's highlight; the ends hold.
    raised.clear();
    Key(dl, KEY_DOWN);
    Key(dl, KEY_RIGHT);
    Key(dl, KEY_DOWN);  // at the last: nothing
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_SELECTION, 1}, {CTL_DROPLIST_NOTIFY_SELECTION, 2}}));
    EXPECT_EQ(CtlListGetSelection(ListOf(dl)), 2u);
    raised.clear();
    Key(dl, KEY_UP);
    Key(dl, KEY_LEFT);
    Key(dl, KEY_UP);  // at the first: nothing
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_SELECTION, 1}, {CTL_DROPLIST_NOTIFY_SELECTION, 0}}));
    // Enter closes; without the tab-stop style other keys are not type-ahead.
    raised.clear();
    Key(dl, KEY_A + 2);
    EXPECT_TRUE(raised.empty());
    Key(dl, KEY_ENTER);
    EXPECT_FALSE(CtlDropListIsOpen(dl));
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_CLOSED, 0}}));
}

TEST_F(CtlDropListTest, TypeAheadWithinASecond) {
    FrameId dl = WithItems({u"Apple", u"Banana", u"Blueberry", u"cherry"}, FRAME_STYLE_TAB_STOP);
    CtlDropListOpen(dl);
    EXPECT_TRUE(raised.empty());  // opened by message: no notification
    EXPECT_EQ(FrameGetFocus(), dl);
    Key(dl, KEY_A + ('B' - 'A'));
    FrameTimersAdvance(0.5f);
    Key(dl, KEY_A + ('L' - 'A'));  // "BL" within the second
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_SELECTION, 1}, {CTL_DROPLIST_NOTIFY_SELECTION, 2}}));
    // "BLC" matches nothing: the selection stays.
    raised.clear();
    FrameTimersAdvance(0.9f);
    Key(dl, KEY_A + ('C' - 'A'));
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(CtlDropListGetSelection(dl), 2u);
    // After a second without typing a new search starts: "C" finds "cherry", case ignored.
    FrameTimersAdvance(1.01f);
    Key(dl, KEY_A + ('C' - 'A'));
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_SELECTION, 3}}));
    EXPECT_TRUE(CtlDropListIsOpen(dl));
    CtlDropListClose(dl);
}

TEST_F(CtlDropListTest, MouseOpensChoosesAndDrags) {
    FrameId dl = WithItems({u"a", u"b", u"c"});
    // A click on the field opens; releasing on the field (outside the list) leaves it open.
    Click(FieldPoint());
    Pass();
    ASSERT_TRUE(CtlDropListIsOpen(dl));
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_OPENED, 0}}));
    // Without a button held the list's highlight follows the pointer.
    const FrameVec2 row2 = RowPoint(dl, 2);
    Mouse(EVENT_MOUSE_MOVE, 0, row2.x, row2.y, 0);
    EXPECT_EQ(CtlListGetSelection(ListOf(dl)), 2u);
    EXPECT_EQ(CtlDropListGetSelection(dl), 0u);
    // A click on a row chooses it and closes the list.
    raised.clear();
    Click(RowPoint(dl, 1));
    Pass();
    EXPECT_FALSE(CtlDropListIsOpen(dl));
    EXPECT_EQ(CtlDropListGetSelection(dl), 1u);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_SELECTION, 1}, {CTL_DROPLIST_NOTIFY_CLOSED, 0}}));

    // Pressing the field, dragging onto a row and releasing there chooses that row.
    raised.clear();
    const FrameVec2 field = FieldPoint();
    Mouse(EVENT_MOUSE_DOWN, 0, field.x, field.y, 1);
    Pass();
    ASSERT_TRUE(CtlDropListIsOpen(dl));
    const FrameVec2 row0 = RowPoint(dl, 0);
    Mouse(EVENT_MOUSE_MOVE, 0, row0.x, row0.y, 1);
    EXPECT_EQ(CtlListGetSelection(ListOf(dl)), 0u);
    Mouse(EVENT_MOUSE_UP, 0, row0.x, row0.y, 0);
    EXPECT_FALSE(CtlDropListIsOpen(dl));
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_OPENED, 0},
                                           {CTL_DROPLIST_NOTIFY_SELECTION, 0},
                                           {CTL_DROPLIST_NOTIFY_CLOSED, 0}}));
}

TEST_F(CtlDropListTest, TheListHangsBelowOrStandsAbove) {
    struct Case {
        float fieldY;
        float listY0, listY1;  // root units
    };
    // Three rows, 42 high: under the field's bottom edge, or over its top edge when the list
    // would leave the bottom of the screen.
    const Case cases[] = {
        {FIELD_Y, FIELD_Y - 3 * LINE, FIELD_Y},
        {42, 0, 42},
        {30, 30 + FIELD_H, 30 + FIELD_H + 3 * LINE},
    };
    for (const Case& c : cases) {
        FrameId dl = WithItems({u"a", u"b", u"c"}, 0, c.fieldY);
        CtlDropListOpen(dl);
        Pass();
        const FrameRect r = FrameGetRect(ListOf(dl));
        EXPECT_FLOAT_EQ(r.x0, FIELD_X) << c.fieldY;
        EXPECT_FLOAT_EQ(r.x1, FIELD_X + FIELD_W) << c.fieldY;
        EXPECT_FLOAT_EQ(r.y0, c.listY0) << c.fieldY;
        EXPECT_FLOAT_EQ(r.y1, c.listY1) << c.fieldY;
        FrameDestroy(dl);
    }
}

TEST_F(CtlDropListTest, ClosedIsRaisedOnceForEveryWayOfClosing) {
    struct Case {
        const char* name;
        void (*close)(FrameId dl);
    };
    const Case cases[] = {
        {"escape", [](FrameId) { FrameInputTest::Key(EVENT_KEY_DOWN, KEY_ESCAPE); }},
        {"click outside", [](FrameId) { Click({800, 600}); }},
        {"focus loss", [](FrameId) { FrameSetFocus(0); }},
        {"hiding", [](FrameId dl) { FrameShow(dl, false); }},
        {"close message", [](FrameId dl) { CtlDropListClose(dl); }},
        {"clear", [](FrameId dl) { FrameSendMessage(dl, CTL_DROPLIST_MSG_CLEAR, 0, 0); }},
    };
    for (const Case& c : cases) {
        FrameId dl = WithItems({u"a", u"b"}, FRAME_STYLE_TAB_STOP);
        CtlDropListOpen(dl);
        Pass();
        ASSERT_TRUE(CtlDropListIsOpen(dl)) << c.name;
        ASSERT_EQ(FrameGetFocus(), dl) << c.name;
        raised.clear();
        c.close(dl);
        Pass();
        EXPECT_FALSE(CtlDropListIsOpen(dl)) << c.name;
        EXPECT_EQ(raised, (std::vector<Raised>{{CTL_DROPLIST_NOTIFY_CLOSED, 0}})) << c.name;
        if (FrameIsValid(dl))
            FrameDestroy(dl);
        raised.clear();
    }
}

// A re-sort (a new sort function, or the texts of another language arriving) moves items; the
// selection stays on the item that was selected, and values travel with their items.
TEST_F(CtlDropListTest, TheSelectionStaysOnItsItemWhenItemsMove) {
    const TextId ids[3] = {NextId(), NextId(), NextId()};
    const char16_t* first[3] = {u"pear", u"apple", u"fig"};
    const char16_t* second[3] = {u"Birne", u"Apfel", u"Feige"};
    const u32 other = language == 1 ? 2 : 1;
    FrameId dl = DropList();
    for (u32 i = 0; i < 3; ++i) {
        CachedText(second[i], ids[i], other);
        CtlDropListAddItem(dl, CachedText(first[i], ids[i], language), 10 * (i + 1));
    }
    CtlDropListSetSelection(dl, 0);  // pear
    CtlDropListSetSortFunc(dl, ByText);
    EXPECT_EQ(Texts(dl), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
    EXPECT_EQ(SelectedText(dl), u"pear");
    EXPECT_EQ(CtlDropListGetItemValue(dl, CtlDropListGetSelection(dl)), 10u);

    // Another language: every item is decoded again and sorted again.
    TextSetLanguage(other);
    const u32 record[2] = {other, 0};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)record, 0);
    EXPECT_EQ(Texts(dl), (std::vector<std::u16string>{u"Apfel", u"Birne", u"Feige"}));
    EXPECT_EQ(SelectedText(dl), u"Birne");
    EXPECT_EQ(CtlDropListGetItemValue(dl, CtlDropListGetSelection(dl)), 10u);
    EXPECT_TRUE(raised.empty());
}

// The sort against std::sort's order of the keys (it is not stable, so only keys compare), on
// lists with many equal keys, and a comparison that answers at random, which must neither run
// outside the list nor lose or repeat an item.
TEST(CtlDropListSort, OrdersLikeStdSortAndSurvivesAnyComparison) {
    std::mt19937 rng(62);
    auto byKey = [](const void* a, const void* b, void*) {
        return *static_cast<const int*>(a) > *static_cast<const int*>(b);
    };
    for (u32 count : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        std::vector<int> keys(count);
        for (int& k : keys)
            k = (int)(rng() % 50);
        std::vector<void*> items;
        for (int& k : keys)
            items.push_back(&k);
        CtlDropListQuickSort(items.data(), count, byKey, nullptr);
        std::vector<int> got;
        for (void* p : items)
            got.push_back(*static_cast<int*>(p));
        std::vector<int> want = keys;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << count;
    }
    auto coin = [](const void*, const void*, void* user) { return ((*static_cast<std::mt19937*>(user))() & 1) != 0; };
    std::vector<int> keys(5000);
    std::vector<void*> items;
    for (u32 i = 0; i < keys.size(); ++i) {
        keys[i] = (int)i;
        items.push_back(&keys[i]);
    }
    CtlDropListQuickSort(items.data(), (u32)items.size(), coin, &rng);
    std::vector<void*> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    EXPECT_EQ(sorted.front(), &keys.front());
    EXPECT_EQ(sorted.back(), &keys.back());
}

}  // namespace

}  // namespace CtlDropListTests
