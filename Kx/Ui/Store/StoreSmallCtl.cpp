// The store pages' small controls beside the button: the plain edit class, the flying cart
// picture, the hover frame, the badge, the field-status line, and the store's click sound.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"

namespace {

// The pictures' materials: one layer blended by the texture's alpha, over a texture loaded as the
// interface loads its art (with room for a colour adjustment when dimmed).
constexpr u32 PICTURE_TEXTURE_FLAGS = 48, PICTURE_TEXTURE_FLAGS_DIMMED = 112;
// StoreMaterialFromFile passes these by address, as the per-layer arrays of a material that has
// one layer.
constexpr u32 PICTURE_OP = 7, PICTURE_OP_ARG = 18, PICTURE_MATERIAL_FLAGS = 0x3E0;

constexpr u32 STORE_SOUND_CLICK = 175330;
constexpr u32 SMALL_ART_OP = 7, SMALL_ART_OP_ARG = 18;

// Straight interpolation without clamping t: from 100 to 200, a t of 0.25 gives 125.
FrameVec2 FlyLerp(FrameVec2 a, FrameVec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// ---- Flying picture ----------------------------------------------------------------------------

constexpr Coord2u FLY_ART{256, 256};
// The flight counts as done at 0.98 of the way, from where the fade hides the small distance that
// is left.
constexpr float FLY_SMOOTH = 0.25f, FLY_ARRIVED = 0.98f, FLY_FADE_SECONDS = 0.25f;

// Carries a picture from its start rectangle to a square at the end, then fades it out and has its
// own frame destroyed, so the creator needs no further call to remove it.
class StoreFlyImage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The values are copied into members, so the record is not needed after creation. Without
        // a record the path stays empty and nothing is painted, yet the progress still runs and
        // the frame still goes away.
        if (const auto* record = reinterpret_cast<const StoreFlyImageCreate*>(createParam)) {
            FilePathFromId(record->fileId, m_path);
            m_startSize = {record->startWidth, record->startHeight};
            m_endSize = {record->endSide, record->endSide};
            m_startPos = {record->startX, record->startY};
            m_endPos = {record->endX, record->endY};
        }
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        // Gives the frame its rectangle before the first render message arrives.
        Place();
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if ((painted.layerMask & 1u) && m_path[0])
            FrameAddArt(m_frameId, painted.rect, m_path, FLY_ART, {0, 0}, FLY_ART, SMALL_ART_OP, SMALL_ART_OP_ARG, 0, nullptr);
    }
    void OnRenderUi(float seconds) override {
        if (m_arrived)
            return;
        // Advances m_progress by the elapsed seconds; Place reads the new value, so the order of
        // the two calls matters.
        MathSmoothDamp1(&m_progress, seconds);
        Place();
        if (m_progress.current > FLY_ARRIVED) {
            // From here the frame stays where it is: the flag stops further steps and the
            // broadcast is given up, while the fade runs from 1 to 0 in a quarter of a second and
            // then destroys the frame. The flag also keeps the fade from being started twice.
            m_arrived = true;
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
            FrameFadeOpacity(m_frameId, 1, 0, FLY_FADE_SECONDS, FRAME_FADE_DESTROY);
        }
    }

private:
    // One loop on the way: the circle's offset starts and ends at nought.
    void Place() {
        const float t = m_progress.current;
        const FrameVec2 size = FlyLerp(m_startSize, m_endSize, t);
        FrameVec2 pos = FlyLerp(m_startPos, m_endPos, t);
        // The cosine of a + pi/2 equals -sin(a), so the two offsets have opposite signs. At t =
        // 0.25 the picture is half its start width towards lower x and half its start height
        // towards greater y, at 0.5 it is back on the straight path, and at 0.75 it is displaced
        // the other way.
        const float a = 2 * std::numbers::pi_v<float> * t;
        pos.x += std::cos(a + std::numbers::pi_v<float> / 2) * m_startSize.x / 2;
        pos.y += std::sin(a) * m_startSize.y / 2;
        FrameSetRect(m_frameId, pos, size);
    }

    char16_t m_path[FILE_ID_MAX_PATH] = {};
    MathSmoothDamp1State m_progress{FLY_SMOOTH, 0, 1, 0};
    FrameVec2 m_startSize{0, 0}, m_endSize{0, 0}, m_startPos{0, 0}, m_endPos{0, 0};
    bool m_arrived = false;
};

// ---- Badge ------------------------------------------------------------------------------------

constexpr u32 BADGE_ART = 366331;
constexpr Coord2u BADGE_ART_SIZE{128, 128};
// BADGE_TEXT is indexed by the result of a comparison in OnCreate: a create parameter of 1 takes
// the second text, and 0 or another value the first.
constexpr u32 BADGE_TEXT_STYLE = 0x24000, BADGE_TEXT_FLAGS = 8, BADGE_TEXT[2] = {88096, 80522};
constexpr float BADGE_INSET = 5, BADGE_SIDE = 128;

class StoreBadge final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const FrameId text = FrameCreate(m_frameId, BADGE_TEXT_STYLE, 0, CtlTextProc,
                                         (uintptr_t)TextEncodeId(BADGE_TEXT[createParam == 1]), nullptr);
        CtlSendMsg75(text, BADGE_TEXT_FLAGS);
    }
    // Bit 0 of the mask stands for layer 0, the layer the art is added to; without the test the
    // art would be added again for other layers.
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u))
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(BADGE_ART, path);
        FrameAddArt(m_frameId, painted.rect, path, BADGE_ART_SIZE, {0, 0}, BADGE_ART_SIZE, SMALL_ART_OP, SMALL_ART_OP_ARG, 0,
                    nullptr);
    }
    // The text keeps a margin of 5 on each side, so the measured 128 by 128 leaves it 118 by 118.
    // A frame smaller than the margins gives a size of 0, not a negative one.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, 0), {BADGE_INSET, BADGE_INSET},
                     {std::max(0.0f, layout.clientWidth - 2 * BADGE_INSET),
                      std::max(0.0f, layout.clientHeight - 2 * BADGE_INSET)});
    }
    void OnMeasure(FrameMsgMeasure& measure) override { measure.answer[0] = measure.answer[1] = BADGE_SIDE; }
};

// ---- Field status -------------------------------------------------------------------------------

constexpr u32 STATUS_ART = 157942;
constexpr Coord2u STATUS_IMAGE{32, 32}, STATUS_ART_SIZE{64, 64};
// A 64 by 64 sheet cut into 32 by 32 images holds four, numbered from 0; STATUS_GOOD and
// STATUS_BAD are numbers in that row.
constexpr u32 STATUS_IMAGE_FORMAT = 17, STATUS_IMAGES = 4, STATUS_GOOD = 3, STATUS_BAD = 1;
constexpr u32 STATUS_TEXT_STYLE = 768;
// One list serves every status control. StoreStatusProc creates it when the class is registered
// and closes it when the class is unregistered.
HFrameImageList s_statusList;

class StoreStatus final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t textId) override {
        // This child only holds the icon's place in the layout; the picture itself is painted by
        // the parent in OnPainted.
        FrameCreate(m_frameId, 0, STORE_STATUS_CHILD_ICON, FrameDefProc, 0, nullptr);
        FrameCreate(m_frameId, STATUS_TEXT_STYLE, STORE_STATUS_CHILD_TEXT, CtlTextProc,
                    (uintptr_t)TextEncodeId((TextId)textId), nullptr);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u) || !s_statusList || !m_shown)
            return;
        // The icon is at most 32 high, shrinks with a lower frame and is centred: a height of 40
        // gives a side of 32 starting 4 down, a height of 20 a side of 20 starting at the top.
        const float side = std::min(painted.rect.y1 - painted.rect.y0, (float)STATUS_IMAGE.y);
        const float y0 = painted.rect.y0 + (painted.rect.y1 - painted.rect.y0 - side) / 2;
        FrameAddImage(m_frameId, {painted.rect.x0, y0, painted.rect.x0 + side, y0 + side}, s_statusList, m_image, 0,
                      nullptr);
    }
    // The icon at the left, the text half a font height after it.
    void OnLayout(const FrameMsgLayout& layout) override {
        // Must be the same side as in OnPainted, or the text would overlap the icon. At a height
        // of 40 and font height 16 the text starts at 32 + 8 = 40.
        const float side = std::min(layout.clientHeight, (float)STATUS_IMAGE.y);
        const float x = side + FrameGetFontHeight(m_frameId) / 2;
        FrameSetRect(FrameGetChild(m_frameId, STORE_STATUS_CHILD_ICON), {0, 0}, {side, layout.clientHeight});
        FrameSetRect(FrameGetChild(m_frameId, STORE_STATUS_CHILD_TEXT), {x, 0},
                     {std::max(0.0f, layout.clientWidth - x), layout.clientHeight});
    }
    // Until the first call no icon is painted and the text stands alone; later calls switch the
    // image but do not hide it again.
    void Set(bool good) {
        m_image = good ? STATUS_GOOD : STATUS_BAD;
        m_shown = true;
        FrameInvalidateContent(m_frameId);
    }

private:
    u32 m_image = STATUS_BAD;
    bool m_shown = false;
};

// ---- Hover frame --------------------------------------------------------------------------------

constexpr u32 HOVER_ART = 296963, HOVER_LAYER_BIT = 0x20, HOVER_LAYER = 5;
constexpr Coord2u HOVER_ART_SIZE{32, 32};
constexpr float HOVER_WIDEN = 4;

}  // namespace

// Drops the typed characters < and > by returning before the default procedure sees them. The
// character is taken from the low 16 bits of the key, and other messages pass through unchanged.
i32 StorePlainEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CHAR && wparam) {
        const char16_t c = (char16_t)(reinterpret_cast<const FrameKeyMsg*>(wparam)->key & 0xFFFF);
        if (c == u'<' || c == u'>')
            return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 StoreFlyImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreFlyImage>(hdr, wparam, lparam);
}

// Keeps no state of its own: each paint asks whether the frame has the mouse focus, and a change
// of focus invalidates the content so that the art appears or goes. Both messages still reach the
// default procedure.
i32 StoreHoverFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED && wparam) {
        const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        // 0x20 is bit 5, which matches HOVER_LAYER, the layer the art is added to.
        if ((painted.layerMask & HOVER_LAYER_BIT) && FrameHasMouseFocus(hdr.frameId)) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(HOVER_ART, path);
            const FrameRect& r = painted.rect;
            // The art reaches 4 beyond the frame on each side, so a 100 by 30 frame is ringed by
            // one of 108 by 38.
            FrameAddArtSlicedThirds(hdr.frameId, {r.x0 - HOVER_WIDEN, r.y0 - HOVER_WIDEN, r.x1 + HOVER_WIDEN, r.y1 + HOVER_WIDEN},
                                    path, HOVER_ART_SIZE, SMALL_ART_OP, SMALL_ART_OP_ARG, HOVER_LAYER, nullptr);
        }
    } else if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS) {
        FrameInvalidateContent(hdr.frameId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 StoreBadgeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreBadge>(hdr, wparam, lparam);
}

// The two class messages manage the shared image list and end here, without reaching the instance
// procedure.
i32 StoreStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            ASSERTMSG(!s_statusList, "!sm_imageList");
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(STATUS_ART, path);
            s_statusList = FrameImageListCreate(STATUS_IMAGE_FORMAT, SMALL_ART_OP, SMALL_ART_OP_ARG, STATUS_IMAGE,
                                                STATUS_ART_SIZE, path, STATUS_IMAGES);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_statusList, "sm_imageList");
            HandleClose(s_statusList);
            // Back to null, so that OnPainted skips the icon and the class can be registered again
            // without tripping the assertion above.
            s_statusList = nullptr;
            return 0;
        case STORE_STATUS_MSG_SET: UiCtlInstanceGet<StoreStatus>(hdr)->Set(wparam != 0); return 0;
        default: return UiCtlInstanceProc<StoreStatus>(hdr, wparam, lparam);
    }
}

// Stays silent while no sound procedure has been set.
void StoreSoundClick() {
    if (GmProcs().uiSoundPlay)
        GmProcs().uiSoundPlay(STORE_SOUND_CLICK);
}

// Returns a material that the caller must close, or null when the texture cannot be loaded. The
// dimmed form loads with other flags because its colours are adjusted after loading.
HGrMaterial StoreMaterialFromFile(const char16_t* path, bool dimmed) {
    HGrTexture texture = GrTextureCreateFromFile(path, dimmed ? PICTURE_TEXTURE_FLAGS_DIMMED : PICTURE_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    if (dimmed)
        GrTextureAdjustColor(texture, 0, 1.0f, 0, 0.3f, 0.8f);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &PICTURE_OP, &PICTURE_OP_ARG, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
    // The local texture handle is closed whether or not a material was made, so the caller has
    // just the material to look after.
    HandleClose(texture);
    return material;
}

void StoreImageSetFromFile(FrameId image, u32 fileId, FrameVec2 texPos, FrameVec2 texSize, FrameVec2 size) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    // When no material can be made, no message is sent and the image keeps what it had.
    if (HGrMaterial material = StoreMaterialFromFile(path, false)) {
        const FrameImageRecord record{material, texPos, texSize, size};
        FrameSendMessage(image, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&record, 0);
        // Closed after the message has been sent, because the record carries this handle to the
        // image control.
        HandleClose(material);
    }
}
