// The marked-up text control through the frame system: its children (image controls and link
// buttons), what it draws (through a font table that records every line it is asked to build),
// what it measures, logs and tells its parent. The font is the fixed-width answer of the frame
// text layout: 14 units high, every character 7 wide; lines advance 16.
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlTextMlTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

constexpr float L = 14;  // line height
// A line of 200 holds 28 characters, 28 * 7 = 196. Rectangles count y from the bottom, so the
// first line's bottom is at H - L = 186.
constexpr float W = 200, H = 200;

// One line as the control handed it to the font table, with its position and colour, copied so
// that it outlives the call.
struct Drawn {
    std::u16string text;
    float x, y;
    u32 color;
};

// Both records are globals because the font table and the log sink take plain functions, which
// cannot carry a fixture pointer. SetUp empties them, so nothing from one test reaches the next.
std::vector<Drawn> s_drawn;
std::vector<std::u16string> s_log;

// Stands in for the font's model builder. The text is taken by its length rather than to a
// terminator, and only the first colour is read. Returning null means there is no model to draw;
// the recorded call is all the tests need.
HGrModel RecordLine(HGrFont, const char16_t* text, u32 length, float, const float pos[3], const float*,
                    const u32* color, u32) {
    s_drawn.push_back({std::u16string(text, length), pos[0], pos[1], *color});
    return nullptr;
}

void RecordLog(u32, const char16_t* text) {
    s_log.emplace_back(text);
}

// A notification with its raw words. Where data is a pointer it is not followed later; the handler
// copies a link list's contents while the message is being handled.
struct Notice {
    u32 id;
    uintptr_t data, result;
};

// An owned copy of one entry of a link list, comparable so that a test can check ids, texts and
// order in one expectation.
struct Link {
    u32 id;
    std::u16string text;
    bool operator==(const Link&) const = default;
};

// Replaces the decode step and the font so that layout can be checked to the unit. Create makes a
// control and cancels its text request, Decoded hands it markup as if a decode had finished, and
// Pass lays it out and paints. Results are then read from the child frames, from s_drawn, from
// s_log, or from the notices caught by the root's handler.
class CtlTextMlTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameFontProcs fonts{};
        fonts.buildModel = RecordLine;
        FrameSetFontProcs(&fonts);
        s_drawn.clear();
        s_log.clear();
        LogSinkAdd(RecordLog);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    notices.push_back({n->notifyId, n->data, n->result});
                if (n->notifyId == CTLTEXTML_NOTIFY_LINKS) {
                    const auto* list = reinterpret_cast<const CtlTextMlLinks*>(n->data);
                    // Kept apart from the count, because an empty links vector alone could not
                    // show that the array pointer itself was null.
                    linksNull = list->links == nullptr;
                    links.clear();
                    for (u32 i = 0; i < list->count; ++i)
                        links.push_back({list->links[i].linkId, list->links[i].text});
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    void TearDown() override {
        LogSinkRemove(RecordLog);
        // The frames go down while the recording font is still in place. The font table and the
        // bullet are not tied to one frame, so both are reset here to keep them out of later
        // tests.
        DrawFixture::TearDown();
        FrameSetFontProcs(nullptr);
        CtlTextMlSetBullet(nullptr, {}, {}, {}, {});
    }
    // A control of W x H at the root's origin whose decoded text is `text`.
    FrameId Create(const char16_t* text, u32 style = 0) {
        // The coded text is only a placeholder for id 5. Its request is cancelled on the next
        // line, so the laid-out text comes from Decoded alone. With a null text no decode is
        // delivered, which lets a test set colours, images or the filter first.
        FrameId f = FrameCreate(root, style, 0, CtlTextMlProc, (uintptr_t)TextEncodeId(5), nullptr);
        FrameTextCancelRequests(f);
        FrameSetRect(f, {0, 0}, {W, H});
        if (text)
            Decoded(f, text);
        Pass();
        return f;
    }
    // Sends the decode result straight to the frame, bypassing the text module. That also bypasses
    // its quoting of parameters, so a test that needs a quote tag writes it out. The value
    // reappears as the data of the control's decoded notification.
    static void Decoded(FrameId f, const char16_t* text, u32 value = 0) {
        FrameTextDecoded record{value, text};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
    }
    // Gives the control image names for the img tag's index; count may be at most 3, the length of
    // the names array. The record carries a coded text as well, so the request it may start is
    // cancelled, leaving the next Decoded as the source of the text.
    static void SetImages(FrameId f, u32 count) {
        static const char16_t* const names[] = {u"image0.tga", u"image1.tga", u"image2.tga"};
        CtlTextMlTextImages record{TextEncodeId(5), count, names};
        FrameSendMessage(f, CTLTEXTML_MSG_SET_TEXT_IMAGES, (uintptr_t)&record, 0);
        FrameTextCancelRequests(f);
    }
    // Picks the direct children with one child id, in the frame system's order. The tests use id 0
    // for images, bullets among them, and id 2 for link buttons, and rely on buttons coming in
    // text order.
    static std::vector<FrameId> Children(FrameId f, u32 childId) {
        std::vector<FrameId> out;
        for (FrameId c = FrameEnumChildren(f, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(f, FRAME_REL_NEXT_CHILD, c))
            if (FrameGetChildId(c) == childId)
                out.push_back(c);
        return out;
    }
    // Where a child stands in the control (bottom left) and its size.
    static FrameRect RectOf(FrameId child) { return FrameGetRect(child); }
    static std::u16string ButtonText(FrameId b) {
        char16_t buffer[256];
        CtlTextBtnGetText(b, buffer, 256);
        return buffer;
    }
    // Reads a value that the button writes through the pointer in the message. It starts at 0, so
    // a message nobody answers reads as 0.
    static u32 ButtonWord(FrameId b, u32 msg) {
        u32 v = 0;
        FrameSendMessage(b, msg, (uintptr_t)&v, 0);
        return v;
    }
    // Finds the first recorded line that equals the text as a whole, not a part of it. The pointer
    // goes into s_drawn, so it holds only until the next paint adds to that vector or a test
    // clears it.
    const Drawn* DrawnText(const std::u16string& text) const {
        for (const Drawn& d : s_drawn)
            if (d.text == text)
                return &d;
        return nullptr;
    }
    // Matches a part of a line, since the expected messages stop before the closing quote and some
    // give just a fragment.
    static bool Logged(const std::u16string& part) {
        for (const std::u16string& line : s_log)
            if (line.find(part) != std::u16string::npos)
                return true;
        return false;
    }

    std::vector<Notice> notices;
    std::vector<Link> links;
    bool linksNull = false;
};

// Runs one control per case and looks up the colour of a single run. The base colour is sent
// before the text, so a run with no colour in force must come back as 0xFF112233. Six digits after
// # get full alpha, while the 0x form brings its own: 0x80102030 stays half transparent.
TEST_F(CtlTextMlTest, TagsSetColoursAndQuotesArePlain) {
    struct Case {
        const char16_t* text;
        const char16_t* run;
        u32 color;
    };
    const u32 base = 0xFF112233;
    const Case cases[] = {
        {u"<c=@Warning>x</c>", u"x", 0xFFED0002},
        {u"<c=@warning>x", u"x", 0xFFED0002},        // names match in any case
        {u"<c=@ItemUniquePvp>x", u"x", 0xFFED1C24},  // the longer name before its prefix
        {u"<c=@ItemUnique>x", u"x", 0xFF00FF00},
        {u"<c=#32F00d>x", u"x", 0xFF32F00D},
        {u"<c=0x80102030>x", u"x", 0x80102030},
        {u"<c>x", u"x", 0xFFFFFFFF},
        {u"</c>x", u"x", base},                       // an unmatched closing tag changes nothing
        {u"<c=#102030>a<c=#405060>b</c>c", u"c", 0xFF102030},  // closing pops the innermost
        {u"<quote=4><c>x", u"<c>x", base},            // quoted characters are plain
        {u"<quote=2>ab<c>x", u"x", 0xFFFFFFFF},       // and only those
    };
    for (const Case& c : cases) {
        FrameId f = Create(nullptr);
        CtlSendMsg78(f, (uintptr_t)&base);
        // Only lines painted for this case's text may count, as the same run "x" occurs in most of
        // the cases.
        s_drawn.clear();
        Decoded(f, c.text);
        Pass();
        const Drawn* d = DrawnText(c.run);
        // Narrowing each character is enough for a failure label, because the case texts are plain
        // ASCII.
        std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->color, c.color) << name;
        FrameDestroy(f);
    }
}

// A player's name comes out of the control's decode behind a quote tag (the text module's
// quoting, which the control asks for): it shows as written and makes no link.
TEST_F(CtlTextMlTest, PlayerTextShowsAsWritten) {
    // The quote covers exactly the 20 characters of the first link: 12 for the opening tag, 4 for
    // "evil" and 4 for the closing tag. Parsing resumes after them, so the second link is a real
    // one.
    FrameId f = Create(u"Name: <quote=20><a=1 text=x>evil</a> <a=2>ok</a>");
    std::u16string shown;
    // Joins the runs in paint order, since the quoted part may be split from its surroundings. The
    // button's own "ok" is included, and a second paint of the text would show up as a repeat.
    for (const Drawn& d : s_drawn)
        shown += d.text;
    EXPECT_EQ(shown, u"Name: <a=1 text=x>evil</a> ok");
    const std::vector<FrameId> links = Children(f, 2);
    ASSERT_EQ(links.size(), 1u) << "only the text's own link";
    EXPECT_EQ(ButtonText(links[0]), u"ok");
}

// A window colours part of its text by handing colour tags in as literal parameters of their
// own, around the coded text they colour: those stay tags. A literal that holds a tag and text
// (a player's name, a chat line) is quoted and shown as written.
TEST_F(CtlTextMlTest, LiteralColourTagsAloneColourAndOtherLiteralsShowAsWritten) {
    const u32 base = 0xFF112233;
    // The record must be cached before the first decode of id 8, or the string would read as
    // empty. Its text is nothing but the parameter, so each coded string decodes to the literal it
    // was given.
    CtlTest::CachedText(u"%str1%", 8);
    const struct {
        const char16_t* coded;
        // In the first case tag and text share one literal, so the tag is drawn as characters in
        // the base colour. In the second, three coded strings are joined and the tags stand alone
        // in theirs, so the x between them turns 0xFF102030.
        const char16_t* run;
        u32 color;
    } cases[] = {
        {TextEncode(8, TEXT_PARAM_LITERAL1, u"<c=#102030>x", 0u), u"<c=#102030>x", base},
        {TextConcat(TextConcat(TextEncode(8, TEXT_PARAM_LITERAL1, u"<c=#102030>", 0u),
                               TextEncode(8, TEXT_PARAM_LITERAL1, u"x", 0u)),
                    TextEncode(8, TEXT_PARAM_LITERAL1, u"</c>", 0u)),
         u"x", 0xFF102030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        const FrameId f = FrameCreate(root, 0, 0, CtlTextMlProc, 0, nullptr);
        FrameSetRect(f, {0, 0}, {W, H});
        CtlSendMsg78(f, (uintptr_t)&base);
        s_drawn.clear();
        // The text goes through the real decode here instead of Decoded, because the quoting under
        // test happens there.
        CtlTextMlSetText(f, c.coded);
        Pass();
        Pass();
        const Drawn* d = DrawnText(c.run);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->color, c.color);
        FrameDestroy(f);
    }
}

// Sending the colour already in force must cost nothing, while a different one must schedule a
// layout and repaint.
TEST_F(CtlTextMlTest, SameColourNeitherLaysOutNorPaints) {
    FrameId f = Create(u"text");
    const u32 white = 0xFFFFFFFF, red = 0xFFFF0000;
    // The first white and its pass only settle the control in a known colour, whatever it started
    // with; the second white is the one being tested.
    CtlSendMsg78(f, (uintptr_t)&white);
    Pass();
    s_drawn.clear();
    CtlSendMsg78(f, (uintptr_t)&white);
    EXPECT_FALSE(FrameGetState(f) & FRAME_STATE_LAYOUT_PENDING);
    Pass();
    EXPECT_TRUE(s_drawn.empty());
    CtlSendMsg78(f, (uintptr_t)&red);
    EXPECT_TRUE(FrameGetState(f) & FRAME_STATE_LAYOUT_PENDING);
    Pass();
    ASSERT_NE(DrawnText(u"text"), nullptr);
    EXPECT_EQ(DrawnText(u"text")->color, red);
}

// Covers a link from markup to click: the button's text, place and colours, lookup by link id, and
// the notice to the parent. Without a hoverColor the hover colour is the link's own with 0x1E
// added to each channel, so 0x102030 becomes 0x2E3E4E.
TEST_F(CtlTextMlTest, LinksBecomeButtonsWithHoverColours) {
    FrameId f = Create(u"go <a=5 color=#102030 text=quest7>north</a> or <a=6 color=#F0F0F0>south</a>"
                       u"<a=7 hoverColor=#010203>x</a>");
    const std::vector<FrameId> buttons = Children(f, 2);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(ButtonText(buttons[0]), u"north");
    EXPECT_EQ(ButtonWord(buttons[0], CTLTEXTBTN_MSG_GET_COLOR), 0xFF102030u);
    EXPECT_EQ(ButtonWord(buttons[0], CTLTEXTBTN_MSG_GET_HOVER_COLOR), 0xFF2E3E4Eu);
    // 0xF0 + 0x1E would be 0x10E, so each channel stops at 0xFF instead of carrying into the next
    // one.
    EXPECT_EQ(ButtonWord(buttons[1], CTLTEXTBTN_MSG_GET_HOVER_COLOR), 0xFFFFFFFFu);
    EXPECT_EQ(ButtonWord(buttons[2], CTLTEXTBTN_MSG_GET_COLOR), 0xFF64BEEBu) << "the base link colour";
    EXPECT_EQ(ButtonWord(buttons[2], CTLTEXTBTN_MSG_GET_HOVER_COLOR), 0xFF010203u);
    // "go " takes three characters of the first line; the link follows on it.
    EXPECT_EQ(RectOf(buttons[0]).x0, 3 * 7);
    EXPECT_EQ(RectOf(buttons[0]).y0, H - L);
    EXPECT_EQ(RectOf(buttons[0]).x1, 3 * 7 + 5 * 7);
    u32 norths = 0;
    for (const Drawn& d : s_drawn)
        norths += d.text == u"north";
    EXPECT_EQ(norths, 1u) << "link texts are drawn by their buttons alone";
    ASSERT_NE(DrawnText(u" or "), nullptr);
    // The plain run resumes where the button ends, after 3 + 5 characters, at x = 56.
    EXPECT_EQ(DrawnText(u" or ")->x, 8 * 7);

    char16_t buffer[64];
    // The visible text and the tag's text parameter are separate: link 5 shows "north" but carries
    // "quest7".
    CtlTextMlGetLinkText(f, 5, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), u"north");
    CtlTextMlGetLinkParam(f, 5, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), u"quest7");

    // A click on a link tells the parent its id.
    const FrameRect r = RectOf(buttons[1]);
    // The control sits at the root's origin, so the button's rectangle serves directly as mouse
    // coordinates. The move comes before the press to put the pointer over the button, 2 units
    // inside its corner.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, r.x0 + 2, r.y0 + 2, 0);
    Mouse(EVENT_MOUSE_DOWN, 0, r.x0 + 2, r.y0 + 2, 1);
    Mouse(EVENT_MOUSE_UP, 0, r.x0 + 2, r.y0 + 2, 0);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().id, (u32)CTLTEXTML_NOTIFY_LINK_CLICK);
    EXPECT_EQ(notices.back().data, 6u);
}

// The first five words take 24 characters, and a sixth with its space would make 29, or 203 units,
// so the link breaks there. The space at the break belongs to neither button.
TEST_F(CtlTextMlTest, AWrappedLinkMakesOneButtonPerLine) {
    // 28 characters fit a line of 200.
    FrameId f = Create(u"<a=1>aaaa bbbb cccc dddd eeee ffff gggg</a>");
    const std::vector<FrameId> buttons = Children(f, 2);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(ButtonText(buttons[0]), u"aaaa bbbb cccc dddd eeee");
    EXPECT_EQ(RectOf(buttons[0]).y0, H - L);
    EXPECT_EQ(ButtonText(buttons[1]), u"ffff gggg");
    EXPECT_EQ(RectOf(buttons[1]).x0, 0);
    EXPECT_EQ(RectOf(buttons[1]).y0, H - L - 16);
    char16_t buffer[64];
    CtlTextMlGetLinkText(f, 1, buffer, 64);
    // The pieces are joined as they stand, without the space lost at the break, hence "eeeeffff".
    EXPECT_EQ(std::u16string(buffer), u"aaaa bbbb cccc dddd eeeeffff gggg");
}

// With this style the parent gets the links as a list and the control creates no children. The
// decoded notice comes first and carries the decode's value, 9; the list follows it.
TEST_F(CtlTextMlTest, LinkListStyleTellsTheParentAndMakesNoChildren) {
    FrameId f = Create(nullptr, CTLTEXTML_STYLE_LINK_LIST);
    // Drops whatever creation raised, so that the count of two below covers this decode alone.
    notices.clear();
    Decoded(f, u"<a=3>one</a> and <a=4>two</a>", 9);
    Pass();
    EXPECT_EQ(links, (std::vector<Link>{{3, u"one"}, {4, u"two"}}));
    EXPECT_EQ(FrameEnumChildren(f, FRAME_REL_FIRST_CHILD, 0), 0u);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].id, (u32)CTLTEXTML_NOTIFY_DECODED);
    EXPECT_EQ(notices[0].data, 9u);
    EXPECT_EQ(notices[1].id, (u32)CTLTEXTML_NOTIFY_LINKS);
    Decoded(f, u"no links");
    EXPECT_TRUE(links.empty());
    // linksNull was false after the first list, so true here shows that a second notice arrived
    // for a text without links, with a null array.
    EXPECT_TRUE(linksNull);
}

// Links mark the positions, because each becomes a button whose rectangle can be read. The advance
// differs by break: 14 for br, 21 for brx, 28 for p, and 16 for a newline, as for a wrapped line.
// After brx the second line's bottom is thus at 200 - 21 - 14 = 165.
TEST_F(CtlTextMlTest, BreaksAndBullets) {
    struct Case {
        const char16_t* text;
        float y;  // the bottom of the line of "y"
    };
    const Case cases[] = {
        {u"<a=1>x</a><br><a=2>y</a>", H - L - L},
        {u"<a=1>x</a><brx><a=2>y</a>", H - 21 - L},
        {u"<a=1>x</a><p><a=2>y</a>", H - 2 * L - L},
        {u"<a=1>x</a>\n<a=2>y</a>", H - 16 - L},
    };
    for (const Case& c : cases) {
        FrameId f = Create(c.text);
        const std::vector<FrameId> buttons = Children(f, 2);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(RectOf(buttons[0]).y0, H - L);
        EXPECT_EQ(RectOf(buttons[1]).y0, c.y) << std::string(c.text, c.text + 12);
        EXPECT_EQ(RectOf(buttons[1]).x0, 0);
        FrameDestroy(f);
    }

    // An item starts a line, indented by three line heights, its bullet's right edge half a
    // line left of the text and raised by the bullet's offset.
    CtlTextMlSetBullet(u"bullet.tga", {16, 16}, {0, 0}, {16, 16}, {0, 3});
    FrameId f = Create(u"<li><a=1>x</a></li><br><a=2>y</a>");
    const std::vector<FrameId> buttons = Children(f, 2);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(RectOf(buttons[0]).x0, 3 * L);
    // The item moves down a line even though nothing stands before it, so its text has its bottom
    // at 200 - 28 = 172.
    EXPECT_EQ(RectOf(buttons[0]).y0, H - L - L);
    EXPECT_EQ(RectOf(buttons[1]).x0, 0) << "the item's end takes the indentation back";
    EXPECT_EQ(RectOf(buttons[1]).y0, H - 3 * L);
    const std::vector<FrameId> images = Children(f, 0);
    ASSERT_EQ(images.size(), 1u);
    const FrameRect b = RectOf(images[0]);
    // The text starts at 42, so the 16-wide bullet spans 19 to 35. Its top is the line's top, 186,
    // plus the offset of 3.
    EXPECT_EQ(b.x1, 3 * L - L / 2);
    EXPECT_EQ(b.x0, 3 * L - L / 2 - 16);
    EXPECT_EQ(b.y1, H - L + 3);
    EXPECT_EQ(b.y0, H - L + 3 - 16);
}

// Images take a rectangle out of the text area, and the alignment decides where text may go on.
// Beside a left or right image it starts on the same line; a centred image or consumeV=1 sends it
// below, to 170 - 14 = 156. After "ab" the image's top drops by one line advance to 184.
TEST_F(CtlTextMlTest, ImagesFloatAndTextFlowsBesideAndBelow) {
    struct Case {
        const char16_t* text;
        FrameRect image;
        FrameVec2 link;  // where the link "xy" starts
    };
    const Case cases[] = {
        {u"<img=0 size=(40,30)><a=1>xy</a>", {0, 170, 40, 200}, {40, H - L}},
        {u"<img=0 size=(40,30) halign=right><a=1>xy</a>", {160, 170, 200, 200}, {0, H - L}},
        {u"<img=0 size=(40,30) halign=center><a=1>xy</a>", {80, 170, 120, 200}, {0, 170 - L}},
        {u"<img=0 size=(40,30) consumeV=1><a=1>xy</a>", {0, 170, 40, 200}, {0, 170 - L}},
        // After text the image ends the line first.
        {u"ab<img=0 size=(40,30)><a=1>xy</a>", {0, 154, 40, 184}, {40, 184 - L}},
    };
    for (const Case& c : cases) {
        FrameId f = Create(nullptr);
        // The image names have to be in place before the markup arrives, since index 0 is resolved
        // against them.
        SetImages(f, 1);
        Decoded(f, c.text);
        Pass();
        const std::string name(c.text, c.text + 30);
        const std::vector<FrameId> images = Children(f, 0);
        ASSERT_EQ(images.size(), 1u) << name;
        const FrameRect r = RectOf(images[0]);
        EXPECT_EQ(r.x0, c.image.x0) << name;
        EXPECT_EQ(r.y0, c.image.y0) << name;
        EXPECT_EQ(r.x1, c.image.x1) << name;
        EXPECT_EQ(r.y1, c.image.y1) << name;
        const std::vector<FrameId> buttons = Children(f, 2);
        ASSERT_EQ(buttons.size(), 1u) << name;
        EXPECT_EQ(RectOf(buttons[0]).x0, c.link.x) << name;
        EXPECT_EQ(RectOf(buttons[0]).y0, c.link.y) << name;
        FrameDestroy(f);
    }

    // Two lines fit beside a 30-high image; with textFlow 1 the third returns to the left edge,
    // with textFlow 0 it stays in the column.
    for (u32 flow = 0; flow < 2; ++flow) {
        // Beside the image 160 units remain, which hold 22 characters, so four words of 19 fit and
        // a fifth does not. The first two lines reach down to exactly 170, the image's bottom
        // edge; the third starts at 168, clear of it, and only there can textFlow make a
        // difference.
        FrameId f = Create(nullptr);
        SetImages(f, 1);
        Decoded(f, flow ? u"<img=0 size=(40,30) textFlow=1><a=1>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii</a>"
                        : u"<img=0 size=(40,30) textFlow=0><a=1>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii</a>");
        Pass();
        const std::vector<FrameId> buttons = Children(f, 2);
        ASSERT_EQ(buttons.size(), 3u) << flow;
        EXPECT_EQ(ButtonText(buttons[0]), u"aaaa bbbb cccc dddd");
        EXPECT_EQ(RectOf(buttons[0]).x0, 40);
        EXPECT_EQ(RectOf(buttons[0]).y0, H - L);
        EXPECT_EQ(RectOf(buttons[1]).x0, 40);
        EXPECT_EQ(RectOf(buttons[1]).y0, H - L - 16);
        EXPECT_EQ(ButtonText(buttons[2]), u"iiii");
        EXPECT_EQ(RectOf(buttons[2]).x0, flow ? 0 : 40) << flow;
        EXPECT_EQ(RectOf(buttons[2]).y0, H - L - 32) << flow;
        FrameDestroy(f);
    }
}

// The answer is the extent of the text, not the frame's 200 x 200 or the 500 x 500 offered: the
// widest line is "abc", 21 units, and two lines joined by br stand 28 high. Without text both
// sides are 0.
TEST_F(CtlTextMlTest, MeasuresTheLaidOutText) {
    FrameId f = Create(u"abc<br>de");
    FrameVec2 size = FrameMeasure(f, {500, 500});
    EXPECT_EQ(size.x, 3 * 7);
    EXPECT_EQ(size.y, 2 * L);
    FrameId empty = Create(nullptr);
    size = FrameMeasure(empty, {500, 500});
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
}

// Each faulty tag must log its message with the tag as context. One tag may log more than once:
// size=4 is reported by the coordinate parser and again by the parameter parser, so it appears
// twice in the table.
TEST_F(CtlTextMlTest, MarkupErrorsAreLoggedWithTheirTagAndSkipped) {
    struct Case {
        const char16_t* text;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"<a=1=2>x", u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                      u"Context: \"<a=1=2>"},
        {u"<img=0 halign=middle size=(4,4)>",
         u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"<img=0 halign=middle "
         u"size=(4,4)>"},
        {u"<a=1 color=blue>x", u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"<a=1 "
                               u"color=blue>"},
        {u"<img=0 size=4>", u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
                            u"\"<img=0 size=4>"},
        {u"<img=0 size=4>", u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                            u"parenthesis. Example: \"(200, 100)\" Context: \"<img=0 size=4>"},
        {u"<a=x>y", u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"<a=x>"},
        {u"<a=1 text=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>x",
         u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"<a=1 text=aaaa"},
        {u"<a=1 bogus=2>x", u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"<a=1 "
                            u"bogus=2>"},
        {u"<c=#12345g>x", u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
                          u"should be a set of six hex digits. Both upper and lower case letters are accepted. Example "
                          u"of a correct number: \"#32F00d\". Context: \"<c=#12345g>"},
        {u"<a=1,234>x", u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of "
                        u"text for an unsigned integer. If this is because of a numerical substitution being made "
                        u"during text decoding, please use \"[nosep]\" to remove these digit serperators. Context: "
                        u"\"<a=1,234>"},
        {u"<img=0 size=(>", u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but only 0 "
                            u"dimension(s) could be parsed out. Context: \"<img=0 size=(>"},
        {u"<img=0 size=(4,4>", u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but the "
                               u"coordinate's end was not found after 2 dimensions were parsed out. Context: \"<img=0 "
                               u"size=(4,4>"},
        {u"<img=0 size=(4 4)>", u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was "
                                u"expected, but could not be found. Context: \"<img=0 size=(4 4)>"},
        {u"<zz>x", u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz>"},
        {u"<img=3 size=(8,8)>", u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 3, but only 2 "
                                u"image filenames have been specified (max image index = 1). Context: \"<img=3 "
                                u"size=(8,8)>"},
        {u"<img fileId=99 size=(8,8)>", u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID "
                                        u"99 does not exist in this client's archive. Context: \"<img fileId=99 "
                                        u"size=(8,8)>"},
        {u"<img fileId=0 size=(8,8)>", u"file ID 0 does not exist"},
        {u"<img size=(8,8)>", u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag "
                              u"must be specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"<img "
                              u"size=(8,8)>"},
        {u"<img=0>", u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                     u"Example: \"size=(32,32)\" Context: \"<img=0>"},
        {u"<img=0 size=(0,8)>", u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions "
                                u"greater than zero. Context: \"<img=0 size=(0,8)>"},
        {u"<img=0 fileId=5 size=(8,8)>", u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify "
                                         u"both an image index and a file ID. Only one will be used. Context: "
                                         u"\"<img=0 fileId=5 size=(8,8)>"},
        {u"<img=0 size=(8,8) viewSize=(4,4)>", u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to "
                                               u"specify a view size without also specifying the artwork size. "
                                               u"Context: \"<img=0 size=(8,8) viewSize=(4,4)>"},
    };
    for (const Case& c : cases) {
        FrameId f = Create(nullptr);
        // Two images make 0 and 1 the valid indexes, which is what the message for img=3 states.
        SetImages(f, 2);
        // Cleared after the set-up, so that every line checked below comes from this case's
        // markup.
        s_log.clear();
        Decoded(f, c.text);
        Pass();
        const std::string name(c.text, c.text + std::min<size_t>(40, std::char_traits<char16_t>::length(c.text)));
        EXPECT_TRUE(Logged(c.message)) << name;
        for (const std::u16string& line : s_log) {
            const size_t close = line.find(u'>');
            // A line either has no '>' or ends with its first one, so text after the tag never
            // leaks into the logged context.
            EXPECT_TRUE(close == std::u16string::npos || close + 1 == line.size())
                << "cut after the first '>': " << std::string(line.begin(), line.end());
        }
        FrameDestroy(f);
    }
}

// A bad tag that is closed vanishes alone, and the text on both sides survives. One without a '>'
// swallows the rest of the string. In neither case may any of its characters be drawn.
TEST_F(CtlTextMlTest, FaultyTagsLeaveTheirNeighbours) {
    struct Case {
        const char16_t* text;
        const char16_t* before;
        const char16_t* after;  // null: nothing after the tag is laid out
    };
    const Case cases[] = {
        {u"ab<zz>cd", u"ab", u"cd"},
        {u"ab<img=7 size=(8,8)>cd", u"ab", u"cd"},  // no such image
        {u"ab<c=#FFFFFF", u"ab", nullptr},          // a tag that runs to the end
        {u"ab<c=#FFFFFF text=", u"ab", nullptr},
        {u"ab<", u"ab", nullptr},
    };
    for (const Case& c : cases) {
        FrameId f = Create(nullptr);
        SetImages(f, 1);
        s_drawn.clear();
        Decoded(f, c.text);
        Pass();
        const std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        bool before = false, after = false;
        for (const Drawn& d : s_drawn) {
            // Searches within each run, because the text on the two sides may be drawn as one run
            // or as two.
            before |= d.text.find(c.before) != std::u16string::npos;
            // The null check must come first, as find cannot take a null pointer. For such cases
            // after stays false, which is what the comparison below expects.
            after |= c.after && d.text.find(c.after) != std::u16string::npos;
            EXPECT_EQ(d.text.find(u'<'), std::u16string::npos) << name;
        }
        EXPECT_TRUE(before) << name;
        EXPECT_EQ(after, c.after != nullptr) << name;
        FrameDestroy(f);
    }
}

// Piles up 3000 bold tags that are never closed. Reaching the cap is logged, and the text behind
// the tags must still be laid out and drawn.
TEST_F(CtlTextMlTest, OpenTagsAreCapped) {
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"<b>";
    text += u"deep";
    FrameId f = Create(text.c_str());
    ASSERT_NE(DrawnText(u"deep"), nullptr);
    EXPECT_TRUE(Logged(u"Too many open tags"));
    FrameDestroy(f);
}

TEST_F(CtlTextMlTest, DecodeFilterLetsTheParentRewrite) {
    FrameId f = Create(nullptr);
    u32 filtered = 0;
    // Takes the place of the fixture's handler, so notices and links stay unfilled in this test.
    FrameTest::E().handlers[root] = [&filtered](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const auto* n = reinterpret_cast<NotifyParams*>(w);
            if (n->notifyId == CTLTEXTML_NOTIFY_FILTER) {
                ++filtered;
                // For the filter notice, result points to the control's decoded text, which the
                // parent may change in place before the control uses it.
                auto* text = reinterpret_cast<TArray<char16_t>*>(n->result);
                text->Clear();
                // The length of 10 is the nine letters and the terminator, which must be included
                // because the array is later read as a terminated string.
                text->Add(u"rewritten", 10);
            }
        }
        return FrameDefProc(hdr, w, l);
    };
    // Without the filter nothing is asked, and a refresh does nothing.
    Decoded(f, u"original");
    CtlTextMlRefresh(f);
    EXPECT_EQ(filtered, 0u);
    EXPECT_EQ(FrameTextPendingCount(), 0u);
    TArray<char16_t> text{64};
    CtlTextMlGetDecodedText(f, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"original");

    // The filter is off until this message turns it on; from then on each decode asks the parent
    // once.
    FrameSendMessage(f, CTLTEXTML_MSG_SET_FILTER, 1, 0);
    Decoded(f, u"original");
    EXPECT_EQ(filtered, 1u);
    CtlTextMlGetDecodedText(f, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"rewritten");
    CtlTextMlGetCodedText(f, &text);
    // The filter changes the decoded text only, so the coded text is still the one given at
    // creation and a refresh has something to decode again.
    EXPECT_EQ(std::u16string(text.Ptr()), std::u16string(TextEncodeId(5)));
    // A refresh decodes again (the answer may come at once).
    CtlTextMlRefresh(f);
    EXPECT_TRUE(filtered == 2 || FrameTextPendingCount() > 0);
    // If the refresh left a request waiting, it is dropped here so that it cannot outlast the
    // test.
    FrameTextCancelRequests(f);
}

}  // namespace

}  // namespace CtlTextMlTests
