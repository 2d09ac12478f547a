/*
 * Draws an edit box in the game's look as a class laid over the engine's edit control, which keeps
 * the editing itself. Two solid colour materials and an image strip are shared by all the boxes:
 * they are made when the class is registered and released when it is unregistered. Paint messages
 * of four kinds are drawn here, and the others go on to the engine. UiCtlEditProc names the
 * engine's control as its base and adds the class once the frame is created.
 */
#include "Kx/Ui/Controls/UiCtlEdit.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlImeCand.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlTip.h"

namespace {

constexpr u32 CARET_COLOR = 0xFFF0F0F0, SELECTION_COLOR = 0x60A096DC, MATERIAL_FLAGS = 0x3E0;
constexpr u32 TEXT_COLOR = 0xFFF0F0F0;
constexpr u32 IME_CELL = 17;
// The strip's images by a high conversion mode start past the plain languages' images.
constexpr u32 IME_FIRST_CHT = 4, IME_FIRST_CHS = 15;

HGrMaterial s_editCaretMaterial = nullptr;
HGrMaterial s_selectionMaterial = nullptr;
HFrameImageList s_imeIndicators = nullptr;
// Shared by all the boxes and never reset, so only the first refusal is logged and a repaint can't
// flood the log.
bool s_imeRefusalLogged = false;

void Release() {
    // Handles are set back to null after closing; the assertion at registration relies on that if
    // the class is registered again.
    for (HGrMaterial* m : {&s_editCaretMaterial, &s_selectionMaterial}) {
        if (*m)
            HandleClose(*m);
        *m = nullptr;
    }
    if (s_imeIndicators)
        HandleClose(s_imeIndicators);
    s_imeIndicators = nullptr;
}

// Returns false in every case, so that UiCtlEditImeIndicator can return its result directly.
bool RefuseIndicator(u32 language, u32 mode) {
    if (!s_imeRefusalLogged)
        LOG_AT(1, "Edit: no input-method indicator for language %u, conversion mode 0x%x", language, mode);
    s_imeRefusalLogged = true;
    return false;
}

void AddMaterial(const FramePaintMsg& paint, FrameId id, HGrMaterial material) {
    // A material that failed to be created, or a rectangle without area, is skipped and nothing is
    // drawn.
    if (material && paint.rect.x0 < paint.rect.x1 && paint.rect.y0 < paint.rect.y1)
        FrameAddMaterial(id, paint.rect, material, {0, 0}, {1, 1}, paint.value, paint.data);
}

void Paint(FrameId id, const FramePaintMsg& paint) {
    switch (paint.kind) {
        case CTL_EDIT_PAINT_BACKGROUND:
            // Under the whole field, its margins included (the paint's rectangle is the client area).
            UiCtlArtAdd(id, UiCtlArtFrameRect(id), UiCtlEditBoxArt(FrameHasFocus(id), CtlEditIsReadOnly(id)),
                        paint.value, paint.data, UI_CTL_ART_OP, 0);
            break;
        case CTL_EDIT_PAINT_CARET: AddMaterial(paint, id, s_editCaretMaterial); break;
        case CTL_EDIT_PAINT_SELECTION: AddMaterial(paint, id, s_selectionMaterial); break;
        case CTL_EDIT_PAINT_IME_INDICATOR: {
            u32 image = 0;
            // Only the focused field shows the indicator, since the language and mode are read
            // from the input system and not from the field. When there is no image the space stays
            // empty.
            if (FrameHasFocus(id) && s_imeIndicators &&
                UiCtlEditImeIndicator(EvtGetImeLanguage(), EvtGetImeStatus(), &image))
                FrameAddImage(id, paint.rect, s_imeIndicators, image, paint.value, paint.data);
            break;
        }
        default: break;
    }
}

// Must list the same kinds as the switch in Paint: a kind missing here goes to the engine, and one
// listed without a case there would be drawn by nobody.
bool OwnPaint(u32 kind) {
    return kind == CTL_EDIT_PAINT_BACKGROUND || kind == CTL_EDIT_PAINT_CARET || kind == CTL_EDIT_PAINT_SELECTION ||
           kind == CTL_EDIT_PAINT_IME_INDICATOR;
}

}  // namespace

u32 UiCtlEditBoxArt(bool focused, bool readOnly) {
    return focused && !readOnly ? UI_CTL_ART_EDIT_FOCUS : UI_CTL_ART_EDIT;
}

bool UiCtlEditImeIndicator(u32 language, u32 mode, u32* image) {
    if (language == UI_CTL_IME_LANG_NONE || language == UI_CTL_IME_LANG_NO_INDICATOR)
        return false;
    u32 index = 0;
    if (mode < 0x10000) {
        // Language 1 gives image 1 with mode 1, and image 0 with mode 0.
        index = mode ? language : 0;
    } else if (language == UI_CTL_IME_LANG_CHT || language == UI_CTL_IME_LANG_CHS) {
        // Mode 0x10000 has a high word of 1, which gives image 5 for CHT and 16 for CHS.
        index = (mode >> 16) + (language == UI_CTL_IME_LANG_CHT ? IME_FIRST_CHT : IME_FIRST_CHS);
    } else {
        return RefuseIndicator(language, mode);
    }
    // Covers the branches above alike: a high word of 20 under CHT or 9 under CHS gives 24, one
    // past the last image, and so does a plain language of 24. The output is written only on
    // success, so a caller must not read it after false.
    if (index >= UI_CTL_EDIT_IME_IMAGES)
        return RefuseIndicator(language, mode);
    *image = index;
    return true;
}

i32 UiCtlEditBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // The class must not be registered twice without a release between, or the first
            // handles would be overwritten and lost.
            ASSERTMSG(!s_editCaretMaterial, "!s_editCaretMaterial");
            s_editCaretMaterial = GrMaterialCreateSolidColorEx(CARET_COLOR, MATERIAL_FLAGS, 0);
            s_selectionMaterial = GrMaterialCreateSolidColorEx(SELECTION_COLOR, MATERIAL_FLAGS, 0);
            s_imeIndicators = UiCtlArtImageList(UI_CTL_ART_IME_INDICATORS, {IME_CELL, IME_CELL}, UI_CTL_EDIT_IME_IMAGES, 0);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER: Release(); return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            if (!OwnPaint(paint.kind))
                break;
            Paint(hdr.frameId, paint);
            return 0;
        }
        // The text colour depends on the enabled state, so the content is drawn anew; the message
        // then goes on to the default handling.
        case FRAME_MSG_ENABLE: FrameInvalidateContent(hdr.frameId); break;
        case FRAME_MSG_CLIENT_BORDER: UiCtlArtSetBorder(lparam, UI_CTL_EDIT_BORDER); return 0;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            const auto& text = *reinterpret_cast<const FrameTextMessage*>(wparam);
            FrameAddText(hdr.frameId, text.text, text.length, text.rect, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                         text.fontFlags, FrameIsEnabled(hdr.frameId) ? TEXT_COLOR : UI_CTL_ART_TEXT_DIM, text.result,
                         text.models, UI_CTL_ART_TEXT_LAYER);
            return 0;
        }
        case CTL_EDIT_MSG_GET_CAPS_NOTICE: {
            auto* notice = reinterpret_cast<CtlEditCapsNotice*>(lparam);
            // The notice is a tip box whose create parameter is the coded text. The message still
            // goes on after the fields are filled, unlike the drawing cases, which end here.
            notice->createParam = reinterpret_cast<uintptr_t>(TextEncodeId(UI_CTL_EDIT_CAPS_TEXT));
            notice->proc = UiCtlTipProc;
            break;
        }
        case CTL_EDIT_MSG_GET_IME_PROCS:
            *reinterpret_cast<CtlEditImeProcs*>(lparam) = CtlEditImeProcs{UiCtlImeCandProc, UiCtlImeReadingProc,
                                                                          UiCtlScrollProc};
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlEditProc; return 0;
        case FRAME_MSG_CREATED: FrameAddClass(hdr.frameId, UiCtlEditBoxProc, 0); break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
