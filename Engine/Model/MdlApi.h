// Model instances: placed, animated, drawable copies of model files, reached through HModel
// handles (access key 'mdl '). Instances of one file share its geometry and skeleton records,
// which the model file table keeps; released records wait in the unused list for at least a
// second and until the next purge. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

DECLARE_HANDLE(HModel);
DECLARE_HANDLE(HGrTexture);
DECLARE_HANDLE(HGrGeoset);

// Instance flags (the creation flags are the low ones).
constexpr u32 MODEL_CREATE_NO_IMPOSTOR = 0x2;
constexpr u32 MODEL_CREATE_NO_SOUNDS = 0x4;
constexpr u32 MODEL_INST_OPAQUE_ONLY = 0x1000;
constexpr u32 MODEL_INST_INHERIT_OPACITY = 0x2000;
constexpr u32 MODEL_INST_FOLLOW_PARENT = 0x4000;
constexpr u32 MODEL_INST_TRANSIENT = 0x80000;
constexpr u32 MODEL_INST_LINKED = 0x800000;
constexpr u32 MODEL_INST_LOADED = 0x1000000;
constexpr u32 MODEL_INST_POSED = 0x2000000;
constexpr u32 MODEL_INST_IMPOSTOR = 0x8000000;
constexpr u32 MODEL_INST_COLORS_DIRTY = 0x20000000;

// Link flags.
constexpr u32 MODEL_LINK_TRANSIENT = 0x1;
constexpr u32 MODEL_LINK_OWN_OPACITY = 0x2;
constexpr u32 MODEL_LINK_SHOW_HIDDEN = 0x4;
constexpr u32 MODEL_LINK_UPDATE_ALONE = 0x8;
constexpr u32 MODEL_LINK_OWN_SEQUENCE = 0x10;

// The blit texture slots of an instance: textures painted at run time (the composites') that
// stand in for the texture kinds 0 to 5 of its materials.
constexpr u32 MODEL_NUM_TEX_BLITIDS = 6;

// Creation. A model whose files are missing, or give nothing to draw, or break a rule of the
// model format, is still created: a white cylinder of radius 36 from z 0 to z -72 that reports
// itself not loaded for its whole life. Blit textures: six handles or null (each duplicated).
HModel ModelCreate(const char16_t* name, const float position[3], u32 flags,
                   const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = nullptr);
HModel ModelCreateDefault(const char16_t* name, const float position[3]);
// A composite over a skeleton file alone (never an impostor); the placeholder until part files
// are combined in.
HModel ModelCreateComposite(const char16_t* skelName, const float position[3], u32 flags,
                            const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = nullptr);
// Combines the part files into a composite's geometry and rebuilds it; outFlags (count words, or
// null) receive each part's class flags, 0 for a part left out (its header words are not the
// skeleton's, or it is malformed: logged). A part that cannot be loaded leaves the placeholder.
// Children linked before stay linked to the action points of their keys. Creation flag 0x1 drops
// the items whose blit textures the instance lacks.
void ModelCombineFiles(HModel model, u32 count, const char16_t* const* names, u32* outFlags);
// The same with archive file numbers.
void ModelCombineFileIds(HModel model, u32 count, const u32* fileIds, u32* outFlags);

// Sounds of models go through this table, filled at start-up (a null member answers as no sound
// system: no handle, no position).
struct ModelSoundProcs {
    void* (*play3d)(const char16_t* name, u32 flags, const float position[3], float volume);
    void (*setScriptValue)(void* sound, u32 key, u32 value);
    // False when the sound has ended.
    bool (*setPosition)(void* sound, const float position[3]);
    void (*close)(void* sound);
};
void ModelSetSoundProcs(const ModelSoundProcs* procs);
// Sets the key's value on every sound the model plays and on those it starts later.
void ModelSetSoundScriptValue(HModel model, u32 key, u32 value);
// The wind that pushes the models' cloth (a vector added to every cloth's force).
void ModelSetWind(const float wind[3]);
// The wind last set (tests).
void ModelGetWind(float wind[3]);

// Placement (the rules of MdlPlace.h): a position with a forward and an up vector (invalid
// vectors logged and replaced by the defaults), with a forward and the default up (logged, used
// as given), or a translation alone; a uniform scale in (0, 10000). The instance's impostor
// follows.
void ModelSetPosition(HModel model, const float position[3], const float forward[3], const float up[3]);
void ModelSetPositionDir(HModel model, const float position[3], const float forward[3]);
void ModelSetPositionOnly(HModel model, const float position[3]);
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);

bool ModelIsLoaded(HModel model);
bool ModelIsPosed(HModel model);
u32 ModelGetClassFlags(HModel model);
u32 ModelGetSkeletonClassFlags(HModel model);
void ModelGetFileName(HModel model, u32 chars, char16_t* buffer);
void ModelGetBoundingCylinder(HModel model, u32 index, float* radius, float* height, float* base);
u32 ModelGetLinkPoint(HModel model);
float ModelGetLinkScale(HModel model);
void ModelGetLinkKeys(HModel model, TArray<u32>* keys);
// Positions (and directions) of every action point with the key: posed values once posed,
// else the model's position and forward. Nothing unless loaded.
void ModelGetLinkPoints(HModel model, u32 key, TArray<float>* positions, TArray<float>* directions);
// Only cylinder 2: the one action point of key 0x64B0B3FA and that cylinder's radius.
bool ModelGetLinkSphere(HModel model, u32 cylinder, float centre[3], float* radius);
// Appends the sound paths of every key row with the key.
void ModelGetSoundFiles(HModel model, u32 key, TArray<const char16_t*>* paths);

// Links child to the first action point of parent with the key. A child already linked is
// refused (logged); so is a transient link of a child that is not loaded.
void ModelLink(HModel parent, u32 key, HModel child, u32 linkFlags);
void ModelUnlink(HModel parent, u32 key, HModel child);
void ModelSetOpacity(HModel model, u32 opacity);
void ModelSetSortGroup(HModel model, u32 group);
void ModelSetImpostorDistance(HModel model, float distance);
// The instance's current opacity moving (the update's fade).
void ModelSetCurrentOpacity(HModel model, u32 opacity);
u32 ModelGetTargetOpacity(HModel model);

// Materials. Effects (ids 1..255, up to four, the largest kept) change how every material
// draws; adding or removing one rebuilds the instance's materials. Nothing unless built.
void ModelAddEffect(HModel model, u32 id);
void ModelRemoveEffect(HModel model, u32 id);
// Material parameter 0..3: 0 colours the model when its effects ask for it, 3 marks the
// colours for the update.
void ModelSetParam(HModel model, u32 index, const float value[4]);
// 0 normal, 1 the mip-level view, 2 the complexity view.
void ModelSetMaterialMode(HModel model, u32 mode);
// Blit slot 0..5: new handles of the instance's texture and the slot's second texture (or
// null); replacing one rebuilds the materials; resetting one copies the geometry's source image
// of the slot back into the instance's texture (after a recolour), nothing when it has none.
void ModelGetBlitTexture(HModel model, u32 slot, HGrTexture* texture, HGrTexture* second);
void ModelResetBlitTexture(HModel model, u32 slot);
void ModelSetBlitTexture(HModel model, u32 slot, HGrTexture texture);

// Deletes every preload record and every unused file, and empties the effect tables (the
// program's end).
void ModelFlushCache();
// While set, the last instance's death keeps the unused files.
void ModelSetKeepUnused(u32 flag);
// Deletes the unused files whose release time has passed (the update calls it every 10 s).
void ModelCachePurge();

// Reads (or finds in the table) the geometry and the skeleton of a model file; each out may be
// null. With outFile, the expanded file read is handed back open (null when none was read).
void ModelLoadFiles(const char16_t* name, class CModelGeometry** geometry, class CModelSkeleton** skeleton,
                    HFile* outFile);
// The expanded model: stream 2, expanded from stream 0 first when missing unless flag 0x2 is
// given; a disk path opens the file itself. Null when nothing opens.
HFile ModelOpenFile(const char16_t* name, u32 flags);

// Cluster models, for the terrain's batches: for each of the files, a new handle of its
// full-detail geoset (null, logged, when the file is not one mesh of one plain material), the
// index of its first texture among the distinct textures (made here, new handles, the slots
// past the count null) and its cluster flags.
constexpr u32 MODEL_CLUSTER_SWAYS = 0x1;      // the geometry's class flag 0x1000
constexpr u32 MODEL_CLUSTER_TEXCOORDS = 0x2;  // the geo's vertices carry texture set 0 or 1
void ModelGetClusterInfo(u32 fileCount, const char16_t* const* fileNames, HGrGeoset* geosets, u32* textureCount,
                         u32* textureIndexes, HGrTexture* textures, u32* clusterFlags);

// Preload: 1 when a model of the file can be created without waiting, 0 while its data comes.
u32 ModelPreload(const char16_t* name);
// Completes pending preloads and trims completed ones towards 32 (once a frame).
void ModelPreloadStep();
u32 ModelPreloadCount();
u32 ModelPreloadPendingCount();
// Whether a preload record of the archive file exists (and whether it still waits).
bool ModelPreloadHas(u32 fileId, bool* pending);
