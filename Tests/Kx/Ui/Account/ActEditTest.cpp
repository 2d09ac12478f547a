// The account settings window: the page it opens with for the account's kind, the type buttons
// that choose where next leads (every change is made on the account web page), cancel and the
// portal link; the address page's rule, its record layout and its country list. Expected pages,
// addresses and offsets are written out from the documented behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstCountry.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Ui/Account/ActEdit.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/UiWindowFixture.h"

namespace ActEditTests {

namespace {

// Filled by RootProc, which as a free procedure has no fixture to reach, so the list is static.
// SetUp empties it, and a test that compares the whole list empties it again between rounds.
std::vector<std::string> s_urls;  // addresses the window asked to open
std::vector<u32> s_notes;         // notifications the window or page raised

// Stands in for the game's shell as the root frame's procedure: it records what the window or page
// sends upwards, and the tests then compare the lists exactly, so a missing, extra or repeated
// message fails.
i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The root asks for the open-address broadcast as soon as it exists, before a test creates a
    // window that could send one.
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterBroadcast(hdr.frameId, UI_MSG_OPEN_URL);
    if (hdr.msgId == UI_MSG_OPEN_URL) {
        // The text is copied into a std::string, so the sender's buffer need not outlive the
        // message.
        s_urls.push_back(reinterpret_cast<const char*>(wparam));
        return 1;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        // Only the controls' and windows' own notifications, from FRAME_NOTIFY_EX up, are kept;
        // lower ones would upset the exact lists the tests expect.
        if (n->notifyId >= FRAME_NOTIFY_EX)
            s_notes.push_back(n->notifyId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Expected addresses come from the default URL builder by id, so the tests check which address is
// opened, not how its text is spelled.
std::string UrlOf(u32 urlId) {
    char url[256] = {};
    UrlBuildDefault(urlId, sizeof(url), url);
    return url;
}

class ActEditTest : public UiWindowFixture {
protected:
    // The order matters: the root procedure is set before the base SetUp runs, and Root() is read
    // only after it.
    void SetUp() override {
        s_urls.clear();
        s_notes.clear();
        SetRootProc(RootProc);
        UiWindowFixture::SetUp();
        m_root = Root();
    }
    // The frames go first, while the account value and the transactions are still there; then both
    // are cleared so that no kind set by Open carries over to the next test.
    void TearDown() override {
        FrameDestroy(m_root);
        GcSetAccountValue(0);
        GcTransDestroyAll();
        UiWindowFixture::TearDown();
    }

    // The kind must be set before the window is created, since the first page depends on it. Each
    // call overwrites m_window, so a test that opens several windows destroys each one itself; the
    // last may be left to TearDown.
    void Open(u32 style, u32 kind) {
        GcSetAccountValue(kind);
        m_window = FrameCreate(m_root, style, 2, ActEditProc, 0, nullptr);
        ASSERT_TRUE(m_window);
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_window, id); }
    // False both for a child that was never created and for one that is hidden. Enabled works the
    // same way, so a false answer alone does not say which.
    bool Shown(u32 id) const { return Child(id) && FrameIsShown(Child(id)); }
    bool Enabled(u32 id) const { return Child(id) && FrameIsEnabled(Child(id)); }
    // Sends the button its click message directly, with no mouse position involved. A failed
    // assertion leaves only this helper; the calling test runs on.
    static void Click(FrameId button) {
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    }

    FrameId m_root = 0, m_window = 0;
};

// The page the window opens with: the reset notice for its style, else the type page of the
// account's kind; the account-name button only on the plain type pages.
TEST_F(ActEditTest, OpensThePageOfTheAccountKind) {
    struct Case {
        u32 style, kind, state;
    };
    // The style wins over the kind: kind 8 opens the portal page with style 0, but the reset
    // notice with the password-reset style.
    const Case cases[] = {
        {0, 0, ACT_EDIT_STATE_TYPE},
        {0, 4, ACT_EDIT_STATE_TYPE_COIN_B},
        {0, 13, ACT_EDIT_STATE_TYPE_COIN_B},
        {0, 8, ACT_EDIT_STATE_TYPE_PORTAL},
        {0, 9, ACT_EDIT_STATE_TYPE_COIN_A},
        {0, 5, ACT_EDIT_STATE_TYPE},
        {ACT_EDIT_STYLE_PASSWORD_RESET, 8, ACT_EDIT_STATE_PASSWORD_RESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " kind " << c.kind);
        EXPECT_EQ(ActEditFirstState(c.style, c.kind), c.state);
        Open(c.style, c.kind);
        // The reset notice is the one page without type buttons, so the checks below are either
        // equal to this flag or its opposite.
        const bool typePage = c.state != ACT_EDIT_STATE_PASSWORD_RESET;
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_TYPE_PASSWORD), typePage);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_TYPE_NAME), c.state == ACT_EDIT_STATE_TYPE);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_NEXT), typePage);
        EXPECT_FALSE(Enabled(ACT_EDIT_CHILD_NEXT)) << "nothing chosen yet";
        EXPECT_TRUE(Shown(ACT_EDIT_CHILD_CANCEL));
        EXPECT_FALSE(Shown(ACT_EDIT_CHILD_PREV)) << "the first page has no way back";
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_PASSWORD_RESET), !typePage);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_RESET), !typePage);
        // On the type pages this holds with no reset button shown; in the reset case the line
        // above has proved the button is there, so here it is truly disabled.
        EXPECT_FALSE(Enabled(ACT_EDIT_CHILD_RESET)) << "the reset notice never resets by itself";
        EXPECT_TRUE(Shown(ACT_EDIT_CHILD_TITLE));
        FrameDestroy(m_window);
    }
    EXPECT_TRUE(s_urls.empty());
}

// Every type button of every type page, and where it leads.
TEST_F(ActEditTest, TypeButtonsLeadWhereTheirPageSays) {
    // The state count doubles as the answer for a button that leads nowhere.
    constexpr u32 NO = ACT_EDIT_STATES;
    struct Case {
        u32 page, name, password, address;
    };
    // The last two rows differ only in the name button: TYPE_NAME leads to WEB_5 and TYPE to
    // EMAIL, while password and address lead to the same pages from both.
    const Case cases[] = {
        {ACT_EDIT_STATE_TYPE_COIN_A, NO, ACT_EDIT_STATE_WEB_7, ACT_EDIT_STATE_WEB_7},
        {ACT_EDIT_STATE_TYPE_COIN_B, NO, ACT_EDIT_STATE_WEB_6, ACT_EDIT_STATE_WEB_6},
        {ACT_EDIT_STATE_TYPE_COIN_C, NO, ACT_EDIT_STATE_WEB_9, ACT_EDIT_STATE_WEB_8},
        {ACT_EDIT_STATE_TYPE_PORTAL, NO, ACT_EDIT_STATE_PASSWORD, ACT_EDIT_STATE_WEB_10},
        {ACT_EDIT_STATE_TYPE_NAME, ACT_EDIT_STATE_WEB_5, ACT_EDIT_STATE_PASSWORD, ACT_EDIT_STATE_ADDRESS},
        {ACT_EDIT_STATE_TYPE, ACT_EDIT_STATE_EMAIL, ACT_EDIT_STATE_PASSWORD, ACT_EDIT_STATE_ADDRESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ActEditTypeTarget(c.page, ACT_EDIT_CHILD_TYPE_NAME), c.name);
        EXPECT_EQ(ActEditTypeTarget(c.page, ACT_EDIT_CHILD_TYPE_PASSWORD), c.password);
        EXPECT_EQ(ActEditTypeTarget(c.page, ACT_EDIT_CHILD_TYPE_ADDRESS), c.address);
    }
    EXPECT_EQ(ActEditTypeTarget(ACT_EDIT_STATE_EMAIL, ACT_EDIT_CHILD_TYPE_PASSWORD), NO) << "not a type page";
}

// Choosing a type enables next; next sends the player to the account web page and the window
// stays where it is. Cancel closes it.
TEST_F(ActEditTest, NextOpensTheAccountWebPageAndCancelCloses) {
    for (u32 button : {ACT_EDIT_CHILD_TYPE_NAME, ACT_EDIT_CHILD_TYPE_PASSWORD, ACT_EDIT_CHILD_TYPE_ADDRESS}) {
        SCOPED_TRACE(button);
        // The check below compares the whole list, so the address opened in the previous round
        // must go.
        s_urls.clear();
        Open(0, 0);
        Click(Child(button));
        ASSERT_TRUE(Enabled(ACT_EDIT_CHILD_NEXT));
        Click(Child(ACT_EDIT_CHILD_NEXT));
        EXPECT_EQ(s_urls, std::vector<std::string>{UrlOf(17)});
        EXPECT_TRUE(Shown(ACT_EDIT_CHILD_TYPE_PASSWORD)) << "the type page stays";
        // The address button's target is the address page, yet next must not create it here.
        EXPECT_FALSE(Child(ACT_EDIT_CHILD_ADDRESS)) << "the web page makes the change, not the window";
        FrameDestroy(m_window);
    }

    s_notes.clear();
    Open(0, 9);
    Click(Child(ACT_EDIT_CHILD_CANCEL));
    // Closing is seen as a single notification to the root, which records it.
    EXPECT_EQ(s_notes, std::vector<u32>{ACT_EDIT_NOTIFY_CLOSED});
}

// The portal page's explanation links to the portal's account page; the reset notice learns its
// page from the window.
TEST_F(ActEditTest, PortalLinkAndNoticePage) {
    Open(0, 8);
    ASSERT_TRUE(Shown(ACT_EDIT_CHILD_PORTAL_EXPLAIN));
    // The click is imitated by the notification the text control would send to its parent, so no
    // link has to be hit on screen.
    FrameNotifyParent(Child(ACT_EDIT_CHILD_PORTAL_EXPLAIN), CTLTEXTML_NOTIFY_LINK_CLICK, 1, 0);
    EXPECT_EQ(s_urls, std::vector<std::string>{UrlOf(34)});
    FrameDestroy(m_window);

    Open(ACT_EDIT_STYLE_PASSWORD_RESET, 0);
    ASSERT_TRUE(Child(ACT_EDIT_CHILD_PASSWORD_RESET));
    // The notice's user data holds the state number of the page it is to show.
    EXPECT_EQ(FrameGetUserData(Child(ACT_EDIT_CHILD_PASSWORD_RESET)), (uintptr_t)ACT_EDIT_STATE_PASSWORD_RESET);
    s_notes.clear();
    FrameNotifyParent(Child(ACT_EDIT_CHILD_PASSWORD_RESET), ACT_EDIT_WEB_NOTIFY_CLOSE, 0, 0);
    EXPECT_EQ(s_notes, std::vector<u32>{ACT_EDIT_NOTIFY_CLOSED}) << "the notice closes the window as cancel does";
}

// ---- The address page ---------------------------------------------------------------------------

ActAddressRecord Complete() {
    ActAddressRecord r{};
    std::memcpy(r.firstName, u"Rowan", 12);
    std::memcpy(r.lastName, u"Ash", 8);
    std::memcpy(r.address1, u"1 Mill Lane", 24);
    std::memcpy(r.postal, u"12345", 12);
    std::memcpy(r.city, u"Thornvale", 20);
    std::memcpy(r.country, u"CA", 6);
    return r;
}

TEST(ActAddress, RuleNeedsEveryFieldButOneAddressLineAndAChosenCountry) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(ActAddressRecord&);
        bool valid;
    };
    const Case cases[] = {
        {"complete", [](ActAddressRecord&) {}, true},
        {"only the second line", [](ActAddressRecord& r) { std::swap(r.address1, r.address2); }, true},
        {"no address line", [](ActAddressRecord& r) { r.address1[0] = 0; }, false},
        {"no first name", [](ActAddressRecord& r) { r.firstName[0] = 0; }, false},
        {"no last name", [](ActAddressRecord& r) { r.lastName[0] = 0; }, false},
        {"no city", [](ActAddressRecord& r) { r.city[0] = 0; }, false},
        {"no postal code", [](ActAddressRecord& r) { r.postal[0] = 0; }, false},
        {"the row of no country", [](ActAddressRecord& r) { std::memcpy(r.country, u"__", 6); }, false},
        {"no country at all", [](ActAddressRecord& r) { r.country[0] = 0; }, false},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh record, so one case's missing field cannot make the next one
        // fail.
        ActAddressRecord r = Complete();
        c.edit(r);
        EXPECT_EQ(ActAddressIsValid(r), c.valid) << c.what;
    }
}

TEST(ActAddress, CountryOrderPutsTheMainCountriesFirst) {
    struct Row {
        const char* code;
        const char16_t* name;
    };
    // Shuffled; the names are not those of the codes, so that the head order shows it is by code.
    std::vector<Row> rows = {
        {"US", u"Zz"},      {"AU", u"australia"}, {"GB", u"Aa"},      {"__", u"Zzz"},     {"NZ", u"New Zealand"},
        {"ES", u"Spain"},   {"CA", u"Canada"},    {"AT", u"Austria"}, {"IT", u"Italy"},   {"DE", u"Germany"},
        {"FR", u"France"},  {"BE", u"belgium"},
    };
    // Row a sorts before b when b comes after a, hence the swapped arguments. std::sort needs a
    // strict order, which is why the loop at the end checks that no row comes after itself.
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return ActCountryAfter(b.code, b.name, a.code, a.name); });
    std::vector<std::string> codes;
    for (const Row& r : rows)
        codes.push_back(r.code);
    // The head, up to US, follows a fixed order of codes: GB stays behind ES although its name
    // here is "Aa". The rest go by name without regard to case: "australia", "Austria", "belgium",
    // "New Zealand". A case-sensitive order would put the two lower-case names last.
    const std::vector<std::string> expected = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US", "AU", "AT", "BE", "NZ"};
    EXPECT_EQ(codes, expected);
    for (const Row& a : rows)
        EXPECT_FALSE(ActCountryAfter(a.code, a.name, a.code, a.name)) << "a row is never after itself";
}

// Creates the address page directly under the root, without the settings window around it, so that
// its notifications arrive in s_notes.
class ActAddressPageTest : public ActEditTest {
protected:
    void SetUp() override {
        ActEditTest::SetUp();
        m_page = FrameCreate(m_root, 0, 1, ActCrAddressProc, 0, nullptr);
        ASSERT_TRUE(m_page);
    }
    FrameId Field(u32 id) const { return FrameGetChild(m_page, id); }
    // Sends one character message per UTF-16 unit, so the page reacts after each letter as it does
    // to a player's typing.
    void Type(u32 id, const char16_t* text) {
        const FrameId edit = Field(id);
        ASSERT_TRUE(edit);
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    u32 Mark() const {
        HFrameImageList list = nullptr;
        u32 index = 0;
        CtlImageListGetImage(Field(ACT_CR_ADDRESS_CHILD_MARK), &list, &index);
        // The call hands out a handle to the image list, which is closed here; only the index
        // tells which mark is shown.
        if (list)
            HandleClose(list);
        return index;
    }
    std::string SelectedCode() {
        ActAddressRecord r{};
        FrameSendMessage(m_page, ACT_CR_ADDRESS_MSG_GET, (uintptr_t)&r, 0);
        // A "+" is added if a third character follows the code, so a longer or unterminated code
        // cannot pass for a two-letter one.
        return std::string{(char)r.country[0], (char)r.country[1]} + (r.country[2] ? "+" : "");
    }
    // Rows are in display order, so a country's row must be looked up through its item value; the
    // null index means that no row has the code.
    u32 RowOf(const char* code) {
        const FrameId list = Field(ACT_CR_ADDRESS_CHILD_COUNTRY);
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i) {
            const u32 value = CtlDropListGetItemValue(list, i);
            // The row of no country carries a value outside the table, which must not be used to
            // look up a code.
            const char* c = value < COUNTRIES ? ConstCountryGetCode(value) : "__";
            if (!std::strcmp(c, code))
                return i;
        }
        return CTL_DROPLIST_INDEX_NULL;
    }
    FrameId m_page = 0;
};

// Typing the address: the mark and the page's notification follow the rule; the country must be
// chosen from the list.
TEST_F(ActAddressPageTest, TypingFollowsTheRule) {
    EXPECT_EQ(SelectedCode(), "__") << "no country chosen at first";
    EXPECT_EQ(Mark(), (u32)UI_RULE_MARK_FAILS);
    Type(ACT_CR_ADDRESS_CHILD_FIRST_NAME, u"Rowan");
    Type(ACT_CR_ADDRESS_CHILD_LAST_NAME, u"Ash");
    Type(ACT_CR_ADDRESS_CHILD_ADDRESS2, u"1 Mill Lane");
    Type(ACT_CR_ADDRESS_CHILD_CITY, u"Thornvale");
    // Only the postal code's notifications are counted below: five characters, five notifications.
    s_notes.clear();
    Type(ACT_CR_ADDRESS_CHILD_POSTAL, u"12345");
    EXPECT_EQ(s_notes, std::vector<u32>(5, ACT_CR_ADDRESS_NOTIFY_INVALID)) << "still no country";
    EXPECT_EQ(Mark(), (u32)UI_RULE_MARK_FAILS);

    const FrameId list = Field(ACT_CR_ADDRESS_CHILD_COUNTRY);
    CtlDropListSetSelection(list, RowOf("DE"));
    // Emptied after the selection is set, so that the one notification expected below answers the
    // message sent by hand.
    s_notes.clear();
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, RowOf("DE"), 0);
    EXPECT_EQ(s_notes, std::vector<u32>{ACT_CR_ADDRESS_NOTIFY_VALID});
    EXPECT_EQ(Mark(), (u32)UI_RULE_MARK_HOLDS);
}

// Message 70 writes each field at its byte offset; message 71 loads a record and finds its
// country whatever the letters' case.
TEST_F(ActAddressPageTest, RecordLayoutAndLoadedCountry) {
    ActAddressRecord in = Complete();
    // Mixed case going in and "AU" coming out below shows that the page gives back the table's
    // code, not the loaded text.
    std::memcpy(in.country, u"Au", 6);
    s_notes.clear();
    FrameSendMessage(m_page, ACT_CR_ADDRESS_MSG_LOAD, (uintptr_t)&in, 0);
    // The mark and the notification part ways here: the record satisfies the rule, so the mark
    // holds, but the page still reports invalid until something is edited.
    EXPECT_EQ(s_notes, std::vector<u32>{ACT_CR_ADDRESS_NOTIFY_INVALID}) << "a loaded address is not a change";
    EXPECT_EQ(Mark(), (u32)UI_RULE_MARK_HOLDS);

    u8 bytes[380];
    // With a filled buffer, the empty second address line reads as empty only if the page wrote
    // its terminator; a zeroed buffer would hide an untouched field.
    std::memset(bytes, 0xCD, sizeof(bytes));
    FrameSendMessage(m_page, ACT_CR_ADDRESS_MSG_GET, (uintptr_t)bytes, 0);
    const auto at = [&](u32 offset) {
        std::u16string text;
        // Joins two bytes into a little-endian UTF-16 unit, 0x41 0x00 giving 'A', and stops at the
        // first unit that is zero.
        for (u32 i = offset; bytes[i] | bytes[i + 1]; i += 2)
            text += (char16_t)(bytes[i] | bytes[i + 1] << 8);
        return text;
    };
    // The distance to the next offset bounds a field: the first name has 60 - 4 = 56 bytes, or 28
    // units with its terminator, and the postal code 268 - 244 = 24 bytes, or 12 units.
    EXPECT_EQ(at(4), u"Rowan");
    EXPECT_EQ(at(60), u"Ash");
    EXPECT_EQ(at(116), u"1 Mill Lane");
    EXPECT_EQ(at(180), u"");
    EXPECT_EQ(at(244), u"12345");
    EXPECT_EQ(at(268), u"Thornvale");
    EXPECT_EQ(at(324), u"AU");

    // AU is still selected from the first load, so this also shows that an unknown code clears an
    // earlier choice.
    std::memcpy(in.country, u"ZZ", 6);
    FrameSendMessage(m_page, ACT_CR_ADDRESS_MSG_LOAD, (uintptr_t)&in, 0);
    EXPECT_EQ(SelectedCode(), "__") << "an unknown code chooses no country";
    // Eight bytes are three letters and the terminator; a comparison of only the first two letters
    // would wrongly choose AU.
    std::memcpy(in.country, u"AUS", 8);
    FrameSendMessage(m_page, ACT_CR_ADDRESS_MSG_LOAD, (uintptr_t)&in, 0);
    EXPECT_EQ(SelectedCode(), "__") << "a longer code is not AU";
}

// The list holds the row of no country and every country of the table once.
TEST_F(ActAddressPageTest, CountryListHoldsEveryCountryOnce) {
    const FrameId list = Field(ACT_CR_ADDRESS_CHILD_COUNTRY);
    ASSERT_EQ(CtlDropListGetCount(list), COUNTRIES + 1);
    // One slot per country value, plus slot COUNTRIES for the row of no country.
    std::vector<u32> seen(COUNTRIES + 1, 0);
    for (u32 i = 0; i < COUNTRIES + 1; ++i)
        ++seen[CtlDropListGetItemValue(list, i)];
    // There are as many rows as slots, so a value listed twice would leave another slot at 0 and
    // lower this count.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), (long)COUNTRIES + 1);
}

}  // namespace

}  // namespace ActEditTests
