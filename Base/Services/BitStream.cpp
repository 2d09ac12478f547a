// Bit-stream reader and writer.
#include "Base/Services/BitStream.h"

#include "Base/Rtl/Assert.h"

namespace {

// A shift by 64 is undefined, so the full width gets its own case. LowMask(3) is 7.
inline u64 LowMask(u32 bitCount) {
    return bitCount >= 64 ? ~0ull : ((1ull << bitCount) - 1);
}

}  // namespace

void BitReaderInit(CBitReader* reader, const void* data, u32 bytes) {
    reader->m_overrun = 0;
    reader->m_rackBitCount = 0;
    reader->m_rackData = 0;
    reader->m_first = reader->m_curr = (const u8*)data;
    // Null data ignores bytes and leaves curr and end both null, so the first read of one or more
    // bits overruns.
    reader->m_end = reader->m_first ? reader->m_first + bytes : nullptr;
}

void BitReaderInitArray(CBitReader* reader, const TArray<u8>& array) {
    BitReaderInit(reader, array.Ptr(), array.Count());
}

u32 BitReaderRead(CBitReader* reader, u32 bitCount) {
    ASSERTMSG(bitCount <= 32, "bitCount <= 32");
    // Loads only as many bytes as this read needs. The rack holds at most 31 bits before each
    // load, so a byte always fits.
    while (reader->m_rackBitCount < bitCount) {
        if (reader->m_curr >= reader->m_end) {
            reader->m_overrun = 1;  // the missing bits read as 0
            break;
        }
        ASSERTMSG(reader->m_rackBitCount + 8 <= 8 * sizeof(reader->m_rackData),
                  "m_rackBitCount + 8 <= 8 * sizeof(m_rackData)");
        // Later bytes go above the bits still held. With bytes A5 03, a 4-bit read gives 5 and
        // leaves A; an 8-bit read then makes the rack 3A and returns it.
        reader->m_rackData |= (u64)*reader->m_curr++ << reader->m_rackBitCount;
        reader->m_rackBitCount += 8;
    }
    const u32 value = (u32)(reader->m_rackData & LowMask(bitCount));
    reader->m_rackData >>= bitCount;
    // After an overrun fewer bits are held than were asked for; the clamp stops the unsigned count
    // from wrapping.
    reader->m_rackBitCount -= bitCount < reader->m_rackBitCount ? bitCount : reader->m_rackBitCount;
    return value;
}

u32 BitReaderBytesRead(const CBitReader* reader) {
    // Counts bytes loaded into the rack, so a partly read byte counts whole: after one bit this is
    // 1.
    return (u32)(reader->m_curr - reader->m_first);
}

bool BitReaderIsAtEnd(const CBitReader* reader) {
    // Unread padding bits of the last byte still count as data here.
    return !reader->m_rackBitCount && reader->m_curr >= reader->m_end;
}

void BitWriterInit(CBitWriter* writer, TArray<u8>* array) {
    writer->m_rackBitCount = 0;
    writer->m_rackData = 0;
    writer->m_targetArray = array;
}

void BitWriterClear(CBitWriter* writer) {
    BitWriterInit(writer, nullptr);
}

void BitWriterWrite(CBitWriter* writer, u32 bitCount, u32 value) {
    ASSERTMSG(bitCount <= 32 && !(value & ~LowMask(bitCount)), "!(value & ~MathBitMaskCreate(bitCount))");
    ASSERTMSG(writer->m_targetArray, "m_targetArray");
    ASSERTMSG(writer->m_rackBitCount + bitCount <= 8 * sizeof(writer->m_rackData),
              "m_rackBitCount + bitCount <= 8 * sizeof(m_rackData)");
    writer->m_rackData |= (u64)value << writer->m_rackBitCount;
    writer->m_rackBitCount += bitCount;
    // Leaves at most 7 bits waiting, which BitWriterFlush asserts. Writing 5 in 3 bits, then 0x41
    // in 7, makes 0x20D: 0x0D goes out and 2 stays in 2 bits.
    while (writer->m_rackBitCount >= 8) {
        writer->m_targetArray->Add((u8)writer->m_rackData);
        writer->m_rackData >>= 8;
        writer->m_rackBitCount -= 8;
    }
}

void BitWriterFlush(CBitWriter* writer) {
    ASSERTMSG(writer->m_rackBitCount < 8, "m_rackBitCount < 8");
    if (writer->m_rackBitCount) {
        ASSERTMSG(writer->m_targetArray, "m_targetArray");
        writer->m_targetArray->Add((u8)writer->m_rackData);
    }
    writer->m_rackBitCount = 0;
    writer->m_rackData = 0;
}
