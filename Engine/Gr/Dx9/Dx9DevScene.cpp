// Scene state of a device: user clip planes, the viewport as a fraction of the render target,
// distance and height haze, and the lights. Clip planes and the viewport are sent to the
// device; haze and lights are kept for the draw code's constants.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

// Squared, this is 1e38, which still fits in a float (about 3.4e38 at most); the square of a much
// larger range would overflow to infinity.
constexpr float LIGHT_RANGE_LIMIT = 1e19f;

}  // namespace

// Replaces the whole list, so a count of zero removes all planes. Each plane is four floats, 16
// bytes, starting at byte 16: plane 2 begins at 48. With the apply word clear or the device lost,
// the planes are only stored.
u32 Dx9DeviceSetClipPlanes(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    const u32 applyNow = Dx9Word(cmd, 8), count = Dx9Word(cmd, 12);
    TArray<Dx9Plane>& list = context->clipPlaneList;
    list.SetCount(count);
    for (u32 i = 0; i < count; ++i)
        for (u32 k = 0; k < 4; ++k)
            list[i].v[k] = Dx9Float(cmd, 16 + 16 * i + 4 * k);
    ASSERTMSG(context->device, "context->device");
    if (applyNow && !context->devLost)
        Dx9DeviceApplyClipPlanes(context, nullptr);
    return DDI_OK;
}

u32 Dx9DeviceApplyClipPlanes(Dx9Context* context, const float* matrix) {
    const TArray<Dx9Plane>& list = context->clipPlaneList;
    const u32 count = list.Count();
    // Recorded before the early return, because LoadView in the draw code reads this count to bend
    // the projection on devices without clip planes.
    context->clipPlanes = count;
    if (context->info.compatFlags & COMPAT_NO_CLIP_PLANES)
        return DDI_OK;
    // Planes sent as they are belong to no view, so the remembered frustum is dropped and the next
    // view loaded transforms and sends them again.
    if (!matrix)
        context->clipFrustumId = DX9_INVALID_ID;
    bool ok = true;
    for (u32 i = 0; i < count; ++i) {
        const float* p = list[i].v;
        float plane[4];
        // The plane is multiplied as a row vector, so the caller passes the inverse transpose of
        // the matrix that moves points.
        if (matrix) {
            for (u32 j = 0; j < 4; ++j)
                plane[j] = p[0] * matrix[j] + p[1] * matrix[4 + j] + p[2] * matrix[8 + j] + p[3] * matrix[12 + j];
        } else {
            std::memcpy(plane, p, sizeof plane);
        }
        ok = SUCCEEDED(context->device->SetClipPlane(i, plane)) && ok;
    }
    // One enable bit per plane: three planes give (1 << 3) - 1 = 7. From 32 up the mask is written
    // out, as shifting a 32-bit value by 32 is undefined.
    context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, count >= 32 ? 0xFFFFFFFF : (1u << count) - 1);
    return ok ? DDI_OK : DDI_UNSUPPORTED;
}

void Dx9DeviceSetClipFrustum(Dx9Context* context, const float* matrix, u32 frustumId) {
    ASSERTMSG(frustumId == DX9_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    // Must be set before the planes are applied with a matrix; that call leaves the id alone and
    // clears it only when the matrix is null.
    context->clipFrustumId = frustumId;
    Dx9DeviceApplyClipPlanes(context, matrix);
}

u32 Dx9DeviceGetClipFrustum(const Dx9Context* context) {
    return context->clipFrustumId;
}

u32 Dx9DeviceSetViewport(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    for (u32 i = 0; i < 4; ++i)
        context->viewport[i] = Dx9Float(cmd, 8 + 4 * i);
    if (Dx9Word(cmd, 24)) {
        ASSERTMSG(context->device, "context->device");
        if (!context->devLost)
            Dx9DeviceApplyViewport(context);
    }
    return DDI_OK;
}

// Needs a device. The fractions are resolved against the current render target, so a target of
// another size needs this call again; without usable target dimensions the back buffer's size is
// taken.
u32 Dx9DeviceApplyViewport(Dx9Context* context) {
    ASSERTMSG(context->device, "context->device");
    u32 width, height;
    if (context->devRenderTarget == DX9_INVALID_ID ||
        !Dx9TexGetDims(context, context->devRenderTarget, &width, &height)) {
        width = context->backBufferDesc.Width;
        height = context->backBufferDesc.Height;
    }
    if ((i32)width < 0 || (i32)height < 0) {
        LogMsg(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget, width, height,
               context->backBufferDesc.Width, context->backBufferDesc.Height);
        ASSERTMSG((i32)width >= 0, "(int)width >= 0");
        ASSERTMSG((i32)height >= 0, "(int)height >= 0");
    }
    const float* v = context->viewport;
    const float w = (float)width, h = (float)height;
    const u32 x = MathRoundU(w * v[0]), right = MathRoundU(w * v[2]);
    // Fractions count upward from the bottom while device rows count downward. On 800 by 600, {0,
    // 0.5, 1, 1} gives y = 0 and bottom = 300, the upper half. Size is the difference of rounded
    // edges, so viewports that share a fraction meet without a gap.
    const u32 y = MathRoundU(h * (1 - v[3])), bottom = MathRoundU(h * (1 - v[1]));
    const D3DVIEWPORT9 vp = {x, y, right - x, bottom - y, 0, 1};
    return SUCCEEDED(context->device->SetViewport(&vp)) ? DDI_OK : DDI_UNSUPPORTED;
}

u32 Dx9DeviceSetHaze(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    const u32 color = Dx9Word(cmd, 8);
    const float nearZ = Dx9Float(cmd, 12), farZ = Dx9Float(cmd, 16);
    // The negated comparison also turns haze off when either distance is NaN. The earlier
    // parameters and colour stay stored.
    if (farZ == 0 || !(farZ >= nearZ)) {
        context->hazeOn = 0;
        return DDI_OK;
    }
    context->hazeOn = 1;
    const float range = farZ - nearZ;
    context->hazeParams[0] = nearZ;
    context->hazeParams[1] = farZ;
    context->hazeParams[2] = 1 / range;
    // With near 100 and far 300 the last two values are 0.005 and 1.5, so 1.5 - 0.005 * z falls
    // from 1 at the near distance to 0 at the far one.
    context->hazeParams[3] = farZ / range;
    context->hazeColor[0] = (float)((color >> 16) & 0xFF) / 255;
    context->hazeColor[1] = (float)((color >> 8) & 0xFF) / 255;
    context->hazeColor[2] = (float)(color & 0xFF) / 255;
    context->hazeColor[3] = 1;
    context->hazeColorWord = color;
    return DDI_OK;
}

u32 Dx9DeviceSetHazeHeight(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    if (context->info.compatFlags & COMPAT_NO_HEIGHT_HAZE)
        return DDI_OK;
    const float low = Dx9Float(cmd, 8), high = Dx9Float(cmd, 12);
    // An empty, reversed or NaN band switches height haze off. For 0 to 50 the stored values are
    // 0, 0.01, 0.02 and 1.
    if (high > low) {
        const float range = high - low;
        context->hazeHeightOn = 1;
        context->hazeHeight[0] = low;
        context->hazeHeight[1] = 1 / (2 * range);
        context->hazeHeight[2] = 1 / range;
        context->hazeHeight[3] = high / range;
    } else {
        context->hazeHeightOn = 0;
    }
    return DDI_OK;
}

u32 Dx9SetLight(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    const u32 slot = Dx9Word(cmd, 8);
    ASSERTMSG(slot < DX9_LIGHTS, "slot < DX9_LIGHTS");
    Dx9Light& light = context->lights[slot];
    light.type = Dx9Word(cmd, 12);
    // Colours arrive blue first.
    for (u32 i = 0; i < 3; ++i) {
        // For red, i = 0 reads byte 24 and for blue, i = 2 reads byte 16. Position is read in
        // plain order, and for directional lights the draw code uses it as the direction.
        light.diffuse[i] = Dx9Float(cmd, 16 + 4 * (2 - i));
        light.ambient[i] = Dx9Float(cmd, 28 + 4 * (2 - i));
        light.position[i] = Dx9Float(cmd, 40 + 4 * i);
    }
    light.diffuse[3] = 0;
    light.ambient[3] = 0;
    const float range = Dx9Float(cmd, 56);
    // Taken from the range as given, before the limit below: a range of 64 gives 0.5.
    light.invRange = 32 / range;
    light.range = range > LIGHT_RANGE_LIMIT ? LIGHT_RANGE_LIMIT : range;
    return DDI_OK;
}
