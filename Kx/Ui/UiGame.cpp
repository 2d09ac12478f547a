/*
 * Holds the interface's screens as children of one frame and tells which of them is up by probing
 * the live ones in a fixed order. Creation goes straight to the pregame screen, which clears the
 * flags, queues a download mode and may send an automatic login. The update broadcast then counts
 * two updates, hands the mode over and unregisters itself. Flags, mode and counter are file
 * statics, so only one such frame may exist at a time, as the assertions demand.
 */
#include "Kx/Ui/UiGame.h"

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Main/MainCredential.h"
#include "Kx/Ui/Ui.h"
#include "Kx/Ui/UiModules.h"
#include "Kx/Ui/UiRoot.h"

namespace {

constexpr u32 UI_MSG_PREGAME_CREATED = 0x10000143;
constexpr u32 DN_MODE_PREGAME = 1;
constexpr u32 PASSWORD_CHARS = 256;

u32 s_instance = 0;
u32 s_flags = 0;
u32 s_downloadMode = 0;
u32 s_downloadModeFrameCount = 0;

// A child can still be found while it is being destroyed; without the second test a closing screen
// would count as the current one.
bool Alive(FrameId frame, u32 child) {
    const FrameId id = FrameGetChild(frame, child);
    return id && !FrameIsDestroying(id);
}

// Zeroing the counter restarts the wait, so a mode set while another is pending replaces it. The
// assertion in OnUpdate depends on this reset too.
void SetDownloadMode(FrameId frame, u32 mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterBroadcast(frame, FRAME_MSG_UPDATE);
}

// The mode goes to the download module at the second update after it was set.
void OnUpdate(FrameId frame) {
    ASSERTMSG(s_downloadModeFrameCount < 2, "s_downloadModeFrameCount < 2");
    if (++s_downloadModeFrameCount < 2)
        return;
    DnSetMode(s_downloadMode);
    if (s_downloadMode == DN_MODE_PREGAME)
        DnRequestManifest();
    FrameUnregisterBroadcast(frame, FRAME_MSG_UPDATE);
}

// Several children may be alive together, so the order of the tests decides: a live store, for
// instance, hides the game view behind it.
u32 QueryState(FrameId frame) {
    if (Alive(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (Alive(frame, UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (Alive(frame, UI_GAME_CHILD_GAME_VIEW))
        return s_flags & UI_GAME_FLAG_LEAVING ? UI_STATE_GAME_ALT : UI_STATE_GAME;
    if (Alive(frame, UI_GAME_CHILD_LOAD))
        return UI_STATE_LOADING;
    if (Alive(frame, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    // The pregame screen has states of its own, so its answer is passed on as it is.
    if (Alive(frame, UI_GAME_CHILD_PREGAME))
        return (u32)FrameSendMessage(FrameGetChild(frame, UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_QUERY_STATE, 0, 0);
    return UI_STATE_NONE;
}

constexpr u32 REGISTERED[] = {UI_MSG_QUERY_UI_STATE};

void OnCreate(FrameId frame) {
    ASSERTMSG(!s_instance++, "!s_instance++");
    for (u32 msg : REGISTERED)
        FrameRegisterBroadcast(frame, msg);
    UiModules().missionSetAccountName(UiGetStartupRecord()->email);
    UiGameShowPregame(frame);
}

void OnDestroy() {
    ASSERTMSG(!--s_instance, "!--s_instance");
    s_flags = 0;
}

}  // namespace

u32 UiGameGetFlags() {
    return s_flags;
}

u32 UiGameGetDownloadMode() {
    return s_downloadMode;
}

// The old screens go before the new one is created, so no earlier pregame child is left under the
// same id.
void UiGameShowPregame(FrameId frame) {
    s_flags = 0;
    SetDownloadMode(frame, DN_MODE_PREGAME);
    FrameDestroyChildren(frame);
    const CMainSession* record = UiGetStartupRecord();
    const FrameId pregame = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME, UiModules().pregameProc,
                                        (uintptr_t)record->email, nullptr);
    // The auto login: the password leaves the credential for this one message and is wiped.
    if (record->email[0] && record->securityCharacterName[0] && MainCredentialHeld()) {
        char16_t password[PASSWORD_CHARS];
        if (MainCredentialTake(password, PASSWORD_CHARS) && password[0]) {
            // Holds pointers only, password included, so the receiver has to use or copy the text
            // during the message; the buffer is wiped right after it.
            const UiAutoLogin login{record->email, password, record->securityCharacterName};
            FrameSendMessage(pregame, UI_PREGAME_MSG_AUTO_LOGIN, (uintptr_t)&login, 0);
        }
        // Stands outside the test, so the buffer is wiped even when nothing usable was taken.
        CryptWipe(password);
    }
    FrameBroadcast(UI_MSG_PREGAME_CREATED, 0, 0);
}

i32 UiGameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: OnCreate(hdr.frameId); break;
        case FRAME_MSG_DESTROY: OnDestroy(); break;
        case FRAME_MSG_UPDATE: OnUpdate(hdr.frameId); return 0;
        case UI_MSG_QUERY_UI_STATE:
            if (u32* state = reinterpret_cast<u32*>(wparam))
                *state = QueryState(hdr.frameId);
            // The query counts as answered even when the caller gave no place for the state.
            return 1;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
