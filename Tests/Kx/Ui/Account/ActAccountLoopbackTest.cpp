// The login screen's account steps against the sandbox on loopback, each with the account
// scripted in the sandbox: a matrix card answered from the keypad, the portal's second
// authentication step, an e-mail change out of the validation dialog and an account creation.
// The credential digests the sandbox holds or expects are worked out here with OpenSSL's SHA-1,
// from the documented form: the hash of the password, then the lower-cased e-mail, both UTF-16LE,
// kept as its five words, each little-endian.
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "Engine/Controls/CtlText.h"
#include "Tests/Kx/Ui/Account/ActLoopbackFixture.h"

namespace ActAccountLoopbackTests {

using namespace ActLoopback;

namespace {

constexpr u32 REQUEST_ACCOUNT_CODE = 50, REQUEST_CHANGE_EMAIL = 5, REQUEST_CREATE = 3;
constexpr u32 MATRIX_CHILD_OK = 2, MATRIX_CHILD_ANSWER = 3, MATRIX_CHILD_GRID = 5, MATRIX_CHILD_KEYPAD = 6;
constexpr u32 CODE_FIELD_UNITS = 10;  // the account code's field: 9 characters and the terminator
constexpr u32 SECONDARY_CHILD_REQUEST = 0, SECONDARY_CHILD_CODE = 3, SECONDARY_CHILD_SEND = 5,
              SECONDARY_CHILD_CANCEL = 6;
constexpr u32 TEXT_SECONDARY_KIND4 = 99707, TEXT_SECONDARY = 88922;
constexpr u32 VALIDATION_CHILD_CHANGE_LINK = 1;
constexpr u32 CHANGE_CHILD_EMAIL1 = 1, CHANGE_CHILD_EMAIL2 = 2, CHANGE_CHILD_PASSWORD = 3, CHANGE_CHILD_SUBMIT = 7,
              CHANGE_CHILD_ERROR = 10;
constexpr u32 SCREEN_CHILD_NOTICE = 6;  // the box after an e-mail change
constexpr u32 BOX_CHILD_DIALOG = 0, DIALOG_NOTIFY_OK = 10;  // an error box's game dialog and its OK

std::string Digest(const std::u16string& email, const std::u16string& password) {
    std::string bytes;
    auto put = [&bytes](char16_t c) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    };
    for (char16_t c : password)
        put(c);
    for (char16_t c : email)
        put(c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c);
    u8 digest[SHA_DIGEST_LENGTH];
    SHA1((const unsigned char*)bytes.data(), bytes.size(), digest);
    std::string words((const char*)digest, sizeof(digest));
    for (size_t w = 0; w < words.size(); w += 4)
        std::reverse(words.begin() + (std::ptrdiff_t)w, words.begin() + (std::ptrdiff_t)w + 4);
    return words;
}

std::string HeldDigest(CSbAccounts& accounts, const std::u16string& email) {
    SbAccount account;
    if (!accounts.Get(email, &account))
        return std::string();
    return std::string((const char*)account.digest, sizeof(account.digest));
}

class ActAccountLoopback : public ActLoginLoopback {
public:
    // Waits for the nth (from 1) application message of a kind, then lets the frames take it.
    void Await(u32 kind, u32 count) {
        ASSERT_TRUE(WaitMessage(kind, count)) << kind;
        Settle(20);
    }
    // Presses OK in an error box, which tells its parent and goes.
    static void CloseBox(FrameId box) {
        ASSERT_TRUE(box);
        ASSERT_TRUE(FrameGetChild(box, BOX_CHILD_DIALOG));
        FrameNotifyParent(FrameGetChild(box, BOX_CHILD_DIALOG), DIALOG_NOTIFY_OK, 0, 0);
        EXPECT_FALSE(FrameIsValid(box));
    }
    u32 ResultOf(u32 kind, u32 nth) { return Find(kind, nth) ? Find(kind, nth)->Word(0) : 0xFFFFFFFFu; }
    static std::u16string Shown(FrameId cell) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(cell, 0), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    // Presses the keypad's digit keys for the digits of the text, then OK.
    static void Answer(FrameId matrix, const char16_t* digits) {
        const FrameId keypad = FrameGetChild(matrix, MATRIX_CHILD_KEYPAD);
        for (const char16_t* d = digits; *d; ++d)
            Click(FrameGetChild(keypad, (u32)(*d - u'0')));
        EXPECT_EQ(Text(FrameGetChild(matrix, MATRIX_CHILD_ANSWER)), digits);
        Click(FrameGetChild(matrix, MATRIX_CHILD_OK));
    }
    // The account code's field as it went on the wire: the units after the message id and the
    // transaction.
    std::u16string CodeSent(u32 nth) {
        const std::vector<SbGcRequest> sent = RequestsOf(REQUEST_ACCOUNT_CODE);
        if (nth >= sent.size() || sent[nth].msg.size() < 8 + 2 * CODE_FIELD_UNITS)
            return u"(none)";
        std::u16string field(CODE_FIELD_UNITS, u'\0');
        std::memcpy(field.data(), sent[nth].msg.data() + 8, 2 * CODE_FIELD_UNITS);
        return field;
    }
};

// A card account: the login's extra word opens the card with the challenge's cells marked; a
// wrong answer goes to the server as the account code, whose refusal gives the dialog back with
// the result box; the right one, typed past the field's nine characters, arrives as nine and
// finishes the login.
TEST_F(ActAccountLoopback, AMatrixCardAnswerGoesAsTheAccountCode) {
    m_account.extra = true;
    const u32 cells[3] = {3, 40, 77};  // row 1 column 4, row 5 column 5, row 9 column 6
    for (u32 k = 0; k < 3; ++k)
        for (u32 b = 0; b < 4; ++b)
            m_account.extraBytes[4 * k + b] = (u8)(cells[k] >> (8 * b));
    m_account.accountCode = u"472918365";
    m_login.SetAccount(EMAIL, m_account);
    OpenScreen();
    LogIn(PASSWORD16);
    EXPECT_EQ(Result(0), 0u);
    const FrameId matrix = ScreenDialog(ACT_DLG_MATRIX_CARD);
    ASSERT_TRUE(matrix);
    EXPECT_FALSE(FrameIsShown(Dialog()));
    EXPECT_TRUE(Notes().empty());

    const FrameId list = FrameGetChild(FrameGetChild(matrix, MATRIX_CHILD_GRID), 0);
    const u32 marked[3] = {14, 55, 96};  // row * 10 + column
    u32 challengeCells = 0;
    for (u32 code = 0; code < 100; ++code)
        challengeCells += FrameGetUserData(FrameGetChild(list, code)) == ACT_MATRIX_CELL_CHALLENGE;
    EXPECT_EQ(challengeCells, 3u);
    for (u32 k = 0; k < 3; ++k) {
        const FrameId cell = FrameGetChild(list, marked[k]);
        EXPECT_EQ(FrameGetUserData(cell), (u32)ACT_MATRIX_CELL_CHALLENGE) << marked[k];
        EXPECT_EQ(Shown(cell), std::u16string(1, (char16_t)(u'1' + k))) << marked[k];
    }

    Answer(matrix, u"111222333");
    EXPECT_FALSE(FrameIsEnabled(matrix)) << "disabled while the server answers";
    Await(GC_APP_ACCOUNT_CODE, 1);
    EXPECT_EQ(ResultOf(GC_APP_ACCOUNT_CODE, 0), SB_ACCOUNT_BAD_CODE);
    EXPECT_EQ(CodeSent(0), std::u16string(u"111222333\0", CODE_FIELD_UNITS));
    ASSERT_EQ(ScreenDialog(ACT_DLG_MATRIX_CARD), matrix);
    EXPECT_TRUE(FrameIsEnabled(matrix));
    EXPECT_TRUE(FrameGetChild(Screen(), ACT_LOGIN_CHILD_RESULT_BOX)) << "the refusal's box";
    EXPECT_EQ(Text(FrameGetChild(matrix, MATRIX_CHILD_ANSWER)), u"") << "emptied once sent";
    EXPECT_TRUE(Notes().empty());

    Answer(matrix, u"47291836504");
    Await(GC_APP_ACCOUNT_CODE, 2);
    EXPECT_EQ(ResultOf(GC_APP_ACCOUNT_CODE, 1), 0u);
    EXPECT_EQ(CodeSent(1), std::u16string(u"472918365\0", CODE_FIELD_UNITS));
    SbAccount held;
    ASSERT_TRUE(m_sandbox.Accounts().Get(EMAIL16, &held));
    EXPECT_EQ(held.codes, (std::vector<std::u16string>{u"111222333", u"472918365"}));
    EXPECT_FALSE(ScreenDialog(ACT_DLG_MATRIX_CARD));
    EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
    FrameSendMessage(m_pregame, UI_PREGAME_MSG_ACCOUNT_LOADED, 0, 0);
    EXPECT_TRUE(Logged("Character list: 1: Rowan Ash"));
}

// The portal asks for a second step: its application message 205 reaches the screen, which hides
// the login behind the secondary-authentication dialog (text by the request's word). A code the
// portal does not take ends the login with its box; the right one finishes it. Cancelling
// instead cancels the login and gives the login dialog back.
TEST_F(ActAccountLoopback, TheSecondStepOfThePortalReachesTheScreen) {
    struct Case {
        u32 value;
        bool send;
        u32 text;
    } cases[] = {{1, true, TEXT_SECONDARY}, {4, false, TEXT_SECONDARY_KIND4}};
    OpenScreen();
    u32 logins = 0, requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SbPortalOutcome outcome;
        outcome.loginCode = PORTAL_NOTIFY_SECONDARY_AUTH;
        outcome.secondaryValue = c.value;  // the value the portal expects back (the remember box's)
        outcome.secondaryCode = "482913";
        m_portal.SetAccount(EMAIL, PASSWORD, outcome);
        if (c.send) {
            StartLogIn(PASSWORD16);
            Await(GC_PORTAL_APP_SECONDARY, ++requests);
            const FrameId second = ScreenDialog(ACT_DLG_SECONDARY_AUTH);
            ASSERT_TRUE(second);
            Type(FrameGetChild(second, SECONDARY_CHILD_CODE), u"111111");
            Click(FrameGetChild(second, SECONDARY_CHILD_SEND));
            Await(GC_APP_LOGIN, ++logins);
            EXPECT_EQ(Result(logins - 1), (u32)PORTAL_ERROR_BAD_PASSWORD);
            EXPECT_FALSE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
            EXPECT_TRUE(FrameIsShown(Dialog()));
            CloseBox(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR));
            EXPECT_TRUE(FrameIsEnabled(Dialog()));
            EXPECT_EQ(m_login.Logins(), 0u) << "the server hears no login";
        }
        StartLogIn(PASSWORD16);
        Await(GC_PORTAL_APP_SECONDARY, ++requests);
        EXPECT_EQ(Find(GC_PORTAL_APP_SECONDARY, requests - 1)->Word(0), c.value);
        const FrameId second = ScreenDialog(ACT_DLG_SECONDARY_AUTH);
        ASSERT_TRUE(second);
        EXPECT_FALSE(FrameIsShown(Dialog()));
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(second, SECONDARY_CHILD_REQUEST), &coded);
        EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(c.text)));
        EXPECT_EQ(CountOf(GC_APP_LOGIN), logins) << "the login waits for the second step";
        if (c.send) {
            Type(FrameGetChild(second, SECONDARY_CHILD_CODE), u"482913");
            Click(FrameGetChild(second, SECONDARY_CHILD_SEND));
            Await(GC_APP_LOGIN, ++logins);
            EXPECT_EQ(Result(logins - 1), 0u);
            EXPECT_EQ(m_login.Logins(), 1u);
            EXPECT_EQ(Notes(), std::vector<std::string>{"5:11"});
            EXPECT_FALSE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
            // A new screen for the next case.
            Notes().clear();
            CreateScreen();
        } else {
            Click(FrameGetChild(second, SECONDARY_CHILD_CANCEL));
            EXPECT_FALSE(ScreenDialog(ACT_DLG_SECONDARY_AUTH));
            Await(GC_APP_LOGIN, ++logins);
            EXPECT_EQ(Result(logins - 1), (u32)GC_RESULT_CANCELLED);
            EXPECT_TRUE(FrameIsShown(Dialog()));
            EXPECT_TRUE(FrameIsEnabled(Dialog()));
            EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR)) << "a cancel shows nothing";
            EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_CONNECTING));
            EXPECT_TRUE(Notes().empty());
            EXPECT_EQ(m_login.Logins(), 1u);
        }
    }
}

// A rejected address: the validation dialog's change link opens the e-mail change; a wrong
// password's proof is refused by the server and the box gives the control back with the password
// emptied; the right one moves the account to the new address, logs out and gives the login
// back, emptied, with the notice of the change.
TEST_F(ActAccountLoopback, AnEmailChangeFromTheValidationDialog) {
    const std::u16string newEmail = u"rowan.ash@thornvale.example";
    m_account.emailStatus = ACT_MAIL_VALIDATION_REJECTED;
    m_login.SetAccount(EMAIL, m_account);
    // The login's account is the portal's game account: here one named with the address, whose
    // credential digest the server holds.
    SbPortalOutcome outcome;
    outcome.gameAccounts = {EMAIL};
    m_portal.SetAccount(EMAIL, PASSWORD, outcome);
    const std::string held = Digest(EMAIL16, PASSWORD16);
    m_sandbox.Accounts().Add(EMAIL16, (const u8*)held.data());
    OpenScreen();
    LogIn(PASSWORD16);
    EXPECT_EQ(Result(0), 0u);
    const FrameId validation = ScreenDialog(ACT_DLG_VALIDATION_ERROR);
    ASSERT_TRUE(validation);
    FrameNotifyParent(FrameGetChild(validation, VALIDATION_CHILD_CHANGE_LINK), CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);
    EXPECT_FALSE(ScreenDialog(ACT_DLG_VALIDATION_ERROR));
    const FrameId change = ScreenDialog(ACT_DLG_CHANGE_EMAIL);
    ASSERT_TRUE(change);
    EXPECT_FALSE(FrameIsShown(Dialog()));

    Type(FrameGetChild(change, CHANGE_CHILD_EMAIL1), newEmail.c_str());
    Type(FrameGetChild(change, CHANGE_CHILD_EMAIL2), newEmail.c_str());
    Type(FrameGetChild(change, CHANGE_CHILD_PASSWORD), u"Not-The-Password-1");
    Click(FrameGetChild(change, CHANGE_CHILD_SUBMIT));
    EXPECT_FALSE(FrameIsEnabled(change));
    Await(GC_APP_CHANGE_EMAIL, 1);
    EXPECT_EQ(ResultOf(GC_APP_CHANGE_EMAIL, 0), SB_ACCOUNT_BAD_PROOF);
    EXPECT_EQ(HeldDigest(m_sandbox.Accounts(), EMAIL16), held) << "a refused change changes nothing";
    CloseBox(FrameGetChild(change, CHANGE_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(change));
    EXPECT_EQ(Text(FrameGetChild(change, CHANGE_CHILD_PASSWORD)), u"");
    EXPECT_EQ(Text(FrameGetChild(change, CHANGE_CHILD_EMAIL1)), newEmail);

    Type(FrameGetChild(change, CHANGE_CHILD_PASSWORD), PASSWORD16);
    Click(FrameGetChild(change, CHANGE_CHILD_SUBMIT));
    Await(GC_APP_CHANGE_EMAIL, 2);
    EXPECT_EQ(ResultOf(GC_APP_CHANGE_EMAIL, 1), 0u);
    EXPECT_EQ(Requests(REQUEST_CHANGE_EMAIL), 2u);
    EXPECT_EQ(HeldDigest(m_sandbox.Accounts(), newEmail), Digest(newEmail, PASSWORD16));
    EXPECT_EQ(HeldDigest(m_sandbox.Accounts(), EMAIL16), "") << "the account moved";
    EXPECT_FALSE(ScreenDialog(ACT_DLG_CHANGE_EMAIL));
    EXPECT_FALSE(GcIsPlaying()) << "the change logs out";
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_ACCOUNT)), u"");
    EXPECT_EQ(Text(Field(ACT_CTL_LOGIN_CHILD_PASSWORD)), u"");
    EXPECT_TRUE(FrameGetChild(Screen(), SCREEN_CHILD_NOTICE)) << "the notice of the new address";
    EXPECT_TRUE(Notes().empty());
}

// Account creation from the login screen's create button: the root opens the window, the e-mail
// page's request goes out with the credential digest, an address the server holds already is
// refused with the fields kept, a new one is created with the digest the server expects, and
// the information box closes the window.
TEST_F(ActAccountLoopback, AnAccountCreatedFromTheLoginScreen) {
    const std::u16string taken = u"taken@thornvale.example", fresh = u"newcomer@thornvale.example";
    const std::string other = Digest(taken, u"someone-else");
    m_sandbox.Accounts().Add(taken, (const u8*)other.data());
    const std::string expected = Digest(fresh, PASSWORD16);
    m_sandbox.Accounts().ExpectCreate(fresh, (const u8*)expected.data());
    OpenScreen();
    Click(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_BTN_CREATE));
    const FrameId window = FrameGetChild(m_shell, UI_GAME_CHILD_ACCOUNT_CREATE);
    ASSERT_TRUE(window);
    Click(FrameGetChild(FrameGetChild(window, ACT_CREATE_CHILD_START), ACT_CREATE_START_CHILD_CREATE));
    Click(FrameGetChild(window, ACT_CREATE_CHILD_NEXT));
    const FrameId page = FrameGetChild(window, ACT_CREATE_CHILD_EMAIL);
    ASSERT_TRUE(page);
    auto field = [page](u32 child) { return FrameGetChild(page, child); };
    Type(field(ACT_CR_EMAIL_CHILD_EMAIL), taken.c_str());
    Type(field(ACT_CR_EMAIL_CHILD_EMAIL_VERIFY), taken.c_str());
    Type(field(ACT_CR_EMAIL_CHILD_PASSWORD), PASSWORD16);
    Type(field(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY), PASSWORD16);
    const FrameId create = FrameGetChild(window, ACT_CREATE_CHILD_CREATE);
    ASSERT_TRUE(FrameIsEnabled(create));
    Click(create);
    Await(GC_APP_CREATE_ACCOUNT, 1);
    EXPECT_EQ(ResultOf(GC_APP_CREATE_ACCOUNT, 0), SB_ACCOUNT_EXISTS);
    EXPECT_EQ(HeldDigest(m_sandbox.Accounts(), taken), other);
    EXPECT_EQ(Text(field(ACT_CR_EMAIL_CHILD_EMAIL)), taken) << "the fields stay";
    CloseBox(FrameGetChild(window, ACT_CREATE_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(create));

    for (u32 child : {ACT_CR_EMAIL_CHILD_EMAIL, ACT_CR_EMAIL_CHILD_EMAIL_VERIFY}) {
        CtlEditSetText(field(child), u"");
        Type(field(child), fresh.c_str());
    }
    ASSERT_TRUE(FrameIsEnabled(create));
    Click(create);
    Await(GC_APP_CREATE_ACCOUNT, 2);
    EXPECT_EQ(ResultOf(GC_APP_CREATE_ACCOUNT, 1), 0u);
    EXPECT_EQ(Requests(REQUEST_CREATE), 2u);
    EXPECT_EQ(HeldDigest(m_sandbox.Accounts(), fresh), expected);
    EXPECT_FALSE(FrameGetChild(window, ACT_CREATE_CHILD_ERROR));
    CloseBox(FrameGetChild(window, ACT_CREATE_CHILD_DONE));
    EXPECT_EQ(Notes().back(), std::to_string(UI_GAME_CHILD_ACCOUNT_CREATE) + ":" + std::to_string(ACT_CREATE_NOTIFY_CLOSED));
    EXPECT_FALSE(GcIsPlaying());
}

}  // namespace

}  // namespace ActAccountLoopbackTests
