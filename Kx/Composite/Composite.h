// Composite models: the 3-D models of characters, creatures and items assembled at run time from
// a skeleton and parts. Player composites are built from a packed appearance word, the tables of
// the composite data file (archive file 13290) and the items they wear; monster composites from
// a model file and its optional parts. Every composite is a reference-counted object reached
// through a handle of key 'comp' (HComposite for a monster, HCompositePlayer for a player); the
// caller closes the handles it is given.
//
// Changes never rebuild at once: they mark what is out of date and queue the composite, and
// CompositeRefreshPending, called every frame by the character screens and the agent views,
// does the work. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

DECLARE_HANDLE(HComposite);
DECLARE_HANDLE(HCompositePlayer);

constexpr u32 COMPOSITE_HANDLE_KEY = HandleKey("comp");
constexpr u32 COMPOSITE_DATA_FILE = 13290;

// Composite types of the data file: 1 skeleton, 2 alternate skeleton, 3 to 6 body parts, 7 and 8
// emblem parts, 9 emblem, 10/11 faces (sex 1/0), 12/13 hair (sex 1/0), 14 to 19 items.
constexpr u32 COMPOSITE_TYPES = 20;
constexpr u32 COMPOSITE_TYPE_SKELETON = 1;
constexpr u32 COMPOSITE_TYPE_SKELETON_ALT = 2;
constexpr u32 COMPOSITE_TYPE_EMBLEM = 9;
constexpr u32 COMPOSITE_TYPE_FIRST_ITEM = 14;
constexpr u32 COMPOSITE_TYPE_NONE = 20;  // the type of id 0 and of ids past the table
constexpr u32 COMPOSITE_PROFESSIONS = 11;

// Player creation flags.
enum : u32 {
    COMPOSITE_CREATE_ALT_SKELETON = 0x1,  // the alternate skeleton (type 2)
    COMPOSITE_CREATE_SKELETON_272 = 0x2,  // the skeleton model takes creation flags 272, not 256
    COMPOSITE_CREATE_LOADED_LINKS = 0x4,  // linked item models are used only once loaded
};

// The appearance summary of a player composite: its appearance word and up to five worn item
// composites (slots 4, 2, 6, 3, 5 in that order) with their dye colours and tints.
constexpr u32 COMPOSITE_SUMMARY_ITEMS = 5;
struct CompositeSummary {
    u32 appearance;
    u32 count;
    u32 ids[COMPOSITE_SUMMARY_ITEMS];
    u32 colors[COMPOSITE_SUMMARY_ITEMS];
    u32 tints[COMPOSITE_SUMMARY_ITEMS];
};
static_assert(sizeof(CompositeSummary) == 68);

// A guild cape as a tabard: guild colours (below 256) of the background, the detail pattern and
// the emblem; the shape (0..8), the detail pattern (0..31), the emblem (0..173) and the trim
// style (1..13, 0 none). Capes come from the server: a value out of range paints as none.
struct CompositeTabard {
    u32 backgroundColor, detailColor, emblemColor, shape, pattern, emblem, trim;
};
static_assert(sizeof(CompositeTabard) == 28);
constexpr u32 COMPOSITE_TABARD_NONE = 0xFFFFFFFF;

// Either kind of handle where an operation takes any composite (null: none).
class CompositeRef {
public:
    CompositeRef(HComposite h) : m_handle(h) {}
    CompositeRef(HCompositePlayer h) : m_handle(h) {}
    CompositeRef(decltype(nullptr)) : m_handle(nullptr) {}
    const void* Handle() const { return m_handle; }

private:
    const void* m_handle;
};

// ---- Life cycle --------------------------------------------------------------------------
// Reads the composite data file; a missing file, or one that does not parse, ends the program
// (a corrupt file is deleted from the archive first, so that it is fetched again).
void CompositeLoadData();
// Drops the cached textures and the current composite (the end of the game, of creation).
void CompositeReset();
// Runs the queued rebuilds; a composite that is done leaves the queue.
void CompositeRefreshPending();
// The current composite (the controlled character's), or none; a reference is held on it.
void CompositeSetCurrent(HCompositePlayer composite);

// ---- Creation (new handles) ----------------------------------------------------------------
// resolution 0 full, 1 half; *outModel gets a new handle of the composite's model.
HCompositePlayer CompositeCreatePlayer(u32 flags, u32 resolution, u32 appearance, const float position[3],
                                       HModel* outModel, float* outScale);
// A creature of a model file, with the parts of a geometry file when one is given (0: none);
// the scale reported is 1.
HComposite CompositeCreateMonster(u32 modelFileId, u32 geometryFileId, const float position[3], HModel* outModel,
                                  float* outScale);
// A creature agent of a character id: its class's model (combined from the agent's composite
// parts when the class is a composite one), its skin shifted by the agent's appearance word and
// kept for the next creature of the character id, and the word's scale (reported).
HComposite CompositeCreateMonsterFromAgent(u32 agentId, u32 charId, const float position[3], HModel* outModel,
                                           float* outScale);

// ---- Queries and changes (a null player handle stands for the current composite where the
// operation says "or current") -----------------------------------------------------------------
HModel CompositeGetModel(CompositeRef composite);
// slot < ITEM_EQUIP_SLOTS; item 0 empties the slot; dyeColor 0: the item's own colour.
void CompositeSetItem(CompositeRef composite, u32 slot, u32 itemId, u32 dyeColor);
// An item composite worn without an item (composite or current); compositeId != 0.
void CompositeSetItemModel(HCompositePlayer composite, u32 compositeId, u32 dyeColor, u32 dyeTint);
u32 CompositeGetSlotItemId(CompositeRef composite, u32 slot);
// A new handle of the model linked for the slot's item, or null.
HModel CompositeGetSlotModel(CompositeRef composite, u32 slot);
u32 CompositeGetItemClassFlags(CompositeRef composite, u32 slot);
// Takes every item part off (composite or current).
void CompositeClearItems(HCompositePlayer composite);
// 1 when applied; 0 when profession, race or sex differ (the caller makes a new composite).
u32 CompositeSetAppearance(HCompositePlayer composite, u32 appearance, float* outScale);
// Each mask becomes (mask & ~clear) | set.
void CompositeSetComponentMasks(HCompositePlayer composite, u32 baseSet, u32 baseClear, u32 itemSet, u32 itemClear);
// 1 and the summary of the composite (or current); 0 and a zeroed summary without one.
u32 CompositeGetSummary(HCompositePlayer composite, CompositeSummary* summary);
// The current composite's appearance word (its summary's first word), 0 without one: the look
// the character client gives a hero it dresses as the player.
u32 CompositeGetCurrentAppearance();
// The composite parts of a creature agent (agentId != 0) become the model's geometry.
void CompositeAddAgentParts(CompositeRef composite, u32 agentId);
// The item client: the item's data changed (itemId != 0).
void CompositeOnItemChanged(u32 itemId);
// The emblem part and the emblem texture: a tabard (none: null) or a team colour (0: none), at
// least one of them.
void CompositeSetEmblem(HCompositePlayer composite, const CompositeTabard* tabard, u32 teamColorId);
void CompositeSetTeamColor(HCompositePlayer composite, u32 teamColorId);
void CompositeClearEmblem(HCompositePlayer composite);

// ---- Items on their own, icons and emblem textures (new handles) ------------------------------
// The model of an item composite (the item must carry ITEM_FLAG_COMPOSITE) for the current
// composite's sex.
HModel CompositeCreateItemModel(u32 itemId, const float position[3]);
// Item icons: the user-interface image of the item's model file, dyed in the item's colour
// where its mask says (a 64 x 64 DXT3 texture). A composite item shows its geometry file's.
HGrTexture CompositeLoadItemUiTexture(u32 itemId);
HGrTexture CompositeLoadUiTextureForFlags(u32 fileId, u32 itemFlags);
HGrTexture CompositeLoadUiTextureDyed(u32 fileId, u32 itemFlags, u32 dyeColor, u32 dyeTint);
HGrTexture CompositeLoadUiTextureByFile(u32 fileId);
// An empty emblem texture (blit 2) of the resolution, and a tabard or team colour painted into
// such a texture.
HGrTexture CompositeCreateEmblemTexture(u32 resolution);
void CompositeBlitTexture(HGrTexture texture, u32 resolution, const CompositeTabard* tabard, u32 teamColorId);

// ---- The composite data file's tables ----------------------------------------------------------
// The composite ids of a list (type < 20, profession < 11): a race without assets of its own
// takes the race of the profession's chapter; none: null and *count 0.
const u16* CompositeGetList(u32 type, u32 race, u32 profession, u32* count);
u32 CompositeGetType(u32 compositeId);
bool CompositeIsItem(u32 compositeId);
bool CompositeMatches(u32 compositeId, u32 profession, u32 type);
// The geometry file of an item composite for the current composite's sex; 0 when none.
u32 CompositeGetGeometry(u32 compositeId);
// Appends the files of the composites (development composites left out).
void CompositeGetManifestFiles(u32 idCount, const u32* ids, TArray<u32>* files);
// The files of one composite as the item client fetches them for an item it is given: at most
// max written to fileIds; the count.
u32 CompositeListItemFiles(u32 compositeId, u32* fileIds, u32 max);
// Appends the files of every composite but the development ones, textures as their half files.
void CompositeGetAllFiles(TArray<u32>* files);

// ---- The same operations by the names the agent views and the game windows use ---------------
inline HComposite CompositeCreateMonsterForAgent(u32 agentId, u32 charId, const float position[3],
                                                 HModel* outModel, float* outScale) {
    return CompositeCreateMonsterFromAgent(agentId, charId, position, outModel, outScale);
}
// The agent's composite parts (composite and agentId both given).
inline void CompositeAgentNotify(CompositeRef composite, u32 agentId) {
    CompositeAddAgentParts(composite, agentId);
}
inline u32 CompositeGetItem(CompositeRef composite, u32 slot) {
    return CompositeGetSlotItemId(composite, slot);
}
inline HModel CompositeGetItemModel(CompositeRef composite, u32 slot) {
    return CompositeGetSlotModel(composite, slot);
}
inline u32 CompositeGetItemGeometry(u32 compositeId) {
    return CompositeGetGeometry(compositeId);
}
inline void CompositeSetPartMasks(HCompositePlayer composite, u32 baseSet, u32 baseClear, u32 itemSet,
                                  u32 itemClear) {
    CompositeSetComponentMasks(composite, baseSet, baseClear, itemSet, itemClear);
}
// A guild cape is the tabard of the emblem; a team tint its team colour.
inline void CompositeSetCape(HCompositePlayer composite, const CompositeTabard* cape, u32 teamColorId) {
    CompositeSetEmblem(composite, cape, teamColorId);
}
inline void CompositeSetTeamTint(HCompositePlayer composite, u32 teamColorId) {
    CompositeSetTeamColor(composite, teamColorId);
}
inline void CompositeClearCape(HCompositePlayer composite) {
    CompositeClearEmblem(composite);
}
// Neither cape nor team colour shows.
inline void CompositeClearDecoration(HCompositePlayer composite) {
    CompositeClearEmblem(composite);
}
