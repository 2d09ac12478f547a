// Between the files of the composite module: the data file's tables, the composite classes and
// the module's state record.
#pragma once

#include <optional>
#include <vector>

#include "Base/Rtl/List.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstComposite.h"
#include "Kx/Const/Tool/ConstItemColor.h"
#include "Kx/Item/ItemCli.h"

namespace IComposite {

// ---- The data file ------------------------------------------------------------------------

constexpr u32 FILE_SLOTS = 11;
constexpr u32 FILE_SLOTS_PER_SEX = 5;  // a geometry and four textures; sex 1 starts at slot 5
constexpr u32 FILE_SLOT_ANY_SEX = 10;   // a geometry for both sexes

// The record word.
enum : u32 {
    WORD_FILES = 0x7FF,            // which file slots follow (bit i: slot i)
    WORD_DYE_BLIT0 = 0x800,        // the blit-0 texture is dyed without a mask
    WORD_OVERLAY = 0x4000,         // the geometry is drawn over the base part
    WORD_DEVELOPMENT = 0x20000,    // kept out of live use and of manifests
    WORD_PROFESSION_SHIFT = 18,    // 4 bits
    WORD_TYPE_SHIFT = 22,          // 10 bits
};

struct Record {
    u32 word;
    u32 file[FILE_SLOTS];  // 0 where absent

    u32 Type() const { return word >> WORD_TYPE_SHIFT; }
    u32 Profession() const { return (word >> WORD_PROFESSION_SHIFT) & 0xF; }
};
static_assert(sizeof(Record) == 48);

struct ListRef {
    u32 first;
    u32 count;
};

// The tables built from the file: per race, profession and type a list of composite ids, and
// the records by composite id (the first is id 0).
struct Tables {
    u32 races = 0;
    std::vector<ListRef> lists;  // [race][profession][type]
    std::vector<u16> ids;
    std::vector<Record> records;

    const ListRef& List(u32 race, u32 profession, u32 type) const {
        return lists[((size_t)race * COMPOSITE_PROFESSIONS + profession) * COMPOSITE_TYPES + type];
    }
};

// Reads the file's bytes into the tables; false when the data runs short or is not what the
// file holds (a type past 19, a profession past 10, a list naming id 0 or an id past the
// records), with the reason in *why.
bool CompositeDataParse(const u8* data, u32 bytes, Tables* tables, const char** why);
// Whether an archive file number (from outside data) can name a file, and its half file the next.
bool FileIdUsable(u32 fileId);
// Whether file slot i holds a texture (which has a half-resolution file at id + 1).
bool CompositeDataIsTextureFile(u32 slot);
// The record of a composite id: asserted to exist ("id != 0", "id < s_items.Count()").
const Record& CompositeDataGetItem(u32 id);
// Every record, by composite id from 0 on, and *count of them.
const Record* CompositeDataGetItems(u32* count);
// The record, or null (logged with what asked) for id 0 or an id past the records: item data
// comes from the server.
const Record* CompositeDataFindItem(u32 id, const char* asker);

// ---- Textures, models and dyes ---------------------------------------------------------------

// The blit textures a composite paints.
enum : u32 {
    BLIT_SKIN = 0,
    BLIT_ARMOR = 1,
    BLIT_EMBLEM = 2,
};
// Blit modes (GrTextureBlt flags).
enum : u32 {
    BLT_COPY = 0,
    BLT_BLEND = GR_BLT_ALPHA_BLEND,
    BLT_OVER = GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,  // blends, keeping the target's alpha
    BLT_MASK = GR_BLT_PRESERVE_DEST_RGB,                        // the source's alpha only
    BLT_BLEND_ALPHA = GR_BLT_ALPHA_BLEND | GR_BLT_PRESERVE_DEST_RGB,
};
// Composite model creation flags besides the model's own: the armour blit texture only.
constexpr u32 MODEL_CREATE_ARMOR_ONLY = 0x1;

// The sizes and rectangles of resolution 0 or 1 are divided by this.
u32 ResolutionDivisor(u32 resolution);
// An empty blit texture of the resolution.
HGrTexture CompositeTexCreate(u32 blitId, u32 resolution, u32 flags);
// The skeleton model of a composite with its blit textures and the environment cube.
HModel CompositeCreateModel(u32 skeletonFileId, u32 resolution, const float position[3], u32 flags);

// A colour adjustment applied to textures.
class CompositeDye {
public:
    explicit CompositeDye(const ColorAdjust& adjust) : m_adjust(adjust) {}
    void Apply(HGrTexture texture) const;
    const ColorAdjust& Adjust() const { return m_adjust; }

private:
    ColorAdjust m_adjust;
};
// The item's custom dye; false for its own colours.
bool ItemDye(const ItemData& data, ColorAdjust* adjust);
// The texture dyed where the mask's alpha says.
void DyeMasked(HGrTexture texture, HGrTexture mask, const CompositeDye& dye);
// A linked item model's armour texture in the item's custom dye.
void DyeLinkedModel(HModel model, const ItemData& data);

// A creature's model of a model file: with parts (count of them), the file as a skeleton with
// those parts combined, or the plain model of the file when they cannot be; flags and textures
// (null, or the six blit slots) as the model takes them.
HModel CompositeCreateFileModel(u32 modelFileId, u32 count, const u32* parts, const float position[3],
                                u32 flags, const HGrTexture* textures);

// ---- Creature agents -----------------------------------------------------------------------------

constexpr u32 CHAR_RECORD_CLASS_FLAGS = 4;  // the description word of a creature's class flags
constexpr u32 CLASS_FLAG_COMPOSITE = 0x4;  // a creature made of composite parts
constexpr u32 AGENT_PARTS_MAX = 7;
bool AgentIsComposite(u32 agentId);
// The agent's composite ids, at most AGENT_PARTS_MAX (the rest cut, logged).
u32 ReadAgentParts(u32 agentId, u32 ids[AGENT_PARTS_MAX]);

// ---- The texture caches ---------------------------------------------------------------------

// Cache requests: the full file; the half file (id + 1); the full file, or while it is missing a
// 2x up-scale of the half file; the full file without its top level.
enum : u32 {
    CACHE_FULL = 0,
    CACHE_HALF = 1,
    CACHE_FULL_OR_UPSCALED = 2,
    CACHE_FULL_REDUCED = 3,
};
// A new reference to the texture of a file; *upscaled: it stands in for a full file not there yet.
HGrTexture CompositeCacheGetTexture(u32 fileId, u32 mode, bool* upscaled);
// The creature skin cached for a character id (a new reference), or null; and its entry.
HGrTexture CompositeCacheGetSkin(u32 charId);
void CompositeCachePutSkin(u32 charId, HGrTexture texture);
void CompositeCacheClear();

// ---- Components ----------------------------------------------------------------------------

constexpr u32 COMPONENTS = COMPOSITE_COMPONENTS;
constexpr u32 COMPONENT_NONE = 8;  // the component of a type that fills none
constexpr u32 COMPONENT_EMBLEM = 7;
constexpr u16 COMPONENTS_ALL = 0xFFFF;
constexpr u32 COMPONENT_TEXTURES = 4;

// Component texture slots: the armour colour and its dye mask, the skin colour and its mask.
enum : u32 {
    TEX_ARMOR = 0,
    TEX_ARMOR_MASK = 1,
    TEX_SKIN = 2,
    TEX_SKIN_MASK = 3,
};

// One part of a player composite: a composite id of the data file and what it brings for the
// composite's sex, a geometry and up to four textures, and the dyes it is painted with. What it
// holds changes through the CompositeComponent* operations below.
class CompositeComponent {
public:
    CompositeComponent() = default;
    CompositeComponent(const CompositeComponent&) = delete;
    CompositeComponent& operator=(const CompositeComponent&) = delete;
    ~CompositeComponent();

    u32 Id() const { return m_id; }
    // The dyes of the skin (blit 0) and armour (blit 1) textures.
    void SetSkinDye(const ColorAdjust& dye);
    void SetArmorDye(const ColorAdjust& dye);
    void ClearDyes();

private:
    u32 m_flags = 0;
    u32 m_fileOffset = 0;
    u32 m_id = 0;
    u32 m_geometry = 0;
    HGrTexture m_texture[COMPONENT_TEXTURES] = {};
    std::optional<CompositeDye> m_skinDye, m_armorDye;

    void ReleaseTextures();

    friend void CompositeComponentSet(CompositeComponent* component, u32 id, u32 sex, u32 resolution,
                                      bool* pending);
    friend void CompositeComponentClear(CompositeComponent* component);
    friend bool CompositeComponentPoll(CompositeComponent* component);
    friend u32 CompositeComponentGetGeometry(const CompositeComponent& component, bool* overlay);
    friend void CompositeComponentPaint(const CompositeComponent& component, HModel model, u32 profession,
                                        u32 sex, u32 index, u32 resolution);
};

// Takes the composite's record (id != 0) for the sex at the resolution (0 full, 1 half);
// *pending: whether a texture is still an up-scaled placeholder.
void CompositeComponentSet(CompositeComponent* component, u32 id, u32 sex, u32 resolution, bool* pending);
// Empty again: no composite, textures or dyes.
void CompositeComponentClear(CompositeComponent* component);
// Asks the cache again for the placeholders' textures, taking those that are final; true while
// some remain.
bool CompositeComponentPoll(CompositeComponent* component);
// The geometry file (0: none for this sex) and whether it lies over the base part; the component
// must hold a composite.
u32 CompositeComponentGetGeometry(const CompositeComponent& component, bool* overlay);
// Copies (and dyes) the textures into the model's blit textures at the rectangles of the
// component index for the profession and sex.
void CompositeComponentPaint(const CompositeComponent& component, HModel model, u32 profession, u32 sex,
                             u32 index, u32 resolution);

// Copies the texture into the model's blit texture at the component's rectangles, in the mode.
void CompositeTexBlit(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId, u32 component,
                      u32 resolution, u32 mode);
// The same, dyed (only where the mask's alpha says, when a mask is given).
void CompositeTexBlitDyed(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId,
                          u32 component, u32 resolution, u32 mode, const CompositeDye& dye, HGrTexture mask);

// ---- Item icons --------------------------------------------------------------------------------

// A user-interface image stream (the head {1, any, 1, offset} and an image file from the offset
// on) decoded into a full-chain block that a texture can take; false for anything else.
bool UiImageRead(const u8* data, u32 bytes, u8*** bits, u32* format, Coord2u* dims, u32* levels);

// ---- Tabards -------------------------------------------------------------------------------

// A tabard of outside data made safe to paint: fields out of range are none (logged).
CompositeTabard CompositeTabardChecked(const CompositeTabard& cape);
// A checked tabard, or a team colour alone (at least one of them).
void CompositeTabardPaint(HGrTexture target, u32 resolution, u32 teamColorId, const CompositeTabard* tabard);

// ---- Composites ----------------------------------------------------------------------------

constexpr u32 LINKS = 4;
constexpr u32 LINK_NO_SLOT = 9;
constexpr u32 NO_PROFESSION = 11;
constexpr u8 CLASS_INDEX_NONE = 255;

class CICompositePlayer;

// What both kinds share: the model, the nine equipment slots and the four attach-point links.
class CICompositeBase : public CHandleObject {
public:
    CICompositeBase();
    ~CICompositeBase() override;

    virtual CICompositePlayer* AsPlayer() { return nullptr; }
    virtual u32 GetItemClassFlags(u32 slot);
    virtual void AddItem(u32 slot);
    virtual void RefreshItem(u32 slot);
    virtual void RemoveItem(u32 slot);
    // Rebuilds what is out of date; true when nothing is left to do.
    virtual bool Update();
    virtual bool AcceptLinkModel(HModel model);
    virtual u32 GetProfession() const { return NO_PROFESSION; }

    HModel Model() const { return m_model; }
    void SetSlotItem(u32 slot, u32 itemId, u32 dyeColor);
    // The item's data copied again (its data changed).
    void RefreshSlotData(u32 slot);
    u32 SlotItemId(u32 slot) const;
    HModel SlotModel(u32 slot) const;
    void AddAgentParts(u32 agentId);
    // Onto the update list (once).
    void Queue();

    TLink m_allLink;
    TLink m_updateLink;

protected:
    HModel m_model = nullptr;
    u8 m_linkInvalid = 0;
    HModel m_linkModels[LINKS] = {};
    u8 m_linkSlot[LINKS];
    ItemData m_slotItemData[ITEM_EQUIP_SLOTS] = {};
    u32 m_slotItemId[ITEM_EQUIP_SLOTS] = {};
    u32 m_slotDye[ITEM_EQUIP_SLOTS] = {};  // the dye colour each slot was given
    u32 m_costumePart[ITEM_EQUIP_SLOTS] = {};

    bool UpdateLinks();

private:
    u32 CostumePart(u32 slot) const;
    ItemData SlotData(u32 slot, u32 itemId, u32 dyeColor, u32 costume) const;
    void ApplyCostume(u32 slot, u32 costume, u32 dyeColor, ItemData* data) const;
    void RebuildLink(u32 link);
};

class CICompositeMonster : public CICompositeBase {
public:
    explicit CICompositeMonster(HModel model);
};

class CICompositePlayer : public CICompositeBase {
public:
    CICompositePlayer(u32 flags, u32 resolution, u32 appearance, const float position[3], float* outScale);
    ~CICompositePlayer() override;

    CICompositePlayer* AsPlayer() override { return this; }
    u32 GetItemClassFlags(u32 slot) override;
    void AddItem(u32 slot) override;
    void RefreshItem(u32 slot) override;
    void RemoveItem(u32 slot) override;
    bool Update() override;
    bool AcceptLinkModel(HModel model) override;
    u32 GetProfession() const override { return m_profession; }

    u32 Appearance() const { return m_appearance; }
    u32 Sex() const { return m_sex; }
    void SetItem(u32 compositeId, u32 dyeColor, u32 dyeFlags, u32 dyeTint);
    void ClearItems();
    bool SetAppearance(u32 appearance, float* outScale);
    void SetComponentMasks(u32 baseSet, u32 baseClear, u32 itemSet, u32 itemClear);
    void SetEmblem(const CompositeTabard* tabard, u32 teamColorId);
    void ClearEmblem();
    void GetSummary(CompositeSummary* summary) const;
    // The item composite worn in the component (0: none).
    u32 ItemComponentId(u32 component) const { return m_componentItem[component].Id(); }
    // 0 full, 1 half.
    u32 Resolution() const { return m_resolution; }

private:
    u32 m_appearance = 0;
    u32 m_flags = 0;
    u32 m_resolution = 0;
    u32 m_race = 0;
    u32 m_sex = 0;
    u32 m_profession = 0;
    float m_scale = 1.0f;
    CompositeComponent m_componentBase[COMPONENTS];
    CompositeComponent m_componentItem[COMPONENTS];
    u32 m_geometryClassFlags[2 * COMPONENTS] = {};
    u8 m_componentClassIndex[COMPONENTS] = {};
    u16 m_geometryDirty = COMPONENTS_ALL;
    u16 m_textureDirty = COMPONENTS_ALL;
    u32 m_pending = 0;
    u16 m_baseVisible = COMPONENTS_ALL;
    u16 m_itemVisible = COMPONENTS_ALL;

    bool HasAssets(u32 race, u32 sex, u32 profession, bool log) const;
    void FindAssets();
    float ScaleOf(u32 appearance) const;
    using ColorTableGet = const u32* (*)(u32 race, u32 sex, u32 profession, u32* count);
    ColorAdjust ChosenColor(u32 appearance, u32 field, u32 slot, ColorTableGet table) const;
    ColorAdjust SkinColor(u32 appearance) const;
    ColorAdjust HairColor(u32 appearance) const;
    u32 FaceOf(u32 appearance) const;
    u32 HairOf(u32 appearance) const;
    void SetBasePart(u32 component, u32 id);
    void SetFace(u32 appearance);
    void SetHair(u32 appearance);
    void SetSkin(u32 appearance);
    void BuildBase();
    u32 SlotComposite(u32 slot) const;
    void SetVisible(u16 bits, bool on);
    void ApplyCostumeVisibility();
    void RemoveComponent(u32 component, bool coupled);
    void PollPending();
};

// The component an item composite's type fills (COMPONENT_NONE: none).
u32 ComponentOfType(u32 type);
// The geometry of an item composite for the player's sex (or sex 0 without one); 0 when none.
u32 GetCompositeGeometry(u32 compositeId, const CICompositePlayer* player);
// The composite that an operation given a handle (or none: the current one) works on.
CICompositeBase* Lookup(CompositeRef composite);
CICompositePlayer* LookupPlayer(HCompositePlayer composite, bool orCurrent);
CICompositePlayer* Current();

// ---- The module's state --------------------------------------------------------------------

struct State {
    Tables tables;
    bool loaded = false;
    CICompositePlayer* current = nullptr;  // a counted reference
    TList<CICompositeBase> all{LINK_OFFSET(CICompositeBase, m_allLink)};
    TList<CICompositeBase> updates{LINK_OFFSET(CICompositeBase, m_updateLink)};
};
State& S();

}  // namespace IComposite
