// The options window and the quit dialog of the root frame: a class the root adds to itself,
// opened by their hotkeys or UI messages in the states where they make sense.
#include "Kx/Const/Programmer/ConstKey.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiRoot.h"

namespace {

// 193 works in a game and nowhere else; 141 opens the same options window in other states too.
constexpr u32 KEY_OPTIONS_GAME = 193, KEY_OPTIONS = 141, KEY_QUIT = 135;
constexpr u32 KEY_FLAGS = 4;
// The 0x1000 bit is present in both styles used outside a game: the quit dialog's becomes
// 0x355000, and the options window's is 0x1020.
constexpr u32 QUIT_STYLE = 0x354000, QUIT_STYLE_NOT_IN_GAME = 0x1000;
constexpr u32 OPTIONS_STYLE_GAME = 32, OPTIONS_STYLE_GAME_KEY = 0x2020, OPTIONS_STYLE = 0x1020;
constexpr u32 TEXT_QUIT_TITLE = 1145, TEXT_OPTIONS_TITLE = 1345;
constexpr u32 TEXT_NO = 25, TEXT_YES = 26, TEXT_TO_CHAR_SELECT = 58772;
// The options window's dialog frame: titled, resizable both ways, with a close button.
constexpr u32 OPTIONS_DIALOG_STYLE = 0x59;
// Control messages: the quit box's message (it has no title of its
// own: its title text is its message) and its buttons by their place, each a coded text.
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_CANCEL = 78, DLG_MSG_BUTTON_MIDDLE = 76, DLG_MSG_BUTTON_OK = 73;
constexpr u32 NOTIFY_QUIT_NO = 7, NOTIFY_QUIT_TO_CHAR_SELECT = 9, NOTIFY_QUIT_LEAVE = 11;

void DestroyChild(FrameId root, u32 child) {
    const FrameId id = FrameGetChild(root, child);
    if (id && !FrameIsDestroying(id))
        FrameDestroy(id);
}

void ShowQuitDialog(FrameId root) {
    // Read once, so that the style and the buttons below agree. In the four states tested here the
    // request is silently ignored.
    const u32 state = UiGetState();
    if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_ALT)
        return;
    // A repeated request replaces the dialog with a fresh one; unlike the options window, it does
    // not toggle.
    DestroyChild(root, UI_ROOT_CHILD_QUIT);
    const u32 style = QUIT_STYLE | (state == UI_STATE_GAME ? 0 : QUIT_STYLE_NOT_IN_GAME);
    const FrameId dlg = FrameCreate(root, style, UI_ROOT_CHILD_QUIT, UiModules().msgBoxProc, 0, nullptr);
    FrameAddClass(dlg, UiModules().gameDialogProc, 0);
    FrameSendMessage(dlg, DLG_MSG_TEXT, (uintptr_t)TextEncodeId(TEXT_QUIT_TITLE), 0);
    FrameSendMessage(dlg, DLG_MSG_BUTTON_CANCEL, (uintptr_t)TextEncodeId(TEXT_NO), 0);
    // A game gets three button texts, with character selection as the extra choice; other states
    // get two.
    if (state == UI_STATE_GAME) {
        FrameSendMessage(dlg, DLG_MSG_BUTTON_MIDDLE, (uintptr_t)TextEncodeId(TEXT_TO_CHAR_SELECT), 0);
        FrameSendMessage(dlg, DLG_MSG_BUTTON_OK, (uintptr_t)TextEncodeId(TEXT_YES), 0);
    } else {
        FrameSendMessage(dlg, DLG_MSG_BUTTON_MIDDLE, (uintptr_t)TextEncodeId(TEXT_YES), 0);
    }
}

// The options window toggles: the key closes it when it is open.
void ToggleOptions(FrameId root, u32 key) {
    const u32 state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    if (key == KEY_OPTIONS_GAME && state != UI_STATE_GAME)
        return;
    // A window that is already being destroyed counts as closed, so the key then opens a new one.
    const FrameId open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS);
    if (open && !FrameIsDestroying(open)) {
        FrameDestroy(open);
        return;
    }
    // In a game, key 193 gives 0x2020 and key 141 gives 0x20; outside a game the style is 0x1020.
    const u32 style = state == UI_STATE_GAME ? (key == KEY_OPTIONS_GAME ? OPTIONS_STYLE_GAME_KEY : OPTIONS_STYLE_GAME)
                                             : OPTIONS_STYLE;
    const FrameId options =
        FrameCreate(root, style, UI_ROOT_CHILD_OPTIONS, UiModules().optionsProc, 0, u"Options");
    FrameAddClass(options, UiModules().gameDialogProc, OPTIONS_DIALOG_STYLE);
    FrameSetTitle(options, TextEncodeId(TEXT_OPTIONS_TITLE));
    // Looks up the system key bound to 141, even when 193 opened the window. Without a binding or
    // a name for it, the window gets no hotkey.
    u32 at = 0, osKey = 0;
    if (FrameEnumOsKeys(KEY_OPTIONS, &at, &osKey))
        if (const char16_t* name = ConstKeyGetName(osKey))
            FrameSetHotkey(options, name);
    FrameSetForm(root, u"UiOptions");
}

bool OnQuitNotify(FrameId root, u32 notifyId) {
    // The state is read again because it may have changed since the dialog was opened. False means
    // not handled, and UiRootClassProc then passes the notification to FrameDefProc.
    const u32 state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_ALT)
        return false;
    const bool inGame = state == UI_STATE_GAME;
    // These answers close the dialog and nothing more: 7 in a state that gets this far, and 9 when
    // no game is running.
    if (notifyId == NOTIFY_QUIT_NO || (notifyId == NOTIFY_QUIT_TO_CHAR_SELECT && !inGame)) {
        DestroyChild(root, UI_ROOT_CHILD_QUIT);
        return true;
    }
    if (notifyId == NOTIFY_QUIT_LEAVE || notifyId == NOTIFY_QUIT_TO_CHAR_SELECT) {
        DestroyChild(root, UI_ROOT_CHILD_QUIT);
        // Notification 9 sends {1, 1} and 11 sends {1, 0}. The array lives on this stack frame, so
        // a listener must not keep the pointer after the broadcast.
        const u32 leave[2] = {1, notifyId == NOTIFY_QUIT_TO_CHAR_SELECT ? 1u : 0u};
        FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
        // The options window goes after the broadcast, the quit dialog before it, so listeners
        // never find the answered dialog still waiting.
        DestroyChild(root, UI_ROOT_CHILD_OPTIONS);
        return true;
    }
    return false;
}

}  // namespace

i32 UiRootClassProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId root = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (u32 key : {KEY_OPTIONS_GAME, KEY_OPTIONS, KEY_QUIT})
                FrameAddHotkey(root, key, KEY_FLAGS);
            for (u32 msg : {UI_MSG_START_LOADING, UI_MSG_QUIT_DIALOG, UI_MSG_OPTIONS})
                FrameRegisterBroadcast(root, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            // Removes the same key and flag pairs, and below the same broadcasts, that creation
            // added; the lists in the two cases must be kept alike.
            for (u32 key : {KEY_OPTIONS_GAME, KEY_OPTIONS, KEY_QUIT})
                FrameRemoveHotkey(root, key, KEY_FLAGS);
            for (u32 msg : {UI_MSG_START_LOADING, UI_MSG_QUIT_DIALOG, UI_MSG_OPTIONS})
                FrameUnregisterBroadcast(root, msg);
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const u32 key = reinterpret_cast<const FrameKeyMsg*>(wparam)->key;
            // A key that is not one of these three is passed on to FrameDefProc, since the root
            // has hotkeys of its own besides them.
            if (key == KEY_QUIT) {
                ShowQuitDialog(root);
                return 1;
            }
            if (key == KEY_OPTIONS || key == KEY_OPTIONS_GAME) {
                ToggleOptions(root, key);
                return 1;
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
            if (n->childId == UI_ROOT_CHILD_QUIT && OnQuitNotify(root, n->notifyId))
                return 1;
            break;
        }
        case UI_MSG_QUIT_DIALOG: ShowQuitDialog(root); return 1;
        // Passing 141 lets the message work outside a game too; in a game it selects the 0x20
        // style.
        case UI_MSG_OPTIONS: ToggleOptions(root, KEY_OPTIONS); return 1;
        case UI_MSG_START_LOADING:
            // Neither dialog can be opened while loading, so those still up are closed as it
            // starts.
            DestroyChild(root, UI_ROOT_CHILD_QUIT);
            DestroyChild(root, UI_ROOT_CHILD_OPTIONS);
            break;  // the UiGame frame answers it too
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
