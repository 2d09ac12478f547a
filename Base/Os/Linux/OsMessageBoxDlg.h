// The plain window of a message box: its text wrapped above a row of one or two buttons, the
// window made taller (up to MAX_HEIGHT) when the text needs more lines than it has room for.
// OsMessageBox runs it; tests open it to look at what it draws.
#pragma once

#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Types.h"

class COsMessageBox : public COsWindow {
public:
    static constexpr u32 WIDTH = 420, HEIGHT = 150, MAX_HEIGHT = 600;

    COsMessageBox(const char* text, u32 type) : m_text(text), m_type(type) {}
    // Creates the window and its font; false when the host could not make it.
    bool Open(const char* caption);
    void OnInput(const OsInputEvent& e) override;
    void OnPaint(u8* bits, u32 width) override;
    // Where the text wraps: the window less its margins and the button row.
    OsRect TextRect() const;

    const char* m_text;
    u32 m_type;
    int m_answer = 0;
    // Tests: the text's lines go on down to the window's foot.
    bool m_uncut = false;

private:
    // The button's rectangle in the window as it is now.
    OsRect Button(u32 i) const;
    u32 First() const;
    // Lines the text took at the last paint, however many were shown.
    u32 m_lines = 0;
    void Answer(int answer);
};
