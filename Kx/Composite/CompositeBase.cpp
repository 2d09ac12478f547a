// What monster and player composites share: the model, the nine equipment slots with the items
// worn in them (and the costume parts that stand in for some), and the item models linked at the
// skeleton's four attach points.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Composite/CompositeModules.h"
#include "Kx/Const/ConstCostume.h"

using namespace IComposite;

namespace {

// The attach-point keys of the four links.
constexpr u32 s_actionPoint[LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

// Linked items take the holder's link scale; a holder whose own is 1 scales them by its height
// when that lies outside the usual range.
constexpr float LINK_HEIGHT_LOW = 48.0f, LINK_HEIGHT_HIGH = 96.0f, LINK_HEIGHT_NORMAL = 72.0f;
// Heights inside 48 to 96 leave the scale at 1. Outside it the quotient passes a limit at once: 40
// / 72 is about 0.56 and becomes 0.8, 100 / 72 is about 1.39 and becomes 1.2.
constexpr float LINK_SCALE_MIN = 0.8f, LINK_SCALE_MAX = 1.2f;
constexpr u32 LINK_MODEL_FLAGS = MODEL_CREATE_NO_IMPOSTOR;

// The costume slots, and the slots whose parts a body costume gives (its parts 3, 1, 0, 2).
constexpr u32 SLOT_HEAD = 4, SLOT_COSTUME_BODY = 7, SLOT_COSTUME_HAT = 8;
constexpr u32 s_bodySlots[] = {5, 3, 6, 2};
// Slot 6 is reached as the final fallback, so other slots must be filtered out first, as
// CostumePart does with IsBodySlot.
constexpr u32 BodyPartOfSlot(u32 slot) {
    return slot == 2 ? 3 : slot == 3 ? 1 : slot == 5 ? 0 : 2;
}
// A costume part is worn as a composite item with a custom colour.
constexpr u32 COSTUME_PART_FLAGS = ITEM_COLOR_FLAG_NEW_FORM | ITEM_FLAG_COMPOSITE | 0x2;


// The links that show an item of the type (bit i: link i).
u32 LinksOfType(u32 type) {
    switch (type) {
        case 5: case 12: case 15: case 35: return 0x1;
        case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42: return 0x2;
        case 16: return 0x4;
        case 24: return 0x8;
        case 32: return 0x3;
        default: return 0;
    }
}

bool IsBodySlot(u32 slot) {
    return slot == 2 || slot == 3 || slot == 5 || slot == 6;
}

bool HasCustomColor(const ItemData& data) {
    return (data.flags & ITEM_COLOR_FLAG_NEW_FORM) != 0;
}

}  // namespace

namespace IComposite {

u32 ReadAgentParts(u32 agentId, u32 ids[AGENT_PARTS_MAX]) {
    u32 count = 0, index = 0, id = 0;
    while (CharCliCharacterEnumCompositeData(agentId, &index, &id)) {
        // The test comes after an id has been fetched, so exactly AGENT_PARTS_MAX parts pass
        // without a message; only one more causes the truncation. The ids already stored are kept.
        if (count == AGENT_PARTS_MAX) {
            LogMsg(2,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry "
                   "was truncated.",
                   AGENT_PARTS_MAX);
            break;
        }
        ids[count++] = id;
    }
    return count;
}

bool AgentIsComposite(u32 agentId) {
    const u32* record = CharCliAgentGetCharRecord(agentId);
    return record && (record[CHAR_RECORD_CLASS_FLAGS] & CLASS_FLAG_COMPOSITE);
}

CICompositeBase::CICompositeBase() {
    // Slot 0 is a valid equipment slot, so an unused link needs its own marker instead of zero.
    for (u8& slot : m_linkSlot)
        slot = LINK_NO_SLOT;
    // Membership in this list is what lets CompositeOnItemChanged find the composite.
    S().all.LinkTail(this);
}

CICompositeBase::~CICompositeBase() {
    ASSERTMSG(!m_refCount, "!m_refCount");
    for (u32 link = 0; link < LINKS; ++link)
        if (m_linkModels[link]) {
            // The linked models are detached while m_model is still open, since the unlink call
            // needs both handles.
            ModelUnlink(m_model, s_actionPoint[link], m_linkModels[link]);
            HandleClose(m_linkModels[link]);
        }
    HandleCloseSafe(m_model);
}

void CICompositeBase::Queue() {
    TList<CICompositeBase>& updates = S().updates;
    // Several changes between two refreshes queue the composite once; the invalid bits collect
    // what has to be rebuilt.
    if (!updates.IsLinked(this))
        updates.LinkTail(this);
}

u32 CICompositeBase::SlotItemId(u32 slot) const {
    ASSERTMSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    return m_slotItemId[slot];
}

HModel CICompositeBase::SlotModel(u32 slot) const {
    // An item shown at two links yields the model of the lower link. The handle stays owned by the
    // composite.
    for (u32 link = 0; link < LINKS; ++link)
        if (m_linkSlot[link] == slot && m_linkModels[link])
            return m_linkModels[link];
    return nullptr;
}

u32 CICompositeBase::GetItemClassFlags(u32 slot) {
    const HModel model = SlotModel(slot);
    return model ? ModelGetClassFlags(model) : 0;
}

void CICompositeBase::AddItem(u32 slot) {
    // The links are chosen from the stored item data, so SetSlotItem must write m_slotItemData
    // before calling this. A link has one owner: the slot added last takes it over from another
    // slot.
    const u32 links = LinksOfType(m_slotItemData[slot].type);
    for (u32 link = 0; link < LINKS; ++link)
        if (links & (1u << link)) {
            m_linkSlot[link] = (u8)slot;
            m_linkInvalid |= (u8)(1u << link);
        }
    Queue();
}

void CICompositeBase::RemoveItem(u32 slot) {
    for (u32 link = 0; link < LINKS; ++link)
        if (m_linkSlot[link] == slot) {
            // Only the ownership changes here. The old model stays attached until the queued
            // update runs RebuildLink, which takes it down and finds no slot to replace it from.
            m_linkSlot[link] = LINK_NO_SLOT;
            m_linkInvalid |= (u8)(1u << link);
        }
    Queue();
}

void CICompositeBase::RefreshItem(u32 slot) {
    for (u32 link = 0; link < LINKS; ++link)
        if (m_linkSlot[link] == slot)
            m_linkInvalid |= (u8)(1u << link);
    Queue();
}

bool CICompositeBase::Update() {
    return UpdateLinks();
}

bool CICompositeBase::AcceptLinkModel(HModel) {
    return true;
}

// The composite id that a worn costume substitutes for the slot's item (0: none).
u32 CICompositeBase::CostumePart(u32 slot) const {
    const u32 profession = GetProfession();
    // Professions count from 1 in this class but from 0 in the costume tables, hence the
    // subtraction below: profession 1 asks for index 0. Profession 0 or one past the range gets no
    // costume parts.
    if (profession < 1 || profession >= COMPOSITE_PROFESSIONS)
        return 0;
    if (IsBodySlot(slot)) {
        if (!m_slotItemId[SLOT_COSTUME_BODY])
            return 0;
        // The worn costume item is recognised by its file id, so the costume slot's data must be
        // up to date before the slots it covers are worked out.
        const u32 set = ConstCostumeFindBody(m_slotItemData[SLOT_COSTUME_BODY].fileId, 0);
        return set ? ConstCostumeGetBodySlot(set, BodyPartOfSlot(slot), profession - 1) : 0;
    }
    if (slot == SLOT_HEAD) {
        if (!m_slotItemId[SLOT_COSTUME_HAT])
            return 0;
        const u32 set = ConstCostumeFindHat(m_slotItemData[SLOT_COSTUME_HAT].fileId, 0);
        return set ? ConstCostumeGetHatKey(set, profession - 1) : 0;
    }
    return 0;
}

// The costume part in place of the item: a custom-coloured composite item, coloured by the
// costume slots' dye or by the costume item's own colour.
void CICompositeBase::ApplyCostume(u32 slot, u32 costume, u32 dyeColor, ItemData* data) const {
    data->fileId = costume;
    data->flags |= COSTUME_PART_FLAGS;
    // A costume slot keeps the item's own colour unless a dye is given. The slots it covers ignore
    // their own dye and copy colour and tint from the costume item.
    if (slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HAT) {
        if (dyeColor)
            data->dyeColour = (u16)dyeColor;
        return;
    }
    const ItemData& owner = m_slotItemData[slot == SLOT_HEAD ? SLOT_COSTUME_HAT : SLOT_COSTUME_BODY];
    data->dyeColour = owner.dyeColour;
    data->dyeTint = owner.dyeTint;
}

ItemData CICompositeBase::SlotData(u32 slot, u32 itemId, u32 dyeColor, u32 costume) const {
    // Item id 0 or an unknown item starts from zeroed data, so costume and dye are applied to a
    // blank record.
    ItemData data{};
    if (const ItemData* item = itemId ? ItemCliGetData(itemId) : nullptr)
        data = *item;
    if (costume) {
        ApplyCostume(slot, costume, dyeColor, &data);
    } else if (dyeColor) {
        data.flags |= ITEM_COLOR_FLAG_NEW_FORM;
        data.dyeColour = (u16)dyeColor;
    }
    return data;
}

// Works out the item data and costume part for a slot, then takes the cheapest route: nothing if
// neither item nor colour changed, a refresh if only the colour did, or removal and adding again.
// A change in a costume slot is passed on to the slots it covers.
void CICompositeBase::SetSlotItem(u32 slot, u32 itemId, u32 dyeColor) {
    ASSERTMSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    if (itemId && !ItemCliGetData(itemId)) {
        LogMsg(2, "Composite: item %u of slot %u is not known; the slot is emptied", itemId, slot);
        itemId = 0;
    }
    u32 costume = 0;
    if (slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HAT) {
        // A costume slot's part is the costume item's own file id. With a profession outside the
        // range it stays 0, and the item is then treated like an ordinary one.
        if (itemId && GetProfession() >= 1 && GetProfession() < COMPOSITE_PROFESSIONS)
            costume = ItemCliGetData(itemId)->fileId;
    } else {
        costume = CostumePart(slot);
    }
    const ItemData data = SlotData(slot, itemId, dyeColor, costume);
    ItemData& old = m_slotItemData[slot];
    const bool costumeChanged = costume != m_costumePart[slot];
    // The dye is stored before the early returns because later calls made for a costume change
    // replay it from here.
    m_slotDye[slot] = dyeColor;
    if (itemId == m_slotItemId[slot] && !costumeChanged) {
        // With the same item and costume part, only the custom-colour flag and the dye colour
        // decide whether the models need rebuilding.
        if (HasCustomColor(data) == HasCustomColor(old) && data.dyeColour == old.dyeColour)
            return;
        old = data;
        RefreshItem(slot);
        return;
    }
    m_costumePart[slot] = costume;
    // The old item must give up its links first, as the new type may use fewer. Replacing type 32
    // with type 5 frees links 0 and 1, then takes link 0 again; link 1 stays without a slot and is
    // emptied by the update.
    if (m_slotItemId[slot])
        RemoveItem(slot);
    m_slotItemId[slot] = itemId;
    old = itemId ? data : ItemData{};
    if (itemId)
        AddItem(slot);
    if (!costumeChanged)
        return;
    if (slot == SLOT_COSTUME_BODY) {
        // Each covered slot is set again with its own item and dye, so CostumePart sees the new
        // costume data and the slot gains or loses its part. The recursion ends after one level
        // because these are not costume slots.
        for (u32 s : s_bodySlots)
            SetSlotItem(s, m_slotItemId[s], m_slotDye[s]);
        if (CompositeModules().missionGetNamedValue("CostumeRefreshFix", 1))
            SetSlotItem(SLOT_HEAD, m_slotItemId[SLOT_HEAD], m_slotDye[SLOT_HEAD]);
    } else if (slot == SLOT_COSTUME_HAT) {
        SetSlotItem(SLOT_HEAD, m_slotItemId[SLOT_HEAD], m_slotDye[SLOT_HEAD]);
    }
}

// Reads the item's data again after it changed and lays the recorded costume part or dye over it,
// because the fresh copy has neither. The item keeps its slot and its links.
void CICompositeBase::RefreshSlotData(u32 slot) {
    const ItemData* item = ItemCliGetData(m_slotItemId[slot]);
    if (!item) {
        LogMsg(2, "Composite: item %u of slot %u changed but is no longer known", m_slotItemId[slot], slot);
        return;
    }
    ItemData data = *item;
    if (m_costumePart[slot])
        ApplyCostume(slot, m_costumePart[slot], m_slotDye[slot], &data);
    else if (m_slotDye[slot]) {
        data.flags |= ITEM_COLOR_FLAG_NEW_FORM;
        data.dyeColour = (u16)m_slotDye[slot];
    }
    m_slotItemData[slot] = data;
    RefreshItem(slot);
    // The costume slots colour the parts they give.
    auto recolor = [&](u32 part) {
        if (!m_costumePart[part])
            return;
        m_slotItemData[part].dyeColour = data.dyeColour;
        m_slotItemData[part].dyeTint = data.dyeTint;
        RefreshItem(part);
    };
    if (slot == SLOT_COSTUME_BODY)
        for (u32 s : s_bodySlots)
            recolor(s);
    else if (slot == SLOT_COSTUME_HAT)
        recolor(SLOT_HEAD);
}

void CICompositeBase::RebuildLink(u32 link) {
    // The old model goes first in every case, so a link whose slot is gone, whose file is absent
    // or whose new model is refused ends up empty.
    if (HModel old = m_linkModels[link]) {
        ModelUnlink(m_model, s_actionPoint[link], old);
        HandleClose(old);
        m_linkModels[link] = nullptr;
    }
    const u32 slot = m_linkSlot[link];
    if (slot == LINK_NO_SLOT)
        return;
    const ItemData& data = m_slotItemData[slot];
    if (!data.fileId || !FileExistsInArchive(nullptr, data.fileId, 0))
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(data.fileId, path);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreate(path, origin, LINK_MODEL_FLAGS);
    if (!AcceptLinkModel(model)) {
        HandleClose(model);
        return;
    }
    float scale = ModelGetLinkScale(m_model);
    // A link scale set on the holder wins. Exactly 1 means none was chosen, and only then is the
    // holder's scaled height considered.
    if (scale == 1.0f) {
        float radius = 0, top = 0, bottom = 0;
        ModelGetBoundingCylinder(m_model, 0, &radius, &top, &bottom);
        const float height = (top - bottom) * ModelGetScale(m_model);
        if (height < LINK_HEIGHT_LOW || height > LINK_HEIGHT_HIGH)
            scale = std::clamp(height / LINK_HEIGHT_NORMAL, LINK_SCALE_MIN, LINK_SCALE_MAX);
    }
    ModelSetScale(model, scale);
    ModelLink(m_model, s_actionPoint[link], model, 0);
    m_linkModels[link] = model;
    DyeLinkedModel(model, data);
}

bool CICompositeBase::UpdateLinks() {
    for (u32 link = 0; link < LINKS; ++link)
        if (m_linkInvalid & (1u << link))
            RebuildLink(link);
    // The bits are cleared even for links that stayed empty, so such a link is tried again only
    // after something marks it. Returning true lets CompositeRefreshPending take the composite off
    // the queue.
    m_linkInvalid = 0;
    return true;
}

void CICompositeBase::AddAgentParts(u32 agentId) {
    if (!AgentIsComposite(agentId))
        return;
    // The parts are merged into the composite's own model and do not pass through the slots or
    // links. An agent that is not composite, or has no parts, leaves the model unchanged.
    u32 ids[AGENT_PARTS_MAX];
    const u32 count = ReadAgentParts(agentId, ids);
    if (count)
        ModelCombineFileIds(m_model, count, ids, nullptr);
}

CICompositeMonster::CICompositeMonster(HModel model) {
    // The handle is taken over without duplicating it; the base destructor closes it.
    m_model = model;
}

}  // namespace IComposite
