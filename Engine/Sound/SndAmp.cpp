/*
 * Splits an optional trim header from MP3 data and turns its trims, counted in samples, into the
 * byte range of decoded PCM to keep.
 */
#include "Engine/Sound/SndAmp.h"

namespace {

u32 ReadU32(const u8* p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

}  // namespace

SndAmpInfo SndAmpParse(const void* data, u32 bytes) {
    const u8* p = static_cast<const u8*>(data);
    if (p && bytes > 10 && p[0] == 'A' && p[1] == 'M' && p[2] == 'P')
        return {p + SND_AMP_HEADER_BYTES, bytes - SND_AMP_HEADER_BYTES, ReadU32(p + 3), ReadU32(p + 7)};
    return {p, bytes, 0, 0};
}

void SndAmpTrimRange(u32 pcmBytes, u32 headTrim, u32 tailTrim, u32 bytesPerSample, u32* offset, u32* keep) {
    // 64-bit sums: trims come from the file and may be anything.
    u64 head = (u64)headTrim * bytesPerSample;
    u64 cut = head + (u64)tailTrim * bytesPerSample;
    // With 1000 PCM bytes, trims 100 and 50 and 4-byte samples, head is 400 and cut 600: 400 bytes
    // stay, from offset 400.
    if (cut >= pcmBytes) {
        *offset = 0;
        *keep = 0;
        return;
    }
    *offset = (u32)head;
    *keep = pcmBytes - (u32)cut;
}
