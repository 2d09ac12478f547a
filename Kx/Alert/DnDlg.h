// The download layer's software-drawn dialog (start-up splash, disc and archive prompts) and
// its richer control kinds: frames, pictures, a multiplied band, striped patterns, a bar, a
// progress bar with a percentage, a moving glint and text lines that act as choices.
#pragma once

#include "Kx/Alert/AlertDlg.h"

// The failure panel over the download windows (no server, no installation, an error): its box,
// and its text's box, which has the panel above the row of the OK button to itself and holds
// the longest embedded failure text.
constexpr SoftRect DN_FAILURE_PANEL = {32, 84, 480, 294};
constexpr SoftRect DN_FAILURE_TEXT = {36, 88, 476, 254};

class CDnDlg : public CAlertDlg {
public:
    CDnDlg(const char* title, u32 width, u32 height, bool withSystemMenu)
        : CAlertDlg(title, width, height, withSystemMenu) {}
    // Device arrival calls OnDeviceChange; everything else is the alert dialog's handling.
    void OnInput(const OsInputEvent& event) override;
    virtual void OnDeviceChange() {}
};

class CDnCtlFrame : public CAlertCtl {
public:
    CDnCtlFrame(int id, const SoftRect& rect, SoftColor colour) : CAlertCtl(id, rect, 0), m_colour(colour) {}
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_colour;
};

// Data: a u32 phase; nothing is drawn without data or at phase 0.
class CDnCtlGlint : public CAlertCtl {
public:
    CDnCtlGlint(int id, const SoftRect& rect, SoftColor top, SoftColor low, SoftColor high)
        : CAlertCtl(id, rect, 0), m_top(top), m_low(low), m_high(high) {}
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_top, m_low, m_high;
};

// Data: the picture's DXT1 blocks, decompressed once at creation (none when the picture's
// data is damaged: logged, nothing drawn).
class CDnCtlPicture : public CAlertCtl {
public:
    CDnCtlPicture(int id, const SoftRect& rect, const SoftPicture* picture);
    void Draw(SoftCanvas& canvas) override;
    const SoftPicture* m_picture;
};

class CDnCtlShade : public CDnCtlPicture {
public:
    CDnCtlShade(int id, const SoftRect& rect, const SoftPicture* picture) : CDnCtlPicture(id, rect, picture) {}
    void Draw(SoftCanvas& canvas) override;
};

// Data: count colours of 4 bytes (0xAARRGGBB words stored little-endian).
class CDnCtlPattern : public CAlertCtl {
public:
    CDnCtlPattern(int id, const SoftRect& rect, u32 count, const SoftColor* colours);
    void Draw(SoftCanvas& canvas) override;
};

// Data: a u32 value 0 ... 4,096 (more fills it all).
class CDnCtlBar : public CAlertCtl {
public:
    CDnCtlBar(int id, const SoftRect& rect, SoftColor colour);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_colour;
};

// Data: a u32 percent (more than 100 shows 100).
class CDnCtlProgress : public CAlertCtl {
public:
    CDnCtlProgress(int id, const SoftRect& rect, SoftColor barColour, SoftColor textColour);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_barColour, m_textColour;
};

class CDnCtlChoice : public CAlertCtl {
public:
    CDnCtlChoice(int id, const SoftRect& rect, SoftColor colour, SoftColor focusColour, u32 textFlags, u32 extraFlags,
                 const char* text);
    void Draw(SoftCanvas& canvas) override;
    SoftColor m_colour, m_focusColour;
    u32 m_textFlags;
};

void DnDlgClearControls(CAlertDlg* dialog);
// The first control with the id gets a copy of the bytes; a missing id is an assertion.
void DnDlgSetControlData(CAlertDlg* dialog, int id, const void* bytes, u32 size);
void DnDlgSetControlText(CAlertDlg* dialog, int id, const char* text);
void DnCtlSetData(CAlertCtl* control, const void* bytes, u32 size);

struct DnSize {
    i32 width, height;
};
// Centres a size in an area, kept inside a window of the given size.
SoftRect DnCenterRect(const SoftRect& area, DnSize size, DnSize window);

// The embedded pictures.
const SoftPicture* DnGetLogoPicture();
const SoftPicture* DnGetBandPicture();
const SoftPicture* DnGetFolderPicture();
const SoftPicture* DnGetCornerPicture();

// The striped background of the splash: two-pixel stripes of grey 0x73 and 0x7d.
extern const SoftColor DN_STRIPES[4];
