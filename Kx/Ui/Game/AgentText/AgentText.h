// The texts that float over agents in the game view: rising texts and numbers, names with an
// optional second line, speech bubbles and party labels. Each is a child frame of the game view
// bound to one agent; names, bubbles and party labels are kept apart every rendered frame by the
// overlap avoidance, the floaters side-step once when they are made. The game view starts the
// module with itself (AtInitialize, AtShutdown), runs the avoidance on every render
// (AtAvoidUpdate) and creates the frames with the procedures below from the client modules' UI
// messages, whose words are the create records. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// The child codes of the texts of an agent: agent id + range. Agent ids are below
// AT_AGENT_RANGE; a record naming one past it is refused.
constexpr u32 AT_AGENT_RANGE = 0x1000000;
enum : u32 {
    AT_RANGE_FLOAT = 0x1000000,
    AT_RANGE_MONOLOG = 0x2000000,
    AT_RANGE_NAME = 0x3000000,
    AT_RANGE_PARTY = 0x4000000,
};

// The art the texts draw with, by file id (content outside the manifests): the number glyph
// sheets in the order of the number materials (kind 0 positive, kind 2, any other kind, kind 0
// not positive without a source or from a neutral one, kind 0 not positive from another), the
// bubble's texture, the name's status marker and framed panel, and the party label's icon.
constexpr u32 AT_NUMBER_SHEET_FILES[5] = {265565, 265566, 265569, 265567, 265568};
constexpr u32 AT_BUBBLE_FILE = 144538, AT_MARKER_FILE = 379423, AT_PANEL_FILE = 143005, AT_PARTY_ICON_FILE = 9125;
// All of it, which the texts ask the download for at their start, ahead of the background
// download (flags 0x10).
constexpr u32 AT_ART_FILES[] = {AT_NUMBER_SHEET_FILES[0], AT_NUMBER_SHEET_FILES[1], AT_NUMBER_SHEET_FILES[2],
                                AT_NUMBER_SHEET_FILES[3], AT_NUMBER_SHEET_FILES[4], AT_BUBBLE_FILE,
                                AT_MARKER_FILE,           AT_PANEL_FILE,            AT_PARTY_ICON_FILE};
constexpr u32 AT_ART_DOWNLOAD_FLAGS = 0x10;

// The floaters' create record, the words of UI_MSG_AGENT_FLOAT_TEXT, _NUMBER and _EFFECT (each
// kind reads its own fields): agent, kind, coded text (the skill-name line of a number, may be
// null), ARGB colour, text style, fast rise, skill (0 none), icon mode, source agent (0 none)
// and the signed number.
enum : u32 {
    AT_FLOAT_AGENT,
    AT_FLOAT_KIND,
    AT_FLOAT_TEXT,
    AT_FLOAT_COLOR,
    AT_FLOAT_TEXT_STYLE,
    AT_FLOAT_FAST,
    AT_FLOAT_SKILL,
    AT_FLOAT_ICON_MODE,
    AT_FLOAT_SOURCE,
    AT_FLOAT_NUMBER,
    AT_FLOAT_WORDS,
};
enum : u32 { AT_ICON_MODE_ICON = 1, AT_ICON_MODE_NAME_LINE = 2 };

// The name's create record (also UI_MSG_AGENT_TEXT_SHOW and _UPDATE): agent, background,
// clickable, coded name (required), z order (signed), name colour (used when its alpha is
// non-zero), name text style, name text flags, coded description (may be null or empty), its
// colour and its text style.
enum : u32 {
    AT_NAME_AGENT,
    AT_NAME_BACKGROUND,
    AT_NAME_CLICKABLE,
    AT_NAME_TEXT,
    AT_NAME_Z_ORDER,
    AT_NAME_COLOR,
    AT_NAME_TEXT_STYLE,
    AT_NAME_TEXT_FLAGS,
    AT_NAME_DESCRIPTION,
    AT_NAME_DESC_COLOR,
    AT_NAME_DESC_TEXT_STYLE,
    AT_NAME_WORDS,
};

// The speech bubble's create record: agent, coded text, duration in ms (0: from the text's
// length), cut long texts (non-zero).
enum : u32 { AT_MONOLOG_AGENT, AT_MONOLOG_TEXT, AT_MONOLOG_MS, AT_MONOLOG_CUT, AT_MONOLOG_WORDS };

// The party label's create record: the player, the count of players it stands for, and its ARGB
// colour (white for one, cyan for more).
struct AtPartyCreate {
    u32 playerId;
    u32 count;
    u32 color;
};
constexpr u32 AT_PARTY_COLOR_ONE = 0xFFFFFFFF, AT_PARTY_COLOR_MANY = 0xFF00FFFF;

// The name's own message: the update record forwarded by the game view.
constexpr u32 AT_NAME_MSG_UPDATE = 0x1000001C;
// The bubble's: the text it shows, cleaned and filtered (lparam: TArray<char16_t>*, with its NUL).
constexpr u32 AT_MONOLOG_MSG_GET_TEXT = FRAME_MSG_EX;

// Start and stop with the game view; the avoidance pass of one rendered frame.
void AtInitialize();
void AtShutdown();
void AtAvoidUpdate(f32 seconds);

// The frame procedures; the create parameter is the address of the record's words (the party
// label's: an AtPartyCreate). A record naming an agent past the range, or a name or bubble
// without its text, is refused: the frame is made empty and destroys itself.
i32 AtBaseProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AtFloatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AtModelNumberProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AtModelTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AtNameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AtMonologProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AtPartyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The number floater's glyphs, left to right: 0 to 9 the digits, 10 the sign of negative
// values, 11 that of positive ones. Zero is the one glyph 0; any other value its sign and every
// digit of its magnitude. Returns the count (at most AT_NUMBER_GLYPHS_MAX).
constexpr u32 AT_GLYPH_MINUS = 10, AT_GLYPH_PLUS = 11, AT_GLYPHS = 12;
constexpr u32 AT_NUMBER_GLYPHS_MAX = 11;
u32 AtNumberGlyphs(i32 number, u8 glyphs[AT_NUMBER_GLYPHS_MAX]);

// A vertex of the texts' meshes: position and one texture set.
struct AtVertex {
    f32 x, y, z, u, v;
};
// The number's quads: glyph i (of count) from x = -8 count + 16 i, 32 wide and high (half over
// the next), textured by its cell of the 4 x 4 glyph sheet; 4 vertices and 6 indices a glyph.
void AtNumberGeometry(const u8* glyphs, u32 count, AtVertex* vertices, u16* indices);
// The glyph sheet (material) of a number: kind 0 positive 0; kind 2 1; any other non-zero kind
// 2; kind 0 not positive 3 without a valid source agent or with one of category 3, else 4.
u32 AtNumberMaterialIndex(i32 kind, i32 number, bool sourceValid, u32 sourceCategory);

// A motion curve's value at x: linear or Catmull-Rom through the points (x ascending).
struct AtCurvePoint {
    f32 x, y;
};
f32 AtSplineEval(const AtCurvePoint* points, u32 count, f32 x, bool smooth);

// A speech bubble's text made fit to show: link groups [A;B] shown as [A], paragraph tags at the
// start removed, the chat filter of the level applied and, when cut, a text past 31 characters
// cut to 28 and "...". The text never grows.
void AtMonologCleanText(TArray<char16_t>* text, u32 filterLevel, bool cut);

// The speech bubble's mesh over its content rectangle (x0, y0 bottom-left, x1, y1): a 6 x 4 grid
// of vertices (position, one texture set), the tail's two columns at x0 + tail and x0 + tail + 8
// under the agent; 15 cells of two triangles. tail = the anchor's distance from the frame's left
// edge (clamped into the placed width) - 4, then kept 4 from the left and 12 from the right.
constexpr u32 AT_BUBBLE_VERTICES = 24, AT_BUBBLE_INDICES = 90;
f32 AtBubbleTail(f32 anchorFromLeft, f32 placedWidth, f32 contentWidth);
void AtBubbleMesh(const FrameRect& content, f32 tail, AtVertex vertices[AT_BUBBLE_VERTICES],
                  u16 indices[AT_BUBBLE_INDICES]);
