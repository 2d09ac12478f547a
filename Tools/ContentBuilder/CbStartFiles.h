// The files the first screens read before any download of the background manifests: they head
// manifest 0 (CONST_MANIFEST0_HEAD) and are written from here, so that the road sandbox and
// the tests serve the same bytes: the interface's form file, the sound system's category and
// environment files, and the model effects file.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// The interface's form file (base 96337): the layouts "SCREEN", "UiRoot", "UiOptions" and the
// login screen's "ActFrLogin", "ActDlgLogin" and "ActCtlLogin" as a UTF-16 profile with its
// byte-order mark.
std::string CbUiFormFile();

// The contents of manifest 0's head, by base number.
std::map<u32, std::string> CbStartFiles();
