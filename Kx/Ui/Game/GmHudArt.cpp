/*
 * Finds a numbered file in the HUD art table and builds an image list from its row's format, sizes
 * and image count; an id without a row asserts and yields null.
 */
#include "Kx/Ui/Game/GmHudArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"

namespace {

constexpr u32 ART_OP = 7, ART_OP_ARG = 18;

}  // namespace

HFrameImageList GmHudArtImageList(u32 fileId) {
    for (const GmHudArtFile& f : GM_HUD_ART_FILES) {
        if (f.fileId != fileId)
            continue;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        return FrameImageListCreate(f.format, ART_OP, ART_OP_ARG, {f.cell, f.cell}, {f.width, f.height}, path,
                                    f.images);
    }
    ASSERTMSG(false, "a file of the HUD's art");
    return nullptr;
}
