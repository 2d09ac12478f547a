// The web link: each kind of link opens its page when its text is clicked (a guild's name with
// its spaces as underscores, escaped as UTF-8; a map's outpost, mission or explorable page), an
// address past 256 characters opens nothing rather than a cut one, and the tooltip shows the
// address without its scheme, the encyclopedia's host alone.
#include <string>
#include <vector>

#include "Base/Services/Url.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlWebLink.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace {

std::vector<std::string> s_webLinkOpened;

i32 WebLinkListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_webLinkOpened.emplace_back(reinterpret_cast<const char*>(wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

// The first map whose record's map type is (or is not) 2, the explorable areas' type.
u32 WebLinkMapOfType(bool explorable) {
    for (u32 map = 0; map < MISSION_MAPS; ++map)
        if ((ConstMissionGet(map)[MISSION_WORD_MAP_TYPE] == 2) == explorable)
            return map;
    ADD_FAILURE() << "no map";
    return 0;
}

const std::string WEB_LINK_WIKI = "https://wiki.thornvale.example/wiki/";

class UiCtlWebLinkTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        language = UrlGetLanguage();
        UrlSetLanguage(0);
        s_webLinkOpened.clear();
        listener = FrameCreate(root, 0, 99, WebLinkListenerProc, 0, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_OPEN_URL);
        link = FrameCreate(root, 0, 1, UiCtlWebLinkProc, 0, nullptr);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        UrlSetLanguage(language);
    }
    std::vector<std::string> ClickLink() {
        s_webLinkOpened.clear();
        FrameSendMessage(FrameGetChild(link, UI_CTL_WEB_LINK_CHILD_TEXT), CTLTEXTBTN_MSG_CLICK, 0, 0);
        return s_webLinkOpened;
    }
    FrameId listener = 0, link = 0;
    i32 language = 0;
};

TEST_F(UiCtlWebLinkTest, EachKindOpensItsPage) {
    char site[256] = {};
    UrlBuildDefault(URL_ID_WEB_SITE, sizeof site, site);
    EXPECT_EQ(ClickLink(), std::vector<std::string>{site}) << "a new link opens the web site";

    const u32 explorable = WebLinkMapOfType(true), mission = WebLinkMapOfType(false);
    const UiCtlWebLinkMap maps[] = {{explorable, 0}, {explorable, 1}, {mission, 1}};
    struct Case {
        u32 msg;
        uintptr_t value;
        std::string address;
    } cases[] = {
        {UI_CTL_WEB_LINK_MSG_SET_QUEST, 12, WEB_LINK_WIKI + "Game_link:Quest_12"},
        {UI_CTL_WEB_LINK_MSG_SET_GUILD, (uintptr_t)u"Iron Wolves of Ærø", WEB_LINK_WIKI + "Guild:Iron_Wolves_of_%C3%86r%C3%B8"},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, (uintptr_t)&maps[0], WEB_LINK_WIKI + "Game_link:Outpost_" + std::to_string(explorable)},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, (uintptr_t)&maps[1], WEB_LINK_WIKI + "Game_link:Explorable_" + std::to_string(explorable)},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, (uintptr_t)&maps[2], WEB_LINK_WIKI + "Game_link:Mission_" + std::to_string(mission)},
        {UI_CTL_WEB_LINK_MSG_SET_SKILL, 3432, WEB_LINK_WIKI + "Game_link:Skill_3432"},
        {UI_CTL_WEB_LINK_MSG_SET_PROFESSION, 10, WEB_LINK_WIKI + "Game_link:Skills_for_profession_10"},
        {UI_CTL_WEB_LINK_MSG_SET_URL, URL_ID_WEB_SITE, site},
    };
    for (const Case& c : cases) {
        FrameSendMessage(link, c.msg, c.value, 0);
        EXPECT_EQ(ClickLink(), std::vector<std::string>{c.address}) << c.msg;
        EXPECT_TRUE(FrameHasTooltip(link));
    }
    bool available = false;
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_IS_PAGE_AVAILABLE, 0, (uintptr_t)&available);
    EXPECT_TRUE(available);
}

// The encyclopedia's address of a guild page is 42 characters before the name: a name of 214
// letters makes an address of 256, the longest opened. Longer ones are refused whole, also where
// the limit falls inside a letter's escape.
TEST_F(UiCtlWebLinkTest, AnAddressPastTheLimitOpensNothing) {
    const std::u16string fits(214, u'a');
    struct Case {
        std::u16string name;
        bool opens;
    } cases[] = {
        {fits, true},
        {fits + u"a", false},
        {std::u16string(211, u'a') + u"é", false},  // "%C3%A9" would end 3 past the limit
        {std::u16string(2000, u'\u6F22'), false},
    };
    for (const Case& c : cases) {
        TestSupport::LogLines log;
        FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, (uintptr_t)c.name.c_str(), 0);
        const std::vector<std::string> opened = ClickLink();
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].size(), 256u);
            EXPECT_EQ(opened[0], WEB_LINK_WIKI + "Guild:" + std::string(214, 'a'));
        } else {
            EXPECT_TRUE(opened.empty()) << c.name.size();
            EXPECT_TRUE(log.Contains("Web link")) << c.name.size();
        }
    }
}

TEST_F(UiCtlWebLinkTest, TheTooltipShowsTheAddressWithoutItsScheme) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://wiki.thornvale.example/wiki/Game_link:Skill_5", "wiki.thornvale.example"},
        {"HTTP://wiki.thornvale.example/wiki/Guild:A", "wiki.thornvale.example"},
        {"http://www.thornvale.example/en", "www.thornvale.example/en"},
        {"https://help.thornvale.example/hc/en-us/", "help.thornvale.example/hc/en-us/"},
        {"mailto:support@thornvale.example", "mailto:support@thornvale.example"},
        {"", ""},
    };
    for (const auto& [address, tip] : cases)
        EXPECT_EQ(UiCtlWebLinkTipText(address), tip) << address;
}

TEST_F(UiCtlWebLinkTest, ItsCaptionAndATallLink) {
    const FrameId tall = FrameCreate(root, UI_CTL_WEB_LINK_STYLE_TALL, 2, UiCtlWebLinkProc, 0, nullptr);
    for (const FrameId f : {link, tall})
        FrameSendMessage(f, UI_CTL_WEB_LINK_MSG_SET_TEXT, (uintptr_t)TextEncode(8, TEXT_PARAM_LITERAL1, u"Wiki", 0u), 0);
    EXPECT_FLOAT_EQ(FrameMeasure(tall, {400, 400}).y, FrameMeasure(link, {400, 400}).y + 8);
    TArray<char16_t> text;
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_GET_TEXT, 0, (uintptr_t)&text);
    ASSERT_GE(text.Count(), 1u);
    EXPECT_EQ(text[text.Count() - 1], u'\0');
}

}  // namespace
