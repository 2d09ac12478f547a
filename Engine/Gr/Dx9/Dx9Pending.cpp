// Commands whose modules are not built yet: each answers DDI_UNSUPPORTED, and the lookups
// answer that nothing exists. Each goes when its module lands.
#include "Engine/Gr/Dx9/Dx9Int.h"

u32 Dx9DevicePerfHud(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9SetCursorCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9PerfGraphDestroy(Dx9Context*, u32) {
    return DDI_UNSUPPORTED;
}
u32 Dx9PerfGraphCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
void Dx9DeviceBuildCursor(Dx9Context*) {}
bool Dx9PerfHudExists(const Dx9Context*) {
    return false;
}
void Dx9PerfHudDraw(Dx9Context*) {}
void Dx9PerfHudDestroy(Dx9Context*) {}
