// The flat control kit.
#include "Base/Os/Linux/OsCtl.h"

#include <cstring>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"

namespace {

constexpr u8 FACE = 0xD4;  // the window layer's button face (grey part)
// The three components are equal, so their order does not matter.
const u8 BLACK[3] = {0, 0, 0};
const u8 GREY[3] = {0x80, 0x80, 0x80};

// Clamps the rectangle to the bitmap first, so callers may pass areas that stick out; an empty or
// inverted one draws nothing. Pixels take 3 bytes without row padding: with width 100, the pixel
// at x 5, y 2 starts at byte 615. One value for all three bytes means only greys can be drawn.
void Fill(u8* bits, u32 width, u32 height, OsRect r, u8 v) {
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right > (i32)width ? (i32)width : r.right;
    r.bottom = r.bottom > (i32)height ? (i32)height : r.bottom;
    for (i32 y = r.top; y < r.bottom; ++y)
        memset(bits + ((size_t)y * width + (size_t)r.left) * 3, v, (size_t)(r.right > r.left ? r.right - r.left : 0) * 3);
}

// Draws one-pixel edges inside r, whose right and bottom are exclusive.
void Frame(u8* bits, u32 width, u32 height, const OsRect& r, u8 v) {
    Fill(bits, width, height, {r.left, r.top, r.right, r.top + 1}, v);
    Fill(bits, width, height, {r.left, r.bottom - 1, r.right, r.bottom}, v);
    Fill(bits, width, height, {r.left, r.top, r.left + 1, r.bottom}, v);
    Fill(bits, width, height, {r.right - 1, r.top, r.right, r.bottom}, v);
}

// Keeps the rule that the editing code relies on: the array always ends in its terminator, so
// Count() is the byte length plus 1, and a null text is stored as "".
void SetTextBytes(OsCtl* c, const char* text) {
    const u32 n = text ? (u32)strlen(text) : 0;
    c->text.Truncate(0);
    if (n)
        c->text.Add(text, n);
    c->text.Add('\0');
}

// The text as shown: a single '&' marks the next letter as the control's key and is not
// drawn; "&&" shows one '&'.
void Displayed(const char* text, TArray<char>* out) {
    out->Truncate(0);
    for (const char* p = text; *p; ++p) {
        // "&Save && exit" becomes "Save & exit"; a lone '&' at the end is dropped.
        if (*p == '&') {
            if (p[1] != '&')
                continue;
            ++p;
        }
        out->Add(*p);
    }
    out->Add('\0');
}

// Units of a UTF-8 text as UTF-16.
u32 Units(const char* text) {
    return OsStrWideLength(text);
}

}  // namespace

// The controls were built by placement new in MemAlloc memory, so each needs an explicit
// destructor call and then MemFree.
COsDialog::~COsDialog() {
    for (u32 i = m_controls.Count(); i-- > 0;) {
        m_controls[i]->~OsCtl();
        MemFree(m_controls[i]);
    }
    m_controls.Clear();
    OsWindowDestroyObject(this);
}

// The result is that of the window alone; the fonts are requested either way.
bool COsDialog::Create(const char* title, i32 widthDlu, i32 heightDlu) {
    const bool ok = OsWindowCreate(this, title, (u32)OsDluX(widthDlu), (u32)OsDluY(heightDlu), true);
    m_fontText = OsWindowAddFont(this, -12, false, false);
    m_fontMono = OsWindowAddFont(this, -12, false, false, true);
    return ok;
}

// The dialog owns the control. The returned pointer stays valid until the dialog is destroyed,
// because m_controls holds pointers and its growth does not move the controls.
OsCtl* COsDialog::Add(int id, OsCtlKind kind, i32 x, i32 y, i32 w, i32 h, u32 flags, const char* text, u32 limit) {
    auto* c = (OsCtl*)MemAlloc(sizeof(OsCtl), MEM_FLAG_ZERO, __FILE__, __LINE__);
    new (c) OsCtl{};
    c->id = id;
    c->kind = kind;
    // The far edges are converted from the sum, not from w and h separately, so neighbours meet
    // without rounding gaps: x 10 with w 20 ends at the same pixel where x 30 begins.
    c->rect = {OsDluX(x), OsDluY(y), OsDluX(x + w), OsDluY(y + h)};
    c->flags = flags;
    c->limit = limit;
    SetTextBytes(c, text);
    m_controls.Add(c);
    // The first control that can take the focus gets it.
    if (m_focus < 0 && (flags & OSCTL_TABSTOP) && !(flags & (OSCTL_HIDDEN | OSCTL_DISABLED)))
        m_focus = (int)m_controls.Count() - 1;
    m_dirty = true;
    return c;
}

// With duplicate ids the control added first wins.
OsCtl* COsDialog::Find(int id) {
    for (OsCtl* c : m_controls)
        if (c->id == id)
            return c;
    return nullptr;
}

void COsDialog::SetText(int id, const char* text) {
    if (OsCtl* c = Find(id)) {
        SetTextBytes(c, text);
        m_dirty = true;
    }
}

// The pointer leads into the control's own buffer, so copy the text before changing that control.
// An unknown id gives "".
const char* COsDialog::GetText(int id) {
    OsCtl* c = Find(id);
    return c ? c->text.Ptr() : "";
}

void COsDialog::SetFlag(int id, u32 flag, bool on) {
    if (OsCtl* c = Find(id)) {
        c->flags = on ? c->flags | flag : c->flags & ~flag;
        m_dirty = true;
        // A hidden or disabled control must not keep receiving keys, so the focus moves on to the
        // next usable one.
        if (m_focus >= 0 && m_controls[(u32)m_focus] == c && (c->flags & (OSCTL_HIDDEN | OSCTL_DISABLED)))
            MoveFocus(false);
    }
}

bool COsDialog::HasFlag(int id, u32 flag) {
    OsCtl* c = Find(id);
    return c && (c->flags & flag);
}

void COsDialog::Focus(int id) {
    for (u32 i = 0; i < m_controls.Count(); ++i)
        if (m_controls[i]->id == id)
            m_focus = (int)i;
    m_dirty = true;
}

// Also stops when the window is gone or the pump reports the end; true means that EndDialog was
// called and m_result holds its value.
bool COsDialog::RunModal() {
    while (!m_ended && OsWindowExists(this) && OsWindowPump(true)) {
    }
    return m_ended;
}

void COsDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    OsWindowClose(this);
}

// Tries each control once, the current one last, and leaves the focus alone when none qualifies.
// With no controls the loop does not run, so there is no division by zero.
void COsDialog::MoveFocus(bool backwards) {
    const int n = (int)m_controls.Count();
    for (int step = 1; step <= n; ++step) {
        // Adding 2 * n keeps the left side of % positive: with n = 3, going back from 0 gives (0 -
        // 1 + 6) % 3 = 2.
        const int i = ((m_focus < 0 ? 0 : m_focus) + (backwards ? -step : step) + 2 * n) % n;
        const OsCtl* c = m_controls[(u32)i];
        if ((c->flags & OSCTL_TABSTOP) && !(c->flags & (OSCTL_HIDDEN | OSCTL_DISABLED))) {
            m_focus = i;
            break;
        }
    }
    m_dirty = true;
}

// Where controls overlap, the one added first is hit; hidden and disabled ones let the point
// through to others.
OsCtl* COsDialog::HitTest(i32 x, i32 y) {
    for (OsCtl* c : m_controls)
        if (!(c->flags & (OSCTL_HIDDEN | OSCTL_DISABLED)) && x >= c->rect.left && x < c->rect.right &&
            y >= c->rect.top && y < c->rect.bottom)
            return c;
    return nullptr;
}

// Changes only set m_dirty, so several of them between two idle calls cost one repaint. The flag
// is cleared first so that a change made during the repaint is not lost.
void COsDialog::OnIdle() {
    if (m_dirty) {
        m_dirty = false;
        OsWindowRepaint(this);
    }
}

void COsDialog::OnInput(const OsInputEvent& e) {
    OsCtl* focused = m_focus >= 0 ? m_controls[(u32)m_focus] : nullptr;
    switch (e.type) {
        case OSINPUT_TIMER:
            OnTimer();
            return;
        case OSINPUT_CHAR:
            if (focused && focused->kind == OSCTL_EDIT) {
                char16_t unit[2] = {(char16_t)e.code, 0};
                char bytes[8];
                const u32 n = OsStrToNarrow(bytes, unit, sizeof(bytes));
                // The box's limit: characters past it are refused.
                if (Units(focused->text.Ptr()) < focused->limit) {
                    // The terminator is taken off, the bytes are added and a new one follows. The
                    // limit counts UTF-16 units, not bytes: "é" takes two bytes but one unit.
                    focused->text.Truncate(focused->text.Count() - 1);
                    focused->text.Add(bytes, n);
                    focused->text.Add('\0');
                    m_dirty = true;
                }
            }
            return;
        case OSINPUT_KEY_DOWN:
            switch (e.code) {
                case KEY_TAB:
                    MoveFocus(OsInputIsShiftDown(KEY_SHIFT));
                    return;
                case KEY_BACKSPACE:
                    if (focused && focused->kind == OSCTL_EDIT && focused->text.Count() > 1) {
                        u32 end = focused->text.Count() - 1;
                        // Steps back over continuation bytes (10xxxxxx) to remove a whole
                        // character. "aé" is 61 C3 A9 00: end goes from 3 to 2 (A9), then to 1
                        // (C3), and Truncate(1) leaves "a".
                        do
                            --end;
                        while (end && ((u8)focused->text[end] & 0xC0) == 0x80);
                        focused->text.Truncate(end);
                        focused->text.Add('\0');
                        m_dirty = true;
                    }
                    return;
                case KEY_ENTER:
                    if (focused && focused->kind == OSCTL_EDIT && (focused->flags & OSCTL_WANTRETURN)) {
                        // A line break costs two units: with a limit of 10 it fits after 8 units
                        // but not after 9. A refused break still ends here, so it does not press
                        // the default button.
                        if (Units(focused->text.Ptr()) + 2 <= focused->limit) {
                            focused->text.Truncate(focused->text.Count() - 1);
                            focused->text.Add("\r\n", 2);
                            focused->text.Add('\0');
                            m_dirty = true;
                        }
                        return;
                    }
                    // A focused button takes precedence over the default one.
                    if (focused && focused->kind == OSCTL_BUTTON) {
                        OnCommand(focused->id);
                        return;
                    }
                    for (OsCtl* c : m_controls)
                        if ((c->flags & OSCTL_DEFAULT) && !(c->flags & (OSCTL_HIDDEN | OSCTL_DISABLED))) {
                            OnCommand(c->id);
                            return;
                        }
                    return;
                case KEY_SPACE:
                    if (focused && focused->kind == OSCTL_BUTTON)
                        OnCommand(focused->id);
                    else if (focused && focused->kind == OSCTL_CHECK) {
                        // Toggling sends no OnCommand; the state is read from the OSCTL_CHECKED
                        // flag.
                        focused->flags ^= OSCTL_CHECKED;
                        m_dirty = true;
                    }
                    return;
                case KEY_ESCAPE:
                    // Sent whether or not a control with this id exists.
                    OnCommand(2);
                    return;
                default:
                    return;
            }
        case OSINPUT_BUTTON_DOWN: {
            OsCtl* c = HitTest(e.x, e.y);
            m_pressed = -1;
            // HitTest gives a pointer, while m_pressed and m_focus are indices, so the index is
            // looked up here.
            for (u32 i = 0; c && i < m_controls.Count(); ++i)
                if (m_controls[i] == c) {
                    m_pressed = (int)i;
                    if (c->flags & OSCTL_TABSTOP)
                        m_focus = (int)i;
                }
            m_dirty = true;
            return;
        }
        case OSINPUT_BUTTON_UP: {
            OsCtl* c = HitTest(e.x, e.y);
            const int pressed = m_pressed;
            m_pressed = -1;
            // A click counts only when the button is released over the control where it was
            // pressed; dragging off cancels it.
            if (!c || pressed < 0 || m_controls[(u32)pressed] != c)
                return;
            if (c->kind == OSCTL_BUTTON)
                OnCommand(c->id);
            else if (c->kind == OSCTL_CHECK)
                c->flags ^= OSCTL_CHECKED;
            m_dirty = true;
            return;
        }
        case OSINPUT_WHEEL: {
            OsCtl* c = HitTest(e.x, e.y);
            if (c && c->kind == OSCTL_SCROLL) {
                // A code of 120 scrolls 3 lines up, -120 scrolls 3 down; the position stops at the
                // first line.
                c->scroll -= e.code / 40;
                c->scroll = c->scroll < 0 ? 0 : c->scroll;
                m_dirty = true;
            }
            return;
        }
        default:
            return;
    }
}

// Controls are painted in the order they were added, so a later one covers an earlier one. bits
// holds rows of width pixels, and the height comes from the window.
void COsDialog::OnPaint(u8* bits, u32 width) {
    u32 w = 0, h = 0;
    OsWindowGetSize(this, &w, &h);
    for (u32 i = 0; i < m_controls.Count(); ++i) {
        OsCtl* c = m_controls[i];
        if (c->flags & OSCTL_HIDDEN)
            continue;
        const bool disabled = c->flags & OSCTL_DISABLED;
        const u8* ink = disabled ? GREY : BLACK;
        const bool focused = (int)i == m_focus;
        const char* next;
        OsRect r = c->rect;
        switch (c->kind) {
            case OSCTL_STATIC:
            case OSCTL_EDIT:
            case OSCTL_SCROLL: {
                if (c->kind != OSCTL_STATIC) {
                    Fill(bits, width, h, r, 0xFF);
                    Frame(bits, width, h, r, focused ? 0x00 : 0x80);
                    // Keeps the text clear of the frame.
                    r = {r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
                }
                const u32 font = c->kind == OSCTL_SCROLL ? m_fontMono : m_fontText;
                const i32 step = (i32)OsWindowGetFontHeight(this, font);
                const char* text = c->text.Ptr();
                // Lines above the scroll position are skipped.
                for (i32 skip = c->kind == OSCTL_SCROLL ? c->scroll : 0; skip > 0 && *text; --skip) {
                    // Drawn far above the visible area, because only next is wanted: the start of
                    // the following line. The width and the wrapping are those of the visible
                    // lines, so the breaks agree.
                    OsWindowDrawTextLine(this, font, ink, {r.left, -1000, r.right, -1000 + step}, OSTEXT_WRAP, text, &next);
                    if (next == text)
                        break;
                    text = next;
                }
                // Declared outside the if because text points into it until the drawing loop ends.
                // Only static text has its '&' marks removed; edit and scroll boxes show them as
                // stored.
                TArray<char> shown;
                if (c->kind == OSCTL_STATIC) {
                    Displayed(text, &shown);
                    text = shown.Ptr();
                }
                // Needs progress to end: a font height of 0 or a line that consumes nothing stops
                // the loop.
                while (*text && r.top < r.bottom && step > 0) {
                    OsWindowDrawTextLine(this, font, ink, r, OSTEXT_WRAP, text, &next);
                    if (next == text)
                        break;
                    text = next;
                    r.top += step;
                }
                break;
            }
            case OSCTL_BUTTON:
                Fill(bits, width, h, r, 0xE8);
                Frame(bits, width, h, r, (c->flags & OSCTL_DEFAULT) || focused ? 0x00 : 0x80);
                if (focused)
                    Frame(bits, width, h, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, 0x60);
                {
                    // The inner block ends the life of shown before the next case label, since C++
                    // forbids jumping past its construction.
                    TArray<char> shown;
                    Displayed(c->text.Ptr(), &shown);
                    OsWindowDrawTextLine(this, m_fontText, ink, r, OSTEXT_CENTER | OSTEXT_VCENTER, shown.Ptr(), &next);
                }
                break;
            case OSCTL_CHECK: {
                // The box is as wide as the control is high. For a control 13 high at (0, 0) it
                // covers 0 to 13, the mark 3 to 10, and the label starts at 17.
                const i32 box = r.bottom - r.top;
                const OsRect square = {r.left, r.top, r.left + box, r.bottom};
                Fill(bits, width, h, square, 0xFF);
                Frame(bits, width, h, square, focused ? 0x00 : 0x80);
                if (c->flags & OSCTL_CHECKED)
                    Fill(bits, width, h, {square.left + 3, square.top + 3, square.right - 3, square.bottom - 3}, 0x20);
                TArray<char> shown;
                Displayed(c->text.Ptr(), &shown);
                OsWindowDrawTextLine(this, m_fontText, ink, {r.left + box + 4, r.top, r.right, r.bottom}, OSTEXT_VCENTER,
                                     shown.Ptr(), &next);
                break;
            }
        }
    }
    (void)FACE;
}
