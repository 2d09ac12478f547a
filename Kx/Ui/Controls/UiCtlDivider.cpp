/*
 * Draws a divider in one of two forms and reserves the room for it. The style bits steer the three
 * layout and paint answers together: the client border sets margins around the line, the measure
 * answer gives the thickness, and painting fills what is left. The wide ornament takes no margins,
 * because it is painted over the frame rectangle instead of the client area. The procedure keeps
 * no state of its own, so each answer is worked out afresh from the header's style.
 */
#include "Kx/Ui/Controls/UiCtlDivider.h"

#include "Base/Rtl/File.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

// The wide ornament: nine parts with borders of 5 at the ends, reaching 7 units past the left
// edge and 8 past the right.
constexpr float WIDE_BORDERS[4] = {5, 0, 5, 0};
// These reach beyond the frame sideways: a frame from x 0 to 200 gets an ornament from -7 to 208.
constexpr float WIDE_LEFT = 7, WIDE_RIGHT = 8;
constexpr float WIDE_THICKNESS = 12;

bool Test(const FrameMsgHeader& hdr, u32 style) {
    return (hdr.style & style) != 0;
}

void Paint(const FrameMsgHeader& hdr, const FramePaintedMsg& paint) {
    const FrameId id = hdr.frameId;
    const FrameRect& r = paint.rect;
    char16_t path[FILE_ID_MAX_PATH];
    if (Test(hdr, UI_CTL_DIVIDER_STYLE_WIDE)) {
        FilePathFromId(UI_CTL_ART_DIVIDER_WIDE, path);
        const UiCtlArtFile art = UiCtlArtOf(UI_CTL_ART_DIVIDER_WIDE);
        FrameAddArtSliced(id, {r.x0 - WIDE_LEFT, r.y0, r.x1 + WIDE_RIGHT, r.y1}, WIDE_BORDERS, path,
                          {art.width, art.height}, UI_CTL_ART_OP, 0, 0, nullptr);
        return;
    }
    // The line is the art's top row over the client area (the margins stay clear); a vertical
    // divider stands it on end.
    const u32 fileId = Test(hdr, UI_CTL_DIVIDER_STYLE_ALT) ? UI_CTL_ART_DIVIDER_ALT : UI_CTL_ART_DIVIDER;
    FilePathFromId(fileId, path);
    const UiCtlArtFile art = UiCtlArtOf(fileId);
    // The source size is the full art width by one row, so the rest of the art's height is never
    // sampled.
    FrameAddArt(id, paint.client, path, {art.width, art.height}, {0, 0}, {art.width, 1}, UI_CTL_ART_OP, 0, 0, nullptr);
}

}  // namespace

i32 UiCtlDividerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: FrameSetMouseFlags(hdr.frameId, 0, ~0u); break;
        case FRAME_MSG_PAINTED: {
            const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            // Everything is drawn in layer 0, so a repaint of other layers adds nothing.
            if (paint.layerMask & 1)
                Paint(hdr, paint);
            break;
        }
        case FRAME_MSG_CLIENT_BORDER: {
            float* border = reinterpret_cast<float*>(lparam);
            const float p = FrameGetPixelSize();
            border[0] = border[1] = border[2] = border[3] = 0;
            if (Test(hdr, UI_CTL_DIVIDER_STYLE_WIDE))
                return 0;
            // Borders run left, bottom, right, top. At a pixel size of 1 a vertical line gets 3 on
            // either side, a horizontal one 3 below and 4 above.
            if (Test(hdr, UI_CTL_DIVIDER_STYLE_VERTICAL)) {
                border[0] = border[2] = 3 * p;
            } else {
                border[1] = 3 * p;
                border[3] = 4 * p;
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto& m = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            // Index 0 is the width and 1 the height. Only the thickness axis is written; the
            // length is left as it came in.
            const float thickness = FrameGetPixelSize() * (Test(hdr, UI_CTL_DIVIDER_STYLE_WIDE) ? WIDE_THICKNESS : 1);
            m.answer[Test(hdr, UI_CTL_DIVIDER_STYLE_VERTICAL) ? 0 : 1] = thickness;
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
