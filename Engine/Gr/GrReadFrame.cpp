// Reading the finished back buffer into the caller's memory.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrDeviceInt.h"

// Imaging (format classes, bits per pixel, the simple blit).
u32 ImgFmtClassify(u32 format);
u32 ImgFmtGetBits(u32 format);
void ImgBltSimple(void* dest, const void* destPalette, u32 destFormat, u32 destPitch, const void* source,
                  const void* sourcePalette, u32 sourceFormat, u32 sourcePitch, const u32 size[2], u32 levels,
                  u32 flags);
constexpr u32 IMG_FMT_COMPRESSED = 0x001;

void GrDeviceReadFrame(HGrDevice device, u32 format, const u32 size[2], void* bits) {
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED), "!(flags & IMG_FMT_COMPRESSED)");
    ASSERT(bits);
    CGrDevice* dev = GrDeviceLookup(device);
    if (dev->InSubFrame())
        GrDeviceCloseSubFrame(dev);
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
    const u32 destPitch = destSize[0] * ImgFmtGetBits(destFormat) / 8;
    if (!sourceBits) {
        // The destination's own size: a 16- or 24-bit buffer holds less than 4 bytes a pixel.
        std::memset(destBits, 0, (size_t)destPitch * destSize[1]);
        return;
    }
    const u32 common[2] = {std::min(destSize[0], sourceSize[0]), std::min(destSize[1], sourceSize[1])};
    ImgBltSimple(destBits, nullptr, destFormat, destPitch, sourceBits, nullptr, sourceFormat, sourcePitch, common, 1,
                 0);
}
