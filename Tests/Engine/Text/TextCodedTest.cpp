#include "Engine/Text/TextContext.h"
#include "Tests/Engine/Text/TextTestUtil.h"
#include "Tests/Support/TestSupport.h"

namespace {

using Coded = std::u16string;

Coded Term(Coded words) {
    words.push_back(0);
    return words;
}

TEST_F(TextTest, EncodesValuesInBase32512) {
    EXPECT_EQ(Words(TextEncode(5, 1, 32511u, 0)), (Coded{0x105, 0x101, 0x7FFF}));
    EXPECT_EQ(Words(TextEncode(5, 1, 32512u, 0)), (Coded{0x105, 0x101, 0x8101, 0x0100}));
    EXPECT_EQ(Words(TextEncodeId(100000)), (Coded{0x8103, 0x0AA0}));
    EXPECT_EQ(Words(TextEncodeId(0xFFFFFFFFu)).size(), 3u);
    // A literal parameter escapes the brackets and the backslash.
    EXPECT_EQ(Words(TextEncode(5, 7, u"a[b]\\c", 0)),
              (Coded{0x105, 0x107, u'a', u'\\', u'[', u'b', u'\\', u']', u'\\', u'\\', u'c', 1}));
    // A segment parameter is copied without its terminator.
    const char16_t* inner = TextEncode(6, 2, 7u, 0);
    EXPECT_EQ(Words(TextEncode(5, 10, inner, 0)), (Coded{0x105, 0x10A, 0x106, 0x102, 0x107, 1}));
}

TEST_F(TextTest, AppendsReferencesAndStrings) {
    TextBuffer a, b;
    EXPECT_EQ(Words(TextAppendIdToBuffer(&a, 77)), Words(TextEncodeIdToBuffer(&b, 77)));
    TextEncodeIdToBuffer(&a, 5);
    EXPECT_EQ(Words(TextAppendIdToBuffer(&a, 6)), (Coded{0x105, 2, 0x106}));
    EXPECT_EQ(Words(TextAppendToBuffer(&a, 7, 1, 3u, 0)), (Coded{0x105, 2, 0x106, 2, 0x107, 0x101, 0x103}));
    EXPECT_EQ(Words(TextAppendCodedToBuffer(&b, TextEncodeId(8))), (Coded{0x14D, 2, 0x108}));

    const char16_t* five = TextEncodeId(5);
    EXPECT_EQ(Words(TextAppendId(five, 6)), (Coded{0x105, 2, 0x106}));
    EXPECT_EQ(Words(TextAppend(five, 6, 1, 2u, 0)), (Coded{0x105, 2, 0x106, 0x101, 0x102}));
    EXPECT_EQ(Words(TextConcat(five, TextEncodeId(6))), (Coded{0x105, 2, 0x106}));
    // An empty existing string gives the new reference alone, which decoding accepts.
    const char16_t empty[] = {0};
    EXPECT_EQ(Words(TextAppendId(empty, 6)), Words(TextEncodeId(6)));
    EXPECT_EQ(Words(TextAppend(empty, 6, 1, 2u, 0)), Words(TextEncode(6, 1, 2u, 0)));
    EXPECT_EQ(Words(TextConcat(empty, TextEncodeId(6))), Words(TextEncodeId(6)));
    EXPECT_TRUE(TextValidateCoded(TextConcat(empty, TextEncodeId(6))));
}

TEST_F(TextTest, EncodeFromCodedCopiesIdAndKey) {
    const Coded keyed = Term({0x105, 0x8100, 0x1334, 0x101, 0x102});
    EXPECT_EQ(Words(TextEncodeFromCoded(keyed.c_str(), 2, 9u, 0)), (Coded{0x105, 0x8100, 0x1334, 0x102, 0x109}));
    EXPECT_EQ(Words(TextEncodeFromCoded(TextEncodeId(40000), 0)), Words(TextEncodeId(40000)));
}

TEST_F(TextTest, RefusedIdsEncodeAsZeroWithOneWarningEach) {
    static const u32 bits[2] = {0, 1u << 3};  // id 35
    TextSetSecurity(64, bits);
    CLogCapture log;
    EXPECT_EQ(Words(TextEncodeId(35)), (Coded{0x100}));
    EXPECT_EQ(Words(TextEncode(34, 1, 35u, 0)), (Coded{0x122, 0x101, 0x123}));
    EXPECT_EQ(Words(TextAppendId(TextEncodeId(1), 35)), (Coded{0x101, 2, 0x100}));
    EXPECT_EQ(log.Count("Encoding encrypted string (35)"), 2u);
    EXPECT_EQ(Words(TextEncodeId(64)), (Coded{0x140}));  // beyond the table
}

TEST_F(TextTest, ValidationAcceptsWellFormedStrings) {
    const Coded good[] = {
        Term({0x105}),
        Term({0x105, 0x8100, 0x1334}),                       // key below the radix
        Term({0x105, 0x101, 0x8101, 0x100, 0x107, u'x', 1}), // numeric and literal
        Term({0x105, 0x10A, 0x106, 2, 0x107, 1}),            // segment of two references
        Term({0x105, 0x10A, 3, u'a', 1, 1}),                 // segment holding a literal run
        Term({3, u'a', 1, 0x105}),                           // reference behind a literal run
        Term({0x105, 3, u'\n', 1}),
    };
    for (const Coded& c : good) {
        EXPECT_EQ(CParser::Validate(c.data(), c.data() + c.size(), false), c.data() + c.size()) << Narrow(c);
        if (TextIsValueWord(c[0])) {
            EXPECT_EQ(TextAcceptServerCoded(c.data(), (u32)c.size()), c.data());
        }
    }
    EXPECT_FALSE(TextValidateCoded(Term({3, u'a', 1}).c_str()));  // begins with a literal run
}

// Server strings that would stop the program if they reached the strict checks.
TEST_F(TextTest, MalformedServerStringsBecomeTextIdZero) {
    const Coded bad[] = {
        Coded{},                                   // nothing
        Term({}),                                  // empty
        Coded{0x105},                              // no terminator inside the field
        Term({3, u'a', 1}),                        // first word not a value
        Term({0x105, 4}),                          // word 4
        Term({0x105, 0x110}),                      // type 16
        Term({0x105, 0x101}),                      // number without value
        Term({0x105, 0x101, 0x8105}),              // value cut short by the terminator
        Term({0x105, 0x107, u'a'}),                // literal without its end
        Term({0x105, 0x107, 5, 1}),                // control character in a literal
        Term({0x105, 0x10A, 0x106}),               // segment without its end
        Term({0x105, 2}),                          // concatenation without a reference
        Term({0x105, 0x8101}),                     // key cut short
        Term({0x105, 1}),                          // stray intermediate terminator
        Term({0x8005, 0x100}),                     // value word below the base
        Term({0x105, 3, u'x'}),                    // literal run without its end
        Term({0x105, 3, 9, 1}),                    // tab in a literal run
        Term({0x105, 0x10A, 0x106, 1, 1}),         // list ended by an intermediate terminator
    };
    for (const Coded& c : bad) {
        CLogCapture log;
        const char16_t* accepted = TextAcceptServerCoded(c.data(), (u32)c.size());
        EXPECT_EQ(Words(accepted), (Coded{0x100})) << Narrow(c);
        EXPECT_EQ(log.Count("invalid coded string"), 1u);
    }
    EXPECT_EQ(Words(TextAcceptServerCoded(nullptr, 0)), (Coded{0x100}));
}

Coded Nested(u32 levels) {
    Coded c = {0x105};
    for (u32 i = 0; i < levels; ++i)
        c += Coded{0x10A, 0x106};
    for (u32 i = 0; i < levels; ++i)
        c.push_back(1);
    c.push_back(0);
    return c;
}

TEST_F(TextTest, NestingBeyondThirtyTwoLevelsIsRefused) {
    for (u32 levels : {1u, 32u}) {
        Coded c = Nested(levels);
        EXPECT_EQ(TextAcceptServerCoded(c.data(), (u32)c.size()), c.data()) << levels;
    }
    for (u32 levels : {33u, 1000u}) {
        Coded c = Nested(levels);
        EXPECT_EQ(CParser::Validate(c.data(), c.data() + c.size(), false), nullptr) << levels;
        EXPECT_EQ(Words(TextAcceptServerCoded(c.data(), (u32)c.size())), (Coded{0x100}));
    }
    // Strings built here stay under the strict check.
    auto r = TestSupport::RunChild([] {
        Coded c = Nested(33);
        CParser::Validate(c.data(), c.data() + c.size(), true);
    });
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("depth <= TEXT_MAX_NESTING"), std::string::npos);
}

const char16_t* NameOf(u32 player) {
    return player == 42 ? TextEncode(500, 7, u"Ayla", 0) : nullptr;
}

TEST_F(TextTest, EncodeLiteralTurnsPlayerNumbersIntoNames) {
    const char16_t* coded = TextEncode(9, 13, 42u, 14, 7u, 2, 3u, 0);
    EXPECT_EQ(Words(TextEncodeLiteral(coded, 13, 15, NameOf)),
              (Coded{0x109, 0x10A, 0x1F4 + 0x100, 0x107, u'A', u'y', u'l', u'a', 1, 1, 0x108, 1, 0x102, 0x103}));
    // Nested segments are rewritten too; other parameters are copied.
    const char16_t* nested = TextEncode(8, 10, coded, 0);
    Coded out = Words(TextEncodeLiteral(nested, 13, 15, NameOf));
    EXPECT_EQ(out.substr(0, 4), (Coded{0x108, 0x10A, 0x109, 0x10A}));
    EXPECT_TRUE(TextValidateCoded(out.c_str()));

    CLogCapture log;
    for (const Coded& bad : {Term({0x105, 0x101}), Nested(40), Term({3, u'a', 1})})
        EXPECT_EQ(Words(TextEncodeLiteral(bad.c_str(), 13, 15, NameOf)), (Coded{0x100}));
    EXPECT_EQ(log.Count("invalid coded string"), 3u);
}

TEST_F(TextTest, RecycleKeepsSixteenFreeBuffers) {
    TextContext* context = TextContextGet();
    for (int i = 0; i < 20; ++i)
        TextEncodeId(i);
    EXPECT_EQ(context->usedCount, 20u);
    TextBufferRecycle();
    EXPECT_EQ(context->usedCount, 0u);
    EXPECT_EQ(context->freeCount, 16u);
    EXPECT_EQ(context->freeList.Count(), 16u);
    TextBuffer* buffer = TextBufferGet();
    EXPECT_EQ(buffer->Count(), 0u);
    EXPECT_EQ(context->freeCount, 15u);
}

}  // namespace
