/*
 * Turns a target agent into the actions a player can take on it and sends the chosen one on.
 * Offered builds a bit mask from the agent's type, status and category, GmCoreActionDefault picks
 * one action from the same facts, and GmCoreActionList joins the two into menu codes. The Do
 * functions check the target again, since it can vanish between listing and choice. No state is
 * kept here: the answers come from the world object at the time of the call.
 */
#include "Kx/Ui/Game/GmCoreAction.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

constexpr u32 TYPE_CHARACTER = 219, TYPE_GADGET = 512, TYPE_ITEM = 1024;
constexpr u32 STATUS_DEAD = 0x10;
constexpr u32 MAP_OUTPOST = 0;
constexpr u32 CATEGORY_FOE_A = 2, CATEGORY_FOE_B = 3, CATEGORY_TALKER = 6;
constexpr u32 DISPLAY_ORDER[] = {0, 3, 5, 1, 2, 4};
// The character client's requests of the world actions, and its agent actions.
constexpr u32 REQUEST_ATTACK = 37, REQUEST_GO_TO = 50, REQUEST_TALK = 56, REQUEST_PICK_UP = 62, REQUEST_USE = 80;
constexpr u32 AGENT_ACTION_DEAD = 0, AGENT_ACTION_FOLLOW = 3, AGENT_ACTION_OTHER = 10;
constexpr u32 TEXT_CORE_3 = 38888;
// Indexed by world action. Action 1 has a second label, used when the target is not a living
// character.
constexpr u32 WORLD_TEXTS[WORLD_ACTIONS] = {38887, 38890, 38892, 38893, 38894, 38895};
constexpr u32 TEXT_WORLD_1_OTHER = 38891;

GmWorld& World() {
    return GmWorldGet();
}

bool IsDeadCharacter(u32 agent) {
    return World().AgentType(agent) == TYPE_CHARACTER && (World().AgentStatus(agent) & STATUS_DEAD);
}

bool TalksInOutposts(u32 agent) {
    return World().MapKind() == MAP_OUTPOST && World().AgentFlag2(agent);
}

// The world actions offered (bit w for world action w).
u32 Offered(u32 target) {
    GmWorld& w = World();
    const u32 controlled = w.ControlledAgent();
    // Nothing is offered on the controlled agent itself, while observing, or while the controlled
    // character is dead. A controlled agent of 0 skips the dead check.
    if (!w.AgentValid(target) || w.Observing() || target == controlled ||
        (controlled && (w.AgentStatus(controlled) & STATUS_DEAD)))
        return 0;
    u32 mask;
    const u32 category = w.AgentCategory(target);
    switch (w.AgentType(target)) {
        case TYPE_CHARACTER:
            // Dead characters and categories outside 1 to 6 get action 1 alone. The branches below
            // split the living: 2 and 3 add action 0 when armed, 6 adds action 2, and 1, 4 and 5
            // add action 2 only in outposts.
            if ((w.AgentStatus(target) & STATUS_DEAD) || category < 1 || category > 6)
                mask = 1u << 1;
            else if (category == CATEGORY_FOE_A || category == CATEGORY_FOE_B)
                mask = 1u << 1 | (GmCoreActionIsArmed() ? 1u : 0);
            else if (category == CATEGORY_TALKER)
                mask = 1u << 1 | 1u << 2;
            else
                mask = 1u << 1 | (TalksInOutposts(target) ? 1u << 2 : 0);
            break;
        case TYPE_GADGET: mask = 1u << 1 | 1u << 5; break;
        case TYPE_ITEM: mask = 1u << 1 | 1u << 3; break;
        default: mask = 1u << 1; break;
    }
    // Added on top of the type's mask. A living category 1 target with AgentPlayer set, outside an
    // outpost, ends with 0b10010: actions 1 and 4.
    if (w.AgentPlayer(target) && category != CATEGORY_FOE_B)
        mask |= 1u << 4;
    return mask;
}

}  // namespace

bool GmCoreActionIsArmed() {
    return World().Armed();
}

// Looks only at the target, not at observing or at the controlled character's state, so
// GmCoreActionList checks the result against the offered mask.
u32 GmCoreActionDefault(u32 target) {
    GmWorld& w = World();
    if (!w.AgentValid(target))
        return WORLD_ACTION_NONE;
    switch (w.AgentType(target)) {
        case TYPE_CHARACTER: {
            if (w.AgentStatus(target) & STATUS_DEAD)
                return 1;
            const u32 category = w.AgentCategory(target);
            if (category == CATEGORY_FOE_A || category == CATEGORY_FOE_B)
                return GmCoreActionIsArmed() ? 0 : 1;
            if (category == CATEGORY_TALKER)
                return 2;
            if (category == 1 || category == 4 || category == 5)
                return TalksInOutposts(target) ? 2 : 1;
            // A category outside 1 to 6 has no default, though Offered still gives it action 1.
            return WORLD_ACTION_NONE;
        }
        case TYPE_GADGET: return 5;
        case TYPE_ITEM: return 3;
        default: return WORLD_ACTION_NONE;
    }
}

void GmCoreActionList(u32 target, TArray<u32>* actions) {
    ASSERTMSG(actions, "actionsList");
    actions->Truncate(0);
    if (!World().AgentValid(target) || World().Observing())
        return;
    u32 offered = Offered(target);
    const u32 first = GmCoreActionDefault(target);
    // WORLD_ACTION_NONE is 6, so the range test rejects it before the shift. With a weapon and a
    // living category 2 target that is no player, the mask is 0b11 and the default 0, so the list
    // becomes 24, 25, 3. Clearing the bit keeps the default from being listed twice.
    if (first < WORLD_ACTIONS && (offered & (1u << first))) {
        actions->Add(CORE_ACTION_WORLD_FIRST + first);
        offered &= ~(1u << first);
    }
    for (u32 w : DISPLAY_ORDER)
        if (offered & (1u << w))
            actions->Add(CORE_ACTION_WORLD_FIRST + w);
    // Added even when the mask is 0, so a valid target always has this entry unless the player
    // observes.
    actions->Add(CORE_ACTION_3);
}

void GmCoreActionDoWorld(u32 action, u32 target, bool suppressModifier) {
    ASSERTMSG(action < WORLD_ACTIONS, "action < WORLD_ACTIONS");
    GmWorld& w = World();
    if (!w.AgentValid(target)) {
        // The server removed the agent after its entry was shown.
        LOG_AT(1, "World action %u: agent %u has no view", action, target);
        return;
    }
    const u32 modifier = !suppressModifier && w.ModifierHeld() ? 1 : 0;
    switch (action) {
        case 0:
            w.WorldRequest(REQUEST_ATTACK, target, modifier);
            if (target == w.AutoTarget())
                w.SelectManual(target);
            break;
        case 1:
            // A living character is approached by a request naming the agent; anything else by
            // walking to the place where it is now.
            if (w.AgentType(target) != TYPE_CHARACTER || (w.AgentStatus(target) & STATUS_DEAD)) {
                f32 xy[2];
                u32 plane;
                w.AgentLocation(target, xy, &plane);
                GmWalkMoveToPoint({xy[0], xy[1], plane});
            } else {
                w.WorldRequest(REQUEST_GO_TO, target, 0);
            }
            if (modifier)
                w.AgentAction(AGENT_ACTION_FOLLOW, target);
            break;
        case 2: w.WorldRequest(REQUEST_TALK, target, modifier); break;
        case 3: w.WorldRequest(REQUEST_PICK_UP, target, modifier); break;
        case 4: w.TradeRequest(target); break;
        case 5: w.WorldRequest(REQUEST_USE, target, modifier); break;
        default: ASSERT_SWITCH(action); break;
    }
}

void GmCoreActionDoCore(u32 target) {
    if (!World().AgentValid(target)) {
        LOG_AT(1, "Core action: agent %u has no view", target);
        return;
    }
    // The dead state is read now, not when the menu was filled, so a target that died in between
    // gets the action for the dead.
    World().AgentAction(IsDeadCharacter(target) ? AGENT_ACTION_DEAD : AGENT_ACTION_OTHER, target);
}

u32 GmCoreActionGetText(u32 code, u32 target) {
    if (code == CORE_ACTION_3)
        return TEXT_CORE_3;
    ASSERTMSG(code >= CORE_ACTION_WORLD_FIRST && code < CORE_ACTION_WORLD_TERM,
              "action < (CORE_ACTION_WORLD_TERM - CORE_ACTION_WORLD_FIRST)");
    const u32 w = code - CORE_ACTION_WORLD_FIRST;
    // Validity is tested first, so a vanished agent's type is not asked for; it gets the second
    // label.
    if (w == 1 && (!World().AgentValid(target) || World().AgentType(target) != TYPE_CHARACTER || IsDeadCharacter(target)))
        return TEXT_WORLD_1_OTHER;
    return WORLD_TEXTS[w];
}
