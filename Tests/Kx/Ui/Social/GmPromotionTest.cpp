// The promotion notice: its text by message type and edition (the account's items 67 to 86 name
// the edition), the countdown on the test clock (seconds below a minute, the duration from a
// minute on, stopping at 0), the account's own promotion for a flagged countdown, the link's
// retailer pages or offer box, and messages the tables lack, logged and shown as nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Social/GmPromotion.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmPromotionTest {

// Filled by Sink with the notice's own lines and no others, so a test can check the exact number
// of messages logged. SetUp empties it, and tests that count per case empty it again before each
// one.
std::vector<std::string> s_logs;
void Sink(u32, const char16_t* text) {
    std::string s;
    // Each UTF-16 unit is cut to one char. The phrase searched for is ASCII and survives this;
    // other characters may be garbled, which does no harm because the tests look at how many lines
    // there are, not at their wording.
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("Promotion notice:") != std::string::npos)
        s_logs.push_back(s);
}

// Holds copies of the addresses, not the pointers from the message, so the entries stay readable
// after the broadcast has ended.
std::vector<std::string> s_opened;
std::vector<uintptr_t> s_offers;
// Records the two broadcasts and still hands every message on to FrameDefProc, so the listener
// otherwise behaves as an ordinary frame.
i32 Listener(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_opened.push_back((const char*)wparam);
    if (hdr.msgId == UI_MSG_SHOW_OFFER)
        s_offers.push_back(wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// The texts the notice is written with.
constexpr u32 OFFER_78 = 82404, OFFER_EDITION = 82405, OFFER_OTHER = 81955, TIMED_78 = 82799, TIMED = 81953,
              COUNTDOWN_78 = 82800, COUNTDOWN = 81954, HELD = 83571, DETAIL_LINE = 82406, RETAIL_A = 82767,
              RETAIL_B = 91505, OTHER_TAIL = 82765, NAME_79 = 82764, DETAIL_79 = 82766, DETAIL_81 = 88083;
// The numbers written into RETAIL_A and RETAIL_B. The head text of the same notice keeps the
// promotion's own number, so a retailer edition's notice carries two different numbers.
constexpr u32 NUMBER_79 = 345011, NUMBER_81 = 359267;
// Each edition's account item: the feature less 11.
constexpr u32 ITEM_78 = 67, ITEM_79 = 68, ITEM_81 = 70, ITEM_97 = 86;

// The number goes into a text as a numeric parameter, while name and detail are text ids that have
// to pass through TextEncodeId first.
struct Promotion {
    u32 number, name, detail;
};
// The promotion's record as the account constants give it.
Promotion Record(u32 promotion) {
    // The getters' names do not match the fields: the one ending in Title fills name and the one
    // ending in Name fills detail. Swapping them to make the names agree would break the expected
    // texts.
    return {ConstAccountGetPromotionType(promotion), ConstAccountGetPromotionTitle(promotion, 0),
            ConstAccountGetPromotionName(promotion, 0)};
}

// Builds the opening text: the number, then the name as the first segment, second as the next and,
// if given, third as the one after. The parameter list ends with 0u, so leaving third out takes a
// call of its own.
std::u16string Head(u32 text, u32 number, u32 name, const char16_t* second, const char16_t* third = nullptr) {
    if (third)
        return TextEncode(text, TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1, TextEncodeId(name),
                          TEXT_PARAM_SEGMENT1 + 1, second, TEXT_PARAM_SEGMENT1 + 2, third, 0u);
    return TextEncode(text, TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1, TextEncodeId(name),
                      TEXT_PARAM_SEGMENT1 + 1, second, 0u);
}
std::u16string DetailLine(u32 detail) {
    return TextEncode(DETAIL_LINE, TEXT_PARAM_SEGMENT1, TextEncodeId(detail), 0u);
}
std::u16string Number(u32 text, u32 number) {
    return TextEncode(text, TEXT_PARAM_NUM1, number, 0u);
}
// Joins from left to right: for A, B, C it makes A, then A with B, then that with C. The first
// part is taken as it is, so no concatenation with an empty text gets into the expected value.
std::u16string Join(std::initializer_list<std::u16string> parts) {
    std::u16string out;
    for (const std::u16string& part : parts)
        out = out.empty() ? part : std::u16string(TextConcat(out.c_str(), part.c_str()));
    return out;
}

// Opens real panels under the fixture's root and compares their coded text. The account's items,
// its timers and the log sink are global state, so SetUp puts them in a known condition and
// TearDown undoes them.
class PromotionTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetUiSize(1024, 768);
        UiWindowFixture::SetUp();
        s_logs.clear();
        s_opened.clear();
        s_offers.clear();
        LogSinkAdd(Sink);
        // Starts without items, which means no edition. A test that wants an edition sets its own
        // items before it opens a panel, as the expected wording depends on them.
        GcSetAccountItems(nullptr, 0);
        const FrameId listener = FrameCreate(Root(), FRAME_STYLE_HIDDEN, 2, Listener, 0, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_OPEN_URL);
        FrameRegisterBroadcast(listener, UI_MSG_SHOW_OFFER);
        u32 count = 0;
        // The account client's handlers are copied into a map by message id, so SetTimer can call
        // one directly without a connection.
        const ProtoHandler* handlers = AccountCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_account[handlers[i].id] = handlers[i].handler;
    }
    void TearDown() override {
        // The frames go first, so no panel is left while the items and account state below are
        // reset.
        DestroyRoot();
        GcSetAccountItems(nullptr, 0);
        AccountCliReset();
        LogSinkRemove(Sink);
        UiWindowFixture::TearDown();
    }
    // The account server's timer message {timer, duration, second duration}: the account's
    // promotion is its head timer.
    void SetTimer(u32 timer, u32 seconds) {
        // The first word repeats the message id under which the handler is looked up. The ASSERT
        // ends only this helper when it fails; the calling test runs on.
        const u32 record[4] = {0x14, timer, seconds, seconds};
        ASSERT_EQ(m_account.at(0x14)(record, nullptr), 1u);
    }
    // The words are copied into m_words because the message holds only a pointer to them. They
    // stay valid until the next Open replaces them, but msg itself is a local and is gone once
    // Open returns.
    FrameId Open(u32 type, const std::vector<u32>& words) {
        m_words = words;
        const PromotionMsg msg{type, m_words.data()};
        const FrameId panel = FrameCreate(Root(), 0, 270, GmPromotionProc, (uintptr_t)&msg, nullptr);
        FrameSetRect(panel, {300, 300}, {400, 140});
        FrameLayoutPass();
        return panel;
    }
    // Returns the encoded text, so it can be compared directly with what TextEncode builds. A
    // panel without a text child gives a marker, which keeps that case apart from a child whose
    // text is empty.
    static std::u16string Coded(FrameId panel) {
        const FrameId text = FrameGetChild(panel, GM_PROMOTION_CHILD_TEXT);
        if (!text)
            return u"(no text)";
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }
    // Sends the parent the notification of a clicked link in the text child's name, so no mouse
    // input or laid-out link is needed.
    static void Follow(FrameId panel) {
        FrameNotifyParent(FrameGetChild(panel, GM_PROMOTION_CHILD_TEXT), CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);
    }

    std::vector<u32> m_words;
    std::map<u32, MsgHandler> m_account;
};

TEST_F(PromotionTest, EachTypeAndEditionIsWordedWithItsTexts) {
    const Promotion p3 = Record(3);
    // 2001-01-01 plus 100 days; 1 h 2 min 5 s left.
    constexpr u32 END = 8640000, LEFT = 3725;
    const std::u16string date = ConstTimeFormatDate(TimeSecondsToFile(END));
    const std::u16string left = ConstTimeFormatHms(LEFT);
    const std::u16string otherTail = TextEncodeId(OTHER_TAIL);
    // items are the account's item ids. words are the message's: the promotion first, then for a
    // timed one the seconds left and the end, and for a countdown the seconds left and the flag.
    struct Case {
        const char* what;
        std::vector<u32> items;
        u32 type;
        std::vector<u32> words;
        std::u16string expected;
    };
    // The edition of ITEM_78 has one text of its own per type, with no detail line or tail. Those
    // of ITEM_79 and ITEM_81 replace the detail and end with a retailer line, and ITEM_79 replaces
    // the name too. ITEM_97 changes only the offer's head text.
    const Case cases[] = {
        {"an offer of no edition",
         {},
         GM_PROMOTION_OFFER,
         {3},
         Head(OFFER_OTHER, p3.number, p3.name, TextEncodeId(p3.detail))},
        {"an offer of the own wording's edition",
         {ITEM_78},
         GM_PROMOTION_OFFER,
         {3},
         Head(OFFER_78, p3.number, p3.name, TextEncodeId(p3.detail))},
        {"an offer of the first retailer's edition",
         {ITEM_79},
         GM_PROMOTION_OFFER,
         {3},
         Join({Head(OFFER_EDITION, p3.number, NAME_79, TextEncodeId(DETAIL_79)),
               Number(RETAIL_A, NUMBER_79)})},
        {"an offer of the second retailer's edition",
         {ITEM_81},
         GM_PROMOTION_OFFER,
         {3},
         Join({Head(OFFER_EDITION, p3.number, p3.name, TextEncodeId(DETAIL_81)),
               Number(RETAIL_B, NUMBER_81)})},
        {"an offer of the last edition",
         {ITEM_97},
         GM_PROMOTION_OFFER,
         {3},
         Head(OFFER_EDITION, p3.number, p3.name, TextEncodeId(p3.detail))},
        // The first edition the account holds, in feature order, decides.
        {"two editions held",
         {ITEM_81, ITEM_79},
         GM_PROMOTION_OFFER,
         {3},
         Join({Head(OFFER_EDITION, p3.number, NAME_79, TextEncodeId(DETAIL_79)),
               Number(RETAIL_A, NUMBER_79)})},
        {"a timed promotion",
         {},
         GM_PROMOTION_TIMED,
         {3, LEFT, END},
         Join({Head(TIMED, p3.number, p3.name, date.c_str(), left.c_str()), DetailLine(p3.detail),
               otherTail})},
        {"a timed promotion of the own wording's edition",
         {ITEM_78},
         GM_PROMOTION_TIMED,
         {3, LEFT, END},
         Head(TIMED_78, p3.number, p3.name, date.c_str(), left.c_str())},
        {"a timed promotion of the first retailer's edition",
         {ITEM_79},
         GM_PROMOTION_TIMED,
         {3, LEFT, END},
         Join({Head(TIMED, p3.number, NAME_79, date.c_str(), left.c_str()), DetailLine(DETAIL_79),
               Number(RETAIL_A, NUMBER_79)})},
        {"a timed promotion of the second retailer's edition",
         {ITEM_81},
         GM_PROMOTION_TIMED,
         {3, LEFT, END},
         Join({Head(TIMED, p3.number, p3.name, date.c_str(), left.c_str()), DetailLine(DETAIL_81),
               Number(RETAIL_B, NUMBER_81)})},
        {"a countdown",
         {},
         GM_PROMOTION_COUNTDOWN,
         {3, LEFT, 0},
         Join({Head(COUNTDOWN, p3.number, p3.name, left.c_str()), DetailLine(p3.detail), otherTail})},
        {"a countdown of the own wording's edition",
         {ITEM_78},
         GM_PROMOTION_COUNTDOWN,
         {3, LEFT, 0},
         Head(COUNTDOWN_78, p3.number, p3.name, left.c_str())},
    };
    for (const Case& c : cases) {
        std::vector<u32> words;
        // The item id sits in the low 16 bits with 1 above it: item 67 becomes 0x10043.
        for (u32 item : c.items)
            words.push_back(item | 1u << 16);
        GcSetAccountItems(words.data(), (u32)words.size());
        const FrameId panel = Open(c.type, c.words);
        EXPECT_EQ(Coded(panel), c.expected) << c.what;
        FrameDestroy(panel);
    }
    // The list is not cleared between cases, so this one check covers them all.
    EXPECT_TRUE(s_logs.empty());
}

TEST_F(PromotionTest, TheCountdownShowsSecondsBelowAMinuteAndStopsAtZero) {
    const Promotion p2 = Record(2);
    const std::u16string tail = Join({DetailLine(p2.detail), std::u16string(TextEncodeId(OTHER_TAIL))});
    // Only the time part differs between the expectations below; head and tail are the same
    // throughout.
    const auto countdown = [&](const char16_t* left) {
        return Join({Head(COUNTDOWN, p2.number, p2.name, left), tail});
    };
    // 60 s left is a minute: the duration; 59.6 s is below it: a count of seconds.
    for (const float elapsed : {1.0f, 1.4f}) {
        const FrameId panel = Open(GM_PROMOTION_COUNTDOWN, {2, 61, 0});
        EXPECT_EQ(Coded(panel), countdown(ConstTimeFormatHms(61)));
        FrameTimersAdvance(elapsed);
        // The choice of form uses the unrounded time. 61 - 1.0 = 60 gives the duration, while 61 -
        // 1.4 = 59.6 gives a count of seconds, although that count also reads 60.
        EXPECT_EQ(Coded(panel), elapsed == 1.0f ? countdown(ConstTimeFormatHms(60))
                                                : countdown(ConstTimeFormatUnit({TIME_UNIT_SECOND, 60})))
            << elapsed;
        // Both runs now show 59: 60 - 1 is exactly that, and 59.6 - 1 = 58.6 is rounded to it.
        FrameTimersAdvance(1.0f);
        EXPECT_EQ(Coded(panel), countdown(ConstTimeFormatUnit({TIME_UNIT_SECOND, 59}))) << elapsed;
        FrameDestroy(panel);
    }
    // The same boundary asked of the text function directly, without a panel or timer in between.
    EXPECT_EQ(GmPromotionText(GM_PROMOTION_COUNTDOWN, 2, GM_PROMOTION_FEATURE_NONE, 59.6f, 0, 0),
              countdown(ConstTimeFormatUnit({TIME_UNIT_SECOND, 60})));
    EXPECT_EQ(GmPromotionText(GM_PROMOTION_COUNTDOWN, 2, GM_PROMOTION_FEATURE_NONE, 60.0f, 0, 0),
              countdown(ConstTimeFormatHms(60)));

    // The time left never goes below 0, and the clock stops there.
    const FrameId ending = Open(GM_PROMOTION_COUNTDOWN, {2, 1, 0});
    // The first second uses up the time left; the second one would take it to -1 if it were not
    // held at 0.
    FrameTimersAdvance(1.0f);
    FrameTimersAdvance(1.0f);
    const std::u16string zero = countdown(ConstTimeFormatUnit({TIME_UNIT_SECOND, 0}));
    EXPECT_EQ(Coded(ending), zero);
    // A notice rewritten at 0 would look the same as one left alone, so another text is put in its
    // place. If the timer still ran, it would overwrite this one.
    CtlTextMlSetText(FrameGetChild(ending, GM_PROMOTION_CHILD_TEXT), TextEncodeId(1));
    FrameTimersAdvance(5.0f);
    EXPECT_EQ(Coded(ending), std::u16string(TextEncodeId(1))) << "the timer ran on after 0";
    FrameDestroy(ending);
}

TEST_F(PromotionTest, AFlaggedCountdownShowsTheAccountsPromotionWithoutTime) {
    // No promotion held: the one given.
    const Promotion p1 = Record(1), p4 = Record(4);
    // The text for a flagged countdown has no place for a time, so the 90 seconds in the messages
    // below do not show up in it.
    const auto held = [](const Promotion& p) { return Head(HELD, p.number, p.name, TextEncodeId(p.detail)); };
    FrameId panel = Open(GM_PROMOTION_COUNTDOWN, {1, 90, 1});
    EXPECT_EQ(Coded(panel), held(p1));
    FrameDestroy(panel);
    // The account's promotion 4 replaces it, and no time runs.
    SetTimer(4, 600);
    panel = Open(GM_PROMOTION_COUNTDOWN, {1, 90, 1});
    EXPECT_EQ(Coded(panel), held(p4));
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(Coded(panel), held(p4));
    FrameDestroy(panel);
    // Without the flag the promotion given stands.
    panel = Open(GM_PROMOTION_COUNTDOWN, {1, 90, 0});
    EXPECT_EQ(Coded(panel), Join({Head(COUNTDOWN, p1.number, p1.name, ConstTimeFormatHms(90)),
                                  DetailLine(p1.detail), std::u16string(TextEncodeId(OTHER_TAIL))}));
    FrameDestroy(panel);
    EXPECT_TRUE(s_logs.empty());
}

TEST_F(PromotionTest, TheLinkOpensTheRetailersPagesOrAsksForTheOfferBox) {
    // pages lists the addresses in the order in which they must be opened; the whole list is
    // compared, so an extra, missing or swapped page fails.
    struct Case {
        const char* what;
        u32 item;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {"the first retailer's edition",
         ITEM_79,
         {DeployGetText("url.retailer79a"), DeployGetText("url.retailer79b")}},
        {"the second retailer's edition", ITEM_81, {DeployGetText("url.retailer81")}},
    };
    for (const Case& c : cases) {
        s_opened.clear();
        const u32 word = c.item | 1u << 16;
        GcSetAccountItems(&word, 1);
        const FrameId panel = Open(GM_PROMOTION_OFFER, {0});
        Follow(panel);
        EXPECT_EQ(s_opened, c.pages) << c.what;
        EXPECT_TRUE(s_offers.empty()) << c.what;
        // Opening a retailer's page leaves the panel standing, unlike the offer box below.
        EXPECT_TRUE(FrameIsValid(panel) && !FrameIsDestroying(panel)) << c.what;
        FrameDestroy(panel);
    }
    // Guards the comparison above, which would also hold if both sides were empty texts.
    EXPECT_FALSE(std::string(DeployGetText("url.retailer79a")).empty());

    // Any other edition: the root's offer box, and the panel goes.
    s_opened.clear();
    GcSetAccountItems(nullptr, 0);
    const FrameId panel = Open(GM_PROMOTION_TIMED, {5, 100, 1000});
    Follow(panel);
    EXPECT_TRUE(s_opened.empty());
    // Exactly one request, with the value 1. The list needs no clearing first, as the loop has
    // checked that it is still empty.
    EXPECT_EQ(s_offers, std::vector<uintptr_t>{1});
    // The panel may be gone already or only marked for destruction; either counts, and the test
    // does not destroy it again.
    EXPECT_TRUE(!FrameIsValid(panel) || FrameIsDestroying(panel));
}

TEST_F(PromotionTest, MessagesTheTablesLackAreLoggedAndShowNothing) {
    // The messages in the table point into these arrays, so they must outlive the loop. Promotion
    // 0 is valid and 10 is not.
    const u32 tenth[1] = {10}, first[1] = {0};
    struct Case {
        const char* what;
        PromotionMsg msg;
        bool valid;
    };
    const Case cases[] = {
        {"an offer of promotion 0", {GM_PROMOTION_OFFER, first}, true},
        {"type 3", {3, first}, false},
        {"a type far past the last", {0xFFFFFFFF, first}, false},
        {"promotion 10", {GM_PROMOTION_OFFER, tenth}, false},
        {"no words", {GM_PROMOTION_OFFER, nullptr}, false},
    };
    for (const Case& c : cases) {
        s_logs.clear();
        EXPECT_EQ(GmPromotionMsgIsValid(c.msg), c.valid) << c.what;
        // Counted before the panel is created, because the panel is given the same message and may
        // log it again.
        EXPECT_EQ(s_logs.size(), c.valid ? 0u : 1u) << c.what;
        const FrameId panel = FrameCreate(Root(), 0, 270, GmPromotionProc, (uintptr_t)&c.msg, nullptr);
        // A refused message still yields a frame, but one without a text child.
        EXPECT_EQ(FrameGetChild(panel, GM_PROMOTION_CHILD_TEXT) != 0, c.valid) << c.what;
        FrameDestroy(panel);
    }
    s_logs.clear();
    // Created with no message at all, which is logged once and leaves the panel without text.
    const FrameId none = FrameCreate(Root(), 0, 270, GmPromotionProc, 0, nullptr);
    EXPECT_EQ(FrameGetChild(none, GM_PROMOTION_CHILD_TEXT), 0u);
    EXPECT_EQ(s_logs.size(), 1u);
    FrameDestroy(none);

    // An account promotion past the table leaves the one given, logged.
    SetTimer(12, 600);
    // Cleared after the timer is set, so the count below holds only what opening the panel logs.
    s_logs.clear();
    const Promotion p2 = Record(2);
    const FrameId panel = Open(GM_PROMOTION_COUNTDOWN, {2, 90, 1});
    // Promotion 12 cannot be shown, so promotion 2 from the message stays, still in the flagged
    // wording without a time.
    EXPECT_EQ(Coded(panel), Head(HELD, p2.number, p2.name, TextEncodeId(p2.detail)));
    EXPECT_EQ(s_logs.size(), 1u);
    FrameDestroy(panel);
}

}  // namespace GmPromotionTest
