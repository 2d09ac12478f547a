#include "Base/Rtl/ByteOrder.h"
#include "Engine/Text/TextContext.h"
#include "Kx/Const/ConstText.h"
#include "Tests/Engine/Text/TextTestUtil.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

std::u16string Read(const std::vector<u8>& record, u64 key = 0) {
    return TextReadRecord(record.data(), key);
}

TEST_F(TextTest, ReadsPlainAndPackedRecords) {
    // Base 'A', 6-bit codes 32, 33, 0.
    EXPECT_EQ(Read(MakeRecord(0x41, 6, {0x60, 0x08, 0x00})), u"AB");
    // 16 bits and base 0: plain when the data length is even, packed when it is odd.
    EXPECT_EQ(Read(MakeRecord(0, 16, {0x41, 0x00, 0x42, 0x00})), u"AB");
    EXPECT_EQ(Read(MakeRecord(0, 16, {0x61, 0x00, 0x00})), u"A");
    // Table codes: 1 is '0', 27 the space, 31 the line feed; 5-bit codes.
    EXPECT_EQ(Read(MakeRecord(0x41, 5, {(u8)(1 | (27 << 5)), (u8)((27 >> 3) | (31 << 2)), 0})), u"0 \n");
    // The last code read lies partly inside the data and is not 0: the text ends after it.
    EXPECT_EQ(Read(MakeRecord(0x41, 7, {0xFF, 0xFF})), (std::u16string{0xA0, 0xA0, u'2'}));
    EXPECT_EQ(Read(MakeRecord(0, 16, {})), u"");
}

TEST_F(TextTest, ReadsRecordsWrittenByTheBuilder) {
    const char16_t* texts[] = {u"Thornvale 온라인", u"apple", u"%num1% gold coin[s]", u"금고의 비밀", u"x"};
    for (const char16_t* text : texts) {
        for (u64 key : {0ull, 0x1234ull, 0x5A17C0DE2B4D6E8Full}) {
            TArray<u8> record;
            CbStringRecordBuild(text, StrLen(text), key, &record);
            EXPECT_EQ(std::u16string(TextReadRecord(record.Ptr(), key)), text) << key;
            if (key && StrLen(text) > 2) {
                EXPECT_NE(std::u16string(TextReadRecord(record.Ptr(), 0)), text);
            }
        }
    }
    // The smaller form: mixed scripts stay plain, ASCII packs, base 0 with 16 bits is odd.
    TArray<u8> record;
    CbStringRecordBuild(u"Thornvale 온라인", 13, 0, &record);
    EXPECT_EQ(record[4], 16);
    EXPECT_EQ(LoadLe16(record.Ptr() + 2), 0);
    record.SetCount(0);
    CbStringRecordBuild(u"apple", 5, 0, &record);
    EXPECT_EQ(LoadLe16(record.Ptr() + 2), u'a');
    EXPECT_EQ(record[4], 6);  // codes up to 'p' - 'a' + 32 = 47
    EXPECT_EQ(LoadLe16(record.Ptr()), 6u + 4u);
}

TEST_F(TextTest, BadBitCountsReadAsTheEmptyString) {
    CLogCapture log;
    EXPECT_EQ(Read(MakeRecord(0x41, 0, {0x60})), u"");
    EXPECT_EQ(Read(MakeRecord(0x41, 17, {0x60, 0, 0})), u"");
    EXPECT_EQ(log.Count("bits per code"), 2u);
}

// Strings of a language without files are cached as empty strings at once.
void DecodeEmpty(TextId id) {
    DecodeResult result;
    TextDecode(TextEncodeId(id), DecodeResult::Proc, &result);
    ASSERT_EQ(result.calls, 1);
    ASSERT_EQ(result.text, u"");
}

TEST_F(TextTest, EvictsStringsUnusedForMoreThanAMinute) {
    TextSetLanguage(12);
    CLogCapture log;
    DecodeEmpty(1);
    EXPECT_EQ(log.Count("beyond the string files of language 12"), 1u);
    TextUpdate(30000);
    DecodeEmpty(2);
    TextUpdate(30000);
    EXPECT_EQ(TextCacheCount(), 2u);  // 60,000 ms: still cached
    TextUpdate(1);
    EXPECT_EQ(TextCacheCount(), 1u);  // 60,001 ms: gone at this update
    DecodeEmpty(2);                   // a use makes it young again
    TextUpdate(60000);
    EXPECT_EQ(TextCacheCount(), 1u);
    TextUpdate(1);
    EXPECT_EQ(TextCacheCount(), 0u);
}

TEST_F(TextTest, EvictsAtMost128PerUpdate) {
    TextSetLanguage(12);
    for (TextId id = 1; id <= 200; ++id)
        DecodeEmpty(id);
    TextUpdate(60001);
    EXPECT_EQ(TextCacheCount(), 72u);
    TextUpdate(0);
    EXPECT_EQ(TextCacheCount(), 0u);
}

TEST_F(TextFilesTest, WaitingEntryStopsEviction) {
    DecodeResult waiting;
    TextDecode(TextEncodeId(10), DecodeResult::Proc, &waiting);  // its file is not there
    TextSetLanguage(12);
    DecodeEmpty(3);
    TextUpdate(120000);
    EXPECT_EQ(TextCacheCount(), 2u);
    EXPECT_EQ(waiting.calls, 0);
}

TEST(TextCachePoll, WaitingFilesArePolledAtThrottledSteps) {
    struct Case {
        u32 age, elapsed;
        bool due;
    } cases[] = {
        {0, 0, true},      {0, 500, true},     // a new file is polled at once
        {10, 10, false},   {30, 2, true},      // 32 ms steps up to age 256
        {32, 31, false},   {40, 30, true},     {250, 5, false}, {250, 6, true},
        {256, 31, false},  {256, 32, true},    // 128 ms steps beyond 256
        {257, 126, false}, {257, 127, true},   {300, 100, true}, {384, 127, false}, {383, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFilePollDue(c.age, c.elapsed), c.due) << c.age << " + " << c.elapsed;
}

TEST_F(TextFilesTest, DownloadsEachFileOnceAndCompletesItsRequests) {
    DecodeResult a, b;
    TextDecode(TextEncodeId(23), DecodeResult::Proc, &a);
    TextDecode(TextEncode(12, 1, 3u, 0), DecodeResult::Proc, &b);
    for (int i = 0; i < 20; ++i)
        TextUpdate(128);
    ASSERT_EQ(m_download.Requests(), (std::vector<u32>{ConstTextGetFileId(0, 0)}));
    EXPECT_EQ(a.calls + b.calls, 0);
    EXPECT_TRUE(Pump(b));
    EXPECT_EQ(a.text, u"OK");
    EXPECT_EQ(b.text, u"3 gold coins");
    EXPECT_EQ(m_download.Requests().size(), 1u);

    // Now cached: delivered inside TextDecode.
    DecodeResult c;
    TextDecode(TextEncodeId(23), DecodeResult::Proc, &c);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.text, u"OK");
    // Empty records of the loaded file made no entries: no more entries than the file has worded
    // strings, which are fewer than half of its records.
    u32 worded = 0;
    for (u32 id = 0; id < CONST_TEXT_STRINGS_PER_FILE; ++id) {
        const char16_t* text = CbStringFileText(nullptr, 0, id);
        worded += text && *text;
    }
    EXPECT_LT(worded, CONST_TEXT_STRINGS_PER_FILE / 2);
    EXPECT_LE(TextCacheCount(), worded);
}

TEST_F(TextFilesTest, CachedStringsArriveAtTheNextUpdate) {
    DecodeResult first;
    TextDecode(TextEncodeId(1), DecodeResult::Proc, &first);
    ASSERT_TRUE(Pump(first));
    // A request waiting for another file is also handed the cached string 1: not inside the
    // request, but at the next update.
    DecodeResult waiting;
    TextDecodeRequest* request = TextDecode(TextEncodeId(1500), DecodeResult::Proc, &waiting);
    TextContext* context = TextContextGet();
    ++request->pendingCount;
    TextCacheRequest(0, 1, request);
    EXPECT_FALSE(context->readyList.Empty());
    TextUpdate(0);
    EXPECT_TRUE(context->readyList.Empty());
    EXPECT_EQ(request->pendingCount, 1u);
    EXPECT_EQ(waiting.calls, 0);
    EXPECT_TRUE(Pump(waiting));
    EXPECT_EQ(waiting.text, u"The gate opens.");
}

TEST_F(TextFilesTest, OneCancelStopsTwoDecodes) {
    DecodeResult result;
    TextDecode(TextEncodeId(1), DecodeResult::Proc, &result);
    TextDecode(TextEncode(12, 1, 1u, 0), DecodeResult::Proc, &result);
    TextDecodeCancel(DecodeResult::Proc, &result);
    DecodeResult other;
    TextDecode(TextEncodeId(1), DecodeResult::Proc, &other);
    EXPECT_TRUE(Pump(other));
    EXPECT_EQ(result.calls, 0);
    TextContext* context = TextContextGet();
    EXPECT_TRUE(context->requestLive.Empty());
    EXPECT_EQ(context->requestFree.Count(), 3u);
}

std::string FileOf(const std::vector<std::vector<u8>>& records) {
    std::string bytes;
    for (const auto& r : records)
        bytes.append((const char*)r.data(), r.size());
    return bytes;
}

TEST_F(TextFilesTest, InvalidFileDataKeepsEarlierRecordsAndAnswersLaterWaiters) {
    struct Case {
        const char* what;
        std::vector<u8> bad;
    } cases[] = {
        {"past the end", MakeRecord(0, 16, {0x41, 0})},
        {"bits 0", MakeRecord(0, 0, {0x41, 0})},
        {"bits 17", MakeRecord(0, 17, {0x41, 0})},
        {"length below the header", {4, 0, 0, 0, 16, 0}},
        {"header cut short", {8, 0, 0}},
    };
    cases[0].bad[0] = 40;  // longer than what follows
    for (const Case& c : cases) {
        u32 language = (u32)(&c - cases);
        u32 fileId = ConstTextGetFileId(language, 0);
        std::vector<std::vector<u8>> records = {PlainRecord(u""), PlainRecord(u"one"), PlainRecord(u"two"), c.bad};
        m_override[fileId] = FileOf(records);
        TextSetLanguage(language);
        DecodeResult before, after;
        CLogCapture log;
        TextDecode(TextEncodeId(2), DecodeResult::Proc, &before);
        TextDecode(TextEncodeId(700), DecodeResult::Proc, &after);
        EXPECT_TRUE(Pump(after)) << c.what;
        EXPECT_EQ(before.text, u"two") << c.what;
        EXPECT_EQ(after.text, u"") << c.what;
        char expected[80];
        snprintf(expected, sizeof expected, "Invalid text string file data at language %u string 3", language);
        EXPECT_EQ(log.Count(expected), 1u) << c.what;
        // The file is read again for a string that is not cached, and again answers.
        DecodeResult again;
        TextDecode(TextEncodeId(701), DecodeResult::Proc, &again);
        EXPECT_TRUE(Pump(again)) << c.what;
        EXPECT_EQ(again.text, u"");
    }
}

TEST_F(TextFilesTest, OutOfRangeIdsGiveTheEmptyString) {
    CLogCapture log;
    DecodeResult beyond, noFiles;
    TextDecode(TextEncode(905, 10, TextEncodeId(99 * 1024), 11, TextEncodeId(23), 0), DecodeResult::Proc, &beyond);
    EXPECT_TRUE(Pump(beyond));
    EXPECT_EQ(beyond.text, u" and OK");
    EXPECT_EQ(log.Count("text id 101376 is beyond the string files of language 0"), 1u);
    TextSetLanguage(15);
    TextDecode(TextEncodeId(1), DecodeResult::Proc, &noFiles);
    EXPECT_EQ(noFiles.calls, 1);
    EXPECT_EQ(noFiles.text, u"");
}

// What the download knows of the content: nothing before its table arrives (every file may
// come), then which files the content lacks.
bool s_tableKnown = false;
u32 s_absentFile = 0;
bool Obtainable(u32 fileId) {
    return !s_tableKnown || fileId != s_absentFile;
}

// A string file the content lacks (a language the content was not built with): its decodes
// wait while the download may still bring it, and read as the empty string once the download
// knows it will not; later strings of the file read so at once, the file is asked for once, and
// the files that are there still answer with their words.
TEST_F(TextFilesTest, StringsOfAFileTheContentLacksReadAsTheEmptyString) {
    CLogCapture log;
    s_tableKnown = false;
    s_absentFile = ConstTextGetFileId(6, 0);
    TextConfigure(TestSupport::FakeDownload::Proc, CONST_TEXT_STRINGS_PER_FILE, Obtainable);
    TextSetLanguage(6);
    DecodeResult lacking;
    TextDecode(TextEncode(905, 10, TextEncodeId(1), 11, TextEncodeId(20), 0), DecodeResult::Proc, &lacking);
    for (int i = 0; i < 20; ++i)
        TextUpdate(128);
    EXPECT_EQ(lacking.calls, 0);

    s_tableKnown = true;
    for (int i = 0; i < 20 && !lacking.calls; ++i)
        TextUpdate(128);
    EXPECT_EQ(lacking.calls, 1);
    EXPECT_EQ(lacking.text, u"");  // "%str1% and %str2%" of that language is empty too
    EXPECT_EQ(m_download.Requests(), (std::vector<u32>{s_absentFile}));
    EXPECT_GE(log.Count("string file 0 of language 6 is not in the content"), 1u);

    DecodeResult later;
    TextDecode(TextEncodeId(12), DecodeResult::Proc, &later);
    TextUpdate(128);
    EXPECT_EQ(later.calls, 1);
    EXPECT_EQ(later.text, u"");
    EXPECT_EQ(m_download.Requests().size(), 1u);

    EXPECT_EQ(DecodeIn(0, TextEncodeId(23)), u"OK");
}

// A decode asks for its parameters first and for the text that takes them once they are in. When
// that text comes later in a file the content lacks than the parameters do, it is asked for while
// the file's strings are being answered; it has no record yet, so it waits for the file's next
// poll, where it too reads as the empty string. Handing it out in the same pass gave the reader a
// string without a record, and the program stopped on the record header's assertion (the options
// window's language lists, on the road).
TEST_F(TextFilesTest, ATextAskedForWhileItsLackingFileAnswersWaitsForItsOwnAnswer) {
    s_tableKnown = true;
    s_absentFile = ConstTextGetFileId(6, 0);
    TextConfigure(TestSupport::FakeDownload::Proc, CONST_TEXT_STRINGS_PER_FILE, Obtainable);
    TextSetLanguage(6);
    DecodeResult result;
    TextDecode(TextEncode(30, 10, TextEncodeId(5), 0), DecodeResult::Proc, &result);
    for (int i = 0; i < 20 && !result.calls; ++i)
        TextUpdate(128);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.text, u"");
}

TEST_F(TextFilesTest, ControlCharactersInAStringGiveTheEmptyString) {
    for (char16_t control : {u'\x03', u'\t', u'\x1F'}) {
        u32 fileId = ConstTextGetFileId(1, 0);
        std::u16string text = u"a";
        text += control;
        text += u"b";
        m_override[fileId] = FileOf({PlainRecord(u""), PlainRecord(text)});
        m_archive.Put(fileId, m_override[fileId]);
        DecodeResult result;
        CLogCapture log;
        TextSetLanguage(1);
        TextDecode(TextEncodeId(1), DecodeResult::Proc, &result);
        EXPECT_TRUE(Pump(result));
        EXPECT_EQ(result.text, u"");
        EXPECT_EQ(log.Count("Invalid string:"), 1u);
        TextUpdate(61000);  // let the string go so that the next case reads the file again
        TextUpdate(0);
        EXPECT_EQ(TextCacheCount(), 0u);
    }
}

}  // namespace
