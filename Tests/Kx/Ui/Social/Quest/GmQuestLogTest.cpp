// The quest log on the real frame system over the character client, whose quests, details and
// objectives come from a game-session script of the sandbox and whose requests the sandbox
// decodes: the entry the log opens on, the groups and their order, a group's open state kept
// across its removal, the selection's requests, the task lines of a quest's details, the
// abandon button's states and its confirmation, and the quest records the log refuses. Texts
// decode from string files of our own wording, fetched through the fake download.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmQuest.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Char/CharTestEnv.h"
#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/TextFiles.h"

namespace GmQuestLogTests {

namespace {

using namespace CharTest;

constexpr QuestTag NONE{GM_QUEST_TYPE_NONE, GM_QUEST_CODE_NONE};
constexpr QuestTag MISSION{GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE};
constexpr QuestTag Quest(u32 id) {
    return {GM_QUEST_TYPE_CHALLENGE, id};
}
constexpr u32 GAME = 0;  // the game channel

// A coded text as the server sends it in a field of 8 units: text 8 ("%str1%") with a literal,
// written for the script as UTF-8 with its quotes and backslashes escaped.
std::string Coded(const char16_t* literal) {
    const std::u16string coded = TextEncode(8, TEXT_PARAM_LITERAL1, literal, 0u);
    EXPECT_LT(coded.size(), 8u) << "a literal too long for the field";
    std::string out = "\"";
    for (char16_t c : coded) {
        char bytes[4];
        char16_t one[2] = {c, 0};
        const u32 n = StrToUtf8(bytes, one, sizeof bytes);
        for (u32 i = 0; i < n; ++i) {
            if (bytes[i] == '"' || bytes[i] == '\\')
                out += '\\';
            out += bytes[i];
        }
    }
    return out + "\"";
}

// Message 0x4f: a quest without a marker.
std::string Added(u32 id, u32 flags, const char16_t* category, const char16_t* name) {
    return "0x4f " + std::to_string(id) + " " + std::to_string(flags) + " " + Coded(category) + " " + Coded(name) +
           " \"\" 0\n";
}

class QuestLogTest : public Fixture {
public:
    static inline u32 s_mapKind = MISSION_MAP_OUTPOST;
    static inline u32 s_mapId = 5;

    QuestLogTest() : m_download([this](u32 fileId) { TestSupport::WriteTextFile(m_archive.Handle(), fileId); }) {
        Run();
        TestSupport::ConfigureTextFiles();
        TextSetLanguage(0);
        s_mapKind = MISSION_MAP_OUTPOST;
        s_mapId = 5;
        GmUiProcs p{};
        p.missionGetMapKind = [] { return s_mapKind; };
        p.missionGetMapId = [] { return s_mapId; };
        GmSetUiProcs(&p);
        GmQuestGroupStatesReset();
        FrameSetRect(m_root, {0, 0}, {1024, 768});
    }
    ~QuestLogTest() override {
        if (m_log && FrameIsValid(m_log))
            FrameDestroy(m_log);
        GmSetUiProcs(nullptr);
        GmQuestGroupStatesReset();
    }

    void Open() {
        m_log = FrameCreate(m_root, 0, 40, GmQuestLogProc, 0, u"Quest");
        FrameSetRect(m_log, {0, 0}, {400, 600});
        Decode();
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
    void Script(const std::string& text) {
        Play(text);
        Decode();
    }
    void Then(const std::string& text) {
        More(text);
        Decode();
    }

    FrameId List() const { return CtlViewGetPage(FrameGetChild(m_log, GM_QUEST_CHILD_LIST)); }
    FrameId Groups() const { return FrameGetChild(List(), GM_QUEST_LIST_CHILD_GROUPS); }
    FrameId Group(u32 code) const { return CtlFrameListGetItemFrameId(Groups(), code); }
    FrameId Entries(u32 code) const { return FrameGetChild(Group(code), GM_QUEST_GROUP_CHILD_ENTRIES); }
    // A frame list's item codes (its items' child ids) in their order.
    static std::vector<u32> Codes(FrameId list) {
        std::vector<u32> codes;
        for (FrameId item : CtlTest::ListItems(list))
            codes.push_back(FrameGetChildId(item));
        return codes;
    }
    u32 SortCode(u32 group) const {
        u32 sort = 0;
        FrameSendMessage(Group(group), QUEST_GROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sort);
        return sort;
    }
    std::u16string Header(u32 group) const {
        std::u16string text;
        FrameSendMessage(Group(group), QUEST_GROUP_MSG_GET_HEADER, 0, (uintptr_t)&text);
        return text;
    }
    bool IsOpen(u32 group) const {
        u32 open = 0;
        FrameSendMessage(FrameGetChild(Group(group), GM_QUEST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, 0,
                         (uintptr_t)&open);
        return open != 0;
    }
    QuestTag Selected() const {
        QuestTag tag = NONE;
        FrameSendMessage(List(), QUEST_LIST_MSG_GET_SELECTED, 0, (uintptr_t)&tag);
        return tag;
    }
    QuestTag Shown() const {
        QuestTag tag = NONE;
        if (const FrameId page = CtlViewGetPage(FrameGetChild(m_log, GM_QUEST_CHILD_DETAILS)))
            FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, 0, (uintptr_t)&tag);
        return tag;
    }
    // A press of the left button on a quest's entry, as the frame system hands it to the entry.
    void Click(u32 group, u32 itemCode) {
        const FrameId entry = CtlFrameListGetItemFrameId(Entries(group), itemCode);
        ASSERT_NE(entry, 0u);
        FrameMouseMsg mouse{};
        mouse.over = 1;
        FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        Decode();
    }
    // The ids of the game requests of an id that the sandbox decoded, by their first field.
    std::vector<u32> Sent(u32 id) {
        Settle(50);
        std::vector<u32> words;
        for (const SbGcRequest& r : RequestsOf(id, GAME))
            words.push_back(r.msg.size() >= 8 ? r.Word(4) : 0);
        return words;
    }
    u32 GroupOfCategory(const char16_t* category) const {
        const std::u16string coded = TextEncode(8, TEXT_PARAM_LITERAL1, category, 0u);
        const u32 hash = StrHash(coded.c_str());
        return hash == 0 || hash == 1 ? hash | 2 : hash;
    }

    TestSupport::FakeDownload m_download;
    FrameId m_log = 0;
};

}  // namespace

TEST(GmQuestSplitTasks, TokensOpenLinesToTheNextBrace) {
    struct Case {
        const char16_t* text;
        std::vector<GmQuestTask> tasks;
    };
    const Case cases[] = {
        {u"{sc}Find the ford{s}Cross it", {{u"Find the ford", true}, {u"Cross it", false}}},
        {u"{SC}a{S}b", {{u"a", true}, {u"b", false}}},   // any letter case
        {u"{Sc}a{sC}", {{u"a", true}}},                   // a token that ends the text adds no line
        {u"{s}", {}},
        {u"", {}},
        {u"Plain words", {{u"Plain words", false}}},      // no token: an open line
        {u"{s}{x} and more{s}z", {{u"{x} and more", false}, {u"z", false}}},  // the search starts one further
        {u"[s}a", {{u"[s}a", false}}},                    // only braces open a token
        {u"{s}a{b", {{u"a", false}, {u"{b", false}}},
    };
    for (const Case& c : cases) {
        std::string narrow(c.text, c.text + StrLen(c.text));
        EXPECT_EQ(GmQuestSplitTasks(c.text), c.tasks) << narrow;
    }
}

// The entry the log opens on, with the requests its selection sends: an active quest with a
// marker wins; else the mission entry (clearing the active quest); else the active quest.
TEST_F(QuestLogTest, OpeningChoiceFollowsMarkerAndObjectives) {
    struct Case {
        const char* active;  // the 0x48 line that makes quest 9 active, or none
        bool objectives;
        QuestTag opened;
        u32 clears;  // requests 0x12
    };
    const Case cases[] = {
        {"0x48 9 10 20 0 5 0 ", true, Quest(9), 0},     // a marker
        {"0x48 9 10 20 0 5 0 ", false, Quest(9), 0},
        {"0x48 9 inf inf 0 877 0 ", true, MISSION, 1},  // no marker: the objectives win
        {"0x48 9 inf inf 0 877 0 ", false, Quest(9), 0},
        {nullptr, true, MISSION, 1},
        {nullptr, false, NONE, 0},
    };
    Play("");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.active ? c.active : "no active quest") + (c.objectives ? " objectives" : ""));
        CharCliMapReset();
        std::string script = Added(3, 0, u"Fen", u"Ash");
        if (c.active)
            script += c.active + Coded(u"Fen") + " " + Coded(u"Oak") + " \"\" 0\n";
        if (c.objectives)
            script += "0xba 4 1 " + Coded(u"Go") + "\n";
        Then(script);
        const u32 clears = (u32)Sent(0x12).size(), actives = (u32)Sent(0x13).size();
        Open();
        Settle(50);
        EXPECT_EQ(Selected(), c.opened);
        EXPECT_EQ(Shown(), c.opened);
        EXPECT_EQ(Requests(0x12, GAME) - clears, c.clears);
        EXPECT_EQ(Requests(0x13, GAME), actives);  // the active quest is not asked for again
        FrameDestroy(m_log);
        m_log = 0;
    }
}

// Groups by flags 0x10, 0x20 and 0x40 and by the category's hash: the first quest of a group
// fixes its header and sort code; groups sort by code, then by their decoded headers; entries put
// guides first, then sort by their decoded names.
TEST_F(QuestLogTest, GroupsSortByCodeThenHeaderAndEntriesGuidesFirst) {
    Script(Added(1, 0x10, u"Fen", u"Ash") + Added(2, 0x20, u"Fen", u"Oak") + Added(3, 0x40, u"Moss", u"Yew") +
           Added(4, 0x00, u"Moss", u"Elm") + Added(5, 0x00, u"Reed", u"Bay") + Added(6, 0x04, u"Reed", u"Zed") +
           Added(7, 0x00, u"Ash", u"Pine") + Added(8, 0x30, u"Reed", u"Fir"));
    Open();
    const u32 moss = GroupOfCategory(u"Moss"), reed = GroupOfCategory(u"Reed"), ash = GroupOfCategory(u"Ash");
    EXPECT_EQ(Codes(Groups()), (std::vector<u32>{GM_QUEST_GROUP_MAP, GM_QUEST_GROUP_FIXED, moss, ash, reed}));
    EXPECT_EQ(SortCode(moss), 2u);  // quest 3's flag 0x40 holds for quest 4 too
    EXPECT_EQ(SortCode(ash), 3u);
    EXPECT_EQ(SortCode(reed), 3u);
    EXPECT_EQ(Header(moss), u"Moss (featured)");
    EXPECT_EQ(Header(ash), u"Ash");
    const u32 first = GM_QUEST_ITEM_CHALLENGE_FIRST;
    // Quest 8 (flags 0x30) is the map's: 0x10 is tested before 0x20.
    EXPECT_EQ(Codes(Entries(GM_QUEST_GROUP_MAP)), (std::vector<u32>{first + 1, first + 8}));
    EXPECT_EQ(Codes(Entries(GM_QUEST_GROUP_FIXED)), std::vector<u32>{first + 2});
    EXPECT_EQ(Codes(Entries(moss)), (std::vector<u32>{first + 4, first + 3}));
    EXPECT_EQ(Codes(Entries(reed)), (std::vector<u32>{first + 6, first + 5}));
    Then("0x51 1\n0x51 2\n");
    EXPECT_EQ(Codes(Entries(GM_QUEST_GROUP_MAP)), std::vector<u32>{first + 8});
    EXPECT_EQ(Group(GM_QUEST_GROUP_FIXED), 0u);
}

// A closed group stays closed when its last quest goes and a quest brings it back; the window
// opened again shows it closed too.
TEST_F(QuestLogTest, GroupOpenStateSurvivesItsRemovalAndReturn) {
    Script(Added(3, 0, u"Moss", u"Yew") + Added(4, 0, u"Reed", u"Bay"));
    Open();
    const u32 moss = GroupOfCategory(u"Moss");
    ASSERT_TRUE(IsOpen(moss));
    const FrameId header = FrameGetChild(Group(moss), GM_QUEST_GROUP_CHILD_HEADER);
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 0, 0);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, 0, 0);
    EXPECT_FALSE(FrameIsShown(Entries(moss)));
    Then("0x51 3\n");
    EXPECT_EQ(Group(moss), 0u);
    Then(Added(5, 0, u"Moss", u"Elm"));
    ASSERT_NE(Group(moss), 0u);
    EXPECT_FALSE(IsOpen(moss));
    EXPECT_FALSE(FrameIsShown(Entries(moss)));
    FrameDestroy(m_log);
    Open();
    EXPECT_FALSE(IsOpen(moss));
    EXPECT_TRUE(IsOpen(GroupOfCategory(u"Reed")));
}

// A quest added while the log is open is selected, shown and made active once; clicking the
// active quest sends nothing; the mission entry clears the active quest.
TEST_F(QuestLogTest, SelectionsSendTheActiveQuestRequests) {
    Script(Added(3, 0, u"Moss", u"Yew") + "0xba 4 1 " + Coded(u"Go") + "\n");
    Open();
    ASSERT_EQ(Selected(), MISSION);
    EXPECT_EQ(Sent(0x12).size(), 1u);
    Then(Added(6, 0, u"Reed", u"Bay"));
    EXPECT_EQ(Selected(), Quest(6));
    EXPECT_EQ(Shown(), Quest(6));
    EXPECT_EQ(Sent(0x13), std::vector<u32>{6});
    Click(GroupOfCategory(u"Reed"), GM_QUEST_ITEM_CHALLENGE_FIRST + 6);
    EXPECT_EQ(Sent(0x13), std::vector<u32>{6});
    Click(GroupOfCategory(u"Moss"), GM_QUEST_ITEM_CHALLENGE_FIRST + 3);
    EXPECT_EQ(Selected(), Quest(3));
    EXPECT_EQ(Sent(0x13), (std::vector<u32>{6, 3}));
    Click(GM_QUEST_GROUP_MAP, GM_QUEST_ITEM_MISSION);
    EXPECT_EQ(Selected(), MISSION);
    EXPECT_EQ(Shown(), MISSION);
    EXPECT_EQ(Sent(0x12).size(), 2u);
    // The server's change of the active quest selects it without a request.
    Then("0x52 3 1 2 0 5\n");
    EXPECT_EQ(Selected(), Quest(3));
    EXPECT_EQ(Sent(0x13), (std::vector<u32>{6, 3}));
}

// A quest's page asks once for its details and, when they come, shows "{sc}a{S}b" as two task
// lines, the first completed.
TEST_F(QuestLogTest, DetailsPageAsksForDetailsAndSplitsTheTasks) {
    Script("0x48 9 10 20 0 5 0 " + Coded(u"Fen") + " " + Coded(u"Oak") + " \"\" 0\n");
    Open();
    ASSERT_EQ(Shown(), Quest(9));
    EXPECT_EQ(Sent(0x11), std::vector<u32>{9});
    const std::u16string objectives = TextEncode(8, TEXT_PARAM_LITERAL1, u"{sc}a{S}b", 0u);
    std::string script = "0x4b 9 " + Coded(u"Lore") + " \"";
    for (char16_t c : objectives) {
        char bytes[4];
        char16_t one[2] = {c, 0};
        script.append(bytes, StrToUtf8(bytes, one, sizeof bytes));
    }
    Then(script + "\"\n");
    const FrameId page = CtlViewGetPage(FrameGetChild(m_log, GM_QUEST_CHILD_DETAILS));
    const FrameId tasks = FrameGetChild(page, 0);
    const std::vector<u32> lines = Codes(tasks);
    ASSERT_EQ(lines.size(), 2u);
    const char16_t* expected[] = {u"a", u"b"};
    for (u32 i = 0; i < 2; ++i) {
        const FrameId text = FrameGetChild(CtlFrameListGetItemFrameId(tasks, lines[i]), QUEST_TASK_CHILD_TEXT);
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(text, &decoded);
        EXPECT_EQ(std::u16string(decoded.Count() ? decoded.Ptr() : u""), expected[i]);
    }
    EXPECT_EQ(Sent(0x11), std::vector<u32>{9});
}

// The abandon button's four states by the selected quest's flags and the map; an enabled press
// opens the confirmation, whose OK sends request 0x10; the confirmation closes when its quest
// goes.
TEST_F(QuestLogTest, AbandonButtonStatesAndConfirmation) {
    Script(Added(1, 0x10, u"Fen", u"Ash") + Added(2, 0x08, u"Moss", u"Oak") + Added(3, 0, u"Reed", u"Yew"));
    Open();
    struct Case {
        u32 quest, mapKind;
        GmQuestAbandonState state;
    };
    const Case cases[] = {
        {1, MISSION_MAP_OUTPOST, {false, false, 0}},
        {3, 1, {true, false, 1119}},
        {2, MISSION_MAP_OUTPOST, {true, false, 73947}},
        {3, MISSION_MAP_OUTPOST, {true, true, 0}},
    };
    const FrameId button = FrameGetChild(m_log, GM_QUEST_CHILD_ABANDON);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quest);
        s_mapKind = c.mapKind;
        EXPECT_EQ(GmQuestAbandonStateOf(Quest(c.quest)), c.state);
        Then("0x52 " + std::to_string(c.quest) + " 1 2 0 5\n");
        ASSERT_EQ(Selected(), Quest(c.quest));
        EXPECT_EQ(FrameIsShown(button), c.state.shown);
        EXPECT_EQ(FrameIsEnabled(button), c.state.enabled);
        EXPECT_EQ(FrameHasTooltip(button), c.state.tip != 0);
    }
    EXPECT_EQ(GmQuestAbandonStateOf(MISSION), (GmQuestAbandonState{false, false, 0}));
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    const FrameId box = FrameGetChild(m_log, GM_QUEST_CHILD_CONFIRM);
    ASSERT_NE(box, 0u);
    FrameNotifyParent(box, DLGMSG_NOTIFY_BTN5, 0, 0);
    EXPECT_EQ(Sent(0x10), std::vector<u32>{3});
    // Opened again, the confirmation goes with its quest; another quest's removal leaves it.
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_NE(FrameGetChild(m_log, GM_QUEST_CHILD_CONFIRM), 0u);
    Then("0x51 2\n");
    EXPECT_NE(FrameGetChild(m_log, GM_QUEST_CHILD_CONFIRM), 0u);
    Then("0x51 3\n");
    EXPECT_EQ(FrameGetChild(m_log, GM_QUEST_CHILD_CONFIRM), 0u);
    EXPECT_EQ(Sent(0x10), std::vector<u32>{3});
}

// Quest records the log cannot list, and details it cannot show, are logged and left out; none
// asserts.
TEST_F(QuestLogTest, RefusedRecordsAreLoggedNotListed) {
    Script("0x4f 2147483647 0 " + Coded(u"Fen") + " " + Coded(u"Oak") + " \"\" 0\n" +
           "0x4f 4294967294 0 " + Coded(u"Fen") + " " + Coded(u"Elm") + " \"\" 0\n" + Added(5, 0, u"Fen", u"Ash") +
           "0x4f 6 0 \"bad\" \"bad\" \"bad\" 900\n");
    Open();
    const u32 first = GM_QUEST_ITEM_CHALLENGE_FIRST;
    EXPECT_EQ(Codes(Entries(GroupOfCategory(u"Fen"))), std::vector<u32>{first + 5});
    // Text that is no coded text still gets a group (by its hash) and shows the empty text.
    EXPECT_NE(Group(StrHash(u"bad")), 0u);
    u32 logged = 0;
    for (const std::string& line : GcTest::s_logs)
        logged += line.find("past the ids the log lists") != std::string::npos;
    EXPECT_EQ(logged, 2u);
    // Details naming a map past the table and texts that are no coded texts show no map name,
    // no task line and the empty description.
    Then("0x52 6 1 2 0 5\n0x4b 6 \"bad\" \"bad\"\n");
    ASSERT_EQ(Shown(), Quest(6));
    const FrameId page = CtlViewGetPage(FrameGetChild(m_log, GM_QUEST_CHILD_DETAILS));
    EXPECT_TRUE(Codes(FrameGetChild(page, 0)).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 2)));
    u32 mapLogged = 0, descriptionLogged = 0;
    for (const std::string& line : GcTest::s_logs) {
        mapLogged += line.find("names map 900, past the table") != std::string::npos;
        descriptionLogged += line.find("No description text found for challenge 6") != std::string::npos;
    }
    EXPECT_GE(mapLogged, 1u);
    EXPECT_GE(descriptionLogged, 1u);
}

// Sixty quests in twelve categories: twelve groups by their headers, five entries each by their
// names. The time from the window's creation to its first laid-out frame is the figure of the
// log's opening (its texts already fetched; the run of the release build gives the figure).
TEST_F(QuestLogTest, SixtyQuestsInTwelveGroupsOpenInTheirPlaces) {
    constexpr u32 GROUPS = 12, EACH = 5;
    std::string script;
    for (u32 q = 0; q < GROUPS * EACH; ++q) {
        const char16_t category[2] = {(char16_t)(u'A' + q % GROUPS), 0};
        // Names count down within a group, so that the entries' order is not their arrival's.
        const char16_t name[3] = {u'q', (char16_t)(u'9' - q / GROUPS), 0};
        script += Added(100 + q, 0, category, name);
    }
    Script(script);
    Open();  // fetches the string files once
    FrameDestroy(m_log);
    Run();

    const auto start = std::chrono::steady_clock::now();
    m_log = FrameCreate(m_root, 0, 40, GmQuestLogProc, 0, u"Quest");
    FrameSetRect(m_log, {0, 0}, {400, 600});
    FrameLayoutPass();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("open_ms", std::to_string(ms));
    printf("quest log with %u quests in %u groups: opened in %.2f ms\n", GROUPS * EACH, GROUPS, ms);
    Decode();

    std::vector<u32> groups;
    for (u32 g = 0; g < GROUPS; ++g) {
        const char16_t category[2] = {(char16_t)(u'A' + g), 0};
        groups.push_back(GroupOfCategory(category));
    }
    ASSERT_EQ(Codes(Groups()), groups);
    for (u32 g = 0; g < GROUPS; ++g) {
        std::vector<u32> entries;
        for (u32 i = EACH; i-- > 0;)
            entries.push_back(GM_QUEST_ITEM_CHALLENGE_FIRST + 100 + i * GROUPS + g);
        EXPECT_EQ(Codes(Entries(groups[g])), entries) << g;
    }
}

}  // namespace GmQuestLogTests
