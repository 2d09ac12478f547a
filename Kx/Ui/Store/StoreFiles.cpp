/*
 * Keeps one entry per content file id in a hash table, from the first request until the cache is
 * cleared. FindOrAsk requests the download only when it creates an entry; Settle then opens the
 * file, tests it and broadcasts STORE_MSG_FILE_READY. There is no completion callback here:
 * callers poll, and a call that finds the file not landed or not ready leaves the entry to be
 * tried again by the next one. Both request functions skip Settle for a ready entry, so each entry
 * is announced once.
 */
#include "Kx/Ui/Store/StoreFiles.h"

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

constexpr u32 DOWNLOAD_FLAGS = 16;
constexpr u32 OPEN_FLAGS = FILE_OPEN_READ;
constexpr u32 CACHE_SLOTS = 8;
// The files a product names: the three its description shows and its picture.
constexpr u32 PRODUCT_FILE_WORDS[] = {CONST_STORE_WORD_VALUES, CONST_STORE_WORD_VALUES + 1, CONST_STORE_WORD_VALUES + 2,
                                      CONST_STORE_WORD_PICTURE};

struct StoreFileEntry {
    u32 fileId = 0;  // the key, first
    CHashLink link;
    HFile file = nullptr;
    u32 ready = 0;
};

THashTable<StoreFileEntry> s_files{LINK_OFFSET(StoreFileEntry, link), CACHE_SLOTS};

StoreFileEntry* FindOrAsk(u32 fileId) {
    if (StoreFileEntry* entry = s_files.FindU32(fileId))
        return entry;
    UiModules().downloadRequestFiles(1, &fileId, DOWNLOAD_FLAGS);
    auto* entry = new StoreFileEntry;
    entry->fileId = fileId;
    s_files.Add(entry, HashU32(&fileId));
    return entry;
}

// Opens the entry's file when it has none; marks it ready and tells the pages once it is.
bool Settle(StoreFileEntry* entry, bool closeWhenReady) {
    if (!entry->file) {
        entry->file = FileOpenArchiveFile(entry->fileId, OPEN_FLAGS);
        if (!entry->file)
            return false;  // not landed: a later call tries again
    }
    if (!FileIsReady(entry->file))
        return false;
    // Set before the broadcast, so a page that asks again from its handler gets 1 and causes no
    // second broadcast.
    entry->ready = 1;
    FrameBroadcast(STORE_MSG_FILE_READY, entry->fileId, 0);
    if (closeWhenReady) {
        HandleClose(entry->file);
        entry->file = nullptr;
    }
    return true;
}

}  // namespace

u32 StoreFileRequest(u32 fileId, bool closeWhenReady) {
    if (!fileId)
        return 0;
    StoreFileEntry* entry = FindOrAsk(fileId);
    if (entry->ready)
        return 1;
    return Settle(entry, closeWhenReady) ? 1 : 0;
}

void StoreFileRequestCategory(u32 category) {
    if (category >= ConstStoreGetCategoryCount())
        return;
    const u32 region = ConstStoreGetRegion(GcGetLoginTerritory(), TextGetLanguage());
    const ConstStoreRun run = ConstStoreGetCategory(category);
    // run.last is the last product itself, not one past it, hence the <=.
    for (const ConstStoreProduct* const* r = run.first; r <= run.last; ++r) {
        const u32 variant = (*r)->data[CONST_STORE_WORD_REGION];
        // A region word of 0 passes for every region; any other value must match.
        if (variant && variant != region)
            continue;
        for (u32 word : PRODUCT_FILE_WORDS) {
            const u32 fileId = (*r)->data[word];
            if (!fileId)
                continue;
            StoreFileEntry* entry = FindOrAsk(fileId);
            if (!entry->ready)
                Settle(entry, false);
        }
    }
}

void StoreFileCacheClear() {
    while (StoreFileEntry* entry = s_files.Head()) {
        if (entry->file)
            HandleClose(entry->file);
        // Unlinked before the delete, since the table's links are stored inside the entries.
        s_files.Unlink(entry);
        delete entry;
    }
}
