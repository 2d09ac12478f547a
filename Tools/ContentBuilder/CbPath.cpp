/*
 * Appends every field to one byte buffer; without section lengths, a reader depends on this exact
 * order.
 */
#include "Tools/ContentBuilder/CbPath.h"

#include "Tools/ContentBuilder/CbBytes.h"

std::string CbPathStrippedData(const CbPathParams& params) {
    CbByteWriter w;
    w.U32(0xEEFE704C);
    w.U8(12);
    w.U32(params.sequence);
    w.U8(7);
    // A 16-bit count, so at most 65,535 points.
    w.U16((u32)params.starts.size());
    for (const auto& [x, y] : params.starts) {
        w.F32(x);
        w.F32(y);
    }
    w.U8(14);
    w.U32(params.checksum);
    w.U8(0);
    w.U8(255);
    return w.s;
}
