// The profession page (state 1): a card for each profession of the chosen chapter, the
// profession's name and its description under them. A choice is queued with the context, which
// asks the game server for it.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// Maps cards to professions and shows the text of the profession the context holds. BuildCards
// fills the chooser and m_professions side by side, so a card's index finds its profession when
// CrCardPage calls Choose. A choice only queues the profession; name and description change when
// CR_MSG_PROFESSION comes back and Relabel reads the context.
constexpr u32 CHILD_DESCRIPTION = 1, CHILD_NAME = 2;
constexpr u32 STYLE_DESCRIPTION = 0x24100, STYLE_NAME = 0x24000, NAME_TEXT_STYLE = 8;
constexpr u32 LAST_PROFESSION = 10;
// This table and DESCRIPTIONS are indexed by profession - 1: profession 7 has picture 164441 and
// description 426. Raising LAST_PROFESSION needs an entry in both, since missing ones would
// silently be 0.
constexpr u32 PICTURES[LAST_PROFESSION] = {164455, 164451, 164447, 164449, 164445,
                                           164443, 164441, 164453, 205464, 205462};
constexpr u32 DESCRIPTIONS[LAST_PROFESSION] = {425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547};
constexpr float PICTURE_UV[4] = {0, 0, 0.8984375f, 0.876953125f};
// Text languages that show the profession's name over its description.
constexpr u32 NAMED_LANGUAGES[] = {1, 6, 7, 8};
constexpr float DESCRIPTION_TOP = 68;

class CrProfession final : public CrCardPage {
public:
    void OnCreate(uintptr_t createParam) override {
        TakeContext(createParam);
        FrameCreate(m_frameId, STYLE_DESCRIPTION, CHILD_DESCRIPTION, CtlTextProc, 0, nullptr);
        const FrameId name = FrameCreate(m_frameId, STYLE_NAME, CHILD_NAME, CtlTextProc, 0, u"Name");
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        BuildCards();
        Relabel();
        ApplyLanguage(TextGetLanguage());
        FrameSetForm(m_frameId, u"CharCreate-Profession");
        for (u32 msg : {(u32)CR_MSG_CHAPTER, (u32)CR_MSG_PROFESSION, (u32)CR_MSG_SEX, (u32)FRAME_MSG_LANGUAGE_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnTextScale(const u32 record[2]) override { ApplyLanguage(record[0]); }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // Half the page's width, centred: on a page from 0 to 800 the description runs from 200 to
        // 600. Its edge nearest y1 stays 68 from it, however tall the text is.
        const float width = (f.x1 - f.x0) / 2;
        const FrameId description = FrameGetChild(m_frameId, CHILD_DESCRIPTION);
        const float height = FrameMeasure(description, {width, f.y1 - f.y0}).y;
        FrameSetRect(description, {f.x0 + width / 2, f.y1 - DESCRIPTION_TOP - height}, {width, height});
    }

    void OnLocal(u32 msg) {
        // A change of profession leaves the cards standing and only renews the texts.
        if (msg == CR_MSG_CHAPTER || msg == CR_MSG_SEX)
            BuildCards();
        Relabel();
    }

private:
    void Choose(u32 index) override {
        // Holds as long as each card added has its entry in m_professions.
        ASSERTMSG(index < m_professions.Count(), "index < m_professions.Count()");
        m_context->QueueProfession(m_professions[index]);
    }
    void BuildCards() {
        // The new chooser takes the same child id, so the old one has to go first; the list is
        // cleared with it because its indices belong to the old cards.
        if (const FrameId old = FrameGetChild(m_frameId, CR_PAGE_CHILD_CARDS))
            FrameDestroy(old);
        m_professions.Clear();
        m_params = {0.33296215f, 1.3f, 0, 0.988989f, 1.0f, m_context->Chapter() == 1 ? 8u : 10u};
        const FrameId cards = CrCardsCreate(m_frameId, m_params);
        for (u32 profession = 1; profession <= LAST_PROFESSION; ++profession) {
            const u32 chapter = ConstCharGetProfessionChapter(profession);
            // A profession with chapter 0 belongs to no single chapter and gets a card in each.
            if (chapter && chapter != m_context->Chapter())
                continue;
            // The count before Add is the new card's index, which is why Add comes last in the
            // loop. Skipped professions leave no gap: if 1 to 6 pass and 7 and 8 do not, 9 becomes
            // card 6.
            CrCardsAdd(cards, m_professions.Count(), PICTURES[profession - 1], PICTURE_UV,
                       TextEncodeId(ConstCharGetProfessionTextC(profession)), true);
            if (profession == 1)
                FrameSendMessage(cards, UI_CARD_MSG_SELECT, m_professions.Count(), 0);
            m_professions.Add(profession);
        }
    }
    void Relabel() {
        const u32 profession = m_context->Profession();
        // Outside 1 to 10 the tables have no entry; the texts shown before stay.
        if (profession < 1 || profession > LAST_PROFESSION)
            return;
        const char16_t* name = TextEncodeId(ConstCharGetProfessionName(profession));
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_NAME), CTLTEXT_MSG_SET_TEXT, (uintptr_t)name, 0);
        // The coded name goes into the description as a parameter, so the description can contain
        // it.
        const char16_t* description = TextEncode(DESCRIPTIONS[profession - 1], TEXT_PARAM_SEGMENT1, name, 0u);
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_DESCRIPTION), CTLTEXT_MSG_SET_TEXT, (uintptr_t)description, 0);
    }
    void ApplyLanguage(u32 language) {
        bool named = false;
        for (u32 l : NAMED_LANGUAGES)
            named |= l == language;
        FrameShow(FrameGetChild(m_frameId, CHILD_NAME), named);
    }

    UiCardSelectParams m_params{};
    TArray<u32> m_professions;
};

}  // namespace

i32 CrProfessionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case CR_MSG_CHAPTER:
        case CR_MSG_PROFESSION:
        case CR_MSG_SEX: UiCtlInstanceGet<CrProfession>(hdr)->OnLocal(hdr.msgId); return 0;
        default: return UiCtlInstanceProc<CrProfession>(hdr, wparam, lparam);
    }
}
