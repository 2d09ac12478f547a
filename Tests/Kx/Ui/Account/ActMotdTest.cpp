// The message of the day: which announcement sections a client sees (region and language bits,
// unknown tokens, the chat filter's section), the seasonal windows against dates computed by
// the C library, the weekly rotations, the list's order, and the panel's items expanding.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMlMarkup.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Account/ActMotd.h"
#include "Tests/Support/UiWindowFixture.h"
#include "Tools/ContentBuilder/CbAnnouncements.h"

namespace ActMotdTests {

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
void Sink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += (char)(*c < 0x80 ? *c : '?');
    Log().push_back(narrow);
}

// An announcement file as the server writes it: UTF-16 with its byte-order mark.
HProfile Announcements(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, bytes.data(), (u32)bytes.size());
    return profile;
}

std::vector<std::string> Headers(const std::vector<ActMotdEntry>& entries) {
    std::vector<std::string> out;
    for (const ActMotdEntry& e : entries)
        out.push_back(std::string(e.header.begin(), e.header.end()));
    return out;
}

// Seconds since 2001-01-01 UTC of a UTC date, by the C library.
u32 At(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return (u32)(timegm(&t) - 978307200);
}

std::vector<u32> CalendarHeaders(u32 now) {
    std::vector<ActMotdEntry> entries;
    ActMotdAddCalendarEntries(now, &entries);
    std::vector<u32> ids;
    for (const ActMotdEntry& e : entries) {
        EXPECT_EQ(e.header, u"...");
        ids.push_back(e.headerText);
    }
    return ids;
}

class ActMotdTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        LogSinkAdd(Sink);
    }
    void TearDown() override { LogSinkRemove(Sink); }
};

const char* const FILE_TEXT =
    "[ChatFilter]\r\n"
    "gloom = Censor\r\n"
    "[Everyone]\r\n"
    "header = Everyone\r\n"
    "text = \"Body, with <a=1 text=https://thornvale.example>a link</a>\"\r\n"
    "[GermanEurope]\r\n"
    "exact = LangGerman\tLocEurope\r\n"
    "header = GermanEurope\r\n"
    "[AmericaOrEurope]\r\n"
    "partial = LocAmerica LocEurope\r\n"
    "header = AmericaOrEurope\r\n"
    "[Broken]\r\n"
    "exact = LangGerman LocMars\r\n"
    "header = Broken\r\n"
    "[chatfilter]\r\n"
    "header = NeverShown\r\n"
    "[KoreanOnly]\r\n"
    "exact = LangKorean\r\n"
    "partial = LocKorea LocJPN\r\n"
    "header = KoreanOnly\r\n";

// Every language and region against the file: the sections shown, in file order.
TEST_F(ActMotdTest, SectionsFollowTheRegionAndLanguageBits) {
    HProfile profile = Announcements(FILE_TEXT);
    struct Case {
        i32 region, language;
        std::vector<std::string> shown;
    } cases[] = {
        {2, 3, {"Everyone", "GermanEurope", "AmericaOrEurope"}},
        {2, 0, {"Everyone", "AmericaOrEurope"}},
        {0, 3, {"Everyone", "AmericaOrEurope"}},
        {-1, 5, {"Everyone", "AmericaOrEurope"}},  // no region counts as America
        {1, 1, {"Everyone", "KoreanOnly"}},
        {4, 1, {"Everyone", "KoreanOnly"}},
        {4, 0, {"Everyone"}},
        {3, 3, {"Everyone"}},
        {99, 3, {"Everyone", "AmericaOrEurope"}},  // a region out of range counts as America
    };
    for (const Case& c : cases) {
        std::vector<ActMotdEntry> entries;
        ActMotdAddFileEntries(profile, ActMotdMask(c.region, c.language), &entries);
        EXPECT_EQ(Headers(entries), c.shown) << c.region << " " << c.language;
        for (const ActMotdEntry& e : entries) {
            EXPECT_EQ(e.headerText, ACT_MOTD_TEXT_LITERAL);
            EXPECT_EQ(e.bodyText, ACT_MOTD_TEXT_LITERAL);
        }
    }
    std::vector<ActMotdEntry> entries;
    ActMotdAddFileEntries(profile, ActMotdMask(0, 0), &entries);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].body, u"Body, with <a=1 text=https://thornvale.example>a link</a>");
    EXPECT_TRUE(std::any_of(Log().begin(), Log().end(), [](const std::string& l) {
        return l.find("Unknown flag token 'LocMars' in MotD file") != std::string::npos;
    }));
    HandleClose(profile);
}

// The road's file as the content builder writes it: quoted values keep their commas, and the
// chat filter's section stays out of the list.
TEST_F(ActMotdTest, TheRoadFileReadsBack) {
    const std::string file = CbAnnouncementFile({{"gloom", "Censor"}}, CbRoadAnnouncements());
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, file.data(), (u32)file.size());
    std::vector<ActMotdEntry> entries;
    ActMotdAddFileEntries(profile, ActMotdMask(0, 0), &entries);
    EXPECT_EQ(Headers(entries), (std::vector<std::string>{"Welcome to Thornvale", "Evening maintenance"}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].body, u"The servers rest for an hour after midnight, Eastern time.");
    entries.clear();
    ActMotdAddFileEntries(profile, ActMotdMask(2, 3), &entries);
    EXPECT_EQ(Headers(entries), (std::vector<std::string>{"Welcome to Thornvale", "Wartung"}));
    HandleClose(profile);
}

// Takes every run whole and keeps the address of each linked run.
class LinkSink final : public CtlTextMlSink {
public:
    u32 Run(const CtlTextMlStyle& style, const FrameRect&, float[2], const char16_t* text, u32 length,
            FrameRect* bounds) override {
        *bounds = {};
        if (style.link)
            links.push_back({std::u16string(text, length), std::u16string(style.linkText)});
        return length;
    }
    std::vector<std::pair<std::u16string, std::u16string>> links;  // {shown text, address}
};

// The road's announcements are well-formed marked-up text: laid out, they log no markup error,
// and the link of the welcome names its web address as its text value, which the panel opens.
TEST_F(ActMotdTest, TheRoadAnnouncementsLayOutWithoutMarkupErrors) {
    const std::vector<CbAnnouncement> road = CbRoadAnnouncements();
    LinkSink sink;
    for (const CbAnnouncement& a : road) {
        for (const std::string* text : {&a.header, &a.text}) {
            const std::u16string wide(text->begin(), text->end());
            FrameRect bounds{};
            CtlTextMlMarkup(CtlTextMlDefaultStyle(), 16, {0, -1000, 310, 0}, &bounds, wide.c_str(), {}, &sink);
        }
    }
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("CtlTextMl"), std::string::npos) << line;
    ASSERT_EQ(sink.links.size(), 1u);
    EXPECT_EQ(sink.links[0].first, u"release notes");
    EXPECT_EQ(sink.links[0].second, u"https://thornvale.example/notes");
}

TEST_F(ActMotdTest, MasksAndTokens) {
    EXPECT_EQ(ActMotdMask(0, 0), 0x10001u);
    EXPECT_EQ(ActMotdMask(6, 10), 0x400400u);
    EXPECT_EQ(ActMotdMask(-1, 11), 0x10001u);
    u32 flags = 0;
    EXPECT_TRUE(ActMotdParseFlags(u"  LangCHS\t\tLocCHN  ", &flags));
    EXPECT_EQ(flags, 0x400080u);
    EXPECT_TRUE(ActMotdParseFlags(u"", &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(ActMotdParseFlags(u"LangPolish LangPolishX", &flags));
    EXPECT_TRUE(ActMotdSectionShown(0, 0, 0x10001));
    EXPECT_FALSE(ActMotdSectionShown(0x40008, 0, 0x40001));
    EXPECT_TRUE(ActMotdSectionShown(0x40008, 0x50000, 0x40008));
}

// The windows, both ends excluded; on 1 January only the window of the new year's first days
// matches, and with the December window the year-end entry runs from 12 December 20:00 to
// 2 January 20:00.
TEST_F(ActMotdTest, SeasonalWindows) {
    struct Case {
        u32 now;
        std::vector<u32> headers;
    } cases[] = {
        {At(2026, 1, 1, 0), {}},
        {At(2026, 1, 1, 0, 0, 1), {99859}},
        {At(2026, 1, 2, 19, 59, 59), {99859}},
        {At(2026, 1, 2, 20), {}},
        {At(2026, 12, 12, 20), {}},
        {At(2026, 12, 12, 20, 0, 1), {99859}},
        {At(2026, 12, 31, 23, 59, 59), {99859}},
        {At(2026, 1, 30, 12), {99835}},
        {At(2026, 4, 1, 12), {99839}},
        {At(2026, 4, 16, 12), {99841, 99843}},
        {At(2026, 10, 20, 12), {99855, 99853}},
        {At(2026, 11, 1, 7, 59), {99855, 99853}},
        {At(2026, 11, 1, 8), {99855}},
        {At(2026, 8, 10, 12), {}},
        {At(2028, 2, 29, 12), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarHeaders(c.now), c.headers) << c.now;
}

// Week 0 starts 222,660 minutes after 2001-01-01; each rotation moves one key a week.
TEST_F(ActMotdTest, WeeklyRotations) {
    struct Case {
        u32 minutes;
        u32 first, second;
    } cases[] = {
        {222660, 100069, 100057},
        {222660 + 10079, 100069, 100057},
        {222660 + 10080, 100071, 100065},
        {222660 + 10 * 10080, 100071, 100059},
        {222660 + 53 * 10080, 100085, 100061},
        {222660 + 54 * 10080, 100069, 100057},
    };
    for (const Case& c : cases) {
        std::vector<ActMotdEntry> entries;
        ActMotdAddRotationEntries(c.minutes, &entries);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].headerText, c.first) << c.minutes;
        EXPECT_EQ(entries[1].headerText, c.second) << c.minutes;
        EXPECT_EQ(entries[0].bodyText, c.first + 1);
        EXPECT_EQ(entries[1].bodyText, c.second + 1);
    }
}

// File entries, then the calendar, then the rotations; only the first starts expanded. Without
// a file the calendar and rotations still show.
TEST_F(ActMotdTest, TheListRunsFileCalendarRotations) {
    HProfile profile = Announcements(FILE_TEXT);
    std::vector<ActMotdEntry> entries;
    ActMotdBuildEntries(profile, 2, 3, At(2026, 4, 16, 12), &entries);
    std::vector<u32> ids;
    for (const ActMotdEntry& e : entries)
        ids.push_back(e.headerText);
    const u32 L = ACT_MOTD_TEXT_LITERAL;
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(std::vector<u32>(ids.begin(), ids.begin() + 5), (std::vector<u32>{L, L, L, 99841, 99843}));
    for (u32 i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].expanded, i == 0) << i;
    ActMotdBuildEntries(nullptr, 2, 3, At(2026, 8, 10, 12), &entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].expanded);
    HandleClose(profile);
}

// An item under a frame list: its button and a click on its header show and hide the body, the
// button's checked state following.
class ActMotdItemTest : public UiWindowFixture {};

TEST_F(ActMotdItemTest, ItemsExpandAndCollapse) {
    const FrameId list = FrameCreate(Root(), 0, 1, CtlFrameListProc, 0, nullptr);
    const ActMotdEntry first{u"One", u"Body <b>one</b>", ACT_MOTD_TEXT_LITERAL, ACT_MOTD_TEXT_LITERAL, true};
    const ActMotdEntry second{u"...", u"...", 99859, 99860, false};
    const FrameId a = CtlFrameListAddItem(list, 0, 0, ActMotdItemProc, (uintptr_t)&first);
    const FrameId b = CtlFrameListAddItem(list, 0, 1, ActMotdItemProc, (uintptr_t)&second);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(ActMotdItemExpanded(a));
    EXPECT_FALSE(ActMotdItemExpanded(b));
    const FrameId button = FrameGetChild(b, ACT_MOTD_ITEM_CHILD_EXPAND);
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(ActMotdItemExpanded(b));
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(ActMotdItemExpanded(b));
    FrameMsgNotify(FrameFromId(FrameGetChild(a, ACT_MOTD_ITEM_CHILD_HEADER)), FRAME_NOTIFY_MOUSE_DOWN, 0, 0);
    EXPECT_FALSE(ActMotdItemExpanded(a));
}

}  // namespace

}  // namespace ActMotdTests
