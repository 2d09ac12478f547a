/*
 * Gives the player's own heroes lasting numbered slots and tracks the place of each in the party
 * order. Two structures in the game context hold this: an array from slot to hero id, where 0
 * marks a free slot, and a list of records sorted by hero id for binary search. They must change
 * together, since a used slot without its record trips the assertion in the enumeration. A sync
 * frees the slots of departed heroes before it fills slots for the present ones; a single removal
 * frees one slot and closes the gap in the places.
 */
#include "Kx/Ui/Party/GmHeroCommander.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 PREF_WINDOW_FIRST = 51, PREF_WINDOW_LATER = 91, SLOTS_FIRST_RUN = 3;

GmContext* Context() {
    GmContext* c = GmContextGet();
    ASSERTMSG(c, "gameContext");
    return c;
}

// The first record whose hero id is not below the key (the insertion place).
u32 GmHeroCommanderFindIndex(u32 heroId) {
    // Binary search for the lower bound. With ids 4, 9, 15 and key 10, lo goes from 0 to 2, then
    // hi drops to 2, and 2 is returned. Key 20 gives 3, the count, so a caller must check the
    // bound before reading a record there.
    const TArray<GmHeroCommanderRecord>& records = Context()->heroCommanders;
    u32 lo = 0, hi = records.Count();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (records[mid].heroId < heroId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The player's own heroes in the own party, in party order: their hero ids (at most seven; the
// rest are logged).
u32 OwnHeroes(u32 heroes[GM_HERO_COMMANDER_SLOTS]) {
    const u32 player = GmProcs().missionGetPlayerId();
    u32 count = 0;
    for (u32 i = 0, n = PartyCliGetHeroCount(0); i < n; ++i) {
        const PartyClient::Hero* hero = PartyCliGetHero(0, i);
        if (!hero || hero->ownerId != player)
            continue;
        // Tested after the owner check, so heroes of other players use up none of the seven
        // entries.
        if (count == GM_HERO_COMMANDER_SLOTS) {
            LogMsg(2, "Hero commanders: hero %u is past the seven slots; not given one", hero->valueA);
            continue;
        }
        heroes[count++] = hero->valueA;
    }
    return count;
}

GmHeroCommanderRecord* GmHeroCommanderGetOrCreate(u32 heroId) {
    if (GmHeroCommanderRecord* found = GmHeroCommanderFind(heroId))
        return found;
    GmContext* c = Context();
    u32 slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && c->heroCommanderSlot[slot])
        ++slot;
    if (slot == GM_HERO_COMMANDER_SLOTS) {
        LogMsg(2, "Hero commanders: no free slot for hero %u", heroId);
        return nullptr;
    }
    c->heroCommanderSlot[slot] = heroId;
    // The place starts as -1, not known, until the caller sets it. Inserting at the search
    // position keeps the list sorted, but it shifts later records, so don't hold a record pointer
    // across an insertion or removal.
    return c->heroCommanders.Insert({-1, slot, heroId}, GmHeroCommanderFindIndex(heroId));
}

// The second range adds the whole slot number, not the slot less three: slots 0 to 2 read windows
// 51 to 53, slots 3 to 6 read 94 to 97.
bool SlotWindowVisible(u32 slot) {
    return PrefIsWindowVisible(slot < SLOTS_FIRST_RUN ? PREF_WINDOW_FIRST + slot : PREF_WINDOW_LATER + slot);
}

}  // namespace

GmHeroCommanderRecord* GmHeroCommanderFind(u32 heroId) {
    TArray<GmHeroCommanderRecord>& records = Context()->heroCommanders;
    const u32 at = GmHeroCommanderFindIndex(heroId);
    return at < records.Count() && records[at].heroId == heroId ? &records[at] : nullptr;
}

GmHeroCommanderRecord* GmHeroCommanderGetBySlot(u32 slot) {
    if (slot >= GM_HERO_COMMANDER_SLOTS)
        return nullptr;
    const u32 heroId = Context()->heroCommanderSlot[slot];
    return heroId ? GmHeroCommanderFind(heroId) : nullptr;
}

GmHeroCommanderRecord* GmHeroCommanderEnum(u32* index) {
    ASSERTMSG(index, "enumIndex");
    GmContext* c = Context();
    while (*index < GM_HERO_COMMANDER_SLOTS) {
        // The index steps on before the slot is examined, so a caller that starts at 0 and passes
        // the same variable again resumes behind the record it got.
        const u32 slot = (*index)++;
        if (!c->heroCommanderSlot[slot])
            continue;
        GmHeroCommanderRecord* commander = GmHeroCommanderFind(c->heroCommanderSlot[slot]);
        ASSERTMSG(commander, "commander");
        return commander;
    }
    return nullptr;
}

GmHeroCommanderRecord* GmHeroCommanderGet(u32 heroId) {
    u32 heroes[GM_HERO_COMMANDER_SLOTS];
    const u32 count = OwnHeroes(heroes);
    u32 place = 0;
    while (place < count && heroes[place] != heroId)
        ++place;
    GmHeroCommanderRecord* commander = GmHeroCommanderGetOrCreate(heroId);
    if (!commander)
        return nullptr;
    if (place == count) {
        LogMsg(2, "Hero commanders: hero %u is not among the player's heroes in the party", heroId);
        commander->rosterIndex = -1;
    } else {
        commander->rosterIndex = (i32)place;
    }
    return commander;
}

void GmHeroCommanderSync() {
    GmContext* c = Context();
    u32 heroes[GM_HERO_COMMANDER_SLOTS];
    const u32 count = OwnHeroes(heroes);
    // Runs backwards because a removal shifts the later records down, and those have been checked
    // by then.
    for (u32 i = c->heroCommanders.Count(); i-- > 0;) {
        const GmHeroCommanderRecord& record = c->heroCommanders[i];
        bool active = false;
        for (u32 k = 0; k < count; ++k)
            active = active || heroes[k] == record.heroId;
        if (active)
            continue;
        // The slot is cleared first: the record is a reference into the list and no longer stands
        // for this hero after the removal.
        c->heroCommanderSlot[record.slotIndex] = 0;
        c->heroCommanders.Remove(i);
    }
    for (u32 place = 0; place < count; ++place) {
        GmHeroCommanderRecord* commander = GmHeroCommanderGetOrCreate(heroes[place]);
        if (!commander)
            continue;
        commander->rosterIndex = (i32)place;
        if (SlotWindowVisible(commander->slotIndex))
            FrameBroadcastWords(UI_MSG_HERO_COMMANDER_OPEN, {heroes[place]});
    }
}

void GmHeroCommanderRemove(u32 heroId) {
    GmContext* c = Context();
    const GmHeroCommanderRecord* found = GmHeroCommanderFind(heroId);
    if (!found)
        return;
    ASSERTMSG(found->slotIndex < GM_HERO_COMMANDER_SLOTS, "commander->slotIndex < arrsize(context->heroCommanderSlot)");
    // Copied out now, because the removal below overwrites or drops what the pointer refers to.
    const i32 removedIndex = found->rosterIndex;
    c->heroCommanderSlot[found->slotIndex] = 0;
    c->heroCommanders.Remove((u32)(found - c->heroCommanders.Ptr()));
    // With places 0, 1, 2, 3 and the hero at 1 removed, 2 becomes 1 and 3 becomes 2, while 0 is
    // left alone.
    for (u32 i = 0; i < c->heroCommanders.Count(); ++i) {
        GmHeroCommanderRecord& record = c->heroCommanders[i];
        // Only heroes after the removed one move up; a place not known stays not known.
        if (record.rosterIndex < 0 || removedIndex < 0 || record.rosterIndex <= removedIndex)
            continue;
        --record.rosterIndex;
        // A hero not in the world has no commander to tell.
        if (const u32 agent = GmProcs().charHeroGetAgent(record.heroId))
            FrameBroadcastWords(UI_MSG_AGENT_COMMANDER_RENUMBERED, {agent});
        else
            LogMsg(2, "Hero commanders: hero %u has no agent; its renumbering is not told", record.heroId);
    }
}
