// The placement container's layout by the flags its place derives (the far corner kept when the
// container grows), and the frame queues: activation by priority then by time in line across
// queues, an item that stays visible when asked to, the queries, a queue that goes with its last
// item, and random runs of every item operation against a model of the line.
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "Kx/Ui/Common/UiPlacement.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace UiPlacementTests {

namespace {

// Drives frames under a test root and checks where a container puts its child and which item a
// group of queues shows. Every item runs ItemProc and a listener frame can run ListenerProc; both
// write to the one Items record behind I(), which the fixture empties before each test, while
// keepShown steers ItemProc's reply. Tests act through Queue, Enqueue and Notify, then read back
// the active item, visibility and user data. The random test applies each operation to the queues
// and to Model and compares the two after every step. Rectangles are read only after a Pass().
constexpr float ITEM_W = 100, ITEM_H = 50;

struct Items {
    std::map<FrameId, std::vector<u32>> heard;  // queue messages 70..72 by item
    // Only the presence of a key counts, not its value, so taking back a "keep" means erasing the
    // entry; storing 0 would still keep the item shown.
    std::map<FrameId, u32> keepShown;           // items that answer 0 to message 71
    std::vector<uintptr_t> shownBroadcasts;
};
// One static record, because the frame procs are plain functions that get no pointer to the
// fixture.
Items& I() {
    static Items items;
    return items;
}

// Answers the queue's messages itself and returns 0 without reaching FrameDefProc. The reply to a
// removal goes through the word wparam points to: it is set to 0 for an item in keepShown and
// otherwise stays as the sender left it.
i32 ItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_MEASURE: {
            const auto* m = reinterpret_cast<const FrameMsgMeasure*>(wparam);
            m->answer[0] = ITEM_W;
            m->answer[1] = ITEM_H;
            return 0;
        }
        case UI_QUEUE_ITEM_ACTIVATE:
        case UI_QUEUE_ITEM_SIBLING_ENQUEUED: I().heard[hdr.frameId].push_back(hdr.msgId); return 0;
        case UI_QUEUE_ITEM_REMOVING:
            I().heard[hdr.frameId].push_back(hdr.msgId);
            if (I().keepShown.count(hdr.frameId))
                *reinterpret_cast<u32*>(wparam) = 0;
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 ListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Here wparam is the address of an array whose first word tells shown (1) from hidden (0). A
    // broadcast with a zero lparam is not recorded.
    if (hdr.msgId == UI_MSG_QUEUE_ITEM_SHOWN && lparam)
        I().shownBroadcasts.push_back(reinterpret_cast<const uintptr_t*>(wparam)[0]);
    return FrameDefProc(hdr, wparam, lparam);
}

class UiPlacementTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        // The record outlives a test, so broadcasts or keepShown entries from an earlier one would
        // upset the counts and replies here.
        I() = Items{};
    }
    // Takes a new child id under root on each call, counting from 1. Tests that create other
    // frames beside queues must pick ids out of that run, as the listener does with 99.
    FrameId Queue(u32 priority, u32 style = 0) {
        const u32 param[1] = {priority};
        return FrameCreate(root, style, next++, UiFrameQueueProc, (uintptr_t)param, nullptr);
    }
    // Returns the new item's frame id, while the queue's remove and get messages address the item
    // by childId. Keep childId unique within a queue.
    static FrameId Enqueue(FrameId queue, u32 childId) {
        const UiPlacementItemParams p{0, childId, ItemProc, 0};
        return (FrameId)FrameSendMessage(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&p, 0);
    }
    static void Notify(FrameId item, u32 notifyId, uintptr_t data = 0) { FrameNotifyParent(item, notifyId, data, 0); }
    u32 next = 1;
};

TEST_F(UiPlacementTest, ChildrenTakeTheSideTheContainersPlaceNames) {
    struct Case {
        FrameVec2 at;  // the container's place in the 1024 x 768 root (400 x 300)
        // Expected offset of the 100 x 50 child inside the container. Far is 400 - 100 = 300 and
        // 300 - 50 = 250; centred is half of that, 150 and 125. The container itself is far at
        // 1024 - 400 = 624 and centred at 312.
        FrameVec2 child;
    } cases[] = {
        {{0, 0}, {0, 0}},                          // near both edges
        {{624, 468}, {300, 250}},                  // far both edges
        {{312, 234}, {150, 125}},                  // centred both ways
        {{0, 468}, {0, 250}},                      // left, far vertically
        {{624, 234}, {300, 125}},                  // right, centred vertically
    };
    for (const Case& c : cases) {
        const FrameId container = FrameCreate(root, 0, 50, UiPlacementContainerProc, 0, nullptr);
        const FrameId child = UiPlacementContainerAdd(container, 0, 3, ItemProc, 0);
        ASSERT_NE(child, 0u);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 3), child);
        // The child was added before this rectangle was set, so its side has to follow from the
        // place given here.
        FrameSetRect(container, c.at, {400, 300});
        Pass();
        const FrameRect r = FrameGetRect(child), outer = FrameGetRect(container);
        EXPECT_FLOAT_EQ(r.x0 - outer.x0, c.child.x) << c.at.x << "," << c.at.y;
        EXPECT_FLOAT_EQ(r.y0 - outer.y0, c.child.y) << c.at.x << "," << c.at.y;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, ITEM_W);
        // The container takes exactly the size it is offered.
        EXPECT_EQ(FrameMeasure(container, {123, 45}).x, 123);
        FrameDestroy(container);
    }
}

TEST_F(UiPlacementTest, AContainerInTheFarCornerKeepsItsChildrenThereWhenItGrows) {
    const FrameId container = FrameCreate(root, 0, 50, UiPlacementContainerProc, 0, nullptr);
    const FrameId child = UiPlacementContainerAdd(container, 0, 3, ItemProc, 0);
    FrameSetRect(container, {624, 468}, {400, 300});
    Pass();
    // Frame rectangles are the root's: the child's place in the container is the difference.
    EXPECT_FLOAT_EQ(FrameGetRect(child).x0 - FrameGetRect(container).x0, 300);
    // The far corner stays put: 224 + 800 = 1024 and 168 + 600 = 768, as before. The child must
    // therefore move to 800 - 100 = 700 and 600 - 50 = 550 within the container.
    FrameSetRect(container, {224, 168}, {800, 600});
    Pass();
    EXPECT_FLOAT_EQ(FrameGetRect(child).x0 - FrameGetRect(container).x0, 700);
    EXPECT_FLOAT_EQ(FrameGetRect(child).y0 - FrameGetRect(container).y0, 550);
    FrameSendMessage(container, UI_PLACE_MSG_REMOVE, 3, 0);
    EXPECT_EQ(UiPlacementContainerGetItem(container, 3), 0u);
    FrameDestroy(container);
}

TEST_F(UiPlacementTest, AHigherPriorityGoesFirstThenTimeInLineAcrossQueues) {
    const FrameId listener = FrameCreate(root, 0, 99, ListenerProc, 0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_QUEUE_ITEM_SHOWN);
    const FrameId low1 = Queue(5), low2 = Queue(5), high = Queue(9);
    const FrameId a = Enqueue(low1, 1);  // shown at once
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ(I().heard[a], std::vector<u32>{UI_QUEUE_ITEM_ACTIVATE});
    const FrameId b = Enqueue(low2, 1);
    const FrameId c = Enqueue(low1, 2);  // a sibling of the active item: it hears 72
    EXPECT_EQ(I().heard[a], (std::vector<u32>{UI_QUEUE_ITEM_ACTIVATE, UI_QUEUE_ITEM_SIBLING_ENQUEUED}));
    // A higher priority does not displace the item already shown; it only decides who comes next,
    // so h stays hidden until a is done.
    const FrameId h = Enqueue(high, 1);
    EXPECT_FALSE(FrameIsShown(b));
    EXPECT_FALSE(FrameIsShown(h));
    // The queries of an item.
    u32 out = 7;
    // out starts at 7 and the expected answers alternate 1, 0, 1, 0, so a query that wrote nothing
    // would fail its check.
    Notify(a, UI_QUEUE_NOTIFY_IS_ACTIVE, (uintptr_t)&out);
    EXPECT_EQ(out, 1u);
    Notify(b, UI_QUEUE_NOTIFY_IS_ACTIVE, (uintptr_t)&out);
    EXPECT_EQ(out, 0u);
    Notify(a, UI_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, (uintptr_t)&out);
    EXPECT_EQ(out, 1u);
    // c shares its queue with a but nothing was enqueued after it, so having a sibling is not
    // enough for a 1.
    Notify(c, UI_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, (uintptr_t)&out);
    EXPECT_EQ(out, 0u);
    // Priority 9 before the older items of priority 5, then b before c (it waited longer).
    for (FrameId expected : {h, b, c}) {
        // Each round ends the current active item: a's end brings h, h's end brings b, b's end
        // brings c.
        Notify(UiFrameQueueGetActive(), UI_QUEUE_NOTIFY_DONE);
        EXPECT_EQ(UiFrameQueueGetActive(), expected);
        EXPECT_TRUE(FrameIsShown(expected));
    }
    EXPECT_FALSE(FrameIsShown(a));
    // Being done hides an item and takes it out of the line but does not destroy it: its user
    // data, which holds its number while it waits, can still be read.
    EXPECT_EQ(FrameGetUserData(a), UI_QUEUE_NOT_WAITING);
    Notify(c, UI_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    // Activated four times, hidden four times.
    EXPECT_EQ(std::count(I().shownBroadcasts.begin(), I().shownBroadcasts.end(), 1u), 4);
    EXPECT_EQ(std::count(I().shownBroadcasts.begin(), I().shownBroadcasts.end(), 0u), 4);
    FrameDestroy(listener);
}

TEST_F(UiPlacementTest, RemovalAsksAShownItemAndDestroysAHiddenOne) {
    const FrameId q = Queue(1);
    const FrameId a = Enqueue(q, 1), b = Enqueue(q, 2), c = Enqueue(q, 3);
    // A hidden item is destroyed.
    FrameSendMessage(q, UI_QUEUE_MSG_REMOVE, 3, 0);
    EXPECT_FALSE(FrameIsValid(c));
    // The active item answers 0: it stays visible but no longer waits, and b takes over.
    I().keepShown[a] = 1;
    FrameSendMessage(q, UI_QUEUE_MSG_REMOVE, 1, 0);
    EXPECT_EQ(I().heard[a].back(), UI_QUEUE_ITEM_REMOVING);
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ(FrameGetUserData(a), UI_QUEUE_NOT_WAITING);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    // A shown item that does not wait is left alone.
    const size_t heard = I().heard[a].size();
    // a is still shown but has left the line, so this second removal must not even ask it: the
    // count of heard messages stays the same.
    FrameSendMessage(q, UI_QUEUE_MSG_REMOVE, 1, 0);
    EXPECT_TRUE(FrameIsValid(a));
    EXPECT_EQ(I().heard[a].size(), heard);
    EXPECT_EQ((FrameId)FrameSendMessage(q, UI_QUEUE_MSG_GET_ITEM, 2, 0), b);
    // Clearing the queue destroys every item and leaves nothing active.
    FrameSendMessage(q, UI_QUEUE_MSG_CLEAR, 0, 0);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    FrameDestroy(q);
}

TEST_F(UiPlacementTest, AQueueOfTheSelfDestroyingStyleGoesWithItsLastItemAndTheNextQueueTakesOver) {
    const FrameId other = Queue(1);
    const FrameId q = Queue(2, UI_QUEUE_STYLE_SELF_DESTROY);
    const FrameId a = Enqueue(q, 1);
    const FrameId b = Enqueue(other, 1);
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    // The item is destroyed directly, not through a queue message, so the queue has to notice the
    // loss of its child by itself.
    FrameDestroy(a);
    EXPECT_FALSE(FrameIsValid(q));
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    // Destroying the queue of the active item hands over to the others (none left here).
    FrameDestroy(other);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

// The line as the queues promise to keep it.
struct Model {
    struct Queue {
        FrameId id;
        u32 priority;
        std::vector<FrameId> order;  // child order
    };
    struct Item {
        u32 queue;  // index
        // The item's number in line, or UI_QUEUE_NOT_WAITING; compared with the frame's user data
        // after each step.
        u32 state = UI_QUEUE_NOT_WAITING;
        bool shown = false;
    };
    // Queues of equal priority must stand next to each other, since Choose treats each run of
    // equal priorities as one group.
    std::vector<Queue> queues;  // in registry order
    std::map<FrameId, Item> items;
    FrameId active = 0;
    u32 sequence = 0;

    // Hands out the next number and skips UI_QUEUE_NOT_WAITING, which would make a waiting item
    // look as if it had left the line.
    u32 Next() {
        const u32 n = sequence++;
        if (sequence == UI_QUEUE_NOT_WAITING)
            sequence = 0;
        return n;
    }
    // The item must be in both items and its queue's order; erasing at end() is undefined.
    void MoveToEnd(FrameId item) {
        auto& order = queues[items[item].queue].order;
        order.erase(std::find(order.begin(), order.end(), item));
        order.push_back(item);
    }
    // Goes through the priority groups from the highest and stops at the first with a waiting
    // item. Within a group the first waiting item of each queue competes and the lowest number
    // wins. With none waiting, active stays 0.
    void Choose() {
        active = 0;
        for (size_t g = 0; g < queues.size();) {
            size_t e = g;
            FrameId best = 0;
            for (; e < queues.size() && queues[e].priority == queues[g].priority; ++e)
                for (FrameId i : queues[e].order)
                    if (items[i].state != UI_QUEUE_NOT_WAITING) {
                        if (!best || items[i].state < items[best].state)
                            best = i;
                        // Later items of this queue do not compete, even with a lower number.
                        // After the numbers wrap, an item holding 0xFFFFFFFD still goes before a
                        // younger one holding 0 in its own queue, yet loses to a 0 in another
                        // queue of the same priority.
                        break;
                    }
            if (best) {
                active = best;
                items[best].shown = true;
                return;
            }
            g = e;
        }
    }
    // The state is cleared before Choose runs, otherwise the leaving item could be picked again.
    void Leave(FrameId item, bool hide) {
        items[item].state = UI_QUEUE_NOT_WAITING;
        MoveToEnd(item);
        if (hide)
            items[item].shown = false;
        if (item == active)
            Choose();
    }
};

TEST_F(UiPlacementTest, RandomRunsAgainstAModelOfTheLine) {
    for (u32 seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        Model m;
        // Registry order: priority high first, the newest first among equals.
        const u32 priorities[] = {5, 9, 5, 1};
        for (u32 p : priorities) {
            const FrameId id = Queue(p);
            Model::Queue q{id, p, {}};
            // Inserting before the first queue of equal or lower priority turns 5, 9, 5, 1 into 9,
            // second 5, first 5, 1.
            auto at = std::find_if(m.queues.begin(), m.queues.end(), [p](const Model::Queue& e) { return e.priority <= p; });
            m.queues.insert(at, q);
        }
        // Start just before the end of the numbers: -1 is never given.
        UiFrameQueueSetSequence(0xFFFFFFFDu);
        // The model starts from the same number, so the first items get 0xFFFFFFFD and 0xFFFFFFFE
        // and the third gets 0. Every seed thus crosses the wrap early.
        m.sequence = 0xFFFFFFFDu;
        u32 childId = 100;
        for (u32 step = 0; step < 300; ++step) {
            std::vector<FrameId> live;
            for (auto& [id, item] : m.items)
                live.push_back(id);
            // With no items only an enqueue makes sense. Otherwise 5 and 6 both fall to the
            // default case, making removal twice as likely as any other operation.
            const u32 op = live.empty() ? 0 : rng() % 7;
            const FrameId item = live.empty() ? 0 : live[rng() % live.size()];
            switch (op) {
                case 0: {
                    const u32 qi = rng() % m.queues.size();
                    const FrameId id = Enqueue(m.queues[qi].id, childId++);
                    Model::Item it;
                    it.queue = qi;
                    it.state = m.Next();
                    m.items[id] = it;
                    m.queues[qi].order.push_back(id);
                    // Active is 0 only when nobody waits, so the newcomer can be taken without
                    // Choose.
                    if (!m.active) {
                        m.active = id;
                        m.items[id].shown = true;
                    }
                    break;
                }
                case 1: Notify(item, UI_QUEUE_NOTIFY_DONE); m.Leave(item, true); break;
                case 2:
                    Notify(item, UI_QUEUE_NOTIFY_LEAVE);
                    // Unlike Leave, this neither hides the item nor calls Choose: an active item
                    // stays active and shown although it no longer waits.
                    m.items[item].state = UI_QUEUE_NOT_WAITING;
                    m.MoveToEnd(item);
                    break;
                // Hiding changes visibility alone, so the active item can be hidden and still hold
                // its turn and number.
                case 3: Notify(item, UI_QUEUE_NOTIFY_HIDE); m.items[item].shown = false; break;
                case 4:
                    Notify(item, UI_QUEUE_NOTIFY_WAIT_AGAIN);
                    // Ignored for the active item, even one that gave up its number, and for an
                    // item still waiting, which keeps its older place.
                    if (item != m.active && m.items[item].state == UI_QUEUE_NOT_WAITING) {
                        m.items[item].state = m.Next();
                        m.MoveToEnd(item);
                        if (!m.active)
                            m.Choose();
                    }
                    break;
                default: {
                    const bool keep = rng() % 2;
                    if (keep)
                        I().keepShown[item] = 1;
                    else
                        I().keepShown.erase(item);
                    const Model::Item it = m.items[item];
                    FrameSendMessage(m.queues[it.queue].id, UI_QUEUE_MSG_REMOVE, FrameGetChildId(item), 0);
                    // Three outcomes: a hidden item is destroyed, even if active; a shown one that
                    // waits leaves the line and is hidden unless kept; a shown one that does not
                    // wait is untouched.
                    if (!it.shown) {
                        auto& order = m.queues[it.queue].order;
                        order.erase(std::find(order.begin(), order.end(), item));
                        m.items.erase(item);
                        if (item == m.active)
                            m.Choose();
                    } else if (it.state != UI_QUEUE_NOT_WAITING) {
                        m.Leave(item, !keep);
                    }
                    break;
                }
            }
            ASSERT_EQ(UiFrameQueueGetActive(), m.active) << "seed " << seed << " step " << step << " op " << op;
            // Checks all items, not just the one operated on, so a side effect on another item
            // shows at the step that caused it.
            for (auto& [id, it] : m.items) {
                ASSERT_TRUE(FrameIsValid(id));
                ASSERT_EQ(FrameIsShown(id), it.shown) << "seed " << seed << " step " << step;
                ASSERT_EQ((u32)FrameGetUserData(id), it.state) << "seed " << seed << " step " << step;
            }
        }
        // These queues lack the self-destroying style and so outlast their items; they are
        // destroyed here so that the next seed starts with an empty line.
        for (const Model::Queue& q : m.queues)
            FrameDestroy(q.id);
        EXPECT_EQ(UiFrameQueueGetActive(), 0u);
        I() = Items{};
    }
}

}  // namespace

}  // namespace UiPlacementTests
