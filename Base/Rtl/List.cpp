/*
 * Implements intrusive doubly linked lists, whose links live inside the nodes, and simple owner
 * rings. A list is a circle closed by a terminator link: previous pointers lead to links, while
 * next pointers lead to whole nodes, so going forward needs the link offset. The lowest bit of a
 * next pointer marks the terminator, which is why links must be aligned. Linking a node first
 * takes it out of its current list, and no function here frees a node.
 */
#include "Base/Rtl/List.h"

CBaseList::~CBaseList() {
    // A list whose offset was never set cannot have taken a node, because ListLink asserts on it.
    if (m_linkOffset != LINK_OFFSET_UNINIT)
        ListUnlinkAll(this);
}

void CBaseList::SetLinkOffset(u32 linkOffset) {
    // Setting the offset resets the terminator, which would strand any nodes still linked to it.
    ASSERTMSG(!HeadNode(), "!Head()");
    m_linkOffset = linkOffset;
    ListTerminatorInit(&m_terminator, linkOffset);
}

void ListLink(CBaseList* list, void* node, u32 linkType, void* existingNode) {
    ASSERTMSG(list->m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    ListLinkAt(&list->m_terminator, list->m_linkOffset, node, linkType, existingNode);
}

void ListTerminatorInit(TLink* terminator, u32 linkOffset) {
    terminator->m_prevLink = terminator;
    // An empty list points at itself. The offset is subtracted so that clearing the tag and adding
    // it back gives the terminator: at 0x1000 with offset 16 the value is 0xFF1, then 0xFF0, then
    // 0x1000 again.
    terminator->m_nextNode = ((uintptr_t)terminator - linkOffset) | 1;
}

void ListLinkAt(TLink* terminator, u32 linkOffset, void* node, u32 linkType, void* existingNode) {
    ASSERT(node != existingNode);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    ASSERTMSG(!ListTermCheck((uintptr_t)node), "!TermCheck(ptr)");

    TLink* link = (TLink*)((u8*)node + linkOffset);
    ASSERTMSG(!((uintptr_t)link & 3), "!((unsigned_ptr)this & 3)");
    // This has to precede reading the neighbours, as they change if the node is already in this
    // list.
    link->Unlink();

    // Without an existing node the terminator is the reference: linking after it makes the node
    // the head, linking before it makes it the tail.
    TLink* ref = existingNode ? (TLink*)((u8*)existingNode + linkOffset) : terminator;
    if (linkType == LIST_LINK_AFTER) {
        if (existingNode)
            ASSERTMSG(linkOffset == ref->CalcLinkOffset(), "linkOffset == CalcLinkOffset()");
        TLink* next = (TLink*)((ref->m_nextNode & ~(uintptr_t)1) + linkOffset);
        link->m_prevLink = ref;
        link->m_nextNode = ref->m_nextNode;
        next->m_prevLink = link;
        ref->m_nextNode = (uintptr_t)node;
    } else {
        TLink* prev = ref->m_prevLink;
        link->m_prevLink = prev;
        // The previous link's next value already names the reference, tag included if that is the
        // terminator, so it is copied unchanged.
        link->m_nextNode = prev->m_nextNode;
        prev->m_nextNode = (uintptr_t)node;
        ref->m_prevLink = link;
    }
}

void ListUnlink(CBaseList* list, void* node) {
    ASSERT(node);
    list->LinkOf(node)->Unlink();
}

void ListUnlinkAll(CBaseList* list) {
    ListUnlinkAllAt(&list->m_terminator);
}

void ListUnlinkAllAt(TLink* terminator) {
    // Going backwards from the tail needs no link offset, so this also serves bare terminators
    // such as hash slots.
    while (terminator->m_prevLink != terminator)
        terminator->m_prevLink->Unlink();
}

// Moves the nodes strictly between startNode and endNode; a null stands for the source's
// terminator, so two nulls move everything. From A, B, C, D with A and D given, B and C move.
// startNode must come before endNode. Only the links at the edges change, whatever the length of
// the run.
void ListSplice(CBaseList* list, CBaseList* source, void* startNode, void* endNode, u32 linkType,
                void* existingNode) {
    const u32 m_linkOffset = list->m_linkOffset;
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERTMSG(m_linkOffset == source->m_linkOffset, "m_linkOffset == list->m_linkOffset");
    TLink* sourceTerminator = &source->m_terminator;
    ASSERTMSG(sourceTerminator != &list->m_terminator, "sourceTerminator != &m_terminator");

    TLink* startLink = startNode ? source->LinkOf(startNode) : sourceTerminator;
    TLink* endLink = endNode ? source->LinkOf(endNode) : sourceTerminator;
    uintptr_t firstNode = startLink->m_nextNode;
    TLink* firstLink = (TLink*)((firstNode & ~(uintptr_t)1) + m_linkOffset);
    if (firstLink == endLink)
        return;  // nothing lies between the two
    TLink* lastLink = endLink->m_prevLink;
    uintptr_t lastNextNode = lastLink->m_nextNode;
    ASSERTMSG(!ListTermCheck(firstNode), "firstNode");
    ASSERT(lastNextNode);

    // Close the gap in the source.
    startLink->m_nextNode = lastNextNode;
    endLink->m_prevLink = startLink;

    // Find the two links of the destination between which the run goes.
    TLink* ref = existingNode ? list->LinkOf(existingNode) : &list->m_terminator;
    TLink* beforeLink;  // the link that will precede the run
    TLink* afterLink;   // the link that will follow it
    switch (linkType) {
        case LIST_LINK_AFTER:
            beforeLink = ref;
            afterLink = (TLink*)((ref->m_nextNode & ~(uintptr_t)1) + m_linkOffset);
            break;
        case LIST_LINK_BEFORE:
            beforeLink = ref->m_prevLink;
            afterLink = ref;
            break;
        default:
            ASSERT_SWITCH(linkType);
    }
    ASSERT(firstLink != beforeLink);

    // The run's tail takes over the old next value before beforeLink is pointed at the run's first
    // node.
    lastLink->m_nextNode = beforeLink->m_nextNode;
    firstLink->m_prevLink = beforeLink;
    beforeLink->m_nextNode = firstNode;
    afterLink->m_prevLink = lastLink;
}

void ListHeadInit16(CBaseList* list) {
    list->SetLinkOffset(16);
}

u32 ListCount(const CBaseList* list) {
    u32 count = 0;
    for (void* node = list->HeadNode(); node; node = list->NextNode(node))
        ++count;
    return count;
}

void LinkRingInit(LinkRing* rec) {
    rec->m_prev = rec;
    rec->m_next = rec;
    rec->m_owner = nullptr;
}

void LinkRingInsertAfter(LinkRing* ring, LinkRing* rec) {
    // A record that points at itself is in no other ring; inserting one that is not would break
    // its old neighbours.
    ASSERT(rec->m_next == rec);
    rec->m_prev = ring;
    rec->m_next = ring->m_next;
    // The old successor is reached through ring->m_next, so it must be updated before that pointer
    // is replaced.
    ring->m_next->m_prev = rec;
    ring->m_next = rec;
}

void LinkRingReset(LinkRing* first) {
    LinkRing* rec = first;
    while (rec->m_next != rec) {
        // Saved first because the record is about to point at itself. In a ring of A, B, C the
        // walk returns to A, finds it already self-linked and stops.
        LinkRing* next = rec->m_next;
        rec->m_prev = rec;
        rec->m_next = rec;
        rec->m_owner = nullptr;
        rec = next;
    }
}

void LinkRingSetOwner(LinkRing* first, void* owner) {
    LinkRing* rec = first;
    // Testing at the end lets a record alone in its ring get the owner too.
    do {
        rec->m_owner = owner;
        rec = rec->m_next;
    } while (rec != first);
}
