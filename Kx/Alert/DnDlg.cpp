// The download dialog and its control kinds.
#include "Kx/Alert/DnDlg.h"

#include <cstdio>
#include <cstring>

#include "Base/Compress/CmpApi.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

// Draws the richer controls of the download dialogs. A control's changing value lives as raw bytes
// in its data block: DnDlgSetControlData finds the control by id, replaces the bytes and marks the
// dialog dirty, and the next paint reads them back, numbers through DataU32. Pictures differ in
// that they are unpacked once, when the control is made.
const SoftColor DN_STRIPES[4] = {0xff737373, 0xff737373, 0xff7d7d7d, 0xff7d7d7d};

namespace {

// Missing or short data reads as 0, so a bar draws empty instead of reading past its block. The
// bytes are little-endian, the order SetU32 writes.
u32 DataU32(const CAlertCtl* c) {
    if (!c->m_data || c->m_dataBytes < 4)
        return 0;
    return (u32)c->m_data[0] | ((u32)c->m_data[1] << 8) | ((u32)c->m_data[2] << 16) | ((u32)c->m_data[3] << 24);
}

void SetU32(CAlertCtl* c, u32 v) {
    const u8 bytes[4] = {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
    c->SetData(bytes, 4);
}

}  // namespace

void CDnDlg::OnInput(const OsInputEvent& event) {
    if (event.type == OSINPUT_DEVICE) {
        // A device event with code 0 is swallowed; it does not reach the alert dialog either.
        if (event.code)
            OnDeviceChange();
        return;
    }
    CAlertDlg::OnInput(event);
}

void CDnCtlFrame::Draw(SoftCanvas& canvas) {
    SoftFrameRect(canvas, m_colour, m_rect, 2);
}

void CDnCtlGlint::Draw(SoftCanvas& canvas) {
    const u32 phase = DataU32(this);
    if (!phase)
        return;
    SoftDrawGlint(canvas, m_rect, m_top, m_high, m_low, phase);
}

CDnCtlPicture::CDnCtlPicture(int id, const SoftRect& rect, const SoftPicture* picture)
    : CAlertCtl(id, rect, 0), m_picture(picture) {
    ASSERT(picture);
    if (!picture->dataBytes)
        return;
    u8* blocks = (u8*)MemAlloc(picture->dataBytes, 0, __FILE__, __LINE__);
    // Unpacked into a scratch block and copied by SetData only on success; after a failure m_data
    // stays null, which is what Draw tests. The picture itself is kept by pointer and must outlive
    // the control.
    if (CmpDecompress(blocks, picture->dataBytes, picture->data, picture->compressedBytes, nullptr, 0))
        SetData(blocks, picture->dataBytes);
    else
        LogMsg(2, "Picture of %ux%u is damaged", picture->width, picture->height);
    MemFree(blocks);
}

void CDnCtlPicture::Draw(SoftCanvas& canvas) {
    if (m_data)
        SoftDrawPicture(canvas, m_rect, *m_picture, m_data);
}

void CDnCtlShade::Draw(SoftCanvas& canvas) {
    if (m_data)
        SoftMultiplyPicture(canvas, m_rect, *m_picture, m_data);
}

CDnCtlPattern::CDnCtlPattern(int id, const SoftRect& rect, u32 count, const SoftColor* colours)
    : CAlertCtl(id, rect, 0) {
    TArray<u8> bytes;
    for (u32 i = 0; i < count; ++i) {
        const u8 c[4] = {(u8)colours[i], (u8)(colours[i] >> 8), (u8)(colours[i] >> 16), (u8)(colours[i] >> 24)};
        bytes.Add(c, 4);
    }
    // With a count of 0 the control has no data and Draw asserts, so at least one colour is
    // needed.
    SetData(bytes.Ptr(), bytes.Count());
}

void CDnCtlPattern::Draw(SoftCanvas& canvas) {
    ASSERTMSG(m_dataBytes >= 4, "patternCount");
    SoftFillPattern(canvas, m_rect, m_data, m_dataBytes / 4);
}

CDnCtlBar::CDnCtlBar(int id, const SoftRect& rect, SoftColor colour) : CAlertCtl(id, rect, 0), m_colour(colour) {
    SetU32(this, 0);
}

void CDnCtlBar::Draw(SoftCanvas& canvas) {
    u32 value = DataU32(this);
    value = value < 4096 ? value : 4096;
    // 4,096 is the full width, so the shift by 12 divides by it: width 200 at 1,024 gives 50
    // pixels. The 64-bit product cannot overflow.
    const i32 right = m_rect.left + (i32)(((u64)(u32)m_width * value) >> 12);
    SoftFillRect(canvas, m_colour, {m_rect.left, m_rect.top, right, m_rect.bottom});
}

CDnCtlProgress::CDnCtlProgress(int id, const SoftRect& rect, SoftColor barColour, SoftColor textColour)
    : CAlertCtl(id, rect, 0), m_barColour(barColour), m_textColour(textColour) {
    SetU32(this, 0);
}

void CDnCtlProgress::Draw(SoftCanvas& canvas) {
    u32 percent = DataU32(this);
    percent = percent < 100 ? percent : 100;
    SoftFrameRect(canvas, m_barColour, m_rect, 2);
    // The frame takes two pixels on each side; adding 50 rounds to the nearest pixel, so an inner
    // width of 55 at 50 percent fills 28.
    i32 fillRight = (i32)((percent * (u32)(m_width - 4) + 50) / 100) + m_rect.left + 2;
    if (fillRight > m_rect.right - 2)
        fillRight = m_rect.right - 2;
    if (m_rect.left + 2 < fillRight && m_rect.top + 2 < m_rect.bottom - 2)
        SoftFillRect(canvas, m_barColour, {m_rect.left + 2, m_rect.top + 2, fillRight, m_rect.bottom - 2});
    // Room for 100% and the terminator, which holds because percent was capped above.
    char text[5];
    std::snprintf(text, sizeof(text), "%u%%", percent);
    SoftDrawText(canvas, m_textColour, m_rect, TEXT_FLAG_CENTER | TEXT_FLAG_VCENTER | TEXT_FLAG_BOLD, text);
}

CDnCtlChoice::CDnCtlChoice(int id, const SoftRect& rect, SoftColor colour, SoftColor focusColour, u32 textFlags,
                           u32 extraFlags, const char* text)
    : CAlertCtl(id, rect, extraFlags | CTL_FLAG_PUSH | CTL_FLAG_HOVER | CTL_FLAG_TABSTOP),
      m_colour(colour),
      m_focusColour(focusColour),
      m_textFlags(textFlags) {
    if (text)
        SetData(text, (u32)strlen(text) + 1);
}

void CDnCtlChoice::Draw(SoftCanvas& canvas) {
    const u32 flags = m_textFlags | ((m_flags & CTL_FLAG_HOT) ? TEXT_FLAG_UNDERLINE : 0);
    SoftDrawText(canvas, (m_flags & CTL_FLAG_FOCUS) ? m_focusColour : m_colour, m_rect, flags, Text());
}

void DnDlgClearControls(CAlertDlg* dialog) {
    for (u32 i = dialog->m_controls.Count(); i-- > 0;)
        delete dialog->m_controls[i];
    // The focus and hover bits go with the controls, so the next AlertDlgAddControls starts at the
    // first tab stop.
    dialog->m_controls.Truncate(0);
    dialog->m_dirty = true;
}

// Asks for no repaint; DnDlgSetControlData adds that.
void DnCtlSetData(CAlertCtl* control, const void* bytes, u32 size) {
    control->SetData(bytes, size);
}

void DnDlgSetControlData(CAlertDlg* dialog, int id, const void* bytes, u32 size) {
    CAlertCtl* control = nullptr;
    for (CAlertCtl* c : dialog->m_controls)
        if (c->m_id == id) {
            control = c;
            break;
        }
    ASSERTMSG(control, "control");
    DnCtlSetData(control, bytes, size);
    dialog->m_dirty = true;
}

void DnDlgSetControlText(CAlertDlg* dialog, int id, const char* text) {
    DnDlgSetControlData(dialog, id, text, (u32)strlen(text) + 1);
}

SoftRect DnCenterRect(const SoftRect& area, DnSize size, DnSize window) {
    auto axis = [](i32 lo, i32 hi, i32 extent, i32 limit, i32* a, i32* b) {
        i32 x0 = lo + ((hi - lo) >> 1) - extent / 2;
        i32 x1 = x0 + extent;
        // The far edge is fixed first and the near edge last, so a size too large for the window
        // starts at 0 and is cut: 600 in 512 becomes 0 to 512.
        if (x1 > limit) {
            x1 = limit;
            x0 = x1 - extent;
        }
        if (x0 < 0) {
            x1 = x1 - x0 < limit ? x1 - x0 : limit;
            x0 = 0;
        }
        *a = x0;
        *b = x1;
    };
    SoftRect r;
    axis(area.left, area.right, size.width, window.width, &r.left, &r.right);
    axis(area.top, area.bottom, size.height, window.height, &r.top, &r.bottom);
    return r;
}
