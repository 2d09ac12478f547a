// Cube textures: six square faces with a mip chain each, from bits or from cube-map files
// (a cache of their own, loaded in the background like two-dimensional textures). They are
// never modified, duplicated or saved, and never give their bits up to the back end.
#include <algorithm>
#include <bit>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMip.h"

namespace {

// Backs cube-texture handles with reference-counted data objects. Bits supplied by the caller go
// straight to SetBits; bits from a file arrive there through Decode, or through Fallback when the
// content can't be used. The back end works by texture id: GetInfo and GetFormat describe the
// data, and DdiTextureCubeBlt converts one level of one face, with a transparent block standing in
// while no bits exist. The counter is raised and lowered by the data's constructor and destructor.
u32 s_textureCubeCount = 0;

// True means unusable: 8 x 8 gives false, while 2 x 8 and 12 x 12 give true.
bool CheckDimsError(const Coord2u& dims) {
    return dims.x < 4 || dims.y < 4 || !std::has_single_bit(dims.x) || !std::has_single_bit(dims.y);
}

class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(u32 flags) {
        m_flags = NormaliseFlags(flags);
        ++s_textureCubeCount;
    }
    ~CIGrTextureCubeData() override {
        if (m_bits)
            ImgMemFree(m_bits);
        if (m_file) {
            // Cleared first so that GrTexFileDestroy, which resets the m_file of an entry's data,
            // doesn't reach back into this object during its destruction.
            m_file->data = nullptr;
            GrTexFileDestroy(GrTexCubeCache(), m_file);
        }
        ASSERTMSG(s_textureCubeCount, "s_textureCubeCount");
        --s_textureCubeCount;
    }

    // Each owner holds one reference, given back in RemoveOwner; at most one owner can be the
    // read-only one.
    void AddOwner(CIGrTexture* owner, bool readOnly) override {
        IncRef();
        ++m_ownerCount;
        if (readOnly) {
            ASSERTMSG(!m_readOnlyTexture, "!m_readOnlyTexture");
            m_readOnlyTexture = owner;
        }
    }
    void RemoveOwner(CIGrTexture* owner) override {
        if (m_readOnlyTexture == owner)
            m_readOnlyTexture = nullptr;
        ASSERTMSG(m_ownerCount, "m_ownerCount");
        --m_ownerCount;
        // Comes last because the object may be gone once this reference is dropped.
        DecRef();
    }
    void ReleaseBits() override {}
    CIGrTextureData* Duplicate(u32) override {
        ASSERTMSG(0, "0");
        return nullptr;
    }
    void Finish() override {}
    void GetInfo(Coord2u* dims, u32* levels, u32* flags) override {
        // An open file means the load is still under way, so it is forced here to report real
        // dimensions where possible.
        if (!m_ready && m_file && m_file->file)
            GrTexLoadAttempt(GrTexCubeCache(), m_file, true, nullptr);
        // Rearms the notice in SetBits: the next change of bits releases the id again.
        m_invalidated = false;
        // The 4 x 4 single-level answer must agree with GetFormat's DXT1 and with the block
        // DdiTextureCubeBlt supplies.
        if (m_bits || IsRenderTarget()) {
            *dims = m_dims;
            *levels = m_levels;
        } else {
            *dims = Coord2u{4, 4};
            *levels = 1;
        }
        *flags = m_flags;
    }
    u32 GetFormat() override { return (m_bits || IsRenderTarget()) ? m_format : GR_FORMAT_DXT1; }
    u32 TextureType() override { return DDI_TEXTURE_CUBE; }
    bool IsIdle() override { return m_ready; }
    bool MakeExclusive() override { return false; }
    bool Save(const char16_t*) override { return false; }

    // With transfer, the caller's block is either adopted or freed, so the caller must not use it
    // afterwards; without it, the bits are only copied. Null bits just record format, dimensions
    // and level count. Existing bits must be freed beforehand, as Fallback does.
    void SetBits(u8*** bits, u32 format, const Coord2u& dims, u32 levelsProvided, u32 levelsWanted, bool transfer) {
        ASSERTMSG(!m_bits, "!m_bits");
        // Adoption requires a block valid for ImgCalcLevelCount(dims) levels, however many were
        // provided. A rejected block is copied below and then freed.
        const bool rejected = bits && transfer && !ImgMemValidateCube(bits, format, dims, ImgCalcLevelCount(dims));
        const u32 levels = GrTexLevelCount(m_flags, dims, levelsWanted);
        m_format = format;
        m_dims = dims;
        m_levels = levels;
        if (bits && transfer && !rejected) {
            m_bits = bits;
        } else if (bits && !IsRenderTarget()) {
            m_bits = ImgMemAllocCube(format, dims, levels);
            for (u32 f = 0; f < IMG_CUBE_FACES; ++f)
                GrTexBltLevels(m_bits[f], format, nullptr, bits[f], format, dims, std::min(levels, levelsProvided), 0,
                               nullptr);
            if (transfer)
                ImgMemFree(bits);
        } else if (bits && transfer) {
            ImgMemFree(bits);
        }
        // Fills the rest of the chain: a 256 x 256 cube with 1 level provided and 9 kept gets 8
        // generated levels per face.
        if (m_bits && levelsProvided < levels)
            for (u32 f = 0; f < IMG_CUBE_FACES; ++f)
                ImgMipGenerate(m_bits[f], format, dims, nullptr, levelsProvided, levels);
        m_ready = true;
        if (!m_invalidated) {
            m_invalidated = true;
            GrIdRelease(GR_ID_TEXTURE, m_id);
        }
        // Asserted last, when the rejected block has already been dealt with and the texture is
        // complete.
        ASSERTMSG(!rejected, "!transferRejected");
    }

    void Fallback(const char* message, const std::u16string& shown) override {
        LogMsg(2, "Cube texture '%S' %s", shown.c_str(), message);
        m_valid = false;
        if (m_bits) {
            ImgMemFree(m_bits);
            m_bits = nullptr;
        }
        if (IsRenderTarget())
            return;
        // All six faces share one constant block; casting const away is acceptable because SetBits
        // only reads it when transfer is false.
        u8* level[1] = {const_cast<u8*>(GR_TEX_TRANSPARENT_BLOCK)};
        u8** faces[IMG_CUBE_FACES] = {level, level, level, level, level, level};
        // Zero wanted levels leaves the count to the flags: with a full chain, 4 x 4 keeps 3
        // levels, one copied and two generated.
        SetBits(faces, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, 0, false);
    }

    // File content is run-time data, so bad dimensions lead to the fallback instead of an
    // assertion. The decoded bits belong to this method until SetBits takes them over.
    void Decode(const void* content, u32 bytes, const std::u16string& shown) override {
        u8*** bits = nullptr;
        u32 format = GR_FORMATS, levels = 0;
        Coord2u dims{0, 0};
        const bool ok = content && GrTexImageProcs().readCubeData(bytes, content, &bits, &format, &dims, &levels);
        ASSERTMSG(ok == (bits != nullptr), "result == (bits != NULL)");
        if (!bits) {
            Fallback("format unrecognized", shown);
            return;
        }
        const char* bad = nullptr;
        if (dims.x < 4 || dims.y < 4)
            bad = "dimensions too small";
        else if (!std::has_single_bit(dims.x) || !std::has_single_bit(dims.y))
            bad = "dimensions not a power of two";
        if (bad) {
            ImgMemFree(bits);
            Fallback(bad, shown);
            return;
        }
        SetBits(bits, format, dims, levels, levels, true);
    }

    // Indexed by face, then level; a single ImgMemFree releases the whole structure.
    u8*** m_bits = nullptr;
};

// Consumes the caller's reference to the handle object, leaving the handle to keep it alive.
HGrTextureCube MakeHandle(CIGrTexture* t) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    HGrTextureCube h = HandleCreateAs<HGrTextureCube>(t, "HGrTextureCube", GR_TEXTURE_KEY);
    t->DecRef();
    return h;
}

CIGrTextureCubeData* CubeData(u32 textureId) {
    auto* data = static_cast<CIGrTextureData*>(GrIdDeref(GR_ID_TEXTURE, textureId));
    // Two-dimensional textures share the same id kind, and the static cast below checks nothing
    // itself.
    ASSERTMSG(data->TextureType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    return static_cast<CIGrTextureCubeData*>(data);
}

}  // namespace

u32 GrTextureCubeLiveCount() {
    return s_textureCubeCount;
}

HGrTextureCube GrTextureCubeCreate(u8* const* const* faces, u32 format, const Coord2u& dims, u32 levels, u32 flags) {
    ASSERTMSG(faces, "bits");
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(!CheckDimsError(dims), "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERTMSG(levels, "levels");
    ASSERTMSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    auto* data = new CIGrTextureCubeData(flags);
    // Creation's own reference keeps the data alive until the handle object owns it.
    data->IncRef();
    data->SetBits(const_cast<u8***>(faces), format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    CIGrTexture* t = GrTexHandleObject(data, false);
    data->DecRef();
    return MakeHandle(t);
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* fileName, u32 flags) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
    ASSERTMSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERTMSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    GrTexCache& cache = GrTexCubeCache();
    // Part of the cache key, so one file opened with and without mip levels gets two separate
    // entries.
    const u32 mip = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    GrTexFile* entry = GrTexCacheFind(cache, fileName, mip);
    const bool miss = !entry;
    CIGrTextureData* data;
    if (entry) {
        data = entry->data;
        data->IncRef();
        // The data is shared with earlier handles, so flags added here apply to those too.
        data->m_flags |= flags;
    } else {
        data = new CIGrTextureCubeData(flags);
        data->IncRef();
        entry = GrTexCacheAdd(cache, fileName, mip, data);
    }
    HGrTextureCube h = MakeHandle(GrTexHandleObject(data, false));
    if (miss) {
        if (GrTexLoadAttempt(cache, entry, false, nullptr)) {
            ASSERTMSG(!data->m_file, "!m_file");
            // From here the data's destructor is responsible for destroying the entry.
            data->m_file = entry;
        } else {
            // The disk file doesn't exist. Unlinking the data lets the entry go while the caller
            // still gets a handle; a later request for the name misses the cache and tries again.
            entry->data = nullptr;
            GrTexFileDestroy(cache, entry);
        }
    }
    data->DecRef();
    return h;
}

// Needs calling every frame, since background loads advance through this poll unless GetInfo
// forces them.
void GrTextureCubeFrameUpdate() {
    GrTexPoll(GrTexCubeCache());
}

void DdiTextureCubeBlt(u32 textureId, u32 face, u8* destBits, u32 destFormat, u32 destPitch, u32 level) {
    CIGrTextureCubeData* d = CubeData(textureId);
    ASSERTMSG(!d->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT(face < IMG_CUBE_FACES);
    const u8* bits = nullptr;
    u32 format = GR_FORMAT_DXT1;
    Coord2u dims;
    if (d->m_bits) {
        ASSERTMSG(level < d->m_levels, "level < m_levels");
        dims = ImgCalcLevelDims(d->m_dims, level);
        bits = d->m_bits[face][level];
        format = d->m_format;
    } else {
        // Placeholder sizes are 4, 2, 1 for levels 0 to 2; the lower bound keeps later levels from
        // becoming 0.
        dims = Coord2u{std::max(4u >> level, 1u), std::max(4u >> level, 1u)};
    }
    if (!bits) {
        bits = GR_TEX_TRANSPARENT_BLOCK;
        format = GR_FORMAT_DXT1;
        // The block holds just 4 x 4 pixels, so a larger level must not read beyond it.
        dims.x = std::min(dims.x, 4u);
        dims.y = std::min(dims.y, 4u);
    }
    // The level is passed as a one-level chain of its own, hence the one-element arrays and the
    // level's own dimensions.
    u8* const dest[1] = {destBits};
    const u8* const source[1] = {bits};
    const size_t destPitches[1] = {destPitch};
    u32 passes = 0;
    GrTexBltLevels(dest, destFormat, destPitches, source, format, dims, 1, 0, &passes);
    GrTexNoteTwoPass(passes, "DdiTextureCubeBlt()", format, destFormat, 0);
}
