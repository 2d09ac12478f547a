// The program image's build id: the content builder sets the marker the program reads its
// own file id from (Kx/Const/ConstExeId.h) to the id it publishes the image as, before it
// signs the image.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Sets the one marker of the image to fileId; false, logged, when the image holds no marker
// or more than one.
bool CbSetExeFileId(TArray<u8>* image, u32 fileId);
// The id in the image's marker; false when it has none or more than one.
bool CbGetExeFileId(const u8* image, u32 bytes, u32* fileId);

// Publishes a program image as fileId: sets its marker, then appends the publisher trailer
// (Tools/ContentBuilder/CbSign.h) with the default key. False, logged, when either fails.
bool CbPublishProgramImage(TArray<u8>* image, u32 fileId);
