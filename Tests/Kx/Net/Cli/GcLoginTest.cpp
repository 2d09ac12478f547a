// The whole login road: the portal double and the sandbox's portal service give a game token,
// the sandbox's authentication server checks it and answers from the account's script, and the
// user interface gets application message 14 and the session-state message. Also the start's
// portal and name options, logout, the unlock sets, and the account data's way back at login.
#include <chrono>
#include <cstddef>
#include <filesystem>

#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Param/Param.h"
#include "Tests/Kx/Net/Cli/GcPortalFixture.h"
#include "Tests/Kx/Net/Cli/GcReadOnlyFolder.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"

namespace GcLoginTests {

using namespace GcTest;

namespace {

const char* const EMAIL = PORTAL_EMAIL;
const char16_t* const EMAIL16 = PORTAL_EMAIL16;
const char* const PASSWORD = PORTAL_PASSWORD;
const char16_t* const PASSWORD16 = PORTAL_PASSWORD16;

// The record's fields at their offsets.
static_assert(offsetof(GcLoginRecord, email) == 4);
static_assert(offsetof(GcLoginRecord, characterName) == 132);
static_assert(offsetof(GcLoginRecord, address) == 172);
static_assert(offsetof(GcLoginRecord, territory) == 196);
static_assert(offsetof(GcLoginRecord, emailStatus) == 208);
static_assert(offsetof(GcLoginRecord, second) == 212);
static_assert(offsetof(GcLoginRecord, accountValue) == 216);
static_assert(offsetof(GcLoginRecord, accountId) == 220);
static_assert(offsetof(GcLoginRecord, characterId) == 236);
static_assert(offsetof(GcLoginRecord, unlockA) == 256);
static_assert(offsetof(GcLoginRecord, unlockB) == 264);
static_assert(offsetof(GcLoginRecord, replyByte) == 272);
static_assert(offsetof(GcLoginRecord, slots) == 276);
static_assert(offsetof(GcLoginRecord, final1) == 280);
static_assert(offsetof(GcLoginRecord, final2) == 284);
static_assert(offsetof(GcLoginRecord, extraFlag) == 288);
static_assert(offsetof(GcLoginRecord, extra) == 292);

std::u16string Text16(const std::string& data, u32 offset, u32 units) {
    std::u16string s;
    for (u32 i = 0; i < units && offset + 2 * i + 2 <= data.size(); ++i) {
        char16_t c;
        memcpy(&c, data.data() + offset + 2 * i, 2);
        if (!c)
            break;
        s += c;
    }
    return s;
}

u64 Word64(const AppMessage& m, u32 offset) {
    return m.Word(offset) | (u64)m.Word(offset + 4) << 32;
}

class GcLogin : public PortalFixture {
public:
    SbLoginAccount m_account;
    u32 m_appliedBytes = 0;

    GcLogin() {
        SbLoginCharacter aria;
        aria.name = u"Aria Vale";
        aria.id[0] = 0xA1;
        aria.value = 11;
        aria.summary = "summary of aria";
        SbLoginCharacter bryn;
        bryn.name = u"Bryn";
        bryn.id[0] = 0xB2;
        m_account.characters = {aria, bryn};
        m_account.territory = 2;
        m_account.second = 0x5EC0;
        m_account.unlockA = 0x8000000000000001ull;
        m_account.unlockB = 0x0123456789ABCDEFull;
        for (u32 i = 0; i < 16; ++i) {
            m_account.accountId[i] = (u8)(0x10 + i);
            m_account.characterId[i] = (u8)(0x40 + i);
        }
        m_account.accountValue = 0xACC0;
        m_account.items = {(5u << 16) | 89, (2u << 16) | 1, (7u << 16) | 30, (1u << 16) | 15};
        m_account.replyByte = 0xFE;
        m_account.slots = 6;
        m_account.emailStatus = 3;
        m_account.extra = true;
        for (u32 i = 0; i < 12; ++i)
            m_account.extraBytes[i] = (u8)(0xE0 + i);
        m_account.final1 = 0xF1;
        m_account.final2 = 0xF2;
        m_login.SetAccount(EMAIL, m_account);
    }
};

TEST_F(GcLogin, TheRoadFromThePortalToMessage14) {
    StartGreeted();
    ASSERT_TRUE(GcPortalIsLoaded());
    const auto started = std::chrono::steady_clock::now();
    GcLoginPortal(EMAIL16, PASSWORD16, nullptr);
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN));
    ASSERT_TRUE(WaitMessage(GC_APP_SESSION_STATE));
    const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    RecordProperty("loginRoadUs", (int)ms.count());
    printf("login road: %.2f ms\n", ms.count() / 1000.0);

    // The portal answered the login (notification 0), the game accounts (4), the token (2).
    std::vector<char> kinds;
    for (const std::string& line : PortalAnswers()) {
        if (line.rfind("N ", 0) == 0 || line.rfind("A ", 0) == 0 || line.rfind("T ", 0) == 0)
            kinds.push_back(line[0]);
    }
    EXPECT_EQ(std::string(kinds.begin(), kinds.end()), "NAT");
    EXPECT_EQ(m_login.Logins(), 1u);
    EXPECT_EQ(m_login.Refused(), 0u);

    // Message 56: the transaction id, the portal's user id and token, no character name.
    ASSERT_EQ(Requests(56), 1u);
    const SbGcRequest login = RequestsOf(56)[0];
    EXPECT_TRUE(m_portal.CheckToken((const u8*)login.msg.data() + 8, (const u8*)login.msg.data() + 24));
    EXPECT_EQ(Text16(login.msg, 40, GC_NAME_UNITS), u"");

    // Message 15 (the e-mail status) at once, before 14; 43 after it.
    std::vector<u32> order;
    for (const AppMessage& m : s_messages) {
        if (m.kind == GC_APP_EMAIL_STATUS || m.kind == GC_APP_LOGIN || m.kind == GC_APP_SESSION_STATE)
            order.push_back(m.kind);
    }
    EXPECT_EQ(order, (std::vector<u32>{GC_APP_EMAIL_STATUS, GC_APP_LOGIN, GC_APP_SESSION_STATE}));
    EXPECT_EQ(Find(GC_APP_EMAIL_STATUS)->Word(0), 3u);
    EXPECT_EQ(Find(GC_APP_SESSION_STATE)->Word(0), 1u);

    // Message 14, every field at its offset.
    const AppMessage& m = *Find(GC_APP_LOGIN);
    ASSERT_EQ(m.data.size(), 304u);
    EXPECT_EQ(m.Word(0), 0u);
    EXPECT_EQ(Text16(m.data, 4, GC_EMAIL_UNITS), u"Main");  // the portal's game account
    EXPECT_EQ(Text16(m.data, 132, GC_NAME_UNITS), u"Aria Vale");  // the first character
    EXPECT_EQ(m.data.substr(172, 24), std::string(24, '\0'));  // no address reply
    EXPECT_EQ(m.Word(196), 2u);
    EXPECT_EQ(m.data.substr(200, 8), std::string(8, '\0'));
    EXPECT_EQ(m.Word(208), 3u);
    EXPECT_EQ(m.Word(212), 0x5EC0u);
    EXPECT_EQ(m.Word(216), 0xACC0u);
    EXPECT_EQ(m.data.substr(220, 16), std::string((const char*)m_account.accountId, 16));
    EXPECT_EQ(m.data.substr(236, 16), std::string((const char*)m_account.characterId, 16));
    EXPECT_EQ(m.Word(252), 0u);
    EXPECT_EQ(Word64(m, 256), 0x8000000000000001ull);
    EXPECT_EQ(Word64(m, 264), 0x0123456789ABCDEFull);
    EXPECT_EQ(m.Word(272), 0xFEu);
    EXPECT_EQ(m.Word(276), 6u);
    EXPECT_EQ(m.Word(280), 0xF1u);
    EXPECT_EQ(m.Word(284), 0xF2u);
    EXPECT_EQ(m.Word(288), 1u);
    EXPECT_EQ(m.data.substr(292, 12), std::string((const char*)m_account.extraBytes, 12));

    // The session took it over; with no name asked for, the player's status went as 14 (1).
    ASSERT_TRUE(WaitRequests(14, 1));
    EXPECT_EQ(RequestsOf(14)[0].Word(4), 1u);
    EXPECT_TRUE(GcIsPlaying());
    char16_t name[GC_NAME_UNITS];
    GcGetCharacterName(name);
    EXPECT_EQ(std::u16string(name), u"Aria Vale");
    u8 id[GC_ID_BYTES];
    GcGetCharacterId(id);
    EXPECT_EQ(memcmp(id, m_account.characterId, 16), 0);
    GcGetAccountId(id);
    EXPECT_EQ(memcmp(id, m_account.accountId, 16), 0);
    char16_t email[GC_EMAIL_UNITS];
    GcGetAccountEmail(email, GC_EMAIL_UNITS);
    EXPECT_EQ(std::u16string(email), u"Main");
    EXPECT_EQ(GcGetLoginTerritory(), 2u);
    EXPECT_EQ(GcGetTerritory(), 2u);
    EXPECT_EQ(GcGetEmailStatus(), 3u);
    EXPECT_EQ(GcGetAccountValue(), 0xACC0u);
    EXPECT_EQ(GcGetCharacterSlots(), 6u);
    EXPECT_EQ(GcGetAccountMaskA(), 0x8000000000000001ull);
    EXPECT_EQ(GcGetAccountMaskB(), 0x0123456789ABCDEFull);
    EXPECT_EQ(GcGetCharacterCount(), 2u);
    // Items sorted by id: found by binary search.
    EXPECT_EQ(GcGetAccountItemCount(1), 2u);
    EXPECT_EQ(GcGetAccountItemCount(15), 1u);
    EXPECT_EQ(GcGetAccountItemCount(30), 7u);
    EXPECT_EQ(GcGetAccountItemCount(89), 5u);
    EXPECT_EQ(GcGetAccountItemCount(2), 0u);
    EXPECT_EQ(GcAuthDataStatus(), 0);
    EXPECT_EQ(GcPendingTransactionCount(), 0u);

    // The password went only into the portal: no log line, message, wire or file holds it.
    EXPECT_FALSE(Logged(PASSWORD));
    for (const AppMessage& msg : s_messages)
        EXPECT_EQ(msg.data.find(PASSWORD), std::string::npos) << msg.kind;
    bool onWire = false;
    m_portal.Server().ForEach([&](CSbConn* c) { onWire |= c->In().find(PASSWORD) != std::string::npos; });
    m_sandbox.Server().ForEach([&](CSbConn* c) { onWire |= c->In().find(PASSWORD) != std::string::npos; });
    for (const SbGcRequest& r : m_sandbox.Requests())
        onWire |= r.msg.find(PASSWORD) != std::string::npos;
    EXPECT_FALSE(onWire);
    Stop();
    std::vector<std::string> dirs = {m_program.Path(), m_runtime.Path(), m_archive.Dir().Path()};
    if (const char* state = getenv("XDG_STATE_HOME"))
        dirs.push_back(state);
    for (const std::string& dir : dirs) {
        if (!std::filesystem::exists(dir))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(TestSupport::ReadFile(entry.path().string()).find(PASSWORD), std::string::npos)
                    << entry.path();
            }
        }
    }
}

TEST_F(GcLogin, ANamedCharacterIsKeptAndNoStatusIsSent) {
    LogIn(u"Bryn");
    const AppMessage& m = *Find(GC_APP_LOGIN);
    EXPECT_EQ(m.Word(0), 0u);
    EXPECT_EQ(Text16(m.data, 132, GC_NAME_UNITS), u"Bryn");
    EXPECT_EQ(Text16(RequestsOf(56)[0].msg, 40, GC_NAME_UNITS), u"Bryn");
    Settle(50);
    EXPECT_EQ(Requests(14), 0u);
    char16_t name[GC_NAME_UNITS];
    GcGetCharacterName(name);
    EXPECT_EQ(std::u16string(name), u"Bryn");
}

// The server's refusal reaches message 14 and the session takes nothing over.
TEST_F(GcLogin, AServerRefusalTakesNothingOver) {
    m_account.result = 17;
    m_login.SetAccount(EMAIL, m_account);
    LogIn();
    const AppMessage& m = *Find(GC_APP_LOGIN);
    EXPECT_EQ(m.Word(0), 17u);
    EXPECT_FALSE(GcIsPlaying());
    EXPECT_EQ(GcGetAccountMaskA(), 0u);
    EXPECT_EQ(GcGetAccountItemCount(1), 0u);
    EXPECT_EQ(Requests(14), 0u);
}

// A token the portal did not issue is refused by the server.
TEST_F(GcLogin, ATokenThatDoesNotCheckIsRefused) {
    StartGreeted();
    u8 userId[16] = {1};
    u8 token[16] = {2};
    GcCreateLogin(userId, token, true, u"");
    GcRunTransactions();
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN));
    EXPECT_EQ(Find(GC_APP_LOGIN)->Word(0), SB_LOGIN_REFUSED);
    EXPECT_EQ(m_login.Refused(), 1u);
    EXPECT_EQ(Requests(14), 0u);
}

std::string s_applied;
u32 s_applyCalls;
void RecordAccountData(u32 bytes, const void* data) {
    s_applied.assign((const char*)data, bytes);
    ++s_applyCalls;
}

// The stored block (the last upload) comes back in message 22 at the next login: it becomes the
// client's block with status 0 and goes on to the preferences.
TEST_F(GcLogin, TheAccountDataReturnsInMessage22) {
    std::string block;
    for (u32 i = 0; i < GC_AUTH_DATA_MAX; ++i)
        block += (char)(i * 7 + 3);
    m_login.SetAccountData(EMAIL, block);
    s_applied.clear();
    s_applyCalls = 0;
    StartGreeted();
    GcSetAccountDataProc(RecordAccountData);
    EXPECT_EQ(GcAuthDataStatus(), GC_PENDING);
    LogIn();
    EXPECT_EQ(Find(GC_APP_LOGIN)->Word(0), 0u);
    EXPECT_EQ(GcAuthDataStatus(), 0);
    u32 bytes;
    const u8* data = GcAuthDataGet(&bytes);
    EXPECT_EQ(std::string((const char*)data, bytes), block);
    EXPECT_EQ(s_applyCalls, 1u);
    EXPECT_EQ(s_applied, block);
    GcSetAccountDataProc(nullptr);
}

// An upload through the client lands with the account the login bound to the connection, and
// the next login hands it back in message 22.
TEST_F(GcLogin, AnUploadReturnsAtTheNextLogin) {
    LogIn();
    ASSERT_EQ(Find(GC_APP_LOGIN)->Word(0), 0u);
    std::string block;
    for (u32 i = 0; i < 700; ++i)
        block += (char)(i * 13 + 1);
    ASSERT_TRUE(GcUploadAccountData((u32)block.size(), block.data()));
    ASSERT_TRUE(WaitMessage(GC_APP_UPLOAD_ACCOUNT_DATA));
    EXPECT_EQ(Find(GC_APP_UPLOAD_ACCOUNT_DATA)->Word(0), 0u);
    EXPECT_EQ(m_login.AccountData(EMAIL), block);
    GcLogout();
    GcAuthDataSet(nullptr, 0);
    s_messages.clear();
    LogIn();
    ASSERT_EQ(Find(GC_APP_LOGIN)->Word(0), 0u);
    u32 bytes;
    const u8* data = GcAuthDataGet(&bytes);
    EXPECT_EQ(std::string((const char*)data, bytes), block);
}

TEST_F(GcLogin, LogoutForgetsTheAccount) {
    LogIn();
    ASSERT_TRUE(GcIsPlaying());
    s_messages.clear();
    GcLogout();
    ASSERT_TRUE(WaitRequests(13, 1));
    EXPECT_FALSE(GcIsPlaying());
    EXPECT_EQ(GcGetAccountMaskA(), 0u);
    EXPECT_EQ(GcGetAccountMaskB(), 0u);
    EXPECT_EQ(GcGetCharacterCount(), 0u);
    EXPECT_EQ(GcGetAccountItemCount(1), 0u);
    EXPECT_EQ(GcAuthDataStatus(), GC_PENDING);
    ASSERT_NE(Find(GC_APP_SESSION_STATE), nullptr);
    EXPECT_EQ(Find(GC_APP_SESSION_STATE)->Word(0), 0u);
    // A second login on the same session works again.
    LogIn();
    EXPECT_EQ(Find(GC_APP_LOGIN)->Word(0), 0u);
    EXPECT_TRUE(GcIsPlaying());
}

// Message 24 at any time: new sets, the items replaced and sorted, message 26.
TEST_F(GcLogin, UnlockSetsArriveAnyTime) {
    LogIn();
    u8 a[8] = {1, 0, 0, 0, 0, 0, 0, 0x80};
    u8 b[8] = {0, 2};
    u8 items[12];
    StoreLe32(items, (9u << 16) | 400);
    StoreLe32(items + 4, (3u << 16) | 7);
    StoreLe32(items + 8, (4u << 16) | 65535);
    PushAuth({24, 0, (uintptr_t)a, (uintptr_t)b, sizeof(items), (uintptr_t)items});
    ASSERT_TRUE(WaitMessage(GC_APP_ACCOUNT_UNLOCKS));
    EXPECT_EQ(Find(GC_APP_ACCOUNT_UNLOCKS)->data.size(), 0u);
    EXPECT_EQ(GcGetAccountMaskA(), 0x8000000000000001ull);
    EXPECT_EQ(GcGetAccountMaskB(), 0x200ull);
    EXPECT_EQ(GcGetAccountItemCount(7), 3u);
    EXPECT_EQ(GcGetAccountItemCount(400), 9u);
    EXPECT_EQ(GcGetAccountItemCount(65535), 4u);
    EXPECT_EQ(GcGetAccountItemCount(89), 0u);  // the login's list is gone
}

TEST_F(GcLogin, LanguageAndTerritory) {
    StartGreeted();
    GcSetLanguage(4);
    ASSERT_TRUE(WaitRequests(22, 1));
    GcSetLanguage(4);
    GcSetLanguage(11);
    Settle(50);
    EXPECT_EQ(Requests(22), 1u);
    EXPECT_EQ(GcGetLanguage(), 4u);
    GcSetTerritory(5);
    GcSetTerritory((u32)-3);
    EXPECT_EQ(GcGetTerritory(), 5u);
    GcSetLanguage(0);
}

TEST_F(GcLogin, CancellingTheLoginDuringThePortalStepGivesOne) {
    SbPortalOutcome slow;
    slow.delayMs = 3000;
    m_portal.SetAccount(EMAIL, PASSWORD, slow);
    StartGreeted();
    GcLoginPortal(EMAIL16, PASSWORD16, nullptr);
    ASSERT_TRUE(Pump([this] {
        for (const std::string& line : PortalAnswers()) {
            if (line.rfind("N ", 0) == 0)
                return true;
        }
        return false;
    }));
    GcCancel(GC_KIND_LOGIN);
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN));
    EXPECT_EQ(Find(GC_APP_LOGIN)->Word(0), 1u);
    EXPECT_EQ(Requests(56), 0u);
}

// A login that waits for the server: GcCancel(1) ends it with 1; an address reply instead ends it
// with the address at 172 and its value as the territory.
TEST_F(GcLogin, AWaitingLoginEndsByCancelOrByAnAddressReply) {
    m_script.onRequest = [](CSbGcConn&, const SbGcRequest& r) { return r.id == 56; };
    StartGreeted();
    GcLoginPortal(EMAIL16, PASSWORD16, u"Bryn");
    ASSERT_TRUE(WaitRequests(56, 1));
    GcCancel(GC_KIND_LOGIN);
    // The cancel leaves no session current and nothing pending on the connection it shuts
    // down, even before its close comes through: the next login connects afresh instead of
    // sending on that session or waiting for its close.
    const i32 afterCancel = GcCheckSession();
    EXPECT_NE(afterCancel, 0);
    EXPECT_NE(afterCancel, GC_PENDING);
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN));
    EXPECT_EQ(Find(GC_APP_LOGIN)->Word(0), 1u);
    EXPECT_EQ(GcPendingTransactionCount(), 0u);

    GcLoginPortal(EMAIL16, PASSWORD16, u"Bryn");
    ASSERT_TRUE(WaitRequests(56, 2));
    const NetAddress address = Loopback(0x7F000009, 9112);
    PushAuth({8, RequestsOf(56)[1].Word(4), 77, (uintptr_t)&address, 0});
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN, 2));
    const AppMessage& m = *Find(GC_APP_LOGIN, 1);
    EXPECT_EQ(m.Word(0), 0u);
    EXPECT_EQ(m.data.substr(172, 24), std::string((const char*)&address, 24));
    EXPECT_EQ(m.Word(196), 77u);
    EXPECT_EQ(GcGetTerritory(), 77u);
    EXPECT_EQ(GcGetLoginTerritory(), 77u);
}

// Login replies that name no waiting login are dropped: nothing posted, nothing stored.
TEST_F(GcLogin, RepliesWithoutAWaitingLoginAreDropped) {
    StartGreeted();
    const u8 extra[12] = {1, 2, 3};
    const char data[] = "stale";
    PushAuth({20, 999, 3});
    PushAuth({22, 999, sizeof(data), (uintptr_t)data});
    PushAuth({34, 999, (uintptr_t)extra});
    PushAuth({27, 999, 1, 2, 0});
    PushAuth({0, 0});  // the last one through: all before it were handled
    Settle(100);
    EXPECT_EQ(CountOf(GC_APP_EMAIL_STATUS), 0u);
    EXPECT_EQ(CountOf(GC_APP_LOGIN), 0u);
    EXPECT_EQ(GcAuthDataStatus(), GC_PENDING);
    EXPECT_EQ(GcGetEmailStatus(), 0u);
    EXPECT_GE(LogCount("has no waiting request"), 4u);
    EXPECT_EQ(GcCheckSession(), 0);  // the connection stays
}

// The small senders go only on a current session.
TEST_F(GcLogin, SmallSendersNeedACurrentSession) {
    m_script.greet = false;
    Start();
    ASSERT_TRUE(WaitRequests(2, 1));
    GcSendByte(0x1FF);
    GcSendReport(u"lag spike");
    GcSetPlayerStatus(2);
    GcFlushSends(16);
    EXPECT_NE(GcCheckSession(), 0);
    PushAuth({1, 0x5EED, 7});
    ASSERT_TRUE(Pump([] { return GcCheckSession() == 0; }));
    GcSendByte(0x1FF);
    GcSendReport(u"lag spike");
    GcSetPlayerStatus(2);
    GcFlushSends(16);
    ASSERT_TRUE(WaitRequests(14, 1));
    ASSERT_TRUE(WaitRequests(38, 1));
    ASSERT_TRUE(WaitRequests(17, 1));
    Settle(50);
    EXPECT_EQ(Requests(38), 1u);
    EXPECT_EQ(Requests(17), 1u);
    EXPECT_EQ(Requests(14), 1u);
    EXPECT_EQ(RequestsOf(38)[0].Word(4), 0xFFu);
    EXPECT_EQ(Text16(RequestsOf(17)[0].msg, 4, 256), u"lag spike");
    EXPECT_EQ(RequestsOf(14)[0].Word(4), 2u);
    const u32 slots = GcGetCharacterSlots();
    GcAddCharacterSlot();
    EXPECT_EQ(GcGetCharacterSlots(), slots + 1);
}

// A read-only program folder and no right to install: the start fails.
TEST_F(GcLogin, NeedsElevationFailsTheStart) {
    s_portalAdmin = false;
    ReadOnlyProgramFolder readOnly(m_program.Path(), m_runtime.Path());
    EXPECT_FALSE(GcStart(m_sandbox.Port()));
    EXPECT_EQ(GcGetSendQueue(), nullptr);
    EXPECT_FALSE(GcPortalIsLoaded());
}

// Without the library the client starts all the same, and a login gives 248.
TEST_F(GcLogin, NoLibraryStillStarts) {
    FileDelete(m_archive.Handle(), PORTAL_FILE_ID);
    StartGreeted();
    EXPECT_TRUE(Logged("Portal initialize failed = 0"));
    GcLoginPortal(EMAIL16, PASSWORD16, nullptr);
    ASSERT_TRUE(WaitMessage(GC_APP_LOGIN));
    EXPECT_EQ(Find(GC_APP_LOGIN)->Word(0), (u32)GC_PORTAL_RESULT_NO_LIBRARY);
}

// The name looked up ends in a dot unless the nofqdn option is given.
TEST_F(GcLogin, NoFqdnOptionLooksUpTheBareName) {
    ParamSetFlag(PARAM_FLAG_NOFQDN, 1);
    m_fqdn = false;
    StartGreeted();
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 0u);
    ParamSetFlag(PARAM_FLAG_NOFQDN, 0);
}

}  // namespace

}  // namespace GcLoginTests
