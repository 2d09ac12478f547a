// Commands whose modules are not built yet: each answers DDI_UNSUPPORTED, and the lookups
// answer that nothing exists. Each goes when its module lands.
#include "Engine/Gr/Dx9/Dx9Int.h"

u32 Dx9SetCursorCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
void Dx9DeviceBuildCursor(Dx9Context*) {}

