// A row of the character sheet's lists: the first and last flags its list gives it, the gap
// above it unless first, the separator below it unless last, and its layout and measure through
// one placement of its children.
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Skills/AttribInt.h"

namespace {

// SetFlags keeps the separator in step with the row's place, and OnLayout and OnMeasure both run
// PlaceRow, which consumes a rectangle from its top edge down. The flags start at 0, so a new row
// told 0 sees no change and gets no separator from SetFlags; the derived class has to call
// MakeSeparator for that.
constexpr u32 SEPARATOR_STYLE = 0x300;
constexpr float SEPARATOR_OPACITY = 0.5f, ROW_GAP = 6;
constexpr u32 PLACE_TOP_ACROSS = 0x130;

}  // namespace

void AttribRow::SetFlags(u32 flags) {
    // Only flags that differ cause work: going from 3 (first and last) to 1 (first) leaves 2, so a
    // separator is made.
    const u32 changed = flags ^ m_flags;
    // Stored before the separator is handled, because MakeSeparator reads m_flags and would still
    // see the row as last.
    m_flags = flags;
    if (changed & ATTRIB_ROW_LAST) {
        if (flags & ATTRIB_ROW_LAST)
            FrameDestroy(FrameGetChild(m_frameId, SeparatorCode()));
        else
            MakeSeparator();
    }
    if (changed & (ATTRIB_ROW_FIRST | ATTRIB_ROW_LAST))
        FrameInvalidateSize(m_frameId);
}

void AttribRow::OnLayout(const FrameMsgLayout& layout) {
    FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
    PlaceRow(&m, false);
}

void AttribRow::OnMeasure(FrameMsgMeasure& measure) {
    FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
    measure.answer[0] = measure.maxWidth;
    measure.answer[1] = PlaceRow(&m, true);
}

void AttribRow::MakeSeparator() {
    if (FrameGetChild(m_frameId, SeparatorCode()) || (m_flags & ATTRIB_ROW_LAST))
        return;
    const FrameId line =
        FrameCreate(m_frameId, SEPARATOR_STYLE, SeparatorCode(), UiCtlDividerProc, 0, nullptr);
    FrameSetOpacity(line, SEPARATOR_OPACITY);
}

// A child that does not exist takes no room. When measuring, the size is dropped, since the result
// that counts is the lowered top edge of m.
void AttribRow::PlaceChild(u32 code, u32 flags, FrameRect* m, bool measuring, FrameMarginsParams p) {
    const FrameId f = FrameGetChild(m_frameId, code);
    if (!f)
        return;
    if (measuring) {
        FrameVec2 size{0, 0};
        FrameMeasureInMargins(f, flags, m, &size, &p);
    } else {
        FramePlaceInMargins(f, flags, m, &p);
    }
}

// The height is the distance the top edge y1 has come down. With content of 20 and a separator of
// 2, a middle row takes 6 + 20 + 6 + 2 = 34, and a lone row, both first and last, takes 20.
float AttribRow::PlaceRow(FrameRect* m, bool measuring) {
    const float top = m->y1;
    if (!(m_flags & ATTRIB_ROW_FIRST))
        FrameMarginsShrink(ROW_GAP, FrameMargin::TOP, m);
    const FrameRect row = *m;
    PlaceContent(m, measuring);
    // Content may have narrowed the sides, so they are restored for the separator to run across
    // the whole row; the top edge stays where the content left it.
    m->x0 = row.x0;
    m->x1 = row.x1;
    if (!(m_flags & ATTRIB_ROW_LAST)) {
        FrameMarginsShrink(ROW_GAP, FrameMargin::TOP, m);
        PlaceChild(SeparatorCode(), PLACE_TOP_ACROSS, m, measuring);
    }
    return top - m->y1;
}
