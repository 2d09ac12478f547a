// The inventory window, its equipment panel and the dye window under what the game server can
// send and what the player can do: item messages of the inventory's shapes laid out raw (so
// that their values go where the client's checks would refuse them: equipment slots past 8, bag
// slots up to 255, unknown items and bags), items of any type, flags and dye words, gold,
// the remembered bag (preference 9) at each value, and mouse input through the frame system
// (moves, presses, releases with any buttons and Shift or Ctrl held, so drags of every kind the
// slots start, and drops over every part of the windows) and keys. Nothing may assert or touch
// memory it should not; after every step the item client's links are checked.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Rtl/Log.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Item/ItemMsgTables.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmDye.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/ItemUiMsg.h"

namespace {

constexpr u32 MAX_OPS = 400;
constexpr u32 INVENTORY = 1, PLAYER_AGENT = 9;
constexpr u32 FIRST_ITEM = 10, ITEMS = 12, FIRST_BAG_ITEM = 100, BAG_ITEMS = 4;
constexpr u32 FIRST_BAG = 11, BAGS = 5;
constexpr FrameId WINDOW_CODE = 17, DYE_CODE = 11;
// The remembered bag's values the preferences hold (they clamp what a file gives).
constexpr u32 PREF_BAG_VALUES = 6;

// The item messages whose fields are all numbers, by the item client's ids: put, bag made, gold,
// gold stored, bag dropped, inventory made, inventory gone, bag as basic, contents, active set,
// resize, moved, bags swapped, taken out, compacted, gold taken, stored gold taken, taken out of
// storage, items swapped, taken off.
constexpr u32 MESSAGES[] = {0x13d, 0x13e, 0x13f, 0x140, 0x142, 0x143, 0x144, 0x145, 0x146, 0x147,
                            0x148, 0x14a, 0x14b, 0x14c, 0x14d, 0x14e, 0x14f, 0x150, 0x151, 0x152};

// Mostly a value of the pools (inventories, items, bags, slots), sometimes any byte or word.
u32 Value(FuzzReader& r) {
    const u8 b = r.Get<u8>();
    if (b < 0x40)
        return b % 4;  // inventories, bag types, small slots
    if (b < 0x80)
        return FIRST_ITEM + b % (ITEMS + 2);
    if (b < 0xA0)
        return FIRST_BAG_ITEM + b % (BAG_ITEMS + 1);
    if (b < 0xC0)
        return FIRST_BAG + b % (BAGS + 1);
    if (b < 0xE0)
        return r.Get<u8>();  // slots up to 255
    return r.Get<u32>();
}

// A message of the list as the transport's decoder lays it out: a 32-bit cell a field, each
// value cut to its field's width (what the wire can carry), however the client may judge it.
void ServerMessage(FuzzReader& r) {
    u32 record[16] = {MESSAGES[r.Get<u8>() % std::size(MESSAGES)]};
    const ProtoTable replies = ItemMsgReplies();
    const MsgSendRow* row = nullptr;
    for (u32 i = 0; i < replies.count; ++i)
        if (replies.rows[i].desc[0] == record[0])
            row = &replies.rows[i];
    if (!row)
        return;
    for (u32 i = 1; i < row->count && i < std::size(record); ++i) {
        const u32 width = MSG_FIELD_COUNT_GET(row->desc[i]);
        const u32 v = Value(r);
        record[i] = width >= 4 ? v : v & ((1u << (8 * width)) - 1);
    }
    u32 count = 0;
    const ProtoHandler* handlers = ItemCliGetHandlers(&count);
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id == record[0])
            handlers[i].handler(record, nullptr);
}

// An item of any type (dyes are type 10, bags 3), flags and dye words.
void DescribeItem(FuzzReader& r) {
    using namespace ItemClient;
    static const u32 TYPES[] = {3, 10, 11, 7, 0, 2, 24, 9};
    const u32 id = r.Get<u8>() < 0xC0 ? FIRST_ITEM + r.Get<u8>() % ITEMS : FIRST_BAG_ITEM + r.Get<u8>() % BAG_ITEMS;
    const u32 type = TYPES[r.Get<u8>() % std::size(TYPES)];
    SetGeneral({id, 1, type, r.Get<u8>(), r.Get<u16>(), (u32)(r.Get<u8>() % 3), r.Get<u8>(), r.Get<u32>(), r.Get<u8>()});
    if (CItem* item = Find(id)) {
        if (r.Get<u8>() & 1)
            item->internalFlags |= ITEM_INTERNAL_DETAIL;
        item->quantity = (u16)(r.Get<u8>() % 251);
    }
}

void Mouse(FuzzReader& r) {
    static const u32 EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP,
                                 EVENT_MOUSE_LEAVE, EVENT_MOUSE_WHEEL};
    const u32 event = EVENTS[r.Get<u8>() % std::size(EVENTS)];
    // Points mostly over the windows (the left half of the screen, where they open).
    EvtMouse m{(u32)(r.Get<u8>() % 3), (u32)(r.Get<u8>() & 1), r.Get<u8>() / 255.0f, r.Get<u8>() / 255.0f,
               (u32)(r.Get<u8>() % 4), (u32)(r.Get<u8>() % 8)};
    const EvtHeader hdr{0, event, sizeof m, nullptr, nullptr};
    FrameMouseOnEvent(&hdr, &m);
}

void Key(FuzzReader& r) {
    static const u32 KEYS[] = {KEY_SHIFT, KEY_CTRL, KEY_ENTER, KEY_ESCAPE, '5', '0', 'X', KEY_BACKSPACE};
    const EvtKey k{KEYS[r.Get<u8>() % std::size(KEYS)], 0, (u32)(r.Get<u8>() % 8)};
    const EvtHeader hdr{0, (r.Get<u8>() & 1) ? (u32)EVENT_KEY_DOWN : (u32)EVENT_KEY_UP, sizeof k, nullptr, nullptr};
    FrameKeyOnEvent(&hdr, &k);
    if (hdr.id == EVENT_KEY_DOWN) {
        const EvtHeader chr{0, EVENT_CHAR, sizeof k, nullptr, nullptr};
        FrameKeyOnEvent(&chr, &k);
    }
}

void Check() {
    std::string fault;
    if (!ItemClient::CheckInvariants(&fault)) {
        fprintf(stderr, "item client broken: %s\n", fault.c_str());
        abort();
    }
}

void PutItems() {
    using namespace ItemClient;
    InventoryCreate(INVENTORY, 0);
    for (u32 b = 0; b < BAG_ITEMS; ++b) {
        SetGeneral({FIRST_BAG_ITEM + b, 1, 3, 0, 0, 0, 0, 0, 0});
        BagCreate(INVENTORY, ITEM_BAG_TYPE_BASIC, b, FIRST_BAG + b, 6 + b, FIRST_BAG_ITEM + b);
    }
    BagCreate(INVENTORY, 2, 0, FIRST_BAG + BAG_ITEMS, 9, 0);  // the equipment
    for (u32 i = 0; i < ITEMS; ++i) {
        const u32 id = FIRST_ITEM + i;
        SetGeneral({id, 1, i % 3 ? 11u : 10u, 0, i * 0x111, 0, 0, i % 2 ? 0x80000u : 0u, 5});
        if (CItem* item = Find(id))
            item->quantity = (u16)(1 + i * 2);
        ItemPut(INVENTORY, id, FIRST_BAG + i % BAG_ITEMS, i / BAG_ITEMS);
    }
    GoldAdd(INVENTORY, 1250, false);
}

FrameId OpenInventory(FrameId root) {
    return FrameCreate(root, 0, WINDOW_CODE, InvProc, 0, u"Inventory");
}

FrameId OpenDye(FrameId root, FuzzReader& r) {
    const ItemUiDyeOpen open{Value(r), Value(r)};
    return FrameCreate(root, 0, DYE_CODE, GmDyeProc, (uintptr_t)&open, u"GmView-Dye");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    {
        GmUiProcs procs{};
        procs.uiSoundPlay = [](u32) {};
        procs.charGetControlledAgent = [] { return PLAYER_AGENT; };
        GmSetUiProcs(&procs);
        PutItems();
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        PrefSetValue(PREF_VALUE_INVENTORY_BAG, r.Get<u8>() % PREF_BAG_VALUES);
        FrameId window = OpenInventory(root);
        FrameId dye = 0;
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            switch (r.Get<u8>() % 10) {
                case 0:
                case 1: ServerMessage(r); break;
                case 2: DescribeItem(r); break;
                case 3:
                case 4:
                case 5: Mouse(r); break;
                case 6: Key(r); break;
                case 7:  // another remembered bag, then the window again
                    PrefSetValue(PREF_VALUE_INVENTORY_BAG, r.Get<u8>() % PREF_BAG_VALUES);
                    if (window && FrameIsValid(window))
                        FrameDestroy(window);
                    window = OpenInventory(root);
                    break;
                case 8:
                    if (dye && FrameIsValid(dye))
                        FrameDestroy(dye);
                    dye = OpenDye(root, r);
                    break;
                default:
                    FrameLayoutPass();
                    break;
            }
            Check();
            TextBufferRecycle();
        }
        FrameDestroy(root);
        FrameResetGlobals();
        ItemCliReset();
        CharCliMapReset();
        GmSetUiProcs(nullptr);
    }
    return 0;
}
