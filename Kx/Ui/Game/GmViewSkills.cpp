// The game view's part in the skill lists' memory of open groups: the deck builder's attribute
// groups open as an agent gains points in an attribute and close when it has none, for the
// controlled character and each own hero, from the view's creation on.
#include "Base/Rtl/Types.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/UiMsg/UiMsg.h"

void GmViewSubscribeSkills(FrameId view) {
    FrameRegisterBroadcast(view, UI_MSG_ATTRIB_CHANGED);
    FrameRegisterBroadcast(view, UI_MSG_PARTY_HERO_ADDED);
    SkillListRefreshAll();
}

bool GmViewOnSkillsMessage(FrameId, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (msg) {
        // {agent, the attribute's record, whose first word is its id}
        case UI_MSG_ATTRIB_CHANGED:
            if (words && lparam >= 2 && words[1])
                SkillListOnAttributeChanged((u32)words[0], *reinterpret_cast<const u32*>(words[1]));
            return true;
        // {party, the hero's entry}
        case UI_MSG_PARTY_HERO_ADDED:
            if (words && lparam >= 2 && words[1]) {
                const auto& hero = *reinterpret_cast<const PartyClient::Hero*>(words[1]);
                SkillListOnHeroAdded(hero.agentId, hero.ownerId);
            }
            return true;
        default:
            return false;
    }
}
