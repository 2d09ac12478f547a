// The store's image button: a label beside a square picture from one of five art sheets
// (normal, hovered, selected and glow images), pressed by a click or by control message 70, and
// able to pulse its glow to draw the eye (the cart button after an addition).
#include "Kx/Ui/Store/StoreControls.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

// ButtonListOf returns positions in this array, and s_buttonLists is filled in the same order.
constexpr u32 BTN_ART[5] = {200541, 200542, 200543, 200544, 200547};
// A 128 by 128 sheet cut into 64 by 64 images holds 2 * 2 = 4 of them, which is BTN_IMAGES.
constexpr Coord2u BTN_IMAGE_SIZE{64, 64}, BTN_ART_SIZE{128, 128};
constexpr u32 BTN_IMAGE_FORMAT = 17, BTN_IMAGE_OP = 7, BTN_IMAGE_OP_ARG = 18, BTN_IMAGES = 4;
constexpr u32 BTN_IMAGE_NORMAL = 0, BTN_IMAGE_HOVER = 1, BTN_IMAGE_SELECTED = 2, BTN_IMAGE_GLOW = 3;
constexpr u32 BTN_LAYER_PICTURE = 0, BTN_LAYER_GLOW = 1;
constexpr u32 BTN_DISABLED_TINT = 0x8F8F8F8F;
constexpr u32 BTN_LABEL_CHILD = 0, BTN_LABEL_STYLE = 768, BTN_LABEL_TEXT_STYLE_LIST = 7;
constexpr u32 BTN_COLOR_HOVER = 0xFFFFFFFF, BTN_COLOR_ENABLED = 0xFFDCDCDC, BTN_COLOR_DISABLED = 0xFF808080;
// The pulse turns at 0.9 and 0.1 instead of 1 and 0 because a damped value slows as it nears its
// target; waiting for the target itself would stall the pulse at each end.
constexpr float BTN_GLOW_SMOOTH = 0.5f, BTN_GLOW_HIGH = 0.9f, BTN_GLOW_LOW = 0.1f;

// Shared by all store buttons: filled when the window class is registered and released when it is
// unregistered.
HFrameImageList s_buttonLists[5];

// The first matching flag wins, so a button with both a list flag and the cart flag takes the
// list's sheet. A style with none of the flags falls back to sheet 0.
u32 ButtonListOf(u32 style) {
    if (style & STORE_BUTTON_STYLE_LIST)
        return 0;
    if (style & STORE_BUTTON_STYLE_LIST_B)
        return 4;
    if (style & STORE_BUTTON_STYLE_NEXT)
        return 2;
    if (style & STORE_BUTTON_STYLE_BACK)
        return 1;
    if (style & STORE_BUTTON_STYLE_CART)
        return 3;
    return 0;
}

// Painting and layout both ask this, which keeps the picture and the label on opposite sides.
bool ButtonPictureLeft(u32 style) { return (style & (STORE_BUTTON_STYLE_LIST | STORE_BUTTON_STYLE_LIST_B)) != 0; }

void OpenButtonLists() {
    for (u32 i = 0; i < 5; ++i) {
        ASSERTMSG(!s_buttonLists[i], "!s_imageLists[i]");
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(BTN_ART[i], path);
        s_buttonLists[i] = FrameImageListCreate(BTN_IMAGE_FORMAT, BTN_IMAGE_OP, BTN_IMAGE_OP_ARG, BTN_IMAGE_SIZE, BTN_ART_SIZE, path, BTN_IMAGES);
    }
}

void CloseButtonLists() {
    for (HFrameImageList& list : s_buttonLists) {
        if (list)
            HandleClose(list);
        // Nulling the entry lets a later registration pass the assertion in OpenButtonLists.
        list = nullptr;
    }
}

// Input, focus and enabling change the state here and invalidate the content or recolour the
// label; the paint handler then rebuilds the pictures from that state. The glow is the exception:
// between paints its opacity is changed directly on the model kept from the last paint.
class StoreButton final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* record = reinterpret_cast<const StoreButtonCreate*>(createParam);
        // A missing creation record is allowed and gives the label a null text.
        const FrameId label = FrameCreate(m_frameId, BTN_LABEL_STYLE, BTN_LABEL_CHILD, CtlTextProc,
                                          (uintptr_t)(record ? record->label : nullptr), nullptr);
        if (ButtonPictureLeft(Style()))
            FrameSetTextStyle(label, BTN_LABEL_TEXT_STYLE_LIST);
        // Has to follow the label's creation, since the colour is set on that child and skipped
        // when there is none.
        StoreButtonUpdateTextColor();
    }
    void OnDestroy() override { CloseGlowModel(); }

    void OnPainted(const FramePaintedMsg& painted) override { StoreButtonPaint(painted); }
    void StoreButtonPaint(const FramePaintedMsg& painted) {
        // The pictures are added only when bit 0 of the mask asks for that layer.
        if (!(painted.layerMask & 1u))
            return;
        const u32 style = Style();
        const bool enabled = FrameIsEnabled(m_frameId);
        // Hover takes precedence over selection, selection shows only in the two list styles, and
        // a disabled button keeps the normal image.
        u32 image = BTN_IMAGE_NORMAL;
        if (enabled && FrameHasMouseFocus(m_frameId))
            image = BTN_IMAGE_HOVER;
        else if (enabled && m_selected && ButtonPictureLeft(style))
            image = BTN_IMAGE_SELECTED;
        // For a rectangle 200 wide and 40 tall the square's side is 40; it starts at the left edge
        // in the list styles and 160 further right in the others.
        const float side = std::min(painted.rect.x1 - painted.rect.x0, painted.rect.y1 - painted.rect.y0);
        const float x0 = ButtonPictureLeft(style) ? painted.rect.x0 : painted.rect.x1 - side;
        const FrameRect picture{x0, painted.rect.y0, x0 + side, painted.rect.y0 + side};
        HFrameImageList list = s_buttonLists[ButtonListOf(style)];
        // FrameAddImage writes a new handle into m_glowModel below, so the one from the previous
        // paint must be closed first or it would be lost.
        CloseGlowModel();
        if (!list)
            return;
        HGrModel model = nullptr;
        // The model is asked for only when the button is disabled, because only then is it needed
        // for the tint; its handle is closed straight afterwards.
        FrameAddImage(m_frameId, picture, list, image, BTN_LAYER_PICTURE, enabled ? nullptr : &model);
        if (model) {
            GrModelSetColor(model, BTN_DISABLED_TINT);
            HandleClose(model);
        }
        if (m_glowOn) {
            FrameAddImage(m_frameId, picture, list, BTN_IMAGE_GLOW, BTN_LAYER_GLOW, &m_glowModel);
            // Gives the new model the pulse's present strength at once instead of leaving it until
            // the next OnRenderUi.
            ApplyGlowOpacity();
        }
    }

    void OnEnable(bool) override { StoreButtonUpdateTextColor(); }
    void OnMouseFocus(bool) override {
        StoreButtonUpdateTextColor();
        FrameInvalidateContent(m_frameId);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            Press();
    }

    // The picture's square, as tall as the button, on its side; the label in the rest.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float side = layout.clientHeight;
        // A button narrower than it is tall would give a negative width, so the label shrinks to
        // nothing instead.
        const float width = std::max(0.0f, layout.clientWidth - side);
        const float x = ButtonPictureLeft(Style()) ? side : 0;
        FrameSetRect(FrameGetChild(m_frameId, BTN_LABEL_CHILD), {x, 0}, {width, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 label = FrameMeasure(FrameGetChild(m_frameId, BTN_LABEL_CHILD), {measure.maxWidth, measure.maxHeight});
        // Adds a square as tall as the final height to the label's width. With both answers at 0,
        // a 100 by 20 label gives 100 + 20 = 120 wide and 20 tall.
        measure.answer[0] = std::max(measure.answer[0], label.x + std::max(measure.answer[1], label.y));
        measure.answer[1] = std::max(measure.answer[1], label.y);
    }

    void OnRenderUi(float seconds) override {
        if (!m_glowOn)
            return;
        m_glow.smoothTime = BTN_GLOW_SMOOTH;
        MathSmoothDamp1(&m_glow, seconds);
        // The exact comparisons hold because target is only ever assigned 0 or 1. Testing it as
        // well keeps a value still beyond a threshold from flipping the direction again.
        if (m_glow.current > BTN_GLOW_HIGH && m_glow.target == 1)
            m_glow.target = 0;
        else if (m_glow.current < BTN_GLOW_LOW && m_glow.target == 0)
            m_glow.target = 1;
        ApplyGlowOpacity();
    }

    // Shared by the mouse and by STORE_BUTTON_MSG_PRESS, so the enabled test guards both ways in.
    void Press() {
        if (!FrameIsEnabled(m_frameId))
            return;
        // Set before the parent is told, so a parent that changes the selection while handling the
        // notice is not overwritten afterwards.
        m_selected = 1;
        FrameNotifyParent(m_frameId, STORE_BUTTON_NOTIFY_PRESSED, 0, 0);
        FrameInvalidateContent(m_frameId);
        StoreSoundClick();
    }
    void SetGlow(bool on) {
        if (on) {
            m_glowOn = 1;
            // Switching on restarts the pulse from its initial state, whatever was left of an
            // earlier one.
            m_glow = {BTN_GLOW_SMOOTH, 0, 1, 0};
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        } else {
            m_glowOn = 0;
            // Without the broadcast an idle button costs nothing per frame; the invalidation below
            // makes the next paint leave the glow layer out.
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
            CloseGlowModel();
        }
        FrameInvalidateContent(m_frameId);
    }
    void SetSelected(u32 selected) {
        m_selected = selected;
        FrameInvalidateContent(m_frameId);
    }

private:
    // The mask of all ones returns the complete style word.
    u32 Style() const { return FrameTestStyles(m_frameId, ~0u); }
    void StoreButtonUpdateTextColor() {
        const FrameId label = FrameGetChild(m_frameId, BTN_LABEL_CHILD);
        if (!label)
            return;
        const bool enabled = FrameIsEnabled(m_frameId);
        CtlTextSetColor(label, !enabled ? BTN_COLOR_DISABLED : FrameHasMouseFocus(m_frameId) ? BTN_COLOR_HOVER : BTN_COLOR_ENABLED);
    }
    void ApplyGlowOpacity() {
        // The model is absent between switching the glow on and the next paint, so a step in that
        // gap changes only the spring.
        if (m_glowModel)
            GrModelSetOpacity(m_glowModel, (u8)std::clamp(m_glow.current * 255.0f, 0.0f, 255.0f));
    }
    void CloseGlowModel() {
        if (m_glowModel)
            HandleClose(m_glowModel);
        m_glowModel = nullptr;
    }

    HGrModel m_glowModel = nullptr;
    MathSmoothDamp1State m_glow{BTN_GLOW_SMOOTH, 0, 1, 0};
    u32 m_glowOn = 0;
    u32 m_selected = 0;
};

}  // namespace

float StoreButtonWidth(FrameId button, FrameVec2 bound, float height) {
    const FrameVec2 measured = FrameMeasure(button, bound);
    // The measured width allows for a square only as tall as the measured height. A button
    // measured at 120 by 20 but laid out 36 tall needs 120 + 16 = 136.
    return measured.x + std::max(0.0f, height - measured.y);
}

i32 StoreButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // The two class messages concern the shared lists and are answered without fetching an
        // instance.
        case FRAME_MSG_CLASS_REGISTER: OpenButtonLists(); return 0;
        case FRAME_MSG_CLASS_UNREGISTER: CloseButtonLists(); return 0;
        case STORE_BUTTON_MSG_PRESS: UiCtlInstanceGet<StoreButton>(hdr)->Press(); return 0;
        case STORE_BUTTON_MSG_GLOW: UiCtlInstanceGet<StoreButton>(hdr)->SetGlow(wparam != 0); return 0;
        case STORE_BUTTON_MSG_SELECT: UiCtlInstanceGet<StoreButton>(hdr)->SetSelected((u32)wparam); return 0;
        default: return UiCtlInstanceProc<StoreButton>(hdr, wparam, lparam);
    }
}
