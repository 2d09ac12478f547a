// Two-dimensional textures: the data behind texture handles, set from bits, loaded from files
// in the background and shared by name, render targets, the per-frame update and the blit
// callbacks through which the back end copies levels and rectangles.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgPal.h"

namespace {

// Counts data objects, not handles: several handles to one texture count once.
u32 s_textureCount = 0;
// Textures with a changed rectangle waiting for GrTextureFlushUpdates, each listed at most once.
std::list<CIGrTexture2dData*> s_dirty;

// True means the dimensions are bad: 64 x 4 passes, while 48 x 64 and 2 x 2 do not.
bool CheckDimsError(const Coord2u& dims) {
    return dims.x < 4 || dims.y < 4 || !std::has_single_bit(dims.x) || !std::has_single_bit(dims.y);
}

// Bits are optional for GrTextureCreateEmpty. Render targets skip this check, so their sides need
// not be powers of two.
void CheckCreate(const void* bits, u32 format, const Coord2u& dims, bool needBits) {
    if (needBits)
        ASSERTMSG(bits, "bits");
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(!CheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
}

HGrTexture MakeHandle(CIGrTexture* t) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    HGrTexture h = HandleCreateAs<HGrTexture>(t, "HGrTexture", GR_TEXTURE_KEY);
    // Drops the reference that came with the object and leaves it to the handle.
    t->DecRef();
    return h;
}

// The placeholder's level table: one 4 x 4 DXT1 block of transparent texels.
u8* s_placeholderLevel[1] = {const_cast<u8*>(GR_TEX_TRANSPARENT_BLOCK)};

}  // namespace

u32 GrTextureLiveCount() {
    return s_textureCount;
}

CIGrTexture2dData* GrTex2dData(CIGrTexture* texture) {
    ASSERTMSG(texture->m_data->TextureType() == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(texture->m_data);
}

CIGrTexture2dData::CIGrTexture2dData(u32 flags) {
    m_flags = NormaliseFlags(flags);
    ++s_textureCount;
}

CIGrTexture2dData::~CIGrTexture2dData() {
    GrTexModDiscardAll(this);
    GrTexModLeavePending(this);
    LeaveDirty();
    if (m_bits)
        ImgMemFree(m_bits);
    if (m_file) {
        // Cleared first so that GrTexFileDestroy does not reach back into this object.
        m_file->data = nullptr;
        GrTexFileDestroy(GrTex2dCache(), m_file);
    }
    ASSERTMSG(s_textureCount, "s_textureCount");
    --s_textureCount;
}

void CIGrTexture2dData::AddOwner(CIGrTexture* owner, bool readOnly) {
    // Data that cannot be modified has a single owner object, which its handles share.
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERTMSG(!m_ownerCount, "!m_ownerCount");
    IncRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERTMSG(!m_readOnlyTexture, "!m_readOnlyTexture");
        m_readOnlyTexture = owner;
    }
}

void CIGrTexture2dData::RemoveOwner(CIGrTexture* owner) {
    if (m_readOnlyTexture == owner)
        m_readOnlyTexture = nullptr;
    ASSERTMSG(m_ownerCount, "m_ownerCount");
    --m_ownerCount;
    // Edits still waiting go with the last owner. DecRef follows because it may delete this
    // object.
    if (!m_ownerCount)
        GrTexModDiscardOnLastOwner(this);
    DecRef();
}

void CIGrTexture2dData::LeaveDirty() {
    if (!m_onDirty)
        return;
    s_dirty.erase(m_dirtyIt);
    m_onDirty = false;
}

void CIGrTexture2dData::ReportRect(const Rect2u& rect) {
    // The whole texture has been reported already, so a rectangle would add nothing.
    if (m_invalidated)
        return;
    if (!m_onDirty) {
        m_dirty = rect;
        m_dirtyIt = s_dirty.insert(s_dirty.end(), this);
        m_onDirty = true;
        return;
    }
    // Later rectangles widen the waiting one. 0,0 to 8,8 joined with 16,16 to 32,32 becomes 0,0 to
    // 32,32, including the untouched texels between them.
    m_dirty.x0 = std::min(m_dirty.x0, rect.x0);
    m_dirty.y0 = std::min(m_dirty.y0, rect.y0);
    m_dirty.x1 = std::max(m_dirty.x1, rect.x1);
    m_dirty.y1 = std::max(m_dirty.y1, rect.y1);
}

void GrTextureFlushUpdates() {
    while (!s_dirty.empty()) {
        CIGrTexture2dData* d = s_dirty.front();
        // Taken off the list before the notification, so a change reported during it starts a new
        // rectangle. LeaveDirty leaves m_dirty itself as it was.
        d->LeaveDirty();
        GrIdNotifyTextureUpdate(d->m_id, GrRect{d->m_dirty.x0, d->m_dirty.y0, d->m_dirty.x1, d->m_dirty.y1});
    }
}

// Takes over or copies a level table, fills in missing levels and marks the texture ready. With
// transfer set the caller's table is gone afterwards on every path. Returns true if a transferred
// table failed validation.
bool CIGrTexture2dData::SetBits(u8** bits, u32 format, const Coord2u& dims, u32 levelsProvided, u32 levelsWanted,
                                bool transfer) {
    ASSERTMSG(!m_bits, "!m_bits");
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != 32 || dims.y != 32)) {
        LogMsg(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        if (bits && transfer)
            ImgMemFree(bits);
        return false;
    }
    const bool rejected = bits && transfer && !ImgMemValidate(bits, format, dims, ImgCalcLevelCount(dims), false);
    const u32 levels = GrTexLevelCount(m_flags, dims, levelsWanted);
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    // A valid transferred table becomes the texture's own. Any other is copied, and then freed if
    // it was handed over; a render target keeps no copy.
    if (bits && transfer && !rejected) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        // With 10 levels wanted and 4 given, this copies 4 and the generator below makes levels 4
        // to 9 from them.
        GrTexBltLevels(m_bits, format, nullptr, bits, format, dims, std::min(levels, levelsProvided), 0, nullptr);
        if (transfer)
            ImgMemFree(bits);
    } else if (bits && transfer) {
        ImgMemFree(bits);
    }
    if (m_bits && levelsProvided < levels)
        ImgMipGenerate(m_bits, format, dims, nullptr, levelsProvided, levels);
    m_ready = true;
    ReportWhole();
    // Runs after m_bits and m_ready are set, since edits may have been queued while the file was
    // loading.
    GrTexProcessModifications(this, false);
    return rejected;
}

// Replaces whatever the texture held with the 4 x 4 placeholder. The old bits must go first
// because SetBits asserts that there are none.
void CIGrTexture2dData::Fallback(const char* message, const std::u16string& shown) {
    LogMsg(2, "Texture '%S' %s", shown.c_str(), message);
    // Marks the file as not worth rereading: ReloadIfFreed then leaves it alone and ReleaseBits
    // keeps the placeholder.
    m_valid = false;
    if (m_bits) {
        ImgMemFree(m_bits);
        m_bits = nullptr;
    }
    // Passed without transfer, so SetBits copies the static block and does not keep or free it.
    const bool rejected = SetBits(s_placeholderLevel, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, 0, false);
    ASSERTMSG(!rejected, "!transferRejected");
}

void CIGrTexture2dData::Decode(const void* content, u32 bytes, const std::u16string& shown) {
    u8** bits = nullptr;
    u32 format = GR_FORMATS, levels = 0;
    Coord2u dims{0, 0};
    // Null content skips the reader, leaving bits null for the fallback.
    const bool ok = content && GrTexImageProcs().readData(bytes, content, &bits, nullptr, &format, &dims, &levels);
    ASSERTMSG(ok == (bits != nullptr), "result == (bits != NULL)");
    if (!bits) {
        Fallback("format unrecognized", shown);
        return;
    }
    // Until SetBits takes the table it belongs to this method, so each refusal frees it before
    // falling back.
    if (dims.x < 4 || dims.y < 4) {
        ImgMemFree(bits);
        Fallback("dimensions too small", shown);
        return;
    }
    if (!std::has_single_bit(dims.x) || !std::has_single_bit(dims.y)) {
        ImgMemFree(bits);
        Fallback("dimensions not a power of two", shown);
        return;
    }
    if (m_bits) {  // a reload that raced a placeholder
        ImgMemFree(m_bits);
        m_bits = nullptr;
    }
    const bool rejected = SetBits(bits, format, dims, levels, levels, true);
    ASSERTMSG(!rejected, "!transferRejected");
}

void CIGrTexture2dData::FinishLoad() {
    if (m_file && m_file->onLoadList)
        GrTexLoadAttempt(GrTex2dCache(), m_file, true, nullptr);
}

// Reads the file again after the bits were given up. Unforced, it leaves the work to later polls,
// and m_ready at false makes GetInfo finish the load if it is needed sooner.
void CIGrTexture2dData::Reload(bool forced) {
    ASSERTMSG(m_file, "m_file");
    m_ready = false;
    GrTexLoadListAppend(GrTex2dCache(), m_file);
    if (forced)
        GrTexLoadAttempt(GrTex2dCache(), m_file, true, nullptr);
}

void CIGrTexture2dData::ReloadIfFreed() {
    // True for bits that ReleaseBits gave up. A texture showing the placeholder or created without
    // a file does not qualify.
    if (!m_bits && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file)
        Reload(true);
}

// Frees the memory copy once the back end no longer needs it. The asserts limit this to data that
// can be read again from its file and has no edits waiting.
void CIGrTexture2dData::ReleaseBits() {
    ASSERTMSG(!m_modHead, "!m_modHead");
    ASSERTMSG(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    ASSERTMSG(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    ASSERTMSG(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERTMSG(m_file, "m_file");
    if (m_bits && m_valid) {
        ImgMemFree(m_bits);
        m_bits = nullptr;
    }
}

void CIGrTexture2dData::Finish() {
    // The load comes first because waiting edits need bits to work on.
    FinishLoad();
    GrTexProcessModifications(this, true);
}

void CIGrTexture2dData::GetInfo(Coord2u* dims, u32* levels, u32* flags) {
    if (m_modHead || !m_ready)
        Finish();
    // Cleared after Finish, whose SetBits sets it again. From here on the next change is reported
    // anew.
    m_invalidated = false;
    ReloadIfFreed();
    // Without bits the answer is one 4 x 4 level, which agrees with the DXT1 that GetFormat gives
    // and the block DdiTextureBlt copies.
    if (m_bits || IsRenderTarget()) {
        *dims = m_dims;
        *levels = m_levels;
    } else {
        *dims = Coord2u{4, 4};
        *levels = 1;
    }
    *flags = m_flags;
}

u32 CIGrTexture2dData::GetFormat() {
    ReloadIfFreed();
    return (m_bits || IsRenderTarget()) ? m_format : GR_FORMAT_DXT1;
}

const u8* CIGrTexture2dData::GetLevel(u32 level, u32* format, Coord2u* dims) {
    ASSERTMSG(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ReloadIfFreed();
    // Dimensions still follow the level, as for a 4 x 4 texture: 4, 2, 1 and then 1 for each
    // further level.
    if (!m_bits) {
        *format = GR_FORMATS;
        *dims = Coord2u{std::max(4u >> level, 1u), std::max(4u >> level, 1u)};
        return nullptr;
    }
    ASSERTMSG(level < m_levels, "level < m_levels");
    *format = m_format;
    *dims = ImgCalcLevelDims(m_dims, level);
    return m_bits[level];
}

// False tells the caller to make a copy. A sole owner is detached from the file cache instead, so
// that later changes do not reach others who open the same name.
bool CIGrTexture2dData::MakeExclusive() {
    if (m_ownerCount > 1)
        return false;
    if (m_file) {
        // A pending load still needs its entry, so the entry just leaves name lookup. One that has
        // finished loading is destroyed.
        if (m_file->onLoadList) {
            GrTexCacheLeave(GrTex2dCache(), m_file);
        } else {
            m_file->data = nullptr;
            GrTexFileDestroy(GrTex2dCache(), m_file);
            m_file = nullptr;
        }
    }
    return true;
}

bool CIGrTexture2dData::Save(const char16_t* fileName) {
    ASSERTMSG(m_bits, "m_bits");
    return GrTexImageProcs().writeFile(fileName, m_bits, nullptr, m_format, m_dims, m_levels);
}

// Gives back a copy holding one reference for the caller. Idle data is copied at once; otherwise
// the copy is queued behind the source's pending work.
CIGrTextureData* CIGrTexture2dData::Duplicate(u32 flags) {
    ASSERTMSG(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    auto* copy = new CIGrTexture2dData(flags);
    copy->IncRef();
    copy->m_valid = m_valid;
    if (IsIdle()) {
        GrTexModProcessCopy(copy, this);
    } else {
        GrTexModQueueCopy(copy, this);
        copy->ReportWhole();
    }
    return copy;
}

// ---- Creation ---------------------------------------------------------------------------------

CIGrTexture* IGrTextureCreate(const u8* const* bits, u32 format, const Coord2u& dims, u32 levels, u32 flags) {
    CheckCreate(bits, format, dims, true);
    ASSERTMSG(levels, "levels");
    auto* data = new CIGrTexture2dData(flags);
    // Holds the data until its owner object exists; once the owner has its own reference, this one
    // is dropped.
    data->IncRef();
    // The const is cast away because SetBits takes over the table when ownership is transferred;
    // otherwise it copies from it.
    data->SetBits(const_cast<u8**>(bits), format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    CIGrTexture* t = GrTexHandleObject(data, (flags & GR_TEXTURE_ENABLE_MODIFICATION) != 0);
    data->DecRef();
    return t;
}

HGrTexture GrTextureCreate(const u8* const* bits, u32 format, const Coord2u& dims, u32 levels, u32 flags) {
    return MakeHandle(IGrTextureCreate(bits, format, dims, levels, flags));
}

HGrTexture GrTextureCreateEmpty(u32 format, const Coord2u& dims, u32 levels, u32 flags) {
    CheckCreate(nullptr, format, dims, false);
    // A level count is accepted only together with FORCE_MIP_LEVELS; otherwise it must be 0 and is
    // worked out below.
    ASSERTMSG(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS), "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    // The texture starts without bits, so it is made modifiable whatever the caller passed. Until
    // bits arrive, GetInfo describes it as 4 x 4.
    auto* data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    data->IncRef();
    data->m_format = format;
    data->m_dims = dims;
    if (flags & GR_TEXTURE_FORCE_MIP_LEVELS)
        data->m_levels = levels;
    else if (data->m_flags & GR_TEXTURE_NO_MIP_LEVELS)
        data->m_levels = 1;
    else
        data->m_levels = ImgCalcLevelCount(dims);
    data->m_ready = true;
    CIGrTexture* t = GrTexHandleObject(data, true);
    data->DecRef();
    return MakeHandle(t);
}

HGrTexture GrTextureCreateRenderTargetEx(const Coord2u& dims, u32 format, bool highPriority) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    u32 flags = DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;
    if (highPriority)
        flags |= GR_TEXTURE_HIGH_PRIORITY;
    auto* data = new CIGrTexture2dData(flags);
    data->IncRef();
    data->m_format = format;
    data->m_dims = dims;
    data->m_levels = 1;
    // There is nothing to load, so it is ready from the start and m_bits stays null.
    data->m_ready = true;
    CIGrTexture* t = GrTexHandleObject(data, false);
    data->DecRef();
    return MakeHandle(t);
}

HGrTexture GrTextureCreateRenderTarget(const Coord2u& dims, u32 alpha) {
    return GrTextureCreateRenderTargetEx(dims, alpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, false);
}

HGrTexture GrTextureCreateFromFile(const char16_t* fileName, u32 flags) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    GrTexCache& cache = GrTex2dCache();
    // Part of the cache key, so a file opened with and without mip levels makes two separate
    // textures.
    const u32 mip = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    GrTexFile* entry = GrTexCacheFind(cache, fileName, mip);
    CIGrTexture2dData* data;
    const bool miss = !entry;
    if (entry) {
        data = static_cast<CIGrTexture2dData*>(entry->data);
        data->IncRef();
        // The new user needs bits in memory, so this data may no longer give them up. Bits already
        // released are queued for reading now, because ReloadIfFreed does nothing once the flag is
        // gone.
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            if (data->m_valid && !data->m_bits && data->m_file)
                data->Reload(false);
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
        }
        data->m_flags |= flags;
    } else {
        data = new CIGrTexture2dData(flags);
        data->IncRef();
        entry = GrTexCacheAdd(cache, fileName, mip, data);
    }
    CIGrTexture* t = GrTexHandleObject(data, (flags & GR_TEXTURE_ENABLE_MODIFICATION) != 0);
    HGrTexture h = MakeHandle(t);
    if (miss) {
        // A file that is ready loads right here, and one still waiting stays on the list.
        if (GrTexLoadAttempt(cache, entry, false, nullptr)) {
            ASSERTMSG(!data->m_file, "!m_file");
            data->m_file = entry;
        } else {
            // The file was not found. The texture keeps its placeholder, and with the entry gone
            // the next create for this name tries the file again.
            entry->data = nullptr;
            GrTexFileDestroy(cache, entry);
        }
    }
    data->DecRef();
    return h;
}

void GrTextureResizeRenderTarget(HGrTexture texture, const Coord2u& dims, u32 format) {
    CIGrTexture2dData* data = GrTex2dData(GrTextureObject(texture));
    ASSERTMSG(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET, "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    data->m_dims = dims;
    data->m_format = format;
    // Called directly rather than through ReportWhole, so an earlier report that is still open
    // does not hold it back.
    GrIdRelease(GR_ID_TEXTURE, data->m_id);
}

// Finishes any load and waiting edits first, then samples; a texture without bits gives 0.
u32 GrTextureSampleAlpha(HGrTexture texture, const float uv[2], u32 level) {
    CIGrTexture2dData* data = GrTex2dData(GrTextureObject(texture));
    data->ReloadIfFreed();
    if (data->m_modHead || !data->m_ready)
        data->Finish();
    if (!data->m_bits)
        return 0;
    // Level 5 of a three-level texture samples level 2, the last.
    level = std::min(level, data->m_levels - 1);
    return ImgSampleAlpha(data->m_bits[level], data->m_format, ImgCalcLevelDims(data->m_dims, level),
                          ImgUv{uv[0], uv[1]});
}

bool GrTextureSave(HGrTexture texture, const char16_t* fileName) {
    return GrTextureObject(texture)->m_data->Save(fileName);
}

void GrTextureFrameUpdate() {
    // Polls the two-dimensional cache; the cube cache is not touched here.
    GrTexPoll(GrTex2dCache());
    GrTexModProcessPending();
}

// ---- Back-end blits ---------------------------------------------------------------------------

void DdiTextureBlt(u32 textureId, u8* destBits, u32 destFormat, u32 destPitch, u32 level) {
    auto* data = static_cast<CIGrTextureData*>(GrIdDeref(GR_ID_TEXTURE, textureId));
    ASSERTMSG(data->TextureType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto* d = static_cast<CIGrTexture2dData*>(data);
    u32 format;
    Coord2u dims;
    const u8* bits = d->GetLevel(level, &format, &dims);
    // GetLevel gave no usable format, so the transparent block stands in together with its own
    // format.
    if (!bits) {
        bits = GR_TEX_TRANSPARENT_BLOCK;
        format = GR_FORMAT_DXT1;
        dims.x = std::min(dims.x, 4u);
        dims.y = std::min(dims.y, 4u);
    }
    // GrTexBltLevels works on tables, so the one level goes in as a chain of length 1 with its own
    // dimensions.
    u8* const dest[1] = {destBits};
    const u8* const source[1] = {bits};
    const size_t destPitches[1] = {destPitch};
    u32 passes = 0;
    GrTexBltLevels(dest, destFormat, destPitches, source, format, dims, 1, 0, &passes);
    GrTexNoteTwoPass(passes, "DdiTextureBlt()", format, destFormat, 0);
}

void DdiTextureBltRect(u32 textureId, u8* const* destBits, u32 destFormat, const Coord2u* destPos,
                       const Coord2u* destDims, const size_t* destPitches, const Rect2u* sourceRect, u32 levels) {
    // An id that is no longer in use is passed over quietly, without reaching GrIdDeref.
    if (!GrIdIsValid(GR_ID_TEXTURE, textureId))
        return;
    auto* data = static_cast<CIGrTextureData*>(GrIdDeref(GR_ID_TEXTURE, textureId));
    ASSERTMSG(data->TextureType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto* d = static_cast<CIGrTexture2dData*>(data);
    ASSERTMSG(!d->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    d->ReloadIfFreed();
    if (!d->m_bits)
        return;
    // The back end's pitches cover the levels it copies; past what the driver takes at once
    // the remaining levels are copied one rectangle call per part.
    u32 done = 0, passes = 0;
    while (done < levels) {
        const u32 n = std::min(levels - done, MAX_LEVEL_COUNT - 1);
        // Coordinates halve with each level. The far edges are held at 1 or more: an x1 of 4
        // shifted by 3 would otherwise be 0 and leave the rectangle empty.
        const Rect2u r{sourceRect->x0 >> done, sourceRect->y0 >> done, std::max(sourceRect->x1 >> done, 1u),
                       std::max(sourceRect->y1 >> done, 1u)};
        const Coord2u p{destPos->x >> done, destPos->y >> done};
        // The caller's tables are indexed by level across the whole chain, so each part starts at
        // entry done. They need an entry for every level asked for.
        GrTexBltRectLevels(destBits + done, destFormat, p, ImgCalcLevelDims(*destDims, done), destPitches + done,
                           d->m_bits + done, d->m_format, r, ImgCalcLevelDims(d->m_dims, done), n, 0, &passes);
        done += n;
    }
    GrTexNoteTwoPass(passes, "DdiTextureBlt()", d->m_format, destFormat, 0);
}
