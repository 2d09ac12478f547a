// The help guide window over the character client (its quests and objectives from a sandbox's
// game-session script) and the guide's context: a group without links is hidden and appears with
// its first; recent skills leave out those on the skill bar and list ten at most; the guilds of
// the alliance and the invitations are linked once each, by name; the quests stand in the order
// of their decoded names; each link and the search open their page (caught as the interface's
// URL message, the addresses built by the URL service from page names written here).
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmHelpGuide.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Char/CharTestEnv.h"
#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/TextFiles.h"

namespace GmHelpGuideWindowTests {

namespace {

using namespace CharTest;

constexpr u32 CONTROLLED = 3;
// The page's lists and the second list's items by group: quests 1, character 2, recent skills
// 3, visited maps 4, guilds 5.
constexpr u32 GENERAL_LIST = 0, GROUP_LIST = 1, QUESTS = 1, CHARACTER = 2, SKILLS = 3, MAPS = 4, GUILDS = 5;
constexpr u32 BAR[8] = {12, 13, 0, 0, 0, 0, 0, 0};

std::vector<std::string> s_opened;
i32 UrlListener(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_opened.push_back((const char*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

std::string Coded(const char16_t* literal) {
    const std::u16string coded = TextEncode(8, TEXT_PARAM_LITERAL1, literal, 0u);
    std::string out = "\"";
    for (char16_t c : coded) {
        char bytes[4];
        const char16_t one[2] = {c, 0};
        const u32 n = StrToUtf8(bytes, one, sizeof bytes);
        for (u32 i = 0; i < n; ++i) {
            if (bytes[i] == '"' || bytes[i] == '\\')
                out += '\\';
            out += bytes[i];
        }
    }
    return out + "\"";
}

std::string Page(const char* name) {
    char url[256] = {};
    UrlBuild(20, name, sizeof url, url);
    return url;
}
std::string Default(u32 urlId) {
    char url[256] = {};
    UrlBuildDefault(urlId, sizeof url, url);
    return url;
}

// The guild client as the guide reads it: the alliance list's entries, the guilds' names by
// index and the invitations.
std::vector<GuildClient::AllianceEntry> s_alliance;
std::vector<std::u16string> s_guildNames;  // by guild index
std::vector<GuildClient::Invite> s_invites;
GuildClient::Invite Invite(const char16_t* guildName) {
    GuildClient::Invite invite;
    for (u32 i = 0; guildName[i] && i + 1 < GUILD_NAME_UNITS; ++i)
        invite.guildName[i] = guildName[i];
    return invite;
}

class HelpGuideWindowTest : public Fixture {
public:
    HelpGuideWindowTest() : m_download([this](u32 fileId) { TestSupport::WriteTextFile(m_archive.Handle(), fileId); }) {
        Run();
        TestSupport::ConfigureTextFiles();
        TextSetLanguage(0);
        UrlSetLanguage(0);
        HelpGuideCreate();
        GmUiProcs p{};
        p.charGetControlledAgent = [] { return CONTROLLED; };
        p.charSkillBarGet = [](u32 agent, u32 slot, u32* skill, u32* copy) {
            *skill = agent == CONTROLLED && slot < 8 ? BAR[slot] : 0;
            *copy = 0;
        };
        p.missionGetMapId = [] { return s_map; };
        p.missionGetMapKind = [] { return 0u; };
        p.guildEnumGuilds = [](const GuildClient::AllianceEntry* previous) -> const GuildClient::AllianceEntry* {
            const size_t next = previous ? previous - s_alliance.data() + 1 : 0;
            return next < s_alliance.size() ? &s_alliance[next] : nullptr;
        };
        p.guildGetName = [](u32 guildIndex) -> const char16_t* {
            return guildIndex < s_guildNames.size() ? s_guildNames[guildIndex].c_str() : nullptr;
        };
        p.guildEnumNames = [](u32* index) -> const GuildClient::Invite* {
            return *index < s_invites.size() ? &s_invites[(*index)++] : nullptr;
        };
        s_alliance.clear();
        s_guildNames.clear();
        s_invites.clear();
        GmSetUiProcs(&p);
        s_opened.clear();
        FrameSetRect(m_root, {0, 0}, {1024, 768});
        const FrameId listener = FrameCreate(m_root, FRAME_STYLE_HIDDEN, 2, UrlListener, 0, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_OPEN_URL);
    }
    ~HelpGuideWindowTest() override {
        if (m_guide && FrameIsValid(m_guide))
            FrameDestroy(m_guide);
        HelpGuideDestroy();
        GmSetUiProcs(nullptr);
        UrlSetLanguage(LANGUAGE_INVALID);
    }
    void Open() {
        m_guide = FrameCreate(m_root, 0x20, 34, GmHelpGuideProc, 0, u"HelpGuide");
        FrameSetRect(m_guide, {100, 100}, {300, 500});
        FrameLayoutPass();
    }
    FrameId List(u32 list) const {
        return FrameGetChild(CtlViewGetPage(FrameGetChild(m_guide, 3)), list);
    }
    bool Shown(u32 group) const { return CtlFrameListIsItemShown(List(GROUP_LIST), group); }
    std::vector<FrameId> Links(u32 list, u32 group) const {
        const FrameId entries = FrameGetChild(CtlFrameListGetItemFrameId(List(list), group), 1);
        std::vector<FrameId> links;
        for (FrameId f = FrameEnumChildren(entries, FRAME_REL_FIRST_CHILD, 0); f; f = FrameEnumChildren(entries, FRAME_REL_NEXT_CHILD, f))
            if (!FrameIsDestroying(f))
                links.push_back(f);
        return links;
    }
    std::string Click(FrameId link) {
        s_opened.clear();
        FrameNotifyParent(FrameGetChild(link, 0), CTLTEXTBTN_NOTIFY_CLICK, 0, 0);
        return s_opened.empty() ? "" : s_opened.back();
    }

    // Lets the string files arrive and every text decode, and lays the frames out.
    void Decode() {
        for (int i = 0; i < 40; ++i) {
            m_download.Complete();
            m_archive.WaitIdle();
            TextUpdate(128);
            Run();
            FrameLayoutPass();
            usleep(200);
        }
    }

    static inline u32 s_map = 0;
    TestSupport::FakeDownload m_download;
    FrameId m_guide = 0;
};

}  // namespace

TEST_F(HelpGuideWindowTest, GroupsShowWithTheirFirstLinkAndRecentSkillsLeaveTheBarOut) {
    s_map = 0;
    Play("");
    Open();
    // Nothing to list yet but the general pages and the skill bar's two skills.
    EXPECT_EQ(Links(GENERAL_LIST, 0).size(), 5u);
    EXPECT_FALSE(Shown(QUESTS));
    EXPECT_FALSE(Shown(MAPS));
    EXPECT_FALSE(Shown(SKILLS));
    EXPECT_FALSE(Shown(GUILDS));
    EXPECT_TRUE(Shown(CHARACTER));
    EXPECT_EQ(Links(GROUP_LIST, CHARACTER).size(), 2u);

    const u32 map = 5;
    HelpGuideAddMission(map, 0);
    EXPECT_TRUE(Shown(MAPS));
    ASSERT_EQ(Links(GROUP_LIST, MAPS).size(), 1u);
    char outpost[64];
    snprintf(outpost, sizeof outpost, "Game_link:Outpost_%u", map);
    EXPECT_EQ(Click(Links(GROUP_LIST, MAPS)[0]), Page(outpost));

    // The bar's skills are left out; of the others the ten most recent show, newest first.
    for (u32 skill = 1; skill <= 14; ++skill)
        HelpGuideAddSkill(skill);
    const std::vector<FrameId> skills = Links(GROUP_LIST, SKILLS);
    ASSERT_EQ(skills.size(), 10u);
    const u32 expected[] = {14, 11, 10, 9, 8, 7, 6, 5, 4, 3};
    for (u32 i = 0; i < 10; ++i) {
        char name[64];
        snprintf(name, sizeof name, "Game_link:Skill_%u", expected[i]);
        EXPECT_EQ(Click(skills[i]), Page(name)) << i;
    }
}

// The quests' links stand in the order of the quests' names once these have decoded.
TEST_F(HelpGuideWindowTest, QuestLinksStandInTheOrderOfTheirNames) {
    s_map = 0;
    Play("0x4f 6 0 " + Coded(u"c") + " " + Coded(u"Reed") + " \"\" 0\n" + "0x4f 7 0 " + Coded(u"c") + " " +
         Coded(u"Ash") + " \"\" 0\n" + "0x4f 8 0 " + Coded(u"c") + " " + Coded(u"Moss") + " \"\" 0\n");
    Open();
    Decode();
    std::vector<std::string> opened;
    for (FrameId link : Links(GROUP_LIST, QUESTS))
        opened.push_back(Click(link));
    EXPECT_EQ(opened, (std::vector<std::string>{Page("Game_link:Quest_7"), Page("Game_link:Quest_8"), Page("Game_link:Quest_6")}));
}

TEST_F(HelpGuideWindowTest, QuestsGeneralPagesAndTheSearchOpenTheirAddresses) {
    s_map = 0;
    Play("0x4f 6 0 " + Coded(u"c") + " " + Coded(u"n") + " \"\" 0\n");
    Open();
    ASSERT_TRUE(Shown(QUESTS));
    const std::vector<FrameId> quests = Links(GROUP_LIST, QUESTS);
    ASSERT_EQ(quests.size(), 1u);
    EXPECT_EQ(Click(quests[0]), Page("Game_link:Quest_6"));
    // A quest gone empties the group, which hides.
    More("0x49 6\n");
    EXPECT_FALSE(Shown(QUESTS));

    const u32 urls[] = {4, 5, 19, 3, 39};
    const std::vector<FrameId> general = Links(GENERAL_LIST, 0);
    ASSERT_EQ(general.size(), 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(Click(general[i]), Default(urls[i])) << i;

    // The search: the reference's main page without a text, its search with one.
    const FrameId edit = FrameGetChild(m_guide, 1);
    s_opened.clear();
    FrameSendMessage(FrameGetChild(m_guide, 0), 70, 0, 0);
    CtlEditSetText(edit, u"fire ward");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    char search[256] = {};
    UrlBuildSearch(u"fire ward", sizeof search, search);
    EXPECT_EQ(s_opened, (std::vector<std::string>{Default(20), search}));
}

TEST_F(HelpGuideWindowTest, GuildsAreLinkedOnceEachByNameAndFollowTheGuildClient) {
    s_map = 0;
    Play("");
    // Guild 0 (an entry of no guild) and names the client does not know give no link; a guild
    // both allied and inviting is linked once.
    s_guildNames = {u"", u"Mörk & Ljus", u"", u"Amber Guard", u"Mörk & Ljus"};
    s_alliance = {{0}, {1}, {2}, {3}, {4}, {9}};
    Open();
    ASSERT_TRUE(Shown(GUILDS));
    FrameLayoutPass();
    std::vector<FrameId> guilds = Links(GROUP_LIST, GUILDS);
    ASSERT_EQ(guilds.size(), 2u);
    // Sorted by name; blanks become underscores and the rest is escaped as UTF-8.
    EXPECT_EQ(Click(guilds[0]), Page("Guild:Amber_Guard"));
    EXPECT_EQ(Click(guilds[1]), Page("Guild:M%C3%B6rk_%26_Ljus"));

    // An invitation refills the group; one from a guild already linked adds nothing.
    s_invites = {Invite(u"Mörk & Ljus"), Invite(u"Cinder Hall")};
    FrameBroadcastWords(UI_MSG_GUILD_INVITE_ADDED, {0});
    FrameLayoutPass();
    guilds = Links(GROUP_LIST, GUILDS);
    ASSERT_EQ(guilds.size(), 3u);
    EXPECT_EQ(Click(guilds[1]), Page("Guild:Cinder_Hall"));

    // Leaving the guild and its alliance empties the group, which hides.
    s_alliance.clear();
    s_invites.clear();
    FrameBroadcastWords(UI_MSG_GUILD_CLEARED, {});
    EXPECT_FALSE(Shown(GUILDS));
}

}  // namespace GmHelpGuideWindowTests
