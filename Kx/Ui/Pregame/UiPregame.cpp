#include "Kx/Ui/Pregame/UiPregame.h"

#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiDnStat.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 STYLE_PAGE = FRAME_STYLE_FILL_PARENT, STYLE_PAGE_ALT = FRAME_STYLE_FILL_PARENT | 1;
constexpr float LOGIN_FADE_SECONDS = 0.25f;
// Notifications to the UiGame frame.
constexpr u32 ROOT_CREATE_ACCOUNT = 6, ROOT_ACCOUNT_SETTINGS = 7, ROOT_NOTIFY_9 = 9, ROOT_ACCOUNT_LOADED = 11,
              ROOT_PLAY = 12, ROOT_CREATE_CHARACTER = 14;
// Notifications of the creation choice page: back to character select, create of a kind.
constexpr u32 CHOICE_BACK = 6, CHOICE_CREATE = 7;
constexpr u32 UI_MAP_NONE = 877;

// Timer 1 retries the slots whose item files were missing.
constexpr u32 TIMER_DEFERRED = 1;
constexpr float RETRY_SECONDS = 1;

class UiPregame final : public CtlInstance {
public:
    void OnDestroy() { m_slots.Clear(); }

    void OnCreate(uintptr_t createParam) {
        FrameRegisterBroadcast(m_frameId, UI_MSG_JOIN_GIVEN_UP);
        FrameRegisterBroadcast(m_frameId, UI_MSG_LEAVE_GAME);
        if (createParam) {
            StrCopy(m_account, reinterpret_cast<const char16_t*>(createParam), GC_EMAIL_UNITS);
            CreateLogin(STYLE_PAGE);
        } else {
            ShowCharSelect();
        }
        FrameSetZOrder(FrameCreate(m_frameId, 0, UI_PREGAME_CHILD_DN_STAT, UiDnStatProc, 0, u"DnStat"), 1);
        FrameSetForm(m_frameId, u"UiPregame");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE:
                for (u32 child : {UI_PREGAME_CHILD_LOGIN, UI_PREGAME_CHILD_SELECT, UI_PREGAME_CHILD_PREPARE})
                    if (const FrameId page = FrameGetChild(m_frameId, child))
                        FrameEnable(page, wparam != 0);
                return CTL_PASS;
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_TIMER:
                if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId == TIMER_DEFERRED && m_slots.RetryDeferred())
                    FrameSetTimer(m_frameId, TIMER_DEFERRED, RETRY_SECONDS);
                return 1;
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case UI_PREGAME_MSG_QUERY_STATE: return (i32)UiPregameGetState(m_frameId);
            case UI_PREGAME_MSG_AUTO_LOGIN: {
                const auto* login = reinterpret_cast<const UiAutoLogin*>(wparam);
                if (!login || Page(UI_PREGAME_CHILD_SELECT)) {
                    LogMsg(2, "Pregame: automatic login ignored outside the login screen");
                    return 1;
                }
                if (const FrameId screen = Page(UI_PREGAME_CHILD_LOGIN))
                    ActFrLoginSubmit(screen, login->password);
                return 1;
            }
            case UI_PREGAME_MSG_ACCOUNT_LOADED:
                if (const FrameId select = Page(UI_PREGAME_CHILD_SELECT))
                    FrameDestroy(select);
                if (const FrameId login = Page(UI_PREGAME_CHILD_LOGIN)) {
                    FrameEnable(login, false);
                    FrameFadeOpacity(login, 1, 0, LOGIN_FADE_SECONDS, FRAME_FADE_DESTROY);
                }
                ShowCharSelect();
                return 1;
            case UI_PREGAME_MSG_SHOW_SCENE: {
                const u32 state = UiPregameGetState(m_frameId);
                const u32 child = state == UI_STATE_PREGAME_LOGIN         ? UI_PREGAME_CHILD_LOGIN
                                  : state == UI_STATE_PREGAME_CHAR_SELECT ? UI_PREGAME_CHILD_SELECT
                                  : state == UI_STATE_PREGAME_CHAR_CREATE_PREPARE ? UI_PREGAME_CHILD_PREPARE
                                                                                   : ~0u;
                if (const FrameId page = child != ~0u ? Page(child) : 0)
                    FrameShow(page, wparam != 0);
                return 1;
            }
            case UI_MSG_JOIN_GIVEN_UP: {
                const u32 leave[2] = {0, 0};
                FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
                return 1;
            }
            case UI_MSG_LEAVE_GAME: {
                const u32* words = reinterpret_cast<const u32*>(wparam);
                if (words && words[0])
                    Logout(false);
                return 1;
            }
            default: return CTL_PASS;
        }
    }

private:
    // A page, unless it is being destroyed.
    FrameId Page(u32 child) const {
        const FrameId page = FrameGetChild(m_frameId, child);
        return page && !FrameIsDestroying(page) ? page : 0;
    }

    void CreateLogin(u32 style) {
        const ActLoginCreate create{m_account, nullptr};
        FrameCreate(m_frameId, style, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, (uintptr_t)&create, u"Login");
    }

    void ShowCharSelect() {
        FrameBroadcast(UI_MSG_CHAR_SELECT_SHOWN, 0, 0);
        FrameCreate(m_frameId, STYLE_PAGE, UI_PREGAME_CHILD_SELECT, UiChSelectProc, 0, u"CharSelect");
    }

    void Logout(bool alternate) {
        for (u32 page : {UI_PREGAME_CHILD_PREPARE, UI_PREGAME_CHILD_SELECT})
            if (const FrameId f = Page(page))
                FrameDestroy(f);
        FrameKillTimer(m_frameId, TIMER_DEFERRED);
        m_slots.Clear();
        GcLogout();
        if (!Page(UI_PREGAME_CHILD_LOGIN)) {
            if (const FrameId fading = FrameGetChild(m_frameId, UI_PREGAME_CHILD_LOGIN))
                FrameDestroy(fading);
            CreateLogin(alternate ? STYLE_PAGE_ALT : STYLE_PAGE);
        }
        FrameBroadcast(UI_MSG_PREGAME_CREATED, 0, 0);
    }

    // The account record of the UiGame frame, from the login reply.
    void OnLoggedIn(const GcLoginRecord* reply) {
        if (!reply)
            return;
        static_assert(sizeof(m_loaded.accountKey) == GC_ID_BYTES && sizeof(m_loaded.characterKey) == GC_ID_BYTES);
        m_reply = *reply;
        m_loaded = UiAccountRecord{};
        std::memcpy(m_loaded.accountKey, m_reply.accountId, GC_ID_BYTES);
        std::memcpy(m_loaded.characterKey, m_reply.characterId, GC_ID_BYTES);
        m_loaded.words[0] = (u32)m_reply.unlockA;
        m_loaded.words[1] = (u32)(m_reply.unlockA >> 32);
        m_loaded.words[2] = (u32)m_reply.unlockB;
        m_loaded.words[3] = (u32)(m_reply.unlockB >> 32);
        m_reply.email[GC_EMAIL_UNITS - 1] = 0;
        m_loaded.accountName = m_reply.email;
        FrameNotifyParent(m_frameId, ROOT_ACCOUNT_LOADED, (uintptr_t)&m_loaded, 0);
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        if (n.childId == UI_PREGAME_CHILD_LOGIN) {
            switch (n.notifyId) {
                case ACT_LOGIN_NOTIFY_DONE: OnLoggedIn(reinterpret_cast<const GcLoginRecord*>(n.data)); return 1;
                case ACT_LOGIN_NOTIFY_CREATE_ACCOUNT:
                    FrameNotifyParent(m_frameId, ROOT_CREATE_ACCOUNT, n.data, 0);
                    return 1;
                case ACT_LOGIN_NOTIFY_8: FrameNotifyParent(m_frameId, ROOT_NOTIFY_9, 0, 0); return 1;
                default: return CTL_PASS;
            }
        }
        if (n.childId == UI_PREGAME_CHILD_SELECT)
            return OnSelectNotify(n);
        if (n.childId == UI_PREGAME_CHILD_PREPARE) {
            switch (n.notifyId) {
                case CHOICE_BACK: BackToSelect(); return 1;
                case CHOICE_CREATE: FrameNotifyParent(m_frameId, ROOT_CREATE_CHARACTER, n.data, 0); return 1;
                default: return CTL_PASS;
            }
        }
        return CTL_PASS;
    }

    CtlAnswer OnSelectNotify(const NotifyParams& n) {
        switch (n.notifyId) {
            case UI_CH_SELECT_NOTIFY_SETTINGS: FrameNotifyParent(m_frameId, ROOT_ACCOUNT_SETTINGS, 0, 0); return 1;
            case UI_CH_SELECT_NOTIFY_ADD_SLOT: {
                const auto* slot = reinterpret_cast<const UiChSlot*>(n.data);
                if (m_slots.Add(slot ? *slot : UiChSlot{}, m_spotPos, m_spotDir))
                    FrameSetTimer(m_frameId, TIMER_DEFERRED, RETRY_SECONDS);
                return 1;
            }
            case UI_CH_SELECT_NOTIFY_CREATE: OpenCreateChoice(); return 1;
            case UI_CH_SELECT_NOTIFY_CLEAR_SLOTS:
                m_slots.Clear();
                FrameKillTimer(m_frameId, TIMER_DEFERRED);
                return 1;
            case UI_CH_SELECT_NOTIFY_REMOVE_SLOT:
                m_slots.Remove(reinterpret_cast<const char16_t*>(n.data));
                if (!m_slots.HasDeferred())
                    FrameKillTimer(m_frameId, TIMER_DEFERRED);
                return 1;
            case UI_CH_SELECT_NOTIFY_LOGOUT: Logout(false); return 1;
            case UI_CH_SELECT_NOTIFY_RENAMED: {
                if (const auto* renamed = reinterpret_cast<const UiChRenamed*>(n.data))
                    m_slots.Rename(renamed->oldName, renamed->newName);
                return 1;
            }
            case UI_CH_SELECT_NOTIFY_PLAY:
                if (const auto* play = reinterpret_cast<const UiChPlayRecord*>(n.data))
                    Play(*play);
                return 1;
            default: return CTL_PASS;
        }
    }

    // The play record as the UiGame frame takes it.
    void Play(const UiChPlayRecord& play) {
        m_playName = UiChNameOf(play.name);
        m_playSummary = play;
        UiCharacterRecord record{};
        static_assert(sizeof(record.characterKey) == sizeof(play.gameKey));
        std::memcpy(record.characterKey, play.gameKey, sizeof(record.characterKey));
        record.name = m_playName.text;
        record.mapId = UI_MAP_NONE;
        record.status = play.statusOverride;
        record.summaryBytes = play.summaryBytes;
        record.summary = m_playSummary.summary;
        FrameNotifyParent(m_frameId, ROOT_PLAY, (uintptr_t)&record, 0);
    }

    // Character creation in a slot starts with the choice of the character's kind.
    void OpenCreateChoice() {
        const FrameId select = Page(UI_PREGAME_CHILD_SELECT);
        if (!select || Page(UI_PREGAME_CHILD_PREPARE))
            return;
        FrameEnable(select, false);
        FrameShow(select, false);
        FrameCreate(m_frameId, STYLE_PAGE, UI_PREGAME_CHILD_PREPARE, UiModules().createChoiceProc, 0, nullptr);
    }

    void BackToSelect() {
        if (const FrameId choice = Page(UI_PREGAME_CHILD_PREPARE))
            FrameDestroy(choice);
        if (const FrameId select = Page(UI_PREGAME_CHILD_SELECT)) {
            FrameShow(select, true);
            FrameEnable(select, true);
        }
    }

    char16_t m_account[GC_EMAIL_UNITS] = {};
    UiPregameSlots m_slots;
    // Where the characters stand and which way they face.
    float m_spotPos[3] = {0, 0, 0};
    float m_spotDir[3] = {0, 1, 0};
    UiChName m_playName{};
    UiChPlayRecord m_playSummary{};
    GcLoginRecord m_reply{};
    UiAccountRecord m_loaded{};
};

}  // namespace

u32 UiPregameGetState(FrameId frame) {
    auto live = [frame](u32 child) {
        const FrameId page = FrameGetChild(frame, child);
        return page && !FrameIsDestroying(page);
    };
    if (live(UI_PREGAME_CHILD_PREPARE))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (live(UI_PREGAME_CHILD_SELECT))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (live(UI_PREGAME_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

i32 UiPregameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<UiPregame>(hdr, wparam, lparam);
}
