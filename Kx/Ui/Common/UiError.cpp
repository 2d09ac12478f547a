// The error boxes: a frame under the caller's frame holding the game dialog that shows the text,
// passing the player's answer up as a notification and then destroying itself.
#include "Kx/Ui/Common/UiError.h"

#include <cstdio>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// Child id of the dialog inside each box; Notification accepts messages from this child alone.
constexpr u32 INNER = 0;
constexpr u32 TEXT_WITH_CODE = 1240;
constexpr u32 TEXT_OK = 23, TEXT_CANCEL = 24;
constexpr u32 TEXT_CHAR_CODE_25 = 1273, TEXT_CHAR_CODE_29 = 1274, TEXT_CHAR_CODE_31 = 1275;
// The game dialog's control messages: its text and its buttons' captions.
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_CANCEL = 73, DLG_MSG_BUTTON_OK = 77;
// Notifications of the game dialog: a link of its text (its number as data), its own OK.
constexpr u32 NOTIFY_ACCEPT = 6, NOTIFY_DECLINE = 7, NOTIFY_DIALOG_OK = 10;
// Styles of the inner dialogs.
constexpr u32 INNER_STYLE = 0x188000, INNER_STYLE_LONG = 0x108000;
// The inner styles are built alike: top adds 0x400000 to the plain one and long takes 0x80000
// away.
constexpr u32 INNER_STYLE_TOP = 0x588000, INNER_STYLE_TOP_LONG = 0x508000;
constexpr u32 CONFIRM_STYLE = 0x49000, REAUTH_INNER_STYLE = 48;
constexpr u32 CHAR_CODE_STYLE = 128;

// Pages that the links 1..9 of an error text open.
constexpr u32 LINK_URLS[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// Tells the parent and goes, unless the parent already took the box down while it was told.
void NotifyAndClose(FrameId box, u32 notifyId) {
    FrameNotifyParent(box, notifyId, 0, 0);
    if (FrameIsValid(box) && !FrameIsDestroying(box))
        FrameDestroy(box);
}

const char16_t* CreateText(uintptr_t wparam) {
    // The create message's wparam points at the creation parameter, which is itself the text
    // pointer given to CreateBox, hence the two steps. A null text becomes text 0.
    const auto* text = *reinterpret_cast<const char16_t* const*>(wparam);
    return text ? text : TextEncodeId(0);
}

// The game dialog under the box, holding the text.
FrameId CreateInner(FrameId box, u32 style, const char16_t* text) {
    const FrameId inner = FrameCreate(box, style, INNER, UiModules().msgBoxProc, 0, nullptr);
    // The game dialog class has to be added before the messages below are sent, as it is the one
    // that takes the text and the captions.
    FrameAddClass(inner, UiModules().gameDialogProc, 0);
    FrameSendMessage(inner, DLG_MSG_TEXT, (uintptr_t)text, 0);
    FrameSendMessage(inner, DLG_MSG_BUTTON_OK, (uintptr_t)TextEncodeId(TEXT_OK), 0);
    return inner;
}

// Returns null for another message, for missing parameters and for a child other than the inner
// dialog; the box procedures then pass the message to FrameDefProc.
const NotifyParams* Notification(const FrameMsgHeader& hdr, uintptr_t wparam) {
    if (hdr.msgId != FRAME_MSG_NOTIFY)
        return nullptr;
    const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
    return n && n->childId == INNER ? n : nullptr;
}

FrameId CreateBox(FrameId parent, u32 childId, u32 style, FrameProc proc, const char16_t* text) {
    return FrameCreate(parent, style, childId, proc, (uintptr_t)text, nullptr);
}

u32 BoxStyle(u32 code) {
    // The wide style 0x20A0 is the box style 0xA0 with the UI_ERROR_STYLE_TOP bit, so UiErrorProc
    // gives code 227 the top inner dialog.
    return code == UI_ERROR_CODE_WIDE ? UI_ERROR_STYLE_WIDE : UI_ERROR_STYLE_BOX;
}

// The text followed by the code as three digits.
const char16_t* WithCode(const char16_t* text, u32 code) {
    char digits[16];
    // Three digits are the minimum, not a limit: 7 becomes "007", while a trade result's 1751001
    // is written in full. The longest int still fits the 16 characters.
    snprintf(digits, sizeof(digits), "%03d", (int)code);
    char16_t wide[16];
    u32 n = 0;
    // The digits are plain ASCII, so widening each character is enough.
    for (; digits[n]; ++n)
        wide[n] = (char16_t)digits[n];
    wide[n] = 0;
    // The text goes in as a coded segment and must be a coded string already; the digits go in as
    // a literal.
    return TextEncode(TEXT_WITH_CODE, TEXT_PARAM_SEGMENT1, text, TEXT_PARAM_LITERAL1 + 1, wide, 0u);
}

}  // namespace

i32 UiErrorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The style bits of the box itself, set by its creator, choose among the four inner
            // styles.
            const bool longText = hdr.style & UI_ERROR_STYLE_LONG;
            const u32 style = (hdr.style & UI_ERROR_STYLE_TOP) ? (longText ? INNER_STYLE_TOP_LONG : INNER_STYLE_TOP)
                                                                : (longText ? INNER_STYLE_LONG : INNER_STYLE);
            CreateInner(hdr.frameId, style, CreateText(wparam));
            break;
        }
        case FRAME_MSG_NOTIFY:
            if (const NotifyParams* n = Notification(hdr, wparam)) {
                // The dialog's own OK (10) is translated, so the parent hears 6, as it does from
                // the confirm box.
                if (n->notifyId == NOTIFY_DIALOG_OK) {
                    NotifyAndClose(hdr.frameId, NOTIFY_ACCEPT);
                    return 1;
                }
                // In this box 6 from the dialog means a clicked link, so the box stays open and
                // the parent is told nothing. Link 3 opens LINK_URLS[2], page 37; 0 or 10 is only
                // logged.
                if (n->notifyId == NOTIFY_ACCEPT) {
                    // A link of the text: its number picks the page.
                    if (n->data >= 1 && n->data <= sizeof(LINK_URLS) / sizeof(LINK_URLS[0]))
                        UiOpenUrl(LINK_URLS[n->data - 1]);
                    else
                        LogMsg(2, "User interface: error box link %u has no page", (u32)n->data);
                    return 1;
                }
            }
            break;
        default: break;
    }
    // Creation ends here too: the break after the dialog is made lets the default procedure see
    // the message.
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiErrorConfirmProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The inner style is fixed here; the long and top bits of the box are not looked at.
            const FrameId inner = CreateInner(hdr.frameId, CONFIRM_STYLE, CreateText(wparam));
            FrameSendMessage(inner, DLG_MSG_BUTTON_CANCEL, (uintptr_t)TextEncodeId(TEXT_CANCEL), 0);
            break;
        }
        case FRAME_MSG_NOTIFY:
            if (const NotifyParams* n = Notification(hdr, wparam)) {
                // Unlike in UiErrorProc, 6 from the dialog closes the box as an acceptance, the
                // same as its OK.
                if (n->notifyId == NOTIFY_DIALOG_OK || n->notifyId == NOTIFY_ACCEPT) {
                    NotifyAndClose(hdr.frameId, NOTIFY_ACCEPT);
                    return 1;
                }
                if (n->notifyId == NOTIFY_DECLINE) {
                    NotifyAndClose(hdr.frameId, NOTIFY_DECLINE);
                    return 1;
                }
            }
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiErrorReauthProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The password dialog brings its own content, so the creation parameter is not read;
            // UiErrorCreateReauth passes null.
            const FrameId inner =
                FrameCreate(hdr.frameId, REAUTH_INNER_STYLE, INNER, UiModules().authDialogProc, 0, u"ActDlgAuth");
            FrameAddClass(inner, UiModules().gameDialogProc, 0);
            break;
        }
        case FRAME_MSG_NOTIFY:
            // The password dialog accepts with 6 and cancels with 7; the box's callers read
            // them the other way round.
            if (const NotifyParams* n = Notification(hdr, wparam)) {
                if (n->notifyId == NOTIFY_ACCEPT || n->notifyId == NOTIFY_DECLINE) {
                    // An accepted password therefore reaches the parent as 7 and a cancelled one
                    // as 6.
                    NotifyAndClose(hdr.frameId, n->notifyId == NOTIFY_ACCEPT ? NOTIFY_DECLINE : NOTIFY_ACCEPT);
                    return 1;
                }
            }
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

FrameId UiErrorCreate(FrameId parent, u32 childId, const char16_t* text, u32 code) {
    // The two special codes must be sorted out before the general case: 14 drops the text
    // altogether and 104 shows it without the digits. For any other code WithCode adds them.
    if (code == UI_ERROR_CODE_REAUTH)
        return UiErrorCreateReauth(parent, childId);
    if (code == UI_ERROR_CODE_CONFIRM)
        return CreateBox(parent, childId, UI_ERROR_STYLE_BOX, UiErrorConfirmProc, text);
    return CreateBox(parent, childId, BoxStyle(code), UiErrorProc, WithCode(text, code));
}

FrameId UiErrorCreateFromCode(FrameId parent, u32 childId, u32 code) {
    return UiErrorCreate(parent, childId, UiErrorGetText(code), code);
}

FrameId UiErrorCreateFromResult(FrameId parent, u32 childId, u32 requestKind, const void* record, u32 bytes) {
    u32 code = 0;
    // The text is fetched in a statement of its own because this call also fills in code. Inside
    // the argument list below, code might be read before it was set.
    const char16_t* text = UiErrorGetResultText(requestKind, record, bytes, &code);
    return UiErrorCreate(parent, childId, text, code);
}

FrameId UiErrorCreateCharCode(FrameId parent, u32 childId, u32 code, const char16_t* name) {
    // A missing name is shown as an empty one.
    const char16_t* shown = name ? name : u"";
    u32 textId = 0;
    // These three codes have texts that name the character; the rest take the general text, where
    // the name plays no part.
    switch (code) {
        case 25: textId = TEXT_CHAR_CODE_25; break;
        case 29: textId = TEXT_CHAR_CODE_29; break;
        case 31: textId = TEXT_CHAR_CODE_31; break;
        default: break;
    }
    const char16_t* text = textId ? TextEncode(textId, TEXT_PARAM_LITERAL1, shown, 0u) : UiErrorGetText(code);
    // Differs from UiErrorCreate: code 104 gets OK and Cancel but keeps its digits, and code 14
    // gets the plain error box rather than the password dialog.
    const FrameProc proc = code == UI_ERROR_CODE_CONFIRM ? UiErrorConfirmProc : UiErrorProc;
    return CreateBox(parent, childId, CHAR_CODE_STYLE, proc, WithCode(text, code));
}

FrameId UiDialogCreateError(FrameId parent, u32 childId, const char16_t* text, bool longText, bool top) {
    // 0xA0 is the value of UI_ERROR_STYLE_BOX; a long box on top comes to 0x30A0.
    const u32 style = 0xA0u | (longText ? (u32)UI_ERROR_STYLE_LONG : 0u) | (top ? (u32)UI_ERROR_STYLE_TOP : 0u);
    return CreateBox(parent, childId, style, UiErrorProc, text);
}

FrameId UiErrorCreateReauth(FrameId parent, u32 childId) {
    return CreateBox(parent, childId, UI_ERROR_STYLE_REAUTH, UiErrorReauthProc, nullptr);
}
