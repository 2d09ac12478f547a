// Player composites: a skeleton of the race, sex and profession of a packed appearance word,
// eight base components (face, hair, body parts, emblem) chosen by the word, and eight item
// components that the worn composite items fill. Geometry and textures are rebuilt from the
// components that take part whenever their dirty bits say so.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Char/CharData.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/ConstColorHair.h"
#include "Kx/Const/ConstColorSkin.h"
#include "Kx/Const/ConstCostume.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Const/Programmer/ConstColor.h"

using namespace IComposite;

namespace {

// Appearance slots.
enum : u32 {
    APPEAR_FACE = 0,
    APPEAR_HAIR_COLOR = 1,
    APPEAR_HAIR_STYLE = 2,
    APPEAR_PROFESSION = 3,
    APPEAR_RACE = 4,
    APPEAR_HEIGHT = 5,
    APPEAR_SEX = 6,
    APPEAR_SKIN_COLOR = 7,
};
constexpr u32 RACES = 3;
constexpr u32 SEXES = 2;
constexpr u32 FACE_FIELD = 0;

// Indexed by profession, so it needs one entry for every value below COMPOSITE_PROFESSIONS;
// FindAssets brings m_profession into that range before ScaleOf reads the table.
constexpr float s_scaleBase[COMPOSITE_PROFESSIONS] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f,
                                                      1.05f, 1.0f, 1.03f, 1.0f, 1.0f};
constexpr float SCALE_SPREAD = 0.08f, SCALE_SEX1 = 0.06f;

// Components and the composite types of the base ones.
enum : u32 {
    COMPONENT_FACE = 0,
    COMPONENT_GLOVES = 1,
    COMPONENT_HAIR = 2,
};
// Component and type are numbered separately, so one can't stand in for the other: component 4
// takes type 5, component 5 type 6 and component 6 type 4.
struct BasePart {
    u32 component, type;
};
constexpr BasePart s_baseParts[] = {{3, 3}, {4, 5}, {5, 6}, {6, 4}};
constexpr u32 s_baseTypes[] = {3, 4, 5, 6};  // the order the asset test checks them in
// The order in which GetSummary reports worn items. It is not ascending: slot 4 comes first, then
// 2, 6, 3 and 5.
constexpr u32 s_summarySlots[COMPOSITE_SUMMARY_ITEMS] = {4, 2, 6, 3, 5};
constexpr u32 SUMMARY_TINT_DEFAULT = 43;
constexpr u32 MODEL_PARAM_TEAM_COLOR = 3;

// Costume pieces that hide parts of the head and body.
constexpr u32 SLOT_COSTUME_BODY = 7, SLOT_COSTUME_HAT = 8;
constexpr u32 COSTUME_BODY_HIDING = 2801;
constexpr u32 s_hatsHiding[] = {2784, 2795, 2804, 3548, 3668};
constexpr u32 COSTUME_SET_BODY_HIDING = 15;
constexpr u32 s_hatSetsHiding[] = {10, 12, 13, 16, 17};
// Masks hold one bit per component: 0x7 is the face (bit 0), the gloves component (bit 1) and the
// hair (bit 2), while 0x1 is the face alone.
constexpr u16 HEAD_AND_HAIR = 0x7, FACE_ONLY = 0x1;

u32 FaceType(u32 sex) {
    return sex ? 10 : 11;
}
u32 HairType(u32 sex) {
    return sex ? 12 : 13;
}
u32 SkeletonType(u32 flags) {
    return (flags & COMPOSITE_CREATE_ALT_SKELETON) ? COMPOSITE_TYPE_SKELETON_ALT : COMPOSITE_TYPE_SKELETON;
}
// Profession 0 fits the arrays but is refused here, because the costume lookups in SetItem take
// the profession minus 1, which would wrap around for 0.
bool HasProfession(u32 profession) {
    return profession >= 1 && profession < COMPOSITE_PROFESSIONS;
}

// The first composite of a list, 0 when the list is empty.
u32 First(u32 type, u32 race, u32 profession) {
    u32 count = 0;
    const u16* list = CompositeGetList(type, race, profession, &count);
    return count ? list[0] : 0;
}

// list[index mod count] of the race's list, or of the own race's when that race has none.
u32 Choose(u32 type, u32 race, u32 ownRace, u32 profession, u32 index) {
    u32 count = 0;
    const u16* list = CompositeGetList(type, race, profession, &count);
    if (!count)
        list = CompositeGetList(type, ownRace, profession, &count);
    return count ? list[index % count] : 0;
}

// A packed colour of the hair or skin tables as a dye.
ColorAdjust ColorOf(const u32* colors, u32 count, u32 index) {
    ColorAdjust adjust = COLOR_ADJUST_NEUTRAL;
    if (count)
        ConstItemColorUnpack(colors[index % count], 0, 0, &adjust);
    return adjust;
}

u32 Slot(u32 appearance, u32 slot) {
    return CharDataAppearanceUnpack(slot, appearance);
}

// A choice of an appearance field split into the race whose list holds it and its index there.
void SplitChoice(u32 field, u32 value, u32 profession, u32 sex, u32 ownRace, u32* index, u32* race) {
    *race = ownRace;
    *index = value;
    if (HasProfession(profession))
        ConstCharSplitChoice(field, value, profession, sex, index, race);
}

bool Holds(const u32* list, size_t n, u32 value) {
    return std::find(list, list + n, value) != list + n;
}

}  // namespace

namespace IComposite {

u32 ComponentOfType(u32 type) {
    return ConstCompositeGetComponentType(type);
}

// The order matters. FindAssets may replace race, sex and profession, and the skeleton, the scale
// and the base parts all depend on the final three. The word itself is kept unchanged in
// m_appearance.
CICompositePlayer::CICompositePlayer(u32 flags, u32 resolution, u32 appearance, const float position[3],
                                     float* outScale)
    : m_appearance(appearance), m_flags(flags), m_resolution(resolution) {
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), (u8)0);
    m_race = Slot(appearance, APPEAR_RACE);
    m_sex = Slot(appearance, APPEAR_SEX);
    m_profession = Slot(appearance, APPEAR_PROFESSION);
    FindAssets();
    u32 count = 0;
    const u16* skeletons = CompositeGetList(SkeletonType(flags), m_race, m_profession, &count);
    // The first entry is read without looking at the count, because FindAssets has just confirmed
    // that this combination has a skeleton with a file for this sex. Sex 1 files start
    // FILE_SLOTS_PER_SEX further on.
    const u32 skeleton = CompositeDataGetItem(skeletons[0]).file[m_sex ? FILE_SLOTS_PER_SEX : 0];
    const u32 modelFlags = (flags & COMPOSITE_CREATE_SKELETON_272) ? 272 : 256;
    m_model = CompositeCreateModel(skeleton, resolution, position, modelFlags);
    m_scale = ScaleOf(appearance);
    ModelSetScale(m_model, m_scale);
    if (outScale)
        *outScale = m_scale;
    BuildBase();
}

CICompositePlayer::~CICompositePlayer() = default;

// Stops at the first asset that is absent, so a logged line names one gap even where there are
// more. It takes the combination as arguments and changes no member, which lets FindAssets probe
// freely.
bool CICompositePlayer::HasAssets(u32 race, u32 sex, u32 profession, bool log) const {
    auto missing = [&](const char* what) {
        if (log)
            LogMsg(2, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
        return false;
    };
    const u32 geometrySlot = sex ? FILE_SLOTS_PER_SEX : 0;
    const u32 skeleton = First(SkeletonType(m_flags), race, profession);
    if (!skeleton || !CompositeDataGetItem(skeleton).file[geometrySlot])
        return missing("Missing skeleton");
    if (!First(FaceType(sex), race, profession))
        return missing("Missing face");
    if (!First(HairType(sex), race, profession))
        return missing("Missing hair");
    // One counter serves both colour tables; the skin count has been tested by the time the hair
    // lookup reuses it.
    u32 colors = 0;
    ConstColorSkinGet(race, sex, profession, &colors);
    if (!colors)
        return missing("Missing skin color");
    ConstColorHairGet(race, sex, profession, &colors);
    if (!colors)
        return missing("Missing hair color");
    for (u32 type : s_baseTypes) {
        const u32 part = First(type, race, profession);
        if (!part)
            return missing("Missing base composite");
        // A listed composite is not enough: it must also have a geometry file in the slot of this
        // sex. For face and hair, above, being listed suffices.
        if (!CompositeDataGetItem(part).file[geometrySlot])
            return missing("Missing base geometry");
    }
    return true;
}

// The first combination from the appearance's own on (race, then sex, then profession) that has
// every asset. Values the word can hold but no table has are taken as 0 first.
void CICompositePlayer::FindAssets() {
    // The search below ends by coming back to its starting values, so these must be reachable by
    // the modulo steps. Starting from race 3, the steps would give 1, 2, 0, 1 and so on, never 3
    // again, and sex and profession would never advance.
    if (m_race >= RACES) {
        LogMsg(2, "Composite: race %u is not a race; race 0 is tried first", m_race);
        m_race = 0;
    }
    if (m_profession >= COMPOSITE_PROFESSIONS) {
        LogMsg(2, "Composite: profession %u is not a profession; profession 0 is tried first", m_profession);
        m_profession = 0;
    }
    const u32 race0 = m_race, sex0 = m_sex, profession0 = m_profession;
    bool substituted = false;
    // Logging is on for the first try only, so the log tells what the requested combination lacks
    // and stays quiet about the substitutes tried after it.
    while (!HasAssets(m_race, m_sex, m_profession, !substituted)) {
        substituted = true;
        // Counts like an odometer: race turns fastest, and sex moves on once race is back at its
        // start. From race 2, sex 1 the next tries are race 0 and race 1 with sex 1, then race 2
        // with sex 0.
        m_race = (m_race + 1) % RACES;
        if (m_race != race0)
            continue;
        m_sex = (m_sex + 1) % SEXES;
        if (m_sex != sex0)
            continue;
        m_profession = (m_profession + 1) % COMPOSITE_PROFESSIONS;
        // All three values are back where they began, so every combination has been tried and
        // there is nothing to build a player from.
        if (m_profession == profession0)
            ExeFatalf("Failed to find any composite assets");
    }
    if (substituted)
        LogMsg(2, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", m_race, m_sex, m_profession);
}

// Sixteen heights are spread evenly over a range around the profession's base. For profession 0
// and sex 0 the range is 0.92 to 1.08, and a stored height of 0 becomes step 8, a scale of about
// 1.005. Sex 1 shifts the same range down to 0.86 to 1.02.
float CICompositePlayer::ScaleOf(u32 appearance) const {
    const float base = s_scaleBase[m_profession];
    float low = base - SCALE_SPREAD, high = base + SCALE_SPREAD;
    if (m_sex == 1) {
        low -= SCALE_SEX1;
        high -= SCALE_SEX1;
    }
    // The stored height is signed: -8 the shortest, 7 the tallest.
    const u32 height = (Slot(appearance, APPEAR_HEIGHT) + 8) & 15;
    return low + (float)height * (high - low) / 15.0f;
}

// A colour chosen by an appearance slot from the table of the race it names, or of the
// composite's own race when that race has no colours for the profession and sex.
ColorAdjust CICompositePlayer::ChosenColor(u32 appearance, u32 field, u32 slot, ColorTableGet table) const {
    u32 index = 0, race = 0, count = 0;
    SplitChoice(field, Slot(appearance, slot), m_profession, m_sex, m_race, &index, &race);
    const u32* colors = table(race, m_sex, m_profession, &count);
    if (!count)
        colors = table(m_race, m_sex, m_profession, &count);
    return ColorOf(colors, count, index);
}

ColorAdjust CICompositePlayer::SkinColor(u32 appearance) const {
    return ChosenColor(appearance, CHAR_FIELD_C, APPEAR_SKIN_COLOR, ConstColorSkinGet);
}

ColorAdjust CICompositePlayer::HairColor(u32 appearance) const {
    return ChosenColor(appearance, CHAR_FIELD_A, APPEAR_HAIR_COLOR, ConstColorHairGet);
}

// The face index runs through the faces of the three races' chapters in turn; past them it is an
// index into the composite's own race's faces.
u32 CICompositePlayer::FaceOf(u32 appearance) const {
    const u32 value = Slot(appearance, APPEAR_FACE);
    u32 index = value, race = m_race;
    if (HasProfession(m_profession)) {
        u32 first = 0;
        for (u32 chapter = 0; chapter < RACES; ++chapter) {
            const u32 faces = ConstCharGetAppearanceCount(FACE_FIELD, chapter, m_profession, m_sex);
            if (value < first + faces) {
                race = chapter;
                index = value - first;
                break;
            }
            first += faces;
        }
    }
    return Choose(FaceType(m_sex), race, m_race, m_profession, index);
}

u32 CICompositePlayer::HairOf(u32 appearance) const {
    u32 index = 0, race = 0;
    SplitChoice(CHAR_FIELD_B, Slot(appearance, APPEAR_HAIR_STYLE), m_profession, m_sex, m_race, &index, &race);
    return Choose(HairType(m_sex), race, m_race, m_profession, index);
}

// The pending bit is shared by the base and the item component of the same number, which is why it
// is set here but cleared only in PollPending, once neither of them waits.
void CICompositePlayer::SetBasePart(u32 component, u32 id) {
    bool pending = false;
    CompositeComponentSet(&m_componentBase[component], id, m_sex, m_resolution, &pending);
    if (pending)
        m_pending |= 1u << component;
}

// The face carries two colours: skin in the skin dye and hair colour in the armour dye. A change
// of either one therefore has to come through here, as SetAppearance makes sure.
void CICompositePlayer::SetFace(u32 appearance) {
    SetBasePart(COMPONENT_FACE, FaceOf(appearance));
    m_componentBase[COMPONENT_FACE].SetSkinDye(SkinColor(appearance));
    m_componentBase[COMPONENT_FACE].SetArmorDye(HairColor(appearance));
}

void CICompositePlayer::SetHair(u32 appearance) {
    SetBasePart(COMPONENT_HAIR, HairOf(appearance));
    m_componentBase[COMPONENT_HAIR].SetArmorDye(HairColor(appearance));
}

// Reaches the four body parts of s_baseParts and not the face, which gets its skin dye in SetFace.
// A new skin colour needs both calls.
void CICompositePlayer::SetSkin(u32 appearance) {
    const ColorAdjust skin = SkinColor(appearance);
    for (const BasePart& part : s_baseParts)
        m_componentBase[part.component].SetSkinDye(skin);
}

// Body parts are the first of their lists, not a choice of the appearance word. SetSkin comes
// after the loop so that the dye goes onto parts that already have their composites.
void CICompositePlayer::BuildBase() {
    SetFace(m_appearance);
    SetHair(m_appearance);
    for (const BasePart& part : s_baseParts)
        SetBasePart(part.component, First(part.type, m_race, m_profession));
    SetSkin(m_appearance);
    Queue();
}

// Returns false, with nothing changed, when profession, race or sex differ, since the skeleton was
// picked for them in the constructor; such a change needs a new composite. The test compares the
// two words, not the members that FindAssets may have replaced. The scale is reported in every
// case.
bool CICompositePlayer::SetAppearance(u32 appearance, float* outScale) {
    auto changed = [&](u32 slot) { return Slot(appearance, slot) != Slot(m_appearance, slot); };
    if (outScale)
        *outScale = m_scale;
    if (appearance == m_appearance)
        return true;
    if (changed(APPEAR_PROFESSION) || changed(APPEAR_RACE) || changed(APPEAR_SEX))
        return false;
    if (changed(APPEAR_HEIGHT)) {
        m_scale = ScaleOf(appearance);
        ModelSetScale(m_model, m_scale);
        if (outScale)
            *outScale = m_scale;
    }
    const bool skin = changed(APPEAR_SKIN_COLOR), face = changed(APPEAR_FACE);
    const bool hairColor = changed(APPEAR_HAIR_COLOR), hairStyle = changed(APPEAR_HAIR_STYLE);
    // New skin marks all components for painting but none for geometry, as the shapes stay the
    // same.
    if (skin) {
        SetSkin(appearance);
        m_textureDirty = COMPONENTS_ALL;
    }
    // Hair colour and skin are included because SetFace dyes the face with both. Geometry is
    // marked only when the face itself changes.
    if (face || hairColor || skin) {
        SetFace(appearance);
        m_textureDirty |= 1u << COMPONENT_FACE;
        if (face)
            m_geometryDirty |= 1u << COMPONENT_FACE;
    }
    if (hairColor || hairStyle) {
        SetHair(appearance);
        m_textureDirty |= 1u << COMPONENT_HAIR;
        if (hairStyle)
            m_geometryDirty |= 1u << COMPONENT_HAIR;
    }
    // A change of height alone marks nothing, because the scale has already been set on the model
    // and no rebuild is needed for it.
    if (m_textureDirty)
        Queue();
    // Stored last: the comparisons above measure the new word against the old one held here.
    m_appearance = appearance;
    return true;
}

// The composite id in a slot: its data's file id when the item is a composite item.
u32 CICompositePlayer::SlotComposite(u32 slot) const {
    const ItemData& data = m_slotItemData[slot];
    return (data.flags & ITEM_FLAG_COMPOSITE) ? data.fileId : 0;
}

// Switches the base and the item component of each bit together. Only bits that really flip become
// dirty, so repeating a call costs no rebuild: hiding 0x7 when bit 0 is already off in both masks
// marks just 0x6. It does not queue the update; callers do that.
void CICompositePlayer::SetVisible(u16 bits, bool on) {
    const u16 base = on ? m_baseVisible | bits : m_baseVisible & ~bits;
    const u16 item = on ? m_itemVisible | bits : m_itemVisible & ~bits;
    const u16 changedBits = (u16)((base ^ m_baseVisible) | (item ^ m_itemVisible));
    m_baseVisible = base;
    m_itemVisible = item;
    m_geometryDirty |= changedBits;
    m_textureDirty |= changedBits;
}

// A body costume that hides the head and hair, and hats that hide the face.
void CICompositePlayer::ApplyCostumeVisibility() {
    // This call either hides all three components or shows them all, so the hat test has to follow
    // it. In the other order, a body costume that hides nothing would bring back a face the hat
    // had just hidden.
    SetVisible(HEAD_AND_HAIR, SlotComposite(SLOT_COSTUME_BODY) != COSTUME_BODY_HIDING);
    if (Holds(s_hatsHiding, std::size(s_hatsHiding), SlotComposite(SLOT_COSTUME_HAT)))
        SetVisible(FACE_ONLY, false);
}

void CICompositePlayer::AddItem(u32 slot) {
    // A costume hat takes off the items in the gloves and hair components. Both are named here, so
    // the coupled removal isn't needed.
    if (slot == SLOT_COSTUME_HAT) {
        RemoveComponent(COMPONENT_GLOVES, false);
        RemoveComponent(COMPONENT_HAIR, false);
    }
    // Costume slots end here: they change visibility but do not go through SetItem in this method.
    if (slot == SLOT_COSTUME_HAT || slot == SLOT_COSTUME_BODY) {
        ApplyCostumeVisibility();
        Queue();
        return;
    }
    const ItemData& data = m_slotItemData[slot];
    if (!data.fileId) {
        LogMsg(2, "Composite: the item of slot %u has no file; nothing is shown", slot);
        return;
    }
    // Composite items fill a component of the body; everything else is left to the base class.
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dyeColour, data.flags, data.dyeTint);
    else
        CICompositeBase::AddItem(slot);
}

// A worn composite item whose data changed takes its new dye; other items relink.
void CICompositePlayer::RefreshItem(u32 slot) {
    const ItemData& data = m_slotItemData[slot];
    if (slot != SLOT_COSTUME_BODY && slot != SLOT_COSTUME_HAT && (data.flags & ITEM_FLAG_COMPOSITE) && data.fileId) {
        // With an unchanged composite id SetItem leaves the geometry alone and replaces the dyes,
        // so a recoloured item costs a repaint and not a new mesh.
        SetItem(data.fileId, data.dyeColour, data.flags, data.dyeTint);
        return;
    }
    CICompositeBase::RefreshItem(slot);
}

// Marks the component dirty but leaves queueing to the caller. The partner is removed with coupled
// set to false; passing true would make hair and gloves call each other without end.
void CICompositePlayer::RemoveComponent(u32 component, bool coupled) {
    CompositeComponentClear(&m_componentItem[component]);
    m_geometryDirty |= 1u << component;
    m_textureDirty |= 1u << component;
    // Hair items and gloves come off together.
    if (coupled && component == COMPONENT_HAIR)
        RemoveComponent(COMPONENT_GLOVES, false);
    else if (coupled && component == COMPONENT_GLOVES)
        RemoveComponent(COMPONENT_HAIR, false);
}

void CICompositePlayer::RemoveItem(u32 slot) {
    if (slot == SLOT_COSTUME_BODY) {
        // The slot's data is read to learn which costume is coming off, so it must still describe
        // that piece when this runs.
        if (SlotComposite(SLOT_COSTUME_BODY) == COSTUME_BODY_HIDING)
            SetVisible(HEAD_AND_HAIR, true);
        // Showing head and hair has also turned the face back on, so a hat that is still worn has
        // to hide it again.
        if (Holds(s_hatsHiding, std::size(s_hatsHiding), SlotComposite(SLOT_COSTUME_HAT)))
            SetVisible(FACE_ONLY, false);
        Queue();
        return;
    }
    if (slot == SLOT_COSTUME_HAT) {
        if (Holds(s_hatsHiding, std::size(s_hatsHiding), SlotComposite(SLOT_COSTUME_HAT)))
            SetVisible(FACE_ONLY, true);
        // The same overlap from the other side: the face shown for the removed hat must vanish
        // again, along with gloves and hair, if the body costume still hides them.
        if (SlotComposite(SLOT_COSTUME_BODY) == COSTUME_BODY_HIDING)
            SetVisible(HEAD_AND_HAIR, false);
        Queue();
        return;
    }
    const ItemData& data = m_slotItemData[slot];
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CICompositeBase::RemoveItem(slot);
        return;
    }
    const Record* r = CompositeDataFindItem(data.fileId, "CICompositePlayer::RemoveItem()");
    if (!r)
        return;
    const u32 component = ComponentOfType(r->Type());
    if (component == COMPONENT_NONE) {
        LogMsg(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", data.fileId);
        return;
    }
    // Coupled, so removing a hair item also clears the gloves component, and the reverse.
    RemoveComponent(component, true);
    Queue();
}

// Every refusal comes before the first change, so a rejected item leaves the component, its dyes
// and the dirty bits as they were. The profession compared is the one in use, which FindAssets may
// have substituted.
void CICompositePlayer::SetItem(u32 compositeId, u32 dyeColor, u32 dyeFlags, u32 dyeTint) {
    const Record* r = CompositeDataFindItem(compositeId, "CICompositePlayer::SetItem()");
    if (!r)
        return;
    if (r->Profession() != m_profession) {
        LogMsg(2, "Composite item %u is not compatible with character profession %u", compositeId, m_profession);
        return;
    }
    if (r->word & WORD_DEVELOPMENT) {
        LogMsg(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
               compositeId);
        return;
    }
    const u32 component = ComponentOfType(r->Type());
    if (component == COMPONENT_NONE) {
        LogMsg(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", compositeId);
        return;
    }
    const u32 bit = 1u << component;
    CompositeComponent& part = m_componentItem[component];
    // The same id again skips loading and geometry; the dyes below are applied either way.
    if (part.Id() != compositeId) {
        bool pending = false;
        CompositeComponentSet(&part, compositeId, m_sex, m_resolution, &pending);
        if (pending)
            m_pending |= bit;
        m_geometryDirty |= bit;
    }
    ColorAdjust dye;
    // Cleared first, so an item for which ItemDye gives no dye loses the previous colour instead
    // of keeping it.
    part.ClearDyes();
    if (ItemDye(ItemData{compositeId, 0, (u8)dyeTint, (u16)dyeColor, 0, dyeFlags}, &dye)) {
        part.SetSkinDye(dye);
        part.SetArmorDye(dye);
    }
    // The costume tables are asked with the profession minus 1, hence the test for profession 0.
    // These two checks only hide components; showing them again is the work of the costume slot
    // handling or of SetComponentMasks.
    if (HasProfession(m_profession)) {
        if (ConstCostumeFindBody(compositeId, m_profession - 1) == COSTUME_SET_BODY_HIDING)
            SetVisible(HEAD_AND_HAIR, false);
        if (Holds(s_hatSetsHiding, std::size(s_hatSetsHiding), ConstCostumeFindHat(compositeId, m_profession - 1)))
            SetVisible(FACE_ONLY, false);
    }
    m_textureDirty |= bit;
    Queue();
}

// Base components and both visibility masks stay as they are, so parts hidden by a costume remain
// hidden after this.
void CICompositePlayer::ClearItems() {
    for (CompositeComponent& part : m_componentItem)
        CompositeComponentClear(&part);
    m_geometryDirty = m_textureDirty = COMPONENTS_ALL;
    Queue();
}

// Clearing comes before setting, so a bit given in both ends up set: a mask of 0x7 with clear 0x3
// and set 0x1 becomes 0x5, and only bit 1 counts as changed.
void CICompositePlayer::SetComponentMasks(u32 baseSet, u32 baseClear, u32 itemSet, u32 itemClear) {
    const u16 base = (u16)((m_baseVisible & ~baseClear) | baseSet);
    const u16 item = (u16)((m_itemVisible & ~itemClear) | itemSet);
    const u16 changedBits = (u16)((base ^ m_baseVisible) | (item ^ m_itemVisible));
    m_baseVisible = base;
    m_itemVisible = item;
    m_geometryDirty |= changedBits;
    m_textureDirty |= changedBits;
    Queue();
}

// Gives 0 for an empty slot, an unknown composite or an item that added no geometry. For
// composites the answer comes from the geometry list of the last rebuild, so it lags behind an
// item set since then.
u32 CICompositePlayer::GetItemClassFlags(u32 slot) {
    if (!m_slotItemId[slot])
        return 0;
    const ItemData& data = m_slotItemData[slot];
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        return CICompositeBase::GetItemClassFlags(slot);
    const Record* r = CompositeDataFindItem(data.fileId, "CICompositePlayer::GetItemClassFlags()");
    if (!r)
        return 0;
    const u32 component = ComponentOfType(r->Type());
    if (component == COMPONENT_NONE) {
        LogMsg(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.", data.fileId);
        return 0;
    }
    const u8 index = m_componentClassIndex[component];
    return index == CLASS_INDEX_NONE ? 0 : m_geometryClassFlags[index];
}

// Without the flag any model is accepted; with it, a model must have finished loading first.
bool CICompositePlayer::AcceptLinkModel(HModel model) {
    return !(m_flags & COMPOSITE_CREATE_LOADED_LINKS) || ModelIsLoaded(model);
}

// Returns true when no component still waits for its files, whether or not anything was rebuilt. A
// false result means a later call has more to do.
bool CICompositePlayer::Update() {
    // Face, gloves and hair are painted as a group: a dirty bit on one of them at this point marks
    // all three.
    if (m_textureDirty & HEAD_AND_HAIR)
        m_textureDirty |= HEAD_AND_HAIR;
    UpdateLinks();
    // Must come before the dirty test, because a finished load shows up as a new texture bit.
    // Tested earlier, that bit would miss this pass.
    PollPending();
    if (!m_geometryDirty && !m_textureDirty)
        return !m_pending;
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), CLASS_INDEX_NONE);
    // Room for the worst case, in which every component adds both a base and an item geometry.
    u32 geometry[2 * COMPONENTS];
    u32 count = 0;
    for (u32 c = 0; c < COMPONENTS; ++c) {
        const u32 bit = 1u << c;
        const CompositeComponent& base = m_componentBase[c];
        const CompositeComponent& item = m_componentItem[c];
        const bool baseIn = (m_baseVisible & bit) && base.Id();
        const bool itemIn = (m_itemVisible & bit) && item.Id();
        bool overlay = false;
        const u32 itemGeometry = itemIn ? CompositeComponentGetGeometry(item, &overlay) : 0;
        // An item's geometry replaces the base one unless it is an overlay, which is worn on top
        // of it. An item without geometry leaves the base shape in place and still paints its
        // texture below.
        if (baseIn && (!itemGeometry || overlay))
            if (const u32 g = CompositeComponentGetGeometry(base, nullptr))
                geometry[count++] = g;
        if (itemGeometry) {
            // Taken before the count moves on, so it names the item's own entry. If the face adds
            // entry 0 and the hair has a base with an overlay item, these take entries 1 and 2,
            // and the hair component stores 2.
            m_componentClassIndex[c] = (u8)count;
            geometry[count++] = itemGeometry;
        }
        if (m_textureDirty & bit) {
            // Base first, then the item, so that the item's paint lands over the skin or hair
            // beneath it.
            if (baseIn)
                CompositeComponentPaint(base, m_model, m_profession, m_sex, c, m_resolution);
            if (itemIn)
                CompositeComponentPaint(item, m_model, m_profession, m_sex, c, m_resolution);
        }
    }
    // A pass for textures alone still gathers the list, since the class indices were reset above,
    // but it doesn't combine the model again. With nothing to show, the model keeps the geometry
    // it had.
    if (count && m_geometryDirty)
        ModelCombineFileIds(m_model, count, geometry, m_geometryClassFlags);
    m_geometryDirty = m_textureDirty = 0;
    return !m_pending;
}

void CICompositePlayer::PollPending() {
    for (u32 c = 0; c < COMPONENTS; ++c) {
        const u32 bit = 1u << c;
        if (!(m_pending & bit))
            continue;
        // Both results are fetched before they are tested. Joined directly with an or, a waiting
        // base would keep the item from being polled.
        const bool baseWaits = CompositeComponentPoll(&m_componentBase[c]);
        const bool itemWaits = CompositeComponentPoll(&m_componentItem[c]);
        if (baseWaits || itemWaits)
            continue;
        m_pending &= ~bit;
        // The component was painted, if at all, without the files that have now arrived, so its
        // texture has to be painted again.
        m_textureDirty |= bit;
    }
}

// Needs a tabard or a nonzero team colour, as CompositeTabardPaint asserts. Painting and the
// emblem component are independent: without a blit texture the component is still set, and without
// an emblem composite the texture is still painted.
void CICompositePlayer::SetEmblem(const CompositeTabard* tabard, u32 teamColorId) {
    u32 count = 0;
    const u16* emblems = CompositeGetList(COMPOSITE_TYPE_EMBLEM, m_race, m_profession, &count);
    if (!count)
        LogMsg(2, "Composite: no emblems found for profession %u", m_profession);
    HGrTexture target = nullptr;
    ModelGetBlitTexture(m_model, BLIT_EMBLEM, &target, nullptr);
    if (target) {
        CompositeTabardPaint(target, m_resolution, teamColorId, tabard);
        HandleClose(target);
    } else {
        LogMsg(2, "Composite: emblem texture not found in model for profession %u", m_profession);
    }
    if (teamColorId) {
        const u32 argb = ConstColorGetTeamArgb(teamColorId);
        // Each byte is scaled to 0 to 1: 0xFF8000 gives 1.0, about 0.502 and 0.0. The top byte is
        // not used, and the fourth value is fixed at 0.
        const float color[4] = {(float)(argb >> 16 & 0xFF) / 255.0f, (float)(argb >> 8 & 0xFF) / 255.0f,
                                (float)(argb & 0xFF) / 255.0f, 0.0f};
        ModelSetParam(m_model, MODEL_PARAM_TEAM_COLOR, color);
    }
    if (count) {
        SetBasePart(COMPONENT_EMBLEM, emblems[0]);
        m_geometryDirty |= 1u << COMPONENT_EMBLEM;
        m_textureDirty |= 1u << COMPONENT_EMBLEM;
        Queue();
    }
}

// Empties the component only; the painted texture and the team colour parameter of the model stay
// as SetEmblem left them.
void CICompositePlayer::ClearEmblem() {
    CompositeComponentClear(&m_componentBase[COMPONENT_EMBLEM]);
    m_geometryDirty |= 1u << COMPONENT_EMBLEM;
    m_textureDirty |= 1u << COMPONENT_EMBLEM;
    Queue();
}

// The arrays are filled without gaps, so a position in them says nothing about the slot: with
// slots 4 and 3 worn, entry 1 is slot 3.
void CICompositePlayer::GetSummary(CompositeSummary* summary) const {
    summary->appearance = m_appearance;
    u32 n = 0;
    for (u32 slot : s_summarySlots) {
        const ItemData& data = m_slotItemData[slot];
        if (!m_slotItemId[slot] || !(data.flags & ITEM_FLAG_COMPOSITE))
            continue;
        summary->ids[n] = data.fileId;
        summary->colors[n] = data.dyeColour;
        // Tints are written for the new colour form only; for other items the entry keeps whatever
        // the caller had there. A tint of 0 is reported as the default.
        if (data.flags & ITEM_COLOR_FLAG_NEW_FORM)
            summary->tints[n] = data.dyeTint ? data.dyeTint : SUMMARY_TINT_DEFAULT;
        ++n;
    }
    summary->count = n;
}

// The geometry of an item composite for the player's sex (0 without one): the sex-independent
// file, else the sex's.
u32 GetCompositeGeometry(u32 compositeId, const CICompositePlayer* player) {
    const Record* r = CompositeDataFindItem(compositeId, "CICompositePlayer::GetCompositeGeometry()");
    if (!r)
        return 0;
    if (r->Type() < COMPOSITE_TYPE_FIRST_ITEM) {
        LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", compositeId);
        return 0;
    }
    if (r->file[FILE_SLOT_ANY_SEX])
        return r->file[FILE_SLOT_ANY_SEX];
    // Without a player, the files of sex 0 are used.
    const u32 file = r->file[player && player->Sex() ? FILE_SLOTS_PER_SEX : 0];
    if (!file)
        LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
               compositeId);
    return file;
}

}  // namespace IComposite

u32 CompositeGetGeometry(u32 compositeId) {
    return GetCompositeGeometry(compositeId, Current());
}

void CompositeSetEmblem(HCompositePlayer composite, const CompositeTabard* tabard, u32 teamColorId) {
    CICompositePlayer* player = LookupPlayer(composite, false);
    if (!tabard) {
        player->SetEmblem(nullptr, teamColorId);
        return;
    }
    // The painter uses the tabard's values as table indices, so they are brought into range on a
    // local copy; the caller's tabard isn't changed.
    const CompositeTabard checked = CompositeTabardChecked(*tabard);
    player->SetEmblem(&checked, teamColorId);
}

void CompositeSetTeamColor(HCompositePlayer composite, u32 teamColorId) {
    // With no tabard to paint, the team colour is the only colour source, so 0 isn't allowed here.
    ASSERTMSG(teamColorId, "teamColorId");
    LookupPlayer(composite, false)->SetEmblem(nullptr, teamColorId);
}

void CompositeClearEmblem(HCompositePlayer composite) {
    LookupPlayer(composite, false)->ClearEmblem();
}
