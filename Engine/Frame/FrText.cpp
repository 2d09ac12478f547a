// Frame text layout: lines fitted to a width with word wrapping and the East Asian rules of
// which characters may not start or end a line, placed in a rectangle and built into text
// models.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// A line may not start with these.
constexpr char16_t NO_LINE_START[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
static_assert(std::size(NO_LINE_START) == 71);

// A line may not end with these.
constexpr char16_t NO_LINE_END[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(std::size(NO_LINE_END) == 23);

template <size_t N>
bool InTable(const char16_t (&table)[N], char16_t c) {
    // The search halves the range, so both tables must stay in ascending order when entries are
    // added.
    return std::binary_search(table, table + N, c);
}

constexpr u32 MAX_LINES_UNBOUNDED = 1000;
constexpr float TALL_RECT = 4194303.0f;

// Snaps to the nearest multiple of the pixel size: 3.3 with a pixel of 0.5 becomes 3.5.
float Round(float v, float pixel) {
    return std::round(v / pixel) * pixel;
}

// Only the first present of the exclusive font flags 0x01, 0x08, 0x40, 0x10 stays.
u32 OneExclusiveFlag(u32 flags) {
    // The array order is the precedence, not the numeric value: 0x40 wins over 0x10. Flags 0x1B
    // hold 0x01, 0x08 and 0x10, so the result is 0x03, with the unrelated 0x02 kept.
    static const u32 order[4] = {0x01, 0x08, 0x40, 0x10};
    u32 present = 0;
    for (u32 f : order)
        present += (flags & f) ? 1 : 0;
    if (present <= 1)
        return flags;
    for (u32 f : order) {
        if (flags & f)
            return (flags & ~(0x01u | 0x08u | 0x40u | 0x10u)) | f;
    }
    return flags;
}

}  // namespace

bool FrameTextIsWideChar(char16_t c) {
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

// Tells whether a line may end just before pos. Apart from the line start it reads the character
// before pos, so pos must not lie ahead of lineStart.
bool FrameTextCanBreak(const char16_t* pos, const char16_t* lineStart) {
    const char16_t c = *pos;
    // At the very start only a space or control character allows a break, since FrameTextFitLine
    // then consumes it and still moves on.
    if (pos == lineStart)
        return c <= 0x0020;
    const char16_t prev = pos[-1];
    // Between two narrow characters there is no break, even when the first is a space: in "a b"
    // the break is at the space, not at the b. A wide character on either side is enough to allow
    // one.
    if (c > 0x0020 && !FrameTextIsWideChar(c) && !FrameTextIsWideChar(prev))
        return false;
    // This also holds for a space: after an opening bracket the line may not end at the space that
    // follows.
    if (InTable(NO_LINE_START, c) || InTable(NO_LINE_END, prev))
        return false;
    return true;
}

// Returns how many characters to draw and moves the cursor past those consumed, which can be more.
// The two differ because spaces at the break and the newline are consumed without being drawn.
u32 FrameTextFitLine(const char16_t** cursor, u32* remaining, float width, float indent, u32 alignFlags,
                     HGrFont font, float height, u32 fontFlags, float* drawnWidth) {
    const FrameFontProcs& fonts = FrameFonts();
    const char16_t* start = *cursor;
    const u32 count = *remaining;
    u32 fit = 0;
    float fitWidth = 0;
    const float room = std::max(0.0f, width - indent);
    fonts.measureText(font, start, count, room, height, fontFlags, &fit, &fitWidth);
    fit = std::min(fit, count);
    // The measured width is relative to the font height, so it is multiplied by it here and in
    // finish.
    fitWidth *= height;
    auto finish = [&](u32 drawn, u32 consumed, bool measured) {
        *cursor = start + consumed;
        *remaining = count - consumed;
        // The width already known is valid only for exactly fit characters; a shorter line is
        // measured again.
        if (!measured) {
            float w = 0;
            if (drawn)
                fonts.measureText(font, start, drawn, width, height, fontFlags, nullptr, &w);
            fitWidth = w * height;
        }
        if (drawnWidth)
            *drawnWidth = fitWidth;
        return drawn;
    };
    // A single line is neither wrapped nor cut at a newline; it takes whatever fits.
    if (alignFlags & FrameTextAlign::SINGLE_LINE)
        return finish(fit, fit, true);
    u32 end = fit;
    for (u32 i = 0; i < fit; ++i) {
        if (start[i] == u'\n') {
            end = i;
            break;
        }
    }
    // Testing end against count first keeps start[end] within the text. Here the rest fits, so no
    // break has to be found.
    if (end == count || start[end] == 0)
        return finish(end, end, end == fit);
    // Searches backwards from the first character that did not fit, so a space there can end a
    // full line. For "hello world" with fit 8 it stops at index 5: 5 characters are drawn, 6 are
    // consumed, and the next line starts with the w. The p-- > 0 form lets index 0 be tested
    // without unsigned wraparound.
    for (u32 p = end + 1; p-- > 0;) {
        if (!FrameTextCanBreak(start + p, start))
            continue;
        u32 drawn = p;
        while (drawn > 0 && start[drawn - 1] <= 0x0020)
            --drawn;
        const u32 consumed = start[p] <= 0x0020 ? p + 1 : p;
        return finish(drawn, consumed, drawn == fit);
    }
    // After an indent, a word that does not fit goes whole to the next line, so nothing is
    // consumed. FrameTextLayout indents only its first line, so this cannot repeat.
    if (indent > 0)
        return finish(0, 0, false);
    // A word longer than the line is cut where it stops fitting; a line always takes one
    // character so that the layout moves on.
    const u32 cut = fit ? fit : 1;
    return finish(cut, cut, cut == fit);
}

void FrameTextLayout(u32 textStyle, const char16_t* text, u32 length, const FrameRect& rectIn, u32 alignFlags,
                     u32 style, u32 fontFlags, u32 color, TextLayoutResult* result, TArray<HGrModel>* models) {
    ASSERTMSG(text, "text");
    ASSERTMSG(result || models, "result || models");
    const FrameFontProcs& fonts = FrameFonts();
    const FrameTextStyle st = FrameTextStyleGet(style == FRAME_TEXT_STYLE_DEFAULT ? textStyle : style);
    HGrFont font = nullptr;
    float lineHeight = 0;
    u32 slotFlags = 0;
    FrameFontGet(st.fontIndex, &font, &lineHeight, &slotFlags);
    ASSERTMSG(lineHeight > 0, "lineHeight");
    const u32 flags = OneExclusiveFlag(fontFlags | st.flags | slotFlags);
    // A colour with zero alpha means the style's own colour, which is how FrameMeasureText can
    // pass 0.
    if (!(color >> 24))
        color = st.color;
    ASSERTMSG(color >> 24, "color.a != 0");
    const float pixel = FrameGetPixelSize();
    // Flow lets one call continue where the last one ended: flow[0] is the horizontal offset from
    // the left edge and flow[1] the vertical offset. Both are updated below for the next call.
    const bool flow = result && (result->flags & TextLayoutResult::USE_FLOW) && result->flow;
    FrameRect rect = rectIn;
    if (flow)
        rect.y1 = std::max(rect.y1 + result->flow[1], rect.y0);
    const float w = rect.x1 > rect.x0 ? rect.x1 - rect.x0 : 0;
    const float h = rect.y1 > rect.y0 ? rect.y1 - rect.y0 : 0;
    // n lines have n - 1 gaps of 2 between them, hence the 2 added on both sides. Height 34 with
    // lines of 10 gives 36 / 12 = 3. The quotient is rounded, not cut, and at least one line is
    // allowed.
    u32 maxLines;
    if (alignFlags & FrameTextAlign::SINGLE_LINE)
        maxLines = 1;
    else if (h > TALL_RECT)
        maxLines = MAX_LINES_UNBOUNDED;
    else
        maxLines = std::max(1u, (u32)std::round((h + 2) / (lineHeight + 2)));

    // This length means the text is zero-terminated and gets counted here.
    if (length == 0xFFFFFFFFu)
        length = StrLen(text);
    // Fit the lines first: their count places the block.
    struct Fitted {
        const char16_t* start;
        u32 drawn, consumed;
        float width;
    };
    TArray<Fitted> lines{16};
    const char16_t* cursor = text;
    u32 remaining = length;
    float indent = flow ? result->flow[0] : 0;
    // Stops at a zero character even when length goes further. Lines beyond maxLines are not
    // fitted, so the cursor may end before the text does.
    while (lines.Count() < maxLines && remaining && *cursor) {
        const char16_t* start = cursor;
        float width = 0;
        const u32 drawn = FrameTextFitLine(&cursor, &remaining, w, lines.Count() ? 0 : indent, alignFlags, font,
                                           lineHeight, flags, &width);
        lines.Add(Fitted{start, drawn, (u32)(cursor - start), width});
    }
    const u32 n = lines.Count();
    const float step = lineHeight + 2 * pixel;
    // The vertical axis points up: y1 is the top edge, y is the lower edge of the first line, and
    // each further line subtracts step. With BOTTOM, three lines of height 10 and a pixel size of
    // 1, the first is at y0 + 24 and the last at y0.
    float y;
    if (alignFlags & FrameTextAlign::BOTTOM)
        y = (lineHeight + 2) * (float)(n ? n - 1 : 0) + rect.y0;
    else if (alignFlags & FrameTextAlign::CENTER_V)
        y = (rect.y0 + rect.y1) / 2 + ((float)n * (lineHeight + 2) - 2) / 2 - lineHeight;
    else
        y = rect.y1 - lineHeight;
    y = std::min(y, rect.y1 - 0.0f);
    // The inverted rectangle is what a caller gets when there are no lines; the first line
    // replaces it instead of being merged.
    FrameRect bound{1, 1, -1, -1};
    bool any = false;
    for (u32 i = 0; i < n; ++i, y -= step) {
        const Fitted& line = lines[i];
        float x;
        if (alignFlags & FrameTextAlign::RIGHT)
            x = rect.x1 - line.width;
        else if (alignFlags & FrameTextAlign::CENTER_H)
            x = (rect.x0 + rect.x1) / 2 - line.width / 2;
        else
            x = rect.x0;
        // Only the first line is shifted by the incoming offset, by half of it when centred. Each
        // further line lowers flow[1] by one step, and flow[0] ends as the right edge of the last
        // line.
        if (flow) {
            if (i == 0)
                x += (alignFlags & FrameTextAlign::CENTER_H) ? result->flow[0] / 2 : result->flow[0];
            else
                result->flow[1] -= step;
        }
        const float lx = Round(x, pixel), ly = Round(y, pixel);
        const FrameRect lr{lx, ly, lx + line.width, ly + lineHeight};
        if (flow)
            result->flow[0] = lr.x1 - rect.x0;
        if (!any) {
            bound = lr;
            any = true;
        } else {
            bound = {std::min(bound.x0, lr.x0), std::min(bound.y0, lr.y0), std::max(bound.x1, lr.x1),
                     std::max(bound.y1, lr.y1)};
        }
        if (result && (result->flags & TextLayoutResult::WANT_LINES) && result->lines)
            result->lines->Add(TextLine{line.start, line.drawn, line.consumed, lr});
        // An empty line still counts in the bounds and in the line list, but builds no model.
        if (models && line.drawn) {
            const float pos[3] = {lx, ly, 0};
            const float clip[4] = {lr.x0, lr.y0, lr.x1, lr.y1};
            if (HGrModel m = fonts.buildModel(font, line.start, line.drawn, lineHeight, pos, clip, &color, flags))
                models->Add(m);
        }
    }
    if (result && (result->flags & TextLayoutResult::WANT_RECT) && result->rect)
        *result->rect = bound;
    // Less than length when the rectangle was too short, so a caller can continue from there.
    if (result && (result->flags & TextLayoutResult::WANT_CONSUMED) && result->consumed)
        *result->consumed = (u32)(cursor - text);
    // The font handle from FrameFontGet is held for the whole layout and closed only after the
    // last model is built.
    if (font)
        HandleClose(font);
}

// ---- Frame API -------------------------------------------------------------------------------

void FrameMeasureText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                      u32 style, u32 fontFlags, TextLayoutResult* result) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    // Without a model array FrameTextLayout requires a result, so result must not be null here.
    FrameTextLayout(FrameFromId(frameId)->textStyle, text, length, rect, alignFlags, style, fontFlags, 0, result,
                    nullptr);
}

void FrameLayoutText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                     u32 style, u32 fontFlags, u32 color, TextLayoutResult* result, TArray<HGrModel>* models) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameTextLayout(FrameFromId(frameId)->textStyle, text, length, rect, alignFlags, style, fontFlags, color, result,
                    models);
}

void FrameSetTextStyle(FrameId frameId, u32 style) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // The message goes out only on a real change, and after the new style is stored, so a handler
    // that asks for the style gets the new one.
    if (f->textStyle == style)
        return;
    f->textStyle = style;
    FrameMsgSend(f, FRAME_MSG_TEXT_STYLE, style, 0);
}

u32 FrameGetTextStyle(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId)->textStyle;
}

i32 FrameSendTextMessage(FrameId frameId, u32 msgId, const char16_t* text, u32 length, const FrameRect& rect,
                         u32 alignFlags, u32 fontFlags, u32 options, TextLayoutResult* result,
                         TArray<HGrModel>* models) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    ASSERTMSG(text, "text");
    // The record lives on this stack and holds the caller's pointers, so the receiver may use it
    // only while handling the message. Through result and models it can write straight into the
    // caller's objects.
    FrameTextMessage record{text, options, rect, length, alignFlags, fontFlags, result, models};
    return FrameSendMessage(frameId, msgId, (uintptr_t)&record, 0);
}
