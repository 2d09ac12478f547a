// Texture internals shared by the two-dimensional and cube textures, the modification queue and
// the callbacks: the data interface, the handle object, the file cache and the modification
// records.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "Base/Rtl/File.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrTexture.h"

class CIGrTextureData;
class CIGrTexture2dData;
class CIGrTextureMod;

// One file that a texture's bits come from.
struct GrTexFile {
    std::u16string name;
    u32 mip = 0;
    u32 stamp = 0;
    CIGrTextureData* data = nullptr;
    HFile file = nullptr;
    bool inCache = false;
    bool onLoadList = false;
    std::list<GrTexFile*>::iterator loadIt;
};

// A file cache with its load list and frame counter (one for each kind of texture).
struct GrTexCache {
    std::unordered_multimap<u32, GrTexFile*> map;
    std::list<GrTexFile*> load;
    u32 frame = 0;
    const char* kind;  // "Texture" or "Cube texture"
};

GrTexCache& GrTex2dCache();
GrTexCache& GrTexCubeCache();
GrTexFile* GrTexCacheFind(GrTexCache& cache, const char16_t* name, u32 mip);
GrTexFile* GrTexCacheAdd(GrTexCache& cache, const char16_t* name, u32 mip, CIGrTextureData* data);
void GrTexCacheLeave(GrTexCache& cache, GrTexFile* entry);
void GrTexLoadListAppend(GrTexCache& cache, GrTexFile* entry);
void GrTexLoadListLeave(GrTexCache& cache, GrTexFile* entry);
// Destroys an entry: closes its file, leaves cache and load list, clears the data's m_file.
void GrTexFileDestroy(GrTexCache& cache, GrTexFile* entry);
// One load attempt (see the data's Decode/Fallback); false when a disk file does not exist.
bool GrTexLoadAttempt(GrTexCache& cache, GrTexFile* entry, bool forced, u32* byteCount);
// The poll of a cache's load list at the end of a frame.
void GrTexPoll(GrTexCache& cache);
// The name shown in load messages: the file name, or the archive file id as "%#08x".
std::u16string GrTexShownName(const char16_t* name);

class CIGrTextureData : public CIGrIdObject {
public:
    CIGrTextureData() : CIGrIdObject(GR_ID_TEXTURE) {}

    virtual void AddOwner(CIGrTexture* owner, bool readOnly) = 0;
    virtual void RemoveOwner(CIGrTexture* owner) = 0;
    virtual void ReleaseBits() = 0;
    virtual CIGrTextureData* Duplicate(u32 flags) = 0;
    virtual void Finish() = 0;
    virtual void GetInfo(Coord2u* dims, u32* levels, u32* flags) = 0;
    virtual u32 GetFlags() { return m_flags; }
    virtual u32 GetFormat() = 0;
    virtual u32 TextureType() = 0;
    virtual bool IsIdle() = 0;
    virtual bool MakeExclusive() = 0;
    virtual bool Save(const char16_t* fileName) = 0;
    // File loading: the decoded content (locked file bytes), or the fallback with a message.
    virtual void Decode(const void* content, u32 bytes, const std::u16string& shown) = 0;
    virtual void Fallback(const char* message, const std::u16string& shown) = 0;

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    // The whole texture changed: devices drop it (once until the back end asks again).
    void ReportWhole();

    static u32 NormaliseFlags(u32 flags);

    Coord2u m_dims{0, 0};
    GrTexFile* m_file = nullptr;
    u32 m_flags = 0;
    u32 m_format = GR_FORMATS;
    u32 m_levels = 0;
    u32 m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    bool m_ready = false;
    bool m_invalidated = false;
    bool m_valid = true;
};

// The handle object: one per owner.
class CIGrTexture : public CHandleObject {
public:
    CIGrTexture(CIGrTextureData* data, bool readOnly);
    ~CIGrTexture() override;

    CIGrTextureData* m_data;
    void (*m_releaseProc)(CIGrTexture*, void*) = nullptr;
    void* m_releaseData = nullptr;
};

// A referenced handle object over the data: the read-only one (made when missing) or a new one.
CIGrTexture* GrTexHandleObject(CIGrTextureData* data, bool modifiable);

struct GrTexModLink {
    CIGrTexture2dData* data = nullptr;
    CIGrTextureMod* prev = nullptr;
    CIGrTextureMod* next = nullptr;
};

enum : u32 {
    GR_TEXMOD_ADJUST = 1,
    GR_TEXMOD_BLT = 3,
    GR_TEXMOD_COPY = 4,
    GR_TEXMOD_REMOVE_LEVEL = 7,
    GR_TEXMOD_UNPACK = 8,
};

class CIGrTextureMod {
public:
    CIGrTexture2dData* m_source = nullptr;  // referenced
    GrTexModLink m_linkSource;
    GrTexModLink m_linkTarget;
    u32 m_modType = 0;
    float m_adjust[5] = {};
    Coord2u m_destPos{0, 0};
    Rect2u m_rect{0, 0, 0, 0};
    u32 m_level = 0;
    u32 m_bltFlags = 0;
    u32 m_param = 0;  // report flag or unpack half
};

class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(u32 flags);
    ~CIGrTexture2dData() override;

    void AddOwner(CIGrTexture* owner, bool readOnly) override;
    void RemoveOwner(CIGrTexture* owner) override;
    void ReleaseBits() override;
    CIGrTextureData* Duplicate(u32 flags) override;
    void Finish() override;
    void GetInfo(Coord2u* dims, u32* levels, u32* flags) override;
    u32 GetFormat() override;
    u32 TextureType() override { return DDI_TEXTURE_2D; }
    bool IsIdle() override { return m_ready && !m_modHead; }
    bool MakeExclusive() override;
    bool Save(const char16_t* fileName) override;
    void Decode(const void* content, u32 bytes, const std::u16string& shown) override;
    void Fallback(const char* message, const std::u16string& shown) override;

    // Returns the transfer-rejected flag.
    bool SetBits(u8** bits, u32 format, const Coord2u& dims, u32 levelsProvided, u32 levelsWanted, bool transfer);
    void Reload(bool forced);
    void ReloadIfFreed();
    // Finishes a load in progress now.
    void FinishLoad();
    // Level access: bits (null without), format (GR_FORMATS without) and dims of a level.
    const u8* GetLevel(u32 level, u32* format, Coord2u* dims);
    void ReportRect(const Rect2u& rect);
    void LeaveDirty();

    u8** m_bits = nullptr;
    Rect2u m_dirty{0, 0, 0, 0};
    bool m_onDirty = false;
    std::list<CIGrTexture2dData*>::iterator m_dirtyIt;
    CIGrTextureMod* m_modHead = nullptr;
    CIGrTextureMod* m_modTail = nullptr;
    bool m_onPending = false;
    std::list<CIGrTexture2dData*>::iterator m_pendingIt;
};

CIGrTexture2dData* GrTex2dData(CIGrTexture* texture);

// Modification queue.
u32& GrTexModCounter();
u32 GrTexModBudget();
bool GrTexModBelowBudget();
void GrTexProcessModifications(CIGrTexture2dData* data, bool forced);
void GrTexModProcessPending();
// Discards on the last owner's going, and everything at destruction.
void GrTexModDiscardOnLastOwner(CIGrTexture2dData* data);
void GrTexModDiscardAll(CIGrTexture2dData* data);
void GrTexModLeavePending(CIGrTexture2dData* data);
// Queues a copy of source into a new data (Duplicate of a busy texture).
void GrTexModQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);
void GrTexModProcessCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);

// The levels a texture of the flags keeps for an image of dims: those wanted when the texture
// forces them (GR_TEXTURE_FORCE_MIP_LEVELS and levelsWanted given), one without mip levels,
// else the whole chain down to 1 x 1.
u32 GrTexLevelCount(u32 flags, const Coord2u& dims, u32 levelsWanted);

// Blits of whole chains and rectangles in parts of at most 12 levels.
void GrTexBltLevels(u8* const* dest, u32 destFormat, const size_t* destPitches, const u8* const* source,
                    u32 sourceFormat, const Coord2u& dims, u32 levels, u32 flags, u32* passes);
void GrTexBltRectLevels(u8* const* dest, u32 destFormat, const Coord2u& destPos, const Coord2u& destDims,
                        const size_t* destPitches, const u8* const* source, u32 sourceFormat, const Rect2u& rect,
                        const Coord2u& sourceDims, u32 levels, u32 flags, u32* passes);

// Reports a conversion that took two blit passes (passes as the blits above count them) to the
// performance log under the operation's name.
void GrTexNoteTwoPass(u32 passes, const char* operation, u32 sourceFormat, u32 destFormat, u32 flags);

// The transparent 4 x 4 block.
extern const u8 GR_TEX_TRANSPARENT_BLOCK[8];

const GrTextureImageProcs& GrTexImageProcs();
