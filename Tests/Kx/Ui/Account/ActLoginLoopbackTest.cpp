// The login screen against the sandbox on loopback: typed credentials go through the real
// authentication client, the portal double and the sandbox's portal service and authentication
// server, and the screen walks what the server's reply asks (a wrong password's box, a returned
// address, a licence version the account has not accepted). The password typed is searched for
// in every log line, application message, request and file of each run.
#include "Tests/Kx/Ui/Account/ActLoopbackFixture.h"

namespace ActLoginLoopbackTests {

using namespace ActLoopback;

namespace {

// The login's codes that the dialog tells apart: cancelled, logged out, refused for the region
// (shown with the text of 247).
constexpr u32 CODE_CANCELLED = 1, CODE_LOGGED_OUT = 8, CODE_REGION = 3039, CODE_REGION_SHOWN = 247;
// The client's own codes for a portal account locked, with several game accounts or with none.
constexpr u32 CODE_LOCKED = 242, CODE_NO_GAME_ACCOUNT = 244, CODE_SEVERAL_GAME_ACCOUNTS = 245;

// The road: the typed login reaches the sandbox as message 56 with a token the portal issued,
// the account goes up to the shell, and the page after the login lists the account's character.
TEST_F(ActLoginLoopback, TypedCredentialsReachTheSandboxAndTheCharacterList) {
    OpenScreen();
    LogIn(PASSWORD16);
    EXPECT_EQ(Result(0), 0u);
    ASSERT_EQ(Requests(REQUEST_LOGIN), 1u);
    const SbGcRequest login = RequestsOf(REQUEST_LOGIN)[0];
    EXPECT_TRUE(m_portal.CheckToken((const u8*)login.msg.data() + 8, (const u8*)login.msg.data() + 24));
    EXPECT_EQ(m_login.Logins(), 1u);
    ASSERT_EQ(Notes(), std::vector<std::string>{"5:11"});
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA)) << "the account accepted the current licence";
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"") << "the password field is wiped once handed over";
    FrameSendMessage(m_pregame, UI_PREGAME_MSG_ACCOUNT_LOADED, 0, 0);
    EXPECT_EQ((u32)FrameSendMessage(m_pregame, UI_PREGAME_MSG_QUERY_STATE, 0, 0), (u32)UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_TRUE(Logged("Character list: 1: Rowan Ash"));
}

// "Remember account name": the next screen shows the address the player typed, not the game
// account's name that a portal login leaves in the login record, and it logs in again.
TEST_F(ActLoginLoopback, TheRememberedAccountIsTheTypedAddress) {
    PrefSetFlag(PREF_FLAG_REMEMBER_EMAIL, 1);
    OpenScreen();
    LogIn(PASSWORD16);
    EXPECT_EQ(Result(0), 0u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), EMAIL16);
    CreateScreen();
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), EMAIL16);
    PrefSetFlag(PREF_FLAG_REMEMBER_EMAIL, 0);
}

// A wrong password: the portal refuses the proof, the server hears no login, the box of the
// refusal keeps the dialog disabled until it closes; then the right password goes through.
TEST_F(ActLoginLoopback, AWrongPasswordShowsItsBoxUntilClosed) {
    OpenScreen();
    LogIn(u"Not-The-Password-1");
    EXPECT_EQ(Result(0), (u32)PORTAL_ERROR_BAD_PASSWORD);
    EXPECT_EQ(Requests(REQUEST_LOGIN), 0u);
    EXPECT_TRUE(Notes().empty());
    const FrameId box = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(Dialog()));
    FrameNotifyParent(box, 6, 0, 0);  // closed
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), EMAIL16);

    LogIn(PASSWORD16);
    EXPECT_EQ(Result(1), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
}

// A returned address (e-mail status 2 from the server) stops the login at the validation
// dialog, before the licence the account has not accepted; going on anyway reaches the
// licence, whose acceptance sends message 38 with the territory's version and ends the login.
TEST_F(ActLoginLoopback, AReturnedAddressThenTheLicence) {
    m_account.emailStatus = ACT_MAIL_VALIDATION_RETURNED;
    m_account.replyByte = LICENCE_VERSION - 1;
    m_login.SetAccount(EMAIL, m_account);
    OpenScreen();
    LogIn(PASSWORD16);
    EXPECT_EQ(Result(0), 0u);
    const FrameId validation = ScreenDialog(ACT_DLG_VALIDATION_ERROR);
    ASSERT_TRUE(validation);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    FrameNotifyParent(FrameGetChild(validation, 3), CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);  // go on anyway
    EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
    const FrameId eula = ScreenDialog(ACT_DLG_EULA);
    ASSERT_TRUE(eula);
    EXPECT_TRUE(Notes().empty());
    Click(FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT));
    ASSERT_TRUE(WaitRequests(REQUEST_ACCEPT_LICENCE, 1));
    EXPECT_EQ(RequestsOf(REQUEST_ACCEPT_LICENCE)[0].Word(4), LICENCE_VERSION);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
}

// Declining the licence logs out of the server and gives the login back; the next login asks
// again, and accepting it then goes through.
TEST_F(ActLoginLoopback, ADeclinedLicenceLogsOut) {
    m_account.replyByte = LICENCE_VERSION - 1;
    m_login.SetAccount(EMAIL, m_account);
    OpenScreen();
    LogIn(PASSWORD16);
    ASSERT_TRUE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_TRUE(GcIsPlaying());
    Click(FrameGetChild(ScreenDialog(ACT_DLG_EULA), ACT_EULA_CHILD_DECLINE));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
    EXPECT_FALSE(GcIsPlaying()) << "declining logs out";
    EXPECT_TRUE(WaitRequests(REQUEST_LOGOUT, 1)) << "of the server too";
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    Settle(50);
    EXPECT_EQ(Requests(REQUEST_ACCEPT_LICENCE), 0u);
    EXPECT_TRUE(Notes().empty());

    LogIn(PASSWORD16);
    ASSERT_TRUE(ScreenDialog(ACT_DLG_EULA));
    Click(FrameGetChild(ScreenDialog(ACT_DLG_EULA), ACT_EULA_CHILD_ACCEPT));
    ASSERT_TRUE(WaitRequests(REQUEST_ACCEPT_LICENCE, 1));
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
}

// The login's codes, each scripted on the server that gives it, as the dialog tells them apart:
// 3039 (refused for the region) gives the dialog back at once with the box of 247's text; 8
// logs out of the authentication server, then shows its box; another code of either server
// shows its box and keeps the dialog disabled until the box closes. No code reaches the shell.
TEST_F(ActLoginLoopback, LoginCodesComeBackAsTheirServerSays) {
    RecordBoxTexts();
    OpenScreen();
    struct Case {
        const char* what;
        u32 portalError;  // the portal's refusal of the login
        u32 serverResult;  // the authentication server's final result
        u32 code;
        bool enabledAtOnce;
        u32 box;
    } cases[] = {
        {"refused for the region", 0, CODE_REGION, CODE_REGION, true, 10},
        {"logged out", 0, CODE_LOGGED_OUT, CODE_LOGGED_OUT, false, ACT_DLG_LOGIN_CHILD_ERROR},
        {"another server code", 0, 17, 17, false, ACT_DLG_LOGIN_CHILD_ERROR},
        {"locked at the portal", PORTAL_ERROR_ACCOUNT_LOCKED, 0, CODE_LOCKED, false, ACT_DLG_LOGIN_CHILD_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SbPortalOutcome outcome;
        outcome.loginError = c.portalError;
        Script(outcome);
        m_account.result = c.serverResult;
        Script();
        const u32 logins = Requests(REQUEST_LOGIN), logouts = Requests(REQUEST_LOGOUT);
        BoxTexts().clear();
        LogIn(PASSWORD16);
        ASSERT_EQ(LastResult(), c.code);
        EXPECT_EQ(Requests(REQUEST_LOGIN), logins + (c.portalError ? 0u : 1u)) << "a portal refusal never reaches the server";
        EXPECT_FALSE(GcIsPlaying());
        EXPECT_TRUE(Notes().empty());
        EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING));
        const FrameId box = FrameGetChild(Dialog(), c.box);
        ASSERT_TRUE(box);
        EXPECT_EQ(FrameIsEnabled(Dialog()), c.enabledAtOnce);
        if (c.code == CODE_LOGGED_OUT) {
            EXPECT_TRUE(WaitRequests(REQUEST_LOGOUT, logouts + 1)) << "code 8 logs out";
        } else {
            Settle(50);
            EXPECT_EQ(Requests(REQUEST_LOGOUT), logouts);
        }
        GcLoginRecord record = Find(GC_APP_LOGIN, CountOf(GC_APP_LOGIN) - 1)->As<GcLoginRecord>();
        ASSERT_EQ(BoxTexts().size(), 1u);
        if (c.code == CODE_REGION) {
            const std::u16string own = BoxTextOf(record);
            record.result = CODE_REGION_SHOWN;
            EXPECT_EQ(BoxTexts()[0], BoxTextOf(record)) << "the region's refusal shows the text of 247";
            EXPECT_NE(BoxTexts()[0], own);
            FrameDestroy(box);
        } else {
            EXPECT_EQ(BoxTexts()[0], BoxTextOf(record));
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);  // closed
        }
        EXPECT_TRUE(FrameIsEnabled(Dialog()));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_BTN_LOGIN))) << "no password, no log-in";
        EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
        EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), EMAIL16);
    }
    // The same account, its script back to the road's, goes through.
    Script(SbPortalOutcome());
    m_account.result = 0;
    Script();
    LogIn(PASSWORD16);
    EXPECT_EQ(LastResult(), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
}

// Cancelling the connection box while the portal holds the login back: the portal stops at once,
// the login ends with code 1, which gives the dialog back without a box; the server hears no
// login. The portal's hold outlasts the wait, so only the cancel can end it in time.
TEST_F(ActLoginLoopback, ACancelledLoginGivesTheDialogBack) {
    SbPortalOutcome slow;
    slow.delayMs = 60000;
    Script(slow);
    OpenScreen();
    const u32 results = CountOf(GC_APP_LOGIN);
    StartLogIn(PASSWORD16);
    Settle(50);
    const FrameId box = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(Dialog()));
    FrameNotifyParent(box, FRAME_NOTIFY_EX + 1, 0, 0);  // cancel
    EXPECT_FALSE(FrameIsEnabled(box));
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN, results + 1));
    Settle(20);
    EXPECT_EQ(LastResult(), CODE_CANCELLED);
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR));
    EXPECT_FALSE(FrameGetChild(Dialog(), 10));
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
    EXPECT_EQ(Requests(REQUEST_LOGIN), 0u);
    EXPECT_TRUE(Notes().empty());

    Script(SbPortalOutcome());
    LogIn(PASSWORD16);
    EXPECT_EQ(LastResult(), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
}

// An address the mail system rejected (3) or returned (2) stops the login at the validation
// dialog before the licence the account has not accepted and before its matrix card. Going on
// anyway reaches the licence and, once accepted, the matrix card; cancelling logs out and gives
// the login back.
TEST_F(ActLoginLoopback, TheAddressComesBeforeTheLicenceAndTheMatrixCard) {
    m_account.replyByte = LICENCE_VERSION - 1;
    m_account.extra = true;  // the matrix card, with a challenge of cells on the card
    const u32 cells[3] = {0, 40, 80};
    std::memcpy(m_account.extraBytes, cells, sizeof(cells));
    OpenScreen();
    for (u32 status : {ACT_MAIL_VALIDATION_REJECTED, ACT_MAIL_VALIDATION_RETURNED}) {
        SCOPED_TRACE(status);
        m_account.emailStatus = status;
        Script();
        LogIn(PASSWORD16);
        ASSERT_EQ(LastResult(), 0u);
        const FrameId validation = ScreenDialog(ACT_DLG_VALIDATION_ERROR);
        ASSERT_TRUE(validation);
        EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
        EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
        EXPECT_FALSE(FrameIsShown(Dialog()));
        EXPECT_TRUE(Notes().empty());
        if (status == ACT_MAIL_VALIDATION_RETURNED) {
            const u32 logouts = Requests(REQUEST_LOGOUT);
            Click(FrameGetChild(validation, 4));  // cancel
            EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
            EXPECT_TRUE(WaitRequests(REQUEST_LOGOUT, logouts + 1)) << "cancelling logs out";
            EXPECT_FALSE(GcIsPlaying());
            EXPECT_TRUE(FrameIsShown(Dialog()));
            EXPECT_TRUE(FrameIsEnabled(Dialog()));
            EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
            EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
            continue;
        }
        FrameNotifyParent(FrameGetChild(validation, 3), CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);  // go on anyway
        EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
        const FrameId eula = ScreenDialog(ACT_DLG_EULA);
        ASSERT_TRUE(eula);
        EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD)) << "the licence comes before the matrix card";
        Click(FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT));
        ASSERT_TRUE(WaitRequests(REQUEST_ACCEPT_LICENCE, 1));
        EXPECT_EQ(RequestsOf(REQUEST_ACCEPT_LICENCE)[0].Word(4), LICENCE_VERSION);
        EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA));
        EXPECT_TRUE(ScreenDialog(ACT_DLG_MATRIX_CARD));
        EXPECT_FALSE(FrameIsShown(Dialog()));
        EXPECT_TRUE(Notes().empty()) << "the login waits for the card";
        // Back to the login for the next status: the card declined logs out.
        FrameNotifyParent(ScreenDialog(ACT_DLG_MATRIX_CARD), FRAME_NOTIFY_EX, 0, 0);
        EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
        EXPECT_TRUE(FrameIsShown(Dialog()));
        m_account.replyByte = LICENCE_VERSION - 1;  // the server recorded the acceptance; ask again
        m_login.SetAccount(EMAIL, m_account);
    }
}

// A licence accepted on the screen reaches the sandbox as message 38 with the territory's
// version; the server records it, and the account's next login goes straight through.
TEST_F(ActLoginLoopback, AnAcceptedLicenceIsRecordedAndNotAskedAgain) {
    m_account.replyByte = LICENCE_VERSION - 1;
    Script();
    OpenScreen();
    LogIn(PASSWORD16);
    const FrameId eula = ScreenDialog(ACT_DLG_EULA);
    ASSERT_TRUE(eula);
    EXPECT_EQ(m_login.AcceptedLicence(EMAIL), 0u);
    Click(FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT));
    ASSERT_TRUE(WaitRequests(REQUEST_ACCEPT_LICENCE, 1));
    ASSERT_TRUE(Pump([&] { return m_login.LicenceAcceptances() == 1; }));
    EXPECT_EQ(m_login.AcceptedLicence(EMAIL), LICENCE_VERSION);
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});

    GcLogout();
    ASSERT_TRUE(WaitRequests(REQUEST_LOGOUT, 1));
    Notes().clear();
    CreateScreen();
    LogIn(PASSWORD16);
    EXPECT_EQ(LastResult(), 0u);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_EULA)) << "the recorded version is the territory's";
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
    EXPECT_EQ(Requests(REQUEST_ACCEPT_LICENCE), 1u);
}

// A portal account holding several game accounts, or none, ends the login with the client's
// code for it: the box keeps the dialog disabled until it closes, the choice dialog never
// opens and the server hears no login.
TEST_F(ActLoginLoopback, SeveralOrNoGameAccountsEndTheLoginWithTheirBox) {
    RecordBoxTexts();
    OpenScreen();
    struct Case {
        std::vector<std::string> names;
        u32 code;
    } cases[] = {{{"Main", "Alt"}, CODE_SEVERAL_GAME_ACCOUNTS}, {{}, CODE_NO_GAME_ACCOUNT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SbPortalOutcome outcome;
        outcome.gameAccounts = c.names;
        Script(outcome);
        BoxTexts().clear();
        LogIn(PASSWORD16);
        ASSERT_EQ(LastResult(), c.code);
        EXPECT_FALSE(ScreenDialog(ACT_DLG_CHOOSE_ACCOUNT));
        const FrameId box = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR);
        ASSERT_TRUE(box);
        EXPECT_FALSE(FrameIsEnabled(Dialog()));
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], BoxTextOf(Find(GC_APP_LOGIN, CountOf(GC_APP_LOGIN) - 1)->As<GcLoginRecord>()));
        FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(Dialog()));
    }
    EXPECT_EQ(Requests(REQUEST_LOGIN), 0u);
    EXPECT_EQ(m_portal.TokensIssued(), 0u);
    EXPECT_TRUE(Notes().empty());
}

// A portal account with a second step: the login stops at the secondary-authentication dialog
// until the step is answered. The portal takes the step only with the value it asked for (the
// remember choice): refused, the login ends with the portal's code, the step's dialog closes and
// the login dialog shows the box; answered, the login goes on to the server and the shell.
TEST_F(ActLoginLoopback, APortalSecondStepRunsInItsDialog) {
    RecordBoxTexts();
    SbPortalOutcome second;
    second.loginCode = PORTAL_NOTIFY_SECONDARY_AUTH;
    second.secondaryValue = 1;
    Script(second);
    OpenScreen();
    for (bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        const u32 results = CountOf(GC_APP_LOGIN);
        StartLogIn(PASSWORD16);
        ASSERT_TRUE(Pump([&] { return ScreenDialog(ACT_DLG_SECONDARY_AUTH) != 0; }));
        Settle(20);
        const FrameId auth = ScreenDialog(ACT_DLG_SECONDARY_AUTH);
        EXPECT_FALSE(FrameIsShown(Dialog()));
        EXPECT_EQ(CountOf(GC_APP_LOGIN), results) << "the login waits for the step";
        Type(FrameGetChild(auth, 3), u"123456");
        FrameSendMessage(FrameGetChild(auth, 4), CTL_BTN_MSG_SET_CHECKED, remember ? 1 : 0, 0);
        Click(FrameGetChild(auth, 5));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(auth, 5)));
        ASSERT_TRUE(WaitMessage(GC_APP_LOGIN, results + 1));
        Settle(20);
        EXPECT_FALSE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
        if (!remember) {
            EXPECT_EQ(LastResult(), (u32)PORTAL_ERROR_BAD_PASSWORD);
            EXPECT_EQ(Requests(REQUEST_LOGIN), 0u);
            EXPECT_TRUE(Notes().empty());
            const FrameId box = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR);
            ASSERT_TRUE(box);
            EXPECT_TRUE(FrameIsShown(Dialog()));
            EXPECT_FALSE(FrameIsEnabled(Dialog())) << "disabled until the box closes";
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
            EXPECT_TRUE(FrameIsEnabled(Dialog()));
        } else {
            EXPECT_EQ(LastResult(), 0u);
            EXPECT_EQ(Requests(REQUEST_LOGIN), 1u);
            EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
        }
    }
}

}  // namespace

}  // namespace ActLoginLoopbackTests
