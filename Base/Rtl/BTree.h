// An ordered set of fixed-size records in a B-tree. The records are copied into the tree's own
// block pool; nodes hold pointers to them, 8 to 16 per node except the root.
#pragma once

#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Types.h"

// Negative, 0 or positive as a orders before, equal to or after b.
using BTreeCompareProc = int (*)(const void* a, const void* b, void* user);

constexpr u32 BTREE_MAX_RECORDS = 16;
constexpr u32 BTREE_MIN_RECORDS = 8;

struct BTreeNode {
    u32 count;                                // records held, 1 to 16
    BTreeNode* child[BTREE_MAX_RECORDS + 1];  // null in leaves
    void* rec[BTREE_MAX_RECORDS];             // ascending
};

class CBTree {
public:
    CBTree() = default;
    CBTree(BTreeCompareProc compare, u32 recordSize) { Init(compare, recordSize); }
    ~CBTree() { Destroy(); }
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;

    void Init(BTreeCompareProc compare, u32 recordSize);
    // Copies the record into the tree (equal records go after those already held); gives the copy.
    void* Insert(const void* record);
    // The held record equal to key by the tree's own order, or null.
    void* Find(const void* key) const { return Find(key, m_compare, nullptr); }
    // The same with another order that is consistent with the tree's.
    void* Find(const void* key, BTreeCompareProc compare, void* user) const;
    // Removes a record equal to key and gives its block back to the pool; false when none.
    bool Remove(const void* key);
    // Gives every record back to the pool and frees every node.
    void Clear();
    // As Clear, and frees the pool.
    void Destroy();
    u32 Count() const { return m_count; }

    BTreeNode* m_root = nullptr;
    BTreeCompareProc m_compare = nullptr;
    CBlockPool m_pool;
    u32 m_recordSize = 0;
    u32 m_count = 0;
    u32 m_iterators = 0;  // iterators open
};

// Walks a tree's records from the largest downward. The tree must not change while an
// iterator is open; the iterator closes at its end, on Reset or when it goes.
class CBTreeIterator {
public:
    explicit CBTreeIterator(CBTree* tree, bool forward = false);
    ~CBTreeIterator() { Reset(); }
    CBTreeIterator(const CBTreeIterator&) = delete;
    CBTreeIterator& operator=(const CBTreeIterator&) = delete;

    // The next record, or null at the end.
    void* Next();
    void Reset();

private:
    void Descend(BTreeNode* node);

    struct Level {
        BTreeNode* node;
        u32 pos;  // records at and after pos were visited
    };
    CBTree* m_tree;
    bool m_forward = false;
    bool m_open = false;
    u32 m_depth = 0;
    Level m_stack[32];
};
