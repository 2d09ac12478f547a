// The input-method layer: the mirrored text and its composition, the engine's events turned
// into records, the records posted into the input layer and translated back, and the commands.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Ime/ImeInt.h"

namespace {

// The layer's whole state.
struct ImeState {
    // Kept across ImeInit and ImeShutdown, which both save it around the state reset, so an engine
    // may be registered before the layer starts.
    const ImeEngineProcs* engine = nullptr;
    bool initialised = false;
    void* window = nullptr;
    bool enabled = false;
    bool statusPosted = false;  // since the last enable
    bool fullScreen = false;
    u32 language = IME_LANG_NONE;
    u32 candidatesOpen = 0;  // lists shown and not yet ended
    bool candidatesPosted = false;  // the open list's first record went
    ImeComposition comp;
};

ImeState s_ime;

// Puts the terminator in place that TextLength and ReplaceComposition count on; a freshly built
// ImeState has an empty array instead.
void ResetText() {
    s_ime.comp = ImeComposition{};
    s_ime.comp.text.Add(u'\0');
}

// The stored count includes the terminator. On an array without one the subtraction would wrap to
// 4294967295, so callers first make sure that the layer is initialised or a composition is
// running.
u32 TextLength() {
    return s_ime.comp.text.Count() - 1;
}

void EngineReset() {
    if (s_ime.engine && s_ime.engine->reset)
        s_ime.engine->reset();
}

// The input layer queues every post; the translation hands the block to the record's reader.
void Post(u32 message, void* block) {
    OsInputPostMessage(s_ime.window, message, 0, (intptr_t)block);
}

// The record is a copy of the state at this moment, so later edits do not alter what is already
// queued.
void PostComposition() {
    Post(IME_MSG_COMPOSITION, ImeBuildComposition(s_ime.comp));
}

void PostStatus() {
    // Allocated because the message is read only after this function has returned;
    // ImeTranslateTsfMessage copies the record out and frees it.
    auto* record = static_cast<OsInputEvent*>(MemAlloc(sizeof(OsInputEvent), 0, __FILE__, __LINE__));
    *record = OsInputEvent{IME_RECORD_STATUS, 1, 1, (int)s_ime.language, 0, 0};
    Post(IME_MSG_RECORD, record);
    // Stops ImeEngineEditing from guessing the language again until the next ImeEnable.
    s_ime.statusPosted = true;
}

// Replaces the composition range of the text with n units.
void ReplaceComposition(const char16_t* units, u32 n) {
    ImeComposition& c = s_ime.comp;
    const u32 length = TextLength();
    // The start is clamped first because it is the lower bound for the end. With start <= end <=
    // length, the tail length computed below cannot wrap.
    c.start = std::min(c.start, length);
    c.end = std::clamp(c.end, c.start, length);
    // Built in a separate array because head and tail are still read from the old text. With
    // "abcd", range 1 to 3 and units "XYZ", the result is "aXYZd" and the range becomes 1 to 4.
    TArray<char16_t> next{256};
    next.Add(c.text.Ptr(), c.start);
    if (n)
        next.Add(units, n);
    next.Add(c.text.Ptr() + c.end, length - c.end);
    next.Add(u'\0');
    c.text = std::move(next);
    c.end = c.start + n;
}

const char* Locale() {
    if (s_ime.engine && s_ime.engine->locale)
        return s_ime.engine->locale();
    // The usual precedence of the locale variables; one that is set but empty counts as unset.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

// Ends the composition: with the shown text kept (complete) or dropped (cancel). The
// platform's input method is reset unless it ended the composition itself.
void EndComposition(bool keep, bool resetEngine = true) {
    ImeComposition& c = s_ime.comp;
    if (!c.composing)
        return;
    if (!keep)
        ReplaceComposition(nullptr, 0);
    // Collapses the range to a caret behind whatever remains. For a range of 2 to 5, keeping gives
    // 5 for start, end and cursor; cancelling has already pulled the end back to 2, so all three
    // become 2.
    c.start = c.end;
    c.cursor = c.end;
    c.composing = 0;
    c.koreanCursor = 0;
    c.clauses.SetCount(0);
    // Posted with composing already 0 and before the reset: should the engine answer the reset
    // with an empty edit, ImeEngineEditing finds no composition and posts no second record.
    PostComposition();
    if (resetEngine)
        EngineReset();
}

}  // namespace

void ImeSetEngine(const ImeEngineProcs* procs) {
    s_ime.engine = procs;
}

u32 ImeLanguageOf(const char16_t* text, u32 length, const char* locale) {
    // The first Hangul or kana unit decides. Other units, Chinese characters among them, are
    // skipped because they do not tell the languages apart, which leaves the choice to the locale.
    for (u32 i = 0; text && i < length; ++i) {
        const char16_t c = text[i];
        if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F))
            return IME_LANG_KOREAN;
        if (c >= 0x3040 && c <= 0x30FF)
            return IME_LANG_JAPANESE;
    }
    if (!locale)
        return IME_LANG_CHS;
    // Has to come before the bare "zh" test, which would also match these. Only the prefix is
    // compared, so "zh_TW.UTF-8" gives traditional and "zh_CN.UTF-8" simplified Chinese.
    if (!std::strncmp(locale, "zh_TW", 5) || !std::strncmp(locale, "zh_HK", 5))
        return IME_LANG_CHT;
    if (!std::strncmp(locale, "zh", 2))
        return IME_LANG_CHS;
    if (!std::strncmp(locale, "ja", 2))
        return IME_LANG_JAPANESE;
    if (!std::strncmp(locale, "ko", 2))
        return IME_LANG_KOREAN;
    return IME_LANG_CHS;
}

bool ImeEngineEditing(const char16_t* text, u32 length, i32 cursor, i32 selectionLength) {
    if (!s_ime.enabled || !s_ime.initialised)
        return false;
    ImeComposition& c = s_ime.comp;
    if (!text || !length) {
        // An empty composition without a commit: the player cancelled it. The platform's input
        // method already ended it; a reset now could drop a commit on its way.
        if (c.composing)
            EndComposition(false, false);
        return true;
    }
    if (length > IME_MAX_STRING) {
        LOG_AT(1, "Ime: composition of %u units cut to %u", length, IME_MAX_STRING);
        length = IME_MAX_STRING;
    }
    // Only the first composition after an enable guesses the language, and its status record is
    // queued ahead of the composition record. A status the engine reported since the enable stands
    // in place of the guess.
    if (!s_ime.statusPosted) {
        s_ime.language = ImeLanguageOf(text, length, Locale());
        PostStatus();
    }
    if (!c.composing)
        c.end = std::max(c.start, c.end);
    // A new composition overwrites the selection, and each later update overwrites the previous
    // composition. With "hello" and 1 to 3 selected, "ka" gives "hkalo" with range 1 to 3; a
    // following "kan" gives "hkanlo" with range 1 to 4.
    ReplaceComposition(text, length);
    // The engine's numbers may be negative or lie beyond the cut text. With length 5, cursor 4 and
    // selection 3, the caret stays 4 and the selected part shrinks to 1.
    const u32 caret = (u32)std::clamp(cursor, 0, (i32)length);
    const u32 selected = (u32)std::clamp(selectionLength, 0, (i32)(length - caret));
    c.cursor = c.start + caret;
    c.composing = 1;
    c.koreanCursor = s_ime.language == IME_LANG_KOREAN;
    c.clauses.SetCount(0);
    // The clauses cover the composition without gaps, in positions of the whole text, and empty
    // ones are left out. Start 10, length 6, caret 2 and 3 selected give {10,12,0}, {12,15,1},
    // {15,16,0}.
    if (selected) {
        if (caret)
            c.clauses.Add(ImeClause{c.start, c.start + caret, 0});
        c.clauses.Add(ImeClause{c.start + caret, c.start + caret + selected, 1});
        if (caret + selected < length)
            c.clauses.Add(ImeClause{c.start + caret + selected, c.end, 0});
    } else {
        c.clauses.Add(ImeClause{c.start, c.end, 0});
    }
    PostComposition();
    return true;
}

bool ImeEngineCommit(const char16_t* text, u32 length) {
    ImeComposition& c = s_ime.comp;
    if (!s_ime.enabled || !s_ime.initialised || !c.composing)
        return false;
    length = std::min(length, IME_MAX_STRING);
    // The committed text replaces the shown composition and may differ from it. The engine ended
    // the composition itself, so it is not reset here.
    ReplaceComposition(text, length);
    c.start = c.end;
    c.cursor = c.end;
    c.composing = 0;
    c.koreanCursor = 0;
    c.clauses.SetCount(0);
    PostComposition();
    return true;
}

void ImeEngineCandidatesShown() {
    if (!s_ime.enabled)
        return;
    // Only the first of several overlapping lists restarts the open-then-change sequence; a
    // further one continues with change records.
    if (!s_ime.candidatesOpen++)
        s_ime.candidatesPosted = false;
}

void ImeEngineCandidatesUpdated(const ImeCandidatePage& page, bool identityKnown) {
    if (!s_ime.enabled || !s_ime.candidatesOpen)
        return;
    const u32 message = s_ime.candidatesPosted ? IME_MSG_CANDIDATES_CHANGE : IME_MSG_CANDIDATES_OPEN;
    s_ime.candidatesPosted = true;
    Post(message, ImeBuildCandidates(page, s_ime.language, identityKnown));
}

void ImeEngineCandidatesEnded() {
    // Ignores an end without a show, which would wrap the counter, and ends that arrive after
    // ImeDisable has zeroed it.
    if (!s_ime.candidatesOpen)
        return;
    if (--s_ime.candidatesOpen == 0 && s_ime.enabled)
        Post(IME_MSG_CANDIDATES_CLOSE, nullptr);
}

void ImeEngineReading(const char16_t* text, u32 length, bool vertical, i32 errorIndex) {
    if (s_ime.enabled)
        Post(IME_MSG_READING, ImeBuildReading(text, length, !vertical, errorIndex));
}

void ImeEngineReadingEnded() {
    if (s_ime.enabled)
        Post(IME_MSG_READING_END, nullptr);
}

void ImeEngineStatus(u32 language) {
    s_ime.language = language;
    if (s_ime.enabled)
        PostStatus();
}

// ---- The operations ----------------------------------------------------------------------------

void ImeInit() {
    if (s_ime.initialised)
        return;
    // Both values can be set before initialisation, so they are carried over the reset. A repeated
    // ImeInit returns above and leaves the mirrored text alone.
    const ImeEngineProcs* engine = s_ime.engine;
    const bool fullScreen = s_ime.fullScreen;
    s_ime = ImeState{};
    s_ime.engine = engine;
    s_ime.fullScreen = fullScreen;
    s_ime.initialised = true;
    ResetText();
}

void ImeAttachWindow(void* window) {
    ImeInit();
    s_ime.window = window;
    // Attaching leaves input off until ImeEnable is called, even if it was on for the previous
    // window.
    s_ime.enabled = false;
}

void ImeShutdown(void* window) {
    (void)window;
    if (!s_ime.initialised)
        return;
    const ImeEngineProcs* engine = s_ime.engine;
    s_ime = ImeState{};
    s_ime.engine = engine;
}

void ImeEnable(void* window) {
    (void)window;
    if (!s_ime.initialised)
        return;
    s_ime.enabled = true;
    s_ime.statusPosted = false;
}

void ImeDisable(void* window) {
    (void)window;
    if (!s_ime.initialised)
        return;
    // Ends the composition without posting a record; its units stay in the mirrored text.
    // Composing is cleared before the reset so that an empty edit sent back by the engine posts
    // nothing.
    if (s_ime.comp.composing) {
        s_ime.comp.composing = 0;
        s_ime.comp.clauses.SetCount(0);
        EngineReset();
    }
    s_ime.enabled = false;
    s_ime.candidatesOpen = 0;
}

bool ImeIsEnabled() {
    return s_ime.enabled;
}

bool ImeTranslateMessage(const OsInputRawMsg& msg, OsInputEvent* event) {
    (void)msg;
    (void)event;
    return false;
}

bool ImeTranslateTsfMessage(const OsInputRawMsg& msg, OsInputEvent* event) {
    ASSERT(event);
    const uintptr_t data = (uintptr_t)msg.lParam;
    int type;
    switch (msg.message) {
    // The one message whose block ends here: the record is copied into the event and freed. The
    // other blocks are passed on by address, and the taker of the event frees them.
    case IME_MSG_RECORD: {
        if (!data)
            return false;
        auto* record = reinterpret_cast<OsInputEvent*>(data);
        *event = *record;
        MemFree(record);
        return true;
    }
    case IME_MSG_COMPOSITION: type = IME_RECORD_COMPOSITION; break;
    case IME_MSG_CANDIDATES_OPEN: type = IME_RECORD_CANDIDATES_OPEN; break;
    case IME_MSG_CANDIDATES_CHANGE: type = IME_RECORD_CANDIDATES_CHANGE; break;
    case IME_MSG_READING: type = IME_RECORD_READING; break;
    // Posted without a block, so it is answered before the null test below, which would reject it.
    case IME_MSG_CANDIDATES_CLOSE:
        *event = OsInputEvent{IME_RECORD_CANDIDATES_CLOSE, 0, 0, 0, 0, 0};
        return true;
    case IME_MSG_READING_END:
        *event = OsInputEvent{IME_RECORD_READING_END, 0, 0, 0, 0, 0};
        return true;
    default:
        return false;
    }
    if (!data)
        return false;
    *event = OsInputEvent{type, 0, 0, 0, 0, data};
    return true;
}

bool ImeGetMessageSwallowed(const OsInputRawMsg& msg) {
    (void)msg;
    return false;
}

void ImeOnFocusGained() {}

void ImeOnFocusLost() {}

void ImeCloseCandidates(void* window, u32 list) {
    (void)window;
    (void)list;
}

void ImeSelectCandidate(void* window, u32 list, u32 index) {
    (void)window;
    (void)list;
    (void)index;
}

void ImeSelectCandidatePage(void* window, u32 list, u32 value) {
    (void)window;
    (void)list;
    (void)value;
}

void ImeCancelComposition(void* window) {
    (void)window;
    EndComposition(false);
}

void ImeCompleteComposition(void* window) {
    (void)window;
    EndComposition(true);
}

void ImeSetText(const char16_t* text, u32 count) {
    if (!s_ime.initialised)
        return;
    // The text may lie inside the stored one: it is copied before the store changes.
    TArray<char16_t> next{256};
    if (text && count)
        next.Add(text, count);
    next.Add(u'\0');
    s_ime.comp.text = std::move(next);
    // A shorter text pulls the range and cursor back inside it: with 3 units left, a range of 5 to
    // 7 becomes 3 to 3.
    const u32 length = TextLength();
    s_ime.comp.start = std::min(s_ime.comp.start, length);
    s_ime.comp.end = std::min(s_ime.comp.end, length);
    s_ime.comp.cursor = std::min(s_ime.comp.cursor, length);
}

void ImeSetSelection(u32 cursor, u32 start, u32 end) {
    if (!s_ime.initialised)
        return;
    const u32 length = TextLength();
    s_ime.comp.cursor = std::min(cursor, length);
    // The ends may come in either order. With length 5, a selection from 7 to 2 is stored as 2 to
    // 5.
    s_ime.comp.start = std::min(std::min(start, end), length);
    s_ime.comp.end = std::min(std::max(start, end), length);
}

void ImeSetRect(i32 x0, i32 y0, i32 x1, i32 y1) {
    if (s_ime.engine && s_ime.engine->setRect)
        s_ime.engine->setRect(x0, y0, x1, y1);
}

void ImeSendPageDown() {}

void ImeSendPageUp() {}

void ImeSetFullScreen(bool fullScreen) {
    s_ime.fullScreen = fullScreen;
}

bool ImeGetFullScreen() {
    return s_ime.fullScreen;
}

// Refers to the live state, so its contents change with later events and commands.
const ImeComposition& ImeGetComposition() {
    return s_ime.comp;
}
