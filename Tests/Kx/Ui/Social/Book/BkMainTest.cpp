// The book window over the item client that the sandbox's game server feeds: opening and
// toggling, rebuilding without closing, closing when the book leaves the bags or the server
// closes it (with its voice), the three book requests as the sandbox decodes them, and book
// items the tables do not hold refused without opening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace BkMainTests {

using namespace ItemTest;

namespace {

constexpr u32 BOOK_ITEM = 10, PAGE_ITEM = 20, LETTER_ITEM = 30, TEXT_BOOK_ITEM = 40, ODD_ITEM = 50;

u32 CodeWord(u32 id, u32 value) {
    return (id << 20) | value;
}

// An item with its book and page mask, in the basic bag (id 11) at a slot.
std::string BookItem(u32 item, u32 book, u32 mask, u32 slot) {
    return "0x160 " + std::to_string(item) + " 1 11 0 0 0 0 0 0 900 1 \"\" " +
           std::to_string(CodeWord(647, book)) + " " + std::to_string(CodeWord(648, mask)) + "\n0x13d 1 " +
           std::to_string(item) + " 11 " + std::to_string(slot) + "\n";
}

const std::string SETUP =
    "0x143 1 0\n"
    "0x15d 100 1 3 0 0 0 0 0 0\n"
    "0x13e 1 1 0 11 20 100\n" +
    BookItem(BOOK_ITEM, 0, 0x5, 0) +                            // pages 1 and 3 in the book
    "0x160 20 1 11 0 0 0 0 0 0 27 1 \"\"\n0x13d 1 20 11 1\n" +  // the second page, carried
    BookItem(LETTER_ITEM, 1, 0, 2) + BookItem(TEXT_BOOK_ITEM, 7, 0, 3);

struct Voice {
    u32 agent, file, flags;
    bool operator==(const Voice&) const = default;
};
std::vector<Voice> s_voices;

class BkMain : public Fixture {
protected:
    void SetUp() override {
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        s_voices.clear();
        GmUiProcs procs{};
        procs.charGetControlledAgent = [] { return 7u; };
        procs.charPlayVoice = [](u32 agent, u32 file, u32 flags) {
            s_voices.push_back({agent, file, flags});
        };
        GmSetUiProcs(&procs);
        Play(SETUP);
        m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    }
    void TearDown() override {
        if (FrameIsValid(m_window))
            FrameDestroy(m_window);
        GmSetUiProcs(nullptr);
        PrefUnload();
    }
    void Open(u32 item, u32 voice = 0) {
        const uintptr_t words[2] = {item, voice};
        FrameSendMessage(m_window, BK_MSG_OPEN, (uintptr_t)words, 2);
    }
    void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
        const std::vector<uintptr_t> w(words);
        FrameBroadcast(msg, (uintptr_t)w.data(), (uintptr_t)w.size());
    }
    FrameId Content() const { return FrameGetChild(m_window, BK_CHILD_CONTENT); }
    bool Open() const { return FrameIsValid(m_window); }
    // What the content tells the window.
    void Notify(u32 notifyId, uintptr_t data) { FrameNotifyParent(Content(), notifyId, data, 0); }
    // The item requests (100 to 102) the sandbox has decoded.
    std::vector<std::vector<u32>> Sent(u32 id) {
        Flush();
        Settle(50);
        std::vector<std::vector<u32>> out;
        for (const SbGcRequest& r : RequestsOf(id, 0)) {
            std::vector<u32> words;
            for (u32 i = 0; 4 * i + 4 <= r.msg.size(); ++i)
                words.push_back(r.Word(4 * i));
            out.push_back(words);
        }
        return out;
    }

    FrameId m_window = 0;
};

}  // namespace

TEST_F(BkMain, OpeningTheOpenBookClosesItAndARebuildKeepsTheContent) {
    Open(BOOK_ITEM);
    ASSERT_TRUE(Open());
    const BookContext* c = BkContextFind();
    ASSERT_NE(c, nullptr);
    // Book 0: four pages and the contents; its item's mask places pages 1 and 3.
    EXPECT_EQ(c->book, 0u);
    EXPECT_EQ(c->type, 0u);
    EXPECT_EQ(c->pageCount, 5u);
    EXPECT_EQ(c->pageMask, 0x5u);
    const FrameId content = Content();
    ASSERT_NE(content, 0u);
    EXPECT_TRUE(BkPageInBook(1));
    EXPECT_FALSE(BkPageInBook(2));
    EXPECT_TRUE(BkPageInBook(3));

    // The item changed (its mask grew): rebuilt, the window and its content frame kept.
    More(BookItem(BOOK_ITEM, 0, 0x7, 0));
    Broadcast(UI_MSG_ITEM_CHANGED, {BOOK_ITEM});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Content(), content);
    EXPECT_EQ(BkContextFind()->pageMask, 0x7u);
    // Another item's change and an item entering a bag leave it as it is.
    Broadcast(UI_MSG_ITEM_CHANGED, {PAGE_ITEM});
    Broadcast(UI_MSG_ITEM_ADDED, {1, PAGE_ITEM, 0, 1});
    EXPECT_EQ(Content(), content);

    // A book of another type replaces the content; opening it again closes the window.
    Open(LETTER_ITEM);
    ASSERT_TRUE(Open());
    EXPECT_NE(Content(), content);
    EXPECT_EQ(BkContextFind()->type, 3u);
    Open(LETTER_ITEM);
    EXPECT_FALSE(Open());
    EXPECT_EQ(BkContextFind(), nullptr);
}

TEST_F(BkMain, TheBookLeavingTheBagsOrTheServerClosesIt) {
    Open(BOOK_ITEM);
    Broadcast(UI_MSG_ITEM_REMOVED, {1, PAGE_ITEM, 0, 1});
    EXPECT_TRUE(Open()) << "another item leaving only refreshes the pages";
    Broadcast(UI_MSG_ITEM_REMOVED, {1, BOOK_ITEM, 0, 0});
    EXPECT_FALSE(Open());

    // The server's close with a voice plays it on the player's character, with the flag that
    // keeps it from playing over a voice still playing.
    m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    Open(BOOK_ITEM, 4242);
    EXPECT_EQ(s_voices, (std::vector<Voice>{{7, 4242, 4}}));
    Broadcast(UI_MSG_ITEM_NOTICE_135, {5151});
    EXPECT_FALSE(Open());
    EXPECT_EQ(s_voices, (std::vector<Voice>{{7, 4242, 4}, {7, 5151, 4}}));

    // The content's close.
    m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    Open(BOOK_ITEM);
    Notify(BK_NOTIFY_CLOSE, 0);
    EXPECT_FALSE(Open());
}

TEST_F(BkMain, TheContentsNotificationsBecomeTheBookRequests) {
    Open(BOOK_ITEM);
    Notify(BK_NOTIFY_ACTION, 0);
    Notify(BK_NOTIFY_PLACE, 2);   // the carried second page (model 27) into slot 1
    Notify(BK_NOTIFY_PLACE, 4);   // no item of the fourth page is carried: nothing
    Notify(BK_NOTIFY_REMOVE, 3);  // the third page out, to no bag
    // The contents and pages past the book are never asked for.
    Notify(BK_NOTIFY_PLACE, 0);
    Notify(BK_NOTIFY_REMOVE, 0);
    Notify(BK_NOTIFY_PLACE, 5);
    Notify(BK_NOTIFY_REMOVE, 99);
    EXPECT_EQ(Sent(0x64), (std::vector<std::vector<u32>>{{0x64, BOOK_ITEM}}));
    EXPECT_EQ(Sent(0x65), (std::vector<std::vector<u32>>{{0x65, BOOK_ITEM, PAGE_ITEM, 1}}));
    EXPECT_EQ(Sent(0x66), (std::vector<std::vector<u32>>{{0x66, BOOK_ITEM, 2, 0, 0xFF}}));
    EXPECT_TRUE(Logged("a place request for page 0"));
    EXPECT_TRUE(Logged("a take out request for page 99 of a book of 5"));

    // A text-only book: its pages are no items, so none can be placed.
    Open(TEXT_BOOK_ITEM);
    ASSERT_TRUE(Open());
    EXPECT_EQ(BkContextFind()->pageCount, 14u);
    EXPECT_EQ(BkGetPageItem(1), 0u);
    Notify(BK_NOTIFY_PLACE, 1);
    EXPECT_EQ(Sent(0x65).size(), 1u);
}

// A page record as the server sends it: book 0's first page titled by a text id, the game
// server's coded form of it.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST_F(BkMain, APagesTextsAreTheServersRecordOfIt) {
    const std::u16string title = TextEncodeId(77031), body = TextEncodeId(77195);
    More("0x137 0 0 \"" + Utf8(title) + "\" \"\" \"" + Utf8(body) + "\" \"\"\n");
    Open(BOOK_ITEM);
    BookPageInfo info;
    ASSERT_TRUE(BkGetPageInfo(1, &info));
    ASSERT_NE(info.title, nullptr);
    EXPECT_EQ(std::u16string(info.title), title);
    EXPECT_EQ(std::u16string(BkGetPageTitle(info)), title);
    EXPECT_EQ(std::u16string(info.body), body);
    // The second page has no record yet: no texts, so no title.
    ASSERT_TRUE(BkGetPageInfo(2, &info));
    EXPECT_EQ(info.title, nullptr);
    EXPECT_EQ(BkGetPageTitle(info), nullptr);
    EXPECT_FALSE(info.inBook);
}

TEST_F(BkMain, BookItemsTheTablesDoNotHoldNeverOpen) {
    const struct {
        const char* name;
        u32 book, mask;
        const char* logged;
    } cases[] = {
        {"book past the table", 40, 0, "has no book the tables hold (book 40)"},
        {"an empty record", 5, 0, "has no book the tables hold (book 5)"},
        {"more pages than the book", 3, 0x3, "has more pages than its book's 1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        More(BookItem(ODD_ITEM, k.book, k.mask, 4));
        if (!FrameIsValid(m_window))
            m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
        Open(ODD_ITEM);
        EXPECT_FALSE(Open());
        EXPECT_TRUE(Logged(k.logged));
    }
    // A bit past a book's pages counts as absent: book 1 (three pages) with bits 0 and 5.
    m_window = FrameCreate(m_root, 0x20, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    More(BookItem(ODD_ITEM, 1, 0x21, 4));
    Open(ODD_ITEM);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(BkPageInBook(1));
    EXPECT_FALSE(BkPageInBook(2));
    EXPECT_FALSE(BkPageInBook(3));
}

}  // namespace BkMainTests
