// The software-drawn dialog, its basic controls and the alert windows.
#include "Kx/Alert/AlertDlg.h"

#include <cstdarg>
#include <cstring>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Services/Url.h"
#include "Kx/Const/ConstTxtEmb.h"

namespace {

// Runs small dialogs whose controls are plain objects: a CAlertDlg owns them in a list, and their
// flag bits hold focus, hover, press and default button. Input changes those bits and sets
// m_dirty, OnIdle turns the mark into a repaint, and OnPaint draws the controls in list order. A
// press only marks a control; the release goes through AlertDlgActivate, which hands the control's
// id to OnCommand. AlertShow and AlertAsk build such a dialog on the stack and pump messages until
// it is answered or gone.
constexpr int FONT_HEIGHTS[3] = {-15, -18, -22};

AlertDeviceExistsProc s_deviceExists = nullptr;
AlertDeviceWindowProc s_deviceWindow = nullptr;

CAlertCtl* FirstWith(CAlertDlg* dialog, u32 bits) {
    return AlertDlgFindByFlags(dialog, bits);
}

void ClearFlag(CAlertDlg* dialog, u32 bit) {
    for (CAlertCtl* c : dialog->m_controls)
        c->m_flags &= ~bit;
}

void OpenLink(u32 urlId) {
    if (s_deviceExists && s_deviceExists() && s_deviceWindow)
        OsWindowMinimize(s_deviceWindow());
    UrlOpenId(urlId);
}

}  // namespace

// Controls.

CAlertCtl::CAlertCtl(int id, const SoftRect& rect, u32 flags)
    : m_flags(flags), m_id(id), m_rect(rect), m_width(rect.right - rect.left), m_height(rect.bottom - rect.top) {}

CAlertCtl::~CAlertCtl() {
    MemFree(m_data);
}

// The block is reallocated only when the size changes; an update of equal size overwrites it in
// place. The source must not lie in the control's own block, which the reallocation may move.
void CAlertCtl::SetData(const void* bytes, u32 size) {
    if (!size) {
        MemFree(m_data);
        m_data = nullptr;
        m_dataBytes = 0;
        return;
    }
    if (size != m_dataBytes)
        m_data = (u8*)MemRealloc(m_data, size, 0, __FILE__, __LINE__);
    memcpy(m_data, bytes, size);
    m_dataBytes = size;
}

// The terminator is stored with the text, so Text() can hand the block out as a C string; a null
// text leaves the control without data and Text() gives an empty one.
static void SetText(CAlertCtl* control, const char* text) {
    if (text)
        control->SetData(text, (u32)strlen(text) + 1);
}

CAlertCtlButton::CAlertCtlButton(int id, const SoftRect& rect, SoftColor fill, SoftColor textColour, u32 extraFlags,
                                 const char* text)
    : CAlertCtl(id, rect, extraFlags | CTL_FLAG_PUSH | CTL_FLAG_HOVER | CTL_FLAG_TABSTOP),
      m_fill(fill),
      m_textColour(textColour) {
    SetText(this, text);
}

void CAlertCtlButton::Draw(SoftCanvas& canvas) {
    if (m_width < 2 || m_height < 2)
        return;
    const bool pressed = m_flags & CTL_FLAG_PRESSED;
    const bool border = m_flags & CTL_FLAG_DEFBORDER;
    SoftRect box = m_rect;
    if (border)
        box = {m_rect.left + 1, m_rect.top + 1, m_rect.right - 1, m_rect.bottom - 1};
    // Edge values by state: up gives 1 and 2, pressed with the border 1 and 1, pressed without it
    // 2 and 2.
    const i32 t = pressed && !border ? 2 : 1;
    const i32 s = !pressed ? 2 : border ? 1 : 2;
    SoftBevelBox(canvas, m_fill, box, t, s, pressed ? -64 : 64, -64);
    if (border)
        SoftFrameRect(canvas, 0xff000000, m_rect, 1);
    if (m_data) {
        SoftRect r = pressed ? SoftRect{m_rect.left + 1, m_rect.top + 1, m_rect.right, m_rect.bottom}
                             : SoftRect{m_rect.left, m_rect.top, m_rect.right - 1, m_rect.bottom - 1};
        SoftDrawText(canvas, m_textColour, r, TEXT_FLAG_CENTER | TEXT_FLAG_VCENTER, Text());
    }
    if ((m_flags & CTL_FLAG_FOCUS) && m_width > 8 && m_height > 8)
        SoftDottedRect(canvas, 0xff000000, {m_rect.left + 4, m_rect.top + 4, m_rect.right - 4, m_rect.bottom - 4});
}

CAlertCtlBox::CAlertCtlBox(int id, const SoftRect& rect, SoftColor colour) : CAlertCtl(id, rect, 0), m_colour(colour) {}

void CAlertCtlBox::Draw(SoftCanvas& canvas) {
    SoftFillRect(canvas, m_colour, m_rect);
}

CAlertCtlLink::CAlertCtlLink(int id, const SoftRect& rect, SoftColor colour, SoftColor hoverColour, u32 textFlags,
                             const char* text)
    // Not a push button: Enter and Space with the focus on the link press the default button
    // (a click still opens it).
    : CAlertCtl(id, rect, CTL_FLAG_HOVER | CTL_FLAG_TABSTOP),
      m_colour(colour),
      m_hoverColour(hoverColour),
      m_textFlags(textFlags | TEXT_FLAG_UNDERLINE) {
    SetText(this, text);
}

void CAlertCtlLink::Draw(SoftCanvas& canvas) {
    SoftDrawText(canvas, (m_flags & CTL_FLAG_HOT) ? m_hoverColour : m_colour, m_rect, m_textFlags, Text());
    if (!(m_flags & CTL_FLAG_FOCUS) || !canvas.window)
        return;
    const u32 slot = AlertTextSlot(canvas, m_textFlags);
    i32 w = (i32)OsWindowMeasureText(canvas.window, slot, Text());
    i32 h = (i32)OsWindowGetFontHeight(canvas.window, slot);
    // The outline stays on the control (a text wider than it is cut there).
    w = w < m_width ? w : m_width;
    h = h < m_height ? h : m_height;
    SoftDottedRect(canvas, 0xff000000, {m_rect.left, m_rect.top, m_rect.left + w, m_rect.top + h});
}

CAlertCtlText::CAlertCtlText(int id, const SoftRect& rect, SoftColor colour, u32 textFlags, const char* text)
    : CAlertCtl(id, rect, 0), m_colour(colour), m_textFlags(textFlags) {
    SetText(this, text);
}

void CAlertCtlText::Draw(SoftCanvas& canvas) {
    SoftDrawText(canvas, m_colour, m_rect, m_textFlags, Text());
}

// LARGE wins over MEDIUM and UNDERLINE over BOLD, so a bold underlined text is only underlined.
// MEDIUM with BOLD gives 1 * 3 + 1 = entry 4, the -18 font in bold.
u32 AlertTextSlot(const SoftCanvas& canvas, u32 textFlags) {
    const u32 size = (textFlags & TEXT_FLAG_LARGE) ? 2 : (textFlags & TEXT_FLAG_MEDIUM) ? 1 : 0;
    const u32 style = (textFlags & TEXT_FLAG_UNDERLINE) ? 2 : (textFlags & TEXT_FLAG_BOLD) ? 1 : 0;
    return (u32)canvas.fonts[size * 3 + style];
}

// The dialog.

CAlertDlg::CAlertDlg(const char* title, u32 width, u32 height, bool withSystemMenu) {
    m_canvas = {};
    m_canvas.window = this;
    OsWindowCreate(this, title, width, height, withSystemMenu);
    // The fill order must match the index AlertTextSlot computes: size times 3, then plain, bold,
    // underlined.
    for (u32 h = 0; h < 3; ++h)
        for (u32 style = 0; style < 3; ++style)
            m_canvas.fonts[h * 3 + style] = (int)OsWindowAddFont(this, FONT_HEIGHTS[h], style == 1, style == 2);
}

// The controls must come from new, since the dialog deletes them here, and they go before the
// window object does.
CAlertDlg::~CAlertDlg() {
    for (u32 i = m_controls.Count(); i-- > 0;)
        delete m_controls[i];
    m_controls.Clear();
    OsWindowDestroyObject(this);
}

void CAlertDlg::OnIdle() {
    if (m_dirty) {
        // The mark is cleared before the repaint, so a change made while painting is not lost and
        // asks for another one.
        m_dirty = false;
        OsWindowRepaint(this);
    }
}

void CAlertDlg::OnPaint(u8* bits, u32 width) {
    u32 w = width, h = 0;
    OsWindowGetSize(this, &w, &h);
    m_canvas.bits = bits;
    m_canvas.width = width;
    m_canvas.height = h;
    for (CAlertCtl* c : m_controls)
        c->Draw(m_canvas);
    m_canvas.bits = nullptr;
    m_canvas.width = 0;
}

void CAlertDlg::OnInput(const OsInputEvent& event) {
    switch (event.type) {
        case OSINPUT_KEY_DOWN:
            switch (event.code) {
                case KEY_ENTER: {
                    OsWindowKillTimer(this);
                    // A focused push button wins; with the focus on a link, which has no PUSH bit,
                    // Enter falls to the button with the default border.
                    CAlertCtl* c = FirstWith(this, CTL_FLAG_PUSH | CTL_FLAG_FOCUS);
                    if (!c)
                        c = FirstWith(this, CTL_FLAG_PUSH | CTL_FLAG_DEFBORDER);
                    if (c)
                        c->m_flags |= CTL_FLAG_PRESSED;
                    m_dirty = true;
                    return;
                }
                case KEY_SPACE: {
                    OsWindowKillTimer(this);
                    if (CAlertCtl* c = FirstWith(this, CTL_FLAG_PUSH | CTL_FLAG_FOCUS))
                        c->m_flags |= CTL_FLAG_PRESSED;
                    m_dirty = true;
                    return;
                }
                case KEY_TAB:
                case KEY_DOWN:
                case KEY_LEFT:
                case KEY_RIGHT:
                case KEY_UP: {
                    OsWindowKillTimer(this);
                    if (FirstWith(this, CTL_FLAG_PRESSED))
                        return;
                    bool backwards = event.code == KEY_LEFT || event.code == KEY_UP;
                    if (event.code == KEY_TAB)
                        backwards = OsInputIsShiftDown(KEY_SHIFT);
                    AlertDlgMoveFocus(this, false, backwards);
                    return;
                }
                default:
                    return;
            }
        case OSINPUT_KEY_UP:
            if (event.code == KEY_ENTER || event.code == KEY_SPACE) {
                // PUSH is asked for as well, so a key release does not fire a link that the mouse
                // is holding.
                if (CAlertCtl* c = FirstWith(this, CTL_FLAG_PUSH | CTL_FLAG_PRESSED))
                    AlertDlgActivate(this, c);
            }
            return;
        case OSINPUT_BUTTON_DOWN:
            OsWindowKillTimer(this);
            if (CAlertCtl* c = AlertDlgHitTest(this, event.x, event.y))
                c->m_flags |= CTL_FLAG_PRESSED;
            m_dirty = true;
            return;
        case OSINPUT_BUTTON_UP:
            // The control under the release is passed on, and AlertDlgActivate fires it only if it
            // also took the press; dragging off a button before letting go cancels the click.
            AlertDlgActivate(this, AlertDlgHitTest(this, event.x, event.y));
            return;
        case OSINPUT_MOUSE_MOVE: {
            CAlertCtl* old = FirstWith(this, CTL_FLAG_HOT);
            CAlertCtl* now = AlertDlgHitTest(this, event.x, event.y);
            if (now && !(now->m_flags & CTL_FLAG_HOVER))
                now = nullptr;
            // Moves inside one control end here, so the hover timer runs from the entry and is not
            // restarted by each move.
            if (old == now)
                return;
            if (old)
                old->m_flags &= ~CTL_FLAG_HOT;
            if (now) {
                now->m_flags |= CTL_FLAG_HOT;
                OsWindowSetTimer(this, ALERT_HOVER_MS);
            } else {
                OsWindowKillTimer(this);
            }
            m_dirty = true;
            return;
        }
        case OSINPUT_TIMER: {
            CAlertCtl* hot = FirstWith(this, CTL_FLAG_HOT);
            CAlertCtl* focused = FirstWith(this, CTL_FLAG_FOCUS);
            // The focus moves alone; the default border waits for the next AlertDlgMoveFocus.
            // Enter still finds the new control first if it is a push button.
            if (hot && hot != focused) {
                if (focused)
                    focused->m_flags &= ~CTL_FLAG_FOCUS;
                hot->m_flags |= CTL_FLAG_FOCUS;
                m_dirty = true;
            }
            return;
        }
        default:
            return;
    }
}

void AlertDlgAddControls(CAlertDlg* dialog, CAlertCtl* control, ...) {
    va_list args;
    va_start(args, control);
    // Each argument is read as a CAlertCtl pointer, so the end mark must be a null cast to that
    // type: a bare 0 is an int and may be narrower.
    for (CAlertCtl* c = control; c; c = va_arg(args, CAlertCtl*))
        dialog->m_controls.Add(c);
    va_end(args);
    // With keep set, a focus already present survives later additions; on a new dialog the first
    // tab stop in list order gets it.
    AlertDlgMoveFocus(dialog, true, false);
}

CAlertCtl* AlertDlgFindByFlags(CAlertDlg* dialog, u32 bits) {
    for (CAlertCtl* c : dialog->m_controls)
        if ((c->m_flags & bits) == bits)
            return c;
    return nullptr;
}

CAlertCtl* AlertDlgHitTest(CAlertDlg* dialog, i32 x, i32 y) {
    // Backwards, so that of overlapping controls the one drawn last is hit. Right and bottom edges
    // are outside: a button from 262 to 338 is missed at x = 338.
    for (u32 i = dialog->m_controls.Count(); i-- > 0;) {
        CAlertCtl* c = dialog->m_controls[i];
        if (c->m_rect.left <= x && x < c->m_rect.right && c->m_rect.top <= y && y < c->m_rect.bottom)
            return c;
    }
    return nullptr;
}

// Takes the neighbour of the focused control in list order, skipping those that are no tab stops,
// and wraps at the ends. In CAlertYesNo the stops are 2, 3, 1: forward from 1 comes back to 2,
// backwards from 2 goes to 1.
void AlertDlgMoveFocus(CAlertDlg* dialog, bool keep, bool backwards) {
    CAlertCtl* first = nullptr;
    CAlertCtl* last = nullptr;
    CAlertCtl* def = nullptr;
    for (CAlertCtl* c : dialog->m_controls) {
        if (c->m_flags & CTL_FLAG_TABSTOP) {
            if (!first)
                first = c;
            last = c;
        }
        if (!def && (c->m_flags & CTL_FLAG_DEFAULT))
            def = c;
    }
    CAlertCtl* next = nullptr;
    const u32 count = dialog->m_controls.Count();
    for (u32 i = 0; i < count; ++i) {
        CAlertCtl* c = dialog->m_controls[i];
        if ((c->m_flags & CTL_FLAG_FOCUS) && !next) {
            if (keep) {
                next = c;
            } else if (!backwards) {
                for (u32 k = i + 1; k < count && !next; ++k)
                    if (dialog->m_controls[k]->m_flags & CTL_FLAG_TABSTOP)
                        next = dialog->m_controls[k];
            } else {
                for (u32 k = i; k-- > 0 && !next;)
                    if (dialog->m_controls[k]->m_flags & CTL_FLAG_TABSTOP)
                        next = dialog->m_controls[k];
            }
        }
        c->m_flags &= ~(CTL_FLAG_FOCUS | CTL_FLAG_DEFBORDER);
    }
    if (!next)
        next = backwards ? last : first;
    if (!next) {
        if (def)
            def->m_flags |= CTL_FLAG_DEFBORDER;
        return;
    }
    next->m_flags |= CTL_FLAG_FOCUS;
    // A focused push button takes the border itself; otherwise it returns to the DEFAULT control,
    // which Enter then presses if it is a push button.
    if (next->m_flags & CTL_FLAG_PUSH)
        next->m_flags |= CTL_FLAG_DEFBORDER;
    else if (def)
        def->m_flags |= CTL_FLAG_DEFBORDER;
    dialog->m_dirty = true;
}

void AlertDlgActivate(CAlertDlg* dialog, CAlertCtl* control) {
    // The control may be null when the release hit nothing, and id 0 marks controls that send no
    // command.
    if (control && (control->m_flags & CTL_FLAG_PRESSED) && control->m_id)
        dialog->OnCommand(control->m_id);
    // The control is not touched after OnCommand, which may therefore replace the dialog's
    // controls; the dialog itself has to outlive the call.
    ClearFlag(dialog, CTL_FLAG_PRESSED);
    dialog->m_dirty = true;
}

void AlertSetDeviceProcs(AlertDeviceExistsProc exists, AlertDeviceWindowProc window) {
    s_deviceExists = exists;
    s_deviceWindow = window;
}

// The alert windows.

namespace {

constexpr SoftColor ALERT_FACE = 0xffece9d8;
constexpr SoftColor ALERT_TEXT = 0xff000000;
constexpr SoftColor ALERT_LINK = 0xff003399;
constexpr SoftColor ALERT_LINK_HOVER = 0xffff3300;
constexpr u32 ALERT_WIDTH = 600;
constexpr u32 ALERT_HEIGHT = 200;
constexpr u32 URL_CHARS = 260;

}  // namespace

CAlertOk::CAlertOk(const char* message, u32 urlId)
    : CAlertDlg(ConstTxtEmbGet(52), ALERT_WIDTH, ALERT_HEIGHT, false), m_urlId(urlId) {
    char url[URL_CHARS];
    UrlBuildDefault(urlId, URL_CHARS, url);
    // The box comes first so that it is painted under the rest and hit last, and the button comes
    // before the link to get the initial focus. The controls copy their texts, so the local url
    // may go out of scope.
    AlertDlgAddControls(this, new CAlertCtlBox(0, {0, 0, 600, 200}, ALERT_FACE),
                        new CAlertCtlText(0, {16, 16, 584, 128}, ALERT_TEXT, TEXT_FLAG_WRAP, message),
                        new CAlertCtlButton(2, {262, 167, 338, 190}, ALERT_FACE, ALERT_TEXT, CTL_FLAG_DEFAULT,
                                            ConstTxtEmbGet(55)),
                        // A line of the regular font is 18 pixels high.
                        new CAlertCtlLink(1, {16, 128, 584, 148}, ALERT_LINK, ALERT_LINK_HOVER, 0, url),
                        (CAlertCtl*)nullptr);
}

void CAlertOk::OnCommand(int id) {
    // The link leaves the alert open; only the button sets m_done, which ends RunAlert's loop.
    if (id == 1) {
        OpenLink(m_urlId);
    } else if (id == 2) {
        OsWindowClose(this);
        m_done = true;
    }
}

CAlertYesNo::CAlertYesNo(const char* message, const char* question, u32 urlId)
    : CAlertDlg(ConstTxtEmbGet(52), ALERT_WIDTH, ALERT_HEIGHT, false), m_urlId(urlId) {
    char url[URL_CHARS];
    UrlBuildDefault(urlId, URL_CHARS, url);
    // Button 2 comes first among the tab stops and so gets the initial focus. The two buttons
    // leave 8 pixels between them, 296 to 304, around the window's middle at 300.
    AlertDlgAddControls(this, new CAlertCtlBox(0, {0, 0, 600, 200}, ALERT_FACE),
                        new CAlertCtlText(0, {16, 16, 584, 96}, ALERT_TEXT, TEXT_FLAG_WRAP, message),
                        // The question has room for two lines above the buttons.
                        new CAlertCtlText(0, {16, 122, 584, 160}, ALERT_TEXT, TEXT_FLAG_WRAP, question),
                        new CAlertCtlButton(2, {220, 167, 296, 190}, ALERT_FACE, ALERT_TEXT, CTL_FLAG_DEFAULT,
                                            ConstTxtEmbGet(53)),
                        new CAlertCtlButton(3, {304, 167, 380, 190}, ALERT_FACE, ALERT_TEXT, CTL_FLAG_CANCEL,
                                            ConstTxtEmbGet(54)),
                        new CAlertCtlLink(1, {16, 98, 584, 118}, ALERT_LINK, ALERT_LINK_HOVER, 0, url),
                        (CAlertCtl*)nullptr);
}

void CAlertYesNo::OnCommand(int id) {
    if (id == 1) {
        OpenLink(m_urlId);
    } else if (id == 2 || id == 3) {
        OsWindowClose(this);
        m_done = true;
        // m_result starts false, so closing the window without an answer counts as no, the same as
        // button 3.
        m_result = id == 2;
    }
}

namespace {

const CAlertDlg* s_shown = nullptr;

// Runs the alert's own message loop until it is answered or closed.
void RunAlert(CAlertDlg& alert, const bool& done) {
    // The former alert is put back at the end, so an alert raised from within another one's loop
    // leaves s_shown right.
    const CAlertDlg* outer = s_shown;
    s_shown = &alert;
    // The flag refers to the alert's own m_done, which OnCommand sets during the pump. The window
    // check ends the loop when it is closed unanswered, and a false return of the pump ends it
    // too.
    while (!done && OsWindowExists(&alert) && OsWindowPump(true)) {
    }
    s_shown = outer;
}

}  // namespace

void AlertShow(const char* message, u32 urlId) {
    CAlertOk alert(message, urlId);
    RunAlert(alert, alert.m_done);
}

bool AlertAsk(const char* message, const char* question, u32 urlId) {
    CAlertYesNo alert(message, question, urlId);
    RunAlert(alert, alert.m_done);
    return alert.m_result;
}

const CAlertDlg* AlertGetShown() {
    return s_shown;
}
