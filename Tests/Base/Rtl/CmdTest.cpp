/*
 * Feeds command lines to the Cmd parser and checks the stored values, the reported errors and the
 * words handed on as extras. Most tests share one option table, and a Recorder passed as the user
 * pointer collects what the two callbacks receive. The text comes from literals, from response
 * files on disk, in memory or in an archive, and from the arguments of the process itself. Values
 * stay in a parser from one parse to the next, so tests that need a clean start create their own.
 * Misuse that ends the process is run in a child.
 */
#include "Base/Rtl/Cmd.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsStr.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace {

using std::u16string;

// The ids run from 1 to 9 and then jump to 1000, so that lookups meet both a dense range and a
// distant id. The death test relies on 77 falling in the gap and 3000 lying past the end.
enum : u32 {
    ID_FPS = 1,
    ID_WINDOWED,
    ID_EMAIL,
    ID_NOSOUND,
    ID_NOUI,
    ID_SCALE,
    ID_OFFSET,
    ID_SOUND,
    ID_QUIET,
    ID_FAR = 1000,
};

// Entries without a placement flag are options found by name. nosound and noui share their first
// two letters on purpose, for the test that writes the prefix once, and sound is the one flag that
// starts as on.
const CmdArgDef s_defs[] = {
    {CMD_TYPE_UNSIGNED, u"fps", ID_FPS},
    {CMD_TYPE_FLAG, u"windowed", ID_WINDOWED},
    {CMD_TYPE_STRING, u"email", ID_EMAIL},
    {CMD_TYPE_FLAG, u"nosound", ID_NOSOUND},
    {CMD_TYPE_FLAG, u"noui", ID_NOUI},
    {CMD_TYPE_FLOAT, u"scale", ID_SCALE},
    {CMD_TYPE_INT, u"offset", ID_OFFSET},
    {CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"sound", ID_SOUND},
    {CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, u"Q", ID_QUIET},
    {CMD_TYPE_UNSIGNED, u"far", ID_FAR},
};

// Holds copies of the texts, so a test can compare them after the parse has returned.
struct Error {
    u32 code;
    u16string message, name, value;
};

// One object serves as the user value of both callbacks, which is why they are static and cast the
// pointer back. errors and extras pile up over several parses until a test clears them.
struct Recorder {
    std::vector<Error> errors;
    std::vector<u16string> extras;
    bool acceptExtras = false;

    static void OnError(const char16_t* message, u32 code, const char16_t* name, const char16_t* value,
                        void* user) {
        // A null name or value is stored as empty text, because a string cannot be built from a
        // null pointer.
        static_cast<Recorder*>(user)->errors.push_back(
            {code, message, name ? name : u"", value ? value : u""});
    }
    // The word is recorded before the answer is given, so refused words are listed as well.
    // Returning true lets the parse go on.
    static bool OnExtra(const char16_t* token, void* user) {
        auto* rec = static_cast<Recorder*>(user);
        rec->extras.push_back(token);
        return rec->acceptExtras;
    }
    std::vector<u32> Codes() const {
        std::vector<u32> codes;
        for (const Error& e : errors)
            codes.push_back(e.code);
        return codes;
    }
};

// Each test gets one fresh parser, but several Parse calls within a test work on the same values
// and the same error list. A later expectation may therefore depend on an earlier line.
class CmdTest : public ::testing::Test {
protected:
    void SetUp() override { m_parser = CmdParserCreate(s_defs, arrsize(s_defs)); }
    void TearDown() override { HandleClose(m_parser); }

    // Without extras the parser gets no procedure for unclaimed words, so such a word ends the
    // parse with CMD_ERROR_TOO_MANY.
    bool Parse(const u16string& line, bool extras = false) {
        m_rec.acceptExtras = extras;
        return CmdParse(m_parser, extras ? &Recorder::OnExtra : nullptr, &Recorder::OnError, line.c_str(),
                        &m_rec);
    }
    u32 U(u32 id) { return CmdGetArgValue(m_parser, id).u; }
    u16string S(u32 id) { return CmdGetArgValue(m_parser, id).str; }

    HCmdParser m_parser = nullptr;
    Recorder m_rec;
};

// Encodes the text as UTF-16 with its byte order mark. Bytes are split off by shifting, so the
// result does not depend on the host: a dash becomes 2D 00 in little endian and 00 2D in big
// endian.
std::string Bytes(const u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        char lo = (char)(c & 0xFF), hi = (char)(c >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

using TestSupport::Wide;
}  // namespace

TEST_F(CmdTest, ValueForms) {
    // The value may follow after a space, a tab, an equals sign, a colon or nothing at all.
    // Numbers take C prefixes: 0x1E is 1 * 16 + 14 and 036 is octal, 3 * 8 + 6, both 30.
    const u16string forms[] = {u"-fps 30",   u"-fps30",  u"-fps=30",  u"-fps:30",     u"/fps 30",
                               u"-fps=0x1E", u"-FPS 30", u"-fps=036", u"  -fps\t30  "};
    for (const u16string& form : forms) {
        // A new parser for each form, since a 30 left over from the form before would hide a
        // failure.
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Recorder rec;
        EXPECT_TRUE(CmdParse(parser, nullptr, &Recorder::OnError, form.c_str(), &rec));
        EXPECT_EQ(CmdGetArgValue(parser, ID_FPS).u, 30u) << std::string(form.begin(), form.end());
        EXPECT_EQ(CmdFindArg(parser, ID_FPS)->given, 1u);
        EXPECT_TRUE(rec.errors.empty());
        HandleClose(parser);
    }
}

TEST_F(CmdTest, TrailingCharactersAfterANumber) {
    // A bad tail is reported but does not stop the parse: the digits before the x are kept as 30,
    // and the two options after it are still read.
    EXPECT_TRUE(Parse(u"-fps=30x -offset=-12 -scale=1.5e1"));
    EXPECT_EQ(U(ID_FPS), 30u);
    EXPECT_EQ(CmdGetArgValue(m_parser, ID_OFFSET).i, -12);
    EXPECT_FLOAT_EQ(CmdGetArgValue(m_parser, ID_SCALE).f, 15.0f);
    ASSERT_EQ(m_rec.errors.size(), 1u);
    EXPECT_EQ(m_rec.errors[0].code, (u32)CMD_ERROR_INVALID_VALUE);
    EXPECT_EQ(m_rec.errors[0].name, u"fps");
    EXPECT_EQ(m_rec.errors[0].value, u"30x");
    EXPECT_EQ(m_rec.errors[0].message, u"Argument fps invalid value: 30x");
}

TEST_F(CmdTest, Booleans) {
    EXPECT_TRUE(Parse(u"-windowed-"));
    EXPECT_EQ(U(ID_WINDOWED), 0u);
    // Switching a flag off still counts as giving it, which tells an explicit off from an option
    // that was left out.
    EXPECT_EQ(CmdFindArg(m_parser, ID_WINDOWED)->given, 1u);
    EXPECT_TRUE(Parse(u"-windowed+"));
    EXPECT_EQ(U(ID_WINDOWED), 1u);
    // The flag was 1 before this line, so the check shows that a bad value does not clear it.
    EXPECT_TRUE(Parse(u"-windowed:x"));
    EXPECT_EQ(U(ID_WINDOWED), 1u);
    ASSERT_EQ(m_rec.Codes(), std::vector<u32>{CMD_ERROR_INVALID_VALUE});
    EXPECT_EQ(m_rec.errors[0].value, u"x");

    EXPECT_EQ(U(ID_SOUND), 1u);  // default on
    // A bare name sets the opposite of the default, so naming a flag that starts as on turns it
    // off. An explicit plus sets it to 1 whatever the default.
    EXPECT_TRUE(Parse(u"/sound"));
    EXPECT_EQ(U(ID_SOUND), 0u);
    EXPECT_TRUE(Parse(u"-sound+"));
    EXPECT_EQ(U(ID_SOUND), 1u);

    // Several booleans in one word, and a shared prefix written once.
    EXPECT_TRUE(Parse(u"-nosoundui"));
    // After nosound the parser still accepts names that continue the shared prefix, so the
    // remaining ui is read as noui.
    EXPECT_EQ(U(ID_NOSOUND), 1u);
    EXPECT_EQ(U(ID_NOUI), 1u);
    // Each minus after a name switches that flag off, and the next name follows without a dash of
    // its own. The two no flags were 1 from the line before, so the zeros are new.
    EXPECT_TRUE(Parse(u"-nosound-noui-windowed-"));
    EXPECT_EQ(U(ID_NOSOUND), 0u);
    EXPECT_EQ(U(ID_NOUI), 0u);
    EXPECT_EQ(U(ID_WINDOWED), 0u);
    EXPECT_TRUE(Parse(u"-windowednoui"));
    EXPECT_EQ(U(ID_WINDOWED), 1u);
    EXPECT_EQ(U(ID_NOUI), 1u);
    // Still the single error from the x above: none of the joined forms was reported.
    EXPECT_EQ(m_rec.errors.size(), 1u);
}

TEST_F(CmdTest, CaseSensitiveNames) {
    EXPECT_TRUE(Parse(u"-Q"));
    EXPECT_EQ(U(ID_QUIET), 1u);
    // Two errors come from one word: first the name matches no option, then the whole word is
    // offered as an extra and there is no procedure to take it.
    EXPECT_FALSE(Parse(u"-q"));
    EXPECT_EQ(m_rec.Codes(), (std::vector<u32>{CMD_ERROR_INVALID_ARGUMENT, CMD_ERROR_TOO_MANY}));
}

TEST_F(CmdTest, Strings) {
    // When an option is repeated, the last value wins.
    EXPECT_TRUE(Parse(u"-email first@example.com -email second@example.com"));
    EXPECT_EQ(S(ID_EMAIL), u"second@example.com");
    EXPECT_TRUE(Parse(u"-email \"a b\""));
    EXPECT_EQ(S(ID_EMAIL), u"a b");
    // Quotes around the whole word keep the space inside it, and the option name is still
    // recognized within.
    EXPECT_TRUE(Parse(u"\"-email=c d\""));
    EXPECT_EQ(S(ID_EMAIL), u"c d");
    // Only the first separator splits name from value. The dash and the colon after it belong to
    // the text.
    EXPECT_TRUE(Parse(u"-email=x-y:z"));
    EXPECT_EQ(S(ID_EMAIL), u"x-y:z");
    EXPECT_TRUE(m_rec.errors.empty());

    // A string option as the last word stays pending and keeps its value.
    HCmdParser fresh = CmdParserCreate(s_defs, arrsize(s_defs));
    // The parse succeeds although the value never came, and given stays 0, so a caller can tell
    // this from an empty value. The error procedure may be null.
    EXPECT_TRUE(CmdParse(fresh, nullptr, nullptr, u"-fps 5 -email", nullptr));
    EXPECT_EQ(u16string(CmdGetArgValue(fresh, ID_EMAIL).str), u"");
    EXPECT_EQ(CmdFindArg(fresh, ID_EMAIL)->given, 0u);
    HandleClose(fresh);
}

TEST_F(CmdTest, UnknownOptionStopsTheParse) {
    // The parse ends at the first word, so -windowed is never reached. The first message shows the
    // name without its dash, the second the word as it was typed.
    EXPECT_FALSE(Parse(u"-bogus -windowed"));
    EXPECT_EQ(U(ID_WINDOWED), 0u);
    ASSERT_EQ(m_rec.Codes(), (std::vector<u32>{CMD_ERROR_INVALID_ARGUMENT, CMD_ERROR_TOO_MANY}));
    EXPECT_EQ(m_rec.errors[0].message, u"Invalid argument: bogus");
    EXPECT_EQ(m_rec.errors[1].message, u"Too many arguments: -bogus");

    // An extra-argument procedure may take the word and let the parse go on.
    m_rec.errors.clear();
    // The unknown option is still reported even though the procedure takes it. The plain word
    // after it reaches the same procedure without an error, as it never claimed to be an option.
    EXPECT_TRUE(Parse(u"-bogus extra -windowed", true));
    EXPECT_EQ(U(ID_WINDOWED), 1u);
    EXPECT_EQ(m_rec.extras, (std::vector<u16string>{u"-bogus", u"extra"}));
    EXPECT_EQ(m_rec.Codes(), std::vector<u32>{CMD_ERROR_INVALID_ARGUMENT});
}

TEST(Cmd, Positionals) {
    // A null name makes an entry positional. In the first line below, 7 goes to the required id 2
    // although id 1 stands before it, then name goes to id 1 and 3 to id 4, while -v takes no
    // position.
    const CmdArgDef defs[] = {
        {CMD_ARG_OPTIONAL | CMD_TYPE_STRING, nullptr, 1},
        {CMD_ARG_REQUIRED | CMD_TYPE_UNSIGNED, nullptr, 2},
        {CMD_TYPE_FLAG, u"v", 3},
        {5 | CMD_TYPE_INT, nullptr, 4},  // any placement other than 0 and 2 is optional
    };
    HCmdParser parser = CmdParserCreate(defs, arrsize(defs));
    Recorder rec;
    // Required positionals fill first.
    EXPECT_TRUE(CmdParse(parser, nullptr, &Recorder::OnError, u"7 name -v 3", &rec));
    EXPECT_EQ(CmdGetArgValue(parser, 2).u, 7u);
    EXPECT_EQ(u16string(CmdGetArgValue(parser, 1).str), u"name");
    EXPECT_EQ(CmdGetArgValue(parser, 3).flag, 1u);
    EXPECT_TRUE(rec.errors.empty());
    HandleClose(parser);

    parser = CmdParserCreate(defs, arrsize(defs));
    // The flag itself is fine, but the required number never came, which can only be known once
    // the line is used up.
    EXPECT_FALSE(CmdParse(parser, nullptr, &Recorder::OnError, u"-v", &rec));
    ASSERT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_TOO_FEW});
    EXPECT_EQ(rec.errors[0].message, u"Too few arguments");
    rec.errors.clear();
    // The words fill ids 2, 1 and 4 in that order, and the fourth has no place left. Values stored
    // before the failure remain, so id 4 still reads 3.
    EXPECT_FALSE(CmdParse(parser, nullptr, &Recorder::OnError, u"1 2 3 4", &rec));
    EXPECT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_TOO_MANY});
    EXPECT_EQ(CmdGetArgValue(parser, 4).i, 3);
    HandleClose(parser);

    // A positional boolean with a bad value is reported without a name.
    const CmdArgDef flagDefs[] = {{CMD_ARG_OPTIONAL | CMD_TYPE_FLAG, nullptr, 1}};
    parser = CmdParserCreate(flagDefs, 1);
    rec.errors.clear();
    EXPECT_TRUE(CmdParse(parser, nullptr, &Recorder::OnError, u"x", &rec));
    ASSERT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_INVALID_VALUE});
    // The two spaces are intended: the empty name stands between them.
    EXPECT_EQ(rec.errors[0].message, u"Argument  invalid value: x");
    // A positional flag takes the bare sign as its value.
    EXPECT_TRUE(CmdParse(parser, nullptr, nullptr, u"+", nullptr));
    EXPECT_EQ(CmdGetArgValue(parser, 1).flag, 1u);
    HandleClose(parser);
}

TEST(Cmd, IdLookup) {
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    // Looks up the nine dense ids and the distant one in turn, and each must lead to its own
    // entry.
    for (const CmdArgDef& def : s_defs)
        EXPECT_EQ(CmdFindArg(parser, def.id)->name, def.name);
    EXPECT_TRUE(CmdParse(parser, nullptr, nullptr, u"-far=9", nullptr));
    EXPECT_EQ(CmdGetArgValue(parser, ID_FAR).u, 9u);
    HandleClose(parser);
}

TEST(Cmd, ResponseFiles) {
    TestSupport::TempDir dir;
    // Line ends separate words just as spaces do, in both the CRLF and the LF form, and quotes in
    // a file keep a space as they do on the line.
    const u16string body = u"-fps 30\r\n-windowed \"-email=a b\"\n";
    // The same options in UTF-16 of both byte orders, in UTF-8 with and without a mark, and spread
    // over two files. inner.rsp is reached only through nested.rsp, whose own -fps 1 must give way
    // to the later 30.
    const std::pair<std::string, std::string> files[] = {
        {"le.rsp", Bytes(body, false)},
        {"be.rsp", Bytes(body, true)},
        {"utf8.rsp", "-fps 30\r\n-windowed \"-email=a b\"\n"},
        {"utf8bom.rsp", "\xEF\xBB\xBF-fps 30 -windowed \"-email=a b\""},
        {"nested.rsp", "-fps 1 @" + dir.File("inner.rsp")},
        {"inner.rsp", "-fps 30 -windowed -email \"a b\" "},
    };
    for (const auto& f : files)
        TestSupport::WriteFile(dir.File(f.first), f.second);
    for (const char* name : {"le.rsp", "be.rsp", "utf8.rsp", "utf8bom.rsp", "nested.rsp"}) {
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Recorder rec;
        // An option on each side of the file name shows that the line is taken up again where the
        // file was inserted.
        u16string line = u"-noui @" + Wide(dir.File(name)) + u" -nosound";
        EXPECT_TRUE(CmdParse(parser, nullptr, &Recorder::OnError, line.c_str(), &rec)) << name;
        EXPECT_EQ(CmdGetArgValue(parser, ID_FPS).u, 30u) << name;
        EXPECT_EQ(CmdGetArgValue(parser, ID_WINDOWED).flag, 1u) << name;
        EXPECT_EQ(CmdGetArgValue(parser, ID_NOUI).flag, 1u) << name;
        EXPECT_EQ(CmdGetArgValue(parser, ID_NOSOUND).flag, 1u) << name;
        EXPECT_EQ(u16string(CmdGetArgValue(parser, ID_EMAIL).str), u"a b") << name;
        for (const Error& e : rec.errors)
            ADD_FAILURE() << name << ": " << std::string(e.message.begin(), e.message.end());
        HandleClose(parser);
    }
}

TEST(Cmd, ResponseFileErrors) {
    TestSupport::TempDir dir;
    // One file names itself, and a.rsp and b.rsp name each other, so only a depth limit can end
    // these reads.
    TestSupport::WriteFile(dir.File("self.rsp"), "-fps 3 @" + dir.File("self.rsp"));
    TestSupport::WriteFile(dir.File("a.rsp"), "@" + dir.File("b.rsp"));
    TestSupport::WriteFile(dir.File("b.rsp"), "-noui @" + dir.File("a.rsp"));
    TestSupport::WriteFile(dir.File("empty.rsp"), "");
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {"@" + dir.File("missing.rsp") + " -windowed", false},
        {"@" + dir.File("self.rsp") + " -windowed", false},
        {"@" + dir.File("a.rsp") + " -windowed", false},
        {"@" + dir.File("empty.rsp") + " -windowed", true},
        {"@" + dir.Path() + " -windowed", false},  // a folder is no response file
    };
    for (const Case& c : cases) {
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Recorder rec;
        EXPECT_EQ(CmdParse(parser, nullptr, &Recorder::OnError, Wide(c.line).c_str(), &rec), c.ok) << c.line;
        // -windowed follows the file on the line, so it is set exactly when the parse got past the
        // file.
        EXPECT_EQ(CmdGetArgValue(parser, ID_WINDOWED).flag, c.ok ? 1u : 0u) << c.line;
        if (!c.ok) {
            // A failure several files deep is reported once, not again by each file that led
            // there.
            ASSERT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_INVALID_FILE}) << c.line;
            EXPECT_EQ(rec.errors[0].message.substr(0, 14), u"Invalid file: ");
        }
        HandleClose(parser);
    }
    // The self-including file was read to the depth limit, its options applied on the way.
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, Wide("@" + dir.File("self.rsp")).c_str(), nullptr));
    EXPECT_EQ(CmdGetArgValue(parser, ID_FPS).u, 3u);
    HandleClose(parser);
}

// Files that each name the next one many times: the depth cap alone would let one parse open
// millions of them.
TEST(Cmd, ResponseFilesFanningOutEndFast) {
    TestSupport::TempDir dir;
    // Each file names the one on the next level eight times and the last names none. Read out in
    // full that is 1 + 8 + 64 and so on up to 8 to the sixth, 299593 files in all.
    constexpr u32 LEVELS = 7, FANOUT = 8;
    for (u32 level = 0; level < LEVELS; ++level) {
        std::string body = "-fps " + std::to_string(level);
        for (u32 k = 0; k < FANOUT && level + 1 < LEVELS; ++k)
            body += " @" + dir.File(std::to_string(level + 1));
        TestSupport::WriteFile(dir.File(std::to_string(level)), body);
    }
    // A steady clock, so that a change of the system time cannot disturb the measured span.
    auto start = std::chrono::steady_clock::now();
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    Recorder rec;
    EXPECT_FALSE(CmdParse(parser, nullptr, &Recorder::OnError, Wide("@" + dir.File("0") + " -windowed").c_str(),
                          &rec));
    // The first path down reaches the last level before any file is read twice. Seven levels
    // therefore fit within the depth limit, and it is the limit on files or bytes that ends the
    // parse.
    ASSERT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_RESPONSE_LIMIT});
    EXPECT_EQ(rec.errors[0].message, u"Too many response files or bytes at: " + rec.errors[0].name);
    EXPECT_EQ(CmdGetArgValue(parser, ID_WINDOWED).flag, 0u);
    HandleClose(parser);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

// Response files kept in memory, as the fuzzer keeps them: the caps on files and bytes.
TEST(Cmd, ResponseFileLimits) {
    // Static, because the reader below captures nothing and can still reach it.
    static std::map<u16string, std::string> s_files;
    CmdSetResponseReader([](const char16_t* path, TArray<u8>* bytes) {
        auto it = s_files.find(path);
        if (it == s_files.end())
            return false;
        // The reader adds to the array, so whatever it held has to go first.
        bytes->SetCount(0);
        bytes->Add(reinterpret_cast<const u8*>(it->second.data()), (u32)it->second.size());
        return true;
    });
    std::string many, manyPlusOne;
    for (u32 i = 0; i < CMD_MAX_RESPONSE_FILES; ++i)
        many += " @leaf";
    // big exceeds the byte limit by the six characters of its option. half passes alone or with
    // leaf, but two of them come to twelve bytes over, which shows that bytes are summed over the
    // whole parse. Cutting six characters from many removes exactly one name.
    s_files = {
        {u"leaf", "-noui"},
        {u"big", "-noui " + std::string(CMD_MAX_RESPONSE_BYTES, ' ')},
        {u"half", "-noui " + std::string(CMD_MAX_RESPONSE_BYTES / 2, ' ')},
        {u"many", many},            // itself and 256 more: one too many
        {u"fewer", many.substr(6)},  // itself and 255 more
    };
    struct Case {
        u16string line;
        bool ok;
    } cases[] = {
        {u"@leaf -windowed", true},
        {u"@fewer -windowed", true},
        {u"@many -windowed", false},
        {u"@big -windowed", false},
        {u"@half @half -windowed", false},
        {u"@half @leaf -windowed", true},
    };
    for (const Case& c : cases) {
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Recorder rec;
        EXPECT_EQ(CmdParse(parser, nullptr, &Recorder::OnError, c.line.c_str(), &rec), c.ok);
        EXPECT_EQ(CmdGetArgValue(parser, ID_WINDOWED).flag, c.ok ? 1u : 0u);
        EXPECT_EQ(rec.Codes(), c.ok ? std::vector<u32>{} : std::vector<u32>{CMD_ERROR_RESPONSE_LIMIT});
        HandleClose(parser);
    }
    // The reader is set for the process and not for one parser. Left in place, it would make later
    // tests look for their files in the map.
    CmdSetResponseReader(nullptr);
    s_files.clear();
}

TEST(Cmd, ResponseFilesInTheArchive) {
    using TestSupport::TestArchive;

    // Nothing is ever stored under this id, so the path stays unresolved even once the archive
    // exists.
    const u16string missing = TestArchive::Path(22);
    {
        // No default archive: an archive path names no file.
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Recorder rec;
        EXPECT_FALSE(CmdParse(parser, nullptr, &Recorder::OnError, (u"@" + missing).c_str(), &rec));
        EXPECT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_INVALID_FILE});
        HandleClose(parser);
    }
    // Has to come after the block above, which depends on no archive being there yet.
    TestArchive arc;
    ASSERT_TRUE(arc.Ok()) << arc.OpenResult();
    // Archive files and disk files name each other.
    const std::string inner = arc.Dir().File("inner.rsp");
    const std::string outer = arc.Dir().File("outer.rsp");
    TestSupport::WriteFile(inner, "-windowed");
    TestSupport::WriteFile(outer, Bytes(u"-noui @" + TestArchive::Path(21), false));
    // Reading 20 sets fps, goes to disk for windowed and returns for email. outer.rsp sets noui
    // and goes back into the archive for nosound. The five values checked below thus prove the
    // crossing in both directions and the return from it.
    arc.Put(20, Bytes(u"-fps 30 @" + Wide(inner) + u" -email \"a b\"", false));
    arc.Put(21, "-nosound");
    arc.Put(23, Bytes(u"-scale 2 @" + missing + u" -offset 5", true));

    // Path(20, 1) differs from a stored path only in its second argument and must not be answered
    // with that file. For 23 the error names the nested file that could not be read, not the one
    // given on the line.
    struct Case {
        u16string line;
        bool ok;
        u16string badFile;  // the file that the one error names, when the parse fails
    } cases[] = {
        {u"@" + TestArchive::Path(20) + u" @" + Wide(outer), true, u""},
        {u"@" + missing + u" -fps 30", false, missing},
        {u"@" + TestArchive::Path(20, 1), false, TestArchive::Path(20, 1)},
        {u"-fps 30 @" + TestArchive::Path(23), false, missing},
    };
    for (const Case& c : cases) {
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Recorder rec;
        EXPECT_EQ(CmdParse(parser, nullptr, &Recorder::OnError, c.line.c_str(), &rec), c.ok);
        if (c.ok) {
            EXPECT_EQ(rec.Codes(), std::vector<u32>{});
            EXPECT_EQ(CmdGetArgValue(parser, ID_FPS).u, 30u);
            EXPECT_EQ(CmdGetArgValue(parser, ID_WINDOWED).flag, 1u);
            EXPECT_EQ(u16string(CmdGetArgValue(parser, ID_EMAIL).str), u"a b");
            EXPECT_EQ(CmdGetArgValue(parser, ID_NOUI).flag, 1u);
            EXPECT_EQ(CmdGetArgValue(parser, ID_NOSOUND).flag, 1u);
        } else {
            ASSERT_EQ(rec.Codes(), std::vector<u32>{CMD_ERROR_INVALID_FILE});
            EXPECT_EQ(rec.errors[0].name, c.badFile);
            EXPECT_EQ(CmdGetArgValue(parser, ID_OFFSET).i, 0);  // nothing after the failure
        }
        HandleClose(parser);
    }
}

TEST(Cmd, ProcessCommandLineSkipsTheProgram) {
    // With an empty table no word can match an option, so whatever the test run was started with
    // arrives as an extra.
    HCmdParser parser = CmdParserCreate(nullptr, 0);
    Recorder rec;
    rec.acceptExtras = true;
    // A null line stands for the arguments of the process. The program name must not be among the
    // words.
    EXPECT_TRUE(CmdParse(parser, &Recorder::OnExtra, nullptr, nullptr, &rec));
    for (const u16string& word : rec.extras)
        EXPECT_EQ(word.find(u"Tests_Base_Rtl"), u16string::npos);
    HandleClose(parser);
}

// The child of the test below.
THV_CHILD_TEST(Cmd, ParseOwnArguments, getenv("THV_PARSE_OWN_ARGUMENTS") != nullptr) {
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    Recorder rec;
    rec.acceptExtras = true;
    const bool ok = CmdParse(parser, &Recorder::OnExtra, &Recorder::OnError, nullptr, &rec);
    char text[256];
    OsStrToNarrow(text, CmdGetArgValue(parser, ID_EMAIL).str, sizeof(text));
    // The parent test searches for this exact text, so the format and the strings there have to
    // change together.
    std::printf("OK=%d EMAIL=[%s] WINDOWED=%u EXTRAS=%zu\n", ok, text, CmdGetArgValue(parser, ID_WINDOWED).flag,
                rec.extras.size());
    for (const u16string& extra : rec.extras) {
        OsStrToNarrow(text, extra.c_str(), sizeof(text));
        std::printf("EXTRA=[%s]\n", text);
    }
    HandleClose(parser);
}

// A value with a double quote in it reaches its option whole, and the words after it keep
// their meaning: the process's arguments are parsed one by one, not as a rejoined line.
TEST(Cmd, ProcessArgumentsKeepQuotes) {
    // The file holds the arguments with a zero byte after each, and c_str cuts at the first one,
    // which leaves the path of the program.
    const std::string self = TestSupport::ReadFile("/proc/self/cmdline").c_str();
    auto r = TestSupport::RunChild([&] {
        // Set inside the child, so the condition of the test above holds in the program started
        // here and not in this process.
        setenv("THV_PARSE_OWN_ARGUMENTS", "1", 1);
        execl(self.c_str(), self.c_str(), "--gtest_filter=Cmd.ParseOwnArguments", "-email", "pa\"ss", "-windowed",
              "two \"words\"", nullptr);
        // Reached only when execl fails, as it does not return on success. The child then prints
        // no result line and the checks below fail.
        _exit(127);
    });
    // The gtest option is an unknown option here, taken as an extra word.
    EXPECT_NE(r.output.find("OK=1 EMAIL=[pa\"ss] WINDOWED=1 EXTRAS=2\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("EXTRA=[two \"words\"]\n"), std::string::npos) << r.output;
}

TEST(CmdDeath, ProgrammingErrors) {
    // Runs the body in a child, since a failed check ends the process with code 1. The text of the
    // failed condition in the output shows which check it was.
    auto dies = [](const std::function<void()>& body, const char* text) {
        TestSupport::ChildResult r = TestSupport::RunChild(body);
        EXPECT_EQ(r.exitCode, 1) << text;
        EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
    };
    // Only positionals can be required, so a required entry with a name is refused when the parser
    // is created.
    dies(
        [] {
            const CmdArgDef defs[] = {{CMD_ARG_REQUIRED | CMD_TYPE_STRING, u"named", 1}};
            CmdParserCreate(defs, 1);
        },
        "flagged || !def[loop].name");
    dies(
        [] {
            const CmdArgDef defs[] = {{0x500, u"odd", 1}};
            CmdParserCreate(defs, 1);
        },
        "No valid case for switch variable 'argType'");
    // An unknown id is an error in the program and not in the command line, so the lookup ends the
    // process instead of returning null. 77 lies between the known ids, and 3000 in the next case
    // lies beyond the largest.
    dies(
        [] {
            HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
            CmdFindArg(parser, 77);
        },
        "arg");
    dies(
        [] {
            HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
            CmdFindArg(parser, 3000);
        },
        "arg");
}
