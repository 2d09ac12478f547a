// Reading the tags of marked-up text and laying the text out around them.
#include "Engine/Controls/CtlTextMlMarkup.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// ---- Tables ------------------------------------------------------------------------------

enum : u32 {
    TAG_BRX = 1,
    TAG_BR = 0,
    TAG_IMG = 2,
    TAG_P = 3,
    TAG_QUOTE = 4,
    TAG_A = 5,
    TAG_B = 6,
    TAG_C = 7,
    TAG_FONT = 8,
    TAG_INDENT = 9,
    TAG_LI = 10,
    TAG_U = 11,
    TAG_S = 12,
    // A closing tag carries both high bits, so TAG_CLOSE contains TAG_OPEN. Run() therefore
    // compares against the whole TAG_CLOSE mask before it tests TAG_OPEN. For example, "</b" is
    // 0xC0000006 and "<b" is 0x40000006, and TAG_ID_MASK reduces both to 6 so that they can be
    // paired.
    TAG_OPEN = 0x40000000,
    TAG_CLOSE = 0xC0000000,
    TAG_ID_MASK = 0x3FFFFFFF,
};

// Opening and closing forms follow each other, longer names before their prefixes.
const TokenTableItem TAGS[] = {
    {u"<brx", TAG_BRX},
    {u"<br", TAG_BR},
    {u"<img", TAG_IMG},
    {u"<p", TAG_P},
    {u"<quote", TAG_QUOTE},
    {u"<a", TAG_A | TAG_OPEN},
    {u"</a", TAG_A | TAG_CLOSE},
    {u"<b", TAG_B | TAG_OPEN},
    {u"</b", TAG_B | TAG_CLOSE},
    {u"<c", TAG_C | TAG_OPEN},
    {u"</c", TAG_C | TAG_CLOSE},
    {u"<font", TAG_FONT | TAG_OPEN},
    {u"</font", TAG_FONT | TAG_CLOSE},
    {u"<indent", TAG_INDENT | TAG_OPEN},
    {u"</indent", TAG_INDENT | TAG_CLOSE},
    {u"<li", TAG_LI | TAG_OPEN},
    {u"</li", TAG_LI | TAG_CLOSE},
    {u"<u", TAG_U | TAG_OPEN},
    {u"</u", TAG_U | TAG_CLOSE},
    {u"<s", TAG_S | TAG_OPEN},
    {u"</s", TAG_S | TAG_CLOSE},
};

// Each value is a bit number in TagParams::specified, a u32, so there is room for at most 32
// parameters.
enum Param : u32 {
    PARAM_HALIGN,
    PARAM_ART_SIZE,
    PARAM_CONSUME_V,
    PARAM_FILE_ID,
    PARAM_COLOR,
    PARAM_SIZE,
    PARAM_HOVER_COLOR,
    PARAM_TEXT_FLOW,
    PARAM_VIEW_POS,
    PARAM_VIEW_SIZE,
    PARAM_VALUE,
    PARAM_TEXT,
    // The count, not a parameter; it sizes PARAMS and must stay last.
    TAG_PARAMS,
};

constexpr u32 Bit(Param p) {
    return 1u << p;
}

// A new Param needs a row here, or the table would be built with a null name. The bare "=" is the
// value written straight after the tag name: in "<c=@Label>" the tag table takes "<c", this one
// takes "=", and "@Label" is left to convert.
const TokenTableItem PARAMS[TAG_PARAMS] = {
    {u"halign=", PARAM_HALIGN},       {u"artSize=", PARAM_ART_SIZE},      {u"consumeV=", PARAM_CONSUME_V},
    {u"fileId=", PARAM_FILE_ID},      {u"color=", PARAM_COLOR},           {u"size=", PARAM_SIZE},
    {u"hoverColor=", PARAM_HOVER_COLOR}, {u"textFlow=", PARAM_TEXT_FLOW}, {u"viewPos=", PARAM_VIEW_POS},
    {u"viewSize=", PARAM_VIEW_SIZE},  {u"=", PARAM_VALUE},                {u"text=", PARAM_TEXT},
};

enum : u32 {
    // Numbering starts at 1, so the 0 of a zeroed TagParams is none of the alignments; Image()
    // puts HALIGN_LEFT there when none was given.
    HALIGN_CENTER = 1,
    HALIGN_LEFT = 2,
    HALIGN_RIGHT = 3,
};

const TokenTableItem ALIGNMENTS[] = {
    {u"center", HALIGN_CENTER},
    {u"left", HALIGN_LEFT},
    {u"right", HALIGN_RIGHT},
};

// Longer names before the names they start with.
const TokenTableItem COLOR_NAMES[] = {
    {u"CinName", 0xFFFFD373},      {u"ItemUniquePvp", 0xFFED1C24}, {u"ItemRestrict", 0xFFF67D4D},
    {u"ItemCommon", 0xFFFFFFFF},   {u"ItemDull", 0xFFA0A0A0},      {u"ItemSell", 0xFFFFFF00},
    {u"ItemEnhance", 0xFFA0F5F8},  {u"ItemBasic", 0xFFFFFFFF},     {u"Label", 0xFFFFEAB8},
    {u"ItemUncommon", 0xFFB38AEC}, {u"ItemBonus", 0xFFA0F5F8},     {u"Quest", 0xFF00FF00},
    {u"ItemRare", 0xFFFFD24F},     {u"ItemAssign", 0xFF6CC16D},    {u"SkillDull", 0xFFA0A0A0},
    {u"ItemUnique", 0xFF00FF00},   {u"ItemCustom", 0xFFA0A0A0},    {u"Warning", 0xFFED0002},
};

struct Tables {
    CTokenTable tags, params, alignments, colors;
    Tables() {
        TokenTableBuild(&tags, sizeof TAGS / sizeof TAGS[0], TAGS);
        TokenTableBuild(&params, TAG_PARAMS, PARAMS);
        TokenTableBuild(&alignments, sizeof ALIGNMENTS / sizeof ALIGNMENTS[0], ALIGNMENTS);
        TokenTableBuild(&colors, sizeof COLOR_NAMES / sizeof COLOR_NAMES[0], COLOR_NAMES);
    }
};

// The tables are built on the first call and are read-only afterwards.
const Tables& T() {
    static const Tables tables;
    return tables;
}

// ---- Tag parameters ------------------------------------------------------------------------

struct TagParams {
    // One bit per Param that was read successfully. A field means something only when its bit is
    // set, so readers ask Has() first and otherwise apply their own default.
    u32 specified;
    FrameVec2 artSize;
    u32 halign, consumeV, fileId, textFlow, color;
    FrameVec2 size;
    u32 hoverColor;
    FrameVec2 viewPos, viewSize;
    u32 value;
    char16_t text[CTLTEXTML_TEXT_CHARS];

    bool Has(Param p) const { return (specified & Bit(p)) != 0; }
};

struct Tag {
    u32 id;
    TagParams params;
};

constexpr u32 NAME_CHARS = 80;
constexpr u32 CONTEXT_CHARS = 256;
// Left in a number field whose text could not be converted. The parameter's bit stays clear in
// that case, so code that asks Has() does not use it.
constexpr u32 FAILED_VALUE = 0xFFFFFFFFu;

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so the parameters
// of a tag may be spread over several lines.
bool IsSpace(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Answers -1 for anything that is not a hex digit, the terminating NUL included, which is what
// stops the callers' loops at the end of the text.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Logs a markup message at severity 2: the format's numbers (none to three) come first, then
// the context. The message is cut after its first ">", so that the quoted context ends with the
// tag at fault.
void LogMarkup(const char* format, const char16_t* context, u32 a = 0, u32 b = 0, u32 c = 0) {
    char16_t quoted[CONTEXT_CHARS];
    StrCopy(quoted, context ? context : u"", CONTEXT_CHARS);
    char16_t wideFormat[LOG_MSG_CHARS];
    u32 n = 0, numbers = 0;
    for (; format[n] && n + 1 < LOG_MSG_CHARS; ++n) {
        wideFormat[n] = (char16_t)(unsigned char)format[n];
        // The "%u" fields are counted because the context has to be passed right after the last
        // number the format uses. A format must have its "%u" fields first, no more than three of
        // them, and then one "%s".
        if (n && format[n - 1] == '%' && format[n] == 'u')
            ++numbers;
    }
    wideFormat[n] = 0;
    char16_t message[LOG_MSG_CHARS];
    switch (numbers) {
    case 0:
        StrPrintf(message, LOG_MSG_CHARS, wideFormat, quoted);
        break;
    case 1:
        StrPrintf(message, LOG_MSG_CHARS, wideFormat, a, quoted);
        break;
    case 2:
        StrPrintf(message, LOG_MSG_CHARS, wideFormat, a, b, quoted);
        break;
    default:
        StrPrintf(message, LOG_MSG_CHARS, wideFormat, a, b, c, quoted);
        break;
    }
    // The search covers the whole message, so a format that itself contains ">" before its "%s"
    // would lose the context.
    if (char16_t* close = StrChr(message, u'>'))
        close[1] = 0;
    // The message goes through "%s" because it quotes marked-up text, and a "%" in that text must
    // not be read as a format field.
    LogMsgW(2, u"%s", message);
}

// The names after "@" and "$": up to a space or ">", at most NAME_CHARS characters.
bool ReadName(const char16_t** text, char16_t* name) {
    // Works on a copy of the pointer, so the caller's text has not moved when the name is refused.
    const char16_t* p = *text;
    u32 n = 0;
    while (*p && *p != u'>' && !IsSpace(*p)) {
        // Leaves room for the NUL: 79 characters pass and an 80th makes the name fail instead of
        // being cut.
        if (n + 1 >= NAME_CHARS)
            return false;
        name[n++] = *p++;
    }
    name[n] = 0;
    *text = p;
    return n != 0;
}

// An unsigned value: decimal, "0x" hexadecimal, "#RRGGBB", "@colour name" or "$style name".
// On success the text moves past it.
bool ConvertParamUnsigned(const char16_t** text, u32* value, bool inCoordinate, const char16_t* context) {
    // The caller's pointer is written only on success. After a failure ConvertParamSeries() still
    // stands at the start of the value and can skip it.
    const char16_t* p = *text;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        p += 2;
        u32 v = 0;
        // Takes at most eight digits, which fill a u32; a ninth stays in the text. "0x" with no
        // digit after it gives 0.
        for (u32 i = 0; i < 8 && HexValue(*p) >= 0; ++i, ++p)
            v = v << 4 | (u32)HexValue(*p);
        *value = v;
        *text = p;
        return true;
    }
    if (IsDigit(*p)) {
        u64 v = 0;
        while (IsDigit(*p)) {
            // Clamped at each digit, so a long number ends at 0xFFFFFFFF instead of wrapping:
            // 5000000000 gives 4294967295. The sum is made in 64 bits, where ten times the clamped
            // value plus a digit still fits.
            v = std::min<u64>(v * 10 + (u64)(*p - u'0'), 0xFFFFFFFFull);
            ++p;
        }
        // In a coordinate the comma separates the dimensions and must be left for the caller.
        // Elsewhere "1,234" is logged, gives the value 1, and the ",234" is passed over so that it
        // is not taken for a parameter name.
        if (!inCoordinate && (*p == u',' || *p == u'.')) {
            LogMarkup("CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of "
                      "text for an unsigned integer. If this is because of a numerical substitution being made "
                      "during text decoding, please use \"[nosep]\" to remove these digit serperators. Context: "
                      "\"%s\".",
                      context);
            // What follows the separator belongs to the number: it is passed over.
            while (*p == u',' || *p == u'.' || IsDigit(*p))
                ++p;
        }
        *value = (u32)v;
        *text = p;
        return true;
    }
    if (*p == u'#') {
        u32 v = 0;
        // Exactly six digits are read, and a NUL fails the test, so the loop does not run past the
        // end of the text. The alpha byte is then set to FF: "#32F00d" becomes 0xFF32F00D.
        for (u32 i = 1; i <= 6; ++i) {
            if (HexValue(p[i]) < 0) {
                LogMarkup("CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
                          "that should be a set of six hex digits. Both upper and lower case letters are accepted. "
                          "Example of a correct number: \"#32F00d\". Context: \"%s\".",
                          context);
                return false;
            }
            v = v << 4 | (u32)HexValue(p[i]);
        }
        *value = 0xFF000000u | v;
        *text = p + 7;
        return true;
    }
    if (*p == u'@' || *p == u'$') {
        // The name is read to its end before it is looked up, and the text moves past all of it,
        // even where the colour table matched just the beginning of the name.
        const char16_t* q = p + 1;
        char16_t name[NAME_CHARS];
        if (!ReadName(&q, name))
            return false;
        if (*p == u'@') {
            const char16_t* n = name;
            u32 id;
            if (!TokenTableFindPrefix(&T().colors, &n, &id))
                return false;
            *value = id;
        } else {
            const i32 style = FrameTextStyleFind(name);
            if (style < 0)
                return false;
            *value = (u32)style;
        }
        *text = q;
        return true;
    }
    return false;
}

// Reads "(x, y)" with optional spaces around the numbers. The dimensions go through the unsigned
// reader, so a minus sign or a decimal point makes the coordinate fail. On failure neither the
// text nor the output is changed.
bool ConvertParamCoordinateFloat(const char16_t** text, FrameVec2* out, const char16_t* context) {
    constexpr u32 DIMENSIONS = 2;
    const char16_t* p = *text;
    if (*p != u'(') {
        LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. "
                  "Example: \"(200, 100)\" Context: \"%s\".",
                  context);
        return false;
    }
    ++p;
    float dims[DIMENSIONS] = {0, 0};
    for (u32 i = 0; i < DIMENSIONS; ++i) {
        while (IsSpace(*p))
            ++p;
        // The comma is expected before the second dimension only; with "(200, 100)" the first pass
        // stops at the comma and the second pass steps over it.
        if (i) {
            if (*p != u',') {
                LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but "
                          "could not be found. Context: \"%s\".",
                          context);
                return false;
            }
            ++p;
            while (IsSpace(*p))
                ++p;
        }
        u32 v;
        if (!ConvertParamUnsigned(&p, &v, true, context)) {
            LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
                      "dimension(s) could be parsed out. Context: \"%s\".",
                      context, DIMENSIONS, i);
            return false;
        }
        dims[i] = (float)v;
    }
    while (IsSpace(*p))
        ++p;
    if (*p != u')') {
        LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's "
                  "end was not found after %u dimensions were parsed out. Context: \"%s\".",
                  context, DIMENSIONS, DIMENSIONS);
        return false;
    }
    *out = FrameVec2{dims[0], dims[1]};
    *text = p + 1;
    return true;
}

// Stops at the first space or ">" without consuming it, so the tag's end is still there for the
// caller to find.
void SkipValue(const char16_t** text) {
    const char16_t* p = *text;
    while (*p && *p != u'>' && !IsSpace(*p))
        ++p;
    *text = p;
}

// A text value contains spaces and runs up to the ">", so "text=" has to be the last parameter of
// its tag. A value that does not fit the buffer with its NUL is refused, not shortened.
bool ConvertText(const char16_t** text, char16_t* out) {
    const char16_t* p = *text;
    u32 n = 0;
    while (*p && *p != u'>') {
        if (n + 1 >= CTLTEXTML_TEXT_CHARS)
            return false;
        out[n++] = *p++;
    }
    out[n] = 0;
    *text = p;
    return true;
}

// Reads the parameters of a tag up to its ">" or the end of the text; the text is left there.
const char16_t* ConvertParamSeries(const char16_t* p, TagParams* params, const char16_t* context) {
    for (;;) {
        while (IsSpace(*p))
            ++p;
        if (!*p || *p == u'>')
            return p;
        u32 id;
        // Names are matched as prefixes at the current position, and on a match the pointer is
        // left at the value, right after the "=".
        if (!TokenTableFindPrefix(&T().params, &p, &id)) {
            LogMarkup("CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".",
                      context);
            // Past at least one character, so that a stray "=" or quote cannot stall the reading.
            ++p;
            SkipValue(&p);
            continue;
        }
        const Param param = (Param)id;
        // The first good value wins. A repeated one is skipped by the rule of its kind: up to the
        // ">" for "text=", since that value may contain spaces, and up to the next space for the
        // others.
        if (params->Has(param)) {
            LogMarkup("CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                      "Context: \"%s\".",
                      context);
            if (param == PARAM_TEXT) {
                while (*p && *p != u'>')
                    ++p;
            } else {
                SkipValue(&p);
            }
            continue;
        }
        bool ok = false;
        const char* error = nullptr;
        switch (param) {
        case PARAM_HALIGN:
            ok = TokenTableFindPrefix(&T().alignments, &p, &params->halign);
            error = "CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
            break;
        case PARAM_ART_SIZE:
        case PARAM_SIZE:
        case PARAM_VIEW_POS:
        case PARAM_VIEW_SIZE: {
            FrameVec2* field = param == PARAM_ART_SIZE ? &params->artSize
                               : param == PARAM_SIZE   ? &params->size
                               : param == PARAM_VIEW_POS ? &params->viewPos
                                                         : &params->viewSize;
            ok = ConvertParamCoordinateFloat(&p, field, context);
            error = "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
            break;
        }
        case PARAM_COLOR:
        case PARAM_HOVER_COLOR: {
            u32* field = param == PARAM_COLOR ? &params->color : &params->hoverColor;
            ok = ConvertParamUnsigned(&p, field, false, context);
            if (!ok)
                *field = FAILED_VALUE;
            error = "CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
            break;
        }
        case PARAM_CONSUME_V:
        case PARAM_FILE_ID:
        case PARAM_TEXT_FLOW:
        case PARAM_VALUE: {
            u32* field = param == PARAM_CONSUME_V ? &params->consumeV
                         : param == PARAM_FILE_ID ? &params->fileId
                         : param == PARAM_TEXT_FLOW ? &params->textFlow
                                                    : &params->value;
            ok = ConvertParamUnsigned(&p, field, false, context);
            if (!ok)
                *field = FAILED_VALUE;
            error = "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
            break;
        }
        case PARAM_TEXT:
            ok = ConvertText(&p, params->text);
            if (!ok)
                params->text[0] = 0;
            error = "CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
            break;
        case TAG_PARAMS:
            break;
        }
        // The bit is set on success only, so a bad value counts as not given and a later repeat is
        // still accepted: "color=zz color=#FF0000" logs an error and ends with 0xFFFF0000.
        if (ok) {
            params->specified |= Bit(param);
        } else {
            LogMarkup(error, context);
            if (param == PARAM_TEXT) {
                while (*p && *p != u'>')
                    ++p;
            } else {
                SkipValue(&p);
            }
        }
    }
}

// ---- Layout --------------------------------------------------------------------------------

struct Float {
    // Nonzero when the text band widens again, on a new line, once the image is passed; see
    // DropFloats().
    u32 textFlow;
    FrameRect rect;
};

bool HasArea(const FrameRect& r) {
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Adds 30 to red, green and blue, stops each at 255 and keeps alpha. For example 0xFF64BEEB gives
// 0xFF82DCFF: 0x64 becomes 0x82, 0xBE becomes 0xDC, and 0xEB is above 225 and becomes 0xFF.
u32 Brighten(u32 color) {
    u32 out = color & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const u32 c = color >> shift & 0xFF;
        out |= (c >= 226 ? 255 : c + 30) << shift;
    }
    return out;
}

// The tag stack and the style being built, shared by every layout of the thread.
TArray<Tag>& TagStack() {
    // Run() empties this array at its start and its end. A sink must therefore not start another
    // layout from inside its callbacks, as that would drop the open tags of the one in progress.
    static TArray<Tag> stack;
    return stack;
}

// Walks the text once from top to bottom, with y pointing up, so m_top shrinks as lines are
// placed. Text goes to the sink in runs of one style, each inside the current band m_flow; image
// tags narrow the band and DropFloats() widens it again. The layout draws nothing itself: the
// sink's answers tell how far the text got.
class Layout {
public:
    Layout(const CtlTextMlStyle& base, float controlLineHeight, const FrameRect& rect, FrameRect* boundsOut,
           const TArray<HGrMaterial>& images, CtlTextMlSink* sink)
        : m_base(base), m_controlLineHeight(controlLineHeight), m_rect(rect), m_boundsOut(boundsOut),
          m_images(images), m_sink(sink) {
        m_top = rect.y1;
        m_flow = FlowRect{rect.x0, rect.x1, rect.y0};
        m_style = base;
        m_lineHeight = LineHeightOf(base);
        // Taken from the control's line height, not the current font's, so that closing an indent
        // moves the left edge back by the same distance as opening it did, whatever fonts were
        // used in between.
        m_indentStep = 3 * controlLineHeight;
    }

    void Run(const char16_t* text);

private:
    // The band open to text: its left and right edges, and the height down to which they hold. The
    // bottom is that of the rectangle, or the highest lower edge among the images beside the text.
    struct FlowRect {
        float left, right, bottom;
    };

    float LineHeightOf(const CtlTextMlStyle& style) const {
        return style.textStyle == FRAME_TEXT_STYLE_DEFAULT ? m_controlLineHeight
                                                          : FrameGetTextStyleHeight(style.textStyle);
    }
    // Line height plus a gap of 2. DropFloats() and Image() write out the same sum when they move
    // below the current line, so the three must change together.
    float Advance() const { return m_lineHeight + 2; }
    // Moves the top below the line the pen is on and puts the pen back at the start. With m_top at
    // 400, m_pen[1] at -28 and a height of 12, the new top is 400 - 28 - 12 = 360.
    void EndLine(float height) {
        m_top += m_pen[1] - height;
        m_pen[0] = m_pen[1] = 0;
    }
    void AddBounds(const FrameRect& r) {
        if (!HasArea(r) || !m_boundsOut)
            return;
        // The first rectangle replaces the bounds instead of being joined to them; otherwise the
        // initial (0, 0, 0, 0) would stretch the result to the origin.
        if (!m_anyBounds) {
            *m_boundsOut = r;
            m_anyBounds = true;
            return;
        }
        FrameRect& b = *m_boundsOut;
        b = FrameRect{std::min(b.x0, r.x0), std::min(b.y0, r.y0), std::max(b.x1, r.x1), std::max(b.y1, r.y1)};
    }
    void RebuildStyle();
    // Answers false when the layout stops.
    bool TextRun(const char16_t** text, u32 length);
    void DropFloats();
    void Image(const Tag& tag, const char16_t* context);
    void Bullet(const TagParams& params);

    // Held by reference, as are the images, so both must outlive the layout.
    const CtlTextMlStyle& m_base;
    const float m_controlLineHeight;
    const FrameRect m_rect;
    FrameRect* m_boundsOut;
    bool m_anyBounds = false;
    const TArray<HGrMaterial>& m_images;
    CtlTextMlSink* m_sink;

    CtlTextMlStyle m_style;
    bool m_styleChanged = true;
    float m_top = 0;
    // Position of the next character, x then y, relative to the band's left edge and m_top. The
    // sink moves it during a run, and the layout only puts it back to zero.
    float m_pen[2] = {0, 0};
    float m_lineHeight = 0;
    float m_indentStep = 0;
    FlowRect m_flow{};
    TArray<Float> m_floats{8};
    // Set by the first run that takes a character and not cleared afterwards. Images placed before
    // any text start at the very top; later ones go below the current line.
    bool m_tookText = false;
    // Characters still to be taken literally after a "<quote" tag, in which "<" is plain text.
    u32 m_quote = 0;
};

// Starts again from the base style and applies the open tags from the outermost to the innermost,
// so the inner ones win. Because nothing is undone step by step, a closing tag can take its
// partner out of the middle of the stack.
void Layout::RebuildStyle() {
    const u32 oldNesting = m_style.nesting;
    const float oldHeight = m_lineHeight;
    m_style = m_base;
    for (const Tag& tag : TagStack()) {
        const TagParams& p = tag.params;
        switch (tag.id & TAG_ID_MASK) {
        case TAG_A:
            m_style.link = 1;
            m_style.linkId = p.Has(PARAM_VALUE) ? p.value : 0xFFFFFFFFu;
            if (p.Has(PARAM_COLOR)) {
                m_style.linkColor = p.color;
                m_style.hoverColor = Brighten(p.color);
            }
            // Must come after the "color=" step, which sets a hover colour derived from the link
            // colour; an explicit "hoverColor=" replaces that.
            if (p.Has(PARAM_HOVER_COLOR))
                m_style.hoverColor = p.hoverColor;
            StrCopy(m_style.linkText, p.Has(PARAM_TEXT) ? p.text : u"", CTLTEXTML_TEXT_CHARS);
            break;
        case TAG_B:
            m_style.textFlags |= 1;
            break;
        case TAG_C:
            // A "<c" with no value, or with one that failed to convert, gives opaque white, not
            // the colour of the enclosing tag.
            m_style.textColor = p.Has(PARAM_VALUE) ? p.value : 0xFFFFFFFFu;
            break;
        case TAG_FONT:
            if (p.Has(PARAM_VALUE))
                m_style.textStyle = p.value;
            break;
        case TAG_U:
            m_style.textFlags |= 0x100;
            break;
        case TAG_S:
            m_style.textFlags |= 0x80;
            break;
        case TAG_INDENT:
        case TAG_LI:
            ++m_style.nesting;
            break;
        default:
            break;
        }
    }
    m_lineHeight = LineHeightOf(m_style);
    // The edge moves by the change in nesting, not to an absolute place, so that the room taken by
    // an image on the left is kept. With a control line height of 12, one more level moves it 36
    // to the right.
    m_flow.left += m_indentStep * ((float)m_style.nesting - (float)oldNesting);
    // Lines have a single height, so a font of another height starts a new line. The old height is
    // used because it is the old line that ends here.
    if (m_lineHeight != oldHeight)
        EndLine(oldHeight);
    m_styleChanged = false;
}

// Removes the images whose lower edge the text has reached, which are those at the band's bottom
// or above it. With lower edges at 300 and 250 and the bottom at 300, the first goes and the
// bottom becomes 250; with none left it becomes the rectangle's own.
void Layout::DropFloats() {
    bool flowed = false, any = false;
    // The index advances only when an element is kept, since after a removal another element may
    // stand at the same index.
    for (u32 i = 0; i < m_floats.Count();) {
        const Float f = m_floats[i];
        if (f.rect.y0 < m_flow.bottom) {
            ++i;
            continue;
        }
        any = true;
        m_floats.Remove(i);
        if (!f.textFlow)
            continue;
        flowed = true;
        m_pen[0] = 0;
        if (m_flow.left > f.rect.x0)
            m_flow.left = m_rect.x0;
        if (m_flow.right < f.rect.x1)
            m_flow.right = m_rect.x1;
    }
    // The wider band starts on a fresh line, as a line already begun was fitted to the narrow one.
    // This is done once, even when several images end together.
    if (flowed) {
        m_top += m_pen[1] - m_lineHeight - 2;
        m_pen[1] = 0;
    }
    if (any) {
        m_flow.bottom = m_rect.y0;
        for (const Float& f : m_floats)
            m_flow.bottom = std::max(m_flow.bottom, f.rect.y0);
    }
}

bool Layout::TextRun(const char16_t** text, u32 length) {
    const float advance = Advance();
    // Whole lines that fit above the band's bottom; the run rectangle then gets one more, so it
    // has at least one line and reaches past the bottom. With the top at 400, the bottom at 360
    // and an advance of 14, two lines fit and the rectangle goes down to 400 - 42 = 358.
    const float lines = std::max(0.0f, std::floor((m_top - m_flow.bottom) / advance));
    const FrameRect runRect{m_flow.left, m_top - (lines + 1) * advance, m_flow.right, m_top};
    FrameRect bounds{0, 0, 0, 0};
    u32 taken = m_sink->Run(m_style, runRect, m_pen, *text, length, &bounds);
    ASSERTMSG(taken <= length, "outputSnippetCharCount <= idealSnippetCharCount");
    if (taken) {
        m_tookText = true;
        if ((*text)[taken - 1] == u'\n') {
            m_top -= advance;
            m_pen[0] = 0;
            // The line opened by the newline counts as used, so that a trailing newline adds to
            // the measured height.
            if (HasArea(bounds))
                bounds.y0 -= advance;
        }
    }
    AddBounds(bounds);
    // Either the text came down to the band's bottom or the sink could not place it all there; in
    // both cases the images ending at that height no longer stand beside what follows.
    if ((HasArea(bounds) && bounds.y0 <= m_flow.bottom) || taken < length)
        DropFloats();
    *text += taken;
    if (m_quote)
        m_quote -= std::min(m_quote, taken);
    // Leftover text goes on only if the sink took something and the run rectangle ended above the
    // bottom of the whole rectangle, as happens beside an image. With no image the rectangle
    // reaches below the bottom, so leftover text ends the layout. Requiring progress also keeps
    // Run() from looping forever.
    return taken == length || (runRect.y0 > m_rect.y0 && taken != 0);
}

// Called after the item's line has begun and the indent is applied, so m_flow.left and m_top are
// those of its text. With the left edge at 36, a control line height of 12, a size of (8, 8) and
// no offset, the bullet spans x from 22 to 30. It is not added to the bounds.
void Layout::Bullet(const TagParams& params) {
    const CtlTextMlBullet& bullet = CtlTextMlBulletGet();
    if (!bullet.material || !m_sink->PlacesImages())
        return;
    const FrameVec2 size = params.Has(PARAM_SIZE) ? params.size : bullet.size;
    const float right = m_flow.left - m_controlLineHeight / 2 + bullet.offset.x;
    const float top = m_top + bullet.offset.y;
    CtlTextMlImage image{m_sink->WantsMaterials() ? bullet.material : nullptr,
                         FrameRect{right - size.x, top - size.y, right, top}, bullet.artSize, bullet.viewPos,
                         bullet.size};
    m_sink->Image(m_style, image);
}

void Layout::Image(const Tag& tag, const char16_t* context) {
    TagParams p = tag.params;
    const bool hasIndex = p.Has(PARAM_VALUE), hasFile = p.Has(PARAM_FILE_ID);
    if (hasIndex && hasFile)
        LogMarkup("CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a "
                  "file ID. Only one will be used. Context: \"%s\".",
                  context);
    if (p.Has(PARAM_VIEW_SIZE) && !p.Has(PARAM_ART_SIZE))
        LogMarkup("CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
                  "specifying the artwork size. Context: \"%s\".",
                  context);
    // The index is tested first, so it wins when a file ID is given as well.
    if (hasIndex) {
        if (p.value >= m_images.Count()) {
            const u32 count = m_images.Count();
            LogMarkup("CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
                      "filenames have been specified (max image index = %u). Context: \"%s\".",
                      context, p.value, count, count ? count - 1 : 0u);
            return;
        }
    } else if (hasFile) {
        if (!p.fileId || p.fileId > FILE_ID_MAX_ENCODABLE || !FileExistsInArchive(nullptr, p.fileId, 0)) {
            LogMarkup("CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in "
                      "this client's archive. Context: \"%s\".",
                      context, p.fileId);
            return;
        }
    } else {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
                  "specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
                  context);
        return;
    }
    // The size is the one parameter besides the source that has no default; the artwork and view
    // sizes fall back to it below, so it has to be checked before them.
    if (!p.Has(PARAM_SIZE)) {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
                  "\"size=(32,32)\" Context: \"%s\".",
                  context);
        return;
    }
    if (!p.Has(PARAM_HALIGN))
        p.halign = HALIGN_LEFT;
    if (!p.Has(PARAM_ART_SIZE))
        p.artSize = p.size;
    if (!p.Has(PARAM_VIEW_POS))
        p.viewPos = FrameVec2{0, 0};
    if (!p.Has(PARAM_VIEW_SIZE))
        p.viewSize = p.size;
    if (!p.Has(PARAM_CONSUME_V))
        p.consumeV = 0;
    if (!p.Has(PARAM_TEXT_FLOW))
        p.textFlow = 1;
    // Checked after the defaults are filled in, so a zero "size=" is caught too. The comparison is
    // strict: a single zero dimension drops the image.
    auto positive = [](FrameVec2 v) { return v.x > 0 && v.y > 0; };
    if (!positive(p.size) || !positive(p.artSize) || !positive(p.viewSize)) {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
                  "Context: \"%s\".",
                  context);
        return;
    }

    if (m_tookText) {
        m_top += m_pen[1] - m_lineHeight - 2;
        m_pen[0] = m_pen[1] = 0;
    }
    const float w = p.size.x, h = p.size.y;
    float x0;
    if (p.halign == HALIGN_RIGHT)
        x0 = m_flow.right - w;
    else if (p.halign == HALIGN_CENTER)
        x0 = (m_flow.left + m_flow.right - w) / 2;
    else
        x0 = m_flow.left;
    const FrameRect rect{x0, m_top - h, x0 + w, m_top};

    HGrMaterial material = nullptr;
    bool ownMaterial = false;
    if (m_sink->WantsMaterials()) {
        if (hasIndex) {
            // Borrowed from the caller's array, hence not closed below. A material made from a
            // file ID belongs to this method and is closed right after the sink's call, so a sink
            // that wants to keep it must hold its own reference.
            material = m_images[p.value];
        } else {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(p.fileId, path);
            material = CtlTextMlMaterialFromFile(path, CTLTEXTML_IMAGE_ARG);
            ownMaterial = true;
        }
    }
    m_sink->Image(m_style, CtlTextMlImage{material, rect, p.artSize, p.viewPos, p.viewSize});
    if (ownMaterial)
        HandleCloseSafe(material);
    AddBounds(rect);

    // No text runs beside a centred image: the top moves below it and the band stays as it was.
    if (p.halign == HALIGN_CENTER) {
        m_top -= h;
        return;
    }
    FlowRect flow = m_flow;
    if (p.halign == HALIGN_RIGHT)
        flow.right -= w;
    else
        flow.left += w;
    // Worked out before "consumeV" lowers the top. With consumption the new top equals the image's
    // lower edge, so the band has no height left, the test below fails, and the text goes on under
    // the image at full width.
    flow.bottom = std::max(flow.bottom, m_top - h);
    if (p.consumeV)
        m_top -= h;
    // The narrowed band is adopted only if it has width and height. For a band from 0 to 300 with
    // its top at 400, an image of (100, 50) on the left leaves 100 to 300 down to 350.
    if (!(flow.left < flow.right) || !(flow.bottom < m_top))
        return;
    m_flow = flow;
    m_floats.Add(Float{p.textFlow, rect});
}

// Each pass handles either a stretch of text or one tag. Style changes are only marked by the tags
// and applied at the next pass, so several tags in a row cost a single rebuild.
void Layout::Run(const char16_t* text) {
    TArray<Tag>& stack = TagStack();
    stack.SetCount(0);
    while (*text) {
        if (m_styleChanged)
            RebuildStyle();
        if (m_quote || *text != u'<') {
            u32 length = 0;
            if (m_quote) {
                // The NUL ends the stretch even when the quote count is larger than the text that
                // is left.
                while (length < m_quote && text[length])
                    ++length;
            } else {
                while (text[length] && text[length] != u'<')
                    ++length;
            }
            if (!TextRun(&text, length))
                break;
            continue;
        }
        const char16_t* context = text;
        u32 id;
        const char16_t* p = text;
        // An unknown tag is dropped up to its ">" and its content is laid out as ordinary text;
        // without a ">" the layout ends here.
        if (!TokenTableFindPrefix(&T().tags, &p, &id)) {
            LogMarkup("CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", context);
            const char16_t* close = StrChr(text, u'>');
            if (!close)
                break;
            text = close + 1;
            continue;
        }
        // The parameters start zeroed, so no bit is set before the series is read.
        Tag tag{id, {}};
        p = ConvertParamSeries(p, &tag.params, context);
        if (*p != u'>') {
            // The tag runs to the end of the text: what came before it stands.
            LogMarkup("CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", context);
            break;
        }
        text = p + 1;
        if ((id & TAG_CLOSE) == TAG_CLOSE) {
            // Searched from the innermost tag outwards, so "</b" closes the latest "<b" even with
            // other tags opened since; those stay open. A closing tag without a partner has no
            // effect.
            for (u32 i = stack.Count(); i--;) {
                if ((stack[i].id & TAG_ID_MASK) == (id & TAG_ID_MASK)) {
                    stack.Remove(i);
                    m_styleChanged = true;
                    break;
                }
            }
            continue;
        }
        if (id & TAG_OPEN) {
            if (stack.Count() >= CTLTEXTML_MAX_OPEN_TAGS) {
                LogMarkup("CtlTextMl::Markup() ERROR: Too many open tags; the tag is ignored. Context: \"%s\".",
                          context);
                continue;
            }
            stack.Add(tag);
            m_styleChanged = true;
            if ((id & TAG_ID_MASK) == TAG_LI) {
                // Cannot wait for the next pass: EndLine() needs the height of the item's style,
                // and Bullet() needs the left edge already moved by the new nesting level.
                RebuildStyle();
                EndLine(m_lineHeight);
                Bullet(tag.params);
            }
            continue;
        }
        switch (id) {
        case TAG_BR:
            EndLine(m_lineHeight);
            break;
        case TAG_BRX:
            // One and a half lines, snapped to the pixel grid so that the text below it does not
            // start at a fraction of a pixel.
            EndLine(FrameSnapToPixel(m_lineHeight * 1.5f));
            break;
        case TAG_P:
            EndLine(2 * m_lineHeight);
            break;
        case TAG_QUOTE:
            m_quote = tag.params.Has(PARAM_VALUE) ? tag.params.value : 0;
            break;
        case TAG_IMG:
            // A sink that places no images skips the tag as a whole, so the image takes no room in
            // that layout either.
            if (m_sink->PlacesImages())
                Image(tag, context);
            break;
        default:
            break;
        }
    }
    stack.SetCount(0);
}

}  // namespace

CtlTextMlStyle CtlTextMlDefaultStyle() {
    // Fields not set here are zero: no link, no nesting, no text flags.
    CtlTextMlStyle style{};
    style.linkColor = 0xFF64BEEB;
    // The same bit that a "<u" tag sets in the text flags, 0x100.
    style.linkTextFlags = 256;
    style.hoverColor = 0xFF78D2FF;
    style.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    return style;
}

// A single bullet shared by every layout. The reference is writable, and a null material means
// that no bullet is drawn.
CtlTextMlBullet& CtlTextMlBulletGet() {
    static CtlTextMlBullet bullet{};
    return bullet;
}

void CtlTextMlMarkup(const CtlTextMlStyle& base, float lineHeight, const FrameRect& rect, FrameRect* bounds,
                     const char16_t* text, const TArray<HGrMaterial>& images, CtlTextMlSink* sink) {
    ASSERTMSG(text, "text");
    ASSERTMSG(sink, "sink");
    // Cleared first, so the caller gets an empty rectangle when nothing with an area is placed. A
    // null pointer means that the bounds are not wanted.
    if (bounds)
        *bounds = FrameRect{0, 0, 0, 0};
    Layout layout(base, lineHeight, rect, bounds, images, sink);
    layout.Run(text);
}

// Answers null when the texture cannot be created; otherwise the caller owns the material and has
// to close it.
HGrMaterial CtlTextMlMaterialFromFile(const char16_t* fileName, u32 arg) {
    ASSERTMSG(fileName, "filename");
    HGrTexture texture = GrTextureCreateFromFile(fileName, 48);
    if (!texture)
        return nullptr;
    const u32 op = 7;
    // The count of 1 covers one texture, one op and one arg, which is why single variables are
    // passed by address here.
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 992, 0);
    // Gives up this function's own handle; from here on the material has to keep the texture
    // alive.
    HandleClose(texture);
    return material;
}
