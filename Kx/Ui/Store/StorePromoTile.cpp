// The start page's promotion tiles: a wide picture of the tile's kind with up to two lines of
// text over it and, for some kinds, a more button. A click anywhere on the tile tells the page
// the kind; the page decides where it leads.
#include <algorithm>

#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Store/StoreControls.h"

namespace {

// Builds a promotion tile from the table row of its kind, and the more button that some kinds
// carry. OnCreate takes the kind from the create parameter and makes the child frames; OnLayout
// then stacks the texts and the button that exist, from the subtitle upwards. A press on the tile
// comes in through OnMouseDown and one on the button through OnNotify; both end in Click, which
// reports the kind to the parent. The button chooses its art while painting, by whether it has the
// mouse.
constexpr u32 PROMO_STYLE_TEXT = 0x4300, PROMO_STYLE_MORE = 0x300, PROMO_TEXT_FLAGS = 16;
constexpr u32 PROMO_STYLE_TITLE = 9, PROMO_STYLE_LARGE = 10;
constexpr u32 PROMO_WHITE = 0xFFFFFFFFu, PROMO_HIGHLIGHT = 0xFFFFBA00u;
constexpr u32 PROMO_CORNER_ART = 296965;
constexpr FrameVec2 PROMO_PICTURE_SIZE{1024, 256}, PROMO_CORNER_SIZE{32, 64};
constexpr float PROMO_TITLE_GAP = 10;

// An art of 0 leaves the picture without an image, and a text id of 0 gives an empty line. large
// and highlighted change the subtitle only, not the title.
struct PromoKind {
    u32 art, title, subtitle;
    bool large, highlighted;
    // v counts down from the tile's top: 0.6 in a tile 256 high puts the subtitle's bottom 153.6
    // below it. right may be above 1, as the 1.16 in one row is; that column runs past the tile's
    // right edge.
    float left, right, v;  // the text column (fractions of the width) and the subtitle's bottom
};

// Used for kind 0 and for kinds outside the table: a column without width at the tile's right
// edge.
constexpr float NO_COLUMN[3] = {1, 1, 0};

// A row's index is its kind, the number that Click reports to the parent, so inserting or moving a
// row renumbers the kinds after it.
const PromoKind PROMO_KINDS[STORE_PROMO_KINDS] = {
    {337049, 0, 0, false, false, 1, 1, 0},
    {347722, 78769, 78771, false, false, 0.05f, 0.425f, 0.85f},
    {341300, 80948, 80949, false, false, 0.66667f, 0.95f, 0.6f},
    {0, 78770, 78772, false, false, 0.66667f, 0.95f, 0.6f},
    {352364, 0, 88095, true, false, 0, 0.6f, 0.6f},
    {353690, 0, 88928, false, false, 0.625f, 0.975f, 0.37f},
    {354847, 0, 89037, false, false, 0.625f, 0.975f, 0.47f},
    {357498, 0, 90035, false, false, 0.625f, 0.975f, 0.5f},
    {361133, 0, 92286, false, false, 0.625f, 0.975f, 0.5f},
    {368340, 0, 92295, false, false, 0.625f, 0.975f, 0.5f},
    {353690, 93367, 92304, true, false, 0.41f, 1.16f, 0.45f},
    {365004, 0, 93056, false, false, 0.625f, 0.975f, 0.5f},
    {369093, 0, 94066, false, false, 0.625f, 0.975f, 0.5f},
    {369569, 0, 94706, false, true, 0.575f, 0.975f, 0.47f},
    {369567, 0, 94706, false, true, 0.575f, 0.975f, 0.47f},
    {369559, 0, 94706, false, true, 0.575f, 0.975f, 0.47f},
    {369565, 94703, 94699, false, true, 0.575f, 0.975f, 0.47f},
    {369563, 94704, 94699, false, true, 0.575f, 0.975f, 0.47f},
    {369561, 94705, 94699, false, true, 0.575f, 0.975f, 0.47f},
    {371688, 0, 96305, false, false, 0.625f, 0.975f, 0.5f},
    {373561, 0, 97690, false, false, 0.625f, 0.975f, 0.5f},
    {375812, 0, 97841, false, false, 0.625f, 0.975f, 0.5f},
};

// Kinds past the end of the table have the button as well, though no row and so no texts.
bool PromoHasMore(u32 kind) {
    return kind == 2 || kind == 3 || kind >= STORE_PROMO_KINDS;
}

// For children that only show something: with their mouse flags cleared, a press on them is left
// to the tile. The more button is created without this helper, because it needs the mouse for its
// hover art and its press.
FrameId PromoChild(FrameId parent, u32 style, u32 id, FrameProc proc, uintptr_t param, i32 z) {
    const FrameId child = FrameCreate(parent, style, id, proc, param, nullptr);
    FrameSetMouseFlags(child, 0, ~0u);
    FrameSetZOrder(child, z);
    return child;
}

class StorePromoTile final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        if (createParam)
            m_kind = *reinterpret_cast<const u32*>(createParam);
        // Null for a kind outside the table, so the uses below test it first.
        const PromoKind* kind = m_kind < STORE_PROMO_KINDS ? &PROMO_KINDS[m_kind] : nullptr;
        // The z orders, -1 for the corners, 0 for the picture and 1 for the texts and the button,
        // fix the stacking whatever the order of creation.
        const FrameId picture = PromoChild(m_frameId, 0, STORE_PROMO_CHILD_PICTURE, CtlImgProc, 0, 0);
        if (kind && kind->art)
            StoreImageSetFromFile(picture, kind->art, {0, 0}, {1, 1}, PROMO_PICTURE_SIZE);
        // The corner pieces: the left and right halves of their art.
        StoreImageSetFromFile(PromoChild(m_frameId, 0, STORE_PROMO_CHILD_CORNER_LEFT, CtlImgProc, 0, -1), PROMO_CORNER_ART,
                        {0, 0}, {0.5f, 1}, PROMO_CORNER_SIZE);
        // The fourth argument is an extent, not an end point: starting at 0.5 and 0.5 wide is the
        // right half.
        StoreImageSetFromFile(PromoChild(m_frameId, 0, STORE_PROMO_CHILD_CORNER_RIGHT, CtlImgProc, 0, -1), PROMO_CORNER_ART,
                        {0.5f, 0}, {0.5f, 1}, PROMO_CORNER_SIZE);
        // Kind 0 is picture and corners only. OnLayout looks for each text and the button before
        // placing it, so their absence is fine.
        if (m_kind == 0)
            return;
        // A kind without a text keeps the line empty.
        const auto text = [](u32 id) { return id ? (uintptr_t)TextEncodeId(id) : (uintptr_t)0; };
        const FrameId title =
            PromoChild(m_frameId, PROMO_STYLE_TEXT, STORE_PROMO_CHILD_TITLE, CtlTextProc, text(kind ? kind->title : 0), 1);
        FrameSetTextStyle(title, PROMO_STYLE_TITLE);
        CtlTextSetColor(title, PROMO_WHITE);
        CtlSendMsg75(title, PROMO_TEXT_FLAGS);
        const FrameId subtitle = PromoChild(m_frameId, PROMO_STYLE_TEXT, STORE_PROMO_CHILD_SUBTITLE, CtlTextProc,
                                            text(kind ? kind->subtitle : 0), 1);
        // Without a row the subtitle falls back to the title's style and to white.
        FrameSetTextStyle(subtitle, kind && kind->large ? PROMO_STYLE_LARGE : PROMO_STYLE_TITLE);
        CtlTextSetColor(subtitle, kind && kind->highlighted ? PROMO_HIGHLIGHT : PROMO_WHITE);
        CtlSendMsg75(subtitle, PROMO_TEXT_FLAGS);
        if (PromoHasMore(m_kind)) {
            const FrameId more = FrameCreate(m_frameId, PROMO_STYLE_MORE, STORE_PROMO_CHILD_MORE, StorePromoMoreProc, 0,
                                             nullptr);
            FrameSetZOrder(more, 1);
        }
    }

    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            Click();
    }
    // The more button takes no click of its own: its press is the tile's.
    void OnNotify(const NotifyParams& n) override {
        // n.data is read as a mouse message only after the child and the notify id have matched.
        // As in OnMouseDown, only button 0 counts.
        if (n.childId == STORE_PROMO_CHILD_MORE && n.notifyId == FRAME_NOTIFY_MOUSE_DOWN && n.data &&
            reinterpret_cast<const FrameMouseMsg*>(n.data)->button == 0)
            Click();
    }

    // The tile's own size is its picture's: the start page centres it at that size.
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = PROMO_PICTURE_SIZE.x;
        measure.answer[1] = PROMO_PICTURE_SIZE.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // Frames stand on their bottom left corner, y up: the picture and its corners hang from
        // the tile's top.
        const float x0 = (w - PROMO_PICTURE_SIZE.x) / 2, x1 = x0 + PROMO_PICTURE_SIZE.x;
        // The picture keeps its size and is centred across the tile: a width of 1200 gives x0 =
        // 88, and a width of 800 gives -112, so it hangs over equally on both sides.
        Place(STORE_PROMO_CHILD_PICTURE, {x0, h - PROMO_PICTURE_SIZE.y}, PROMO_PICTURE_SIZE);
        Place(STORE_PROMO_CHILD_CORNER_LEFT, {x0, h - PROMO_CORNER_SIZE.y}, PROMO_CORNER_SIZE);
        Place(STORE_PROMO_CHILD_CORNER_RIGHT, {x1 - PROMO_CORNER_SIZE.x, h - PROMO_CORNER_SIZE.y}, PROMO_CORNER_SIZE);
        const float* column = NO_COLUMN;
        float kindColumn[3];
        if (m_kind != 0 && m_kind < STORE_PROMO_KINDS) {
            kindColumn[0] = PROMO_KINDS[m_kind].left;
            kindColumn[1] = PROMO_KINDS[m_kind].right;
            kindColumn[2] = PROMO_KINDS[m_kind].v;
            column = kindColumn;
        }
        // The subtitle's bottom v * h under the top; each text's top is where the next one up
        // stands on.
        const float left = column[0] * w, width = std::max(0.0f, (column[1] - column[0]) * w);
        // The fractions are of the tile, so they fit the picture when the tile has the 1024 x 256
        // that OnMeasure asks for. There kind 2 has its left at 682.7, a width of 290.1 and the
        // subtitle's bottom at 256 - 153.6 = 102.4. A subtitle 20 high then moves top to 122.4.
        float top = h - column[2] * h;
        if (const FrameId subtitle = Child(STORE_PROMO_CHILD_SUBTITLE)) {
            const FrameVec2 size = FrameMeasure(subtitle, {width, 0});
            FrameSetRect(subtitle, {left, top}, {width, size.y});
            top += size.y;
        }
        if (const FrameId title = Child(STORE_PROMO_CHILD_TITLE)) {
            const FrameVec2 size = FrameMeasure(title, {width, 0});
            // The gap is the title's font height less 10: over a top of 122.4, a font 24 high puts
            // the title's bottom at 136.4. A font lower than 10 would let the two texts overlap.
            const float bottom = top + (FrameGetFontHeight(title) - PROMO_TITLE_GAP);
            FrameSetRect(title, {left, bottom}, {width, size.y});
            top = bottom + size.y;
        }
        // Centred in the text column, not in the tile: a button 120 wide in kind 2's column starts
        // at 682.7 + (290.1 - 120) / 2, about 767.7.
        if (const FrameId more = Child(STORE_PROMO_CHILD_MORE)) {
            const FrameVec2 size = FrameMeasure(more, {w, h});
            FrameSetRect(more, {left + (width - size.x) / 2, top}, size);
        }
    }

    u32 Kind() const { return m_kind; }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    void Place(u32 id, FrameVec2 at, FrameVec2 size) const {
        if (const FrameId child = Child(id))
            FrameSetRect(child, at, size);
    }
    void Click() {
        FrameNotifyParent(m_frameId, STORE_PROMO_NOTIFY_CHOSEN, m_kind, 0);
        StoreSoundClick();
    }

    // A tile created without a parameter stays at 0 and shows that kind's picture.
    u32 m_kind = 0;
};

// ---- The more button ------------------------------------------------------------------------

constexpr u32 MORE_TEXT = 80950, MORE_TEXT_STYLE = 768;
constexpr u32 MORE_ART_HOVER = 341296, MORE_ART = 341298, MORE_ART_OP = 7, MORE_ART_LAYER = 7;
constexpr Coord2u MORE_ART_SIZE{64, 64};
// The borders for the sliced drawing, which lets one 64 x 64 art fit buttons of different widths
// without stretching its corners.
constexpr float MORE_BORDERS[4] = {16.6667f, 12, 34.3333f, 12};
// The first four are how far the art reaches beyond the button's frame. OnMeasure leaves them out:
// a button of 120 x 40 draws art of 120 + 9 + 25 = 154 by 40 + 22 + 12 = 74, over whatever lies
// around it.
constexpr float MORE_LEFT = 9, MORE_UP = 22, MORE_RIGHT = 25, MORE_DOWN = 12, MORE_MIN_WIDTH = 120;

class StorePromoMore final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId text =
            FrameCreate(m_frameId, MORE_TEXT_STYLE, 0, CtlTextProc, (uintptr_t)TextEncodeId(MORE_TEXT), nullptr);
        // The text fills the whole button, so it gives up the mouse; otherwise the button would
        // not get the focus that selects the hover art.
        FrameSetMouseFlags(text, 0, ~0u);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        // The art belongs to layer 7, bit 0x80 of the mask; a paint without that bit adds nothing.
        if (!(painted.layerMask & (1u << MORE_ART_LAYER)))
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(FrameHasMouseFocus(m_frameId) ? MORE_ART_HOVER : MORE_ART, path);
        const FrameRect& r = painted.rect;
        FrameAddArtSliced(m_frameId, {r.x0 - MORE_LEFT, r.y0 - MORE_UP, r.x1 + MORE_RIGHT, r.y1 + MORE_DOWN},
                          MORE_BORDERS, path, MORE_ART_SIZE, MORE_ART_OP, 0, MORE_ART_LAYER, nullptr);
    }
    // OnPainted picks the art by the focus at that moment, so a change of focus has to force a
    // repaint or the old art would stay.
    void OnMouseFocus(bool) override { FrameInvalidateContent(m_frameId); }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameId text = FrameGetChild(m_frameId, 0);
        const FrameVec2 size = FrameMeasure(text, {measure.maxWidth, measure.maxHeight});
        const float font = FrameGetFontHeight(text);
        // The text gets one font height of extra room, with a least width of 120: at a font height
        // of 20, a text 90 wide makes 110 and is raised to 120, while one 130 wide makes 150.
        measure.answer[0] = std::max(MORE_MIN_WIDTH, size.x + font);
        measure.answer[1] = size.y + font;
    }
};

}  // namespace

i32 StorePromoTileProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StorePromoTile>(hdr, wparam, lparam);
}

// The button has no press handling of its own; the tile learns of the press through its OnNotify.
i32 StorePromoMoreProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StorePromoMore>(hdr, wparam, lparam);
}
