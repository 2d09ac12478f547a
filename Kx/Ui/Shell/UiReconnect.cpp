/*
 * Runs a yes/no dialog with a message and an icon, and an optional countdown during which Yes is
 * disabled. UiReconnectFrameProc receives the frame messages, looks after the image list shared by
 * the class and passes each message to the UiReconnect instance. The instance builds the child
 * frames and reports a press to the parent, which decides what follows. In a delayed dialog the
 * clock runs from a negative value up to zero; then the timer goes and Yes is enabled.
 */
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiReconnect.h"

#include <cmath>
#include <cstdio>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 STYLE_MESSAGE = 0x20000, STYLE_TIMER = 0x28000, STYLE_YES = 0x224000, STYLE_NO = 0x222000;
constexpr u32 STYLE_ADDED = 0x10;
constexpr u32 TEXT_YES = 25, TEXT_NO = 26, TEXT_CLOCK = 1130;
constexpr u32 ICON_IMAGE = 1;
// The two sixes travel in different directions: NOTIFY_PRESSED comes from a button, NOTIFY_YES
// goes to this dialog's parent.
constexpr u32 NOTIFY_PRESSED = 6, NOTIFY_YES = 6, NOTIFY_NO = 7;
// The message-dialog icons: 3 images of 64 by 64 in art of 256 by 64.
constexpr char16_t ART_ICONS[] = {0x3796, 0x0102, 0};

// Lives from class registration to unregistration; the dialogs borrow it and do not close it.
HFrameImageList s_imageList = nullptr;

class UiReconnect final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* params = reinterpret_cast<const UiReconnectParams*>(createParam);
        if (!params)
            LogMsg(2, "Reconnect dialog: created without its record");
        // Without a record the dialog still opens, with text id 0 and no countdown.
        const UiReconnectParams p = params ? *params : UiReconnectParams{0, 0};
        const FrameId yes = FrameCreate(m_frameId, STYLE_YES, UI_RECONNECT_YES, UiCtlBtnProc, 0, u"BtnYes");
        CtlBtnSetText(yes, TextEncodeId(TEXT_YES));
        const FrameId no = FrameCreate(m_frameId, STYLE_NO, UI_RECONNECT_NO, UiCtlBtnProc, 0, u"BtnNo");
        CtlBtnSetText(no, TextEncodeId(TEXT_NO));
        const FrameId message = FrameCreate(m_frameId, STYLE_MESSAGE, UI_RECONNECT_MESSAGE, CtlTextProc, 0, u"TxtMessage");
        CtlTextSetText(message, TextEncodeId(p.textId));
        // This record is on the stack and ends with OnCreate, so its address is good for the
        // creation of the icon frame and not later. Without an image list the frame gets 0
        // instead.
        const CtlImageListImage icon{s_imageList, ICON_IMAGE};
        FrameCreate(m_frameId, 0, UI_RECONNECT_ICON, CtlImageListProc, s_imageList ? (uintptr_t)&icon : 0, u"ImgIcon");
        if (p.delayed) {
            // Counting up from a negative start makes zero the end, whatever the length of the
            // delay. No stays usable meanwhile, and a dialog without delay does not ask for
            // updates.
            m_clock = -UI_RECONNECT_DELAY;
            FrameEnable(yes, false);
            const FrameId timer = FrameCreate(m_frameId, STYLE_TIMER, UI_RECONNECT_TIMER, CtlTextProc, 0, u"TxtTimer");
            CtlTextSetText(timer, UiReconnectClockText(m_clock));
            FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        }
        FrameSetForm(m_frameId, u"DlgReconnect");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: {
                const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
                // Other notifications pass on unchanged. A press passes on too after the parent is
                // told, and the dialog does not close itself here.
                if (n->notifyId != NOTIFY_PRESSED)
                    return CTL_PASS;
                if (n->childId == UI_RECONNECT_YES)
                    FrameNotifyParent(m_frameId, NOTIFY_YES, 0, 0);
                else if (n->childId == UI_RECONNECT_NO)
                    FrameNotifyParent(m_frameId, NOTIFY_NO, 0, 0);
                return CTL_PASS;
            }
            // An update without a time counts as zero seconds and leaves the clock where it is.
            case FRAME_MSG_UPDATE: Advance(wparam ? *reinterpret_cast<const float*>(wparam) : 0); return 0;
            default: return CTL_PASS;
        }
    }

private:
    // Compares whole seconds, so the label is rewritten once a second and not on each update. From
    // -9.7 to -9.2 both floors are -10 and nothing changes; at -8.9 the floor is -9 and the label
    // follows.
    void Advance(float seconds) {
        const float before = std::floor(m_clock);
        m_clock += seconds;
        const float now = std::floor(m_clock);
        // A clock of -0.1 still floors to -1, so the wait ends when zero is reached, not a moment
        // before.
        if (now < 0) {
            if (now != before)
                if (const FrameId timer = FrameGetChild(m_frameId, UI_RECONNECT_TIMER))
                    CtlTextSetText(timer, UiReconnectClockText(m_clock));
            return;
        }
        // Children are looked up by id when needed, and one that is gone is skipped.
        if (const FrameId timer = FrameGetChild(m_frameId, UI_RECONNECT_TIMER))
            FrameDestroy(timer);
        if (const FrameId yes = FrameGetChild(m_frameId, UI_RECONNECT_YES))
            FrameEnable(yes, true);
        // Ends the updates, so the timer is removed and Yes enabled just once.
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }

    float m_clock = 0;
};

}  // namespace

const char16_t* UiReconnectClockText(float clock) {
    // Floor before fabs rounds a negative clock away from zero: -75.5 becomes 76, shown as minutes
    // 01 and seconds 16. A started second therefore still counts in full.
    const float whole = std::fabs(std::floor(clock));
    // Converting a float too large for u32 is undefined, so such a value becomes 0; NaN fails the
    // comparison and gives 0 too.
    const u32 s = whole < 4e9f ? (u32)whole : 0;
    char16_t minutes[16], seconds[16];
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%02u", s / 60);
    // Widens the digits one by one; the test follows the assignment, so the terminator is copied
    // before the loop stops. Below the limit above, minutes have at most eight digits, which fits
    // the 16 places.
    for (u32 i = 0; i < 16; ++i)
        if (!(minutes[i] = (char16_t)buffer[i]))
            break;
    snprintf(buffer, sizeof(buffer), "%02u", s % 60);
    for (u32 i = 0; i < 16; ++i)
        if (!(seconds[i] = (char16_t)buffer[i]))
            break;
    return TextEncode(TEXT_CLOCK, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL1 + 1, seconds, 0u);
}

i32 UiReconnectFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->styles |= STYLE_ADDED;
            break;
        case FRAME_MSG_CLASS_REGISTER:
            // A second registration without an unregistration between them would overwrite the
            // handle and lose the first list.
            ASSERTMSG(!s_imageList, "!s_imageList");
            s_imageList = FrameImageListCreate(0, 7, 0, {64, 64}, {256, 64}, ART_ICONS, 3);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_imageList) {
                HandleClose(s_imageList);
                // Clearing the handle lets the class be registered again without tripping the
                // assertion.
                s_imageList = nullptr;
            }
            break;
        default: break;
    }
    // Runs after the switch, so the image list exists before the instance code sees the
    // registration.
    const i32 answer = CtlInstanceProc<UiReconnect>(hdr, wparam, lparam);
    // The game dialog's class goes on once the frame stands: a class added while the frame is
    // being created would move the slots the creation is walking.
    if (hdr.msgId == FRAME_MSG_CREATED)
        FrameAddClass(hdr.frameId, UiModules().gameDialogProc, 0);
    return answer;
}
