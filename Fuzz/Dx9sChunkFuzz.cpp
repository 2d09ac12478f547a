// "DX9S" chunks as material files carry them: the back end's binary shader reads them through
// the check, chooses a technique, registers and makes the programs and applies every pass, on a
// recording device. Nothing may assert, crash or read outside the chunk. Input: an options byte
// (bits 0-1: shader quality; bit 2: the anisotropic filter option; bit 3: haze on), then the
// chunk bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrStage.h"

namespace {

struct Input {
    std::vector<u8> chunk;
    u32 options = 0;
};
Input& In() {
    static Input s_input;
    return s_input;
}

// The graphics core's side: one binary material whose chunk is the input.
const void* GetShaderData(u32, u32, u32* flags, u32* transformCount, const u32** transforms) {
    static const u32 s_transforms[2] = {3, 5};
    *flags = 0;
    *transformCount = 2;
    *transforms = s_transforms;
    return In().chunk.data();
}
u32 IsBinary(u32) {
    return 1;
}
u32 GetPassStages(u32, u32, u32* stageCounts, GrStageRecord* stages, u32* flags, u32* last) {
    const u32 n = stageCounts[0] >= 2 ? 2 : 0;
    const GrStageRecord records[2] = {{0x3, 13, 0, 0, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF},
                                      {0, 0, 24, 0, -1, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF}};
    std::memcpy(stages, records, n * sizeof(GrStageRecord));
    stageCounts[0] = n;
    *flags = 0;
    *last = 1;
    return n ? 1 : 0;
}
void Mark(u32, u32, u32) {}
u32 ConstGet(const char*, u32 registers) {
    return registers & 15;
}
void GetConstants(u32, u32* count, const float** values) {
    static const float s_values[16] = {};
    *count = 4;
    *values = s_values;
}
u32 GetMetric(u32, u32 metric, u32* value) {
    if (metric == GR_METRIC_ANISOTROPIC_FILTER) {
        *value = (In().options >> 2) & 1;
        return 1;
    }
    if (metric == GR_METRIC_CAPS) {
        *value = DX9_CAP_ANISO_4 | DX9_CAP_ANISO_8 | DX9_CAP_ANISO_16;
        return 1;
    }
    return 0;
}
u32 GetMode(u32, u32* mode) {
    *mode = GR_MODE_WINDOWED;
    return 1;
}
const char* GetTitle(u32) {
    return "fuzz";
}
// What the device asks of the core beside the shader data, each through its own type: a call
// through a procedure of another type is itself undefined.
void* ParentWindow(u32) {
    return nullptr;
}
void SetModeMetric(u32, u32, u32, u32, u32) {}
void SetMode(u32, u32, u32) {}
void NotifyReset(u32) {}
void AddCounter(u32, u32) {}

// Windows that exist only as numbers.
void* CreateWindow(const char*, int, int, u32, u32) {
    return reinterpret_cast<void*>(0x1000);
}
bool WindowRect(void*, int* x, int* y, int* w, int* h) {
    *x = *y = 0;
    *w = 64;
    *h = 64;
    return true;
}
void Screen(int* w, int* h) {
    *w = 1024;
    *h = 768;
}
bool NotMinimized(void*) {
    return false;
}

Dx9Context* Setup() {
    static OsWinBackend s_backend = [] {
        OsWinBackend b{};
        b.createGl = CreateWindow;
        b.destroy = [](void*) {};
        b.show = [](void*, bool) {};
        b.setStyle = [](void*, u32) {};
        b.resize = [](void*, u32, u32) {};
        b.moveWindow = [](void*, int, int) {};
        b.getWindowRect = WindowRect;
        b.getScreenSize = Screen;
        b.isMinimized = NotMinimized;
        b.setTitle = [](void*, const char*) {};
        return b;
    }();
    OsWinSetBackend(&s_backend);
    Dx9BindSetCreate([]() -> IDirect3D9* {
        D3d9Config config;
        config.recording = true;
        return D3d9Create(config);
    });
    // Slots left empty are ones the shader path never calls: reaching one is a finding.
    static GrDdiCallbacks s_table{};
    auto put = [](u32 slot, auto* proc) { s_table.slot[slot] = reinterpret_cast<GrDdiProc>(proc); };
    put(2, GetConstants);
    put(3, GetMetric);
    put(4, GetMode);
    put(5, ParentWindow);
    put(6, GetTitle);
    put(7, SetModeMetric);
    put(8, SetMode);
    put(9, NotifyReset);
    put(18, Mark);
    put(20, AddCounter);
    put(23, GetPassStages);
    put(24, ConstGet);
    put(26, GetShaderData);
    put(29, IsBinary);
    // The create-context record: size, type, adapter 0, the table's address.
    u8 record[20];
    const u32 head[3] = {sizeof record, DDI_CMD_CREATE_CONTEXT, 0};
    const u64 table = (u64)(uintptr_t)&s_table;
    std::memcpy(record, head, 12);
    std::memcpy(record + 12, &table, 8);
    Dx9DdiEntry(0, sizeof record, record);
    Dx9Context* context = Dx9DdiGetContext(0);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &context->device);
    context->info.maxStages = 4;
    context->info.psVersion = D3DPS_VERSION(2, 0);
    context->info.vsVersion = D3DVS_VERSION(2, 0);
    context->maxBones = 67;
    Dx9ShaderResetStates(context);
    // The context goes before the process's statics, which expect every reference released.
    std::atexit([] {
        const u32 destroy[2] = {8, DDI_CMD_DESTROY_CONTEXT};
        Dx9DdiEntry(0, sizeof destroy, destroy);
        Dx9BindSetCreate(nullptr);
        OsWinSetBackend(nullptr);
    });
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    static Dx9Context* const context = Setup();
    In().options = data[0];
    // A chunk's length word never reaches past its file (the material layer found it there):
    // keep it inside the input.
    std::vector<u8>& chunk = In().chunk;
    chunk.assign(data + 1, data + size);
    if (chunk.size() < 8)
        chunk.resize(8, 0);
    u32 length;
    std::memcpy(&length, chunk.data() + 4, 4);
    if (length > chunk.size() - 8) {
        length = (u32)(chunk.size() - 8);
        std::memcpy(chunk.data() + 4, &length, 4);
    }
    context->shaderLevel = data[0] & 3;
    context->hazeOn = (data[0] >> 3) & 1;
    context->hazeColorWord = 0xFF102030;
    CShader* shader = Dx9ShaderGet(context, 1);
    for (u32 pass = 0; pass < shader->GetPassCount(); ++pass) {
        ShaderPassOutput out;
        u32 last = 0;
        Dx9ShaderBeginPass(context, 1, pass, &out, &last);
        u32 registers[SHADER_CONST_MATERIAL];
        Dx9ShaderBindVertexShader(context, 1, 0, pass, 0x152, 1, 1, nullptr, 0, registers);
    }
    Dx9ShaderDestroy(context, 1);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    return 0;
}
