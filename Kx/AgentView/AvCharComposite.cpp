// A character's body: the composite model built from the appearance and equipment the agent
// shows (or the player's look, or the creature's class) in full or reduced detail, a disguise
// that replaces it by another character's creature, the equipment slots, the weapon kind and
// attack sound kind the hands' items give, and the models that show a form or a stowed weapon.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"

namespace IAgentView {

namespace {

constexpr u32 DESC_APPEARANCE = 3;
constexpr u32 RECORD_IDLE_VARIANTS = 0x200;
constexpr u32 MAP_KIND_GAME = 1;
// Maps whose players carry the player marker.
constexpr u32 MAP_TYPE_MARKED_A = 3;
constexpr u32 MAP_TYPE_MARKED_B = 19;
constexpr u32 FILE_PLAYER_MARKER = 14930;
constexpr u32 LINK_FLAGS_ATTACHED = AV_CHAR_LINK_ONCE | AV_CHAR_LINK_UNLOADED;

// The per-agent equipment the server shows: five slots of model values (file id in the low
// half, data in the high half, 43 when none) and data words; slot 2 may be a plain model.
constexpr u32 AGENT_EQUIP_SLOTS = 5;
constexpr u32 AGENT_EQUIP_PLAIN_SLOT = 2;
constexpr u32 AGENT_EQUIP_DEFAULT_DATA = 43;
constexpr u32 PLAIN_LINK_FLAGS = 0;

// Both bounds are exclusive: TakeScale accepts only values strictly between them, so 0.05 and 20
// themselves are replaced by 1.
constexpr f32 SCALE_MIN = 0.05f;
constexpr f32 SCALE_MAX = 20.0f;
constexpr u32 MODEL_EFFECT_HIT_FLASH = 8;

// Status bits the hands follow.
constexpr u32 STATUS_STOWED = 0x8000;
// Covers bits 16 to 30, the form number and the variant together, so a variant with form 0 still
// counts as a form.
constexpr u32 STATUS_FORM = 0x7FFF0000;

// Item types of the hands.
constexpr u32 ITEM_TYPE_2 = 2;
constexpr u32 ITEM_TYPE_6 = 6;
constexpr u32 ITEM_TYPE_22 = 22;
constexpr u32 ITEM_TYPE_24 = 24;
constexpr u32 ITEM_TYPE_27 = 27;
constexpr u32 ITEM_TYPE_36 = 36;

// By item type in slot 0: the weapon kind and the attack sound kind. A sound kind of
// SOUND_FROM_DAMAGE comes from the item's damage type.
constexpr u32 SOUND_FROM_DAMAGE = 0xFF;
// An item type without a row leaves both the weapon kind and the sound kind at 0.
struct WeaponRow {
    u32 itemType, kind, soundKind;
};
constexpr WeaponRow WEAPONS[] = {
    {2, 2, 2},   {5, 4, 1},   {6, 6, 0},  {15, 3, 3},  {22, 7, SOUND_FROM_DAMAGE}, {26, 8, SOUND_FROM_DAMAGE},
    {27, 2, 7},  {28, 5, 0},  {42, 5, 0}, {32, 9, 4},  {35, 10, 5},                {36, 11, 6},
};
constexpr u32 WEAPON_KIND_SHIELDED = 1;
constexpr u32 WEAPON_KIND_STAFF_CODED = 3;

// The stowed weapon's model by item type in slot 0: its link kind and file.
struct StowedRow {
    u32 itemType, kind, fileId;
};
constexpr StowedRow STOWED[] = {
    {2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627},  {22, 9, 153630},  {26, 9, 153633},
    {27, 9, 153636}, {32, 7, 164529}, {35, 8, 265607},  {36, 9, 265608},
};

// The item class flags of a slot as armour flags.
struct ArmourBit {
    // Source bits and result bits are numbered differently, so each is translated alone: class
    // flags 0x18 become 0x40 | 0x20 = 0x60.
    u32 item, armour;
};
constexpr ArmourBit ARMOUR_BITS[] = {{0x1, 0x1},     {0x8, 0x40},  {0x10, 0x20}, {0x80, 0x80},
                                     {0x100, 0x100}, {0x400, 0x4}, {0x800, 0x2}, {0x2000, 0x10}};
constexpr u32 ARMOUR_ITEM_EXTRA = 0x4000;
constexpr u32 ARMOUR_EXTRA = 0x200;
constexpr u32 ARMOUR_NONE = 8;

// Item id 0, an item that fails validation and an item without data all give the same "none" type,
// which SetWeaponItems relies on to drop the id.
u32 ItemType(u32 itemId) {
    const ItemData* data = itemId && ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr;
    return data ? data->type : AV_CHAR_ITEM_TYPE_NONE;
}

bool MarkedMap() {
    const u32 type = AvMapGetType();
    return type == MAP_TYPE_MARKED_A || type == MAP_TYPE_MARKED_B;
}

}  // namespace

// The own body, never the disguise. At most one of the two is built at a time, and the result has
// no handle before BuildComposite or after a release, so callers test Handle() first.
CompositeRef CCharView::Composite() const {
    if (m_compositePlayer)
        return m_compositePlayer;
    return m_compositeMonster;
}

// The comparison is written so that NaN fails it too. A refused scale is also reset on the model,
// which keeps model and view in agreement. With shown false only the model is checked, because the
// view's scale then belongs to the disguise.
void CCharView::TakeScale(HModel model, f32 scale, bool shown) {
    if (!(scale > SCALE_MIN && scale < SCALE_MAX)) {
        LogMsg(2, "AgentView: agent %u: composite scale %g is outside (0.05, 20); taken as 1", m_agentId, scale);
        scale = 1.0f;
        ModelSetScale(model, scale);
    }
    if (shown)
        SetScale(scale, false);
}

void CCharView::ShowModel(HModel model) {
    if (m_model)
        ReleaseModel();
    SetModel(model);
}

// Leaves the disguise alone, so the own body can be rebuilt beneath it. Each field is nulled after
// its release, which makes a second call harmless.
void CCharView::ReleaseOwnBody() {
    if (m_animSet) {
        CharAnimSetRelease(m_animSet);
        m_animSet = nullptr;
    }
    if (m_compositePlayer) {
        // The player's own composite is registered as the current one, so that registration is
        // withdrawn before the handle is closed.
        if (m_viewFlags & VIEW_SELF)
            CompositeSetCurrent(nullptr);
        HandleClose(m_compositePlayer);
        m_compositePlayer = nullptr;
    }
    if (m_compositeMonster) {
        HandleClose(m_compositeMonster);
        m_compositeMonster = nullptr;
    }
}

// Does not touch m_disguiseCharId; SetDisguise and ClearDisguise set that themselves.
void CCharView::ReleaseDisguise() {
    if (m_animSetDisguise) {
        CharAnimSetRelease(m_animSetDisguise);
        m_animSetDisguise = nullptr;
    }
    if (m_compositeDisguise) {
        HandleClose(m_compositeDisguise);
        m_compositeDisguise = nullptr;
    }
}

// Builds the own body from the first source that applies: the appearance the server shows for the
// agent, then the player's record, then the creature's class. It may run while a disguise is worn;
// the new body is then prepared but not shown until ClearDisguise.
void CCharView::BuildComposite() {
    RemoveLinksExcept(true, AV_CHAR_LINK_KINDS);
    ReleaseOwnBody();
    const bool self = m_viewFlags & VIEW_SELF;
    // Reduced detail is used only for other characters outside a game map, and only when the
    // preference does not ask for full detail.
    const bool full = self || AvMapGetKind() == MAP_KIND_GAME || AvProcs().prefCharactersFullDetail();
    const u32 resolution = full ? 0 : 1;
    const u32 createFlags = self ? (u32)COMPOSITE_CREATE_LOADED_LINKS : 0u;
    HModel model = nullptr;
    f32 scale = 1.0f;
    if (const u32 appearance = CharCliAgentGetAppearance(m_agentId)) {
        m_compositePlayer = CompositeCreatePlayer(createFlags, resolution, appearance, m_position, &model, &scale);
        for (u32 slot = 0; slot < AGENT_EQUIP_SLOTS; ++slot) {
            const u32 value = CharCliAgentGetEquipModel(m_agentId, slot);
            // A value of 0x00051234 means file 0x1234 with data 5; 0x00001234 has an empty high
            // half and gets data 43. A zero low half means the slot is empty, whatever the high
            // half holds.
            const u32 fileId = value & 0xFFFF;
            if (!fileId)
                continue;
            const u32 data = value >> 16 ? value >> 16 : AGENT_EQUIP_DEFAULT_DATA;
            const u32 word = CharCliAgentGetEquipData(m_agentId, slot);
            if (slot == AGENT_EQUIP_PLAIN_SLOT) {
                char16_t path[FILE_ID_MAX_PATH];
                FilePathFromId(fileId, path);
                HModel plain = ModelCreate(path, m_position, 0);
                // The plain model is linked only if it is loaded right after creation. Otherwise
                // its handle is closed and the same file goes through CompositeSetItemModel below,
                // like the other slots.
                const bool loaded = ModelIsLoaded(plain);
                if (loaded)
                    ModelLink(model, ModelGetLinkPoint(plain), plain, PLAIN_LINK_FLAGS);
                HandleClose(plain);
                if (loaded)
                    continue;
            }
            CompositeSetItemModel(m_compositePlayer, fileId, word, data);
        }
    } else if (IsPlayer()) {
        m_compositePlayer =
            CompositeCreatePlayer(createFlags, resolution, RecordWord(DESC_APPEARANCE), m_position, &model, &scale);
    } else {
        m_compositeMonster = CompositeCreateMonsterForAgent(m_agentId, m_charId, m_position, &model, &scale);
    }
    if (!m_compositeDisguise)
        ShowModel(model);
    // The animation set is taken even when a disguise hides this body, so that it is ready when
    // the disguise ends.
    m_animSet = CharAnimSetGet(model, RecordFlags() & RECORD_IDLE_VARIANTS);
    if (IsPlayer() && MarkedMap())
        AddLink(AV_CHAR_LINK_PLAYER_MARKER, 0, FILE_PLAYER_MARKER, 1.0f, LINK_FLAGS_ATTACHED);
    if (self && m_compositePlayer)
        CompositeSetCurrent(m_compositePlayer);
    TakeScale(model, scale, !m_compositeDisguise);
    HandleClose(model);
    if (!m_compositeDisguise)
        PlayOnNewBody();
}

void CCharView::ReleaseComposite() {
    RemoveLinksExcept(true, AV_CHAR_LINK_KINDS);
    ReleaseDisguise();
    ReleaseOwnBody();
}

// The item ids are read first because BuildComposite closes the composite that holds them. They go
// straight back into the slots without passing through Equip, so the weapon kind and item types
// stay as they were.
void CCharView::RebuildKeepItems() {
    u32 items[ITEM_EQUIP_SLOTS] = {};
    if (const CompositeRef composite = Composite(); composite.Handle())
        for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            items[slot] = CompositeGetSlotItemId(composite, slot);
    BuildComposite();
    for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        if (items[slot])
            SetCompositeItem(slot, items[slot]);
}

// A form takes precedence over a stowed weapon when the status has both.
void CCharView::ApplyHands() {
    if (HandStatus() & STATUS_FORM)
        ApplyForm();
    else
        ApplyStowedWeapon();
}

// Only the shown model changes: the own composite and its animation set stay alive for
// ClearDisguise to return to. Calling it again replaces the earlier disguise.
void CCharView::SetDisguise(u32 charId) {
    m_disguiseCharId = charId;
    RemoveLinksExcept(true, AV_CHAR_LINK_KINDS);
    ReleaseDisguise();
    // The flash is taken off the old model while m_model still refers to it; ShowModel below
    // replaces that model.
    m_viewFlags &= ~VIEW_HIT_FLASH;
    if (m_model)
        ModelRemoveEffect(m_model, MODEL_EFFECT_HIT_FLASH);
    HModel model = nullptr;
    f32 scale = 1.0f;
    m_compositeDisguise = CompositeCreateMonsterForAgent(m_agentId, charId, m_position, &model, &scale);
    ShowModel(model);
    m_animSetDisguise = CharAnimSetGet(model, RecordFlags() & RECORD_IDLE_VARIANTS);
    TakeScale(model, scale, true);
    HandleClose(model);
    PlayOnNewBody();
    // The new composite has not been given the hand items yet. Both are set plainly first, then
    // ApplyHands swaps them for form or stowed models if the status asks for it.
    CompositeSetItem(m_compositeDisguise, 0, m_itemId0, 0);
    CompositeSetItem(m_compositeDisguise, 1, m_itemId1, 0);
    ApplyHands();
}

void CCharView::ClearDisguise() {
    RemoveLinksExcept(true, AV_CHAR_LINK_KINDS);
    ReleaseDisguise();
    const CompositeRef composite = Composite();
    // The own body must have been built before a disguise can be cleared, since its model is what
    // gets shown next.
    ASSERTMSG(composite.Handle(), "m_composite");
    HModel model = CompositeGetModel(composite);
    ShowModel(model);
    HandleClose(model);
    if (IsPlayer() && MarkedMap())
        AddLink(AV_CHAR_LINK_PLAYER_MARKER, 0, FILE_PLAYER_MARKER, 1.0f, LINK_FLAGS_ATTACHED);
    // BuildComposite skips the view's scale while a disguise is worn, so it is read back from the
    // own model here.
    SetScale(ModelGetScale(m_model), false);
    m_disguiseCharId = 0;
    PlayOnNewBody();
    ApplyHands();
}

// Keeps both bodies in step, but a disguise receives only the two hand slots. Item 0 empties the
// slot.
void CCharView::SetCompositeItem(u32 slot, u32 itemId) {
    if (const CompositeRef composite = Composite(); composite.Handle())
        CompositeSetItem(composite, slot, itemId, 0);
    if (slot <= 1 && m_compositeDisguise)
        CompositeSetItem(m_compositeDisguise, slot, itemId, 0);
}

// Derives types, weapon kind and sound kind from the two hands together, so a change in one hand
// must pass the other hand's current item as well.
void CCharView::SetWeaponItems(u32 item0, u32 item1) {
    m_itemType0 = ItemType(item0);
    m_itemType1 = ItemType(item1);
    // An id whose type could not be read is stored as 0, so later code can test the id alone to
    // see whether the hand is empty.
    m_itemId0 = m_itemType0 == AV_CHAR_ITEM_TYPE_NONE ? 0 : item0;
    m_itemId1 = m_itemType1 == AV_CHAR_ITEM_TYPE_NONE ? 0 : item1;
    u32 kind = 0, sound = 0;
    for (const WeaponRow& row : WEAPONS)
        if (row.itemType == m_itemType0) {
            kind = row.kind;
            sound = row.soundKind == SOUND_FROM_DAMAGE ? AvSoundKindForItemType(ItemCliGetDamageType(item0)) : row.soundKind;
        }
    if (m_itemType0 == ITEM_TYPE_6 && ItemCliGetCode598(item0))
        kind = WEAPON_KIND_STAFF_CODED;
    // Runs last and so overrides the table and the coded kind. Type 2 with type 24 in the other
    // hand first gets kind 2, then 1, while its sound kind stays 2.
    if (m_itemType1 == ITEM_TYPE_24 && m_itemType0 != ITEM_TYPE_22 && m_itemType0 != ITEM_TYPE_36)
        kind = WEAPON_KIND_SHIELDED;
    m_weaponKind = kind;
    m_attackSoundKind = sound;
}

// The hand fields are updated before the status is looked at, because ApplyForm and
// ApplyStowedWeapon work from those fields and not from the arguments.
void CCharView::Equip(u32 slot, u32 itemId) {
    if (slot >= ITEM_EQUIP_SLOTS) {
        LogMsg(2, "AgentView: agent %u: equipment slot %u refused", m_agentId, slot);
        return;
    }
    if (!ItemCliValidate(itemId)) {
        if (const char16_t* name = CharName(m_agentId))
            AvLogNamed(2, name, u"(AgentId=%d) equipped unreported item #%d", m_agentId, itemId);
        else
            LogMsg(2, "AgentView: (AgentId=%d) equipped unreported item #%d", m_agentId, itemId);
        return;
    }
    if (slot <= 1) {
        SetWeaponItems(slot == 0 ? itemId : m_itemId0, slot == 1 ? itemId : m_itemId1);
        if (HandStatus() & STATUS_FORM) {
            ApplyForm();
            return;
        }
        // Only slot 0 can be stowed; an item for slot 1 goes on to the plain path below.
        if (slot == 0 && (HandStatus() & STATUS_STOWED)) {
            ApplyStowedWeapon();
            return;
        }
    }
    SetCompositeItem(slot, itemId);
}

void CCharView::Unequip(u32 slot) {
    if (slot >= ITEM_EQUIP_SLOTS) {
        LogMsg(2, "AgentView: agent %u: equipment slot %u refused", m_agentId, slot);
        return;
    }
    if (slot == 0 && m_itemId0)
        SetWeaponItems(0, m_itemId1);
    else if (slot == 1 && m_itemId1)
        SetWeaponItems(m_itemId0, 0);
    // ApplyForm may return early once both hands are empty, without touching the slots, so the
    // slot is emptied explicitly afterwards.
    if (slot <= 1 && (HandStatus() & STATUS_FORM)) {
        ApplyForm();
        SetCompositeItem(slot, 0);
        return;
    }
    if (slot == 0 && (HandStatus() & STATUS_STOWED)) {
        ApplyStowedWeapon();
        // ApplyStowedWeapon returns without touching slot 0 when no item is left there, so the old
        // model is cleared here.
        if (!m_itemId0)
            SetCompositeItem(0, 0);
        return;
    }
    SetCompositeItem(slot, 0);
}

// Both ApplyForm and ApplyStowedWeapon begin with this, so a switch between form, stowed and drawn
// does not leave the previous model attached.
void CCharView::RemoveHandLinks() {
    for (u32 kind : {AV_CHAR_LINK_STOWED, AV_CHAR_LINK_FORM_8, AV_CHAR_LINK_FORM_9, AV_CHAR_LINK_FORM_10})
        RemoveLink(kind, 0);
}

// Replaces the hands' items by the form's models. Form and variant are chosen separately: the form
// sets the base, then the variant may override the second hand and the weapon kind.
void CCharView::ApplyForm() {
    RemoveHandLinks();
    const u32 status = HandStatus();
    // A status of 0x02030000 gives form 3 and variant 2.
    const u32 form = (status >> 16) & 0xFF, variant = (status >> 24) & 0x7F;
    // Form 5 is the only one that shows its model with both hands empty.
    if (!m_itemId0 && !m_itemId1 && form != 5)
        return;
    // Type 6 keeps its real items. SetWeaponItems is called again because an earlier form may have
    // overwritten m_weaponKind.
    if (m_itemType0 == ITEM_TYPE_6 || !(status & STATUS_FORM)) {
        SetCompositeItem(0, m_itemId0);
        SetCompositeItem(1, m_itemId1);
        SetWeaponItems(m_itemId0, m_itemId1);
        return;
    }
    constexpr u32 NO_KIND = 0xFFFFFFFF;
    // NO_KIND means the form does not change the weapon kind, and a file of 0 means that hand
    // keeps its real item.
    u32 kind = NO_KIND, hand0 = 0, hand1 = 0, hand1Kind = 0;
    switch (form) {
        case 1: kind = 11, hand0 = 369360; break;
        case 2: kind = 1, hand0 = 369359, hand1 = 369356, hand1Kind = AV_CHAR_LINK_FORM_10; break;
        case 3:
            if (m_itemType0 != ITEM_TYPE_2 && m_itemType0 != ITEM_TYPE_27)
                return;
            kind = 1, hand0 = 14392;
            break;
        case 4: kind = 9, hand0 = 14392, hand1 = 158394, hand1Kind = AV_CHAR_LINK_FORM_8; break;
        case 5: kind = 2, hand0 = 14392; break;
        default: break;
    }
    // Form 2 with variant 1 keeps kind 1 and model 369359, but its second-hand model changes from
    // 369356 to 175885, with the link kind that goes with it.
    if (variant == 1) {
        hand1 = 175885, hand1Kind = AV_CHAR_LINK_FORM_8;
    } else if (variant == 2 && m_itemType0 == ITEM_TYPE_2) {
        kind = 9, hand1 = 230701, hand1Kind = AV_CHAR_LINK_FORM_8;
    }
    // The slot is emptied before the form's model is linked, or the real item would show along
    // with it.
    if (hand0) {
        SetCompositeItem(0, 0);
        AddLink(AV_CHAR_LINK_FORM_9, 0, hand0, 1.0f, LINK_FLAGS_ATTACHED);
    } else {
        SetCompositeItem(0, m_itemId0);
    }
    if (hand1) {
        SetCompositeItem(1, 0);
        AddLink(hand1Kind, 0, hand1, 1.0f, LINK_FLAGS_ATTACHED);
    } else {
        SetCompositeItem(1, m_itemId1);
    }
    // Overrides only the weapon kind; the attack sound kind stays as SetWeaponItems derived it
    // from the item.
    if (kind != NO_KIND)
        m_weaponKind = kind;
}

// Shows the slot 0 item either as its stowed model or in the hand, as the status says. Type 6
// stays in the hand even when the stowed bit is set.
void CCharView::ApplyStowedWeapon() {
    RemoveHandLinks();
    if (!m_itemId0)
        return;
    if ((HandStatus() & STATUS_STOWED) && m_itemType0 != ITEM_TYPE_6) {
        for (const StowedRow& row : STOWED)
            if (row.itemType == m_itemType0) {
                // With type 5, slot 0 is emptied and file 153624 is linked with kind 8, so the
                // weapon is not shown in both places.
                SetCompositeItem(0, 0);
                AddLink(row.kind, 0, row.fileId, 1.0f, LINK_FLAGS_ATTACHED);
            }
        return;
    }
    SetCompositeItem(0, m_itemId0);
}

// For a body without a player composite the flags come from the whole shown model, so the slot
// makes no difference there.
u32 CCharView::ArmourFlags(u32 slot) {
    u32 flags = 0;
    if (m_compositePlayer) {
        flags = CompositeGetItemClassFlags(m_compositePlayer, slot);
    } else if (m_model) {
        flags = ModelGetClassFlags(m_model);
    }
    u32 out = 0;
    for (const ArmourBit& bit : ARMOUR_BITS)
        if (flags & bit.item)
            out |= bit.armour;
    // The extra bit counts as a result by itself, so ARMOUR_NONE is never combined with it: flags
    // 0x4008 give 0x240, and flags 0 give 8.
    if (flags & ARMOUR_ITEM_EXTRA)
        return out | ARMOUR_EXTRA;
    return out ? out : ARMOUR_NONE;
}

}  // namespace IAgentView

using IAgentView::CCharView;

namespace {

// An unchecked downcast: the view passed to the functions below must really be a CCharView.
CCharView* CharOf(IAgentView::CAgentView* view) {
    return static_cast<CCharView*>(view);
}

}  // namespace

void AvCharBodyBuild(IAgentView::CAgentView* view) {
    CharOf(view)->BuildComposite();
}

void AvCharBodyRelease(IAgentView::CAgentView* view) {
    CharOf(view)->ReleaseComposite();
}

// Item id 0 means the slot is being emptied.
void AvCharBodyEquip(IAgentView::CAgentView* view, u32 slot, u32 itemId) {
    if (itemId)
        CharOf(view)->Equip(slot, itemId);
    else
        CharOf(view)->Unequip(slot);
}

void AvCharBodyCompositeNotify(IAgentView::CAgentView* view) {
    const CompositeRef composite = CharOf(view)->Composite();
    if (composite.Handle())
        CompositeAgentNotify(composite, view->m_agentId);
}

// Does nothing when the agent has no character view.
void AvCharRebuildComposite(u32 agentId) {
    if (CCharView* view = IAgentView::CharViewFind(agentId))
        view->RebuildKeepItems();
}

// A charId of 0 ends the disguise, which requires the own body to be built already.
void AvCharSetDisguise(u32 agentId, u32 charId) {
    CCharView* view = IAgentView::CharViewFind(agentId);
    if (!view) {
        LogMsg(2, "AgentView: disguise of agent %u without a view refused", agentId);
        return;
    }
    if (charId)
        view->SetDisguise(charId);
    else
        view->ClearDisguise();
}

void AvCharClearDisguise(u32 agentId) {
    AvCharSetDisguise(agentId, 0);
}
