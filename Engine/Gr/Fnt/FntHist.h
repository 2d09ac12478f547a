// Coverage histograms of glyph bytes, from which a font with automatic metrics takes its grey
// levels.
#pragma once

#include "Base/Rtl/Types.h"

// 256 bins: every run of every record adds its length to the bin of its value. Stops at the
// first malformed record.
void FntHistBuild(const u8* bytes, u32 size, u32 hist[256]);
// The first bin k from `first` at which the running count passes p percent of the counts in
// first..last (last when it never does; first when they are all 0).
u32 FntHistPercentile(const u32 hist[256], u32 first, u32 last, u32 percent);
// The first bin of first..last with the largest count.
u32 FntHistPeak(const u32 hist[256], u32 first, u32 last);
