// The item client: the client's copy of every item, bag and inventory the game server reports,
// kept in slot 16 of the calling thread's property context and filled by the item messages of
// the game channel (Kx/Item/ItemMsgTables.h). Windows read it through the getters below and
// send the item requests through it. Server data never asserts: a message that names what does
// not exist, or asks what cannot be, is logged and left, the state unchanged.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Proto/Proto.h"

// ---- Limits --------------------------------------------------------------------------------
constexpr u32 ITEM_BAG_SLOTS = 21;          // bag slots of an inventory; 21 = none
constexpr u32 ITEM_BAG_SLOT_NONE = 21;
constexpr u32 ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr u32 ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr u32 ITEM_EQUIP_SLOTS = 9;         // 9 = not equipped
constexpr u32 ITEM_PLAYER_EQUIP_SETS = 4;
constexpr u32 ITEM_EQUIP_SET_MASK = 15;
constexpr u32 ITEM_UPGRADE_SLOTS = 3;
constexpr u32 ITEM_DYE_MIX_MAX = 4;
constexpr u32 ITEM_CODE_TERMINATOR = 0xC0000000;
constexpr u32 ITEM_CODE_MAX = 64;           // code words from the server
constexpr u32 ITEM_TYPES = 46;
constexpr u32 ITEM_TYPE_BAG = 3;
constexpr u32 ITEM_TYPE_COMPONENT = 8;
constexpr u32 ITEM_TYPE_BOOK = 43;
constexpr u32 ITEM_FORMULA_NONE = 1498;
constexpr u32 ITEM_PROFESSION_ANY = 11;
constexpr u32 ITEM_MARKET_LISTS = 6;

// Item flags the client tests.
constexpr u32 ITEM_FLAG_COMPOSITE = 0x4;
constexpr u32 ITEM_FLAG_LOOT_DEF = 0x40;
constexpr u32 ITEM_FLAG_NOT_PLAIN = 0x80;
constexpr u32 ITEM_FLAG_2000 = 0x2000;
constexpr u32 ITEM_FLAG_TWO_HANDED = 0x200000;
constexpr u32 ITEM_FLAG_PVP = 0x10000000;
constexpr u32 ITEM_FLAG_EXTRA_NOTE = 0x40000000;

// Bag types.
enum : u32 {
    ITEM_BAG_TYPE_BASIC = 1,
    ITEM_BAG_TYPE_EQUIP = 2,
    ITEM_BAG_TYPE_AUX6 = 3,
    ITEM_BAG_TYPE_STORAGE = 4,
    ITEM_BAG_TYPE_AUX5 = 5,
    ITEM_BAG_TYPE_UNSET = 7,
};

// The public view of an item; valid until the item changes or goes.
struct ItemData {
    u32 fileId;
    u8 type;
    u8 dyeTint;
    u16 dyeColour;
    u32 unitValue;
    u32 flags;
};

// The PvP equipment specification of an inventory: an entry count and 7 entries of 7 words.
struct ItemEquipSpec {
    u32 count;
    u32 entries[7][7];
};
static_assert(sizeof(ItemEquipSpec) == 200);

// ---- The neighbours the item client calls (Kx/Main/MainWireClients.cpp); a null member does what
// an empty module would: nothing, or an answer of 0. ----------------------------------------
struct ItemCliProcs {
    // Download: files by number with download flags; a one-shot call once nothing is
    // outstanding (at once when nothing is); its removal.
    u32 (*requestFiles)(u32 count, const u32* fileIds, u32 flags);
    void (*callWhenDone)(void (*proc)(), bool idle);
    void (*removeCallback)(void (*proc)());
    // Composite models: an item's data changed; the component files of a composite file
    // (count written, at most max).
    void (*compositeOnItemChanged)(u32 itemId);
    u32 (*compositeGetManifestFiles)(u32 fileId, u32* fileIds, u32 max);
    // Agent views of items lying in the world.
    void (*itemViewRefresh)(u32 agentId);
    void (*itemViewSetAssignee)(u32 agentId, u32 assignee);
    void (*itemViewSetValue)(u32 agentId, u32 value);
    void (*itemViewsNotice)(u32 value1, u32 value2);
    // An item agent came into being (its view made for the item) or is going.
    void (*itemViewCreate)(u32 agentId, u32 itemId);
    void (*itemViewRemove)(u32 agentId);
};
void ItemCliSetProcs(const ItemCliProcs* procs);

// The handlers of the item family's server messages, for GcRowsSetHandlers.
const ProtoHandler* ItemCliGetHandlers(u32* count);

// ---- Context ---------------------------------------------------------------------------
// Empties the client (the mission client's map change). Book pages survive it.
void ItemCliReset();
// New item files are followed by UI_MSG_ITEM_FILES_READY once they have arrived.
void ItemCliEnableFileNotify();

// ---- Item getters (unknown items: the answer of ItemCliValidate's 0, or 0) ----------------
u32 ItemCliValidate(u32 itemId);
const ItemData* ItemCliGetData(u32 itemId);  // null for an unknown item
u32 ItemCliGetQuantity(u32 itemId);
u32 ItemCliIsInInventory(u32 itemId);
u32 ItemCliGetOwnerInventory(u32 itemId);
u32 ItemCliGetContainerBagSlot(u32 itemId);
u32 ItemCliGetSlot(u32 itemId);
u32 ItemCliGetEquipSlot(u32 itemId);
u32 ItemCliGetWeaponSetMask(u32 itemId);
void ItemCliGetProvidedBag(u32 itemId, u32* bagSlot, u32* count);
u32 ItemCliGetFormula(u32 itemId);
u32 ItemCliGetFormulaValue(u32 itemId);
u32 ItemCliGetProfession(u32 itemId);
u32 ItemCliGetValue(u32 itemId);
u32 ItemCliHasDetail(u32 itemId);
u32 ItemCliHasCustomText(u32 itemId);
u32 ItemCliIsPlainSingle(u32 itemId);
u32 ItemCliGetItemDef(u32 itemId, u32* definition);
u32 ItemCliGetLootDef(u32 itemId, u32* definition);
// Item code lookups of the detail part (defaults when absent or without detail).
u32 ItemCliGetCodeCount(u32 itemId);
u32 ItemCliGetDamageType(u32 itemId);
u32 ItemCliGetBook(u32 itemId);
u32 ItemCliGetBookPageMask(u32 itemId);
u32 ItemCliGetCode590(u32 itemId, u32* components);
u32 ItemCliGetElement(u32 itemId);
u32 ItemCliGetCode598(u32 itemId);
u32 ItemCliGetUpgradeTarget(u32 itemId);
u32 ItemCliGetCode606(u32 itemId);
u32 ItemCliGetCode614(u32 itemId);
u32 ItemCliGetTypeClassMask(u32 itemId);
u32 ItemCliCanEquip(u32 itemId);
const char16_t* ItemCliGetBaseName(u32 itemId);  // null when none
// The four texts of entry (book of the item, page); 0 and nulls when absent.
u32 ItemCliGetBookPage(u32 itemId, u32 page, const char16_t* texts[4]);

// Texts (coded strings, valid until the next call on the thread: copy what you keep). Flags:
// 0x2 the name with its quantity, else the singular name; 0x4 the custom text added to the
// extra text, 0x10 the extra note of flagged items; the rest as the composer takes them.
// Quantity 0: the item's own. Null (and 0) for an unknown item or one without its detail part.
u32 ItemCliGetName(u32 itemId, u32 flags, u32 quantity, u32 value, const char16_t** text, const char16_t** extra);
// The name and extra text without a caller's value (no value line or suffix).
u32 ItemCliGetNameShort(u32 itemId, u32 flags, u32 quantity, const char16_t** text, const char16_t** extra);
const char16_t* ItemCliGetNameText(u32 itemId, u32 flags, u32 quantity);
const char16_t* ItemCliGetDetailText(u32 itemId, u32 flags, u32 value);
const char16_t* ItemCliFormatAmount(u32 amount, u32 flag);
// A PvP unlock's name (index below ITEM_PVP_UNLOCK_COUNT, asserted): its constant record's
// name text, quantity 1, type 8, the flags without bit 0 and the caller's code words.
void ItemCliGetPvpUnlockName(u32 unlockIndex, u32 flags, u32 codeCount, const u32* codes, const char16_t** text,
                             const char16_t** extra);
// A PvP item's name (index below ITEM_PVP_ITEM_COUNT, asserted): its constant record's name
// text, quantity 1, its type, item flags and code words, the caller's flags without bit 0.
void ItemCliGetPvpItemName(u32 pvpItemIndex, u32 flags, const char16_t** text, const char16_t** extra);
// The attribute requirement of a PvP item (index asserted): 1 with the attribute and rank of its
// code 633; 0 with attribute 51 and rank 0 when it has none.
u32 ItemCliGetPvpItemRequirement(u32 pvpItemIndex, u32* attribute, u32* value);
// The PvP item index of a PvP item (code 630) whose record is in use; 0 for another item, an
// index past the table or an unknown item.
u32 ItemCliGetPvpItemIndex(u32 itemId);
// The coded name of an element; null for an element past the table (ITEM_ELEMENTS, the "none"
// of ItemCliGetElement) or one without a name.
const char16_t* ItemCliGetElementName(u32 element);
u32 ItemCliCanApplyUpgrade(u32 baseItemId, u32 componentItemId);

// ---- Inventory and bag getters (the player inventory unless one is named) ----------------
u32 ItemCliHasInventory();
u32 ItemCliGetInventoryId();
u32 ItemCliGetGold();
u32 ItemCliGetStorageGold();
u32 ItemCliGetStorageBagCount();
u32 ItemCliGetBagId(i32 bagSlot);
u32 ItemCliGetBagItem(u32 bagSlot);
u32 ItemCliGetBagItemCount(u32 bagSlot);
u32 ItemCliGetBagSize(u32 bagSlot);
// One id (or 0) per slot of the bag in that slot, at most max; the count written.
u32 ItemCliGetBagItems(u32 bagSlot, u32* ids, u32 max);
u32 ItemCliIsBasicBagSlot(u32 bagSlot);
u32 ItemCliGetEquipped(u32 inventoryId, u32 equipSlot, u32* active);
u32 ItemCliGetActiveWeaponSet();
void ItemCliGetWeaponSet(u32 set, u32* weapon, u32* offHand);
u32 ItemCliGetBundle(u32 inventoryId);
u32 ItemCliGetCarriedItems(u32 inventoryId, u32 max, u32* ids);
u32 ItemCliFindCarriedItem(u32 definition, u32 prevItemId);
u32 ItemCliGetEquipSpec(u32 inventoryId, ItemEquipSpec* out);
u32 ItemCliHasEquipSpec(u32 inventoryId);
u32 ItemCliInventoryExists(u32 inventoryId);

// ---- Market quotes ----------------------------------------------------------------------
struct ItemMarketQuote {
    u32 item, value1, value2, time;  // time: seconds of TimeGetSeconds when quoted
};
// The quotes of a committed list (at most max), its value; 0 quotes for a list never committed.
u32 ItemCliGetMarketList(u32 list, ItemMarketQuote* quotes, u32 max, u32* value);

// ---- Item types ---------------------------------------------------------------------------
u32 ItemTypeGetClass(u32 type);
u32 ItemTypeGetClassMask(u32 type);
u32 ItemTypeGetNameText(u32 type);
u32 ItemTypeMatches(u32 namedType, u32 itemType);
u32 ItemUpgradeFits(u32 componentFlags, u32 baseType, u32 baseFlags, u32 strict);

// ---- Requests: checked here, then sent on the game connection; 0 when refused -------------
// A sender named by its request id (ItemCliSend77) sends a request whose effect on the server the
// client does not know beyond its fields; its comment says who sends it, if any window does yet.
u32 ItemCliSendItemAction(u32 itemId);
u32 ItemCliSendItemOnItem(u32 sourceId, u32 targetId, u32 value);
u32 ItemCliSendPageToBag(u32 itemId, u32 page, i32 bagSlot, u32 slot);
u32 ItemCliSendDestroy(u32 itemId);
u32 ItemCliSendDye(u32 targetId, u32 count, const u32* dyeIds);
u32 ItemCliSendUseBag(u32 bagItemId, u32 bagSlot);
u32 ItemCliSendCombine(u32 sourceId, u32 targetId);
u32 ItemCliSendUseTome(u32 itemId, u32 skill);
// The tome dialog's learning of a skill: ItemCliSendUseTome, an item no longer known refused (logged).
void ItemCliUseTome(u32 itemId, u32 skill);
u32 ItemCliSendItem6F(u32 itemId);
u32 ItemCliSendMove(u32 itemId, i32 bagSlot, u32 slot);
u32 ItemCliSendAuxBag(u32 bagSlot);
u32 ItemCliSendBagOrder(i32 bagSlot, i32 value);
u32 ItemCliSendSplit(u32 itemId, u32 quantity, i32 bagSlot, u32 slot);
u32 ItemCliSendTransfer(u32 targetInventoryId, u32 sourceId, u32 targetId);
u32 ItemCliSend77();           // 0x77, no fields: the game view cancels a salvage
u32 ItemCliSend78();           // 0x78, no fields: the game view confirms a rare item's salvage
u32 ItemCliSend79();           // 0x79, no fields: the game view salvages an item
u32 ItemCliSend7A(u32 value);  // 0x7a {u8}; no window sends it yet
u32 ItemCliSendGoldTransfer(u32 carried, u32 stored);
u32 ItemCliSendMoveBag(u32 bagItemId, u32 bagSlot, u32 value);
u32 ItemCliSend7D(u32 itemId);  // 0x7d {item}: the inventory uses the item as it is (no target)
u32 ItemCliSend7E(u32 value, u32 upgradeItemId);  // 0x7e {u8, upgrade item}; no window sends it yet
u32 ItemCliSend7F(u32 targetInventoryId, u32 targetItemId);  // 0x7f; no window sends it yet
u32 ItemCliSend80();                                         // 0x80, no fields; no window sends it yet
u32 ItemCliSend81();                                         // 0x81, no fields; no window sends it yet
u32 ItemCliSendDyeSlot(u32 equipSlot, u32 colour);
u32 ItemCliRequestEquipSpec(u32 inventoryId);
u32 ItemCliSendPvpItemUnlock(u32 inventoryId, u32 pvpItem, u32 unlockCount, const u32* unlockIds, u32 colour,
                             u32 equipSlot, u32 value);
