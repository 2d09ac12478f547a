// InventoryOpen/fiveFullBags, no peer: the inventory window opened on the player's five basic
// bags, each of 20 slots and full (100 items, stacks among them), with the remembered bag's page
// beside the bag bar; one item makes the window, lays it out and takes it down again. The items
// are the item client's own records, made through its inventory procedures. Counter: the items
// the window shows a slot for.
#include <benchmark/benchmark.h>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/Inventory/Inv.h"

namespace {

constexpr u32 INVENTORY = 1, BAGS = 5, SLOTS = 20, FIRST_BAG = 11, FIRST_BAG_ITEM = 100, FIRST_ITEM = 1000;
constexpr u32 PLAYER_AGENT = 9;

void InventoryOpen(benchmark::State& state) {
    PropContext* prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetReal(133000000000000000ull, 1000);
    static const bool s_prefs = (PrefLoad(), true);
    (void)s_prefs;
    GmUiProcs procs{};
    procs.uiSoundPlay = [](u32) {};
    procs.charGetControlledAgent = [] { return PLAYER_AGENT; };
    GmSetUiProcs(&procs);
    {
        using namespace ItemClient;
        InventoryCreate(INVENTORY, 0);
        for (u32 b = 0; b < BAGS; ++b) {
            SetGeneral({FIRST_BAG_ITEM + b, 1, 3, 0, 0, 0, 0, 0, 0});
            BagCreate(INVENTORY, ITEM_BAG_TYPE_BASIC, b, FIRST_BAG + b, SLOTS, FIRST_BAG_ITEM + b);
            for (u32 k = 0; k < SLOTS; ++k) {
                const u32 id = FIRST_ITEM + b * SLOTS + k;
                SetGeneral({id, 1, 11, 0, 0, 0, 0, k % 2 ? 0x80000u : 0u, 5});
                if (CItem* item = Find(id))
                    item->quantity = (u16)(k % 2 ? 20 : 1);
                ItemPut(INVENTORY, id, FIRST_BAG + b, k);
            }
        }
        GoldAdd(INVENTORY, 1250, false);
    }
    PrefSetValue(PREF_VALUE_INVENTORY_BAG, 1);
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    for (auto _ : state) {
        const FrameId window = FrameCreate(root, 0, 17, InvProc, 0, u"Inventory");
        FrameLayoutPass();
        FrameDestroy(window);
        FrameLayoutPass();
        TextBufferRecycle();
    }
    state.counters["items"] = BAGS * SLOTS;
    FrameDestroy(root);
    FrameResetGlobals();
    ItemCliReset();
    GmSetUiProcs(nullptr);
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
}
BENCHMARK(InventoryOpen)->Name("InventoryOpen/fiveFullBags")->Unit(benchmark::kMillisecond);

}  // namespace
