// Bit streams over bytes, least significant bit first: the first byte supplies bits 0 to 7.
// Reading past the end gives zero bits and sets the overrun flag, which decoders of outside
// data (template codes, preference blobs) test instead of trusting the length.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct CBitReader {
    u32 m_overrun = 0;
    u32 m_rackBitCount = 0;
    u64 m_rackData = 0;
    const u8* m_curr = nullptr;
    const u8* m_first = nullptr;
    const u8* m_end = nullptr;
};

struct CBitWriter {
    u32 m_rackBitCount = 0;
    u64 m_rackData = 0;
    TArray<u8>* m_targetArray = nullptr;
};

void BitReaderInit(CBitReader* reader, const void* data, u32 bytes);
void BitReaderInitArray(CBitReader* reader, const TArray<u8>& array);
// The next bitCount (at most 32) bits; missing bits read as 0 and set the overrun flag.
u32 BitReaderRead(CBitReader* reader, u32 bitCount);
u32 BitReaderBytesRead(const CBitReader* reader);
bool BitReaderIsAtEnd(const CBitReader* reader);
inline bool BitReaderOverrun(const CBitReader* reader) {
    return reader->m_overrun != 0;
}

void BitWriterInit(CBitWriter* writer, TArray<u8>* array);
void BitWriterClear(CBitWriter* writer);
// Appends the low bitCount bits of value (which must fit in them); whole bytes go to the array.
void BitWriterWrite(CBitWriter* writer, u32 bitCount, u32 value);
// Appends a partial last byte, its unused high bits 0.
void BitWriterFlush(CBitWriter* writer);
