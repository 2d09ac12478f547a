// The template list and the store's actions on the test's own template folders: the list's
// order (folders, "..", templates that can be applied, then natural order), entering and
// leaving folders, what a name typed into the save box selects, and loading, saving, deleting
// and renaming with their files and chat texts for success and each error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplatesListTests {

using SkillsTest::s_world;

namespace {

// A skill template of profession 3 (attribute 16 at 12, skill 13), spelled from the code layout.
const char* const SKILL_CODE = "OwARAZoBAAAAAAAAAA";
// CHARACTER gets primary profession 1 and HERO gets 3 in SetUp. SKILL_CODE is a profession 3
// template, so it applies to HERO and is refused for CHARACTER; the expectations below rest on
// that difference.
constexpr u32 CHARACTER = 7, HERO = 9;
constexpr u32 SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL;

// One captured chat post. The text is copied into an owned string because the hook is only handed
// a pointer, and the defaulted equality lets a whole vector be compared, so order and number of
// posts are checked along with the content.
struct Posted {
    u32 channel;
    std::u16string text;
    bool operator==(const Posted&) const = default;
};
// At namespace scope because the hooks are plain function pointers: their lambdas cannot capture
// the fixture. Both vectors therefore outlive a test and are cleared in SetUp.
std::vector<Posted> s_posted;
std::vector<std::vector<u32>> s_sent;  // {0 secondary | 1 attributes | 2 skill bar, agent, ...}

// Tests write files with Put, call Load to have them read, and then work on ids looked up with
// IdOf. A file changed on disk after Load leaves the loaded list as it was, which some tests use
// to provoke errors.
class TemplatesListTest : public testing::Test {
protected:
    ChatTest::ClockScope m_clock;
    // The folder on disk that the list shows as its top level, "\".
    std::string m_skills;

    void SetUp() override {
        SkillsTest::Begin();
        s_world.controlled = CHARACTER;
        s_world.professions[CHARACTER] = {1, 0};
        s_world.professions[HERO] = {3, 0};
        s_world.agentNames[CHARACTER] = TextEncodeId(4001);
        s_world.agentNames[HERO] = TextEncodeId(4002);
        s_posted.clear();
        s_sent.clear();
        // Starts from a copy of the installed procedures, so that only the three hooks set here
        // change and the rest keep the environment's answers.
        GmUiProcs p = GmProcs();
        p.commPostText = [](u32 channel, const char16_t* text) { s_posted.push_back({channel, text}); };
        // Only the count of the attributes is kept; which attributes and values are sent is not
        // checked here.
        p.charAttribSetAll = [](u32 agent, u32 count, const u32*, const u32*) { s_sent.push_back({1, agent, count}); };
        p.charSkillBarSetAll = [](u32 agent, u32 count, const u32*) { s_sent.push_back({2, agent, count}); };
        GmSetUiProcs(&p);
        const std::string root = ChatTest::UserDataFolder() + "/Templates";
        // Clears what an aborted run may have left, since any stray file would turn up in the
        // listings. A folder that does not exist is no error for remove_all.
        std::filesystem::remove_all(root);
        m_skills = root + "/Skills";
        std::filesystem::create_directories(m_skills);
    }
    // Drops the loaded templates before their folder goes, and ends the environment last, so
    // nothing read here carries over into the next test.
    void TearDown() override {
        AccountCliTemplateUnload(SKILL);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        SkillsTest::End();
    }
    // The name may hold folders, as in "b9/deep/x.txt"; the missing ones are created first.
    // Without explicit bytes the file holds a readable template.
    void Put(const std::string& name, const std::string& bytes = SKILL_CODE) {
        const std::filesystem::path path = m_skills + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        TestSupport::WriteFile(path.string(), bytes);
    }
    // Unloads first so that a later load starts from the disk and not from an earlier state. The
    // ASSERT needs a function returning void, and its failure leaves only this function, not the
    // calling test.
    static void Load() {
        AccountCliTemplateUnload(SKILL);
        AccountCliTemplateLoad(SKILL);
        ASSERT_TRUE(AccountCliTemplateIsReady(SKILL));
    }
    // The list's texts of the current folder, a "!" in front of a template that cannot be applied.
    static std::vector<std::u16string> Texts(const char16_t* path, u32 target = 0) {
        // With the default target 0 the expected lists carry no "!" at all, even for a broken
        // file; marks appear once an agent is given.
        std::vector<TemplatesListEntry> entries;
        TemplatesListEntries(SKILL, path, target, &entries);
        std::vector<std::u16string> out;
        for (const TemplatesListEntry& e : entries)
            out.push_back((e.cannotApply ? u"!" : u"") + e.text);
        return out;
    }
    // Matches the shown text exactly. For a nested folder that is the path from the top, such as
    // "b9\deep", not the last part alone. Gives 0 when nothing matches.
    static u32 IdOf(const char16_t* path, const char16_t* text) {
        std::vector<TemplatesListEntry> entries;
        TemplatesListEntries(SKILL, path, 0, &entries);
        for (const TemplatesListEntry& e : entries) {
            if (e.text == text)
                return e.id;
        }
        return 0;
    }
    static std::u16string Type() { return TextEncodeId(54246); }
};

using Texts16 = std::vector<std::u16string>;

}  // namespace

TEST_F(TemplatesListTest, TheOrderPutsFoldersAndUpFirstThenApplicableThenNatural) {
    using E = TemplatesListEntry;
    const std::vector<E> shuffled = {
        {TEMPLATES_ENTRY_TEMPLATE, 1, true, u"a"},   {TEMPLATES_ENTRY_TEMPLATE, 2, false, u"build 10"},
        {TEMPLATES_ENTRY_FOLDER, 3, false, u"z"},    {TEMPLATES_ENTRY_TEMPLATE, 4, false, u"build 2"},
        {TEMPLATES_ENTRY_UP, 0, false, u".."},       {TEMPLATES_ENTRY_FOLDER, 5, false, u"f10"},
        {TEMPLATES_ENTRY_FOLDER, 6, false, u"f9"},   {TEMPLATES_ENTRY_TEMPLATE, 7, true, u"0"},
        {TEMPLATES_ENTRY_TEMPLATE, 8, false, u"zed"},
    };
    std::vector<E> sorted = shuffled;
    // std::sort wants "a comes before b" while the function answers "a comes after b", hence the
    // swapped arguments.
    std::sort(sorted.begin(), sorted.end(), [](const E& a, const E& b) { return TemplatesListSortsAfter(b, a); });
    std::vector<u32> ids;
    for (const E& e : sorted)
        ids.push_back(e.id);
    // Read as texts: "..", f9, f10, z, then build 2, build 10, zed, then the two that cannot be
    // applied, "0" and "a". Natural order puts 9 before 10 and 2 before 10, and "0" comes after
    // "zed" because applicability outranks the name.
    EXPECT_EQ(ids, (std::vector<u32>{0, 6, 5, 3, 4, 2, 8, 7, 1}));
    // No entry sorts after itself, which std::sort requires of a strict ordering.
    for (const E& e : shuffled)
        EXPECT_FALSE(TemplatesListSortsAfter(e, e));
}

TEST_F(TemplatesListTest, TheListShowsTheFolderOnDiskAndMovesThroughIt) {
    Put("t10.txt");
    Put("t2.txt");
    Put("broken.txt", "not a code");
    Put("b10/inner.txt");
    Put("b9/deep/x.txt");
    Load();
    EXPECT_EQ(Texts(u"\\"), (Texts16{u"b9", u"b10", u"broken", u"t2", u"t10"}));
    // For the hero of profession 3 every readable template applies; the broken file does not.
    EXPECT_EQ(Texts(u"\\", HERO), (Texts16{u"b9", u"b10", u"t2", u"t10", u"!broken"}));
    // The character's profession is another one: nothing applies.
    EXPECT_EQ(Texts(u"\\", CHARACTER), (Texts16{u"b9", u"b10", u"!broken", u"!t2", u"!t10"}));

    std::u16string path = u"\\";
    // There is nothing above the top level, so the move is refused; the next step starts from "\"
    // again.
    EXPECT_FALSE(TemplatesListChangeFolder(&path, {TEMPLATES_ENTRY_UP, 0, false, u".."}));
    ASSERT_TRUE(TemplatesListChangeFolder(&path, {TEMPLATES_ENTRY_FOLDER, IdOf(u"\\", u"b9"), false, u"b9"}));
    EXPECT_EQ(path, u"\\b9\\");
    EXPECT_EQ(Texts(path.c_str()), (Texts16{u"..", u"b9\\deep"}));
    // The entry's text is left empty here and the path still becomes "\b9\deep\", so the folder is
    // found by its id.
    ASSERT_TRUE(TemplatesListChangeFolder(&path, {TEMPLATES_ENTRY_FOLDER, IdOf(u"\\b9\\", u"b9\\deep"), false, u""}));
    EXPECT_EQ(path, u"\\b9\\deep\\");
    EXPECT_EQ(Texts(path.c_str()), (Texts16{u"..", u"x"}));
    const u32 x = IdOf(path.c_str(), u"x");
    // A folder holds only the templates directly in it: x is in "\b9\deep\" and in neither of the
    // folders above.
    EXPECT_TRUE(TemplatesListHolds(u"\\b9\\deep\\", x));
    EXPECT_FALSE(TemplatesListHolds(u"\\b9\\", x));
    EXPECT_FALSE(TemplatesListHolds(u"\\", x));
    ASSERT_TRUE(TemplatesListChangeFolder(&path, {TEMPLATES_ENTRY_UP, 0, false, u".."}));
    EXPECT_EQ(path, u"\\b9\\");
    ASSERT_TRUE(TemplatesListChangeFolder(&path, {TEMPLATES_ENTRY_UP, 0, false, u".."}));
    EXPECT_EQ(path, u"\\");
}

TEST_F(TemplatesListTest, ANameTypedIntoTheSaveBoxSelects) {
    Put("Alpha.txt");
    Put("Pvp/beta.txt");
    Load();
    struct Row {
        const char16_t* path;
        const char16_t* typed;
        bool selects;
        u32 kind;
        const char16_t* text;
    };
    // A trailing backslash asks for a folder and a name without one for a template, both without
    // regard to case. So "pvp\" finds the folder Pvp, while "PVP" and "ALPHA\" find nothing.
    const Row rows[] = {
        {u"\\", u"pvp\\", true, TEMPLATES_ENTRY_FOLDER, u"Pvp"},
        {u"\\", u"PVP", false, 0, nullptr},  // no template of that name
        {u"\\", u"alpha", true, TEMPLATES_ENTRY_TEMPLATE, u"Alpha"},
        {u"\\", u"ALPHA\\", false, 0, nullptr},
        {u"\\", u"..\\", false, 0, nullptr},  // the top level has no ".."
        {u"\\Pvp\\", u"..\\", true, TEMPLATES_ENTRY_UP, u".."},
        {u"\\Pvp\\", u"Beta", true, TEMPLATES_ENTRY_TEMPLATE, u"beta"},
        {u"\\Pvp\\", u"alpha", false, 0, nullptr},  // not in this folder
        {u"\\", u"", false, 0, nullptr},
    };
    for (const Row& row : rows) {
        TemplatesListEntry e;
        ASSERT_EQ(TemplatesSaveNameSelects(SKILL, row.path, row.typed, &e), row.selects) << ChatTest::Utf8(row.typed);
        if (row.selects) {
            EXPECT_EQ(e.kind, row.kind) << ChatTest::Utf8(row.typed);
            // The entry carries the stored spelling and not the typed one: "alpha" gives "Alpha".
            EXPECT_EQ(e.text, row.text) << ChatTest::Utf8(row.typed);
        }
    }
}

TEST_F(TemplatesListTest, SavingWritesTheFileAndPostsEachResult) {
    Put("Pvp/old.txt");
    Load();
    AccountTemplateDataSkill data{};
    u32 result = 0;
    ASSERT_TRUE(AccountCliTemplateSkillDecode(u"OwARAZoBAAAAAAAAAA", &data, &result));

    EXPECT_TRUE(TemplatesSaveSkill(u"\\Pvp\\", u"new build", data));
    EXPECT_TRUE(std::filesystem::exists(m_skills + "/Pvp/new build.txt"));
    EXPECT_EQ(Texts(u"\\Pvp\\"), (Texts16{u"..", u"new build", u"old"}));
    // Another case of an existing name replaces that template.
    EXPECT_TRUE(TemplatesSaveSkill(u"\\Pvp\\", u"OLD", data));
    // The existing file keeps its spelling, so no second file appears and the list still shows
    // "old".
    EXPECT_FALSE(std::filesystem::exists(m_skills + "/Pvp/OLD.txt"));
    EXPECT_EQ(Texts(u"\\Pvp\\"), (Texts16{u"..", u"new build", u"old"}));

    // A name that cleans to nothing, and a path past the buffer, are refused as names.
    EXPECT_FALSE(TemplatesSaveSkill(u"\\", u" ..", data));
    // With the leading backslash the path comes to exactly TEMPLATES_PATH_CHARS characters, which
    // leaves no room for the terminating null.
    const std::u16string longName(TEMPLATES_PATH_CHARS - 1, u'a');
    EXPECT_FALSE(TemplatesSaveSkill(u"\\", longName.c_str(), data));
    // A file that cannot be written: a folder stands where it would go.
    std::filesystem::create_directories(m_skills + "/blocked.txt/inside");
    EXPECT_FALSE(TemplatesSaveSkill(u"\\", u"blocked", data));

    const std::u16string type = Type();
    auto post = [&](TextId id, const std::u16string& path) {
        return Posted{TEMPLATES_CHAT_CHANNEL, TextEncode(id, TEXT_PARAM_SEGMENT1, type.c_str(), TEXT_PARAM_LITERAL1 + 1,
                                                         path.c_str(), 0u)};
    };
    // One post for each save, in call order: 50529 for success, 54104 for a refused name, 54103
    // for a failed write. The path is the folder plus the name as typed, so "OLD" and " .." appear
    // unchanged even where the stored name differs or none is made.
    const std::vector<Posted> want = {
        post(50529, u"\\Pvp\\new build"), post(50529, u"\\Pvp\\OLD"), post(54104, u"\\ .."),
        post(54104, u"\\" + longName),    post(54103, u"\\blocked"),
    };
    EXPECT_EQ(s_posted, want);
}

TEST_F(TemplatesListTest, LoadingAppliesTheBuildAndPostsEachResult) {
    Put("fits.txt");
    Put("broken.txt", "not a code");
    Put("gone.txt");
    Load();
    // The ids are taken while all three files exist. Removing gone.txt afterwards leaves its entry
    // loaded, so the load gets as far as the missing file.
    const u32 fits = IdOf(u"\\", u"fits"), broken = IdOf(u"\\", u"broken"), gone = IdOf(u"\\", u"gone");
    std::filesystem::remove(m_skills + "/gone.txt");

    EXPECT_TRUE(TemplatesLoadSkill(fits, HERO));
    // The template has one attribute, and the skill bar goes out with all eight slots though only
    // one holds a skill.
    EXPECT_EQ(s_sent, (std::vector<std::vector<u32>>{{1, HERO, 1}, {2, HERO, 8}}));
    s_sent.clear();
    EXPECT_FALSE(TemplatesLoadSkill(broken, HERO));
    EXPECT_FALSE(TemplatesLoadSkill(gone, HERO));
    EXPECT_FALSE(TemplatesLoadSkill(fits, CHARACTER));  // another profession
    EXPECT_TRUE(s_sent.empty());

    const std::u16string type = Type();
    auto post = [&](TextId id, u32 agent, const char16_t* name) {
        const std::u16string agentName = GmProcs().charAgentGetName(agent);
        return Posted{TEMPLATES_CHAT_CHANNEL, TextEncode(id, TEXT_PARAM_SEGMENT1, agentName.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                                         type.c_str(), TEXT_PARAM_LITERAL1 + 2, name, 0u)};
    };
    // Each failure has its own text: 54096 for an unreadable code, 54097 for a missing file, 54098
    // for a template the agent cannot take. The agent named is the target of the load.
    const std::vector<Posted> want = {
        post(50524, HERO, u"fits"),
        post(54096, HERO, u"broken"),
        post(54097, HERO, u"gone"),
        post(54098, CHARACTER, u"fits"),
    };
    EXPECT_EQ(s_posted, want);
}

TEST_F(TemplatesListTest, DeletingAndRenamingChangeTheFilesAndPostEachResult) {
    Put("Pvp/one.txt");
    Put("two.txt");
    Put("three.txt");
    Load();
    const u32 one = IdOf(u"\\Pvp\\", u"one"), two = IdOf(u"\\", u"two"), three = IdOf(u"\\", u"three");

    EXPECT_TRUE(TemplatesDelete(one));
    EXPECT_FALSE(std::filesystem::exists(m_skills + "/Pvp/one.txt"));
    // The emptied folder stays in the list and can still be left through "..".
    EXPECT_EQ(Texts(u"\\Pvp\\"), (Texts16{u".."}));
    // A file that cannot be deleted: a folder with something in it stands in its place.
    std::filesystem::remove(m_skills + "/three.txt");
    // Removing a folder that is not empty fails, so the delete fails on any platform without
    // touching file permissions.
    std::filesystem::create_directories(m_skills + "/three.txt/inside");
    EXPECT_FALSE(TemplatesDelete(three));

    // Renaming also moves: the new folder and name together decide where the file goes.
    EXPECT_TRUE(TemplatesRename(two, u"\\Pvp\\", u"Second"));
    EXPECT_FALSE(std::filesystem::exists(m_skills + "/two.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_skills + "/Pvp/Second.txt"));
    // Looked up again by its new name and folder, and checked against 0 so that the refusals below
    // concern a real template.
    const u32 second = IdOf(u"\\Pvp\\", u"Second");
    ASSERT_NE(second, 0u);
    // A name made up only of characters that file names may not hold is refused, as is the
    // overlong path after it. Neither attempt moves the file or changes the list.
    EXPECT_FALSE(TemplatesRename(second, u"\\", u"<>|"));
    const std::u16string longName(TEMPLATES_PATH_CHARS - 1, u'a');
    EXPECT_FALSE(TemplatesRename(second, u"\\", longName.c_str()));
    EXPECT_TRUE(std::filesystem::exists(m_skills + "/Pvp/Second.txt"));
    EXPECT_EQ(Texts(u"\\Pvp\\"), (Texts16{u"..", u"Second"}));

    const std::u16string type = Type();
    auto post = [&](TextId id, const char16_t* name) {
        return Posted{TEMPLATES_CHAT_CHANNEL,
                      TextEncode(id, TEXT_PARAM_SEGMENT1, type.c_str(), TEXT_PARAM_LITERAL1 + 1, name, 0u)};
    };
    // Deleting posts the bare name without its folder. A successful rename posts the old name and
    // the full new path, while a refused one names the template as it is now, "Second", and not
    // the name that was typed.
    const std::vector<Posted> want = {
        post(54102, u"one"),
        post(54100, u"three"),
        {TEMPLATES_CHAT_CHANNEL, TextEncode(63269, TEXT_PARAM_SEGMENT1, type.c_str(), TEXT_PARAM_LITERAL1 + 1, u"two",
                                            TEXT_PARAM_LITERAL1 + 2, u"\\Pvp\\Second", 0u)},
        post(63270, u"Second"),
        post(63270, u"Second"),
    };
    EXPECT_EQ(s_posted, want);
}

}  // namespace TemplatesListTests
