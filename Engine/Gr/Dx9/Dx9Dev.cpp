// The device of a context: creation of the context's state and its teardown. The device
// window and the Direct3D device join here as their modules land; until then a context has
// neither, and the commands that need them answer DDI_UNSUPPORTED.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

// Vertex-shader constant registers that hold the built-in constants; the rest hold bones.
constexpr u32 BUILT_IN_VS_REGISTERS = 53;

}  // namespace

u32 Dx9DeviceCreateContext(Dx9Context* context, const CGrCommand* cmd) {
    context->devMode = GR_MODE_HIDDEN;
    if (!Dx9BindAddRef())
        return DDI_NO_DIRECT3D;
    if (!Dx9GetAdapterInfo(Dx9Word(cmd, 8), &context->info))
        return DDI_NO_DEVICE;
    ++g_dx9ShownWindows;
    context->viewport[0] = context->viewport[1] = 0;
    context->viewport[2] = context->viewport[3] = 1;
    context->frameCount = 1;
    context->clipFrustumId = DX9_INVALID_ID;
    context->cursorTexture = DX9_INVALID_ID;
    context->devRenderTarget = DX9_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    if (context->info.devCaps & DX9_CAP_VERTEX_SHADERS)
        context->maxBones = (context->info.maxVsConstants - BUILT_IN_VS_REGISTERS) / 3;
    return DDI_OK;
}

u32 Dx9DeviceDestroy(Dx9Context* context) {
    Dx9DeclCacheFree(context);
    if (context->device) {
        context->device->Release();
        context->device = nullptr;
    }
    if (context->devMode != GR_MODE_HIDDEN) {
        --g_dx9ShownWindows;
        context->devMode = GR_MODE_HIDDEN;
    }
    Dx9BindRelease();
    return DDI_OK;
}
