// Software-drawn dialogs: a plain window that owns an ordered list of controls, with
// keyboard focus, a default button, mouse hover, clicks, Tab and arrow navigation and
// painting through the software rasteriser; the four basic control kinds; and the alert
// window in its two forms.
#pragma once

#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Array.h"
#include "Kx/Alert/Soft.h"

// Control flags.
constexpr u32 CTL_FLAG_PUSH = 0x01;
constexpr u32 CTL_FLAG_CANCEL = 0x02;
constexpr u32 CTL_FLAG_DEFAULT = 0x04;
constexpr u32 CTL_FLAG_HOVER = 0x08;
constexpr u32 CTL_FLAG_TABSTOP = 0x10;
constexpr u32 CTL_FLAG_DEFBORDER = 0x20;
constexpr u32 CTL_FLAG_PRESSED = 0x40;
constexpr u32 CTL_FLAG_FOCUS = 0x80;
constexpr u32 CTL_FLAG_HOT = 0x100;

// Hover time before the control under the mouse takes the focus.
constexpr u32 ALERT_HOVER_MS = 500;

class CAlertCtl {
public:
    CAlertCtl(int id, const SoftRect& rect, u32 flags);
    virtual ~CAlertCtl();
    virtual void Draw(SoftCanvas& canvas) { (void)canvas; }
    // Replaces the owned data (a copy; size 0 frees it).
    void SetData(const void* bytes, u32 size);
    const char* Text() const { return m_data ? (const char*)m_data : ""; }

    u8* m_data = nullptr;
    u32 m_dataBytes = 0;
    u32 m_flags;
    int m_id;
    SoftRect m_rect;
    i32 m_width, m_height;
};

class CAlertCtlButton : public CAlertCtl {
public:
    CAlertCtlButton(int id, const SoftRect& rect, SoftColor fill, SoftColor textColour, u32 extraFlags,
                    const char* text);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_fill, m_textColour;
};

class CAlertCtlBox : public CAlertCtl {
public:
    CAlertCtlBox(int id, const SoftRect& rect, SoftColor colour);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_colour;
};

class CAlertCtlLink : public CAlertCtl {
public:
    CAlertCtlLink(int id, const SoftRect& rect, SoftColor colour, SoftColor hoverColour, u32 textFlags,
                  const char* text);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_colour, m_hoverColour;
    u32 m_textFlags;
};

class CAlertCtlText : public CAlertCtl {
public:
    CAlertCtlText(int id, const SoftRect& rect, SoftColor colour, u32 textFlags, const char* text);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_colour;
    u32 m_textFlags;
};

class CAlertDlg : public COsWindow {
public:
    CAlertDlg(const char* title, u32 width, u32 height, bool withSystemMenu);
    ~CAlertDlg() override;
    CAlertDlg(const CAlertDlg&) = delete;
    CAlertDlg& operator=(const CAlertDlg&) = delete;

    void OnIdle() override;
    void OnInput(const OsInputEvent& event) override;
    void OnPaint(u8* bits, u32 width) override;
    virtual void OnCommand(int id) { (void)id; }

    SoftCanvas m_canvas;
    TArray<CAlertCtl*> m_controls{64};
    bool m_dirty = true;
};

// Appends the controls (a null-terminated list, taken over by the dialog), then sets the
// initial focus.
void AlertDlgAddControls(CAlertDlg* dialog, CAlertCtl* control, ...);
CAlertCtl* AlertDlgFindByFlags(CAlertDlg* dialog, u32 bits);
CAlertCtl* AlertDlgHitTest(CAlertDlg* dialog, i32 x, i32 y);
void AlertDlgMoveFocus(CAlertDlg* dialog, bool keep, bool backwards);
void AlertDlgActivate(CAlertDlg* dialog, CAlertCtl* control);
// The font slot of the text flags (size index * 3 + style index) in the canvas.
u32 AlertTextSlot(const SoftCanvas& canvas, u32 textFlags);

// The alerts. The link opens the page of the URL id.
void AlertShow(const char* message, u32 urlId);
bool AlertAsk(const char* message, const char* question, u32 urlId);
// The alert being shown (inside AlertShow or AlertAsk), or null: what a test's wait hook reads.
const CAlertDlg* AlertGetShown();

// The 3-D device's presence and window, for minimising it when the link is used. Until the
// graphics core installs its procedures there is no device.
using AlertDeviceExistsProc = bool (*)();
using AlertDeviceWindowProc = void* (*)();
void AlertSetDeviceProcs(AlertDeviceExistsProc exists, AlertDeviceWindowProc window);

// The alert classes, for tests that drive them step by step.
class CAlertOk : public CAlertDlg {
public:
    CAlertOk(const char* message, u32 urlId);
    void OnCommand(int id) override;
    bool m_done = false;
    u32 m_urlId;
};

class CAlertYesNo : public CAlertDlg {
public:
    CAlertYesNo(const char* message, const char* question, u32 urlId);
    void OnCommand(int id) override;
    bool m_done = false;
    bool m_result = false;
    u32 m_urlId;
};
