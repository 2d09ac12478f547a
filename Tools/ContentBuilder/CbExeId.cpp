/*
 * Finds the build-id marker in a program image to read it, or to overwrite it before signing.
 * Reading and writing share one search, which accepts only a unique marker.
 */
#include "Tools/ContentBuilder/CbExeId.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstExeId.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace {

// The offset of the one marker (a tag followed by an id and its complement), or -1.
i64 FindMarker(const u8* image, u32 bytes) {
    i64 found = -1;
    for (u32 i = 0; i + CONST_EXE_MARKER_BYTES <= bytes; ++i) {
        if (image[i] != 'T' || std::memcmp(image + i, CONST_EXE_MARKER_TAG, 8))
            continue;
        const u32 id = LoadLe32(image + i + 8);
        // The complement tells a real marker from a stray copy of the tag: id 5 must be followed
        // by 0xFFFFFFFA.
        if (LoadLe32(image + i + 12) != ~id)
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

}  // namespace

bool CbGetExeFileId(const u8* image, u32 bytes, u32* fileId) {
    const i64 at = FindMarker(image, bytes);
    if (at < 0)
        return false;
    *fileId = LoadLe32(image + at + 8);
    return true;
}

bool CbSetExeFileId(TArray<u8>* image, u32 fileId) {
    const i64 at = FindMarker(image->Ptr(), image->Count());
    if (at < 0) {
        LogMsg(2, "Program image: no single build-id marker in %u bytes", image->Count());
        return false;
    }
    // Both words change together, or the next search would no longer recognise the marker.
    StoreLe32(image->Ptr() + at + 8, fileId);
    StoreLe32(image->Ptr() + at + 12, ~fileId);
    return true;
}

bool CbPublishProgramImage(TArray<u8>* image, u32 fileId) {
    // The id must be final before signing; if no marker is set, nothing is signed.
    return CbSetExeFileId(image, fileId) && CbSignFile(image, fileId);
}
