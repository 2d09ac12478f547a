// The item client's public face: its slot of the property context, the neighbours it is given,
// the getters the windows read and the requests they send. Getters given an unknown item answer
// as ItemCliValidate's 0 would have warned: 0, or the field's "none".
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Item/ItemName.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Net/Msg/MsgConn.h"

using namespace ItemClient;

namespace {

// A copy held by value and shared by every context, not kept per thread like the item state. As a
// static it starts zeroed, so each member is null until ItemCliSetProcs runs.
ItemCliProcs s_procs;

constexpr u32 ITEM_PVP_UNLOCK_TYPE = 8;  // the item type an unlock's name is composed as
constexpr u32 ITEM_CODE_PVP_ITEM = 630;
// The attribute requirement (attribute, rank); code 1 carries one too, but a later 633 wins.
constexpr u32 ITEM_CODE_REQUIREMENT = 633;
constexpr u32 ITEM_CODE_REQUIREMENT_SOFT = 1;
constexpr u32 PVP_REQUIREMENT_NONE = 51;  // no attribute

void* CreateContext() {
    // The agent engine's state is made first (a lower slot): item agents get their records here.
    if (PropSlot(PROP_SLOT_AGENT))
        RegisterItemAgentDef();
    return new Context;
}

// The context being destroyed is the thread's current one while this runs.
void DestroyContext(void* state) {
    // Reset takes no context argument, so it has to reach this one through the property slot. It
    // must therefore run while the object still exists; deleting first would leave it working on
    // freed memory.
    Reset();
    delete (Context*)state;
}

// The two constants exist for the calls that initialise them: the slot's create and destroy
// functions are registered during static initialisation, before any context is asked for.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_ITEM, CreateContext);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_ITEM, DestroyContext);

// The first slot is the message id and the rest are its fields in order. A byte array is passed as
// its address cast to an integer, after its element count, so the buffer must stay alive until
// GcSendRequest returns.
u32 Send(std::initializer_list<uintptr_t> slots) {
    return GcSendRequest("Item", slots) ? 1 : 0;
}

// Reads the 10-bit argument in bits 8 to 17 of a code word; the id sits in bits 20 to 29 and the
// low byte is left out. For example 0x25000500 is id 592 with argument 5. An unknown item and a
// missing code both give dflt, so dflt should be a value the caller can tell from a real argument.
u32 CodeArg(u32 itemId, u32 codeId, u32 dflt) {
    const CItem* item = Find(itemId);
    const u32* word = item ? CodeFind(item, codeId) : nullptr;
    return word ? (*word >> 8) & 0x3FF : dflt;
}

// Reads the low 18 bits as one number, so the argument and the low byte together: 0x25000500 gives
// 0x500, or 1280, where CodeArg gives 5. The choice between the two belongs to the code id, not to
// the item.
u32 CodeValue(u32 itemId, u32 codeId, u32 dflt) {
    const CItem* item = Find(itemId);
    const u32* word = item ? CodeFind(item, codeId) : nullptr;
    return word ? *word & 0x3FFFF : dflt;
}

// Null when there is no player inventory, when the slot is 21 or above, or when no bag sits there.
// Callers may thus pass ITEM_BAG_SLOT_NONE, or a negative slot cast to u32, without a check of
// their own.
CBag* PlayerBag(u32 bagSlot) {
    CInventory* inv = Ctx()->player;
    return inv && bagSlot < ITEM_BAG_SLOTS ? inv->bag[bagSlot] : nullptr;
}

// Bag slot -1: the first of the basic bags with room; 21 when none has.
u32 FirstNonFull() {
    for (u32 s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
        const CBag* bag = PlayerBag(s);
        // count is the number of items held and slots.size() the room, so equal numbers mean a
        // full bag. A basic slot without a bag is passed over, not taken as the end of the bags.
        if (bag && bag->count < bag->slots.size())
            return s;
    }
    return ITEM_BAG_SLOT_NONE;
}

}  // namespace

namespace ItemClient {

Context::Context() = default;
Context::~Context() = default;

// The lookup goes through the calling thread's property context, and the callers here use the
// result without a null test. These functions must therefore run on a thread whose context has the
// item slot made.
Context* Ctx() {
    return (Context*)PropSlot(PROP_SLOT_ITEM);
}

const ItemCliProcs& Procs() {
    return s_procs;
}

}  // namespace ItemClient

void ItemCliSetProcs(const ItemCliProcs* procs) {
    // The table is copied, so the caller's struct need not outlive the call. A null pointer puts
    // every member back to null.
    s_procs = procs ? *procs : ItemCliProcs{};
}

void ItemCliReset() {
    Reset();
}

void ItemCliEnableFileNotify() {
    Ctx()->notify = true;
}

// ---- Items ----

u32 ItemCliValidate(u32 itemId) {
    return Find(itemId) != nullptr;
}

const ItemData* ItemCliGetData(u32 itemId) {
    const CItem* item = Find(itemId);
    // Points into the item's own record and is not a copy, hence the limited lifetime the header
    // gives it.
    return item ? &item->data : nullptr;
}

u32 ItemCliGetQuantity(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? item->quantity : 0;
}

u32 ItemCliIsInInventory(u32 itemId) {
    const CItem* item = Find(itemId);
    return item && item->InInventory();
}

u32 ItemCliGetOwnerInventory(u32 itemId) {
    const CItem* item = Find(itemId);
    if (!item)
        return 0;
    // An item lying in a bag is owned through that bag. An item that is itself in use as a bag may
    // lie in none, and is then owned through the bag it provides. The container wins when both are
    // set.
    const CBag* bag = item->containerBag ? item->containerBag : item->providedBag;
    return bag && bag->inventory ? bag->inventory->id : 0;
}

u32 ItemCliGetContainerBagSlot(u32 itemId) {
    const CItem* item = Find(itemId);
    return item && item->containerBag ? item->containerBag->bagSlot : ITEM_BAG_SLOT_NONE;
}

u32 ItemCliGetSlot(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? item->slot : 0;
}

u32 ItemCliGetEquipSlot(u32 itemId) {
    const CItem* item = Find(itemId);
    // slot is only an equipment slot inside a bag of the equipment type. In another bag the same
    // number is a plain position, so 9 is answered there instead of a misleading slot.
    return item && item->containerBag && item->containerBag->type == ITEM_BAG_TYPE_EQUIP ? item->slot
                                                                                        : ITEM_EQUIP_SLOTS;
}

u32 ItemCliGetWeaponSetMask(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? item->setMask : 0;
}

void ItemCliGetProvidedBag(u32 itemId, u32* bagSlot, u32* count) {
    const CItem* item = Find(itemId);
    // Both outputs are written on either path. The count is the number of items inside the
    // provided bag, not its size, so a bag in use but empty gives its slot and 0.
    if (item && item->data.type == ITEM_TYPE_BAG && item->providedBag) {
        *bagSlot = item->providedBag->bagSlot;
        *count = item->providedBag->count;
    } else {
        *bagSlot = ITEM_BAG_SLOT_NONE;
        *count = 0;
    }
}

u32 ItemCliGetFormula(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? item->formula : ITEM_FORMULA_NONE;
}

u32 ItemCliGetFormulaValue(u32 itemId) {
    const CItem* item = Find(itemId);
    // formulaValue has meaning only beside a formula, so with formula 1498 (none) the answer is 0
    // whatever the field holds.
    return item && item->formula != ITEM_FORMULA_NONE ? item->formulaValue : 0;
}

u32 ItemCliGetProfession(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? item->profession : ITEM_PROFESSION_ANY;
}

u32 ItemCliGetValue(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? item->value : 0;
}

u32 ItemCliHasDetail(u32 itemId) {
    const CItem* item = Find(itemId);
    return item && item->HasDetail();
}

u32 ItemCliHasCustomText(u32 itemId) {
    const CItem* item = Find(itemId);
    return item && item->hasCustomText;
}

u32 ItemCliIsPlainSingle(u32 itemId) {
    const CItem* item = Find(itemId);
    // A quantity of 0 passes as well as 1; only a real stack, a custom text or the not-plain flag
    // rules the item out.
    return item && item->quantity <= 1 && !item->hasCustomText && !(item->data.flags & ITEM_FLAG_NOT_PLAIN);
}

u32 ItemCliGetItemDef(u32 itemId, u32* definition) {
    const CItem* item = Find(itemId);
    // definition is one field with two meanings, and ITEM_FLAG_LOOT_DEF says which.
    // ItemCliGetLootDef makes the opposite test, so for an item with its detail part exactly one
    // of the two answers 1. Without the detail part both refuse.
    const bool ok = item && item->HasDetail() && !(item->data.flags & ITEM_FLAG_LOOT_DEF);
    *definition = ok ? item->definition : 0;
    return ok;
}

u32 ItemCliGetLootDef(u32 itemId, u32* definition) {
    const CItem* item = Find(itemId);
    const bool ok = item && item->HasDetail() && (item->data.flags & ITEM_FLAG_LOOT_DEF);
    *definition = ok ? item->definition : 0;
    return ok;
}

u32 ItemCliGetCodeCount(u32 itemId) {
    const CItem* item = Find(itemId);
    // The number of words stored; it does not stop at ITEM_CODE_TERMINATOR as the walks over code
    // words further down do.
    return item ? (u32)item->code.size() : 0;
}

u32 ItemCliGetDamageType(u32 itemId) {
    return CodeArg(itemId, 587, 14);
}

u32 ItemCliGetBook(u32 itemId) {
    // An item without code 647 gives 33. ItemCliGetBookPage does not test for that value but lets
    // its bounds check on the loaded books deal with it.
    return CodeValue(itemId, 647, 33);
}

u32 ItemCliGetBookPageMask(u32 itemId) {
    return CodeValue(itemId, 648, 0);
}

u32 ItemCliGetCode590(u32 itemId, u32* components) {
    *components = CodeValue(itemId, 590, 0);
    return CodeValue(itemId, 590, 14);
}

u32 ItemCliGetElement(u32 itemId) {
    // 41 stands for no element; passed on to ItemCliGetElementName it gives a null name.
    return CodeArg(itemId, 592, 41);
}

u32 ItemCliGetCode598(u32 itemId) {
    return CodeValue(itemId, 598, 0);
}

u32 ItemCliGetUpgradeTarget(u32 itemId) {
    const CItem* item = Find(itemId);
    // The type is tested before the code, so an item that is not a component answers 46 (no type)
    // even if it carries code 603.
    return item && item->data.type == ITEM_TYPE_COMPONENT ? CodeArg(itemId, 603, ITEM_TYPES) : ITEM_TYPES;
}

u32 ItemCliGetCode606(u32 itemId) {
    return CodeArg(itemId, 606, 10);
}

u32 ItemCliGetCode614(u32 itemId) {
    return CodeValue(itemId, 614, 0);
}

u32 ItemCliGetTypeClassMask(u32 itemId) {
    const CItem* item = Find(itemId);
    return item ? ItemTypeGetClassMask(item->data.type) : 0;
}

u32 ItemCliCanEquip(u32 itemId) {
    const CItem* item = Find(itemId);
    if (!item || !item->data.type || !ItemTypeGetClassMask(item->data.type))
        return 0;
    // Bag slot 6 is the one ItemCliSendAuxBag works on; what lies in it is not offered for
    // equipping. An item in no bag at all passes this test.
    return !(item->containerBag && item->containerBag->bagSlot == 6);
}

const char16_t* ItemCliGetBaseName(u32 itemId) {
    const CItem* item = Find(itemId);
    // Points at the item's own string, not at the shared s_text, so later text calls do not
    // disturb it, but it is gone once the item goes.
    return item && item->hasBaseName ? item->baseName.c_str() : nullptr;
}

u32 ItemCliGetBookPage(u32 itemId, u32 page, const char16_t* texts[4]) {
    // The outputs are cleared first so that each refusal below leaves four nulls behind.
    for (u32 i = 0; i < 4; ++i)
        texts[i] = nullptr;
    const u32 book = ItemCliGetBook(itemId);
    const Context* c = Ctx();
    // The order matters: the book must be in range before its pages are counted, and the page in
    // range before its present mark is read.
    if (book >= c->bookPages.size() || page >= c->bookPages[book].size() || !c->bookPages[book][page].present)
        return 0;
    for (u32 i = 0; i < 4; ++i)
        texts[i] = c->bookPages[book][page].texts[i].c_str();
    return 1;
}

// ---- Texts ----

namespace {

// The results live here so that the getters can hand out plain pointers. Name and extra text have
// a string each because one call can return both. A later getter overwrites only what it fills:
// ItemCliGetNameText leaves s_extra alone and ItemCliGetDetailText leaves s_text alone.
std::u16string s_text, s_extra;

void Compose(const CItem* item, u32 flags, u32 quantity, u32 value, ItemNameOutput* out) {
    // Quantity 0 is replaced by the item's own, while value is passed as given. The input borrows
    // pointers into the item's strings and code words, so the item must not change until the
    // composer returns.
    const ItemNameInput in{item->baseName.c_str(), quantity ? quantity : item->quantity, item->data.type, value,
                           flags, item->data.flags, item->data.unitValue, item->value, (u32)item->code.size(),
                           item->code.data()};
    ItemNameCompose(in, out);
}

// The custom text and the extra note added to an extra text.
void AddNotes(const CItem* item, u32 flags, std::u16string* extra) {
    // The first text is taken as it is; each later one follows the separator, text id 2. An empty
    // extra text therefore never begins with a separator.
    auto add = [&](const std::u16string& text) {
        *extra = extra->empty() ? text
                                : std::u16string(TextConcat(TextConcat(extra->c_str(), TextEncodeId(2)), text.c_str()));
    };
    if ((flags & 0x4) && item->hasCustomText)
        add(TextEncode(2503, TEXT_PARAM_LITERAL1, item->customText.c_str(), 0u));
    if ((flags & 0x10) && (item->data.flags & ITEM_FLAG_EXTRA_NOTE))
        add(TextEncodeId(77462));
}

// Stricter than Find: an item that is known but has no detail part is treated by its callers as if
// it were unknown.
const CItem* Detailed(u32 itemId) {
    const CItem* item = Find(itemId);
    return item && item->HasDetail() ? item : nullptr;
}

}  // namespace

u32 ItemCliGetName(u32 itemId, u32 flags, u32 quantity, u32 value, const char16_t** text, const char16_t** extra) {
    const CItem* item = Detailed(itemId);
    if (!item) {
        *text = nullptr;
        if (extra)
            *extra = nullptr;
        return 0;
    }
    // The stored texts serve the common case without composing again: all bits of 0xFD set and the
    // item's own quantity. Bit 0x2 is left out of the test because it only picks between two
    // stored names, so 0xFF gives fullName and 0xFD singleName. Flags 0xDD lack 0x20 and are
    // composed.
    if ((flags & 0xFD) == 0xFD && !quantity) {
        s_text = (flags & 0x2) ? item->fullName : item->singleName;
        s_extra = item->detailText;
    } else {
        ItemNameOutput out;
        Compose(item, flags, quantity, value, &out);
        s_text = (flags & 0x2) ? out.name : out.single;
        s_extra = out.extra;
    }
    *text = s_text.c_str();
    if (extra) {
        // s_extra was filled afresh just above, so the notes are added once per call and do not
        // pile up. The item's stored detailText stays without them.
        AddNotes(item, flags, &s_extra);
        *extra = s_extra.empty() ? nullptr : s_extra.c_str();
    }
    return 1;
}

u32 ItemCliGetNameShort(u32 itemId, u32 flags, u32 quantity, const char16_t** text, const char16_t** extra) {
    return ItemCliGetName(itemId, flags, quantity, 0, text, extra);
}

namespace {

// A constant record's name composed as an item of quantity 1 and value 0: the text with its
// quantity (flag 0x2) or the singular, and the extra text.
void ComposeRecordName(u32 textId, u32 type, u32 flags, u32 itemFlags, u32 codeCount, const u32* codes,
                       const char16_t** text, const char16_t** extra) {
    // An owned copy, since the input below keeps only a pointer to the base text and needs it
    // until the composer is done.
    const std::u16string base = TextEncodeId(textId);
    // The fields are positional, in the order Compose uses. The zeros are the caller's value, the
    // unit value and the item's value, which a constant record has no item to take from.
    const ItemNameInput in{base.c_str(), 1, type, 0, flags & ~1u, itemFlags, 0, 0, codeCount, codes};
    ItemNameOutput out;
    ItemNameCompose(in, &out);
    s_text = (flags & 0x2) ? out.name : out.single;
    s_extra = out.extra;
    *text = s_text.c_str();
    if (extra)
        *extra = s_extra.empty() ? nullptr : s_extra.c_str();
}

}  // namespace

void ItemCliGetPvpUnlockName(u32 unlockIndex, u32 flags, u32 codeCount, const u32* codes, const char16_t** text,
                             const char16_t** extra) {
    ASSERTMSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    ComposeRecordName(ConstItemPvpGetUnlock(unlockIndex)->text, ITEM_PVP_UNLOCK_TYPE, flags, 0, codeCount, codes,
                      text, extra);
}

void ItemCliGetPvpItemName(u32 pvpItemIndex, u32 flags, const char16_t** text, const char16_t** extra) {
    ASSERTMSG(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    const ConstItemPvp* record = ConstItemPvpGet(pvpItemIndex);
    ComposeRecordName(record->text, record->type, flags, record->flags, record->codeCount, record->code, text, extra);
}

u32 ItemCliGetPvpItemRequirement(u32 pvpItemIndex, u32* attribute, u32* value) {
    ASSERTMSG(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    const ConstItemPvp* record = ConstItemPvpGet(pvpItemIndex);
    *attribute = PVP_REQUIREMENT_NONE;
    *value = 0;
    // The walk ends at the record's count or at the terminator, whichever comes first. The
    // terminator is compared as a whole word because masking out its id would give 0 and hide it.
    for (u32 i = 0; i < record->codeCount && record->code[i] != ITEM_CODE_TERMINATOR; ++i) {
        const u32 word = record->code[i];
        // Id in bits 20 to 29, attribute in bits 8 to 17, rank in the low byte. For example
        // 0x27901109 is id 633 with attribute 17 and rank 9.
        const u32 id = (word >> 20) & 0x3FF;
        if (id != ITEM_CODE_REQUIREMENT && id != ITEM_CODE_REQUIREMENT_SOFT)
            continue;
        *attribute = (word >> 8) & 0x3FF;
        *value = word & 0xFF;
        // Code 633 ends the walk at once, so nothing after it can replace its values, whereas
        // those of code 1 stay open to a later word.
        if (id == ITEM_CODE_REQUIREMENT)
            return 1;
    }
    return 0;
}

u32 ItemCliGetPvpItemIndex(u32 itemId) {
    const CItem* item = Find(itemId);
    if (!item || !(item->data.flags & ITEM_FLAG_PVP))
        return 0;
    const u32 index = CodeValue(itemId, ITEM_CODE_PVP_ITEM, 0);
    // The index comes from an item's code word, so it is checked against the table before the
    // lookup, where the name getters assert instead. A record whose own index is 0 is not in use,
    // which leaves 0 free to mean no PvP item.
    return index < ITEM_PVP_ITEM_COUNT && ConstItemPvpGet(index)->index ? index : 0;
}

const char16_t* ItemCliGetElementName(u32 element) {
    if (element >= ITEM_ELEMENTS)
        return nullptr;
    const u32 textId = ConstItemGetElement(element)->text;
    return textId == CONST_TEXT_NONE ? nullptr : TextEncodeId(textId);
}

const char16_t* ItemCliGetNameText(u32 itemId, u32 flags, u32 quantity) {
    const CItem* item = Detailed(itemId);
    if (!item)
        return nullptr;
    // Only the full name is taken from the store here, and only with bits 0x1 and 0x2 both set:
    // flags 3 with quantity 0 copy it, while flags 1 compose the singular. The caller's value is
    // passed as 0.
    if ((flags & 3) == 3 && !quantity) {
        s_text = item->fullName;
    } else {
        ItemNameOutput out;
        Compose(item, flags, quantity, 0, &out);
        s_text = (flags & 0x2) ? out.name : out.single;
    }
    return s_text.c_str();
}

const char16_t* ItemCliGetDetailText(u32 itemId, u32 flags, u32 value) {
    const CItem* item = Detailed(itemId);
    if (!item)
        return nullptr;
    // The stored text fits only when all of 0xE5 is set and no value is given; bits 0x2, 0x8 and
    // 0x10 do not matter to the test. Flags 0xF5 use it and then get both notes where the item has
    // them, while flags 0x65 lack 0x80 and are composed.
    if ((flags & 0xE5) == 0xE5 && !value) {
        s_extra = item->detailText;
    } else {
        ItemNameOutput out;
        Compose(item, flags, 0, value, &out);
        s_extra = out.extra;
    }
    AddNotes(item, flags, &s_extra);
    return s_extra.empty() ? nullptr : s_extra.c_str();
}

const char16_t* ItemCliFormatAmount(u32 amount, u32 flag) {
    s_text = ItemNameFormatAmount(amount, flag);
    return s_text.c_str();
}

u32 ItemCliCanApplyUpgrade(u32 baseItemId, u32 componentItemId) {
    const CItem* base = Detailed(baseItemId);
    const CItem* component = Detailed(componentItemId);
    if (!base || !component || component->data.type != ITEM_TYPE_COMPONENT)
        return 0;
    // A component open to any profession (11) passes on every base. One bound to a profession
    // needs the same on the base, so a component of profession 3 is refused on a base of
    // profession 11.
    if (component->profession != ITEM_PROFESSION_ANY && component->profession != base->profession)
        return 0;
    if (!ItemUpgradeFits(component->data.flags, base->data.type, base->data.flags, 1))
        return 0;
    // Each code 603 names one item type the component can go on, and a single match is enough. The
    // words are walked here because CodeFind yields one word while a component may carry several.
    // A component with no 603 ends in 0.
    for (u32 word : component->code) {
        if (word == ITEM_CODE_TERMINATOR)
            break;
        if (((word >> 20) & 0x3FF) == 603 && ItemTypeMatches((word >> 8) & 0x3FF, base->data.type))
            return 1;
    }
    return 0;
}

// ---- Inventories ----

u32 ItemCliHasInventory() {
    return Ctx()->player != nullptr;
}

u32 ItemCliInventoryExists(u32 inventoryId) {
    return FindInventory(inventoryId) != nullptr;
}

u32 ItemCliGetInventoryId() {
    return Ctx()->player ? Ctx()->player->id : 0;
}

u32 ItemCliGetGold() {
    return Ctx()->player ? Ctx()->player->gold : 0;
}

u32 ItemCliGetStorageGold() {
    return Ctx()->player ? Ctx()->player->storedGold : 0;
}

u32 ItemCliGetStorageBagCount() {
    return Ctx()->player ? Ctx()->player->storageCount : 0;
}

u32 ItemCliGetBagId(i32 bagSlot) {
    // A negative slot simply has no bag here; it does not mean the first bag with room as it does
    // for moves and splits.
    const CBag* bag = bagSlot < 0 ? nullptr : PlayerBag((u32)bagSlot);
    return bag ? bag->bagId : 0;
}

u32 ItemCliGetBagItem(u32 bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    // This is the item that provides the bag, not one inside it. A bag that exists without such an
    // item gives 0, the same as no bag.
    return bag && bag->bagItem ? bag->bagItem->id : 0;
}

u32 ItemCliGetBagItemCount(u32 bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->count : 0;
}

u32 ItemCliGetBagSize(u32 bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    // Size counts the slots and ItemCliGetBagItemCount the items in them: a bag of 20 slots
    // holding 3 items gives 20 here and 3 there.
    return bag ? (u32)bag->slots.size() : 0;
}

u32 ItemCliGetBagItems(u32 bagSlot, u32* ids, u32 max) {
    const CBag* bag = PlayerBag(bagSlot);
    if (!bag)
        return 0;
    u32 n = 0;
    for (const CItem* item : bag->slots) {
        if (n == max)
            break;
        // Empty slots are written as 0 so that an id's place in the array is its slot number.
        ids[n++] = item ? item->id : 0;
    }
    return n;
}

u32 ItemCliIsBasicBagSlot(u32 bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}

u32 ItemCliGetEquipped(u32 inventoryId, u32 equipSlot, u32* active) {
    *active = 0;
    const CInventory* inv = FindInventory(inventoryId);
    // The equipment bag may be absent or have fewer than 9 slots, so its real size is checked
    // besides the limit.
    if (!inv || equipSlot >= ITEM_EQUIP_SLOTS || !inv->bagEquip || equipSlot >= inv->bagEquip->slots.size())
        return 0;
    const CItem* item = inv->bagEquip->slots[equipSlot];
    if (!item)
        return 0;
    *active = ActiveInEquipment(inv, item);
    return item->id;
}

u32 ItemCliGetActiveWeaponSet() {
    return Ctx()->player ? Ctx()->player->activeSet : 0;
}

void ItemCliGetWeaponSet(u32 set, u32* weapon, u32* offHand) {
    *weapon = *offHand = 0;
    const CInventory* inv = Ctx()->player;
    if (!inv || set >= ITEM_PLAYER_EQUIP_SETS)
        return;
    // An off-hand item can stay recorded in a set whose weapon is two-handed. It is then reported
    // as 0, because that weapon occupies both hands.
    const CItem* w = inv->sets[set][0];
    const CItem* o = inv->sets[set][1];
    *weapon = w ? w->id : 0;
    *offHand = o && !(w && (w->data.flags & ITEM_FLAG_TWO_HANDED)) ? o->id : 0;
}

u32 ItemCliGetBundle(u32 inventoryId) {
    const CInventory* inv = FindInventory(inventoryId);
    return inv && inv->bundle ? inv->bundle->id : 0;
}

u32 ItemCliGetCarriedItems(u32 inventoryId, u32 max, u32* ids) {
    const CInventory* inv = FindInventory(inventoryId);
    if (!inv)
        return 0;
    u32 n = 0;
    // Unlike ItemCliGetBagItems this packs the ids and skips empty slots. Once max is reached the
    // rest is passed over silently, and as the equipment bag comes last, equipped items are the
    // first to be lost from a short array.
    auto take = [&](const CBag* bag) {
        if (!bag)
            return;
        for (const CItem* item : bag->slots) {
            if (item && n < max)
                ids[n++] = item->id;
        }
    };
    for (u32 s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s)
        take(inv->bag[s]);
    take(inv->bagEquip);
    return n;
}

// Steps through the matching items: start with prevItemId 0, then pass each result back in until 0
// returns. The place is worked out afresh from where the previous item lies now, so moving it
// between calls moves the search too.
u32 ItemCliFindCarriedItem(u32 definition, u32 prevItemId) {
    const CInventory* inv = Ctx()->player;
    if (!inv)
        return 0;
    u32 bagSlot = ITEM_BAG_SLOT_BASIC_FIRST, slot = 0;
    if (prevItemId) {
        const CItem* prev = Find(prevItemId);
        // The previous item must still lie in one of the player's basic bags, as the search has no
        // other record of where it stopped. If it does not, the search ends with 0 and does not
        // start over.
        if (!prev || !prev->containerBag || prev->containerBag->inventory != inv)
            return 0;
        if (prev->containerBag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
            return 0;
        bagSlot = prev->containerBag->bagSlot;
        // Resumes just behind the previous item. After slot 4 of a 5-slot bag 1 the start is slot
        // 5, the inner loop does not run, and the search goes on at bag 2, slot 0.
        slot = prev->slot + 1u;
    }
    // slot is cleared in the loop's step so that only the first bag starts part way in; this also
    // holds when a missing bag is skipped with continue.
    for (; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot, slot = 0) {
        const CBag* bag = inv->bag[bagSlot];
        if (!bag)
            continue;
        for (; slot < bag->slots.size(); ++slot) {
            const CItem* item = bag->slots[slot];
            if (item && item->HasDetail() && item->definition == definition)
                return item->id;
        }
    }
    return 0;
}

u32 ItemCliGetEquipSpec(u32 inventoryId, ItemEquipSpec* out) {
    const CInventory* inv = FindInventory(inventoryId);
    // The buffer alone proves nothing, as ItemCliRequestEquipSpec allocates it before an answer
    // exists; specValid says whether its contents count. On refusal the output is zeroed, so its
    // entry count reads 0.
    if (!inv || !inv->spec || !inv->specValid) {
        memset(out, 0, sizeof(*out));
        return 0;
    }
    *out = *inv->spec;
    return 1;
}

u32 ItemCliHasEquipSpec(u32 inventoryId) {
    const CInventory* inv = FindInventory(inventoryId);
    return inv && inv->spec && inv->specValid;
}

u32 ItemCliGetMarketList(u32 list, ItemMarketQuote* quotes, u32 max, u32* value) {
    *value = 0;
    const MarketList* m = list < ITEM_MARKET_LISTS ? Ctx()->markets[list] : nullptr;
    if (!m)
        return 0;
    *value = m->value;
    u32 n = 0;
    for (const MarketQuote& q : m->quotes) {
        // The result is the number copied, not the length of the list. The list's value is set
        // even when max is 0.
        if (n == max)
            break;
        quotes[n++] = {q.item, q.value1, q.value2, q.time};
    }
    return n;
}

// ---- Requests ----

u32 ItemCliSendItemAction(u32 itemId) {
    return Find(itemId) ? Send({0x64, itemId}) : 0;
}

u32 ItemCliSendItemOnItem(u32 sourceId, u32 targetId, u32 value) {
    // Both items must be known, and value is cut to the byte the message carries.
    return Find(sourceId) && Find(targetId) ? Send({0x65, sourceId, targetId, value & 0xFF}) : 0;
}

u32 ItemCliSendPageToBag(u32 itemId, u32 page, i32 bagSlot, u32 slot) {
    if (!Find(itemId) || page >= 18 || !Ctx()->player)
        return 0;
    u32 bagId = 0;
    // Slots outside 0 to 20, such as -1 or 21, send bag id 0 and leave the request without a named
    // bag. A slot inside the range must hold a bag: if slot 7 is empty the request is refused.
    if (bagSlot >= 0 && bagSlot < (i32)ITEM_BAG_SLOT_NONE) {
        const CBag* bag = PlayerBag((u32)bagSlot);
        if (!bag)
            return 0;
        bagId = bag->bagId;
    }
    return Send({0x66, itemId, page, bagId, slot & 0xFF});
}

u32 ItemCliSendDestroy(u32 itemId) {
    return Find(itemId) ? Send({0x68, itemId}) : 0;
}

u32 ItemCliSendDye(u32 targetId, u32 count, const u32* dyeIds) {
    if (!Find(targetId) || !count || count > ITEM_DYE_MIX_MAX)
        return 0;
    // Room for exactly 4 ids of 4 bytes; the count check above keeps the copies inside it. Every
    // dye is looked up before anything is sent, so one unknown id refuses the whole mix.
    u8 bytes[16];
    for (u32 i = 0; i < count; ++i) {
        if (!Find(dyeIds[i]))
            return 0;
        memcpy(bytes + 4 * i, &dyeIds[i], 4);
    }
    return Send({0x69, targetId, count, (uintptr_t)bytes});
}

u32 ItemCliSendUseBag(u32 bagItemId, u32 bagSlot) {
    const CItem* item = Find(bagItemId);
    // Only a bag item not yet in use as a bag passes; one that already provides a bag goes through
    // ItemCliSendMoveBag, which makes the opposite test.
    if (!item || item->data.type != ITEM_TYPE_BAG || item->providedBag)
        return 0;
    // The slot is sent one higher, so slot 3 goes out as 4, and 0xFFFFFFFF wraps round to 0.
    return Send({0x6a, bagItemId, (bagSlot + 1) & 0xFF});
}

u32 ItemCliSendCombine(u32 sourceId, u32 targetId) {
    return Find(sourceId) && Find(targetId) ? Send({0x6b, sourceId, targetId}) : 0;
}

u32 ItemCliSendUseTome(u32 itemId, u32 skill) {
    return Find(itemId) ? Send({0x6c, itemId, skill}) : 0;
}

void ItemCliUseTome(u32 itemId, u32 skill) {
    if (!ItemCliSendUseTome(itemId, skill))
        LOG_AT(1, "Items: tome %u was not used to learn skill %u (not in the item table, or no connection)", itemId, skill);
}

u32 ItemCliSendItem6F(u32 itemId) {
    return Find(itemId) ? Send({0x6f, itemId}) : 0;
}

namespace {

// Where a move or split goes: the bag id, or 0 when it cannot go there.
u32 MoveTarget(const CItem* item, i32 bagSlot, u32 slot) {
    if (!Ctx()->player)
        return 0;
    // A negative slot asks for the first basic bag with room. When all are full the answer is 21,
    // which the next line turns into no bag and so a refusal.
    const u32 at = bagSlot < 0 ? FirstNonFull() : (u32)bagSlot;
    const CBag* bag = at < ITEM_BAG_SLOTS ? PlayerBag(at) : nullptr;
    if (!bag)
        return 0;
    // Moving an item onto the place it already has would change nothing, so no request is made of
    // it.
    if (item->containerBag == bag && item->slot == slot)
        return 0;
    return bag->bagId;
}

}  // namespace

u32 ItemCliSendMove(u32 itemId, i32 bagSlot, u32 slot) {
    const CItem* item = Find(itemId);
    const u32 bagId = item ? MoveTarget(item, bagSlot, slot) : 0;
    return bagId ? Send({0x71, itemId, bagId, slot & 0xFF}) : 0;
}

u32 ItemCliSendAuxBag(u32 bagSlot) {
    // Slot 6 is the only one accepted, and its bag must exist because the message carries the
    // bag's id, not the slot.
    if (bagSlot != 6)
        return 0;
    const CBag* bag = PlayerBag(6);
    return bag ? Send({0x72, bag->bagId}) : 0;
}

u32 ItemCliSendBagOrder(i32 bagSlot, i32 value) {
    // The signs are tested before the casts; a negative value would otherwise be cut to a byte and
    // sent as a large one, -1 as 255.
    if (bagSlot < 0 || value < 0 || !PlayerBag((u32)bagSlot))
        return 0;
    return Send({0x73, (u32)bagSlot & 0xFF, (u32)value & 0xFF});
}

u32 ItemCliSendSplit(u32 itemId, u32 quantity, i32 bagSlot, u32 slot) {
    const CItem* item = Find(itemId);
    // Asking for the whole stack is allowed; only more than the item holds is refused.
    if (!item || item->quantity < quantity)
        return 0;
    const u32 bagId = MoveTarget(item, bagSlot, slot);
    return bagId ? Send({0x74, itemId, quantity, bagId, slot & 0xFF}) : 0;
}

u32 ItemCliSendTransfer(u32 targetInventoryId, u32 sourceId, u32 targetId) {
    if (!targetInventoryId || !sourceId || !targetId || !FindInventory(targetInventoryId) || !Find(sourceId) ||
        !Find(targetId))
        return 0;
    return Send({0x76, targetInventoryId, sourceId, targetId});
}

u32 ItemCliSend77() {
    return Send({0x77});
}
u32 ItemCliSend78() {
    return Send({0x78});
}
u32 ItemCliSend79() {
    return Send({0x79});
}
u32 ItemCliSend7A(u32 value) {
    return Send({0x7a, value & 0xFF});
}

u32 ItemCliSendGoldTransfer(u32 carried, u32 stored) {
    return Send({0x7b, carried, stored});
}

u32 ItemCliSendMoveBag(u32 bagItemId, u32 bagSlot, u32 value) {
    const CItem* item = Find(bagItemId);
    // The bag item must already be serving as a bag, the counterpart of the test in
    // ItemCliSendUseBag.
    if (!item || item->data.type != ITEM_TYPE_BAG || !item->providedBag || !Ctx()->player)
        return 0;
    const CBag* bag = PlayerBag(bagSlot);
    // A bagSlot without a bag is not refused here but sent as bag id 0. The value goes out one
    // higher, so 0 is sent as 1.
    return Send({0x7c, bagItemId, bag ? bag->bagId : 0, (value + 1) & 0xFF});
}

u32 ItemCliSend7D(u32 itemId) {
    return itemId && Find(itemId) ? Send({0x7d, itemId}) : 0;
}

u32 ItemCliSend7E(u32 value, u32 upgradeItemId) {
    return upgradeItemId && Find(upgradeItemId) ? Send({0x7e, value & 0xFF, upgradeItemId}) : 0;
}

u32 ItemCliSend7F(u32 targetInventoryId, u32 targetItemId) {
    if (!targetInventoryId || !targetItemId || !FindInventory(targetInventoryId) || !Find(targetItemId))
        return 0;
    return Send({0x7f, targetInventoryId, targetItemId});
}

u32 ItemCliSend80() {
    return Send({0x80});
}
u32 ItemCliSend81() {
    return Send({0x81});
}

u32 ItemCliSendDyeSlot(u32 equipSlot, u32 colour) {
    // Equipment slots 0 to 8 and colours 0 to 13 pass; slot 9, which means not equipped, has
    // nothing to dye.
    if (equipSlot >= ITEM_EQUIP_SLOTS || colour >= 14)
        return 0;
    return Send({0x83, equipSlot, colour});
}

u32 ItemCliRequestEquipSpec(u32 inventoryId) {
    CInventory* inv = FindInventory(inventoryId);
    if (!inv)
        return 0;
    // The buffer is made on the first request and reused by later ones for the same inventory.
    if (!inv->spec)
        inv->spec = new ItemEquipSpec{};
    // Cleared before sending so that an earlier specification is not read as the answer to this
    // request. From here ItemCliGetEquipSpec refuses, even if the send itself fails.
    inv->specValid = false;
    return Send({0x84, inventoryId});
}

u32 ItemCliSendPvpItemUnlock(u32 inventoryId, u32 pvpItem, u32 unlockCount, const u32* unlockIds, u32 colour,
                             u32 equipSlot, u32 value) {
    // equipSlot may be 9 here, meaning not equipped, which is why the test is looser than in
    // ItemCliSendDyeSlot.
    if (!FindInventory(inventoryId) || unlockCount > ITEM_UPGRADE_SLOTS || pvpItem >= 340 ||
        equipSlot > ITEM_EQUIP_SLOTS)
        return 0;
    // The ids are packed as 16-bit words. At most 3 are allowed, so 6 of the 8 bytes can be used
    // and the rest stay 0.
    u8 bytes[8] = {};
    for (u32 i = 0; i < unlockCount; ++i) {
        // An id below 390 fits in 16 bits, so the narrowing below loses nothing. One id out of
        // range refuses the whole request before anything is sent.
        if (unlockIds[i] >= 390)
            return 0;
        const u16 id = (u16)unlockIds[i];
        memcpy(bytes + 2 * i, &id, 2);
    }
    return Send({0x85, inventoryId, pvpItem, unlockCount, (uintptr_t)bytes, colour & 0xFF, equipSlot, value & 0xFF});
}
