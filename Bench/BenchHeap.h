// Peak heap of a piece of work: the benchmark program interposes the C library's malloc,
// calloc, realloc and free (ours and the peers' allocations all end there) and, while a
// measurement is open, keeps the bytes in use and their highest point.
#pragma once

#include <cstddef>

// Starts a measurement from the bytes in use now.
void BenchHeapBegin();
// The highest number of bytes in use above the start since BenchHeapBegin.
size_t BenchHeapPeak();
