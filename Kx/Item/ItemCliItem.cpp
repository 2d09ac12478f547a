// Item records: the table by id, the general and detail parts, values, destruction, the files
// asked for on an item's behalf, and the reset of the whole client.
#include <cstring>

#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Item/ItemName.h"

namespace ItemClient {

namespace {

// Keeps the client's item records and takes them through their life. An item is made or refreshed
// by its general part, which drops any old detail, and completed by its detail part, which builds
// the names. Ids below ITEM_DIRECT_IDS index an array and the others go through a hash table, so
// finding, creating, walking and destroying must treat both. Files wanted for items are gathered
// in one table, with a single completion callback shared by the items waiting. This state lives in
// the shared Context, and the reset takes down inventories and bags before the item records.
constexpr u32 FILE_TOP_BIT = 0x80000000;
constexpr u32 DOWNLOAD_FLAGS_ITEM = 0x14;

void ReleaseDetail(CItem* item) {
    item->code.clear();
    item->customText.clear();
    item->hasCustomText = false;
    item->baseName.clear();
    item->hasBaseName = false;
    item->fullName.clear();
    item->singleName.clear();
    item->detailText.clear();
    item->internalFlags &= (u8)~ITEM_INTERNAL_DETAIL;
}

// The mark is cleared and the waiting list swapped out before any message goes, so a listener that
// asks for more files starts a new list and callback instead of changing the list being walked
// here.
void FilesReady() {
    Context* c = Ctx();
    c->callbackRegistered = false;
    std::vector<u32> waiting;
    waiting.swap(c->waiting);
    for (FileDef* f = c->files.Head(); f; f = c->files.Next(f))
        f->loaded = true;
    for (u32 id : waiting)
        Broadcast(UI_MSG_ITEM_FILES_READY, {id});
}

}  // namespace

// The code count passed on includes the terminator that SetDetail puts at the end. With single
// false the old singleName stays, as when Quantity changes only the count.
void ComposeNames(CItem* item, bool single) {
    ItemNameInput in{item->baseName.c_str(), item->quantity, item->data.type, 0, 0xFF, item->data.flags,
                     item->data.unitValue, item->value, (u32)item->code.size(), item->code.data()};
    ItemNameOutput out;
    ItemNameCompose(in, &out);
    item->fullName = out.name;
    if (single)
        item->singleName = out.single;
    item->detailText = out.extra;
}

CItem* Find(u32 id) {
    Context* c = Ctx();
    if (id < ITEM_DIRECT_IDS)
        return id < c->itemArray.size() ? c->itemArray[id] : nullptr;
    FarItem* far = c->itemFar.FindU32(id);
    return far ? far->item : nullptr;
}

CItem* Create(u32 id) {
    Context* c = Ctx();
    CItem* item = new CItem;
    item->id = id;
    if (id < ITEM_DIRECT_IDS) {
        // The array grows just far enough for the id and the gap is filled with null, which Find
        // returns for ids not yet made: a first item 5 gives six slots, with 0 to 4 null.
        if (id >= c->itemArray.size())
            c->itemArray.resize(id + 1, nullptr);
        c->itemArray[id] = item;
    } else {
        FarItem* far = new FarItem{id, {}, item};
        c->itemFar.Add(far, HashU32(&far->id));
    }
    return item;
}

// proc must not destroy a far item, since the walk reads that record's link after the call, nor
// create a near one, since that may resize the array being walked.
void ForEachItem(void (*proc)(CItem*, void*), void* arg) {
    Context* c = Ctx();
    for (CItem* item : c->itemArray) {
        if (item)
            proc(item, arg);
    }
    for (FarItem* far = c->itemFar.Head(); far; far = c->itemFar.Next(far))
        proc(far->item, arg);
}

// Assignment and bag place are undone while the record is still whole and can be found by id. A
// near slot is set to null rather than removed, so other ids keep their index.
void Destroy(CItem* item) {
    Context* c = Ctx();
    Unassign(item);
    Detach(item);
    ReleaseDetail(item);
    const u32 id = item->id;
    if (id < ITEM_DIRECT_IDS) {
        c->itemArray[id] = nullptr;
    } else if (FarItem* far = c->itemFar.FindU32(id)) {
        c->itemFar.Unlink(far);
        delete far;
    }
    delete item;
}

void AnnounceChange(CItem* item) {
    if (item->agentId && Procs().itemViewRefresh)
        Procs().itemViewRefresh(item->agentId);
    Broadcast(UI_MSG_ITEM_CHANGED, {item->id});
    if (Procs().compositeOnItemChanged)
        Procs().compositeOnItemChanged(item->id);
}

// Returns whether the item was there before, which the message handlers use to decide on a change
// notice. An existing item keeps its value and inventory bit but loses its assignment and detail,
// so SetDetail must follow before it has names again.
bool SetGeneral(const GeneralPart& g) {
    CItem* item = Find(g.id);
    const bool existed = item != nullptr;
    u8 keep = 0;
    u32 value = 0;
    if (item) {
        keep = item->internalFlags & ITEM_INTERNAL_INVENTORY;
        value = item->value;
        Unassign(item);
        ReleaseDetail(item);
    } else {
        item = Create(g.id);
    }
    if (!(g.fileId & ~FILE_TOP_BIT)) {
        if (item->hasBaseName)
            LogMsg(2, "FileId=0, item name=%d. type=%d", item->id, g.type);
        else
            LogMsg(2, "FileId=0, type=%d", g.type);
    }
    item->data.fileId = g.fileId & ~FILE_TOP_BIT;
    item->data.type = (u8)g.type;
    item->data.dyeTint = (u8)g.dyeTint;
    item->data.dyeColour = (u16)g.dyeColour;
    item->data.unitValue = g.unitValue;
    item->data.flags = g.flags;
    item->quantity = 1;
    // Zero means no formula, so the number arrives one higher than it is stored: 1 gives formula 0
    // and 5 gives formula 4.
    if (g.formulaPlus1) {
        item->formula = (u16)(g.formulaPlus1 - 1);
        item->formulaValue = (u8)g.formulaValue;
    } else {
        item->formula = ITEM_FORMULA_NONE;
        item->formulaValue = 0;
    }
    item->profession = ITEM_PROFESSION_ANY;
    item->internalFlags = keep;
    item->value = value;
    if (!item->InInventory()) {
        // An item a detached bag still lists leaves that slot with its place.
        if (HoldsItself(item)) {
            item->containerBag->slots[item->slot] = nullptr;
            --item->containerBag->count;
        }
        item->containerBag = nullptr;
        item->slot = 0;
        item->setMask = 0;
    }
    // The top bit asks for the file to be fetched and is not part of the id: 0x80001234 is stored
    // as 0x1234 and requested under that number. Composite items are left out.
    if ((g.fileId & FILE_TOP_BIT) && !(g.flags & ITEM_FLAG_COMPOSITE)) {
        const u32 file = item->data.fileId;
        FileTableAdd(item->id, 1, &file);
    }
    return existed;
}

void SetDetail(CItem* item, const DetailPart& d) {
    item->definition = d.definition;
    item->quantity = (u16)d.quantity;
    item->code.resize(d.codeCount);
    for (u32 i = 0; i < d.codeCount; ++i)
        item->code[i] = LoadLe32(d.code + 4 * i);
    // A code that already ends with the terminator is kept as it came.
    if (item->code.empty() || item->code.back() != ITEM_CODE_TERMINATOR)
        item->code.push_back(ITEM_CODE_TERMINATOR);
    char16_t name[ITEM_CODE_MAX];
    for (u32 i = 0; i < ITEM_CODE_MAX; ++i)
        name[i] = LoadLe16(d.baseName + 2 * i);
    // The last unit is overwritten with zero so that a name filling the whole array still ends.
    name[ITEM_CODE_MAX - 1] = 0;
    item->baseName = TextAcceptServerCoded(name, ITEM_CODE_MAX);
    item->hasBaseName = true;
    ComposeNames(item, true);
    item->internalFlags |= ITEM_INTERNAL_DETAIL;
}

// The value is stored even when there is no detail yet, because SetDetail composes the names from
// it later.
void SetValue(CItem* item, u32 value) {
    item->value = value;
    if (item->HasDetail())
        ComposeNames(item, true);
    AnnounceChange(item);
}

const u32* CodeFind(const CItem* item, u32 codeId) {
    for (const u32& word : item->code) {
        if (word == ITEM_CODE_TERMINATOR)
            break;
        // The code id is the ten bits from bit 20 up: 0xA4800105 shifted gives 0xA48, and the mask
        // leaves 0x248.
        if (((word >> 20) & 0x3FF) == codeId)
            return &word;
    }
    return nullptr;
}

void FileTableAdd(u32 itemId, u32 count, const u32* fileIds) {
    Context* c = Ctx();
    bool added = false;
    for (u32 i = 0; i < count; ++i) {
        const u32 id = fileIds[i];
        if (c->files.FindU32(id))
            continue;
        FileDef* f = new FileDef{id, {}, false};
        c->files.Add(f, HashU32(&f->fileId));
        added = true;
    }
    // One new id is enough to send the whole array, known ids included. When all are known nothing
    // is requested, but with notify on the item still waits for the callback below.
    if (added && Procs().requestFiles)
        Procs().requestFiles(count, fileIds, DOWNLOAD_FLAGS_ITEM);
    if (!c->notify)
        return;
    // The item goes on the list and the mark is set before the call, which may run the
    // callback at once; the callback clears the mark.
    c->waiting.push_back(itemId);
    if (!c->callbackRegistered) {
        c->callbackRegistered = true;
        if (Procs().callWhenDone)
            Procs().callWhenDone(FilesReady, true);
        else
            FilesReady();
    }
}

void FileTableClear() {
    Context* c = Ctx();
    while (FileDef* f = c->files.Head()) {
        c->files.Unlink(f);
        delete f;
    }
    if (c->callbackRegistered && Procs().removeCallback)
        Procs().removeCallback(FilesReady);
    c->callbackRegistered = false;
    // With notify off, FileTableAdd still records and requests files but puts no item on the
    // waiting list.
    c->notify = false;
    c->waiting.clear();
}

void Reset() {
    Context* c = Ctx();
    InventoryDestroyAll();
    BagReleaseAll();
    for (u32 id = 0; id < c->itemArray.size(); ++id) {
        if (CItem* item = c->itemArray[id])
            Destroy(item);
    }
    c->itemArray.clear();
    c->itemArray.shrink_to_fit();
    // Destroy unlinks the record of the item it is given, so the head changes each round and the
    // loop ends with an empty table.
    while (FarItem* far = c->itemFar.Head())
        Destroy(far->item);
    FileTableClear();
    c->pending.clear();
    for (u32 i = 0; i < ITEM_MARKET_LISTS; ++i) {
        if (c->markets[i]) {
            delete c->markets[i];
            // Set to null before the message, so a listener that looks at the slot finds no list
            // rather than a deleted one.
            c->markets[i] = nullptr;
            Broadcast(UI_MSG_ITEM_MARKET_LIST, {i});
        }
    }
}

}  // namespace ItemClient
