/*
 * Counts glyph coverage into 256 bins by walking the records, and answers percentile and peak
 * queries over a range of bins.
 */
#include "Engine/Gr/Fnt/FntHist.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Fnt/FntRle.h"

namespace {

void AddRun(void* context, u8 value, u32 count) {
    static_cast<u32*>(context)[value] += count;
}

}  // namespace

void FntHistBuild(const u8* bytes, u32 size, u32 hist[256]) {
    memset(hist, 0, 256 * sizeof(u32));
    u32 offset = 0;
    while (offset < size) {
        FntGlyphHeader h;
        u32 next;
        // On failure, the counts gathered so far stay in hist.
        if (!FntRecordWalk(bytes, size, offset, &h, &next, AddRun, hist))
            return;
        offset = next;
    }
}

u32 FntHistPercentile(const u32 hist[256], u32 first, u32 last, u32 percent) {
    ASSERTMSG(first <= last, "first <= last");
    u32 total = 0;
    for (u32 k = first; k <= last; ++k)
        total += hist[k];
    if (!total)
        return first;
    // The product is taken in 32 bits; past 42,949,672 the total is divided first.
    u32 target = total >= 42949672u ? (total / 100) * percent : percent * total / 100;
    u32 k = first;
    // The target shrinks by each bin passed. With counts 10, 30 and 60 and percent 50, it goes 50,
    // 40, 10, and the third bin is the answer since 60 exceeds 10.
    while (hist[k] <= target) {
        target -= hist[k];
        if (++k > last)
            return last;
    }
    return k;
}

u32 FntHistPeak(const u32 hist[256], u32 first, u32 last) {
    ASSERTMSG(first <= last, "first <= last");
    u32 best = first;
    for (u32 k = first + 1; k <= last; ++k)
        if (hist[k] > hist[best])
            best = k;
    return best;
}
