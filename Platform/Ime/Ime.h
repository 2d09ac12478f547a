// Input methods. The game draws the composition, candidate and reading windows itself: this
// layer keeps the focus edit's mirrored text, turns what the platform's input method does
// (SDL2's text-editing events on this platform, a scripted engine in tests) into the input
// layer's input-method records, and carries out the edit control's and the candidate window's
// commands.
//
// Records reach the input layer as private messages posted to the window (OsInputPostMessage)
// that ImeTranslateTsfMessage turns into input records of types 4 to 12:
//   0x8004 a whole record (status 8, selection 11)    0x8005 a composition (12)
//   0x8006 a candidate list shown (5)                 0x8007 a candidate list changed (4)
//   0x8008 the candidate list closed (6)              0x8009 a reading (9)
//   0x800A the reading ended (10)
// The blocks are MemAlloc'd; whoever takes the input record frees them.
//
// Window thread (the event thread on this platform) only.
#pragma once

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    IME_MSG_RECORD = 0x8004,
    IME_MSG_COMPOSITION = 0x8005,
    IME_MSG_CANDIDATES_OPEN = 0x8006,
    IME_MSG_CANDIDATES_CHANGE = 0x8007,
    IME_MSG_CANDIDATES_CLOSE = 0x8008,
    IME_MSG_READING = 0x8009,
    IME_MSG_READING_END = 0x800A,
};

// Input-method languages.
enum : u32 {
    IME_LANG_NONE = 0,
    IME_LANG_KOREAN = 1,
    IME_LANG_CHT = 2,  // traditional Chinese
    IME_LANG_CHS = 3,  // simplified Chinese
    IME_LANG_JAPANESE = 4,
};

// Input record types (the event layer's EVT_IME_RECORD_*).
enum : int {
    IME_RECORD_CANDIDATES_CHANGE = 4,
    IME_RECORD_CANDIDATES_OPEN = 5,
    IME_RECORD_CANDIDATES_CLOSE = 6,
    IME_RECORD_STATUS = 8,
    IME_RECORD_READING = 9,
    IME_RECORD_READING_END = 10,
    IME_RECORD_SELECTION = 11,
    IME_RECORD_COMPOSITION = 12,
};

constexpr u32 IME_MAX_PAGE = 10;        // candidates on a page
constexpr u32 IME_MAX_STRING = 255;     // units of a candidate or composition string
constexpr u32 IME_MAX_CLAUSES = 256;

// ---- The platform's input method --------------------------------------------------------

// What the layer asks of the platform (Platform/Sdl's engine, a fake in tests). A member left
// null does nothing.
struct ImeEngineProcs {
    // Drops the platform's composition (its candidate window closes with it).
    void (*reset)();
    // The caret rectangle, in window pixels.
    void (*setRect)(i32 x0, i32 y0, i32 x1, i32 y1);
    // The locale the language falls back to (LC_ALL, LC_CTYPE, LANG); null: the environment.
    const char* (*locale)();
};
void ImeSetEngine(const ImeEngineProcs* procs);

// The engine's events. A composition shown: its text, the caret (SDL's start) and the length of
// the converted part that follows it, both in units of the text; an empty text without a commit
// cancels. False when input-method input is disabled (the event is dropped).
bool ImeEngineEditing(const char16_t* text, u32 length, i32 cursor, i32 selectionLength);
// Text committed. True when it ended a composition (a result record was posted); false when the
// caller delivers it as typed characters.
bool ImeEngineCommit(const char16_t* text, u32 length);

// The language of a composition (Hangul 1, kana 4) or else of the locale.
u32 ImeLanguageOf(const char16_t* text, u32 length, const char* locale);

// ---- The operations of the window, the back end and the edit control -----------------------

void ImeInit();
void ImeAttachWindow(void* window);
void ImeShutdown(void* window);
void ImeEnable(void* window);
void ImeDisable(void* window);
bool ImeIsEnabled();
// The input layer's translations (OsImeHooks): input-method window messages (none arrive on
// this platform) and the private messages above.
bool ImeTranslateMessage(const OsInputRawMsg& msg, OsInputEvent* event);
bool ImeTranslateTsfMessage(const OsInputRawMsg& msg, OsInputEvent* event);
// Whether the input method swallowed a key the pump took: never on this platform.
bool ImeGetMessageSwallowed(const OsInputRawMsg& msg);
void ImeOnFocusGained();
void ImeOnFocusLost();
// Device commands 2 to 6. The platform's own candidate window cannot be driven: 2, 3 and 4
// do nothing.
void ImeCloseCandidates(void* window, u32 list);
void ImeSelectCandidate(void* window, u32 list, u32 index);
void ImeSelectCandidatePage(void* window, u32 list, u32 value);
void ImeCancelComposition(void* window);
void ImeCompleteComposition(void* window);
// The focus edit's mirror.
void ImeSetText(const char16_t* text, u32 count);
void ImeSetSelection(u32 cursor, u32 start, u32 end);
void ImeSetRect(i32 x0, i32 y0, i32 x1, i32 y1);
// Page keys for the platform's candidate list: nothing on this platform.
void ImeSendPageDown();
void ImeSendPageUp();
void ImeSetFullScreen(bool fullScreen);
bool ImeGetFullScreen();

// ---- Records ------------------------------------------------------------------------------

struct ImeClause {
    u32 start, end, attribute;
};

// The composition state.
struct ImeComposition {
    u32 start = 0, end = 0;  // the composition's range in the text
    u32 cursor = 0;
    u32 composing = 0;
    u32 koreanCursor = 0;
    TArray<char16_t> text{256};  // followed by a 0 that the count includes
    TArray<ImeClause> clauses{16};
};

// A clause attribute of the platform (0 input ... 5 fixed converted), else 6.
u32 ImeClauseAttribute(u32 attribute);
// The composition record: nine words {start, end, cursor, composing, Korean cursor, clause
// count, text bytes (terminator included), clause bytes, their sum}, the text, the clauses.
void* ImeBuildComposition(const ImeComposition& state);

// A page of candidates as the platform gives it.
struct ImeCandidatePage {
    u32 layout;      // 1 for Chinese and Japanese lists
    u32 count;       // candidates in the list
    u32 flag2;
    i32 selection;   // -1: none
    u32 pageStart;
    u32 pageSize;
    const char16_t* const* strings;  // the page's candidates
    u32 stringCount;
};
// The candidate record: eight words {layout, count, flag 2, selection, page start, page size
// (at most 10), strings copied, string bytes}, then the strings, each without its units of 32
// or less and cut to 255 units. Korean and unknown Chinese lists report no selection (-1).
void* ImeBuildCandidates(const ImeCandidatePage& page, u32 language, bool identityKnown);
// A reading record: {horizontal, count, error index, 4 x count}, then {unit, 0} per character.
void* ImeBuildReading(const char16_t* text, u32 length, bool horizontal, i32 errorIndex);
// Page starts for a list of count candidates whose pages hold pageSizes[i]: pages of 10 when
// any page holds 10 or more, else of 9. Gives the page size.
u32 ImeRepage(u32 count, const u32* pageSizes, u32 pages, TArray<u32>* starts);
// The bytes of a record built above (its head and what follows).
u32 ImeRecordBytes(int type, const void* record);
