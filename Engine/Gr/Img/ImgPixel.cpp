// Run-time dispatch of the per-pixel readers and writers.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgInt.h"

namespace {

// Wraps the inline reader in a function of one common signature, so that its address can go into
// the table.
template <u32 F>
u32 Read(const u8* p, const u32* palette) {
    return ImgPixelRead<F>(p, palette);
}

template <u32 F>
void Write(u8* p, u32 c, const u8* inverse) {
    ImgPixelWrite<F>(p, c, inverse);
}

using ReadProc = u32 (*)(const u8*, const u32*);
using WriteProc = void (*)(u8*, u32, const u8*);

const ReadProc s_read[GR_FORMAT_DXT1] = {
    Read<0>, Read<1>, Read<2>, Read<3>, Read<4>, Read<5>, Read<6>, Read<7>,
    Read<8>, Read<9>, Read<10>, Read<11>, Read<12>, Read<13>, Read<14>,
};
// The position in the list is the format number, so the order must follow the format enum. Slot 7
// has no writer and is null; the assertion in ImgPixelWriteAny keeps R32F from reaching a call.
const WriteProc s_write[GR_FORMAT_DXT1] = {
    Write<0>, Write<1>, Write<2>, Write<3>, Write<4>, Write<5>, Write<6>, nullptr,
    Write<8>, Write<9>, Write<10>, Write<11>, Write<12>, Write<13>, Write<14>,
};

}  // namespace

u32 ImgPixelReadAny(u32 format, const u8* p, const u32* palette) {
    ASSERT(format < GR_FORMAT_DXT1);
    return s_read[format](p, palette);
}

void ImgPixelWriteAny(u32 format, u8* p, u32 c, const u8* inverse) {
    ASSERT(format < GR_FORMAT_DXT1 && format != GR_FORMAT_R32F);
    s_write[format](p, c, inverse);
}
