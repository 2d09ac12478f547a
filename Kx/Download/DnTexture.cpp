/*
 * Passes a downloaded texture to the graphics library's stepwise expansion and logs the file id
 * when that reports failure.
 */
#include "Kx/Download/DnTexture.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"

bool DnBloatTexture(u32 fileId, u32 bytes, const void* data, TArray<u8>* newData, void** state) {
    const int result = GrImageBloatAtex(bytes, data, newData, state);
    if (!result)
        LogMsg(2, "Texture file %#x could not be expanded", fileId);
    return result != 0;
}
