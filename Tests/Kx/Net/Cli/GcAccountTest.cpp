// Account requests against the sandbox: uploads in pieces, the change proofs and the creation
// digest checked by the server, and no password anywhere but in the digests.
#include <filesystem>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GrFake.h"
#include "Net/Services/DmrEncrypt.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace GcAccountTests {

using namespace GcTest;

namespace {

const char16_t* const EMAIL = u"ann@example.com";
const char16_t* const PASSWORD = u"Zq7#blue-Heron!41";

std::string Digest(const char16_t* email, const char16_t* password) {
    u8 d[20];
    GmCredentialDigest(email, password, d);
    return std::string((const char*)d, 20);
}

std::string Block(u32 bytes, u32 seed) {
    std::string s(bytes, '\0');
    for (u32 i = 0; i < bytes; ++i)
        s[i] = (char)(i * 7 + seed);
    return s;
}

class GcAccount : public Fixture {
public:
    // A greeted session that speaks for an account with the password, as after a login: the
    // client knows the e-mail and holds the account's (empty) block.
    void LoggedIn(const char16_t* email = EMAIL, const char16_t* password = PASSWORD) {
        StartGreeted();
        m_sandbox.Accounts().Add(email, (const u8*)Digest(email, password).data());
        m_sandbox.BindAccount(email);
        GcSetAccountEmail(email);
        GcAuthDataSet(nullptr, 0);
        GcAuthDataSetStatus(0);
    }
    u32 Result(u32 kind, u32 nth = 0) {
        EXPECT_TRUE(WaitMessage(kind, nth + 1));
        const AppMessage* m = Find(kind, nth);
        return m ? m->Word(0) : 0xFFFFFFFFu;
    }
    SbAccount Account(const char16_t* email = EMAIL) {
        SbAccount a;
        EXPECT_TRUE(m_sandbox.Accounts().Get(email, &a));
        return a;
    }
    ~GcAccount() override {
        Stop();
        GcAuthDataSetStatus(GC_PENDING);
        GcSetAccountEmail(u"");
        GcSetEmailStatus(0);
    }
};

}  // namespace

// Blocks of 0, 1, 512, 513 and 2,048 bytes go as message 33 with the total, then pieces of at
// most 512 bytes (one empty piece for the empty block); the server keeps the block, the
// status becomes the result, and the client's copy is the block.
TEST_F(GcAccount, UploadsGoInPiecesOf512) {
    LoggedIn();
    struct Case {
        u32 bytes;
        std::vector<u32> pieces;
    };
    const Case cases[] = {{1, {1}}, {0, {0}}, {512, {512}}, {513, {512, 1}}, {2048, {512, 512, 512, 512}}};
    u32 pieces = 0, n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string block = Block(c.bytes, c.bytes);
        ASSERT_TRUE(GcUploadAccountData(c.bytes, block.data()));
        EXPECT_EQ(GcAuthDataStatus(), GC_PENDING);
        EXPECT_EQ(Result(GC_APP_UPLOAD_ACCOUNT_DATA, n++), 0u);
        EXPECT_EQ(GcAuthDataStatus(), 0);
        const std::vector<SbGcRequest> starts = RequestsOf(33);
        ASSERT_EQ(starts.size(), n);
        EXPECT_EQ(starts.back().Word(8), c.bytes);
        const std::vector<SbGcRequest> sent = RequestsOf(32);
        ASSERT_EQ(sent.size(), pieces + c.pieces.size());
        for (u32 i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(sent[pieces + i].Word(4), starts.back().Word(4));
            EXPECT_EQ(sent[pieces + i].Word(8), c.pieces[i]);
        }
        pieces += (u32)c.pieces.size();
        EXPECT_EQ(Account().data, block);
        TArray<u8> copy;
        GcGetAccountData(&copy);
        EXPECT_EQ(std::string((const char*)copy.Ptr(), copy.Count()), block);
    }
}

// The same block twice goes once; a second upload while one is outstanding is refused; after a
// failed upload the same block goes again.
TEST_F(GcAccount, SameDataOnceAndNoSecondWhilePending) {
    LoggedIn();
    const std::string a = Block(700, 1), b = Block(700, 2);
    ASSERT_TRUE(GcUploadAccountData((u32)a.size(), a.data()));
    EXPECT_FALSE(GcUploadAccountData((u32)b.size(), b.data()));
    ASSERT_EQ(Result(GC_APP_UPLOAD_ACCOUNT_DATA), 0u);
    EXPECT_TRUE(GcUploadAccountData((u32)a.size(), a.data()));
    Settle(50);
    EXPECT_EQ(Requests(33), 1u);
    EXPECT_EQ(CountOf(GC_APP_UPLOAD_ACCOUNT_DATA), 1u);
    EXPECT_EQ(Account().uploads, 1u);
    // A refusal (the session speaks for no account) leaves the status at its code.
    m_sandbox.BindAccount(u"nobody@example.com");
    ASSERT_TRUE(GcUploadAccountData((u32)b.size(), b.data()));
    EXPECT_EQ(Result(GC_APP_UPLOAD_ACCOUNT_DATA, 1), (u32)SB_ACCOUNT_NO_ACCOUNT);
    EXPECT_EQ(GcAuthDataStatus(), (i32)SB_ACCOUNT_NO_ACCOUNT);
    m_sandbox.BindAccount(EMAIL);
    ASSERT_TRUE(GcUploadAccountData((u32)b.size(), b.data()));
    EXPECT_EQ(Result(GC_APP_UPLOAD_ACCOUNT_DATA, 2), 0u);
    EXPECT_EQ(Account().data, b);
}

// Password and e-mail changes carry a proof of the held digest over the session's challenge
// and the digest the server is to hold; the server checks the proof, and the next change
// proves the new digest.
TEST_F(GcAccount, ChangeProofsHoldAtTheServer) {
    m_script.challenge = 0xC0FFEE;
    LoggedIn();
    const char16_t* const next = u"Another#Secret9";
    // A wrong old password: refused, nothing changes.
    GcChangePassword(u"not it", next);
    EXPECT_EQ(Result(GC_APP_CHANGE_PASSWORD), (u32)SB_ACCOUNT_BAD_PROOF);
    EXPECT_EQ(std::string((const char*)Account().digest, 20), Digest(EMAIL, PASSWORD));
    // The right one.
    GcChangePassword(PASSWORD, next);
    EXPECT_EQ(Result(GC_APP_CHANGE_PASSWORD, 1), 0u);
    EXPECT_EQ(std::string((const char*)Account().digest, 20), Digest(EMAIL, next));
    const SbGcRequest sent = RequestsOf(25)[1];
    u8 proof[20];
    GmLoginProof(sent.Word(8), 0xC0FFEE, (const u8*)Digest(EMAIL, PASSWORD).data(), proof);
    EXPECT_EQ(sent.msg.substr(12, 20), std::string((const char*)proof, 20));

    // The e-mail, with the new password; an e-mail status of 2 makes it current at once.
    GcSetEmailStatus(2);
    GcChangeEmail(u"Ann.New@Example.com", next);
    EXPECT_EQ(Result(GC_APP_CHANGE_EMAIL), 0u);
    const GcChangeEmailRecord rec = Find(GC_APP_CHANGE_EMAIL)->As<GcChangeEmailRecord>();
    EXPECT_EQ(std::u16string(rec.newEmail), u"ann.new@example.com");
    EXPECT_EQ(std::u16string(rec.oldEmail), EMAIL);
    char16_t current[GC_EMAIL_UNITS];
    GcGetAccountEmail(current, GC_EMAIL_UNITS);
    EXPECT_EQ(std::u16string(current), u"ann.new@example.com");
    SbAccount moved;
    ASSERT_TRUE(m_sandbox.Accounts().Get(u"ann.new@example.com", &moved));
    EXPECT_EQ(std::string((const char*)moved.digest, 20), Digest(u"ann.new@example.com", next));

    // The same e-mail goes as an empty text; with status 1 the current e-mail stays.
    GcSetEmailStatus(1);
    GcChangeEmail(u"ANN.new@example.com", next);
    EXPECT_EQ(Result(GC_APP_CHANGE_EMAIL, 1), 0u);
    const SbGcRequest same = RequestsOf(5)[1];
    EXPECT_EQ(same.msg.substr(52, 2), std::string(2, '\0'));
    GcSetEmailStatus(1);
    GcChangeEmail(u"third@example.com", next);
    EXPECT_EQ(Result(GC_APP_CHANGE_EMAIL, 2), 0u);
    GcGetAccountEmail(current, GC_EMAIL_UNITS);
    EXPECT_EQ(std::u16string(current), u"ann.new@example.com");
    EXPECT_TRUE(m_sandbox.Accounts().Get(u"third@example.com", &moved));
}

// Creation sends the lower-cased e-mail and the digest; the server checks the digest it
// expects, and the login reply's unlock sets reach the completion record.
TEST_F(GcAccount, CreateSendsTheDigestTheServerExpects) {
    StartGreeted();
    m_sandbox.Accounts().ExpectCreate(u"new@example.com", (const u8*)Digest(u"new@example.com", PASSWORD).data());
    GcCreateAccount(u"New@Example.COM", PASSWORD);
    ASSERT_EQ(Result(GC_APP_CREATE_ACCOUNT), 0u);
    const GcCreateAccountRecord rec = Find(GC_APP_CREATE_ACCOUNT)->As<GcCreateAccountRecord>();
    EXPECT_EQ(std::u16string(rec.email), u"new@example.com");
    EXPECT_EQ(rec.unlockA, SB_ACCOUNT_UNLOCK_A);
    EXPECT_EQ(rec.unlockB, SB_ACCOUNT_UNLOCK_B);
    SbAccount created;
    ASSERT_TRUE(m_sandbox.Accounts().Get(u"new@example.com", &created));
    EXPECT_EQ(std::string((const char*)created.digest, 20), Digest(u"new@example.com", PASSWORD));
    EXPECT_GE(CountOf(GC_APP_SESSION_STATE), 1u);
    // An existing account, and a digest the server does not expect.
    GcCreateAccount(u"new@example.com", PASSWORD);
    EXPECT_EQ(Result(GC_APP_CREATE_ACCOUNT, 1), (u32)SB_ACCOUNT_EXISTS);
    m_sandbox.Accounts().ExpectCreate(u"other@example.com", (const u8*)Digest(u"other@example.com", u"x").data());
    GcCreateAccount(u"other@example.com", PASSWORD);
    EXPECT_EQ(Result(GC_APP_CREATE_ACCOUNT, 2), (u32)SB_ACCOUNT_BAD_DIGEST);
}

// A creation cancelled while it waits completes with 1 and takes the authentication connection
// down with it.
TEST_F(GcAccount, CancelledCreationClosesTheConnection) {
    m_script.silent = true;
    StartGreeted();
    GcCreateAccount(u"late@example.com", PASSWORD);
    ASSERT_TRUE(WaitRequests(3, 1));
    GcCancel(GC_KIND_CREATE_ACCOUNT);
    EXPECT_EQ(Result(GC_APP_CREATE_ACCOUNT), (u32)GC_RESULT_CANCELLED);
    EXPECT_EQ(std::u16string(Find(GC_APP_CREATE_ACCOUNT)->As<GcCreateAccountRecord>().email), u"late@example.com");
    EXPECT_TRUE(Pump([] { return GcCheckSession() != 0; }));
}

// The requests that complete with their result: reset, validation, account code.
TEST_F(GcAccount, ResetValidationAndCode) {
    LoggedIn();
    struct Case {
        std::function<void()> request;
        u32 completion;
        u32 result;
    };
    const Case cases[] = {
        {[] { GcRequestPasswordReset(u"ANN@example.com"); }, GC_APP_PASSWORD_RESET, 0},
        {[] { GcRequestPasswordReset(u"who@example.com"); }, GC_APP_PASSWORD_RESET, SB_ACCOUNT_UNKNOWN_EMAIL},
        {[] { GcResendValidationEmail(); }, GC_APP_RESEND_VALIDATION, 0},
        {[] { GcSendAccountCode(u"ABCDE-12345-more"); }, GC_APP_ACCOUNT_CODE, 0},
        {[] { GcSendAccountCode(u""); }, GC_APP_ACCOUNT_CODE, SB_ACCOUNT_BAD_CODE},
    };
    for (const Case& c : cases) {
        const u32 before = CountOf(c.completion);
        c.request();
        EXPECT_EQ(Result(c.completion, before), c.result);
    }
    const SbAccount a = Account();
    EXPECT_EQ(a.resets, 1u);
    EXPECT_EQ(a.validations, 1u);
    ASSERT_EQ(a.codes.size(), 1u);
    EXPECT_EQ(a.codes[0], u"ABCDE-123");  // cut to its 10 units
    EXPECT_EQ(std::u16string(Find(GC_APP_PASSWORD_RESET)->As<GcPasswordResetRecord>().email), u"ann@example.com");
}

// The distinctive password is in no log line, application message, request the server took or
// file of the archive's folder (in UTF-16 or UTF-8).
TEST_F(GcAccount, PasswordGoesNowhere) {
    LoggedIn();
    GcChangePassword(PASSWORD, PASSWORD);
    Result(GC_APP_CHANGE_PASSWORD);
    GcChangeEmail(u"ann@example.com", PASSWORD);
    Result(GC_APP_CHANGE_EMAIL);
    GcCreateAccount(u"b@example.com", PASSWORD);
    Result(GC_APP_CREATE_ACCOUNT);
    const std::u16string wide = PASSWORD;
    const std::string utf16((const char*)wide.data(), wide.size() * 2);
    std::string narrow;
    for (char16_t c : wide)
        narrow += (char)c;
    auto clean = [&](const std::string& s) {
        return s.find(utf16) == std::string::npos && s.find(narrow) == std::string::npos;
    };
    for (const std::string& line : s_logs)
        EXPECT_TRUE(clean(line)) << line;
    for (const AppMessage& m : s_messages)
        EXPECT_TRUE(clean(m.data)) << m.kind;
    for (const SbGcRequest& r : m_sandbox.Requests())
        EXPECT_TRUE(clean(r.msg)) << r.id;
    m_archive.WaitIdle();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_archive.Dir().Path())) {
        if (entry.is_regular_file()) {
            EXPECT_TRUE(clean(TestSupport::ReadFile(entry.path().string()))) << entry.path();
        }
    }
}

// The preferences upload through the client: three seconds after a change the account record
// goes to the server; a change flushed while that upload is outstanding is refused, stays
// dirty and goes three seconds later, once the first is answered.
TEST_F(GcAccount, PreferencesUploadThroughTheClient) {
    LoggedIn();
    GrFake::ScopedDevice device;  // the preferences read the device's metrics
    PrefTest::Reload();
    PrefSetAccountUploadProc(GcUploadAccountData);
    PrefSetFlag(0, 1);
    Advance(3100);
    ASSERT_EQ(Result(GC_APP_UPLOAD_ACCOUNT_DATA), 0u);
    const std::string first = Account().data;
    ASSERT_FALSE(first.empty());
    // The server holds its answers now: the next upload stays outstanding.
    m_script.silent = true;
    SetScript();
    PrefSetFlag(1, 1);
    Advance(3100);
    ASSERT_TRUE(WaitRequests(33, 2));
    const u32 pendingTrans = RequestsOf(33)[1].Word(4);
    PrefSetFlag(2, 1);
    Advance(3100);
    Settle(30);
    EXPECT_EQ(Requests(33), 2u);  // refused while pending
    PushAuth({3, pendingTrans, 0});
    ASSERT_TRUE(WaitMessage(GC_APP_UPLOAD_ACCOUNT_DATA, 2));
    m_script.silent = false;
    SetScript();
    Advance(3100);
    ASSERT_TRUE(WaitMessage(GC_APP_UPLOAD_ACCOUNT_DATA, 3));
    EXPECT_EQ(Requests(33), 3u);
    // What the server holds now applies back to all three flags.
    const std::string held = Account().data;
    PrefResetServerPrefs();
    EXPECT_EQ(PrefGetFlag(2), 0u);
    PrefApplyAccountData((u32)held.size(), held.data());
    EXPECT_EQ(PrefGetFlag(0), 1u);
    EXPECT_EQ(PrefGetFlag(1), 1u);
    EXPECT_EQ(PrefGetFlag(2), 1u);
    PrefSetAccountUploadProc(nullptr);
    PrefUnload();
}

// The block is not read while it is pending; a block over 2,048 bytes is a caller's fault.
TEST(GcAccountDeath, PendingBlockAndOversizedUpload) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GcAuthDataSetStatus(GC_PENDING);
    TArray<u8> copy;
    EXPECT_DEATH(GcGetAccountData(&copy), "");
    GcAuthDataSetStatus(0);
    static u8 big[GC_AUTH_DATA_MAX + 1];
    EXPECT_DEATH(GcUploadAccountData(sizeof(big), big), "");
    GcAuthDataSetStatus(GC_PENDING);
}

}  // namespace GcAccountTests
