// The model module's records: the shared geometry and skeleton of one model file, kept in the
// model file table and counted by their users, and the instance behind an HModel. Everything
// here runs on the event thread; only an instance's reference count changes atomically.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrStreak.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlEffectKey.h"
#include "Engine/Model/MdlPlace.h"
#include "Engine/Model/MdlSeq.h"

DECLARE_HANDLE(HGrTexture);

// Geometry flags.
constexpr u32 MODEL_GEOMETRY_FLAG_IDENTITY_SLOT = 0x1;  // an effect uses the identity transform slot
constexpr u32 MODEL_GEOMETRY_FLAG_EFFECTS = 0x2;        // has clouds, cloths or lightnings
constexpr u32 MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4;
constexpr u32 MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8;
constexpr u32 MODEL_GEOMETRY_FLAG_COMPOSITED = 0x10;
constexpr u32 MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20;
constexpr u32 MODEL_GEOMETRY_FLAG_DISK = 0x40;  // loaded from a disk path

// Skeleton flags.
constexpr u32 MODEL_SKELETON_FLAG_IMPOSTOR = 0x1;
constexpr u32 MODEL_SKELETON_FLAG_ANIMATED = 0x2;
constexpr u32 MODEL_SKELETON_FLAG_COMPOSITED = 0x4;

constexpr u32 MDLEXP_MAX_MTL_SHADERS = 16;

// The records of one section, copied into one block: rec(i) is record i.
struct MdlSection {
    std::vector<u8> bytes;
    std::vector<u32> offsets;  // one a record; empty for a section of fixed-size records
    u32 count = 0;
    u32 recordBytes = 0;  // fixed-size sections
    const u8* Rec(u32 i) const {
        return bytes.data() + (offsets.empty() ? (size_t)recordBytes * i : offsets[i]);
    }
    u8* Rec(u32 i) { return bytes.data() + (offsets.empty() ? (size_t)recordBytes * i : offsets[i]); }
    void Clear() { *this = MdlSection{}; }
};

// A string-list chunk: count NUL-terminated UTF-16 names.
struct MdlNameList {
    std::vector<std::u16string> names;
    u32 Count() const { return (u32)names.size(); }
    const char16_t* At(u32 i) const { return names[i].c_str(); }
};

// A layered material: the file record converted.
struct MdlLayeredMtl {
    u32 flags = 0;        // graphics-core material flags
    u32 stateFlags = 0;   // 0x1 blends (arg A 0x20 or 0x40), 0x2, 0x4, 0x8 a cloud's
    u32 shaderCount = 0;  // layers
    u32 sortOrder = 0;
    u32 animHash = 0;
    u32 animIndex = 0;  // resolved by the build
    u32 pixelShaderId = 0;
};
// The seven stage arrays of the layered materials, one word a layer.
enum : u32 {
    MDL_STAGE_SLOT = 0,
    MDL_STAGE_ARG_A,
    MDL_STAGE_ARG_B,
    MDL_STAGE_HASH,
    MDL_STAGE_TRANSFORM,
    MDL_STAGE_OP,
    MDL_STAGE_TEXTURE,
    MDL_STAGES
};

struct MdlBinaryMtl {
    u32 flags = 0;
    u32 stateFlags = 0;
    u32 nameIndex = 0;  // into the second name list (material file names)
    u32 slotCount = 0;
    u32 animHash = 0;
    u32 animIndex = 0;
    u32 firstConst = 0;
    u32 endConst = 0;
    u32 transformCount = 0;
};
struct MdlBinarySlot {
    u32 argA, texture, slot;
};
struct MdlBinaryConst {
    u32 flags, key, index, constId;
    std::string name;
};
struct MdlBinaryTransform {
    u32 flags, index, key;
};

// A collision layer: position-only triangles.
struct MdlCollisionLayer {
    std::vector<u16> indices;
    std::vector<float> positions;  // 3 a vertex
    HGrGeoset geoset = nullptr;    // made on the first query
};

// One cached model file: the common part of geometry and skeleton.
class CModelFile {
public:
    virtual ~CModelFile();

    u32 m_kind = 0;  // 1 geometry, 0 skeleton
    std::u16string m_name;
    i32 m_instanceCount = 0;
    u32 m_releaseTime = 0;
    TLink m_unusedLink;
    u32 m_hash = 0;

    bool IsArchive() const;
};

class CModelGeometry : public CModelFile {
public:
    CModelGeometry() { m_kind = 1; }
    ~CModelGeometry() override;
    // Frees every array and handle and zeroes the fields (a failed read, the destructor).
    void Clear();
    // Geos, clouds, cloths, lightning systems and streak systems.
    u32 ComponentCount() const {
        return m_geoCount + m_cloudCount + m_clothCount + m_lightningSystemCount + m_streakSystemCount;
    }

    u32 m_geometryFlags = 0;
    u32 m_headerWords[2] = {};
    u32 m_classFlags = 0;
    u32 m_lightCount = 0;
    MdlSection m_lights;    // 28-byte records
    MdlSection m_geoAnims;  // key times in ticks
    u32 m_transformSlotCount = 0;
    u32 m_cloudCount = 0;
    u32 m_emitterCount = 0;
    u32 m_obstaclePlaneCount = 0;
    std::vector<u8> m_clouds;    // 88-byte cloud records
    std::vector<u8> m_emitters;  // 80-byte records grouped by cloud, then planes, drags and types
    std::vector<u8> m_emitterCloud;
    std::vector<u8> m_emitterIndexInCloud;
    u32 m_clothCount = 0;
    MdlSection m_cloths;  // the expanded cloth section, whole
    u32 m_lightningSystemCount = 0;
    std::vector<u8> m_lightningSystems;  // 48 bytes each
    std::vector<u8> m_lightningSources;  // 24 bytes each
    std::vector<u8> m_lightningTargets;  // 16 bytes each
    u32 m_streakSystemCount = 0;
    std::vector<u8> m_streakSystems;  // 16 bytes each
    u32 m_streakCount = 0;
    std::vector<u8> m_streakEmitters;  // 84 bytes each
    u32 m_geoCount = 0;
    MdlSection m_geos;                 // expanded geosets: 36-byte head and data
    std::vector<HGrGeoset> m_geosets;  // 3 x m_geoCount, made by the build
    bool m_sharedReady = false;        // the first build resolved the animation indexes
    u32 m_collisionCount = 0;
    std::vector<MdlCollisionLayer> m_collision;
    MdlSection m_itemLists;
    MdlNameList m_textureNames;
    std::vector<HGrTexture> m_baseTexs;
    HGrTexture m_sharedBlitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture m_secondTexs[MODEL_NUM_TEX_BLITIDS] = {};
    MdlNameList m_secondNames;
    // Layered materials.
    u32 m_layeredLayerCount = 0;
    u32 m_layeredSlotSwitch = 0;
    std::vector<MdlLayeredMtl> m_layeredMtls;
    std::vector<u32> m_stages[MDL_STAGES];
    // Binary materials.
    u32 m_binarySlotSwitch = 0;
    std::vector<MdlBinaryMtl> m_binaryMtls;
    std::vector<MdlBinarySlot> m_binarySlots;
    std::vector<MdlBinaryConst> m_binaryConsts;
    std::vector<MdlBinaryTransform> m_binaryTransforms;

    // Material sets made for this geometry, the most recently released first.
    std::vector<struct ModelMaterialSet*> m_lMtls;
    std::vector<HGrTexture> m_mipViewTexs;  // one a texture path, made by the first mip view
    struct ModelOverlayCache* m_overlays = nullptr;  // the diagnostic overlays' parts, made on first use

    u32 MaterialCount() const { return (u32)(m_layeredMtls.size() + m_binaryMtls.size()); }
    // The geo's header fields.
    u32 GeoMaterialIndex(u32 geo) const;
    u32 GeoIndexCount(u32 geo, u32 level) const;
};

// A sequence as the animation code reads it.
struct ModelSequence {
    u32 id = 0;
    u32 lineageIndex = 0;
    i32 start = 0;
    i32 end = 0;
    float value = 0.0f;
    u32 loopOffset = 0;
    // end - (start + loop offset); 0 when that is not above 0 (the sequence then plays once and
    // holds its end).
    u32 loopLength = 0;
    u32 timeCount = 0;
    u32 firstTime = 0;  // into the skeleton's time table
};

class CModelSkeleton : public CModelFile {
public:
    CModelSkeleton() { m_kind = 0; }
    ~CModelSkeleton() override;
    void Clear();
    bool IsValid() const { return m_seqCount != 0; }

    u32 m_skeletonFlags = 0;
    u32 m_headerWords[2] = {};
    u32 m_classFlags = 0;
    float m_cylinders[3][3] = {{36, 72, 0}, {36, 72, 0}, {36, 72, 0}};
    u32 m_seqCount = 0;
    std::vector<ModelSequence> m_sequences;
    u32 m_soundCount = 0;
    u32 m_soundKeyRowCount = 0;
    std::vector<u8> m_soundBlock;  // indexes, 18-byte rows, 12-byte key rows
    MdlNameList m_soundPaths;
    std::vector<ModelTimeEntry> m_timeTable;
    std::vector<u32> m_eventTimes;
    std::vector<u32> m_events;  // pairs {kind, name index}
    MdlNameList m_names;
    MdlSection m_records;  // the 0x4000 entries
    u32 m_boneCount = 0;
    i32 m_boneWord = 0;
    MdlSection m_bones;  // the animations: 16-byte heads, then per bone its keys
    MdlSection m_visTracks;
    MdlSection m_texAnims;  // texture-transform animations
    MdlSection m_cloudScaleTracks;
    MdlSection m_colorTracks;  // flag-0x40 texture animations
    MdlSection m_floatTracks, m_vectorTracks, m_byteTracks;
    u32 m_actionPointCount = 0;
    std::vector<u8> m_actionPoints;  // 24-byte records, key first
    u32 m_linkKey = 0;
    float m_linkScale = 0.0f;
    float m_impostorDistance = 0.0f;
    MdlNameList m_lineageNames;
    std::vector<CModelSkeleton*> m_lineage;
    CModelSkeleton* m_parent = nullptr;
};

// A sequence's playback: the primary one and the blend source of an instance.
struct ModelSeqState {
    u32 flags = 0;  // MODEL_SEQ_*
    i32 tick = 0;   // on the animation timeline
    const ModelSequence* seq = nullptr;
};
// A partial-body overlay: one bone driven by another sequence.
struct ModelSeqOverlay {
    ModelSeqState state;
    u32 bone = 0;
    float weight = 0.0f;
};
struct ModelCloudSlot {
    u32 enabled = 1;
    HGrCloud cloud = nullptr;
};
// A streak emitter's state: the 1-based colour track (0 none), the two edge velocities the
// pose turns with the emitter's bone, and the emitter's number in its streak.
struct ModelStreakState {
    u32 colorTrack = 0;
    float vectors[2][3] = {};
    u32 emitter = 0;
};
// What a cloth's step takes from its record: the solver's rigidness (1 to 31) and the mass
// factor that divides the wind and scales gravity.
struct ModelClothParams {
    u32 rigidness = 1;
    float mass = 1.0f;
};
// A sound the instance placed: its handle and its position in model space.
struct ModelPlacedSound {
    void* sound = nullptr;
    float position[3] = {};
};

// An action point of an instance.
struct ModelActionPoint {
    float position[3];
    float direction[3];
    u32 visible;
    u32 key;
    std::vector<class CModel*>* children;
};

class CModel : public CHandleObject {
public:
    CModel(CModelSkeleton* skel, CModelGeometry* geom, u32 flags, const float position[3]);
    ~CModel() override;

    CModelGeometry* m_geom = nullptr;
    CModelSkeleton* m_skel = nullptr;
    ModelPlacement m_place;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    u32 m_impostorId = 0;
    float m_impostorDistanceSq = 0.0f;
    u32 m_linkCount = 0;
    std::vector<ModelActionPoint> m_actionPoints;
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    u8 m_effectIds[MODEL_EFFECT_SLOTS] = {};
    u32 m_materialMode = 0;
    u32 m_effectModelKind = 0;
    std::vector<u32> m_componentMtls;  // the material index of each component the build made
    u32 m_visibility = ~0u;
    u32 m_targetOpacity = 255;
    u32 m_currentOpacity = 255;
    u32 m_flags = 0;
    u32 m_flags2 = 0;
    float m_params[4][4] = {};
    float m_defaultColor[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    struct ModelMaterialSet* m_iOpaqueMtls = nullptr;
    struct ModelMaterialSet* m_iFadeMtls = nullptr;

    // Sequences.
    ModelSeqState m_seq, m_seqBlend;
    i32 m_blendElapsed = 0;
    float m_blendRatio = 0.0f;
    i32 m_blendTime = 0, m_rampIn = 0, m_rampOut = 0;
    std::vector<ModelSeqOverlay> m_overlays;

    // The instance's own effect objects, made by the build (submodels follow the geos in this
    // order: clouds, cloths, lightnings, streaks).
    std::vector<ModelCloudSlot> m_iClouds;
    std::vector<HGrCloth> m_iCloths;
    std::vector<HGrLight> m_iLights;
    std::vector<HGrLightning> m_iLightnings;
    std::vector<HGrStreak> m_iStreaks;
    std::vector<ModelStreakState> m_streakStates;  // one a streak emitter
    std::vector<ModelClothParams> m_clothParams;   // one a cloth
    // The end points lightning systems flagged 1 or 2 take; nothing sets them yet.
    float m_lightningEnds[2][3] = {};
    i32 m_cloudTicks = 0;
    i32 m_fadeStart = 0;  // the model clock when the textures were found ready; 0 none

    // Sounds.
    std::vector<ModelPlacedSound> m_playingSounds, m_ambientSounds;
    std::vector<std::pair<u32, u32>> m_soundScriptValues;  // sorted by key
};

constexpr u32 MODEL_HANDLE_KEY = HandleKey("mdl ");
// Instance flags of the build: the skeleton has colour tracks; the geometry has binary materials
// (whose constants may follow tracks).
constexpr u32 MODEL_INST_COLOR_TRACKS = 0x40000000;
constexpr u32 MODEL_INST_CONST_TRACKS = 0x80000000;

// The instance of a handle; a handle that does not resolve is fatal.
CModel* ModelFromHandle(HModel model);

// File sharing: taking a record unlinks it from the unused list; releasing the last user
// appends it there, to be deleted by the purge. Release-now deletes it at once instead.
void ModelFileTake(CModelFile* file);
void ModelFileRelease(CModelFile* file);
void ModelFileReleaseNow(CModelFile* file);
// The table's record of (kind, name), or null.
CModelFile* ModelFileFind(u32 kind, const char16_t* name);
void ModelFileAdd(CModelFile* file);
// Takes the record out of the table (its users keep it): the next load of its name reads the
// file again.
void ModelFileForget(CModelFile* file);
// Deletes a record: out of the table and the unused list.
void ModelFileDelete(CModelFile* file);
// Deletes every unused record, head first.
void ModelFileDeleteUnused();
u32 ModelFileCount();
u32 ModelUnusedCount();
i32 ModelInstanceCount();

// ModelLink and ModelUnlink on the instances.
void ModelLinkInstance(CModel* parent, u32 key, CModel* child, u32 linkFlags);
void ModelUnlinkInstance(CModel* parent, u32 key, CModel* child);
// The current opacity: crossing 255 switches the graphics model's material set; children that
// inherit opacity follow.
void ModelSetInstanceOpacity(CModel* model, u32 opacity);
// The per-frame effects of an evaluation, after the pose: colours, visibility, clouds, cloth,
// lightning, streaks, lights.
void ModelUpdateEffects(CModel* model, i32 dt, u32 pass);
// Where each cloud's emitters start in one array of the emitters in cloud order (cloud count + 1
// entries, the last the total); false when the clouds' emitter counts do not add up to the
// geometry's.
bool ModelCloudEmitterStarts(const CModelGeometry* geometry, std::vector<u32>* starts);
// A colour track record ({key, key count n, n times, n colours stored blue first}) at tick t:
// the colour bytes interpolated and truncated, the alpha interpolated, scaled by `alpha` and
// truncated; 0xAARRGGBB.
u32 ModelColorKey(const u8* track, i32 t, float alpha);
// The submodels' colours from their materials' colour tracks, while the model has colour tracks
// (MODEL_INST_COLOR_TRACKS) or its colours were reset (MODEL_INST_COLORS_DIRTY, which also gives
// the submodels without a track the default colour).
void ModelUpdateColors(CModel* model);
// The animated constants of the binary materials from the tracks of the model's own skeleton, set
// on every submodel whose material (in the set in use) lists them; only for models whose build
// bound constants to tracks (MODEL_INST_CONST_TRACKS).
void ModelUpdateMaterialConstants(CModel* model);
// The visibility tracks at the primary tick: a track that switches applies its action list.
void ModelUpdateVisibility(CModel* model);

// An expanded cloth record with its parts located (MdlWalkCloths).
struct MdlClothRec {
    const u8* head;
    u32 groups, transforms, locks, vertexCount, vertexBytes, indexCount, lockCount, shapes, softLocks;
    u32 edges0, edges1, vertices1, indices1, transitions;
    const u8 *groupWords, *transformWords, *lockWords, *vertices, *indices, *shapeRecs, *weights;
    const u8 *edgePairs0, *rest0, *edgePairs1, *rest1, *indexes1, *bary, *tris;
};

// The geometry's cloth records in order; false when they do not fill the cloth section exactly.
bool MdlWalkCloths(const CModelGeometry* g, std::vector<MdlClothRec>* out);

// A new instance's handle: the blit textures duplicated into it, then the build.
HModel ModelCreateBuilt(CModel* model, const HGrTexture blitTexs[6]);
// The build of a new instance (once, or again after a combine): graphics-core objects from the
// shared files, or the placeholder cylinder when the files give nothing to draw or break a rule
// of the model format (logged).
void ModelBuild(CModel* model);
// The geometry's geosets at its three detail levels (3 x geo count, level by level), made once
// and shared by its instances. False when the graphics core refuses one.
bool ModelMakeGeosets(CModelGeometry* geometry);
// Frees what the build made (the graphics models, effect objects, lights and sounds).
void ModelUnbuild(CModel* model);
// Whether a built instance's geometry and skeleton hold every rule the build relies on; logs the
// first broken one with the file's printable name.
bool ModelBuildCheck(const CModelGeometry* geom, const CModelSkeleton* skel);

// Load results of the chunk readers (0 success). Codes below 40 name the section that failed;
// 40 and up are faults of the file's data that the readers refuse.
enum : u32 {
    MDL_LOAD_OK = 0,
    MDL_LOAD_SHORT_HEADER = 3,
    MDL_LOAD_SIZE = 4,  // the chunk does not end where its sections end; a lineage failed
    MDL_LOAD_VERSION = 6,
    MDL_LOAD_BAD_MATERIAL_INDEX = 40,  // a geo names a material at or past the count
    MDL_LOAD_BAD_PIXEL_SHADER = 41,    // pixel shader id 8 in a model file
    MDL_LOAD_BAD_TEX_ARRAY = 42,       // argument B below -3
    MDL_LOAD_PROJECTED_HASH = 43,      // a texture-animation hash on a projected layer
    MDL_LOAD_CONST_COUNT = 44,         // the binary materials' constants do not add up
    MDL_LOAD_EMITTERS = 45,            // clouds take more emitters or planes than the block holds
    MDL_LOAD_LAYER_COUNT = 46,         // a layered material of 16 layers or more
    MDL_LOAD_LINEAGE_NAME = 47,        // a lineage name neither an archive path nor relative
};

// The chunk readers: the record must be empty; a failure leaves it to the caller to clear.
u32 MdlReadSkeletonChunk(CModelSkeleton* skel, const u8* data, u32 bytes);
u32 MdlReadGeometryChunk(CModelGeometry* geom, const u8* data, u32 bytes);
// A string-list chunk (count and names); a missing or short chunk gives an empty list.
void MdlReadNameList(HRiff riff, u32 chunkId, MdlNameList* out);

// How a name inside a model file (lineage, sound, texture, material file) is opened: archive
// paths as they are; for a model read from a disk path, relative names without ".." from the
// model's folder. False (logged) for any other name.
enum : u32 {
    MDL_NAME_OK = 0,
    MDL_NAME_NOT_ARCHIVE = 1,  // a disk name inside an archive model
    MDL_NAME_ABSOLUTE = 2,     // neither an archive path nor relative
    MDL_NAME_PARENT = 3,       // climbs out with ".."
};
u32 MdlResolveContentName(const char16_t* modelName, const char16_t* name, char16_t* out, u32 chars);

// Expands stream 0 of the archive file into streams 2 and 11. False when there is no stream 0.
bool MdlRebloat(u32 fileId);

// The preload records go (the cache flush).
void IModelPreloadClear();

// Reads count records at the reader into out, each a head of headBytes and a tail of
// tail(head) bytes (~0ull refuses the record). False when a record does not fit or is refused.
template <class Tail>
bool MdlReadSection(CMdlReader& in, u32 count, u32 headBytes, Tail tail, MdlSection* out) {
    // Every record needs at least its head: a count the bytes left cannot hold fails before
    // the offsets are sized from it.
    if ((u64)count * headBytes > in.Left()) {
        in.Fail();
        return false;
    }
    const u8* start = in.Pos();
    std::vector<u32> offsets(count);
    for (u32 i = 0; i < count; ++i) {
        offsets[i] = (u32)(in.Pos() - start);
        const u8* head = in.Take(headBytes);
        if (!head)
            return false;
        const u64 rest = tail(head);
        if (rest == ~0ull || !in.Take(rest))
            return false;
    }
    out->bytes.assign(start, in.Pos());
    out->offsets = std::move(offsets);
    out->count = count;
    return true;
}
// count fixed-size records.
bool MdlReadFixedSection(CMdlReader& in, u32 count, u32 recordBytes, MdlSection* out);
