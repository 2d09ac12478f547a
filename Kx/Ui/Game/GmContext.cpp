/*
 * Holds the one game-UI record behind a file-level pointer and drives the sub-contexts through the
 * GmProcs table. Create makes the record before the sub-contexts; reset and destroy go through the
 * sub-contexts first and the record last, so the record outlasts them.
 */
#include "Kx/Ui/Game/GmContext.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 HERO_COMMANDERS_GROW = 21, NAME_GROW = 128;

GmContext* s_context = nullptr;

// An empty name is one element holding zero, not an empty array, so the text can be read as a
// zero-terminated string at any time.
void ClearName(TArray<char16_t>* name) {
    name->SetCount(1);
    (*name)[0] = 0;
}

void ResetFields(GmContext* c) {
    for (u32& state : c->deckBuilderState)
        state = 0;
    for (u32& slot : c->heroCommanderSlot)
        slot = 0;
    c->partySearchTab = 0;
    c->heroCommanders.Truncate(0);
    c->mapZoom = GM_MAP_ZOOM_MIN;
    c->partyBattleKind = GM_PARTY_BATTLE_KIND_START;
    ClearName(&c->battleNameA);
    ClearName(&c->battleNameB);
}

}  // namespace

GmContext::GmContext() : heroCommanders(HERO_COMMANDERS_GROW), battleNameA(NAME_GROW), battleNameB(NAME_GROW) {
    heroCommanders.Reserve(GM_HERO_COMMANDER_SLOTS);
    // The plain members have no initializers, so this call gives them their first values, the same
    // ones a later reset restores.
    ResetFields(this);
}

void GmContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new GmContext;
    const GmUiProcs& procs = GmProcs();
    procs.atnContextCreate();
    procs.guildContextCreate();
    procs.helpGuideCreate();
    procs.observeContextCreate();
    procs.personContextCreate();
}

void GmContextReset() {
    const GmUiProcs& procs = GmProcs();
    procs.atnContextReset();
    procs.guildContextReset();
    procs.helpGuideReset();
    procs.observeContextReset();
    procs.personContextReset();
    procs.skillListContextReset();
    ASSERTMSG(s_context, "s_context");
    ResetFields(s_context);
}

void GmContextDestroy() {
    const GmUiProcs& procs = GmProcs();
    procs.atnContextDestroy();
    procs.guildContextDestroy();
    procs.helpGuideDestroy();
    procs.observeContextDestroy();
    procs.personContextDestroy();
    delete s_context;
    s_context = nullptr;
}

GmContext* GmContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}
