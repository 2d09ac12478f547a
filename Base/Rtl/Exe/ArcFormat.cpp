/*
 * Converts the header, MFT entries, descriptor and stream trailer between structs and
 * little-endian bytes, and checks what was read. Each reader shares its byte offsets with the
 * matching writer, so a change to one side needs the same change to the other. ArcHeaderRead and
 * ArcEntryRead check nothing themselves; ArcHeaderIsValid works on the raw bytes so that it can
 * run before ArcHeaderRead.
 */
#include "Base/Rtl/Exe/ArcFormat.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Mem.h"

void ArcHeaderRead(const u8 bytes[ARC_HEADER_SIZE], ArcHeader* header) {
    MemCopy(header->magic, bytes, 4);
    header->headerSize = LoadLe32(bytes + 4);
    header->blockSize = LoadLe32(bytes + 8);
    header->headerCrc = LoadLe32(bytes + 12);
    header->mftOffset = LoadLe64(bytes + 16);
    header->mftSize = LoadLe32(bytes + 24);
    header->flags = LoadLe32(bytes + 28);
}

void ArcHeaderWrite(const ArcHeader& header, u8 bytes[ARC_HEADER_SIZE]) {
    MemCopy(bytes, header.magic, 4);
    StoreLe32(bytes + 4, header.headerSize);
    StoreLe32(bytes + 8, header.blockSize);
    StoreLe32(bytes + 12, header.headerCrc);
    ArcHeaderWriteTail(header, bytes + ARC_HEADER_TAIL_OFFSET);
}

void ArcHeaderWriteTail(const ArcHeader& header, u8 bytes[ARC_HEADER_TAIL_SIZE]) {
    StoreLe64(bytes, header.mftOffset);
    StoreLe32(bytes + 8, header.mftSize);
    StoreLe32(bytes + 12, header.flags);
}

ArcHeader ArcHeaderMake(u32 blockSize, u32 flags) {
    ArcHeader header = {};
    MemCopy(header.magic, ARC_MAGIC, 4);
    header.headerSize = ARC_HEADER_SIZE;
    header.blockSize = blockSize;
    u8 bytes[ARC_HEADER_SIZE];
    ArcHeaderWrite(header, bytes);
    // Covers bytes 0 to 11 alone, so the MFT position and flags can be rewritten later without a
    // new checksum.
    header.headerCrc = CrcCompute(0, bytes, 12);
    header.flags = flags;
    return header;
}

bool ArcHeaderIsValid(const u8 bytes[ARC_HEADER_SIZE]) {
    if (MemCmp(bytes, ARC_MAGIC, 4) != 0)
        return false;
    if (LoadLe32(bytes + 4) < ARC_HEADER_SIZE)
        return false;
    // A power of two shares no bit with the number below it: 512 & 511 is 0, but 768 & 767 is 512.
    // Zero would pass that test, so it is refused separately.
    u32 blockSize = LoadLe32(bytes + 8);
    if (!blockSize || (blockSize & (blockSize - 1)) || blockSize > ARC_MAX_BLOCK_SIZE)
        return false;
    return LoadLe32(bytes + 12) == CrcCompute(0, bytes, 12);
}

void ArcEntryRead(const u8 bytes[ARC_MFT_ENTRY_SIZE], ArcMftEntry* entry) {
    entry->offset = LoadLe64(bytes);
    entry->size = LoadLe32(bytes + 8);
    entry->extraBytes = LoadLe16(bytes + 12);
    entry->flags = bytes[14];
    entry->stream = bytes[15];
    entry->nextStream = LoadLe32(bytes + 16);
    entry->crc = LoadLe32(bytes + 20);
}

void ArcEntryWrite(const ArcMftEntry& entry, u8 bytes[ARC_MFT_ENTRY_SIZE]) {
    StoreLe64(bytes, entry.offset);
    StoreLe32(bytes + 8, entry.size);
    StoreLe16(bytes + 12, entry.extraBytes);
    bytes[14] = entry.flags;
    bytes[15] = entry.stream;
    StoreLe32(bytes + 16, entry.nextStream);
    StoreLe32(bytes + 20, entry.crc);
}

void ArcDescriptorWrite(const ArcDescriptor& desc, u8 bytes[ARC_MFT_ENTRY_SIZE]) {
    // Clears bytes 8 to 11 too, which ArcDescriptorRead requires to be zero.
    MemZero(bytes, ARC_MFT_ENTRY_SIZE);
    MemCopy(bytes, ARC_DESCRIPTOR_SIGNATURE, 4);
    StoreLe32(bytes + 4, desc.generation);
    StoreLe32(bytes + 12, desc.entryCount);
}

bool ArcDescriptorRead(const u8 bytes[ARC_MFT_ENTRY_SIZE], ArcDescriptor* desc) {
    // Both fields are filled even when the result is false.
    desc->generation = LoadLe32(bytes + 4);
    desc->entryCount = LoadLe32(bytes + 12);
    return MemCmp(bytes, ARC_DESCRIPTOR_SIGNATURE, 4) == 0 && LoadLe32(bytes + 8) == 0;
}

u32 ArcNextGeneration(u32 generation) {
    // Zero is skipped when the counter wraps.
    return generation == 0xFFFFFFFFu ? 1 : generation + 1;
}

u32 ArcMftChecksum(const u8* mft, u32 bytes) {
    // Entry 3 stores this checksum, so it cannot be part of it. The table must hold at least 4
    // entries, or the length below wraps.
    u32 crc = CrcCompute(0, mft, 3 * ARC_MFT_ENTRY_SIZE);
    return CrcCompute(crc, mft + 4 * ARC_MFT_ENTRY_SIZE, bytes - 4 * ARC_MFT_ENTRY_SIZE);
}

bool ArcParseTrailer(const u8* trailer, u32 extraBytes, u32* rawSize) {
    *rawSize = 0;
    u32 pos = 0;
    while (pos + 4 <= extraBytes) {
        u32 size = LoadLe16(trailer + pos);
        u32 type = LoadLe16(trailer + pos + 2);
        // Every record moves the walk on by its own size: too short a record would never end
        // it, too long a one would run past the trailer.
        if (size < 4 || size > extraBytes - pos)
            return false;
        if (type == ARC_TRAILER_COMPRESSED) {
            if (size != ARC_TRAILER_COMPRESSED_SIZE)
                return false;
            *rawSize = LoadLe32(trailer + pos + 4);
        } else if (type >= 0x8000) {
            // Unknown types from 0x8000 up make the trailer invalid; lower ones are stepped over
            // by their size.
            return false;
        }
        pos += size;
    }
    // One to three bytes left over end the loop early and fail here; an empty trailer passes with
    // rawSize 0.
    return pos == extraBytes;
}

void ArcWriteCompressedTrailer(u8 bytes[ARC_TRAILER_COMPRESSED_SIZE], u32 rawSize) {
    StoreLe16(bytes, ARC_TRAILER_COMPRESSED_SIZE);
    StoreLe16(bytes + 2, ARC_TRAILER_COMPRESSED);
    StoreLe32(bytes + 4, rawSize);
}
