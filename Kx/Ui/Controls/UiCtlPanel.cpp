/*
 * Draws two kinds of panel background as frame classes without any object: whatever varies comes
 * from the class word or from the frame's title. Each procedure answers the painted message by
 * adding art for the layers named in the mask, then lets FrameDefProc carry the message on. Each
 * also answers the client border message, so that the frame's content keeps clear of the art.
 */
#include "Kx/Ui/Controls/UiCtlPanel.h"

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

constexpr u32 TINT = 0x80FFFFFF;
constexpr u32 LOOK_8_OP = 4;
// Margins (left, bottom, right, top).
constexpr float BORDER[4] = {6, 4, 6, 4}, BORDER_LOOK_8[4] = {4, 9, 4, 10};

// The order of the tests is the precedence when several look bits are set: 0x06 gives the look of
// 0x02, and 0x0E gives that of 0x08. With no look bit the plain panel is used.
u32 Art(u32 word) {
    if (word & UI_CTL_PANEL_LOOK_8)
        return UI_CTL_ART_PANEL_8;
    if (word & UI_CTL_PANEL_LOOK_2)
        return UI_CTL_ART_PANEL_2;
    if (word & UI_CTL_PANEL_LOOK_4)
        return UI_CTL_ART_PANEL_4;
    if (word & UI_CTL_PANEL_LOOK_10)
        return UI_CTL_ART_PANEL_10;
    return UI_CTL_ART_PANEL;
}

void Paint(FrameId frame, u32 word, const FramePaintedMsg& p) {
    u32 layer = 0, art = 0, op = UI_CTL_ART_OP;
    // The alternate background ignores the look bits and answers only when bit 9 of the mask
    // (0x200) is set; the other looks answer only to bit 0.
    if (word & UI_CTL_PANEL_ALT) {
        if (!(p.layerMask & (1u << UI_CTL_PANEL_ALT_LAYER)))
            return;
        layer = UI_CTL_PANEL_ALT_LAYER;
        art = UI_CTL_ART_PANEL_ALT;
    } else {
        if (!(p.layerMask & 1))
            return;
        art = Art(word);
        if (art == UI_CTL_ART_PANEL_8)
            op = LOOK_8_OP;
    }
    UiCtlArtAdd(frame, p.rect, art, layer, nullptr, op);
    // Added after the art and in the same layer, so that it lies over the art but under higher
    // layers.
    if (word & UI_CTL_PANEL_TINTED)
        UiCtlArtAddSolid(frame, p.rect, TINT, layer);
}

// The titled panel: its band stands from 20 below the top to 12 above it, 5 in from the sides;
// the title sits in the band's lower part, 32 in from the sides, and the panel keeps 20 at the
// top for it.
constexpr float TITLE_BELOW = 20, TITLE_ABOVE = 12, TITLE_INSET = 5, TITLE_TEXT_INSET = 32;
constexpr float TITLED_BORDER[4] = {0, 0, 0, 20};
constexpr u32 TITLE_LAYER = 3, TITLE_COLOR = 0xFFDCDCDC;
constexpr u32 TITLE_ALIGN = (u32)FrameTextAlign::SINGLE_LINE | (u32)FrameTextAlign::CENTER_V, TITLE_FONT_FLAGS = 64;

void PaintTitled(FrameId frame, const FramePaintedMsg& p) {
    // y grows upwards, so y1 is the top. For a panel 300 wide and 200 high at the origin, the band
    // spans 5 to 295 across and 180 to 212 up, and the title 32 to 268 across and 180 to 200 up.
    const FrameRect& r = p.rect;
    if (p.layerMask & 1)
        UiCtlArtAdd(frame, {r.x0 + TITLE_INSET, r.y1 - TITLE_BELOW, r.x1 - TITLE_INSET, r.y1 + TITLE_ABOVE},
                    UI_CTL_ART_PANEL_TITLE, 0);
    if (p.layerMask & (1u << TITLE_LAYER)) {
        const char16_t* title = FrameGetTitle(frame);
        const FrameRect text{r.x0 + TITLE_TEXT_INSET, r.y1 - TITLE_BELOW, r.x1 - TITLE_TEXT_INSET, r.y1};
        // A panel 64 wide or less leaves no room between the text insets, so it gets the band
        // without a title.
        if (*title && text.x1 > text.x0)
            FrameAddText(frame, title, (u32)-1, text, TITLE_ALIGN, FRAME_TEXT_STYLE_DEFAULT, TITLE_FONT_FLAGS, TITLE_COLOR,
                         nullptr, nullptr, TITLE_LAYER);
    }
}

}  // namespace

i32 UiCtlTitledPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: PaintTitled(hdr.frameId, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        // Answered here alone: unlike the painted message, this one does not go on to
        // FrameDefProc.
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, TITLED_BORDER); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The frame system's own bit is removed, leaving the panel bits.
    const u32 word = hdr.classFlags & ~CLASS_FLAG_DISPATCHABLE;
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: Paint(hdr.frameId, word, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        case FRAME_MSG_CLIENT_BORDER:
            if (!(word & UI_CTL_PANEL_ALT)) {
                // FrameDefProc runs first and the margins are written after it, so the panel's
                // values replace whatever it left in the array. Its answer is still the one
                // returned.
                const i32 answer = FrameDefProc(hdr, wparam, lparam);
                const float* set = (word & UI_CTL_PANEL_LOOK_8) ? BORDER_LOOK_8 : BORDER;
                float* border = reinterpret_cast<float*>(lparam);
                for (u32 i = 0; i < 4; ++i)
                    border[i] = set[i];
                return answer;
            }
            // The alternate background sets no margins of its own and leaves the border to
            // FrameDefProc.
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
