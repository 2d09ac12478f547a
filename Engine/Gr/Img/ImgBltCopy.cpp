// Copies of a region onto the same format, and the widening of packed formats to ARGB8888.
#include <new>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgBltImpl.h"
#include "Engine/Gr/Img/ImgBltReg.h"

namespace {

// Fills the blitter registry with same-format copies and with per-pixel widening to ARGB8888. Both
// registration paths end in ImgBltRegisterProc, which wraps a plain function in a blitter object
// built in static storage and hands its pointer to the registry under a destination, source and
// flags key. The conversions file draws on the same storage and counter, so the capacity covers
// its entries too.
constexpr u32 MAX_PROC_BLITTERS = 160;
// Raw aligned bytes, so no blitter is constructed before it is registered and no destructor runs
// at exit; pointers held by the registry stay valid.
alignas(CImgProcBlitter) u8 s_procStorage[MAX_PROC_BLITTERS][sizeof(CImgProcBlitter)];
u32 s_procCount;

// Copy of rows of `unit` bytes per pixel, or of rows of 4x4 blocks of `unit` bytes per block.
template <u32 UNIT, bool BLOCK>
void Copy(u8* dest, const u32*, const u8*, size_t destPitch, const u8* source, const u32*, size_t sourcePitch,
          const Coord2u& dims) {
    // Partial blocks are copied whole: a 5x5 region with 8-byte blocks gives (5 + 3) / 4 = 2
    // blocks, so 16 bytes a row and 2 rows.
    const size_t rowBytes = BLOCK ? (size_t)((dims.x + 3) / 4) * UNIT : (size_t)dims.x * UNIT;
    const u32 rows = BLOCK ? (dims.y + 3) / 4 : dims.y;
    // One memcpy is right only when neither side has bytes between rows; otherwise it would
    // overwrite destination bytes outside the region and read the source out of step.
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        memcpy(dest, source, rowBytes * rows);
        return;
    }
    // For block formats y counts rows of blocks, so each pitch must be the distance between block
    // rows, not pixel rows.
    for (u32 y = 0; y < rows; ++y)
        memcpy(dest + y * destPitch, source + y * sourcePitch, rowBytes);
}

}  // namespace

void ImgBltRegisterProc(ImgBltProc proc, u32 destFormat, u32 sourceFormat, u32 flags) {
    ASSERT(s_procCount < MAX_PROC_BLITTERS);
    // Each call takes a fresh slot, even for a procedure already registered under another key.
    CImgProcBlitter* b = new (s_procStorage[s_procCount++]) CImgProcBlitter(proc);
    ImgBltRegister(b, destFormat, sourceFormat, flags);
}

// The lists group formats by bytes per pixel or per block, which must equal the UNIT of the Copy
// they are paired with; a format in the wrong list would copy rows of the wrong length.
void ImgBltRegisterCopies() {
    const u32 copy32[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_R32F};
    const u32 copy16[] = {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB565,
                          GR_FORMAT_RGB555,   GR_FORMAT_AL88,     GR_FORMAT_VU88};
    const u32 copy8[] = {GR_FORMAT_AL44, GR_FORMAT_AL8, GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8};
    const u32 copyBlock8[] = {GR_FORMAT_DXT1, GR_FORMAT_DXTA};
    const u32 copyBlock16[] = {GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                               GR_FORMAT_DXT5, GR_FORMAT_DXTL, GR_FORMAT_DXTN};
    for (u32 f : copy32)
        ImgBltRegisterProc(Copy<4, false>, f, f, 0);
    for (u32 f : copy16)
        ImgBltRegisterProc(Copy<2, false>, f, f, 0);
    ImgBltRegisterProc(Copy<3, false>, GR_FORMAT_RGB888, GR_FORMAT_RGB888, 0);
    for (u32 f : copy8)
        ImgBltRegisterProc(Copy<1, false>, f, f, 0);
    for (u32 f : copyBlock8)
        ImgBltRegisterProc(Copy<8, true>, f, f, 0);
    for (u32 f : copyBlock16)
        ImgBltRegisterProc(Copy<16, true>, f, f, 0);

    // Blending onto a format without alpha of its own (or onto DXTA, copied whole) is the copy.
    ImgBltRegisterProc(Copy<2, false>, GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_ALPHA_BLEND);
    ImgBltRegisterProc(Copy<2, false>, GR_FORMAT_RGB555, GR_FORMAT_RGB555, GR_BLT_ALPHA_BLEND);
    ImgBltRegisterProc(Copy<2, false>, GR_FORMAT_VU88, GR_FORMAT_VU88, GR_BLT_ALPHA_BLEND);
    ImgBltRegisterProc(Copy<3, false>, GR_FORMAT_RGB888, GR_FORMAT_RGB888, GR_BLT_ALPHA_BLEND);
    ImgBltRegisterProc(Copy<1, false>, GR_FORMAT_L8, GR_FORMAT_L8, GR_BLT_ALPHA_BLEND);
    ImgBltRegisterProc(Copy<8, true>, GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_ALPHA_BLEND);
    ImgBltRegisterProc(Copy<16, true>, GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_ALPHA_BLEND);

    // Widening to ARGB8888.
    constexpr u32 A = GR_FORMAT_ARGB8888;
    // The template's formats and the key are given separately and must agree, since the key alone
    // does not choose how pixels are read.
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_ARGB4444>, A, GR_FORMAT_ARGB4444, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_ARGB1555>, A, GR_FORMAT_ARGB1555, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_RGB888>, A, GR_FORMAT_RGB888, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_RGB565>, A, GR_FORMAT_RGB565, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_RGB555>, A, GR_FORMAT_RGB555, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_AL88>, A, GR_FORMAT_AL88, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_AL44>, A, GR_FORMAT_AL44, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_AL8>, A, GR_FORMAT_AL8, 0);
    ImgBltRegisterProc(ImgBltPixels<A, GR_FORMAT_L8>, A, GR_FORMAT_L8, 0);
}
