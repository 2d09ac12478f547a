// The chat log's rewriting of a decoded line: the template scan against the peer's pattern
// ("\[([^;\]]+);([^\]]+)\]", leftmost match), the links and quotes written by hand from the line
// formats, and every rewritten text read back through the real markup parser: other players'
// names and messages show exactly as written and never open a tag or a link of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kx/Ui/Social/GmChatLine.h"
#include "Tests/Support/MarkupRuns.h"
#include "Tests/Support/WideText.h"

namespace GmChatLineTests {

namespace {

using TestSupport::MarkupRun;
using TestSupport::MarkupRunsOf;
using TestSupport::MarkupShownText;

// Runs outside every link carry the default style's link id.
const u32 NO_LINK = CtlTextMlDefaultStyle().linkId;
constexpr u32 WHITE = 0xFFE0E0E0;

// Codes starting with "S" are skill templates, "E" equipment, anything else no template.
u32 LineTemplateType(const char16_t* code) {
    return code[0] == u'S' ? 0 : code[0] == u'E' ? 1 : 2;
}

// Censors "bad" wherever it stands; suppresses a text holding "drop".
void LineFilter(std::u16string* text) {
    if (text->find(u"drop") != std::u16string::npos) {
        text->clear();
        return;
    }
    for (size_t at = text->find(u"bad"); at != std::u16string::npos; at = text->find(u"bad", at))
        text->replace(at, 3, u"---");
}

GmChatRewriteParams LineParams(u32 commType) {
    GmChatRewriteParams p{};
    p.commType = commType;
    p.messageColor = WHITE;
    p.disclaimers[0] = u"Skills:";
    p.disclaimers[1] = u"Gear:";
    p.templateType = LineTemplateType;
    p.filter = LineFilter;
    return p;
}

struct Rewritten {
    bool shown;
    std::u16string text;
    std::vector<GmChatLink> links;
};

Rewritten LineRewrite(const std::u16string& decoded, u32 commType = 0) {
    Rewritten r;
    r.shown = GmChatLineRewrite(decoded.c_str(), LineParams(commType), &r.text, &r.links);
    return r;
}

}  // namespace

TEST(GmChatLineTest, TheTemplateScanFindsWhatThePeerPatternFinds) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> pairs;  // name;code of each match in order
    };
    const Case cases[] = {
        {u"see [Build;S12] and [Kit;E4]", {u"Build;S12", u"Kit;E4"}},
        {u"[[a;b]", {u"[a;b"}},         // the name may hold "["
        {u"[a;b;c]", {u"a;b;c"}},       // the code may hold ";"
        {u"[a[;b]", {u"a[;b"}},
        {u"[;code] [name;] [a] [a;b", {}},  // empty name, empty code, no semicolon, unclosed
        {u"[a];b] [c;d]", {u"c;d"}},    // a "]" ends the name without a semicolon
        {u"", {}},
    };
    for (const Case& c : cases) {
        const std::u16string text = c.text;
        std::vector<std::u16string> found;
        GmChatTemplateMatch m;
        for (u32 at = 0; GmChatTemplateFind(text.data(), (u32)text.size(), at, &m); at = m.end) {
            EXPECT_EQ(text[m.open], u'[');
            EXPECT_EQ(text[m.end - 1], u']');
            found.push_back(text.substr(m.name, m.nameLength) + u";" + text.substr(m.code, m.codeLength));
        }
        EXPECT_EQ(found, c.pairs) << TestSupport::Narrow(text);
    }
}

TEST(GmChatLineTest, ATemplateOfTypesZeroAndOneBecomesThreeLinksOfOneId) {
    const Rewritten r = LineRewrite(u"<a=1>Ann</a>: <quote>use [Fire;S9] and [Mail;E2] now");
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.text,
              u"<a=1><quote=3>Ann</a><quote=6>: use "
              u"<a=2 color=@Quest>[<quote=7>Skills:</a><a=2 color=4292927712><quote=4>Fire</a><a=2 color=@Quest>]</a>"
              u"<quote=5> and "
              u"<a=3 color=@Quest>[<quote=5>Gear:</a><a=3 color=4292927712><quote=4>Mail</a><a=3 color=@Quest>]</a>"
              u"<quote=4> now");
    ASSERT_EQ(r.links.size(), 2u);
    EXPECT_EQ(r.links[0].id, 2u);
    EXPECT_EQ(r.links[0].type, 0u);
    EXPECT_EQ(r.links[0].code, u"S9");
    EXPECT_EQ(r.links[0].name, u"Fire");
    EXPECT_EQ(r.links[1].id, 3u);
    EXPECT_EQ(r.links[1].type, 1u);
    EXPECT_EQ(r.links[1].code, u"E2");
}

TEST(GmChatLineTest, CodesShowAsTypedWhereNoLinkBelongs) {
    struct Case {
        u32 commType;
        const char16_t* message;
    };
    // Not a template code; the all-chat and trade channels; malformed pairs.
    const Case cases[] = {{0, u"[x;Q1]"}, {3, u"[Fire;S9]"}, {12, u"[Mail;E2]"}, {0, u"[;S9] [Fire;] [Fire S9]"}};
    for (const Case& c : cases) {
        const Rewritten r = LineRewrite(std::u16string(u"<quote>") + c.message, c.commType);
        EXPECT_TRUE(r.links.empty()) << c.commType;
        const std::vector<MarkupRun> runs = MarkupRunsOf(r.text.c_str());
        EXPECT_EQ(MarkupShownText(runs), c.message);
        for (const MarkupRun& run : runs)
            EXPECT_EQ(run.linkId, NO_LINK);
    }
}

TEST(GmChatLineTest, HostileNamesAndMessagesNeverOpenATagOrALink) {
    // What the decoder hands over: the sender as a quoted literal when it holds "<", plain
    // otherwise; the message likewise.
    const std::u16string longName(300, u'W');
    struct Case {
        std::u16string name, message;
    };
    const Case cases[] = {
        {u"<b>Bold", u"<c=#ff0000>red</c>"},
        {u"Eve<a=7>", u"</a><a=1>x"},
        {u"a=b>c", u"<quote=99>rest"},
        {u"[x;S1]", u"[y;S2] <quote>"},
        {u"<quote>", u"<p>para"},
        {longName, std::u16string(u"[") + longName + u";S3]"},
    };
    for (const Case& c : cases) {
        const auto quoted = [](const std::u16string& s) {
            return s.find(u'<') == std::u16string::npos ? s : u"<quote=" + TestSupport::Wide(std::to_string(s.size())) + u">" + s;
        };
        const std::u16string decoded = u"<a=1>" + quoted(c.name) + u"</a>: <quote>" + quoted(c.message);
        for (u32 commType : {0u, 11u}) {
            const Rewritten r = LineRewrite(decoded, commType);
            const std::vector<MarkupRun> runs = MarkupRunsOf(r.text.c_str());
            std::u16string name, rest;
            for (const MarkupRun& run : runs) {
                if (run.linkId == 1)
                    name += run.text;
                else if (run.linkId == NO_LINK)
                    rest += run.text;
                else
                    EXPECT_TRUE(run.linkId >= GM_CHAT_LINK_FIRST_TEMPLATE &&
                                run.linkId < GM_CHAT_LINK_FIRST_TEMPLATE + r.links.size());
            }
            EXPECT_EQ(name, c.name);
            if (r.links.empty()) {
                EXPECT_EQ(rest, u": " + c.message);
            }
        }
    }
}

TEST(GmChatLineTest, AgentSpeechKeepsItsParagraphsButNotTypedOnes) {
    // A content text's paragraph tag breaks the line on comm type 11 only; one a player typed
    // comes quoted and shows as written.
    EXPECT_EQ(LineRewrite(u"<quote>one<p>two", 11).text, u"<quote=3>one<p><quote=3>two");
    EXPECT_EQ(LineRewrite(u"<quote>one<p>two", 0).text, u"<quote=9>one<p>two");
    EXPECT_EQ(LineRewrite(u"<quote><quote=7>one<p>x", 11).text, u"<quote=7>one<p>x");
}

TEST(GmChatLineTest, TheFilterCensorsInPlaceAndSuppressesWholeLines) {
    const Rewritten censored = LineRewrite(u"<a=1>badman</a>: <quote>so bad [bad;S1]");
    ASSERT_TRUE(censored.shown);
    EXPECT_EQ(MarkupShownText(MarkupRunsOf(censored.text.c_str())), u"---man: so --- [Skills:---]");
    ASSERT_EQ(censored.links.size(), 1u);
    EXPECT_EQ(censored.links[0].name, u"---");

    for (const char16_t* decoded : {u"<a=1>Ann</a>: <quote>please drop it", u"<quote>", u"", u"<c=#fff></c>"}) {
        const Rewritten r = LineRewrite(decoded);
        EXPECT_FALSE(r.shown) << TestSupport::Narrow(decoded);
        EXPECT_TRUE(r.text.empty());
        EXPECT_TRUE(r.links.empty());
    }
}

TEST(GmChatLineTest, ALineWithoutAMessageMarkKeepsTheContentsMarkup) {
    EXPECT_EQ(LineRewrite(u"<c=#ffffff>The gate opens.</c>").text, u"<c=#ffffff><quote=15>The gate opens.</c>");
    EXPECT_EQ(LineRewrite(u"Unclosed <tag").text, u"<quote=13>Unclosed <tag");
}

}  // namespace GmChatLineTests
