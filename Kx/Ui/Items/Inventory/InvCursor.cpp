// The cursor textures of the targeting drags.
#include "Base/Rtl/File.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"

void* InvCursorTexture(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, 0);
}
