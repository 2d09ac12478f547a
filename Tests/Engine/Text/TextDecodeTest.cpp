#include "Engine/Text/TextContext.h"
#include "Tests/Engine/Text/TextTestUtil.h"

namespace {

using Strings = std::map<u32, std::u16string>;

class TextDecodeTest : public TextFilesTest {
protected:
    // Makes file `file` of the language hold these strings when it is downloaded.
    void UseStrings(u32 language, u32 file, const Strings& strings) {
        TArray<u8> bytes;
        CbStringFileBuild(language, file, CONST_TEXT_STRINGS_PER_FILE, Text, (void*)&strings, &bytes);
        m_override[ConstTextGetFileId(language, file)] = std::string((const char*)bytes.Ptr(), bytes.Count());
    }
    static const char16_t* Text(void* context, u32, u32 id) {
        const Strings& strings = *(const Strings*)context;
        auto it = strings.find(id);
        return it == strings.end() ? nullptr : it->second.c_str();
    }
};

TEST_F(TextDecodeTest, SubstitutesTokens) {
    UseStrings(0, 0, {{1, u"%num1% word %%"},
                      {2, u"a%num2%b"},
                      {3, u"a%foo%b"},
                      {4, u"a%b"},
                      {5, u"x%STR1%y"},
                      {6, u"%str1%|%str2%"},
                      {7, u"%num1%/%num6%"},
                      {8, u"Name: %str1%"},
                      {9, u"%str2%"}});
    struct Case {
        const char16_t* coded;
        const char16_t* text;
    } cases[] = {
        {TextEncode(1, 1, 5u, 0), u"5 word %"},
        {TextEncode(2, 1, 5u, 0), u"ab"},          // no parameter of type 2
        {TextEncodeId(3), u"ab"},                  // unknown name
        {TextEncodeId(4), u"a"},                   // a lone percent sign drops the rest
        {TextEncode(5, 7, u"Q", 0), u"xQy"},       // capitals match
        {TextEncode(6, 8, u"two", 10, TextEncodeId(1), 7, u"one", 0), u" word %|two"},  // the segment comes first
        {TextEncode(7, 6, 1234567u, 1, 0u, 0), u"0/1,234,567"},
        {TextEncode(8, 7, u"[f]a\\b]", 0), u"Name: [f]a\\b]"},  // escaped by the encoder
        {TextEncode(9, 11, TextEncode(5, 7, u"-", 0), 8, u"lit", 0), u"x-y"},  // the first of either kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(DecodeIn(0, c.coded)), Narrow(c.text)) << Narrow(c.text);
}

// With the quoting flag, characters that came in as such (literal parameters and literal runs,
// at any depth) cannot open a tag: a piece holding "<" is preceded by a quote tag counting the
// characters shown. Tags of the string files stay tags, and without the flag nothing changes.
TEST_F(TextDecodeTest, QuotingKeepsPlayerTextFromBecomingMarkup) {
    UseStrings(0, 0, {{8, u"Name: %str1%"}, {5, u"x%STR1%y"}, {20, u"<c=@Warning>%str1%</c>"}, {21, u"("}, {22, u"%str1%"}});
    const char16_t run[] = {WORD_VALUE_BASE + 21, CONCAT_LITERAL, u'<', u'b', u'>', u'!', TERM_INTERMEDIATE, 0};
    struct Case {
        const char16_t* coded;
        const char16_t* quoted;
        const char16_t* plain;
    } cases[] = {
        {TextEncode(8, 7, u"<a=1 text=x>evil</a>", 0), u"Name: <quote=20><a=1 text=x>evil</a>",
         u"Name: <a=1 text=x>evil</a>"},
        {TextEncode(8, 7, u"plain name", 0), u"Name: plain name", u"Name: plain name"},
        // Escaped brackets count once, as the fix-ups show them.
        {TextEncode(8, 7, u"[x]<b>", 0), u"Name: <quote=6>[x]<b>", u"Name: [x]<b>"},
        // A literal parameter inside a segment parameter.
        {TextEncode(5, 10, TextEncode(5, 7, u"<b>", 0), 0), u"xx<quote=3><b>yy", u"xx<b>yy"},
        {TextEncode(20, 7, u"ok", 0), u"<c=@Warning>ok</c>", u"<c=@Warning>ok</c>"},
        {run, u"(<quote=4><b>!", u"(<b>!"},
        // A colour tag alone as a literal parameter is the windows' own colouring (text 8 with
        // the tag, the coloured text, text 8 with "</c>") and stays a tag; anything beside it,
        // or a tag of another kind or shape, is quoted.
        {TextConcat(TextConcat(TextEncode(22, 7, u"<c=#8fff8f>", 0), TextEncode(8, 7, u"5", 0)),
                    TextEncode(22, 7, u"</c>", 0)),
         u"<c=#8fff8f>Name: 5</c>", u"<c=#8fff8f>Name: 5</c>"},
        {TextEncode(22, 7, u"<c=@Warning>", 0), u"<c=@Warning>", u"<c=@Warning>"},
        {TextEncode(22, 7, u"<c=#FF00FF00>", 0), u"<c=#FF00FF00>", u"<c=#FF00FF00>"},
        {TextEncode(22, 7, u"<c=@Warning>x", 0), u"<quote=13><c=@Warning>x", u"<c=@Warning>x"},
        {TextEncode(22, 7, u"<c=#8fff8>", 0), u"<quote=10><c=#8fff8>", u"<c=#8fff8>"},
        {TextEncode(22, 7, u"<c=@Warn ing>", 0), u"<quote=13><c=@Warn ing>", u"<c=@Warn ing>"},
        {TextEncode(22, 7, u"<c=@>", 0), u"<quote=5><c=@>", u"<c=@>"},
        {TextEncode(22, 7, u"</a>", 0), u"<quote=4></a>", u"</a>"},
    };
    ASSERT_TRUE(TextValidateCoded(run));
    TextSetLanguage(0);
    for (const Case& c : cases) {
        DecodeResult quoted;
        TextDecodeEx(c.coded, TEXT_DECODE_QUOTE_MARKUP, DecodeResult::Proc, &quoted);
        ASSERT_TRUE(Pump(quoted));
        EXPECT_EQ(Narrow(quoted.text), Narrow(c.quoted));
        EXPECT_EQ(Narrow(DecodeIn(0, c.coded)), Narrow(c.plain));
    }
}

TEST_F(TextDecodeTest, InnerStringsAreRequestedFirst) {
    UseStrings(0, 0, {{10, u"A(%str1%)"}});
    UseStrings(0, 1, {{1500, u"B%str1%"}});
    DecodeResult result;
    TextDecode(TextEncode(10, 10, TextEncode(1500, 7, u"!", 0), 0), DecodeResult::Proc, &result);
    EXPECT_EQ(m_download.Requests(), (std::vector<u32>{ConstTextGetFileId(0, 1)}));
    EXPECT_TRUE(Pump(result));
    EXPECT_EQ(m_download.Requests(), (std::vector<u32>{ConstTextGetFileId(0, 1), ConstTextGetFileId(0, 0)}));
    EXPECT_EQ(result.text, u"A(B!)");
}

TEST_F(TextDecodeTest, DeepNestingAndRepeatedIds) {
    UseStrings(0, 0, {{1, u"(%str1%)"}, {2, u"x"}});
    const char16_t* coded = TextEncodeId(2);
    for (int i = 0; i < 31; ++i)
        coded = TextEncode(1, 10, coded, 0);
    EXPECT_EQ(Narrow(DecodeIn(0, coded)), std::string(31, '(') + "x" + std::string(31, ')'));
    EXPECT_EQ(DecodeIn(0, TextConcat(TextEncode(1, 10, TextEncodeId(2), 0), TextEncodeId(2))), u"(x)x");
}

// Keys go with the last reference of their id; a string read without its key is not the text.
TEST_F(TextDecodeTest, KeyedReferencesDecipherTheirRecords) {
    TextBuffer keyed;
    keyed.Add((char16_t)(WORD_VALUE_BASE + 900));
    TextWriteValue(&keyed, ConstTextGetSandboxKey(900));
    keyed.Add(0);
    EXPECT_EQ(DecodeIn(0, keyed.Ptr()), u"Secret of the vault");
    // Key 0x1234 takes two words: 0x8100 and its digit.
    const char16_t key901[] = {WORD_VALUE_BASE + 901, 0x8100, 0x1334, 0x107, u'N', 1, 0};
    EXPECT_EQ(DecodeIn(2, key901), u"Clé de N");
    EXPECT_NE(DecodeIn(3, TextEncode(901, 7, u"N", 0)), u"Schlüssel von N");
}

struct Reentry {
    TextFilesTest* test;
    DecodeResult inner;
    DecodeResult cancelled;
    int calls = 0;
};

void DecodeAgain(void* param, const char16_t*) {
    Reentry* r = (Reentry*)param;
    ++r->calls;
    TextDecodeCancel(DecodeResult::Proc, &r->cancelled);
    // A cached string: delivered inside, with a cache update that evicts old entries and
    // delivers the outer update's other ready strings.
    TextDecode(TextEncodeId(1), DecodeResult::Proc, &r->inner);
}

TEST_F(TextDecodeTest, ResultFunctionsMayDecodeAndCancel) {
    UseStrings(0, 0, {{1, u"one"}, {2, u"two"}});
    UseStrings(0, 1, {{1500, u"p"}, {1501, u"q"}});
    EXPECT_EQ(DecodeIn(0, TextEncodeId(2)), u"two");
    Reentry r;
    // Both wait for the second file; when it arrives the first request's result function
    // cancels the second, which still waits for 1501, and decodes a cached string.
    TextDecode(TextEncodeId(1500), DecodeAgain, &r);
    TextDecode(TextConcat(TextEncodeId(1501), TextEncodeId(1500)), DecodeResult::Proc, &r.cancelled);
    DecodeResult done;
    TextDecode(TextEncodeId(1501), DecodeResult::Proc, &done);
    EXPECT_TRUE(Pump(done));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.inner.calls, 1);
    EXPECT_EQ(r.inner.text, u"one");
    EXPECT_EQ(r.cancelled.calls, 0);
    TextContext* context = TextContextGet();
    EXPECT_TRUE(context->requestLive.Empty());
    EXPECT_TRUE(context->readyList.Empty());
}

}  // namespace
