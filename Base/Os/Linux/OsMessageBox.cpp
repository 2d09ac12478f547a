// Message boxes on plain windows.
#include "Base/Os/Linux/OsMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsMessageBoxDlg.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Log.h"

namespace {

// Set as a pair by OsMessageBoxSetHook; the parameter is handed back as the hook's first argument.
OsMessageBoxHook s_hook = nullptr;
void* s_hookParam = nullptr;

constexpr i32 MARGIN = 12;
constexpr i32 BUTTON_ROW = 44;  // below the text: the buttons and their margins

}  // namespace

bool COsMessageBox::Open(const char* caption) {
    if (!OsWindowCreate(this, caption, WIDTH, HEIGHT, true))
        return false;
    OsWindowAddFont(this, -13, false, false);
    // The first paint counts the text's lines; a window too short for them grows.
    OsWindowRepaint(this);
    // At the starting size the text has 150 - 44 - 12 = 94 pixels. Ten lines of 16 pixels need
    // 160, so the window grows by 66 to 216.
    const u32 step = OsWindowGetFontHeight(this, 0);
    const OsRect text = TextRect();
    const u32 need = m_lines * step, room = (u32)(text.bottom - text.top);
    if (need > room) {
        OsWindowSetSize(this, WIDTH, std::min(HEIGHT + (need - room), MAX_HEIGHT));
        OsWindowRepaint(this);
    }
    return true;
}

OsRect COsMessageBox::TextRect() const {
    u32 w = WIDTH, h = HEIGHT;
    OsWindowGetSize(this, &w, &h);
    return {MARGIN, MARGIN, (i32)w - MARGIN, (i32)h - BUTTON_ROW};
}

// Slot 0 is the left one and slot 1 the right one. In a window 420 wide they span 240 to 320 and
// 330 to 410, measured from the current size so that they follow a resize.
OsRect COsMessageBox::Button(u32 i) const {
    u32 w = WIDTH, h = HEIGHT;
    OsWindowGetSize(this, &w, &h);
    const i32 right = (i32)w - (i == 0 ? 100 : 10), bottom = (i32)h - 12;
    return {right - 80, bottom - 24, right, bottom};
}

void COsMessageBox::OnInput(const OsInputEvent& e) {
    if (e.type == OSINPUT_KEY_DOWN && e.code == (int)KEY_ENTER)
        Answer(OS_MB_ANSWER_OK);
    else if (e.type == OSINPUT_KEY_DOWN && e.code == (int)KEY_ESCAPE)
        Answer(m_type == OS_MB_OKCANCEL ? OS_MB_ANSWER_CANCEL : OS_MB_ANSWER_OK);
    else if (e.type == OSINPUT_BUTTON_UP && e.code == 0) {
        // The right and bottom edges are exclusive, as in OnPaint, so the clickable area is
        // exactly the drawn one.
        for (u32 i = First(); i < 2; ++i) {
            const OsRect r = Button(i);
            if (e.x >= r.left && e.x < r.right && e.y >= r.top && e.y < r.bottom)
                Answer(i == 1 && m_type == OS_MB_OKCANCEL ? OS_MB_ANSWER_CANCEL : OS_MB_ANSWER_OK);
        }
    }
}

// Draws the text line by line, then the buttons, and leaves the line count in m_lines, which Open
// reads to size the window.
void COsMessageBox::OnPaint(u8* bits, u32 width) {
    const u8 black[3] = {0, 0, 0};
    const char* text = m_text;
    OsRect r = TextRect();
    const i32 foot = r.bottom;
    const i32 step = (i32)OsWindowGetFontHeight(this, 0);
    m_lines = 0;
    while (*text && step > 0) {
        // Lines past the foot are counted, not drawn.
        const bool shown = r.top < foot || m_uncut;
        // A line past the foot is still passed to the text call, at the same width but far above
        // the window, so that it wraps the same way and next moves on.
        const OsRect line = shown ? r : OsRect{r.left, -1000, r.right, -1000 + step};
        const char* next;
        OsWindowDrawTextLine(this, 0, black, line, OSTEXT_WRAP, text, &next);
        // No character was consumed, so going on would loop forever.
        if (next == text)
            break;
        text = next;
        r.top += step;
        ++m_lines;
    }
    for (u32 i = First(); i < 2; ++i) {
        const OsRect b = Button(i);
        for (i32 y = b.top; y < b.bottom; ++y)
            for (i32 x = b.left; x < b.right; ++x) {
                const bool edge = y == b.top || y == b.bottom - 1 || x == b.left || x == b.right - 1;
                // Three bytes per pixel, with rows following each other without padding.
                u8* p = bits + ((size_t)y * width + (size_t)x) * 3;
                p[0] = p[1] = p[2] = edge ? 0x40 : 0xE0;
            }
        const char* label = (i == 1 && m_type == OS_MB_OKCANCEL) ? "Cancel" : "OK";
        const char* unused;
        OsWindowDrawTextLine(this, 0, black, b, OSTEXT_CENTER | OSTEXT_VCENTER, label, &unused);
    }
}

// A box without Cancel starts at slot 1, so its single OK button sits at the right; painting and
// clicking both start here.
u32 COsMessageBox::First() const {
    return m_type == OS_MB_OKCANCEL ? 0 : 1;
}

// The answer is stored before the close, because OsMessageBox reads it once the window is gone.
// Zero means that no answer was given.
void COsMessageBox::Answer(int answer) {
    m_answer = answer;
    OsWindowClose(this);
}

void OsMessageBoxSetHook(OsMessageBoxHook hook, void* param) {
    s_hook = hook;
    s_hookParam = param;
}

int OsMessageBox(void* parent, const char* text, const char* caption, u32 type) {
    (void)parent;
    text = text ? text : "";
    caption = caption ? caption : "";
    // The hook comes before any window work, so a hooked box needs no display. It gets the texts
    // with null already replaced by "".
    if (s_hook)
        return s_hook(s_hookParam, text, caption, type);
    const int fallback = OS_MB_ANSWER_OK;
    // Without a backend nobody can be asked, so OK is the answer even for an OK/Cancel box.
    if (!OsWinGetBackend()) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        LogMsg(1, "%s: %s", caption, text);
        return fallback;
    }
    // The box keeps the text pointer without copying it, which works because this call does not
    // return before the box is done.
    COsMessageBox box(text, type);
    if (!box.Open(caption)) {
        OsWindowDestroyObject(&box);
        std::fprintf(stderr, "%s: %s\n", caption, text);
        LogMsg(1, "%s: %s", caption, text);
        return fallback;
    }
    // Runs the box modally: the loop ends when its window is gone or the pump returns false.
    while (OsWindowExists(&box) && OsWindowPump(true)) {
    }
    OsWindowDestroyObject(&box);
    // Closed by other means: Cancel when there is one.
    if (!box.m_answer)
        return type == OS_MB_OKCANCEL ? OS_MB_ANSWER_CANCEL : OS_MB_ANSWER_OK;
    return box.m_answer;
}
