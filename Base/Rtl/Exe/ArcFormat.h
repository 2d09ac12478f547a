// On-disk layout of the content archive: the 32-byte header, the 24-byte MFT entries with the
// descriptor in entry 0, the directory records and the stream trailer. Every field is read and
// written byte by byte, little-endian; nothing is cast from a struct.
#pragma once

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Types.h"

// 64-bit little-endian fields (offsets) beside the shared 16- and 32-bit helpers.
inline u64 LoadLe64(const void* src) {
    return (u64)LoadLe32(src) | ((u64)LoadLe32(static_cast<const u8*>(src) + 4) << 32);
}
inline void StoreLe64(void* dst, u64 v) {
    StoreLe32(dst, (u32)v);
    StoreLe32(static_cast<u8*>(dst) + 4, (u32)(v >> 32));
}

// Header, 32 bytes at offset 0. Bytes 0 to 15 are written once; the tail (16 to 31) is
// rewritten as one 16-byte write whenever the MFT moves or a flag changes.
constexpr u32 ARC_HEADER_SIZE = 32;
constexpr u32 ARC_HEADER_TAIL_OFFSET = 16;
constexpr u32 ARC_HEADER_TAIL_SIZE = 16;
constexpr u8 ARC_MAGIC[4] = {'3', 'H', 'V', 0x1A};
constexpr u32 ARC_DEFAULT_BLOCK_SIZE = 512;
constexpr u32 ARC_MAX_BLOCK_SIZE = 65536;

enum : u32 {
    ARC_HEADER_FLAG_MODIFYING = 1u << 0,  // changes after the last completed commit
    ARC_HEADER_FLAG_CORRUPT = 1u << 1,    // a stream failed its checksum: verify everything at open
};

struct ArcHeader {
    u8 magic[4];
    u32 headerSize;
    u32 blockSize;
    u32 headerCrc;  // CRC of bytes 0 to 11
    u64 mftOffset;
    u32 mftSize;
    u32 flags;
};

void ArcHeaderRead(const u8 bytes[ARC_HEADER_SIZE], ArcHeader* header);
void ArcHeaderWrite(const ArcHeader& header, u8 bytes[ARC_HEADER_SIZE]);
void ArcHeaderWriteTail(const ArcHeader& header, u8 bytes[ARC_HEADER_TAIL_SIZE]);
// A new header {magic, 32, blockSize, crc, mft 0, 0, flags}.
ArcHeader ArcHeaderMake(u32 blockSize, u32 flags);
// Magic, headerSize >= 32, blockSize a power of two up to 65,536 and the checksum of bytes 0 to 11.
bool ArcHeaderIsValid(const u8 bytes[ARC_HEADER_SIZE]);

// MFT entry, 24 bytes.
constexpr u32 ARC_MFT_ENTRY_SIZE = 24;

enum : u8 {
    ARC_ENTRY_FLAG_USED = 1u << 0,
    ARC_ENTRY_FLAG_FIRST_STREAM = 1u << 1,
};

struct ArcMftEntry {
    u64 offset;  // 0 when size is 0
    u32 size;    // stored bytes, trailer included
    u16 extraBytes;
    u8 flags;
    u8 stream;
    u32 nextStream;  // MFT index of the next stream of the file; 0 ends the chain
    u32 crc;         // CRC of the stored bytes
};

void ArcEntryRead(const u8 bytes[ARC_MFT_ENTRY_SIZE], ArcMftEntry* entry);
void ArcEntryWrite(const ArcMftEntry& entry, u8 bytes[ARC_MFT_ENTRY_SIZE]);

// Fixed entries.
enum : u32 {
    ARC_INDEX_DESCRIPTOR = 0,
    ARC_INDEX_HEADER = 1,
    ARC_INDEX_DIRECTORY = 2,
    ARC_INDEX_MFT = 3,
    ARC_INDEX_FIRST_FILE = 16,
};
constexpr u32 ARC_MFT_MIN_ENTRIES = 16;

// Entry 0 read as the MFT's descriptor.
constexpr u8 ARC_DESCRIPTOR_SIGNATURE[4] = {'M', 'f', 't', 0x1A};

struct ArcDescriptor {
    u32 generation;  // raised by 1 at every commit, 0xFFFFFFFF is followed by 1
    u32 entryCount;
};

void ArcDescriptorWrite(const ArcDescriptor& desc, u8 bytes[ARC_MFT_ENTRY_SIZE]);
// Signature and the zero word at bytes 8 to 11; the full descriptor is read into desc.
bool ArcDescriptorRead(const u8 bytes[ARC_MFT_ENTRY_SIZE], ArcDescriptor* desc);
// The generation that follows g.
u32 ArcNextGeneration(u32 generation);

// MFT checksum: CRC of bytes 0 to 71 continued over bytes 96 to the end (entry 3 left out).
u32 ArcMftChecksum(const u8* mft, u32 bytes);

// Directory record, 8 bytes: {fileId, mftIndex}; a free slot is {0, 0}.
constexpr u32 ARC_DIR_ENTRY_SIZE = 8;

struct ArcDirEntry {
    u32 fileId;
    u32 mftIndex;
};

// Stream trailer: records {u16 size (whole record), u16 type, data} at the end of the stored bytes.
enum : u16 {
    ARC_TRAILER_COMPRESSED = 0x8001,  // u32 raw size
};
constexpr u32 ARC_TRAILER_COMPRESSED_SIZE = 8;

// Parses a trailer of extraBytes bytes. False for corrupt data. rawSize is the raw content length
// of a compressed stream, or 0 when there is no compressed record.
bool ArcParseTrailer(const u8* trailer, u32 extraBytes, u32* rawSize);
void ArcWriteCompressedTrailer(u8 bytes[ARC_TRAILER_COMPRESSED_SIZE], u32 rawSize);
