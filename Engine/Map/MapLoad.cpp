// Building maps from map files, default maps, freeing, bloating one stage up, the write-back of
// the bloated stream into the archive and the loader that re-bloats once.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Event/Evt.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/Zones.h"

namespace {

constexpr u32 MAP_GROW_BYTES = 131072;
constexpr u32 MAP_NAMES_GROW = 4096;

void LogChunkError(const char16_t* filename, bool missing, u32 element, u32 stage, u32 chunkType) {
    FilePrintName shown(filename);
    LogMsg(2, "Map '%S' %s chunk '%s %s %s'", shown.Text(), missing ? "missing" : "corrupt",
           MapGetElementRow(element).name, MapStageText(stage), MapChunkTypeText(chunkType));
}

// Either form passes for any map type; the form is not compared with the type the caller asked
// for.
bool ValidForm(u32 dataBytes, const void* data) {
    const u32 form = RiffGetType(dataBytes, data);
    return form == MAP_FORM_OTHER || form == MAP_FORM_CLIENT;
}

// Destroys the first count entries in reverse order of loading, so an element goes before the ones
// it could have relied on. After a failed load, MapParse passes the failing index, and that entry
// itself gets no destroy call.
void DestroyEntries(CMap* map, const MapTypeInfo& info, u32 count) {
    for (u32 i = count; i--;) {
        const MapElementInfo& row = MapGetElementRow(info.entries[i].element);
        if (row.destroy)
            row.destroy(info.finalStage, map);
    }
}

}  // namespace

// The property slot is tested first, so the event system is not asked about playback when the slot
// is empty.
bool MapIsReplaying() {
    return PropGet(PROP_SLOT_EVENT) && EvtIsPlayback();
}

// Loads the type's elements in table order into a new map, each from its chunks at the type's
// final stage. It is all or nothing: the first failure destroys the elements already loaded, frees
// the map and returns null. The caller owns the map that is returned and ends it with MapFree.
CMap* MapParse(u32 mapType, const char16_t* filename, u32 dataBytes, const void* data, MsProgress* progress) {
    ASSERTMSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    ASSERTMSG(filename, "filename");
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    if (!ValidForm(dataBytes, data)) {
        FilePrintName shown(filename);
        LogMsg(2, "Map '%S' is not a valid riff type", shown.Text());
        return nullptr;
    }
    // The riff is opened over the caller's bytes without a copy, so data has to stay in place
    // until RiffClose; MapLoadFile keeps its file locked across this call.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, dataBytes, data);
    if (!riff)
        return nullptr;
    const MapTypeInfo& info = MapGetTypeInfo(mapType);
    const u32 stage = info.finalStage;
    CMap* map = new CMap;
    map->type = mapType;
    TArray<char16_t> names(MAP_NAMES_GROW);
    // Each entry gets an equal share of the progress whatever its real work, for example 0.25 with
    // four entries.
    const float cost = 1.0f / (float)info.count;
    for (u32 i = 0; i < info.count; ++i) {
        const u32 element = info.entries[i].element;
        const MapElementInfo& row = MapGetElementRow(element);
        ASSERTMSG(row.load, "info.load");
        progress->BeginTask(cost);
        names.Clear();
        bool failed = false, missing = false;
        u32 chunkType = MAP_CHUNK_TYPE_DATA;
        const u32 depId = MapChunkId(element, MAP_CHUNK_TYPE_DEPENDENCIES, stage);
        u32 depBytes = 0;
        if (const void* deps = RiffChunkLockRead(riff, depId, &depBytes)) {
            const bool ok = MapPathRead(depBytes, deps, &names);
            RiffChunkUnlockRead(riff, depId);
            if (!ok) {
                failed = true;
                chunkType = MAP_CHUNK_TYPE_DEPENDENCIES;
            } else {
                names.Add(u'\0');
            }
        }
        // The terminator added above makes three cases distinguishable by count: 0 means no
        // dependency chunk, 1 a chunk that listed no paths, and more than 1 real paths. Only real
        // paths are handed to load, but even an empty list counts as the element being present in
        // the file.
        const bool hasNames = !failed && names.Count() > 1;
        const bool hasList = !failed && names.Count() > 0;
        if (!failed) {
            const u32 dataId = MapChunkId(element, MAP_CHUNK_TYPE_DATA, stage);
            u32 bytes = 0;
            const void* chunk = RiffChunkLockRead(riff, dataId, &bytes);
            // A default is built only when both chunks are absent. With a dependency chunk but no
            // data chunk, load still runs and receives a null chunk, so a row's load must cope
            // with that.
            if (!chunk && !hasList) {
                if (row.createDefault) {
                    // The size is read from the map's rect as the earlier entries left it, so the
                    // entry that fills the rect has to come before any that may fall back to a
                    // default.
                    const MapDims dims{map->params.rect.x1 - map->params.rect.x0,
                                       map->params.rect.y1 - map->params.rect.y0};
                    row.createDefault(dims, mapType, stage, progress, map);
                } else {
                    failed = missing = true;
                }
            } else {
                failed = !row.load(stage, filename, mapType, bytes, chunk, hasNames ? names.Ptr() : nullptr,
                                   progress, map);
                if (chunk)
                    RiffChunkUnlockRead(riff, dataId);
            }
        }
        if (failed) {
            // The tracker's open task goes with the parse.
            progress->EndTask();
            LogChunkError(filename, missing, element, stage, chunkType);
            DestroyEntries(map, info, i);
            delete map;
            RiffClose(riff);
            return nullptr;
        }
        progress->EndTask();
    }
    RiffClose(riff);
    // The texture set belongs to the model system, not to the map, so it is switched only once the
    // whole parse has succeeded. Level 3 selects set 1 and level 2 selects set 0; MapFree puts it
    // back to 0.
    MapProcs().modelSetTextureSet(MapParamsLevel(map->params) > 2 ? 1 : 0);
    return map;
}

// Unlike MapParse this has no failure path: an element without a createDefault is passed over and
// simply stays unbuilt in the map.
CMap* MapCreateDefault(u32 mapType, const MapDims& dims, MsProgress* progress) {
    ASSERTMSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    const MapTypeInfo& info = MapGetTypeInfo(mapType);
    CMap* map = new CMap;
    map->type = mapType;
    const float cost = 1.0f / (float)info.count;
    for (u32 i = 0; i < info.count; ++i) {
        progress->BeginTask(cost);
        const MapElementInfo& row = MapGetElementRow(info.entries[i].element);
        if (row.createDefault)
            row.createDefault(dims, mapType, info.finalStage, progress, map);
        progress->EndTask();
    }
    return map;
}

// map->type selects the entry table again here, so it must still be the type the map was built
// with. The elements and overlays are released while the map is alive, as both calls take it.
void MapFree(CMap* map) {
    ASSERTMSG(map, "map");
    MapProcs().modelSetTextureSet(0);
    const MapTypeInfo& info = MapGetTypeInfo(map->type);
    DestroyEntries(map, info, info.count);
    MapOverlaysFree(map);
    delete map;
}

// Converts a map stream one stage up, element by element, into a new riff that is saved to out
// only when every entry succeeded. A failure ends the loop but still runs the cleanup at the
// bottom.
bool MapBloat(const char16_t* filename, u32 dataBytes, const void* data, u32 mapType, u32 stage,
              MsProgress* progress, TArray<u8>* out) {
    ASSERTMSG(filename, "filename");
    ASSERTMSG(dataBytes, "dataBytes");
    ASSERTMSG(data, "data");
    ASSERTMSG(out, "out");
    ASSERTMSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    ASSERTMSG(stage < MAP_STAGES, "stage < MAP_STAGES");
    ASSERTMSG(mapType != MAP_TYPE_EDIT || stage == MAP_STAGE_RAW,
              "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    out->SetGrowStep(MAP_GROW_BYTES);
    if (!ValidForm(dataBytes, data)) {
        FilePrintName shown(filename);
        LogMsg(2, "Map '%S' is not a valid riff type", shown.Text());
        return false;
    }
    HRiff source = RiffOpen(RIFF_OPEN_NO_COPY, dataBytes, data);
    if (!source)
        return false;
    const MapTypeInfo& info = MapGetTypeInfo(mapType);
    // Each stage reads the chunks of the one below: stage 2 reads stage 1. Stage 0 has none below
    // it and reads its own, which also keeps the unsigned subtraction from wrapping.
    const u32 sourceStage = stage ? stage - 1 : 0;
    HRiff dest = RiffCreate(info.form);
    // One state is passed to every bloat in turn, so that later elements can use what earlier ones
    // put there. Whatever it holds after the loop is destroyed below, on failure as well.
    MapBloatState state{};
    TArray<char16_t> names(MAP_NAMES_GROW);
    const float cost = 1.0f / (float)info.count;
    bool ok = true;
    for (u32 i = 0; i < info.count && ok; ++i) {
        const MapTypeEntry& entry = info.entries[i];
        const MapElementInfo& row = MapGetElementRow(entry.element);
        progress->BeginTask(cost);
        names.Clear();
        u32 chunkType = MAP_CHUNK_TYPE_DATA;
        bool missing = false;
        if (!(entry.flags & MAP_ENTRY_NO_DEPENDENCIES)) {
            const u32 depId = MapChunkId(entry.element, MAP_CHUNK_TYPE_DEPENDENCIES, sourceStage);
            u32 depBytes = 0;
            if (const void* deps = RiffChunkLockRead(source, depId, &depBytes)) {
                ok = MapPathRead(depBytes, deps, &names);
                RiffChunkUnlockRead(source, depId);
                if (ok)
                    names.Add(u'\0');
                else
                    chunkType = MAP_CHUNK_TYPE_DEPENDENCIES;
            }
        }
        if (ok) {
            const u32 srcId = MapChunkId(entry.element, MAP_CHUNK_TYPE_DATA, sourceStage);
            u32 srcBytes = 0;
            const void* src = RiffChunkLockRead(source, srcId, &srcBytes);
            // The count includes the terminator, so a dependency chunk alone, even an empty one,
            // is enough to run the bloat with a null src.
            if (src || names.Count()) {
                const u32 dstId = MapChunkId(entry.element, MAP_CHUNK_TYPE_DATA, stage);
                TArray<u8>* dst = RiffChunkLockWrite(dest, dstId);
                dst->SetGrowStep(MAP_GROW_BYTES);
                bool copy = !row.bloat;
                if (row.bloat) {
                    ok = row.bloat(stage, mapType, srcBytes, src, names.Count() > 1 ? names.Ptr() : nullptr,
                                   &state, progress, dst);
                    // A bloat that succeeds without writing anything asks for the source to be
                    // copied unchanged, the same as a row with no bloat. It therefore cannot
                    // produce an empty chunk from a source that has bytes.
                    copy = ok && dst->Count() == 0;
                }
                if (copy && src)
                    TArrayAssignBytes(dst, src, srcBytes);
                RiffChunkUnlockWrite(dest, dstId);
                if (src)
                    RiffChunkUnlockRead(source, srcId);
                // Dependencies move up with the data, so the next stage finds them under its own
                // id. A list holding only the terminator is not written.
                if (ok && names.Count() > 1) {
                    const u32 depOut = MapChunkId(entry.element, MAP_CHUNK_TYPE_DEPENDENCIES, stage);
                    MapPathWrite(names.Ptr(), RiffChunkLockWrite(dest, depOut));
                    RiffChunkUnlockWrite(dest, depOut);
                }
            } else if (!row.createDefault) {
                ok = false;
                missing = true;
            }
        }
        progress->EndTask();
        if (!ok)
            LogChunkError(filename, missing, entry.element, sourceStage, chunkType);
    }
    if (state.terrain)
        TrnDestroy(state.terrain);
    if (state.collision)
        CollDestroy(state.collision);
    if (state.props)
        PropsDestroy(state.props);
    if (state.zones)
        ZnDestroy((CZones*)state.zones);
    // The save has to come before dest is closed, and source stays open until here because its
    // chunks were read in place.
    if (ok)
        RiffSave(dest, out);
    RiffClose(dest);
    RiffClose(source);
    return ok;
}

// Returns true only after the bloated stream was handed to the archive file. If that file cannot
// be opened the result is false, though out already holds the complete stream.
bool MapWriteBloated(u32 fileId, u32 mapType, u32 dataBytes, const void* data, TArray<u8>* out,
                     MsProgress* progress) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    out->Clear();
    if (!MapBloat(path, dataBytes, data, mapType, MAP_STAGE_BLOAT, progress, out))
        return false;
    HFile file = FileArchiveAllows(nullptr, FILE_OPEN_WRITE)
                     ? FileOpenFromArchive(nullptr, fileId, 1, FILE_OPEN_WRITE)
                     : nullptr;
    if (!file) {
        if (!MapIsReplaying()) {
            FilePrintName shown(path);
            LogMsg(2, "Map '%S' could not be opened for writing", shown.Text());
        }
        return false;
    }
    FileWrite(file, out->Ptr(), out->Count());
    HandleClose(file);
    return true;
}

// Tries the file as it is and, for an archive file, once more after rebuilding it from the stored
// source. The name "(null)" asks for a default map instead of a file.
CMap* MapLoadFile(const char16_t* name, u32 mapType, MsProgress* progress) {
    if (!StrCmp(name, u"(null)")) {
        CMap* map = MapCreateDefault(mapType, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, progress);
        ASSERTMSG(map, "map");
        return map;
    }
    const u32 id = ExtractArchiveFileId(name);
    auto open = [&]() -> HFile {
        if (!id)
            return FileOpen(name, FILE_OPEN_READ);
        return FileArchiveAllows(nullptr, FILE_OPEN_READ)
                   ? FileOpenFromArchive(nullptr, id, 1, FILE_OPEN_READ)
                   : nullptr;
    };
    HFile file = open();
    u32 attempts = 1;
    for (;;) {
        if (file) {
            u32 bytes = 0;
            const void* content = FileLock(file, &bytes);
            CMap* map = nullptr;
            if (content && bytes)
                map = MapParse(mapType, name, bytes, content, progress);
            FileUnlock(file, content);
            HandleClose(file);
            file = nullptr;
            if (map)
                return map;
        }
        // Only a name that yields an archive id can be re-bloated, and only once, so a rebuilt
        // file that still fails to parse ends the loop instead of repeating it.
        if (attempts == 2 || !id)
            break;
        FilePrintName shown(name);
        LogMsg(1, "Map file '%S' failed to load.  Attempting to re-bloat.", shown.Text());
        bool rebloated = false;
        // The source is opened with 0 where open() and the write-back use 1, so the re-bloat
        // starts from the stored data and not from the stream that just failed.
        HFile stored = FileArchiveAllows(nullptr, FILE_OPEN_READ)
                           ? FileOpenFromArchive(nullptr, id, 0, FILE_OPEN_READ)
                           : nullptr;
        if (stored) {
            u32 bytes = 0;
            const void* content = FileLock(stored, &bytes);
            if (content && bytes) {
                // A tracker of its own keeps the re-bloat's tasks out of the caller's progress,
                // which the second parse will use again.
                MsProgress local;
                TArray<u8> out;
                rebloated = MapWriteBloated(id, mapType, bytes, content, &out, &local);
            }
            FileUnlock(stored, content);
            HandleClose(stored);
        }
        if (!rebloated)
            break;
        attempts = 2;
        file = open();
    }
    if (!MapIsReplaying()) {
        FilePrintName shown(name);
        LogMsg(2, "Map '%S' failed to load", shown.Text());
    }
    return nullptr;
}

// The map type is fixed to the client's. A caller interested only in the archive write may pass a
// null out; the stream then goes to a local array and is dropped.
bool MapBloatFile(u32 fileId, u32 dataBytes, const void* data, TArray<u8>* out, MsProgressProc callback,
                  void* userData) {
    MsProgress progress(callback, userData);
    TArray<u8> local;
    return MapWriteBloated(fileId, MAP_TYPE_CLIENT, dataBytes, data, out ? out : &local, &progress);
}

bool MapBloatTileTexture(u32 dataBytes, const void* data, TArray<u8>* out) {
    out->SetCount(0);
    return TrnTexTileBloat(dataBytes, data, out);
}
