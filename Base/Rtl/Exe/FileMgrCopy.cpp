// The archive copy of the file manager: the streams one archive lacks, copied from another
// as stored, under the throttle.
#include "Base/Rtl/Exe/FileMgr.h"

#include <algorithm>

#include "Base/Rtl/Exe/FileMgrInt.h"
#include "Base/Rtl/Log.h"

// Copies into the destination the source streams it lacks, in stored form and in order of source
// offset. A merge of both record lists marks what to copy. Content is first written under a staged
// id, its highest id with FILE_ID_RESERVED_BIT set; at the last record of that content the
// destination's old entries are deleted and the real ids are linked to the staged one. Automatic
// flushing is off and the throttle on during the loop, and both are put back after a cancel too.
// The caller's records come back reordered, with new copyFlags.
void FileMgrCopy(FileMgrArchive* source, FileMgrArchive* dest, std::vector<FileMgrCopyRecord>* records,
                 FileMgrCopyProgressProc progress, void* user, u32* canceled) {
    ASSERT(source && dest && records && !records->empty());
    ASSERT(dest->writable);
    std::vector<FileMgrCopyRecord> theirs;
    FileMgrEnumerate(dest, &theirs);
    auto byId = [](const FileMgrCopyRecord& a, const FileMgrCopyRecord& b) {
        return a.lowestId != b.lowestId ? a.lowestId < b.lowestId : a.stream < b.stream;
    };
    std::vector<FileMgrCopyRecord>& r = *records;
    // The single pass below needs both lists in the same order.
    std::sort(r.begin(), r.end(), byId);
    std::sort(theirs.begin(), theirs.end(), byId);

    // Merge walk: mark what the destination lacks, and the last record of each content.
    FileMgrCopyRecord* c = nullptr;
    u64 total = 0;
    size_t t = 0;
    for (size_t i = 0; i < r.size();) {
        FileMgrCopyRecord& rec = r[i];
        rec.copyFlags = FILEMGR_COPY_FLAG_COPY;
        if (!c) {
            c = &rec;
        } else if (c->highestId != rec.highestId) {
            c->copyFlags |= FILEMGR_COPY_FLAG_LAST;
            c = &rec;
        } else if (rec.offset > c->offset) {
            // Within one content, c moves to the record with the greatest offset, which the loop
            // reaches last after the sort by offset. For offsets 300, 900 and 500 it ends on 900.
            c = &rec;
        }
        if (t >= theirs.size()) {
            total += rec.bytes;
            ++i;
            continue;
        }
        const FileMgrCopyRecord& th = theirs[t];
        if (rec.lowestId < th.lowestId || (rec.lowestId == th.lowestId && rec.stream < th.stream)) {
            total += rec.bytes;
            ++i;
        } else if (rec.lowestId > th.lowestId || rec.stream > th.stream) {
            // Only the destination's side advances; the same source record is then compared with
            // the next entry.
            ++t;
        } else {
            rec.copyFlags = 0;
            if (rec.highestId < th.highestId)
                c = nullptr;
            ++i;
            ++t;
        }
    }
    if (c)
        c->copyFlags |= FILEMGR_COPY_FLAG_LAST;

    std::sort(r.begin(), r.end(),
              [](const FileMgrCopyRecord& a, const FileMgrCopyRecord& b) { return a.offset < b.offset; });
    FileMgrSetAutoFlush(dest, false);
    {
        MgrScope lock;
        s_throttle = FILEMGR_COPY_THROTTLE;
    }
    u64 done = 0;
    *canceled = 0;
    for (const FileMgrCopyRecord& rec : r) {
        if (rec.copyFlags & FILEMGR_COPY_FLAG_COPY) {
            MgrScope lock;
            // Waits until less than 64 MiB is in flight. The lock is let go meanwhile, as IoNotify
            // needs it to lower the count.
            ThrottleLocked(s_throttle);
            u32 opened = 0;
            if (FileMgrOpenStream(source, rec.highestId, rec.stream, FILE_OPEN_READ, &opened) && opened) {
                FileMgrStream* s = source->Find(rec.highestId, rec.stream);
                ExeFileBuffer* b = LockStreamBuffer(s);
                bool unreadable = b->corrupt;
                if (b->m_totalBytes && !b->corrupt) {
                    // WriteStoredLocked keeps the buffer it is given, while the source stream
                    // still owns b, so the bytes and their trailer length are duplicated.
                    ExeFileBuffer* copy = BufferNew(b->m_totalBytes);
                    MemCopy(Content(copy), Content(b), b->m_totalBytes);
                    copy->extraBytes = b->extraBytes;
                    WriteStoredLocked(dest, rec.highestId | FILE_ID_RESERVED_BIT, rec.stream, copy, nullptr);
                }
                UnlockBuffer(b);
                FileMgrCloseStream(source, rec.highestId, rec.stream, &opened);
                if (unreadable) {
                    // A stream that cannot be read ends the copy as a cancel does, rather than
                    // leaving its numbers out of a copy reported whole.
                    LogMsg(1, "Archive copy stopped: file 0x%x:0x%x cannot be read", rec.highestId, rec.stream);
                    *canceled = 1;
                    break;
                }
            }
        }
        done += rec.bytes;
        if (progress && !progress(user, done, total)) {
            *canceled = 1;
            break;
        }
        if ((rec.copyFlags & (FILEMGR_COPY_FLAG_COPY | FILEMGR_COPY_FLAG_LAST)) == (FILEMGR_COPY_FLAG_COPY | FILEMGR_COPY_FLAG_LAST)) {
            u32 staged = rec.highestId | FILE_ID_RESERVED_BIT;
            for (;;) {
                u32 low, high;
                // The range is asked for again on each pass, because the deletes change it. A
                // range of 5 to 5 ends the loop after one pass.
                if (!FileMgrGetIdRange(dest, rec.lowestId, &low, &high))
                    break;
                FileMgrDelete(dest, high);
                FileMgrDelete(dest, high | FILE_ID_RESERVED_BIT);
                if (low == high)
                    break;
            }
            FileMgrLink(dest, rec.highestId, staged);
            FileMgrLink(dest, rec.lowestId, staged);
            // The staged id goes last, since both links name it as their existing file.
            FileMgrDelete(dest, staged);
        }
    }
    {
        MgrScope lock;
        s_throttle = 0;
    }
    FileMgrSetAutoFlush(dest, true);
}
