/*
 * Draws the shared window art, either directly from helper functions or in answer to frame
 * messages. The frame procedures add their art on the paint message when layer 0 is being painted,
 * and mostly pass the message on to FrameDefProc afterwards. The two button classes draw from
 * image lists that live in file-level state and are counted by class registration, so a list
 * exists only between the first register and the last unregister. The banner and the ribbon build
 * their own geometry, with y growing upward, so a frame's top is at size.y.
 */
#include "Kx/Ui/Common/UiArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"

namespace {

// Archive paths of the art files.
constexpr char16_t ART_LINK[] = {0xF291, 0x0102, 0};
constexpr char16_t ART_PANEL_TOP[] = {0x8549, 0x0102, 0};
constexpr char16_t ART_HIGHLIGHT[3][3] = {{0xE136, 0x0101, 0}, {0xE138, 0x0101, 0}, {0xE13A, 0x0101, 0}};
constexpr char16_t ART_BANNER[] = {0x268E, 0x0103, 0};
constexpr char16_t ART_DIALOG[] = {0x3491, 0x0102, 0};
constexpr char16_t ART_TITLE_BUTTONS[] = {0x8554, 0x0102, 0};
constexpr char16_t ART_BUTTONS[] = {0x5229, 0x0102, 0};

constexpr u32 ART_FLAGS = 7, ART_FLAGS_PANEL = 18, ART_FLAGS_LINK = 4;
constexpr float HIGHLIGHT_GROW = 2;
constexpr float BANNER_U_WIDE = 0.75f;
// The outer coordinates lie slightly inside the texture, so that filtering at the banner's edges
// does not reach across its border.
constexpr float BANNER_U_EDGE = 1.0f / 1024, BANNER_V0 = 1.0f / 256, BANNER_V1 = 255.0f / 256;
constexpr u32 STYLE_TITLE_MIN = 0x800000, STYLE_TITLE_RESTORE = 0x1000000;
constexpr float DIALOG_BORDER[4] = {8, 14, 16, 10};

constexpr FrameVec2 BUTTON_SIZE{32, 16};
constexpr u32 RIBBON_MAX_SETS = 8;

// The image list of a button class, shared by every frame of the class: made when the class is
// first used, released with its last user.
struct SharedImages {
    // The list may be null while users is above zero, if its creation failed; painting therefore
    // checks the list and not the count.
    HFrameImageList list = nullptr;
    u32 users = 0;
};
SharedImages s_title, s_buttons;

void ClassUsed(SharedImages& images, const char16_t* art, Coord2u imageSize, Coord2u artSize, u32 count) {
    // The count goes up even when no list could be made, which keeps each later release paired
    // with its use.
    if (!images.users++)
        images.list = FrameImageListCreate(0, ART_FLAGS, 0, imageSize, artSize, art, count);
}

void ClassReleased(SharedImages& images) {
    ASSERTMSG(images.users, "s_imageList");
    if (!--images.users && images.list) {
        HandleClose(images.list);
        images.list = nullptr;
    }
}

}  // namespace

u32 UiArtDrawHighlight(FrameId frame, const FrameRect& rect, u32 layer, bool selected, bool highlighted,
                       HGrModel* model) {
    // When nothing is drawn, *model is left untouched, so the caller must go by the return value.
    if (!selected && !highlighted)
        return 0;
    const u32 index = selected && highlighted ? 2 : selected ? 1 : 0;
    // A rectangle from 10 to 50 is drawn from 8 to 52, so the highlight surrounds the entry
    // instead of covering its edge.
    const FrameRect grown{rect.x0 - HIGHLIGHT_GROW, rect.y0 - HIGHLIGHT_GROW, rect.x1 + HIGHLIGHT_GROW,
                          rect.y1 + HIGHLIGHT_GROW};
    FrameAddArtSlicedThirds(frame, grown, ART_HIGHLIGHT[index], {16, 16}, ART_FLAGS, 0, layer, model);
    return 1;
}

void UiArtAddPanelTop(FrameId frame, FrameVec2 size, u32 layer) {
    // The art covers the strip of 64 units below the top edge and is stretched to the frame's
    // width.
    FrameAddArt(frame, {0, size.y - 64, size.x, size.y}, ART_PANEL_TOP, {256, 64}, {0, 0}, {256, 64}, ART_FLAGS,
                ART_FLAGS_PANEL, layer, nullptr);
}

void UiArtBannerGeometry(float width, float y0, float y1, UiArtVertex v[UI_ART_BANNER_VERTICES],
                         u16 indices[UI_ART_BANNER_INDICES]) {
    float end = UI_ART_BANNER_END, u = BANNER_U_WIDE;
    // True below a width of 768, where two full end pieces would not fit. At a width of 600 each
    // piece is 300 wide and u is 300 / 384 = 0.78125; the middle quad then has no width. At 1000
    // the pieces keep 384 and the middle spans 384 to 616.
    if (width - UI_ART_BANNER_END < UI_ART_BANNER_END) {
        end = width / 2;
        u = end / UI_ART_BANNER_END;
    }
    // Two rows of four: the outer edges, then the inner edges of the end pieces.
    const float xs[4] = {0, end, width - end, width};
    // The right half runs back through the same coordinates, so it mirrors the left. Both inner
    // edges share one u, which stretches a single column of the texture across the middle.
    const float us[4] = {BANNER_U_EDGE, u, u, BANNER_U_EDGE};
    for (u32 i = 0; i < 4; ++i) {
        // Vertices 0 to 3 form the top row and 4 to 7 the bottom row beneath them; the index loop
        // relies on this offset of four.
        v[i] = {xs[i], y1, 0, us[i], BANNER_V0};
        v[4 + i] = {xs[i], y0, 0, us[i], BANNER_V1};
    }
    u32 n = 0;
    // Three quads of two triangles make the 18 indices. The first is 0, 4, 1 and 1, 4, 5, and each
    // further quad adds one to every index.
    for (u16 i = 0; i < 3; ++i)
        for (u16 k : {i, (u16)(i + 4), (u16)(i + 1), (u16)(i + 1), (u16)(i + 4), (u16)(i + 5)})
            indices[n++] = k;
}

void UiArtAddBanner(FrameId frame, FrameVec2 size, u32 layer) {
    UiArtVertex v[UI_ART_BANNER_VERTICES];
    u16 indices[UI_ART_BANNER_INDICES];
    // Both edges are snapped separately, so each falls on a whole pixel even when the frame's
    // height does not.
    UiArtBannerGeometry(size.x, FrameSnapToPixel(size.y - UI_ART_BANNER_HEIGHT), FrameSnapToPixel(size.y), v, indices);
    HGrMaterial material = FrameArtGetMaterial(ART_BANNER, ART_FLAGS, ART_FLAGS_PANEL);
    HGrGeoset geoset = GrGeosetCreate(UI_ART_BANNER_VERTICES, FRAME_MODEL_FVF, v, UI_ART_BANNER_INDICES, indices, 0);
    // The material has already been obtained here, so this early return must close it as well.
    if (!geoset) {
        HandleClose(material);
        return;
    }
    CGrMatrix identity;
    identity.SetIdentity();
    const void* geometry = geoset;
    HGrModel model = GrModelCreateWith(1, &geometry, &material, &identity, nullptr, nullptr, nullptr);
    // The local handles are closed before the model is tested, so that they are released whether
    // or not it was made. The model's own handle is closed once the frame has been given it.
    HandleClose(geoset);
    HandleClose(material);
    if (!model)
        return;
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetSortGroup(model, FRAME_MODEL_SORT_GROUP);
    FrameAddModels(frame, 1, &model, layer);
    HandleClose(model);
}

i32 UiArtLinkProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (p->layerMask & 1) {
            // The marker hangs outside the frame's rectangle: 16 units wide to the left of it,
            // from 12 below to 4 above its lower edge.
            const FrameRect r{p->rect.x0 - 16, p->rect.y0 - 12, p->rect.x0, p->rect.y0 + 4};
            FrameAddArt(hdr.frameId, r, ART_LINK, {16, 16}, {0, 0}, {16, 16}, ART_FLAGS_LINK, 0, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiArtDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: {
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            if (p->layerMask & 1)
                FrameAddArtSlicedThirds(hdr.frameId, p->rect, ART_DIALOG, {128, 128}, ART_FLAGS, 0, 0, nullptr);
            break;
        }
        // The borders are written straight into the caller's array of four floats, and returning
        // here keeps the default handler from replacing them.
        case FRAME_MSG_CLIENT_BORDER: {
            float* border = reinterpret_cast<float*>(lparam);
            for (u32 i = 0; i < 4; ++i)
                border[i] = DIALOG_BORDER[i];
            return 1;
        }
        case FRAME_MSG_HIT_TEST_FRAME: return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

HGrGeoset UiArtBuildRibbon(FrameVec2 size, u32 count, const FrameVec2* sizes, const FrameVec2* origins) {
    // Eight sets is the limit because the vertex buffer below has a fixed size. A count of 0 is
    // allowed with null arrays and gives a quad with positions only.
    if (count > RIBBON_MAX_SETS || (count && (!sizes || !origins)))
        return nullptr;
    // Per vertex: the position, then one (u, v) per set.
    const u32 stride = 3 + 2 * count;
    // Sized for eight sets, 4 * 19 = 76 floats, but filled tightly by stride: with two sets a
    // vertex takes 7 floats and vertex 3 starts at 21.
    float v[4 * (3 + 2 * RIBBON_MAX_SETS)] = {};
    // The corners run top left, top right, bottom left, bottom right. Bit 0 of k therefore means
    // right and bit 1 means bottom, which the texture coordinates below depend on.
    const float xs[4] = {0, size.x, 0, size.x}, ys[4] = {size.y, size.y, 0, 0};
    for (u32 k = 0; k < 4; ++k) {
        float* vertex = v + k * stride;
        vertex[0] = xs[k];
        vertex[1] = ys[k];
        for (u32 i = 0; i < count; ++i) {
            vertex[3 + 2 * i] = origins[i].x + ((k & 1) ? sizes[i].x : 0);
            vertex[4 + 2 * i] = origins[i].y + ((k & 2) ? sizes[i].y : 0);
        }
    }
    // Both triangles run the same way round, so culling treats the two halves alike.
    static constexpr u16 INDICES[6] = {0, 1, 2, 1, 3, 2};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(count), v, 6, INDICES, 0);
}

u32 UiArtButtonImage(bool enabled, bool hot, bool checked) {
    // Disabled wins over the other states.
    return !enabled ? 2 : (hot || checked) ? 1 : 0;
}

i32 UiArtButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: ClassUsed(s_buttons, ART_BUTTONS, {32, 16}, {64, 32}, 3); break;
        case FRAME_MSG_CLASS_UNREGISTER: ClassReleased(s_buttons); break;
        case FRAME_MSG_PAINTED: {
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            if ((p->layerMask & 1) && s_buttons.list) {
                const FrameId f = hdr.frameId;
                const bool enabled = FrameIsEnabled(f);
                // The states are asked in order of precedence: a disabled button is never hot, and
                // the checked query is made only when the button is not hot already.
                const bool hot = enabled && (FrameHasMouseFocus(f) || CtlQueryMsg72(f) != 0);
                const bool checked = enabled && !hot && CtlQueryMsg73(f) != 0;
                FrameAddImage(f, p->rect, s_buttons.list, UiArtButtonImage(enabled, hot, checked), 0, nullptr);
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* m = reinterpret_cast<const FrameMsgMeasure*>(wparam);
            // The size is fixed whatever space is offered, and the default handler is not asked.
            m->answer[0] = BUTTON_SIZE.x;
            m->answer[1] = BUTTON_SIZE.y;
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

u32 UiArtTitleButtonImage(u32 style, bool pressed) {
    // The images form three pairs, 0 and 1, 2 and 3, 4 and 5, with the pressed one second. If both
    // style bits are set, 0x800000 wins.
    const u32 image = (style & STYLE_TITLE_MIN) ? 5 : (style & STYLE_TITLE_RESTORE) ? 3 : 1;
    return pressed ? image : image - 1;
}

i32 UiArtTitleButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // Naming CtlBtnProc as the base gives the class its button behaviour; this procedure adds
        // the images.
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlBtnProc;
            return 1;
        // Six images of 21 units take 126 of the 128 units of width, so they fit in one row.
        case FRAME_MSG_CLASS_REGISTER: ClassUsed(s_title, ART_TITLE_BUTTONS, {21, 21}, {128, 32}, 6); break;
        case FRAME_MSG_CLASS_UNREGISTER: ClassReleased(s_title); break;
        case FRAME_MSG_PAINTED: {
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            if ((p->layerMask & 1) && s_title.list) {
                const bool pressed = CtlQueryMsg73(hdr.frameId) != 0;
                FrameAddImage(hdr.frameId, p->rect, s_title.list, UiArtTitleButtonImage(hdr.style, pressed), 0, nullptr);
            }
            break;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
