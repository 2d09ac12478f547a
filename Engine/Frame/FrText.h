// Frame text: the font registry (font set x size step x style), the font cache, the text-style
// table, the line layout with word wrapping and East Asian line breaking, and the decoding of
// coded strings for frames. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"

DECLARE_HANDLE(HGrFont);

// ---- The fonts of the graphics core, taken at start-up (Kx/Main/MainWireEngine.cpp) --------
// A member left null answers as a fixed-width font would: every character 0.5 x the height
// wide, wide characters 1.0 x; fonts are null handles, cells {height, height} and no text
// model is built. Tests give their fakes through the same table.
struct FrameFontProcs {
    HGrFont (*create)(u32 flags, const u32 extents[2]);
    HGrFont (*createDefault)();
    void (*addRange)(HGrFont font, u16 firstChar, u16 termChar, const char16_t* fileName);
    void (*getCellSize)(u32 out[2], HGrFont font);
    // How many of the characters fit maxWidth at the height, and the width they take (units of
    // the height); either output may be null.
    void (*measureText)(HGrFont font, const char16_t* text, u32 length, float maxWidth, float height, u32 flags,
                        u32* chars, float* width);
    HGrModel (*buildModel)(HGrFont font, const char16_t* text, u32 length, float height, const float pos[3],
                           const float clip[4], const u32* color, u32 flags);
};
void FrameSetFontProcs(const FrameFontProcs* procs);
const FrameFontProcs& FrameFonts();
// The null table's measure: the fixed-width answer above.
void FrameFontMeasureFixed(HGrFont font, const char16_t* text, u32 length, float maxWidth, float height, u32 flags,
                           u32* chars, float* width);

// ---- Registry and styles -----------------------------------------------------------------

constexpr u32 FRAME_TEXT_STYLE_DEFAULT = 0xFFFFFFFFu;

struct FrameCharRange {
    u32 first, last;
};

struct FrameTextStyle {
    u32 fontIndex;
    u32 flags;
    u32 color;  // ARGB
    const char16_t* name;
};

void FrameFontRegister(u32 fontSet, u32 sizeStep, u32 style, u32 flags, const u32 extents[2], u32 fileCount,
                       const char16_t* const* filenames, const FrameCharRange* charRange);
void FrameTextStyleRegister(u32 style, u32 fontIndex, u32 flags, u32 color, const char16_t* name);
i32 FrameTextStyleFind(const char16_t* name);
FrameTextStyle FrameTextStyleGet(u32 style);
// A new font handle (close it; may be null without fonts), the line height in UI units and the
// slot's flags.
void FrameFontGet(u32 fontIndex, HGrFont* font, float* height, u32* flags);
void FrameFontSetLanguage(u32 fontSet);
void FrameFontSetSizeStep(i32 step);
void FrameFontFlush();
// The interface text scale: 1 + 0.1 x step below step 0, else the current row's style-0 height
// over the base row's.
float FrameFontGetScale();
// Forgets the registry, the styles and the cache (shutdown and tests).
void FrameFontReset();

// ---- Layout -------------------------------------------------------------------------------

namespace FrameTextAlign {
enum : u32 {
    CENTER_H = 0x01,
    RIGHT = 0x02,
    CENTER_V = 0x04,
    BOTTOM = 0x08,
    SINGLE_LINE = 0x10,
};
}  // namespace FrameTextAlign

struct TextLine {
    const char16_t* start;
    u32 drawn;
    u32 consumed;
    FrameRect rect;
};

struct TextLayoutResult {
    enum : u8 {
        WANT_RECT = 1,
        WANT_CONSUMED = 2,
        WANT_LINES = 4,
        USE_FLOW = 8,
    };
    u8 flags;
    FrameRect* rect;
    u32* consumed;
    TArray<TextLine>* lines;
    float* flow;  // {x advance, y offset}
};

bool FrameTextIsWideChar(char16_t c);
bool FrameTextCanBreak(const char16_t* pos, const char16_t* lineStart);
// Fits one line: the drawn count and width; advances *cursor and lowers *remaining by what the
// line consumed.
u32 FrameTextFitLine(const char16_t** cursor, u32* remaining, float width, float indent, u32 alignFlags,
                     HGrFont font, float height, u32 fontFlags, float* drawnWidth);
// textStyle: the frame's style, used for FRAME_TEXT_STYLE_DEFAULT. length -1: to the NUL.
void FrameTextLayout(u32 textStyle, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                     u32 style, u32 fontFlags, u32 color, TextLayoutResult* result, TArray<HGrModel>* models);

// Frame API on the frame's text style.
float FrameGetFontHeight(FrameId frameId);
float FrameGetTextStyleHeight(u32 style);
void FrameMeasureText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                      u32 style, u32 fontFlags, TextLayoutResult* result);
void FrameLayoutText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                     u32 style, u32 fontFlags, u32 color, TextLayoutResult* result, TArray<HGrModel>* models);
void FrameSetTextStyle(FrameId frameId, u32 style);
u32 FrameGetTextStyle(FrameId frameId);

// wparam of a message sent by FrameSendTextMessage.
struct FrameTextMessage {
    const char16_t* text;
    u32 options;
    FrameRect rect;
    u32 length;
    u32 alignFlags;
    u32 fontFlags;
    TextLayoutResult* result;
    TArray<HGrModel>* models;
};
// Adds the record's text to layer 6 in the frame's own style and colour: what a control does
// with the text messages it sends itself when no procedure stacked above answers them.
void FrameAddTextParams(FrameId frameId, const FrameTextMessage& params);
i32 FrameSendTextMessage(FrameId frameId, u32 msgId, const char16_t* text, u32 length, const FrameRect& rect,
                         u32 alignFlags, u32 fontFlags, u32 options, TextLayoutResult* result,
                         TArray<HGrModel>* models);

// ---- Decoding ----------------------------------------------------------------------------

// wparam of FRAME_MSG_TEXT_DECODED.
struct FrameTextDecoded {
    u32 key;
    const char16_t* text;
};
// A request with the same frame and key replaces the pending one. flags: the request flags of
// TextDecodeEx (TEXT_DECODE_QUOTE_MARKUP for a control that reads markup).
void FrameDecodeText(FrameId frameId, const char16_t* codedString, u32 key, u32 flags = 0);
// Cancels the frame's pending requests (its destruction).
void FrameTextCancelRequests(FrameId frameId);
u32 FrameTextPendingCount();
