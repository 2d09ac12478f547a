#include "Kx/Ui/Pregame/UiPregame.h"

#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Pregame/UiCharList.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"

namespace {

constexpr u32 STYLE_PAGE = FRAME_STYLE_FILL_PARENT, STYLE_PAGE_ALT = FRAME_STYLE_FILL_PARENT | 1;
constexpr float LOGIN_FADE_SECONDS = 0.25f;
// Notifications to the UiGame frame.
constexpr u32 ROOT_CREATE_ACCOUNT = 6, ROOT_ACCOUNT_SETTINGS = 7, ROOT_NOTIFY_9 = 9, ROOT_ACCOUNT_LOADED = 11;
// Notifications of the select page.
constexpr u32 SELECT_SETTINGS = 6, SELECT_LOGOUT = 11;

class UiPregame final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        FrameRegisterBroadcast(m_frameId, UI_MSG_JOIN_GIVEN_UP);
        FrameRegisterBroadcast(m_frameId, UI_MSG_LEAVE_GAME);
        if (createParam) {
            StrCopy(m_account, reinterpret_cast<const char16_t*>(createParam), GC_EMAIL_UNITS);
            CreateLogin(STYLE_PAGE);
        } else {
            ShowCharSelect();
        }
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE:
                for (u32 child : {UI_PREGAME_CHILD_LOGIN, UI_PREGAME_CHILD_SELECT, UI_PREGAME_CHILD_PREPARE})
                    if (const FrameId page = FrameGetChild(m_frameId, child))
                        FrameEnable(page, wparam != 0);
                return CTL_PASS;
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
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
        FrameCreate(m_frameId, STYLE_PAGE, UI_PREGAME_CHILD_SELECT, UiCharListProc, 0, u"CharSelect");
    }

    void Logout(bool alternate) {
        if (const FrameId select = Page(UI_PREGAME_CHILD_SELECT))
            FrameDestroy(select);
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
        if (n.childId == UI_PREGAME_CHILD_SELECT) {
            if (n.notifyId == SELECT_SETTINGS) {
                FrameNotifyParent(m_frameId, ROOT_ACCOUNT_SETTINGS, 0, 0);
                return 1;
            }
            if (n.notifyId == SELECT_LOGOUT) {
                Logout(false);
                return 1;
            }
        }
        return CTL_PASS;
    }

    char16_t m_account[GC_EMAIL_UNITS] = {};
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
