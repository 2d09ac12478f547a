// Preload: callers start the download of a model file and learn when a model of it can be
// created without waiting. A record keeps the expanded stream open while its data comes, then
// a model of the file, which holds its geometry and skeleton in the file table. The step
// trims the completed records, least recently used first, towards 32.
#include <unordered_map>

#include "Base/Rtl/File.h"
#include "Base/Rtl/List.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"

namespace {

constexpr u32 MODEL_PRELOAD_KEEP = 32;

struct PreloadRec {
    u32 fileId = 0;
    HFile file = nullptr;  // while pending
    HModel model = nullptr;
    TLink useLink;
    TLink pendingLink;
};

struct PreloadState {
    std::unordered_map<u32, PreloadRec*> byId;
    TList<PreloadRec> use{LINK_OFFSET(PreloadRec, useLink)};
    TList<PreloadRec> pending{LINK_OFFSET(PreloadRec, pendingLink)};
};

PreloadState& State() {
    static PreloadState* s_state = new PreloadState;
    return *s_state;
}

void TryComplete(PreloadRec* rec) {
    if (rec->file && !FileIsReady(rec->file))
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(rec->fileId, path);
    const float origin[3] = {0, 0, 0};
    rec->model = ModelCreateDefault(path, origin);
    State().pending.Unlink(rec);
    HandleCloseSafe(rec->file);
    rec->file = nullptr;
}

void Delete(PreloadRec* rec) {
    PreloadState& s = State();
    s.byId.erase(rec->fileId);
    HandleCloseSafe(rec->file);
    HandleCloseSafe(rec->model);
    delete rec;  // its links leave both lists
}

}  // namespace

u32 ModelPreload(const char16_t* name) {
    const u32 fileId = ExtractArchiveFileId(name);
    if (!fileId)
        return 1;
    PreloadState& s = State();
    auto it = s.byId.find(fileId);
    if (it != s.byId.end()) {
        PreloadRec* rec = it->second;
        if (!rec->model)
            TryComplete(rec);
        s.use.Unlink(rec);
        s.use.LinkTail(rec);
        return rec->model ? 1 : 0;
    }
    if (ModelFileFind(1, name) || !FileExistsInArchive(nullptr, fileId, MODEL_STREAM_EXPANDED))
        return 1;
    PreloadRec* rec = new PreloadRec;
    rec->fileId = fileId;
    rec->file = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_EXPANDED, FILE_OPEN_READ);
    s.byId[fileId] = rec;
    s.use.LinkTail(rec);
    s.pending.LinkTail(rec);
    TryComplete(rec);
    return rec->model ? 1 : 0;
}

void ModelPreloadStep() {
    PreloadState& s = State();
    for (PreloadRec* rec = s.pending.Head(); rec;) {
        PreloadRec* next = s.pending.Next(rec);
        TryComplete(rec);
        rec = next;
    }
    for (PreloadRec* rec = s.use.Head(); rec && s.byId.size() > MODEL_PRELOAD_KEEP;) {
        PreloadRec* next = s.use.Next(rec);
        if (!s.pending.IsLinked(rec))
            Delete(rec);
        rec = next;
    }
}

u32 ModelPreloadCount() {
    return (u32)State().byId.size();
}

u32 ModelPreloadPendingCount() {
    return State().pending.Count();
}

void IModelPreloadClear() {
    PreloadState& s = State();
    while (PreloadRec* rec = s.use.Head())
        Delete(rec);
}

bool ModelPreloadHas(u32 fileId, bool* pending) {
    PreloadState& s = State();
    auto it = s.byId.find(fileId);
    if (it == s.byId.end())
        return false;
    if (pending)
        *pending = s.pending.IsLinked(it->second);
    return true;
}
