/*
 * Sets up bit readers and writers and packs values into the writer's buffer through a 64-bit
 * accumulator, where up to seven bits stay until a later write or TrnBitWriterAlign completes
 * their byte.
 */
#include "Engine/Map/Terrain/TrnBitStore.h"

void TrnBitReaderInit(TrnBitReader* reader, const u8* start, const u8* end) {
    ASSERT(start <= end || !start);
    *reader = {};
    reader->next = reader->start = start;
    reader->end = start ? end : start;
}

void TrnBitWriterInit(TrnBitWriter* writer, u8* start, u8* end) {
    *writer = {};
    writer->start = writer->next = start;
    writer->end = start ? end : start;
}

void TrnBitWriterWrite(TrnBitWriter* w, u32 n, u32 value) {
    ASSERTMSG(n, "bitCount");
    ASSERTMSG(n < 32, "bitCount < 8 * sizeof(dword)");
    ASSERTMSG(!(value & ~((1u << n) - 1)), "!(value & ~((1 << bitCount) - 1))");
    w->pending = (w->pending << n) | value;
    w->bits += n;
    // Writing 10 bits with 3 pending makes 13: one byte goes out and 5 bits wait.
    while (w->bits >= 8) {
        w->bits -= 8;
        const u8 byte = (u8)(w->pending >> w->bits);
        if (w->next < w->end)
            *w->next++ = byte;
        else
            w->dropped = true;
    }
    w->pending &= (1ull << w->bits) - 1;
}

void TrnBitWriterAlign(TrnBitWriter* w) {
    if (w->bits & 7)
        TrnBitWriterWrite(w, 8 - (w->bits & 7), 0);
}
