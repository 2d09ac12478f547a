// The selector of the select screen: a card per slot on the card chooser, a character's card
// holding a copy of its record and a reference of its model, a free slot's card none. The
// chooser's picks come back to the screen with the card's character.
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"

namespace {

constexpr u32 CHILD_CARDS = 0;
constexpr UiCardSelectParams CARD_PARAMS = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};

struct SelectorCard {
    bool character;  // false: a free slot
    GcCharacterEntry record;
    UiChModel* model;
};

class UiChSelector final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_CARDS, UiCardSelectProc, (uintptr_t)&CARD_PARAMS, nullptr);
    }
    void OnDestroy() override { DropCards(); }

    void OnNotify(const NotifyParams& n) override {
        if (n.childId != CHILD_CARDS || n.notifyId != UI_CARD_NOTIFY_PICKED || !n.data)
            return;
        const auto& notice = *reinterpret_cast<const UiCardNotice*>(n.data);
        if (notice.index >= m_cards.Count())
            return;
        const SelectorCard& card = m_cards[notice.index];
        const UiChName name = UiChNameOf(card.record.name);
        const UiChPicked picked{card.character ? name.text : nullptr, notice.word, notice.index};
        FrameNotifyParent(m_frameId, UI_CH_SELECTOR_NOTIFY_PICKED, (uintptr_t)&picked, 0);
    }

    void Add(const UiChSlot& slot) {
        SelectorCard* card = m_cards.New();
        *card = SelectorCard{};
        if (slot.record) {
            card->character = true;
            card->record = *slot.record;
            card->model = slot.model;
            if (card->model)
                UiChModelAddRef(card->model);
        }
        const UiCardAdd add{1, nullptr, {0, 0, 1, 1}};
        FrameSendMessage(Cards(), UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
    }

    void Clear() {
        FrameSendMessage(Cards(), UI_CARD_MSG_CLEAR, 0, 0);
        DropCards();
    }

    void Select(const char16_t* name) {
        if (!name) {
            FrameSendMessage(Cards(), UI_CARD_MSG_SELECT, UI_CARD_NONE, 0);
            return;
        }
        const u32 index = Find(name);
        if (index != UI_CARD_NONE)
            FrameSendMessage(Cards(), UI_CARD_MSG_SELECT, index, 0);
    }

    u32 SelectedCard() const {
        u32 card = UI_CARD_NONE;
        FrameSendMessage(Cards(), UI_CARD_MSG_GET_SELECTED, 0, (uintptr_t)&card);
        return card;
    }

    // The character's card becomes a free slot's.
    void Remove(const char16_t* name) {
        const u32 index = Find(name);
        if (index == UI_CARD_NONE)
            return;
        SelectorCard& card = m_cards[index];
        if (card.model)
            UiChModelRelease(card.model);
        card = SelectorCard{};
        const UiCardPicture picture{index, nullptr};
        FrameSendMessage(Cards(), UI_CARD_MSG_SET_PICTURE, (uintptr_t)&picture, 0);
    }

    void Rename(const UiChRenamed& renamed) {
        const u32 index = Find(UiChNameOf(renamed.oldName).text);
        if (index != UI_CARD_NONE)
            std::memcpy(m_cards[index].record.name, renamed.newName, sizeof(renamed.newName));
    }

private:
    FrameId Cards() const { return FrameGetChild(m_frameId, CHILD_CARDS); }

    u32 Find(const char16_t* name) const {
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (m_cards[i].character && UiChNameIs(name, m_cards[i].record.name))
                return i;
        return UI_CARD_NONE;
    }

    void DropCards() {
        for (SelectorCard& card : m_cards)
            if (card.model)
                UiChModelRelease(card.model);
        m_cards.Clear();
    }

    TArray<SelectorCard> m_cards;
};

}  // namespace

i32 UiChSelectorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_CH_SELECTOR_MSG_ADD:
            ASSERTMSG(wparam, "slot");
            UiCtlInstanceGet<UiChSelector>(hdr)->Add(*reinterpret_cast<const UiChSlot*>(wparam));
            return 1;
        case UI_CH_SELECTOR_MSG_CLEAR: UiCtlInstanceGet<UiChSelector>(hdr)->Clear(); return 1;
        case UI_CH_SELECTOR_MSG_SELECT:
            UiCtlInstanceGet<UiChSelector>(hdr)->Select(reinterpret_cast<const char16_t*>(wparam));
            return 1;
        case UI_CH_SELECTOR_MSG_GET_CARD:
            ASSERTMSG(lparam, "index");
            *reinterpret_cast<u32*>(lparam) = UiCtlInstanceGet<UiChSelector>(hdr)->SelectedCard();
            return 1;
        case UI_CH_SELECTOR_MSG_REMOVE:
            UiCtlInstanceGet<UiChSelector>(hdr)->Remove(reinterpret_cast<const char16_t*>(wparam));
            return 1;
        case UI_CH_SELECTOR_MSG_RENAME:
            ASSERTMSG(wparam, "names");
            UiCtlInstanceGet<UiChSelector>(hdr)->Rename(*reinterpret_cast<const UiChRenamed*>(wparam));
            return 1;
        default: return UiCtlInstanceProc<UiChSelector>(hdr, wparam, lparam);
    }
}
