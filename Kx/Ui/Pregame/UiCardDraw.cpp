// The cards' 3-D pieces: the shared card model (the bevelled card in four corner pieces, with
// the card art), instanced per card with its corners moved to the card's size, the picture, the
// rim and the caption in front of it; their placement along the chooser's curve, the ray test of
// picking, and the chooser's camera.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlAnimSelection.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"

namespace {

struct UiCardMeshVertex {
    float position[3];
    u32 group;
    float normal[3];
    float uv[2];
};
#include "Kx/Ui/Pregame/UiCardMeshData.inc"

constexpr u32 CARD_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
static_assert(sizeof(UiCardMeshVertex) == 36 && GrFvfGetSize(CARD_FVF) == 36);
constexpr u32 CARD_GROUPS = 4;
constexpr u32 CARD_ART = 164307;
// The corner pieces stand this far inside the card's corners.
constexpr float CORNER_INSET = 0.18036f;
constexpr float PICTURE_SHARE = 0.875f, PICTURE_DEPTH = 0.005f;
constexpr float CARD_FRONT_Z = -0.0191f;
constexpr float CAMERA_FAR = 100;
constexpr u32 RIM_ART = 164397;
constexpr float RIM_WIDTH = 0.0234375f, RIM_DEPTH = 0.015f;
// The caption's top edge below the card's centre, in heights of the caption's box.
constexpr float CAPTION_DROP = 0.46875f;

struct PictureVertex {
    float position[3];
    float uv[2];
};
constexpr u32 PICTURE_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr u16 s_quadIndices[6] = {0, 1, 2, 0, 2, 3};

// The model every card instantiates, made with the first card and let go with the last.
struct SharedCard {
    u32 cards = 0;
    HGrGeoset geoset = nullptr;
    HGrMaterial material = nullptr;
};
SharedCard s_card;

void AcquireShared() {
    if (s_card.cards++)
        return;
    // Each corner piece follows its own transform.
    static constexpr u32 s_sources[CARD_GROUPS] = {0, 1, 2, 3};
    s_card.geoset = GrGeosetCreateGrouped(std::size(s_cardVertices), CARD_FVF, s_cardVertices, std::size(s_cardIndices),
                                          s_cardIndices, CARD_GROUPS, nullptr, CARD_GROUPS, s_sources, 0);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(CARD_ART, path);
    HGrTexture art = GrTextureCreateFromFile(path, 0);
    const u32 op = GR_TEXOP_LOAD;
    s_card.material = GrMaterialCreate(1, &art, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleCloseSafe(art);
}

void ReleaseShared() {
    ASSERTMSG(s_card.cards, "s_cardCount");
    if (--s_card.cards)
        return;
    HandleCloseSafe(s_card.geoset);
    HandleCloseSafe(s_card.material);
    s_card = SharedCard{};
}

}  // namespace

struct UiCardModel {
    HGrModel card = nullptr;
    HGrModel picture = nullptr;
    HGrGeoset pictureQuad = nullptr;
    HGrModel rim = nullptr;
    TArray<HGrModel> caption;
    CGrMatrix captionLocal{};  // from the caption's box to the card
    CGrMatrix placement{};
    float halfWidth = 0, halfHeight = 0;
};

namespace {

// The rim: the band of the animated selection round the card's rectangle, as wide on every side.
HGrModel CreateRim(float halfWidth, float halfHeight) {
    constexpr float UNIT_BAND = 0.25f;
    UiCtlAnimSelectionVertex v[UI_CTL_ANIM_SELECTION_VERTICES];
    u16 indices[UI_CTL_ANIM_SELECTION_INDICES];
    UiCtlAnimSelectionGeometry(UNIT_BAND, v, indices);
    // Each vertex lies a part of the band inward from a corner of the unit rectangle: the same
    // part inward from the card's corner.
    for (UiCtlAnimSelectionVertex& p : v) {
        const float cx = p.x < 0.5f ? 0.0f : 1.0f, cy = p.y < 0.5f ? 0.0f : 1.0f;
        p.x = (2 * cx - 1) * halfWidth + (p.x - cx) / UNIT_BAND * RIM_WIDTH;
        p.y = (2 * cy - 1) * halfHeight + (p.y - cy) / UNIT_BAND * RIM_WIDTH;
        p.z = CARD_FRONT_Z - RIM_DEPTH;
    }
    // Its texture coordinates go through the model's texture transform, identity to begin with.
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(RIM_ART, path);
    HGrTexture art = GrTextureCreateFromFile(path, 0);
    const u32 op = GR_TEXOP_LOAD, flags = GR_TEXFLAG_TRANSFORM;
    HGrMaterial material = GrMaterialCreate(1, &art, &op, &flags, nullptr, nullptr, 0, 0);
    HandleCloseSafe(art);
    HGrModel rim = nullptr;
    if (HGrGeoset geoset = GrGeosetCreate(UI_CTL_ANIM_SELECTION_VERTICES, FRAME_MODEL_FVF, v,
                                          UI_CTL_ANIM_SELECTION_INDICES, indices, 0)) {
        CGrMatrix identity;
        identity.SetIdentity();
        const void* geometry = geoset;
        rim = GrModelCreateWith(1, &geometry, &material, &identity, &identity, nullptr, nullptr);
        HandleClose(geoset);
    }
    HandleCloseSafe(material);
    return rim;
}

void DropCaption(UiCardModel* m) {
    for (HGrModel model : m->caption)
        HandleCloseSafe(model);
    m->caption.Clear();
}

void PlaceCaption(UiCardModel* m) {
    if (!m->caption.Count())
        return;
    CGrMatrix placed;
    placed.Multiply(m->placement, m->captionLocal);
    for (HGrModel model : m->caption)
        GrModelSetTransforms(model, 0, 1, &placed);
}

}  // namespace

UiCardModel* UiCardModelCreate(HGrMaterial picture, const float uv[4], float width, float height) {
    AcquireShared();
    auto* m = new UiCardModel;
    m->halfWidth = width / 2;
    m->halfHeight = height / 2;
    const void* geometry = s_card.geoset;
    m->card = GrModelCreate(1, &geometry, &s_card.material, nullptr, nullptr);
    const float x = m->halfWidth * PICTURE_SHARE, y = m->halfHeight * PICTURE_SHARE;
    const float z = CARD_FRONT_Z - PICTURE_DEPTH;
    const PictureVertex quad[4] = {{{-x, y, z}, {uv[0], uv[1]}},
                                   {{x, y, z}, {uv[2], uv[1]}},
                                   {{x, -y, z}, {uv[2], uv[3]}},
                                   {{-x, -y, z}, {uv[0], uv[3]}}};
    m->pictureQuad = GrGeosetCreate(4, PICTURE_FVF, quad, 6, s_quadIndices, 0);
    m->rim = CreateRim(m->halfWidth, m->halfHeight);
    m->placement.SetIdentity();
    m->captionLocal.SetIdentity();
    UiCardModelSetPicture(m, picture);
    return m;
}

void UiCardModelDestroy(UiCardModel* m) {
    HandleCloseSafe(m->card);
    HandleCloseSafe(m->picture);
    HandleCloseSafe(m->pictureQuad);
    HandleCloseSafe(m->rim);
    DropCaption(m);
    delete m;
    ReleaseShared();
}

void UiCardModelSetPicture(UiCardModel* m, HGrMaterial picture) {
    HandleCloseSafe(m->picture);
    m->picture = nullptr;
    if (!picture)
        return;
    const void* geometry = m->pictureQuad;
    m->picture = GrModelCreate(1, &geometry, &picture, nullptr, nullptr);
    // A picture given between two placements (a portrait each frame) stands where the card
    // stands; a model without its transform is not drawn.
    if (m->picture)
        GrModelSetTransforms(m->picture, 0, 1, &m->placement);
}

void UiCardModelPlace(UiCardModel* m, const MathVec3& position, const MathVec3& side, float turn, float scale) {
    // The card's axes: across along the curve, upright, and its facing; turned about the upright.
    float sx = side.x, sz = side.z;
    const float length = std::hypot(sx, sz);
    if (length > 0) {
        sx /= length;
        sz /= length;
    } else {
        sx = 1;
        sz = 0;
    }
    const float c = std::cos(turn), s = std::sin(turn);
    const float ax = sx * c + sz * s, az = -sx * s + sz * c;  // the across axis after the turn
    const float rows[3][4] = {{ax * scale, 0, -az * scale, position.x},
                              {0, scale, 0, position.y},
                              {az * scale, 0, ax * scale, position.z}};
    CGrMatrix& placement = m->placement;
    placement.SetRows(rows);
    if (m->picture)
        GrModelSetTransforms(m->picture, 0, 1, &placement);
    if (m->rim)
        GrModelSetTransforms(m->rim, 0, 1, &placement);
    PlaceCaption(m);
    // Corner pieces: top-left, top-right, bottom-left, bottom-right.
    const float cx = m->halfWidth - CORNER_INSET, cy = m->halfHeight - CORNER_INSET;
    const GrVec3 corners[CARD_GROUPS] = {{-cx, cy, 0}, {cx, cy, 0}, {-cx, -cy, 0}, {cx, -cy, 0}};
    CGrMatrix pieces[CARD_GROUPS];
    for (u32 g = 0; g < CARD_GROUPS; ++g)
        pieces[g].Translate(placement, corners[g]);
    GrModelSetTransforms(m->card, 0, CARD_GROUPS, pieces);
}

bool UiCardModelHit(const UiCardModel* m, const GrVec3& origin, const GrVec3& direction) {
    float distance = INFINITY;
    return GrModelIntersectRay(m->card, origin, direction, 0, &distance, 0);
}

void UiCardModelSetRimPhase(UiCardModel* m, float phase) {
    if (!m->rim)
        return;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{-phase, 0, 0});
    GrModelSetTextureTransform(m->rim, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

void UiCardModelSetCaption(UiCardModel* m, const UiCardCaptionLayout& layout) {
    DropCaption(m);
    if (!layout.text || !*layout.text || layout.boxWidth <= 0 || layout.boxHeight <= 0)
        return;
    // The box runs along the card's side when the caption stands upright.
    const bool turned = layout.vertical && !layout.column;
    const bool exchanged = layout.vertical;
    const float w = exchanged ? layout.boxHeight : layout.boxWidth;
    const float h = exchanged ? layout.boxWidth : layout.boxHeight;
    const FrameRect box{0, 0, w, h};
    if (layout.column) {
        // One character a line, each under the last, the column centred.
        const float step = FrameGetTextStyleHeight(layout.textStyle) + 2 * FrameGetPixelSize();
        float top = h;
        for (const char16_t* c = layout.text; *c; ++c, top -= step)
            FrameTextLayout(layout.textStyle, c, 1, FrameRect{0, top - step, w, top},
                            FrameTextAlign::CENTER_H | FrameTextAlign::SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                            layout.color, nullptr, &m->caption);
    } else {
        FrameTextLayout(layout.textStyle, layout.text, 0xFFFFFFFFu, box, FrameTextAlign::CENTER_H,
                        FRAME_TEXT_STYLE_DEFAULT, 0, layout.color, nullptr, &m->caption);
    }
    // Box units to card units (the box spans the picture's width and height, up being up), the
    // box's top edge centred CAPTION_DROP of a box below the card's centre; an upright caption
    // is turned a quarter clockwise about the view axis after that.
    const float sx = 2 * m->halfWidth * PICTURE_SHARE / layout.boxWidth;
    const float sy = 2 * m->halfHeight * PICTURE_SHARE / layout.boxHeight;
    const float z = CARD_FRONT_Z - PICTURE_DEPTH;
    const float top = -CAPTION_DROP * 2 * m->halfHeight * PICTURE_SHARE;
    if (turned) {
        // Placed as a level caption, then turned: (x, y) -> (top + (y - h) sx, -(x - w/2) sy).
        const float rows[3][4] = {{0, sx, 0, top - h * sx}, {-sy, 0, 0, w / 2 * sy}, {0, 0, 1, z}};
        m->captionLocal.SetRows(rows);
    } else {
        const float rows[3][4] = {{sx, 0, 0, -w / 2 * sx}, {0, sy, 0, top - h * sy}, {0, 0, 1, z}};
        m->captionLocal.SetRows(rows);
    }
    PlaceCaption(m);
}

void UiCardModelAppend(const UiCardModel* m, bool withRim, TArray<HGrModel>* list) {
    if (m->picture)
        list->Add(m->picture);
    for (HGrModel model : m->caption)
        list->Add(model);
    if (withRim && m->rim)
        list->Add(m->rim);
    list->Add(m->card);
}

void UiCardSelectCamera(float fov, float aspect) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, CAMERA_FAR, aspect, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, UI_CARD_EYE_Z}, GrVec3{0, 0, 0}, GrVec3{0, 1, 0});
}
