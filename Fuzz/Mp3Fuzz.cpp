// MP3 data from the archive: the header split and the decoder must take any bytes, with any
// destination size, and end without reading or writing out of bounds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/SndAmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const u32 kDestinations[8] = {0, 1, 575, 1152, 2304, 4607, 4608, 9216};
    if (size < 1)
        return 0;
    Mp3Start();
    u32 dst = kDestinations[data[0] & 7];
    bool rewind = data[0] & 8;
    // An exact-size copy so that any read past the end is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    SndAmpInfo amp = SndAmpParse(bytes.data(), (u32)bytes.size());
    auto mp = std::make_unique<Mp3Decoder>();
    WAVEFORMATEX fmt;
    if (!Mp3Open(mp.get(), amp.mp3, amp.mp3Bytes, &fmt))
        return 0;
    std::vector<u8> out(dst);
    u32 total = 0;
    for (u32 pass = 0; pass < (rewind ? 2u : 1u); ++pass) {
        if (pass)
            Mp3Open(mp.get(), amp.mp3, amp.mp3Bytes, nullptr);
        for (;;) {
            u8* p = out.data();
            u32 left = dst;
            int rc = Mp3Decode(mp.get(), &p, &left);
            if (rc == MP3_DECODE_END)
                break;
            if (rc == MP3_DECODE_FRAME)
                total += dst - left;
        }
    }
    u32 offset = 0, keep = 0;
    SndAmpTrimRange(total, amp.headTrim, amp.tailTrim, fmt.wBitsPerSample / 8, &offset, &keep);
    return 0;
}
