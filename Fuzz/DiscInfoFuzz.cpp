// Disc descriptions ("CDROM.ini" on an installation disc) through the profile reader and the
// disc acceptance, and the copy percentage of every accepted description.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kx/Download/DnArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, data, (u32)size);
    DnDiscInfo info{};
    DnDiscInfoRead(profile, &info);
    HandleClose(profile);
    const DnDiscInfo first = {7, 3000, 1, 3, info.chapter};
    for (u32 disc = 1; disc <= 3; ++disc) {
        for (u64 start : {(u64)0, (u64)1000, (u64)info.seriesBytes, (u64)0xFFFFFFFFu}) {
            const DnDiscInfo* firstDisc = disc == 1 ? nullptr : &first;
            if (!DnDiscAccept(disc, info, firstDisc, start))
                continue;
            const u32 series = firstDisc ? firstDisc->seriesBytes : info.seriesBytes;
            if (!series || start >= series)
                abort();  // accepted a description the copy cannot divide by
            for (u64 done : {(u64)0, (u64)1, (u64)1 << 40})
                if (DnDiscPercent(done, (u64)1 << 40, info.discBytes, series, start) > 100)
                    abort();
        }
    }
    return 0;
}
