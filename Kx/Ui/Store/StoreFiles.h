// The store's content files: the pictures and illustrated descriptions of its products, most of
// them outside the first download. The cache asks the download manager once for each file, opens
// it once it has landed, and tells the store's pages with STORE_MSG_FILE_READY when it can be
// shown. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

// 1 when the file is ready; 0 when not yet (a first call asks for it). A file found ready is
// closed again when closeWhenReady is set (the pages load it again by its id).
u32 StoreFileRequest(u32 fileId, bool closeWhenReady);
inline u32 StoreFileIsReady(u32 fileId) {
    return StoreFileRequest(fileId, true);
}
// Asks for every file of every product of the category that applies to the current region,
// keeping them open, and tells the pages of those found ready.
void StoreFileRequestCategory(u32 category);
// Closes every file and forgets every entry (the store window's destruction).
void StoreFileCacheClear();
