/*
 * Checks TList, an intrusive list whose links live inside the nodes and are found through a byte
 * offset, along with ListSplice and the LinkRing functions. One test fixes the stored pointer
 * layout, another replays random operations on a std::list model, and a table covers which nodes a
 * splice moves. The rest cover what destruction and copying do to membership, and misuse, which is
 * run in a child process because it is fatal. Most comparisons go through Ids, which reads a list
 * in both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

#include "Base/Rtl/List.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The two fields in front put the link at a nonzero offset, 8 bytes with a 4-byte int, so code
// that confuses a node's address with its link's address cannot pass by luck.
struct Node {
    int id = 0;
    u32 pad = 0;
    TLink link;
};

std::vector<int> Ids(const TList<Node>& list) {
    std::vector<int> ids;
    for (Node* n = list.Head(); n; n = list.Next(n))
        ids.push_back(n->id);
    // The backward walk must agree.
    std::vector<int> back;
    // Forward steps follow m_nextNode and backward steps m_prevLink, so damage to one chain alone
    // shows up as a mismatch here.
    for (Node* n = list.Tail(); n; n = list.Prev(n))
        back.push_back(n->id);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(ids, back);
    return ids;
}

std::vector<int> Ids(const std::list<int>& model) {
    return std::vector<int>(model.begin(), model.end());
}

}  // namespace

TEST(List, EmptyListAndTaggedEnd) {
    TList<Node> list(LINK_OFFSET(Node, link));
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    // The end pointer is the terminator's address minus the link offset, with bit 0 set: on a
    // 64-bit build it keeps the whole address.
    const uintptr_t expected = ((uintptr_t)&list.m_terminator - LINK_OFFSET(Node, link)) | 1;
    // With the link at offset 8 and the terminator at 0x1000, the value is 0xFF8 with bit 0 set,
    // or 0xFF9. An empty list's terminator therefore refers to itself.
    EXPECT_EQ(list.m_terminator.m_nextNode, expected);

    Node a, b;
    a.id = 1;
    b.id = 2;
    list.LinkTail(&a);
    list.LinkTail(&b);
    // The ring closes through the terminator: the last node carries the tagged end pointer and the
    // first node's previous link is the terminator. Next pointers hold node addresses, while
    // previous pointers hold link addresses.
    EXPECT_EQ(b.link.m_nextNode, expected);
    EXPECT_EQ(a.link.m_prevLink, &list.m_terminator);
    EXPECT_EQ(list.m_terminator.m_prevLink, &b.link);
    EXPECT_EQ(b.link.NextLink(), &list.m_terminator);

    // Setting the offset of a list made without one recomputes the end pointer.
    TList<Node> late;
    late.SetLinkOffset(LINK_OFFSET(Node, link));
    EXPECT_EQ(late.m_terminator.m_nextNode, ((uintptr_t)&late.m_terminator - LINK_OFFSET(Node, link)) | 1);
}

TEST(List, RandomOperationsMatchStdList) {
    constexpr int NODES = 500;
    std::vector<Node> nodes(NODES);
    for (int i = 0; i < NODES; ++i)
        nodes[i].id = i;
    TList<Node> list(LINK_OFFSET(Node, link));
    std::list<int> model;
    // Mirrors membership of the model, so each step can tell whether a node is linked without
    // searching.
    std::vector<bool> linked(NODES);
    std::mt19937 rng(1234);

    // The guard matters because find would return end() for an absent id, and erasing end() is
    // undefined. Callers must run this before they update linked[id].
    auto modelErase = [&](int id) {
        if (linked[id])
            model.erase(std::find(model.begin(), model.end(), id));
    };
    for (int op = 0; op < 100000; ++op) {
        int id = rng() % NODES;
        Node* node = &nodes[id];
        // Head and tail insertion get one draw in six each, relative insertion two, and unlinking
        // the remaining two.
        switch (rng() % 6) {
            case 0:  // head
                modelErase(id);
                list.LinkHead(node);
                model.push_front(id);
                linked[id] = true;
                break;
            case 1:  // tail
                modelErase(id);
                list.LinkTail(node);
                model.push_back(id);
                linked[id] = true;
                break;
            case 2:    // after or before another linked node (moves the node when linked)
            case 3: {  //
                int other = rng() % NODES;
                // A node cannot be its own anchor, which Link treats as fatal, and the anchor has
                // to be in the list. Such draws leave both sides untouched.
                if (other == id || !linked[other])
                    break;
                modelErase(id);
                // Since other differs from id and is linked, it is still in the model after the
                // erase and the search succeeds.
                auto it = std::find(model.begin(), model.end(), other);
                if (op % 2) {
                    list.Link(node, LIST_LINK_AFTER, &nodes[other]);
                    // std::list inserts in front of the given position, so inserting after the
                    // anchor needs the next iterator, which may be end().
                    model.insert(std::next(it), id);
                } else {
                    list.Link(node, LIST_LINK_BEFORE, &nodes[other]);
                    model.insert(it, id);
                }
                linked[id] = true;
                break;
            }
            default:
                modelErase(id);
                list.Unlink(node);  // unlinking an unlinked node does nothing
                linked[id] = false;
                EXPECT_FALSE(list.IsLinked(node));
                break;
        }
        // Checks the full order at 20 of the 100000 steps, the first being step 0; the final state
        // is compared after the loop.
        if (op % 5000 == 0) {
            ASSERT_EQ(Ids(list), Ids(model)) << "after operation " << op;
        }
    }
    ASSERT_EQ(Ids(list), Ids(model));
    EXPECT_EQ(list.Count(), model.size());

    list.UnlinkAll();
    EXPECT_TRUE(list.Empty());
    for (const Node& n : nodes) {
        EXPECT_FALSE(n.link.IsLinked());
        // An unlinked link is a ring of one: its previous link is itself and its next pointer
        // carries the end tag.
        EXPECT_EQ(n.link.m_prevLink, &n.link);
        EXPECT_TRUE(n.link.m_nextNode & 1);
    }
}

TEST(List, SpliceMovesRuns) {
    std::vector<Node> nodes(20);
    for (int i = 0; i < 20; ++i)
        nodes[i].id = i;
    // The moved run lies strictly between start and end, both of which stay in the source. With
    // start 1 and end 4, nodes 2 and 3 move; with start 3 and the terminator as end, 4 and 5 move;
    // neighbours such as 2 and 3 enclose nothing. Relative to the destination's terminator, before
    // means the tail and after means the head.
    struct Case {
        int start, end;  // -1 = the source's terminator
        u32 linkType;
        int existing;  // -1 = the destination's terminator
        std::vector<int> dest, source;
    };
    // Source holds 0..5, destination 10..12.
    const Case cases[] = {
        {-1, -1, LIST_LINK_BEFORE, -1, {10, 11, 12, 0, 1, 2, 3, 4, 5}, {}},
        {-1, -1, LIST_LINK_AFTER, -1, {0, 1, 2, 3, 4, 5, 10, 11, 12}, {}},
        {1, 4, LIST_LINK_AFTER, 10, {10, 2, 3, 11, 12}, {0, 1, 4, 5}},
        {1, 4, LIST_LINK_BEFORE, 10, {2, 3, 10, 11, 12}, {0, 1, 4, 5}},
        {3, -1, LIST_LINK_BEFORE, 12, {10, 11, 4, 5, 12}, {0, 1, 2, 3}},
        {-1, 2, LIST_LINK_AFTER, 12, {10, 11, 12, 0, 1}, {2, 3, 4, 5}},
        {2, 3, LIST_LINK_AFTER, 11, {10, 11, 12}, {0, 1, 2, 3, 4, 5}},  // empty run
    };
    for (const Case& c : cases) {
        // Both lists are rebuilt for each case from the same nodes, which the previous pair of
        // lists released when it was destroyed.
        TList<Node> source(LINK_OFFSET(Node, link)), dest(LINK_OFFSET(Node, link));
        for (int i = 0; i < 6; ++i)
            source.LinkTail(&nodes[i]);
        for (int i = 10; i < 13; ++i)
            dest.LinkTail(&nodes[i]);
        ListSplice(&dest, &source, c.start < 0 ? nullptr : &nodes[c.start],
                   c.end < 0 ? nullptr : &nodes[c.end], c.linkType,
                   c.existing < 0 ? nullptr : &nodes[c.existing]);
        EXPECT_EQ(Ids(dest), c.dest);
        EXPECT_EQ(Ids(source), c.source);
    }
}

TEST(List, DestroyedNodesAndHeadsLeaveCleanly) {
    TList<Node> list(LINK_OFFSET(Node, link));
    Node a, c;
    {
        Node b;
        list.LinkTail(&a);
        list.LinkTail(&b);
        list.LinkTail(&c);
    }  // b goes and takes itself out
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Next(&a), &c);

    // Declared outside the block so that it outlives the list and its link can still be inspected.
    Node d;
    {
        TList<Node> shortLived(LINK_OFFSET(Node, link));
        shortLived.LinkTail(&d);
    }  // the head goes: its node is left unlinked
    EXPECT_FALSE(d.link.IsLinked());

    // A copied object does not join its original's list.
    Node copy = a;
    EXPECT_FALSE(copy.link.IsLinked());
    EXPECT_EQ(list.Count(), 2u);

    CBaseList head16;
    ListHeadInit16(&head16);
    EXPECT_EQ(head16.LinkOffset(), 16u);
}

TEST(List, MisuseIsFatal) {
    struct Case {
        // The asserted expression that the child's output must contain, which shows that the
        // intended check fired and not some other one.
        const char* text;
        void (*body)();
    };
    const Case cases[] = {
        {"(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)",
         [] {
             TList<Node> list(LINK_OFFSET(Node, link));
             Node n;
             list.Link(&n, 3);
         }},
        {"m_linkOffset != LINK_OFFSET_UNINIT",
         [] {
             // No offset is given and SetLinkOffset is not called, so the list cannot locate the
             // link inside a node.
             TList<Node> list;
             Node n;
             list.LinkTail(&n);
         }},
        {"node != existingNode",
         [] {
             TList<Node> list(LINK_OFFSET(Node, link));
             Node n;
             list.LinkTail(&n);
             list.Link(&n, LIST_LINK_AFTER, &n);
         }},
        {"m_linkOffset == list->m_linkOffset",
         [] {
             // Offset 0 is a valid setting, so this trips the comparison of the two offsets and
             // not the check for a missing one.
             TList<Node> a(LINK_OFFSET(Node, link)), b(0);
             ListSplice(&a, &b, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
         }},
        {"sourceTerminator != &m_terminator",
         [] {
             TList<Node> a(LINK_OFFSET(Node, link));
             // One list serves as both source and destination, so the offsets agree and only the
             // check on the terminators can object.
             ListSplice(&a, &a, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
         }},
    };
    for (const Case& c : cases) {
        // The assertion ends the child with exit code 1, and the test process goes on to the next
        // case.
        auto r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
}

TEST(List, LinkRings) {
    LinkRing recs[4];
    for (LinkRing& r : recs)
        LinkRingInit(&r);
    // Inserting each record after the one before it builds the ring 0, 1, 2, 3 and back to 0.
    for (int i = 1; i < 4; ++i)
        LinkRingInsertAfter(&recs[i - 1], &recs[i]);
    int owner = 0;
    // Setting the owner through one record reaches the whole ring.
    LinkRingSetOwner(&recs[2], &owner);
    for (LinkRing& r : recs)
        EXPECT_EQ(r.m_owner, &owner);
    EXPECT_EQ(recs[3].m_next, &recs[0]);
    EXPECT_EQ(recs[0].m_prev, &recs[3]);

    // Resetting through one member dissolves the entire ring: each record ends up linked to itself
    // with no owner.
    LinkRingReset(&recs[1]);
    for (LinkRing& r : recs) {
        EXPECT_EQ(r.m_next, &r);
        EXPECT_EQ(r.m_prev, &r);
        EXPECT_EQ(r.m_owner, nullptr);
    }
}
