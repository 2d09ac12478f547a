#include "Tools/ContentBuilder/CbPortal.h"

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Log.h"
#include "Platform/Portal/Portal.h"
#include "Tools/ContentBuilder/CbSign.h"

bool CbPortalImage(const char* libraryPath, std::string* out) {
    out->clear();
    TArray<u8> bytes;
    if (!CbReadImage(libraryPath, &bytes)) {
        LogMsg(2, "Cannot read the portal library %s", libraryPath);
        return false;
    }
    if (!CbSignFile(&bytes, PORTAL_FILE_ID))
        return false;
    out->assign((const char*)bytes.Ptr(), bytes.Count());
    return true;
}

void CbPortalAddToSet(CbFileSet* set, const std::string& image) {
    // A set built from the manifests holds the library's base already (manifest 0 fetches it
    // at start): the signed image becomes that file's content.
    for (CbFile& f : set->files)
        if (f.baseId == PORTAL_FILE_ID) {
            f.data = image;
            return;
        }
    set->files.push_back(CbFile{PORTAL_FILE_ID, PORTAL_FILE_ID, image, {}});
}

void CbPortalWrite(FileMgrArchive* archive, const std::string& image) {
    u32 opened = 0;
    FileMgrWriteStream(archive, PORTAL_FILE_ID, 0, image.data(), (u32)image.size(), 0, &opened);
    FileMgrCloseStream(archive, PORTAL_FILE_ID, 0, &opened);
}
