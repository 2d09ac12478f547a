// The chat filter: the list walk (every occurrence counted, whole words between delimiters,
// ASCII case ignored), the profile form of the lists, and the user's file followed within a
// second whatever the edit does to its size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Kx/Chat/ChatFilter.h"
#include "Kx/Chat/ChatFilterIndex.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Support/TestSupport.h"

using namespace ChatTest;

namespace {

// The list walk's result; the indexed list the filter uses must give the same.
std::u16string Filtered(const ChatFilterList& list, bool censor, const std::u16string& text, bool* hit = nullptr) {
    std::u16string t = text, indexed = text;
    const bool h = ChatFilterMatch(t.data(), list, censor);
    ChatFilterIndex index;
    ChatFilterIndexBuild(&index, list);
    EXPECT_EQ(ChatFilterIndexMatch(indexed.data(), index, censor), h) << Utf8(text);
    EXPECT_EQ(Utf8(indexed.c_str()), Utf8(t.c_str())) << Utf8(text);
    if (hit)
        *hit = h;
    return t.c_str();
}

void WriteUserFile(const std::string& text) {
    TestSupport::WriteFile(UserDataFolder() + "/ChatFilter.ini", ProfileBytes(text));
}

void SetFileTime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

TEST(ChatFilter, CensorListsMarkEveryCountedOccurrence) {
    const ChatFilterList word = {{CHAT_FILTER_WHOLE_WORD, u"bad"}};
    const ChatFilterList anywhere = {{CHAT_FILTER_ANYWHERE, u"bad"}};
    struct Row {
        const ChatFilterList* list;
        std::u16string text, expected;
    };
    const Row rows[] = {
        {&word, u"bad", u"---"},
        {&word, u"Bad, worse", u"---, worse"},
        {&word, u"a BAD.b", u"a ---.b"},
        {&word, u"\"bad\" <bad> x:bad;", u"\"---\" <---> x:---;"},
        {&word, u"badly", u"badly"},
        {&word, u"notbad", u"notbad"},
        {&word, u"bad_", u"bad_"},
        // Every occurrence, also after one that stands inside a longer word.
        {&word, u"bad bad", u"--- ---"},
        {&word, u"badly bad", u"badly ---"},
        {&anywhere, u"badly", u"---ly"},
        {&anywhere, u"aBadbad", u"a------"},
        {&anywhere, u"ba d", u"ba d"},
        {&anywhere, u"", u""},
    };
    for (const Row& r : rows) {
        bool hit = true;
        EXPECT_EQ(Utf8(Filtered(*r.list, true, r.text, &hit)), Utf8(r.expected)) << Utf8(r.text);
        EXPECT_FALSE(hit);
    }
    // Entries apply in list order; a censored word is a delimiter for the next.
    const ChatFilterList two = {{CHAT_FILTER_ANYWHERE, u"xx"}, {CHAT_FILTER_WHOLE_WORD, u"yy"}};
    EXPECT_EQ(Utf8(Filtered(two, true, u"xxyy yyz")), "---- yyz");
}

// Words whose occurrences overlap themselves or hold dashes, keys inside the word, entries that
// share a key, and entries that break or make the next one's occurrence: the walk as the rules
// state it, which the index must follow.
TEST(ChatFilter, WordsOfEveryShapeFollowTheWalk) {
    const ChatFilterEntry aa{CHAT_FILTER_ANYWHERE, u"aa"};
    struct Row {
        ChatFilterList list;
        bool censor;
        std::u16string text, expected;
    };
    const Row rows[] = {
        {{aa}, true, u"aaaaa", u"----a"},
        {{{CHAT_FILTER_ANYWHERE, u"a-b"}}, true, u"a-b A-Bc", u"--- ---c"},
        {{{CHAT_FILTER_WHOLE_WORD, u"-ab"}}, true, u"x -ab y x-ab x--ab", u"x --- y x-ab x----"},
        {{{CHAT_FILTER_WHOLE_WORD, u"q"}}, true, u"q, qq Q", u"-, qq -"},
        {{{CHAT_FILTER_ANYWHERE, u"BaD"}}, true, u"bAd", u"---"},
        {{{CHAT_FILTER_ANYWHERE, u"\u00df"}}, true, u"Stra\u00dfe", u"Stra-e"},
        {{{CHAT_FILTER_ANYWHERE, u"\u00c9"}}, true, u"\u00e9t\u00e9", u"\u00e9t\u00e9"},
        {{{CHAT_FILTER_ANYWHERE, u"abcx"}, {CHAT_FILTER_ANYWHERE, u"abcy"}}, true, u"abcy abcx", u"---- ----"},
        {{{CHAT_FILTER_ANYWHERE, u"abcdef"}}, true, u"abc", u"abc"},
        // Three-character keys at the ends of the line, past ASCII, and beside characters that
        // share their low bits with a key's.
        {{{CHAT_FILTER_ANYWHERE, u"xyz"}}, true, u"xyz axyz xy", u"--- a--- xy"},
        {{{CHAT_FILTER_ANYWHERE, u"\u00e9t\u00e9s"}}, true, u"x\u00e9t\u00e9s\u00e9t\u00e9s", u"x--------"},
        {{{CHAT_FILTER_ANYWHERE, u"abc"}}, true, u"!bc a\"c ab# \u0161bc ABC", u"!bc a\"c ab# \u0161bc ---"},
        // A censored word breaks a later entry's occurrence, or makes a whole word of it.
        {{{CHAT_FILTER_ANYWHERE, u"bc"}, {CHAT_FILTER_ANYWHERE, u"abcd"}}, true, u"abcd", u"a--d"},
        {{{CHAT_FILTER_ANYWHERE, u"zz"}, {CHAT_FILTER_WHOLE_WORD, u"ab"}}, true, u"zzab abzz", u"---- ----"},
        // Words of dashes only.
        {{{CHAT_FILTER_ANYWHERE, u"--"}}, false, u"a--b", u""},
        {{{CHAT_FILTER_ANYWHERE, u"--"}}, false, u"a-b", u"a-b"},
        {{{CHAT_FILTER_WHOLE_WORD, u"-"}, {CHAT_FILTER_WHOLE_WORD, u"ab"}}, true, u"ab - ab-", u"-- - ---"},
    };
    for (const Row& r : rows) {
        bool hit = false;
        EXPECT_EQ(Utf8(Filtered(r.list, r.censor, r.text, &hit)), Utf8(r.expected)) << Utf8(r.text);
        EXPECT_EQ(hit, !r.censor && r.expected.empty()) << Utf8(r.text);
    }
}

TEST(ChatFilter, SuppressListsEmptyTheTextOnAnyCountedOccurrence) {
    const ChatFilterList list = {{CHAT_FILTER_WHOLE_WORD, u"spam"}};
    struct Row {
        std::u16string text;
        bool suppressed;
    };
    const Row rows[] = {
        {u"buy spam now", true}, {u"SPAM", true}, {u"spammer", false}, {u"spammer spam", true}, {u"a-spam-b", true},
    };
    for (const Row& r : rows) {
        bool hit = false;
        const std::u16string out = Filtered(list, false, r.text, &hit);
        EXPECT_EQ(hit, r.suppressed) << Utf8(r.text);
        EXPECT_EQ(Utf8(out), r.suppressed ? "" : Utf8(r.text));
    }
}

TEST(ChatFilter, ProfileKeysBecomeEntriesByTheirValues) {
    const std::string text =
        "[ChatFilter]\n"
        "alpha = Censor, Word\n"
        "beta = suppress\n"
        "gamma\n"
        "delta = SUPPRESS, word\n"
        "epsilon = Hide, Word\n"
        "zeta = Censor, Sentence\n"
        "[Other]\n"
        "eta = Censor\n";
    const std::string bytes = ProfileBytes(text);
    ChatFilterList censor, suppress;
    ChatFilterLoadMemory(bytes.data(), (u32)bytes.size(), &censor, &suppress);
    auto show = [](const ChatFilterList& list) {
        std::string s;
        for (const ChatFilterEntry& e : list)
            s += (char)e.kind + std::string(":") + Utf8(e.word) + " ";
        return s;
    };
    EXPECT_EQ(show(censor), "w:alpha a:gamma a:zeta ");
    EXPECT_EQ(show(suppress), "a:beta w:delta ");
}

TEST(ChatFilter, UserFileIsFollowedWithinASecond) {
    ChatFilterReset();
    ClockScope clock;
    const std::string path = UserDataFolder() + "/ChatFilter.ini";
    WriteUserFile("[ChatFilter]\nfoo = Censor\n");
    SetFileTime(path, 1000000);
    auto apply = [](const std::u16string& text) {
        std::u16string t = text;
        ChatFilterApply(t.data(), 0);
        return Utf8(t.c_str());
    };
    EXPECT_EQ(apply(u"foo bar"), "--- bar");

    // Grown: a new word takes effect at the first look a second after the last.
    WriteUserFile("[ChatFilter]\nfoo = Censor\nbar = Censor\n");
    SetFileTime(path, 1000001);
    clock.Advance(999);
    EXPECT_EQ(apply(u"foo bar"), "--- bar");
    clock.Advance(1);
    EXPECT_EQ(apply(u"foo bar"), "--- ---");

    // Shrunk: a word replaced by a shorter one counts too.
    WriteUserFile("[ChatFilter]\nba = Censor\n");
    SetFileTime(path, 1000002);
    clock.Advance(1000);
    EXPECT_EQ(apply(u"foo bar"), "foo --r");

    // Rewritten at the same size: its time tells.
    WriteUserFile("[ChatFilter]\nfo = Censor\n");
    SetFileTime(path, 1000003);
    clock.Advance(1000);
    EXPECT_EQ(apply(u"foo bar"), "--o bar");

    // A suppress entry empties the text before the censor list is consulted; mode 0 leaves
    // the game's list out.
    WriteUserFile("[ChatFilter]\nfo = Censor\nquiet = Suppress, Word\n");
    SetFileTime(path, 1000004);
    clock.Advance(1000);
    EXPECT_EQ(apply(u"foo quiet"), "");
    EXPECT_EQ(apply(u"foo quietly"), "--o quietly");

    // A file that goes keeps the lists as they were.
    ASSERT_EQ(unlink(path.c_str()), 0);
    clock.Advance(1000);
    EXPECT_EQ(apply(u"foo"), "--o");
    ChatFilterReset();
}
