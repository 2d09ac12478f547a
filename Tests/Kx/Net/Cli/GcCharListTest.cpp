// The client's character requests against the sandbox's character list, logged in through the
// portal: delete, play, store a summary, the paid and the free rename, the account status.
// Every change the server takes holds over the next login; what it refuses changes nothing,
// and the completion records carry what the server answered.
#include <cstring>
#include <string>

#include "Kx/Net/Cli/GcStore.h"
#include "Tests/Kx/Net/Cli/GcPortalFixture.h"
#include "Tools/Sandbox/SbCharList.h"

using namespace GcTest;

namespace {

std::u16string NameOf(const char16_t* field) {
    return std::u16string(field, std::char_traits<char16_t>::length(field));
}

class GcCharList : public PortalFixture {
public:
    SbLoginAccount m_account;

    GcCharList() {
        const char16_t* names[3] = {u"Ada", u"Bryn", u"Cato"};
        for (u32 i = 0; i < 3; ++i) {
            SbLoginCharacter c;
            c.name = names[i];
            c.id[0] = (u8)(0xA1 + i);
            c.id[15] = 0x5A;
            c.summary = "summary " + std::to_string(i);
            m_account.characters.push_back(c);
        }
        m_account.characters[1].value = 107;  // must be renamed
        m_account.territory = 2;
        m_account.second = 3;
        m_account.accountStatus = 0x30;
        m_account.slots = 4;
        m_login.SetAccount(PORTAL_EMAIL, m_account);
    }

    // Logs out and in again: the client's list is the server's as it stands now.
    void LogInAgain() {
        GcLogout();
        LogIn();
        ASSERT_EQ(Find(GC_APP_LOGIN, CountOf(GC_APP_LOGIN) - 1)->Word(0), 0u);
    }
    bool Listed(const char16_t* name) {
        GcCharacterEntry e;
        GcGetCharacterEntry(name, &e);
        return e.name[0] != 0;
    }
    SbLoginAccount Server() {
        SbLoginAccount a;
        EXPECT_TRUE(m_login.Account(PORTAL_EMAIL, &a));
        return a;
    }
    // The last completion of the kind as its record, whose size is the record's on the
    // screens' side: 33 {result, name} 44 bytes, 35 {result, name, id, address, value} 88, 36
    // {result, length, name, blob, id} 128, 37 and 203 {result, new name, old name} 84, 193
    // {result, value} 8.
    template <class T>
    T Last(u32 kind) {
        const u32 n = CountOf(kind);
        EXPECT_GE(n, 1u);
        if (!n)
            return T{};
        const AppMessage* m = Find(kind, n - 1);
        const u32 bytes = kind == GC_APP_DELETE_CHARACTER   ? 44
                          : kind == GC_APP_PLAY_CHARACTER   ? 88
                          : kind == GC_APP_SAVE_SUMMARY     ? 128
                          : kind == GC_APP_ACCOUNT_STATUS   ? 8
                          : kind == GC_APP_LOGIN            ? 304
                                                            : 84;
        EXPECT_EQ(m->data.size(), bytes) << "application message " << kind;
        return m->As<T>();
    }
};

TEST_F(GcCharList, ADeletedCharacterIsGoneAtTheNextLogin) {
    LogIn();
    ASSERT_EQ(GcGetCharacterCount(), 3u);
    GcDeleteCharacter(u"Bryn");
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    const GcDeleteRecord done = Last<GcDeleteRecord>(GC_APP_DELETE_CHARACTER);
    EXPECT_EQ(done.result, 0u);
    EXPECT_EQ(NameOf(done.name), u"Bryn");
    GcCharacterEntry e;
    GcGetCharacterEntry(u"Bryn", &e);
    EXPECT_EQ(e.status, 3600u);  // hidden until the list is read again
    EXPECT_EQ(Server().characters.size(), 2u);

    // A name the account does not have is refused.
    GcDeleteCharacter(u"Zed");
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER, 2));
    EXPECT_EQ(Last<GcDeleteRecord>(GC_APP_DELETE_CHARACTER).result, SB_CHAR_UNKNOWN);

    LogInAgain();
    EXPECT_EQ(GcGetCharacterCount(), 2u);
    EXPECT_FALSE(Listed(u"Bryn"));
    EXPECT_TRUE(Listed(u"Ada"));
    EXPECT_TRUE(Listed(u"Cato"));
}

TEST_F(GcCharList, PlayingAnswersTheCharactersIdAndTheGameServer) {
    LogIn();
    GcPlayCharacter(u"Cato");
    ASSERT_TRUE(WaitMessage(GC_APP_PLAY_CHARACTER));
    const GcPlayRecord played = Last<GcPlayRecord>(GC_APP_PLAY_CHARACTER);
    EXPECT_EQ(played.result, 0u);
    EXPECT_EQ(NameOf(played.name), u"Cato");
    u8 want[16] = {0xA3};
    want[15] = 0x5A;
    EXPECT_EQ(0, memcmp(played.id, want, 16));
    const NetAddress game = SbCharListGameServer(m_sandbox.Port());
    EXPECT_EQ(played.address.addr, game.addr);
    EXPECT_EQ(played.address.port, game.port);
    EXPECT_EQ(played.value, 2u);  // the territory
    EXPECT_EQ(Requests(10), 1u);
    u8 current[16];
    GcGetCharacterId(current);
    EXPECT_EQ(0, memcmp(current, want, 16));

    GcPlayCharacter(u"Nobody");
    ASSERT_TRUE(WaitMessage(GC_APP_PLAY_CHARACTER, 2));
    EXPECT_EQ(Last<GcPlayRecord>(GC_APP_PLAY_CHARACTER).result, SB_CHAR_UNKNOWN);
}

TEST_F(GcCharList, AStoredSummaryComesBackAtTheNextLogin) {
    LogIn();
    u8 blob[42];
    for (u32 i = 0; i < sizeof(blob); ++i)
        blob[i] = (u8)(i * 5 + 6);
    const u8 id[16] = {0xA1};
    GcSaveCharacterSummary(u"Ada", id, sizeof(blob), blob);
    ASSERT_TRUE(WaitMessage(GC_APP_SAVE_SUMMARY));
    EXPECT_EQ(Last<GcSaveSummaryRecord>(GC_APP_SAVE_SUMMARY).result, 0u);
    GcSaveCharacterSummary(u"Zed", id, sizeof(blob), blob);
    ASSERT_TRUE(WaitMessage(GC_APP_SAVE_SUMMARY, 2));
    EXPECT_EQ(Last<GcSaveSummaryRecord>(GC_APP_SAVE_SUMMARY).result, SB_CHAR_UNKNOWN);

    LogInAgain();
    GcCharacterEntry e;
    GcGetCharacterEntry(u"Ada", &e);
    ASSERT_EQ(e.summaryBytes, sizeof(blob));
    EXPECT_EQ(0, memcmp(e.summary, blob, sizeof(blob)));
    EXPECT_FALSE(Listed(u"Zed"));
}

// The paid rename (request 55, answered as 203) counts a rename used, which the next login
// reply carries; the free one (42, answered as 37) does not. Either clears the status that
// asked for it; a name another character has, letter case aside, is refused.
TEST_F(GcCharList, RenamesPaidAndFree) {
    LogIn();
    EXPECT_EQ(GcGetRenameCount(), 3u);
    struct Case {
        bool paid;
        const char16_t* from;
        const char16_t* to;
        u32 result;
    } cases[] = {
        {true, u"Bryn", u"Brynja", 0},
        {false, u"Ada", u"Adela", 0},
        {true, u"Cato", u"adela", SB_CHAR_NAME_TAKEN},
        {false, u"Cato", u"BRYNJA", SB_CHAR_NAME_TAKEN},
        {false, u"Zed", u"Zeta", SB_CHAR_UNKNOWN},
        {true, u"Cato", u"", SB_CHAR_NO_NAME},
    };
    u32 answers[2] = {};
    for (const Case& c : cases) {
        const u32 kind = c.paid ? GC_APP_RENAME : GC_APP_RENAME_ALT;
        if (c.paid)
            GcRenameCharacter(c.from, c.to);
        else
            GcRenameCharacterAlt(c.from, c.to);
        ASSERT_TRUE(WaitMessage(kind, ++answers[c.paid]));
        const GcRenameRecord r = Last<GcRenameRecord>(kind);
        EXPECT_EQ(r.result, c.result) << (char)c.to[0];
        EXPECT_EQ(NameOf(r.oldName), c.from);
        EXPECT_EQ(NameOf(r.newName), c.to);
    }
    EXPECT_EQ(Requests(55), 3u);
    EXPECT_EQ(Requests(42), 3u);
    const SbLoginAccount server = Server();
    EXPECT_EQ(server.second, 4u);
    EXPECT_EQ(server.characters[1].name, u"Brynja");
    EXPECT_EQ(server.characters[1].value, 0u);

    LogInAgain();
    EXPECT_EQ(Last<GcLoginRecord>(GC_APP_LOGIN).second, 4u);
    EXPECT_EQ(GcGetRenameCount(), 4u);
    for (const char16_t* name : {u"Adela", u"Brynja", u"Cato"})
        EXPECT_TRUE(Listed(name));
    for (const char16_t* name : {u"Ada", u"Bryn"})
        EXPECT_FALSE(Listed(name));
    GcIncRenameCount();
    EXPECT_EQ(GcGetRenameCount(), 5u);
    GcLogout();
    EXPECT_EQ(GcGetRenameCount(), 0u);
}

TEST_F(GcCharList, TheAccountStatusIsTheAccounts) {
    LogIn();
    GcRequestAccountStatus();
    ASSERT_TRUE(WaitMessage(GC_APP_ACCOUNT_STATUS));
    const GcStoreValueRecord status = Last<GcStoreValueRecord>(GC_APP_ACCOUNT_STATUS);
    EXPECT_EQ(status.result, 0u);
    EXPECT_EQ(status.value, 0x30u);
}

}  // namespace
