// The chapter page (state 0): three chapter cards; entering it chooses chapter 3.
#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// Offers the chapters as cards and writes the pick to the shared context, where chapters count
// from 1 while cards count from 0.
constexpr UiCardSelectParams CARD_PARAMS = {0.5f, 0.5f, 0, 0, 1.0f, 5};
constexpr u32 CHAPTERS = 3;
constexpr u32 PICTURES[CHAPTERS] = {164429, 164431, 205456};
constexpr u32 TITLES[CHAPTERS] = {41845, 41846, 41847};
constexpr float FULL_UV[4] = {0, 0, 1, 1};

class CrChapter final : public CrCardPage {
public:
    void OnCreate(uintptr_t createParam) override {
        TakeContext(createParam);
        const FrameId cards = CrCardsCreate(m_frameId, CARD_PARAMS);
        for (u32 i = 0; i < CHAPTERS; ++i)
            CrCardsAdd(cards, i, PICTURES[i], FULL_UV, TextEncodeId(TITLES[i]), false);
        // The last card, index 2, is marked and chapter 3 is written to match; TakeContext must
        // have run before that.
        FrameSendMessage(cards, UI_CARD_MSG_SELECT, CHAPTERS - 1, 0);
        m_context->SetChapter(CHAPTERS);
    }

private:
    void Choose(u32 index) override {
        // UI_CARD_NONE is rejected because adding 1 to it would not give a chapter. Card 0 gives
        // chapter 1.
        ASSERTMSG(index != UI_CARD_NONE, "index != -1");
        m_context->SetChapter(index + 1);
    }
};

}  // namespace

i32 CrChapterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CrChapter>(hdr, wparam, lparam);
}
