// Compressed data: an LZ77 stream with Huffman-coded literals, lengths and distances, and a
// delta mode that codes a new version of a file against its old version.
//
// The caller always knows the decompressed size. A compressed block whose size equals the
// decompressed size is stored: its bytes are the data itself.
#pragma once

#include "Base/Rtl/Types.h"

// Decodes compressedBytes of compressed data into exactly outputBytes of output. The old
// data is needed for delta streams only. False on corrupt data (logged); the output then
// holds whatever was decoded so far.
bool CmpDecompress(void* output, u32 outputBytes, const void* compressedData, u32 compressedBytes,
                   const void* oldSourceData, u32 oldSourceBytes);

// Compresses sourceBytes of source into output, which must hold sourceBytes bytes. With old
// data of a comparable size the stream is coded against it (delta mode). *outputBytes is
// the stream's size, or sourceBytes when the data was stored as it is. flags must be 0.
void CmpCompress(void* output, u32* outputBytes, const void* sourceData, u32 sourceBytes,
                 const void* oldSourceData, u32 oldSourceBytes, u32 flags);
