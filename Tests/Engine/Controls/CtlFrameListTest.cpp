/*
 * Exercises a list control that stacks child frames: ordering, layout, measuring and selection.
 * The fixture stands in for the list's parent and records the notifications that reach it, while
 * item sizes come from the test environment instead of real content. A test creates a list, adds
 * items by numeric code, acts on them and compares the child order, the rectangles or the recorded
 * notifications. Sort keys live in a map shared by the tests, so it is emptied before each one.
 */
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlFrameListTests {

using namespace CtlTest;

namespace {

// Items sort by their key; codes without a key sort by code / 10.
std::map<u32, int> s_keys;

int KeyOf(FrameId item) {
    const u32 code = FrameGetChildId(item);
    auto k = s_keys.find(code);
    return k != s_keys.end() ? k->second : (int)(code / 10);
}

// Tells the list whether a belongs after b. Equal keys give 0 both ways, so the list alone decides
// where ties go: codes 10 and 11 both have key 1.
u32 ByKey(FrameId a, FrameId b) {
    return KeyOf(a) > KeyOf(b) ? 1 : 0;
}

class CtlFrameListTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        // The map is global and outlives a test, so keys left by an earlier one would change the
        // order here.
        s_keys.clear();
        // The handler captures the fixture, so it must not run after the fixture is gone. It only
        // listens: every message still goes on to FrameDefProc.
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                // Ids below FRAME_NOTIFY_EX are not recorded. For CTL_FRAMELIST_NOTIFY_ITEM the
                // data points to the item's own NotifyParams, so its id is copied out during the
                // call rather than keeping the pointer; otherwise the data is the value itself,
                // such as an item code.
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    raised.emplace_back(n->notifyId, n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM
                                                         ? reinterpret_cast<const NotifyParams*>(n->data)->notifyId
                                                         : n->data);
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId List(u32 style, bool selection = false) {
        FrameId list = FrameCreate(root, style, 0, selection ? CtlFrameListSelectProc : CtlFrameListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {100, 100});
        return list;
    }
    // An item 10 high.
    FrameId Add(FrameId list, u32 code) {
        FrameId item = CtlFrameListAddItem(list, 0, code, FrameTest::Proc, 0);
        // The size is keyed by frame id, so it can only be set once the item exists; tests that
        // check rectangles run Pass() afterwards.
        FrameTest::E().desired[item] = {50, 10};
        return item;
    }
    // Reads the codes by walking the sibling chain, so it shows the order of the children
    // themselves and needs no layout pass.
    static std::vector<u32> Order(FrameId list) {
        std::vector<u32> codes;
        for (FrameId c = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, c))
            codes.push_back(FrameGetChildId(c));
        return codes;
    }
    // Pairs of notification id and value, oldest first. Tests clear it just before the action they
    // check, so that setup leaves nothing in it.
    std::vector<std::pair<u32, uintptr_t>> raised;
};

TEST_F(CtlFrameListTest, ItemsKeepTheSortersOrder) {
    FrameId list = List(0);
    CtlFrameListSetSortHandler(list, ByKey);
    Add(list, 30);
    Add(list, 10);
    Add(list, 20);
    EXPECT_EQ(Order(list), (std::vector<u32>{10, 20, 30}));
    Add(list, 11);  // equal to the first: before it
    EXPECT_EQ(Order(list), (std::vector<u32>{11, 10, 20, 30}));
    // Code 25 has key 2, the same as 20 and below the 3 of 30, so it lands between those two.
    Add(list, 25);  // between
    Add(list, 39);  // equal to the last: after it
    EXPECT_EQ(Order(list), (std::vector<u32>{11, 10, 20, 25, 30, 39}));

    // A key that changes moves its item when repositioned.
    s_keys[10] = 5;
    // Changing the map alone moves nothing; the list has to be told. Key 5 exceeds the 3 of 30 and
    // 39, so item 10 goes last, and key 0 below then brings it to the front.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_REPOSITION, 10, 0);
    EXPECT_EQ(Order(list), (std::vector<u32>{11, 20, 25, 30, 39, 10}));
    s_keys[10] = 0;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_REPOSITION, 10, 0);
    EXPECT_EQ(Order(list), (std::vector<u32>{10, 11, 20, 25, 30, 39}));
}

TEST_F(CtlFrameListTest, SortingIsStable) {
    FrameId list = List(0);
    std::mt19937 random(62);
    std::vector<u32> codes;
    for (u32 code = 1; code <= 1000; ++code) {
        // With 1000 items on 37 keys, at least 28 share some key, so an unstable sort would be
        // likely to show.
        s_keys[code] = (int)(random() % 37);
        codes.push_back(code);
    }
    std::shuffle(codes.begin(), codes.end(), random);
    for (u32 code : codes)
        Add(list, code);
    // The items were added without a sorter and so stand in the shuffled order. Setting the
    // handler must sort them by itself, as no explicit sort comes before the check.
    CtlFrameListSetSortHandler(list, ByKey);
    std::stable_sort(codes.begin(), codes.end(), [](u32 a, u32 b) { return s_keys[a] < s_keys[b]; });
    EXPECT_EQ(Order(list), codes);
    // Sorting sorted items moves nothing.
    CtlFrameListSort(list);
    EXPECT_EQ(Order(list), codes);
}

TEST_F(CtlFrameListTest, HiddenItemsLeaveTheStackUnlessIncluded) {
    for (u32 style : {0u, (u32)CTL_FRAMELIST_STYLE_INCLUDE_HIDDEN}) {
        FrameId list = List(style);
        FrameId a = Add(list, 1), b = Add(list, 2), c = Add(list, 3);
        Pass();
        // Y grows upwards and the stack starts at the top: in a list 100 high, items 10 high begin
        // at 90, 80 and 70.
        EXPECT_EQ(FrameGetRect(a).y0, 90);
        EXPECT_EQ(FrameGetRect(b).y0, 80);
        EXPECT_EQ(FrameGetRect(c).y0, 70);
        EXPECT_EQ(FrameGetRect(c).x1, 100) << "items take the list's width";
        CtlFrameListShowItem(list, 2, false);
        Pass();
        EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
        // With item 2 hidden, item 3 moves up to 80, unless the style keeps the gap and leaves it
        // at 70. The measured height follows: 20 or 30.
        EXPECT_EQ(FrameGetRect(c).y0, style ? 70 : 80) << style;
        EXPECT_EQ(FrameMeasure(list, {100, 500}).y, style ? 30 : 20) << style;

        FrameId found = 99;
        u32 code = 99;
        // Looking for shown items skips hidden item 2 under both styles, as the style affects
        // layout, not visibility. The plain lookup below still finds it.
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, 1, &found, &code);
        EXPECT_EQ(code, 3u);
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, 1, &found, &code);
        EXPECT_EQ(code, 2u);
        CtlFrameListShowItem(list, 1, false);
        CtlFrameListShowItem(list, 3, false);
        // Nothing is shown now. Both variables hold results of earlier lookups, so the zeros prove
        // that a failed search overwrites them.
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &found, &code);
        EXPECT_EQ(found, 0u);
        EXPECT_EQ(code, 0u);
        FrameDestroy(list);
    }
}

TEST_F(CtlFrameListTest, MeasureFitsTheWidestItemOnRequest) {
    FrameId list = List(0);
    Add(list, 1);
    FrameId wide = Add(list, 2);
    FrameTest::E().desired[wide] = {70, 5};
    // Without the fit style the list takes the whole offered width of 100, though its widest item
    // wants 70. The height is the sum of the items, 10 + 5.
    EXPECT_EQ(FrameMeasure(list, {100, 500}).x, 100);
    EXPECT_EQ(FrameMeasure(list, {100, 500}).y, 15);
    FrameId fit = List(CTL_FRAMELIST_STYLE_FIT_WIDTH);
    FrameId item = Add(fit, 1);
    FrameTest::E().desired[item] = {70, 5};
    EXPECT_EQ(FrameMeasure(fit, {100, 500}).x, 70);
}

TEST_F(CtlFrameListTest, SelectionMovesToANeighbourOfAnItemThatGoes) {
    FrameId list = List(CTL_FRAMELIST_STYLE_KEEP_SELECTION, true);
    Add(list, 7);
    Add(list, 8);
    Add(list, 9);
    CtlFrameListSelectItem(list, 8);
    raised.clear();
    // The neighbour after the destroyed item is preferred, and the old item is reported deselected
    // before the new one is reported selected.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, 8, 0);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_DESELECTED, 8},
                                                               {CTL_FRAMELIST_NOTIFY_SELECTED, 9}}));
    raised.clear();
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, 9, 0);  // the last: the previous one
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_DESELECTED, 9},
                                                               {CTL_FRAMELIST_NOTIFY_SELECTED, 7}}));
    u32 code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 7u);
    // Hiding the only item leaves nothing to select.
    raised.clear();
    CtlFrameListShowItem(list, 7, false);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_DESELECTED, 7}}));
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));

    // Without the style the selection just goes.
    FrameId plain = List(0, true);
    Add(plain, 1);
    Add(plain, 2);
    CtlFrameListSelectItem(plain, 1);
    raised.clear();
    FrameSendMessage(plain, CTL_FRAMELIST_MSG_DESTROY_ITEM, 1, 0);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_DESELECTED, 1}}));
}

TEST_F(CtlFrameListTest, ItemsAskForTheSelectionAndHearOfIt) {
    FrameId list = List(CTL_FRAMELIST_STYLE_SELECT_FIRST, true);
    FrameId a = Add(list, 1);
    u32 code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 1u) << "the first item is selected";
    FrameId b = Add(list, 2);
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 1u) << "the second is not";
    // Adding items and selecting the first may already have logged messages; only those of the
    // coming switch should count.
    FrameTest::E().log.clear();
    raised.clear();
    FrameNotifyParent(b, 7, 0, 0);  // the item asks
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_DESELECTED, 1},
                                                               {CTL_FRAMELIST_NOTIFY_SELECTED, 2}}));
    EXPECT_EQ(FrameTest::Of(CTL_FRAMELIST_ITEM_MSG_DESELECTED).size(), 1u);
    // Besides the parent, the items themselves are told: the one losing the selection and the one
    // gaining it.
    EXPECT_EQ(FrameTest::Of(CTL_FRAMELIST_ITEM_MSG_DESELECTED)[0].first, a);
    EXPECT_EQ(FrameTest::Of(CTL_FRAMELIST_ITEM_MSG_SELECTED)[0].first, b);
    // Other notifications of the items reach the parent as the list's own.
    raised.clear();
    FrameNotifyParent(a, 12, 0, 0);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_ITEM, 12}}));
    // Destroying every item clears the selection first.
    raised.clear();
    // Only item 2 was selected, so a single deselection is expected; the selection must not hop to
    // item 1 while the items go.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
    EXPECT_EQ(raised, (std::vector<std::pair<u32, uintptr_t>>{{CTL_FRAMELIST_NOTIFY_DESELECTED, 2}}));
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

}  // namespace

}  // namespace CtlFrameListTests
