// Reading the finished back buffer into the caller's memory.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"

// Returns after the flush, so the raw pointer to bits in the record need not outlive the call. The
// caller's buffer must hold size[1] rows, packed without padding.
void GrDeviceReadFrame(HGrDevice device, u32 format, const u32 size[2], void* bits) {
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED), "!(flags & IMG_FMT_COMPRESSED)");
    ASSERT(bits);
    CGrDevice* dev = GrDeviceLookup(device);
    if (dev->InSubFrame())
        GrDeviceCloseSubFrame(dev);
    // Queue 2 is flushed after queues 0 and 1, so work already queued there runs before the read.
    CGrCommand* cmd = GrDeviceAlloc(dev, 2, DDI_SIZE_READ_FRAME);
    GrCommandPut(cmd, 4, DDI_CMD_READ_FRAME);
    GrCommandPutPtr(cmd, 8, reinterpret_cast<const void*>(&GrDeviceReadFrameConvert));
    GrCommandPut(cmd, 16, format);
    GrCommandPut(cmd, 20, size[0]);
    GrCommandPut(cmd, 24, size[1]);
    GrCommandPutPtr(cmd, 28, bits);
    GrDeviceFlushQueuesInt(dev);
}

void GrDeviceReadFrameConvert(void* destBits, u32 destFormat, const u32* destSize, const void* sourceBits,
                              u32 sourceFormat, const u32* sourceSize, u32 sourcePitch) {
    // Rows are packed tightly: 101 pixels of 24 bits take 303 bytes.
    const u32 destPitch = destSize[0] * ImgFmtGetBits(destFormat) / 8;
    if (!sourceBits) {
        // The destination's own size: a 16- or 24-bit buffer holds less than 4 bytes a pixel.
        std::memset(destBits, 0, (size_t)destPitch * destSize[1]);
        return;
    }
    // Only the overlap is converted, without scaling: an 800x600 destination and a 640x480 source
    // give 640x480, and this function leaves the remaining destination pixels unwritten.
    const Coord2u common = {std::min(destSize[0], sourceSize[0]), std::min(destSize[1], sourceSize[1])};
    u8* const dest[1] = {static_cast<u8*>(destBits)};
    const u8* const source[1] = {static_cast<const u8*>(sourceBits)};
    const size_t destPitches[1] = {destPitch}, sourcePitches[1] = {sourcePitch};
    u32 passes = 0;
    ImgBlt(dest, nullptr, destFormat, destPitches, source, nullptr, sourceFormat, sourcePitches, common, 1, 0,
           &passes);
}
