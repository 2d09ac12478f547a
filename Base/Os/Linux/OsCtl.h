// A small flat control kit on plain windows for the platform's own dialogs (crash report,
// install folder): static text, push buttons, check boxes, edit boxes with a limit and
// read-only scrolling text, laid out in dialog units of 6 x 15 base units.
#pragma once

#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Array.h"

enum OsCtlKind : u32 {
    OSCTL_STATIC,
    OSCTL_BUTTON,
    OSCTL_CHECK,
    OSCTL_EDIT,    // at most `limit` characters (UTF-16 units)
    OSCTL_SCROLL,  // read-only multi-line text in the monospace font, scrolled by the wheel
};

enum : u32 {
    OSCTL_HIDDEN = 1,
    OSCTL_DISABLED = 2,
    OSCTL_CHECKED = 4,
    OSCTL_DEFAULT = 8,
    OSCTL_TABSTOP = 16,
    OSCTL_WANTRETURN = 32,  // an edit box that takes Enter as a line break
};

struct OsCtl {
    int id;
    OsCtlKind kind;
    OsRect rect;  // pixels
    u32 flags;
    u32 limit;
    i32 scroll;         // first line shown (scrolling text)
    TArray<char> text;  // UTF-8, terminated
};

// Dialog units to pixels. As on the host the units come from the dialog's font: a quarter of its
// average character width (6 pixels) across and an eighth of its line down: 15 pixels, the
// 14-pixel line of the 12-pixel face the dialogs use and the pixel its descenders reach below,
// so that a box 8 units high holds one line whole.
constexpr i32 OsDluX(i32 x) {
    return x * 6 / 4;
}
constexpr i32 OsDluY(i32 y) {
    return y * 15 / 8;
}

class COsDialog : public COsWindow {
public:
    COsDialog() = default;
    ~COsDialog() override;
    // Creates the window (size in dialog units) with its two fonts; false without a display.
    bool Create(const char* title, i32 widthDlu, i32 heightDlu);
    // Adds a control at a rectangle in dialog units (x, y, width, height).
    OsCtl* Add(int id, OsCtlKind kind, i32 x, i32 y, i32 w, i32 h, u32 flags, const char* text,
               u32 limit = 0);
    OsCtl* Find(int id);
    void SetText(int id, const char* text);
    const char* GetText(int id);
    void SetFlag(int id, u32 flag, bool on);
    bool HasFlag(int id, u32 flag);
    void Focus(int id);
    // Runs the window's loop until it ends; true when it ended by EndDialog.
    bool RunModal();
    void EndDialog(int result);
    void Invalidate() { m_dirty = true; }

    void OnIdle() override;
    void OnInput(const OsInputEvent& event) override;
    void OnPaint(u8* bits, u32 width) override;
    // A button press (id 2 also for Escape and a close of the window is OnClose).
    virtual void OnCommand(int id) { (void)id; }
    virtual void OnTimer() {}

    TArray<OsCtl*> m_controls;
    int m_focus = -1;  // index into m_controls
    bool m_ended = false;
    int m_result = 0;
    bool m_dirty = true;
    u32 m_fontText = 0, m_fontMono = 0;

private:
    void MoveFocus(bool backwards);
    OsCtl* HitTest(i32 x, i32 y);
    int m_pressed = -1;
};
