// The name-entry control: the modes a login region offers, the rule rows a mode's flags ask for
// (in their order, reused when the mode changes), the marks of the rules and of the typed
// characters, the summary and the answers of its messages. Expected values are the documented
// tables of the control, written out here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Common/UiNameCreator.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Net/GameLib/GmNames.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiNameCreatorTests {

namespace {

std::vector<uintptr_t> s_checked;  // the data of each notification 6

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        if (n->notifyId == UI_NAME_CREATOR_NOTIFY_CHECKED)
            s_checked.push_back(n->data);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiNameCreatorTest : public UiWindowFixture {
protected:
    void SetUp() override {
        s_checked.clear();
        SetRootProc(ParentProc);
        UiWindowFixture::SetUp();
        m_parent = Root();
    }

    FrameId Create(u32 type, i32 region) {
        GcSetLoginTerritory((u32)region);
        m_creator = FrameCreate(m_parent, 0, 1, UiNameCreatorProc, type, nullptr);
        return m_creator;
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_creator, id); }
    void Type(const char16_t* text) const {
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(Child(UI_NAME_CREATOR_CHILD_EDIT)), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    // The shown rule rows' checks, in child order.
    std::vector<u32> Rows() const {
        std::vector<u32> rows;
        for (FrameId c = FrameEnumChildren(m_creator, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(m_creator, FRAME_REL_NEXT_CHILD, c))
            if (FrameGetChildId(c) >= UI_NAME_CREATOR_CHILD_RULE && FrameIsShown(c))
                rows.push_back(FrameGetChildId(c) - UI_NAME_CREATOR_CHILD_RULE);
        return rows;
    }
    // The mark image of a rule row: 1 holds, 3 fails.
    u32 Mark(u32 check) const {
        HFrameImageList list = nullptr;
        u32 index = 0;
        CtlImageListGetImage(FrameGetChild(Child(UI_NAME_CREATOR_CHILD_RULE + check), UI_NAME_RULE_CHILD_MARK), &list,
                             &index);
        if (list)
            HandleClose(list);
        return index;
    }
    std::u16string Summary() const {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(Child(UI_NAME_CREATOR_CHILD_SUMMARY), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string Coded(const char16_t* text) { return text; }
    void ChooseMode(u32 index) const {
        const FrameId drop = Child(UI_NAME_CREATOR_CHILD_MODE);
        CtlDropListSetSelection(drop, index);
        FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
    }
    u32 Ask(u32 msg) const {
        u32 answer = 0xFFFFFFFFu;
        FrameSendMessage(m_creator, msg, 0, (uintptr_t)&answer);
        return answer;
    }

    FrameId m_parent = 0, m_creator = 0;
};

// Regions and types against the offered modes; a single mode hides the choice and its label.
TEST_F(UiNameCreatorTest, RegionsOfferTheirModes) {
    struct Case {
        u32 type;
        i32 region;
        std::vector<u32> modes;
    };
    const Case cases[] = {
        {UI_NAME_CREATOR_CHARACTER, 0, {2}},     {UI_NAME_CREATOR_CHARACTER, 1, {4, 2}},
        {UI_NAME_CREATOR_GUILD, 2, {2}},         {UI_NAME_CREATOR_GUILD, 3, {1, 2}},
        {UI_NAME_CREATOR_CHARACTER, 4, {3, 2}},  {UI_NAME_CREATOR_CHARACTER, 5, {0, 2}},
        {UI_NAME_CREATOR_GUILD, 6, {0, 2}},      {UI_NAME_CREATOR_CHARACTER, 9, {2}},
        {UI_NAME_CREATOR_CHARACTER, -1, {2}},    {UI_NAME_CREATOR_GUILD_TAG, 1, {4}},
        {UI_NAME_CREATOR_GUILD_TAG, 3, {1}},     {UI_NAME_CREATOR_GUILD_TAG, 5, {0}},
        {UI_NAME_CREATOR_GUILD_TAG, 0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " region " << c.region);
        Create(c.type, c.region);
        const FrameId drop = Child(UI_NAME_CREATOR_CHILD_MODE);
        std::vector<u32> modes;
        for (u32 i = 0; i < CtlDropListGetCount(drop); ++i)
            modes.push_back(CtlDropListGetItemValue(drop, i));
        EXPECT_EQ(modes, c.modes);
        EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
        EXPECT_EQ(FrameIsShown(drop), c.modes.size() > 1);
        EXPECT_EQ(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_MODE_LABEL)), c.modes.size() > 1);
        FrameDestroy(m_creator);
    }
}

// The rows a mode's flags ask for, in table order; a guild tag (flags 115) shows rule checks 0,
// 1, 5 and 2. Changing the mode shows the rows again in the new order and creates only the
// missing ones.
TEST_F(UiNameCreatorTest, RuleRowsFollowTheModeAndAreReused) {
    struct FlagCase {
        u32 flags;
        std::vector<u32> checks;
    };
    const FlagCase flags[] = {{115, {0, 1, 5, 2}}, {59, {0, 1, 4, 2}}, {119, {0, 1, 3, 5, 2}},
                              {23, {0, 1, 3, 2}},  {0x20, {2}},         {0x80, {}}};
    for (const FlagCase& c : flags) {
        u32 checks[UI_NAME_RULE_CHECKS];
        const u32 n = UiNameCreatorRuleChecks(c.flags, checks);
        EXPECT_EQ(std::vector<u32>(checks, checks + n), c.checks) << "flags " << c.flags;
    }

    Create(UI_NAME_CREATOR_GUILD_TAG, 2);
    EXPECT_EQ(Rows(), (std::vector<u32>{0, 1, 5, 2}));
    FrameDestroy(m_creator);

    Create(UI_NAME_CREATOR_CHARACTER, 1);  // Korean (23) first, then English (59)
    EXPECT_EQ(Rows(), (std::vector<u32>{0, 1, 3, 2}));
    const FrameId maximum = Child(UI_NAME_CREATOR_CHILD_RULE + 0), native = Child(UI_NAME_CREATOR_CHILD_RULE + 3);
    ChooseMode(1);
    EXPECT_EQ(Rows(), (std::vector<u32>{0, 1, 4, 2}));
    EXPECT_FALSE(FrameIsShown(native));
    ChooseMode(0);
    EXPECT_EQ(Rows(), (std::vector<u32>{0, 1, 3, 2}));
    EXPECT_EQ(Child(UI_NAME_CREATOR_CHILD_RULE + 0), maximum);
    EXPECT_EQ(Child(UI_NAME_CREATOR_CHILD_RULE + 3), native) << "rows are shown again, not made anew";
}

// Typing: a forbidden character is marked and fails its rule; the summary tells a name too long
// apart from the letters left; the messages answer the name, its length and its validity, and
// every check notifies the parent.
TEST_F(UiNameCreatorTest, TypedNamesAreCheckedAsTheyChange) {
    Create(UI_NAME_CREATOR_CHARACTER, 0);  // English: 3..19 characters, two words, no digits
    EXPECT_EQ(Ask(UI_NAME_CREATOR_MSG_IS_VALID), 0u);
    EXPECT_EQ(Mark(1), (u32)UI_RULE_MARK_FAILS) << "an empty name is too short";

    Type(u"Rowan Ash");
    EXPECT_EQ(Ask(UI_NAME_CREATOR_MSG_IS_VALID), 1u);
    EXPECT_EQ(Ask(UI_NAME_CREATOR_MSG_GET_LENGTH), 9u);
    for (u32 check : {0u, 1u, 4u, 2u})
        EXPECT_EQ(Mark(check), (u32)UI_RULE_MARK_HOLDS) << "check " << check;
    char16_t name[16] = {};
    FrameSendMessage(m_creator, UI_NAME_CREATOR_MSG_GET_NAME, 16, (uintptr_t)name);
    EXPECT_EQ(std::u16string(name), u"Rowan Ash");
    ASSERT_FALSE(s_checked.empty());
    EXPECT_EQ(s_checked.back(), 1u);

    Type(u"7");
    EXPECT_EQ(Ask(UI_NAME_CREATOR_MSG_IS_VALID), 0u);
    EXPECT_EQ(Mark(2), (u32)UI_RULE_MARK_FAILS) << "a digit is a foreign character";
    EXPECT_EQ(Mark(0), (u32)UI_RULE_MARK_HOLDS);
    EXPECT_EQ(s_checked.back(), 0u);
    EXPECT_NE(Summary(), Coded(TextEncodeId(1173))) << "only a name too long shows 1173";

    Type(u"bcdefghijklm");  // 22 characters
    EXPECT_EQ(Mark(0), (u32)UI_RULE_MARK_FAILS);
    EXPECT_EQ(Summary(), Coded(TextEncodeId(1173)));

    const u32 before = (u32)s_checked.size();
    FrameSendMessage(Child(UI_NAME_CREATOR_CHILD_EDIT), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"", 0);
    Type(u"Ro");
    EXPECT_GT(s_checked.size(), before);
    EXPECT_EQ(Mark(0), (u32)UI_RULE_MARK_HOLDS);
    EXPECT_EQ(Mark(1), (u32)UI_RULE_MARK_FAILS);
}

// The character marks: '#' of the rules' marked copy, and everything past where the copy ends.
// The focus given to the creator goes on to its edit field, where typed characters land.
TEST_F(UiNameCreatorTest, TheFocusGoesToTheEditField) {
    Create(UI_NAME_CREATOR_CHARACTER, 0);
    FrameSetFocus(m_creator);
    EXPECT_EQ(FrameGetFocus(), Child(UI_NAME_CREATOR_CHILD_EDIT));
    FrameSetFocus(0);
}

TEST(UiNameCreatorRules, CharacterMarksAndTexts) {
    u32 marks[8] = {};
    u32 failed = 0;
    UiNameCreatorCheck(UI_NAME_CREATOR_CHARACTER, NAME_MODE_ENGLISH, u"Ro7an", marks, 8, &failed);
    EXPECT_EQ(std::vector<u32>(marks, marks + 5), (std::vector<u32>{0, 0, 1, 0, 0}));
    EXPECT_TRUE(failed & NAME_RULE_FLAG_NO_DIGITS);

    // Rule texts: pass is one above fail; the native rule by mode, the foreign rule of a tag
    // apart; a row without a mode shows the placeholder.
    struct Case {
        u32 check, type, mode, fail;
    };
    const Case cases[] = {
        {UI_NAME_CHECK_MAXIMUM, 0, 2, 1179},   {UI_NAME_CHECK_MINIMUM, 1, 4, 1181},
        {UI_NAME_CHECK_NATIVE, 0, 0, 18430},  {UI_NAME_CHECK_NATIVE, 0, 1, 1185},
        {UI_NAME_CHECK_NATIVE, 0, 3, 1187},   {UI_NAME_CHECK_NATIVE, 0, 4, 1189},
        {UI_NAME_CHECK_TWO_WORDS, 0, 2, 1191}, {UI_NAME_CHECK_NO_SPACES, 2, 2, 1205},
        {UI_NAME_CHECK_FOREIGN, 0, 0, 1193},  {UI_NAME_CHECK_FOREIGN, 1, 3, 1199},
        {UI_NAME_CHECK_FOREIGN, 0, 4, 1201},  {UI_NAME_CHECK_FOREIGN, 2, 4, 1203},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UiNameCreatorRuleText(c.check, c.type, c.mode, false), c.fail) << c.check << "/" << c.mode;
        EXPECT_EQ(UiNameCreatorRuleText(c.check, c.type, c.mode, true), c.fail + 1) << c.check << "/" << c.mode;
    }
    EXPECT_EQ(UiNameCreatorRuleText(UI_NAME_CHECK_MAXIMUM, 0, NAME_MODES, true), 3u);
    // Explanations: modes 1..4 of names, none for mode 0 or a tag.
    EXPECT_EQ(UiNameCreatorExplainText(0, 0), 0u);
    EXPECT_EQ(UiNameCreatorExplainText(0, 1), 1175u);
    EXPECT_EQ(UiNameCreatorExplainText(1, 4), 1178u);
    EXPECT_EQ(UiNameCreatorExplainText(2, 3), 0u);
}

}  // namespace

}  // namespace UiNameCreatorTests
