#include "Net/FileCli/FcSaved.h"

#include <cstring>

#include "Base/Compress/CmpApi.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Net/FileCli/FcProto.h"

void FcSavedBuild(TArray<u8>* out, u32 crc, u32 outputBytes, u32 compressedBytes, const void* data, u32 bytes) {
    u32 padded = (bytes + 3) & ~3u;
    out->SetCount(padded + FC_SAVED_TRAILER_BYTES);
    u8* p = out->Ptr();
    memcpy(p, data, bytes);
    memset(p + bytes, 0, padded - bytes);
    StoreLe32(p + padded, crc);
    StoreLe32(p + padded + 4, outputBytes);
    StoreLe32(p + padded + 8, compressedBytes);
}

bool FcSavedParse(const void* stream, u32 bytes, FcSavedData* out) {
    if (!stream || bytes <= FC_SAVED_TRAILER_BYTES)
        return false;
    const u8* t = (const u8*)stream + bytes - FC_SAVED_TRAILER_BYTES;
    out->crc = LoadLe32(t);
    out->outputBytes = LoadLe32(t + 4);
    out->compressedBytes = LoadLe32(t + 8);
    if (!out->outputBytes || out->outputBytes > FC_FILE_SIZE_MAX || out->compressedBytes > FC_FILE_SIZE_MAX)
        return false;
    out->dataBytes = out->compressedBytes ? out->compressedBytes : out->outputBytes;
    return out->dataBytes <= bytes - FC_SAVED_TRAILER_BYTES;
}

bool FcFileDecode(u32 fileId, u32 crc, u32 outputBytes, const void* data, u32 compressedBytes, const void* source,
                  u32 sourceBytes, TArray<u8>* output) {
    if (!outputBytes || outputBytes > FC_FILE_SIZE_MAX || !data)
        return false;
    output->SetCount(outputBytes);
    if (!CmpDecompress(output->Ptr(), outputBytes, data, compressedBytes, source, sourceBytes))
        return false;
    u8 id[4];
    StoreLe32(id, fileId);
    return CrcCompute(CrcCompute(0, output->Ptr(), outputBytes), id, 4) == crc;
}
