// The assist button of a player row: an icon left or right of the row (plain, or highlighted for
// the most recent caller) with, while highlighted, the short name of the key that assists.
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Ui/Party/PtInt.h"

namespace {

// Dresses the engine's button CtlBtnProc, named as the base in GET_BASE, without an object per
// frame: two flags sit in the frame's user word and one static icon list serves every such button.
// The row sets the flags by message, SetFlag stores them and asks for a repaint, and the paint and
// caption cases read them back. The caption is set at creation and again when keys are remapped,
// whatever the flags say. The icon list must be loaded by the class registration before a paint
// can show an icon.
constexpr u32 ASSIST_IMAGE_FORMAT = 17, ASSIST_IMAGE_OP = 7, ASSIST_IMAGE_OP_ARG = 18, ASSIST_ICONS = 4;
// Icons of 32 x 16 in art of 64 x 32 make two columns by two rows, the 4 of ASSIST_ICONS.
constexpr Coord2u ASSIST_ICON{32, 16}, ASSIST_ART{64, 32};
constexpr u32 FLAG_HIGHLIGHTED = 0x1, FLAG_RIGHT = 0x2;
constexpr float ASSIST_WIDTH = 32, ASSIST_HEIGHT = 16, HOVER_GROWTH = 0.1f;
constexpr float ASSIST_FLASH_PERIOD = 0.5f;
constexpr u32 CAPTION_COLOR = 0xFFFFFFFF, CAPTION_MAX = 2;
// Fixed boxes within the 32 x 16 button: the caption stays in place while the icon grows under the
// pointer.
constexpr FrameRect CAPTION_RIGHT{12, 0, 32, 13}, CAPTION_LEFT{0, 0, 18, 13};
constexpr u32 TEXT_NO_KEY = 1;

HFrameImageList s_assistIcons = nullptr;

// The button's flags live in its user word.
u32 Flags(FrameId frame) {
    return (u32)FrameGetUserData(frame);
}

// Writes and repaints only on a real change, so a repeated message costs nothing. Example: word
// 0x1 with FLAG_RIGHT set becomes 0x3, and clearing FLAG_HIGHLIGHTED then leaves 0x2.
void SetFlag(FrameId frame, u32 flag, bool set) {
    const u32 old = Flags(frame), now = set ? old | flag : old & ~flag;
    if (now == old)
        return;
    FrameSetUserData(frame, now);
    FrameInvalidateContent(frame);
}

// Starting the enumeration at index 0 takes the action's first key. An action without a key, or a
// key without a name, falls back to text 1; if that is null too, the old caption stays.
void UpdateCaption(FrameId frame) {
    u32 index = 0, osKey = 0;
    const char16_t* name = FrameEnumOsKeys(PT_ASSIST_KEY_ACTION, &index, &osKey) ? ConstKeyGetName(osKey) : nullptr;
    if (!name)
        name = TextEncodeId(TEXT_NO_KEY);
    if (name)
        CtlBtnSetText(frame, name);
}

}  // namespace

i32 PtAssistBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = CtlBtnProc;
            if (base->baseCreateParam)
                *base->baseCreateParam = 0;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
            if (!s_assistIcons)
                s_assistIcons = PtImageListLoad(PT_ASSIST_BTN_ART, ASSIST_IMAGE_FORMAT, ASSIST_IMAGE_OP,
                                                ASSIST_IMAGE_OP_ARG, ASSIST_ICON, ASSIST_ART, ASSIST_ICONS);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER: PtImageListClose(&s_assistIcons); return 0;
        case FRAME_MSG_CREATE: {
            // The base button is created first, because the flash period and the caption below are
            // sent to it.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            const float period = ASSIST_FLASH_PERIOD;
            FrameSendMessage(frame, CTL_BTN_MSG_SET_FLASH, (uintptr_t)&period, 0);
            UpdateCaption(frame);
            FrameRegisterBroadcast(frame, FRAME_MSG_KEY_REMAP);
            return answer;
        }
        case FRAME_MSG_KEY_REMAP: UpdateCaption(frame); return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_MOUSE_FOCUS:
            if (wparam)
                FrameActivate(frame);
            FrameInvalidateContent(frame);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            measure.answer[0] = ASSIST_WIDTH;
            measure.answer[1] = ASSIST_HEIGHT;
            return 0;
        }
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            if (paint.kind != 0)
                return FrameDefProc(hdr, wparam, lparam);
            FrameRect r = paint.rect;
            if (r.x1 < r.x0 || r.y1 < r.y0)
                return 0;
            if (FrameHasMouseFocus(frame)) {
                // A tenth is added on each side: a rect of 32 x 16 at the origin becomes
                // -3.2..35.2 by -1.6..17.6, that is 38.4 x 19.2.
                const float dx = (r.x1 - r.x0) * HOVER_GROWTH, dy = (r.y1 - r.y0) * HOVER_GROWTH;
                r = {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
            }
            const u32 flags = Flags(frame);
            // Bit 1 is the highlight and bit 0 the side: 0 plain left, 1 plain right, 2
            // highlighted left, 3 highlighted right.
            const u32 icon = 2 * (flags & FLAG_HIGHLIGHTED ? 1 : 0) + (flags & FLAG_RIGHT ? 1 : 0);
            if (s_assistIcons)
                FrameAddImage(frame, r, s_assistIcons, icon, paint.value, nullptr);
            return 0;
        }
        case CTL_BTN_MSG_DRAW_TEXT: {
            const auto& text = *reinterpret_cast<const FrameTextMessage*>(wparam);
            // A caption of more than two characters is left out, not cut: "F1" is drawn, "F12" is
            // not.
            if (!(Flags(frame) & FLAG_HIGHLIGHTED) || text.length < 1 || text.length > CAPTION_MAX)
                return 0;
            const FrameRect& box = (Flags(frame) & FLAG_RIGHT) ? CAPTION_RIGHT : CAPTION_LEFT;
            FrameAddText(frame, text.text, text.length, box, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT, text.fontFlags,
                         CAPTION_COLOR, text.result, text.models, FRAME_LAYER_TEXT);
            return 0;
        }
        case PT_ASSIST_MSG_GET_SIDE: {
            const u32 right = (Flags(frame) & FLAG_RIGHT) ? 1 : 0;
            if (wparam)
                *reinterpret_cast<u32*>(wparam) = right;
            return (i32)right;
        }
        case PT_ASSIST_MSG_SET_SIDE: SetFlag(frame, FLAG_RIGHT, wparam != 0); return 0;
        case PT_ASSIST_MSG_HIGHLIGHT: SetFlag(frame, FLAG_HIGHLIGHTED, wparam != 0); return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}
