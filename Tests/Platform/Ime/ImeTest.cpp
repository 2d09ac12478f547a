/*
 * Checks the input-method layer from both ends: the functions that build its records, and the
 * engine calls that post records to the input queue. The ImeRecords and ImeLanguage tests call the
 * helpers directly and compare results with values worked out by hand. The ImeTest fixture
 * installs a scripted engine and the message hook, plays the engine's part through the ImeEngine
 * calls, and reads the outcome with Take. Record blocks are heap memory owned by whoever takes
 * them, so each test frees what it receives, and the last one covers records that are never taken.
 */
#include "Platform/Ime/Ime.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Base/Os/Linux/OsInputIme.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/ImeInt.h"

namespace {

// Copies with memcpy, so the block may hold mixed text and numbers; it must be at least 4 * n
// bytes long.
std::vector<u32> Words(const void* block, u32 n) {
    std::vector<u32> w(n);
    std::memcpy(w.data(), block, 4 * (size_t)n);
    return w;
}

// The records the layer posts, as the input layer translates them.
struct Record {
    int type;
    std::vector<u8> bytes;  // the block, for the types that carry one
    // Kept for its plain fields only. Its data pointer is already freed when Take returns, so the
    // block has to be read from bytes.
    OsInputEvent event;
};

// File-level because the engine callbacks are lambdas without captures; SetUp restores both values
// so that no test sees another's.
u32 s_resets = 0;
const char* s_locale = "en_US.UTF-8";

class ImeTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsInputResetForTest();
        hooks.handleAppMessage = ImeTranslateTsfMessage;
        OsInputSetImeHooks(&hooks);
        s_resets = 0;
        s_locale = "en_US.UTF-8";
        engine.reset = [] { ++s_resets; };
        engine.locale = [] { return s_locale; };
        ImeSetEngine(&engine);
        ImeAttachWindow(nullptr);
        ImeEnable(nullptr);
    }
    void TearDown() override {
        // Takes and frees whatever the test left queued while the layer is still up. The engine
        // and hook structs are fixture members handed over by pointer, so both are unregistered
        // before the fixture is destroyed.
        Take();
        ImeShutdown(nullptr);
        ImeSetEngine(nullptr);
        OsInputSetImeHooks(nullptr);
        OsInputResetForTest();
    }
    std::vector<Record> Take() {
        std::vector<Record> out;
        OsInputEvent e;
        while (OsInputGetQueued(&e)) {
            Record r{e.type, {}, e};
            if (e.data) {
                // The length is worked out from the block's own contents, so it has to be read
                // before the block is freed.
                const u32 bytes = ImeRecordBytes(e.type, reinterpret_cast<const void*>(e.data));
                r.bytes.assign(reinterpret_cast<const u8*>(e.data), reinterpret_cast<const u8*>(e.data) + bytes);
                MemFree(reinterpret_cast<void*>(e.data));
            }
            out.push_back(r);
        }
        return out;
    }
    OsImeHooks hooks{};
    ImeEngineProcs engine{};
};

TEST(ImeRecords, ClauseAttributesBeyondFiveAreSix) {
    const u32 cases[][2] = {{0, 0}, {1, 1}, {5, 5}, {6, 6}, {7, 6}, {255, 6}, {0xFFFFFFFFu, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(ImeClauseAttribute(c[0]), c[1]) << c[0];
}

// Candidate records against the layout written out by hand: eight words, then the strings with
// every unit of 32 or less dropped and each cut to 255 units.
TEST(ImeRecords, CandidatePagesFollowTheRules) {
    const std::u16string longOne(300, u'x');
    const char16_t* strings[] = {u"a b", u"\tc\u3042", longOne.c_str(), u"  "};
    struct Case {
        const char* name;
        u32 language;
        bool known;
        i32 selection;
        u32 pageSize;
        i32 wantSelection;
        u32 wantPageSize;
    };
    // With the same selection of 2, Japanese keeps it even when it is not known, Korean gets -1
    // even when it is, and Chinese keeps it only when known. A page size of 12 is cut to 10.
    const Case cases[] = {
        {"japanese", IME_LANG_JAPANESE, false, 2, 4, 2, 4},
        {"korean", IME_LANG_KOREAN, true, 2, 4, -1, 4},
        {"chinese unknown", IME_LANG_CHT, false, 2, 4, -1, 4},
        {"chinese known", IME_LANG_CHS, true, 2, 4, 2, 4},
        {"page of 12", IME_LANG_JAPANESE, false, 1, 12, 1, 10},
    };
    for (const Case& k : cases) {
        const ImeCandidatePage page{1, 40, 1, k.selection, 8, k.pageSize, strings, 4};
        void* block = ImeBuildCandidates(page, k.language, k.known);
        // The string of two spaces becomes empty but keeps its terminator, so the string count
        // stays 4. The units are 3 + 3 + 256 + 1 = 263, or 526 bytes, and the whole record is 32 +
        // 526 = 558.
        std::u16string want = std::u16string(u"ab") + u'\0' + u"c\u3042" + u'\0' + std::u16string(255, u'x') + u'\0' +
                              u'\0';
        const std::vector<u32> head = Words(block, 8);
        const std::vector<u32> wantHead = {1, 40, 1, (u32)k.wantSelection, 8, k.wantPageSize, 4, (u32)want.size() * 2};
        EXPECT_EQ(head, wantHead) << k.name;
        EXPECT_EQ(ImeRecordBytes(IME_RECORD_CANDIDATES_OPEN, block), 32 + want.size() * 2) << k.name;
        EXPECT_EQ(std::memcmp(static_cast<u8*>(block) + 32, want.data(), want.size() * 2), 0) << k.name;
        MemFree(block);
    }
}

TEST(ImeRecords, ReadingsCarryOneStringPerCharacter) {
    void* block = ImeBuildReading(u"ab", 2, true, -1);
    // Each character is followed by a zero unit, so on a little-endian machine the pair reads back
    // as one word equal to the character. Two pairs make the 8 bytes in the fourth word.
    const std::vector<u32> want = {1, 2, 0xFFFFFFFFu, 8, 'a', 'b'};
    EXPECT_EQ(Words(block, 6), want);
    MemFree(block);
}

TEST(ImeRecords, ListsRepageIntoTensOrNines) {
    // The same array serves both calls, so the second comparison also shows that starts from the
    // first are replaced and not added to.
    TArray<u32> starts{8};
    const u32 twelves[] = {12, 12, 1};
    EXPECT_EQ(ImeRepage(25, twelves, 3, &starts), 10u);
    EXPECT_EQ(std::vector<u32>(starts.begin(), starts.end()), (std::vector<u32>{0, 10, 20}));
    const u32 small[] = {5, 5};
    EXPECT_EQ(ImeRepage(20, small, 2, &starts), 9u);
    EXPECT_EQ(std::vector<u32>(starts.begin(), starts.end()), (std::vector<u32>{0, 9, 18}));
}

TEST(ImeLanguage, CompositionThenLocale) {
    struct Case {
        const char16_t* text;
        const char* locale;
        u32 want;
    };
    // Hangul and kana settle the language whatever the locale says. An ideograph or a Latin letter
    // leaves it to the locale, where zh_TW and zh_HK give CHT, and an unmatched or missing locale
    // falls back to CHS.
    const Case cases[] = {
        {u"\uD55C", "en_US", IME_LANG_KOREAN},   {u"\u304B", "zh_CN", IME_LANG_JAPANESE},
        {u"\u4E2D", "zh_TW.UTF-8", IME_LANG_CHT}, {u"\u4E2D", "zh_HK", IME_LANG_CHT},
        {u"\u4E2D", "zh_CN.UTF-8", IME_LANG_CHS}, {u"x", "ja_JP", IME_LANG_JAPANESE},
        {u"x", "ko_KR", IME_LANG_KOREAN},         {u"x", "de_DE", IME_LANG_CHS},
        {u"x", nullptr, IME_LANG_CHS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImeLanguageOf(c.text, 1, c.locale), c.want) << (c.locale ? c.locale : "none");
}

// A composition of three clauses (before, converted, after), then its commit.
TEST_F(ImeTest, CompositionsAndTheirCommit) {
    ImeSetText(u"ab", 2);
    ImeSetSelection(2, 2, 2);
    s_locale = "ja_JP.UTF-8";
    ASSERT_TRUE(ImeEngineEditing(u"kanji", 5, 1, 2));
    std::vector<Record> got = Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, IME_RECORD_STATUS);
    EXPECT_EQ(got[0].event.x, 1) << "source";
    EXPECT_EQ(got[0].event.y, 1) << "open";
    EXPECT_EQ(got[0].event.code, (int)IME_LANG_JAPANESE);
    ASSERT_EQ(got[1].type, IME_RECORD_COMPOSITION);
    // {start, end, cursor, composing, Korean cursor, clauses, text bytes, clause bytes, total}
    const std::vector<u32> head = Words(got[1].bytes.data(), 9);
    // The composition goes in at 2 and is 5 units long, so it spans 2 to 7, and its cursor of 1
    // becomes 3. The text is 7 units and a terminator, 16 bytes; three clauses of three words take
    // 36; together 52.
    const std::vector<u32> want = {2, 7, 3, 1, 0, 3, 16, 36, 52};
    EXPECT_EQ(head, want);
    const std::u16string text(reinterpret_cast<const char16_t*>(got[1].bytes.data() + 36), 8);
    EXPECT_EQ(text, std::u16string(u"abkanji") + u'\0');
    const std::vector<u32> clauses = Words(got[1].bytes.data() + 36 + 16, 9);
    // Each clause is start, end and attribute, in positions of the whole text. The converted part,
    // 2 units from offset 1, becomes 3 to 5 with attribute 1.
    EXPECT_EQ(clauses, (std::vector<u32>{2, 3, 0, 3, 5, 1, 5, 7, 0}));

    ASSERT_TRUE(ImeEngineCommit(u"\u6F22\u5B57", 2));
    got = Take();
    ASSERT_EQ(got.size(), 1u);
    // The two committed units replace all five composed ones, leaving 4 units and a terminator, 10
    // bytes, with no clauses.
    EXPECT_EQ(Words(got[0].bytes.data(), 9), (std::vector<u32>{4, 4, 4, 0, 0, 0, 10, 0, 10}))
        << "composing 0, start = end after the text";
    EXPECT_FALSE(ImeEngineCommit(u"x", 1)) << "no composition: plain typing";
}

TEST_F(ImeTest, CancelsCompletesAndLimits) {
    ImeSetText(u"", 0);
    ASSERT_TRUE(ImeEngineEditing(u"ab", 2, 2, 0));
    Take();
    ImeCancelComposition(nullptr);
    std::vector<Record> got = Take();
    ASSERT_EQ(got.size(), 1u);
    // The text is back to empty, so its 2 bytes are the terminator alone.
    EXPECT_EQ(Words(got[0].bytes.data(), 9), (std::vector<u32>{0, 0, 0, 0, 0, 0, 2, 0, 2})) << "dropped";
    EXPECT_EQ(s_resets, 1u);

    ASSERT_TRUE(ImeEngineEditing(u"cd", 2, 2, 0));
    ImeCompleteComposition(nullptr);
    got = Take();
    ASSERT_EQ(got.size(), 2u);
    // Completing keeps "cd" in the text, so the next composition starts at 2. The engine is reset
    // here too, just as on a cancel.
    EXPECT_EQ(Words(got[1].bytes.data(), 9), (std::vector<u32>{2, 2, 2, 0, 0, 0, 6, 0, 6})) << "kept";
    EXPECT_EQ(s_resets, 2u);

    ASSERT_TRUE(ImeEngineEditing(u"ef", 2, 0, 0));
    ASSERT_TRUE(ImeEngineEditing(u"", 0, 0, 0));
    got = Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Words(got[1].bytes.data(), 4), (std::vector<u32>{2, 2, 2, 0})) << "an empty composition cancels";

    const std::u16string hundred(300, u'z');
    ASSERT_TRUE(ImeEngineEditing(hundred.c_str(), 300, 0, 0));
    got = Take();
    ASSERT_EQ(got.size(), 1u);
    // The limit applies to the composition and not to the whole text: the "cd" kept earlier still
    // stands before it, so the end is 257.
    EXPECT_EQ(Words(got[0].bytes.data(), 2), (std::vector<u32>{2, 2 + 255})) << "cut at 255 units";

    // Disabled while the long composition is still open. The empty queue below shows that neither
    // this call nor the refused ones posted a record.
    ImeDisable(nullptr);
    EXPECT_FALSE(ImeEngineEditing(u"x", 1, 0, 0)) << "disabled: dropped";
    EXPECT_FALSE(ImeEngineCommit(u"x", 1));
    EXPECT_TRUE(Take().empty());
}

// Candidate lists of the scripted engine: shown and updated twice gives one OPEN and one
// CHANGE, and the end CLOSE.
TEST_F(ImeTest, CandidateListsOpenChangeAndClose) {
    const char16_t* strings[] = {u"a", u"b"};
    const ImeCandidatePage page{1, 2, 1, 0, 0, 2, strings, 2};
    // Posts nothing by itself: the list is opened by the first update, which is the first to bring
    // a page.
    ImeEngineCandidatesShown();
    ImeEngineCandidatesUpdated(page, true);
    ImeEngineCandidatesUpdated(page, true);
    ImeEngineCandidatesEnded();
    ImeEngineReading(u"r", 1, false, -1);
    ImeEngineReadingEnded();
    std::vector<int> types;
    for (const Record& r : Take())
        types.push_back(r.type);
    const std::vector<int> want = {IME_RECORD_CANDIDATES_OPEN, IME_RECORD_CANDIDATES_CHANGE,
                                   IME_RECORD_CANDIDATES_CLOSE, IME_RECORD_READING, IME_RECORD_READING_END};
    EXPECT_EQ(types, want);
}

// Records nobody took belong to nobody once the input layer drops them: a reset for a test and
// a compaction past them free their blocks (the leak check finds none left).
TEST_F(ImeTest, RecordsDroppedUntakenAreFreed) {
    const char16_t* strings[] = {u"a", u"b"};
    const ImeCandidatePage page{1, 2, 1, 0, 0, 2, strings, 2};
    // Queues several kinds of record and takes none, so their blocks are left for the input layer
    // to free.
    const auto post = [&page] {
        ImeEngineStatus(IME_LANG_JAPANESE);
        ImeEngineEditing(u"kanji", 5, 1, 2);
        ImeEngineCandidatesShown();
        ImeEngineCandidatesUpdated(page, true);
        ImeEngineReading(u"r", 1, false, -1);
    };
    post();
    OsInputResetForTest();
    OsInputEvent e;
    EXPECT_FALSE(OsInputGetQueued(&e));
    post();
    for (int pump = 0; pump < 3; ++pump)  // the records outlive two compactions, not three
        OsInputQueueCompact(nullptr);
    EXPECT_FALSE(OsInputGetQueued(&e));
#if defined(__SANITIZE_ADDRESS__)
    // Runs the leak check at this point and lets the process go on, so a lost block fails this
    // test. Builds without the address sanitizer only check that the queue is empty.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
