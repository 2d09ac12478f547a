/*
 * Runs a textured band round the inside of a frame by sliding the texture, not by moving geometry.
 * The frame procedure keeps one heap object per frame in the slot's word: creation builds a model
 * in the unit square, each timer tick advances the texture offset and asks for a repaint, and the
 * painted message stretches the same model to the current rectangle. A resized frame therefore
 * needs no new geometry. Destruction closes the model and frees the object.
 */
#include "Kx/Ui/Controls/UiCtlAnimSelection.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Controls/UiCtlArt.h"

namespace {

struct Selection {
    FrameId frameId;
    float offset;  // of the band's texture along the rectangle, 0 up to 1
    float speed;
    // Null when creation failed; the timer then still runs, and ticks and paints just skip the
    // model.
    HGrModel model;
};

// Builds the band once per frame, in unit coordinates; width is a fraction of the rectangle's
// sides. Gives null when the geoset or the model can't be made, while a null material is passed on
// to the model as it is. The caller owns the handle.
HGrModel CreateModel(float width) {
    UiCtlAnimSelectionVertex v[UI_CTL_ANIM_SELECTION_VERTICES];
    u16 indices[UI_CTL_ANIM_SELECTION_INDICES];
    UiCtlAnimSelectionGeometry(width, v, indices);
    HGrGeoset geoset = GrGeosetCreate(UI_CTL_ANIM_SELECTION_VERTICES, FRAME_MODEL_FVF, v,
                                      UI_CTL_ANIM_SELECTION_INDICES, indices, 0);
    if (!geoset)
        return nullptr;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(UI_CTL_ART_SELECTION_BAND, path);
    HGrMaterial material = FrameArtGetMaterial(path, UI_CTL_ART_OP, UI_CTL_ART_OP_ARG);
    CGrMatrix identity;
    identity.SetIdentity();
    const void* geometry = geoset;
    HGrModel model = GrModelCreateWith(1, &geometry, &material, &identity, &identity, nullptr, nullptr);
    // The local handles are given up before the model is tested, so the failure return below
    // leaves neither open.
    HandleClose(geoset);
    if (material)
        HandleClose(material);
    if (!model)
        return nullptr;
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetSortGroup(model, FRAME_MODEL_SORT_GROUP);
    return model;
}

// The band's texture moved back by the offset along the rectangle.
void ShiftTexture(const Selection& s) {
    // The push and pop bracket the change, so the texture transform that stood before the call
    // stands again after it.
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{-s.offset, 0, 0});
    GrModelSetTextureTransform(s.model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

void OnTimer(Selection& s, const FrameTimerMsg& timer) {
    if (timer.timerId != UI_CTL_ANIM_SELECTION_TIMER)
        return;
    FrameSetTimer(s.frameId, UI_CTL_ANIM_SELECTION_TIMER, UI_CTL_ANIM_SELECTION_PERIOD);
    // The step follows the elapsed time, so a late tick moves the band further instead of slowing
    // it. The wrap takes off whole texture lengths and keeps the float small: at speed 0.5, offset
    // 0.995 and 0.02 elapsed give 1.005, stored as 0.005.
    s.offset = std::fmod(s.offset + s.speed * timer.elapsed, 1.0f);
    if (s.model)
        ShiftTexture(s);
    FrameInvalidateLayers(s.frameId, 1u << UI_CTL_ANIM_SELECTION_LAYER);
}

// The unit model scaled to the frame's rectangle.
void Paint(const Selection& s, const FramePaintedMsg& p) {
    // An empty or inverted rectangle would scale the model to nothing or mirror it, so it adds no
    // model.
    if (!s.model || !(p.layerMask & (1u << UI_CTL_ANIM_SELECTION_LAYER)) || p.rect.x0 >= p.rect.x1 ||
        p.rect.y0 >= p.rect.y1)
        return;
    // The fourth column holds the translation: x becomes x * (x1 - x0) + x0. With x0 = 10 and x1 =
    // 210, the unit square's 0.5 lands on 110.
    const float rows[3][4] = {{p.rect.x1 - p.rect.x0, 0, 0, p.rect.x0},
                              {0, p.rect.y1 - p.rect.y0, 0, p.rect.y0},
                              {0, 0, 1, 0}};
    CGrMatrix world;
    world.SetRows(rows);
    GrModelSetTransforms(s.model, 0, 1, &world);
    FrameAddModels(s.frameId, 1, &s.model, UI_CTL_ANIM_SELECTION_LAYER);
}

}  // namespace

// Width must be above 0, since v is divided by it, and below 0.5, or the inner corners would meet
// or cross.
void UiCtlAnimSelectionGeometry(float width, UiCtlAnimSelectionVertex vertices[UI_CTL_ANIM_SELECTION_VERTICES],
                                u16 indices[UI_CTL_ANIM_SELECTION_INDICES]) {
    // The stations' corners and the direction inward from each.
    constexpr float CORNER[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    constexpr float INWARD[5][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    const float depth[3] = {0, width / 2, width};  // the edge, the middle line, the inner edge
    for (u32 strip = 0; strip < 2; ++strip)
        for (u32 k = 0; k < 5; ++k)
            for (u32 side = 0; side < 2; ++side) {
                // Strip 0 spans depths 0 and 1, strip 1 depths 1 and 2, so the middle line's
                // vertices are stored twice. With width 0.13, strip 1, station 2, side 1 is vertex
                // 15: depth 0.13 from corner (1, 1) gives (0.87, 0.87), u 0.5, v 1.
                const float d = depth[strip + side];
                vertices[strip * 10 + k * 2 + side] = {CORNER[k][0] + INWARD[k][0] * d,
                                                       CORNER[k][1] + INWARD[k][1] * d, 0, 0.25f * (float)k,
                                                       d / width};
            }
    // Each strip's eight triangles.
    u32 n = 0;
    for (u16 strip = 0; strip < 2; ++strip)
        for (u16 t = 0; t < 8; ++t) {
            const u16 a = (u16)(strip * 10 + t);
            // Neighbouring triangles of a strip wind opposite ways, so the odd ones swap their
            // last two indices to keep one winding: t = 0 gives 0, 1, 2 and t = 1 gives 1, 3, 2.
            const bool even = (t % 2) == 0;
            indices[n++] = a;
            indices[n++] = even ? (u16)(a + 1) : (u16)(a + 2);
            indices[n++] = even ? (u16)(a + 2) : (u16)(a + 1);
        }
}

i32 UiCtlAnimSelectionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The object lives in the slot's own word (none for the class's register messages).
    auto* s = hdr.param ? reinterpret_cast<Selection*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !s, "!obj");
            // The style is read only here; a later style change does not alter the band's speed or
            // width.
            const UiCtlAnimSelectionBand band = (hdr.style & UI_CTL_ANIM_SELECTION_STYLE_SLOW)
                                                    ? UI_CTL_ANIM_SELECTION_SLOW
                                                    : UI_CTL_ANIM_SELECTION_NORMAL;
            s = new Selection{hdr.frameId, 0, band.speed, CreateModel(band.width)};
            *hdr.param = reinterpret_cast<uintptr_t>(s);
            FrameSetTimer(hdr.frameId, UI_CTL_ANIM_SELECTION_TIMER, UI_CTL_ANIM_SELECTION_PERIOD);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (s) {
                if (s->model)
                    HandleClose(s->model);
                delete s;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_TIMER:
            if (s)
                OnTimer(*s, *reinterpret_cast<const FrameTimerMsg*>(wparam));
            break;
        case FRAME_MSG_PAINTED:
            if (s)
                Paint(*s, *reinterpret_cast<const FramePaintedMsg*>(wparam));
            break;
        default: break;
    }
    // Handled messages are passed on too, because this class is stacked on a frame whose other
    // classes need them as well.
    return FrameDefProc(hdr, wparam, lparam);
}
