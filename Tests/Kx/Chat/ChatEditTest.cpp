// The chat edit line: the history's recall, the reply targets and the name set the chat
// windows complete names from.
#include "Tests/Kx/Chat/ChatFixture.h"

using namespace ChatTest;

namespace {

using ChatEdit = Fixture;

std::string Text(const char16_t* text) {
    return text ? Utf8(text) : "(null)";
}

std::u16string NameSet(std::initializer_list<const char16_t*> names) {
    std::u16string set;
    for (const char16_t* name : names) {
        const char16_t* coded = TextEncode(8, TEXT_PARAM_LITERAL1, name, 0u);
        set.append(coded, StrLen(coded) + 1);
    }
    return set;
}

// The name sets broadcast so far.
std::vector<std::u16string> Broadcasts() {
    return s_nameSets;
}

}  // namespace

TEST_F(ChatEdit, HistoryRecallsTheLast50Lines) {
    for (u32 n = 1; n <= 51; ++n)
        ChatEditAddHistory(Wide("line" + std::to_string(n)).c_str());
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line51");
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line50");
    EXPECT_EQ(Text(ChatEditHistoryNewer()), "line51");
    EXPECT_EQ(Text(ChatEditHistoryNewer()), "(null)");
    ChatEditHistoryReset();
    for (u32 n = 0; n < 60; ++n)
        ChatEditHistoryOlder();
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line2");  // the oldest kept, again and again

    // A recalled line sent unchanged is not added again; a line sent without a recall always is.
    ChatEditHistoryReset();
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line51");
    ChatEditAddHistory(u"line51");
    ChatEditHistoryReset();
    ChatEditAddHistory(u"line51");
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line51");
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line51");
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "line50");
    ChatEditAddHistory(u"");  // nothing

    // ChatStart starts afresh.
    ChatStart();
    EXPECT_EQ(Text(ChatEditHistoryOlder()), "(null)");
    EXPECT_EQ(Text(ChatEditHistoryNewer()), "(null)");
    std::u16string fragment = u"x";
    EXPECT_EQ(ChatEditGetMessageFragment(&fragment), 0u);
    EXPECT_EQ(fragment, u"");
    ChatEditSetWhisperNameFragment(u"Ann", 1);
    EXPECT_EQ(ChatEditGetWhisperNameFragment(&fragment), 1u);
    EXPECT_EQ(fragment, u"Ann");
}

TEST_F(ChatEdit, WhisperNamesKeepTheEightMostRecent) {
    ChatEditAddWhisperName(u"Off");
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);  // tracking is off
    ChatEditEnable();
    for (u32 n = 1; n <= 9; ++n)
        ChatEditAddWhisperName(Wide("N" + std::to_string(n)).c_str());
    ChatEditAddWhisperName(u"N5");
    std::u16string set;
    ChatEditGetNameSet(&set);
    EXPECT_EQ(Text(ChatEditGetLastWhisperName()), "N5");
    EXPECT_EQ(set, NameSet({u"N9", u"N8", u"N7", u"N6", u"N5", u"N4", u"N3", u"N2"}));
}

TEST_F(ChatEdit, NameSetListsWhomThePlayerCanWhisper) {
    s_fakes.guildOwnName = u"Me";
    s_fakes.self = 1;
    s_fakes.shown = {{1, u"Me"}, {2, u"Pal [Leader]"}, {3, u"Quiet"}, {4, u"Pip (away)"}};
    s_fakes.party = {{1, 1}, {2, 1}, {3, 0}, {4, 1}};
    s_fakes.guildMembers = {{u"Gus", true}, {u"Me", true}, {u"Gone", false}};
    FriendStart();
    ChatStart();  // registered after the friend list
    GcFriendRecord rec{};
    rec.value = 1;
    for (const char16_t* name : {u"Fay", u"Fox", u"Me"}) {
        StrCopy(rec.friendName, name, 20);
        PostRecord(GC_APP_FRIEND_REQUEST, rec);
    }
    GcFriendNoticeRecord notice{};
    notice.value = 0;  // Fox is offline
    StrCopy(notice.name1, u"Fox", 20);
    PostRecord(GC_APP_FRIEND_NOTICE, notice);

    ChatEditEnable();
    ChatEditAddWhisperName(u"Me");
    ChatEditAddWhisperName(u"Wes");
    const std::u16string expected = NameSet({u"Wes", u"Pal", u"Pip", u"Fay", u"Gus"});
    std::u16string set;
    ChatEditGetNameSet(&set);
    EXPECT_EQ(set, expected);
    ASSERT_FALSE(Broadcasts().empty());
    EXPECT_EQ(Broadcasts().back(), expected);
    // Unchanged sources: a rebuild broadcasts nothing.
    const size_t heard = Broadcasts().size();
    ChatEditRequestRebuild();
    ChatEditRequestRebuild();
    EXPECT_EQ(Broadcasts().size(), heard);
    // A friend coming online changes the set through its app message.
    notice.value = 1;
    PostRecord(GC_APP_FRIEND_NOTICE, notice);
    EXPECT_EQ(Broadcasts().back(), NameSet({u"Wes", u"Pal", u"Pip", u"Fay", u"Fox", u"Gus"}));
    // Tracking off: nothing rebuilt.
    ChatEditDisable();
    s_fakes.party.clear();
    ChatEditRequestRebuild();
    EXPECT_EQ(Broadcasts().size(), heard + 1);
    FriendStop();
}
