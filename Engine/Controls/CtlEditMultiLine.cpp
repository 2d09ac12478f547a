// The multi-line edit: the edit's text wrapped in lines inside a text rectangle under a vertical
// scroll bar (child 0), with the line and page keys, the wheel and the bar moving through it.
// Every content build lays the whole text out again and records the ranges that the next key,
// wheel turn or bar action shows.
#include <algorithm>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlEditInt.h"
#include "Engine/Controls/CtlScroll.h"

namespace {

// Character indexes, with max the first one outside the range, so neighbouring ranges share a
// bound.
struct Range {
    u32 min, max;
};

// One laid-out line: its characters and its edges (y up, line 0's top at 0).
struct Line {
    // The count includes the line break that ends the line, so start + count is where the next
    // line starts.
    u32 start, count;
    float top, bottom;
};

class CtlEditMultiLine final : public CtlEdit {
public:
    using CtlEdit::CtlEdit;

    bool HitTest(FrameVec2 point) override;
    void SetText(const char16_t* text) override;
    void ContentBuild(const FramePaintedMsg& paint) override;
    void Created() override;
    void KeyDown(const FrameKeyMsg& key) override;
    void MouseWheel(i32 amount) override;
    void ScrollNotify(const NotifyParams& notify) override;
    void AfterTyping() override { FollowCaret(); }

private:
    // A line past the last gives the length of the text. Start(i + 1) is therefore the end of line
    // i for the last line too, and ranges need no special case there.
    u32 Start(u32 line) const { return line < m_lines.Count() ? m_lines[line].start : m_display.Count() - 1; }
    u32 End(u32 line) const { return m_lines[line].start + m_lines[line].count; }
    // The characters a line shows, without the line break it ends with.
    // The lines are the last build's; the text may have changed since: they are held to it.
    u32 Shown(u32 line) const {
        const u32 count = m_display.Count() - 1;
        const Line& l = m_lines[line];
        if (l.start >= count)
            return 0;
        u32 n = std::min(l.count, count - l.start);
        // For "ab" and a break the count is 3 and 2 is returned, so a click to the right of the
        // text puts the caret before the break and not on the next line.
        if (n && m_display[l.start + n - 1] == u'\n')
            --n;
        return n;
    }
    // The line that holds a character index, or -1 when none (before the first build).
    i32 LineOf(u32 index) const;
    void Layout(float width);
    // Client y of a laid-out y, with line p at the top.
    float ClientY(float y) const { return m_height + y - m_lines[m_first].top; }
    // An index equal to max belongs to the next range, except at the end of the text, where no
    // next one exists. With 10 characters, 4..10 holds 10, but 0..4 does not hold 4.
    bool Holds(Range r, u32 index) const {
        return r.min <= index && (index < r.max || (index == r.max && index == Length()));
    }
    // This only records a wish: the next build picks its first line from m_shown.min and works out
    // max anew. The caller has to invalidate.
    void ShowRange(Range r) {
        r.min = std::min(r.min, r.max);
        m_shown = r;
    }
    // After a key moved the caret: the range that shows it. A caret that neither the next
    // line's range nor its own line's range of the last build holds (Ctrl+Home, Ctrl+End, a
    // long jump) is shown from its own line.
    void FollowCaret() {
        if (Holds(m_shown, m_caret))
            return;
        if (Holds(m_lineDown, m_caret))
            ShowRange(m_lineDown);
        else if (Holds(m_caretRange, m_caret))
            ShowRange(m_caretRange);
        else
            ShowRange(Range{m_caret, m_caret});
    }
    // The caret on the line at the remembered x.
    void MoveToLine(Range line, u32 modifiers);
    void SetScrollBar(u32 page, i32 max, i32 pos);

    // Between builds this may be a requested range; each build that scrolls replaces it with the
    // range really displayed.
    Range m_shown{0, 0};
    // Where the view goes for each step, worked out by the last build. At an end of the text the
    // step equals the shown range, so taking it moves nothing.
    Range m_lineUp{0, 0}, m_lineDown{0, 0}, m_pageUp{0, 0}, m_pageDown{0, 0}, m_caretRange{0, 0};
    // The caret's line and its neighbours at the last build, for Home, End, Up and Down. On the
    // first or last line the absent neighbour is the caret's own line.
    Range m_caretLine{0, 0}, m_prevLine{0, 0}, m_nextLine{0, 0};
    // A first line asked for by the scroll bar, or -1 for none. It overrides m_shown for one build
    // and is then cleared.
    i32 m_firstToShow = -1;
    // The x that Up and Down aim for. They leave it unchanged, so the caret returns to its column
    // after crossing a short line.
    float m_rememberedX = 0;
    // Set when the caret was placed by something other than a line move; the next build then takes
    // m_rememberedX from the caret's new place.
    u32 m_retake = 0;
    FrameRect m_textRect{0, 0, 0, 0};
    TArray<Line> m_lines{64};
    u32 m_first = 0;  // the first displayed line of the last build
    u32 m_term = 0;   // the first line not displayed
    float m_height = 0;
};

i32 CtlEditMultiLine::LineOf(u32 index) const {
    const u32 n = m_lines.Count();
    if (!n)
        return -1;
    // The last line that starts at or before the index.
    u32 lo = 0, hi = n - 1;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo + 1) / 2;
        if (m_lines[mid].start <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return (i32)lo;
}

void CtlEditMultiLine::Layout(float width) {
    m_lines.SetCount(0);
    const u32 count = m_display.Count() - 1;
    const float line = FrameGetFontHeight(m_frameId);
    if (count) {
        TArray<TextLine> lines{64};
        TextLayoutResult result{};
        result.flags = TextLayoutResult::WANT_LINES;
        result.lines = &lines;
        // The box reaches so far down that its height does not limit the text; only the width
        // shapes the lines.
        FrameMeasureText(m_frameId, m_display.Ptr(), count, FrameRect{0, -8388608.0f, width, 0}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, &result);
        // Lines keep indexes, not pointers, since m_display can be rebuilt while they are still in
        // use.
        for (const TextLine& l : lines)
            m_lines.Add(Line{(u32)(l.start - m_display.Ptr()), l.consumed, l.rect.y1, l.rect.y0});
    }
    // A text that ends with a line break, or none, has an empty last line for the caret.
    if (!count || m_display[count - 1] == u'\n') {
        // The empty line starts two pixel sizes below the line before it. As an empty text also
        // gets one, a layout yields at least one line, and ContentBuild can read the first and
        // last without a test.
        const float top = m_lines.Count() ? m_lines.Top()->bottom - 2 * FrameGetPixelSize() : 0;
        m_lines.Add(Line{count, 0, top, top - line});
    }
}

void CtlEditMultiLine::SetScrollBar(u32 page, i32 max, i32 pos) {
    const FrameId bar = FrameGetChild(m_frameId, CTL_EDIT_CHILD_SCROLL);
    ASSERTMSG(bar, "scrollFrameId");
    const CtlScrollRange range{0, max};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE, page, 0);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    // The position goes last, when the new range is already in place.
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (uintptr_t)pos, 0);
}

void CtlEditMultiLine::ContentBuild(const FramePaintedMsg& paint) {
    const FrameId id = m_frameId;
    m_clientCorner = {paint.client.x0, paint.client.y0};
    BuildDisplayText();
    const u32 count = m_display.Count() - 1;
    const float lineHeight = FrameGetFontHeight(id);
    const float reserve = m_imeLanguage ? 1.2f * lineHeight : 0.0f;
    const float width = paint.client.x1 - paint.client.x0;
    const float height = paint.client.y1 - paint.client.y0;
    m_height = height;
    float x1 = width;
    const float x0 = std::min(width, reserve);
    const FrameId bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLL);
    // A hidden bar takes no width. With width 200, a bar of 15 and a line height of 16, the text
    // ends at 200 - 15 - 4 = 181; the max keeps the rectangle from turning inside out in a narrow
    // field.
    if (bar && FrameIsShown(bar)) {
        const float barWidth = FrameMeasure(bar, FrameVec2{width, height}).x;
        if (!FrameIsValid(id))
            return;
        x1 = std::max(x0, width - barWidth - lineHeight / 4);
    }
    m_textRect = {x0, 0, x1, height};
    Layout(x1 - x0);
    const u32 n = m_lines.Count();
    const Range all{0, count};
    u32 p = 0, t = n;
    // The whole text fits: the bar gets a page as long as the text, and each step range covers
    // everything, so no key or wheel turn can scroll.
    if (m_lines[0].top - m_lines[n - 1].bottom <= height) {
        SetScrollBar(n, (i32)std::max(n, 1u) - 1, 0);
        m_shown = m_lineUp = m_lineDown = m_pageUp = m_pageDown = m_caretRange = all;
        m_firstToShow = -1;
    } else {
        u32 f = 0;
        while (f < n - 1 && !(m_lines[f].top - m_lines[n - 1].top < height))
            ++f;
        const u32 m = std::min(n - 1, f + 1);
        if (m_firstToShow >= 0) {
            p = std::min((u32)m_firstToShow, n - 1);
        } else {
            p = 0;
            // The first line that ends past the wanted index, which is the line holding it. If
            // none does, as with an index at the end of the text, the last line is taken.
            while (p < n - 1 && !(End(p) > m_shown.min))
                ++p;
        }
        m_firstToShow = -1;
        if (Start(p) > Start(m))
            p = m;
        m_shown.min = Start(p);
        t = p;
        while (t < n && m_lines[p].top - m_lines[t].bottom <= height)
            ++t;
        // A field lower than one line still displays one, so line t - 1 exists and the displayed
        // range is not empty of lines.
        t = std::max(t, p + 1);
        m_shown.max = Start(t);
        SetScrollBar(1, (i32)m, (i32)p);
        if (!FrameIsValid(id))
            return;
        auto from = [](u32 start, u32 end) { return Range{std::min(start + 1, end), end}; };
        m_lineUp = p > 0 ? from(Start(p - 1), Start(t - 1)) : m_shown;
        m_lineDown = t < n ? from(Start(p + 1), Start(t + 1)) : m_shown;
        if (p > 0) {
            u32 k = p - 1;
            while (k > 0 && m_lines[k - 1].bottom - m_lines[p].bottom <= height)
                --k;
            m_pageUp = from(Start(k), Start(p));
        } else {
            m_pageUp = m_shown;
        }
        if (t + 1 < n) {
            u32 k = t;
            while (k + 1 < n && m_lines[t].top - m_lines[k + 1].bottom <= height)
                ++k;
            m_pageDown = from(Start(t), Start(k + 1));
        } else {
            m_pageDown = m_shown;
        }
        if (i32 caretLine = LineOf(m_caret); caretLine >= 0) {
            const u32 i = (u32)caretLine;
            m_caretRange = {Start(i), Start(i + 1)};
            for (u32 v = 1; v <= i && i + v < n && m_lines[i - v].bottom - m_lines[i + v].top <= height; ++v)
                m_caretRange = {Start(i - v), Start(i + v + 1)};
        }
    }
    // ClientY measures from m_first, so this must be set before anything is drawn; the hit test
    // reads both values later.
    m_first = p;
    m_term = t;
    ASSERTMSG(m_shown.min <= count, "m_displayedChars.min <= displayText.Count()");
    ASSERTMSG(m_shown.max <= count, "m_displayedChars.max <= displayText.Count()");
    ASSERTMSG(m_term, "displayedLinesTerm");

    const i32 caretLine = LineOf(std::min(m_caret, count));
    if (caretLine >= 0) {
        const u32 i = (u32)caretLine;
        m_caretLine = {Start(i), Start(i + 1)};
        m_prevLine = i > 0 ? Range{Start(i - 1), Start(i)} : m_caretLine;
        m_nextLine = i + 1 < n ? Range{Start(i + 1), Start(i + 2)} : m_caretLine;
    }

    // Drawing: the displayed lines from the top of the text rectangle.
    const char16_t* s = m_display.Ptr();
    if ((paint.layerMask & (1u << FRAME_LAYER_TEXT)) && m_shown.max > m_shown.min) {
        FrameSendTextMessage(id, CTL_EDIT_MSG_DRAW_TEXT, s + m_shown.min, m_shown.max - m_shown.min,
                             Drawn(FrameRect{x0, ClientY(m_lines[t - 1].bottom), x1, height}), 0, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    u32 from, to;
    bool caretShown, onCaretLayer;
    VisualSelection(&from, &to, &caretShown, &onCaretLayer);
    // The anchor may lie on either side of the caret, so the two are put in order, and both are
    // held to the displayed text.
    const u32 lo = std::min(std::min(from, to), count), hi = std::min(std::max(from, to), count);
    const u32 selLayer = onCaretLayer ? 7 : 8;
    for (u32 k = p; k < t; ++k) {
        const Line& l = m_lines[k];
        const float yb = ClientY(l.bottom), yt = ClientY(l.top);
        if (lo < hi && (paint.layerMask & (1u << selLayer))) {
            // The part of the selection on this line: a selection of 3..12 on a line with start 5
            // and count 4 gives 5..9. Each line draws its own rectangle.
            const u32 a = std::max(lo, l.start), b = std::min(hi, l.start + l.count);
            if (a < b) {
                const FrameRect r{x0 + TextX(s + l.start, a - l.start), yb, x0 + TextX(s + l.start, b - l.start), yt};
                FramePaintRect(id, CTL_EDIT_PAINT_SELECTION, 0, Drawn(r), selLayer, nullptr);
                if (!FrameIsValid(id))
                    return;
            }
        }
    }
    float caretX = 0, caretY = 0;
    if (caretLine >= 0) {
        const Line& l = m_lines[(u32)caretLine];
        caretX = TextX(s + l.start, std::min(m_caret, count) - l.start);
        caretY = ClientY(l.top);
        // The index alone is not enough: a caret at m_shown.max can already stand at the start of
        // line t, which is not displayed, so its line is tested too.
        const bool inside = m_caret >= m_shown.min && m_caret <= m_shown.max && (u32)caretLine >= p &&
                            (u32)caretLine < t;
        if (caretShown && inside && (paint.layerMask & (1u << FRAME_LAYER_CARET))) {
            const FrameRect r{x0 + caretX - 1, ClientY(l.bottom), x0 + caretX + 1, caretY};
            FramePaintRect(id, CTL_EDIT_PAINT_CARET, 0, Drawn(r), FRAME_LAYER_CARET, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        // For a caret out of view this puts the input-method anchor, one line height lower, at the
        // top edge of the text rectangle.
        if (!inside)
            caretY = height + lineHeight;
    }
    if (paint.layerMask & (1u << 4)) {
        for (u32 k = p; k < t; ++k) {
            const Line& l = m_lines[k];
            AddRunRects(l.start, l.start + l.count, x0, ClientY(l.bottom), ClientY(l.top));
            if (!FrameIsValid(id))
                return;
        }
    }
    if (m_imeLanguage) {
        if (paint.layerMask & (1u << FRAME_LAYER_TOP)) {
            const float side = std::max(16 * FrameGetPixelSize(), lineHeight);
            const float ix = paint.client.x0 + 1;
            const float cy = (paint.client.y0 + paint.client.y1) / 2;
            // This rectangle is built from the client area's own corner, so it does not go through
            // Drawn, which would add the corner a second time.
            FramePaintRect(id, CTL_EDIT_PAINT_IME_INDICATOR, 0, FrameRect{ix, cy - side / 2, ix + side, cy + side / 2},
                           FRAME_LAYER_TOP, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        m_imeAnchor = {x0 + caretX, caretY - lineHeight};
        PlaceImeWindows();
        if (!FrameIsValid(id))
            return;
    }
    // Done last because caretX comes from the new layout, and only once per request, so later
    // builds leave the remembered x alone.
    if (m_retake) {
        m_rememberedX = caretX;
        m_retake = 0;
    }
}

bool CtlEditMultiLine::HitTest(FrameVec2 point) {
    ASSERTMSG(m_shown.min <= m_shown.max, "m_displayedChars.min <= m_displayedChars.max");
    // With the hint shown, or before a first build, there are no lines of real text to search, and
    // the caret goes to the start.
    if (HintShown() || m_lines.Count() == 0 || m_first >= m_lines.Count()) {
        m_caret = 0;
        m_retake = 1;
        return true;
    }
    const u32 term = std::min(m_term, m_lines.Count());
    u32 k = m_first;
    // Y runs upward, so the first line whose bottom is at or below the point is hit. A point above
    // the lines takes the first displayed one, a point below them the last.
    while (k + 1 < term && !(ClientY(m_lines[k].bottom) <= point.y))
        ++k;
    // The lines come from the last build while the text may have become shorter since, so the
    // start and the resulting caret are both limited.
    const u32 start = std::min(m_lines[k].start, m_display.Count() - 1);
    m_caret = start + BoundaryAt(m_display.Ptr() + start, Shown(k), point.x - m_textRect.x0);
    m_caret = std::min(m_caret, Length());
    m_retake = 1;
    return true;
}

void CtlEditMultiLine::SetText(const char16_t* text) {
    ASSERTMSG(text, "text");
    m_rememberedX = 0;
    m_caret = m_anchor = 0;
    // These ranges index the old text, so they are emptied along with the caret before it is
    // replaced; the next build fills them again from the top.
    m_shown = m_lineUp = m_lineDown = m_pageUp = m_pageDown = m_caretRange = Range{0, 0};
    m_caretLine = m_prevLine = m_nextLine = Range{0, 0};
    m_firstToShow = -1;
    Splice(0, Length(), text, StrLen(text));
    CompleteComposition();
    Validate(true, false);
    Invalidate();
}

void CtlEditMultiLine::Created() {
    CtlEdit::Created();
    const FrameId id = m_frameId;
    CtlEditImeProcs procs{CtlEditDefaultImeProcs()};
    FrameSendMessage(id, CTL_EDIT_MSG_GET_IME_PROCS, 0, reinterpret_cast<uintptr_t>(&procs));
    if (!FrameIsValid(id) || !procs.scrollBar)
        return;
    const FrameId bar = FrameCreate(id, 0, CTL_EDIT_CHILD_SCROLL, procs.scrollBar, 0, nullptr);
    // With this style the bar is only hidden, not left out, because each build sends its page,
    // range and position to that child.
    if (Test(CTL_EDIT_STYLE_NO_SCROLLBAR))
        FrameShow(bar, false);
    FrameAddLayoutItem(id, CTL_EDIT_CHILD_SCROLL, 0xA00, 0);
    FrameSetMouseFlags(id, MOUSE_FLAG_WHEEL, 0);
    FrameSetScrollOffset(id, FrameVec2{0, 0});
}

void CtlEditMultiLine::MoveToLine(Range line, u32 modifiers) {
    const u32 count = m_display.Count() - 1;
    // The range dates from the last build, so it is cut to the text as it is now before characters
    // are read through it.
    const u32 start = std::min(line.min, count);
    u32 shown = std::min(line.max, count) - start;
    if (shown && m_display[start + shown - 1] == u'\n')
        --shown;
    m_caret = std::min(start + BoundaryAt(m_display.Ptr() + start, shown, m_rememberedX), Length());
    Collapse(modifiers);
}

void CtlEditMultiLine::KeyDown(const FrameKeyMsg& key) {
    const FrameId id = m_frameId;
    const u32 mods = key.modifiers;
    const bool ctrl = (mods & MODIFIER_CTRL) != 0;
    // The line moves below measure characters in m_display, which may be older than the text.
    BuildDisplayText();
    switch (key.key) {
    case KEY_ENTER:
    case KEY_NUMPAD_ENTER:
        TypeChar(u'\n');
        if (FrameIsValid(id))
            Notify(CTL_EDIT_NOTIFY_ENTER);
        return;
    case KEY_HOME:
        m_rememberedX = 0;
        if (ctrl) {
            CtlEdit::KeyDown(key);
            FollowCaret();
            break;
        }
        m_caret = std::min(m_caretLine.min, Length());
        Collapse(mods);
        break;
    case KEY_END: {
        // Remembering the full text width makes a following Up or Down land at the end of its line
        // too, just as Home makes it land at the start.
        m_rememberedX = m_textRect.x1 - m_textRect.x0;
        if (ctrl) {
            CtlEdit::KeyDown(key);
            FollowCaret();
            break;
        }
        u32 end = std::min(m_caretLine.max, Length());
        if (end > m_caretLine.min && end < Length() + 1 && end > 0 && m_text[end - 1] == u'\n')
            --end;
        m_caret = end;
        Collapse(mods);
        break;
    }
    case KEY_PAGE_DOWN:
        m_caret = std::min(m_pageDown.min, Length());
        Collapse(mods);
        ShowRange(m_pageDown);
        break;
    case KEY_PAGE_UP:
        if (m_caret == 0)
            return;
        m_caret = std::min(m_pageUp.min, Length());
        Collapse(mods);
        ShowRange(m_pageUp);
        break;
    case KEY_DOWN:
    case KEY_UP: {
        const bool down = key.key == KEY_DOWN;
        MoveToLine(down ? m_nextLine : m_prevLine, mods);
        // The view moves along by one line when that step still holds the caret; otherwise
        // FollowCaret chooses the range.
        if (const Range step = down ? m_lineDown : m_lineUp; Holds(step, m_caret))
            ShowRange(step);
        else
            FollowCaret();
        break;
    }
    default:
        // Other keys can change the text and notify the parent, which may destroy the edit, so the
        // record is not touched before the test.
        CtlEdit::KeyDown(key);
        if (!FrameIsValid(id))
            return;
        if (Holds(m_shown, m_caret))
            m_retake = 1;
        else
            FollowCaret();
        return;
    }
    if (!FrameIsValid(id))
        return;
    Invalidate();
    MirrorSelection();
}

void CtlEditMultiLine::MouseWheel(i32 amount) {
    // One message moves the view by one line whatever the size of the amount. The caret stays
    // where it is, possibly out of view.
    ShowRange(amount < 0 ? m_lineDown : m_lineUp);
    Invalidate();
}

void CtlEditMultiLine::ScrollNotify(const NotifyParams& notify) {
    if (notify.childId != CTL_EDIT_CHILD_SCROLL)
        return;
    const Range before = m_shown;
    switch (notify.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_FORWARD: ShowRange(m_lineDown); break;
    case CTL_SCROLL_NOTIFY_LINE_BACK: ShowRange(m_lineUp); break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD: ShowRange(m_pageDown); break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK: ShowRange(m_pageUp); break;
    case CTL_SCROLL_NOTIFY_POS:
        // The bar's position is a line number; one past the lines is pulled back by the build.
        m_firstToShow = (i32)std::min<uintptr_t>(notify.data, 0x7FFFFFFF);
        Invalidate();
        return;
    default:
        return;
    }
    // A step at either end returns the shown range itself, and then no new build is needed.
    if (before.min != m_shown.min || before.max != m_shown.max)
        Invalidate();
}

}  // namespace

// The caller owns the record and can delete it through CtlEdit, whose destructor is virtual.
CtlEdit* CtlEditCreateMultiLine(FrameId frameId, u32 style) {
    return new CtlEditMultiLine(frameId, style);
}
