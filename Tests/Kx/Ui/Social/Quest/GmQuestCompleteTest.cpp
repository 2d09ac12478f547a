// The completion overlay: the model and sequence each completion plays (the table by message,
// medal, flags, the party's flag 4 and the map's category), and in the game view with the
// completion messages as the character client broadcasts them: the texts shown and copied to the
// chat log, a second completion restarting them, the overlay going once they have ended (the
// test clock), and the server's values the tables lack showing the texts without a model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Social/Quest/GmQuestComplete.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmQuestCompleteTest {

constexpr u32 QUEST = 0x10000150, NOTICE = 0x10000151, MEDAL = 0x10000152, FLAGS = 0x10000153, ACCOUNT = 0x10000154;
constexpr u32 P = GM_QUEST_COMPLETE_PRIMARY, S = GM_QUEST_COMPLETE_SECONDARY;

TEST(GmQuestCompleteModelOf, ModelAndSequenceByMessageMedalFlagsAndCategory) {
    struct Case {
        GmQuestCompletion c;
        GmQuestCompleteModel model;
    };
    const Case cases[] = {
        {{QUEST, 0, 0, 0, false, 7}, {301094, 0x35E6AE29}},
        {{NOTICE, 0, 0, 0, true, 7}, {301107, 0x35E6AE29}},
        {{ACCOUNT, 0, 0, 0, false, 0}, {293044, 0xD08981E2}},
        // Medals: by medal, the seal under flag 4 for categories 2, 4 and 5.
        {{MEDAL, 1, 0, 0, false, 2}, {175190, 0x31E4DA33}},
        {{MEDAL, 2, 0, 0, false, 4}, {229493, 0x36375250}},
        {{MEDAL, 3, 0, 0, false, 5}, {229493, 0x3000A470}},
        {{MEDAL, 1, 0, 0, true, 2}, {293044, 0xEED59343}},
        {{MEDAL, 2, 0, 0, true, 5}, {293044, 0x36375250}},
        {{MEDAL, 0, 0, 0, false, 2}, {0, 0}},
        {{MEDAL, 4, 0, 0, false, 2}, {0, 0}},
        {{MEDAL, 1, 0, 0, false, 3}, {0, 0}},
        {{MEDAL, 1, 0, 0, true, 0}, {0, 0}},
        // Flags without flag 4: by what was gained and what was held.
        {{FLAGS, 0, S, P, false, 0}, {9179, 0xCB8A2E7F}},
        {{FLAGS, 0, 0, P, false, 1}, {9179, 0xEED59343}},
        {{FLAGS, 0, 0, P | S, false, 0}, {9179, 0xEED59343}},
        {{FLAGS, 0, P, S, false, 0}, {9179, 0xB23844D1}},
        {{FLAGS, 0, 0, S, false, 1}, {9179, 0xEFFC3528}},
        {{FLAGS, 0, P | S, 0, false, 0}, {0, 0}},
        // With flag 4: by all the flags held and gained.
        {{FLAGS, 0, P, S, true, 0}, {293044, 0x36375250}},
        {{FLAGS, 0, 0, P, true, 1}, {293044, 0xEED59343}},
        {{FLAGS, 0, S, 0, true, 0}, {293044, 0xEFFC3528}},
        {{FLAGS, 0, 0, 0, true, 0}, {0, 0}},
        {{FLAGS, 0, 0, P, false, 2}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmQuestCompleteModelOf(c.c), c.model)
            << std::hex << c.c.msg << " medal " << c.c.medal << " held " << c.c.heldFlags << " gained "
            << c.c.gainedFlags << " flag4 " << c.c.partyFlag4 << " category " << c.c.mapCategory;
}

std::vector<std::u16string> s_chat;
u32 s_map = 0;
bool s_flag4 = false;

std::vector<std::string> s_logs;
void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("Completion:") != std::string::npos)
        s_logs.push_back(s);
}

class QuestCompleteTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.questCompleteProc = GmQuestCompleteProc;
        procs.commPostText = [](u32 channel, const char16_t* text) {
            EXPECT_EQ(channel, 10u);
            s_chat.push_back(text);
        };
        procs.missionGetMapId = [] { return s_map; };
        procs.partyIsFlag4 = [] { return s_flag4; };
        InstallProcs();
        s_chat.clear();
        s_logs.clear();
        s_flag4 = false;
        s_map = MapWithConstWord(1, 2);
        LogSinkAdd(Sink);
        Open();
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        GmViewFixture::TearDown();
    }
    FrameId Overlay() const {
        const FrameId o = FrameGetChild(view, 8);
        return o && !FrameIsDestroying(o) ? o : 0;
    }
    std::u16string Shown(u32 child) const {
        const FrameId text = Overlay() ? FrameGetChild(Overlay(), child) : 0;
        if (!text || FrameIsDestroying(text))
            return u"";
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }
    // The clock runs on: timers, then the frames' fades, in steps of a quarter second.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.25f) {
            FrameTimersAdvance(0.25f);
            FrameContentUpdate(0.25f);
        }
    }
    static std::u16string Id(u32 text) { return TextEncodeId(text); }
};

TEST_F(QuestCompleteTest, BothFlagsGainedPostBothTextsAndTheOverlayGoesAfterItsTexts) {
    const QuestCompleteReward reward{GM_QUEST_REWARD_SIMPLE, {500, 0, 25}, {}};
    s_map = MapWithConstWord(1, 0);
    Broadcast(FLAGS, {0, 1, (uintptr_t)&reward, 0, P | S, 4, 500, 0, 25});
    ASSERT_TRUE(Overlay());
    const std::u16string rewards = TextEncode(64899, TEXT_PARAM_NUM1, 500u, TEXT_PARAM_NUM1 + 1, 25u, 0u);
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_NOTES), u"");
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_REWARDS), rewards);
    EXPECT_EQ(s_chat, (std::vector<std::u16string>{Id(1235), Id(1236), rewards}));
    // The texts stand 7 s, fade for 1 s; the overlay goes at the next clean-up.
    Run(6.5f);
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_REWARDS), rewards);
    Run(4.0f);
    EXPECT_FALSE(Overlay());
}

TEST_F(QuestCompleteTest, ASecondCompletionRestartsTheTextsAndACompletionWithoutThemStillGoes) {
    const std::u16string notes = TextEncode(8, TEXT_PARAM_LITERAL1, u"The bridge holds", 0u);
    const QuestCompleteReward medals[] = {{1, {10, 20, 30}, {}}, {3, {1, 2, 3}, {}}};
    Broadcast(MEDAL, {(uintptr_t)notes.c_str(), 2, (uintptr_t)medals, 2});
    const std::u16string name1 = Id(ConstCharGetMissionMedalName(1)), name3 = Id(ConstCharGetMissionMedalName(3));
    const std::u16string mapName = Id(ConstMissionGet(s_map)[29]);
    std::u16string shown = Id(33631);
    for (const auto& [r, name] : {std::pair{medals[0], name1}, std::pair{medals[1], name3}}) {
        shown = TextConcat(shown.c_str(), Id(2).c_str());
        const std::u16string line = TextEncode(33630, TEXT_PARAM_NUM1, r.value[0], TEXT_PARAM_NUM1 + 1, r.value[1],
                                               TEXT_PARAM_NUM1 + 2, r.value[2], TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
        shown = TextConcat(shown.c_str(), line.c_str());
    }
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_NOTES), notes);
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_REWARDS), shown);
    std::vector<std::u16string> chat{notes};
    for (const auto& [r, name] : {std::pair{medals[0], name1}, std::pair{medals[1], name3}})
        chat.push_back(TextEncode(33632, TEXT_PARAM_NUM1, r.value[0], TEXT_PARAM_NUM1 + 1, r.value[1],
                                  TEXT_PARAM_NUM1 + 2, r.value[2], TEXT_PARAM_SEGMENT1, name.c_str(),
                                  TEXT_PARAM_SEGMENT1 + 1, mapName.c_str(), 0u));
    EXPECT_EQ(s_chat, chat);

    // 5 s on, a quest completion with neither notes nor rewards restarts everything: the
    // earlier texts go at once and the overlay does not wait for their time.
    Run(5.0f);
    s_chat.clear();
    Broadcast(QUEST, {0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_NOTES), u"");
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_REWARDS), u"");
    EXPECT_TRUE(s_chat.empty());
    Run(2.5f);
    EXPECT_FALSE(Overlay());
}

// A quest's rewards stay out of the chat log; a notice's go there.
TEST_F(QuestCompleteTest, OnlyTheQuestCompletionKeepsItsRewardsOutOfTheChat) {
    const QuestCompleteReward reward{GM_QUEST_REWARD_SIMPLE, {75, 0, 0}, {}};
    const std::u16string text = TextEncode(1237, TEXT_PARAM_NUM1, 75u, 0u);
    for (auto [msg, copied] : {std::pair{QUEST, false}, std::pair{NOTICE, true}, std::pair{ACCOUNT, true}}) {
        s_chat.clear();
        Broadcast(msg, {0, 1, (uintptr_t)&reward, 4, 75, 0, 0});
        EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_REWARDS), text) << std::hex << msg;
        EXPECT_EQ(s_chat, copied ? std::vector<std::u16string>{text} : std::vector<std::u16string>{}) << std::hex << msg;
    }
}

// Values the tables lack: no model, logged; the texts still show and reach the chat log.
TEST_F(QuestCompleteTest, ServerValuesTheTablesLackPlayNoModelButShowTheTexts) {
    const std::u16string notes = TextEncode(8, TEXT_PARAM_LITERAL1, u"Done", 0u);
    const QuestCompleteReward odd[] = {{9, {1, 1, 1}, {}}, {0, {1, 1, 1}, {}}, {2, {4, 5, 6}, {}}};
    // Medals past the three, and a map past the tables (no category).
    struct Case {
        u32 medal, map;
    };
    const u32 medalMap = MapWithConstWord(1, 2);
    for (const Case& c : {Case{7, medalMap}, Case{0, medalMap}, Case{1, MISSION_MAPS}}) {
        s_logs.clear();
        s_chat.clear();
        s_map = c.map;
        Broadcast(MEDAL, {(uintptr_t)notes.c_str(), 3, (uintptr_t)odd, c.medal});
        EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_NOTES), notes) << c.medal << " " << c.map;
        // The medal of kind 2 alone is shown and copied; the two others are logged.
        ASSERT_EQ(s_chat.size(), 2u);
        EXPECT_EQ(s_chat[0], notes);
        EXPECT_EQ(s_logs.size(), 3u) << c.medal << " " << c.map;
    }
    // A simple reward among others is shown alone; a message too short is dropped.
    const QuestCompleteReward mixed[] = {{GM_QUEST_REWARD_SIMPLE, {0, 0, 0}, {}}, {1, {1, 1, 1}, {}}};
    Broadcast(NOTICE, {0, 2, (uintptr_t)mixed});
    EXPECT_EQ(Shown(GM_QUEST_COMPLETE_CHILD_REWARDS), Id(3));
    s_logs.clear();
    Broadcast(NOTICE, {0, 1});
    EXPECT_EQ(s_logs.size(), 1u);
}

}  // namespace GmQuestCompleteTest
