/*
 * Draws four kinds of progress bar on top of the engine's bar: a stat bar, an action bar, a tinted
 * fill bar and a thin rectangle bar. Class registration loads shared art into one Statics record;
 * frame creation puts an object in the class slot, which lives until the destroy message. The
 * engine bar sends draw requests with a layer mask. The first three kinds rebuild the layers asked
 * for, building a vertical bar lying down and turning its models at the end, while the rectangle
 * bar moves and recolours two lasting models. Messages a procedure doesn't finish go on to the
 * base.
 */
#include "Kx/Ui/Controls/UiCtlProgress.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrOpacity.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"

namespace {

// ---- Shared values ---------------------------------------------------------------------------

constexpr u32 Bit(u32 layer) {
    return 1u << layer;
}
// Content layers as the bars use them. The main fill lies on 4 and whatever blends over it on 5:
// the cap fill, a fading older skin or the marker. The uses of 6, 8 and 9 differ from bar to bar;
// text, for instance, is on 8 in the stat bar and on 6 in the action bar.
constexpr u32 LAYER_FILL = 4, LAYER_CAP = 5, LAYER_6 = 6, LAYER_8 = 8, LAYER_9 = 9;
constexpr u32 LAYER_BACKGROUND = 0, LAYER_FOREGROUND = 1;
// Sizes ActionBar::layerModels, so each layer constant used to index that array must stay below
// it.
constexpr u32 CONTENT_LAYERS = 10;
// The fill and the layer over it are invalidated together when a skin changes or a crossfade ends,
// because the fade needs both redrawn.
constexpr u32 FILL_LAYERS = Bit(LAYER_FILL) | Bit(LAYER_CAP);

// The engine bar's invalidation parts: 0x1 and 0x2 the values, 0x4 the text.
constexpr u32 PART_VALUES = 0x3, PART_TEXT = 0x4;

constexpr u32 ART_OP = 7, ART_ARG = 26, FLASH_OP = 4;
constexpr u32 SOURCE_TEXTURE_FLAGS = 0x30, TEAM_TEXTURE_FLAGS = 0x70;
constexpr u32 SOURCE_OP = 7, SOURCE_ARG = 0x19A, SOURCE_MATERIAL_FLAGS = 0x3E0;
constexpr u32 LIST_FORMAT = 0, LIST_OP = 7, LIST_ARG = 18, ARROW_LIST_FORMAT = 17;
constexpr u32 PLAIN_MATERIAL_FLAGS = 0x3E0;
// Shared by the textured fills, the plain fills and the rectangle bar's square, so they sort alike
// within their layers.
constexpr u32 FILL_SORT_GROUP = 6;
constexpr u32 TEXT_ALIGN = 0x15, STAT_TEXT_OPTION = 0x10, ACTION_TEXT_OPTION = 0x40;
// Text needs a bar at least this share of the font height: with a font height of 20, a bar 17 high
// shows its text and one 16 high doesn't.
constexpr float TEXT_MIN_LINES = 0.85f;
// Added to both sides of the text rectangle of an always-shown text, so the bar's width doesn't
// limit it and its middle stays put.
constexpr float TEXT_ALWAYS_WIDEN = 5000;

// The four sentinels below equal the count of their kind, one past the last valid index. They mean
// "none" or "plain" and must never be used to index an array.
constexpr u32 STAT_SKIN_NONE = UI_CTL_PROGRESS_STAT_SKINS;
constexpr u32 COLOR_NONE = UI_CTL_PROGRESS_COLOR_IDS;
constexpr u32 SOURCE_PLAIN = UI_CTL_PROGRESS_FILL_SOURCES;
constexpr u32 ACTION_PLAIN = UI_CTL_PROGRESS_ACTION_SKINS;
// The single stat skin that accepts a team colour; with any other skin a team colour leads to the
// plain fill.
constexpr u32 TEAM_SKIN = 5;

// Team colours as hue turns of the team-health art (radians). Colour 0 wears colour 7's tint.
constexpr float TEAM_HUES[UI_CTL_PROGRESS_COLOR_IDS] = {5.4978f, 0.0f, 4.1888f, 2.0944f, 0.7854f, 3.1416f, 1.0472f,
                                                        5.4978f};

// The size of a fill's art and the two columns a and b, in art pixels, between which its front
// lies. FillLay uses them to place the art against the value.
struct Edges {
    Coord2u art;
    u32 a, b;
};
// For the action art the front spans columns 180 to 186 of 256, so it is 6 wide, with 180 columns
// before it and 70 after it.
constexpr Edges ACTION_EDGES{{256, 16}, 180, 186};
constexpr Edges STAT_EDGES{{16, 16}, 5, 4};
constexpr Edges FILL_EDGES{{16, 16}, 6, 5};

// Grown outward at x0, y0, x1, y1.
struct Grow {
    // Amounts per side, also used by WriteBorder as the four client border values in the same
    // order.
    float x0, y0, x1, y1;
};
constexpr Grow ACTION_FRAME_GROW{3, 3, 4, 2};
constexpr Grow FILL_BORDER_GROW{3, 3, 3, 3};
constexpr Grow STAT_FRAME_GROW{2, 2, 2, 2};
constexpr Grow STAT_FRAME_WIDE_GROW{7, 2, 7, 2};

// Positive amounts push each side outward, so the low sides are subtracted from and the high sides
// added to.
FrameRect Grown(const FrameRect& r, const Grow& g) {
    return {r.x0 - g.x0, r.y0 - g.y0, r.x1 + g.x1, r.y1 + g.y1};
}

// A max of 0 gives 0 instead of a division by zero, so a bar that has no values yet draws empty. A
// current above max gives more than 1, which the callers use as it stands.
float Ratio(u32 current, u32 max) {
    return max ? (float)current / (float)max : 0.0f;
}

// Turns an opacity into a byte, clamped at both ends. The test is written as !(a > 0) so that a
// NaN also ends as 0 and never reaches the cast. An opacity of 0.25 gives 63.75, rounded to 64.
u8 Alpha(float opacity) {
    const float a = std::nearbyint(opacity * 255);
    return !(a > 0) ? 0 : a > 255 ? 255 : (u8)a;
}

// Clearing the handle after the close lets this be called again on the same field, which the draw
// routines do before each rebuild.
void ReleaseModel(HGrModel* model) {
    if (*model)
        HandleClose(*model);
    *model = nullptr;
}

void ReleaseModels(TArray<HGrModel>* models) {
    // The array owns one handle per entry. Clearing it alone would drop the handles without
    // closing them, so they are closed first.
    for (u32 i = 0; i < models->Count(); ++i)
        HandleClose((*models)[i]);
    models->Clear();
}

void ArtPath(u32 fileId, char16_t path[FILE_ID_MAX_PATH]) {
    FilePathFromId(fileId, path);
}

// Sliced art (borders in art pixels) grown round the rectangle; the model is kept in `out`.
void AddArt(FrameId frameId, const FrameRect& rect, u32 fileId, Coord2u dims, float border, u32 op, u32 layer,
            HGrModel* out) {
    char16_t path[FILE_ID_MAX_PATH];
    ArtPath(fileId, path);
    // The same border on all four sides: corners keep their size in art pixels while the rest is
    // stretched to the rectangle.
    const float borders[4] = {border, border, border, border};
    FrameAddArtSliced(frameId, rect, borders, path, dims, op, ART_ARG, layer, out);
}

// For art divided evenly in three: a 16 wide piece gets borders of 5.33 and a 32 wide one 10.67.
void AddArtThirds(FrameId frameId, const FrameRect& rect, u32 fileId, Coord2u dims, u32 layer, HGrModel* out) {
    AddArt(frameId, rect, fileId, dims, (float)dims.x / 3, ART_OP, layer, out);
}

// Adds a model built for the frame to a layer and keeps it in `built` (the pass's models).
void AddBuilt(FrameId frameId, HGrModel model, u32 layer, TArray<HGrModel>* built) {
    // A model that could not be built is skipped, so one failure leaves a layer empty without
    // stopping the rest of the drawing.
    if (!model)
        return;
    FrameAddModels(frameId, 1, &model, layer);
    // The handle passes to the array, which the draw routine uses to turn or dim the pass's models
    // and then closes through ReleaseModels.
    built->Add(model);
}

// The draw request's rectangle lying down: a vertical bar is built in its quarter turn.
FrameRect Lying(const FrameRect& rect, bool vertical) {
    // Works on a copy because the text is still laid out in the request's upright rectangle.
    // Models built in the result must later go through CtlProgressRotateModels.
    FrameRect r = rect;
    if (vertical)
        CtlProgressRectRotate(&r);
    return r;
}

// Compares the upright height with the font's, so callers ask it only for bars that aren't
// vertical.
bool FitsText(FrameId frameId, const FrameRect& rect) {
    return rect.y1 - rect.y0 >= TEXT_MIN_LINES * FrameGetFontHeight(frameId);
}

// A stretch of a quad row: x from xa (u ua) to xb (u ub).
struct QuadSpan {
    float xa, ua, xb, ub;
};

// Quads side by side between y0 (texture v1) and y1 (v0), in the frame's vertex format: each
// the triangles (left y1, right y1, left y0) and (right y1, right y0, left y0).
struct QuadVertex {
    float x, y, z, u, v;
};
struct QuadsGeometry {
    QuadVertex vertices[12];
    u16 indices[18];
    u32 count;
};

// Lays out at most three quads, the capacity of QuadsGeometry. The vertices depend on the spans
// but the indices only on the count, which is what lets CKeptFill move a geoset by replacing its
// vertices alone.
void QuadsLay(const QuadSpan* spans, u32 count, float y0, float y1, float v0, float v1, QuadsGeometry* out) {
    ASSERT(count <= 3);
    out->count = count;
    for (u32 i = 0; i < count; ++i) {
        const QuadSpan& q = spans[i];
        QuadVertex* v = &out->vertices[4 * i];
        v[0] = {q.xa, y1, 0, q.ua, v0};
        v[1] = {q.xb, y1, 0, q.ub, v0};
        v[2] = {q.xa, y0, 0, q.ua, v1};
        v[3] = {q.xb, y0, 0, q.ub, v1};
        // Each quad has four vertices of its own, so its indices start at 4 * i. The second quad
        // has b = 4 and the triangles 4, 5, 6 and 5, 7, 6.
        const u16 b = (u16)(4 * i);
        const u16 tri[6] = {b, (u16)(b + 1), (u16)(b + 2), (u16)(b + 1), (u16)(b + 3), (u16)(b + 2)};
        std::memcpy(&out->indices[6 * i], tri, sizeof tri);
    }
}

// Passes only the filled part of the fixed arrays: two quads make 8 vertices and 12 indices.
HGrGeoset QuadsGeoset(const QuadsGeometry& g) {
    return GrGeosetCreate(4 * g.count, FRAME_MODEL_FVF, g.vertices, 6 * g.count, g.indices, 0);
}

HGrGeoset QuadsGeoset(const QuadSpan* spans, u32 count, float y0, float y1, float v0, float v1) {
    QuadsGeometry g;
    QuadsLay(spans, count, y0, y1, v0, v1, &g);
    return QuadsGeoset(g);
}

// The fill rule: the art's front at the value, the columns at either edge of the art stretched
// to the rectangle's ends; one to three quads.
void FillLay(const FrameRect& rect, const ProgressFillSource& s, u32 current, u32 max, QuadsGeometry* out) {
    // The front travels over the rectangle's width less its own width d, so it stays inside at
    // both ends. With action art in a rectangle from 0 to 300, d is 6: x is 0 when empty, 147 at
    // half and 294 when full, where the front ends exactly at 300. Rounding x keeps the front on
    // whole units.
    const float ratio = Ratio(current, max);
    const float d = (float)s.edgeB - (float)s.edgeA;
    const float x = std::nearbyint(rect.x0 + ratio * (rect.x1 - rect.x0 - d));
    const float lo = d < 0 ? x + d : x, hi = d < 0 ? x : x + d;
    // Places the whole art around the front, then clips it to the rectangle. In the half-full
    // example the action art would run from 147 - 180 = -33 to 153 + 70 = 223, so it is cut at 0
    // on the left and ends inside on the right.
    const float artLeft = lo - (float)s.edgeA, artRight = hi + ((float)s.artWidth - (float)s.edgeB);
    const float cl = artLeft > rect.x0 ? artLeft : rect.x0;
    const float cr = artRight < rect.x1 ? artRight : rect.x1;
    const float w = (float)s.artWidth;
    // Clipped units become the same share of the texture range. In the example 33 of 256 columns
    // are cut on the left, so uL lies 33/256 of the way from u0 to u1, while uR stays at u1.
    const float uL = s.u0 + (s.u1 - s.u0) * (cl - artLeft) / w;
    const float uR = s.u1 - (s.u1 - s.u0) * (artRight - cr) / w;

    QuadSpan spans[3];
    u32 n = 0;
    // Where the art starts inside the rectangle, its first column is stretched back to the
    // rectangle's end: uL equals u0 here, so the quad has a constant u. The quad on the right does
    // the same with u1.
    if (artLeft > rect.x0)
        spans[n++] = {rect.x0, s.u0, cl, uL};
    // The middle quad is laid at every value, so the count is at least one. In the example there
    // are two: 0 to 223 with art, and 223 to 300 with the last column.
    spans[n++] = {cl, uL, cr, uR};
    if (artRight < rect.x1)
        spans[n++] = {cr, uR, rect.x1, s.u1};
    QuadsLay(spans, n, rect.y0, rect.y1, s.v0, s.v1, out);
}

// A fill's model over its geoset: untransformed, in the fill's sort group.
HGrModel FillModel(HGrGeoset geoset, HGrMaterial material) {
    CGrMatrix identity;
    identity.SetIdentity();
    const void* geometry = geoset;
    HGrModel model = GrModelCreateWith(1, &geometry, &material, &identity, nullptr, nullptr, nullptr);
    // The model may be null when the graphics core fails; the callers pass the null on instead of
    // drawing.
    if (model) {
        GrModelSetTag(model, FRAME_MODEL_TAG);
        GrModelSetSortGroup(model, FILL_SORT_GROUP);
    }
    return model;
}

// An exact comparison is enough: a tiny difference merely makes the kept models be rebuilt.
bool SameRect(const FrameRect& a, const FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// A bar's textured fill kept from one drawing to the next: while its source, rectangle and
// turn stay, a new value moves the vertices of a kept geoset in place, so that a bar whose value
// changes every frame makes no new model. A fill of one, two or three quads (the art's columns
// at either end come and go with the value) each keeps a model of its own: a value that moves
// the front across the art's ends picks the kept one of that count.
class CKeptFill {
public:
    // Copying is deleted because two copies would close the same handles, and because m_shown
    // points into the object's own m_kept array.
    CKeptFill() = default;
    CKeptFill(const CKeptFill&) = delete;
    CKeptFill& operator=(const CKeptFill&) = delete;
    ~CKeptFill() { Release(); }

    // Drops the models of all three quad counts and forgets the source, so the next call to Model
    // can't take the early return and builds afresh. Calling it on an empty object does nothing
    // harmful, since null handles are skipped.
    void Release() {
        for (Kept& k : m_kept) {
            ReleaseModel(&k.model);
            if (k.geoset)
                HandleClose(k.geoset);
            k.geoset = nullptr;
        }
        m_source = nullptr;
        m_shown = nullptr;
    }

    // The fill at the value (a new reference, null when the graphics core refused it).
    HGrModel Model(const FrameRect& rect, bool turned, const ProgressFillSource& source, u32 current,
                   u32 max) {
        // The source is compared by address, as the sources sit in fixed slots of Statics. The
        // turn counts as well, because the callers turn the model itself and one turned for a
        // vertical bar can't serve a horizontal one.
        const bool same = m_source == &source && m_turned == turned && SameRect(m_rect, rect);
        // With nothing changed, a redraw reuses the shown model without laying out any vertices.
        if (same && m_shown && m_current == current && m_max == max)
            return Shown(m_shown->model);
        if (!same)
            Release();
        QuadsGeometry g;
        FillLay(rect, source, current, max, &g);
        // FillLay yields one to three quads, so the count less one picks the slot. The other slots
        // keep their models for when the value brings their count back.
        Kept& k = m_kept[g.count - 1];
        // The quads span the whole rectangle at every value (the front moves inside it), so a
        // fill moved in place keeps its bounds.
        if (!k.model || !GrGeosetSetVertices(k.geoset, 4 * g.count, g.vertices)) {
            // Reached when the slot is empty or its vertices could not be replaced. The model was
            // built over the old geoset, so both are dropped and made again together.
            ReleaseModel(&k.model);
            if (k.geoset)
                HandleClose(k.geoset);
            k.geoset = QuadsGeoset(g);
            k.model = k.geoset ? FillModel(k.geoset, source.material) : nullptr;
            // Releasing everything leaves no half-built slot behind; the caller draws no fill and
            // the next drawing tries again from nothing.
            if (!k.model) {
                Release();
                return nullptr;
            }
        }
        // The state is recorded only after the geometry is in place, so it always describes the
        // model that m_shown points to.
        m_source = &source;
        m_rect = rect;
        m_turned = turned;
        m_shown = &k;
        m_current = current;
        m_max = max;
        return Shown(k.model);
    }

private:
    // The geoset handle stays beside its model because moving the front writes new vertices
    // through it.
    struct Kept {
        HGrModel model = nullptr;
        HGrGeoset geoset = nullptr;
    };
    static HGrModel Shown(HGrModel model) {
        // The layer it joins sets the frame's opacity anew, and a dimmed bar its own.
        GrModelSetOpacity(model, 255);
        // The caller receives a reference of its own and closes it when done, while the kept one
        // stays for the next value.
        return reinterpret_cast<HGrModel>(HandleDuplicate(model));
    }

    Kept m_kept[3];
    // The slot of the last drawing, null after Release. Together with m_current and m_max it
    // decides whether the early return applies.
    const Kept* m_shown = nullptr;
    const ProgressFillSource* m_source = nullptr;
    FrameRect m_rect{};
    bool m_turned = false;
    u32 m_current = 0, m_max = 0;
};

// ---- Class statics ---------------------------------------------------------------------------

struct Statics {
    // The source records own their materials, and the lists own the images behind them.
    // ReleaseSources and ReleaseList free the two separately when a class is unregistered.
    ProgressFillSource actionSkins[UI_CTL_PROGRESS_ACTION_SKINS] = {};
    HFrameImageList actionList = nullptr;
    ProgressFillSource statSources[UI_CTL_PROGRESS_FILL_SOURCES] = {};
    HFrameImageList statList = nullptr;
    ProgressFillSource fillBase = {};
    ProgressFillSource fillMarker = {};
    HFrameImageList rateArrows = nullptr;
    // Counts the classes using the arrow list. The stat and fill classes both need it and may be
    // registered and unregistered in either order.
    u32 rateArrowRefs = 0;
    HGrModel whiteRectangle = nullptr;
};

// One record for all four classes, constructed at the first call. Its address is fixed for the
// life of the program, which the source comparison in CKeptFill relies on.
Statics& S() {
    static Statics s;
    return s;
}

// Sources 0 to 8 have consecutive file ids; from 9 on the separate id is used.
u32 StatSourceFile(u32 source) {
    return source < 9 ? UI_CTL_PROGRESS_ART_STAT_SOURCE0 + source : UI_CTL_PROGRESS_ART_STAT_SOURCE9;
}

// Allocates the next image of a blank list for a fill source, draws the texture into it and
// takes the image's material and texture rectangle.
void FillSourceFromTexture(HFrameImageList list, u32 sourceIndex, HGrTexture texture, const Edges& edges,
                           ProgressFillSource* source) {
    ASSERTMSG(!source->material, "!fillSource->material");
    // The list hands out images in sequence and the assertion ties that to the source's index, so
    // a class must fill its sources from 0 upward without gaps.
    const u32 image = FrameImageListAllocImage(list);
    ASSERTMSG(image == sourceIndex, "imageIndexToFillSourceIndexLut.Count() == imageIndex");
    // A texture that failed to load still takes up its image, which stays blank. Otherwise the
    // later sources would no longer match their indices.
    if (texture)
        FrameImageListBltImage(list, image, {0, 0}, texture, Rect2u{0, 0, GR_TEXTURE_WHOLE, GR_TEXTURE_WHOLE}, 0, 0);
    FrameVec2 dims, pos;
    // The position and size found here become the corners u0, v0 and u1, v1 of the source, so
    // FillLay maps onto this image's part of the shared texture only.
    source->material = FrameImageListGetImage(list, image, &dims, &pos);
    ASSERTMSG(source->material, "ptr->material");
    *source = {source->material, pos.x, pos.y, pos.x + dims.x, pos.y + dims.y, edges.art.x, edges.art.y, edges.a,
               edges.b};
}

HGrTexture LoadTexture(u32 fileId, u32 flags) {
    char16_t path[FILE_ID_MAX_PATH];
    ArtPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

void FillSourceFromFile(HFrameImageList list, u32 sourceIndex, u32 fileId, const Edges& edges,
                        ProgressFillSource* source) {
    // The texture is needed just for the copy into the list, so it is closed straight afterwards.
    HGrTexture texture = LoadTexture(fileId, SOURCE_TEXTURE_FLAGS);
    FillSourceFromTexture(list, sourceIndex, texture, edges, source);
    if (texture)
        HandleClose(texture);
}

// A source over a whole texture in a material of its own.
void FillSourceWhole(u32 fileId, const Edges& edges, ProgressFillSource* source) {
    ASSERTMSG(!source->material, "!fillSource->material");
    HGrTexture texture = LoadTexture(fileId, SOURCE_TEXTURE_FLAGS);
    // Texture coordinates run from 0 to 1, as the material holds this art alone and no image list
    // is involved.
    const u32 op = SOURCE_OP, arg = SOURCE_ARG;
    *source = {GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, SOURCE_MATERIAL_FLAGS, 0),
               0, 0, 1, 1, edges.art.x, edges.art.y, edges.a, edges.b};
    if (texture)
        HandleClose(texture);
    ASSERTMSG(source->material, "ptr->material");
}

void ReleaseSources(ProgressFillSource* sources, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        // A source that was never filled has a null material and is skipped. Resetting the record
        // lets the class be registered again without tripping the assertion that the material is
        // empty.
        if (sources[i].material)
            HandleClose(sources[i].material);
        sources[i] = {};
    }
}

void ReleaseList(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

void RateArrowsAcquire() {
    Statics& s = S();
    // Only the step from 0 to 1 loads the list. If the stat class registers first and the fill
    // class second, the second call just raises the count to 2.
    if (s.rateArrowRefs++)
        return;
    ASSERTMSG(!s.rateArrows, "!sm_rateArrowImageList");
    char16_t path[FILE_ID_MAX_PATH];
    ArtPath(UI_CTL_PROGRESS_ART_ARROWS, path);
    s.rateArrows = FrameImageListCreate(ARROW_LIST_FORMAT, LIST_OP, LIST_ARG, {10, 16}, {32, 16}, path, 2);
}

void RateArrowsRelease() {
    Statics& s = S();
    ASSERTMSG(s.rateArrowRefs > 0, "sm_referenceCount");
    // The list goes with its last user: in the same example the first release leaves the count at
    // 1 and the art loaded, the second frees it.
    if (!--s.rateArrowRefs)
        ReleaseList(&s.rateArrows);
}

void ActionClassInit() {
    Statics& s = S();
    // The blank list must exist before the loop, since each skin takes its next image from it.
    s.actionList = FrameImageListCreateBlank(LIST_FORMAT, LIST_OP, LIST_ARG, ACTION_EDGES.art);
    for (u32 i = 0; i < UI_CTL_PROGRESS_ACTION_SKINS; ++i)
        FillSourceFromFile(s.actionList, i, UI_CTL_PROGRESS_ART_ACTION_SKIN0 + i, ACTION_EDGES, &s.actionSkins[i]);
}

void ActionClassExit() {
    Statics& s = S();
    ReleaseSources(s.actionSkins, UI_CTL_PROGRESS_ACTION_SKINS);
    ReleaseList(&s.actionList);
}

void StatClassInit() {
    Statics& s = S();
    s.statList = FrameImageListCreateBlank(LIST_FORMAT, LIST_OP, LIST_ARG, STAT_EDGES.art);
    // The plain stat sources come first and the team colours after them, which gives the image
    // order that FillSourceFromTexture asserts.
    for (u32 i = 0; i < UI_CTL_PROGRESS_TEAM_SOURCE_FIRST; ++i)
        FillSourceFromFile(s.statList, i, StatSourceFile(i), STAT_EDGES, &s.statSources[i]);
    for (u32 color = 0; color < UI_CTL_PROGRESS_COLOR_IDS; ++color) {
        // The art is loaded anew for each colour because the hue turn changes the texture it is
        // given; reusing one texture would add each turn to the one before.
        HGrTexture team = LoadTexture(UI_CTL_PROGRESS_ART_STAT_TEAM, TEAM_TEXTURE_FLAGS);
        if (team)
            GrTextureAdjustColor(team, 0.0f, 1.0f, TEAM_HUES[color], 1.0f, 1.0f);
        const u32 index = UI_CTL_PROGRESS_TEAM_SOURCE_FIRST + color;
        FillSourceFromTexture(s.statList, index, team, STAT_EDGES, &s.statSources[index]);
        if (team)
            HandleClose(team);
    }
    RateArrowsAcquire();
}

void StatClassExit() {
    Statics& s = S();
    ReleaseSources(s.statSources, UI_CTL_PROGRESS_FILL_SOURCES);
    ReleaseList(&s.statList);
    RateArrowsRelease();
}

// The base and the marker are separate sources with the same edges, so their fronts line up at the
// same value when FillDraw lays one over the other.
void FillClassInit() {
    Statics& s = S();
    ASSERTMSG(!s.fillBase.material, "!sm_fillBaseFillSource.material");
    ASSERTMSG(!s.fillMarker.material, "!sm_fillMarkerFillSource.material");
    FillSourceWhole(UI_CTL_PROGRESS_ART_FILL_BASE, FILL_EDGES, &s.fillBase);
    FillSourceWhole(UI_CTL_PROGRESS_ART_FILL_MARKER, FILL_EDGES, &s.fillMarker);
    RateArrowsAcquire();
}

void FillClassExit() {
    Statics& s = S();
    ReleaseSources(&s.fillBase, 1);
    ReleaseSources(&s.fillMarker, 1);
    RateArrowsRelease();
}

void RectClassInit() {
    Statics& s = S();
    ASSERTMSG(!s.whiteRectangle, "!sm_whiteRectangleModel");
    HGrTexture white = GrTextureCreateSolidColor(0xFFFFFFFF);
    const u32 op = ART_OP, arg = ART_ARG;
    HGrMaterial material = GrMaterialCreate(1, &white, &op, &arg, nullptr, nullptr, SOURCE_MATERIAL_FLAGS, 0);
    // A square from 0 to 1 both ways. PlaceUnit scales and moves it, so a bar can change size
    // without new geometry.
    const QuadSpan unit{0, 0, 1, 1};
    HGrGeoset square = QuadsGeoset(&unit, 1, 0, 1, 0, 1);
    if (material && square) {
        // If the material or the geoset is missing, the model stays null and the closes below
        // still release whatever was made.
        const void* geometry = square;
        s.whiteRectangle = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    if (s.whiteRectangle) {
        GrModelSetTag(s.whiteRectangle, FRAME_MODEL_TAG);
        GrModelSetSortGroup(s.whiteRectangle, FILL_SORT_GROUP);
    }
    // These close only the references made here. The model is used long after this function
    // returns, so it keeps what it needs by itself.
    if (square)
        HandleClose(square);
    if (material)
        HandleClose(material);
    if (white)
        HandleClose(white);
}

void RectClassExit() {
    Statics& s = S();
    ASSERTMSG(s.whiteRectangle, "sm_whiteRectangleModel");
    ReleaseModel(&s.whiteRectangle);
}

// ---- Objects in the class slot -----------------------------------------------------------------

template <class T>
T* Object(const FrameMsgHeader& hdr) {
    // The slot holds the object from the create message to the destroy message; asking for it
    // outside that span trips the assertion.
    T* p = reinterpret_cast<T*>(*hdr.param);
    ASSERTMSG(p, "ptr");
    return p;
}

// Puts a new object in the frame's class slot, which must still be empty, and gives it the frame
// id that later invalidations use.
template <class T>
T* CreateObject(const FrameMsgHeader& hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    T* p = new T;
    p->frameId = hdr.frameId;
    *hdr.param = reinterpret_cast<uintptr_t>(p);
    return p;
}

// Release has to run before the delete, because the bars hold raw model handles that no destructor
// of theirs closes. Zeroing the slot afterwards makes a late access assert instead of reading
// freed memory.
template <class T>
void DestroyObject(const FrameMsgHeader& hdr) {
    T* p = Object<T>(hdr);
    p->Release();
    delete p;
    *hdr.param = 0;
}

void WriteBorder(uintptr_t lparam, const Grow& border) {
    ASSERTMSG(lparam, "clientBorder");
    float* b = reinterpret_cast<float*>(lparam);
    b[0] = border.x0;
    b[1] = border.y0;
    b[2] = border.x1;
    b[3] = border.y1;
}

// A missing, negative or non-finite time step counts as 0, so one bad update can't run a timer
// backwards or turn it into NaN for good.
float Elapsed(uintptr_t wparam) {
    const float seconds = reinterpret_cast<const float*>(wparam)[0];
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
}

// Stops at exactly 0, which the callers test to see that a transition has ended: 0.1 left with
// 0.25 elapsed gives 0, not -0.15.
float CountDown(float* timeLeft, float elapsed) {
    *timeLeft = *timeLeft > elapsed ? *timeLeft - elapsed : 0.0f;
    return *timeLeft;
}

// Takes all the width on offer and the height of one text line plus 2.
void MeasureLine(const FrameMsgHeader& hdr, uintptr_t wparam) {
    auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
    m->answer[0] = m->maxWidth;
    m->answer[1] = FrameGetFontHeight(hdr.frameId) + 2;
}

// The message carries a float's bits in the low 32 bits of wparam. They are copied as bits, since
// converting the integer would give a different number.
float OpacityOf(uintptr_t wparam) {
    float opacity;
    const u32 bits = (u32)wparam;
    std::memcpy(&opacity, &bits, sizeof opacity);
    return opacity;
}

i32 Base(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- Stat bar ----------------------------------------------------------------------------------

struct StatBar {
    FrameId frameId = 0;
    // Time left of the crossfade from previousSource to source; 0 means no fade is running.
    float fadeTime = 0;
    u32 previousSource = SOURCE_PLAIN;
    // The old skin's model during a crossfade. The bar keeps a handle so that StatUpdate can
    // change its opacity without a redraw.
    HGrModel fadingModel = nullptr;
    u32 source = SOURCE_PLAIN;
    // Value at which the cap source's fill is laid over the main one; it shows only while below
    // the bar's maximum.
    u32 cap = UI_CTL_PROGRESS_NO_CAP;
    i32 arrows = 0;
    u32 skin = STAT_SKIN_NONE;
    u32 teamColorId = COLOR_NONE;
    // Widest text laid so far. It only grows, so the rate arrows beside the text don't jump about
    // as its digits change.
    float widestText = 0;
    // Bit 1 is overlay A and bit 2 overlay B; both together select an art piece of their own.
    u32 overlays = 0;
    CKeptFill fill;
    CKeptFill capFill;

    void Release() {
        ReleaseModel(&fadingModel);
        fill.Release();
        capFill.Release();
    }
};

HGrModel SourceModel(const FrameRect& rect, u32 source, u32 current, u32 max) {
    if (source == SOURCE_PLAIN)
        return ProgressBuildPlainModel(rect, current, max);
    ASSERTMSG(source < UI_CTL_PROGRESS_FILL_SOURCES, "fillSourceIndex < FILL_SOURCE_INDICES");
    return ProgressBuildFillModel(rect, S().statSources[source], current, max);
}

// The old skin goes from opaque to clear: 255 when the fade starts, 128 halfway and 0 at its end.
// The new skin lies fully opaque beneath it throughout.
u8 StatFadeAlpha(const StatBar& bar) {
    return Alpha(1 - MathSmoothStepFade(bar.fadeTime, UI_CTL_PROGRESS_STAT_FADE));
}

void StatChooseSource(const FrameMsgHeader& hdr, StatBar* bar) {
    if ((bar->teamColorId != COLOR_NONE && bar->skin == TEAM_SKIN && bar->teamColorId >= COLOR_NONE) ||
        bar->skin > STAT_SKIN_NONE || bar->teamColorId > COLOR_NONE)
        LOG_AT(1, "Progress bar: skin %u with team colour %u has no fill; the plain fill is shown", bar->skin,
               bar->teamColorId);
    // Skin and team colour arrive in separate messages, and the pair is looked up after each one.
    // The bar may therefore pass through a source that belongs to neither the old nor the final
    // look.
    const u32 source = UiCtlProgressStatFillSource(bar->skin, bar->teamColorId);
    bar->previousSource = bar->source;
    bar->source = source;
    // Only two textured sources are crossfaded. A dimmed bar is left out because StatDraw gives
    // all its models one fixed opacity, which would overwrite the fade's.
    if (bar->previousSource != SOURCE_PLAIN && source != SOURCE_PLAIN &&
        !(hdr.style & UI_CTL_PROGRESS_STYLE_DIMMED)) {
        bar->fadeTime = UI_CTL_PROGRESS_STAT_FADE;
        FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
    } else {
        // Also cancels a fade already running, so the next drawing of the cap layer leaves the old
        // skin out.
        bar->fadeTime = 0;
    }
    FrameInvalidateLayers(hdr.frameId, FILL_LAYERS);
}

// Sets or clears one overlay bit and redraws the overlay layer only if that changed anything.
void StatSetFlag(StatBar* bar, u32 flag, bool set) {
    const u32 overlays = set ? bar->overlays | flag : bar->overlays & ~flag;
    if (overlays == bar->overlays)
        return;
    bar->overlays = overlays;
    FrameInvalidateLayers(bar->frameId, Bit(LAYER_9));
}

void StatDraw(const FrameMsgHeader& hdr, StatBar* bar, const CtlProgressBar& req) {
    const bool vertical = CtlProgressRectIsVertical(req.rect);
    // Fills, frames, arrows and overlays use the lying rectangle and are turned at the end; the
    // text uses req.rect and stays upright.
    const FrameRect rect = Lying(req.rect, vertical);
    const bool wide = hdr.style & UI_CTL_PROGRESS_STYLE_WIDE_FRAME;
    const bool textAlways = hdr.style & UI_CTL_PROGRESS_STYLE_TEXT_ALWAYS;
    // The two lists are apart because text must not be turned with a vertical bar, though both are
    // dimmed and released at the end.
    TArray<HGrModel> built{8};  // turned with the bar
    TArray<HGrModel> texts{8};  // dimmed only
    if (req.layerMask & Bit(LAYER_FILL)) {
        HGrModel fill = nullptr;
        if (bar->source == SOURCE_PLAIN) {
            // The plain fill is built anew each time, so a kept textured fill would only hold
            // models that nothing shows.
            bar->fill.Release();
            fill = ProgressBuildPlainModel(rect, req.current, req.max);
        } else {
            fill = bar->fill.Model(rect, vertical, S().statSources[bar->source], req.current, req.max);
        }
        AddBuilt(hdr.frameId, fill, LAYER_FILL, &built);
    }
    if (req.layerMask & Bit(LAYER_CAP)) {
        // The old fading model goes first, whichever branch follows. With no cap and no fade the
        // layer thus ends up empty.
        ReleaseModel(&bar->fadingModel);
        // The cap takes precedence: while it is below the maximum, layer 5 shows the cap fill and
        // a running skin fade isn't drawn.
        if (bar->cap < req.max) {
            AddBuilt(hdr.frameId,
                     bar->capFill.Model(rect, vertical, S().statSources[UI_CTL_PROGRESS_CAP_SOURCE], bar->cap,
                                        req.max),
                     LAYER_CAP, &built);
        } else if (bar->fadeTime > 0) {
            bar->capFill.Release();
            bar->fadingModel = SourceModel(rect, bar->previousSource, req.current, req.max);
            if (bar->fadingModel) {
                GrModelSetOpacity(bar->fadingModel, StatFadeAlpha(*bar));
                FrameAddModels(hdr.frameId, 1, &bar->fadingModel, LAYER_CAP);
                // A second reference goes into the list, because ReleaseModels closes everything
                // in it while the bar's own handle must last until the fade ends.
                built.Add(reinterpret_cast<HGrModel>(HandleDuplicate(bar->fadingModel)));
            }
        }
    }
    if (req.layerMask & Bit(LAYER_6)) {
        HGrModel frame = nullptr;
        if (wide)
            AddArtThirds(hdr.frameId, Grown(rect, STAT_FRAME_WIDE_GROW), UI_CTL_PROGRESS_ART_STAT_FRAME_WIDE, {32, 32},
                         LAYER_6, &frame);
        else
            AddArtThirds(hdr.frameId, Grown(rect, STAT_FRAME_GROW), UI_CTL_PROGRESS_ART_STAT_FRAME, {16, 16}, LAYER_6,
                         &frame);
        if (frame)
            built.Add(frame);
    }
    if (req.layerMask & Bit(LAYER_8)) {
        // Text and arrows share a layer because the arrows' distance from the centre depends on
        // the text's width. It stays 0 when no text is shown.
        float textWidth = 0;
        // By default text appears only on a horizontal bar that is high enough. The always-text
        // style overrides both conditions.
        if (req.text && (textAlways || (!vertical && FitsText(hdr.frameId, req.rect)))) {
            FrameRect r{req.rect.x0, req.rect.y0 - 1, req.rect.x1, req.rect.y1 - 1};
            if (textAlways) {
                r.x0 -= TEXT_ALWAYS_WIDEN;
                r.x1 += TEXT_ALWAYS_WIDEN;
            }
            FrameRect laid{};
            TextLayoutResult result{TextLayoutResult::WANT_RECT, &laid, nullptr, nullptr, nullptr};
            FrameAddText(hdr.frameId, req.text, (u32)-1, r, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT, STAT_TEXT_OPTION,
                         UI_CTL_PROGRESS_TEXT_COLOR, &result, &texts, LAYER_8);
            // Measures what was really laid out, as the rectangle passed in may have been widened
            // far beyond the text.
            if (laid.x1 - laid.x0 > bar->widestText)
                bar->widestText = laid.x1 - laid.x0;
            textWidth = bar->widestText;
        }
        if (bar->arrows)
            ProgressAddRateArrows(hdr.frameId, LAYER_8, rect, bar->arrows, FrameGetFontHeight(hdr.frameId),
                                  textWidth, &built);
    }
    if ((req.layerMask & Bit(LAYER_9)) && bar->overlays) {
        static constexpr u32 OVERLAYS[4] = {0, UI_CTL_PROGRESS_ART_STAT_OVERLAY_A, UI_CTL_PROGRESS_ART_STAT_OVERLAY_B,
                                            UI_CTL_PROGRESS_ART_STAT_OVERLAY_AB};
        HGrModel overlay = nullptr;
        // The two flag bits index the table directly: 1 gives A, 2 gives B and 3 the combined art,
        // so a single model covers both overlays.
        AddArtThirds(hdr.frameId, Grown(rect, STAT_FRAME_GROW), OVERLAYS[bar->overlays & 3], {16, 16}, LAYER_9,
                     &overlay);
        if (overlay)
            built.Add(overlay);
    }
    if (vertical)
        CtlProgressRotateModels(built.Count(), built.Ptr());
    // Runs after all the models have joined their layers, because joining sets their opacity and
    // would undo the dimming.
    if (hdr.style & UI_CTL_PROGRESS_STYLE_DIMMED) {
        for (u32 i = 0; i < built.Count(); ++i)
            GrModelSetOpacity(built[i], UI_CTL_PROGRESS_DIMMED_OPACITY);
        for (u32 i = 0; i < texts.Count(); ++i)
            GrModelSetOpacity(texts[i], UI_CTL_PROGRESS_DIMMED_OPACITY);
    }
    // The lists hold this pass's own references. The frame goes on showing the models, and those
    // the bar needs later were duplicated.
    ReleaseModels(&built);
    ReleaseModels(&texts);
}

void StatUpdate(StatBar* bar, float elapsed) {
    // Without this return each update after a fade's end would take the else branch and invalidate
    // the fill layers again.
    if (!(bar->fadeTime > 0))
        return;
    if (CountDown(&bar->fadeTime, elapsed) > 0) {
        if (bar->fadingModel)
            GrModelSetOpacity(bar->fadingModel, StatFadeAlpha(*bar));
    } else {
        // The fade is over: redrawing layer 5 with fadeTime at 0 releases the old skin's model.
        FrameInvalidateLayers(bar->frameId, FILL_LAYERS);
    }
}

// ---- Action bar --------------------------------------------------------------------------------

constexpr u32 FLASH_NONE = 2;

// Keeps a handle to each model it shows, sorted by layer, so that opacity changes and fades can be
// applied between drawings. The fading skin and the flash have fields of their own because their
// opacity differs from the rest.
struct ActionBar {
    FrameId frameId = 0;
    TArray<HGrModel> layerModels[CONTENT_LAYERS];
    float opacity = 1;
    float skinFadeTime = 0;
    u32 previousSkin = ACTION_PLAIN;
    HGrModel previousSkinModel = nullptr;
    u32 skin = ACTION_PLAIN;
    float flashTime = 0;
    HGrModel flashModel = nullptr;
    float flashAlpha = 0;
    // The flash in progress: 0 and 1 choose between two art pieces, FLASH_NONE stands for no
    // flash.
    u32 flashKind = FLASH_NONE;
    // The skin as last asked for, before ActionSetSkin maps it to what is drawn.
    u32 requestedSkin = ACTION_PLAIN;
    CKeptFill fill;

    void Release() {
        for (TArray<HGrModel>& models : layerModels)
            ReleaseModels(&models);
        ReleaseModel(&previousSkinModel);
        ReleaseModel(&flashModel);
        fill.Release();
    }
};

HGrModel ActionSkinModel(const FrameRect& rect, u32 skin, u32 current, u32 max) {
    if (skin >= ACTION_PLAIN)
        return ProgressBuildPlainModel(rect, current, max);
    return ProgressBuildFillModel(rect, S().actionSkins[skin], current, max);
}

void ActionApplyOpacities(const ActionBar& bar) {
    if (bar.previousSkinModel)
        GrModelSetOpacity(bar.previousSkinModel,
                          Alpha((1 - MathSmoothStepFade(bar.skinFadeTime, UI_CTL_PROGRESS_ACTION_FADE)) * bar.opacity));
    if (bar.flashModel)
        GrModelSetOpacity(bar.flashModel, Alpha(bar.opacity * bar.flashAlpha));
    const u8 alpha = Alpha(bar.opacity);
    for (const TArray<HGrModel>& models : bar.layerModels)
        for (u32 i = 0; i < models.Count(); ++i)
            GrModelSetOpacity(models[i], alpha);
}

// Adds a model to a layer and passes its handle to that layer's list, where it stays until the
// layer is next drawn or the bar is destroyed.
void ActionHold(ActionBar* bar, u32 layer, HGrModel model) {
    if (!model)
        return;
    FrameAddModels(bar->frameId, 1, &model, layer);
    bar->layerModels[layer].Add(model);
}

void ActionDraw(const FrameMsgHeader& hdr, ActionBar* bar, const CtlProgressBar& req) {
    // Only the layers being redrawn lose their models; the others are still on screen and must
    // keep following the opacity.
    for (u32 layer = 0; layer < CONTENT_LAYERS; ++layer)
        if (req.layerMask & Bit(layer))
            ReleaseModels(&bar->layerModels[layer]);
    const bool vertical = CtlProgressRectIsVertical(req.rect);
    const FrameRect rect = Lying(req.rect, vertical);
    // Borrows handles that the bar owns, so unlike the stat bar's list it isn't released at the
    // end.
    TArray<HGrModel> turned{8};
    if (req.layerMask & Bit(LAYER_FILL)) {
        if (bar->skin >= ACTION_PLAIN) {
            bar->fill.Release();
            ActionHold(bar, LAYER_FILL, ProgressBuildPlainModel(rect, req.current, req.max));
        } else {
            ActionHold(bar, LAYER_FILL,
                       bar->fill.Model(rect, vertical, S().actionSkins[bar->skin], req.current, req.max));
        }
    }
    if (req.layerMask & Bit(LAYER_CAP)) {
        ReleaseModel(&bar->previousSkinModel);
        if (bar->skinFadeTime > 0) {
            // The old skin is built at the current value, so its front matches the new skin's
            // beneath it. It gets its opacity from ActionApplyOpacities at the end of the drawing.
            bar->previousSkinModel = ActionSkinModel(rect, bar->previousSkin, req.current, req.max);
            if (bar->previousSkinModel) {
                FrameAddModels(hdr.frameId, 1, &bar->previousSkinModel, LAYER_CAP);
                turned.Add(bar->previousSkinModel);
            }
        }
    }
    if ((req.layerMask & Bit(LAYER_6)) && req.text && !vertical && FitsText(hdr.frameId, req.rect)) {
        const FrameRect r{req.rect.x0, req.rect.y0 - 1, req.rect.x1, req.rect.y1 - 1};
        FrameAddText(hdr.frameId, req.text, (u32)-1, r, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT, ACTION_TEXT_OPTION,
                     UI_CTL_PROGRESS_TEXT_COLOR, nullptr, &bar->layerModels[LAYER_6], LAYER_6);
    }
    if (req.layerMask & Bit(LAYER_8)) {
        HGrModel frame = nullptr;
        AddArt(hdr.frameId, Grown(rect, ACTION_FRAME_GROW), UI_CTL_PROGRESS_ART_ACTION_FRAME, {32, 32}, 16, ART_OP,
               LAYER_8, &frame);
        if (frame)
            bar->layerModels[LAYER_8].Add(frame);
    }
    if (req.layerMask & Bit(LAYER_9)) {
        // The flash model is dropped before the switch, so a redraw after the flash has ended
        // simply clears the layer.
        ReleaseModel(&bar->flashModel);
        switch (bar->flashKind) {
            case FLASH_NONE: break;
            case 0:
            case 1:
                AddArt(hdr.frameId, Grown(rect, ACTION_FRAME_GROW),
                       bar->flashKind ? UI_CTL_PROGRESS_ART_ACTION_FLASH_ALT : UI_CTL_PROGRESS_ART_ACTION_FLASH,
                       {32, 32}, 16, FLASH_OP, LAYER_9, &bar->flashModel);
                if (bar->flashModel)
                    turned.Add(bar->flashModel);
                break;
            default: ASSERTMSG(false, "No valid case for switch variable 'm_flashKind'");
        }
    }
    // Layer 6 needs no turn, as its text is laid only for a horizontal bar.
    if (vertical) {
        for (u32 layer : {LAYER_FILL, LAYER_8})
            turned.Add(bar->layerModels[layer].Ptr(), bar->layerModels[layer].Count());
        CtlProgressRotateModels(turned.Count(), turned.Ptr());
    }
    // Has to come last: models that have just joined a layer don't carry the bar's fade and flash
    // shares yet.
    ActionApplyOpacities(*bar);
}

// Starts from time 0 even when a flash is already running. Layer 9 is redrawn to get the art of
// the new kind, which is invisible until the first update raises its alpha.
void ActionStartFlash(const FrameMsgHeader& hdr, ActionBar* bar, u32 kind) {
    bar->flashKind = kind;
    bar->flashTime = 0;
    bar->flashAlpha = 0;
    FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
    FrameInvalidateLayers(hdr.frameId, Bit(LAYER_9));
}

void ActionSetSkin(const FrameMsgHeader& hdr, ActionBar* bar, u32 skin) {
    // The count itself is allowed, as it is the value that means the plain fill.
    ASSERTMSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
    if (skin == bar->requestedSkin)
        return;
    bar->requestedSkin = skin;
    bar->previousSkin = bar->skin;
    // Skins above 3 are drawn as the plain fill. The comparison above uses requestedSkin, so
    // asking twice for such a skin still does nothing the second time.
    bar->skin = skin > 3 ? ACTION_PLAIN : skin;
    // As with the stat bar, only a change between two textured skins fades; to or from the plain
    // fill it is immediate.
    if (bar->skin != ACTION_PLAIN && bar->previousSkin != ACTION_PLAIN) {
        bar->skinFadeTime = UI_CTL_PROGRESS_ACTION_FADE;
        FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
    } else {
        bar->skinFadeTime = 0;
    }
    FrameInvalidateLayers(hdr.frameId, FILL_LAYERS);
}

void ActionUpdate(ActionBar* bar, float elapsed) {
    bool fading = false;
    if (bar->skinFadeTime > 0) {
        fading = CountDown(&bar->skinFadeTime, elapsed) > 0;
        // Redrawing the cap layer once the time has run out releases the previous skin's model.
        if (!fading)
            FrameInvalidateLayers(bar->frameId, FILL_LAYERS);
    }
    bool flashEnded = false;
    if (bar->flashKind != FLASH_NONE) {
        bar->flashTime += elapsed;
        const float t = bar->flashTime;
        // The flash rises, then falls, both along the same smooth curve. The first call passes the
        // time still missing to the peak, so it grows from 0 to 1. The second passes the time
        // since the peak as time left, so it shrinks from 1 to 0, and both give 1 where they meet.
        if (t < UI_CTL_PROGRESS_FLASH_IN) {
            bar->flashAlpha = MathSmoothStepFade(UI_CTL_PROGRESS_FLASH_IN - t, UI_CTL_PROGRESS_FLASH_IN);
        } else if (t < UI_CTL_PROGRESS_FLASH_IN + UI_CTL_PROGRESS_FLASH_OUT) {
            bar->flashAlpha = MathSmoothStepFade(t - UI_CTL_PROGRESS_FLASH_IN, UI_CTL_PROGRESS_FLASH_OUT);
        } else {
            bar->flashKind = FLASH_NONE;
            bar->flashAlpha = 0;
            flashEnded = true;
            FrameInvalidateLayers(bar->frameId, Bit(LAYER_9));
        }
    }
    // When the flash ends in this update, its layer is about to be redrawn without it, so
    // opacities are set here only if a skin fade still needs them.
    if (!flashEnded || fading)
        ActionApplyOpacities(*bar);
}

// ---- Fill bar ----------------------------------------------------------------------------------

struct ColorTransition {
    float timeLeft = 0;
    u32 from = 0xFFFFFFFF;
    u32 to = 0xFFFFFFFF;

    u32 Now() const { return ProgressColorLerp(timeLeft, from, to); }
    // Starts from the colour shown at this moment, so a new target in the middle of a transition
    // causes no jump.
    void Start(u32 color) {
        from = Now();
        to = color;
        timeLeft = UI_CTL_PROGRESS_COLOR_FADE;
    }
};

struct FillBar {
    FrameId frameId = 0;
    i32 arrows = 0;
    // This model and fillModel are kept so that each update can tint them without a redraw; the
    // marker and the arrows are never tinted.
    HGrModel borderModel = nullptr;
    ColorTransition border;
    HGrModel fillModel = nullptr;
    ColorTransition fill;

    void Release() {
        ReleaseModel(&borderModel);
        ReleaseModel(&fillModel);
    }
    // Either model may still be null, as updates arrive from creation on, before the first
    // drawing.
    void Recolor() const {
        if (borderModel)
            GrModelSetColor(borderModel, border.Now());
        if (fillModel)
            GrModelSetColor(fillModel, fill.Now());
    }
};

void FillDraw(const FrameMsgHeader& hdr, FillBar* bar, const CtlProgressBar& req) {
    const bool vertical = CtlProgressRectIsVertical(req.rect);
    const FrameRect rect = Lying(req.rect, vertical);
    TArray<HGrModel> built{8};
    if (req.layerMask & Bit(LAYER_FILL)) {
        ReleaseModel(&bar->fillModel);
        bar->fillModel = ProgressBuildFillModel(rect, S().fillBase, req.current, req.max);
        if (bar->fillModel) {
            // A new model is tinted at once; otherwise it would show untinted until the next
            // update.
            GrModelSetColor(bar->fillModel, bar->fill.Now());
            FrameAddModels(hdr.frameId, 1, &bar->fillModel, LAYER_FILL);
            built.Add(reinterpret_cast<HGrModel>(HandleDuplicate(bar->fillModel)));
        }
    }
    if (req.layerMask & Bit(LAYER_CAP))
        AddBuilt(hdr.frameId, ProgressBuildFillModel(rect, S().fillMarker, req.current, req.max), LAYER_CAP,
                 &built);
    if ((req.layerMask & Bit(LAYER_6)) && bar->arrows)
        ProgressAddRateArrows(hdr.frameId, LAYER_6, rect, bar->arrows, FrameGetFontHeight(hdr.frameId), 0,
                              &built);
    if (req.layerMask & Bit(LAYER_8)) {
        ReleaseModel(&bar->borderModel);
        AddArtThirds(hdr.frameId, Grown(rect, FILL_BORDER_GROW), UI_CTL_PROGRESS_ART_FILL_BORDER, {16, 16}, LAYER_8,
                     &bar->borderModel);
        if (bar->borderModel) {
            GrModelSetColor(bar->borderModel, bar->border.Now());
            // The border is turned along with the rest through a duplicate, which is closed below
            // while the bar keeps its handle.
            built.Add(reinterpret_cast<HGrModel>(HandleDuplicate(bar->borderModel)));
        }
    }
    if (vertical)
        CtlProgressRotateModels(built.Count(), built.Ptr());
    ReleaseModels(&built);
}

const u32* ColorParam(uintptr_t wparam, const char* what) {
    ASSERTMSG(wparam, what);
    return reinterpret_cast<const u32*>(wparam);
}

// ---- Rectangle bar -----------------------------------------------------------------------------

struct RectBar {
    FrameId frameId = 0;
    // Brightness of the flash: the message sets current to 1, and MathSmoothDamp1 changes it at
    // each update.
    MathSmoothDamp1State flash{UI_CTL_PROGRESS_RECT_SMOOTH, 0, 0, 0};
    float opacity = 1;
    HGrModel backgroundModel = nullptr;
    HGrModel foregroundModel = nullptr;
    u32 color = 0xFFFFFFFF;

    void Release() {
        // Both models exist from the create message to the destroy message, which is why
        // RectRecolor and RectPlace use them without a null check.
        ASSERTMSG(backgroundModel, "m_backgroundModel");
        ASSERTMSG(foregroundModel, "m_foregroundModel");
        ReleaseModel(&backgroundModel);
        ReleaseModel(&foregroundModel);
    }
};

// Moves a channel towards 255 by the given share, rounding to nearest: 100 at 0.5 gives 178, and
// any channel at 1 gives 255. The clamp covers amounts outside 0 to 1.
u8 Brighten(u32 channel, float amount) {
    const float c = std::floor((float)channel + (255.0f - (float)channel) * amount + 0.5f);
    return c > 255 ? 255 : c < 0 ? 0 : (u8)c;
}

void RectRecolor(const RectBar& bar) {
    // The opacity is squared, so a bar at 0.5 is drawn at 0.25, alpha 64. The background is black
    // with that alpha; the foreground has it too, so the top byte of the bar's colour is ignored.
    const u32 a = Alpha(bar.opacity * bar.opacity);
    GrModelSetColor(bar.backgroundModel, a << 24);
    const float f = bar.flash.current;
    const u32 rgb = (u32)Brighten((bar.color >> 16) & 0xFF, f) << 16 | (u32)Brighten((bar.color >> 8) & 0xFF, f) << 8 |
                    Brighten(bar.color & 0xFF, f);
    GrModelSetColor(bar.foregroundModel, a << 24 | rgb);
}

// Stretches the unit square over a rectangle by way of the world transform. The push and pop
// restore the transform that was in force before, so other drawing isn't affected.
void PlaceUnit(HGrModel model, float x0, float y0, float x1, float y1) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{x1 - x0, y1 - y0, 1}, GrVec3{x0, y0, 0});
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void RectPlace(const RectBar& bar) {
    FrameVec2 size{};
    FrameGetMetrics(bar.frameId, nullptr, &size, nullptr, nullptr);
    // Before the first layout there is nothing to place; the layout message calls this again once
    // the frame has a size.
    if (size.x == 0 || size.y == 0)
        return;
    const float p = FrameGetPixelSize();
    // Sizes are rounded to whole screen pixels to keep the one-pixel edge even on all sides.
    const float w = std::nearbyint(size.x / p) * p, h = std::nearbyint(size.y / p) * p;
    u32 current = 0, max = 0;
    // Neither the layout nor the invalidate message brings the values along, so they are asked of
    // the engine bar through the frame itself.
    FrameSendMessage(bar.frameId, CTL_PROGRESS_MSG_GET_CURRENT, 0, reinterpret_cast<uintptr_t>(&current));
    FrameSendMessage(bar.frameId, CTL_PROGRESS_MSG_GET_MAX, 0, reinterpret_cast<uintptr_t>(&max));
    // Length of the fill in pixels, inside a one-pixel edge. With w = 102, p = 1 and 50 of 100, k
    // is 50 and the foreground runs from 1 to 51.
    float k = std::nearbyint((w - 2 * p) * Ratio(current, max) / p);
    // Keeps the scale above zero for an empty bar; the negated test catches NaN too.
    if (!(k > 0.001f))
        k = 0.001f;
    PlaceUnit(bar.backgroundModel, 0, 0, w, h);
    PlaceUnit(bar.foregroundModel, p, p, p + p * k, h - p);
}

}  // namespace

// ---- Shared routines -----------------------------------------------------------------------------

u32 UiCtlProgressStatFillSource(u32 skin, u32 colorId) {
    // Without a team colour, skins 0 to 6 are their own source, while 7 and 8 map to 8 and 9,
    // stepping over source 7. With a colour, only the team skin has a source: one per colour,
    // counted from the first team source.
    if (colorId == COLOR_NONE) {
        if (skin < 7)
            return skin;
        if (skin == 7)
            return 8;
        if (skin == 8)
            return 9;
        return SOURCE_PLAIN;
    }
    if (colorId < COLOR_NONE && skin == TEAM_SKIN)
        return UI_CTL_PROGRESS_TEAM_SOURCE_FIRST + colorId;
    return SOURCE_PLAIN;
}

HGrModel ProgressBuildFillModel(const FrameRect& rect, const ProgressFillSource& s, u32 current, u32 max) {
    QuadsGeometry g;
    FillLay(rect, s, current, max, &g);
    HGrGeoset geoset = QuadsGeoset(g);
    if (!geoset)
        return nullptr;
    HGrModel model = FillModel(geoset, s.material);
    // Only the model is needed from here on. CKeptFill, by contrast, holds on to its geoset so it
    // can move the vertices later.
    HandleClose(geoset);
    return model;
}

HGrModel ProgressBuildPlainModel(const FrameRect& rect, u32 current, u32 max) {
    // The rectangle is divided at the value with no rounding: 30 of 120 over 0 to 200 splits at
    // 50. An empty bar gives the filled part no width.
    const float split = rect.x0 + (rect.x1 - rect.x0) * Ratio(current, max);
    const float parts[2][4] = {{rect.x0, rect.y0, split, rect.y1}, {split, rect.y0, rect.x1, rect.y1}};
    const u32 colors[2] = {UI_CTL_PROGRESS_PLAIN_FILLED, UI_CTL_PROGRESS_PLAIN_EMPTY};
    HGrGeoset geosets[2] = {};
    HGrMaterial materials[2] = {};
    for (u32 i = 0; i < 2; ++i) {
        const QuadSpan span{parts[i][0], 0, parts[i][2], 1};
        geosets[i] = QuadsGeoset(&span, 1, parts[i][1], parts[i][3], 0, 1);
        materials[i] = GrMaterialCreateSolidColorEx(colors[i], PLAIN_MATERIAL_FLAGS, 0);
    }
    HGrModel model = nullptr;
    // All four pieces are needed. If one is missing the result is null, and the loop below closes
    // whichever were made.
    if (geosets[0] && geosets[1] && materials[0] && materials[1]) {
        CGrMatrix identity;
        identity.SetIdentity();
        const void* geometry[2] = {geosets[0], geosets[1]};
        model = GrModelCreateWith(2, geometry, materials, &identity, nullptr, nullptr, nullptr);
        if (model) {
            GrModelSetTag(model, FRAME_MODEL_TAG);
            GrModelSetSortGroup(model, FILL_SORT_GROUP);
        }
    }
    for (u32 i = 0; i < 2; ++i) {
        if (geosets[i])
            HandleClose(geosets[i]);
        if (materials[i])
            HandleClose(materials[i]);
    }
    return model;
}

void ProgressAddRateArrows(FrameId frameId, u32 layer, const FrameRect& rect, i32 arrows, float arrowHeight,
                           float textWidth, TArray<HGrModel>* models) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(layer < CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERTMSG(FrameRectIsValid(rect), "MathRectIsValid(rect)");
    ASSERTMSG(arrows != 0, "0 != arrows");
    ASSERTMSG(arrowHeight > 0.0f, "arrowHeight > 0.0f");
    ASSERTMSG(textWidth >= 0.0f, "textWidth >= 0.0f");
    HFrameImageList list = S().rateArrows;
    ASSERTMSG(list, "sm_rateArrowImageList");
    FrameVec2 image{};
    FrameImageListGetImageDims(list, &image);
    // The sign gives the direction and the size the number of arrows. Negating as unsigned is also
    // defined for the lowest i32, which has no positive counterpart.
    const u32 n = arrows < 0 ? 0u - (u32)arrows : (u32)arrows;
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    const float w = image.x / image.y * arrowHeight;
    // Room kept between the first arrow and the bar's end: one arrow width more than the arrows
    // themselves take up.
    const float span = (float)(n + 1) * w;
    // Gap in the middle: the text with one arrow width on either side, or three arrow widths when
    // there is no text.
    const float clear = textWidth > 0 ? 2 * w + textWidth : 3 * w;
    const bool left = arrows < 0;
    // Arrows begin beside the gap but move towards the centre if the bar's end is too near. In a
    // bar from 0 to 200 with w = 10, two arrows and text 40 wide, span is 30 and clear 60:
    // rightward arrows start at min(170, 130) = 130, leftward ones at max(30, 70) = 70 and run
    // down to 50.
    const float start = left ? std::max(rect.x0 + span, cx - clear / 2) : std::min(rect.x1 - span, cx + clear / 2);
    for (u32 i = 0; i < n; ++i) {
        const float a = left ? start - (float)(i + 1) * w : start + (float)i * w;
        // Stops at the first arrow that would stick out. In a bar from 0 to 25 the same two
        // rightward arrows would start at -5, so none are drawn.
        if (a < rect.x0 || a + w > rect.x1)
            break;
        HGrModel model = nullptr;
        FrameAddImage(frameId, {a, cy - arrowHeight / 2, a + w, cy + arrowHeight / 2}, list, left ? 0 : 1, layer,
                      models ? &model : nullptr);
        if (model)
            models->Add(model);
    }
}

// Progress along a smooth curve, from 0 with all the time left to 1 with none. With a quarter left
// c is 0.75 and the result 0.84375. A duration of 0 or less counts as finished, which also avoids
// the division.
float MathSmoothStepFade(float timeLeft, float duration) {
    if (duration <= 0)
        return 1;
    const float c = 1 - timeLeft / duration;
    const float f = c * c * (3 - 2 * c);
    return !(f > 0) ? 0 : f > 1 ? 1 : f;
}

// Blends all four bytes, alpha included, one at a time. The share stays within 0 to 1, so no
// channel can spill into its neighbour. Halfway from 0x00 to 0xFF gives 127, as fractions are
// dropped.
u32 ProgressColorLerp(float timeLeft, u32 from, u32 to) {
    if (!(timeLeft > 0))
        return to;
    if (timeLeft >= UI_CTL_PROGRESS_COLOR_FADE)
        return from;
    const float f = MathSmoothStepFade(timeLeft, UI_CTL_PROGRESS_COLOR_FADE);
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const float a = (float)((from >> shift) & 0xFF), b = (float)((to >> shift) & 0xFF);
        out |= (u32)std::floor(a + f * (b - a)) << shift;
    }
    return out;
}

// ---- Procedures ----------------------------------------------------------------------------------

namespace {

// Answers the messages the four bars share the same way; CTL_PASS for the rest.
constexpr i32 NOT_ANSWERED = -1;

// Names the engine bar as the base procedure and runs the class's own set-up and tear-down. Its
// own answers are 0, so -1 can mean that the caller has to handle the message.
i32 Common(const FrameMsgHeader& hdr, uintptr_t wparam, void (*init)(), void (*exit)()) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlProgressProc; return 0;
        case FRAME_MSG_CLASS_REGISTER: init(); return 0;
        case FRAME_MSG_CLASS_UNREGISTER: exit(); return 0;
        default: return NOT_ANSWERED;
    }
}

}  // namespace

i32 UiCtlProgressStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (const i32 answer = Common(hdr, wparam, StatClassInit, StatClassExit); answer != NOT_ANSWERED)
        return answer;
    switch (hdr.msgId) {
        // The object is made before the base sees the message, so any message the base sends to
        // this frame while creating finds it in the slot.
        case FRAME_MSG_CREATE: CreateObject<StatBar>(hdr); break;
        case FRAME_MSG_DESTROY: DestroyObject<StatBar>(hdr); break;
        case FRAME_MSG_CLIENT_BORDER:
            // With the wide frame nothing is written, which leaves the caller's border values as
            // they were.
            if (!(hdr.style & UI_CTL_PROGRESS_STYLE_WIDE_FRAME))
                WriteBorder(lparam, STAT_FRAME_GROW);
            return 0;
        case FRAME_MSG_MEASURE: MeasureLine(hdr, wparam); return 0;
        case FRAME_MSG_UPDATE: StatUpdate(Object<StatBar>(hdr), Elapsed(wparam)); break;
        case FRAME_MSG_TEXT_STYLE:
        case FRAME_MSG_TEXT_DECODED: {
            // The engine bar redraws its own text layer; this bar's text lies on layer 8.
            const FrameId id = hdr.frameId;
            const i32 answer = Base(hdr, wparam, lparam);
            // The base may have ended the frame while handling the text, so the id, copied
            // beforehand, is checked before it is used.
            if (FrameIsValid(id))
                FrameInvalidateLayers(id, Bit(LAYER_8));
            return answer;
        }
        case CTL_PROGRESS_MSG_DRAW_BAR:
            StatDraw(hdr, Object<StatBar>(hdr), *reinterpret_cast<const CtlProgressBar*>(wparam));
            return 0;
        case CTL_PROGRESS_MSG_INVALIDATE: {
            // Part 0x2 redraws the cap layer as well as the fill, part 0x1 alone just the fill.
            // With both set the first test wins, so nothing is missed.
            u32 layers = wparam & 0x2 ? FILL_LAYERS : wparam & 0x1 ? Bit(LAYER_FILL) : 0;
            if (wparam & PART_TEXT)
                layers |= Bit(LAYER_8);
            if (layers)
                FrameInvalidateLayers(hdr.frameId, layers);
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A: StatSetFlag(Object<StatBar>(hdr), 1, wparam != 0); return 0;
        case UI_CTL_PROGRESS_STAT_MSG_OVERLAY_B: StatSetFlag(Object<StatBar>(hdr), 2, wparam != 0); return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_CAP: {
            StatBar* bar = Object<StatBar>(hdr);
            if (bar->cap != (u32)wparam) {
                bar->cap = (u32)wparam;
                FrameInvalidateLayers(hdr.frameId, Bit(LAYER_CAP));
            }
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS: {
            StatBar* bar = Object<StatBar>(hdr);
            if (bar->arrows != (i32)wparam) {
                bar->arrows = (i32)wparam;
                FrameInvalidateLayers(hdr.frameId, Bit(LAYER_8));
            }
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_SKIN:
        case UI_CTL_PROGRESS_STAT_MSG_SET_COLOR: {
            StatBar* bar = Object<StatBar>(hdr);
            // Both messages change one field and then choose the source from the pair, so they
            // share the code. An unchanged value returns early and can't restart a fade.
            u32* field = hdr.msgId == UI_CTL_PROGRESS_STAT_MSG_SET_SKIN ? &bar->skin : &bar->teamColorId;
            if (*field != (u32)wparam) {
                *field = (u32)wparam;
                StatChooseSource(hdr, bar);
            }
            return 0;
        }
        default: break;
    }
    return Base(hdr, wparam, lparam);
}

i32 UiCtlProgressActionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (const i32 answer = Common(hdr, wparam, ActionClassInit, ActionClassExit); answer != NOT_ANSWERED)
        return answer;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            CreateObject<ActionBar>(hdr);
            // Asks for opacity messages, as the bar multiplies the frame's opacity into its fades
            // and flash itself. The opacity case below therefore answers the message without
            // passing it to the base.
            FrameSetOpacityNotify(hdr.frameId, true);
            break;
        case FRAME_MSG_DESTROY: DestroyObject<ActionBar>(hdr); break;
        case FRAME_MSG_CLIENT_BORDER: WriteBorder(lparam, Grow{4, 2, 4, 2}); return 0;
        case FRAME_MSG_MEASURE: MeasureLine(hdr, wparam); return 0;
        case FRAME_MSG_OPACITY: {
            ActionBar* bar = Object<ActionBar>(hdr);
            const float opacity = OpacityOf(wparam);
            if (opacity != bar->opacity) {
                bar->opacity = opacity;
                ActionApplyOpacities(*bar);
            }
            return 0;
        }
        case FRAME_MSG_UPDATE: ActionUpdate(Object<ActionBar>(hdr), Elapsed(wparam)); break;
        case CTL_PROGRESS_MSG_DRAW_BAR:
            ActionDraw(hdr, Object<ActionBar>(hdr), *reinterpret_cast<const CtlProgressBar*>(wparam));
            return 0;
        case CTL_PROGRESS_MSG_INVALIDATE: {
            // The old skin is rebuilt with the fill on any value change, which keeps the two
            // fronts together during a fade.
            const u32 layers = (wparam & PART_VALUES ? FILL_LAYERS : 0) | (wparam & PART_TEXT ? Bit(LAYER_6) : 0);
            if (layers)
                FrameInvalidateLayers(hdr.frameId, layers);
            return 0;
        }
        case UI_CTL_PROGRESS_ACTION_MSG_FLASH: ActionStartFlash(hdr, Object<ActionBar>(hdr), 0); return 0;
        case UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT: ActionStartFlash(hdr, Object<ActionBar>(hdr), 1); return 0;
        case UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN: ActionSetSkin(hdr, Object<ActionBar>(hdr), (u32)wparam); return 0;
        default: break;
    }
    return Base(hdr, wparam, lparam);
}

i32 UiCtlProgressFillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (const i32 answer = Common(hdr, wparam, FillClassInit, FillClassExit); answer != NOT_ANSWERED)
        return answer;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            CreateObject<FillBar>(hdr);
            // Updates are wanted from the start, because colour changes neither register for them
            // nor invalidate a layer: the tint moves only in the update case.
            FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
            break;
        case FRAME_MSG_DESTROY: DestroyObject<FillBar>(hdr); break;
        case FRAME_MSG_CLIENT_BORDER: WriteBorder(lparam, Grow{2, 2, 2, 2}); return 0;
        case FRAME_MSG_MEASURE: MeasureLine(hdr, wparam); return 0;
        case FRAME_MSG_UPDATE: {
            FillBar* bar = Object<FillBar>(hdr);
            const float elapsed = Elapsed(wparam);
            CountDown(&bar->border.timeLeft, elapsed);
            CountDown(&bar->fill.timeLeft, elapsed);
            bar->Recolor();
            break;
        }
        case CTL_PROGRESS_MSG_DRAW_BAR:
            FillDraw(hdr, Object<FillBar>(hdr), *reinterpret_cast<const CtlProgressBar*>(wparam));
            return 0;
        case CTL_PROGRESS_MSG_INVALIDATE:
            if (wparam & PART_VALUES)
                FrameInvalidateLayers(hdr.frameId, FILL_LAYERS);
            return 0;
        case UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR:
            // Only starts the transition; the next updates carry it out. The colour is passed by
            // pointer and read here, so it need not outlive the call.
            Object<FillBar>(hdr)->border.Start(*ColorParam(wparam, "borderColor"));
            return 0;
        case UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR:
            Object<FillBar>(hdr)->fill.Start(*ColorParam(wparam, "fillColor"));
            return 0;
        case UI_CTL_PROGRESS_FILL_MSG_SET_ARROWS: {
            FillBar* bar = Object<FillBar>(hdr);
            if (bar->arrows != (i32)wparam) {
                bar->arrows = (i32)wparam;
                FrameInvalidateLayers(hdr.frameId, Bit(LAYER_6));
            }
            return 0;
        }
        default: break;
    }
    return Base(hdr, wparam, lparam);
}

i32 UiCtlProgressRectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (const i32 answer = Common(hdr, wparam, RectClassInit, RectClassExit); answer != NOT_ANSWERED)
        return answer;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            RectBar* bar = CreateObject<RectBar>(hdr);
            // Each bar gets duplicates of the shared white square, since colour and transform are
            // set on the model and differ from bar to bar.
            bar->backgroundModel = GrModelDuplicate(S().whiteRectangle);
            bar->foregroundModel = GrModelDuplicate(S().whiteRectangle);
            ASSERTMSG(bar->backgroundModel && bar->foregroundModel, "model");
            FrameSetOpacityNotify(hdr.frameId, true);
            // The duplicates are plain white until this gives them their colours.
            RectRecolor(*bar);
            break;
        }
        case FRAME_MSG_DESTROY: DestroyObject<RectBar>(hdr); break;
        case FRAME_MSG_CLIENT_BORDER: WriteBorder(lparam, Grow{0, 0, 0, 0}); return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
            m->answer[0] = m->maxWidth;
            // Three screen pixels high: one for the fill line and one above and below it for the
            // edge that RectPlace leaves.
            m->answer[1] = 3 * FrameGetPixelSize();
            return 0;
        }
        case FRAME_MSG_LAYOUT: RectPlace(*Object<RectBar>(hdr)); break;
        case FRAME_MSG_OPACITY: {
            RectBar* bar = Object<RectBar>(hdr);
            const float opacity = OpacityOf(wparam);
            if (opacity != bar->opacity) {
                bar->opacity = opacity;
                RectRecolor(*bar);
            }
            return 0;
        }
        case FRAME_MSG_UPDATE: {
            RectBar* bar = Object<RectBar>(hdr);
            MathSmoothDamp1(&bar->flash, Elapsed(wparam));
            RectRecolor(*bar);
            break;
        }
        case CTL_PROGRESS_MSG_DRAW_BAR: {
            const RectBar* bar = Object<RectBar>(hdr);
            const auto& req = *reinterpret_cast<const CtlProgressBar*>(wparam);
            // The same two models join their layers at every drawing and stay owned by the bar, so
            // nothing is built or released here.
            if (req.layerMask & Bit(LAYER_BACKGROUND))
                FrameAddModels(hdr.frameId, 1, &bar->backgroundModel, LAYER_BACKGROUND);
            if (req.layerMask & Bit(LAYER_FOREGROUND))
                FrameAddModels(hdr.frameId, 1, &bar->foregroundModel, LAYER_FOREGROUND);
            return 0;
        }
        case CTL_PROGRESS_MSG_INVALIDATE:
            // New values need no redraw, because the foreground model on the layer is stretched in
            // place.
            if (wparam & PART_VALUES)
                RectPlace(*Object<RectBar>(hdr));
            return 0;
        case UI_CTL_PROGRESS_RECT_MSG_FLASH: {
            RectBar* bar = Object<RectBar>(hdr);
            // Full brightness is shown at once through RectRecolor; the update registered below
            // then lets it change over time.
            bar->flash.current = 1;
            RectRecolor(*bar);
            FrameRegisterBroadcast(hdr.frameId, FRAME_MSG_UPDATE);
            return 0;
        }
        case UI_CTL_PROGRESS_RECT_MSG_SET_COLOR: {
            RectBar* bar = Object<RectBar>(hdr);
            if (bar->color != (u32)wparam) {
                bar->color = (u32)wparam;
                RectRecolor(*bar);
            }
            return 0;
        }
        default: break;
    }
    return Base(hdr, wparam, lparam);
}
