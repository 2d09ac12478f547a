// Directory, MFT entries and free space of the archive engine.
#include <cstdarg>
#include <cstdio>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Log.h"

namespace {

// While this is null, ArcLog writes to the log alone.
void (*s_logHook)(u32 severity, const char* text);

// The block size must be a power of two for the mask to work. With 512-byte blocks, 1 gives 512,
// 513 gives 1024 and 0 stays 0.
u64 RoundUp(const CArchive* arc, u64 bytes) {
    u64 mask = arc->m_blockSize - 1;
    return (bytes + mask) & ~mask;
}

// Each free extent is in two sets, one ordered by offset for merging and one by size for
// allocation. They must change together, which is why they are changed through this function and
// FreeErase.
void FreeInsert(CArchive* arc, u64 offset, u32 size) {
    bool added = arc->m_freeByOffset.insert({offset, size}).second;
    ASSERT(added);
    arc->m_freeBySize.insert({size, offset});
}

void FreeErase(CArchive* arc, u64 offset, u32 size) {
    arc->m_freeByOffset.erase({offset, size});
    arc->m_freeBySize.erase({size, offset});
}

// Returns one freed extent to the free space, or moves the used end back over it.
void ReleaseExtent(CArchive* arc, u64 offset, u64 size) {
    if (offset + size < arc->m_usedEnd) {
        // Merge with the free extents on either side. Extents are below 4 GiB each; a merge
        // that would not fit stays as two.
        auto after = arc->m_freeByOffset.lower_bound({offset, 0});
        // The search key has size 0, so it finds the first free extent that starts at or after the
        // freed one; that one must also lie wholly behind it.
        ASSERTMSG(after == arc->m_freeByOffset.end() || after->first >= offset + size,
                  "free extents overlap");
        if (after != arc->m_freeByOffset.begin()) {
            auto before = std::prev(after);
            ASSERTMSG(before->first + before->second <= offset, "free extents overlap");
            // The limit is the largest multiple of 512 that fits in 32 bits. For example, a free
            // extent at 0x1000 of 0x200 bytes and a freed one at 0x1200 of 0x200 become one at
            // 0x1000 of 0x400.
            if (before->first + before->second == offset && before->second + size <= 0xFFFFFE00u) {
                offset = before->first;
                size += before->second;
                FreeErase(arc, before->first, before->second);
            }
        }
        // The end is the same whether or not the extent before was merged, so this finds a free
        // neighbour that starts exactly there.
        after = arc->m_freeByOffset.lower_bound({offset + size, 0});
        if (after != arc->m_freeByOffset.end() && after->first == offset + size &&
            after->second + size <= 0xFFFFFE00u) {
            size += after->second;
            FreeErase(arc, after->first, after->second);
        }
        FreeInsert(arc, offset, (u32)size);
    } else {
        ASSERTMSG(offset + size == arc->m_usedEnd, "freed extent beyond the used end");
        // Space at the end never enters the free sets; the used end shrinks instead. With the end
        // at 0x5000, freeing 0x4000 to 0x5000 moves it to 0x4000, and a free extent from 0x3000 to
        // 0x4000 is then absorbed as well.
        arc->m_usedEnd = offset;
        if (!arc->m_freeByOffset.empty()) {
            auto last = std::prev(arc->m_freeByOffset.end());
            if (last->first + last->second == arc->m_usedEnd) {
                arc->m_usedEnd = last->first;
                FreeErase(arc, last->first, last->second);
            }
        }
    }
}

// Unused nodes form a list through nextInBucket. When it is empty, ArcDirResize may move both
// m_nodes and m_buckets, so callers must take pointers into them after this call. The node still
// holds old links, which ArcDirInsertNode overwrites.
u32 NodeNew(CArchive* arc) {
    if (!arc->m_hashUnusedList)
        ArcDirResize(arc);
    u32 node = arc->m_hashUnusedList;
    ASSERTMSG(node, "no free directory node");
    arc->m_hashUnusedList = arc->m_nodes[node].nextInBucket;
    return node;
}

void NodeFree(CArchive* arc, u32 node) {
    arc->m_nodes[node] = {};
    arc->m_nodes[node].nextInBucket = arc->m_hashUnusedList;
    arc->m_hashUnusedList = node;
}

// The mask needs a power-of-two bucket count above 0. With 1024 buckets, number 1029 falls in
// bucket 5. The pointer is good until the buckets are resized.
u32* BucketOf(CArchive* arc, u32 fileId) {
    return &arc->m_buckets[fileId & (u32)(arc->m_buckets.size() - 1)];
}

// Removes a node from the directory: its chain, its slot and its index's reference list.
// Returns the MFT index when this was its last number, else 0.
u32 NodeRemove(CArchive* arc, u32 node) {
    // A copy, because NodeFree clears the node before the index is returned.
    CArchive::DirNode n = arc->m_nodes[node];
    u32* link = BucketOf(arc, n.fileId);
    // link points at the field that holds the node's number, so the head of a chain and a later
    // node are unlinked the same way.
    while (*link != node) {
        ASSERT(*link);
        link = &arc->m_nodes[*link].nextInBucket;
    }
    *link = n.nextInBucket;

    arc->m_slots[n.slot] = {0, 0};
    // Slots are never moved, since nodes hold their numbers. Only a last slot that was in use is
    // dropped, so the numbers in m_freeSlots stay within the vector.
    if (n.slot + 1 == arc->m_slots.size())
        arc->m_slots.pop_back();
    else
        arc->m_freeSlots.push_back(n.slot);

    CArchive::MftRef& ref = arc->m_mftArray[n.mftIndex];
    ASSERTMSG(ref.refCount, "reference count of 0 on a listed index");
    if (n.prevInMft)
        arc->m_nodes[n.prevInMft].nextInMft = n.nextInMft;
    else
        ref.head = n.nextInMft;
    if (n.nextInMft)
        arc->m_nodes[n.nextInMft].prevInMft = n.prevInMft;
    NodeFree(arc, node);
    // With two numbers on the content the count falls to 1 and 0 is returned; with one it falls to
    // 0 and the caller gets the index, whose entries are still in place.
    return --ref.refCount ? 0 : n.mftIndex;
}

u32 NodeFind(CArchive* arc, u32 fileId) {
    // Without buckets the mask in BucketOf would select an element of an empty vector.
    if (arc->m_buckets.empty())
        return 0;
    for (u32 node = *BucketOf(arc, fileId); node; node = arc->m_nodes[node].nextInBucket)
        if (arc->m_nodes[node].fileId == fileId)
            return node;
    return 0;
}

// Called after the directory has changed. The dirty mark comes first because ArcFlush requires it;
// if a commit is running, ArcIoComplete deals with the change afterwards.
void CommitIfDue(CArchive* arc) {
    if (!arc->m_dirty)
        ArcBeginModification(arc);
    if (arc->m_autoFlush && arc->m_writeState == ARC_STATE_READY)
        ArcFlush(arc);
}

}  // namespace

void ArcSetLogHook(void (*hook)(u32 severity, const char* text)) {
    s_logHook = hook;
}

// Text beyond 255 characters is cut. It is formatted once and then passed through "%s", so percent
// signs in it are not read as a format again. The hook gets a pointer to a local buffer, good only
// during the call.
void ArcLog(u32 severity, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogMsg((int)severity, "%s", text);
    if (s_logHook)
        s_logHook(severity, text);
}

u32 ArcDirFind(CArchive* arc, u32 fileId) {
    u32 node = NodeFind(arc, fileId);
    return node ? arc->m_nodes[node].mftIndex : 0;
}

// Nodes and buckets only grow. With no slots, sum is 512, which gives 512 buckets; 512 + 256 nodes
// are then rounded up to 1024.
void ArcDirResize(CArchive* arc) {
    u32 sum = (u32)arc->m_slots.size() + 512;
    u32 buckets = 16;
    if (sum) {
        buckets = 1;
        while (buckets <= sum / 2)
            buckets <<= 1;
    }
    u32 wanted = std::max<u32>(buckets, (u32)arc->m_slots.size()) + 256;
    wanted = (wanted + 511) & ~511u;
    // Node 0 stands for "no node".
    u32 have = arc->m_nodes.empty() ? 0 : (u32)arc->m_nodes.size() - 1;
    if (wanted > have) {
        if (arc->m_nodes.empty())
            arc->m_nodes.resize(1);
        u32 first = (u32)arc->m_nodes.size();
        arc->m_nodes.resize(first + (wanted - have));
        // Freed from the last to the first, so the lowest new node ends up at the head of the
        // unused list.
        for (u32 i = (u32)arc->m_nodes.size() - 1; i >= first; --i)
            NodeFree(arc, i);
    }
    if (buckets > arc->m_buckets.size()) {
        std::vector<u32> old;
        old.swap(arc->m_buckets);
        arc->m_buckets.assign(buckets, 0);
        for (u32 head : old) {
            for (u32 node = head; node;) {
                // Read before the node is linked into its new chain, which overwrites it. Going
                // from 512 to 1024 buckets, number 513 moves from bucket 1 to bucket 513.
                u32 next = arc->m_nodes[node].nextInBucket;
                u32* bucket = BucketOf(arc, arc->m_nodes[node].fileId);
                arc->m_nodes[node].nextInBucket = *bucket;
                *bucket = node;
                node = next;
            }
        }
    }
}

// Empties the directory but keeps the memory of nodes and buckets. MFT entries are left alone. The
// final resize creates the first nodes and buckets if there were none.
void ArcDirClear(CArchive* arc) {
    arc->m_slots.clear();
    arc->m_freeSlots.clear();
    arc->m_mftArray.clear();
    std::fill(arc->m_buckets.begin(), arc->m_buckets.end(), 0);
    arc->m_hashUnusedList = 0;
    for (u32 i = arc->m_nodes.empty() ? 0 : (u32)arc->m_nodes.size() - 1; i >= 1; --i)
        NodeFree(arc, i);
    ArcDirResize(arc);
}

// The number must not be 0, which marks an empty slot, and must not be present yet. The most
// recently freed slot is used before a new one is appended.
u32 ArcDirAdd(CArchive* arc, u32 fileId, u32 mftIndex) {
    ASSERT(fileId);
    ASSERT(!NodeFind(arc, fileId));
    u32 slot;
    if (!arc->m_freeSlots.empty()) {
        slot = arc->m_freeSlots.back();
        arc->m_freeSlots.pop_back();
    } else {
        slot = (u32)arc->m_slots.size();
        arc->m_slots.push_back({});
    }
    arc->m_slots[slot] = {fileId, mftIndex};
    ArcDirInsertNode(arc, fileId, mftIndex, slot);
    return slot;
}

void ArcDirInsertNode(CArchive* arc, u32 fileId, u32 mftIndex, u32 slot) {
    // First, because it may resize the nodes and buckets that the pointers below refer to.
    u32 node = NodeNew(arc);

    u32* bucket = BucketOf(arc, fileId);
    CArchive::DirNode& n = arc->m_nodes[node];
    n.nextInBucket = *bucket;
    *bucket = node;

    // The array grows to cover the index: index 20 in an array of 10 makes it 21 long, the new
    // elements having no references.
    if (arc->m_mftArray.size() <= mftIndex)
        arc->m_mftArray.resize(mftIndex + 1, {0, 0});
    CArchive::MftRef& ref = arc->m_mftArray[mftIndex];
    ++ref.refCount;
    n.prevInMft = 0;
    n.nextInMft = ref.head;
    if (ref.head)
        arc->m_nodes[ref.head].prevInMft = node;
    ref.head = node;

    n.fileId = fileId;
    n.slot = slot;
    n.mftIndex = mftIndex;
}

// A nonzero deleteMftIndex means no number refers to the content any more, and the caller must
// pass it to ArcDeleteFile. 0 with a true result means other numbers still share it.
bool ArcDirRemove(CArchive* arc, u32 fileId, u32* deleteMftIndex) {
    *deleteMftIndex = 0;
    u32 node = NodeFind(arc, fileId);
    if (!node)
        return false;
    *deleteMftIndex = NodeRemove(arc, node);
    return true;
}

void ArcDirRemoveAll(CArchive* arc, u32 mftIndex) {
    if (mftIndex >= arc->m_mftArray.size())
        return;
    // NodeRemove moves the head on, so the loop ends with the list empty. The index it returns is
    // dropped, so the entries themselves are not freed here.
    while (u32 node = arc->m_mftArray[mftIndex].head)
        NodeRemove(arc, node);
}

bool ArcLink(CArchive* arc, u32 linkFileId, u32 existingFileId) {
    ASSERT(linkFileId && existingFileId);
    u32 index = ArcDirFind(arc, existingFileId);
    if (!index)
        return false;
    if (linkFileId == existingFileId)
        return true;
    // If linkFileId already named this same content, existingFileId still holds a reference, so
    // deleteIndex is 0 and index stays valid. Other content is deleted when this was its last
    // number.
    u32 deleteIndex;
    if (ArcDirRemove(arc, linkFileId, &deleteIndex) && deleteIndex)
        ArcDeleteFile(arc, deleteIndex);
    ArcDirAdd(arc, linkFileId, index);
    CommitIfDue(arc);
    return true;
}

bool ArcDelete(CArchive* arc, u32 fileId) {
    ASSERT(fileId);
    u32 deleteIndex;
    if (!ArcDirRemove(arc, fileId, &deleteIndex))
        return false;
    if (deleteIndex)
        ArcDeleteFile(arc, deleteIndex);
    CommitIfDue(arc);
    return true;
}

bool ArcGetIdRange(CArchive* arc, u32 fileId, u32* lowest, u32* highest) {
    *lowest = *highest = 0;
    u32 index = ArcDirFind(arc, fileId);
    if (!index)
        return false;
    u32 low = 0xFFFFFFFFu, high = 0;
    // Goes through every number that shares the content; for 7, 16 and 12 the result is 7 and 16.
    for (u32 node = arc->m_mftArray[index].head; node; node = arc->m_nodes[node].nextInMft) {
        u32 id = arc->m_nodes[node].fileId;
        low = std::min(low, id);
        high = std::max(high, id);
    }
    *lowest = low;
    *highest = high;
    return true;
}

// With first 0 the entry starts a new file, which the caller must then add to the directory;
// otherwise it joins the chain of first, which must not have the stream yet.
u32 ArcNewEntry(CArchive* arc, u32 first, u32 stream) {
    if (first) {
        ASSERT(first < arc->m_entryArray.size());
        for (u32 i = first; i; i = arc->m_entryArray[i].nextStream) {
            ASSERTMSG(i < arc->m_entryArray.size(), "chain leaves the MFT");
            ASSERTMSG(arc->m_entryArray[i].stream != stream, "stream present twice in a chain");
        }
    }
    u32 index;
    if (!arc->m_mftFree.empty()) {
        index = arc->m_mftFree.back();
        arc->m_mftFree.pop_back();
    } else {
        index = (u32)arc->m_entryArray.size();
        arc->m_entryArray.push_back({});
    }
    ArcMftEntry& e = arc->m_entryArray[index];
    e = {};
    e.stream = (u8)stream;
    if (!first) {
        e.flags = ARC_ENTRY_FLAG_USED | ARC_ENTRY_FLAG_FIRST_STREAM;
    } else {
        e.flags = ARC_ENTRY_FLAG_USED;
        // Inserted right behind first, so the index held by the directory does not change: 16, 18
        // with new entry 20 becomes 16, 20, 18.
        e.nextStream = arc->m_entryArray[first].nextStream;
        arc->m_entryArray[first].nextStream = index;
    }
    return index;
}

// Frees one entry (its extent later, its index now).
void ArcFreeEntry(CArchive* arc, u32 index) {
    ArcMftEntry& e = arc->m_entryArray[index];
    if (e.size)
        ArcFreeLater(arc, e.offset, e.size);
    e = {};
    if (index + 1 == arc->m_entryArray.size())
        arc->m_entryArray.pop_back();
    else
        arc->m_mftFree.push_back(index);
}

// The directory must no longer refer to the file, because the indexes freed here can be handed out
// again at once.
void ArcDeleteFile(CArchive* arc, u32 first) {
    ASSERT(first >= ARC_INDEX_FIRST_FILE && first < arc->m_entryArray.size());
    ASSERT(arc->m_entryArray[first].flags & ARC_ENTRY_FLAG_FIRST_STREAM);
    u32 index = first;
    u32 steps = 0;
    while (index) {
        ASSERTMSG(index < arc->m_entryArray.size() && ++steps <= 256, "chain leaves the MFT");
        // Read before ArcFreeEntry clears the entry.
        u32 next = arc->m_entryArray[index].nextStream;
        ArcFreeEntry(arc, index);
        index = next;
    }
}

// Gives an entry a new extent and records its details; the caller writes the bytes at the returned
// offset. The old extent is only queued, so the new one cannot overlap it. The header entry and
// empty streams get offset 0 and no space.
u64 ArcSetEntry(CArchive* arc, u32 index, u32 size, u32 extraBytes, u32 crc) {
    ASSERT(index < arc->m_entryArray.size());
    ASSERT(extraBytes <= size && extraBytes <= 0xFFFF);
    ArcMftEntry& e = arc->m_entryArray[index];
    ASSERT(e.flags & ARC_ENTRY_FLAG_USED);
    if (e.size && index != ARC_INDEX_HEADER)
        ArcFreeLater(arc, e.offset, e.size);
    u64 offset = 0;
    if (index == ARC_INDEX_HEADER)
        crc = 0;
    else if (size)
        offset = ArcAllocate(arc, size);
    ArcMftEntry& entry = arc->m_entryArray[index];
    entry.offset = offset;
    entry.size = size;
    entry.extraBytes = (u16)extraBytes;
    entry.crc = crc;
    return offset;
}

// Takes the smallest free extent that fits, the lowest offset among equals, and extends the used
// end if there is none. With 512-byte blocks, 700 bytes need 1024; from free extents of 512, 1536
// and 4096 the second is taken and its last 512 bytes stay free.
u64 ArcAllocate(CArchive* arc, u32 size) {
    ASSERT(size);
    u64 rounded = RoundUp(arc, size);
    auto it = arc->m_freeBySize.lower_bound({rounded, 0});
    if (it == arc->m_freeBySize.end()) {
        u64 offset = arc->m_usedEnd;
        arc->m_usedEnd += rounded;
        return offset;
    }
    // Both values are copied out because FreeErase removes the element that the iterator points
    // to.
    u32 extentSize = it->first;
    u64 offset = it->second;
    FreeErase(arc, offset, extentSize);
    if (extentSize > rounded)
        FreeInsert(arc, offset + rounded, (u32)(extentSize - rounded));
    return offset;
}

// Rounded as in ArcAllocate, so that the whole space taken is given back: 700 bytes return 1024
// with 512-byte blocks.
void ArcFreeLater(CArchive* arc, u64 offset, u32 size) {
    arc->m_freedSinceCommit.push_back({offset, (u32)RoundUp(arc, size)});
}

void ArcReleaseFreed(CArchive* arc) {
    for (const ArcExtent& e : arc->m_freedBeforeCommit)
        ReleaseExtent(arc, e.offset, e.size);
    arc->m_freedBeforeCommit.clear();
}

// Entries must be sorted by offset. An overlap or an extent past the file's end gives false, with
// the free sets empty and the used end at 0.
bool ArcRebuildSpace(CArchive* arc, u32 blockSize, const std::vector<ArcExtent>& sortedEntries,
                     u64 fileSize) {
    arc->m_blockSize = blockSize;
    arc->m_freedSinceCommit.clear();
    arc->m_freedBeforeCommit.clear();
    arc->m_freeByOffset.clear();
    arc->m_freeBySize.clear();
    arc->m_usedEnd = 0;
    std::vector<ArcExtent> gaps;
    u64 end = 0;
    for (const ArcExtent& e : sortedEntries) {
        if (!e.size)
            continue;
        // The offset is checked against fileSize first, so the subtraction cannot wrap, and no sum
        // is formed that could overflow.
        if (e.offset < end || e.offset > fileSize || e.size > fileSize - e.offset)
            return false;
        // Gaps are split so that every free extent fits its 32-bit size.
        for (u64 gap = end; gap < e.offset;) {
            // A gap of 5 GiB is cut into 2, 2 and 1; on release the last two merge into 3, while
            // joining the first two would exceed the limit.
            u64 piece = std::min<u64>(e.offset - gap, 0x80000000u);
            gaps.push_back({gap, (u32)piece});
            gap += piece;
        }
        // With 512-byte blocks, an entry at 4096 of 700 bytes ends at 4796, so the next gap starts
        // at 5120.
        end = RoundUp(arc, e.offset + e.size);
    }
    // Set before the release, which compares against it. Each gap lies before an entry, so it goes
    // to the free sets and does not shrink the used end.
    arc->m_usedEnd = end;
    arc->m_freedBeforeCommit = std::move(gaps);
    ArcReleaseFreed(arc);
    return true;
}

void ArcEnumerate(CArchive* arc, std::vector<FileMgrCopyRecord>* records) {
    records->reserve(records->size() + 65536);
    for (const ArcDirEntry& slot : arc->m_slots) {
        if (!slot.fileId)
            continue;
        u32 low, high;
        ArcGetIdRange(arc, slot.fileId, &low, &high);
        if (slot.fileId != high)
            continue;  // each content once, through its highest number
        // One record for each stream of the content, all with the same lowest and highest number.
        for (u32 i = slot.mftIndex; i; i = arc->m_entryArray[i].nextStream) {
            const ArcMftEntry& e = arc->m_entryArray[i];
            FileMgrCopyRecord r = {};
            r.offset = e.offset;
            r.bytes = e.size + e.extraBytes;
            r.stream = e.stream;
            r.lowestId = low;
            r.highestId = high;
            records->push_back(r);
        }
    }
}
