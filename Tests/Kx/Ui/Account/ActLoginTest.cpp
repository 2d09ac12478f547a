// The login screen under the pregame frame, walked through the frame system's messages: typing
// into the credential control, the log-in button, the login results of the authentication
// client (application message 14) and what reaches the UiGame frame. The rules of the screen
// (log-in possible, account characters, suffixes, territory rows) against tables written out
// from their documented behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsReg.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlTextMlMarkup.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlUrl.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Account/ActMotd.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Pregame/UiPregame.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/UiWindowFixture.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace ActLoginTests {

namespace {

const char16_t* const PASSWORD = u"Qx9-Unusual-Secret!";
const char* const PASSWORD_NARROW = "Qx9-Unusual-Secret!";

struct Env {
    std::vector<std::string> notes;  // notifications that reached the UiGame stand-in
    UiAccountRecord loaded{};
    std::string loadedName;
    std::vector<std::string> log;
    uintptr_t lastData = 0;      // the data of the last notification
    std::u16string lastText;     // ... read as a text, for the game-account choice
};
Env& E() {
    static Env env;
    return env;
}

void Sink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += (char)(*c < 0x80 ? *c : '?');
    E().log.push_back(narrow);
}

// The UiGame frame's stand-in: records its notifications.
i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        if (n->notifyId >= 6) {
            E().notes.push_back(std::to_string(n->childId) + ":" + std::to_string(n->notifyId));
            E().lastData = n->data;
            if (n->childId == ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_CHOOSE_ACCOUNT && n->notifyId == 6 && n->data)
                E().lastText = reinterpret_cast<const char16_t*>(n->data);
            if (n->notifyId == 11 && n->data) {
                E().loaded = *reinterpret_cast<const UiAccountRecord*>(n->data);
                for (const char16_t* c = E().loaded.accountName; c && *c; ++c)
                    E().loadedName += (char)*c;
            }
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class ActLoginTest : public UiWindowFixture {
protected:
    void SetUp() override {
        E() = Env{};
        SetRootProc(RootProc);
        UiWindowFixture::SetUp();
        InResetForTest();
        InInitialize(IN_TEST_TEXTS, nullptr);
        LogSinkAdd(Sink);
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
    }
    void TearDown() override {
        DestroyRoot();
        FrameFlushArtCache();  // the matrix card's border art
        GcTransDestroyAll();   // requests queued without a server
        PrefUnload();
        InResetForTest();
        LogSinkRemove(Sink);
        UiWindowFixture::TearDown();
        for (const std::string& line : E().log)
            EXPECT_EQ(line.find(PASSWORD_NARROW), std::string::npos) << line;
    }

    FrameId CreatePregame(const char16_t* account) {
        m_pregame = FrameCreate(Root(), 0, UI_GAME_CHILD_PREGAME, UiPregameProc, (uintptr_t)account, nullptr);
        return m_pregame;
    }
    FrameId Screen() const { return FrameGetChild(m_pregame, UI_PREGAME_CHILD_LOGIN); }
    FrameId Dialog() const { return FrameGetChild(Screen(), ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_LOGIN); }
    FrameId Control() const { return FrameGetChild(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_PAGE), 0); }
    FrameId Field(u32 child) const { return FrameGetChild(Control(), child); }
    FrameId LoginButton() const { return FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_BTN_LOGIN); }

    static void Type(FrameId edit, const char16_t* text) {
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    static std::u16string Text(FrameId edit) {
        char16_t buffer[128] = {};
        CtlEditGetText(edit, 128, buffer);
        return buffer;
    }
    static bool Logged(const std::string& text) {
        return std::any_of(E().log.begin(), E().log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    u32 State() const { return (u32)FrameSendMessage(m_pregame, UI_PREGAME_MSG_QUERY_STATE, 0, 0); }

    // The authentication client's answer to the login.
    void Answer(const GcLoginRecord& record, u32 bytes = sizeof(GcLoginRecord)) {
        const ActAppMessage msg{0, ACT_APP_LOGIN, bytes, &record};
        FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
    }
    static GcLoginRecord Reply(u32 code) {
        GcLoginRecord r{};
        r.result = code;
        const char16_t email[] = u"player@thornvale.example";
        std::memcpy(r.email, email, sizeof(email));
        for (u32 i = 0; i < GC_ID_BYTES; ++i) {
            r.accountId[i] = (u8)(0x10 + i);
            r.characterId[i] = (u8)(0x40 + i);
        }
        r.replyByte = 24;
        return r;
    }
    // Types the credentials and presses the log-in button.
    void LogIn(const char16_t* account) {
        FrameSendMessage(Dialog(), ACT_DLG_LOGIN_MSG_CLEAR, 0, 0);
        Type(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), account);
        Type(Field(ACT_CTL_LOGIN_CHILD_PASSWORD), PASSWORD);
        ASSERT_TRUE(FrameIsEnabled(LoginButton()));
        FrameSendMessage(LoginButton(), CTL_BTN_MSG_CLICK, 0, 0);
    }

    FrameId ScreenDialog(u32 d) const { return FrameGetChild(Screen(), ACT_LOGIN_CHILD_DIALOG_FIRST + d); }
    static void App(u32 kind, const void* data, u32 bytes) {
        const ActAppMessage msg{0, kind, bytes, data};
        FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
    }
    static void Click(FrameId button) {
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    }
    static void ClickLink(FrameId text) {
        ASSERT_TRUE(text);
        FrameNotifyParent(text, CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);
    }
    // A login whose reply stops at the e-mail status (2 or 3).
    void LogInWithStatus(u32 status, GcLoginRecord reply) {
        LogIn(u"player@thornvale.example");
        App(ACT_APP_EMAIL_STATUS, &status, sizeof(status));
        Answer(reply);
    }

    FrameId m_pregame = 0;
};

// A licence text as the archive holds it: UTF-16 with its byte-order mark.
std::string Utf16File(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// The road: typed credentials start the login behind the connection box; a successful reply
// reaches the UiGame frame as its account record, and the account loaded turns the page to
// character select, which goes on to the choice before character creation for an account
// without characters.
TEST_F(ActLoginTest, TypedCredentialsLogInAndTheAccountReachesTheShell) {
    CreatePregame(u"");
    ASSERT_TRUE(Screen());
    EXPECT_EQ(State(), (u32)UI_STATE_PREGAME_LOGIN);
    EXPECT_TRUE(Logged("Login screen created"));
    EXPECT_FALSE(FrameIsEnabled(LoginButton())) << "nothing typed yet";
    // The announcements: without a connection there is no region, so the list stays empty and
    // the panel transparent.
    const FrameId motd = FrameGetChild(Screen(), ACT_LOGIN_CHILD_MOTD);
    ASSERT_TRUE(motd);
    EXPECT_TRUE(FrameIsShown(motd));
    EXPECT_TRUE(CtlFrameListIsEmpty(ActMotdGetList(motd)));

    LogIn(u"player@thornvale.example");
    EXPECT_TRUE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING)) << "the login runs behind its box";
    EXPECT_FALSE(FrameIsEnabled(Dialog()));
    EXPECT_TRUE(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)).size() == std::u16string(PASSWORD).size());

    Answer(Reply(0));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING));
    ASSERT_EQ(E().notes, std::vector<std::string>{"5:11"});
    EXPECT_EQ(E().loadedName, "player@thornvale.example");
    EXPECT_EQ(E().loaded.accountKey[0], 0x13121110u);
    EXPECT_EQ(E().loaded.characterKey[3], 0x4F4E4D4Cu);
    EXPECT_FALSE(FrameIsEnabled(Screen())) << "the screen waits disabled once it handed the login over";

    FrameSendMessage(m_pregame, UI_PREGAME_MSG_ACCOUNT_LOADED, 0, 0);
    EXPECT_EQ(State(), (u32)UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    EXPECT_TRUE(FrameGetChild(m_pregame, UI_PREGAME_CHILD_SELECT));
    EXPECT_TRUE(Logged("Character list: 0:"));
}

// The login screen stands on the game's own controls: its buttons and check boxes are the
// game's button, its fields the engine's edit with the game's edit-box class, the territory
// choice the game's drop list and the support link the game's web-page button, all inside the
// game's dialog frame.
TEST_F(ActLoginTest, TheScreenWearsTheGamesControls) {
    Procs().gameDialogProc = UiCtlDlgProc;  // as the program is wired
    UiSetModuleProcs(&Procs());
    CreatePregame(u"");
    ASSERT_TRUE(Screen());
    struct Case {
        const char* name;
        FrameId frame;
        FrameProc proc;
    } cases[] = {
        {"login dialog", Dialog(), UiCtlDlgProc},
        {"BtnLogin", LoginButton(), UiCtlBtnProc},
        {"EditAccount", Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), UiCtlEditBoxProc},
        {"EditPassword", Field(ACT_CTL_LOGIN_CHILD_PASSWORD), UiCtlEditBoxProc},
        {"BtnRemember", Field(ACT_CTL_LOGIN_CHILD_REMEMBER), UiCtlBtnProc},
        {"DrpTerritory", FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_TERRITORY), UiCtlDropListProc},
        {"UrlSupport", FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_SUPPORT), UiCtlUrlProc},
        {"HideUi", FrameGetChild(Screen(), ACT_LOGIN_CHILD_HIDE_UI), UiCtlBtnProc},
        {"OptionsBtn", FrameGetChild(Screen(), ACT_LOGIN_CHILD_OPTIONS), UiCtlBtnProc},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.frame) << c.name;
        EXPECT_TRUE(FrameHasClass(c.frame, c.proc)) << c.name;
    }
}

// The keyboard's road into the screen: keys pressed and released through the frame system's key
// routing, each character between its key's press and release as the platform layer sends them.
// The screen stands with the account field focused, so that typed characters reach it at once;
// Tab moves to the password field and Return logs in.
void Key(u32 id, u32 key) {
    const EvtKey record{key, 0, 0};
    EvtHeader hdr{0, id, sizeof(record), nullptr, nullptr};
    FrameKeyOnEvent(&hdr, &record);
}
void Press(u32 key, char16_t c = 0) {
    Key(EVENT_KEY_DOWN, key);
    if (c)
        Key(EVENT_CHAR, c);
    Key(EVENT_KEY_UP, key);
}
void TypeKeys(const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) {
        const char16_t upper = *c >= u'a' && *c <= u'z' ? (char16_t)(*c - u'a' + u'A') : *c;
        Press(upper >= u'A' && upper <= u'Z' ? (u32)KEY_A + (upper - u'A') : (u32)KEY_UNKNOWN, *c);
    }
}

TEST_F(ActLoginTest, KeysTypedOnTheScreenReachTheFocusedFields) {
    CreatePregame(u"");
    ASSERT_TRUE(Screen());
    EXPECT_EQ(FrameGetFocus(), Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)) << "the dialog hands its focus to the account field";
    TypeKeys(u"player@thornvale.example");
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), u"player@thornvale.example");
    Press(KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), Field(ACT_CTL_LOGIN_CHILD_PASSWORD));
    TypeKeys(PASSWORD);
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)).size(), std::u16string(PASSWORD).size());
    ASSERT_TRUE(FrameIsEnabled(LoginButton()));
    Press(KEY_ENTER);
    EXPECT_TRUE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING)) << "Return logs in";
}

// Results other than success: cancelled (1) and refused for the region (3039) give the dialog
// back at once, 3039 with the box of code 247; any other code keeps it disabled until its box
// is closed; the password field is emptied whenever the dialog comes back.
// The game dialog's stand-in under the error boxes: keeps the texts the boxes give it (message 72).
std::vector<std::u16string>& BoxTexts() {
    static std::vector<std::u16string> texts;
    return texts;
}
i32 BoxDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 72 && wparam)
        BoxTexts().emplace_back(reinterpret_cast<const char16_t*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(ActLoginTest, FailedLoginsComeBackAsTheirCodeSays) {
    UiModuleProcs procs{};
    procs.msgBoxProc = BoxDialogProc;
    UiSetModuleProcs(&procs);
    // The texts of the login's error boxes for codes 247 and 3039, as the boxes show them.
    auto boxText = [this](u32 code) {
        BoxTexts().clear();
        const GcLoginRecord record = Reply(code);
        const FrameId box = UiErrorCreateFromResult(Root(), 40, ACT_APP_LOGIN, &record, sizeof(record));
        FrameDestroy(box);
        return BoxTexts().empty() ? std::u16string() : BoxTexts().back();
    };
    const std::u16string shown247 = boxText(247), shown3039 = boxText(3039);
    ASSERT_FALSE(shown247.empty());
    ASSERT_NE(shown247, shown3039);
    struct Case {
        u32 code;
        bool enabledAtOnce;
        u32 boxChild;  // 0: none
    } cases[] = {{1, true, 0}, {3039, true, 10}, {7, false, ACT_DLG_LOGIN_CHILD_ERROR}, {8, false, ACT_DLG_LOGIN_CHILD_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CreatePregame(u"");
        LogIn(u"player@thornvale.example");
        BoxTexts().clear();
        Answer(Reply(c.code));
        EXPECT_TRUE(E().notes.empty());
        EXPECT_EQ(FrameIsEnabled(Dialog()), c.enabledAtOnce);
        if (c.boxChild) {
            EXPECT_TRUE(FrameGetChild(Dialog(), c.boxChild));
        }
        if (c.code == 3039) {
            // The region's refusal shows the text of code 247, not its own.
            ASSERT_EQ(BoxTexts().size(), 1u);
            EXPECT_EQ(BoxTexts()[0], shown247);
        }
        if (c.enabledAtOnce) {
            EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
        } else {
            // Closing the box gives the dialog back.
            FrameNotifyParent(FrameGetChild(Dialog(), c.boxChild), 6, 0, 0);
            EXPECT_TRUE(FrameIsEnabled(Dialog()));
            EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
        }
        EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), u"player@thornvale.example");
        FrameDestroy(m_pregame);
    }
    UiSetModuleProcs(nullptr);
}

// An account name that is no address never reaches the server: its box (child 12) comes up
// and no login starts. A short or empty reply record is read within its size.
TEST_F(ActLoginTest, BadAccountsAndShortRepliesStayOnTheScreen) {
    CreatePregame(u"");
    LogIn(u"not-an-address");
    EXPECT_TRUE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING));
    FrameNotifyParent(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR), 6, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(Dialog()));

    FrameSendMessage(Dialog(), ACT_DLG_LOGIN_MSG_CLEAR, 0, 0);
    LogIn(u"player@thornvale.example");
    const GcLoginRecord reply = Reply(0);
    Answer(reply, 2);  // not even the result code
    EXPECT_TRUE(E().notes.empty());
    EXPECT_FALSE(FrameIsEnabled(Dialog()));
    EXPECT_TRUE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR));
}

// The re-authentication dialog: the password again through the portal login; 3039 gives the
// dialog back at once with the box of 247 (and again when that box closes), a wrong password
// keeps it disabled until its box closes, success and cancel notify. With a known character the
// account cannot be changed and there is no remember box.
TEST_F(ActLoginTest, ReauthenticationAsksThePasswordAgain) {
    const FrameId dialog = FrameCreate(Root(), 0, 20, ActDlgAuthProc, 0, u"ActDlgAuth");
    const FrameId control = FrameGetChild(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_PAGE), 0);
    ASSERT_TRUE(control);
    const FrameId login = FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_LOGIN);
    EXPECT_TRUE(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_REMEMBER) == 0);
    EXPECT_FALSE(FrameIsEnabled(login));
    Type(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_ACCOUNT), u"player@thornvale.example");
    const auto submit = [&] {
        Type(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_PASSWORD), PASSWORD);
        ASSERT_TRUE(FrameIsEnabled(login));
        Click(login);
        EXPECT_FALSE(FrameIsEnabled(dialog));
        EXPECT_TRUE(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_NET_BOX));
    };

    submit();
    Answer(Reply(3039));
    EXPECT_FALSE(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_NET_BOX));
    EXPECT_TRUE(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_BOX_REGION));
    EXPECT_TRUE(FrameIsEnabled(dialog)) << "given back at once";
    EXPECT_EQ(Text(FrameGetChild(control, ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
    FrameNotifyParent(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_BOX_REGION), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(dialog));

    for (const u32 code : {11u, 5u}) {
        submit();
        Answer(Reply(code), code == 5 ? 2u : (u32)sizeof(GcLoginRecord));  // a short record is a refusal
        const u32 child = code == 11 ? ACT_DLG_AUTH_CHILD_BOX_FOCUS_PASSWORD : ACT_DLG_AUTH_CHILD_BOX;
        ASSERT_TRUE(FrameGetChild(dialog, child)) << code;
        EXPECT_FALSE(FrameIsEnabled(dialog)) << code;
        FrameNotifyParent(FrameGetChild(dialog, child), FRAME_NOTIFY_EX, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(dialog)) << code;
    }

    submit();
    Answer(Reply(0));
    EXPECT_EQ(E().notes, std::vector<std::string>{"20:6"});
    Click(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_CANCEL));
    EXPECT_EQ(E().notes, (std::vector<std::string>{"20:6", "20:7"}));
    FrameDestroy(dialog);

    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Rowan Ash");
    const FrameId fixed = FrameCreate(Root(), 0, 21, ActDlgAuthProc, 0, u"ActDlgAuth");
    const FrameId fixedControl = FrameGetChild(FrameGetChild(fixed, ACT_DLG_AUTH_CHILD_PAGE), 0);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixedControl, ACT_CTL_LOGIN_CHILD_ACCOUNT)));
}

// The territory choice: hidden (row 0) unless the installed copy belongs to a partner
// territory; then its three rows are offered, and the player's choice reaches the account
// field's suffix whatever the language.
TEST_F(ActLoginTest, TheTerritoryListPicksTheSuffix) {
    CreatePregame(u"");
    FrameId drop = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_TERRITORY);
    ASSERT_TRUE(drop);
    EXPECT_FALSE(FrameIsShown(drop));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT)));
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    FrameDestroy(m_pregame);

    // The installed copy's territory, as the installer writes it.
    std::u16string folder;
    for (const char* c = InGetRegistryFolder(); *c; ++c)
        folder += (char16_t)*c;
    HOsRegKey key = OsRegCreateKey(OsRegUserRoot(), folder.c_str(), OS_REG_ACCESS_READ | OS_REG_ACCESS_WRITE);
    ASSERT_TRUE(key);
    OsRegSetU32(key, u"Territory", 6);
    ASSERT_EQ(InGetTerritory(), 6);
    CreatePregame(u"");
    drop = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_TERRITORY);
    EXPECT_TRUE(FrameIsShown(drop));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_TERRITORY_TEXT)));
    ASSERT_EQ(CtlDropListGetCount(drop), 3u);
    for (u32 row = 0; row < 3; ++row)
        EXPECT_EQ(CtlDropListGetItemValue(drop, row), row);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u) << "no partner region known yet";

    Type(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), u"rowan");
    const FrameId account = Field(ACT_CTL_LOGIN_CHILD_ACCOUNT);
    EXPECT_FALSE(FrameGetChild(account, ACT_CTL_LOGIN_CHILD_SUFFIX)) << "English in America: no suffix";
    for (u32 row : {1u, 2u}) {
        CtlDropListSetSelection(drop, row);
        FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECTION, row, 0);
        const FrameId suffix = FrameGetChild(account, ACT_CTL_LOGIN_CHILD_SUFFIX);
        ASSERT_TRUE(suffix) << row;
        EXPECT_EQ(FrameGetUserData(suffix), row == 1 ? 5u : 6u);
    }
    CtlDropListSetSelection(drop, 0);
    FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECTION, 0, 0);
    EXPECT_FALSE(FrameGetChild(account, ACT_CTL_LOGIN_CHILD_SUFFIX));
    OsRegDeleteValue(key, u"Territory");
    OsRegCloseKey(key);
}

// The credential buffer of message 1070: the account with its suffix at the start, the password
// from byte 128; a backslash account logs in without a password; the remember box writes the
// preference.
TEST_F(ActLoginTest, TheCredentialControlFillsItsBufferAndFollowsItsFields) {
    CreatePregame(u"");
    Type(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), u"rowan");
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_SET_TERRITORY, 2, 0);
    Type(Field(ACT_CTL_LOGIN_CHILD_PASSWORD), PASSWORD);
    u8 buffer[ACT_LOGIN_CREDENTIAL_BYTES];
    std::memset(buffer, 0xCC, sizeof(buffer));
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)buffer, 0);
    const std::u16string account = reinterpret_cast<const char16_t*>(buffer);
    EXPECT_EQ(account, u"rowan" + std::u16string(ActLoginSuffixText(6)));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer + 128)), PASSWORD);
    for (u32 i = 128 + 2 * (u32)std::u16string(PASSWORD).size(); i < sizeof(buffer); ++i)
        ASSERT_EQ(buffer[i], 0) << i;
    const FrameId suffix = FrameGetChild(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), ACT_CTL_LOGIN_CHILD_SUFFIX);
    ASSERT_TRUE(suffix);
    EXPECT_EQ(FrameGetUserData(suffix), 6u);

    // An at sign drops the suffix.
    Type(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), u"@x");
    EXPECT_FALSE(FrameGetChild(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), ACT_CTL_LOGIN_CHILD_SUFFIX));

    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CLEAR, 0, 0);
    u32 possible = 9;
    Type(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT), u"domain\\rowan");
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_CAN_LOG_IN, (uintptr_t)&possible, 0);
    EXPECT_EQ(possible, 1u);
    EXPECT_TRUE(FrameIsEnabled(LoginButton()));

    const FrameId remember = Field(ACT_CTL_LOGIN_CHILD_REMEMBER);
    ASSERT_TRUE(remember);
    const u32 before = PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL);
    FrameSendMessage(remember, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_REMEMBER_EMAIL), before ? 0u : 1u);
}

// A matrix-card account: the dialog opens with the reply's challenge, marks its cells (a cell
// named twice keeps the later number), takes keypad digits up to 31, sends the answer and empties
// the field; a challenge naming a cell outside the card never opens it: the login ends with the
// error box and the login dialog back.
TEST_F(ActLoginTest, MatrixCardChallengesAreAnsweredFromTheKeypad) {
    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    GcLoginRecord reply = Reply(0);
    reply.extraFlag = 1;
    const u32 cells[3] = {0, 80, 80};
    std::memcpy(reply.extra, cells, sizeof(cells));
    Answer(reply);
    EXPECT_TRUE(E().notes.empty());
    const FrameId matrix = FrameGetChild(Screen(), ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_MATRIX_CARD);
    ASSERT_TRUE(matrix);
    EXPECT_FALSE(FrameIsShown(Dialog()));
    const FrameId grid = FrameGetChild(FrameGetChild(matrix, 5), 0);  // the grid's cells
    struct Cell {
        u32 code, type;
    } marks[] = {{0, 0}, {1, 1}, {10, 1}, {11, 2}, {55, 0}, {99, 2}};
    // Cell 0 is row 1, column 1 (code 11); cell 80 is row 9, column 9 (code 99).
    for (const Cell& c : marks)
        EXPECT_EQ(FrameGetUserData(FrameGetChild(grid, c.code)), c.type) << c.code;
    // The keypad: 40 digits leave 31 in the field.
    const FrameId keypad = FrameGetChild(matrix, 6), answer = FrameGetChild(matrix, 3), ok = FrameGetChild(matrix, 2);
    EXPECT_FALSE(FrameIsEnabled(ok));
    for (u32 i = 0; i < 40; ++i)
        FrameSendMessage(FrameGetChild(keypad, i % 10), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(CtlEditGetTextLength(answer), 31u);
    EXPECT_TRUE(FrameIsEnabled(ok));
    FrameSendMessage(FrameGetChild(keypad, 10), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(CtlEditGetTextLength(answer), 0u);
    for (u32 digit : {4u, 2u, 7u})
        FrameSendMessage(FrameGetChild(keypad, digit), CTL_BTN_MSG_CLICK, 0, 0);
    FrameSendMessage(ok, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(CtlEditGetTextLength(answer), 0u);
    EXPECT_FALSE(FrameIsEnabled(ok));
    EXPECT_FALSE(FrameIsEnabled(matrix)) << "waiting for the server's answer";

    // The answer's result: a failure gives the dialog back with the box; 0 finishes the login.
    const u32 failed = 5;
    const ActAppMessage bad{0, ACT_APP_MATRIX_RESULT, 4, &failed};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&bad, 0);
    EXPECT_TRUE(FrameIsEnabled(matrix));
    EXPECT_TRUE(FrameGetChild(Screen(), ACT_LOGIN_CHILD_RESULT_BOX));
    EXPECT_TRUE(E().notes.empty());
    const u32 good = 0;
    const ActAppMessage done{0, ACT_APP_MATRIX_RESULT, 4, &good};
    FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&done, 0);
    EXPECT_EQ(E().notes, std::vector<std::string>{"5:11"});
    FrameDestroy(m_pregame);

    // A cell past 80 is refused before any dialog opens.
    E().notes.clear();
    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    const u32 outside[3] = {3, 81, 7};
    std::memcpy(reply.extra, outside, sizeof(outside));
    Answer(reply);
    EXPECT_FALSE(FrameGetChild(Screen(), ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_MATRIX_CARD));
    EXPECT_TRUE(FrameGetChild(Screen(), ACT_LOGIN_CHILD_RESULT_BOX));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(E().notes.empty());
    EXPECT_TRUE(Logged("matrix-card challenge outside the card"));
}

// A licence version the account has not accepted opens the licence dialog before the matrix card;
// accepting sends the row's version and goes on, declining logs out and gives the login back. A
// text that cannot be read leaves only the decline button; a language change keeps the version.
TEST_F(ActLoginTest, TheLicenceComesBeforeTheMatrixCard) {
    // The default archive is set outside the test's property context.
    PropContextSet(nullptr);
    auto archive = std::make_unique<TestSupport::TestArchive>();
    PropContextSet(Prop());
    ASSERT_TRUE(archive->Ok());
    archive->Put(381417, Utf16File("Thornvale licence.\nPlay fair."));
    GcSetLoginTerritory(0);
    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    GcLoginRecord reply = Reply(0);
    reply.replyByte = 23;
    reply.extraFlag = 1;
    Answer(reply);
    const FrameId eula = ScreenDialog(ACT_DLG_EULA);
    ASSERT_TRUE(eula);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Screen(), ACT_LOGIN_CHILD_MOTD)));
    const FrameId accept = FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT);
    EXPECT_TRUE(FrameIsEnabled(accept));
    Click(accept);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_TRUE(ScreenDialog(ACT_DLG_MATRIX_CARD)) << "the matrix card follows the licence";
    FrameDestroy(m_pregame);

    // Declined: the login again.
    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    Answer(reply);
    Click(FrameGetChild(ScreenDialog(ACT_DLG_EULA), ACT_EULA_CHILD_DECLINE));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    FrameDestroy(m_pregame);

    // No login territory (-1): no licence asked.
    GcSetLoginTerritory(0xFFFFFFFFu);
    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    Answer(reply);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_TRUE(ScreenDialog(ACT_DLG_MATRIX_CARD));
    FrameDestroy(m_pregame);
    GcSetLoginTerritory(0);

    // The dialog alone: the version it accepts survives a language change; both buttons go
    // disabled once one was pressed.
    const FrameId alone = FrameCreate(Root(), 0, 10, ActDlgEulaProc, 6, nullptr);
    const u32 language[2] = {3, 0};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)language, 0);
    Click(FrameGetChild(alone, ACT_EULA_CHILD_ACCEPT));
    EXPECT_EQ(E().notes.back(), "10:6");
    EXPECT_EQ(E().lastData, 24u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(alone, ACT_EULA_CHILD_ACCEPT)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(alone, ACT_EULA_CHILD_DECLINE)));
    FrameDestroy(alone);
    PropContextSet(nullptr);
    archive.reset();
    PropContextSet(Prop());
}

// The licence dialog in the game's dialog frame keeps its title, text and buttons inside the
// frame's border.
TEST_F(ActLoginTest, TheLicenceDialogLaysItsChildrenInsideItsBorder) {
    const FrameId eula = FrameCreate(Root(), 0, 10, ActDlgEulaProc, 0, nullptr);
    FrameAddClass(eula, UiCtlDlgProc, 0);
    FrameSetRect(eula, {100, 100}, {560, 440});
    FrameLayoutPass();
    const FrameRect client = FrameGetClientRect(eula);
    ASSERT_LT(client.x1 - client.x0, 560.0f) << "the dialog frame has a border";
    for (u32 child : {ACT_EULA_CHILD_TITLE, ACT_EULA_CHILD_TEXT, ACT_EULA_CHILD_ACCEPT, ACT_EULA_CHILD_DECLINE}) {
        const FrameRect r = FrameGetRect(FrameGetChild(eula, child));
        EXPECT_TRUE(r.x0 >= client.x0 && r.y0 >= client.y0 && r.x1 <= client.x1 && r.y1 <= client.y1) << child;
        EXPECT_GT(r.x1 - r.x0, 0.0f) << child;
    }
    FrameDestroy(eula);
}

TEST_F(ActLoginTest, AnUnreadableLicenceCanOnlyBeDeclined) {
    const FrameId eula = FrameCreate(Root(), 0, 10, ActDlgEulaProc, 0, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(eula, ACT_EULA_CHILD_DECLINE)));
    EXPECT_TRUE(Logged("Licence text 381417 of territory 0 cannot be read"));
    Click(FrameGetChild(eula, ACT_EULA_CHILD_DECLINE));
    EXPECT_EQ(E().notes.back(), "10:7");
    FrameDestroy(eula);
    struct Case {
        i32 language;
        u32 file;
    } files[] = {{0, 381417}, {1, 381417}, {2, 381418}, {3, 381419}, {4, 381417}, {5, 381420}, {10, 381417}};
    for (const Case& c : files)
        EXPECT_EQ(ActLoginLicenceFile(0, c.language), c.file) << c.language;
    EXPECT_EQ(ActLoginLicenceVersion(6), 24u);
    EXPECT_EQ(ActLoginLicenceVersion(7), 0u);
    EXPECT_EQ(ActLoginLicenceVersion(-1), 0u);
}

// A returned or rejected address stops the login before the licence and the matrix card. Going on
// anyway continues at the licence; another validation mail runs behind its box (a failure gives
// the box of its code, success the login again with the notice); changing the address opens the
// e-mail change.
TEST_F(ActLoginTest, ValidationErrorsComeFirst) {
    GcLoginRecord reply = Reply(0);
    reply.replyByte = 23;
    reply.extraFlag = 1;
    for (u32 status : {2u, 3u}) {
        CreatePregame(u"");
        LogInWithStatus(status, reply);
        const FrameId validation = ScreenDialog(ACT_DLG_VALIDATION_ERROR);
        ASSERT_TRUE(validation) << status;
        EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
        EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
        EXPECT_FALSE(FrameIsShown(Dialog()));
        ClickLink(FrameGetChild(validation, 3));
        EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
        EXPECT_TRUE(ScreenDialog(ACT_DLG_EULA)) << "going on continues at the licence";
        FrameDestroy(m_pregame);
    }

    CreatePregame(u"");
    LogInWithStatus(3, reply);
    FrameId validation = ScreenDialog(ACT_DLG_VALIDATION_ERROR);
    ClickLink(FrameGetChild(validation, 2));
    EXPECT_FALSE(FrameIsEnabled(validation));
    EXPECT_TRUE(FrameGetChild(validation, 6)) << "the request runs behind its box";
    const u32 failed = 5, sent = 0;
    App(GC_APP_RESEND_VALIDATION, &failed, 2);  // short: no result code
    EXPECT_TRUE(FrameGetChild(validation, 5));
    EXPECT_FALSE(FrameGetChild(validation, 6));
    EXPECT_TRUE(FrameIsEnabled(validation));
    ClickLink(FrameGetChild(validation, 2));
    App(GC_APP_RESEND_VALIDATION, &failed, sizeof(failed));
    EXPECT_TRUE(FrameGetChild(validation, 5));
    ClickLink(FrameGetChild(validation, 2));
    App(GC_APP_RESEND_VALIDATION, &sent, sizeof(sent));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(FrameGetChild(Screen(), 6)) << "the notice of the mail sent";
    FrameDestroy(m_pregame);

    CreatePregame(u"");
    LogInWithStatus(2, reply);
    validation = ScreenDialog(ACT_DLG_VALIDATION_ERROR);
    Click(FrameGetChild(validation, 4));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    LogInWithStatus(2, reply);
    ClickLink(FrameGetChild(ScreenDialog(ACT_DLG_VALIDATION_ERROR), 1));
    EXPECT_TRUE(ScreenDialog(ACT_DLG_CHANGE_EMAIL));
    EXPECT_FALSE(FrameIsShown(Dialog()));
}

// The e-mail change: the submit button waits for all three fields; a bad address, the current
// address and a repeat that differs are refused here with their boxes; a change that goes
// through logs out and brings the login back with the notice. The password never reaches a log.
TEST_F(ActLoginTest, TheEmailChangeChecksBeforeItSends) {
    GcSetAccountEmail(u"player@thornvale.example");
    GcLoginRecord reply = Reply(0);
    CreatePregame(u"");
    LogInWithStatus(3, reply);
    ClickLink(FrameGetChild(ScreenDialog(ACT_DLG_VALIDATION_ERROR), 1));
    const FrameId change = ScreenDialog(ACT_DLG_CHANGE_EMAIL);
    ASSERT_TRUE(change);
    const FrameId first = FrameGetChild(change, 1), second = FrameGetChild(change, 2),
                  password = FrameGetChild(change, 3), submit = FrameGetChild(change, 7);
    struct Case {
        const char16_t *address, *repeated;
    } refused[] = {
        {u"not-an-address", u"not-an-address"},
        {u"player@thornvale.example", u"player@thornvale.example"},
        {u"rowan@thornvale.example", u"rowan@thornvale.exampl"},
    };
    for (const Case& c : refused) {
        CtlEditSetText(first, u"");
        CtlEditSetText(second, u"");
        Type(first, c.address);
        Type(second, c.repeated);
        EXPECT_FALSE(FrameIsEnabled(submit));
        Type(password, PASSWORD);
        EXPECT_TRUE(FrameIsEnabled(submit));
        Click(submit);
        const FrameId box = FrameGetChild(change, 10);
        ASSERT_TRUE(box);
        EXPECT_FALSE(FrameGetChild(change, 9)) << "nothing sent";
        FrameNotifyParent(box, 6, 0, 0);
        EXPECT_EQ(Text(password), u"");
        EXPECT_TRUE(FrameIsEnabled(change));
    }
    CtlEditSetText(second, u"");
    Type(second, u"rowan@thornvale.example");
    Type(password, PASSWORD);
    Click(submit);
    EXPECT_TRUE(FrameGetChild(change, 9));
    EXPECT_FALSE(FrameIsEnabled(change));

    GcChangeEmailRecord done{};
    const std::u16string now = u"rowan@thornvale.example", before = u"player@thornvale.example";
    std::copy(now.begin(), now.end(), done.newEmail);
    std::copy(before.begin(), before.end(), done.oldEmail);
    App(GC_APP_CHANGE_EMAIL, &done, sizeof(done));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_CHANGE_EMAIL));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(FrameGetChild(Screen(), 6)) << "the notice of the new address";
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), u"") << "the login's fields are emptied";
    GcSetAccountEmail(u"");
}

// A request for a second factor during the login hides the login dialog behind its dialog; any
// login result closes it and gives the login back; a record too short for its word is read as
// none.
TEST_F(ActLoginTest, SecondaryAuthenticationClosesOnTheLoginResult) {
    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    const u32 request = 4;
    App(ACT_APP_SECONDARY_AUTH, &request, sizeof(request));
    const FrameId auth = ScreenDialog(ACT_DLG_SECONDARY_AUTH);
    ASSERT_TRUE(auth);
    EXPECT_FALSE(FrameIsShown(Dialog()));
    Type(FrameGetChild(auth, 3), u"123456");
    Click(FrameGetChild(auth, 5));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(auth, 5)));
    Answer(Reply(7));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    FrameDestroy(m_pregame);

    CreatePregame(u"");
    LogIn(u"player@thornvale.example");
    App(ACT_APP_SECONDARY_AUTH, &request, 1);
    ASSERT_TRUE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
    Click(FrameGetChild(ScreenDialog(ACT_DLG_SECONDARY_AUTH), 6));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
    EXPECT_TRUE(FrameIsShown(Dialog()));
}

// The game-account choice: names sorted (a name that starts another first), the first selected,
// one request per dialog; no names, no log-in.
TEST_F(ActLoginTest, TheGameAccountChoiceSendsOneSortedName) {
    const char16_t* names[] = {u"zed", u"abc", u"ab", u"Ab"};
    const ActChooseAccountNames list{names, 4};
    const FrameId choose = FrameCreate(Root(), 0, ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_CHOOSE_ACCOUNT,
                                       ActDlgChooseAcctProc, (uintptr_t)&list, nullptr);
    const FrameId login = FrameGetChild(choose, 3);
    EXPECT_TRUE(FrameIsEnabled(login));
    Click(login);
    EXPECT_EQ(E().lastText, u"Ab");
    EXPECT_FALSE(FrameIsEnabled(login));
    const size_t notes = E().notes.size();
    Click(login);
    EXPECT_EQ(E().notes.size(), notes);
    FrameDestroy(choose);

    const FrameId empty = FrameCreate(Root(), 0, ACT_LOGIN_CHILD_DIALOG_FIRST + ACT_DLG_CHOOSE_ACCOUNT,
                                      ActDlgChooseAcctProc, 0, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(empty, 3)));
    FrameDestroy(empty);

    const std::vector<std::u16string> sorted = {u"Ab", u"a", u"ab", u"abc", u"abd", u"b"};
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(ActChooseAccountNameBefore(sorted[i], sorted[j]), i < j) << i << " " << j;
}

// In 100,000 layouts every digit reaches every slot, each within 5% of a tenth.
TEST(ActLoginRules, KeypadLayoutsAreUniform) {
    constexpr u32 RUNS = 100000;
    u32 counts[10][10] = {};
    for (u32 run = 0; run < RUNS; ++run) {
        u8 slots[10];
        ActMatrixShuffleKeys(slots);
        bool seen[10] = {};
        for (u32 digit = 0; digit < 10; ++digit) {
            ASSERT_LT(slots[digit], 10);
            ASSERT_FALSE(seen[slots[digit]]);
            seen[slots[digit]] = true;
            ++counts[digit][slots[digit]];
        }
    }
    for (u32 digit = 0; digit < 10; ++digit)
        for (u32 slot = 0; slot < 10; ++slot)
            EXPECT_NEAR(counts[digit][slot], RUNS / 10.0, RUNS / 10.0 * 0.05) << digit << " in " << slot;
}

TEST(ActLoginRules, ChallengesNameCellsOfTheCard) {
    struct Case {
        u32 cells[3];
        u32 bytes;
        bool valid;
    } cases[] = {{{0, 40, 80}, 12, true}, {{0, 40, 81}, 12, false}, {{0xFFFFFFFF, 0, 0}, 12, false}, {{1, 2, 3}, 11, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ActMatrixChallengeValid(reinterpret_cast<const u8*>(c.cells), c.bytes), c.valid);
    EXPECT_FALSE(ActMatrixChallengeValid(nullptr, 12));
}

TEST(ActLoginRules, LogInIsPossibleWithBothFieldsOrABackslash) {
    struct Case {
        const char16_t *account, *password;
        bool possible;
    } cases[] = {{u"", u"pw", false},     {u"a@b", u"", false},  {u"a@b", u"pw", true},
                 {u"dom\\user", u"", true}, {nullptr, u"pw", false}, {u"a@b", nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ActLoginCanLogIn(c.account, c.password), c.possible);
}

// + - . 0-9 @ _ a-z always; ; and backslash only with flags 4; nothing else.
TEST(ActLoginRules, AccountCharacters) {
    const std::u16string always = u"+-.0123456789@_abcdefghijklmnopqrstuvwxyz";
    for (u32 c = 0; c < 0x180; ++c) {
        const bool base = always.find((char16_t)c) != std::u16string::npos;
        const bool list = base || c == u';' || c == u'\\';
        EXPECT_EQ(ActLoginEmailCharAllowed((char16_t)c, 0), base) << c;
        EXPECT_EQ(ActLoginEmailCharAllowed((char16_t)c, 4), list) << c;
    }
}

// Territory rows 1 and 2 win over the language; an at sign means no suffix; then Korean,
// traditional Chinese and Japanese; then the connection's region 1, 3 or 4.
TEST(ActLoginRules, SuffixKinds) {
    struct Case {
        const char16_t* account;
        u32 territory;
        i32 language, region;
        u32 kind;
    } cases[] = {
        {u"a", 3, 0, -1, 0}, {u"a", 1, 0, -1, 5}, {u"a", 2, 1, 1, 6}, {u"a@b", 2, 1, 1, 0}, {u"a", 0, 1, -1, 1},
        {u"a", 3, 6, -1, 3}, {u"a", 3, 8, 1, 4},  {u"a", 3, 2, 1, 1}, {u"a", 3, 2, 3, 3},   {u"a", 3, 2, 4, 4},
        {u"a", 3, 2, 2, 0},  {u"a", 3, 7, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActLoginSuffixKind(c.account, c.territory, c.language, c.region), c.kind)
            << c.territory << " " << c.language << " " << c.region;
    for (u32 kind : {1u, 3u, 4u, 5u, 6u}) {
        const char16_t* text = ActLoginSuffixText(kind);
        ASSERT_TRUE(text && text[0] == u'@' && text[1]);
    }
    EXPECT_EQ(ActLoginSuffixText(0), nullptr);
    EXPECT_EQ(ActLoginSuffixText(2), nullptr);
}

TEST(ActLoginRules, TerritoryRowsAndLocaleRegions) {
    const std::vector<std::pair<i32, u32>> rows = {{5, 1}, {6, 2}, {7, 0}, {0, 0}, {-1, 0}, {1, 0}};
    for (auto [region, row] : rows)
        EXPECT_EQ(ActLoginTerritoryRow(region), row) << region;
    EXPECT_EQ(ActLoginCountryRegion(1), 1);
    EXPECT_EQ(ActLoginCountryRegion(0), 0);
    EXPECT_EQ(ActLoginCountryRegion(-1), 0);
}

// Counts the links of a laid-out text and takes every run whole.
class LinkCounter final : public CtlTextMlSink {
public:
    u32 Run(const CtlTextMlStyle& style, const FrameRect&, float[2], const char16_t*, u32 length,
            FrameRect* bounds) override {
        *bounds = {};
        links += style.link;
        return length;
    }
    u32 links = 0;
};

// The texts of the login screen and its dialogs are worded in each of the builder's six
// languages; those carrying a value have its place; the validation dialog's three marked-up
// texts hold one link each; none logs a markup error.
TEST(ActLoginTexts, TheLoginScreensTextsAreWordedInEveryLanguage) {
    std::vector<std::string>& log = E().log;
    log.clear();
    LogSinkAdd(Sink);
    const u32 plain[] = {24,    31,    33,    82,    83,    84,    171,   172,   173,   174,   175,
                         177,   292,   311,   312,   313,   333,   1272,  1345,  33250, 47364, 47368,
                         47369, 47759, 58760, 58761, 59044, 61655, 82770, 89218};
    const u32 valued[] = {310, 334, 1276};
    const u32 linked[] = {335, 336, 337};
    for (u32 language = 0; language < 6; ++language) {
        auto check = [&](u32 id, bool value, u32 links) {
            const char16_t* text = CbStringFileText(nullptr, language, id);
            ASSERT_TRUE(text) << id << " in language " << language;
            EXPECT_EQ(std::u16string(text).find(u"%str1%") != std::u16string::npos, value) << id << " " << language;
            LinkCounter counter;
            CtlTextMlMarkup(CtlTextMlDefaultStyle(), 16, {0, -1000, 400, 0}, nullptr, text, {}, &counter);
            EXPECT_EQ(counter.links, links) << id << " " << language;
        };
        for (u32 id : plain)
            check(id, false, 0);
        for (u32 id : valued)
            check(id, true, 0);
        for (u32 id : linked)
            check(id, false, 1);
    }
    LogSinkRemove(Sink);
    for (const std::string& line : log)
        EXPECT_EQ(line.find("CtlTextMl"), std::string::npos) << line;
}

// The web-page buttons show their row's label: the login dialog's support link among them, and
// every other row as a later window may make it. Each is worded in every language.
TEST(ActLoginTexts, EveryWebPageButtonsLabelIsWorded) {
    for (u32 row = 0; row < UI_CTL_URL_ROWS; ++row) {
        const u32 id = UiCtlUrlGetRow(row).labelTextId;
        for (u32 language = 0; language < 6; ++language) {
            const char16_t* text = CbStringFileText(nullptr, language, id);
            ASSERT_TRUE(text && text[0]) << "row " << row << ", text " << id << " in language " << language;
        }
    }
}

}  // namespace

}  // namespace ActLoginTests
