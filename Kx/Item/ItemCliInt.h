// The item client's records and the operations its message handlers and getters share.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Hash.h"
#include "Kx/Item/ItemCli.h"

namespace ItemClient {

struct CBag;
struct CInventory;

enum : u8 {
    ITEM_INTERNAL_ASSIGNED = 0x1,
    ITEM_INTERNAL_DETAIL = 0x2,
    ITEM_INTERNAL_INVENTORY = 0x4,
};

struct CItem {
    u32 id = 0;
    u32 agentId = 0;
    CBag* providedBag = nullptr;
    CBag* containerBag = nullptr;
    std::vector<u32> code;     // the detail's code words, the terminator last
    std::u16string customText;
    bool hasCustomText = false;
    ItemData data{};
    u32 definition = 0;
    std::u16string baseName;
    bool hasBaseName = false;
    std::u16string fullName;    // composed: with the quantity
    std::u16string singleName;  // composed: singular
    std::u16string detailText;  // composed: the description lines, empty when none
    u8 internalFlags = 0;
    u32 value = 0;
    u16 formula = ITEM_FORMULA_NONE;
    u8 formulaValue = 0;
    u16 quantity = 0;
    u8 setMask = 0;
    u8 profession = ITEM_PROFESSION_ANY;
    u8 slot = 0;

    bool InInventory() const { return internalFlags & ITEM_INTERNAL_INVENTORY; }
    bool HasDetail() const { return internalFlags & ITEM_INTERNAL_DETAIL; }
};

struct CBag {
    u32 type = ITEM_BAG_TYPE_UNSET;
    u32 bagSlot = ITEM_BAG_SLOT_NONE;
    u32 bagId = 0;
    CItem* bagItem = nullptr;
    u32 count = 0;                // occupied slots
    CInventory* inventory = nullptr;  // null while the bag is attached to none
    std::vector<CItem*> slots;    // its size is the bag's
    u32 index = 0;                // in the bag table
};

struct CInventory {
    u32 id;                       // first: the key of the inventory table
    CHashLink hashLink;
    CBag* bag[ITEM_BAG_SLOTS] = {};
    CBag* bagEquip = nullptr;
    CItem* bundle = nullptr;
    u32 storageCount = 0;
    CItem* sets[ITEM_PLAYER_EQUIP_SETS][2] = {};
    u32 activeSet = 0;
    ItemEquipSpec* spec = nullptr;
    bool specValid = false;
    u32 notPlayer = 0;
    u32 gold = 0;
    u32 storedGold = 0;
};

// Ids below this index the item array directly; larger ones live in a hash table, so that no
// id makes the array large.
constexpr u32 ITEM_DIRECT_IDS = 1u << 20;
struct FarItem {
    u32 id;  // first: the table's key
    CHashLink hashLink;
    CItem* item;
};

struct FileDef {
    u32 fileId;
    CHashLink hashLink;
    bool loaded = false;
};

struct BookEntry {
    bool present = false;
    std::u16string texts[4];
};

struct MarketQuote {
    u32 item, value1, value2, time;
};
struct MarketList {
    std::vector<MarketQuote> quotes;
    u32 value = 0;
};

class CAssignTimer;

struct Context {
    Context();
    ~Context();
    // One assignment timer per assigned item.
    std::unordered_map<u32, CAssignTimer*> timers;
    // Items.
    std::vector<CItem*> itemArray;  // ids below ITEM_DIRECT_IDS
    THashTable<FarItem> itemFar{LINK_OFFSET(FarItem, hashLink)};
    // Bags: the table and the free indexes.
    std::vector<CBag*> bags;
    std::vector<u32> freeBags;
    // Inventories.
    THashTable<CInventory> inventories{LINK_OFFSET(CInventory, hashLink)};
    CInventory* player = nullptr;
    // Book pages by book and page.
    std::vector<std::vector<BookEntry>> bookPages;
    // Files asked for, and the items waiting for theirs.
    THashTable<FileDef> files{LINK_OFFSET(FileDef, hashLink)};
    std::vector<u32> waiting;
    bool callbackRegistered = false;
    bool notify = false;
    // Item agents (definition 4): the item each stands for, by agent id.
    std::unordered_map<u32, u32> itemAgents;
    // Market quotes.
    std::vector<MarketQuote> pending;
    MarketList* markets[ITEM_MARKET_LISTS] = {};
};

Context* Ctx();
const ItemCliProcs& Procs();

// ---- Items (ItemCliItem.cpp) ----
CItem* Find(u32 id);
CItem* Create(u32 id);
void Destroy(CItem* item);
void ForEachItem(void (*proc)(CItem*, void*), void* arg);
struct GeneralPart {
    u32 id, fileId, type, dyeTint, dyeColour, formulaPlus1, formulaValue, flags, unitValue;
};
// The general part; true when the item existed before.
bool SetGeneral(const GeneralPart& g);
struct DetailPart {
    u32 id, definition, quantity;
    const u8* baseName;  // STR(64) field of the decoded message
    u32 codeCount;
    const u8* code;      // codeCount u32 words
};
void SetDetail(CItem* item, const DetailPart& d);
void SetValue(CItem* item, u32 value);
// Composes the item's stored texts (every part, flags 0xFF); the singular name only when asked.
void ComposeNames(CItem* item, bool single);
void AnnounceChange(CItem* item);
void FileTableAdd(u32 itemId, u32 count, const u32* fileIds);
void FileTableClear();
void Reset();
// The first code word with the id, or null.
const u32* CodeFind(const CItem* item, u32 codeId);

// ---- Assignment (ItemCliAssign.cpp) ----
// The item (with its detail part) is assigned for the delay; a delay that is not a positive
// number of ms fires at once.
void Assign(CItem* item, u32 assignee, f32 seconds);
void Unassign(CItem* item);
// Definition 4, the item agents (at the context's creation).
void RegisterItemAgentDef();

// ---- Inventories and bags (ItemCliInv.cpp) ----
CInventory* FindInventory(u32 id);
CBag* FindBag(u32 bagId);
// Whether the item's bag lists it in the item's slot.
bool HoldsItself(const CItem* item);
void Broadcast(u32 msg, std::initializer_list<uintptr_t> words);
// Everything below refuses (logs and returns false) what cannot be done, changing nothing.
bool InventoryCreate(u32 id, u32 notPlayer);
bool InventoryDestroy(u32 id);
void InventoryDestroyAll();
void BagReleaseAll();
bool BagCreate(u32 invId, u32 type, u32 bagSlot, u32 bagId, u32 size, u32 bagItemId);
bool BagAsBasic(u32 invId, u32 bagSlot, u32 bagId, u32 size, u32 bagItemId);
bool BagDetach(u32 invId, u32 bagId);
bool BagTakeOff(u32 invId, u32 bagItemId, u32 targetBagId, u32 slot);
bool BagResize(u32 invId, u32 bagId, u32 size);
bool BagCompact(u32 invId, u32 bagId);
bool BagsSwap(u32 invId, u32 slot1, u32 slot2);
bool ItemPut(u32 invId, u32 itemId, u32 bagId, u32 slot);
bool ItemMove(u32 invId, u32 itemId, u32 bagId, u32 slot);
bool ItemTakeOut(u32 invId, u32 itemId);
bool ItemsSwap(u32 invId, u32 itemId1, u32 itemId2);
bool WeaponSetContents(u32 invId, u32 set, u32 weaponId, u32 offHandId);
bool WeaponSetActive(u32 invId, u32 set);
bool BundleSet(u32 invId, u32 itemId);
bool GoldAdd(u32 invId, u32 delta, bool stored);
// Takes an item out of whatever holds it before it goes: its slot (with the broadcasts of a
// removal when it lies in an inventory), the bag it provides, weapon sets and hands.
void Detach(CItem* item);
bool ActiveInEquipment(const CInventory* inv, const CItem* item);

// Checks every link between items, bags and inventories; false with the first fault.
bool CheckInvariants(std::string* fault);

}  // namespace ItemClient
