// The UiGame frame's answers to its screens: their notifications and the account loaded at
// login.
#include <cstring>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Rtl/Log.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGameInt.h"
#include "Kx/Ui/Shell/UiLanguage.h"

namespace {

// An id has meaning only together with the child that sent it: 6 from the pregame frame opens
// account creation, while 6 from the store gives control back to the pregame frame.
constexpr u32 NOTIFY_6 = 6, NOTIFY_7 = 7, NOTIFY_8 = 8, NOTIFY_9 = 9, NOTIFY_10 = 10, NOTIFY_11 = 11;
constexpr u32 NOTIFY_12 = 12, NOTIFY_13 = 13, NOTIFY_14 = 14;
constexpr u32 URL_STORE = 48, URL_ACCOUNT_CREATE_CHS = 26;
constexpr u32 STYLE_STORE = 64, STYLE_RECONNECT = 32;
constexpr u32 STYLE_ACCOUNT_CREATE_ALT = 0x8000, STYLE_ACCOUNT_EDIT_ALT = 0x2000, STYLE_ACCOUNT_FORCED = 0x4000;
constexpr u32 TEXT_REJOIN_FAILED = 47358, TEXT_RECONNECT_LOGIN = 47344, TEXT_LANGUAGE_REFUSED = 1382;
constexpr u32 FRIEND_STATUS_ONLINE = 1;
constexpr u32 LANGUAGE_CHS = 7;

FrameId Pregame(FrameId frame) {
    return UiGameChild(frame, UI_GAME_CHILD_PREGAME);
}

// Does nothing when the pregame frame is absent or being destroyed, so callers need not check
// first.
void SendPregame(FrameId frame, u32 msg, uintptr_t wparam) {
    if (const FrameId pregame = Pregame(frame))
        FrameSendMessage(pregame, msg, wparam, 0);
}

void ShowAccountCreate(FrameId frame, u32 style, uintptr_t data) {
    // Both conditions must hold: text language 7 and install territory 5 or 6. The web page then
    // replaces the window, and the pregame scene is left as it was.
    if (UiLanguageGetEffective(UI_LANGUAGE_TEXT) == (i32)LANGUAGE_CHS &&
        (InGetTerritory() == 5 || InGetTerritory() == 6)) {
        UiOpenUrl(URL_ACCOUNT_CREATE_CHS);
        return;
    }
    // The 0 sent here is matched by the 1 that UiGameOnNotify sends when either account window
    // reports notification 6.
    SendPregame(frame, UI_PREGAME_MSG_SHOW_SCENE, 0);
    UiGameDestroyChild(frame, UI_GAME_CHILD_ACCOUNT_CREATE);
    // The window is a full page over the pregame scene.
    FrameCreate(frame, style | FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_ACCOUNT_CREATE, UiModules().accountCreateProc,
                data, nullptr);
}

// The style selects the variant: 0 for notification 7, 0x2000 for notification 9, and 0x4000 when
// UiGameOnAccountLoaded opens the window itself. An earlier edit window is destroyed first, so a
// repeated request replaces it.
void ShowAccountEdit(FrameId frame, u32 style) {
    SendPregame(frame, UI_PREGAME_MSG_SHOW_SCENE, 0);
    UiGameDestroyChild(frame, UI_GAME_CHILD_ACCOUNT_EDIT);
    FrameCreate(frame, style, UI_GAME_CHILD_ACCOUNT_EDIT, UiModules().accountEditProc, 0, nullptr);
}

// Names the character to the mission module before the join goes out. No game key is passed, so
// the map decides, or the summary when the map is UI_MAP_NONE. A null record does nothing.
void PlayCharacter(FrameId frame, const UiCharacterRecord* record, u32 mapId, u32 status) {
    if (!record)
        return;
    UiModules().missionSetCharacter(record->characterKey, record->name);
    UiGameEnterGame(frame, mapId, nullptr, status, record->summaryBytes, record->summary);
}

// A failed rejoin ends the session and says so.
void RejoinFailed(FrameId frame) {
    UiModules().chatStop();
    UiModules().friendSetStatus(0);
    GcLogout();
    const u32 play[2] = {0, 0};
    FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    UiGameShowPregame(frame);
    UiModules().errorCreateText(frame, UI_GAME_CHILD_ERROR, TEXT_REJOIN_FAILED);
}

// A known id returns true even when its data is null and nothing is done; false means only that
// the id is unknown here.
bool FromPregame(FrameId frame, const NotifyParams& n) {
    UiGameState& g = UiGameG();
    switch (n.notifyId) {
        case NOTIFY_6: ShowAccountCreate(frame, 0, n.data); return true;
        case NOTIFY_7: ShowAccountEdit(frame, 0); return true;
        case NOTIFY_8: ShowAccountCreate(frame, STYLE_ACCOUNT_CREATE_ALT, 0); return true;
        case NOTIFY_9: ShowAccountEdit(frame, STYLE_ACCOUNT_EDIT_ALT); return true;
        case NOTIFY_10: {
            const u32* words = reinterpret_cast<const u32*>(n.data);
            // The first two words change places: 10, 20, 30 become 20, 10, 30. Null data gives
            // three zeros. The array is local, so its address must not be kept beyond this case.
            const u32 store[3] = {words ? words[1] : 0, words ? words[0] : 0, words ? words[2] : 0};
            DnCancelAll();
            UiGameSetDownloadMode(frame, UI_GAME_DN_MODE_CREATE_OR_STORE);
            if (const FrameId pregame = Pregame(frame)) {
                // The pregame frame stays disabled while the store is open; notification 6 from
                // the store enables it again. Without a pregame frame the store still opens.
                FrameEnable(pregame, false);
                FrameSendMessage(pregame, UI_PREGAME_MSG_SHOW_SCENE, 0, 0);
            }
            UiGameDestroyChild(frame, UI_GAME_CHILD_STORE);
            FrameCreate(frame, STYLE_STORE, UI_GAME_CHILD_STORE, UiModules().storeProc, (uintptr_t)store, nullptr);
            return true;
        }
        case NOTIFY_11:
            if (const auto* record = reinterpret_cast<const UiAccountRecord*>(n.data))
                UiGameOnAccountLoaded(frame, *record);
            return true;
        case NOTIFY_12: {
            const auto* record = reinterpret_cast<const UiCharacterRecord*>(n.data);
            // UI_MAP_NONE leaves the destination to the character's summary, unlike character
            // creation, which passes the record's own map.
            PlayCharacter(frame, record, UI_MAP_NONE, record ? record->status : 0);
            return true;
        }
        case NOTIFY_13:
            if (const auto* name = reinterpret_cast<const char16_t*>(n.data))
                UiModules().missionSetAccountName(name);
            return true;
        case NOTIFY_14:
            UiGameShowNetWait(frame, UI_GAME_CHILD_CREATE_WAIT);
            g.flags |= UI_GAME_FLAG_CREATE_JOIN;
            // The data serves only as a yes or no. The PVP flag must be cleared explicitly,
            // because the character creation answers clear only UI_GAME_FLAG_CREATE_JOIN and an
            // earlier choice could otherwise remain.
            if (n.data)
                g.flags |= UI_GAME_FLAG_CREATE_PVP;
            else
                g.flags &= ~UI_GAME_FLAG_CREATE_PVP;
            UiModules().missionRequestEnter(n.data ? 1 : 0);
            return true;
        default: return false;
    }
}

}  // namespace

// Dispatches first on the sending child and then on the id. The result tells the caller whether
// the pair was recognised, not whether the action succeeded.
bool UiGameOnNotify(FrameId frame, const NotifyParams& n) {
    UiGameState& g = UiGameG();
    const UiModuleProcs& m = UiModules();
    const u32 child = n.childId, id = n.notifyId;
    switch (child) {
        case UI_GAME_CHILD_ACCOUNT_CREATE:
        case UI_GAME_CHILD_ACCOUNT_EDIT:
            if (id == NOTIFY_6) {
                SendPregame(frame, UI_PREGAME_MSG_SHOW_SCENE, 1);
                return true;
            }
            // Only the edit window has this notification; the same id from account creation falls
            // through to false.
            if (child == UI_GAME_CHILD_ACCOUNT_EDIT && id == NOTIFY_7) {
                UiOpenUrl(URL_STORE);
                return true;
            }
            return false;
        case UI_GAME_CHILD_CHAR_CREATE:
            if (id == NOTIFY_6) {
                UiGameLogout(frame);
            } else if (id == NOTIFY_7) {
                // Creation is over once the player leaves or plays, so both of these answers drop
                // the flag set by the pregame frame's notification 14.
                g.flags &= ~UI_GAME_FLAG_CREATE_JOIN;
                const u32 leave[2] = {0, 0};
                FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
            } else if (id == NOTIFY_8) {
                g.flags &= ~UI_GAME_FLAG_CREATE_JOIN;
                const auto* record = reinterpret_cast<const UiCharacterRecord*>(n.data);
                // With a map in the record UiGameEnterGame goes straight there; with UI_MAP_NONE
                // it falls back on the summary. Status 4 is turned into 1 there.
                PlayCharacter(frame, record, record ? record->mapId : UI_MAP_NONE, 4);
            } else {
                return false;
            }
            return true;
        case UI_GAME_CHILD_STORE:
            if (id != NOTIFY_6)
                return false;
            // Undoes what opening the store did to the pregame frame: enables it, brings the scene
            // back, and then reports that the store closed.
            if (const FrameId pregame = Pregame(frame)) {
                FrameEnable(pregame, true);
                FrameActivate(pregame);
                FrameSendMessage(pregame, UI_PREGAME_MSG_SHOW_SCENE, 1, 0);
                FrameSendMessage(pregame, UI_PREGAME_MSG_STORE_CLOSED, 0, 0);
            }
            return true;
        case UI_GAME_CHILD_PREGAME: return FromPregame(frame, n);
        case UI_GAME_CHILD_CREATE_WAIT:
        case UI_GAME_CHILD_JOIN_WAIT:
            // A cancel withdraws the join before the screens are enabled again. Only the join box
            // broadcasts that the join was given up; the creation box just closes.
            if (id == NOTIFY_7) {
                m.missionCancelJoin();
                UiGameEnableChildren(frame, true);
                UiGameDestroyChild(frame, child);
                if (child == UI_GAME_CHILD_JOIN_WAIT)
                    FrameBroadcast(UI_MSG_JOIN_GIVEN_UP, 0, 0);
            } else if (id == FRAME_NOTIFY_DESTROYED) {
                // Covers a box that goes away without a cancel: children disabled by
                // UiGameShowNetWait would otherwise stay disabled.
                UiGameEnableChildren(frame, true);
            } else {
                return false;
            }
            return true;
        case UI_GAME_CHILD_RECONNECT_LOST:
            if (id == NOTIFY_6) {
                UiGameDestroyChild(frame, child);
                if (!m.missionRejoinFromRecord())
                    RejoinFailed(frame);
            } else if (id == NOTIFY_7) {
                // Declining here drops the redirect and also logs out; declining in the login box
                // below drops the redirect but keeps the login.
                m.missionDeleteRedirect();
                UiGameLogout(frame);
            } else {
                return false;
            }
            return true;
        case UI_GAME_CHILD_RECONNECT_LOGIN:
            if (id == NOTIFY_6) {
                UiGameDestroyChild(frame, child);
                // Zeroed first, so fields the call leaves alone read as zero or null.
                GcCharacterEntry entry{};
                GcGetCharacterEntry(nullptr, &entry);
                u32 key[4];
                // The id is copied as raw bytes into four words, 16 bytes in all. The assertion
                // stops the build if the two sizes ever differ.
                static_assert(sizeof(key) == GC_ID_BYTES);
                std::memcpy(key, entry.id, sizeof(key));
                // The character has to be set before the rejoin, since this path does not go
                // through PlayCharacter.
                m.missionSetCharacter(key, entry.name);
                const u32 play[2] = {1, 0};
                FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
                m.friendSetStatus(FRIEND_STATUS_ONLINE);
                // Unlike the lost-connection box, a failure here only shows the error; it neither
                // logs out nor rebuilds the pregame screen.
                if (!m.missionRejoinFromRecord())
                    UiModules().errorCreateText(frame, UI_GAME_CHILD_ERROR, TEXT_REJOIN_FAILED);
            } else if (id == NOTIFY_7) {
                UiGameDestroyChild(frame, child);
                m.missionDeleteRedirect();
            } else {
                return false;
            }
            return true;
        case UI_GAME_CHILD_YES_NO:
            // Yes sends the stored join again. It was mended when stored, and mending it a second
            // time changes nothing.
            if (id == NOTIFY_11)
                UiGameSendJoin(frame, g.join, 0);
            else if (id == NOTIFY_9)
                FrameBroadcast(UI_MSG_JOIN_GIVEN_UP, 0, 0);
            else
                return false;
            return true;
        case UI_GAME_CHILD_ERROR_15:
            if (id == NOTIFY_6)
                UiGameLogout(frame);
            else if (id == NOTIFY_7)
                UiGameShowCharSelect(frame);
            else
                return false;
            return true;
        case UI_GAME_CHILD_AUTH_ERROR:
            if (id == NOTIFY_6) {
                UiGameLogout(frame);
                FrameBroadcast(UI_MSG_JOIN_GIVEN_UP, 0, 0);
            } else if (id == NOTIFY_7) {
                // The wait box returns before the retry, so the player can cancel this attempt as
                // well through its notification 7.
                UiGameShowNetWait(frame, UI_GAME_CHILD_JOIN_WAIT);
                MissionCliRetryJoin();
            } else {
                return false;
            }
            return true;
        default: return false;
    }
}

// Takes over the account in order: context and server preferences, the pregame frame, the
// territory, and then the text language. The reconnect and skill offer boxes come last.
void UiGameOnAccountLoaded(FrameId frame, const UiAccountRecord& record) {
    const UiModuleProcs& m = UiModules();
    UiContextSetAccount(record.accountKey);
    PrefResetServerPrefs();
    m.guildLeaveAll();
    if (record.accountName)
        m.missionSetAccountName(record.accountName);
    SendPregame(frame, UI_PREGAME_MSG_ACCOUNT_LOADED, (uintptr_t)&record);
    const i32 login = (i32)GcGetLoginTerritory();
    // The settings window is forced only when the login territory is -1 and all four words are
    // zero; words of 0, 0, 1, 0 are enough to skip it.
    if (login == -1 && !(record.words[0] | record.words[1] | record.words[2] | record.words[3]))
        ShowAccountEdit(frame, STYLE_ACCOUNT_FORCED);
    // Stored even if the settings window was just opened. ShowAccountCreate reads the install
    // territory back when it chooses between window and web page.
    InSetTerritory((u32)login);
    PrefSetValue(PREF_VALUE_TERRITORY, (u32)login);
    const i32 language = UiLanguageGet(UI_LANGUAGE_TEXT);
    u32 reason = 0;
    if (!UiLanguageCheck(language, UI_LANGUAGE_TEXT, &reason)) {
        // A refused language is reset whatever the reason, but only UI_LANGUAGE_REFUSED_CHS is
        // logged and shown. The local still holds the refused language for the log line.
        UiLanguageReset();
        if (reason == UI_LANGUAGE_REFUSED_CHS) {
            LogMsg(1, "User interface: the text language %d is not offered to this account (%u)", language,
                   LangGetTextId((u32)language));
            m.errorCreateText(0, 0, TEXT_LANGUAGE_REFUSED);
        }
    }
    // The match is against the account's current character. The player's answer comes back as
    // notification 6 or 7 of child 10, and nothing is rejoined before that.
    if (m.missionRedirectMatches(record.characterKey)) {
        const u32 create[2] = {0, TEXT_RECONNECT_LOGIN};
        UiGameDestroyChild(frame, UI_GAME_CHILD_RECONNECT_LOGIN);
        FrameCreate(frame, STYLE_RECONNECT, UI_GAME_CHILD_RECONNECT_LOGIN, m.reconnectProc, (uintptr_t)create, nullptr);
    }
    if (PrefGetFlag(PREF_FLAG_CONCISE_SKILL_OFFER)) {
        // A second login may find the old box still there; it is replaced, not doubled.
        UiGameDestroyChild(frame, UI_GAME_CHILD_SKILL_OFFER);
        FrameCreate(frame, 0, UI_GAME_CHILD_SKILL_OFFER, m.skillOfferProc, 0, nullptr);
    }
}
