// The combination's working records: one table per call, one set per distinct material and
// visibility track, the vertex groups of each set, and the seam vertices shared by all sets.
#pragma once

#include <array>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Model/MdlCombine.h"

namespace MdlCombine {

constexpr u32 GROUP_HAS_COPIES = 0x1;
constexpr u32 GROUP_CLOTH = 0x2;
constexpr u32 NONE = ~0u;

inline u32 Rotl3(u32 h) {
    return (h << 3) | (h >> 29);
}

// A part's geoset record located (the geometry record of the loader, vertex format already the
// graphics one).
struct SrcGeo {
    const u8* head = nullptr;
    u32 material = 0;
    u32 counts[3] = {};
    u32 vertexCount = 0, fvf = 0, stride = 0, groups = 0, transforms = 0, seams = 0;
    const u8* lists = nullptr;  // level 0, then level 1 and 2 when stored
    const u8* vertices = nullptr;
    const u8* groupCounts = nullptr;
    const u8* transformIds = nullptr;
    const u8* seamRecs = nullptr;
};
SrcGeo LocateGeo(const CModelGeometry* g, u32 index);

struct CopyVertex;
struct SeamVertex;

struct GroupData {
    u32 flags = 0;
    u32 number = NONE;
    u32 count = 0;
    std::array<u32, MDLEXP_MAX_GROUP_TRANSFORMS> transforms{};
    std::list<CopyVertex*> copies;
};

struct CopyVertex {
    u32 vertexCount = 0;
    const u8* source = nullptr;
    u32 sourceIndex = 0;
    u32 geoset = 0;  // among its set's source geosets
    SeamVertex* seam = nullptr;
    std::list<CopyVertex*>::iterator at;  // in its group's copies
};

struct ComboSet;

struct SeamCopyCmd {
    CopyVertex* copy = nullptr;
    std::vector<CopyVertex*> verts;  // further copies that share its output vertex
    GroupData* group = nullptr;
    ComboSet* set = nullptr;
};

struct SeamVertex {
    u32 key[2] = {};
    float position[3] = {};
    float normal[3] = {};
    std::vector<SeamCopyCmd> commands;
    std::vector<GroupData*> groups;  // one an occurrence
};

// One source of a set's cloth: the part's block and its located parts.
struct ClothSource {
    MdlClothRec rec;
    u32 bytes = 0;
};

struct ComboSet {
    u32 hash = 0;
    u32 mtlType = 0;  // LAYERED or BINARY
    static constexpr u32 LAYERED_MTL = 0;
    static constexpr u32 BINARY_MTL = 1;
    const CModelGeometry* part = nullptr;  // the material's part
    MdlLayeredMtl layered;
    u32 firstRow = 0;  // layered: the material's first layer; binary: its first texture slot
    MdlBinaryMtl binary;
    u32 firstTransform = 0;  // binary: its first uv animation
    u32 outIndex = NONE;
    u32 visibility = 0;
    u32 mtlFileEntry = 0;
    u32 uvSets = 0;
    u32 rows = 0;  // shaders or textures
    std::array<u32, MDLEXP_MAX_MTL_SHADERS> texPathIndex{};
    std::array<u32, MDLEXP_MAX_MTL_SHADERS> texFlagWord{};
    std::array<u32, MDLEXP_MAX_MTL_SHADERS> shaderTransformIds{};
    u32 fvf = 0, vertexSize = 0, vertexCount = 0;
    u32 indexCounts[3] = {};
    std::vector<SrcGeo> geosets;
    std::vector<ClothSource> cloths;
    std::vector<u8> clouds, emitters, planes;
    std::vector<u32> drags, types;

    // Vertex groups, in creation order, found by their transform sets.
    std::vector<std::unique_ptr<GroupData>> groups;
    std::map<std::array<u32, MDLEXP_MAX_GROUP_TRANSFORMS + 1>, GroupData*> groupIndex;
    u32 groupTransformTotal = 0;
    std::vector<std::vector<GroupData*>> clothGroups, geoGroups;
    std::vector<std::vector<u32>> remaps;  // per source geoset: output vertex of each source vertex
    std::vector<u8> verts;
    std::vector<u16> tris[3];
};

// Per skeleton bone.
struct TransformRemap {
    u32 words[4] = {};
    u32 use = 0;  // 0 unused, 1 skinning, 2 node only
    u32 node = NONE;
    u32 transform = NONE;
    u32 actionPtCount = 0;
};

// Case-insensitive path table: entries numbered in order of arrival.
struct PathTable {
    std::map<std::u16string, u32> index;  // folded text
    std::vector<std::u16string> paths;
    u32 Find(const std::u16string& path);
};

struct ComboTable {
    std::multimap<u32, ComboSet*> byHash;
    std::vector<std::unique_ptr<ComboSet>> sets;  // creation order
    u32 layeredMtlCount = 0, shaderCount = 0;
    u32 binaryMtlCount = 0, binaryTextureCount = 0, binaryMtlConstCount = 0, binaryMtlUVAnimCount = 0;
    PathTable texturePaths, mtlFilePaths;
    bool blitSeen[MODEL_NUM_TEX_BLITIDS] = {};
    u32 blitSeenCount = 0;
    u32 blitEntry[MODEL_NUM_TEX_BLITIDS] = {NONE, NONE, NONE, NONE, NONE, NONE};
    std::map<std::pair<u32, u32>, SeamVertex*> seamIndex;
    std::deque<SeamVertex> seams;  // creation order
    std::deque<CopyVertex> copies;
    u32 emitterTotal = 0;
};

// The vertex steps, in the order the combination calls them.
GroupData* FindGroup(ComboSet* set, u32 count, const u32* ids);
void BuildGroupTables(ComboTable* t, std::vector<TransformRemap>* remap);
void FindSeams(ComboTable* t, std::vector<TransformRemap>* remap);
void UniteSeamGroups(ComboTable* t, std::vector<TransformRemap>* remap);
void WriteVertices(ComboTable* t);
void WriteIndexes(ComboTable* t);
// Appends every set with vertices as one geoset record to geom; false when a merged geoset
// would hold more vertices than 16-bit indexes reach.
bool WriteGeosets(ComboTable* t, const std::vector<TransformRemap>& remap, CModelGeometry* geom);

}  // namespace MdlCombine
