// The item client's server messages: each handler reads its decoded record (one 32-bit cell a
// field, texts of their field's units, a repeated group as its count and then its cells) and
// hands the work to the records and inventories; the notices go on as UI messages. Every
// handler takes its message: what cannot be done is refused and logged, the connection stays.
#include <cstring>
#include <iterator>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCliInt.h"
#include "Net/Msg/MsgReader.h"

namespace ItemClient {

namespace {

// Turns numbered server messages into changes of item, inventory, bag, book and market state, and
// into broadcasts for the UI. A table at the end pairs each message number with a handler; several
// numbers may share one, which can read the number back from the message to tell them apart.
// Handlers take the fields in the order sent, and those that need an existing item look it up
// first. Market quotes take two steps: they pile up in the shared Context until a commit moves
// them into a list.
constexpr u32 BOOKS = 33;
constexpr u32 BOOK_PAGE_UNITS = 8;
constexpr u32 NAME_UNITS = 64;

u32 RefuseMsg(u32 id, const char* what, u32 value = 0) {
    LogMsg(2, "Item message %#x refused: %s (%u)", id, what, value);
    return 1;
}

// The message number is the first four bytes of the record. It is copied out with memcpy, so msg
// needs no particular alignment.
u32 Id(const void* msg) {
    u32 id;
    memcpy(&id, msg, 4);
    return id;
}

// ---- Notices ----

u32 Notice135(const void* msg, void*) {
    CMsgReader r(msg);
    Broadcast(UI_MSG_ITEM_NOTICE_135, {r.U32()});
    return 1;
}
u32 Notice136(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32();
    Broadcast(UI_MSG_ITEM_NOTICE_136, {a, r.U32()});
    return 1;
}
u32 Notice13B(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32();
    const u32 value = r.U32();
    // Other kinds are dropped without a log line. The kind itself is not passed on; listeners get
    // 0 in its place, followed by the value.
    if (kind == 3)
        Broadcast(UI_MSG_ITEM_NOTICE_13B, {0, value});
    return 1;
}
u32 Ignored(const void*, void*) {
    return 1;
}
u32 Notice153(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 item = r.U32();
    const u32 a = r.U32();
    Broadcast(UI_MSG_ITEM_NOTICE_153, {item, a, r.U32()});
    return 1;
}
u32 Notice15A(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    // Goes on only when both fields agree and are not zero: 7 and 7 sends 7, while 7 and 8, or 0
    // and 0, send nothing.
    if (a && a == b)
        Broadcast(UI_MSG_ITEM_NOTICE_15A, {a});
    return 1;
}
// u16, u32, array(3 of 4).
u32 NoticeFive(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 v16 = r.U32();
    const u32 v32 = r.U32();
    u32 count;
    const u8* values = r.Var(12, &count);
    // Values the message leaves out stay zero, so listeners get five numbers whatever the count:
    // an array of 5 and 9 goes out as 5, 9, 0.
    u32 v[3] = {};
    for (u32 i = 0; i < count && i < 3; ++i)
        memcpy(&v[i], values + 4 * i, 4);
    Broadcast(Id(msg) == 0x162 ? UI_MSG_ITEM_NOTICE_162 : UI_MSG_ITEM_NOTICE_169, {v16, v32, v[0], v[1], v[2]});
    return 1;
}
u32 NoticeNone(const void* msg, void*) {
    switch (Id(msg)) {
        case 0x163: Broadcast(UI_MSG_ITEM_NOTICE_163, {}); break;
        case 0x164: Broadcast(UI_MSG_ITEM_NOTICE_164, {}); break;
        case 0x165: Broadcast(UI_MSG_ITEM_NOTICE_165, {}); break;
        case 0x16a: Broadcast(UI_MSG_ITEM_NOTICE_16A, {}); break;
        default: Broadcast(UI_MSG_ITEM_NOTICE_16B, {}); break;
    }
    return 1;
}
u32 NoticeOne(const void* msg, void*) {
    CMsgReader r(msg);
    Broadcast(Id(msg) == 0x166 ? UI_MSG_ITEM_NOTICE_166 : UI_MSG_ITEM_NOTICE_16C, {r.U32()});
    return 1;
}
u32 Notice167(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    if (Procs().itemViewsNotice)
        Procs().itemViewsNotice(a, b);
    return 1;
}
u32 Notice168(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32();
    Broadcast(UI_MSG_ITEM_NOTICE_168, {a, r.U32()});
    return 1;
}

// ---- Items ----

GeneralPart ReadGeneral(CMsgReader& r) {
    GeneralPart g;
    g.id = r.U32();
    g.fileId = r.U32();
    g.type = r.U32();
    g.dyeTint = r.U32();
    g.dyeColour = r.U32();
    g.formulaPlus1 = r.U32();
    g.formulaValue = r.U32();
    g.flags = r.U32();
    g.unitValue = r.U32();
    return g;
}

// The id is passed in because a message carries it only once: Detail reads it itself, and
// GeneralDetail has it from the general part. The reader must already stand at the definition
// field.
DetailPart ReadDetail(CMsgReader& r, u32 id) {
    DetailPart d;
    d.id = id;
    d.definition = r.U32();
    d.quantity = r.U32();
    d.baseName = r.RawText(NAME_UNITS);
    d.codeCount = r.U32();
    d.code = r.Block(0);
    // SetDetail sizes its code vector by this count and reads that many words, so the cut here is
    // what bounds both.
    if (d.codeCount > ITEM_CODE_MAX)
        d.codeCount = ITEM_CODE_MAX;
    return d;
}

// The market quotes of an item go with it.
void DropQuotes(u32 itemId) {
    Context* c = Ctx();
    for (u32 i = 0; i < ITEM_MARKET_LISTS; ++i) {
        MarketList* list = c->markets[i];
        if (!list)
            continue;
        for (size_t q = 0; q < list->quotes.size(); ++q) {
            if (list->quotes[q].item == itemId) {
                // The last quote fills the hole, so the order of the list is not kept: dropping A
                // from A, B, C leaves C, B. The search stops after one match in each list, and
                // only lists that changed are announced.
                list->quotes[q] = list->quotes.back();
                list->quotes.pop_back();
                Broadcast(UI_MSG_ITEM_MARKET_LIST, {i});
                break;
            }
        }
    }
}

// Used by the message numbers that start an item afresh. With the old record gone, SetGeneral
// finds nothing to carry over, so value and bag place are lost, and it returns false, so no change
// notice follows.
void Recreate(u32 itemId) {
    if (CItem* old = Find(itemId)) {
        Destroy(old);
        DropQuotes(itemId);
    }
}

u32 General(const void* msg, void*) {
    CMsgReader r(msg);
    const GeneralPart g = ReadGeneral(r);
    if (Id(msg) == 0x15e)
        Recreate(g.id);
    // A newly made item is not announced as changed. Find cannot return null here, since
    // SetGeneral has just found or created the record.
    if (SetGeneral(g))
        AnnounceChange(Find(g.id));
    return 1;
}

u32 Detail(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    CItem* item = Find(id);
    if (!item)
        item = Create(id);
    SetDetail(item, ReadDetail(r, id));
    return 1;
}

u32 GeneralDetail(const void* msg, void*) {
    CMsgReader r(msg);
    const GeneralPart g = ReadGeneral(r);
    if (Id(msg) == 0x161)
        Recreate(g.id);
    const bool existed = SetGeneral(g);
    CItem* item = Find(g.id);
    SetDetail(item, ReadDetail(r, g.id));
    // The notice waits until the detail is in place; sent straight after SetGeneral, it would show
    // listeners an item whose names had just been cleared.
    if (existed)
        AnnounceChange(item);
    return 1;
}

u32 Quantity(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    CItem* item = Find(id);
    if (!item)
        return RefuseMsg(Id(msg), "item", id);
    // The names are composed again from the base name and code, which only the detail part
    // supplies, so a quantity without them is refused.
    if (!item->HasDetail())
        return RefuseMsg(Id(msg), "item->IsDetailHigh()", id);
    item->quantity = (u16)r.U32();
    ComposeNames(item, false);
    AnnounceChange(item);
    return 1;
}

u32 CustomText(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    CItem* item = Find(id);
    if (!item)
        return RefuseMsg(Id(msg), "item", id);
    // Characters shown as they are (a literal parameter): the word values that steer coded
    // strings are left out.
    item->customText.clear();
    // At most 31 units are read and a zero ends the text early. An empty text still counts as
    // custom, because hasCustomText is set either way.
    for (u32 i = 0; i < 31; ++i) {
        const char16_t c = LoadLe16(r.Block(2));
        if (!c)
            break;
        if (c >= STRING_CHAR_FIRST)
            item->customText += c;
    }
    item->hasCustomText = true;
    AnnounceChange(item);
    return 1;
}

// The item is not looked up, so the file may be named before the item's record exists; the id only
// goes on the waiting list for the files-ready message.
u32 FileOfItem(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 file = r.U32();
    FileTableAdd(id, 1, &file);
    return 1;
}

u32 Value(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    CItem* item = Find(id);
    if (!item)
        return RefuseMsg(Id(msg), "item", id);
    // Only 0x154 carries a value field. The other number, 0x155, sets the value back to 0 and
    // reads nothing more.
    SetValue(item, Id(msg) == 0x154 ? r.U32() : 0);
    return 1;
}

u32 Profession(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    CItem* item = Find(id);
    if (!item)
        return RefuseMsg(Id(msg), "item", id);
    // SetGeneral puts this back to ITEM_PROFESSION_ANY, so the message has to come after the
    // general part to last. No change notice is sent.
    item->profession = (u8)r.U32();
    return 1;
}

u32 Unassign158(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 value = r.U32();
    CItem* item = Find(id);
    if (!item)
        return RefuseMsg(Id(msg), "item", id);
    Unassign(item);
    // Only the stored copy of the flags is changed; the next general part for this item overwrites
    // them all.
    item->data.flags &= ~ITEM_FLAG_2000;
    if (item->agentId && Procs().itemViewSetValue)
        Procs().itemViewSetValue(item->agentId, value);
    return 1;
}

// Zero in either field means that side is absent. Replacement 7 for item 7 only reports it kept; 9
// for 7 destroys 7 and then announces 9; 9 for 0 only announces 9. If the old item is unknown the
// message is refused, and the replacement is not announced either.
u32 Replace(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 replacement = r.U32();
    const u32 id = r.U32();
    if (replacement && replacement == id) {
        Broadcast(UI_MSG_ITEM_KEPT, {id});
        return 1;
    }
    if (id) {
        CItem* item = Find(id);
        if (!item)
            return RefuseMsg(Id(msg), "item", id);
        Destroy(item);
        // Sent after the record is gone, so listeners get the bare id and Find no longer returns
        // the item.
        Broadcast(UI_MSG_ITEM_DESTROYED, {id});
    }
    if (replacement)
        Broadcast(UI_MSG_ITEM_REPLACED, {replacement});
    return 1;
}

u32 BookPage(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 book = r.U32();
    const u32 page = r.U32();
    if (book >= BOOKS)
        return RefuseMsg(Id(msg), "book", book);
    Context* c = Ctx();
    if (c->bookPages.size() <= book)
        c->bookPages.resize(book + 1);
    std::vector<BookEntry>& row = c->bookPages[book];
    if (row.size() <= page)
        row.resize(page + 1);
    BookEntry& entry = row[page];
    for (auto& text : entry.texts) {
        char16_t units[BOOK_PAGE_UNITS];
        for (u32 i = 0; i < BOOK_PAGE_UNITS; ++i)
            units[i] = LoadLe16(r.Block(2));
        // The eighth unit is always replaced by zero, so each text holds at most seven units.
        units[BOOK_PAGE_UNITS - 1] = 0;
        text = TextAcceptServerCoded(units, BOOK_PAGE_UNITS);
    }
    entry.present = true;
    return 1;
}

// ---- Inventories and bags ----

u32 InvCreate(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32();
    InventoryCreate(inv, r.U32());
    return 1;
}
u32 InvDestroy(const void* msg, void*) {
    CMsgReader r(msg);
    InventoryDestroy(r.U32());
    return 1;
}
u32 BagCreateMsg(const void* msg, void*) {
    CMsgReader r(msg);
    // Separate declarators are evaluated in order, so the fields are read as sent. Only the last
    // read may sit inside the call, because C++ does not fix the order in which arguments are
    // evaluated.
    const u32 inv = r.U32(), type = r.U32(), slot = r.U32(), bag = r.U32(), size = r.U32();
    BagCreate(inv, type, slot, bag, size, r.U32());
    return 1;
}
u32 BagAsBasicMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), slot = r.U32(), bag = r.U32(), size = r.U32();
    BagAsBasic(inv, slot, bag, size, r.U32());
    return 1;
}
u32 PutMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), item = r.U32(), bag = r.U32();
    if (Id(msg) == 0x13d)
        ItemPut(inv, item, bag, r.U32());
    else
        ItemMove(inv, item, bag, r.U32());
    return 1;
}
u32 TakeOffMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), item = r.U32(), bag = r.U32();
    BagTakeOff(inv, item, bag, r.U32());
    return 1;
}
u32 GoldMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32();
    const u32 amount = r.U32();
    switch (Id(msg)) {
        case 0x13f: GoldAdd(inv, amount, false); break;
        case 0x140: GoldAdd(inv, amount, true); break;
        // Taking gold away is adding the negative in unsigned arithmetic: an amount of 5 becomes
        // 0xFFFFFFFB, and adding that to a 32-bit 20 wraps round to 15.
        case 0x14e: GoldAdd(inv, 0u - amount, false); break;
        default: GoldAdd(inv, 0u - amount, true); break;
    }
    return 1;
}
u32 BagMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32();
    const u32 bag = r.U32();
    if (Id(msg) == 0x142)
        BagCompact(inv, bag);
    else
        BagDetach(inv, bag);
    return 1;
}
u32 ResizeMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), bag = r.U32();
    BagResize(inv, bag, r.U32());
    return 1;
}
u32 SetContentsMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), set = r.U32(), weapon = r.U32();
    WeaponSetContents(inv, set, weapon, r.U32());
    return 1;
}
u32 SetActiveMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32();
    WeaponSetActive(inv, r.U32());
    return 1;
}
u32 SwapBagsMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), a = r.U32();
    BagsSwap(inv, a, r.U32());
    return 1;
}
u32 TakeOutMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32();
    const u32 item = r.U32();
    // 0x14c takes the item out; the other number in the table, 0x150, sets the bundle from the
    // same two fields.
    if (Id(msg) == 0x14c)
        ItemTakeOut(inv, item);
    else
        BundleSet(inv, item);
    return 1;
}
u32 SwapItemsMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 inv = r.U32(), a = r.U32();
    ItemsSwap(inv, a, r.U32());
    return 1;
}

u32 EquipSpec(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 invId = r.U32();
    CInventory* inv = FindInventory(invId);
    if (!inv || !inv->spec)
        return 1;  // never asked for
    u32 count = r.U32();
    if (count > 7)
        return RefuseMsg(Id(msg), "entries", count);
    // The entries are filled in on a copy, so a message refused halfway leaves the inventory's
    // present spec untouched. Entries past the new count keep their old contents.
    ItemEquipSpec spec = *inv->spec;
    spec.count = count;
    for (u32 e = 0; e < count; ++e) {
        const u32 slot = r.U32(), pvp = r.U32(), unlocks = r.U32();
        u32 ids[3];
        // Three ids are read whatever the unlock count, to keep the reader in step with the colour
        // and the next entry.
        for (u32& id : ids)
            id = r.U32();
        const u32 colour = r.U32();
        if (unlocks > ITEM_UPGRADE_SLOTS)
            return RefuseMsg(Id(msg), "unlock count", unlocks);
        u32* w = spec.entries[e];
        w[0] = slot;
        w[1] = pvp;
        w[2] = unlocks;
        // Cells 3 to 5 hold the ids and cell 6 the colour. With one unlock only cell 3 is written,
        // while 4 and 5 keep what they held before, so readers must go by the count in cell 2.
        for (u32 i = 0; i < unlocks; ++i)
            w[3 + i] = ids[i];
        w[6] = colour;
    }
    *inv->spec = spec;
    inv->specValid = true;
    Broadcast(UI_MSG_ITEM_EQUIP_SPEC, {invId});
    return 1;
}

// ---- Market ----

u32 Quote(const void* msg, void*) {
    CMsgReader r(msg);
    MarketQuote q;
    q.item = r.U32();
    q.value1 = r.U32();
    q.value2 = r.U32();
    // The message gives an age in seconds, which is turned into a time on the local clock: 40
    // received at second 1000 is stored as 960.
    q.time = TimeGetSeconds() - r.U32();
    Ctx()->pending.push_back(q);
    return 1;
}

u32 Commit(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 index = r.U32();
    const u32 value = r.U32();
    if (index >= ITEM_MARKET_LISTS)
        return RefuseMsg(Id(msg), "list", index);
    Context* c = Ctx();
    // A reference to the slot itself, so a list made here is owned by the Context from then on;
    // Reset deletes it.
    MarketList*& list = c->markets[index];
    if (!list)
        list = new MarketList;
    // Clearing before the swap leaves pending empty for the next round of quotes. The commit
    // replaces the whole list, so one with no quotes waiting empties it.
    list->quotes.clear();
    list->quotes.swap(c->pending);
    list->value = value;
    Broadcast(UI_MSG_ITEM_MARKET_LIST, {index});
    return 1;
}

// ---- Assignment ----

u32 AssignMsg(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 assignee = r.U32();
    f32 seconds;
    const u32 bits = r.U32();
    // The cell holds the bits of a float, not a whole number, so they are copied and not
    // converted: 0x3F800000 becomes 1.0 seconds.
    memcpy(&seconds, &bits, 4);
    CItem* item = Find(id);
    if (!item)
        return RefuseMsg(Id(msg), "item", id);
    if (!item->HasDetail())
        return RefuseMsg(Id(msg), "item->IsDetailHigh()", id);
    Assign(item, assignee, seconds);
    return 1;
}

// Entries must be matched by their number and not by position: 0x149 has no entry, and 0x15c
// stands before 0x15b. A handler shared by several numbers treats some of them in its default or
// else branch, so a number added to such a row needs its own case there.
const ProtoHandler s_handlers[] = {
    {0x134, AssignMsg},        {0x135, Notice135},      {0x136, Notice136},     {0x137, BookPage},
    {0x138, Quantity},      {0x139, CustomText},     {0x13a, FileOfItem},    {0x13b, Notice13B},
    {0x13c, Ignored},       {0x13d, PutMsg},         {0x13e, BagCreateMsg},  {0x13f, GoldMsg},
    {0x140, GoldMsg},       {0x141, InvDestroy},     {0x142, BagMsg},        {0x143, InvCreate},
    {0x144, InvDestroy},    {0x145, BagAsBasicMsg},  {0x146, SetContentsMsg}, {0x147, SetActiveMsg},
    {0x148, ResizeMsg},     {0x14a, PutMsg},         {0x14b, SwapBagsMsg},   {0x14c, TakeOutMsg},
    {0x14d, BagMsg},        {0x14e, GoldMsg},        {0x14f, GoldMsg},       {0x150, TakeOutMsg},
    {0x151, SwapItemsMsg},  {0x152, TakeOffMsg},     {0x153, Notice153},     {0x154, Value},
    {0x155, Value},         {0x156, Quote},          {0x157, Commit},        {0x158, Unassign158},
    {0x159, Profession},    {0x15a, Notice15A},      {0x15c, Replace},       {0x15b, EquipSpec},
    {0x15d, General},       {0x15e, General},        {0x15f, Detail},        {0x160, GeneralDetail},
    {0x161, GeneralDetail}, {0x162, NoticeFive},     {0x163, NoticeNone},    {0x164, NoticeNone},
    {0x165, NoticeNone},    {0x166, NoticeOne},      {0x167, Notice167},     {0x168, Notice168},
    {0x169, NoticeFive},    {0x16a, NoticeNone},     {0x16b, NoticeNone},    {0x16c, NoticeOne},
};

}  // namespace

}  // namespace ItemClient

// The table is static, so the pointer stays valid for the whole run and the caller must not free
// it. The count follows the table when rows are added.
const ProtoHandler* ItemCliGetHandlers(u32* count) {
    *count = (u32)std::size(ItemClient::s_handlers);
    return ItemClient::s_handlers;
}
