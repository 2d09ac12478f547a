// The sex page (state 2): a card of each sex showing its picture; the choice sets the context's
// sex.
#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

constexpr UiCardSelectParams CARD_PARAMS = {0.4f, 0.8f, -0.2f, 0, 1.0f, 4};
// Both tables are indexed by the sex value itself, so their entries must stay in the same order as
// each other.
constexpr u32 PICTURES[CR_SEXES] = {164467, 164465};
constexpr u32 CAPTIONS[CR_SEXES] = {421, 420};
constexpr float FULL_UV[4] = {0, 0, 1, 1};

class CrSex final : public CrCardPage {
public:
    void OnCreate(uintptr_t createParam) override {
        TakeContext(createParam);
        const FrameId cards = CrCardsCreate(m_frameId, CARD_PARAMS);
        for (u32 sex = 0; sex < CR_SEXES; ++sex)
            CrCardsAdd(cards, sex, PICTURES[sex], FULL_UV, TextEncodeId(CAPTIONS[sex]), false);
        // Sent after the loop because the card to select must exist first. Card indexes are sex
        // values, so the context's sex goes out unchanged.
        FrameSendMessage(cards, UI_CARD_MSG_SELECT, m_context->Sex(), 0);
    }

private:
    // An index past the sexes is dropped, and the context keeps the sex it had.
    void Choose(u32 index) override {
        if (index < CR_SEXES)
            m_context->SetSex(index);
    }
};

}  // namespace

i32 CrSexProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CrSex>(hdr, wparam, lparam);
}
