// Commands whose modules are not built yet: each answers DDI_UNSUPPORTED, and the lookups
// answer that nothing exists. Each goes when its module lands.
#include "Engine/Gr/Dx9/Dx9Int.h"

u32 Dx9DeviceClear(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DeviceCopyToTexture(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DeviceResetCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DevicePerfHud(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DevicePresent(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DeviceReadBack(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DeviceUpdateCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DeviceSetRenderTarget(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DestroyWindowCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9SetCursorCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9GetWindowCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9InputMethodCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9DrawBatch(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9BufferDestroyGeoset(Dx9Context*, u32) {
    return DDI_UNSUPPORTED;
}
u32 Dx9PerfGraphDestroy(Dx9Context*, u32) {
    return DDI_UNSUPPORTED;
}
u32 Dx9PerfGraphCommand(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9ShaderDestroy(Dx9Context*, u32) {
    return DDI_UNSUPPORTED;
}
u32 Dx9ShaderValidate(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9TexDestroy(Dx9Context*, u32) {
    return DDI_UNSUPPORTED;
}
u32 Dx9TexTouch(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
u32 Dx9TexUpdate(Dx9Context*, const CGrCommand*) {
    return DDI_UNSUPPORTED;
}
bool Dx9TexGetDims(Dx9Context*, u32, u32*, u32*) {
    return false;
}
