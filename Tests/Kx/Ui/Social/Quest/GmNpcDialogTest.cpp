// The NPC dialogue on the real frame system over the character client: the server's answers come
// from a game-session script of the sandbox (message 0x7d), the player's clicks go to the
// answer lines as the frame system hands them, and the sandbox decodes what is sent: only the
// first answer (0x5a for a character, 0x52 for a gadget), never the close answer, a web answer
// held until the prompt of its own page ends, link lines replaced when the body reports its
// links anew while the server's answer lines stay, and the icons by type.
#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"
#include "Kx/Ui/Social/Quest/GmNpcDialogInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Char/CharAgentEnv.h"

namespace GmNpcDialogTests {

namespace {

using namespace CharTest;

constexpr u32 GAME = 0;

std::string Coded(const char16_t* literal) {
    const std::u16string coded = TextEncode(8, TEXT_PARAM_LITERAL1, literal, 0u);
    std::string out = "\"";
    for (char16_t c : coded) {
        char bytes[4];
        const char16_t one[2] = {c, 0};
        out.append(bytes, StrToUtf8(bytes, one, sizeof bytes));
    }
    return out + "\"";
}

// Message 0x7d: a server answer {type, text, dialog id, value}.
std::string Answer(u32 type, const char16_t* text, u32 dialogId, u32 value = 0) {
    return "0x7d " + std::to_string(type) + " " + Coded(text) + " " + std::to_string(dialogId) + " " +
           std::to_string(value) + "\n";
}

std::string UrlOf(u32 page) {
    char url[256] = {};
    UrlBuildDefault(page, sizeof url, url);
    return url;
}

class NpcDialogTest : public CharAgentFixture {
public:
    NpcDialogTest() {
        Arrive();
        UrlSetLanguage(0);  // as the program's start sets it
        GmUiProcs p{};
        p.avValidate = [](u32 agent) { return agent == 7; };
        p.charAgentGetName = [](u32) -> const char16_t* { return TextEncodeId(1); };
        GmSetUiProcs(&p);
        FrameSetRect(m_root, {0, 0}, {1024, 768});
    }
    ~NpcDialogTest() override {
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        GmSetUiProcs(nullptr);
        UrlSetLanguage(LANGUAGE_INVALID);
    }

    void Open(u32 sourceKind, u32 agent = 7) {
        const std::u16string body = TextEncode(8, TEXT_PARAM_LITERAL1, u"Well met", 0u);
        const NpcInteractMsg msg{sourceKind, agent, body.c_str()};
        m_dialog = FrameCreate(m_root, 0x20, 43, GmNpcInteractProc, (uintptr_t)&msg, u"NPCInteract");
        FrameSetRect(m_dialog, {100, 100}, {300, 400});
        FrameLayoutPass();
    }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(m_dialog, GM_NPC_CHILD_VIEW)); }
    // The page's lines of a child id, in child order.
    std::vector<FrameId> Lines(u32 child) const {
        std::vector<FrameId> lines;
        for (FrameId f = FrameEnumChildren(Page(), FRAME_REL_FIRST_CHILD, 0); f; f = FrameEnumChildren(Page(), FRAME_REL_NEXT_CHILD, f)) {
            if (FrameGetChildId(f) == child)
                lines.push_back(f);
        }
        return lines;
    }
    static void Click(FrameId line) {
        FrameMouseMsg mouse{};
        mouse.over = 1;
        FrameMsgSend(FrameFromId(line), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        FrameMsgSend(FrameFromId(line), FRAME_MSG_MOUSE_UP, (uintptr_t)&mouse, 0);
    }
    std::vector<u32> Sent(u32 id) {
        Settle(50);
        std::vector<u32> values;
        for (const SbGcRequest& r : RequestsOf(id, GAME))
            values.push_back(r.Word(4));
        return values;
    }

    FrameId m_dialog = 0;
};

}  // namespace

TEST(GmNpcIconOf, IconsByTypeAndLinks) {
    struct Case {
        u32 type;
        GmNpcIcon icon;
    };
    constexpr u32 L = GM_NPC_ICON_LARGE, S = GM_NPC_ICON_SMALL;
    const Case cases[] = {
        {0, {L, 20}},  {1, {L, 12}},  {2, {L, 14}},  {3, {L, 2}},   {4, {L, 16}},  {5, {L, 8}},   {6, {L, 10}},
        {7, {L, 6}},   {8, {L, 22}},  {9, {L, 18}},  {10, {L, 24}}, {11, {S, 0}},  {12, {0, 0}},  {13, {S, 10}},
        {14, {S, 12}}, {15, {S, 2}},  {16, {L, 0}},  {17, {L, 2}},  {18, {S, 4}},  {19, {S, 20}}, {20, {S, 18}},
        {21, {S, 6}},  {22, {S, 8}},  {23, {L, 4}},  {24, {S, 10}}, {25, {S, 12}}, {26, {S, 14}},
        {27, {GM_NPC_ICON_SKILL, 0}}, {28, {S, 16}}, {29, {0, 0}}, {0xFFFFFFFF, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmNpcIconOf(c.type), c.icon) << c.type;
    const std::pair<u32, u32> links[] = {{127, 26}, {128, 15}, {130, 21}, {129, 11}, {0, 11}};
    for (auto [dialogId, type] : links)
        EXPECT_EQ(GmNpcLinkIconType(dialogId), type) << dialogId;
}

// Two clicks on two answers: only the first reaches the server, by the speaker's kind.
TEST_F(NpcDialogTest, OnlyTheFirstAnswerIsSent) {
    const std::pair<u32, u32> kinds[] = {{GM_NPC_SOURCE_AGENT, 0x5a}, {GM_NPC_SOURCE_GADGET, 0x52}};
    for (auto [kind, request] : kinds) {
        SCOPED_TRACE(request);
        Open(kind);
        More(Answer(0, u"Go", 5) + Answer(3, u"Stay", 6));
        const std::vector<FrameId> lines = Lines(GM_NPC_PAGE_CHILD_ANSWER);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(FrameGetUserData(lines[1]), 6u);
        Click(lines[0]);
        Click(lines[1]);
        Click(lines[0]);
        EXPECT_EQ(Sent(request), std::vector<u32>{5});
        FrameDestroy(m_dialog);
    }
    EXPECT_EQ(Sent(0x5a), std::vector<u32>{5});
    EXPECT_EQ(Sent(0x52), std::vector<u32>{5});
}

// The close answer closes the dialog and sends nothing; a window button's answer goes like any.
TEST_F(NpcDialogTest, CloseAnswerIsNeverSentAndWindowButtonsAnswer) {
    Open(GM_NPC_SOURCE_AGENT);
    EXPECT_NE(FrameGetChild(m_dialog, GM_NPC_CHILD_NAME), 0u);
    More(Answer(12, u"Trade", 44) + Answer(15, u"Bye", GM_NPC_DIALOG_ID_CLOSE));
    EXPECT_TRUE(Lines(GM_NPC_PAGE_CHILD_ANSWER).size() == 1);
    const FrameId button = FrameGetChild(m_dialog, GM_NPC_CHILD_BUTTON);
    ASSERT_NE(button, 0u);
    EXPECT_EQ(FrameGetUserData(button), 44u);
    Click(Lines(GM_NPC_PAGE_CHILD_ANSWER)[0]);
    Settle(50);
    EXPECT_FALSE(FrameIsValid(m_dialog) && FrameIsShown(m_dialog) && !FrameIsDestroying(m_dialog));
    EXPECT_TRUE(Sent(0x5a).empty());
    // Another dialogue: its window button answers.
    Open(GM_NPC_SOURCE_AGENT, 8);
    EXPECT_EQ(FrameGetChild(m_dialog, GM_NPC_CHILD_NAME), 0u);  // no such agent: no name line
    More(Answer(12, u"Trade", 44));
    FrameNotifyParent(FrameGetChild(m_dialog, GM_NPC_CHILD_BUTTON), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Sent(0x5a), std::vector<u32>{44});
}

// A web answer is held until the prompt of its own page ends; other pages' prompts leave it; a
// choice made meanwhile goes at once and drops it; a page past the pages is an ordinary answer.
TEST_F(NpcDialogTest, WebAnswerWaitsForItsOwnPage) {
    Open(GM_NPC_SOURCE_AGENT);
    More(Answer(28, u"Read", 9, 4) + Answer(0, u"Go", 5));
    std::vector<FrameId> lines = Lines(GM_NPC_PAGE_CHILD_ANSWER);
    ASSERT_EQ(lines.size(), 2u);
    Click(lines[0]);
    const std::string other = UrlOf(5), own = UrlOf(4);
    FrameBroadcast(UI_MSG_URL_DECLINED, (uintptr_t)other.c_str(), 0);
    EXPECT_TRUE(Sent(0x5a).empty());
    FrameBroadcast(UI_MSG_URL_OPENED, (uintptr_t)own.c_str(), 0);
    FrameBroadcast(UI_MSG_URL_DECLINED, (uintptr_t)own.c_str(), 0);
    EXPECT_EQ(Sent(0x5a), std::vector<u32>{9});
    FrameDestroy(m_dialog);

    Open(GM_NPC_SOURCE_AGENT);
    More(Answer(28, u"Read", 9, 4) + Answer(0, u"Go", 5));
    lines = Lines(GM_NPC_PAGE_CHILD_ANSWER);
    Click(lines[0]);
    Click(lines[1]);
    FrameBroadcast(UI_MSG_URL_DECLINED, (uintptr_t)own.c_str(), 0);
    EXPECT_EQ(Sent(0x5a), (std::vector<u32>{9, 5}));
    FrameDestroy(m_dialog);

    Open(GM_NPC_SOURCE_AGENT);
    More(Answer(28, u"Read", 11, 52));
    Click(Lines(GM_NPC_PAGE_CHILD_ANSWER)[0]);
    EXPECT_EQ(Sent(0x5a), (std::vector<u32>{9, 5, 11}));
}

// The body's links, reported anew, replace the link lines; the server's answer lines stay below
// them.
TEST_F(NpcDialogTest, LinkLinesReplacedAnswerLinesKept) {
    Open(GM_NPC_SOURCE_AGENT);
    More(Answer(0, u"Go", 5));
    const FrameId body = FrameGetChild(Page(), GM_NPC_PAGE_CHILD_BODY);
    char16_t a[] = u"Ask", b[] = u"Leave", c[] = u"Again";
    const CtlTextMlLink first[] = {{130, a}, {GM_NPC_DIALOG_ID_CLOSE, b}};
    CtlTextMlLinks links{first, 2};
    FrameNotifyParent(body, CTLTEXTML_NOTIFY_LINKS, (uintptr_t)&links, 0);
    ASSERT_EQ(Lines(GM_NPC_PAGE_CHILD_LINK).size(), 2u);
    const CtlTextMlLink second[] = {{7, c}};
    links = {second, 1};
    FrameNotifyParent(body, CTLTEXTML_NOTIFY_LINKS, (uintptr_t)&links, 0);
    FrameLayoutPass();
    const std::vector<FrameId> linkLines = Lines(GM_NPC_PAGE_CHILD_LINK);
    ASSERT_EQ(linkLines.size(), 1u);
    EXPECT_EQ(FrameGetUserData(linkLines[0]), 7u);
    const std::vector<FrameId> answers = Lines(GM_NPC_PAGE_CHILD_ANSWER);
    ASSERT_EQ(answers.size(), 1u);
    // The link stands above the answer (y grows upward).
    EXPECT_GT(FrameGetRect(linkLines[0]).y0, FrameGetRect(answers[0]).y0);
    Click(linkLines[0]);
    EXPECT_EQ(Sent(0x5a), std::vector<u32>{7});
}

}  // namespace GmNpcDialogTests
