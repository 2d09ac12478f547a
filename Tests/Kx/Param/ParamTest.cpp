/*
 * Parses command lines into three groups of numbered options (flags, strings and unsigned numbers)
 * and reads them back through the getters. The parsed state is global, and each ParamParseText
 * starts again from the defaults, so a test needs no cleanup but must read its results before the
 * next parse. A separate list of the expected options is compared with the parser's own table and
 * then drives every option through its spellings, with a text snapshot of all ids showing side
 * effects. Cases that end the process, or that parse the real command line, run in a child
 * process.
 */
#include "Kx/Param/Param.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "Base/Rtl/Cmd.h"
#include "Tests/Support/TestSupport.h"

namespace {

using std::u16string;

// One expected row of the parser's table; `type` is compared with the table's `flags`.
struct Option {
    const char16_t* name;
    u32 type;
    u32 id;
};

// Every option with its type and number.
const Option s_options[] = {
    {u"authsrv", CMD_TYPE_STRING, 37},
    {u"bmp", CMD_TYPE_FLAG, 1},
    {u"character", CMD_TYPE_STRING, 38},
    {u"diag", CMD_TYPE_FLAG, 3},
    {u"dsound", CMD_TYPE_FLAG, 4},
    {u"email", CMD_TYPE_STRING, 39},
    {u"exit", CMD_TYPE_FLAG, 35},
    {u"fps", CMD_TYPE_UNSIGNED, 50},
    {u"fqdn", CMD_TYPE_FLAG, 8},
    {u"lodfull", CMD_TYPE_FLAG, 11},
    {u"image", CMD_TYPE_FLAG, 5},
    {u"map", CMD_TYPE_STRING, 40},
    {u"mce", CMD_TYPE_FLAG, 23},
    {u"mute", CMD_TYPE_FLAG, 14},
    {u"oldfov", CMD_TYPE_FLAG, 20},
    {u"password", CMD_TYPE_STRING, 42},
    {u"perf", CMD_TYPE_FLAG, 21},
    {u"port", CMD_TYPE_UNSIGNED, 48},
    {u"portal", CMD_TYPE_STRING, 46},
    {u"portaldll", CMD_TYPE_STRING, 45},
    {u"prefresetlocal", CMD_TYPE_FLAG, 34},
    {u"repair", CMD_TYPE_FLAG, 24},
    {u"resetmap", CMD_TYPE_FLAG, 25},
    {u"nofqdn", CMD_TYPE_FLAG, 7},
    {u"noshaders", CMD_TYPE_FLAG, 17},
    {u"nosound", CMD_TYPE_FLAG, 18},
    {u"noui", CMD_TYPE_FLAG, 19},
    {u"sndasio", CMD_TYPE_FLAG, 26},
    {u"sndfastbuf", CMD_TYPE_FLAG, 27},
    {u"sndwinmm", CMD_TYPE_FLAG, 28},
    {u"stress", CMD_TYPE_UNSIGNED, 52},
    {u"uninstall", CMD_TYPE_FLAG, 31},
    {u"update", CMD_TYPE_FLAG, 32},
    {u"windowed", CMD_TYPE_FLAG, 33},
};

// Shifts only a to z, by 32, so u'f' (0x66) becomes u'F' (0x46) and the rest passes through. It
// builds the upper-case spellings that show option names match in either case.
u16string Upper(const char16_t* s) {
    u16string out;
    for (; *s; ++s)
        out += (*s >= u'a' && *s <= u'z') ? (char16_t)(*s - 32) : *s;
    return out;
}

// Every id's current value as text, for comparing whole states.
std::string Snapshot() {
    // Every value is closed by a semicolon, so the field at position n belongs to id n. A string
    // value containing a semicolon would break that count.
    std::string out;
    for (u32 id = 0; id < PARAM_IDS; ++id) {
        // The ids form one range split into flags (0 to 35), strings (36 to 47) and numbers (from
        // 48). Each id must go to the getter of its own group, because the others end the process
        // on it.
        if (id < PARAM_STRING_FIRST) {
            out += std::to_string(ParamGetFlag(id));
        } else if (id < PARAM_VALUE_FIRST) {
            const char16_t* s = ParamGetString(id);
            while (*s)
                out += (char)*s++;
        } else {
            out += std::to_string(ParamGetValue(id));
        }
        out += ';';
    }
    return out;
}

}  // namespace

TEST(Param, TableMatchesTheOptionList) {
    u32 count = 0;
    const CmdArgDef* table = ParamGetTable(&count);
    // A fatal check, since the loop below would otherwise index past the shorter list. The order
    // of the rows has to match too, not just their content.
    ASSERT_EQ(count, arrsize(s_options));
    for (u32 i = 0; i < count; ++i) {
        EXPECT_EQ(u16string(table[i].name), u16string(s_options[i].name));
        EXPECT_EQ(table[i].flags, s_options[i].type);
        EXPECT_EQ(table[i].id, s_options[i].id);
    }
}

TEST(Param, EveryOptionInEveryForm) {
    for (const Option& o : s_options) {
        const u16string name = o.name;
        std::set<u32> touched = {o.id};
        switch (o.type) {
            case CMD_TYPE_FLAG:
                // The later mention wins, so a flag switched off and named again ends as 1. A
                // response file that cannot be found stops the parse, so the option behind it is
                // not taken; the flag reads 0 there even though the line before had set it.
                for (const u16string& line : {u"-" + name, u"/" + Upper(o.name), u"-" + name + u"+",
                                              u"-" + name + u"- -" + name, u"@none -" + name}) {
                    ParamParseText(line.c_str());
                    bool viaMissingFile = line[0] == u'@';
                    EXPECT_EQ(ParamGetFlag(o.id), viaMissingFile ? 0u : 1u)
                        << std::string(line.begin(), line.end());
                }
                ParamParseText((u"-" + name + u"-").c_str());
                EXPECT_EQ(ParamGetFlag(o.id), 0u);
                break;
            case CMD_TYPE_STRING:
                // A value may be an argument of its own or be joined to the name by = or :. In the
                // joined forms the quotes enclose the whole argument, which keeps the blank in the
                // value.
                for (const u16string& line : {u"-" + name + u" \"value x\"", u"\"-" + name + u"=value x\"",
                                              u"\"/" + Upper(o.name) + u":value x\""}) {
                    ParamParseText(line.c_str());
                    EXPECT_EQ(u16string(ParamGetString(o.id)), u"value x")
                        << std::string(line.begin(), line.end());
                }
                break;
            case CMD_TYPE_UNSIGNED:
                // The number may follow a blank or stand directly against the name, and its prefix
                // sets the base: 0x2A is 2 * 16 + 10 and 052 is 5 * 8 + 2, both 42.
                for (const u16string& line : {u"-" + name + u" 42", u"-" + name + u"42",
                                              u"-" + name + u"=0x2A", u"/" + Upper(o.name) + u":052"}) {
                    ParamParseText(line.c_str());
                    EXPECT_EQ(ParamGetValue(o.id), 42u) << std::string(line.begin(), line.end());
                }
                break;
        }
        // Nothing else moved.
        std::string state = Snapshot();
        // The snapshot before this call holds the state left by the option's last line; an empty
        // line then gives the defaults to compare it with.
        ParamParseText(u"");
        std::string empty = Snapshot();
        size_t a = 0, b = 0;
        for (u32 id = 0; id < PARAM_IDS; ++id) {
            size_t ea = state.find(';', a), eb = empty.find(';', b);
            if (!touched.count(id)) {
                EXPECT_EQ(state.substr(a, ea - a), empty.substr(b, eb - b)) << "id " << id;
            }
            // The two positions advance separately, because the option's own value can differ in
            // length between the snapshots, such as "42" against "0".
            a = ea + 1;
            b = eb + 1;
        }
    }
}

TEST(Param, CommandLines) {
    ParamParseText(u"-windowed -nosound");
    EXPECT_EQ(ParamGetFlag(33), 1u);
    EXPECT_EQ(ParamGetFlag(18), 1u);
    EXPECT_EQ(ParamGetFlag(19), 0u);

    // One argument sets two flags: after nosound only "ui" is left, and noui is set without its
    // "no" being repeated.
    ParamParseText(u"-nosoundui");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_NOSOUND), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_NOUI), 1u);

    // An unknown option ends the parse. What came before it stays, so fps is 30, and windowed
    // behind it is never reached.
    ParamParseText(u"-fps 30 -bogus -windowed");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 0u);

    // Longer strings are cut, not refused: of 300 characters the first 259 remain.
    u16string longMail(300, u'm');
    ParamParseText((u"-email " + longMail).c_str());
    EXPECT_EQ(u16string(ParamGetString(PARAM_STRING_EMAIL)), longMail.substr(0, 259));

    ParamParseText(u"-fps 0");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 0u);

    // Ids without an option read as 0 or empty.
    ParamParseText(u"-bmp -diag -map x -port 1 -stress 2");
    // The options just parsed sit next to the gaps (bmp is 1, diag 3, map 40, port 48, stress 52),
    // so a value stored one place off would show up in these loops.
    for (u32 id : {0u, 2u, 6u, 9u, 10u, 12u, 13u, 15u, 16u, 22u, 29u, 30u})
        EXPECT_EQ(ParamGetFlag(id), 0u) << id;
    for (u32 id : {36u, 41u, 43u, 44u, 47u})
        EXPECT_EQ(ParamGetString(id)[0], 0) << id;
    for (u32 id : {49u, 51u})
        EXPECT_EQ(ParamGetValue(id), 0u) << id;
}

TEST(Param, ResponseFile) {
    TestSupport::TempDir dir;
    const u16string body = u"-email user@example.com -password \"se cret\" -fps=45";
    // The bytes FF FE mark the file as UTF-16 with the low byte first, and the loop writes each
    // character in that order, so '-' becomes 2D 00. The second file holds the same text in single
    // bytes, which works because the text is plain ASCII.
    std::string le = "\xFF\xFE";
    for (char16_t c : body) {
        le += (char)(c & 0xFF);
        le += (char)(c >> 8);
    }
    TestSupport::WriteFile(dir.File("opts.rsp"), le);
    TestSupport::WriteFile(dir.File("opts.txt"), std::string(body.begin(), body.end()));
    for (const char* name : {"opts.rsp", "opts.txt"}) {
        std::string path = dir.File(name);
        // The option in front of the file name must survive the reading of the file, whose options
        // are added to it.
        ParamParseText((u"-windowed @" + u16string(path.begin(), path.end())).c_str());
        EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
        EXPECT_EQ(u16string(ParamGetString(PARAM_STRING_EMAIL)), u"user@example.com");
        EXPECT_EQ(u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"se cret");
        EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 45u);
    }
}

TEST(Param, Setters) {
    ParamParseText(u"");
    EXPECT_EQ(ParamSetFlag(PARAM_FLAG_FQDN, 1), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 1u);
    u16string longText(400, u'x');
    // The setter cuts at the same 259 characters as the parser and still returns 1.
    EXPECT_EQ(ParamSetString(PARAM_STRING_AUTHSRV, longText.c_str()), 1u);
    EXPECT_EQ(u16string(ParamGetString(PARAM_STRING_AUTHSRV)).size(), 259u);
}

TEST(ParamDeath, IdsOutOfRange) {
    // A failed range check prints its expression and ends the process with code 1, so each call
    // runs in a child and is judged by its exit code and output.
    auto dies = [](const std::function<void()>& body, const char* text) {
        TestSupport::ChildResult r = TestSupport::RunChild(body);
        EXPECT_EQ(r.exitCode, 1) << text;
        EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
    };
    dies([] { ParamGetValue(53); }, "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    dies([] { ParamGetFlag(36); }, "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    dies([] { ParamGetString(48); },
         "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // One below the first string id. The subtraction wraps to a huge unsigned number, so the
    // single comparison catches ids on both sides of the range.
    dies([] { ParamGetString(35); }, "string - PARAM_STRING_FIRST");
    dies([] { ParamSetFlag(99, 1); }, "flag - PARAM_FLAG_FIRST");
}

TEST(Param, OwnCommandLineParsedOnce) {
    // The test program's own arguments name no option of the game: every option stays at its
    // default, and a second call changes nothing set in between.
    TestSupport::ChildResult r = TestSupport::RunChild([] {
        ParamParse();
        ParamSetFlag(PARAM_FLAG_FQDN, 1);
        // A second real parse would start from the defaults and put the flag back to 0, so finding
        // it still 1 proves that this call did nothing.
        ParamParse();
        bool ok = ParamGetFlag(PARAM_FLAG_FQDN) == 1 && ParamGetFlag(PARAM_FLAG_WINDOWED) == 0 &&
                  ParamGetString(PARAM_STRING_EMAIL)[0] == 0 && ParamGetValue(PARAM_VALUE_FPS) == 0;
        // Leaves the child without running the test program's exit handlers. Code 3 tells a wrong
        // value apart from a failed range check, which ends with 1.
        _exit(ok ? 0 : 3);
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
