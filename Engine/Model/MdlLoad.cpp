// The model file table and file loading: records shared by name, the unused list and its
// purge, opening the expanded stream (expanding the packed one first when it is missing) and
// reading the geometry and skeleton chunks into new records.
#include <unordered_map>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlEffects.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"

namespace {

constexpr u32 MODEL_PATH_CHARS = 260;
// Added to the release time in ModelFileRelease, so a record taken again within a second is reused
// without reading its file.
constexpr u32 MODEL_UNUSED_KEEP_MS = 1000;
constexpr u32 MODEL_IMPOSTOR_MIN_INDEXES = 300;

// Both name maps are keyed by this form, so names that differ only in case share one record. A
// lookup, insertion or removal that skipped it would miss existing entries.
std::u16string FoldName(const char16_t* name) {
    std::u16string s(name);
    for (char16_t& c : s)
        c = CharToLower(c);
    return s;
}

// byKind[0] holds skeletons and byKind[1] geometries, matching m_kind, so one file name can have a
// record in each. The unused list is in release order, because records are appended at the tail
// with the same delay; ModelCachePurge relies on this.
struct FileTable {
    std::unordered_map<std::u16string, CModelFile*> byKind[2];
    TList<CModelFile> unused{LINK_OFFSET(CModelFile, m_unusedLink)};
};

FileTable& Table() {
    static FileTable* s_table = new FileTable;  // lives to the process's end, like its records
    return *s_table;
}

// True when the clock has passed the release time, also across the clock's wrap.
bool TimePassed(u32 now, u32 due) {
    // The signed difference survives the wrap: now = 5 and due = 0xFFFFFFF0 give 21, so the time
    // has passed, where a plain now >= due would say no. It holds while the two lie less than 2^31
    // ms (about 24 days) apart.
    return (i32)(now - due) >= 0;
}

}  // namespace

CModelFile::~CModelFile() {
    ASSERT(!m_instanceCount);
}

bool CModelFile::IsArchive() const {
    return ExtractArchiveFileId(m_name.c_str()) != 0;
}

// Finding does not count as a use: the record may be on the unused list, and the next purge can
// delete it unless the caller takes it first.
CModelFile* ModelFileFind(u32 kind, const char16_t* name) {
    auto& map = Table().byKind[kind ? 1 : 0];
    auto it = map.find(FoldName(name));
    return it == map.end() ? nullptr : it->second;
}

// An entry already under this name is replaced, not deleted, so callers look the name up first.
// m_name must be set before the call and stay unchanged while the record is in the table, since it
// is the key for removal.
void ModelFileAdd(CModelFile* file) {
    file->m_hash = StrHashI(file->m_name.c_str());
    Table().byKind[file->m_kind ? 1 : 0][FoldName(file->m_name.c_str())] = file;
}

void ModelFileForget(CModelFile* file) {
    auto& map = Table().byKind[file->m_kind ? 1 : 0];
    auto it = map.find(FoldName(file->m_name.c_str()));
    // After a record has been forgotten, a later load can put another one under the same name.
    // Without the pointer comparison, deleting the old record would drop the new one from the
    // table.
    if (it != map.end() && it->second == file)
        map.erase(it);
}

void ModelFileDelete(CModelFile* file) {
    FileTable& t = Table();
    ModelFileForget(file);
    if (t.unused.IsLinked(file))
        t.unused.Unlink(file);
    delete file;
}

// Unlinking comes with the first new use; a record left on the list would be deleted by the purge
// while in use.
void ModelFileTake(CModelFile* file) {
    FileTable& t = Table();
    if (t.unused.IsLinked(file))
        t.unused.Unlink(file);
    ++file->m_instanceCount;
}

void ModelFileRelease(CModelFile* file) {
    ASSERT(file->m_instanceCount > 0);
    if (--file->m_instanceCount)
        return;
    FileTable& t = Table();
    ASSERTMSG(!t.unused.IsLinked(file), "!s_unused.IsLinked(this)");
    // Released at 5000 ms, the record is due at 6000. The purge does the deleting, so it may live
    // longer than that.
    file->m_releaseTime = TimeGetMs() + MODEL_UNUSED_KEEP_MS;
    t.unused.LinkTail(file);
}

void ModelFileReleaseNow(CModelFile* file) {
    ASSERT(file->m_instanceCount > 0);
    // No unlinking is needed before the count reaches zero: a record in use is not on the unused
    // list.
    if (--file->m_instanceCount == 0)
        ModelFileDelete(file);
}

void ModelFileDeleteUnused() {
    FileTable& t = Table();
    // The head is read afresh each turn, so the loop stays correct when a deletion changes the
    // rest of the list.
    while (CModelFile* f = t.unused.Head())
        ModelFileDelete(f);
}

u32 ModelFileCount() {
    FileTable& t = Table();
    return (u32)(t.byKind[0].size() + t.byKind[1].size());
}

u32 ModelUnusedCount() {
    return Table().unused.Count();
}

void ModelCachePurge() {
    FileTable& t = Table();
    const u32 now = TimeGetMs();
    while (CModelFile* f = t.unused.Head()) {
        // The first record not yet due ends the purge, as those behind it were released later.
        if (!TimePassed(now, f->m_releaseTime))
            break;
        ModelFileDelete(f);
    }
}

void ModelFlushCache() {
    IModelPreloadClear();
    ModelFileDeleteUnused();
    // The program's end: the effect tables go with the cache. (The last instance's death
    // keeps them: they are loaded once, at start-up.)
    for (u32 i = 0; i < MODEL_EFFECT_TABLES; ++i)
        ModelEffectTableClear(i);
}

// out is written only when the result is MDL_NAME_OK. An archive name is accepted whatever the
// model is; the later tests apply to disk names only.
u32 MdlResolveContentName(const char16_t* modelName, const char16_t* name, char16_t* out, u32 chars) {
    if (ExtractArchiveFileId(name)) {
        StrCopy(out, name, chars);
        return MDL_NAME_OK;
    }
    if (ExtractArchiveFileId(modelName))
        return MDL_NAME_NOT_ARCHIVE;
    if (!PathIsRelative(name))
        return MDL_NAME_ABSOLUTE;
    for (const char16_t* p = name; *p;) {
        const char16_t* end = p;
        while (*end && *end != u'\\' && *end != u'/')
            ++end;
        // Only a whole component of two dots is refused, with either slash as separator: "a/../b"
        // fails, while "a..b" is one component of four characters and passes.
        if (end - p == 2 && p[0] == u'.' && p[1] == u'.')
            return MDL_NAME_PARENT;
        p = *end ? end + 1 : end;
    }
    char16_t dir[MODEL_PATH_CHARS];
    PathGetDirectory(dir, modelName, MODEL_PATH_CHARS);
    PathCombine(out, dir, name, chars);
    return MDL_NAME_OK;
}

// True means that stream 0 could be read and was handed to MdlBloat; a caller learns whether the
// expanded stream exists by opening it.
bool MdlRebloat(u32 fileId) {
    HFile packed = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_READ);
    if (!packed)
        return false;
    u32 bytes = 0;
    const void* data = FileLock(packed, &bytes);
    if (data)
        MdlBloat(fileId, bytes, data, nullptr);
    FileUnlock(packed, data);
    HandleClose(packed);
    return data != nullptr;
}

namespace {

void LogFailed(const char16_t* name, u32 result) {
    char16_t printable[300];
    MdlPrintableName(name, printable, 300);
    LogMsg(2, "Model: load failed on '%S' (%u)", printable, result);
}

void ClearSkeleton(CModelSkeleton* skel) {
    skel->Clear();
    for (auto& c : skel->m_cylinders) {
        c[0] = 36.0f;
        c[1] = 72.0f;
        c[2] = 0.0f;
    }
}

// Skeleton steps: the name lists, chunk 4001, then the lineage through the table.
u32 ReadSkeleton(CModelSkeleton* skel, HRiff riff) {
    MdlReadNameList(riff, MODEL_CHUNK_SOUND_NAMES, &skel->m_soundPaths);
    MdlReadNameList(riff, MODEL_CHUNK_COMBINED_ANIM_FILES, &skel->m_lineageNames);
    // One slot per lineage name, so index i matches in both lists; slots not reached before a
    // failure stay null.
    skel->m_lineage.assign(skel->m_lineageNames.Count(), nullptr);
    MdlReadNameList(riff, MODEL_CHUNK_SKELETON_NAMES_2, &skel->m_names);
    u32 result = MDL_LOAD_OK;
    u32 bytes = 0;
    if (const u8* data = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_SKELETON, &bytes)) {
        // The length test guards the four-byte read of the version. A stream of another version
        // gives a non-zero result, which makes ModelLoadFiles expand the packed stream again.
        result = (bytes > 3 && LoadLe32(data) == MODEL_FILE_VERSION) ? MdlReadSkeletonChunk(skel, data, bytes)
                                                                     : MDL_LOAD_VERSION;
        RiffChunkUnlockRead(riff, MODEL_CHUNK_SKELETON);
    }
    if (result) {
        LogFailed(skel->m_name.c_str(), result);
        ClearSkeleton(skel);
        return result;
    }
    for (u32 i = 0; i < skel->m_lineageNames.Count(); ++i) {
        char16_t path[MODEL_PATH_CHARS];
        u32 how =
            MdlResolveContentName(skel->m_name.c_str(), skel->m_lineageNames.At(i), path, MODEL_PATH_CHARS);
        if (how == MDL_NAME_ABSOLUTE) {
            LogFailed(skel->m_name.c_str(), MDL_LOAD_LINEAGE_NAME);
            ClearSkeleton(skel);
            return MDL_LOAD_LINEAGE_NAME;
        }
        CModelSkeleton* lineage = nullptr;
        if (how == MDL_NAME_OK) {
            // This recurses through ReadSkeleton for the ancestor's own lineage. A name already
            // being loaded is found in the table and not read again, which ends the recursion when
            // files name each other.
            ModelLoadFiles(path, nullptr, &lineage, nullptr);
        } else {
            char16_t printable[300];
            MdlPrintableName(skel->m_lineageNames.At(i), printable, 300);
            LogMsg(2, "Model: lineage name '%S' is not opened", printable);
        }
        // lineage is null here when its name was not opened. A skeleton without sequences, or one
        // that names itself, is refused as well: one bad ancestor fails the whole skeleton.
        if (!lineage || !lineage->IsValid() || lineage == skel) {
            LogFailed(skel->m_name.c_str(), 2);
            if (lineage && lineage != skel && !lineage->m_instanceCount)
                ModelFileDelete(lineage);
            ClearSkeleton(skel);
            return MDL_LOAD_SIZE;
        }
        // The skeleton holds a use on each ancestor, which keeps the purge from deleting it.
        ModelFileTake(lineage);
        skel->m_lineage[i] = lineage;
    }
    return MDL_LOAD_OK;
}

// A failure here is logged and leaves the geometry empty, but is not returned, so it starts no
// second expansion. Without a geometry chunk the record keeps just its name lists.
void ReadGeometry(CModelGeometry* geom, HRiff riff) {
    MdlReadNameList(riff, MODEL_CHUNK_TEXTURE_NAMES, &geom->m_textureNames);
    MdlReadNameList(riff, MODEL_CHUNK_GEOMETRY_NAMES, &geom->m_secondNames);
    u32 bytes = 0;
    const u8* data = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_GEOMETRY, &bytes);
    if (!data)
        return;
    u32 result = (bytes > 3 && LoadLe32(data) == MODEL_FILE_VERSION) ? MdlReadGeometryChunk(geom, data, bytes)
                                                                     : MDL_LOAD_VERSION;
    RiffChunkUnlockRead(riff, MODEL_CHUNK_GEOMETRY);
    if (result) {
        LogFailed(geom->m_name.c_str(), result);
        geom->Clear();
    }
}

// Small or flat models never get impostors.
void ApplyImpostorRule(CModelGeometry* geom, CModelSkeleton* skel) {
    if (!geom->m_geoCount || !(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        return;
    u64 lowest = 0;
    for (u32 i = 0; i < geom->m_geoCount; ++i)
        lowest += geom->GeoIndexCount(i, 2);
    // Small needs both conditions: one component with 250 indexes at level 2 is small, two geos of
    // 100 each are not, because they make two components.
    const bool small = geom->ComponentCount() < 2 && lowest < MODEL_IMPOSTOR_MIN_INDEXES;
    const bool flat = std::fabs(skel->m_cylinders[0][1] - skel->m_cylinders[0][2]) < 2.0f;
    // The flag is cleared on the shared skeleton, so it holds for every instance using that
    // record.
    if (small || flat)
        skel->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
}

// Opens the chunks of a locked file; null (logged) when it is not a model container.
HRiff OpenChunks(const char16_t* name, const void* data, u32 bytes) {
    u32 type = RiffGetType(bytes, data);
    if (type != RIFF_TYPE_MODEL && type != RIFF_TYPE_MODEL_UI) {
        char16_t printable[300];
        MdlPrintableName(name, printable, 300);
        LogMsg(2, "Model: invalid model file '%S'", printable);
        return nullptr;
    }
    // The container reads from the locked bytes, so it has to be closed before the file is
    // unlocked.
    return RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
}

}  // namespace

// Flag 0x2 forbids expanding: a missing expanded stream then gives null at once. The caller closes
// the returned handle.
HFile ModelOpenFile(const char16_t* name, u32 flags) {
    u32 fileId = ExtractArchiveFileId(name);
    if (!fileId)
        return FileOpen(name, FILE_OPEN_READ);
    HFile file = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_EXPANDED, FILE_OPEN_READ);
    if (file || (flags & 0x2))
        return file;
    if (!MdlRebloat(fileId))
        return nullptr;
    return FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_EXPANDED, FILE_OPEN_READ);
}

// The records come back without a use added; callers take them. Only records created by this call
// are filled, and when both were already in the table the file is not opened and *outFile stays
// null.
void ModelLoadFiles(const char16_t* name, CModelGeometry** geometry, CModelSkeleton** skeleton,
                    HFile* outFile) {
    ASSERT(name && "filename");
    if (outFile)
        *outFile = nullptr;
    CModelGeometry* newGeom = nullptr;
    CModelSkeleton* newSkel = nullptr;
    if (geometry) {
        *geometry = static_cast<CModelGeometry*>(ModelFileFind(1, name));
        if (!*geometry) {
            newGeom = new CModelGeometry;
            newGeom->m_name = name;
            // Added before the file is read, so a nested load of the same name finds this record.
            ModelFileAdd(newGeom);
            *geometry = newGeom;
        }
    }
    if (skeleton) {
        *skeleton = static_cast<CModelSkeleton*>(ModelFileFind(0, name));
        if (!*skeleton) {
            newSkel = new CModelSkeleton;
            newSkel->m_name = name;
            ModelFileAdd(newSkel);
            *skeleton = newSkel;
        }
    }
    if (!newGeom && !newSkel)
        return;

    const u32 fileId = ExtractArchiveFileId(name);
    HFile file = ModelOpenFile(name, 0x1);
    if (!file) {
        // Not there yet (an archive file that comes with a later manifest): the empty records
        // serve their callers but leave the table, or every later model of the name would be
        // made from them, empty, after the file has come.
        if (newGeom)
            ModelFileForget(newGeom);
        if (newSkel)
            ModelFileForget(newSkel);
        return;
    }
    u32 bytes = 0;
    const void* data = FileLock(file, &bytes);
    HRiff riff = data ? OpenChunks(name, data, bytes) : nullptr;
    if (riff) {
        // A skeleton that fails gets one more try, after the packed stream is expanded again. A
        // disk file has no packed stream and is simply locked and read again. If the second try
        // fails, the skeleton stays cleared.
        if (newSkel && ReadSkeleton(newSkel, riff)) {
            char16_t printable[300];
            MdlPrintableName(name, printable, 300);
            LogMsg(1, "Model: rebloating '%S'", printable);
            RiffClose(riff);
            FileUnlock(file, data);
            if (fileId && MdlRebloat(fileId)) {
                // The old handle is closed only once the expansion has succeeded; otherwise the
                // same file is locked again below.
                HandleClose(file);
                file = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_EXPANDED, FILE_OPEN_READ);
            }
            data = file ? FileLock(file, &bytes) : nullptr;
            riff = data ? OpenChunks(name, data, bytes) : nullptr;
            if (riff)
                ReadSkeleton(newSkel, riff);
        }
        // Geometry is read after the skeleton so that it comes from the same, possibly
        // re-expanded, stream.
        if (riff && newGeom) {
            ReadGeometry(newGeom, riff);
            if (!fileId)
                newGeom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_DISK;
        }
        // The rule needs data from both records, and runs only when this call created both.
        if (riff && newGeom && newSkel)
            ApplyImpostorRule(newGeom, newSkel);
    }
    if (riff)
        RiffClose(riff);
    if (file) {
        if (data)
            FileUnlock(file, data);
        // Ownership of the open, unlocked file passes to the caller, even when its content was not
        // a model container.
        if (outFile)
            *outFile = file;
        else
            HandleClose(file);
    }
}
