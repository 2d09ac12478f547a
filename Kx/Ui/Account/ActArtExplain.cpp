// The art the account pages share: the explanation panel behind a page and the bottom bar.
#include "Base/Rtl/File.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Account/ActCreate.h"

namespace {

// The panel: a band 380 units high along the top of the frame, ending 8 units before its right
// edge, cut from one of two textures at one of three offsets.
constexpr u32 ART_EXPLAIN[2] = {191398, 191400};
constexpr Coord2u ART_DIMS{512, 512};
constexpr Coord2u ART_OFFSETS[3] = {{0, 0}, {0, 64}, {0, 128}};
constexpr Coord2u ART_BAND{512, 380};
constexpr float BAND_HEIGHT = 380, RIGHT_GAP = 8;
constexpr u32 TEXTURE_OP = 7, TEXTURE_ARG = 26;

}  // namespace

i32 ActArtExplainProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (p.layerMask & 1) {
            const u32 param = hdr.classFlags;
            u32 offset = (param >> 2) & 3;
            if (offset >= 3)
                offset = 2;
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId(ART_EXPLAIN[param & 1], art);
            const float right = p.rect.x1 - RIGHT_GAP > p.rect.x0 ? p.rect.x1 - RIGHT_GAP : p.rect.x0;
            const FrameRect band{p.rect.x0, p.rect.y1 - BAND_HEIGHT, right, p.rect.y1};
            FrameAddArt(hdr.frameId, band, art, ART_DIMS, ART_OFFSETS[offset], ART_BAND, TEXTURE_OP, TEXTURE_ARG, 0,
                        nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 ActBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, ~0u);
    return FrameDefProc(hdr, wparam, lparam);
}
