// The concise skill text offer: the skill's name with each form of its description as the game
// view gives them, the choice stored in the concise-description preference, the offer ended for
// good, the parent told which form was chosen and the dialog gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Account/ActSkillOffer.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/UiWindowFixture.h"

namespace ActSkillOfferTests {

namespace {

// Fakes stand on both sides of the dialog: one supplies skill descriptions, the other is the
// parent that hears its notifications. Both write to one shared record, which the fixture empties
// before each test. A test opens the dialog through the fixture, sends clicks as frame messages,
// then reads back the record, the preferences and the coded text of the child frames. The two
// marks tell the forms apart within that text.
constexpr u32 TEXT_DESCRIPTION = 5678;
const char16_t* const CONCISE_MARK = u"Concise-Form-Mark";
const char16_t* const FULL_MARK = u"Full-Form-Mark";

struct Env {
    std::vector<std::pair<u32, bool>> asked;  // (skill, concise)
    std::vector<u32> notes;
};
// The procs are plain functions with no fixture pointer, so what they record lives in this one
// static object.
Env& E() {
    static Env env;
    return env;
}

// The mark travels as a literal parameter, so it can be found in the coded text without decoding
// it.
const char16_t* FakeDescription(u32 skill, bool concise) {
    E().asked.emplace_back(skill, concise);
    return TextEncode(TEXT_DESCRIPTION, TEXT_PARAM_LITERAL1, concise ? CONCISE_MARK : FULL_MARK, 0u);
}

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        // 7 is the child id that Open gives the dialog. Lower notify ids are left out, so the list
        // compares exactly with the dialog's own codes.
        if (n.childId == 7 && n.notifyId >= FRAME_NOTIFY_EX)
            E().notes.push_back(n.notifyId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The string is built up to the first zero unit; an empty array gives an empty string without its
// pointer being read.
std::u16string Coded(FrameId text) {
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(text, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

class ActSkillOfferTest : public UiWindowFixture {
protected:
    void SetUp() override {
        E() = Env{};
        Procs().skillDescription = FakeDescription;
        SetRootProc(ParentProc);
        UiWindowFixture::SetUp();
        // The reset parameter has to be parsed before PrefLoad, and earlier preferences are
        // unloaded first.
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        m_root = Root();
        FrameSetUiSize(1024, 768);
    }
    void TearDown() override {
        // The root goes first, taking an open dialog with it while the preferences are still
        // loaded.
        FrameDestroy(m_root);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    // Raises the offer flag each time, so a 0 read after a click shows that the dialog cleared it.
    FrameId Open() {
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_OFFER, 1);
        return FrameCreate(m_root, 0, 7, ActDlgConciseSkillTextOfferProc, 0, nullptr);
    }

    FrameId m_root = 0;
};

TEST_F(ActSkillOfferTest, ShowsTheSkillInBothForms) {
    const FrameId offer = Open();
    ASSERT_TRUE(offer);
    ASSERT_EQ(E().asked.size(), 2u);
    for (const auto& [skill, concise] : E().asked)
        EXPECT_EQ(skill, 345u);
    // Either order of the two requests passes.
    EXPECT_NE(E().asked[0].second, E().asked[1].second) << "one of each form";
    // The searches below drop the last unit of the coded name, so how it ends inside the longer
    // text is not tested.
    const std::u16string name = TextEncodeId(ConstSkillGet(345)->name);
    const std::u16string conciseText = Coded(FrameGetChild(offer, ACT_SKILL_OFFER_CHILD_CONCISE));
    const std::u16string fullText = Coded(FrameGetChild(offer, ACT_SKILL_OFFER_CHILD_FULL));
    // The name (a text id of its own) in each, and the form asked for.
    EXPECT_NE(conciseText.find(name.substr(0, name.size() - 1)), std::u16string::npos);
    EXPECT_NE(fullText.find(name.substr(0, name.size() - 1)), std::u16string::npos);
    EXPECT_NE(conciseText.find(CONCISE_MARK), std::u16string::npos);
    EXPECT_EQ(conciseText.find(FULL_MARK), std::u16string::npos);
    EXPECT_NE(fullText.find(FULL_MARK), std::u16string::npos);
    EXPECT_EQ(fullText.find(CONCISE_MARK), std::u16string::npos);
    for (u32 child = 0; child <= ACT_SKILL_OFFER_CHILD_FULL; ++child)
        EXPECT_TRUE(FrameGetChild(offer, child)) << child;
    EXPECT_GE(FrameMeasure(offer, {0, 0}).x, 400.0f);
}

// Button 0 keeps the concise form, button 1 the full one; either ends the offer.
TEST_F(ActSkillOfferTest, TheChoiceBecomesThePreferenceAndEndsTheOffer) {
    // Each case starts from the opposite of the flag it expects (0 to 1, then 1 to 0), so a click
    // that stores nothing fails.
    struct Case {
        u32 button, flagBefore, flagAfter, note;
    } cases[] = {{ACT_SKILL_OFFER_CHILD_KEEP_CONCISE, 0, 1, ACT_SKILL_OFFER_NOTIFY_CONCISE},
                 {ACT_SKILL_OFFER_CHILD_KEEP_FULL, 1, 0, ACT_SKILL_OFFER_NOTIFY_FULL}};
    for (const Case& c : cases) {
        // Both cases run in one test, so the first one's note must go before the second is
        // compared.
        E().notes.clear();
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, c.flagBefore);
        const FrameId offer = Open();
        FrameSendMessage(FrameGetChild(offer, c.button), CTL_BTN_MSG_CLICK, 0, 0);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT), c.flagAfter) << c.button;
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CONCISE_SKILL_OFFER), 0u) << c.button;
        EXPECT_EQ(E().notes, std::vector<u32>{c.note}) << c.button;
        EXPECT_FALSE(FrameIsValid(offer)) << c.button;
        EXPECT_FALSE(FrameGetChild(m_root, 7)) << c.button;
    }
}

// Without the game view's descriptions the offer still opens, with the name alone.
TEST_F(ActSkillOfferTest, OpensWithoutDescriptions) {
    // This must come before Open, because the dialog asks for its descriptions while it is being
    // created.
    UiSetModuleProcs(nullptr);
    const FrameId offer = Open();
    ASSERT_TRUE(offer);
    EXPECT_FALSE(Coded(FrameGetChild(offer, ACT_SKILL_OFFER_CHILD_CONCISE)).empty());
}

}  // namespace

}  // namespace ActSkillOfferTests
