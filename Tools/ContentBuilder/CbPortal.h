// The account portal's library as content: the library file signed as archive file
// PORTAL_FILE_ID, added to a content set (served by the file servers) or written into a
// starting archive.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbFileSet.h"

// Reads the library at path and signs it as file PORTAL_FILE_ID; false, logged, when the file
// cannot be read or the key is unusable.
bool CbPortalImage(const char* libraryPath, std::string* out);
// Adds the signed image to the set's current files under its own base number (the content of
// that base's file when the set holds one already).
void CbPortalAddToSet(CbFileSet* set, const std::string& image);
// Writes the signed image into the archive.
void CbPortalWrite(FileMgrArchive* archive, const std::string& image);
