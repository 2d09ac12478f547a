/*
 * Runs the frame that holds the interface's main screens: pregame, character creation, loading and
 * the game view are its children, made and destroyed as messages arrive. UiGameProc hands frame
 * messages and registered broadcasts to handlers, which share one static state of flags, join
 * request and download mode. OnLeaveGame only notes where the player wants to go; OnMapLeft acts
 * on it once the server has been left. Showing the pregame, the character selection or the load
 * screen clears the flags and destroys all children, so whatever depends on either must be done
 * before.
 */
#include "Kx/Ui/Shell/UiGame.h"

#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Main/Main.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiGameInt.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 PASSWORD_CHARS = 256;
constexpr u32 STYLE_SCREEN = 0x80;
constexpr u32 STYLE_RECONNECT = 32;
constexpr u32 STYLE_ACCOUNT_FORCED = 0x4000;
constexpr u32 MESSAGE_BOX_STYLE = 0x288000, YES_NO_BOX_STYLE = 0x294000;
constexpr u32 TEXT_RECONNECT_LOST = 47342, TEXT_RECONNECT_AUTH = 47343;
constexpr u32 TEXT_ACCOUNT_REFUSED = 1260;
constexpr u32 REQUEST_KIND_MAP_LEFT = 31, REQUEST_KIND_JOIN = 29;
// Dialog control messages: the message text and the buttons' texts.
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_A = 73, DLG_MSG_BUTTON_B = 77, DLG_MSG_BUTTON_C = 78;
constexpr u32 TEXT_OK = 23, TEXT_YES = 26, TEXT_NO = 25;

UiGameState s_game;

// A broadcast handled in UiGameProc must stand here as well, or it never arrives; the update
// message is registered apart, only while a download mode waits.
constexpr u32 REGISTERED[] = {
    UI_MSG_AGENT_INIT_REPORTING, UI_MSG_LOAD_SCREEN_FADE,     UI_MSG_LEAVE_MAP,
    UI_MSG_CHAR_CREATE_READY,    UI_MSG_MAP_LOAD,             UI_MSG_STORE_SUMMARY,
    UI_MSG_LEAVE_GAME,           UI_MSG_GAME_DISCONNECTED,    UI_MSG_GAME_JOIN_RESULT,
    UI_MSG_START_LOADING,        UI_MSG_MANIFEST_SKILL_FILES, UI_MSG_PARTY_BATTLE_NOTICE,
    UI_MSG_MISSION_19B,          UI_MSG_QUERY_UI_STATE,       UI_MSG_JOIN_MAP_549,
    UI_MSG_JOIN_BY_KEY,          UI_MSG_JOIN_LAST_MAP,        UI_MSG_JOIN_LAST_OUTPOST,
    UI_MSG_JOIN_BY_VALUES,
};

// The mode goes to the download module at the second update after it was set.
void OnUpdate(FrameId frame) {
    // The count is below 2 on entry because the second update ends the registration; one more
    // update without a new mode would trip this.
    ASSERTMSG(s_game.downloadModeFrames < 2, "s_downloadModeFrameCount < 2");
    if (++s_game.downloadModeFrames < 2)
        return;
    DnSetMode(s_game.downloadMode);
    if (s_game.downloadMode == UI_GAME_DN_MODE_PREGAME)
        DnRequestManifest();
    FrameUnregisterBroadcast(frame, FRAME_MSG_UPDATE);
}

// The order of the tests is the rule: the pregame frame stays alive under character creation, so
// creation must be asked about first. The pregame answers with a state of its own pages.
u32 QueryState(FrameId frame) {
    if (UiGameChild(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (UiGameChild(frame, UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (UiGameChild(frame, UI_GAME_CHILD_GAME_VIEW))
        return s_game.flags & UI_GAME_FLAG_LEAVING ? UI_STATE_GAME_ALT : UI_STATE_GAME;
    if (UiGameChild(frame, UI_GAME_CHILD_LOAD))
        return UI_STATE_LOADING;
    if (UiGameChild(frame, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (const FrameId pregame = UiGameChild(frame, UI_GAME_CHILD_PREGAME))
        return (u32)FrameSendMessage(pregame, UI_PREGAME_MSG_QUERY_STATE, 0, 0);
    return UI_STATE_NONE;
}

// Needs the start-up record. The broadcasts are registered before the pregame is shown, so that
// messages raised by its start or its automatic login already reach this frame.
void OnCreate(FrameId frame) {
    ASSERTMSG(!s_game.instance++, "!s_instance++");
    UiModules().friendStart();
    for (u32 msg : REGISTERED)
        FrameRegisterBroadcast(frame, msg);
    UiModules().missionSetAccountName(UiGetStartupRecord()->email);
    UiModules().skillIconsAcquire();
    UiGameShowPregame(frame);
}

void OnDestroy(FrameId frame) {
    ASSERTMSG(!--s_game.instance, "!--s_instance");
    // Must run before the flags are cleared, since it reads the creation flag to decide whether
    // the summary is stored.
    UiGameOnShutdown(frame);
    UiModules().friendStop();
    UiModules().skillIconsRelease();
    s_game.flags = 0;
}

void OnStartLoading(FrameId frame, const UiStartLoadingMsg* msg) {
    // A join for character creation keeps its screens; the load screen would destroy them.
    if (s_game.flags & UI_GAME_FLAG_CREATE_JOIN)
        return;
    // This also ends the leaving mark, so the next game view reports UI_STATE_GAME again.
    s_game.flags = 0;
    FrameDestroyChildren(frame);
    // Without a message the load screen gets map 877, the value for no map.
    const UiStartLoadingMsg params = msg ? *msg : UiStartLoadingMsg{UI_MAP_NONE, 0, 0};
    // The load screen copies its create record.
    FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_LOAD, UiModules().loadProc, (uintptr_t)&params, nullptr);
    UiGameSetDownloadMode(frame, UI_GAME_DN_MODE_LOADING);
}

// Only notes the choice. Words {1, 0} set both flags, and OnMapLeft then logs out; {1, 1} leaves
// only the leaving mark, which leads to character selection unless a creation join is under way. A
// first word of 0 changes nothing.
void OnLeaveGame(const u32* words) {
    if (!words || !words[0])
        return;
    if (words[1])
        s_game.flags = (s_game.flags & ~UI_GAME_FLAG_TO_LOGIN) | UI_GAME_FLAG_LEAVING;
    else
        s_game.flags |= UI_GAME_FLAG_TO_LOGIN | UI_GAME_FLAG_LEAVING;
}

// The played character's key as the shell keeps it: four words.
void CharacterKey(u32 key[4]) {
    static_assert(4 * sizeof(u32) == MISSION_KEY_BYTES);
    std::memcpy(key, MissionCliGetCharKey(), MISSION_KEY_BYTES);
}

// Works because the broadcast has been handled when it returns: a receiver writes through the
// pointer, and 0 remains when none does.
u32 Query(u32 msg) {
    u32 answer = 0;
    FrameBroadcast(msg, (uintptr_t)&answer, 0);
    return answer;
}

// The game server was left.
void OnMapLeft(FrameId frame, const u32* record) {
    const u32 reason = record ? record[0] : 0;
    u32 characterKey[4];
    // Copied before the game view and the map are released, as the redirect is compared with it
    // further down.
    CharacterKey(characterKey);
    UiGameDestroyChild(frame, UI_GAME_CHILD_GAME_VIEW);
    UiModules().skillIconsTrim();
    UiDistrictCountsExpire();
    UiGameOnShutdown(frame);
    // The way leads on to character creation or another map, so no pregame screen is put up in
    // between.
    if (Query(UI_MSG_QUERY_CHAR_CREATE_WAITING) || MissionCliIsMapChanging())
        return;
    if (Query(UI_MSG_QUERY_CHAR_CREATE_CANCELLED)) {
        // Character creation was left with Cancel: back to the page before it.
        const FrameId create = UiGameChild(frame, UI_GAME_CHILD_CHAR_CREATE);
        const FrameId pregame = UiGameChild(frame, UI_GAME_CHILD_PREGAME);
        if (!create || !pregame) {
            LogMsg(2, "User interface: character creation ended without its frames (create %u, pregame %u)",
                   create, pregame);
            // With one of the two frames gone there is no page to return to, so the pregame is
            // built anew.
            UiGameShowPregame(frame);
            return;
        }
        FrameDestroy(create);
        FrameSendMessage(pregame, UI_PREGAME_MSG_BACK, 0, 0);
        UiGameSetDownloadMode(frame, UI_GAME_DN_MODE_PREGAME);
        return;
    }
    // The offer to reconnect is made instead of changing the screen. Reason 7 without a matching
    // redirect goes on below and ends with an error window.
    if (reason == 7 && UiModules().missionRedirectMatches(characterKey)) {
        const u32 create[2] = {0, TEXT_RECONNECT_LOST};
        FrameCreate(frame, STYLE_RECONNECT, UI_GAME_CHILD_RECONNECT_LOST, UiModules().reconnectProc,
                    (uintptr_t)create, nullptr);
        return;
    }
    if (s_game.flags & (UI_GAME_FLAG_CREATE_JOIN | UI_GAME_FLAG_TO_LOGIN)) {
        s_game.flags &= ~(UI_GAME_FLAG_CREATE_JOIN | UI_GAME_FLAG_TO_LOGIN);
        UiGameLogout(frame);
    } else {
        UiGameShowCharSelect(frame);
    }
    // Created last, because both branches above destroy all children and would take the error
    // window with them. Reasons 0 and 1 show no error.
    if (reason != 0 && reason != 1)
        UiModules().errorCreateFromRecord(frame, UI_GAME_CHILD_ERROR, REQUEST_KIND_MAP_LEFT, &reason, sizeof(reason));
}

// The authentication connection ended, or a join was answered with an error.
void OnJoinResult(FrameId frame, const UiJoinResultMsg* msg) {
    UiGameDestroyChild(frame, UI_GAME_CHILD_JOIN_WAIT);
    const u32 reason = msg ? msg->reason : 0;
    // Reason 0 is a join without an error: the wait window is closed and nothing else changes.
    if (!reason)
        return;
    UiGameDestroyChild(frame, UI_GAME_CHILD_CREATE_WAIT);
    u32 characterKey[4];
    CharacterKey(characterKey);
    // The redirect is kept only on this path, for the reconnect window. Reasons 5 and 187 without
    // a match lose it below and end in the default case.
    if ((reason == 5 || reason == 187) && UiModules().missionRedirectMatches(characterKey)) {
        const u32 create[2] = {1, TEXT_RECONNECT_AUTH};
        FrameCreate(frame, STYLE_RECONNECT, UI_GAME_CHILD_RECONNECT_LOST, UiModules().reconnectProc,
                    (uintptr_t)create, nullptr);
        return;
    }
    UiModules().missionDeleteRedirect();
    switch (reason) {
        case 1:
            // During a creation join the player is not logged out here, and no error is shown
            // either.
            if (!(s_game.flags & UI_GAME_FLAG_CREATE_JOIN))
                UiGameLogout(frame);
            break;
        case 106:
        case 116:
            // An edit window already open is replaced, so that the new one has the forced style;
            // the error text is created after it.
            UiGameDestroyChild(frame, UI_GAME_CHILD_ACCOUNT_EDIT);
            FrameCreate(frame, STYLE_ACCOUNT_FORCED, UI_GAME_CHILD_ACCOUNT_EDIT, UiModules().accountEditProc, 0,
                        nullptr);
            UiModules().errorCreateText(frame, UI_GAME_CHILD_LOGIN_ERROR, TEXT_ACCOUNT_REFUSED);
            break;
        default: UiModules().errorCreateFromRecord(frame, UI_GAME_CHILD_AUTH_ERROR, REQUEST_KIND_JOIN, msg, sizeof(*msg));
    }
}

// Closes the wait window in any case, but goes on only when the join was made for character
// creation.
void OnCharCreateReady(FrameId frame) {
    UiGameDestroyChild(frame, UI_GAME_CHILD_CREATE_WAIT);
    if (!(s_game.flags & UI_GAME_FLAG_CREATE_JOIN))
        return;
    DnCancelAll();
    UiGameSetDownloadMode(frame, UI_GAME_DN_MODE_CREATE_OR_STORE);
    const FrameId pregame = UiGameChild(frame, UI_GAME_CHILD_PREGAME);
    if (pregame)
        FrameSendMessage(pregame, UI_PREGAME_MSG_CREATE_BEGINS, 0, 0);
    ASSERTMSG(!UiGameChild(frame, UI_GAME_CHILD_CHAR_CREATE), "!createFrame");
    // Asked while the creation frame does not exist yet, since its presence alone would change the
    // answer. A wrong state is only logged; creation still opens.
    if (QueryState(frame) != UI_STATE_PREGAME_CHAR_CREATE_PREPARE)
        LogMsg(2, "User interface: character creation opens outside its preparing page (state %u)", QueryState(frame));
    // The second word is the pregame frame, or 0 when there is none. The array lives on the stack,
    // so the new frame must take both words while it is being created.
    const uintptr_t create[2] = {(s_game.flags & UI_GAME_FLAG_CREATE_PVP) ? 1u : 0u, pregame};
    const FrameId id =
        FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_CHAR_CREATE, UiModules().charCreateProc, (uintptr_t)create, nullptr);
    FrameSetZOrder(id, 1);
}

// Dialogs of a message with one button, or of a question with two.
i32 MessageBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The class comes first, because the dialog messages below are meant for it.
        FrameAddClass(hdr.frameId, UiModules().gameDialogProc, 0);
        // wparam points at the create value, and that value is itself the text pointer, hence the
        // single dereference.
        const auto* text = *reinterpret_cast<const char16_t* const*>(wparam);
        FrameSendMessage(hdr.frameId, DLG_MSG_BUTTON_B, TEXT_OK, 0);
        FrameSendMessage(hdr.frameId, DLG_MSG_TEXT, (uintptr_t)text, 0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 YesNoBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        FrameAddClass(hdr.frameId, UiModules().gameDialogProc, 0);
        const auto* text = *reinterpret_cast<const char16_t* const*>(wparam);
        FrameSendMessage(hdr.frameId, DLG_MSG_BUTTON_A, TEXT_YES, 0);
        FrameSendMessage(hdr.frameId, DLG_MSG_BUTTON_C, TEXT_NO, 0);
        FrameSendMessage(hdr.frameId, DLG_MSG_TEXT, (uintptr_t)text, 0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

}  // namespace

UiGameState& UiGameG() {
    return s_game;
}

// A frame that is being destroyed counts as gone, so its place can be filled again at once and it
// no longer decides the reported state.
FrameId UiGameChild(FrameId frame, u32 child) {
    const FrameId id = FrameGetChild(frame, child);
    return id && !FrameIsDestroying(id) ? id : 0;
}

void UiGameDestroyChild(FrameId frame, u32 child) {
    if (const FrameId id = UiGameChild(frame, child))
        FrameDestroy(id);
}

// Starts the count again, so of several modes set before the second update only the last is sent.
// Set now, the first update raises the count to 1 and returns; the next makes it 2, sends the mode
// and ends the registration.
void UiGameSetDownloadMode(FrameId frame, u32 mode) {
    s_game.downloadMode = mode;
    s_game.downloadModeFrames = 0;
    FrameRegisterBroadcast(frame, FRAME_MSG_UPDATE);
}

u32 UiGameGetFlags() {
    return s_game.flags;
}

u32 UiGameGetDownloadMode() {
    return s_game.downloadMode;
}

const UiJoinRequest& UiGameGetJoinRequest() {
    return s_game.join;
}

// Only the three large screens are switched; wait windows, dialogs and the load screen keep
// working while the others are disabled.
void UiGameEnableChildren(FrameId frame, bool enable) {
    for (u32 child : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_GAME_VIEW})
        if (const FrameId id = UiGameChild(frame, child))
            FrameEnable(id, enable);
}

// A wait window of the same id is replaced, and the screens behind it take no input until they are
// enabled again.
void UiGameShowNetWait(FrameId frame, u32 child) {
    UiGameDestroyChild(frame, child);
    FrameCreate(frame, 0, child, UiModules().netWaitProc, 0, nullptr);
    UiGameEnableChildren(frame, false);
}

void UiGameShowPregame(FrameId frame) {
    s_game.flags = 0;
    UiGameSetDownloadMode(frame, UI_GAME_DN_MODE_PREGAME);
    FrameDestroyChildren(frame);
    const CMainSession* record = UiGetStartupRecord();
    const FrameId pregame = FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_PREGAME, UiModules().pregameProc,
                                        (uintptr_t)record->email, nullptr);
    // The auto login: the password leaves the credential for this one message and is wiped.
    if (record->email[0] && record->securityCharacterName[0]) {
        // Tried only when the record names both an account and a character. Each return to this
        // screen asks credentialTake again, so it decides whether the login is repeated.
        char16_t password[PASSWORD_CHARS];
        if (UiModules().credentialTake(password, PASSWORD_CHARS) && password[0]) {
            const UiAutoLogin login{record->email, password, record->securityCharacterName};
            // The login points at the local buffer, so the pregame has to use or copy the password
            // before this call returns.
            FrameSendMessage(pregame, UI_PREGAME_MSG_AUTO_LOGIN, (uintptr_t)&login, 0);
        }
        // Outside the inner condition, so the buffer is also cleared when no password was taken.
        CryptWipe(password);
    }
    FrameBroadcast(UI_MSG_PREGAME_CREATED, 0, 0);
}

// Unlike UiGameShowPregame, this gives the new frame no e-mail and sends no automatic login, and
// the connection is kept.
void UiGameShowCharSelect(FrameId frame) {
    UiModules().friendSetStatus(0);
    const u32 play[2] = {0, 0};
    FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    s_game.flags = 0;
    UiGameSetDownloadMode(frame, UI_GAME_DN_MODE_PREGAME);
    FrameDestroyChildren(frame);
    FrameCreate(frame, STYLE_SCREEN, UI_GAME_CHILD_PREGAME, UiModules().pregameProc, 0, nullptr);
}

// Chat and friend status are ended before GcLogout, while the login still stands; the pregame
// comes last because it destroys the other screens.
void UiGameLogout(FrameId frame) {
    UiModules().chatStop();
    UiModules().friendSetStatus(0);
    GcLogout();
    const u32 play[2] = {0, 0};
    FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    UiGameShowPregame(frame);
}

// Runs when a map is left and again when the frame is destroyed, so what it calls has to bear
// being repeated.
void UiGameOnShutdown(FrameId) {
    // Neither a creation join nor a cancelled creation stores a summary. The flag is tested first
    // and saves the broadcast. The map is released in either case.
    if (!(s_game.flags & UI_GAME_FLAG_CREATE_JOIN) && !Query(UI_MSG_QUERY_CHAR_CREATE_CANCELLED))
        UiModules().summaryStore(UI_MAP_NONE, 0);
    UiModules().mapRelease();
}

// Creation, destruction and notifications not taken by UiGameOnNotify also go on to the default
// procedure; the registered broadcasts end here with 1.
i32 UiGameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: OnCreate(frame); break;
        case FRAME_MSG_DESTROY: OnDestroy(frame); break;
        case FRAME_MSG_UPDATE: OnUpdate(frame); return 0;
        case FRAME_MSG_NOTIFY:
            if (UiGameOnNotify(frame, *reinterpret_cast<const NotifyParams*>(wparam)))
                return 1;
            break;
        case UI_MSG_QUERY_UI_STATE:
            if (u32* state = reinterpret_cast<u32*>(wparam))
                *state = QueryState(frame);
            return 1;
        case UI_MSG_AGENT_INIT_REPORTING: UiGameCreateGameView(frame); return 1;
        case UI_MSG_LOAD_SCREEN_FADE:
            // The load screen fades only when bit 0 of the connect flags is set.
            if (UiGameG().connectFlags & 1)
                if (const FrameId load = UiGameChild(frame, UI_GAME_CHILD_LOAD))
                    FrameSendMessage(load, UI_LOAD_MSG_FADE, 0, 0);
            return 1;
        case UI_MSG_LEAVE_MAP: UiModules().missionLeaveGame(); return 1;
        case UI_MSG_CHAR_CREATE_READY: OnCharCreateReady(frame); return 1;
        case UI_MSG_MAP_LOAD: UiGameOnMapLoad(frame, reinterpret_cast<UiMapLoadMsg*>(wparam)); return 1;
        case UI_MSG_STORE_SUMMARY:
            // The second word of the payload is not used.
            if (const u32* words = reinterpret_cast<const u32*>(wparam))
                UiModules().summaryStore(words[0], words[2]);
            return 1;
        case UI_MSG_LEAVE_GAME: OnLeaveGame(reinterpret_cast<const u32*>(wparam)); return 1;
        case UI_MSG_GAME_DISCONNECTED: OnMapLeft(frame, reinterpret_cast<const u32*>(wparam)); return 1;
        case UI_MSG_GAME_JOIN_RESULT: OnJoinResult(frame, reinterpret_cast<const UiJoinResultMsg*>(wparam)); return 1;
        case UI_MSG_START_LOADING: OnStartLoading(frame, reinterpret_cast<const UiStartLoadingMsg*>(wparam)); return 1;
        case UI_MSG_MANIFEST_SKILL_FILES:
            // {count, file numbers}
            if (const uintptr_t* words = reinterpret_cast<const uintptr_t*>(wparam))
                UiModules().skillIconsNotify((u32)words[0], reinterpret_cast<const u32*>(words[1]));
            return 1;
        case UI_MSG_MISSION_19B:
            // {coded text}
            if (const auto* text = wparam ? reinterpret_cast<const char16_t*>(*(const uintptr_t*)wparam) : nullptr) {
                // A newer message replaces the one on show, so at most one such box is open.
                UiGameDestroyChild(frame, UI_GAME_CHILD_MESSAGE);
                FrameCreate(frame, MESSAGE_BOX_STYLE, UI_GAME_CHILD_MESSAGE, MessageBoxProc, (uintptr_t)text, nullptr);
            }
            return 1;
        case UI_MSG_PARTY_BATTLE_NOTICE: {
            // {notice, coded text}
            const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
            // lparam is the number of words; with fewer than 2 there is no text to read and no
            // question is asked.
            if (const auto* text =
                    words && lparam >= 2 ? reinterpret_cast<const char16_t*>(words[1]) : nullptr) {
                UiGameDestroyChild(frame, UI_GAME_CHILD_YES_NO);
                FrameCreate(frame, YES_NO_BOX_STYLE, UI_GAME_CHILD_YES_NO, YesNoBoxProc, (uintptr_t)text,
                            nullptr);
            }
            return 1;
        }
        case UI_MSG_JOIN_MAP_549:
        case UI_MSG_JOIN_BY_KEY:
        case UI_MSG_JOIN_LAST_MAP:
        case UI_MSG_JOIN_LAST_OUTPOST:
        case UI_MSG_JOIN_BY_VALUES: UiGameOnJoinMessage(frame, hdr.msgId, wparam); return 1;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
