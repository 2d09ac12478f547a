// Archive images from outside: the header, the MFT, the directory, the stream chains and the
// stream trailers are all taken from the input. Opening, repairing, reading every stream and
// committing a change must neither crash nor assert.
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"

namespace {

// The archive's backing store and its queue of pending notices. Each callback gets the Disk back
// through u, the pointer handed to ArcOpen.
struct Disk {
    std::vector<u8> image;
    std::deque<u32> notices;

    static void Read(void* u, u64 offset, void* buffer, u32 bytes) {
        Disk* d = static_cast<Disk*>(u);
        u8* out = static_cast<u8*>(buffer);
        // Bytes past the end of the image read as zero, so a truncated image or a wild offset
        // yields zeros.
        for (u32 i = 0; i < bytes; ++i)
            out[i] = offset + i < d->image.size() ? d->image[offset + i] : 0;
    }
    static void Write(void* u, u64 offset, const void* buffer, u32 bytes) {
        Disk* d = static_cast<Disk*>(u);
        if (offset + bytes > (4u << 20))
            return;  // keep memory bounded; the content is not looked at again
        // Growing fills the gap with zeros: with 100 bytes held, 16 bytes written at 200 resize
        // the image to 216 and leave 100 to 199 zero.
        if (d->image.size() < offset + bytes)
            d->image.resize(offset + bytes);
        memcpy(&d->image[offset], buffer, bytes);
    }
    // Only queued here; Pump reports the completion later, so the archive is not re-entered from
    // inside its own flush.
    static void Flush(void* u) { static_cast<Disk*>(u)->notices.push_back(ARC_NOTIFY_FLUSH); }
    static void Barrier(void* u) { static_cast<Disk*>(u)->notices.push_back(ARC_NOTIFY_BARRIER); }

    void Pump(CArchive* arc) {
        // Tested again each round, because a completion may lead the archive to queue further
        // notices.
        while (!notices.empty()) {
            u32 code = notices.front();
            notices.pop_front();
            ArcIoComplete(arc, code);
        }
    }
};

void Exercise(const uint8_t* data, size_t size, bool writable) {
    Disk disk;
    disk.image.assign(data, data + size);
    ArcProcs procs = {};
    procs.readNow = Disk::Read;
    procs.readActive = Disk::Read;
    if (writable) {
        procs.write = Disk::Write;
        procs.writeNow = Disk::Write;
        procs.flush = Disk::Flush;
        procs.barrier = Disk::Barrier;
    }
    CArchive* arc;
    if (!ArcOpen(disk.image.size(), writable, procs, &disk, &arc))
        return;
    disk.Pump(arc);

    // Every stream of every number, with its trailer.
    std::vector<FileMgrCopyRecord> records;
    ArcEnumerate(arc, &records);
    std::vector<u8> buffer;
    for (const FileMgrCopyRecord& r : records) {
        u32 index, stored, extra, crc;
        if (!ArcBeginRead(arc, r.highestId, r.stream, &index, &stored, &extra))
            continue;
        // The size comes from the image, so it is capped at 16 MiB before the buffer is resized to
        // it.
        if (stored > (16u << 20))
            continue;
        buffer.resize(stored);
        ArcReadStream(arc, index, buffer.data(), &crc);
        // With 100 bytes stored and 20 extra the trailer starts at 80; an extra above stored would
        // point before the buffer.
        if (extra <= stored) {
            u32 raw;
            ArcParseTrailer(buffer.data() + stored - extra, extra, &raw);
        }
        u32 low, high;
        ArcGetIdRange(arc, r.lowestId, &low, &high);
    }
    if (writable) {
        u32 index;
        ArcWriteStream(arc, 7, 0, "fuzz", 4, 0, &index);
        if (!records.empty()) {
            ArcLink(arc, 0x1234, records[0].highestId);
            ArcDelete(arc, records[0].lowestId);
        }
        // Delivers the notices that the changes queued before the archive is closed.
        disk.Pump(arc);
    }
    u64 end;
    ArcClose(arc, &end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    Exercise(data, size, false);
    Exercise(data, size, true);
    return 0;
}
