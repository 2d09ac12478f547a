// Received file data: its check after decompression, and the stream that keeps it until it
// can be written.
//
// The saved-data stream: received file data that could not be written yet, kept in stream 255
// of its file number: the data, zero bytes up to a multiple of 4, then the u32 crc,
// outputBytes and compressedBytes (compressedBytes 0: the data is already decompressed).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 FC_SAVED_TRAILER_BYTES = 12;

struct FcSavedData {
    u32 crc;
    u32 outputBytes;
    u32 compressedBytes;
    u32 dataBytes;  // at offset 0 of the stream
};

void FcSavedBuild(TArray<u8>* out, u32 crc, u32 outputBytes, u32 compressedBytes, const void* data, u32 bytes);
// Checks the trailer like the wire checks a start of file: both sizes within 1..0x3F00000
// (compressedBytes may be 0) and the data inside the stream. False when invalid.
bool FcSavedParse(const void* stream, u32 bytes, FcSavedData* out);

// Decompresses a received file (against source when it is a delta) into *output and checks its
// CRC: CRC-32 of the output continued over the 4 little-endian bytes of fileId. False when the
// data does not decode or the CRC differs.
bool FcFileDecode(u32 fileId, u32 crc, u32 outputBytes, const void* data, u32 compressedBytes, const void* source,
                  u32 sourceBytes, TArray<u8>* output);
