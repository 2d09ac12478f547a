// What two-dimensional and cube textures share: handle objects and their accessors,
// copy-on-write, the file caches with their background loading, the back end's texture
// callbacks with the substitute-format chain, and blits of chains longer than the blit driver
// takes at once.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/ProcTable.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMip.h"

const u8 GR_TEX_TRANSPARENT_BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// Copies made by IGrTextureMakeUnique since the program started.
u32 s_copyCount = 0;

// Stands in while no image code is installed. It clears bits as well as returning false, because
// the 2D Decode asserts that the two agree.
bool NoReadData(u32, const void*, u8*** bits, u32**, u32*, Coord2u*, u32*) {
    *bits = nullptr;
    return false;
}
bool NoReadCubeData(u32, const void*, u8**** bits, u32*, Coord2u*, u32*) {
    *bits = nullptr;
    return false;
}
bool NoWriteFile(const char16_t*, const u8* const*, const u32*, u32, const Coord2u&, u32) {
    return false;
}

constexpr GrTextureImageProcs s_noImage = {NoReadData, NoReadCubeData, NoWriteFile};
// Constant initialisation makes the table usable before any constructor runs at startup.
constinit GrTextureImageProcs s_image = s_noImage;

// Names match under StrCmpI, so they hash without case too.
u32 CacheHash(const char16_t* name, u32 mip) {
    // Mixing in mip usually puts the two variants of a name under different hashes. Hashes may
    // still meet, so lookups compare name and mip as well.
    return StrHashI(name) ^ mip;
}

}  // namespace

void GrTextureSetImageProcs(const GrTextureImageProcs* procs) {
    ProcTableSet(&s_image, procs, s_noImage);
}

const GrTextureImageProcs& GrTexImageProcs() {
    return s_image;
}

// ---- Data and handle objects -------------------------------------------------------------

u32 CIGrTextureData::NormaliseFlags(u32 flags) {
    // Ownership transfer concerns one create call's bits, not the texture, so it is not kept among
    // the flags.
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    // The tests build on each other in this order: a cursor or render target gains NO_MIP_LEVELS
    // here and, through that, FULL_DETAIL in the next test.
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

void CIGrTextureData::ReportWhole() {
    // Once reported, a texture is not reported again until m_invalidated is cleared, which the 2D
    // GetInfo does when the back end asks for the texture anew.
    if (m_invalidated)
        return;
    m_invalidated = true;
    // A report of the whole texture covers any rectangle still waiting, so the texture leaves the
    // dirty list.
    if (TextureType() == DDI_TEXTURE_2D)
        static_cast<CIGrTexture2dData*>(this)->LeaveDirty();
    GrIdRelease(GR_ID_TEXTURE, m_id);
}

CIGrTexture::CIGrTexture(CIGrTextureData* data, bool readOnly) : m_data(data) {
    ASSERT(data);
    data->AddOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture() {
    // The callback runs while m_data is still attached, so it can still ask for the texture's id
    // or type.
    if (m_releaseProc)
        m_releaseProc(this, m_releaseData);
    m_data->RemoveOwner(this);
    ASSERTMSG(!m_refCount, "!m_refCount");
}

// Gives back an object with one reference that belongs to the caller. Modifiable textures get an
// object each, so that they can part later; read-only users share one.
CIGrTexture* GrTexHandleObject(CIGrTextureData* data, bool modifiable) {
    CIGrTexture* t;
    if (modifiable) {
        t = new CIGrTexture(data, false);
    } else {
        // AddOwner records the read-only object and RemoveOwner clears it from the object's
        // destructor, so this pointer does not outlive the object.
        t = data->m_readOnlyTexture;
        if (!t)
            t = new CIGrTexture(data, true);
    }
    t->IncRef();
    return t;
}

CIGrTexture* GrTextureObject(const void* texture) {
    auto* t = static_cast<CIGrTexture*>(HandleLookup(texture, GR_TEXTURE_KEY));
    ASSERTMSG(t, "texturePtr");
    return t;
}

CIGrTexture* IGrTextureFromObject(CHandleObject* object) {
    return static_cast<CIGrTexture*>(object);
}

u32 IGrTextureGetId(const CIGrTexture* texture) {
    return texture->m_data->m_id;
}

u32 IGrTextureGetType(const CIGrTexture* texture) {
    return texture->m_data->TextureType();
}

bool IGrTextureIsIdle(const CIGrTexture* texture) {
    return texture->m_data->IsIdle();
}

void IGrTextureFinish(CIGrTexture* texture) {
    texture->m_data->Finish();
}

void IGrTextureSetReleaseCallback(CIGrTexture* texture, void (*callback)(CIGrTexture*, void*), void* data) {
    texture->m_releaseProc = callback;
    texture->m_releaseData = data;
}

u32 IGrTextureGetCopyCount() {
    return s_copyCount;
}

void IGrTextureAddRef(CIGrTexture* texture) {
    texture->IncRef();
}

void IGrTextureRelease(CIGrTexture* texture) {
    texture->DecRef();
}

void IGrTextureMakeUnique(CIGrTexture* texture) {
    CIGrTextureData* old = texture->m_data;
    // True means the texture was the only owner and has been cut off from its file, so no copy is
    // needed.
    if (old->MakeExclusive())
        return;
    // RemoveOwner drops the reference this texture held. The extra one keeps the old data alive
    // while Duplicate reads it.
    old->IncRef();
    old->RemoveOwner(texture);
    // The copy arrives with a reference of its own. If the old data is still busy, its contents
    // are only queued and follow later.
    CIGrTextureData* copy = old->Duplicate(old->GetFlags());
    texture->m_data = copy;
    copy->AddOwner(texture, false);
    copy->DecRef();  // the owner holds it now
    old->DecRef();
    ++s_copyCount;
}

u32 GrTextureGetDataId(const void* texture) {
    return IGrTextureGetId(GrTextureObject(texture));
}

HGrTexture GrTextureDuplicate(HGrTexture texture) {
    CIGrTexture* t = GrTextureObject(texture);
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    CIGrTexture* use = t;
    // Modifiable data gets a second owner object, so a later IGrTextureMakeUnique on either handle
    // can split them. Otherwise both handles share the same object.
    if (t->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        use = new CIGrTexture(t->m_data, false);
    return HandleCreateAs<HGrTexture>(use, "HGrTexture", GR_TEXTURE_KEY);
}

// ---- File caches ----------------------------------------------------------------------------

namespace {

GrTexCache MakeCache(const char* kind) {
    GrTexCache c;
    c.kind = kind;
    return c;
}

}  // namespace

GrTexCache& GrTex2dCache() {
    // Built on the first call, so code that runs at startup can use the cache in any order.
    static GrTexCache s_cache = MakeCache("Texture");
    return s_cache;
}

GrTexCache& GrTexCubeCache() {
    static GrTexCache s_cache = MakeCache("Cube texture");
    return s_cache;
}

GrTexFile* GrTexCacheFind(GrTexCache& cache, const char16_t* name, u32 mip) {
    auto range = cache.map.equal_range(CacheHash(name, mip));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->mip == mip && !StrCmpI(it->second->name.c_str(), name))
            return it->second;
    return nullptr;
}

// Enters a new file in the cache and the load list together. It does not set data->m_file;
// GrTextureCreateFromFile does that once the first attempt has not failed.
GrTexFile* GrTexCacheAdd(GrTexCache& cache, const char16_t* name, u32 mip, CIGrTextureData* data) {
    auto* e = new GrTexFile;
    e->name = name;
    e->mip = mip;
    // Stamped with the current frame, so GrTexPoll leaves the entry alone for its first ten
    // frames.
    e->stamp = cache.frame;
    e->data = data;
    e->inCache = true;
    cache.map.emplace(CacheHash(name, mip), e);
    GrTexLoadListAppend(cache, e);
    return e;
}

// Takes the entry out of name lookup and nothing more: a pending load goes on, and the entry must
// still be destroyed.
void GrTexCacheLeave(GrTexCache& cache, GrTexFile* entry) {
    if (!entry->inCache)
        return;
    auto range = cache.map.equal_range(CacheHash(entry->name.c_str(), entry->mip));
    // Matches the entry itself, since others may share its hash. The search stops at the erase,
    // which makes the iterator invalid.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == entry) {
            cache.map.erase(it);
            break;
        }
    entry->inCache = false;
}

void GrTexLoadListAppend(GrTexCache& cache, GrTexFile* entry) {
    // Leaving first keeps an entry from being listed twice and turns a repeated append into a move
    // to the end.
    GrTexLoadListLeave(cache, entry);
    // The stored position lets GrTexLoadListLeave erase the entry without a search.
    entry->loadIt = cache.load.insert(cache.load.end(), entry);
    entry->onLoadList = true;
}

void GrTexLoadListLeave(GrTexCache& cache, GrTexFile* entry) {
    if (!entry->onLoadList)
        return;
    cache.load.erase(entry->loadIt);
    entry->onLoadList = false;
}

void GrTexFileDestroy(GrTexCache& cache, GrTexFile* entry) {
    GrTexLoadListLeave(cache, entry);
    GrTexCacheLeave(cache, entry);
    if (entry->file)
        HandleClose(entry->file);
    // The data's link is cleared only if it still names this entry. A data destructor sets
    // entry->data to null beforehand, so nothing here touches the dying object.
    if (entry->data && entry->data->m_file == entry)
        entry->data->m_file = nullptr;
    delete entry;
}

std::u16string GrTexShownName(const char16_t* name) {
    // A name that carries an archive file id is shown as that id in hexadecimal.
    if (u32 id = ExtractArchiveFileId(name)) {
        char16_t text[16];
        StrPrintf(text, 16, u"%#08x", id);
        return text;
    }
    return name;
}

// Returns false in one case, a plain file that cannot be opened; the data then holds its fallback
// and the entry is off the list. True means loaded or still waiting, so it does not promise that
// bits are there.
bool GrTexLoadAttempt(GrTexCache& cache, GrTexFile* entry, bool forced, u32* byteCount) {
    if (!entry->onLoadList)
        return true;
    if (!entry->file) {
        entry->file = FileOpen(entry->name.c_str(), FILE_OPEN_READ);
        if (!entry->file) {
            // An archive file that does not open yet stays on the list for a later attempt. Even a
            // forced call returns here without bits.
            if (ExtractArchiveFileId(entry->name.c_str()))
                return true;
            GrTexLoadListLeave(cache, entry);
            entry->data->Fallback("file not found", GrTexShownName(entry->name.c_str()));
            return false;
        }
        GrTexLoadListAppend(cache, entry);
    }
    // A forced attempt goes on to FileLock without asking whether the file is ready.
    if (!forced && !FileIsReady(entry->file))
        return true;
    u32 bytes = 0;
    const void* content = FileLock(entry->file, &bytes);
    if (byteCount)
        *byteCount += bytes;
    GrTexLoadListLeave(cache, entry);
    CIGrTextureData* data = entry->data;
    // Holds the data through Decode. The matching DecRef comes last because it may destroy the
    // data, whose destructor destroys this entry too.
    data->IncRef();
    // Content that could not be read goes in as null with 0 bytes, and the 2D Decode answers that
    // with its fallback.
    data->Decode(content, content ? bytes : 0, GrTexShownName(entry->name.c_str()));
    FileUnlock(entry->file, content);
    HandleClose(entry->file);
    entry->file = nullptr;
    data->DecRef();
    return true;
}

// Gives waiting files a turn from the front of the list, until the front one was tried too
// recently or enough bytes were read.
void GrTexPoll(GrTexCache& cache) {
    ++cache.frame;
    u32 bytes = 0;
    while (!cache.load.empty()) {
        GrTexFile* e = cache.load.front();
        // An entry tried in frame 20 gets its next turn in frame 30 at the earliest.
        if (cache.frame - e->stamp < 10)
            break;
        // The new stamp and the move to the end come before the attempt, so a file that is not
        // ready is not tried twice in one call and the loop ends.
        e->stamp = cache.frame;
        GrTexLoadListAppend(cache, e);
        GrTexLoadAttempt(cache, e, false, &bytes);
        // Limits the reading done in one frame: two files of 40,000 bytes come to 80,000, and the
        // rest wait.
        if (bytes > 0xFFFF)
            break;
    }
}

// ---- Blits in parts ---------------------------------------------------------------------------

namespace {

// The most levels handed to the blit driver in one call.
constexpr u32 BLT_MAX_LEVELS = MAX_LEVEL_COUNT - 1;

}  // namespace

void GrTexNoteTwoPass(u32 passes, const char* operation, u32 sourceFormat, u32 destFormat, u32 flags) {
    if (passes >= 2)
        GrPerfNoteConversion(__FILE__, __LINE__, operation, sourceFormat, destFormat, flags);
}

u32 GrTexLevelCount(u32 flags, const Coord2u& dims, u32 levelsWanted) {
    // A forced level count wins even over NO_MIP_LEVELS, but a count of 0 falls through to the
    // other rules.
    if (levelsWanted && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return levelsWanted;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        return 1;
    return ImgCalcLevelCount(dims);
}

void GrTexBltLevels(u8* const* dest, u32 destFormat, const size_t* destPitches, const u8* const* source,
                    u32 sourceFormat, const Coord2u& dims, u32 levels, u32 flags, u32* passes) {
    u32 done = 0;
    while (done < levels) {
        const u32 n = std::min(levels - done, BLT_MAX_LEVELS);
        // Each part is a chain of its own, whose top level has the dimensions of level done.
        const Coord2u d = ImgCalcLevelDims(dims, done);
        size_t dp[MAX_LEVEL_COUNT];
        size_t sp[MAX_LEVEL_COUNT];
        ImgBltCalcPitches(sourceFormat, d, n, sp);
        if (destPitches && done == 0)
            std::copy(destPitches, destPitches + n, dp);
        else if (destPitches)
            std::copy(destPitches + done, destPitches + done + n, dp);
        else
            ImgBltCalcPitches(destFormat, d, n, dp);
        u32 p = 0;
        ImgBlt(dest + done, nullptr, destFormat, dp, source + done, nullptr, sourceFormat, sp, d, n, flags, &p);
        // Keeps the worst part rather than a sum: two parts of one pass each report 1, so
        // GrTexNoteTwoPass stays quiet.
        if (passes)
            *passes = std::max(*passes, p);
        done += n;
    }
}

void GrTexBltRectLevels(u8* const* dest, u32 destFormat, const Coord2u& destPos, const Coord2u& destDims,
                        const size_t* destPitches, const u8* const* source, u32 sourceFormat, const Rect2u& rect,
                        const Coord2u& sourceDims, u32 levels, u32 flags, u32* passes) {
    // Makes a single driver call. With destPitches given, levels past n are left unwritten, so
    // such a caller splits the chain itself, as DdiTextureBltRect does.
    const u32 n = std::min(levels, BLT_MAX_LEVELS);
    size_t dp[MAX_LEVEL_COUNT];
    size_t sp[MAX_LEVEL_COUNT];
    ImgBltCalcPitches(sourceFormat, sourceDims, n, sp);
    if (destPitches)
        std::copy(destPitches, destPitches + n, dp);
    else
        ImgBltCalcPitches(destFormat, destDims, n, dp);
    u32 p = 0;
    ImgBltRect(dest, nullptr, destFormat, destPos, destDims, dp, source, nullptr, sourceFormat, rect, sourceDims, sp,
               n, flags, &p);
    if (passes)
        *passes = std::max(*passes, p);
    // The levels past what the driver takes at once are the smallest: rebuild them from the
    // last level copied.
    if (levels > n && !destPitches)
        ImgMipGenerate(dest, destFormat, destDims, nullptr, n, levels);
}

// ---- Back-end callbacks ----------------------------------------------------------------------

namespace {

CIGrTextureData* Data(u32 textureId) {
    return static_cast<CIGrTextureData*>(GrIdDeref(GR_ID_TEXTURE, textureId));
}

}  // namespace

void DdiTextureReleaseBits(u32 textureId) {
    Data(textureId)->ReleaseBits();
}

void DdiTextureGetInfo(u32 textureId, Coord2u* dims, u32* levels, u32* flags) {
    Data(textureId)->GetInfo(dims, levels, flags);
}

u32 DdiTextureGetType(u32 textureId) {
    return Data(textureId)->TextureType();
}

bool DdiTextureIsValid(u32 textureId) {
    return GrIdIsValid(GR_ID_TEXTURE, textureId);
}

namespace {

// The substitutes of each format, in order, ending with GR_FORMATS.
constexpr u32 F = GR_FORMATS;
// Rows are indexed by format number, so their order must follow the format enumeration. The
// longest rows hold eight substitutes and the end mark, which fills all nine columns. Entries
// after a mark are zero, which is itself below GR_FORMATS, so a reader must stop at the mark.
constexpr u32 s_substitutes[GR_FORMATS][9] = {
    /* ARGB8888 */ {GR_FORMAT_ARGB4444, F},
    /* XRGB8888 */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_ARGB8888, F},
    /* ARGB4444 */ {GR_FORMAT_ARGB8888, F},
    /* ARGB1555 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* RGB888 */
    {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, F},
    /* RGB565 */
    {GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888,
     GR_FORMAT_ARGB8888, F},
    /* RGB555 */
    {GR_FORMAT_ARGB1555, GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888,
     GR_FORMAT_ARGB8888, F},
    /* R32F */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, F},
    /* AL88 */ {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* AL44 */ {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* AL8 */ {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* L8 */
    {GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, F},
    /* A8 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* P8 */ {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* VU88 */ {F},
    /* DXT1 */ {GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* DXT2 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* DXT3 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* DXT4 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* DXT5 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* DXTA */ {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, F},
    /* DXTL */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, F},
    /* DXTN */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, F},
};

}  // namespace

// Attempt 0 is the format itself. For DXT1, attempts 1 to 4 give DXT3, ARGB1555, ARGB4444 and
// ARGB8888, and from 5 on the answer is GR_FORMATS. Walking up from the start keeps a large
// attempt from reading past the mark.
u32 GrTextureSubstituteFormat(u32 format, u32 attempt) {
    ASSERT(format < GR_FORMATS);
    if (attempt == 0)
        return format;
    for (u32 i = 0; i < 9; ++i) {
        if (s_substitutes[format][i] == GR_FORMATS)
            return GR_FORMATS;
        if (i + 1 == attempt)
            return s_substitutes[format][i];
    }
    return GR_FORMATS;
}

// The caller can raise attempt by one until a format suits it; false with GR_FORMATS and 0 bits
// says the chain has ended.
bool DdiTextureGetFormat(u32 textureId, u32 attempt, u32* format, u32* bitsPerPixel) {
    const u32 f = GrTextureSubstituteFormat(Data(textureId)->GetFormat(), attempt);
    *format = f;
    if (f == GR_FORMATS) {
        *bitsPerPixel = 0;
        return false;
    }
    *bitsPerPixel = ImgFmtGetBits(f);
    return true;
}
