// The decoder on arbitrary streams (it must refuse or decode, never read or write out of
// bounds, and its fast path's two builds must agree), and the coder's round trip on arbitrary
// data.
//
// Input: byte 0 selects the checks (bit 0: old data, bit 1: its size, bits 2-4 all set: round trip), bytes
// 1-2 the output size (little-endian), the rest is the stream to decode or the data to code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Compress/CmpApi.h"
#include "Base/Compress/CmpFormat.h"

namespace {

const std::vector<uint8_t>& OldData() {
    static std::vector<uint8_t> s_old = [] {
        std::vector<uint8_t> b(8192);
        uint32_t x = 12345;
        for (size_t i = 0; i < b.size(); ++i) {
            x = x * 1103515245u + 12345u;
            b[i] = i % 512 < 256 ? uint8_t(i) : uint8_t(x >> 24);
        }
        return b;
    }();
    return s_old;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const uint32_t outBytes = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
    const std::vector<uint8_t> body(data + 3, data + size);
    const std::vector<uint8_t>& old = OldData();
    const uint32_t oldBytes = (mode & 2) ? uint32_t(old.size()) : uint32_t(old.size() / 3);

    // Decode the body as a stream, into an output of exactly the given size.
    if (body.size() <= outBytes) {
        std::vector<uint8_t> out(outBytes), plain(outBytes);
        const bool ok = CmpDecompress(out.data(), outBytes, body.data(), uint32_t(body.size()),
                                      (mode & 1) ? old.data() : nullptr, (mode & 1) ? oldBytes : 0);
        CmpDecodeAllowBmi2(false);
        const bool plainOk = CmpDecompress(plain.data(), outBytes, body.data(), uint32_t(body.size()),
                                           (mode & 1) ? old.data() : nullptr, (mode & 1) ? oldBytes : 0);
        CmpDecodeAllowBmi2(true);
        if (plainOk != ok || plain != out)
            abort();
    }

    // Code the body, plain or against the old data, and decode it back.
    if ((mode & 0x1C) == 0x1C) {
        std::vector<uint8_t> packed(body.size()), back(body.size());
        uint32_t packedBytes = 0;
        const uint8_t* oldPtr = (mode & 1) ? old.data() : nullptr;
        uint32_t oldLen = (mode & 1) ? oldBytes : 0;
        CmpCompress(packed.data(), &packedBytes, body.data(), uint32_t(body.size()), oldPtr, oldLen, 0);
        if (packedBytes > body.size() ||
            !CmpDecompress(back.data(), uint32_t(back.size()), packed.data(), packedBytes, oldPtr, oldLen) ||
            back != body)
            abort();
    }
    return 0;
}
