// The edit control: text, caret and selection, the character filter, typing, keys, clipboard,
// focus, the input method's messages and the single-line content build.
#include "Engine/Controls/CtlEdit.h"

#include <algorithm>
#include <cmath>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TextChar.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEditInt.h"
#include "Engine/Controls/CtlImeWnd.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtRecord.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// Doubles as the mask for the case styles: CtlEditFilterChar switches on style & CASE_BITS, so the
// lower-case and upper-case values must lie inside the bits of the capitalize value.
constexpr u32 CASE_BITS = CTL_EDIT_STYLE_CAPITALIZE;
// ContentBuild scrolls in whole steps of this width, so the text jumps now and then instead of
// creeping along with each character.
constexpr float SCROLL_STEP = 80.0f;
constexpr float FADE_SECONDS = 0.15f;
constexpr u32 POPUP_STYLE = FRAME_STYLE_POPUP | FRAME_STYLE_PARENT_LAYOUT;
constexpr u32 IME_LANGUAGE_EDIT = 5;  // the language the edit reports while it holds the input method
// Compared with a squared distance in the mouse-move handler, so nearly any movement since the
// press counts as a drag.
constexpr float MOVE_EPSILON = 1.1920929e-7f;

// Input-method device commands.
enum : u32 {
    IME_DETACH = 0,
    IME_ATTACH = 1,
    IME_CLOSE_CANDIDATES = 2,
    IME_CANCEL = 5,
    IME_COMPLETE = 6,
};

// The edit that has the focus, set even when it lacks the input-method style; OwnsIme adds that
// test. It is cleared on focus loss and in the destructor, so it never outlives its edit.
FrameId s_imeFocus = 0;

// Knows only tab to carriage return (9 to 13) and the plain space; wider Unicode spaces count as
// part of a word.
bool IsSpace(char16_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

// Skips the rest of the current word, then the spaces after it: in "ab  cd", pos 1 gives 4. A pos
// beyond the end is cut to length, so callers may pass the caret plus one.
u32 NextWordStart(const char16_t* t, u32 length, u32 pos) {
    u32 i = std::min(pos, length);
    while (i < length && !IsSpace(t[i]))
        ++i;
    while (i < length && IsSpace(t[i]))
        ++i;
    return i;
}

// pos is the character to start from (the caret less one); -1 gives 0.
u32 PrevWordStart(const char16_t* t, i64 pos) {
    // The position is signed so that a caret at 0 arrives as -1 instead of wrapping round. In "ab
    // cd" a caret at 4 passes 3: the spaces are skipped back to 'b', then the word back to 0.
    if (pos < 0)
        return 0;
    u32 i = (u32)pos;
    while (i > 0 && IsSpace(t[i]))
        --i;
    while (i > 0 && !IsSpace(t[i - 1]))
        --i;
    return i;
}

}  // namespace

// Returns the character to store, or 0 to drop it. prev and next are its neighbours, 0 at either
// end of the text. The order matters: control characters turn into spaces first, then case is
// applied, and only then do the class styles judge the result.
char16_t CtlEditFilterChar(u32 style, char16_t c, char16_t prev, char16_t next) {
    // A tab, or a newline in a single-line edit, becomes a space here and so falls under the
    // whitespace rules below. A newline survives only with the multi-line style.
    if ((c < 32 || c == 127) && !(c == 10 && (style & CTL_EDIT_STYLE_MULTILINE)))
        c = 32;
    // Only ASCII letters change case; all other characters pass through as they are.
    switch (style & CASE_BITS) {
    case CTL_EDIT_STYLE_LOWERCASE:
        if (c >= 'A' && c <= 'Z')
            c = (char16_t)(c + 32);
        break;
    case CTL_EDIT_STYLE_UPPERCASE:
        if (c >= 'a' && c <= 'z')
            c = (char16_t)(c - 32);
        break;
    case CTL_EDIT_STYLE_CAPITALIZE:
        // The first letter of each word goes up and the others go down, so "hELLO wORLD" becomes
        // "Hello World". Only a space or the start of the text begins a word: the s in "it's"
        // stays small.
        if (prev == 0 || IsSpace(prev)) {
            if (c >= 'a' && c <= 'z')
                c = (char16_t)(c - 32);
        } else if (c >= 'A' && c <= 'Z') {
            c = (char16_t)(c + 32);
        }
        break;
    default:
        break;
    }
    const u32 classes = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
                        CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
    // Without a class style nothing is rejected, so the case styles alone never shorten the text.
    if (!(style & classes))
        return c;
    if ((style & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
        return 0;
    if ((style & CTL_EDIT_STYLE_NO_WHITESPACE) && IsSpace(c))
        return 0;
    // A space is kept only as a single separator. In "a  b" the first space is dropped because
    // another follows, and the second is kept because the last kept character is 'a'. A space at
    // the end has next 0 and stays, since another word may follow; the text and length queries
    // leave it out.
    if ((style & CTL_EDIT_STYLE_MULTIWORD) && IsSpace(c)) {
        if (prev == 0 || IsSpace(prev) || IsSpace(next))
            return 0;
        // Answered here because the letter and digit tests below would reject the space.
        return 32;
    }
    if (!(style & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    // The two classes add up: with both styles set, a letter or a digit is enough.
    if ((style & CTL_EDIT_STYLE_ALPHA) && TextIsLetter(c))
        return c;
    if ((style & CTL_EDIT_STYLE_NUMERIC) && c >= '0' && c <= '9')
        return c;
    return 0;
}

FrameId CtlEditGetImeFocus() {
    return s_imeFocus;
}

// ---- The record ------------------------------------------------------------------------------

CtlEdit::CtlEdit(FrameId frameId, u32 style)
    : m_frameId(frameId), m_password((style & CTL_EDIT_STYLE_PASSWORD) != 0) {
    // The array holds its NUL from the start. Splice copies the tail together with it,
    // m_text[m_caret] is readable with the caret at the end, and m_maxChars is compared with a
    // count that includes it.
    m_text.Add(u'\0');
}

CtlEdit::~CtlEdit() {
    // Called without notification, since the parent should not hear of a text change from an edit
    // being destroyed. It may still rewrite the text, which is why the password wipe comes last.
    ReleaseIme(false);
    if (s_imeFocus == m_frameId)
        s_imeFocus = 0;
    StopMasking();
    if (m_password)
        CryptWipe(m_text.Ptr(), m_text.Bytes());
}

// Gates the copying of text and selection to the input method. Focus alone is not enough, as every
// focused edit sets s_imeFocus.
bool CtlEdit::OwnsIme() const {
    return s_imeFocus == m_frameId && Test(CTL_EDIT_STYLE_ENABLE_IME);
}

// The hint stands in for an empty text only. It gives way as soon as a composition starts, and a
// hint without decoded text does not count.
bool CtlEdit::HintShown() const {
    const char16_t* hint = m_hint.Decoded();
    return Length() == 0 && !m_composing && hint && !m_hint.Empty();
}

// Builds the string that is measured and drawn. Apart from the hint it has one character for each
// character of the text, so caret, selection and mark indices apply to both. Its count includes
// the NUL, hence the Count() - 1 in its users.
void CtlEdit::BuildDisplayText() {
    m_display.SetCount(0);
    if (HintShown()) {
        const char16_t* hint = m_hint.Decoded();
        m_display.Add(hint, StrLen(hint));
    } else if (Test(CTL_EDIT_STYLE_PASSWORD)) {
        m_display.SetCount(Length());
        for (char16_t& c : m_display)
            c = u'*';
    } else {
        m_display.Add(m_text.Ptr(), Length());
    }
    m_display.Add(u'\0');
}

void CtlEdit::VisualSelection(u32* from, u32* to, bool* caretShown, bool* onCaretLayer) const {
    *from = m_anchor;
    *to = m_caret;
    *onCaretLayer = false;
    // A focused edit showing its hint draws the whole hint as selected. The range comes from
    // m_display, so BuildDisplayText must have run before this method.
    if (HintShown() && FrameHasFocus(m_frameId)) {
        *from = 0;
        *to = m_display.Count() - 1;
    } else if (m_composing && m_targetHighlight) {
        *onCaretLayer = true;
        *caretShown = false;
        return;
    } else if (m_composing) {
        // The highlight spans from the first matching clause to the last: 2..4 with attribute 1
        // and 4..6 with attribute 3 give 2..6. Without a match, the range from anchor to caret
        // stands.
        bool found = false;
        for (const CtlEditClause& c : m_clauses) {
            if (c.attribute != 1 && c.attribute != 3)
                continue;
            if (!found)
                *from = c.min;
            *to = c.max;
            found = true;
        }
    }
    *caretShown = !m_readOnly && m_caret == m_anchor;
}

// ---- Text changes ------------------------------------------------------------------------------

void CtlEdit::Splice(u32 start, u32 end, const char16_t* insert, u32 n) {
    // Replaces the characters from start up to, but not including, end: "hello" with 1..3 replaced
    // by "a" becomes "halo", in 5 - 2 + 1 + 1 = 5 characters with the NUL. Caret, anchor and
    // clauses are not adjusted; each caller does that itself.
    const u32 length = Length();
    ASSERTMSG(start <= end && end <= length, "clip.min <= clip.max");
    // The result is built in a new array so that the old one is still whole when a password edit
    // wipes it.
    TArray<char16_t> next{128};
    next.SetCount(length - (end - start) + n + 1);
    char16_t* out = next.Ptr();
    MemCopy(out, m_text.Ptr(), start * sizeof(char16_t));
    if (n)
        MemCopy(out + start, insert, n * sizeof(char16_t));
    // The extra character is the terminating NUL, which moves along with the tail.
    MemCopy(out + start + n, m_text.Ptr() + end, (length - end + 1) * sizeof(char16_t));
    // Must come before the assignment, which gives up the old array; otherwise the earlier
    // password text would remain in released memory.
    if (m_password)
        CryptWipe(m_text.Ptr(), m_text.Bytes());
    m_text = std::move(next);
}

// Neither redraws nor notifies; the callers do so once their whole change is made. The validation
// is needed because a deletion brings new neighbours together: with the multi-word style, "ab cd
// ef" without "cd" has two spaces in a row, one is dropped, and the caret moves from 3 to 2.
void CtlEdit::DeleteSelection() {
    if (m_caret == m_anchor)
        return;
    const u32 lo = SelMin(), hi = SelMax();
    Splice(lo, hi, nullptr, 0);
    m_caret = m_anchor = lo;
    Validate(false, true);
}

// Restores the rules of the text after a change: filter, then length limit, then the input
// method's copy. filterAll is for text that came in unfiltered (set or pasted); mirror sends the
// copy even if nothing was altered here.
void CtlEdit::Validate(bool filterAll, bool mirror) {
    const u32 style = Styles();
    bool changed = false;
    // Multi-word and case rules depend on neighbouring characters, so any edit can upset them and
    // the whole text is gone through again. A running composition is not filtered, as its caret
    // and clause positions refer to the text as the input method sent it.
    if (!m_composing && (filterAll || (style & (CTL_EDIT_STYLE_MULTIWORD | CASE_BITS)))) {
        changed = true;
        const u32 length = Length();
        const char16_t* t = m_text.Ptr();
        TArray<char16_t> next{128};
        next.SetCount(length + 1, 0);
        u32 caretBack = 0, anchorBack = 0;
        // The filter sees the last character kept, not the last one read, so dropped characters do
        // not count as neighbours.
        char16_t kept = 0;
        for (u32 i = 0; i < length; ++i) {
            const char16_t c = CtlEditFilterChar(style, t[i], kept, t[i + 1]);
            if (c) {
                next.Add(c);
                kept = c;
                continue;
            }
            // Each dropped character in front of the caret or the anchor moves it back by one,
            // which keeps it beside the same text.
            caretBack += i < m_caret;
            anchorBack += i < m_anchor;
        }
        next.Add(u'\0');
        m_caret -= caretBack;
        m_anchor -= anchorBack;
        if (m_password)
            CryptWipe(m_text.Ptr(), m_text.Bytes());
        m_text = std::move(next);
    }
    // m_maxChars includes the NUL: with a limit of 5, "abcdef" counts 7 and is cut to the 4
    // characters "abcd". While composing, the selected range is not counted, so a composition may
    // run over the limit for a while.
    const u32 effective = m_text.Count() - (m_composing ? SelMax() - SelMin() : 0);
    if (m_maxChars < effective && m_maxChars < m_text.Count()) {
        changed = true;
        const u32 keep = m_maxChars - 1;
        Splice(keep, Length(), nullptr, 0);
        m_caret = std::min(m_caret, keep);
        m_anchor = std::min(m_anchor, keep);
        // Clauses index the same text and are drawn from these positions, so they are cut with it.
        for (CtlEditClause& c : m_clauses) {
            c.min = std::min(c.min, keep);
            c.max = std::min(c.max, keep);
        }
    }
    if (changed || mirror) {
        // Text first: the selection's positions refer to the copy just sent.
        MirrorText();
        MirrorSelection();
    }
}

// How many characters may replace the selection. With a limit of 10, "abcdef" (7 with its NUL) and
// 2 characters selected, the answer is 2 + 10 - 7 = 5, which leaves 9 characters and the NUL.
u32 CtlEdit::FreeRoom() const {
    const u32 sel = SelMax() - SelMin();
    ASSERTMSG(sel < m_text.Count(), "selLength < m_text.Count()");
    if (m_text.Count() > m_maxChars)
        return sel;  // (only while composing) what the selection gives back
    return sel + m_maxChars - m_text.Count();
}

// Every test that can refuse the character comes before DeleteSelection, so a key the filter
// rejects does not cost the user the selected text.
void CtlEdit::TypeChar(char16_t typed) {
    if (m_readOnly)
        return;
    if (Test(CTL_EDIT_STYLE_PASSWORD))
        FadeCapsNotice();
    if (!FreeRoom())
        return;
    const char16_t prev = m_caret ? m_text[m_caret - 1] : 0;
    const char16_t c = CtlEditFilterChar(Styles(), typed, prev, m_text[m_caret]);
    if (!c)
        return;
    // A running composition is finished before the text under it changes.
    if (OwnsIme() && m_composing)
        ImeCommand(IME_COMPLETE);
    DeleteSelection();
    Splice(m_caret, m_caret, &c, 1);
    m_anchor = ++m_caret;
    // What is typed reaches the input method's copy of the text: its next composition replaces
    // a range of that copy, and the edit takes the copy whole.
    Validate(false, true);
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// The parent may destroy this frame, and the edit with it, while it handles the notification. The
// id is therefore copied first, and callers must touch no member afterwards unless the answer is
// true.
bool CtlEdit::Notify(u32 notifyId) {
    const FrameId id = m_frameId;
    FrameNotifyParent(id, notifyId, 0, 0);
    return FrameIsValid(id);
}

// Size as well as content, because Measure derives the size from the displayed text.
void CtlEdit::Invalidate() {
    FrameInvalidateContent(m_frameId);
    FrameInvalidateSize(m_frameId);
}

void CtlEdit::MirrorText() {
    if (OwnsIme())
        OsInputImeSetText(m_text.Ptr(), Length());
}

void CtlEdit::MirrorSelection() {
    if (OwnsIme())
        OsInputImeSetSelection(m_caret, SelMin(), SelMax());
}

// Commands are dropped without an answer when there is no device or it is drawing. Callers keep
// m_composing and m_imeAttached by themselves and do not wait for a result.
void CtlEdit::ImeCommand(u32 command, u32 extra) {
    if (!GrDeviceExists())
        return;
    // The device takes no command while it draws; input reaches the controls between frames.
    if (GrDeviceInSubFrame(nullptr)) {
        LOG_AT(1, "Edit: input-method command %u dropped: the device is drawing", command);
        return;
    }
    GrDeviceImeCommand(nullptr, command, 0, extra);
}

// Only asks for the end of the composition; m_composing is not cleared here but follows from the
// next composition record.
void CtlEdit::CompleteComposition() {
    if (OwnsIme() && m_composing)
        ImeCommand(IME_COMPLETE);
}

// Replaces everything, puts the caret at the end and filters the new text in full. The parent gets
// no change notification, since the change did not come from the user.
void CtlEdit::SetText(const char16_t* text) {
    ASSERTMSG(text, "text");
    Splice(0, Length(), text, StrLen(text));
    m_caret = m_anchor = Length();
    CompleteComposition();
    Validate(true, false);
    Invalidate();
}

// ---- Clipboard ---------------------------------------------------------------------------------

void CtlEdit::Copy() {
    // Passwords never reach the clipboard.
    if (Test(CTL_EDIT_STYLE_PASSWORD))
        return;
    // The hint is drawn as selected while the edit has the focus, so copying takes what the user
    // sees highlighted.
    if (HintShown()) {
        OsClipboardSetText(m_hint.Decoded());
        return;
    }
    if (m_caret == m_anchor)
        return;
    // The clipboard call takes no length, so the selected part needs a terminated copy of its own.
    TArray<char16_t> copy{128};
    copy.Add(m_text.Ptr() + SelMin(), SelMax() - SelMin());
    copy.Add(u'\0');
    OsClipboardSetText(copy.Ptr());
}

void CtlEdit::Paste() {
    if (m_readOnly || Test(CTL_EDIT_STYLE_NO_PASTE))
        return;
    CompleteComposition();
    // Counted with the selection still in place, because the paste will replace it.
    const u32 room = FreeRoom();
    if (!room)
        return;
    TArray<char16_t> clip{128};
    // One more than the room, for the NUL. A longer clipboard text is shortened instead of
    // refused, and the cut is made before filtering, so characters the filter drops later still
    // use up room.
    const char16_t* text = OsClipboardGetText(room + 1, &clip);
    if (!text)
        return;
    const u32 n = std::min(StrLen(text), room);
    DeleteSelection();
    Splice(m_caret, m_caret, text, n);
    // The clipboard copy may hold a password too. It is wiped only after Splice has read the text,
    // which may lie in this array.
    if (m_password)
        CryptWipe(clip.Ptr(), clip.Bytes());
    // The caret goes behind the inserted text before validation, which then moves it back by the
    // number of characters dropped in front of it.
    m_caret += n;
    m_anchor = m_caret;
    Validate(true, false);
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// ---- Keys --------------------------------------------------------------------------------------

void CtlEdit::KeyDown(const FrameKeyMsg& key) {
    const u32 mods = key.modifiers;
    // Alt combinations are not editing keys and are ignored here.
    if (mods & MODIFIER_ALT)
        return;
    const bool ctrl = (mods & MODIFIER_CTRL) != 0;
    const bool shift = (mods & MODIFIER_SHIFT) != 0;
    const u32 length = Length();
    bool moved = false;
    switch (key.key) {
    case KEY_CAPSLOCK:
        CapsNotice();
        return;
    case KEY_ESCAPE:
        // As after every notification, the method returns at once: the frame may be gone.
        Notify(CTL_EDIT_NOTIFY_ESCAPE);
        return;
    case KEY_ENTER:
    case KEY_NUMPAD_ENTER:
        Notify(CTL_EDIT_NOTIFY_ENTER);
        return;
    case KEY_TAB:
        Notify(CTL_EDIT_NOTIFY_TAB);
        return;
    case KEY_BACKSPACE:
    case KEY_DELETE:
        if (m_readOnly)
            return;
        // With a selection both keys do the same and remove it; otherwise Backspace takes the
        // character before the caret and Delete the one after it.
        if (m_caret != m_anchor) {
            DeleteSelection();
        } else if (key.key == KEY_BACKSPACE && m_caret > 0) {
            Splice(m_caret - 1, m_caret, nullptr, 0);
            m_anchor = --m_caret;
            Validate(false, true);
        } else if (key.key == KEY_DELETE && m_caret < length) {
            Splice(m_caret, m_caret + 1, nullptr, 0);
            Validate(false, true);
        }
        // Reached also when there was nothing to delete, so the parent can receive a change
        // notification for an unchanged text.
        Invalidate();
        Notify(CTL_EDIT_NOTIFY_CHANGED);
        return;
    case KEY_END:
        m_caret = length;
        Collapse(mods);
        moved = true;
        break;
    case KEY_HOME:
        m_caret = 0;
        Collapse(mods);
        moved = true;
        break;
    case KEY_LEFT:
        if (ctrl) {
            m_caret = PrevWordStart(m_text.Ptr(), (i64)m_caret - 1);
            Collapse(mods);
        } else if (m_caret != m_anchor && !shift) {
            m_caret = m_anchor = SelMin();
        } else {
            m_caret = m_caret ? m_caret - 1 : 0;
            Collapse(mods);
        }
        moved = true;
        break;
    case KEY_RIGHT:
        if (ctrl) {
            // The search starts one past the caret: in "ab  cd" a caret at 0 starts at 1 and lands
            // on 4.
            m_caret = NextWordStart(m_text.Ptr(), length, m_caret + 1);
            Collapse(mods);
        } else if (m_caret != m_anchor && !shift) {
            m_caret = m_anchor = SelMax();
        } else {
            m_caret = std::min(m_caret + 1, length);
            Collapse(mods);
        }
        moved = true;
        break;
    case 'A':
        if (!ctrl)
            return;
        // The caret ends up behind the text and the anchor in front, so extending with Shift works
        // from the end.
        m_anchor = 0;
        m_caret = length;
        moved = true;
        break;
    case 'C':
        if (ctrl)
            Copy();
        return;
    case 'V':
        if (ctrl)
            Paste();
        return;
    case 'X': {
        // Refused for passwords as a whole: Copy would do nothing there, and the deleted text
        // would be lost.
        if (!ctrl || m_readOnly || Test(CTL_EDIT_STYLE_PASSWORD))
            return;
        // Taken before DeleteSelection, which collapses the selection and would make the answer
        // false.
        const bool copied = HintShown() || m_caret != m_anchor;
        Copy();
        DeleteSelection();
        Invalidate();
        if (copied)
            Notify(CTL_EDIT_NOTIFY_CHANGED);
        return;
    }
    default:
        return;
    }
    // Moving the caret leaves the text as it was, so only the selection is sent to the input
    // method.
    if (moved) {
        Invalidate();
        MirrorSelection();
    }
}

// ---- Mouse -------------------------------------------------------------------------------------

void CtlEdit::MouseDown(const FrameMouseMsg& mouse) {
    // A click during a composition just finishes it and does not place the caret.
    if (m_composing) {
        CompleteComposition();
        return;
    }
    if (mouse.button != 0)
        return;
    m_press = {mouse.x, mouse.y};
    // Selects the word around the present caret together with the spaces behind it, without a new
    // hit test: in "ab  cd" a caret at 1 gives 0..4.
    if (mouse.doubleClick) {
        u32 start = std::min(m_caret, Length());
        while (start > 0 && !IsSpace(m_text[start - 1]))
            --start;
        m_anchor = start;
        m_caret = NextWordStart(m_text.Ptr(), Length(), m_caret);
    } else {
        if (!HitTest({mouse.x, mouse.y}))
            return;
        Collapse(mouse.modifiers);
    }
    Invalidate();
    MirrorSelection();
}

// Width of the first n characters, measured as one string in a box too large to limit it. The
// horizontal position of a caret or a range edge is this width added to the start of the text.
float CtlEdit::TextX(const char16_t* s, u32 n) const {
    if (!n)
        return 0;
    return CtlMeasureText(m_frameId, s, n, FrameRect{0, 0, 1e9f, 1e9f}, FrameTextAlign::SINGLE_LINE, 0).x;
}

u32 CtlEdit::BoundaryAt(const char16_t* s, u32 count, float x) const {
    // The last boundary at or before x, then the nearer of it and the next.
    u32 lo = 0, hi = count;
    // A binary search, possible because a longer prefix is not narrower. mid rounds up; rounding
    // down would repeat forever with lo and hi one apart. For boundaries at 0, 10, 20 and 30 and x
    // = 17 it stops at 10.
    while (lo < hi) {
        const u32 mid = lo + (hi - lo + 1) / 2;
        if (TextX(s, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The nearer side wins: x = 17 lies 3 from 20 and 7 from 10, so the boundary at 20 is taken.
    // In the exact middle the left one stays.
    if (lo < count) {
        const float left = TextX(s, lo), right = TextX(s, lo + 1);
        if (right - x < x - left)
            ++lo;
    }
    return lo;
}

bool CtlEdit::HitTest(FrameVec2 point) {
    // The hint is not part of the text, so the only place for the caret is 0.
    if (HintShown()) {
        m_caret = 0;
        return true;
    }
    // Measured on the displayed string, because the asterisks of a password have other widths than
    // its characters.
    BuildDisplayText();
    const float x = point.x - m_scroll;
    const FrameRect client = FrameGetClientRect(m_frameId);
    if (x <= 0) {
        m_caret = 0;
    } else if (x > client.x1 - client.x0) {
        m_caret = Length();
    } else {
        m_caret = BoundaryAt(m_display.Ptr(), m_display.Count() - 1, x);
    }
    m_caret = std::min(m_caret, Length());
    return true;
}

// ---- Input method ------------------------------------------------------------------------------

void CtlEdit::ReleaseIme(bool notify) {
    // Makes a second call harmless: losing the focus and the destructor both come through here.
    if (!m_imeAttached)
        return;
    const FrameId id = m_frameId;
    if (m_composing) {
        // The composition's text goes with it: the input method's answer to the cancel comes
        // after the focus left, when no edit takes it.
        const u32 lo = SelMin(), hi = SelMax();
        // While composing, the selection range is taken as the composition's text, and it is
        // removed with it.
        Splice(lo, hi, nullptr, 0);
        m_caret = m_anchor = lo;
        m_composing = 0;
        m_clauses.Clear();
        ImeCommand(IME_CANCEL);
    }
    if (FrameId cand = FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES))
        FrameDestroy(cand);
    ImeCommand(IME_CLOSE_CANDIDATES);
    if (FrameId reading = FrameGetChild(id, CTL_EDIT_CHILD_READING))
        FrameDestroy(reading);
    // Detaching comes last, after the cancel and the closing of the candidates have been sent.
    ImeCommand(IME_DETACH);
    m_imeAttached = 0;
    EvtSetImeStatus(EvtImeStatus{0, m_imeStatus, 0});
    m_imeLanguage = 0;
    // The destructor also gets here, when the frame is on its way out and must be neither redrawn
    // nor reported on.
    if (FrameIsValid(id) && !FrameIsDestroying(id)) {
        Invalidate();
        if (notify)
            Notify(CTL_EDIT_NOTIFY_CHANGED);
    }
}

// Finds the candidate or reading window and, if asked to, creates it. The result is 0 when there
// is none, when its procedure is null, or when this frame was destroyed on the way.
FrameId CtlEdit::ImeChild(u32 childId, bool create) {
    const FrameId id = m_frameId;
    FrameId child = FrameGetChild(id, childId);
    if (child || !create)
        return child;
    // The defaults are filled in before the message goes out, so a procedure stacked above the
    // edit needs to change only what it wants to replace. A null one leaves that window out.
    CtlEditImeProcs procs{CtlEditDefaultImeProcs()};
    FrameSendMessage(id, CTL_EDIT_MSG_GET_IME_PROCS, 0, reinterpret_cast<uintptr_t>(&procs));
    if (!FrameIsValid(id))
        return 0;
    FrameProc proc = childId == CTL_EDIT_CHILD_CANDIDATES ? procs.candidate : procs.reading;
    if (!proc)
        return 0;
    return FrameCreate(id, POPUP_STYLE, childId, proc, 0, nullptr);
}

void CtlEdit::OnComposition(const FrameImeCompositionMsg& record) {
    if (m_readOnly || !m_imeLanguage)
        return;
    // The record is the input method's: everything is held to the text it brings.
    u32 length = record.text ? record.length : 0;
    // The text is cut at the first NUL inside the given length; m_text must have none before its
    // end.
    for (u32 i = 0; i < length; ++i) {
        if (!record.text[i]) {
            length = i;
            break;
        }
    }
    length = std::min(length, 0xFFFEu);
    m_composing = record.words[3] != 0;
    m_targetHighlight = record.words[4] != 0;
    // The record carries the whole text, not just the composed part, so everything is replaced and
    // all its positions count from the start.
    Splice(0, Length(), record.text, length);
    m_caret = std::min(record.words[0], length);
    m_anchor = std::min(record.words[1], length);
    m_clauses.SetCount(0);
    const u8* bytes = static_cast<const u8*>(record.clauses);
    for (u32 i = 0; bytes && i < record.clauseCount; ++i) {
        CtlEditClause c;
        // Clauses are read by copying, 12 bytes each, which puts no alignment demand on the
        // record. CtlEditClause must keep that size.
        MemCopy(&c, bytes + 12 * (size_t)i, sizeof(c));
        // Both ends are held to the text before the order is checked: with 5 characters, 3..9
        // becomes 3..5, while 4..2 is dropped.
        c.min = std::min(c.min, length);
        c.max = std::min(c.max, length);
        if (c.min > c.max) {
            LOG_AT(1, "Edit: composition clause %u..%u dropped: inverted", c.min, c.max);
            continue;
        }
        // The attribute later picks an entry of the colour table in PaintKind, so it has to stay
        // in range.
        c.attribute = std::min(c.attribute, CTL_EDIT_CLAUSE_ATTRIBUTES - 1);
        m_clauses.Add(c);
    }
    // No mirroring is asked for, as this text came from the input method. It gets the text back
    // only if the length limit or the filter altered it.
    Validate(false, false);
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

bool CtlEdit::OnImeMessage(u32 msgId, uintptr_t wparam) {
    const FrameId id = m_frameId;
    switch (msgId) {
    case FRAME_MSG_IME_CANDIDATES_CHANGE:
    case FRAME_MSG_IME_CANDIDATES_OPEN:
        // Opening may create the window; a change only updates one that already exists.
        if (FrameId cand = ImeChild(CTL_EDIT_CHILD_CANDIDATES, msgId == FRAME_MSG_IME_CANDIDATES_OPEN)) {
            FrameSendMessage(cand, FRAME_MSG_EX, wparam, 0);
            if (FrameIsValid(id))
                FrameInvalidateLayout(id);
        }
        return true;
    case FRAME_MSG_IME_CANDIDATES_CLOSE:
        if (FrameId cand = FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES))
            FrameDestroy(cand);
        return true;
    case FRAME_MSG_IME_STATUS: {
        const u32* w = reinterpret_cast<const u32*>(wparam);
        if (w[0] != m_imeStatus || w[1] != m_imeLanguage) {
            m_imeStatus = w[0];
            m_imeLanguage = w[1];
            Invalidate();
        }
        return true;
    }
    case FRAME_MSG_IME_READING_END:
        if (FrameId reading = FrameGetChild(id, CTL_EDIT_CHILD_READING))
            FrameDestroy(reading);
        return true;
    case FRAME_MSG_IME_READING:
        if (FrameId reading = ImeChild(CTL_EDIT_CHILD_READING, true)) {
            FrameSendMessage(reading, FRAME_MSG_EX, wparam, 0);
            if (FrameIsValid(id))
                FrameInvalidateLayout(id);
        }
        return true;
    case FRAME_MSG_IME_SELECTION: {
        const u32* w = reinterpret_cast<const u32*>(wparam);
        const u32 length = Length();
        m_caret = std::min(w[0], length);
        // The anchor of the selection is the end that is not the caret: 5, 2, 5 gives caret 5 and
        // anchor 2, while 2, 2, 5 gives caret 2 and anchor 5. Nothing is sent back, since the
        // input method already has this state.
        m_anchor = std::min(w[2] == w[0] ? w[1] : w[2], length);
        Invalidate();
        return true;
    }
    case FRAME_MSG_IME_COMPOSITION_UPDATE:
        OnComposition(*reinterpret_cast<const FrameImeCompositionMsg*>(wparam));
        return true;
    default:
        return false;
    }
}

void CtlEdit::PlaceImeWindows() {
    const FrameId id = m_frameId;
    const FrameRect client = FrameGetClientRect(id);
    const float width = client.x1 - client.x0;
    float x = m_imeAnchor.x;
    // The reading window goes first at the caret and the candidates start at its right edge.
    for (u32 childId : {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES}) {
        FrameId child = FrameGetChild(id, childId);
        if (!child)
            continue;
        const FrameVec2 size = FrameMeasure(child, FrameVec2{width, 1e6f});
        if (!FrameIsValid(id))
            return;
        // Keeps the window inside the field: with a width of 200, a caret at 180 and a window 60
        // wide, the left edge is 140. A window wider than the field starts at 0.
        const float left = std::clamp(x, 0.0f, std::max(0.0f, width - size.x));
        FrameSetRect(child, FrameVec2{left, m_imeAnchor.y - size.y}, size);
        x = left + size.x;
    }
    if (!OwnsIme())
        return;
    const float px = FrameGetPixelSize();
    const FrameVec2 top = FrameMapPoint(id, m_imeAnchor, 0);
    const float rootHeight = FrameGetRootSize().y;
    const float line = FrameGetFontHeight(id);
    // Frame coordinates run upwards and the system's pixel rectangle runs downwards, hence
    // rootHeight minus y. With a height of 600, y = 100, a line of 16 and a pixel size of 1, the
    // rectangle goes from 500 to 516.
    const i32 x0 = (i32)(top.x / px), y0 = (i32)((rootHeight - top.y) / px);
    OsInputImeSetRect(x0, y0, x0 + 1, (i32)((rootHeight - top.y + line) / px + 0.5f));
}

// ---- Focus and the Caps Lock notice ----------------------------------------------------------

void CtlEdit::CapsNotice() {
    // Runs on focus and on each Caps Lock press: it shows the notice while the lock is on and
    // fades it out otherwise.
    const FrameId id = m_frameId;
    if (!Test(CTL_EDIT_STYLE_PASSWORD))
        return;
    FrameId notice = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_NOTICE);
    if (!FrameIsKeyToggled(KEY_CAPSLOCK)) {
        FadeCapsNotice();
        return;
    }
    if (!notice) {
        // The notice's text comes from whoever answers this message. The record starts zeroed, so
        // without an answer createParam stays null and there is no notice.
        CtlEditCapsNotice ask{};
        FrameSendMessage(id, CTL_EDIT_MSG_GET_CAPS_NOTICE, 0, reinterpret_cast<uintptr_t>(&ask));
        if (!FrameIsValid(id) || !ask.createParam)
            return;
        notice = FrameCreate(id, POPUP_STYLE, CTL_EDIT_CHILD_CAPS_NOTICE, CtlTextProc, ask.createParam, nullptr);
        if (ask.proc)
            FrameAddClass(notice, ask.proc, 0);
        // Made invisible before the fade, which brings it up from 0 to 1.
        FrameSetOpacity(notice, 0);
    }
    FrameFadeOpacity(notice, 0, 1, FADE_SECONDS, 0);
}

// m_masking pairs each hold on the event record with one release, although both focus loss and the
// destructor call this.
void CtlEdit::StopMasking() {
    if (m_masking)
        EvtRecordHoldMask(false);
    m_masking = false;
}

void CtlEdit::FadeCapsNotice() {
    if (FrameId notice = FrameGetChild(m_frameId, CTL_EDIT_CHILD_CAPS_NOTICE))
        FrameFadeOpacity(notice, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
}

void CtlEdit::OnFocus(bool gained) {
    const FrameId id = m_frameId;
    if (gained) {
        // Set first, because OwnsIme must already be true when the text and selection are mirrored
        // below.
        s_imeFocus = id;
        if (m_password && !m_masking) {
            EvtRecordHoldMask(true);
            m_masking = true;
        }
        CapsNotice();
        if (!FrameIsValid(id))
            return;
        // Gaining the focus selects the whole text, so that typing replaces it.
        if (!m_readOnly && !Test(CTL_EDIT_STYLE_KEEP_SELECTION)) {
            m_anchor = 0;
            m_caret = Length();
        }
        Invalidate();
        if (!Notify(CTL_EDIT_NOTIFY_FOCUS_GAINED))
            return;
        // Attaching waits until the parent has been notified, since it may have destroyed the
        // edit. Text and selection follow the attachment so that the input method starts from the
        // current state.
        if (Test(CTL_EDIT_STYLE_ENABLE_IME)) {
            if (!m_imeAttached) {
                m_imeAttached = 1;
                ImeCommand(IME_ATTACH);
                EvtSetImeStatus(EvtImeStatus{0, m_imeStatus, IME_LANGUAGE_EDIT});
            }
            MirrorText();
            MirrorSelection();
        }
        return;
    }
    // Another edit may have taken the focus already; its entry must not be cleared.
    if (s_imeFocus == id)
        s_imeFocus = 0;
    StopMasking();
    FadeCapsNotice();
    ReleaseIme(true);
    if (!FrameIsValid(id))
        return;
    if (!Test(CTL_EDIT_STYLE_KEEP_SELECTION))
        m_anchor = m_caret;
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_FOCUS_LOST);
}

// ---- Drawing -----------------------------------------------------------------------------------

void CtlEdit::PaintKind(const FramePaintMsg& paint) {
    // Indexed by clause attribute, so it needs an entry for every value below
    // CTL_EDIT_CLAUSE_ATTRIBUTES.
    static constexpr u32 CLAUSE_COLORS[] = {0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8,
                                            0x80FA3232, 0x4032C8C8, 0x40C8C832};
    FrameRect r = paint.rect;
    // Zero stands for nothing to draw and remains for kinds without a colour here.
    u32 color = 0;
    switch (paint.kind) {
    case CTL_EDIT_PAINT_BACKGROUND:
        // The lighter shade marks a focused edit that accepts typing; a read-only one keeps the
        // darker shade.
        color = FrameHasFocus(m_frameId) && !m_readOnly ? 0xFF555555 : 0xFF464646;
        r = {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1};
        break;
    case CTL_EDIT_PAINT_CARET:
        color = 0xFFF0F0F0;
        break;
    case CTL_EDIT_PAINT_MARK_FIRST:
        color = 0x80FA3232;
        break;
    case CTL_EDIT_PAINT_SELECTION:
        color = 0x60A096DC;
        break;
    default:
        if (paint.kind >= CTL_EDIT_PAINT_CLAUSE_FIRST && paint.kind < CTL_EDIT_PAINT_IME_INDICATOR)
            color = CLAUSE_COLORS[paint.kind - CTL_EDIT_PAINT_CLAUSE_FIRST];
        break;
    }
    if (!color || r.x0 >= r.x1 || r.y0 >= r.y1)
        return;
    HGrMaterial material = GrMaterialCreateSolidColorEx(color, 0x3E0, 0);
    FrameAddMaterial(m_frameId, r, material, {0, 0}, {1, 1}, paint.value, paint.data);
    // The handle was created here and is closed once the rectangle has been added.
    HandleClose(material);
}

// Runs of equal character marks and the composition clauses within one line (lineStart to
// lineEnd of the display text, drawn from x0), on layer 4.
void CtlEdit::AddRunRects(u32 lineStart, u32 lineEnd, float x0, float y0, float y1) {
    const FrameId id = m_frameId;
    const char16_t* s = m_display.Ptr() + lineStart;
    const u32 length = m_display.Count() - 1;
    lineEnd = std::min(lineEnd, length);
    // There may be fewer marks than characters; the rest of the text is then unmarked.
    const u32 marks = std::min(m_marks.Count(), lineEnd);
    auto rect = [&](u32 a, u32 b) {
        return Drawn(FrameRect{x0 + TextX(s, a - lineStart), y0, x0 + TextX(s, b - lineStart), y1});
    };
    // Equal neighbouring marks share one rectangle: 0, 3, 3, 3, 0 gives a single one for
    // characters 1 to 3, painted as kind 5. Marks outside 1 to 9 draw nothing.
    for (u32 i = lineStart; i < marks;) {
        const u32 mark = m_marks[i];
        u32 end = i + 1;
        while (end < marks && m_marks[end] == mark)
            ++end;
        if (mark >= 1 && mark <= 9) {
            FramePaintRect(id, mark + 2, 0, rect(i, end), 4, nullptr);
            // Painting sends messages that other procedures can answer, so the frame is checked
            // after each rectangle.
            if (!FrameIsValid(id))
                return;
        }
        i = end;
    }
    for (const CtlEditClause& c : m_clauses) {
        // Only the part of a clause within this line is drawn; empty clauses and those on other
        // lines drop out.
        const u32 a = std::max(c.min, lineStart), b = std::min(c.max, lineEnd);
        if (a >= b)
            continue;
        FramePaintRect(id, CTL_EDIT_PAINT_CLAUSE_FIRST + c.attribute, 0, rect(a, b), 4, nullptr);
        if (!FrameIsValid(id))
            return;
    }
}

void CtlEdit::ContentBuild(const FramePaintedMsg& paint) {
    const FrameId id = m_frameId;
    m_clientCorner = {paint.client.x0, paint.client.y0};
    BuildDisplayText();
    u32 from, to;
    bool caretShown, onCaretLayer;
    VisualSelection(&from, &to, &caretShown, &onCaretLayer);
    const char16_t* s = m_display.Ptr();
    const u32 count = m_display.Count() - 1;
    from = std::min(from, count);
    to = std::min(to, count);
    const float line = FrameGetFontHeight(id);
    // Room at the left for the input-method indicator, which is drawn while a language is set.
    const float reserve = m_imeLanguage ? 1.2f * line : 0.0f;
    const float width = paint.client.x1 - paint.client.x0;
    const float height = paint.client.y1 - paint.client.y0;
    const float textWidth = TextX(s, count);
    if (textWidth < width - reserve) {
        m_scroll = reserve;
    } else {
        // The first pass brings the selection's start into view and the second its end, which is
        // normally the caret, so the caret wins if both do not fit. With a width of 200, no scroll
        // and the caret at 230, the overhang of 30 rounds up to one step: the scroll becomes -80.
        for (int pass = 0; pass < 2; ++pass) {
            const bool far = pass == 0;
            const float x = m_scroll + TextX(s, far ? from : to);
            if (x - width > 0)
                m_scroll -= std::ceil((x - width) / SCROLL_STEP) * SCROLL_STEP;
            else if (reserve - x > 0)
                m_scroll += (far ? std::floor((reserve - x) / SCROLL_STEP) : std::ceil((reserve - x) / SCROLL_STEP)) *
                            SCROLL_STEP;
        }
        // Leaves no gap behind the text's end: if that text is 250 wide, -80 is brought back to
        // 200 - 250 = -50 and the caret shows at 180. The upper bound keeps the start from moving
        // right of the reserve.
        m_scroll = std::min(std::max(m_scroll, width - textWidth), reserve);
    }
    // Only the layers named in the mask are rebuilt, here and below. The text goes out as a
    // message so that a stacked procedure can draw it differently; the edit's own handler is the
    // default.
    if ((paint.layerMask & (1u << FRAME_LAYER_TEXT)) && count) {
        FrameSendTextMessage(id, CTL_EDIT_MSG_DRAW_TEXT, s, count,
                             Drawn(FrameRect{m_scroll, 0, m_scroll + textWidth + line, height}),
                             FrameTextAlign::SINGLE_LINE | FrameTextAlign::CENTER_V, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    const u32 selLayer = onCaretLayer ? 7 : 8;
    if (from != to && (paint.layerMask & (1u << selLayer))) {
        // The range runs from anchor to caret and may be reversed, so it is put in order before
        // drawing.
        const u32 lo = std::min(from, to), hi = std::max(from, to);
        const FrameRect r{std::max(m_scroll + TextX(s, lo), 0.0f), 0, std::min(m_scroll + TextX(s, hi), width),
                          height};
        FramePaintRect(id, CTL_EDIT_PAINT_SELECTION, 0, Drawn(r), selLayer, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (caretShown && (paint.layerMask & (1u << FRAME_LAYER_CARET))) {
        const float px = FrameGetPixelSize();
        const float cx = m_scroll + TextX(s, std::min(m_caret, count));
        // The caret is two pixels wide around its position and moves by one pixel at either
        // border, so that it is not cut in half.
        float x0 = cx - px, x1 = cx + px;
        if (x0 < 0) {
            x0 += px;
            x1 += px;
        } else if (x1 > width) {
            x0 -= px;
            x1 -= px;
        }
        FramePaintRect(id, CTL_EDIT_PAINT_CARET, 0, Drawn(FrameRect{x0, 0, x1, height}), FRAME_LAYER_CARET, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (m_imeLanguage) {
        if (paint.layerMask & (1u << FRAME_LAYER_TOP)) {
            const float side = std::max(16 * FrameGetPixelSize(), line);
            const float x0 = paint.client.x0 + 1;
            const float cy = (paint.client.y0 + paint.client.y1) / 2;
            FramePaintRect(id, CTL_EDIT_PAINT_IME_INDICATOR, 0, FrameRect{x0, cy - side / 2, x0 + side, cy + side / 2},
                           FRAME_LAYER_TOP, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        // Kept in a member because the layout message places the windows again without building
        // the content.
        m_imeAnchor = {m_scroll + TextX(s, std::min(m_caret, count)), 0};
        PlaceImeWindows();
        if (!FrameIsValid(id))
            return;
    }
    if (paint.layerMask & (1u << 4))
        AddRunRects(0, count, m_scroll, 0, height);
}

void CtlEdit::Measure(FrameMsgMeasure& measure) {
    BuildDisplayText();
    const float line = FrameGetFontHeight(m_frameId);
    // An empty edit still asks for one line of height instead of collapsing.
    if (m_display.Count() <= 1) {
        measure.answer[0] = line;
        measure.answer[1] = line;
        return;
    }
    const FrameVec2 size = CtlMeasureText(m_frameId, m_display.Ptr(), m_display.Count() - 1,
                                          FrameRect{0, 0, measure.maxWidth, measure.maxHeight},
                                          FrameTextAlign::SINGLE_LINE, 0);
    measure.answer[0] = size.x;
    measure.answer[1] = size.y;
}

void CtlEdit::Created() {
    FrameSetScrollOffset(m_frameId, FrameVec2{0, 0});
}

// ---- Messages ----------------------------------------------------------------------------------

bool CtlEdit::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, i32* answer) {
    // True means the message is answered with *answer; false passes it on to the base procedure.
    // Many handlers notify the parent, so nothing may use the edit after them without checking
    // this copy of the id.
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = reinterpret_cast<const FramePaintMsg*>(wparam);
        // Selection is the last kind answered here; later ones, and kind 2, go on to the base
        // procedure.
        if (paint->kind > CTL_EDIT_PAINT_SELECTION || paint->kind == 2)
            return false;
        PaintKind(*paint);
        *answer = 0;
        return true;
    }
    case FRAME_MSG_CHAR:
        TypeChar((char16_t)(reinterpret_cast<const FrameKeyMsg*>(wparam)->key & 0xFFFF));
        // TypeChar notifies the parent, which may have destroyed the frame.
        if (FrameIsValid(id))
            AfterTyping();
        return false;
    case FRAME_MSG_PAINTED:
        ContentBuild(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return false;
    case FRAME_MSG_CREATED:
        Created();
        return false;
    case FRAME_MSG_CLIENT_BORDER: {
        ASSERTMSG(lparam, "param");
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = border[1] = border[2] = border[3] = 4.0f;
        *answer = 0;
        return true;
    }
    case FRAME_MSG_KEY_DOWN:
        KeyDown(*reinterpret_cast<const FrameKeyMsg*>(wparam));
        return false;
    case FRAME_MSG_FOCUS:
        OnFocus(wparam != 0);
        return false;
    case FRAME_MSG_MOUSE_DOWN:
        MouseDown(*reinterpret_cast<const FrameMouseMsg*>(wparam));
        return false;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        // Only dragging with button 0 held extends the selection; during a composition the range
        // belongs to the input method.
        if (!(mouse->buttonState & 1) || m_composing)
            return false;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        // HitTest moves just the caret, so the anchor stays where the press put it and the
        // selection grows between them.
        if (dx * dx + dy * dy > MOVE_EPSILON && HitTest({mouse->x, mouse->y})) {
            Invalidate();
            MirrorSelection();
        }
        return false;
    }
    case FRAME_MSG_MOUSE_WHEEL:
        MouseWheel((i32) reinterpret_cast<const FrameMouseMsg*>(wparam)->button);
        return false;
    case FRAME_MSG_NOTIFY:
        ScrollNotify(*reinterpret_cast<const NotifyParams*>(wparam));
        return false;
    case FRAME_MSG_LAYOUT: {
        if (FrameId notice = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_NOTICE)) {
            const FrameVec2 size = FrameMeasure(notice, FrameVec2{200, 0});
            const FrameRect client = FrameGetClientRect(id);
            FrameSetRect(notice, FrameVec2{client.x1 - client.x0 - size.x - 16, client.y1 - client.y0 - size.y},
                         size);
        }
        PlaceImeWindows();
        return false;
    }
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return false;
    case FRAME_MSG_TEXT_STYLE:
        Invalidate();
        return false;
    case FRAME_MSG_TEXT_DECODED: {
        const auto* decoded = reinterpret_cast<const FrameTextDecoded*>(wparam);
        // Key 0 is the one the hint was submitted with. The new text matters for drawing only
        // while the edit is empty.
        if (decoded->key == 0 && m_hint.OnDecoded(decoded->text) && Length() == 0)
            Invalidate();
        return false;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        m_hint.Redecode(id, 0);
        return false;
    case CTL_EDIT_MSG_GET_READ_ONLY:
        ASSERTMSG(lparam, "readOnly");
        *reinterpret_cast<u32*>(lparam) = m_readOnly;
        return false;
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERTMSG(lparam, "text");
        char16_t* out = reinterpret_cast<char16_t*>(lparam);
        const u32 size = (u32)wparam;
        if (!size)
            return false;
        StrCopy(out, m_text.Ptr(), size);
        // The filter lets one space stand at the end while typing; readers get the text without
        // it. The length query below does the same, so the two agree.
        if (Test(CTL_EDIT_STYLE_MULTIWORD)) {
            const u32 n = StrLen(out);
            if (n && IsSpace(out[n - 1]))
                out[n - 1] = 0;
        }
        return false;
    }
    case CTL_EDIT_MSG_GET_TEXT_LENGTH: {
        ASSERTMSG(lparam, "textLen");
        u32 n = Length();
        if (Test(CTL_EDIT_STYLE_MULTIWORD) && n && IsSpace(m_text[n - 1]))
            --n;
        *reinterpret_cast<u32*>(lparam) = n;
        return false;
    }
    case CTL_EDIT_MSG_SET_CHAR_MARKS: {
        const u32* record = reinterpret_cast<const u32*>(wparam);
        const u32 n = record ? record[0] : 0;
        // The record is a count followed by that many marks, and null clears them. An identical
        // set returns early and saves a rebuild.
        if (n == m_marks.Count() && (!n || MemCmp(m_marks.Ptr(), record + 1, n * sizeof(u32)) == 0))
            return false;
        m_marks.SetCount(0);
        if (n)
            m_marks.Add(record + 1, n);
        // Marks only colour the text, so the size remains valid.
        FrameInvalidateContent(id);
        return false;
    }
    case CTL_EDIT_MSG_SET_MAX_CHARS:
        // The count includes the NUL: 1 permits only the empty text, and 0 would make the cut in
        // Validate wrap round.
        ASSERTMSG(wparam >= 1, "charCount >= 1");
        m_maxChars = (u32)std::min<uintptr_t>(wparam, 0xFFFFFFFFu);
        Validate(false, false);
        Invalidate();
        return false;
    case CTL_EDIT_MSG_SET_READ_ONLY:
        m_readOnly = wparam != 0;
        CompleteComposition();
        Invalidate();
        return false;
    case CTL_EDIT_MSG_SET_HINT: {
        const char16_t* coded = reinterpret_cast<const char16_t*>(wparam);
        if (coded && *coded) {
            // The hint is decoded for one language; without this registration it would not be
            // decoded again when the language changes.
            FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE_CHANGED);
            m_hint.SetCoded(id, coded, 0);
        } else {
            m_hint.Clear();
        }
        Invalidate();
        return false;
    }
    case CTL_EDIT_MSG_SET_SELECTION: {
        ASSERTMSG(wparam, "selection");
        const auto* sel = reinterpret_cast<const CtlEditSelection*>(wparam);
        // The count includes the NUL, so a position right behind the last character is allowed.
        ASSERTMSG(sel->cursorIndex < m_text.Count(), "selection.cursorIndex < m_text.Count()");
        ASSERTMSG(sel->selectionIndex < m_text.Count(), "selection.selectionTermIndex < m_text.Count()");
        m_caret = sel->cursorIndex;
        m_anchor = sel->selectionIndex;
        Invalidate();
        MirrorSelection();
        return false;
    }
    case CTL_EDIT_MSG_SET_TEXT:
        SetText(reinterpret_cast<const char16_t*>(wparam));
        return false;
    case CTL_EDIT_MSG_DRAW_TEXT:
        FrameAddTextParams(id, *reinterpret_cast<const FrameTextMessage*>(wparam));
        *answer = 0;
        return true;
    default:
        // Relies on the input-method messages having consecutive ids between these two.
        if (hdr.msgId >= FRAME_MSG_IME_CANDIDATES_CHANGE && hdr.msgId <= FRAME_MSG_IME_COMPOSITION_UPDATE)
            OnImeMessage(hdr.msgId, wparam);
        return false;
    }
}

// ---- The procedure -----------------------------------------------------------------------------

CtlEditImeProcs CtlEditDefaultImeProcs() {
    return CtlEditImeProcs{CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
}


// Ties the edit's life to its frame: the object is made on create, kept in *hdr.param and deleted
// on destroy. Everything in between goes to OnMessage first and to the base procedure if it stays
// unanswered.
i32 CtlEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE: {
        auto* params = reinterpret_cast<GetBaseParams*>(wparam);
        const u32 styles = *params->styles;
        // An input method keeps a copy of the text, which a password must not have.
        ASSERTMSG(!((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
                  "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
        ASSERTMSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
                  "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
                  "CTL_EDIT_STYLE_NUMERIC)) )");
        // The filter tests for no whitespace first and would drop the very separators the
        // multi-word style is meant to keep.
        ASSERTMSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                  "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
        *params->styles |= FRAME_STYLE_TAB_STOP;
        *params->baseProc = CtlDefProc;
        return FrameDefProc(hdr, wparam, lparam);
    }
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameDefProc(hdr, wparam, lparam);
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr.param, "hdr.param");
        ASSERTMSG(!*hdr.param, "!obj");
        // Both kinds are held, and later deleted, through a CtlEdit pointer.
        CtlEdit* edit = (hdr.style & CTL_EDIT_STYLE_MULTILINE) ? CtlEditCreateMultiLine(hdr.frameId, hdr.style)
                                                                : new CtlEdit(hdr.frameId, hdr.style);
        *hdr.param = reinterpret_cast<uintptr_t>(edit);
        return FrameDefProc(hdr, wparam, lparam);
    }
    case FRAME_MSG_DESTROY: {
        ASSERTMSG(hdr.param && *hdr.param, "obj");
        delete reinterpret_cast<CtlEdit*>(*hdr.param);
        *hdr.param = 0;
        return FrameDefProc(hdr, wparam, lparam);
    }
    default:
        break;
    }
    // Messages before creation or after destruction find no edit and take the default path.
    if (!hdr.param || !*hdr.param)
        return FrameDefProc(hdr, wparam, lparam);
    const FrameId id = hdr.frameId;
    i32 answer = 0;
    const bool answered = reinterpret_cast<CtlEdit*>(*hdr.param)->OnMessage(hdr, wparam, lparam, &answer);
    // The handler may have destroyed the frame. The saved id tells, and in that case neither the
    // edit nor the base procedure is used again.
    if (!FrameIsValid(id))
        return 0;
    if (answered)
        return answer;
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- Convenience calls -------------------------------------------------------------------------

bool CtlEditIsReadOnly(FrameId frameId) {
    // Stays 0, and so reports an editable control, if nothing answers the message.
    u32 readOnly = 0;
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_READ_ONLY, 0, reinterpret_cast<uintptr_t>(&readOnly));
    return readOnly != 0;
}

void CtlEditGetText(FrameId frameId, u32 size, char16_t* text) {
    ASSERTMSG(text, "text");
    // Gives the caller an empty string even if nothing answers. A size of 0 leaves the buffer
    // untouched.
    if (size)
        text[0] = 0;
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT, size, reinterpret_cast<uintptr_t>(text));
}

u32 CtlEditGetTextLength(FrameId frameId) {
    u32 length = 0;
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH, 0, reinterpret_cast<uintptr_t>(&length));
    return length;
}

void CtlEditSetSelection(FrameId frameId, u32 caret, u32 anchor) {
    // Caret first, then anchor. The handler asserts that neither lies beyond the end of the text.
    const CtlEditSelection selection{caret, anchor};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_SELECTION, reinterpret_cast<uintptr_t>(&selection), 0);
}

void CtlEditSetText(FrameId frameId, const char16_t* text) {
    ASSERTMSG(text, "text");
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(text), 0);
}
