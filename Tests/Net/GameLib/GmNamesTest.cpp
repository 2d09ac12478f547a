/*
 * Checks the rules for character names, guild names, guild tags, e-mail addresses and passwords,
 * mostly with tables of input and expected output. A name check takes a mode, which selects the
 * character set, the length limits and a mask of rules. It copies the name to dst with '#' for
 * each refused character, returns the broken rules as bits, stores the same bits in failed, and
 * stores the unused length in vacant. Bad arguments end the process, so those calls run in a
 * child.
 */
#include "Net/GameLib/GmNames.h"

#include <gtest/gtest.h>

#include <string>

#include "Tests/Support/TestSupport.h"

namespace {

using std::u16string;

enum Kind { CHAR_NAME, GUILD_NAME, GUILD_TAG };

// failed is a bit mask, so one name can break several rules: "An" gives 0x0A, which is 0x02 for
// too short plus 0x08 for a missing second word.
struct NameCase {
    u32 mode;
    Kind kind;
    u16string src;
    u32 failed;
    u16string dst;
};

// Keeps failure messages in plain ASCII: 中 prints as <4E2D>, while ASCII characters pass
// unchanged.
std::string Show(const u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else {
            char buf[16];
            snprintf(buf, sizeof(buf), "<%04X>", (unsigned)c);
            out += buf;
        }
    }
    return out;
}

// Lets one table drive three functions that share a signature; GUILD_TAG takes the default branch.
u32 Validate(Kind kind, char16_t* dst, const char16_t* src, u32 max, u32 mode, u32* failed, u32* vacant) {
    switch (kind) {
        case CHAR_NAME:
            return GmCharNameValidate(dst, src, max, mode, failed, vacant);
        case GUILD_NAME:
            return GmGuildNameValidate(dst, src, max, mode, failed, vacant);
        default:
            return GmGuildTagValidate(dst, src, max, mode, failed, vacant);
    }
}

const u16string CHS2 = u"中国";  // both in the Simplified and Japanese lists
const u16string CHT2 = u"國中";  // 國 only in the Traditional list

}  // namespace

// Bits seen in the rows: 0x01 too long, 0x02 too short, 0x04 no native character, 0x08 fewer than
// two words, 0x10 a character that is wrong or in the wrong place, 0x20 a digit, 0x40 a space. A
// name passes only with the bits its mode enables in mind: Korean character names allow digits and
// spaces, but a Korean guild tag reports 0x60 for "한 1".
TEST(GmNames, ValidatorTable) {
    // An ideograph from the mode's list weighs 2 in names, so A中 reaches the Traditional minimum
    // of 3. In Simplified mode 國 is off the list and weighs less, so 國中 stays below 4 and adds
    // 0x02 to 0x10. A refused letter still counts: "abcd" gives 0x14 without 0x02. Guild tags
    // count each ideograph once, so four of them fit the maximum of 4.
    const NameCase cases[] = {
        // English character names: 3..19, two words, capitals after spaces.
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna Maria", 0, u"Anna Maria"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"anna Maria", 0x10, u"#nna Maria"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna", 0x08, u"Anna"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna  Maria", 0x10, u"Anna #Maria"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna Maria ", 0x10, u"Anna Maria#"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna Mar1a", 0x20, u"Anna Mar#a"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"AnnA Maria", 0x10, u"Ann# Maria"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna-Maria Lee", 0x10, u"Anna#Maria Lee"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Anna Mariá", 0x10, u"Anna Mari#"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"An", 0x0A, u"An"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"A B", 0, u"A B"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"", 0x0A, u""},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Abcdefghi Jklmnopqr", 0, u"Abcdefghi Jklmnopqr"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Abcdefghij Klmnopqr", 0, u"Abcdefghij Klmnopqr"},
        {NAME_MODE_ENGLISH, CHAR_NAME, u"Abcdefghij Klmnopqrs", 0x01, u"Abcdefghij Klmnopqr#"},
        {NAME_MODE_ENGLISH, GUILD_NAME, u"Abcdefghijklmnop Abcdefghijklmn", 0,
         u"Abcdefghijklmnop Abcdefghijklmn"},
        {NAME_MODE_ENGLISH, GUILD_NAME, u"Abcdefghijklmnop Abcdefghijklmno", 0x01,
         u"Abcdefghijklmnop Abcdefghijklmn#"},
        // English guild tags: 2..4, one word, capitals anywhere, no spaces.
        {NAME_MODE_ENGLISH, GUILD_TAG, u"ABC", 0, u"ABC"},
        {NAME_MODE_ENGLISH, GUILD_TAG, u"ab", 0, u"ab"},
        {NAME_MODE_ENGLISH, GUILD_TAG, u"A", 0x02, u"A"},
        {NAME_MODE_ENGLISH, GUILD_TAG, u"ABCDE", 0x01, u"ABCD#"},
        {NAME_MODE_ENGLISH, GUILD_TAG, u"A B", 0x40, u"A#B"},
        {NAME_MODE_ENGLISH, GUILD_TAG, u"A1", 0x20, u"A#"},
        // Simplified Chinese: ideographs count 2, 4..16.
        {NAME_MODE_CHS, CHAR_NAME, CHS2, 0, CHS2},
        {NAME_MODE_CHS, CHAR_NAME, u"中", 0x02, u"中"},
        {NAME_MODE_CHS, CHAR_NAME, CHT2, 0x12, u"#中"},
        {NAME_MODE_CHS, CHAR_NAME, u"Ab中国", 0, u"Ab中国"},
        {NAME_MODE_CHS, CHAR_NAME, u"中国Ab", 0x10, u"中国#b"},
        {NAME_MODE_CHS, CHAR_NAME, u"中国 Ab", 0x40, u"中国#Ab"},
        {NAME_MODE_CHS, CHAR_NAME, u"Abcd", 0x04, u"Abcd"},
        {NAME_MODE_CHS, CHAR_NAME, u"abcd", 0x14, u"#bcd"},
        {NAME_MODE_CHS, CHAR_NAME, u"中国1", 0x20, u"中国#"},
        {NAME_MODE_CHS, CHAR_NAME, u"", 0x06, u""},
        {NAME_MODE_CHS, CHAR_NAME, u"中国中国中国中国", 0, u"中国中国中国中国"},
        {NAME_MODE_CHS, CHAR_NAME, u"中国中国中国中国中", 0x01, u"中国中国中国中国#"},
        {NAME_MODE_CHS, GUILD_TAG, CHS2, 0, CHS2},
        {NAME_MODE_CHS, GUILD_TAG, u"中国中国中", 0x01, u"中国中国#"},
        // Traditional Chinese: 3..16.
        {NAME_MODE_CHT, CHAR_NAME, CHT2, 0, CHT2},
        {NAME_MODE_CHT, CHAR_NAME, u"国中", 0x10, u"#中"},
        {NAME_MODE_CHT, CHAR_NAME, u"A中", 0, u"A中"},
        // Japanese: kana, the middle dot and the prolonged sound mark.
        {NAME_MODE_JPN, CHAR_NAME, u"あい", 0, u"あい"},
        {NAME_MODE_JPN, CHAR_NAME, u"アー", 0, u"アー"},
        {NAME_MODE_JPN, CHAR_NAME, u"ーア", 0x10, u"#ア"},
        {NAME_MODE_JPN, CHAR_NAME, u"ア・イ", 0, u"ア・イ"},
        {NAME_MODE_JPN, CHAR_NAME, u"アイ・", 0x10, u"アイ#"},
        {NAME_MODE_JPN, CHAR_NAME, u"・アイ", 0x10, u"#アイ"},
        {NAME_MODE_JPN, CHAR_NAME, u"Abあ", 0, u"Abあ"},
        {NAME_MODE_JPN, CHAR_NAME, u"Ab", 0x06, u"Ab"},
        {NAME_MODE_JPN, CHAR_NAME, u"国語", 0, u"国語"},
        // Korean: Hangul and digits anywhere, spaces between words, 3..19 counting 1 each.
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국인", 0, u"한국인"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국 1", 0, u"한국 1"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국", 0x02, u"한국"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"Abc", 0x04, u"Abc"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한  국", 0x10, u"한 #국"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국 ", 0x10, u"한국#"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한1A", 0x10, u"한1#"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국a", 0, u"한국a"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국한국한국한국한국한국한국한국한국한", 0,
         u"한국한국한국한국한국한국한국한국한국한"},
        {NAME_MODE_KOREAN, CHAR_NAME, u"한국한국한국한국한국한국한국한국한국한국", 0x01,
         u"한국한국한국한국한국한국한국한국한국한#"},
        {NAME_MODE_KOREAN, GUILD_TAG, u"한 1", 0x60, u"한##"},
    };
    for (const NameCase& c : cases) {
        // The longest row has 32 characters, so 0x01 here comes from the mode's limit and not from
        // the buffer.
        char16_t dst[64];
        // No row expects 0xDEAD, so a call that leaves failed unwritten is caught even where 0 is
        // right.
        u32 failed = 0xDEAD, vacant = 0xDEAD;
        u32 result = Validate(c.kind, dst, c.src.c_str(), 64, c.mode, &failed, &vacant);
        EXPECT_EQ(result, c.failed) << "mode " << c.mode << " kind " << c.kind << " " << Show(c.src);
        EXPECT_EQ(failed, c.failed) << Show(c.src);
        EXPECT_EQ(u16string(dst), c.dst) << Show(c.src) << " -> " << Show(dst);
    }
}

// vacant is the maximum less the weighted length: 19 - 10 = 9 for "Anna Maria", and 16 - 4 = 12
// for two ideographs at 2 each.
TEST(GmNames, VacantCountAndIdeographWeight) {
    char16_t dst[64];
    u32 failed, vacant;
    GmCharNameValidate(dst, u"Anna Maria", 64, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_EQ(vacant, 9u);
    GmCharNameValidate(dst, CHS2.c_str(), 64, NAME_MODE_CHS, &failed, &vacant);
    EXPECT_EQ(vacant, 12u);
    // Counting each ideograph once, two ideographs fall below the minimum of 4.
    GmNameValidate(dst, CHS2.c_str(), 64, NAME_MODE_CHS, 0x77, 4, 16, NAME_VALIDATE_IDEOGRAPH_SINGLE, &failed,
                   &vacant);
    EXPECT_EQ(failed, (u32)NAME_RULE_FLAG_MINIMUM_CHARS);
    // With a weight of 1 each, the same two ideographs leave 16 - 2 = 14.
    EXPECT_EQ(vacant, 14u);
    // A single word is enough with the one-word flag.
    GmNameValidate(dst, u"Anna", 64, NAME_MODE_ENGLISH, 0x3B, 3, 19, NAME_VALIDATE_ONE_WORD, &failed,
                   &vacant);
    // The mask 0x3B still contains 0x08, the rule "Anna" breaks in the table above; the flag alone
    // lifts it.
    EXPECT_EQ(failed, 0u);
}

// The buffer size counts the terminator: 5 units keep "Anna" and 6 keep five ideographs. Running
// out of room reports 0x01 even when the mode's own limit is not reached, as five ideographs weigh
// only 10 of 16. The cut "Anna" has one word, yet 0x08 is not added.
TEST(GmNames, BufferFilledWithoutTerminator) {
    char16_t dst[8];
    u32 failed, vacant;
    EXPECT_EQ(GmCharNameValidate(dst, u"Anna Maria", 5, NAME_MODE_ENGLISH, &failed, &vacant), 0x01u);
    EXPECT_EQ(u16string(dst), u"Anna");
    EXPECT_EQ(GmCharNameValidate(dst, u"中国中国中国", 6, NAME_MODE_CHS, &failed, &vacant), 0x01u);
    EXPECT_EQ(u16string(dst), u"中国中国中");
}

TEST(GmNames, Getters) {
    u32 mn, mx;
    // Each row is one mode: the rule mask, then the minimum and maximum for character names, then
    // the same pair for guild names.
    const u32 expect[NAME_MODES][5] = {{0x77, 4, 16, 4, 16},
                                       {0x77, 3, 16, 3, 16},
                                       {0x3B, 3, 19, 3, 31},
                                       {0x77, 4, 16, 4, 16},
                                       {0x17, 3, 19, 3, 31}};
    for (u32 m = 0; m < NAME_MODES; ++m) {
        EXPECT_EQ(GmCharNameGetRules(m), expect[m][0]);
        GmCharNameGetLimits(m, &mn, &mx);
        EXPECT_EQ(mn, expect[m][1]);
        EXPECT_EQ(mx, expect[m][2]);
        GmGuildNameGetLimits(m, &mn, &mx);
        EXPECT_EQ(mn, expect[m][3]);
        EXPECT_EQ(mx, expect[m][4]);
        GmGuildTagGetLimits(m, &mn, &mx);
        EXPECT_EQ(mn, 2u);
        EXPECT_EQ(mx, 4u);
    }
    // A mode beyond the table gives zeros from these getters, whereas the validator ends the
    // process for mode 5, as the last test shows.
    EXPECT_EQ(GmCharNameGetRules(5), 0u);
    GmCharNameGetLimits(5, &mn, &mx);
    EXPECT_EQ(mn + mx, 0u);
    GmGuildTagGetLimits(9, &mn, &mx);
    EXPECT_EQ(mn + mx, 0u);
    // 0x73 has neither 0x04 nor 0x08, so a tag needs no native character and no second word in any
    // mode.
    EXPECT_EQ(GmGuildTagGetRules(), 0x73u);

    u32 count;
    const u32* modes = GmNameModesGet(1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(modes[0], 4u);
    EXPECT_EQ(modes[1], 2u);
    // An unknown region gets a list of one entry, mode 2.
    modes = GmNameModesGet(99, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 2u);
    // Indexed by region. Region 1 has native mode 4, which is also the first entry of its list
    // above.
    const u32 natives[] = {2, 4, 2, 1, 3, 0, 0};
    for (u32 r = 0; r < 7; ++r) {
        EXPECT_EQ(*GmNameModeNativeGet(r, &count), natives[r]);
        EXPECT_EQ(count, 1u);
    }
}

// The name is rewritten in place: outer white space goes, inner runs become one space, and each
// word gets one capital followed by small letters. Result 27 comes back for fewer than two
// characters, but the buffer is still formatted, as " x " becomes "X".
TEST(GmNames, Format) {
    struct Case {
        u16string in, out;
        u32 result;
    } cases[] = {
        {u"  aNNa   mARIA ", u"Anna Maria", 0},
        {u" x ", u"X", 27},
        {u"\tbob\r\nSMITH", u"Bob Smith", 0},
        {u"", u"", 27},
        {u"ab", u"Ab", 0},
        {u"é1x", u"é1x", 0},
    };
    for (const Case& c : cases) {
        char16_t buf[64];
        std::copy(c.in.begin(), c.in.end(), buf);
        // The copy above moves only the characters, so the terminator has to be added before the
        // call.
        buf[c.in.size()] = 0;
        EXPECT_EQ(GmNameFormat(buf), c.result) << Show(c.in);
        EXPECT_EQ(u16string(buf), c.out) << Show(c.in);
    }
}

// 27 means a needed part is absent, such as the '@', the text before it or a dot in the domain. 28
// means a character was refused and replaced by '#', for instance the second of two dots or a '+'
// after the '@'. Letters are lowered on the way to dst. With EMAIL_VALIDATE_LIST_CHARS, ';'
// passes, and so does a backslash address that has no '@'.
TEST(GmNames, Email) {
    struct Case {
        u16string in;
        u32 flags, result;
        u16string out;
    } cases[] = {
        {u"Joe@Example.COM", 0, 0, u"joe@example.com"},
        {u"joe.smith-x_1@mail.example.org", 0, 0, u"joe.smith-x_1@mail.example.org"},
        {u"joe@example", 0, 27, u"joe@example"},
        {u"joe@example", EMAIL_VALIDATE_NO_DOT, 0, u"joe@example"},
        {u"joe", 0, 27, u"joe"},
        {u"", 0, 27, u""},
        {u"joe..x@example.com", 0, 28, u"joe.#x@example.com"},
        {u"joe@.example.com", 0, 28, u"joe@#example.com"},
        {u"joe@example.com.", 0, 28, u"joe@example.com#"},
        {u"@example.com", 0, 27, u"@example.com"},
        {u"joe+tag@example.com", 0, 0, u"joe+tag@example.com"},
        {u"joe@ex+ample.com", 0, 28, u"joe@ex#ample.com"},
        {u"joe@ex@ample.com", 0, 28, u"joe@ex#ample.com"},
        {u"jo e@example.com", 0, 28, u"jo#e@example.com"},
        {u"a;b@c.d", 0, 28, u"a#b@c.d"},
        {u"a;b@c.d", EMAIL_VALIDATE_LIST_CHARS, 0, u"a;b@c.d"},
        {u"joe\\example.com", EMAIL_VALIDATE_LIST_CHARS, 0, u"joe\\example.com"},
    };
    for (const Case& c : cases) {
        char16_t dst[64];
        EXPECT_EQ(GmEmailValidate(dst, c.in.c_str(), 64, c.flags), c.result) << Show(c.in);
        EXPECT_EQ(u16string(dst), c.out) << Show(c.in);
    }
    char16_t dst[8];
    // Result 30 reports a full buffer: four characters and the terminator use up the 5 units.
    EXPECT_EQ(GmEmailValidate(dst, u"joe@example.com", 5, 0), 30u);
    EXPECT_EQ(u16string(dst), u"joe@");
}

TEST(GmNames, PasswordLength) {
    // Seven characters is the shortest length accepted.
    EXPECT_TRUE(GmPasswordIsLongEnough(u"1234567"));
    EXPECT_FALSE(GmPasswordIsLongEnough(u"123456"));
    EXPECT_FALSE(GmPasswordIsLongEnough(u""));
}

TEST(GmNames, HanziFlags) {
    // 0x4DFF and 0x9FA6 lie just outside the ideograph range 0x4E00 to 0x9FA5 and carry no flags.
    EXPECT_EQ(GmHanziFlags(0x4DFF), 0);
    EXPECT_EQ(GmHanziFlags(0x9FA6), 0);
    EXPECT_EQ(GmHanziFlags(u'中') & 0xD5, 0xD5);  // every national list holds it
    // Masking with 0x50 compares just two lists: 国 has 0x40 without 0x10, and 國 the reverse.
    EXPECT_EQ(GmHanziFlags(u'国') & 0x50, 0x40);  // simplified form only
    EXPECT_EQ(GmHanziFlags(u'國') & 0x50, 0x10);
}

TEST(GmNamesDeath, BadArguments) {
    char16_t dst[8];
    u32 failed, vacant;
    // Either a nonzero exit code or a signal counts as death, so the test does not depend on how
    // the process ends.
    auto dies = [](const std::function<void()>& body) {
        TestSupport::ChildResult r = TestSupport::RunChild(body);
        return r.exitCode != 0 || r.signal != 0;
    };
    EXPECT_TRUE(dies([&] { GmCharNameValidate(dst, u"x", 8, 5, &failed, &vacant); }));
    // One unit has room for the terminator alone, and that size is refused outright instead of
    // being reported as 0x01.
    EXPECT_TRUE(dies([&] { GmCharNameValidate(dst, u"x", 1, 2, &failed, &vacant); }));
    // Mode, buffer and limits match valid calls here; only the rule mask 0x03 differs from the
    // 0x3B used earlier.
    EXPECT_TRUE(dies([&] { GmNameValidate(dst, u"x", 8, 2, 0x03, 3, 19, 0, &failed, &vacant); }));
}
