// The material module's records, shared by its files: material data and file records, the
// collage, the four shader forms, programs and the material record.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMaterial.h"

class CGrMaterialFile;

// The bytes of a material file or of embedded material data, shared by file name or content.
class CGrMaterialData : public CHandleObject {
public:
    ~CGrMaterialData() override;

    // The bytes, after waiting for the file when one is still loading.
    const std::vector<u8>& Bytes();
    // The printable name for messages: the file name, "%#08x" of an archive file number, or
    // "embedded".
    const std::u16string& PrintName() const { return m_printName; }
    bool IsEmbedded() const { return m_embedded; }

    std::vector<u8> m_bytes;
    CGrMaterialFile* m_file = nullptr;  // while a file record is attached
    u32 m_levelMasks[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    std::u16string m_printName;
    bool m_embedded = false;
    CHashLink m_link;  // in the table of embedded data
};

// The "GRMT" header of material bytes.
struct AmatHeader {
    u8 texArrayRange;
    u8 textureCount;
    u8 texTransformRange;
    u8 sortCode;
    u16 bits;
    u16 textureTypes;
    u32 levelMasks[4];
};

// The "GRSN" layer arrays of material bytes; each array holds layerCount elements and lies
// inside the chunk.
struct AmatLayers {
    u32 layerCount;
    const u8* ops;
    const u8* sets;
    const u8* slots;
    const u8* flags;
    const u8* texLayers;
};

// File-level operations (GrMaterialFile.cpp).
// The data record of a file name, shared (loaded or not); isNew when this call made it, with a
// file record on the pending list that nothing has polled yet.
CGrMaterialData* AmatFindOrLoad(const char16_t* name, bool* isNew);
// After a new data record's material was created: the first poll without waiting.
void AmatFirstPoll(CGrMaterialData* data);
// The data record of embedded bytes, shared by content.
CGrMaterialData* AmatFindOrAddEmbedded(const void* bytes, u32 count);
// The first chunk of the id that lies wholly inside the bytes, or null.
const u8* AmatFindChunk(const std::vector<u8>& bytes, u32 chunkId);
const u8* AmatFindChunk(const u8* bytes, u64 count, u32 chunkId);
// The header; false when missing, short or past the data.
bool AmatReadHeader(const std::vector<u8>& bytes, AmatHeader* header);
// The layer arrays; false when the chunk is missing or an array would leave it.
bool AmatReadLayers(const std::vector<u8>& bytes, AmatLayers* layers);
// A layer's operation and flags in the renderer's numbering.
u32 AmatLayerOp(const AmatLayers& layers, u32 layer);
u32 AmatLayerFlags(const AmatLayers& layers, u32 layer);
i32 AmatLayerSet(const AmatLayers& layers, u32 layer);
i32 AmatLayerSlot(const AmatLayers& layers, u32 layer);
i32 AmatLayerTexture(const AmatLayers& layers, u32 layer);
// Sort order of a header sort code.
u32 AmatSortOrder(u8 sortCode);
// Shader flags of the header's material bits.
u32 AmatShaderFlags(u16 bits);
// Layer flags of the file mapped and normalised.
u32 AmatMapLayerFlags(u32 fileFlags);
u32 AmatMapOp(u32 fileOp);
// Number of file records on the pending list and in the table (tests).
u32 AmatPendingCount();
u32 AmatFileCount();

// The ordered textures of materials (id type 0).
class CGrCollage : public CIGrIdObject {
public:
    ~CGrCollage() override;
    // Refreshes the data ids when the texture generation changed.
    void Refresh();
    bool IsReady();

    std::vector<CHandleObject*> m_textures;  // each holds a reference
    std::vector<u32> m_dataIds;
    u32 m_generation = 0;
    u32 m_cubeMask = 0;
    bool m_ready = false;
    CHashLink m_link;
};

// The stage description of materials (id type 7).
class CGrShader : public CIGrIdObject {
public:
    ~CGrShader() override;
    // The stages of a pass into stages (capacity in stageCounts[pass], stages written on
    // return); false when the form cannot supply the pass.
    virtual bool GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) = 0;
    // The textures used at a device shader level (bit i = texture i).
    virtual u32 LevelMask(u32) const { return 0xFFFFFFFF; }
    virtual bool IsBinary() const { return false; }

    u32 m_flags = 0;
    u32 m_texArrayRange = 0;
    u32 m_transformCount = 0;
    u32 m_form = 0;
    CHashLink m_link;
};

// Shaders of material bytes.
class CGrBinaryShader : public CGrShader {
public:
    ~CGrBinaryShader() override;
    bool GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) override;
    u32 LevelMask(u32 level) const override;
    bool IsBinary() const override { return true; }

    CGrMaterialData* m_data = nullptr;  // reference held
    std::vector<u32> m_transforms;      // the model's texture transform of each slot
};

class CGrLayerShader : public CGrShader {
public:
    bool GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) override;

    std::vector<u32> m_ops;
    std::vector<u32> m_layerFlags;
    std::vector<i32> m_sets;
    std::vector<i32> m_slots;
};

class CGrMaterialProgram;

// Explicit stages and programs keep their passes ready.
class CGrStageShader : public CGrShader {
public:
    ~CGrStageShader() override;
    bool GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) override;

    std::vector<u32> m_counts;  // stages per pass, blend stage included
    std::vector<GrStageRecord> m_stages;
    std::vector<CGrMaterialProgram*> m_pixel;   // programs: per pass, reference held
    std::vector<CGrMaterialProgram*> m_vertex;  // programs: per pass or null
};

// Shared constant-name lists of programs.
class CGrConstNames : public CHandleObject {
public:
    ~CGrConstNames() override;
    std::vector<std::string> m_names;
    std::vector<const char*> m_pointers;
    CHashLink m_link;
};

// A program (id type 8 pixel, 9 vertex).
class CGrMaterialProgram : public CIGrIdObject {
public:
    ~CGrMaterialProgram() override;
    u32 m_kind = 0;
    std::vector<u8> m_bytes;
    CGrConstNames* m_names = nullptr;  // reference held
    CHashLink m_link;
};

// The material record.
class CGrMaterial : public CHandleObject {
public:
    ~CGrMaterial() override;

    CGrCollage* m_collage = nullptr;  // reference held
    u32 m_flags = 0;
    bool m_built = false;
    CGrShader* m_shader = nullptr;  // reference held
    u32 m_sortOrder = 0;
    bool m_valid = true;
    bool m_binary = false;
    CHashLink m_link;
};

// The material data of a binary shader, built (GrMaterialBuild.cpp).
void GrMaterialBuild(CGrMaterial* material);
// A binary shader for (data, flags, transforms) from its table, with one reference taken; flags
// compare under the share mask, or all of them when exact.
CGrBinaryShader* GrMaterialGetBinaryShader(CGrMaterialData* data, u32 flags, u32 transformCount,
                                           const u32* transforms, bool exact);
// The compiler of the slots, or the refusal of a compiler not built yet.
bool GrMaterialCompilePass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                           GrStageRecord* stages, u32* done);
// Rehashes a material record whose shader changed.
void GrMaterialRehash(CGrMaterial* material);
