// The store's promotion page, shown once after the first product list when the store opens with
// its promotion flag: a fixed advertisement of art and twelve texts (two by the store's currency)
// whose link area takes the player back to the start page.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

constexpr u32 CHILD_PICTURE = 0, CHILD_BULLET_FIRST = 1, CHILD_TEXT_FIRST = 5, CHILD_LINK = 5, BULLETS = 4;
constexpr u32 PICTURE_ART = 327193, BULLET_ART = 327191, GLOW_ART = 200548;
constexpr u32 BANNER_ART = 341300, STRIP_ART = 296979, BODY_ART = 327189;
// The strip's picture is 32 x 24, in the top rows of its 32 x 32 texture (the frame layer's art
// textures are powers of two on each side).
constexpr Coord2u BANNER_SIZE{1024, 256}, STRIP_DIMS{32, 32}, STRIP_SIZE{32, 24}, BODY_SIZE{256, 256},
                  GLOW_SIZE{256, 64};
constexpr float PICTURE_SIDE = 256, BULLET_SIDE = 32;
constexpr u32 TEXT_COLOR = 0xFFFFFFFFu, TEXT_VALUE = 16, LINK_MOUSE_FLAGS = 16;

struct PromoText {
    u32 style, textStyle;
    u32 text[STORE_CURRENCIES];
    bool glow;
};
// Children 5..16.
constexpr PromoText TEXTS[] = {
    {0x24300, 8, {63737, 63737, 63737, 63737}, false}, {0x4300, 9, {75236, 75236, 75236, 75236}, false},
    {0x4300, 7, {75240, 75240, 75241, 75242}, false},  {0x300, 0, {63494, 63494, 63494, 63494}, false},
    {0x300, 0, {63611, 63611, 63611, 63611}, false},   {0x300, 0, {63728, 63728, 63728, 63728}, false},
    {0x300, 0, {63729, 63729, 63729, 63729}, false},   {0x300, 7, {63438, 63438, 63438, 63438}, false},
    {0x300, 0, {63731, 63731, 63732, 63733}, false},   {0x300, 7, {63730, 63730, 63730, 63730}, true},
    {0x300, 0, {63736, 63736, 63736, 63736}, false},   {0x300, 7, {63735, 63735, 63735, 63735}, true},
};

// The part of size at the top left of an art texture of dims.
void AddArt(FrameId frame, const FrameRect& rect, u32 art, Coord2u dims, Coord2u size) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(art, path);
    FrameAddArt(frame, rect, path, dims, {0, 0}, size, 0, 0, 0, nullptr);
}

class StorePromoPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        CStoreCart* cart = nullptr;
        FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
        const u32 currency = cart ? std::min(cart->GetCurrency(), STORE_CURRENCIES - 1) : 0;
        const FrameId picture = FrameCreate(m_frameId, 0, CHILD_PICTURE, CtlImgProc, 0, nullptr);
        StoreImageSetFromFile(picture, PICTURE_ART, {0, 0}, {1, 1}, {PICTURE_SIDE, PICTURE_SIDE});
        for (u32 i = 0; i < BULLETS; ++i) {
            const FrameId bullet = FrameCreate(m_frameId, 0, CHILD_BULLET_FIRST + i, CtlImgProc, 0, nullptr);
            StoreImageSetFromFile(bullet, BULLET_ART, {0, 0}, {1, 1}, {BULLET_SIDE, BULLET_SIDE});
        }
        for (u32 i = 0; i < std::size(TEXTS); ++i) {
            const PromoText& t = TEXTS[i];
            const FrameId text = FrameCreate(m_frameId, t.style, CHILD_TEXT_FIRST + i, CtlTextProc,
                                             (uintptr_t)TextEncodeId(t.text[currency]), nullptr);
            FrameSetTextStyle(text, t.textStyle);
            CtlTextSetColor(text, TEXT_COLOR);
            FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, TEXT_VALUE, 0);
            if (t.glow)
                FrameAddClass(text, StorePromoGlowProc, 0);
        }
        const FrameId link = Child(CHILD_LINK);
        FrameAddClass(link, StoreHoverFrameProc, 0);
        FrameSetMouseFlags(link, LINK_MOUSE_FLAGS, ~LINK_MOUSE_FLAGS);
    }

    // The banner across the top, the strip under it, the body art down to the bottom.
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u))
            return;
        const FrameRect r{painted.rect.x0 + 5, painted.rect.y0 + 10, painted.rect.x1 - 5, painted.rect.y1 - 5};
        const float w = r.x1 - r.x0;
        const float banner = w * 256 / 1024, strip = w * 24 / 1024;
        AddArt(m_frameId, {r.x0, r.y0, r.x1, r.y0 + banner}, BANNER_ART, BANNER_SIZE, BANNER_SIZE);
        AddArt(m_frameId, {r.x0, r.y0 + banner, r.x1, r.y0 + banner + strip}, STRIP_ART, STRIP_DIMS, STRIP_SIZE);
        AddArt(m_frameId, {r.x0, r.y0 + banner + strip, r.x1, std::max(r.y0 + banner + strip, r.y1)}, BODY_ART,
               BODY_SIZE, BODY_SIZE);
    }

    // A left click in the link area goes back to the start page; every left click clicks.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0)
            return;
        FrameVec2 at{}, size{}, parent{};
        u32 anchors = 0;
        FrameGetMetrics(Child(CHILD_LINK), &at, &size, &parent, &anchors);
        if (mouse.x >= at.x && mouse.x < at.x + size.x && mouse.y >= at.y && mouse.y < at.y + size.y)
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
        StoreSoundClick();
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const float W = layout.clientWidth, H = layout.clientHeight, u = W / 1024;
        const float h = FrameGetFontHeight(m_frameId);
        Place(CHILD_TEXT_FIRST + 1, {28 * u, 150 * u}, 364 * u);
        Place(CHILD_TEXT_FIRST + 2, {675 * u, 40 * u}, 319 * u);
        FrameSetRect(Child(CHILD_LINK), {720 * u, 179 * u}, {220 * u, 34 * u});
        // The area under the banner and the strip.
        const float top = 256 * u + STRIP_SIZE.y * u + h, left = h, right = W - h / 2, bottom = H - h / 2;
        const float width = std::max(0.0f, right - left);
        FrameSetRect(Child(CHILD_PICTURE), {std::max(left, right - PICTURE_SIDE), top}, {PICTURE_SIDE, PICTURE_SIDE});
        float y = top + Place(CHILD_TEXT_FIRST + 7, {left, top}, width - PICTURE_SIDE) + h / 2;
        for (u32 i = 0; i < BULLETS; ++i) {
            FrameSetRect(Child(CHILD_BULLET_FIRST + i), {left, y}, {BULLET_SIDE, BULLET_SIDE});
            const float th = Place(CHILD_TEXT_FIRST + 3 + i, {left + BULLET_SIDE + h / 2, y},
                                   std::max(0.0f, width - PICTURE_SIDE - BULLET_SIDE - h / 2));
            y += std::max(BULLET_SIDE, th) + h / 2;
        }
        // From the bottom up: text 13 across, text 14 and text 15 at the left, text 16 across.
        float b = bottom;
        for (u32 child : {CHILD_TEXT_FIRST + 8, CHILD_TEXT_FIRST + 11, CHILD_TEXT_FIRST + 9, CHILD_TEXT_FIRST + 10}) {
            const FrameVec2 s = FrameMeasure(Child(child), {width, 0});
            b = std::max(y, b - s.y);
            FrameSetRect(Child(child), {left, b}, {std::min(width, s.x), s.y});
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = measure.maxHeight;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // A text at a point, measured within a width; its height.
    float Place(u32 child, FrameVec2 at, float width) {
        const FrameVec2 s = FrameMeasure(Child(child), {std::max(0.0f, width), 0});
        FrameSetRect(Child(child), at, s);
        return s.y;
    }
};

}  // namespace

// The glow art behind a text, reaching a quarter line further right and down.
i32 StorePromoGlowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED && wparam) {
        const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (painted.layerMask & 1u) {
            const float q = FrameGetFontHeight(hdr.frameId) / 4;
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(GLOW_ART, path);
            const FrameRect r{painted.rect.x0, painted.rect.y0, painted.rect.x1 + q, painted.rect.y1 + q};
            FrameAddArt(hdr.frameId, r, path, GLOW_SIZE, {0, 0}, GLOW_SIZE, 0, 0, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 StorePromoPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StorePromoPage>(hdr, wparam, lparam);
}
