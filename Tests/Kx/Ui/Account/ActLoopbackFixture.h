// The login screen against the sandbox on loopback, shared by the account screens' tests: a
// connected and greeted authentication client, the portal double loaded out of the test archive
// and talking to the sandbox's portal service, the sandbox's authentication server answering
// from a script per account, and the pregame frame with its login screen under a stand-in of the
// game root. The password typed is searched for in every log line, application message, request
// and file of each run.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Platform/Portal/Portal.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"

namespace ActLoopback {

using namespace GcTest;

inline const char* const EMAIL = "player@thornvale.example";
inline const char16_t* const EMAIL16 = u"player@thornvale.example";
// Distinctive: searched for everywhere the run leaves something.
inline const char* const PASSWORD = "Lq7!Loopback-Secret-Pw";
inline const char16_t* const PASSWORD16 = u"Lq7!Loopback-Secret-Pw";
constexpr u32 LICENCE_FILE = 381417, LICENCE_VERSION = 24;
constexpr u32 REQUEST_LOGIN = 56, REQUEST_ACCEPT_LICENCE = 38, REQUEST_LOGOUT = 13;
// The pregame frame's notification that asks the root for the account-creation window.
constexpr u32 PREGAME_NOTIFY_CREATE_ACCOUNT = 6;

inline std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

// The UiGame frame's stand-in: records the notifications that reach it and, as the root does,
// opens the account-creation window (its child 1) when the pregame frame asks for it.
inline i32 ShellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        if (n->notifyId >= 6)
            Notes().push_back(std::to_string(n->childId) + ":" + std::to_string(n->notifyId));
        if (n->childId == UI_GAME_CHILD_PREGAME && n->notifyId == PREGAME_NOTIFY_CREATE_ACCOUNT) {
            if (const FrameId old = FrameGetChild(hdr.frameId, UI_GAME_CHILD_ACCOUNT_CREATE))
                FrameDestroy(old);
            FrameCreate(hdr.frameId, 0, UI_GAME_CHILD_ACCOUNT_CREATE, ActCreateProc, n->data, nullptr);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The game dialog's stand-in under the error boxes: keeps the texts the boxes give it.
constexpr u32 MSG_BOX_TEXT = 72;
inline std::vector<std::u16string>& BoxTexts() {
    static std::vector<std::u16string> texts;
    return texts;
}
inline i32 BoxDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == MSG_BOX_TEXT && wparam)
        BoxTexts().emplace_back(reinterpret_cast<const char16_t*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

// Application messages reach the frames as the frame pass hands them on.
inline void ToFrames(const EvtHeader*, const void* payload) {
    const auto* m = (const EvtAppMessage*)payload;
    const ActAppMessage msg{EvtJoin(m->tokenLo, m->tokenHi), m->kind, m->bytes, m + 1};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
}

inline std::string Utf16File(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class ActLoginLoopback : public Fixture {
public:
    TestSupport::TempDir m_program;
    TestSupport::TempDir m_runtime;
    CSbPortal m_portal;
    CSbLogin m_login{&m_sandbox, &m_portal};
    SbLoginAccount m_account;
    FrameId m_shell = 0, m_pregame = 0;

    ActLoginLoopback() {
        Notes().clear();
        BoxTexts().clear();
        InResetForTest();
        InInitialize(IN_TEST_TEXTS, nullptr);
        ParamParseText(u"-prefresetlocal");
        PrefUnload();
        PrefLoad();
        UiSetModuleProcs(nullptr);
        GcSetAdministratorProc([] { return true; });
        EXPECT_TRUE(m_portal.Start(0));
        const std::string server = "127.0.0.1:" + std::to_string(m_portal.Port());
        ParamSetString(PARAM_STRING_PORTAL, std::u16string(server.begin(), server.end()).c_str());
        const std::string program = m_program.Path(), runtime = m_runtime.Path();
        GcPortalSetFolders(std::u16string(program.begin(), program.end()).c_str(),
                           std::u16string(runtime.begin(), runtime.end()).c_str());
        std::string image;
        EXPECT_TRUE(CbPortalImage(THV_PORTAL_DOUBLE, &image));
        m_archive.Put(PORTAL_FILE_ID, image);
        m_archive.Put(LICENCE_FILE, Utf16File("Thornvale licence.\nPlay fair."));
        m_portal.SetAccount(EMAIL, PASSWORD, SbPortalOutcome());
        SbLoginCharacter rowan;
        rowan.name = u"Rowan Ash";
        rowan.id[0] = 0x52;
        m_account.characters = {rowan};
        m_account.territory = 0;
        m_account.replyByte = LICENCE_VERSION;
        m_account.accountId[0] = 0xAC;
        m_account.characterId[0] = 0x52;
        m_login.SetAccount(EMAIL, m_account);
        EvtRegisterHandler(EVENT_APP_MESSAGE, ToFrames, 0);
    }
    ~ActLoginLoopback() override {
        if (m_shell)
            FrameDestroy(m_shell);
        FrameFlushArtCache();  // art a dialog's class loaded (the matrix card's cell border)
        UiSetModuleProcs(nullptr);
        FrameResetGlobals();
        TextBufferRecycle();
        EvtUnregisterHandler(EVENT_APP_MESSAGE, ToFrames);
        Stop();
        CheckNoPassword();
        GcSetAdministratorProc(nullptr);
        GcPortalSetFolders(nullptr, nullptr);
        PrefUnload();
        ParamParseText(u"");
        InResetForTest();
        m_portal.Stop();
        // The server's thread answers through the login's handlers: it stops before they go.
        m_sandbox.Stop();
    }

    // Connected and greeted, the portal library loaded, the login screen up.
    void OpenScreen() {
        StartGreeted();
        ASSERT_TRUE(GcPortalIsLoaded());
        CreateScreen();
    }
    // A fresh login screen under a fresh shell.
    void CreateScreen() {
        if (m_shell)
            FrameDestroy(m_shell);
        m_shell = FrameCreate(0, 0, 0, ShellProc, 0, nullptr);
        m_pregame = FrameCreate(m_shell, 0, UI_GAME_CHILD_PREGAME, UiPregameProc, (uintptr_t)u"", nullptr);
        ASSERT_TRUE(Dialog());
    }
    FrameId Screen() const { return FrameGetChild(m_pregame, UI_PREGAME_CHILD_LOGIN); }
    FrameId ScreenDialog(u32 d) const { return FrameGetChild(Screen(), ACT_LOGIN_CHILD_DIALOG_FIRST + d); }
    FrameId Dialog() const { return ScreenDialog(ACT_DLG_LOGIN); }
    FrameId Field(u32 child) const {
        return FrameGetChild(FrameGetChild(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_PAGE), 0), child);
    }
    static std::u16string Text(FrameId edit) {
        char16_t buffer[128] = {};
        CtlEditGetText(edit, 128, buffer);
        return buffer;
    }
    static void Type(FrameId edit, const char16_t* text) {
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    static void Click(FrameId button) {
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    }
    // Types the account and the password and presses log-in; the login runs behind its box.
    void StartLogIn(const char16_t* password) {
        FrameSendMessage(Dialog(), ACT_DLG_LOGIN_MSG_CLEAR, 0, 0);
        Type(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), EMAIL16);
        Type(Field(ACT_CTL_LOGIN_CHILD_PASSWORD), password);
        Click(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_BTN_LOGIN));
        EXPECT_TRUE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING)) << "the login runs behind its box";
    }
    // Logs in and waits for the login's result to reach the screen.
    void LogIn(const char16_t* password) {
        const u32 results = CountOf(GC_APP_LOGIN);
        StartLogIn(password);
        ASSERT_TRUE(WaitMessage(GC_APP_LOGIN, results + 1));
        Settle(20);
    }
    u32 Result(u32 nth) { return Find(GC_APP_LOGIN, nth) ? Find(GC_APP_LOGIN, nth)->Word(0) : 0xFFFFFFFFu; }
    u32 LastResult() { return CountOf(GC_APP_LOGIN) ? Result(CountOf(GC_APP_LOGIN) - 1) : 0xFFFFFFFFu; }
    // Error boxes tell their texts to the game dialog's stand-in.
    void RecordBoxTexts() {
        UiModuleProcs procs{};
        procs.msgBoxProc = BoxDialogProc;
        UiSetModuleProcs(&procs);
    }
    // The text a login's result box shows for the record.
    std::u16string BoxTextOf(const GcLoginRecord& record) {
        const size_t before = BoxTexts().size();
        const FrameId box = UiErrorCreateFromResult(m_shell, 40, ACT_APP_LOGIN, &record, sizeof(record));
        std::u16string text = BoxTexts().size() > before ? BoxTexts().back() : std::u16string();
        FrameDestroy(box);
        BoxTexts().resize(before);
        return text;
    }
    // Rescripts the account on both servers.
    void Script(const SbPortalOutcome& outcome) { m_portal.SetAccount(EMAIL, PASSWORD, outcome); }
    void Script() { m_login.SetAccount(EMAIL, m_account); }

    // No log line, application message, request or file of the run holds the password.
    void CheckNoPassword() {
        for (const std::string& line : s_logs)
            EXPECT_EQ(line.find(PASSWORD), std::string::npos) << line;
        const std::string wide((const char*)PASSWORD16, std::char_traits<char16_t>::length(PASSWORD16) * 2);
        for (const AppMessage& m : s_messages) {
            EXPECT_EQ(m.data.find(PASSWORD), std::string::npos) << m.kind;
            EXPECT_EQ(m.data.find(wide), std::string::npos) << m.kind;
        }
        for (const SbGcRequest& r : m_sandbox.Requests()) {
            EXPECT_EQ(r.msg.find(PASSWORD), std::string::npos) << r.id;
            EXPECT_EQ(r.msg.find(wide), std::string::npos) << r.id;
        }
        for (const std::string& dir : {m_program.Path(), m_runtime.Path(), m_archive.Dir().Path()}) {
            if (!std::filesystem::exists(dir))
                continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
                if (!entry.is_regular_file())
                    continue;
                const std::string bytes = TestSupport::ReadFile(entry.path().string());
                EXPECT_EQ(bytes.find(PASSWORD), std::string::npos) << entry.path();
                EXPECT_EQ(bytes.find(wide), std::string::npos) << entry.path();
            }
        }
    }
};

}  // namespace ActLoopback
