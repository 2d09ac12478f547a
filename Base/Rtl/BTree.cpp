/*
 * Keeps fixed-size records in the order of a compare function, in a tree whose nodes hold pointers
 * to pool blocks. Insertion goes down to a leaf and splits full nodes on the way back up; removal
 * takes a record out of a leaf and refills short nodes on the way back, so the leaves stay at one
 * depth. Records themselves do not move, so an address from Insert or Find holds until that record
 * is removed. Init must come before Insert. Open iterators are counted on the tree, and changing
 * it while one is open is asserted against.
 */
#include "Base/Rtl/BTree.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Position of key in a node: the number of records that key does not order before. equal
// tells whether the record just before that position equals key.
u32 NodeSearch(const BTreeNode* node, const void* key, BTreeCompareProc compare, void* user, bool* equal) {
    *equal = false;
    // Passing this test guarantees that the loop below stops at record 0 at the latest. The node
    // needs at least one record, or count - 1 would wrap. With records 10, 20, 30, key 20 gives 2
    // with equal set; key 25 gives 2 without it, and child 2 covers the gap between 20 and 30.
    if (compare(key, node->rec[0], user) < 0)
        return 0;
    u32 i = node->count - 1;
    int c;
    while ((c = compare(key, node->rec[i], user)) < 0)
        --i;
    *equal = c == 0;
    return i + 1;
}

bool IsLeaf(const BTreeNode* node) {
    return !node->child[0];
}

BTreeNode* NewNode() {
    // Zeroed memory makes the new node a leaf, since IsLeaf looks for a null first child.
    return (BTreeNode*)MEMALLOC(sizeof(BTreeNode), MEM_FLAG_ZERO);
}

// Inserts rec (and the child to its right) at pos of a node with room.
void NodeInsertAt(BTreeNode* node, u32 pos, void* rec, BTreeNode* right) {
    for (u32 i = node->count; i > pos; --i) {
        node->rec[i] = node->rec[i - 1];
        node->child[i + 1] = node->child[i];
    }
    node->rec[pos] = rec;
    node->child[pos + 1] = right;
    ++node->count;
}

// Removes the record at pos and the child to its right.
void NodeRemoveAt(BTreeNode* node, u32 pos) {
    // The child is unlinked here, not freed; when FixChild merges two nodes it frees the emptied
    // one itself.
    for (u32 i = pos; i + 1 < node->count; ++i) {
        node->rec[i] = node->rec[i + 1];
        node->child[i + 1] = node->child[i + 2];
    }
    node->child[node->count] = nullptr;
    --node->count;
}

// Inserts into a full node: the left part keeps 8 records, the ninth goes up, the right node
// takes the other 8.
void NodeSplitInsert(BTreeNode* node, u32 pos, void* rec, BTreeNode* right, void** upRec,
                     BTreeNode** upRight) {
    void* recs[BTREE_MAX_RECORDS + 1];
    BTreeNode* children[BTREE_MAX_RECORDS + 2];
    children[0] = node->child[0];
    // Lays out the 17 records and 18 children in order, with j trailing i by one after the new
    // entry. Records 0 to 7 stay, 8 goes up and 9 to 16 move right, so at pos 8 the new record
    // itself goes up.
    for (u32 i = 0, j = 0; i <= BTREE_MAX_RECORDS; ++i) {
        if (i == pos) {
            recs[i] = rec;
            children[i + 1] = right;
        } else {
            recs[i] = node->rec[j];
            children[i + 1] = node->child[j + 1];
            ++j;
        }
    }
    BTreeNode* newRight = NewNode();
    node->count = BTREE_MIN_RECORDS;
    for (u32 i = 0; i < BTREE_MIN_RECORDS; ++i) {
        node->rec[i] = recs[i];
        node->child[i + 1] = children[i + 1];
    }
    for (u32 i = BTREE_MIN_RECORDS + 1; i <= BTREE_MAX_RECORDS; ++i)
        node->child[i] = nullptr;
    *upRec = recs[BTREE_MIN_RECORDS];
    newRight->count = BTREE_MIN_RECORDS;
    // The child right of the raised record holds what lies between it and record 9, so it becomes
    // the new node's leftmost child.
    newRight->child[0] = children[BTREE_MIN_RECORDS + 1];
    for (u32 i = 0; i < BTREE_MIN_RECORDS; ++i) {
        newRight->rec[i] = recs[BTREE_MIN_RECORDS + 1 + i];
        newRight->child[i + 1] = children[BTREE_MIN_RECORDS + 2 + i];
    }
    *upRight = newRight;
}

// Gives true when the node split; *upRec and *upRight then go into its parent.
bool InsertInto(BTreeNode* node, void* rec, BTreeCompareProc compare, void** upRec, BTreeNode** upRight) {
    bool equal;
    // Equal records are accepted: the position is past those already in the node, so a new one
    // lands after them.
    u32 pos = NodeSearch(node, rec, compare, nullptr, &equal);
    BTreeNode* right = nullptr;
    if (!IsLeaf(node)) {
        // When the child splits, rec and right are overwritten with the raised record and the new
        // node, which are then inserted here just right of that child.
        if (!InsertInto(node->child[pos], rec, compare, &rec, &right))
            return false;
    }
    if (node->count < BTREE_MAX_RECORDS) {
        NodeInsertAt(node, pos, rec, right);
        return false;
    }
    NodeSplitInsert(node, pos, rec, right, upRec, upRight);
    return true;
}

// Refills child c of parent when it holds fewer than 8 records: borrows through the parent
// from a neighbour of 9 or more (the right one, the left one for the last child), or merges
// with that neighbour and the separator.
void FixChild(BTreeNode* parent, u32 c) {
    BTreeNode* child = parent->child[c];
    if (child->count >= BTREE_MIN_RECORDS)
        return;
    if (c < parent->count) {
        BTreeNode* right = parent->child[c + 1];
        if (right->count > BTREE_MIN_RECORDS) {
            child->rec[child->count] = parent->rec[c];
            child->child[child->count + 1] = right->child[0];
            ++child->count;
            parent->rec[c] = right->rec[0];
            // NodeRemoveAt drops the child to the right of the record, child 1, so that one is
            // first saved into slot 0, whose old child has already moved over.
            right->child[0] = right->child[1];
            NodeRemoveAt(right, 0);
        } else {
            // The merged node fits: at most 7 records, the separator and 8 from the neighbour make
            // 16. The parent loses a record and may run short in turn, which its own caller
            // repairs.
            NodeInsertAt(child, child->count, parent->rec[c], right->child[0]);
            for (u32 i = 0; i < right->count; ++i)
                NodeInsertAt(child, child->count, right->rec[i], right->child[i + 1]);
            NodeRemoveAt(parent, c);
            MemFree(right);
        }
    } else {
        BTreeNode* left = parent->child[c - 1];
        if (left->count > BTREE_MIN_RECORDS) {
            child->child[child->count + 1] = child->child[child->count];
            for (u32 i = child->count; i > 0; --i) {
                child->rec[i] = child->rec[i - 1];
                child->child[i] = child->child[i - 1];
            }
            child->rec[0] = parent->rec[c - 1];
            child->child[0] = left->child[left->count];
            ++child->count;
            parent->rec[c - 1] = left->rec[left->count - 1];
            left->child[left->count] = nullptr;
            --left->count;
        } else {
            NodeInsertAt(left, left->count, parent->rec[c - 1], child->child[0]);
            for (u32 i = 0; i < child->count; ++i)
                NodeInsertAt(left, left->count, child->rec[i], child->child[i + 1]);
            NodeRemoveAt(parent, c - 1);
            MemFree(child);
        }
    }
}

// Removes the first record of the subtree; gives it.
void* RemoveFirst(BTreeNode* node) {
    if (IsLeaf(node)) {
        void* rec = node->rec[0];
        node->child[0] = node->child[1];
        NodeRemoveAt(node, 0);
        return rec;
    }
    void* rec = RemoveFirst(node->child[0]);
    FixChild(node, 0);
    return rec;
}

// Removes a record equal to key from the subtree; gives it, or null.
void* RemoveFrom(BTreeNode* node, const void* key, BTreeCompareProc compare) {
    bool equal;
    u32 pos = NodeSearch(node, key, compare, nullptr, &equal);
    if (equal) {
        u32 i = pos - 1;
        void* rec = node->rec[i];
        if (IsLeaf(node)) {
            NodeRemoveAt(node, i);
            return rec;
        }
        // Swap with the successor, the first record of the right subtree, and remove that.
        node->rec[i] = RemoveFirst(node->child[i + 1]);
        // Must follow the replacement above: for the last child, a borrow or merge takes rec[i]
        // down as the separator.
        FixChild(node, i + 1);
        return rec;
    }
    if (IsLeaf(node))
        return nullptr;
    void* rec = RemoveFrom(node->child[pos], key, compare);
    if (rec)
        FixChild(node, pos);
    return rec;
}

void FreeSubtree(BTreeNode* node, CBlockPool* pool) {
    for (u32 i = 0; i < node->count; ++i)
        BlockPoolFree(pool, node->rec[i]);
    if (!IsLeaf(node)) {
        for (u32 i = 0; i <= node->count; ++i)
            FreeSubtree(node->child[i], pool);
    }
    MemFree(node);
}

}  // namespace

void CBTree::Init(BTreeCompareProc compare, u32 recordSize) {
    ASSERT(compare);
    ASSERT(recordSize);
    // Drops any existing records and the pool before the record size changes.
    Destroy();
    m_compare = compare;
    m_recordSize = recordSize;
}

void* CBTree::Insert(const void* record) {
    ASSERT(!m_iterators);
    void* copy = BlockPoolAlloc(&m_pool, m_recordSize < sizeof(void*) ? (u32)sizeof(void*) : m_recordSize,
                                "BTreeSpare");
    MemCopy(copy, record, m_recordSize);
    ++m_count;
    if (!m_root) {
        m_root = NewNode();
        m_root->count = 1;
        m_root->rec[0] = copy;
        return copy;
    }
    void* upRec;
    BTreeNode* upRight;
    // A root split is where the tree gains a level, above all existing leaves, so their depth
    // stays equal.
    if (InsertInto(m_root, copy, m_compare, &upRec, &upRight)) {
        BTreeNode* root = NewNode();
        root->count = 1;
        root->rec[0] = upRec;
        root->child[0] = m_root;
        root->child[1] = upRight;
        m_root = root;
    }
    return copy;
}

// The compare function may differ from the tree's but must agree with the stored order. Among
// equal records it gives the first one met from the root down, not necessarily the first in order.
void* CBTree::Find(const void* key, BTreeCompareProc compare, void* user) const {
    for (BTreeNode* node = m_root; node;) {
        bool equal;
        u32 pos = NodeSearch(node, key, compare, user, &equal);
        if (equal)
            return node->rec[pos - 1];
        node = node->child[pos];
    }
    return nullptr;
}

bool CBTree::Remove(const void* key) {
    ASSERT(!m_iterators);
    if (!m_root)
        return false;
    void* rec = RemoveFrom(m_root, key, m_compare);
    if (!rec)
        return false;
    BlockPoolFree(&m_pool, rec);
    --m_count;
    // A merge of its last two children empties an inner root, and the remaining child takes over.
    // An emptied leaf root leaves m_root null, which keeps NodeSearch from meeting a node without
    // records.
    if (!m_root->count) {
        BTreeNode* only = m_root->child[0];
        MemFree(m_root);
        m_root = only;
    }
    return true;
}

void CBTree::Clear() {
    ASSERT(!m_iterators);
    if (m_root)
        FreeSubtree(m_root, &m_pool);
    m_root = nullptr;
    m_count = 0;
}

void CBTree::Destroy() {
    Clear();
    BlockPoolDestroy(&m_pool, "BTreeSpare");
}

CBTreeIterator::CBTreeIterator(CBTree* tree, bool forward) : m_tree(tree), m_forward(forward) {
    ASSERT(!m_forward);
    ++m_tree->m_iterators;
    m_open = true;
    Descend(m_tree->m_root);
}

void CBTreeIterator::Descend(BTreeNode* node) {
    while (node) {
        ASSERT(m_depth < arrsize(m_stack));
        // pos counts the records of the node still to be given, so the walk starts at the largest
        // record. For records 10, 20 over children A, B, C, Next gives C, 20, B, 10, A.
        m_stack[m_depth++] = {node, node->count};
        node = node->child[node->count];
    }
}

void* CBTreeIterator::Next() {
    while (m_depth) {
        Level& top = m_stack[m_depth - 1];
        if (!top.pos) {
            --m_depth;
            continue;
        }
        --top.pos;
        void* rec = top.node->rec[top.pos];
        Descend(top.node->child[top.pos]);
        return rec;
    }
    // Running out closes the iterator, so the tree can be changed again.
    Reset();
    return nullptr;
}

void CBTreeIterator::Reset() {
    m_depth = 0;
    // The flag keeps a repeated Reset from lowering the tree's iterator count twice.
    if (m_open) {
        m_open = false;
        --m_tree->m_iterators;
    }
}
