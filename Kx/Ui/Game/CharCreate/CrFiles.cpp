// Whether the files an item's model needs are in the archive: each file is asked of the download
// module once, then opened and asked whether it is ready until it is; the records live until the
// download indicator's class goes.
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CR_FILE_DOWNLOAD_FLAGS = 0x10;
constexpr u32 CR_FILE_SLOTS = 8;

struct CrFileRecord {
    u32 fileId = 0;  // the key, first
    CHashLink link;
    HFile file = nullptr;
    bool ready = false;
};

THashTable<CrFileRecord> s_crFiles{LINK_OFFSET(CrFileRecord, link), CR_FILE_SLOTS};

}  // namespace

bool CrCreationWaiting() {
    u32 waiting = 0;
    FrameBroadcast(UI_MSG_QUERY_CHAR_CREATE_WAITING, (uintptr_t)&waiting, 0);
    return waiting != 0;
}

bool CrFileReady(u32 fileId) {
    CrFileRecord* record = s_crFiles.FindU32(fileId);
    if (!record) {
        UiModules().downloadRequestFiles(1, &fileId, CR_FILE_DOWNLOAD_FLAGS);
        record = new CrFileRecord;
        record->fileId = fileId;
        s_crFiles.Add(record, HashU32(&fileId));
    }
    if (record->ready)
        return true;
    if (!record->file)
        record->file = FileOpenArchiveFile(fileId, FILE_OPEN_READ);
    if (!record->file || !FileIsReady(record->file))
        return false;
    record->ready = true;
    HandleClose(record->file);
    record->file = nullptr;
    return true;
}

bool CrItemFilesReady(u32 itemId) {
    if (CrCreationWaiting())
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    if (!data)
        return true;  // an unknown item has no files; the doll shows it as none
    TArray<u32> files;
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CompositeGetManifestFiles(1, &data->fileId, &files);
    else if (data->fileId)
        files.Add(data->fileId);
    bool ready = true;
    for (u32 file : files)
        ready &= CrFileReady(file);
    return ready;
}

void CrFilesRelease() {
    while (CrFileRecord* record = s_crFiles.Head()) {
        s_crFiles.Unlink(record);
        HandleCloseSafe(record->file);
        delete record;
    }
}
