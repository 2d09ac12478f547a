// The pregame's page before creation: the choice between a PvE and a PvP character, a card of
// each, with Back to character select and Next to create a character of the chosen kind.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/CharCreate/CharCreate.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// Lets the player pick one of two cards and reports the card's index to the parent as the kind to
// create. The chooser alone holds the selection: Next and an activated card both end in Create,
// which asks for it at that moment. The page uses no CrContext and has its cards as child 2, so it
// handles replay and notifications itself instead of building on CrCardPage.
constexpr u32 CHILD_TITLE = 1, CHILD_CARDS = 2, CHILD_BACK = 3, CHILD_NEXT = 4;
constexpr u32 STYLE_BACK = 0x22000, STYLE_NEXT = 0x24000, STYLE_TITLE = 0x24000;
constexpr u32 TEXT_BACK = 27, TEXT_NEXT = 28, TEXT_TITLE = 379;
constexpr u32 CARDS_STYLE = 128, CARDS_TEXT_STYLE = 9;
constexpr UiCardSelectParams CARD_PARAMS = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
constexpr u32 KINDS = 2;
// Pictures and captions share the index that becomes the card's number and the kind sent with
// CR_PVP_NOTIFY_CREATE; reordering one means reordering the other and changes what the parent is
// told.
constexpr u32 PICTURES[KINDS] = {164471, 164473};
constexpr u32 CAPTIONS[KINDS] = {380, 382};
constexpr float FULL_UV[4] = {0, 0, 1, 1};

class CrPvpPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, STYLE_BACK, CHILD_BACK, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_BACK), u"Back");
        FrameCreate(m_frameId, STYLE_NEXT, CHILD_NEXT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_NEXT), u"Next");
        const FrameId title =
            FrameCreate(m_frameId, STYLE_TITLE, CHILD_TITLE, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_TITLE), u"Title");
        FrameSetZOrder(title, 1);
        const FrameId cards =
            FrameCreate(m_frameId, CARDS_STYLE, CHILD_CARDS, UiCardSelectProc, (uintptr_t)&CARD_PARAMS, u"Cards");
        FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
        FrameSetZOrder(cards, -1);
        for (u32 kind = 0; kind < KINDS; ++kind)
            CrCardsAdd(cards, kind, PICTURES[kind], FULL_UV, TextEncodeId(CAPTIONS[kind]), false);
        // Selects a card from the start, so Next has a kind to report before any card is clicked.
        FrameSendMessage(cards, UI_CARD_MSG_SELECT, 0, 0);
        FrameSetForm(m_frameId, u"CharCreate-PvpPvm");
        LogMsg(2, "Character creation: kind page opened");
    }
    void OnShow(bool shown) override {
        if (shown)
            FrameSendMessage(FrameGetChild(m_frameId, CHILD_CARDS), UI_CARD_MSG_REPLAY, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        // A pick with word 0 needs no action, as the selection is read later; any other word goes
        // on to Create just as Next does, but without the click sound.
        if (n.childId == CHILD_CARDS && n.notifyId == UI_CARD_NOTIFY_PICKED && n.data &&
            reinterpret_cast<const UiCardNotice*>(n.data)->word) {
            Create();
        } else if (n.childId == CHILD_NEXT && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            CrClickSound();
            Create();
        } else if (n.childId == CHILD_BACK && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Disabled before the parent is told, so the page takes no more clicks while it is
            // being left. Nothing here enables it again.
            FrameEnable(m_frameId, false);
            CrClickSound();
            FrameNotifyParent(m_frameId, CR_PVP_NOTIFY_BACK, 0, 0);
        }
    }

private:
    void Create() {
        u32 kind = UI_CARD_NONE;
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_CARDS), UI_CARD_MSG_GET_SELECTED, 0, (uintptr_t)&kind);
        // If the chooser gives no answer, kind is still UI_CARD_NONE, which has to lie outside 0
        // and 1 for this test to stop the notification.
        if (kind < KINDS)
            FrameNotifyParent(m_frameId, CR_PVP_NOTIFY_CREATE, kind, 0);
    }
};

}  // namespace

i32 CrPvpPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CrPvpPage>(hdr, wparam, lparam);
}
