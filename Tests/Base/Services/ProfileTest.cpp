/*
 * Checks a store of sections, keys and indexed values that is filled from UTF-16 text in memory,
 * on disk or in an archive, or by setters. The fixture opens an empty profile for each of its
 * tests, and its helpers turn lookups and enumerations into vectors that can be compared in one
 * step. The tests go from parsing and merging through number conversion to saving and reading
 * back, then to failures, handle lifetime and null arguments. Log messages are part of the
 * expected behaviour and are collected through a sink with static storage.
 */
#include "Base/Services/Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace {

using std::u16string;
// Passed as the default of string lookups, so getting this text back means that there was no
// value. A stored value with the same text could not be told apart from a missing one.
const char16_t NONE[] = u"<none>";

// Writes the low byte of each UTF-16 unit first, as the FF FE mark announces. Surrogate pairs need
// no special care because both halves are ordinary units here.
std::string Utf16(const u16string& text, bool bom = true) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        out += (char)(c & 0xFF);
        out += (char)(c >> 8);
    }
    return out;
}

using TestSupport::Narrow;

struct LogCapture {
    // The sink is a plain function without a context argument, so the lines it collects have to be
    // static. Two captures alive at once would share them.
    static std::vector<std::pair<u32, u16string>>& Lines() {
        static std::vector<std::pair<u32, u16string>> lines;
        return lines;
    }
    static void Sink(u32 severity, const char16_t* text) { Lines().push_back({severity, text}); }
    LogCapture() {
        // Drops what an earlier capture left behind, since the static list outlives it.
        Lines().clear();
        LogSinkAdd(&Sink);
    }
    ~LogCapture() { LogSinkRemove(&Sink); }
    // The severity must match exactly, but the text may be any part of a logged line.
    bool Has(u32 severity, const u16string& text) const {
        for (const auto& line : Lines())
            if (line.first == severity && line.second.find(text) != u16string::npos)
                return true;
        return false;
    }
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { m_profile = ProfileOpen(); }
    void TearDown() override { HandleClose(m_profile); }

    // Adds to what the profile already holds, so a test can call this several times to merge
    // texts.
    void Load(const u16string& text) {
        std::string bytes = Utf16(text);
        ProfileAddMemory(m_profile, bytes.data(), (u32)bytes.size());
    }
    // Values 0..n-1 of a key, NONE where missing, null or empty.
    std::vector<u16string> Values(const char16_t* section, const char16_t* key, u32 n = 4) {
        // Asks for a fixed number of indices and then drops the missing ones at the end, keeping
        // gaps in the middle. For "a,,c" the four lookups give a, NONE, c, NONE, and the result is
        // a, NONE, c. With the default n, values from index 4 on go unseen.
        std::vector<u16string> out;
        for (u32 i = 0; i < n; ++i)
            out.push_back(ProfileGetString(m_profile, section, key, NONE, i));
        while (!out.empty() && out.back() == NONE)
            out.pop_back();
        return out;
    }
    std::vector<u16string> Keys(const char16_t* section) {
        std::vector<u16string> out;
        // A section that does not exist still gives an enumeration that can be read and closed; it
        // just has no names.
        HProfKeyEnum e = ProfileKeyEnumOpen(m_profile, section);
        while (const char16_t* name = ProfileKeyEnumNext(e))
            out.push_back(name);
        HandleClose(e);
        return out;
    }
    std::vector<u16string> Sections() {
        std::vector<u16string> out;
        HProfSectionEnum e = ProfileSectionEnumOpen(m_profile);
        while (const char16_t* name = ProfileSectionEnumNext(e))
            out.push_back(name);
        HandleClose(e);
        return out;
    }

    HProfile m_profile = nullptr;
};

using V = std::vector<u16string>;

}  // namespace

TEST_F(ProfileTest, EntryLines) {
    // One text with a line for each parsing rule. It mixes CR LF with plain LF and ends without a
    // line break.
    Load(
        u"; leading comment\r\n"
        u"top = 1\r\n"
        u"\r\n"
        u"[Values]\r\n"
        u"list = a, b ,c\r\n"
        u"gap=a,,c\r\n"
        u"bare=\r\n"
        u"novalue\r\n"
        u"quoted=\"a, ;b\" , \" x \"\r\n"
        u"semi=a;b\r\n"
        u"comment=a ;b\r\n"
        u"  spaced key   = v\r\n"
        u"tab\t=\tv\t\r\n"
        u"multi=\"line\r\nbreak\"\r\n"
        u"doubled=\"say \"\"hi\"\"\"\r\n"
        u"empty=\"\"\r\n"
        u"[Sec] after=header ; comment\n"
        u"KEY=1\n"
        u"last=end");
    EXPECT_EQ(Values(u"", u"top"), V{u"1"});
    EXPECT_EQ(Values(u"values", u"LIST"), (V{u"a", u"b", u"c"}));
    EXPECT_EQ(Values(u"Values", u"gap"), (V{u"a", NONE, u"c"}));
    EXPECT_EQ(Values(u"Values", u"bare"), V{});
    // Inside quotes a comma, a semicolon and outer blanks belong to the value; blanks outside the
    // quotes are dropped.
    EXPECT_EQ(Values(u"Values", u"quoted"), (V{u"a, ;b", u" x "}));
    EXPECT_EQ(Values(u"Values", u"semi"), V{u"a;b"});
    // A semicolon starts a comment only after a blank: "a ;b" is cut to "a", while "a;b" above
    // stays whole.
    EXPECT_EQ(Values(u"Values", u"comment"), V{u"a"});
    EXPECT_EQ(Values(u"Values", u"spaced key"), V{u"v"});
    EXPECT_EQ(Values(u"Values", u"tab"), V{u"v"});
    // The CR LF inside the quotes is stored as a single line feed.
    EXPECT_EQ(Values(u"Values", u"multi"), V{u"line\nbreak"});
    EXPECT_EQ(Values(u"Values", u"doubled"), V{u"say \"hi\""});
    // An empty quoted value gives the default on lookup, just like nothing after the equals sign.
    EXPECT_EQ(Values(u"Values", u"empty"), V{});
    // A section header may be followed by an entry on the same line.
    EXPECT_EQ(Values(u"sec", u"after"), V{u"header"});
    EXPECT_EQ(Values(u"sec", u"key"), V{u"1"});
    EXPECT_EQ(Values(u"SEC", u"last"), V{u"end"});
    // Keys are listed in file order, including those without any value.
    EXPECT_EQ(Keys(u"values"), (V{u"list", u"gap", u"bare", u"novalue", u"quoted", u"semi", u"comment",
                                  u"spaced key", u"tab", u"multi", u"doubled", u"empty"}));
    // Entries before the first header belong to a section with an empty name. Lookups ignore case,
    // but the listing shows the names as they were written.
    EXPECT_EQ(Sections(), (V{u"", u"Values", u"Sec"}));
    EXPECT_EQ(Keys(u"missing"), V{});
}

TEST_F(ProfileTest, DuplicatesAndSeveralFiles) {
    // Names that differ only in case are one section and one key. The later X=9 has a single
    // value, so it replaces index 0 of x and leaves the 2 at index 1.
    Load(u"[a]\nx=1,2\n[b]\ny=2\n[A]\nz=3\nX=9");
    EXPECT_EQ(Sections(), (V{u"a", u"b"}));
    EXPECT_EQ(Keys(u"a"), (V{u"x", u"z"}));
    EXPECT_EQ(Values(u"a", u"x"), (V{u"9", u"2"}));  // replaced index by index
    Load(u"[b]\ny=,5\nnew=n");
    Load(u"[c]\nw=1");
    // An empty value replaces too: ",5" hides the earlier 2 at index 0 and adds index 1.
    EXPECT_EQ(Values(u"b", u"y"), (V{NONE, u"5"}));
    EXPECT_EQ(Values(u"b", u"new"), V{u"n"});
    EXPECT_EQ(Sections(), (V{u"a", u"b", u"c"}));
}

TEST_F(ProfileTest, EndWithoutNewline) {
    Load(u"[s]\nk");
    EXPECT_EQ(Keys(u"s"), V{u"k"});
    HProfile p2 = ProfileOpen();
    // Blanks at the very end of the text are trimmed as they are before a line break.
    std::string bytes = Utf16(u"[s]\nk = v  ");
    ProfileAddMemory(p2, bytes.data(), (u32)bytes.size());
    EXPECT_EQ(u16string(ProfileGetString(p2, u"s", u"k", NONE, 0)), u"v");
    HandleClose(p2);
}

TEST_F(ProfileTest, FileWithoutByteOrderMarkIsSkipped) {
    LogCapture log;
    std::string bytes = Utf16(u"[s]\nk=v", false);
    ProfileAddMemory(m_profile, bytes.data(), (u32)bytes.size());
    // Empty input adds no section either.
    ProfileAddMemory(m_profile, "", 0);
    EXPECT_EQ(Sections(), V{});
    EXPECT_TRUE(log.Has(2, u"Profile: Invalid unicode file"));
}

TEST_F(ProfileTest, Numbers) {
    Load(u"[n]\nhex=0x10\noct=010\ndec= 7 \nneg=-5\nbad=abc\ntrail=12abc\nf=1.5e1\nblank=\"  \"");
    LogCapture log;
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"hex", 1, 0), 16u);
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"oct", 1, 0), 8u);
    // The prefix chooses the base: 0x10 is 16, 010 is octal 8, and blanks around a number do not
    // matter.
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"dec", 1, 0), 7u);
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"neg", 1, 0), -5);
    EXPECT_FLOAT_EQ(ProfileGetFloat(m_profile, u"n", u"f", 1, 0), 15.0f);
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"missing", 42, 0), 42u);
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"hex", 42, 1), 42u);
    // A missing key or index gives the default silently; only text that is present but unusable is
    // logged.
    EXPECT_TRUE(LogCapture::Lines().empty());

    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"bad", 42, 0), 42u);
    EXPECT_TRUE(log.Has(2, u"The profile string [n]:bad:'abc' is not a valid unsigned integer."));
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"bad", -1, 0), -1);
    EXPECT_TRUE(log.Has(2, u"is not a valid integer."));
    // The quoted blanks are a value, not an empty one, so conversion is tried, fails and is logged
    // before the default is returned.
    EXPECT_FLOAT_EQ(ProfileGetFloat(m_profile, u"n", u"blank", 2.5f, 0), 2.5f);
    EXPECT_TRUE(log.Has(2, u"is not a valid float."));
    // Leading digits are enough: 12 is used and the rest brings only a message of severity 1,
    // while a failed conversion has severity 2.
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"trail", 42, 0), 12u);
    EXPECT_TRUE(
        log.Has(1, u"The profile string [n]:trail:'12abc' contains trailing non-whitespace characters."));
}

TEST_F(ProfileTest, SetAndFormat) {
    // Setting index 2 of a new key leaves indices 0 and 1 empty, which the formatted text shows as
    // two leading commas.
    ProfileSetString(m_profile, u"S", u"K", u"v", 2);
    ProfileSetUnsigned(m_profile, u"S", u"N", 4000000000u, 0);
    // The names match the existing S and N without regard to case, and the first spelling is the
    // one written out.
    ProfileSetString(m_profile, u"s", u"n", u"replaced", 1);
    EXPECT_EQ(Values(u"S", u"K"), (V{NONE, NONE, u"v"}));
    TArray<char16_t> text;
    ProfileFormat(m_profile, &text);
    // Building a string from a bare pointer reads up to a null, so one is appended first.
    text.Add(u'\0');
    EXPECT_EQ(u16string(text.Ptr()), u"[S]\r\nK=,,v\r\nN=4000000000,replaced\r\n\r\n");
}

TEST_F(ProfileTest, SaveRoundTripsEveryValue) {
    // Texts that would be misread if written out bare, such as those with separators, quotes,
    // comment marks, outer blanks or line breaks, next to plain ones.
    const u16string values[] = {
        u"plain", u"a,b",    u"say \"hi\"", u"\"",          u"semi ;colon", u"a;b",
        u" lead", u"trail ", u"\ttab\t",    u"line\nbreak", u"x=y",         u"[not a section]",
        u"é中😀",  u"\"\"",   u",",          u"; starts",    u"=",
    };
    u32 i = 0;
    // All values go under one key, so a quoting mistake in one would also shift those after it.
    for (const u16string& v : values)
        ProfileSetString(m_profile, u"Round", u"list", v.c_str(), i++);
    ProfileSetString(m_profile, u"", u"top", u"level", 0);
    ProfileSetString(m_profile, u"Other", u"k", u"v", 1);

    TestSupport::TempDir dir;
    std::string path = dir.File("saved.ini");
    // Widens the path byte by byte, which is correct as long as the path is plain ASCII.
    u16string wpath(path.begin(), path.end());
    ASSERT_TRUE(ProfileSave(m_profile, wpath.c_str()));
    std::string bytes = TestSupport::ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");

    HProfile back = ProfileOpen();
    ASSERT_TRUE(ProfileAddFile(back, wpath.c_str()));
    i = 0;
    for (const u16string& v : values) {
        EXPECT_EQ(u16string(ProfileGetString(back, u"round", u"LIST", NONE, i)), v) << Narrow(v);
        ++i;
    }
    // After the loop i is one past the last value, so this shows that no value was split in two.
    EXPECT_EQ(u16string(ProfileGetString(back, u"round", u"list", NONE, i)), NONE);
    EXPECT_EQ(u16string(ProfileGetString(back, u"", u"top", NONE, 0)), u"level");
    EXPECT_EQ(u16string(ProfileGetString(back, u"other", u"k", NONE, 1)), u"v");

    // Saving what was read gives the same bytes.
    std::string again = dir.File("again.ini");
    ASSERT_TRUE(ProfileSave(back, u16string(again.begin(), again.end()).c_str()));
    EXPECT_EQ(TestSupport::ReadFile(again), bytes);
    HandleClose(back);
}

TEST_F(ProfileTest, FileErrors) {
    TestSupport::TempDir dir;
    EXPECT_FALSE(ProfileAddFile(m_profile, u"/nonexistent/profile.ini"));
    std::string folder = dir.Path();
    // The target is an existing folder, so it cannot be written as a file.
    EXPECT_FALSE(ProfileSave(m_profile, u16string(folder.begin(), folder.end()).c_str()));
    EXPECT_FALSE(ProfileSave(m_profile, u"/nonexistent/dir/profile.ini"));
    // Backslashes separate folders as well.
    TestSupport::WriteFile(dir.File("p.ini"), Utf16(u"[a]\nb=c"));
    std::string winPath = dir.Path() + "\\p.ini";
    EXPECT_TRUE(ProfileAddFile(m_profile, u16string(winPath.begin(), winPath.end()).c_str()));
    EXPECT_EQ(Values(u"a", u"b"), V{u"c"});
}

TEST_F(ProfileTest, ArchiveFiles) {
    TestSupport::TestArchive arc;
    ASSERT_TRUE(arc.Ok()) << arc.OpenResult();
    const u16string stored = TestSupport::TestArchive::Path(7);
    arc.Put(7, Utf16(u"[Sec]\r\nkey=a, b\r\nshared=archive\r\n"));
    std::string disk = arc.Dir().File("disk.ini");
    TestSupport::WriteFile(disk, Utf16(u"[sec]\r\nshared=disk\r\nonly=disk\r\n"));

    // A disk file, then the archive file by its number: the later one wins where both give a key.
    EXPECT_TRUE(ProfileAddFile(m_profile, u16string(disk.begin(), disk.end()).c_str()));
    // Files merge in the order they are added, so swapping these two calls would make "disk" the
    // value of the shared key.
    EXPECT_TRUE(ProfileAddFile(m_profile, stored.c_str()));
    EXPECT_EQ(Values(u"sec", u"key"), (V{u"a", u"b"}));
    EXPECT_EQ(Values(u"sec", u"shared"), V{u"archive"});
    EXPECT_EQ(Values(u"sec", u"only"), V{u"disk"});

    // Saved under a file number (a new one, then over the file read above) and read back.
    ProfileSetString(m_profile, u"sec", u"key", u"c", 2);
    // Each pass reads into a new profile, so the values checked can only come from the file just
    // saved.
    for (u32 fileId : {8u, 7u}) {
        const u16string path = TestSupport::TestArchive::Path(fileId);
        ASSERT_TRUE(ProfileSave(m_profile, path.c_str())) << fileId;
        EXPECT_EQ(arc.Get(fileId).substr(0, 2), "\xFF\xFE") << fileId;
        HProfile back = ProfileOpen();
        ASSERT_TRUE(ProfileAddFile(back, path.c_str())) << fileId;
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(u16string(ProfileGetString(back, u"SEC", u"key", NONE, i)), V({u"a", u"b", u"c"})[i]);
        EXPECT_EQ(u16string(ProfileGetString(back, u"sec", u"only", NONE, 0)), u"disk");
        HandleClose(back);
    }
    // A stream other than the content has a path of its own.
    const u16string extra = TestSupport::TestArchive::Path(7, 2);
    ASSERT_TRUE(ProfileSave(m_profile, extra.c_str()));
    // The profile has not changed since file 7 was saved in the loop, so both streams hold the
    // same bytes.
    EXPECT_EQ(arc.Get(7, 2), arc.Get(7));
}

TEST_F(ProfileTest, ArchiveFileErrors) {
    const u16string missing = TestSupport::TestArchive::Path(9);
    // No default archive: archive paths name nothing.
    EXPECT_FALSE(ProfileAddFile(m_profile, missing.c_str()));
    EXPECT_FALSE(ProfileSave(m_profile, missing.c_str()));

    TestSupport::TestArchive arc;
    ASSERT_TRUE(arc.Ok()) << arc.OpenResult();
    arc.Put(3, Utf16(u"k=v"));
    arc.Put(4, "k=no mark");
    // A file number never stored, a stream that file 3 does not have, and another unused number.
    const u16string absent[] = {missing, TestSupport::TestArchive::Path(3, 1),
                                TestSupport::TestArchive::Path(0xFF01)};
    for (const u16string& path : absent)
        EXPECT_FALSE(ProfileAddFile(m_profile, path.c_str()));
    LogCapture log;
    // The result tells whether the file could be read, not whether its text was usable: without a
    // mark it still returns true, adds nothing and logs an error.
    EXPECT_TRUE(ProfileAddFile(m_profile, TestSupport::TestArchive::Path(4).c_str()));
    EXPECT_TRUE(ProfileAddFile(m_profile, TestSupport::TestArchive::Path(3).c_str()));
    EXPECT_EQ(Values(u"", u"k"), V{u"v"});
    EXPECT_TRUE(log.Has(2, u"Profile: Invalid unicode file"));
    // Trying to read file 9 has not created it.
    EXPECT_EQ(arc.Get(9), "<missing>");
}

TEST(Profile, EnumeratorKeepsTheProfile) {
    HProfile profile = ProfileOpen();
    ProfileSetString(profile, u"one", u"k1", u"v", 0);
    ProfileSetString(profile, u"two", u"k2", u"v", 0);
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, u"ONE");
    // The open enumerators keep the profile's data alive after its own handle is closed, so the
    // names below can still be read.
    HandleClose(profile);
    EXPECT_EQ(u16string(ProfileSectionEnumNext(sections)), u"one");
    EXPECT_EQ(u16string(ProfileSectionEnumNext(sections)), u"two");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    // Asking again after the end keeps giving null.
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    EXPECT_EQ(u16string(ProfileKeyEnumNext(keys)), u"k1");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    HandleClose(sections);
    HandleClose(keys);
}

TEST(ProfileDeath, NullArguments) {
    // Runs the call in a child process, because a null argument ends the process. The exit code
    // must be 1 and the output must name the offending argument.
    auto dies = [](const std::function<void()>& body, const char* text) {
        TestSupport::ChildResult r = TestSupport::RunChild(body);
        EXPECT_EQ(r.exitCode, 1) << text;
        EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
    };
    dies([] { ProfileGetString(nullptr, u"s", u"k", u"", 0); }, "profile");
    dies(
        [] {
            HProfile p = ProfileOpen();
            ProfileSetString(p, nullptr, u"k", u"v", 0);
        },
        "sectionStr");
    dies(
        [] {
            HProfile p = ProfileOpen();
            ProfileSetString(p, u"s", u"k", nullptr, 0);
        },
        "valuestr");
    dies([] { ProfileSectionEnumNext(nullptr); }, "enumerator");
}
