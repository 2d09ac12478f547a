// The door of the back end: the entry the graphics core calls with a run of records, the
// dispatcher that executes one record by its type, and the process-wide state: the contexts
// by device id, the render-thread binding and the copy of the callback table.
#include <unistd.h>

#include <cstring>

#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

i32 g_dx9ShownWindows = 0;

namespace {

constexpr u32 CB_SET_MODE_METRIC = 7;
// The precision field of the floating-point control word for a 24-bit mantissa.
constexpr u32 FPU_SINGLE_PRECISION = 0;

// Object kinds of the destroy-object command.
enum : u32 {
    OBJECT_GEOSET = 4,
    OBJECT_PERF_GRAPH = 6,
    OBJECT_SHADER = 7,
    OBJECT_TEXTURE = 10,
};

struct Dx9Ddi {
    TArray<Dx9Context*> contexts;
    u32 threadId = 0;
    GrDdiCallbacks callbacks{};
};

Dx9Ddi& S() {
    static Dx9Ddi s_ddi;
    return s_ddi;
}

u32 CurrentThreadId() {
    return (u32)gettid();
}

// Drops trailing empty slots; an empty array releases the thread binding.
void TrimContexts() {
    Dx9Ddi& s = S();
    while (s.contexts.Count() && !s.contexts[s.contexts.Count() - 1])
        s.contexts.Truncate(s.contexts.Count() - 1);
    if (!s.contexts.Count())
        s.threadId = 0;
}

u32 CreateContext(u32 deviceId, const CGrCommand* cmd) {
    Dx9Ddi& s = S();
    const GrDdiCallbacks* table = Dx9Ptr<const GrDdiCallbacks>(cmd, 12);
    ASSERT(table);
    s.callbacks = *table;
    ASSERTMSG(!s.contexts[deviceId], "!s_contexts[deviceId]");
    Dx9Context* context = new Dx9Context;
    s.contexts[deviceId] = context;
    context->grDevice = deviceId;
    // A context whose creation fails stays in its slot until the destroy command.
    return Dx9DeviceCreateContext(context, cmd);
}

u32 DestroyContext(u32 deviceId, Dx9Context* context) {
    ASSERT(context);
    const u32 result = Dx9DeviceDestroy(context);
    delete context;
    S().contexts[deviceId] = nullptr;
    TrimContexts();
    return result;
}

u32 DestroyObject(Dx9Context* context, const CGrCommand* cmd) {
    ASSERT(context);
    const u32 kind = Dx9Word(cmd, 8), id = Dx9Word(cmd, 12);
    switch (kind) {
        case OBJECT_GEOSET: return Dx9BufferDestroyGeoset(context, id);
        case OBJECT_PERF_GRAPH: return Dx9PerfGraphDestroy(context, id);
        case OBJECT_SHADER: return Dx9ShaderDestroy(context, id);
        case OBJECT_TEXTURE: return Dx9TexDestroy(context, id);
        default: ErrAssert("No valid case for switch variable 'cmd.type'", __FILE__, __LINE__);
    }
}

u32 Dispatch(u32 deviceId, Dx9Context* context, const CGrCommand* cmd, u32* length) {
    *length = cmd->size;
    switch (cmd->type) {
        case DDI_CMD_CLEAR: return Dx9DeviceClear(context, cmd);
        case DDI_CMD_CLIP_PLANES: return Dx9DeviceSetClipPlanes(context, cmd);
        case DDI_CMD_DESTROY_WINDOW: return Dx9DestroyWindowCommand(context, cmd);
        case DDI_CMD_COPY_TO_TEXTURE: return Dx9DeviceCopyToTexture(context, cmd);
        case DDI_CMD_CURSOR: return Dx9SetCursorCommand(context, cmd);
        case DDI_CMD_DESTROY_CONTEXT: return DestroyContext(deviceId, context);
        case DDI_CMD_DISABLE_CAPS: return Dx9DisableCaps(context, cmd);
        case DDI_CMD_DEVICE_INFO: return Dx9GetDriverInfo(context, cmd);
        case DDI_CMD_GET_WINDOW: return Dx9GetWindowCommand(context, cmd);
        case DDI_CMD_HAZE: return Dx9DeviceSetHaze(context, cmd);
        case DDI_CMD_HAZE_RANGE: return Dx9DeviceSetHazeHeight(context, cmd);
        case DDI_CMD_IME: return Dx9InputMethodCommand(context, cmd);
        case DDI_CMD_CREATE_CONTEXT: return CreateContext(deviceId, cmd);
        case DDI_CMD_RESET: return Dx9DeviceResetCommand(context, cmd);
        case DDI_CMD_PERF_HUD: return Dx9DevicePerfHud(context, cmd);
        case DDI_CMD_PRESENT: return Dx9DevicePresent(context, cmd);
        case DDI_CMD_READ_FRAME: return Dx9DeviceReadBack(context, cmd);
        case DDI_CMD_UPDATE: return Dx9DeviceUpdateCommand(context, cmd);
        case DDI_CMD_RENDER_TARGET: return Dx9DeviceSetRenderTarget(context, cmd);
        case DDI_CMD_VIEWPORT: return Dx9DeviceSetViewport(context, cmd);
        case DDI_CMD_DRAW_BATCH:
            ASSERT(context);
            *length = Dx9Word(cmd, 12);
            if ((context->devLost || context->needRefresh) && context->inScene)
                return DDI_OK;
            return Dx9DrawBatch(context, cmd);
        case DDI_CMD_BATCH_COLLAGE:
        case DDI_CMD_DRAW_DYNASET:
        case DDI_CMD_DRAW_GEOSET:
            ErrAssert("Encountered draw command outside of draw batch", __FILE__, __LINE__);
        // The probes come before any device: they leave no slot behind and no thread bound, so
        // that probing on one thread and rendering on another is allowed.
        case DDI_CMD_ADAPTER_INFO: {
            const u32 result = Dx9QueryInterface(cmd);
            TrimContexts();
            return result;
        }
        case DDI_CMD_ADAPTER_MODE: {
            const u32 result = Dx9QueryMode(cmd);
            TrimContexts();
            return result;
        }
        case DDI_CMD_DESTROY_ID: return DestroyObject(context, cmd);
        case DDI_CMD_LIGHT: return Dx9SetLight(context, cmd);
        case DDI_CMD_PERF_GRAPH: return Dx9PerfGraphCommand(context, cmd);
        case DDI_CMD_VALIDATE_SHADER:
            ASSERT(context);
            if (!context->device)
                return DDI_NO_DEVICE;
            if (context->devLost)
                return DDI_DEVICE_LOST;
            return Dx9ShaderValidate(context, cmd);
        case DDI_CMD_TEXTURE_USE:
            ASSERT(context);
            if (context->device && !context->devLost)
                Dx9TexTouch(context, cmd);
            return DDI_OK;
        case DDI_CMD_TEXTURE_UPDATE:
            ASSERT(context);
            if (context->devLost)
                Dx9TexDestroy(context, Dx9Word(cmd, 8));
            else
                Dx9TexUpdate(context, cmd);
            return DDI_OK;
        default: return DDI_ERROR;
    }
}

}  // namespace

u32 Dx9DdiEntry(u32 deviceId, u32 bytes, const void* records) {
    Dx9Ddi& s = S();
    const u32 threadId = CurrentThreadId();
    if (!s.threadId)
        s.threadId = threadId;
    else
        ASSERTMSG(s.threadId == threadId, "s_threadId == threadId");
    if (s.contexts.Count() <= deviceId) {
        const u32 old = s.contexts.Count();
        s.contexts.SetCount(deviceId + 1);
        for (u32 i = old; i <= deviceId; ++i)
            s.contexts[i] = nullptr;
    }
    // Taken once for the whole run: records after a create or destroy command in the same run
    // still see the context as it was when the run began.
    Dx9Context* context = s.contexts[deviceId];
    const u32 precision = OsFpuSetPrecision(FPU_SINGLE_PRECISION);
    const u8* at = static_cast<const u8*>(records);
    u32 left = bytes, result = DDI_OK;
    while (left) {
        ASSERTMSG(left >= sizeof(CGrCommand), "bytes left >= sizeof(CGrCommand)");
        CGrCommand cmd;
        std::memcpy(&cmd, at, sizeof cmd);
        ASSERTMSG(cmd.size >= sizeof(CGrCommand) && !(cmd.size & 3), "record size");
        u32 length = 0;
        result = Dispatch(deviceId, context, reinterpret_cast<const CGrCommand*>(at), &length);
        // A destroyed context is gone for the rest of the run too.
        if (cmd.type == DDI_CMD_DESTROY_CONTEXT)
            context = nullptr;
        if (result == DDI_DEVICE_LOST || result == DDI_DRIVER_ERROR)
            result = DDI_OK;
        ASSERTMSG(length >= sizeof(CGrCommand) && !(length & 3), "record length");
        if (length > left)
            length = left;
        at += length;
        left -= length;
    }
    OsFpuSetPrecision(precision);
    return result;
}

const GrDdiCallbacks* Dx9Callbacks() {
    return &S().callbacks;
}

void Dx9SetModeMetric(const Dx9Context* context, u32 mode, u32 metric, u32 value) {
    using Proc = void (*)(u32 deviceId, u32 mode, u32 metric, u32 value, u32 mark);
    GrDdiCallbackAs<Proc>(&S().callbacks, CB_SET_MODE_METRIC)(context->grDevice, mode, metric, value, 0);
}

u32 Dx9DdiContextSlots() {
    return S().contexts.Count();
}

u32 Dx9DdiBoundThread() {
    return S().threadId;
}

Dx9Context* Dx9DdiGetContext(u32 deviceId) {
    Dx9Ddi& s = S();
    return deviceId < s.contexts.Count() ? s.contexts[deviceId] : nullptr;
}
