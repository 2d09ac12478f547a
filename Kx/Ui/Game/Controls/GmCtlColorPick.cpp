// The colour picker and its swatches.
#include "Kx/Ui/Game/Controls/GmCtlColorPick.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Const/Tool/ConstItemColor.h"
#include "Kx/Ui/Controls/UiCtlAnimSelection.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

constexpr u32 PICK_FORMAT = 17;  // DXT3
constexpr u32 PICK_OP = 7, PICK_OP_ARG = 402;
constexpr Coord2u PICK_IMAGE{32, 32}, PICK_FRAME_ART{128, 32};
constexpr u32 PICK_FRAME_ART_FILE = 175123, PICK_FRAME_IMAGES = 4;
constexpr u32 PICK_IMAGE_FRAME = 0, PICK_IMAGE_LIT = 2, PICK_IMAGE_SHAPE = 3;
constexpr u32 PICK_SWATCH_STYLE = CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_NO_CHECK_MARK | CTL_BTN_STYLE_RADIO;
static_assert(PICK_SWATCH_STYLE == 0x70000);
// Private to the picker and its swatches; SwatchProc takes it before the button can see it.
constexpr u32 PICK_SWATCH_MSG_SET_LISTS = 81;
constexpr u32 PICK_ITEM_COLOR_FLAGS = 0x20000000;
constexpr float PICK_SPRING_SECONDS = 0.075f, PICK_UNLIT = 0.85f;
constexpr u32 PICK_LAYER_COLOR = 0, PICK_LAYER_FRAME = 1;

// One list for all pickers, made when the class is registered and closed when it is unregistered.
// Swatches keep its address, not its value.
HFrameImageList s_frameList = nullptr;

// What a swatch is told of its picker: the lists, its own image in the colour list and whether
// it shows no colour. (The button below takes the create parameter as its caption.)
struct SwatchLists {
    // Addresses of the owners' handles, read afresh at each paint. The colour list's address
    // points into the picker, so it is valid only as long as the picker lives.
    HFrameImageList* frameList;
    HFrameImageList* colorList;
    u32 image;
    u32 noColor;
};

// A radio button drawn as a tinted square in a frame. Checking and pushing are left to the button
// class; this class asks for those states while painting and springs its size between unlit and
// lit.
class CGmCtlColorSwatch final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return CtlBtnProc; }
    void OnCreate(uintptr_t) override {
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        const FrameId band = FrameCreate(m_frameId, 0, 0, UiCtlAnimSelectionProc, 0, nullptr);
        FrameShow(band, false);
        FrameSetZOrder(band, 2);
        // The band covers the whole swatch, so it must take no mouse input or it would keep the
        // clicks from the button.
        FrameSetMouseFlags(band, 0, ~0u);
    }
    // Repaints on every update, even at rest: OnPainted is where the checked, pushed and hover
    // states are read and the spring's target is set, so without the repaint a change would go
    // unnoticed.
    void OnUpdate(const float seconds[2]) override {
        MathSmoothDamp1(&m_scale, seconds[0]);
        FrameInvalidateContent(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        if (const FrameId band = FrameGetChild(m_frameId, 0))
            FrameSetRect(band, FrameVec2{0, 0}, FrameVec2{layout.clientWidth, layout.clientHeight});
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        // Everything is added in the pass for layer 0, including the frame image that goes to
        // layer 1.
        if (!(painted.layerMask & 1u))
            return;
        u32 checked = 0, pushed = 0;
        FrameSendMessage(m_frameId, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        FrameSendMessage(m_frameId, CTL_BTN_MSG_GET_PUSHED, 0, (uintptr_t)&pushed);
        // A pushed swatch already looks selected, before the check arrives.
        const bool selected = checked || pushed;
        if (const FrameId band = FrameGetChild(m_frameId, 0))
            FrameShow(band, selected);
        const bool lit = selected || FrameGetMouseFocus() == m_frameId;
        m_scale.target = lit ? 1.0f : PICK_UNLIT;
        // A lit swatch goes above its neighbours.
        FrameSetZOrder(m_frameId, lit ? 1 : 0);
        const FrameRect& r = painted.rect;
        const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2, s = m_scale.current;
        // Scales the rectangle about its centre: a swatch from 0 to 40 at 0.85 is drawn from 3 to
        // 37.
        const FrameRect drawn{cx + (r.x0 - cx) * s, cy + (r.y0 - cy) * s, cx + (r.x1 - cx) * s, cy + (r.y1 - cy) * s};
        if (m_frameList && *m_frameList)
            FrameAddImage(m_frameId, drawn, *m_frameList, lit ? PICK_IMAGE_LIT : PICK_IMAGE_FRAME, PICK_LAYER_FRAME,
                          nullptr);
        // A swatch without colour still draws its frame, so it stays visible and can be picked.
        if (!m_noColor && m_colorList && *m_colorList)
            FrameAddImage(m_frameId, drawn, *m_colorList, m_image, PICK_LAYER_COLOR, nullptr);
    }
    void SetLists(const SwatchLists& lists) {
        m_frameList = lists.frameList;
        m_colorList = lists.colorList;
        m_image = lists.image;
        m_noColor = lists.noColor;
        FrameInvalidateContent(m_frameId);
    }
    float Scale() const { return m_scale.current; }

private:
    HFrameImageList* m_frameList = nullptr;
    u32 m_image = 0;
    HFrameImageList* m_colorList = nullptr;
    u32 m_noColor = 0;
    // Starts at rest at the unlit size, with the target equal to the current value, so a new
    // swatch does not animate.
    MathSmoothDamp1State m_scale{PICK_SPRING_SECONDS, PICK_UNLIT, PICK_UNLIT, 0};
};

i32 SwatchProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The button draws nothing of its own and has no border.
    if (hdr.msgId == FRAME_MSG_PAINT || hdr.msgId == FRAME_MSG_CLIENT_BORDER)
        return 0;
    if (hdr.msgId == PICK_SWATCH_MSG_SET_LISTS && hdr.param && *hdr.param) {
        // The fields are copied during the call, so the sender's record can be a local.
        UiCtlInstanceGet<CGmCtlColorSwatch>(hdr)->SetLists(*reinterpret_cast<const SwatchLists*>(wparam));
        return 0;
    }
    return UiCtlInstanceProc<CGmCtlColorSwatch>(hdr, wparam, lparam);
}

// Owns one image per colour in its own list and one swatch per colour as a child, both under the
// colour's index. The number is fixed at creation; later messages change only the colours and the
// selection.
class CGmCtlColorPick final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "createParam");
        const auto& rec = *reinterpret_cast<const GmCtlColorPickCreate*>(createParam);
        m_guild = rec.guild != 0;
        m_firstBlank = rec.firstBlank != 0;
        m_count = rec.count;
        m_rows = std::max(rec.rows, 1u);
        m_colorList = FrameImageListCreateBlank(PICK_FORMAT, PICK_OP, PICK_OP_ARG, PICK_IMAGE);
        m_images.SetCount(m_count);
        for (u32 i = 0; i < m_count; ++i) {
            // If the list could not be made the index stands in as a filler; the swatch then finds
            // a null list and draws no colour.
            m_images[i] = m_colorList ? FrameImageListAllocImage(m_colorList) : i;
            FrameCreate(m_frameId, PICK_SWATCH_STYLE, i, SwatchProc, 0, nullptr);
        }
        // Comes after the loop, since it sends messages to the swatches and fills the images made
        // there.
        SetColors(rec.colors, rec.selected);
    }
    void OnDestroy() override { HandleCloseSafe(m_colorList); }
    void OnLayout(const FrameMsgLayout& layout) override {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        for (u32 k = 0; k < m_count; ++k) {
            const GmCtlColorPickCell c = GmCtlColorPickLayout(k, m_count, m_rows, layout.clientWidth, layout.clientHeight);
            if (const FrameId s = FrameGetChild(m_frameId, k))
                FrameSetRect(s, FrameVec2{c.left, c.bottom}, FrameVec2{c.side, c.side});
        }
    }
    void OnNotify(const NotifyParams& n) override {
        // Only the index is stored and passed on. The radio style of the swatches takes care of
        // unchecking the others.
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && n.childId < m_count) {
            m_selected = n.childId;
            FrameNotifyParent(m_frameId, GM_CTL_COLOR_PICK_NOTIFY_PICKED, n.childId, 0);
        }
    }
    i32 OnControl(u32 msgId, uintptr_t wparam) {
        switch (msgId) {
        case GM_CTL_COLOR_PICK_MSG_GET_SELECTED:
            ASSERTMSG(wparam, "data");
            *reinterpret_cast<u32*>(wparam) = m_selected;
            return 0;
        case GM_CTL_COLOR_PICK_MSG_SELECT:
            ASSERTMSG((u32)wparam < m_count, "colorIndex < m_colorCount");
            // Clicks the swatch instead of only checking it. The index is also stored here,
            // without relying on the click's notification.
            FrameSendMessage(FrameGetChild(m_frameId, (u32)wparam), CTL_BTN_MSG_CLICK, 0, 0);
            m_selected = (u32)wparam;
            return 0;
        case GM_CTL_COLOR_PICK_MSG_SET_COLORS: {
            ASSERTMSG(wparam, "data");
            const auto& rec = *reinterpret_cast<const GmCtlColorPickColors*>(wparam);
            SetColors(rec.colors, rec.selected);
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    void SetColors(const u32* colors, u32 selected);

    u32 m_selected = GM_CTL_COLOR_PICK_NONE;
    u32 m_count = 0;
    TArray<u32> m_images;
    HFrameImageList m_colorList = nullptr;
    bool m_firstBlank = false;
    bool m_guild = false;
    u32 m_rows = 1;
};

// Cuts the untinted shape from the frame sheet, unchecks the old swatch, then for each colour
// tints a copy, puts it in that colour's image and tells the swatch. With null colours or no shape
// the images stay as they were, but the selection is still renewed.
void CGmCtlColorPick::SetColors(const u32* colors, u32 selected) {
    // The shape every colour tints: image 3 of the swatch frames.
    HGrTexture shape = nullptr;
    if (s_frameList) {
        FrameVec2 dims{}, pos{};
        if (HGrTexture sheet = FrameImageListCreateTexture(s_frameList, PICK_IMAGE_SHAPE, &dims, &pos)) {
            shape = GrTextureCreateEmpty(PICK_FORMAT, PICK_IMAGE, 0, GR_TEXTURE_ENABLE_MODIFICATION);
            // The position counts in images, so it is multiplied by the image size: (3, 0) gives
            // pixel (96, 0).
            const u32 x = (u32)std::floor(pos.x * PICK_IMAGE.x), y = (u32)std::floor(pos.y * PICK_IMAGE.y);
            if (shape)
                GrTextureBltRect(shape, Coord2u{0, 0}, sheet, Rect2u{x, y, x + PICK_IMAGE.x, y + PICK_IMAGE.y}, 0, 0);
            HandleCloseSafe(sheet);
        }
    }
    // Uses the old m_selected, which is why the member is replaced only at the end.
    if (m_selected != GM_CTL_COLOR_PICK_NONE && m_selected < m_count)
        FrameSendMessage(FrameGetChild(m_frameId, m_selected), CTL_BTN_MSG_SET_CHECKED, 0, 0);
    for (u32 i = 0; i < m_count; ++i) {
        if (shape && m_colorList && colors) {
            // The adjustment changes the texture itself, so each colour starts from a fresh copy
            // and the shape stays neutral for the next one.
            HGrTexture tinted = GrTextureDuplicate(shape);
            ColorAdjust adjust = COLOR_ADJUST_NEUTRAL;
            // Guild colours and item dyes are packed differently, so the picker's kind decides how
            // the same u32 is read.
            if (m_guild)
                ConstColorGuildUnpackPacked(colors[i], &adjust);
            else
                ConstItemColorUnpack(colors[i], PICK_ITEM_COLOR_FLAGS, 0, &adjust);
            if (tinted) {
                GrTextureAdjustColor(tinted, adjust.c[0], adjust.c[1], adjust.c[2], adjust.c[3], adjust.c[4]);
                FrameImageListSetImage(m_colorList, m_images[i], tinted, Coord2u{0, 0}, 0, 0);
                HandleCloseSafe(tinted);
            }
        }
        const SwatchLists lists{&s_frameList, &m_colorList, m_images[i], i == 0 && m_firstBlank ? 1u : 0u};
        const FrameId swatch = FrameGetChild(m_frameId, i);
        FrameSendMessage(swatch, PICK_SWATCH_MSG_SET_LISTS, (uintptr_t)&lists, 0);
        if (i == selected)
            FrameSendMessage(swatch, CTL_BTN_MSG_SET_CHECKED, 1, 0);
    }
    HandleCloseSafe(shape);
    // An index past the count checked no swatch in the loop, so it is stored as none.
    m_selected = selected < m_count ? selected : GM_CTL_COLOR_PICK_NONE;
}

}  // namespace

// Ten swatches in 3 rows need (10 + 2) / 3 = 4 columns. Over 200 x 90 the side is min(50, 30) =
// 30, so swatch 5 is in row 1, column 1, with left 30 and bottom 90 - 60 = 30. Room left over
// stays at the right and the bottom. The lower bounds of 1 keep the divisions from dividing by
// zero when rows or count is 0.
GmCtlColorPickCell GmCtlColorPickLayout(u32 k, u32 count, u32 rows, float width, float height) {
    rows = std::max(rows, 1u);
    const u32 columns = std::max((count + rows - 1) / rows, 1u);
    const float side = std::min(width / (float)columns, height / (float)rows);
    const u32 row = k / columns, column = k % columns;
    return {column * side, height - (float)(row + 1) * side, side};
}

i32 GmCtlColorPickProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERTMSG(!s_frameList, "!sm_imageList");
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(PICK_FRAME_ART_FILE, path);
        s_frameList =
            FrameImageListCreate(PICK_FORMAT, PICK_OP, PICK_OP_ARG, PICK_IMAGE, PICK_FRAME_ART, path, PICK_FRAME_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_frameList);
        // Cleared so that the assertion holds if the class is registered again.
        s_frameList = nullptr;
        return 0;
    default:
        break;
    }
    // The picker's own messages reach the instance only once it exists; the rest goes to the
    // instance handler, which also covers creation.
    if (hdr.param && *hdr.param && hdr.msgId >= FRAME_MSG_EX && hdr.msgId <= GM_CTL_COLOR_PICK_MSG_SET_COLORS)
        return UiCtlInstanceGet<CGmCtlColorPick>(hdr)->OnControl(hdr.msgId, wparam);
    return UiCtlInstanceProc<CGmCtlColorPick>(hdr, wparam, lparam);
}
