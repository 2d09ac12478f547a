// Intrusive doubly linked lists.
//
// Each listed object embeds a TLink; the list knows the byte offset of that link inside its
// objects, so that linking needs no allocation. A link holds the previous link and the next
// object (not its link). The end of a list is marked by a tagged pointer with bit 0 set: the
// address of the list's own terminator link minus the link offset, so that "the object whose
// link is the terminator" closes the ring. Objects, and therefore links, are at least 4-byte
// aligned, which keeps bit 0 of every real object pointer clear.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

constexpr u32 LINK_OFFSET_UNINIT = 0xDDDDDDDD;

enum : u32 {
    LIST_LINK_AFTER = 1,
    LIST_LINK_BEFORE = 2,
};

// Byte offset of a link member inside its object (any class without virtual bases).
#define LINK_OFFSET(type, member)                                                                        \
    ([]() constexpr {                                                                                    \
        _Pragma("GCC diagnostic push")                                                                   \
            _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return (u32)offsetof(type, member); \
        _Pragma("GCC diagnostic pop")                                                                    \
    }())

inline bool ListTermCheck(uintptr_t nodePtr) {
    return (nodePtr & 1) != 0;
}

struct TLink {
    TLink* m_prevLink;     // the previous link, or the list's terminator
    uintptr_t m_nextNode;  // the next object; bit 0 set marks the end of the list

    TLink() { InitUnlinked(); }
    // Copying an object does not copy its membership of a list.
    TLink(const TLink&) { InitUnlinked(); }
    TLink& operator=(const TLink&) { return *this; }
    // A destroyed object leaves its list.
    ~TLink() { Unlink(); }

    bool IsLinked() const { return m_prevLink != this; }

    void InitUnlinked() {
        ASSERTMSG(!((uintptr_t)this & 3), "!((unsigned_ptr)this & 3)");
        m_prevLink = this;
        m_nextNode = (uintptr_t)this | 1;
        ASSERTMSG(!ListTermCheck((uintptr_t)this), "!TermCheck(ptr)");
    }

    // The offset of this link inside its object, from the previous link's pointer to it.
    uintptr_t CalcLinkOffset() const { return (uintptr_t)this - (m_prevLink->m_nextNode & ~(uintptr_t)1); }

    // The link of the next object (the terminator at the end of the list).
    TLink* NextLink() const { return (TLink*)((m_nextNode & ~(uintptr_t)1) + CalcLinkOffset()); }

    // Takes the link out of its list and resets it; an unlinked link stays as it is.
    void Unlink() {
        if (!IsLinked())
            return;
        TLink* next = NextLink();
        next->m_prevLink = m_prevLink;
        m_prevLink->m_nextNode = m_nextNode;
        m_prevLink = this;
        m_nextNode = (uintptr_t)this | 1;
    }
};

// The untyped list head that the out-of-line list code works on.
class CBaseList {
public:
    CBaseList() : m_linkOffset(LINK_OFFSET_UNINIT) { m_terminator.m_nextNode = EndPtr(); }
    explicit CBaseList(u32 linkOffset) : m_linkOffset(linkOffset) { m_terminator.m_nextNode = EndPtr(); }
    // Nodes still listed when the head goes are left unlinked.
    ~CBaseList();
    CBaseList(const CBaseList&) = delete;
    CBaseList& operator=(const CBaseList&) = delete;

    // Sets the link offset of a list that has none yet.
    void SetLinkOffset(u32 linkOffset);
    u32 LinkOffset() const { return m_linkOffset; }

    bool Empty() const { return ListTermCheck(m_terminator.m_nextNode); }
    TLink* LinkOf(const void* node) const { return (TLink*)((u8*)node + m_linkOffset); }
    void* NodeOf(const TLink* link) const { return (u8*)link - m_linkOffset; }
    void* HeadNode() const { return Empty() ? nullptr : (void*)m_terminator.m_nextNode; }
    void* TailNode() const {
        return m_terminator.m_prevLink == &m_terminator ? nullptr : NodeOf(m_terminator.m_prevLink);
    }
    void* NextNode(const void* node) const {
        uintptr_t next = LinkOf(node)->m_nextNode;
        return ListTermCheck(next) ? nullptr : (void*)next;
    }
    void* PrevNode(const void* node) const {
        TLink* prev = LinkOf(node)->m_prevLink;
        return prev == &m_terminator ? nullptr : NodeOf(prev);
    }
    bool IsNodeLinked(const void* node) const { return LinkOf(node)->IsLinked(); }

    // The tagged end pointer that the last node's link holds.
    uintptr_t EndPtr() const { return ((uintptr_t)&m_terminator - m_linkOffset) | 1; }

    u32 m_linkOffset;
    TLink m_terminator;
};

// Links node after or before existingNode (null: the terminator, so AFTER puts it at the head
// and BEFORE at the tail). A node that is linked already is first unlinked, so this moves it.
void ListLink(CBaseList* list, void* node, u32 linkType, void* existingNode);

// Lists kept as a bare terminator link, their link offset kept by their owner (the slot lists
// of hash tables, many to one offset). The list operations above work through these.
// Makes terminator the head of an empty list of nodes that carry their link at linkOffset.
void ListTerminatorInit(TLink* terminator, u32 linkOffset);
// ListLink on such a list.
void ListLinkAt(TLink* terminator, u32 linkOffset, void* node, u32 linkType, void* existingNode);
// Unlinks every node, from the tail.
void ListUnlinkAllAt(TLink* terminator);
void ListUnlink(CBaseList* list, void* node);
// Unlinks every node, from the tail, and empties the list.
void ListUnlinkAll(CBaseList* list);
// Moves the nodes of source strictly between startNode and endNode (null: the source's
// terminator, so null for both moves all of them) into list after or before existingNode,
// keeping their order.
void ListSplice(CBaseList* list, CBaseList* source, void* startNode, void* endNode, u32 linkType,
                void* existingNode);
// Gives an empty head whose nodes carry their link at offset 16.
void ListHeadInit16(CBaseList* list);
// Number of nodes (walks the list).
u32 ListCount(const CBaseList* list);

template <class T>
class TList : public CBaseList {
public:
    TList() = default;
    explicit TList(u32 linkOffset) : CBaseList(linkOffset) {}

    T* Head() const { return (T*)HeadNode(); }
    T* Tail() const { return (T*)TailNode(); }
    T* Next(const T* node) const { return (T*)NextNode(node); }
    T* Prev(const T* node) const { return (T*)PrevNode(node); }
    bool IsLinked(const T* node) const { return IsNodeLinked(node); }
    u32 Count() const { return ListCount(this); }

    void Link(T* node, u32 linkType = LIST_LINK_BEFORE, T* existingNode = nullptr) {
        ListLink(this, node, linkType, existingNode);
    }
    void LinkHead(T* node) { ListLink(this, node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T* node) { ListLink(this, node, LIST_LINK_BEFORE, nullptr); }
    void Unlink(T* node) { ListUnlink(this, node); }
    void UnlinkAll() { ListUnlinkAll(this); }
};

// Rings of records {previous, next, owner} that are joined without a head.
struct LinkRing {
    LinkRing* m_prev;
    LinkRing* m_next;
    void* m_owner;
};

// A ring of one record with no owner.
void LinkRingInit(LinkRing* rec);
// Joins rec (which must be alone) into the ring of ring, right after it.
void LinkRingInsertAfter(LinkRing* ring, LinkRing* rec);
// Walking forward from first, makes every record a ring of its own with no owner, until a
// record that already is one.
void LinkRingReset(LinkRing* first);
// Sets the owner of first and of every other record of its ring.
void LinkRingSetOwner(LinkRing* first, void* owner);
