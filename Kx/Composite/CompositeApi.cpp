// The composite module's entry points: handles, the current composite, the update queue, and
// the calls that forward to a composite.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Composite/CompositeInt.h"

using namespace IComposite;

namespace IComposite {

// The single State is built on the first call, so it does not depend on the order in which other
// files' static objects are initialised.
State& S() {
    static State s_state;
    return s_state;
}

// Handles are checked by assertion here: a null handle, or one that does not resolve under
// COMPOSITE_HANDLE_KEY, is a caller's error and not a condition to report back.
CICompositeBase* Lookup(CompositeRef composite) {
    ASSERTMSG(composite.Handle(), "composite");
    CICompositeBase* c =
        static_cast<CICompositeBase*>(HandleLookup(composite.Handle(), COMPOSITE_HANDLE_KEY));
    ASSERTMSG(c, "ptr");
    return c;
}

CICompositePlayer* Current() {
    return S().current;
}

// A null handle stands for the current composite only when orCurrent is set; without it, null
// falls through to the assertion in Lookup. A composite whose AsPlayer gives null stops at the
// last assertion.
CICompositePlayer* LookupPlayer(HCompositePlayer composite, bool orCurrent) {
    if (!composite && orCurrent) {
        ASSERTMSG(Current(), "composite || s_controlledPlayer");
        return Current();
    }
    CICompositePlayer* player = Lookup(composite)->AsPlayer();
    ASSERTMSG(player, "player");
    return player;
}

}  // namespace IComposite

void CompositeRefreshPending() {
    TList<CICompositeBase>& updates = S().updates;
    for (CICompositeBase* c = updates.Head(); c;) {
        // The successor is read before Update because unlinking c afterwards would lose the way to
        // the rest of the list. A composite whose Update returns false stays queued for the next
        // pass.
        CICompositeBase* next = updates.Next(c);
        if (c->Update())
            updates.Unlink(c);
        c = next;
    }
}

// The current composite is held by one counted reference, taken here and dropped when another
// takes its place. A null handle just drops it and leaves no current composite.
void CompositeSetCurrent(HCompositePlayer composite) {
    CICompositePlayer* next = composite ? LookupPlayer(composite, false) : nullptr;
    // The new reference first: the current composite set again must not die in between.
    if (next)
        next->IncRef();
    if (CICompositePlayer* old = S().current)
        old->DecRef();
    S().current = next;
}

void CompositeReset() {
    CompositeCacheClear();
    CompositeSetCurrent(nullptr);
}

HCompositePlayer CompositeCreatePlayer(u32 flags, u32 resolution, u32 appearance, const float position[3],
                                       HModel* outModel, float* outScale) {
    ASSERTMSG(resolution < 2, "resolution < 2");
    CICompositePlayer* player = new CICompositePlayer(flags, resolution, appearance, position, outScale);
    // The caller gets a handle of its own, separate from the one the composite keeps, and has to
    // close it.
    if (outModel)
        *outModel = reinterpret_cast<HModel>(HandleDuplicate(player->Model()));
    return HandleCreateAs<HCompositePlayer>(player, "HCompositePlayer", COMPOSITE_HANDLE_KEY);
}

HModel CompositeGetModel(CompositeRef composite) {
    return reinterpret_cast<HModel>(HandleDuplicate(Lookup(composite)->Model()));
}

void CompositeSetItem(CompositeRef composite, u32 slot, u32 itemId, u32 dyeColor) {
    Lookup(composite)->SetSlotItem(slot, itemId, dyeColor);
}

void CompositeSetItemModel(HCompositePlayer composite, u32 compositeId, u32 dyeColor, u32 dyeTint) {
    ASSERTMSG(compositeId, "id");
    // A nonzero tint also marks the colour as the new form; a tint of 0 passes no flag.
    LookupPlayer(composite, true)->SetItem(compositeId, dyeColor, dyeTint ? ITEM_COLOR_FLAG_NEW_FORM : 0, dyeTint);
}

u32 CompositeGetSlotItemId(CompositeRef composite, u32 slot) {
    return Lookup(composite)->SlotItemId(slot);
}

HModel CompositeGetSlotModel(CompositeRef composite, u32 slot) {
    ASSERTMSG(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    // SlotModel lends the composite's own handle, so it is duplicated before it leaves the module.
    // A slot that shows no linked model gives null.
    const HModel model = Lookup(composite)->SlotModel(slot);
    return model ? reinterpret_cast<HModel>(HandleDuplicate(model)) : nullptr;
}

u32 CompositeGetItemClassFlags(CompositeRef composite, u32 slot) {
    ASSERTMSG(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return Lookup(composite)->GetItemClassFlags(slot);
}

void CompositeClearItems(HCompositePlayer composite) {
    LookupPlayer(composite, true)->ClearItems();
}

u32 CompositeSetAppearance(HCompositePlayer composite, u32 appearance, float* outScale) {
    return LookupPlayer(composite, true)->SetAppearance(appearance, outScale) ? 1 : 0;
}

void CompositeSetComponentMasks(HCompositePlayer composite, u32 baseSet, u32 baseClear, u32 itemSet, u32 itemClear) {
    // Unlike the neighbouring setters, this one needs an explicit handle and does not fall back to
    // the current composite.
    LookupPlayer(composite, false)->SetComponentMasks(baseSet, baseClear, itemSet, itemClear);
}

u32 CompositeGetSummary(HCompositePlayer composite, CompositeSummary* summary) {
    ASSERTMSG(summary, "summary");
    *summary = CompositeSummary{};
    // Current() is asked directly because having no current composite is a valid case here: the
    // caller gets 0 and the cleared summary, where LookupPlayer would assert.
    const CICompositePlayer* player = composite ? LookupPlayer(composite, false) : Current();
    if (!player)
        return 0;
    player->GetSummary(summary);
    return 1;
}

u32 CompositeGetCurrentAppearance() {
    CompositeSummary summary;
    // The result can be ignored: without a current composite the summary has still been cleared,
    // and its default appearance is returned.
    CompositeGetSummary(nullptr, &summary);
    return summary.appearance;
}

void CompositeAddAgentParts(CompositeRef composite, u32 agentId) {
    ASSERTMSG(agentId, "agentId");
    Lookup(composite)->AddAgentParts(agentId);
}

void CompositeOnItemChanged(u32 itemId) {
    // Empty slots hold item id 0, so a zero id would match each of them in the loop below. An item
    // worn in two slots refreshes both.
    ASSERTMSG(itemId, "itemId");
    const TList<CICompositeBase>& all = S().all;
    for (CICompositeBase* c = all.Head(); c; c = all.Next(c))
        for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            if (c->SlotItemId(slot) == itemId)
                c->RefreshSlotData(slot);
}
