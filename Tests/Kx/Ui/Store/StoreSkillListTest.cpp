// The skill list overlay: the counts it answers for every skill pack (core skills apart from the
// campaign's own, counted here straight from the skill table), the header of a profession left
// without skills hidden, and an empty list for a product that is no pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

// The store's skills of a campaign and profession, as the skill table lists them.
u32 Listed(u32 campaign, u32 profession) {
    u32 n = 0;
    for (u32 s = 1; s < SKILLS; ++s) {
        const ConstSkill* r = ConstSkillGet(s);
        if (r && r->storeKind == 1 && r->chapter == campaign && r->profession == profession &&
            !(r->flags & (0x80000u | 0x2000000u)))
            ++n;
    }
    return n;
}

class StoreSkillListTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        GmSetUiProcs(&m_gm);
        m_overlay = FrameCreate(Root(), 768, 9, StoreSkillListProc, 0, nullptr);
        FrameSetRect(m_overlay, {0, 0}, {480, 400});
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        StoreFixture::TearDown();
    }
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(m_overlay, 0), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }

    GmUiProcs m_gm{};
    FrameId m_overlay = 0;
};

TEST_F(StoreSkillListTest, EachPackCountsItsCoreAndCampaignSkills) {
    struct Pack {
        u32 product, campaign, professions;
        bool core;
    } packs[] = {
        {27, 1, 7, true},   {28, 2, 9, true},   {29, 3, 11, true},  {49, 0, 7, false},
        {50, 1, 7, false},  {51, 2, 9, false},  {52, 3, 11, false}, {53, 4, 11, false},
    };
    for (const Pack& pack : packs) {
        SCOPED_TRACE(pack.product);
        u32 a = 0, b = 0, items = 0;
        for (u32 p = 0; p < pack.professions; ++p) {
            const u32 core = pack.core ? Listed(0, p) : 0, own = Listed(pack.campaign, p);
            a += core;
            b += own;
            items += 1 + (core + own + 1) / 2;
        }
        u32 counts[2] = {99, 99};
        FrameSendMessage(m_overlay, STORE_SKILLS_MSG_SHOW, pack.product, (uintptr_t)counts);
        EXPECT_EQ(counts[0], a);
        EXPECT_EQ(counts[1], b);
        ASSERT_TRUE(List());
        // Headers and rows in item-code order; a header without rows is hidden.
        u32 code = 0;
        for (u32 p = 0; p < pack.professions; ++p) {
            const u32 rows = (pack.core ? Listed(0, p) : 0) + Listed(pack.campaign, p);
            ASSERT_TRUE(CtlFrameListGetItemFrameId(List(), code)) << p;
            EXPECT_EQ(CtlFrameListIsItemShown(List(), code), rows != 0) << p;
            code += 1 + (rows + 1) / 2;
        }
        EXPECT_EQ(code, items);
        EXPECT_FALSE(CtlFrameListGetItemFrameId(List(), items)) << "nothing past the last group";
    }
    u32 counts[2] = {99, 99};
    FrameSendMessage(m_overlay, STORE_SKILLS_MSG_SHOW, 17, (uintptr_t)counts);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
    EXPECT_TRUE(CtlFrameListIsEmpty(List()));
    FrameLayoutPass();
}

}  // namespace
}  // namespace StoreTests

namespace StoreTests {
namespace {

// The decoded names of a row item's two skills ("" for an empty slot or a name not yet shown).
std::vector<std::u16string> RowNames(FrameId row) {
    std::vector<std::u16string> names;
    for (u32 i = 0; i < 2; ++i) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(row, i), &text);
        names.push_back(text.Count() ? std::u16string(text.Ptr()) : std::u16string());
    }
    return names;
}

// Names arriving in any order: the group is drawn once, when its last name arrives, sorted.
TEST_F(StoreSkillListTest, AGroupIsSortedAndDrawnWhenItsLastNameArrives) {
    // Pack 49 lists campaign 0; its first profession with at least three skills.
    u32 profession = 0, code = 0;
    for (; profession < 7 && Listed(0, profession) < 3; ++profession)
        code += 1 + (Listed(0, profession) + 1) / 2;
    ASSERT_LT(profession, 7u) << "the content has a profession with three store skills";
    u32 counts[2] = {};
    FrameSendMessage(m_overlay, STORE_SKILLS_MSG_SHOW, 49, (uintptr_t)counts);
    std::vector<u32> skills;
    for (u32 s = 1; s < SKILLS; ++s) {
        const ConstSkill* r = ConstSkillGet(s);
        if (r && r->storeKind == 1 && r->chapter == 0 && r->profession == profession &&
            !(r->flags & (0x80000u | 0x2000000u)))
            skills.push_back(s);
    }
    // Names that sort against the skill order: the last skill's name first.
    const FrameId firstRow = CtlFrameListGetItemFrameId(List(), code + 1);
    ASSERT_TRUE(firstRow);
    std::vector<std::u16string> names;
    for (u32 i = 0; i < skills.size(); ++i)
        names.push_back(std::u16string(1, (char16_t)(u'z' - i)));
    for (u32 i = 0; i + 1 < skills.size(); ++i) {
        const FrameTextDecoded decoded{(profession << 16) | skills[i], names[i].c_str()};
        FrameMsgSend(FrameFromId(m_overlay), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, 0);
    }
    EXPECT_EQ(RowNames(firstRow), (std::vector<std::u16string>{u"", u""})) << "not drawn before the last name";
    const FrameTextDecoded last{(profession << 16) | skills.back(), names.back().c_str()};
    FrameMsgSend(FrameFromId(m_overlay), FRAME_MSG_TEXT_DECODED, (uintptr_t)&last, 0);
    std::vector<std::u16string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(RowNames(firstRow), (std::vector<std::u16string>{sorted[0], sorted[1]}));
}

}  // namespace
}  // namespace StoreTests
