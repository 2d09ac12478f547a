// The template catalogue in the test's user data folder: folders and files scanned (hidden ones
// left), names cleaned so that none leaves its folder, data read on first use with results 3,
// 0 and 2, saves, renames and deletes with their broadcasts and files.
#include <algorithm>
#include <filesystem>
#include <string>

#include "Base/Rtl/Path.h"
#include "Kx/Account/Account.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplateCatalogueTests {

using namespace ChatTest;

namespace {

// Codes spelled from the code layout: a skill template of profession 3 with attribute 16 at
// 12 and skill 13, and an equipment template of two items.
const char* const SKILL_CODE = "OwARAZoBAAAAAAAAAA";
const char* const EQUIP_CODE = "Pkp0UFKcBwBoBA";

// The catalogue is reached through free functions and its state is not held here, so a test that
// loads a type also unloads it before ending.
class TemplateCatalogue : public ::testing::Test {
public:
    ClockScope m_clock;
    Recorder m_recorder{UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATES_CHANGED, UI_MSG_TEMPLATES_READY, UI_MSG_TEMPLATE_UPDATED};
    std::string m_skills, m_equipment;
    // Removing the whole tree keeps the files of one test out of the next one's scan. The two
    // folders are not created again here: Put makes them when needed, and the save test begins
    // without them.
    TemplateCatalogue() {
        const std::string root = UserDataFolder() + "/Templates";
        std::filesystem::remove_all(root);
        m_skills = root + "/Skills";
        m_equipment = root + "/Equipment";
    }
    void Put(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TestSupport::WriteFile(path, bytes);
    }
    // The id of the template of the type with that whole name, 0 when none.
    u32 Find(u32 type, const std::u16string& name) {
        // The walk starts from id 0 and a successful call moves id to the next match, which is why
        // 0 can stand for "none". Folder matching is left to the catalogue, while the last part
        // must be equal character by character.
        for (u32 id = 0; AccountCliTemplateNextInFolder(type, Folder(name).c_str(), &id);) {
            if (AccountCliTemplateGetName(id) == Leaf(name))
                return id;
        }
        return 0;
    }
    static std::u16string Folder(const std::u16string& name) {
        // Cuts at the last backslash: "pvp\deep\x" gives "pvp\deep" here and "x" in Leaf. A name
        // without one lies in the root folder, written as an empty string.
        const size_t cut = name.rfind(u'\\');
        return cut == std::u16string::npos ? u"" : name.substr(0, cut);
    }
    static std::u16string Leaf(const std::u16string& name) {
        const size_t cut = name.rfind(u'\\');
        return cut == std::u16string::npos ? name : name.substr(cut + 1);
    }
    std::vector<std::u16string> NamesIn(u32 type, const char16_t* folder) {
        std::vector<std::u16string> out;
        for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder, &id);)
            out.push_back(AccountCliTemplateGetName(id));
        // Sorted so that the expected lists do not depend on the order in which the catalogue
        // walks.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::u16string> FoldersIn(u32 type, const char16_t* folder) {
        std::vector<std::u16string> out;
        for (u32 id = 0; AccountCliTemplateFolderNext(type, folder, &id);)
            out.push_back(AccountCliTemplateFolderGetPath(id));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Nothing is cleared by reading, so a count checked late in a test includes the messages of
    // its earlier steps.
    std::vector<std::vector<uintptr_t>> Heard(u32 msg) {
        std::vector<std::vector<uintptr_t>> out;
        for (const auto& h : m_recorder.Of(msg))
            out.push_back(h.words);
        return out;
    }
};

using Names = std::vector<std::u16string>;
using W = std::vector<std::vector<uintptr_t>>;

}  // namespace

TEST(TemplateNames, CleanedBelowTheirFolder) {
    struct Row {
        std::u16string in;
        std::u16string out;  // empty: an invalid name
    };
    const Row rows[] = {
        {u" ..my build. ", u"my build"},
        {u"pvp\\build", u"pvp\\build"},
        {u"a<b>:c|\"d?*/e", u"abcde"},
        {u"\\..\\..\\outside", u"outside"},  // no part of the name climbs out
        {u"pvp\\\\deep\\\\x\\", u"pvp\\deep\\x"},
        {u"\u0001\u0002 tab\u0009bed ", u"tabbed"},
        {u"   ", u""},
        {u" . . ", u""},
        {u"\\\\", u""},
    };
    // An empty expected name also stands for a false return, and the buffer must then hold an
    // empty string, not the rejected input.
    for (const Row& row : rows) {
        char16_t out[PATH_MAX_CHARS];
        EXPECT_EQ(AccountCliTemplateCleanName(out, row.in.c_str(), PATH_MAX_CHARS), !row.out.empty()) << Utf8(row.in);
        EXPECT_EQ(std::u16string(out), row.out) << Utf8(row.in);
    }
    // Room for four units means three characters and the terminator, so "abcdef" is cut to "abc".
    char16_t small[4];
    AccountCliTemplateCleanName(small, u"abcdef", 4);
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(TemplateCatalogue, ScanFindsNestedFoldersAndLeavesHiddenOnes) {
    // Of the six skill files three may be found: the one in .hidden, the one whose name starts
    // with a dot and the one not ending in .txt are left out.
    Put(m_skills + "/top.txt", SKILL_CODE);
    Put(m_skills + "/pvp/build.txt", SKILL_CODE);
    Put(m_skills + "/pvp/deep/x.txt", SKILL_CODE);
    Put(m_skills + "/.hidden/h.txt", SKILL_CODE);
    Put(m_skills + "/.secret.txt", SKILL_CODE);
    Put(m_skills + "/notes.dat", SKILL_CODE);
    Put(m_equipment + "/gear.txt", EQUIP_CODE);
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);  // loaded: nothing again
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_EQ(Heard(UI_MSG_TEMPLATES_READY), (W{{ACCOUNT_TEMPLATE_TYPE_SKILL}}));
    EXPECT_EQ(NamesIn(ACCOUNT_TEMPLATE_TYPE_SKILL, u""), (Names{u"top"}));
    // Asked as "PVP" for a folder that is "pvp" on disk: the lookup ignores case.
    EXPECT_EQ(NamesIn(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PVP"), (Names{u"build"}));
    EXPECT_EQ(NamesIn(ACCOUNT_TEMPLATE_TYPE_SKILL, u"pvp\\deep"), (Names{u"x"}));
    EXPECT_EQ(FoldersIn(ACCOUNT_TEMPLATE_TYPE_SKILL, u""), (Names{u"pvp"}));
    EXPECT_EQ(FoldersIn(ACCOUNT_TEMPLATE_TYPE_SKILL, u"pvp"), (Names{u"pvp\\deep"}));
    u32 id = 0, count = 0;
    // This walk crosses folders, so it meets top, build and x. Its end sets id back to 0, which
    // lets the next call start a new walk with the same variable.
    while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(id, 0u);
    // gear.txt is on disk, but the equipment type was not loaded, so there is nothing to walk.
    EXPECT_FALSE(AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_EQUIP, ACCOUNT_TEMPLATE_STORE_LOCAL, &id));

    // Across an unload and a rescan "pvp\build" is found again and reads its file.
    const u32 build = Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"pvp\\build");
    ASSERT_NE(build, 0u);
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The total since the test began, equal to the number of templates the unload let go.
    EXPECT_EQ(Heard(UI_MSG_TEMPLATES_CHANGED).size(), 3u);
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Looked up anew instead of reusing build: an id is relied on only until its type is unloaded.
    const u32 again = Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"pvp\\build");
    ASSERT_NE(again, 0u);
    AccountTemplateDataSkill data;
    u32 result = 0;
    ASSERT_TRUE(AccountCliTemplateGetSkill(again, &data, &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_OK);
    EXPECT_EQ(data.profPrimary, 3u);
    EXPECT_EQ(data.skill[0], 13u);
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
}

TEST_F(TemplateCatalogue, ReadResults) {
    Put(m_skills + "/good.txt", SKILL_CODE);
    Put(m_skills + "/gear.txt", EQUIP_CODE);  // edited by hand into the wrong folder
    // The file starts with a complete code, so the refusal comes from the 5000 characters after
    // it.
    Put(m_skills + "/long.txt", std::string(SKILL_CODE) + std::string(5000, 'A'));
    Put(m_skills + "/gone.txt", SKILL_CODE);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Deleted after the scan, so the record exists but its file does not. The row expects a file
    // error, which can only appear if the scan left the contents unread.
    std::filesystem::remove(m_skills + "/gone.txt");
    struct Row {
        const char16_t* name;
        bool ok;
        u32 result;
    };
    const Row rows[] = {
        {u"good", true, TEMPLATE_RESULT_OK},
        {u"gear", false, TEMPLATE_RESULT_INVALID},
        {u"long", false, TEMPLATE_RESULT_INVALID},
        {u"gone", false, TEMPLATE_RESULT_FILE},
    };
    for (const Row& row : rows) {
        const u32 id = Find(ACCOUNT_TEMPLATE_TYPE_SKILL, row.name);
        ASSERT_NE(id, 0u) << Utf8(row.name);
        AccountTemplateDataSkill data;
        // 99 is none of the results, so the check fails if a call returns without setting it.
        u32 result = 99;
        EXPECT_EQ(AccountCliTemplateGetSkill(id, &data, &result), row.ok) << Utf8(row.name);
        EXPECT_EQ(result, row.result) << Utf8(row.name);
    }
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
}

TEST_F(TemplateCatalogue, SaveRenameAndDelete) {
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    AccountTemplateDataEquip gear{};
    gear.itemCount = 2;
    gear.items[0] = {2, 339, 2, {389, 5, 0}, 0};
    gear.items[1] = {0, 7, 0, {}, 13};
    u32 result = 0;
    // Cleaned to "pvp\my gear". No file was put beforehand, so the save itself has to create the
    // folders down to pvp.
    ASSERT_TRUE(AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, u" ..pvp\\my gear. ", gear, &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_OK);
    // The file holds the code alone: no terminator, no line break.
    EXPECT_EQ(TestSupport::ReadFile(m_equipment + "/pvp/my gear.txt"), EQUIP_CODE);
    ASSERT_TRUE(AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, u"pvp\\my gear", gear, &result));
    const u32 id = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"pvp\\my gear");
    // The second save cleans to the same name and updates the record in place: one added and one
    // updated message, both with the same id.
    EXPECT_EQ(Heard(UI_MSG_TEMPLATE_ADDED), (W{{id}}));
    EXPECT_EQ(Heard(UI_MSG_TEMPLATE_UPDATED), (W{{id}}));
    EXPECT_FALSE(AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, u" .. ", gear, &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_NAME);

    // Renaming onto an existing name fails with 2 and keeps both.
    AccountTemplateDataEquip other{};
    ASSERT_TRUE(AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, u"other", other, &result));
    EXPECT_FALSE(AccountCliTemplateRename(id, u"other", &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_FILE);
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"pvp\\my gear"), id);
    EXPECT_NE(Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"other"), 0u);

    // A template never read moves with its build: after the unload the data come from disk.
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    const u32 fresh = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"pvp\\my gear");
    ASSERT_NE(fresh, 0u);
    // Drops the messages of the saves and the unload, so the check further down sees only the
    // rename's.
    s_heard.clear();
    ASSERT_TRUE(AccountCliTemplateRename(fresh, u"kept", &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_OK);
    EXPECT_EQ(TestSupport::ReadFile(m_equipment + "/kept.txt"), EQUIP_CODE);
    EXPECT_FALSE(std::filesystem::exists(m_equipment + "/pvp/my gear.txt"));
    // The message carries the id from before the rename: the record keeps it while its folder
    // changes from pvp to the root.
    EXPECT_EQ(Heard(UI_MSG_TEMPLATES_CHANGED), (W{{fresh}}));
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"pvp\\my gear"), 0u);

    // A file that cannot be deleted keeps its record.
    const u32 kept = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"kept");
    ASSERT_NE(kept, 0u);
    std::filesystem::remove(m_equipment + "/kept.txt");
    // A directory with something in it cannot be removed as a file, which forces the delete to
    // fail.
    std::filesystem::create_directories(m_equipment + "/kept.txt/inside");
    EXPECT_FALSE(AccountCliTemplateDelete(kept, &result));
    EXPECT_EQ(result, TEMPLATE_RESULT_FILE);
    EXPECT_EQ(std::u16string(AccountCliTemplateGetName(kept)), u"kept");
    std::filesystem::remove_all(m_equipment + "/kept.txt");
    // With a plain file back in place the same id can be deleted, so the failed attempt left the
    // record usable.
    TestSupport::WriteFile(m_equipment + "/kept.txt", EQUIP_CODE);
    EXPECT_TRUE(AccountCliTemplateDelete(kept, &result));
    EXPECT_FALSE(std::filesystem::exists(m_equipment + "/kept.txt"));
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
}

}  // namespace TemplateCatalogueTests
