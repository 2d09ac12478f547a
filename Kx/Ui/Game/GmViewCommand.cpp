// The game view's command panels: a hero's (one of the seven agent commander dialogs, by the
// hero's slot) and a pet's (the controlled character's, or the one of the hero that owns it),
// opened and closed on the party windows' asks, and the heroes' slot records kept with the own
// party. The heroes and agents come from the server through the party and character clients:
// one that has no slot or owner here is logged and nothing opens.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 COMMAND_SUBSCRIPTIONS[] = {UI_MSG_PARTY_HERO_REMOVED, UI_MSG_HERO_COMMANDER_OPEN, UI_MSG_HERO_COMMANDER_CLOSE,
                                 UI_MSG_HERO_COMMANDER_TOGGLE, UI_MSG_PET_COMMANDER_OPEN, UI_MSG_PET_COMMANDER_CLOSE,
                                 UI_MSG_PET_COMMANDER_TOGGLE};
// A hero's panel is told its hero's agent; a pet's panel answers the pet it shows.
constexpr u32 MSG_COMMANDER_AGENT = 70, MSG_PET_COMMANDER_ASK_AGENT = 70;
constexpr u32 PET_COMMANDERS = 1 + GM_HERO_COMMANDER_SLOTS;
constexpr u32 MAP_GAME = 1;

const GmHeroCommanderRecord* SlotOfHero(u32 heroId, const char* what) {
    const GmHeroCommanderRecord* commander = heroId ? GmProcs().heroCommanderFind(heroId) : nullptr;
    if (!commander || commander->slotIndex >= GM_HERO_COMMANDER_SLOTS) {
        LogMsg(2, "Game view: hero %u has no command panel slot; its %s is dropped", heroId, what);
        return nullptr;
    }
    return commander;
}

void OpenHeroCommander(FrameId view, u32 heroId) {
    const GmHeroCommanderRecord* commander = SlotOfHero(heroId, "panel");
    if (!commander)
        return;
    const u32 agent = GmProcs().charHeroGetAgent(heroId);
    if (!agent) {
        LogMsg(2, "Game view: hero %u is not in the world; its panel does not open", heroId);
        return;
    }
    if (const FrameId panel = GmViewShowDialog(view, DLG_AGENT_COMMANDER0 + commander->slotIndex, true, 0))
        FrameSendMessage(panel, MSG_COMMANDER_AGENT, agent, 0);
}

void CloseHeroCommander(FrameId view, u32 heroId) {
    if (const GmHeroCommanderRecord* commander = SlotOfHero(heroId, "panel's close"))
        GmViewShowDialog(view, DLG_AGENT_COMMANDER0 + commander->slotIndex, false, 0);
}

void ToggleHeroCommander(FrameId view, u32 heroId) {
    const GmHeroCommanderRecord* commander = SlotOfHero(heroId, "panel's toggle");
    if (!commander)
        return;
    const FrameId panel = GmViewDialogGetFrame(view, DLG_AGENT_COMMANDER0 + commander->slotIndex);
    if (panel && !FrameIsDestroying(panel))
        CloseHeroCommander(view, heroId);
    else
        OpenHeroCommander(view, heroId);
}

// A pet's panel closes when one of the panels answers that it shows the pet, else it opens.
void TogglePetCommander(FrameId view, u32 petAgent) {
    u32 shown = 0;
    FrameBroadcastWords(UI_MSG_PET_COMMANDER_QUERY, {petAgent, (uintptr_t)&shown});
    if (shown)
        GmViewClosePetCommander(view, petAgent);
    else
        GmViewOpenPetCommander(view, petAgent);
}

// The panel slot record of the hero at that place among the player's heroes (null: none).
const GmHeroCommanderRecord* CommanderAtRoster(u32 rosterIndex) {
    for (u32 s = 0; s < GM_HERO_COMMANDER_SLOTS; ++s)
        if (const GmHeroCommanderRecord* c = GmProcs().heroCommanderBySlot(s); c && c->rosterIndex == (i32)rosterIndex)
            return c;
    return nullptr;
}

// {party (0 the own), hero agent, owner player, hero id}: a hero of the player's that left has its
// panel closed and its slot freed.
void OnHeroRemoved(const uintptr_t* w) {
    if (w[0] || (u32)w[2] != GmProcs().missionGetPlayerId())
        return;
    FrameBroadcastWords(UI_MSG_HERO_COMMANDER_CLOSE, {w[3]});
    GmProcs().heroCommanderRemove((u32)w[3]);
}

}  // namespace

void GmViewSubscribeCommand(FrameId view) {
    for (u32 msg : COMMAND_SUBSCRIPTIONS)
        FrameRegisterBroadcast(view, msg);
}

bool GmViewOnCommandMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    const bool one = words && lparam >= 1;
    switch (msg) {
        case UI_MSG_PARTY_HERO_REMOVED:
            if (words && lparam >= 4)
                OnHeroRemoved(words);
            return true;
        case UI_MSG_HERO_COMMANDER_OPEN:
            if (one)
                OpenHeroCommander(view, (u32)words[0]);
            return true;
        case UI_MSG_HERO_COMMANDER_CLOSE:
            if (one)
                CloseHeroCommander(view, (u32)words[0]);
            return true;
        case UI_MSG_PET_COMMANDER_OPEN:
            if (one)
                GmViewOpenPetCommander(view, (u32)words[0]);
            return true;
        case UI_MSG_PET_COMMANDER_CLOSE:
            if (one)
                GmViewClosePetCommander(view, (u32)words[0]);
            return true;
        case UI_MSG_HERO_COMMANDER_TOGGLE:
            if (one)
                ToggleHeroCommander(view, (u32)words[0]);
            return true;
        case UI_MSG_PET_COMMANDER_TOGGLE:
            if (one && words[0])
                TogglePetCommander(view, (u32)words[0]);
            return true;
        default: return false;
    }
}

void GmViewOnHeroJoined(const PartyClient::Hero& hero) {
    if (hero.ownerId == GmProcs().missionGetPlayerId())
        GmProcs().heroCommanderGet(hero.valueA);
}

bool GmViewOpenPetCommander(FrameId view, u32 petAgent) {
    GmWorld& w = GmWorldGet();
    u32 owner = 0;
    if (!petAgent || !w.PetOwner(petAgent, &owner)) {
        LogMsg(2, "Game view: agent %u is no pet the character client knows; no pet panel opens", petAgent);
        return false;
    }
    u32 dialog = DLG_PET_COMMANDER_PLAYER;
    if (owner != w.ControlledAgent()) {
        const GmHeroCommanderRecord* commander = SlotOfHero(w.AgentHero(owner), "pet's panel");
        if (!commander)
            return false;
        dialog = DLG_PET_COMMANDER_HERO0 + commander->slotIndex;
    }
    return GmViewShowDialog(view, dialog, true, petAgent) != 0;
}

void GmViewClosePetCommander(FrameId view, u32 agent) {
    for (u32 d = DLG_PET_COMMANDER_PLAYER; d < DLG_PET_COMMANDER_PLAYER + PET_COMMANDERS; ++d) {
        const FrameId panel = GmViewDialogGetFrame(view, d);
        if (!panel || FrameIsDestroying(panel))
            continue;
        u32 shown = 0;
        FrameSendMessage(panel, MSG_PET_COMMANDER_ASK_AGENT, (uintptr_t)&shown, 0);
        if (shown == agent) {
            GmViewShowDialog(view, d, false, 0);
            return;
        }
    }
}

void GmViewHeroPanelKey(u32 slot) {
    if (const GmHeroCommanderRecord* commander = GmProcs().heroCommanderBySlot(slot))
        FrameBroadcastWords(UI_MSG_HERO_COMMANDER_TOGGLE, {commander->heroId});
}

void GmViewPetPanelKey(i32 rosterIndex) {
    GmWorld& w = GmWorldGet();
    u32 owner = w.ControlledAgent();
    if (rosterIndex >= 0) {
        const GmHeroCommanderRecord* commander = CommanderAtRoster((u32)rosterIndex);
        owner = commander ? GmProcs().charHeroGetAgent(commander->heroId) : 0;
    }
    if (const u32 pet = owner ? w.PetOf(owner) : 0)
        FrameBroadcastWords(UI_MSG_PET_COMMANDER_TOGGLE, {pet});
}

void GmViewHeroSkillKey(u32 rosterIndex, u32 slot) {
    const GmUiProcs& procs = GmProcs();
    const GmHeroCommanderRecord* commander = CommanderAtRoster(rosterIndex);
    if (!commander)
        return;
    const u32 hero = procs.charHeroGetAgent(commander->heroId);
    GmWorld& w = GmWorldGet();
    const u32 skill = hero ? w.SkillBarSkill(hero, slot) : 0;
    if (!skill)
        return;
    if (GmViewStateGet().flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS) {
        procs.charHeroSkillToggleAi(hero, skill);
        return;
    }
    if (w.MapKind() != MAP_GAME)
        return;
    if (procs.charSkillIsActive(hero, skill))
        procs.charHeroSkillCancel(hero, skill);
    else
        procs.charHeroSkillUse(hero, skill, w.CurrentTarget());
}
